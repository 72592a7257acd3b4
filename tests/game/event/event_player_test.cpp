// The story event player's logic: waits and the typewriter counted in frames, the
// commands that run at once, the speaker portraits and motion names, actors placed in
// a headless starter match, and the starter course's own script played to its end.
#include "game/event/event_player.h"

#include "data/pack.h"
#include "game/records/rule_records.h"
#include "game/player/player_motion.h"
#include "platform/os/cp932.h"
#include "tests/game/match/headless_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds a script from text through the same reader that the packed scripts go through. A text it
// rejects fails the test with the reader's reason, but the function still returns what it has, and
// the caller goes on. The player count is handed to the reader.
std::vector<_EVENTCMD> script_of(const std::string& text, int32_t players = 3) {
    std::vector<_EVENTCMD> out;
    std::string why;
    EXPECT_TRUE(read_event_script({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, players, out, why))
        << why;
    return out;
}

// Source literals are UTF-8 while event texts are CP932, where the characters used here take two
// bytes each. Byte counts in the tests refer to the converted text.
std::string cp932(const char* utf8) {
    std::string out;
    EXPECT_TRUE(qv::utf8_to_cp932(utf8, out));
    return out;
}

std::string typed(const Event_Player& ev) {
    // Two bytes more than the text size, for the two-byte cursor added while the text is
    // incomplete.
    char out[EVENT_TEXT_SIZE + 2];
    ev.typed_text(out);
    return out;
}

// The logic needs no players for talks, waits and slots: an empty world will do.
class Event_player_logic : public ::testing::Test {
protected:
    _MATCH match_;
};

TEST_F(Event_player_logic, TalkTypesOutThenOkHurriesAndAdvances) {
    // 10 bytes at 3 frames per double-byte character: whole after 3 x 5 = 15 frames.
    Event_Player ev(script_of("talk duration=3 rect=0,0,120,40 text=\"abcdefghij\"\nwait_key\n"), 7, 0);
    EXPECT_EQ(ev.step(false, match_), 0);   // the first step runs to the talk
    EXPECT_EQ(ev.current.command, EVCMD_TALK);
    // The index already points past the command being run, so during the talk at 0 it is 1.
    EXPECT_EQ(ev.next_index, 1u);
    EXPECT_EQ(ev.frames, 0u);
    for (int i = 0; i < 7; ++i) ev.step(false, match_);
    EXPECT_EQ(ev.frames, 7u);
    EXPECT_EQ(typed(ev), "abcd\x81\x51");     // 2 x (7 / 3) bytes and the cursor

    // An OK during typing is used up by completing the text: the frame count jumps to 15 and the
    // talk stays current. Only an OK on a whole text moves on.
    ev.step(true, match_);                  // OK: the whole text at once
    EXPECT_EQ(ev.frames, 15u);
    EXPECT_EQ(typed(ev), "abcdefghij");
    EXPECT_EQ(ev.current.command, EVCMD_TALK);
    ev.step(true, match_);                  // the next OK goes on to the wait
    EXPECT_EQ(ev.current.command, EVCMD_WAIT_KEY);
    // The wait is the last command, but the script does not end until it is answered: 0 without
    // OK, 1 with it.
    EXPECT_EQ(ev.step(false, match_), 0);
    EXPECT_EQ(ev.step(true, match_), 1);    // OK ends the exhausted script
}

TEST_F(Event_player_logic, TalkWithoutOkWaitsAfterTheTextIsWhole) {
    Event_Player ev(script_of("talk duration=2 rect=0,0,120,40 text=\"abcd\"\n"), 0, 0);
    // Four bytes at 2 frames per two bytes are whole after 4 frames. The remaining steps show that
    // time alone never ends a talk, and the missing cursor that the text counts as complete.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(ev.step(false, match_), 0);
    EXPECT_EQ(typed(ev), "abcd");
    EXPECT_EQ(ev.step(true, match_), 1);
}

TEST_F(Event_player_logic, TalkOfDurationZeroShowsTheFirst256BytesAtOnce) {
    // Longer than the 256 bytes that can show at once, so the cursor stays although there is
    // nothing left to type.
    const std::string text(300, 'x');
    Event_Player ev(script_of("talk rect=0,0,120,40 text=\"" + text + "\"\n"), 0, 0);
    ev.step(false, match_);
    std::string shown(256, 'x');
    shown.append("\x81\x51");
    EXPECT_EQ(typed(ev), shown);
    ev.step(false, match_);
    EXPECT_EQ(ev.current.command, EVCMD_TALK);   // waits for one OK
    // A talk without a duration has no typing to hurry, so a single OK is enough to leave it.
    EXPECT_EQ(ev.step(true, match_), 1);
}

TEST_F(Event_player_logic, TypewriterNeverCutsADoubleByteCharacterInTwo) {
    // "a" then three double-byte characters: 7 bytes. At 2 bytes the count ends inside
    // the first double-byte character, so only "a" shows.
    const std::string text = "a" + cp932("警告音");
    Event_Player ev(script_of("talk duration=1 rect=0,0,120,40 text=\"" + text + "\"\n"), 0, 0);
    // The first step only loads the talk, at frame 0; the second brings frame 1 and with it a
    // count of 2 bytes.
    ev.step(false, match_);
    ev.step(false, match_);
    EXPECT_EQ(ev.frames, 1u);
    EXPECT_EQ(typed(ev), "a\x81\x51");
    // At frame 2 the count of 4 covers "a", one character and the lead byte of the next, which
    // must be held back.
    ev.step(false, match_);                          // 4 bytes: "a" and one character
    EXPECT_EQ(typed(ev), "a" + cp932("警") + "\x81\x51");
    ev.step(false, match_);                          // frames = 3 = full (1 x 7 / 2): all of it
    EXPECT_EQ(typed(ev), text);
}

// The step that loads the wait leaves it at frame 0. The five steps in the loop reach frame 5,
// which is not more than 5, and the sixth goes on.
TEST_F(Event_player_logic, WaitFramesContinuesWhenMoreThanItsDurationPassed) {
    Event_Player ev(script_of("wait duration=5\nnop\n"), 0, 0);
    ev.step(false, match_);
    EXPECT_EQ(ev.current.command, EVCMD_WAIT_FRAMES);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ev.step(false, match_), 0) << i;
    EXPECT_EQ(ev.step(false, match_), 1);   // frame 6 > 5: runs the nop, then the end
}

