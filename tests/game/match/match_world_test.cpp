// The match world on the starter data, headless: resources, setup, round start,
// placement and teardown; the spawn points; rules and start tables where they enter.
#include "game/core/random_source.h"
#include "game/core/sound_output.h"
#include "game/match/match.h"
#include "game/match/stage_table.h"
#include "game/player/damage.h"
#include "game/records/game_type.h"
#include "platform/os/message_box.h"
#include "tests/data/data_test_util.h"
#include "tests/data/model_test_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using data_test::console_of;
using model_test::Recording_device;

// Gives each test the values init() sets, so a test changes just the fields it studies and the
// rest of the rule stays acceptable to setup.
_GAMERULE default_rule() {
    _GAMERULE rule;
    rule.init();
    return rule;
}

// The default slot value marks the machine as placed at the start; tests of the death pass
// overwrite it. The name is built from the machine number and not the seat, so in a table of mixed
// machines several seats share one name. snprintf cuts it to the field's size and keeps the
// terminator.
_LOBBYENTRY entry(int32_t character, int32_t variant, uint8_t team, int32_t extra = SLOT_VALUE_IN_PLAY) {
    _LOBBYENTRY e;
    e.init();
    e.slot.character = character;
    e.slot.type = variant;
    e.slot.team = team;
    e.extra = extra;
    std::snprintf(e.slot.name, sizeof e.slot.name, "pilot%d", character);
    return e;
}

// Eight entries alternating machines 0 and 1 and the two teams.
std::vector<_LOBBYENTRY> table_of_eight() {
    std::vector<_LOBBYENTRY> t;
    // i % 2 serves as both machine and team, so team 0 is four times machine 0 and team 1 four
    // times machine 1. Seat 5 is therefore machine 1 on team 1, and both teams count four members.
    for (int i = 0; i < 8; ++i) t.push_back(entry(i % 2, 0, static_cast<uint8_t>(i % 2)));
    return t;
}

// Loads the resources anew for each test and leaves the match without a battle; the test itself
// calls setup. The simulation's random source is a global pointer to a member of this fixture, so
// it must be installed before the match is used and taken out again before the fixture goes away.
class MatchWorld : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        set_simulation_random(&random_);
        Match_services services;
        services.map_load_wait_ms = 0;
        match_.construct(services);
        // The loader's console text is kept because one test looks for its progress line;
        // capturing it also keeps it out of the test log.
        load_output_ = console_of([&] { load_all_resources(match_); });
    }
    void TearDown() override {
        // The match goes first, while its random source is still installed and the base fixture
        // has not yet undone its own set-up. The pointer is cleared next, so nothing can draw from
        // random_ once the member is destroyed.
        match_.destroy();
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    Seeded_random random_{7};
    _MATCH match_;
    std::string load_output_;
};

TEST_F(MatchWorld, HeadlessResourcesHoldWhatTheSimulationReads) {
    EXPECT_EQ(match_.resources_loaded, 1);
    // No device was put into the services, and that alone makes this the server's world: the
    // client test below hands one over and reads 0 here. Tests that need the client's rules
    // without a device overwrite the field after construct.
    EXPECT_EQ(match_.server_build, 1);
    EXPECT_NE(load_output_.find("Now loading\n"), std::string::npos);
    for (int c : {0, 1}) {
        SCOPED_TRACE(c);
        EXPECT_GE(match_.resources.roster.variant_count(c), 2);
        ASSERT_NE(match_.resources.models->characters[c].main(), nullptr);
        EXPECT_GT(match_.resources.models->characters[c].main()->bone_count, 0u);
        EXPECT_GT(match_.resources.hit_models[c].count, 0);
        ASSERT_NE(match_.resources.roster.status(c, 0), nullptr);
        EXPECT_GT(match_.resources.roster.status(c, 0)->max_hp, 0);
        // Headless: no lighter models, no colour sets, no voices.
        EXPECT_EQ(match_.resources.models->characters[c].get(MODEL_MIDDLE), nullptr);
        EXPECT_TRUE(match_.resources.models->characters[c].main()->colour_sets.empty());
    }
    for (const Model_slot& shot : match_.resources.models->shots) EXPECT_EQ(shot.main(), nullptr);
    EXPECT_GT(match_.loading_progress, 10);
}

TEST_F(MatchWorld, EightMachinesGetIdsOneToEightAndTheFirstShotIdNine) {
    const auto table = table_of_eight();
    ASSERT_TRUE(match_.setup(0, table.data(), 8, 0, default_rule(), 0));
    EXPECT_TRUE(match_.battle_ready);
    ASSERT_EQ(match_.player_count, 8);
    for (int i = 0; i < 8; ++i) {
        const _PLAYERDATA& p = *match_.player(i);
        EXPECT_EQ(p.id, i + 1);
        EXPECT_EQ(p.kind, 101 + i);
        EXPECT_EQ(p.match.life_state, 2) << "out of play until the intro ends";
        EXPECT_EQ(p.match.motion, MOTION_OUT_OF_PLAY);
        EXPECT_STREQ(p.name, ("pilot" + std::to_string(i % 2)).c_str());
    }
    // Machines and shots draw their ids from one counter. Eight machines use up 1 to 8, so the
    // first shot gets 9 and its id can't be mistaken for a machine's.
    EXPECT_EQ(match_.next_shot_id, 9);
    EXPECT_EQ(match_.team_count, 2);
    EXPECT_EQ(match_.team_members[0], 4);
    EXPECT_EQ(match_.team_members[1], 4);
    // One list for each of the eight players and a shared one at the end, at index player_count.
    EXPECT_EQ(match_.hit_lists.size(), 9u);
    EXPECT_EQ(match_.time_counter, match_.time_limit * 60);
    EXPECT_GT(match_.map.grid.triangles.size(), 0u);
    // Setup was given seat 0 but has not applied it: the watched player stays -1 until
    // place_players runs. The next test passes seat 2 and reads 2 after the placing.
    EXPECT_EQ(match_.watched_player, -1);
}

