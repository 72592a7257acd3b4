// The story event in the scene: the solo build takes a stage's script from its pack,
// the running event is stepped with the frame's input (OK hurries and advances,
// cancel skips, the slot is cleared at the end) while it drives the match's camera
// and music, its windows cut their text, and a talk window with a portrait is drawn
// on the offscreen device and compared with its reference picture.
#include "client/shell/draw_recorder.h"
#include "client/event/event_scene.h"
#include "client/scene/scene.h"
#include "data/math/angles.h"
#include "data/pack.h"
#include "game/match/match.h"
#include "game/records/game_type.h"
#include "game/player/player_view.h"
#include "tests/client/scene_harness.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

_INPUTDATA input_with(bool ok, bool cancel = false) {
    _INPUTDATA in{};
    in.buttons[BUTTON_OK].frames_held = ok ? 1 : 0;
    in.buttons[BUTTON_CANCEL].frames_held = cancel ? 1 : 0;
    return in;
}

std::shared_ptr<Event_Player> player_of(const std::string& text, int32_t players) {
    std::vector<_EVENTCMD> script;
    std::string why;
    EXPECT_TRUE(read_event_script({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, players, script, why))
        << why;
    return std::make_shared<Event_Player>(std::move(script), 0, 0);
}

// Talk, portrait and camera steps for a match of at least three machines.
const std::string TALK_SCRIPT =
    "slot slot=3 who=0x21 arg=9 duration=10 uv=0,0,1,0.375 rect=-380,184,-188,256 colour=FFFFFFFF\n"
    "camera arg=1 value_a=30 value_b=-12\n"
    "bgm arg=5\n"
    "talk duration=2 speaker=\"MK-03\" text=\"abcdef\" rect=-170,160,380,280 colour=FFFFFFFF\n"
    "camera arg=2 value_a=-45 value_b=-5\n"
    "talk duration=2 speaker=\"MK-01\" text=\"ghij\" rect=-170,160,380,280 colour=FFFFFFFF\n";

class Event_scene_test : public ::testing::Test {
protected:
    // The harness in a solo battle (the third starter stage, which has no script),
    // its match then made again with three machines for the event to show.
    void enter_battle(Scene_harness& h) {
        ASSERT_TRUE(h.started()) << h.error();
        h.run(3);
        h.scene().stage_number = 2;
        h.scene().difficulty = 0;
        ASSERT_TRUE(h.enter_state(SCENE_SOLO_BATTLE, 20));
        EXPECT_FALSE(h.scene().event_players) << "a stage without a script has no event";
        _MATCH& m = h.scene().match;
        m.teardown();
        _GAMERULE rule;
        rule.init();
        _LOBBYENTRY table[3];
        for (int i = 0; i < 3; ++i) {
            table[i].init();
            table[i].slot.character = i;
            table[i].slot.team = static_cast<uint8_t>(i == 0 ? 0 : 1);
            table[i].extra = SLOT_VALUE_IN_PLAY;
        }
        ASSERT_TRUE(m.setup(0, table, 3, 3, rule, 2));
        m.place_players(false);
    }
};

TEST_F(Event_scene_test, TheStarterScriptMakesAnEventThatPlaysToItsEnd) {
    Scene_harness h("event_stage");
    enter_battle(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.match.chosen_music = 6;
    s.event_players = load_stage_event(s.match, "trchara", "easy_st3.dop");
    ASSERT_TRUE(s.event_players);
    EXPECT_EQ(s.event_players->next_index, 0u);
    EXPECT_EQ(s.event_players->current.command, 0);
    EXPECT_EQ(s.event_players->music_track, 6);
    EXPECT_GT(s.event_players->script.size(), 10u);
    EXPECT_FALSE(load_stage_event(s.match, "trchara", "easy_st2.dop")) << "no script for that stage";

    // With OK on every other frame the event reaches its end and the slot is cleared.
    int frames = 0;
    while (!s.step_event(input_with(frames % 2 == 1)) && frames < 5000) ++frames;
    EXPECT_LT(frames, 5000);
    EXPECT_FALSE(s.event_players);
}

TEST_F(Event_scene_test, AScriptTheMatchCannotRunIsRefusedWithOneLine) {
    Scene_harness h("event_refused");
    enter_battle(h);
    if (HasFatalFailure()) return;
    _MATCH& m = h.scene().match;
    m.player_count = 2;   // the script's camera watches player 2
    const std::string lines = data_test::console_of([&] { EXPECT_FALSE(load_stage_event(m, "trchara", "easy_st3.dop")); });
    EXPECT_NE(lines.find("Event script \"easy_st3.evt\" refused"), std::string::npos) << lines;
    EXPECT_EQ(data_test::line_count(lines), 1);
    m.player_count = 3;
}

TEST_F(Event_scene_test, ATalkPortraitAndCameraScriptPlaysToItsEndThroughTheStep) {
    Scene_harness h("event_play");
    enter_battle(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.event_players = player_of(TALK_SCRIPT, 3);
    const Event_Player& ev = *s.event_players;

    // Frame 1: the slot, camera and music run at once up to the first talk.
    EXPECT_FALSE(s.step_event(input_with(false)));
    EXPECT_EQ(ev.current.command, EVCMD_TALK);
    EXPECT_EQ(ev.slots[3].picture, 2) << "MK-03 is machine 2's portrait";
    EXPECT_EQ(s.match.watched_player, 1);
    EXPECT_EQ(s.match.camera_byte, 1);
    EXPECT_FLOAT_EQ(s.match.orbit_pitch, -12.0f);
    EXPECT_FLOAT_EQ(s.match.orbit_yaw, s.match.player(1)->pose.body_yaw + 30.0f);
    EXPECT_FLOAT_EQ(s.match.camera_distance, 150.0f);
    EXPECT_EQ(s.match.chosen_music, 5);

    // 6 bytes at 2 frames a character: whole at frame 6. OK at frame 3 hurries it.
    EXPECT_FALSE(s.step_event(input_with(false)));
    EXPECT_FALSE(s.step_event(input_with(false)));
    EXPECT_EQ(ev.frames, 2u);
    EXPECT_FALSE(s.step_event(input_with(true)));
    EXPECT_EQ(ev.frames, 6u);
    EXPECT_EQ(ev.current.command, EVCMD_TALK);
    // The next OK goes on: the camera turns to player 2, the second talk begins.
    EXPECT_FALSE(s.step_event(input_with(true)));
    EXPECT_EQ(ev.slots[3].picture, 0) << "MK-01 is machine 0's portrait";
    EXPECT_EQ(s.match.watched_player, 2);
    EXPECT_FLOAT_EQ(s.match.orbit_yaw, s.match.player(2)->pose.body_yaw - 45.0f);
    EXPECT_FLOAT_EQ(s.match.orbit_pitch, -5.0f);
    // 4 bytes: whole after 4 frames; without OK it waits.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(s.step_event(input_with(false))) << i;
    EXPECT_EQ(ev.frames, 5u);
    EXPECT_TRUE(s.step_event(input_with(true)));
    EXPECT_FALSE(s.event_players) << "the slot is cleared at the end";
    EXPECT_TRUE(s.step_event(input_with(false))) << "no event: over at once";
}

TEST_F(Event_scene_test, CancelSkipsTheRestOfTheEvent) {
    Scene_harness h("event_cancel");
    enter_battle(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.event_players = player_of(TALK_SCRIPT, 3);
    EXPECT_FALSE(s.step_event(input_with(false)));
    s.match.watched_player = 0;
    EXPECT_TRUE(s.step_event(input_with(false, true)));
    EXPECT_FALSE(s.event_players);
    EXPECT_EQ(s.match.watched_player, 0) << "the ended event drives nothing more";
}

TEST(Event_window_lines, CutByWidthAndLineBreaksNeverInsideACharacter) {
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"abcdefgh", 36.0f, {"abcdef", "gh"}},                      // 36 / 6 = 6 bytes a line
        {"abcdefgh", 42.0f, {"abcdef", "gh"}},                      // 7 is odd: 6
        {"ab\\ncd", 120.0f, {"ab", "cd"}},                          // the break is dropped
        {"ab\\n\\ncd", 120.0f, {"ab", "", "cd"}},
        {"a\x8c\x78\x8d\x90", 24.0f, {"a\x8c\x78", "\x8d\x90"}},    // 4 bytes: the second character moves down
        {"\x83\x5cn", 120.0f, {"\x83\x5cn"}},                       // a trail byte 0x5C is no backslash
        {"abc", 11.0f, {"ab", "c"}},                                // narrower than a character: one a line
        {"\x8c\x78\x8d\x90", 0.0f, {"\x8c\x78", "\x8d\x90"}},
        {"abc", -300.0f, {"ab", "c"}},
        {"", 120.0f, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(event_window_lines(c.text, c.width), c.lines) << c.text << " " << c.width;
}

TEST(Event_script_entry, TheStageRecordsNameWithTheScriptsExtension) {
    EXPECT_EQ(event_script_entry("easy_st2.dop"), "easy_st2.evt");
    EXPECT_EQ(event_script_entry("story\\st10.dop"), "story\\st10.evt");
}

// The draw, call by call, on a 720-pixel-high screen without a device: the fade's
// alpha by drawn frame, the fade-out emptying its slot, the talk window anchored to
// the screen's height with its speaker line, its typed lines and their colours.
TEST(Event_draw, FadesAndTheTalkWindowCallByCall) {
    Game_Scene s;
    s.host.screen_width = 800;
    s.host.screen_height = 720;
    s.event_players = player_of("slot slot=0 who=4 duration=4 colour=C8112233\n"
                                "slot slot=1 who=5 duration=2 colour=FF445566\n"
                                "talk duration=1 speaker=\"MK-01\" text=\"abcdefghij\\nk\" rect=-200,100,-140,200 "
                                "colour=FF00FF00\n",
                                1);
    for (int i = 0; i < 6; ++i) s.step_event(input_with(false));   // the talk, then 5 frames: 10 bytes typed
    const Event_Player& ev = *s.event_players;
    ASSERT_EQ(ev.frames, 5u);

    Draw_recorder recorder;
    std::vector<uint32_t> fade_in, fade_out;
    {
        Scoped_draw_recording on(recorder);
        for (int frame = 0; frame < 4; ++frame) {
            recorder.clear();
            s.draw_event(400.0f, 360.0f);
            const std::vector<Draw_record> rects = recorder.of_kind(Draw_kind::rect);
            ASSERT_FALSE(rects.empty());
            fade_in.push_back(rects[0].colour);
            if (rects.size() > 1) fade_out.push_back(rects[1].colour);
            EXPECT_EQ(rects[0].corners, (std::array<float, 4>{-10.0f, -10.0f, 810.0f, 730.0f}));
        }
    }
    // Alpha 0xC8 x elapsed / 4, then held; 0xFF x (2 - elapsed) / 2, drawn once at 0, then gone.
    EXPECT_EQ(fade_in, (std::vector<uint32_t>{0x00112233u, 0x32112233u, 0x64112233u, 0x96112233u}));
    EXPECT_EQ(fade_out, (std::vector<uint32_t>{0xFF445566u, 0x7F445566u, 0x00445566u}));
    EXPECT_EQ(ev.slots[1].kind, EVSLOT_EMPTY);
    EXPECT_EQ(ev.slots[0].elapsed, 4);

    // The window's rectangle moves down by 200 x (720 / 600 - 1) = 40: speaker at
    // (400 - 200, 360 + 140), the text 28 pixels lower, 10 bytes a line (60 / 6).
    const std::vector<Draw_record> texts = recorder.of_kind(Draw_kind::text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "MK-01");
    EXPECT_EQ(texts[0].x, 200.0f);
    EXPECT_EQ(texts[0].y, 500.0f);
    EXPECT_EQ(texts[0].shadow_offset, 3);
    EXPECT_EQ(texts[0].shadow, 0xFFE60000u);
    EXPECT_EQ(texts[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(texts[1].text, "abcdefghij");
    EXPECT_EQ(texts[1].y, 528.0f);
    EXPECT_EQ(texts[1].shadow, 0xC006221Cu);
    EXPECT_EQ(texts[1].colour, 0xFF00FF00u);
    EXPECT_EQ(texts[2].text, "\x81\x51");   // the cursor of the text still typing
    EXPECT_EQ(texts[2].y, 556.0f);

    s.step_event(input_with(false));   // frame 6: the whole text stands, its last byte too
    recorder.clear();
    {
        Scoped_draw_recording on(recorder);
        s.draw_event(400.0f, 360.0f);
    }
    const std::vector<Draw_record> whole = recorder.of_kind(Draw_kind::text);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[1].text, "abcdefghij");
    EXPECT_EQ(whole[2].text, "k");
}

// A talk window with its speaker and the speaker's portrait sliding in from the left
// over a frame, under a fade darkening toward blue, as the draw shows it at the
// tenth drawn frame (the portrait 80 pixels short of its place).
TEST_F(Event_scene_test, ATalkWindowWithAPortraitMatchesItsReference) {
    Scene_harness h("event_picture");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    Game_Scene& s = h.scene();
    s.event_players = player_of(
        "slot slot=2 who=2 rect=-390,150,390,290 colour=FFFFFFFF\n"
        "slot slot=3 who=0x21 arg=9 duration=10 uv=0,0,1,0.375 rect=-380,184,-188,256 colour=FFFFFFFF\n"
        "slot slot=5 who=4 duration=40 colour=FF203040\n"
        "talk duration=1 speaker=\"MK-02\" text=\"Frame ten of the talk: twenty bytes shown, the rest waits.\\nA second line.\" "
        "rect=-170,160,380,280 colour=FFFFE080\n",
        1);
    EXPECT_FALSE(s.step_event(input_with(false)));
    for (int i = 0; i < 10; ++i) s.step_event(input_with(false));
    {
        std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
        // The slides and the fade advance per drawn frame: nine frames, then the tenth alone.
        for (int i = 0; i < 9; ++i) s.draw_event(400.0f, 300.0f);
        h.shell().window.clear(0xFF000000u, 1.0f);
        s.draw_event(400.0f, 300.0f);
    }
    EXPECT_EQ(s.event_players->window1.state, EVWINDOW_TALK);
    EXPECT_EQ(std::string(s.event_players->window1.text, 20), "Frame ten of the tal");
    EXPECT_EQ(s.event_players->slots[3].elapsed, 10);
    EXPECT_TRUE(h.frame_matches_reference("event_talk"));
}

// The shipped stage with its event, built through the loader: the run's third battle
// ("easy_st3.dop" and its script "easy_st3.evt"). The intro shows the versus splash
// alone while the event waits; once the intro has placed the machines the round waits
// in its event phase while the event plays, and in every frame of it the match
// camera is the event's: the machine the event watches, orbited at the event's pitch
// and at that machine's body yaw plus the event's yaw offset, 150 units from its eye
// point (kept in front of the walls), with the script's camera commands in order.
// When the event is over the machines are placed again and the round opens.
TEST(Event_shipped_stage, TheEventPlaysAfterTheSplashWithItsOwnCamera) {
    Scene_harness h("event_shipped");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    Game_Scene& s = h.scene();
    s.stage_number = 3;
    s.difficulty = 0;
    ASSERT_TRUE(h.enter_state(SCENE_SOLO_BATTLE, 20));
    ASSERT_TRUE(s.event_players) << "the stage's pack holds its script";
    _MATCH& m = s.match;

    // The script's camera commands (watched player, yaw offset, pitch), in order.
    Pack_data file;
    ASSERT_TRUE(pack_registry().load("trchara", "easy_st3.evt", file));
    std::vector<_EVENTCMD> script;
    std::string why;
    ASSERT_TRUE(read_event_script({file.data, file.size}, m.player_count, script, why)) << why;
    std::vector<std::array<float, 3>> cameras_wanted;
    for (const _EVENTCMD& c : script)
        if (c.command == EVCMD_CAMERA) cameras_wanted.push_back({static_cast<float>(c.arg), c.value_a, c.value_b});
    ASSERT_GE(cameras_wanted.size(), 2u);

    // The intro: the versus splash and nothing of the event (no speaker, no text, no
    // fade over the screen).
    std::vector<std::string> event_texts;
    for (const _EVENTCMD& c : script)
        if (c.command == EVCMD_TALK || c.command == EVCMD_TALK2) event_texts.emplace_back(c.speaker);
    const auto event_drawn = [&] {
        for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text))
            for (const std::string& t : event_texts)
                if (r.text == t) return true;
        return false;
    };
    h.record(true);
    for (int i = 0; i < 30; ++i) {
        h.step();
        ASSERT_EQ(m.phase, 0);
    }
    EXPECT_FALSE(event_drawn());
    EXPECT_EQ(s.event_players->next_index, 0u) << "the event waits for the intro";
    EXPECT_TRUE(h.frame_matches_reference("event_stage_splash"));
    h.recorder.clear();

    // OK ends the intro: the machines are placed and the round waits for the event.
    h.input.decide();
    h.step();
    ASSERT_EQ(m.phase, EVENT_PHASE);

    std::vector<std::array<float, 3>> cameras_seen;
    std::vector<int32_t> phases;
    int frames = 0;
    while (s.event_players && frames < 3000) {
        std::vector<std::pair<Vec3, Vec3>> before;   // position and eye of each machine
        for (int32_t i = 0; i < m.player_count; ++i) before.emplace_back(m.player(i)->position, m.player(i)->match.eye);
        if (frames % 2 == 1 && frames > 50) h.input.decide();
        h.draw_frames = frames < 45;   // slides and fades advance by drawn frames
        h.step();
        ++frames;
        if (frames == 45) {
            EXPECT_TRUE(event_drawn());
            EXPECT_TRUE(h.frame_matches_reference("event_stage_talk"));
            h.record(false);
        }
        if (!s.event_players) break;
        const Event_Player& ev = *s.event_players;
        SCOPED_TRACE("event frame " + std::to_string(frames));
        ASSERT_EQ(m.phase, EVENT_PHASE);
        ASSERT_EQ(m.watched_player, ev.watched_player);
        const _PLAYERDATA& w = *m.player(ev.watched_player);
        EXPECT_EQ(m.camera_byte, 1);
        EXPECT_FLOAT_EQ(m.camera_distance, 150.0f);
        EXPECT_FLOAT_EQ(m.orbit_pitch, ev.camera_pitch);
        EXPECT_NEAR(wrap_degrees(m.orbit_yaw - (w.pose.body_yaw + ev.camera_yaw)), 0.0f, 1e-3f);
        const auto& [position, eye] = before[ev.watched_player];
        const Vec3 centre = position + Vec3{0.0f, w.voice.mid_hight, 0.0f};
        EXPECT_EQ(m.camera_target, centre);
        const Vec3 orbit = centre + rotate_xy_deg(m.orbit_pitch, m.orbit_yaw, Vec3{0.0f, 0.0f, 150.0f});
        EXPECT_EQ(m.camera_position,
                  pull_camera_in_front_of_walls(m.map.grid, orbit, eye + Vec3{0.0f, w.voice.hit_head, 0.0f}, true));
        const std::array<float, 3> camera{static_cast<float>(ev.watched_player), ev.camera_yaw, ev.camera_pitch};
        if (cameras_seen.empty() || cameras_seen.back() != camera) cameras_seen.push_back(camera);
    }
    EXPECT_FALSE(s.event_players) << "the event reached its end";
    EXPECT_EQ(cameras_seen, cameras_wanted);

    // The round opens after the event: the banners of phase 1, the camera back on the
    // local machine, its held actors free again, then the battle.
    EXPECT_EQ(m.phase, 1);
    h.draw_frames = false;
    h.step();
    EXPECT_EQ(m.watched_player, 0);
    EXPECT_EQ(m.camera_byte, 0);
    for (int32_t i = 0; i < m.player_count; ++i) EXPECT_LT(m.player(i)->match.motion, EVENT_ACTOR_HOLD) << i;
    for (int i = 0; i < 300 && m.phase == 1; ++i) h.step();
    EXPECT_EQ(m.phase, 2);
}

} // namespace