TEST_F(Event_player_logic, CommandsThatDoNotWaitAllRunInOneStep) {
    Event_Player ev(script_of("slot slot=1 who=0x12 duration=9 rect=-10,-20,30,40 colour=FF102030\n"
                              "slot_skip3 slot=2 who=3\n"
                              "slot_skip3 slot=5 who=4 arg=7\n"
                              "nop\nnop2\n"
                              "bgm arg=12\n"
                              "open1 text=\"up\" rect=-50,0,150,0\n"
                              "open2 text=\"also\" rect=0,0,100,0\n"
                              "close2\n"
                              "wait_key\n"
                              "close1\n"),
                    3, 0);
    EXPECT_EQ(ev.step(false, match_), 0);
    EXPECT_EQ(ev.current.command, EVCMD_WAIT_KEY);
    // Ten commands are used, the wait included, so the index now points at close1, which must not
    // have run yet.
    EXPECT_EQ(ev.next_index, 10u);
    EXPECT_EQ(ev.slots[1].kind, 0x12);
    EXPECT_EQ(ev.slots[1].duration, 9);
    EXPECT_EQ(ev.slots[1].colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(ev.slots[1].rect[1], -20.0f);
    // The same command with who 3 leaves its slot empty, while who 4 below fills slot 5 along with
    // its picture.
    EXPECT_EQ(ev.slots[2].kind, EVSLOT_EMPTY);       // who 3: skipped
    EXPECT_EQ(ev.slots[5].kind, EVSLOT_FADE_IN);
    EXPECT_EQ(ev.slots[5].picture, 7);
    EXPECT_EQ(ev.music_track, 12);
    EXPECT_EQ(ev.window1.state, EVWINDOW_SCROLL_OPENED);
    EXPECT_STREQ(ev.window1.text, "up");
    EXPECT_FLOAT_EQ(ev.window1.rect[2], 150.0f);
    EXPECT_EQ(ev.window2.state, EVWINDOW_CLOSED);     // opened, then closed
    // One OK leaves the wait, runs close1 and finds the end of the script, all within the same
    // step.
    EXPECT_EQ(ev.step(true, match_), 1);
    EXPECT_EQ(ev.window1.state, EVWINDOW_CLOSED);
}

TEST_F(Event_player_logic, TalkGivesThePortraitSlotTheSpeakersPicture) {
    const std::string operator_name = cp932("オペレーター");
    // Both slots start with picture 5, so a change can only come from a talk. The talks have no
    // duration, so each OK below moves on by one.
    Event_Player ev(script_of("slot slot=3 who=0x21 arg=5\nslot slot=4 who=2 arg=5\n"
                              "talk rect=0,0,120,40 speaker=\"MK-04 SENTINEL\"\n"
                              "talk2 rect=0,0,120,40 speaker=\"MK-02\"\n"
                              "talk rect=0,0,120,40 speaker=\"" + operator_name + "\"\n"),
                    0, 0);
    ev.step(false, match_);
    EXPECT_EQ(ev.slots[3].picture, 3);
    ev.step(true, match_);
    // The speaker MK-02 would give portrait 1, so an unchanged 5 shows that the kind of the slot
    // is checked before its picture is replaced.
    EXPECT_EQ(ev.slots[4].picture, 5);   // slot 4 holds a frame, not a picture: unchanged
    ev.step(true, match_);
    EXPECT_EQ(ev.slots[3].picture, 9);
}

TEST(Event_speakers, NamesGiveTheirPortraits) {
    struct Case {
        std::string name;
        int32_t portrait;
    };
    // The number less one is the portrait: MK-04 gives 3, with or without a name after a space.
    // Names that do not fit, such as a single digit, small letters or a bare trailing space, fall
    // back to 0, which is also the portrait of MK-01.
    const std::vector<Case> cases = {
        {"MK-01", 0}, {"MK-04", 3}, {"MK-04 SENTINEL", 3}, {"MK-09", 8},
        {cp932("オペレーター"), 9}, {cp932("？？？"), 10}, {cp932("警告音"), 10},
        {"MK-1", 0}, {"mk-03", 0}, {"", 0}, {"MK-03 ", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(event_speaker_portrait(c.name), c.portrait) << c.name;
}

// Two names may share a code, as M_STOP and M_DASH do. A small-letter m_forward gives 0 where
// M_FORWARD gives 1, so the case of a name matters. The odd spelling in M_PROVOCATIOM3 is the one
// the lookup expects.
TEST(Event_motions, NamesGiveTheirCodes) {
    EXPECT_EQ(motion_code_from_name("M_FORWARD"), 1);
    EXPECT_EQ(motion_code_from_name("M_STOP"), 12);
    EXPECT_EQ(motion_code_from_name("M_DASH"), 12);
    EXPECT_EQ(motion_code_from_name("M_DASH_BACK"), 16);
    EXPECT_EQ(motion_code_from_name("M_ATTACK8"), 0x800);
    EXPECT_EQ(motion_code_from_name("M_DAMAGE_BACK"), 0x900);
    EXPECT_EQ(motion_code_from_name("M_PROVOCATIOM3"), 0x910);
    EXPECT_EQ(motion_code_from_name("M_STAND"), 0);
    EXPECT_EQ(motion_code_from_name("M_WIN"), 0);
    EXPECT_EQ(motion_code_from_name("m_forward"), 0);
}

// Actors in a starter match of three machines, headless.
class Event_actor_test : public match_test::Headless_match_test {
protected:
    Event_actor_test() : Headless_match_test(5) {}
    // The base set-up runs first, then the three-machine match is built and its players placed.
    // The result leaves the console capture through a variable so that it can be asserted outside;
    // a failed set-up stops before placing anyone, and the test body is not run.
    void SetUp() override {
        Headless_match_test::SetUp();
        _GAMERULE rule;
        rule.init();
        const _LOBBYENTRY table[3] = {match_test::entry(0, 0), match_test::entry(1, 1), match_test::entry(2, 1)};
        bool made = false;
        data_test::console_of([&] { made = match_.setup(0, table, 3, 0, rule, 2); });
        ASSERT_TRUE(made);
        match_.place_players(false);
    }
    // Dereferences without a check, so only the indexes 0 to 2 of this match may be asked for.
    _PLAYERDATA& player(int i) { return *match_.player(i); }
};

TEST_F(Event_actor_test, RemovedActorComesBackAtAPlaceAndAnimates) {
    Event_Player ev(script_of("remove who=2\nwait_key\n"
                              "actor who=2 arg=17 value_a=90 position=40,0,-60 text=\"M_WIN1\"\nwait_key\n"),
                    0, 0);
    // Runs the removal and stops at the wait, so the removed state can be seen before the OK
    // brings the actor back.
    ev.step(false, match_);
    EXPECT_EQ(player(2).match.motion, MOTION_OUT_OF_PLAY);
    EXPECT_FLOAT_EQ(player(2).pose.body_yaw, 0.0f);
    ev.step(true, match_);
    const _PLAYERDATA& p = player(2);
    EXPECT_EQ(p.match.motion, EVENT_ACTOR_HOLD);
    EXPECT_EQ(p.match.life_state, 0);
    EXPECT_FLOAT_EQ(p.position.x, 40.0f);
    EXPECT_FLOAT_EQ(p.position.z, -60.0f);
    EXPECT_FLOAT_EQ(p.pose.body_yaw, 90.0f);
    // The table name may fill all 16 bytes without a terminator, so its length is bounded. M_WIN1
    // has to resolve to this table entry; the layer holds the entry's name, not the one in the
    // script.
    const std::string win = std::string(p.motion_table[9][10].name_a, strnlen(p.motion_table[9][10].name_a, 16));
    ASSERT_FALSE(p.model_pose.layers.empty());
    EXPECT_EQ(p.model_pose.layers[0].motion, win);
}

// Target 16 leaves the actor where it stands, the yaw of 999 is above 180 and so is not applied,
// and flag 1 picks the flagged hold. Position and yaw are copied first because the step changes
// the player in place.
TEST_F(Event_actor_test, ActorInPlayStaysWithTarget16AndKeepsItsFacingAbove180) {
    const Vec3 before = player(1).position;
    const float yaw = player(1).pose.body_yaw;
    Event_Player ev(script_of("actor who=1 arg=16 value_a=999 flag=1 text=\"stand_A\"\nwait_key\n"), 0, 0);
    ev.step(false, match_);
    EXPECT_EQ(player(1).match.motion, EVENT_ACTOR_HOLD_FLAGGED);
    EXPECT_FLOAT_EQ(player(1).position.x, before.x);
    EXPECT_FLOAT_EQ(player(1).position.z, before.z);
    EXPECT_FLOAT_EQ(player(1).pose.body_yaw, yaw);
    // stand_A arrives in the layer as written, unlike M_WIN1 above, which goes through the motion
    // table.
    EXPECT_EQ(player(1).model_pose.layers[0].motion, "stand_A");
}

TEST_F(Event_actor_test, RemovedActorWithAPlayerTargetComesBackWhereThatPlayerStands) {
    // The target 2 is a player index here. Removal and return run in the same step, with no wait
    // between them.
    Event_Player ev(script_of("remove who=1\nactor who=1 arg=2 value_a=45 text=\"stand_A\"\nwait_key\n"), 0, 0);
    ev.step(false, match_);
    // The home point moves along with the position.
    EXPECT_FLOAT_EQ(player(1).match.home_point.x, player(2).position.x);
    EXPECT_FLOAT_EQ(player(1).match.home_point.z, player(2).position.z);
    EXPECT_FLOAT_EQ(player(1).position.x, player(2).position.x);
    EXPECT_EQ(player(1).match.motion, EVENT_ACTOR_HOLD);
}

TEST_F(Event_actor_test, IndexesPastTheMatchAreSkippedAtRunTime) {
    // Records made by hand (not read from a file) still cannot reach past the players.
    _EVENTCMD bad;
    // Zeroes the record so that fields not set below hold a known 0; the other three records start
    // as copies of it.
    std::memset(&bad, 0, sizeof bad);
    bad.command = EVCMD_ACTOR_REMOVE;
    bad.who = 7;
    _EVENTCMD camera = bad;
    camera.command = EVCMD_CAMERA;
    camera.arg = 40;
    camera.value_a = 5.0f;
    _EVENTCMD slot = bad;
    slot.command = EVCMD_SLOT_SET;
    slot.slot = 12;
    slot.who = 1;
    _EVENTCMD actor = bad;
    actor.command = EVCMD_ACTOR;
    actor.who = 0;
    // Neither a player of this match, 0 to 2, nor one of the special targets 16 and 17 used above.
    actor.arg = 9;
    Event_Player ev({bad, camera, slot, actor}, 0, 1);
    // None of the four records waits, so one step passes them all and reports the end. The
    // captured console text must name the bad slot and the bad target.
    const std::string lines = data_test::console_of([&] { EXPECT_EQ(ev.step(false, match_), 1); });
    // Still the player given to the constructor: a camera command with a bad index changes neither
    // the watched player nor the yaw.
    EXPECT_EQ(ev.watched_player, 1);
    EXPECT_FLOAT_EQ(ev.camera_yaw, 0.0f);
    EXPECT_NE(lines.find("display slot 12"), std::string::npos) << lines;
    EXPECT_NE(lines.find("actor target 9"), std::string::npos) << lines;
    EXPECT_NE(player(0).match.motion, EVENT_ACTOR_HOLD);
}

TEST_F(Event_actor_test, TheStarterCoursesScriptReadsAndPlaysToItsEnd) {
    Pack_data data;
    ASSERT_TRUE(pack_registry().load("trchara", "easy_st3.evt", data));
    std::vector<_EVENTCMD> script;
    std::string why;
    ASSERT_TRUE(read_event_script({data.data, data.size}, 3, script, why)) << why;
    // Indexed directly by command code, hence one entry more than the highest code.
    bool has[EVCMD_LAST + 1] = {};
    for (const _EVENTCMD& c : script) has[c.command] = true;
    EXPECT_TRUE(has[EVCMD_TALK] && has[EVCMD_TALK2] && has[EVCMD_SLOT_SET] && has[EVCMD_CAMERA] && has[EVCMD_ACTOR]);

    // The script is moved into the player and must not be used afterwards; the last check reads
    // its size from ev.script.
    Event_Player ev(std::move(script), 2, 0);
    // OK is pressed on every second frame, so talks and key waits get answered. The limit of 5000
    // turns a script that never ends into a failure rather than a hang.
    int frames = 0;
    while (ev.step(frames % 2 == 1, match_) == 0 && frames < 5000) ++frames;
    EXPECT_LT(frames, 5000);
    EXPECT_EQ(ev.next_index, ev.script.size());
}

// The story event of the third stage counts the machines its stage record puts on the
// field: the operator's "N machines hold this field" and the rival's "N against one"
// name the stage's number of rivals.
TEST_F(Event_actor_test, TheThirdStagesEventCountsItsStagesRivals) {
    Pack_data record;
    ASSERT_TRUE(pack_registry().load("trchara", "easy_st3.dop", record));
    // The sizes must match before the raw copy, so that the whole structure is filled and nothing
    // beyond the record is read.
    ASSERT_EQ(record.size, sizeof(_STAGEDATA));
    _STAGEDATA stage;
    std::memcpy(&stage, record.data, sizeof stage);
    int rivals = 0;
    // Starts at 1, so slot 0 is not counted as a rival. A slot is in use when its name is not
    // empty.
    for (size_t i = 1; i < std::size(stage.slots); ++i) rivals += stage.slots[i].name[0] != 0;
    // Indexed by the number of rivals, so the position of each word matters. The two assertions
    // below keep the index within the table.
    const char* const words[] = {"No", "One", "Two", "Three", "Four", "Five", "Six", "Seven"};
    ASSERT_GE(rivals, 1);
    ASSERT_LT(rivals, static_cast<int>(std::size(words)));
    const std::string count = words[rivals];

    Pack_data data;
    ASSERT_TRUE(pack_registry().load("trchara", "easy_st3.evt", data));
    std::vector<_EVENTCMD> script;
    std::string why;
    ASSERT_TRUE(read_event_script({data.data, data.size}, 3, script, why)) << why;
    int counted = 0;
    for (const _EVENTCMD& c : script) {
        const std::string text(c.text, strnlen(c.text, sizeof c.text));
        for (const char* phrase : {" machines hold this field", " against one"}) {
            const size_t at = text.find(phrase);
            if (at == std::string::npos) continue;
            // Finds the space before the counting word, searching from just ahead of the phrase
            // because the phrase itself begins with one. In "Two machines hold this field" the
            // phrase is at 3 and no earlier space exists, so the word is taken from 0 with length
            // 3. The test for 0 avoids an unsigned wrap.
            const size_t word = text.rfind(' ', at == 0 ? 0 : at - 1);
            EXPECT_EQ(text.substr(word == std::string::npos ? 0 : word + 1, at - (word == std::string::npos ? 0 : word + 1)),
                      count)
                << text;
            ++counted;
        }
    }
    // Without this the loop would pass unnoticed if the lines were reworded and no phrase was
    // found. It counts both phrases together.
    EXPECT_EQ(counted, 2) << "both lines that count the rivals";
}

} // namespace