TEST_F(MatchWorld, MachinesMarkedToStartEnterPlayAtTheIntrosEnd) {
    const auto table = table_of_eight();
    ASSERT_TRUE(match_.setup(2, table.data(), 8, 0, default_rule(), 0));
    match_.place_players(true);
    EXPECT_EQ(match_.watched_player, 2);
    for (int i = 0; i < 8; ++i) {
        const _PLAYERDATA& p = *match_.player(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(p.match.life_state, 0);
        EXPECT_EQ(p.match.motion, 0);
        EXPECT_EQ(p.hp, p.max_hp);
    }
    // Each machine took its own point.
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j) {
            // Two machines may share one or two coordinates, for example the same ground height;
            // the test fails just when x, y and z are equal together. The inner loop starts at i +
            // 1, so each pair is compared once and no machine is compared with itself.
            const Vec3 a = match_.player(i)->position, b = match_.player(j)->position;
            EXPECT_FALSE(a.x == b.x && a.y == b.y && a.z == b.z) << i << " and " << j;
        }
}

// Only slot values with 0x1000 or 0x8000 are placed; the others wait out of play and
// the death pass brings them in: in a free battle on its next pass, in a stage match at
// the step their bits 12 to 15 name.
TEST_F(MatchWorld, MachinesNotMarkedWaitForTheDeathPass) {
    // Each row changes seat 5 alone. placed is what place_players must do with it, in_after_a_pass
    // what holds after one death pass on top. In a stage match 0x2000 names step 2 and 0x4000 step
    // 3, so 0x6008 enters at either. 0x11FF contains 0x1000 and is placed at once even in mode
    // 256, whatever its other bits.
    struct Case {
        int32_t slot_value;
        uint16_t mode;
        uint8_t step;
        bool placed, in_after_a_pass;
    } cases[] = {
        {0x1000, 0, 0, true, true},
        {0x8000, 0, 0, true, true},
        {0x11FF, 256, 0, true, true},
        {8, 0, 0, false, true},          // a free battle brings it in at once
        {0, 0, 0, false, true},
        {0x2008, 256, 0, false, false},  // reinforcement of step 2: not at step 0
        {0x2008, 256, 1, false, false},
        {0x2008, 256, 2, false, true},
        {0x6008, 256, 3, false, true},   // steps 2 and 3
        {0x0400, 0, 0, false, false},    // a machine that leaves play for good never comes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot_value) + " mode " + std::to_string(c.mode) + " step " +
                     std::to_string(c.step));
        auto table = table_of_eight();
        table[5].extra = c.slot_value;
        match_.server_build = 0;   // the client's death pass (the server's has no steps)
        ASSERT_TRUE(match_.setup(0, table.data(), 8, c.mode, default_rule(), 0));
        // Written after setup and before the death pass, so the pass compares the slot value's
        // step bits with the row's step and not with the 0 a new match has.
        match_.step_number = c.step;
        match_.place_players(false);
        const _PLAYERDATA& p = *match_.player(5);
        EXPECT_EQ(p.match.motion == 0, c.placed);
        EXPECT_EQ(p.match.life_state == 0, c.placed);
        // The phase is set by hand in place of stepping through the intro, and the death pass is
        // then called alone. A change in seat 5 can so come from nothing but that one pass.
        match_.phase = 2;
        match_.update_deaths(nullptr);
        EXPECT_EQ(p.match.life_state == 0, c.in_after_a_pass);
        EXPECT_EQ(p.match.motion < MOTION_OUT_OF_PLAY, c.in_after_a_pass);
        for (int i = 0; i < 8; ++i) {
            if (i == 5) continue;
            EXPECT_EQ(match_.player(i)->match.motion, 0) << i;
        }
        // The fixture's match is used again for the next row. Teardown drops the players and the
        // map but keeps the loaded resources, so setup can follow directly.
        match_.teardown();
    }
}

// The same through the match step from its first frame. In a stage of the trial course
// (mode 3) a machine held back by its slot value is out of play through the intro and
// comes in on the death pass of the frame that places the others. In a story stage
// (mode 257) a reinforcement of step 2 stays out for as long as the step number is 0,
// which is all a match ever sets it to, while the others play; given step 2, it enters
// on the next frame.
TEST_F(MatchWorld, AHeldBackMachineEntersByTheDeathPassOfTheSteppedMatch) {
    struct Case {
        uint16_t mode;
        int32_t slot_value;
        bool in_at_the_placing;
    } cases[] = {{3, 0x0008, true}, {257, 0x2008, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        auto table = table_of_eight();
        table[5].extra = c.slot_value;
        match_.server_build = 0;
        ASSERT_TRUE(match_.setup(0, table.data(), 8, c.mode, default_rule(), 0));
        const _PLAYERDATA& held = *match_.player(5);
        int frame = 0;
        // The motion is checked before each step, so the last check falls just before the step
        // that places the machines. Phase 0 ends inside the step with index 300, and the loop's
        // increment then makes frame 301. The bound of 1000 ends the loop if the phase never
        // changes, and the assertion after it reports that.
        for (; match_.phase == 0 && frame < 1000; ++frame) {
            EXPECT_EQ(held.match.motion, MOTION_OUT_OF_PLAY) << frame;
            match_.step(nullptr, nullptr);
        }
        ASSERT_EQ(match_.phase, 1);
        EXPECT_EQ(frame, 301);
        for (int i = 0; i < 8; ++i) {
            if (i == 5) continue;
            EXPECT_EQ(match_.player(i)->match.life_state, 0) << i;
        }
        EXPECT_EQ(held.match.life_state == 0, c.in_at_the_placing);
        EXPECT_EQ(held.match.motion < MOTION_OUT_OF_PLAY, c.in_at_the_placing);
        if (c.in_at_the_placing) {
            // Brought in by the death pass's respawn, which protects it as it enters.
            EXPECT_EQ(held.attack.protection, 180);
        } else {
            // frame goes on from 301, and the loop needs both phase 2 and frame 900 to stop. The
            // reinforcement is thus watched through the rest of the countdown and well into play.
            // If phase 2 never came, the assertion on 2000 would end the test.
            for (; match_.phase != 2 || frame < 900; ++frame) {
                ASSERT_LT(frame, 2000);
                match_.step(nullptr, nullptr);
                ASSERT_EQ(held.match.motion, MOTION_OUT_OF_PLAY) << frame;
                ASSERT_NE(held.match.life_state, 0) << frame;
            }
            EXPECT_EQ(match_.step_number, 0);
            // Nothing else is altered before the next step, so the entry that follows is due to
            // the step number alone: 0x2008 names step 2.
            match_.step_number = 2;
            match_.step(nullptr, nullptr);
            EXPECT_EQ(held.match.life_state, 0);
            EXPECT_LT(held.match.motion, MOTION_OUT_OF_PLAY);
        }
        match_.teardown();
    }
}

TEST_F(MatchWorld, MachinesWithoutAPointOfTheirGroupStillEnterPlay) {
    const auto table = table_of_eight();
    ASSERT_TRUE(match_.setup(0, table.data(), 8, 0, default_rule(), 0));
    // Leave two points of group 0 only: two machines take them, the rest the start point.
    std::vector<_SPAWNPOINT> two;
    // The points are copied out before the map's own list is replaced; filtering the list in place
    // would change it while it is being read.
    for (const _SPAWNPOINT& p : match_.map.spawn_points)
        if (p.group == SPAWN_GROUP_ANY && two.size() < 2) two.push_back(p);
    ASSERT_EQ(two.size(), 2u);
    match_.map.spawn_points = two;
    match_.map.start_point = {12.0f, 34.0f, 56.0f};
    match_.place_players(false);
    int at_start = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(match_.player(i)->match.life_state, 0) << i;
        const Vec3 p = match_.player(i)->position;
        // The height is left out of the comparison; x and z are enough to recognise the start
        // point. Both are whole numbers that a float holds exactly, so == is sound here. Eight
        // machines less the two that found a point leave six.
        if (p.x == 12.0f && p.z == 56.0f) ++at_start;
    }
    EXPECT_EQ(at_start, 6);
}

TEST_F(MatchWorld, FreeForAllHasOneTeamPerPlayer) {
    _GAMERULE rule = default_rule();
    rule.game_type = 1;
    std::vector<_LOBBYENTRY> t;
    // Each entry has a team number of its own, 0 to 4. With game type 1 the team count follows the
    // table, where the other tests' default rule has two teams; team 4 would be refused there.
    for (uint8_t i = 0; i < 5; ++i) t.push_back(entry(0, 0, i));
    ASSERT_TRUE(match_.setup(0, t.data(), 5, 0, rule, 0));
    EXPECT_EQ(match_.team_count, 5);
    for (int team = 0; team < 5; ++team) EXPECT_EQ(match_.team_members[team], 1);
}

TEST_F(MatchWorld, SurvivalGoals) {
    // Team survival: three team-0 machines and two team-1 machines.
    _GAMERULE rule = default_rule();
    rule.game_type = 2;
    std::vector<_LOBBYENTRY> t = {entry(0, 0, 0), entry(0, 0, 0), entry(1, 0, 0), entry(1, 0, 1), entry(0, 0, 1)};
    ASSERT_TRUE(match_.setup(0, t.data(), 5, 0, rule, 0));
    // A team's goal is the number of machines on the other side: team 0 must bring down the two of
    // team 1, and team 1 the three of team 0.
    EXPECT_EQ(match_.goals[0], 2);
    EXPECT_EQ(match_.goals[1], 3);
    // A machine whose flag word has 0x10 does not count.
    match_.teardown();
    // Entry 0 is on team 0, so it is team 1's goal that falls, from 3 to 2.
    t[0].slot.state = 0x10;
    ASSERT_TRUE(match_.setup(0, t.data(), 5, 0, rule, 0));
    EXPECT_EQ(match_.goals[1], 2);
    // Survival free-for-all: everybody but one must fall.
    match_.teardown();
    rule.game_type = 3;
    // The same five entries are spread over five teams. Entry 0 still carries 0x10 from the case
    // before, and the goal is 5 - 1 = 4.
    for (uint8_t i = 0; i < 5; ++i) t[i].slot.team = i;
    ASSERT_TRUE(match_.setup(0, t.data(), 5, 0, rule, 0));
    EXPECT_EQ(match_.goals[0], 4);
}

// A solo run's difficulty sets armour bits in the player's state word (Easy 0x301,
// Normal 0x101, Hard 0x201, the two hardest 1): they become the machine's flags beside
// the state's low byte and the rule's bits, and a hit of 100 on the standing machine
// takes what those flags leave of it.
TEST_F(MatchWorld, TheSoloDifficultysStateWordArmoursThePlayer) {
    // In each row 0x80 is the part that does not come from the state word: Easy's 0x301 with 0x80
    // gives 0x381. Of the armour bits, 0x100 leaves three quarters of a hit and 0x200 nine tenths.
    // With both set they apply one after the other, cut to a whole number each time, so 100
    // becomes 75 and then 67.
    const struct {
        uint8_t difficulty;
        int32_t flags;   // player_flags & 0x3FF
        int32_t lost;    // of a hit of 100
    } cases[] = {
        {0, 0x381, 67},  // trunc(100 x 0.75) = 75, trunc(75 x 0.9) = 67
        {1, 0x181, 75},
        {2, 0x281, 90},
        {3, 0x081, 100},
        {4, 0x081, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.difficulty});
        _GAMERULE rule = default_rule();
        rule.game_flg = GAME_FLG_FRIENDLY_FIRE;
        std::vector<_LOBBYENTRY> t = {entry(0, 0, 0), entry(1, 0, 1)};
        t[0].slot.state = stage_player_state(c.difficulty);
        ASSERT_TRUE(match_.setup(0, t.data(), 2, 0, rule, 0));
        match_.place_players(false);
        _PLAYERDATA& p = *match_.player(0);
        // The mask keeps the low ten bits, which hold the state's low byte, the rule's bit and the
        // two armour bits 0x100 and 0x200. Higher flags may differ without failing the test.
        EXPECT_EQ(p.match.player_flags & 0x3FF, c.flags);
        EXPECT_EQ(match_.player(1)->match.player_flags & 0x300, 0) << "a rival's state word has no armour bits";
        // The machine is put by hand into a plain state: walking on the ground, not down and not
        // invulnerable. Otherwise something besides the armour flags could change or refuse the
        // damage, and the loss would no longer show their effect.
        p.match.motion = M_FORWARD;
        p.grounded = 1;
        p.match.invulnerable = 0;
        p.attack.down_state = 0;
        // The hit is written straight into the machine's own volume, in the fields take_damage
        // reads, so no shot and no collision pass is needed. The attacker is the rival of team 1,
        // with a real id from the table.
        p.hit.hit_by = HIT_CLASS_SHOT;
        p.hit.received_damage = 100;
        p.hit.received_blow = 10;
        p.hit.hit_direction = {0.0f, 0.0f, -1.0f};
        p.hit.attacker_id = match_.player(1)->id;
        p.hit.attacker_team = 1;
        const int32_t hp = p.hp;
        EXPECT_EQ(p.take_damage(p.hit), 1);
        EXPECT_EQ(hp - p.hp, c.lost);
        match_.teardown();
    }
}

TEST_F(MatchWorld, MusicTrackOfTheRule) {
    // A track number such as 9 is taken as it stands, while 32 and 33 stand for the track of the
    // first and second player's machine. With 32 and machines 1 and 0, machine 1 gives track 2;
    // with the machines swapped it is machine 0's turn and the result is 1, the same track used
    // when player 1 is missing.
    struct Case {
        int32_t bgm;
        int32_t first, second;  // machines of players 0 and 1; -1 no second player
        uint8_t track;
    } cases[] = {
        {9, 0, 1, 9},
        {32, 1, 0, 2},   // the first player's machine 1 plays track 2
        {33, 0, 1, 2},   // the second player's
        {32, 0, 1, 1},   // machine 0 has no track of its own
        {33, 1, -1, 1},  // no second player
    };
    for (const Case& c : cases) {
        _GAMERULE rule = default_rule();
        rule.game_bgm = c.bgm;
        std::vector<_LOBBYENTRY> t = {entry(c.first, 0, 0)};
        // With -1 the table is one entry long, and its size is passed as the count, so setup sees
        // a match without a second player.
        if (c.second >= 0) t.push_back(entry(c.second, 0, 1));
        ASSERT_TRUE(match_.setup(0, t.data(), static_cast<int32_t>(t.size()), 0, rule, 0));
        EXPECT_EQ(match_.chosen_music, c.track) << c.bgm;
        EXPECT_EQ(match_.current_music, c.track);
        match_.teardown();
    }
}

TEST(MatchMusic, CharacterTracks) {
    // The index is the machine number. Machines 9 to 13 fall back to track 1, as does a number
    // below the table such as -1, so a caller need not check the number first.
    const int32_t expected[] = {1, 2, 3, 4, 5, 6, 8, 12, 11, 1, 1, 1, 1, 1};
    for (int32_t c = 0; c < 14; ++c) EXPECT_EQ(character_bgm_track(c), expected[c]) << c;
    EXPECT_EQ(character_bgm_track(-1), 1);
}

TEST_F(MatchWorld, StartTablesAndRulesAreCheckedWhereTheyEnter) {
    // Each row differs from the plain one in what its text names. The time is refused when it no
    // longer fits after conversion to frames: 600 x 60 = 36000 is fine, 40000000 x 60 = 2400000000
    // is above the 32-bit limit of 2147483647. A bad map name is fatal just when the map number
    // can't replace it.
    struct Case {
        const char* what;
        int32_t count;
        int32_t character, variant, team, colour;
        int32_t goal, time, map_number;
        const char* map;
        bool accepted;
    } cases[] = {
        {"plain", 2, 0, 0, 1, 0, 3, 600, 0, "map00.mqo", true},
        {"no players", 0, 0, 0, 0, 0, 3, 600, 0, "map00.mqo", false},
        {"ten players", 10, 0, 0, 0, 0, 3, 600, 0, "map00.mqo", false},
        {"machine 14", 2, 14, 0, 0, 0, 3, 600, 0, "map00.mqo", false},
        {"unloaded machine", 2, 12, 0, 0, 0, 3, 600, 0, "map00.mqo", false},
        {"variant past D", 2, 0, 4, 0, 0, 3, 600, 0, "map00.mqo", false},
        {"negative variant", 2, 0, -1, 0, 0, 3, 600, 0, "map00.mqo", false},
        {"team 2 of two", 2, 0, 0, 2, 0, 3, 600, 0, "map00.mqo", false},
        {"goal 0", 2, 0, 0, 0, 0, 0, 600, 0, "map00.mqo", false},
        {"goal 256", 2, 0, 0, 0, 0, 256, 600, 0, "map00.mqo", false},
        {"time overflows", 2, 0, 0, 0, 0, 3, 40000000, 0, "map00.mqo", false},
        {"negative time", 2, 0, 0, 0, 0, 3, -1, 0, "map00.mqo", false},
        {"random machine", 2, CHARACTER_RANDOM, 0, 0, 0, 3, 600, 0, "map00.mqo", true},
        {"negative colour", 2, 0, 0, 0, -3, 3, 600, 0, "map00.mqo", true},
        {"map path climbing out, number kept", 2, 0, 0, 0, 0, 3, 600, 0, "..\\x.mqo", true},
        {"bad map name and number", 2, 0, 0, 0, 0, 3, 600, 150, "m@p.mqo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _GAMERULE rule = default_rule();
        rule.game_win = c.goal;
        rule.game_time = c.time;
        rule.map_number = c.map_number;
        // The field is cleared first and the copy stops one byte short of its end, so the name is
        // terminated even if it fills the field; strncpy alone would not promise that.
        std::memset(rule.mapname, 0, sizeof rule.mapname);
        std::strncpy(rule.mapname, c.map, sizeof rule.mapname - 1);
        // The table has ten real entries whatever count is passed, so the row with ten players
        // never makes setup read past the end. Entry 0 stays good in each row, and just entry 1
        // carries the values under test.
        std::vector<_LOBBYENTRY> t(10, entry(0, 0, 0));
        t[1] = entry(c.character, c.variant, static_cast<uint8_t>(c.team));
        t[1].slot.colour = c.colour;
        bool ok = false;
        const std::string out = console_of([&] { ok = match_.setup(0, t.data(), c.count, 0, rule, 0); });
        EXPECT_EQ(ok, c.accepted) << out;
        if (c.accepted) {
            EXPECT_TRUE(match_.battle_ready);
            EXPECT_LT(match_.player(1)->character, CHARACTER_RANDOM) << "a random machine is resolved";
            // The colour is reduced to its low two bits and not refused. For -3 that gives 1,
            // since -3 ends in the bits 01.
            EXPECT_EQ(match_.player(1)->match.colour, static_cast<uint8_t>(c.colour & 3));
        } else {
            EXPECT_NE(out.find("match: refused: "), std::string::npos) << out;
            EXPECT_FALSE(match_.battle_ready);
            EXPECT_EQ(match_.player_count, 0) << "a refused table makes no players";
        }
        // Runs after a refused setup too, so teardown must cope with a match that has no players
        // and no map.
        match_.teardown();
    }
}

// The path is the name up to its first '.', under the map folder and without an extension: "a.b.c"
// gives map\a. A name with characters outside the permitted ones, or an empty one, is dropped, and
// both results are rebuilt from the number with two digits, as 3 gives map03. If the number is out
// of range as well, the call fails with a reason.
TEST(MatchMapPath, StemOfTheMapName) {
    struct Case {
        const char* name;
        int32_t number;
        bool ok;
        const char* path;
        const char* file;
    } cases[] = {
        {"map05.mqo", 5, true, "map\\map05", "map05.mqo"},
        {"map00", 0, true, "map\\map00", "map00"},            // no '.': the whole name
        {"a.b.c", 0, true, "map\\a", "a.b.c"},
        {"../evil.mqo", 3, true, "map\\map03", "map03.mqo"},   // rebuilt from the number
        {"", 12, true, "map\\map12", "map12.mqo"},
        {"sp ace.mqo", -1, false, "", ""},
    };
    for (const Case& c : cases) {
        _GAMERULE rule;
        rule.init();
        std::memset(rule.mapname, 0, sizeof rule.mapname);
        std::strncpy(rule.mapname, c.name, sizeof rule.mapname - 1);
        rule.map_number = c.number;
        // Declared inside the loop, so each case starts with empty strings and a result left by
        // the case before can't pass for this one's.
        std::string path, file, why;
        EXPECT_EQ(match_map_path(rule, path, file, why), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(file, c.file);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST_F(MatchWorld, AMissingMapShowsItsErrorAndLeavesTheWorldSafe) {
    std::vector<std::string> boxes;
    // The handler captures nothing, so it reaches the test's local list through this static
    // pointer. That is also why the handler is removed right after setup: a later message box
    // would otherwise write to a list that is gone.
    static std::vector<std::string>* seen = nullptr;
    seen = &boxes;
    qv::set_message_box_handler([](std::string_view caption, std::string_view text) {
        seen->push_back(std::string(caption) + "|" + std::string(text));
    });
    _GAMERULE rule = default_rule();
    // The name is well formed and passes the rule check, so setup gets as far as loading the map
    // and fails there. By then the players exist, unlike after a refused table, and it is teardown
    // that removes them.
    std::strcpy(rule.mapname, "map77.mqo");
    const auto table = table_of_eight();
    bool ok = true;
    console_of([&] { ok = match_.setup(0, table.data(), 8, 0, rule, 0); });
    qv::set_message_box_handler(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(match_.battle_ready);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "マップロードエラー|マップロードエラー");
    EXPECT_EQ(match_.player_count, 8) << "the players stay; no battle starts";
    EXPECT_TRUE(match_.map.grid.triangles.empty());
    // Stepping it advances nothing: no phase, no clock.
    const int32_t phase = match_.phase;
    const uint32_t frames = match_.frame_counter;
    // 400 steps are more than the 301 in which a working match leaves its first phase, so a world
    // that was still counting would show it here.
    for (int f = 0; f < 400; ++f) EXPECT_EQ(match_.step(nullptr, nullptr), 0);
    EXPECT_EQ(match_.phase, phase);
    EXPECT_EQ(match_.frame_counter, frames);
    match_.teardown();
    EXPECT_EQ(match_.player_count, 0);
}

// The computer players are the table's last ones: their count leaves 0 to 8 humans.
TEST_F(MatchWorld, AComputerPlayerCountOutsideTheTableIsRefused) {
    const auto table = table_of_eight();
    for (const auto& c : {std::pair{-1, false}, {9, false}, {0, true}, {8, true}, {5, true}}) {
        const int extra = c.first;  // a plain name: the lambda below captures it
        const bool accepted = c.second;
        bool ok = false;
        const std::string out =
            console_of([&] { ok = match_.setup(0, table.data(), 8, 0, default_rule(), extra); });
        EXPECT_EQ(ok, accepted) << extra << ": " << out;
        if (accepted) {
            // The value kept is the number of humans, not of computer players: 5 computer players
            // in a table of 8 leave 3. Both ends are allowed, 0 computer players giving 8 and 8
            // giving 0.
            EXPECT_EQ(match_.setup_value, 8 - extra);
        } else {
            // The whole output is compared and not searched, so the refusal must print exactly
            // this one line.
            EXPECT_EQ(out, "match: refused: " + std::to_string(extra) + " computer players in a table of 8\n");
            EXPECT_EQ(match_.player_count, 0);
        }
        match_.teardown();
    }
}

// Setup and teardown must only borrow the loaded resources. The model's address and the hit box
// count are noted before the first round and compared after the last, so a teardown that freed or
// reloaded the model, or a setup that added boxes, would show.
TEST_F(MatchWorld, BuiltAndTornDownAHundredTimesLeavesTheResourcesAlone) {
    const auto table = table_of_eight();
    const Model* main0 = match_.resources.models->characters[0].main();
    const int32_t boxes0 = match_.resources.hit_models[0].count;
    uint64_t first_positions = 0;
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(match_.setup(0, table.data(), 8, 0, default_rule(), 0)) << round;
        match_.place_players(false);
        // Holds player 0's id from the first round, which must be 1.
        if (round == 0) first_positions = match_.player(0)->id;
        match_.teardown();
        ASSERT_EQ(match_.player_count, 0);
        ASSERT_TRUE(match_.map.spawn_points.empty());
    }
    EXPECT_EQ(match_.resources.models->characters[0].main(), main0);
    EXPECT_EQ(match_.resources.hit_models[0].count, boxes0);
    EXPECT_EQ(match_.resources_loaded, 1);
    EXPECT_EQ(first_positions, 1u);
}

// --- Spawn points ---------------------------------------------------------------------

std::vector<_SPAWNPOINT> spawn_fixture() {
    // Groups: 1, 0, 1, 4, 0 at x = 0..4.
    std::vector<_SPAWNPOINT> points;
    // x equals the point's index, so the position handed out tells which point was taken. Group 1
    // has points 0 and 2, group 0 has points 1 and 4, and group 4 just point 3.
    const uint8_t groups[] = {1, 0, 1, 4, 0};
    for (int i = 0; i < 5; ++i) {
        _SPAWNPOINT p;
        p.group = groups[i];
        p.position = {static_cast<float>(i), 0, 0};
        p.yaw = 10.0f * i;
        points.push_back(p);
    }
    return points;
}

TEST(SpawnPoints, ByIndexTakesTheIndexthPointOfTheGroupInUseOrNot) {
    auto points = spawn_fixture();
    _SPAWNPOINT out;
    // The arguments after the result are the index and the group. Index 1 counts within group 1,
    // whose points are 0 and 2, so point 2 comes back and not point 1 of the list.
    ASSERT_EQ(spawn_points_take(points, out, 1, 1), 1);
    EXPECT_FLOAT_EQ(out.position.x, 2.0f);
    EXPECT_FLOAT_EQ(out.yaw, 20.0f);
    EXPECT_EQ(points[2].in_use, 1);
    ASSERT_EQ(spawn_points_take(points, out, 1, 1), 1) << "in use or not";
    EXPECT_FLOAT_EQ(out.position.x, 2.0f);
    // A group of two has no third point: nothing is taken and the call says so.
    out.position = {99, 99, 99};
    // The position was set to 99 first to show that a failed call leaves the caller's result
    // untouched. Callers must test the return value, as the old contents would otherwise be taken
    // for a spawn point.
    EXPECT_EQ(spawn_points_take(points, out, 2, 1), 0);
    EXPECT_FLOAT_EQ(out.position.x, 99.0f);
    spawn_points_release_all(points);
    for (const _SPAWNPOINT& p : points) EXPECT_EQ(p.in_use, 0);
}

TEST(SpawnPoints, RandomDrawTakesOnlyFreePointsAndFailsCleanly) {
    Seeded_random random(3);
    set_simulation_random(&random);
    auto points = spawn_fixture();
    _SPAWNPOINT out;
    // An index of 8 or more asks for a random draw; 255, 9 and a negative index do the same
    // further down. Unlike a choice by index, a draw passes over points in use, so group 0 with
    // its two points can serve two draws and then fails.
    ASSERT_EQ(spawn_points_take(points, out, 8, 0), 1);
    const float first = out.position.x;
    EXPECT_TRUE(first == 1.0f || first == 4.0f);
    ASSERT_EQ(spawn_points_take(points, out, 255, 0), 1);
    EXPECT_NE(out.position.x, first) << "the second draw finds the other free point";
    EXPECT_EQ(spawn_points_take(points, out, 9, 0), 0) << "every point of the group in use";
    EXPECT_EQ(spawn_points_take(points, out, 9, 6), 0) << "a group with no point";
    // Group 4 has a single point, so the outcome is certain although the call draws at random.
    EXPECT_EQ(spawn_points_take(points, out, -1, 4), 1) << "a negative index draws too";
    EXPECT_FLOAT_EQ(out.position.x, 3.0f);
    std::vector<_SPAWNPOINT> none;
    EXPECT_EQ(spawn_points_take(none, out, 9, 0), 0);
    // The source is local to this test, so the global pointer has to be cleared before it is
    // destroyed.
    set_simulation_random(nullptr);
}

// --- The client's resources -------------------------------------------------------------

class Recording_sound_output final : public Sound_output {
public:
    struct Load {
        int32_t id;
        std::string pack, file;
        int32_t copies;
    };
    std::vector<Load> loads;
    bool available() const override { return true; }
    // Copies the two names into strings, as nothing promises that the loader's buffers live on.
    // Returning true, here and from available(), lets the loader treat the output as a working
    // one.
    bool load_sound_effect(int32_t id, const char* pack, const char* file, int32_t copies) override {
        loads.push_back({id, pack, file, copies});
        return true;
    }
    bool play_sound_effect(int32_t, float, int32_t) override { return false; }
    void play_effect_ui(int32_t, float) override {}
    void play_effect_3d(int32_t, float, Vec3, Vec3, Vec3) override {}
    bool bgm_select_track(int32_t) override { return false; }
};

class ClientResources : public data_test::Bin_folder_test {};

TEST_F(ClientResources, ModelsTexturesVoicesAndEffectsLoadAndAreAllReleased) {
    Recording_device device;
    Recording_voice_player voices;
    Recording_sound_output sound;
    {
        _MATCH match;
        Match_services services;
        services.device = &device;
        services.voices = &voices;
        services.sound = &sound;
        services.sound_effects_on = true;
        services.map_load_wait_ms = 0;
        match.construct(services);
        EXPECT_EQ(match.server_build, 0);
        // Binding needs loaded models. Called too early it must do nothing, or the later count of
        // buffers would include objects made twice.
        resources_bind_device(match);
        EXPECT_EQ(device.buffers_made, 0) << "nothing is bound before the resources are loaded";
        console_of([&] { load_all_resources(match); });
        ASSERT_EQ(match.resources_loaded, 1);

        const Model* main0 = match.resources.models->characters[0].main();
        ASSERT_NE(main0, nullptr);
        EXPECT_EQ(main0->colour_sets.size(), 6u) << "every loaded machine gets six colour sets";
        EXPECT_NE(match.resources.models->characters[0].get(MODEL_MIDDLE), nullptr);
        EXPECT_NE(match.resources.roster.voices(0, 0), nullptr);
        EXPECT_FALSE(voices.loads.empty()) << "the voice clips are registered";
        EXPECT_GT(device.buffers_made, 0) << "device objects are bound at the end of the load";

        // Effects: 0 to 99 from "se%03d.ogg" with four copies, then 198 and 199.
        ASSERT_EQ(sound.loads.size(), 102u);
        // Up to 99 the position in the record equals the id. The last two break that: id 198 is at
        // index 100 and id 199 at index 101.
        EXPECT_EQ(sound.loads[7].id, 7);
        EXPECT_EQ(sound.loads[7].file, "se007.ogg");
        EXPECT_EQ(sound.loads[7].copies, 4);
        EXPECT_EQ(sound.loads[7].pack, "trchara");
        EXPECT_EQ(sound.loads[100].id, 198);
        EXPECT_EQ(sound.loads[100].file, "complete.ogg");
        EXPECT_EQ(sound.loads[100].copies, 0);
        EXPECT_EQ(sound.loads[101].id, 199);
        EXPECT_EQ(sound.loads[101].file, "failed.ogg");

        // Release and bind again around a device reset: the same objects come back.
        const int made = device.buffers_made;
        match.release_device_objects();
        EXPECT_EQ(device.buffers_released, made);
        resources_bind_device(match);
        EXPECT_EQ(device.buffers_made, 2 * made);
    }
    // Read outside the inner block, after the match's destructor has run. The device, voices and
    // sound are declared outside it, as the match uses them up to its end.
    EXPECT_EQ(device.buffers_released, device.buffers_made) << "the destroyed world keeps no buffer";
    EXPECT_EQ(device.textures_released, device.textures_made) << "nor any texture";
}

TEST_F(ClientResources, SoundEffectsOffRegistersNone) {
    Recording_device device;
    Recording_sound_output sound;
    _MATCH match;
    Match_services services;
    services.device = &device;
    services.sound = &sound;
    // The output is present and says it is available, so an empty record can be due to this switch
    // alone.
    services.sound_effects_on = false;
    match.construct(services);
    console_of([&] { load_all_resources(match); });
    EXPECT_TRUE(sound.loads.empty());
}

// --- A damaged roster ------------------------------------------------------------------

class DamagedRoster : public data_test::Temp_folder_test {};

// A bad definition costs just the part it names: the loader reports it and goes on, and what did
// load must still be enough for setup. The archive and the maps are copied so that the damaged
// files can be put beside them without touching the originals.
TEST_F(DamagedRoster, TheWorldIsBuiltFromWhatLoadedWithOneLinePerRefusal) {
    namespace fs = std::filesystem;
    const fs::path bin(QV_BIN_DIR);
    fs::copy_file(bin / "trchara", "trchara");
    fs::copy(bin / "map", "map", fs::copy_options::recursive);
    // Three definitions the archive lacks, read from the loose folder: a machine number
    // without a slot, a variant whose status file is missing, a machine without its model.
    const std::string frame = "Character_mki \"s\" \"chara00.mki\"\r\nCharacter_mkm \"m\" \"chara00.mkm\"\r\n"
                              "Character_mix \"x\" \"chara00.mix\"\r\nCharacter_hit \"h\" \"chara00_hit.mqo\"\r\n";
    // The files this one names are those of machine 0, which load elsewhere; its number, past the
    // last machine 13, is the sole reason for refusing it.
    data_test::write_file("trchara_d/filelist_04.txt",
                          "def\r\nCharacter_NO 20\r\nCharacter_StatusA \"a\" \"status00_a.txt\"\r\n"
                          "Character_mqo \"m\" \"chara00.mqo\"\r\n" + frame + "Eof\r\n");
    data_test::write_file("trchara_d/filelist_05.txt",
                          "def\r\nCharacter_NO 5\r\nCharacter_StatusA \"a\" \"no_such_status.txt\"\r\n"
                          "Character_StatusB \"b\" \"status00_a.txt\"\r\n"
                          "Character_mqo \"m\" \"chara00.mqo\"\r\n" + frame + "Eof\r\n");
    data_test::write_file("trchara_d/filelist_06.txt",
                          "def\r\nCharacter_NO 6\r\nCharacter_StatusA \"a\" \"status00_a.txt\"\r\n"
                          "Character_mqo \"m\" \"no_such_model.mqo\"\r\n" + frame + "Eof\r\n");

    Seeded_random random(1);
    set_simulation_random(&random);
    _MATCH match;
    Match_services services;
    services.map_load_wait_ms = 0;
    match.construct(services);
    const std::string out = console_of([&] { load_all_resources(match); });
    EXPECT_NE(out.find("character number 20 has no slot"), std::string::npos) << out;
    EXPECT_NE(out.find("no_such_status.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("no_such_model.mqo"), std::string::npos) << out;
    // The count is of loaded variants and says nothing about their places: machine 5 has one, and
    // it sits at index 1 while index 0 is null. Code that walks the variants must test each status
    // pointer and not stop at the count.
    EXPECT_EQ(match.resources.roster.variant_count(5), 1) << "only variant B loaded";
    EXPECT_EQ(match.resources.roster.status(5, 0), nullptr);
    EXPECT_NE(match.resources.roster.status(5, 1), nullptr);
    EXPECT_EQ(match.resources.roster.variant_count(6), 1);

    // Machines 0, 5 (variant B) and 6 (no model) still make a match.
    std::vector<_LOBBYENTRY> t = {entry(0, 0, 0), entry(5, 1, 1), entry(6, 0, 0)};
    ASSERT_TRUE(match.setup(0, t.data(), 3, 0, default_rule(), 0));
    match.place_players(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(match.player(i)->match.life_state, 0) << i;
    ASSERT_NE(match.player(2)->model, nullptr) << "the machine without its text model keeps its skeleton";
    // Done by hand here, because this test does not use the MatchWorld fixture: the match is
    // destroyed while the local random source is still installed, and the global pointer is
    // cleared after it.
    match.destroy();
    set_simulation_random(nullptr);
}

} // namespace
