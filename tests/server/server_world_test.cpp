// The match server's world on the starter data: setup from a start table (humans first),
// refusals, the server's scoring and respawn rules, the view its clients report, the
// frame's records and batch, a map that fails, and the map listing.
#include "game/core/random_source.h"
#include "game/records/game_type.h"
#include "net/compressed_batch.h"
#include "net/frame_batch.h"
#include "server/server_world.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// These tests load the starter machines into one Server_world and take it through setup, step and
// teardown, reading results from its match, its frame record and its captured console output. The
// fixture's start() sets a match up and sizes the input slots to it, and step() hands those slots
// to the world. Scoring cases stop the match in battle or just after setup, write player fields by
// hand and call the match's own scoring method directly. Refused tables and failed maps must leave
// an empty world that can be set up again. The map listing is tested apart from the world, in a
// temporary folder.
int line_count(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// A start table of `count` players, the last `cpu` of them computer players: machines
// 0 and 1 in turn on teams 0 and 1 in turn.
_PLAYERTABLE table_of(int32_t count, int32_t cpu) {
    _PLAYERTABLE t;
    t.init();
    t.count = count;
    t.cpu_count = cpu;
    // count is stored as given while the loop stops at TABLE_ENTRIES, so a table can claim too
    // many players without a write past its entries.
    for (int32_t i = 0; i < count && i < TABLE_ENTRIES; ++i) {
        _LOBBYENTRY& e = t.entries[i];
        e.slot.character = i % 2;
        e.slot.type = 0;
        e.slot.team = static_cast<uint8_t>(i % 2);
        e.extra = SLOT_VALUE_IN_PLAY;
    }
    return t;
}

// The tests use game type 0 as the team match, 1 as the free-for-all and 2 as survival, where
// nobody comes back.
_GAMERULE rule_of(int32_t game_type = 0) {
    _GAMERULE rule;
    rule.init();
    rule.game_type = game_type;
    rule.game_win = 5;
    rule.game_time = 300;
    return rule;
}

// Loads the machines once per test and keeps the world, its inputs and its captured output
// together. A test calls start(), then usually to_battle(), changes slots_ or player fields, and
// steps.
class ServerWorld : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        // The simulation's random source points at a member of this fixture, so TearDown has to
        // take the pointer back before the fixture goes away.
        set_simulation_random(&random_);
        loaded_ = data_test::console_of([&] { machines_ = world_.load_data(); });
    }
    void TearDown() override {
        // The world is emptied first, while the random source is still in place.
        world_.teardown();
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    // Set up quietly; the result.
    Server_setup_result start(const _PLAYERTABLE& table, const _GAMERULE& rule = rule_of()) {
        // The result is assigned inside the captured call, so it needs a value beforehand; refused
        // is the one that cannot pass for a started match.
        Server_setup_result r = Server_setup_result::refused;
        last_lines_ = data_test::console_of([&] { r = world_.setup(rule, table); });
        // Sized only after setup, from the count the world accepted: four players give four slots,
        // a refused table gives none. Fresh slots also keep a button press of an earlier match out
        // of the next one.
        slots_.assign(static_cast<size_t>(world_.player_count()), _INPUTDATA_EX{});
        for (_INPUTDATA_EX& s : slots_) s.init();
        return r;
    }
    const Server_frame& step() { return world_.step(slots_.data(), static_cast<int32_t>(slots_.size())); }
    // Steps with neutral slots until the battle (phase 2) has begun.
    void to_battle() {
        // The limit of 1000 frames turns a match that never reaches phase 2 into a failure instead
        // of an endless loop. A failed ASSERT here leaves only this helper; the calling test runs
        // on.
        for (int f = 0; f < 1000 && world_.match().phase != 2; ++f) step();
        ASSERT_EQ(world_.match().phase, 2);
    }
    // i must be a player of the running match, because the pointer is dereferenced without a
    // check.
    _PLAYERDATA& player(int32_t i) { return *world_.match().player(i); }

    // A fixed seed, so each run of a test starts from the same random sequence.
    Seeded_random random_{30};
    Server_world world_{0};
    int32_t machines_ = 0;
    std::string loaded_, last_lines_;
    std::vector<_INPUTDATA_EX> slots_;
};

// Checks what SetUp has already loaded and printed; no match is started here.
TEST_F(ServerWorld, LoadsTheStarterMachinesWithoutAnythingToDrawOrHear) {
    EXPECT_GT(machines_, 0);
    EXPECT_NE(loaded_.find("Now loading\n"), std::string::npos);
    EXPECT_NE(loaded_.find("server: " + std::to_string(machines_) + " machines loaded\n"), std::string::npos);
    const _MATCH& m = world_.match();
    EXPECT_EQ(m.server_build, 1);
    ASSERT_TRUE(m.resources.models);
    // The models are there without a graphics device, which is how the server can pose skeletons
    // and draw nothing.
    EXPECT_EQ(m.resources.models->device(), nullptr);
    for (Device_texture* t : m.resources.overlays) EXPECT_EQ(t, nullptr);
    EXPECT_NE(m.resources.models->characters[0].main(), nullptr) << "skeleton and motions for the pose";
}

TEST_F(ServerWorld, ThreeHumansAndFiveComputersComputersComeBackAtOnce) {
    // Eight players with the last five computers leave 8 - 5 = 3 humans, at indices 0 to 2.
    ASSERT_EQ(start(table_of(8, 5)), Server_setup_result::started);
    EXPECT_EQ(world_.human_count(), 3);
    EXPECT_EQ(world_.match().local_player, 0);
    EXPECT_EQ(world_.match().mode, 0);
    to_battle();
    // Everyone is put out of play together, so after one step the only difference left is human or
    // computer.
    for (int32_t i = 0; i < 8; ++i) player(i).force_motion(MOTION_OUT_OF_PLAY);
    step();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(player(i).match.motion, MOTION_OUT_OF_PLAY) << "human " << i;
    for (int32_t i = 3; i < 8; ++i) EXPECT_NE(player(i).match.motion, MOTION_OUT_OF_PLAY) << "computer " << i;
    // A human comes back on the frame it presses button 13, not while it holds it.
    slots_[1].input.buttons[13].frames_held = 2;
    step();
    EXPECT_EQ(player(1).match.motion, MOTION_OUT_OF_PLAY);
    slots_[1].input.buttons[13].frames_held = 1;
    step();
    EXPECT_NE(player(1).match.motion, MOTION_OUT_OF_PLAY);
    EXPECT_EQ(player(1).match.invulnerable, 180) << "back at the frame's end with 180 frames of protection";
    // Only slot 1 pressed the button, so the other two humans must still be waiting.
    EXPECT_EQ(player(0).match.motion, MOTION_OUT_OF_PLAY);
    EXPECT_EQ(player(2).match.motion, MOTION_OUT_OF_PLAY);
}

TEST_F(ServerWorld, NobodyComesBackInSurvival) {
    ASSERT_EQ(start(table_of(4, 2), rule_of(2)), Server_setup_result::started);
    to_battle();
    // Player 1 is a human and player 3 a computer, so both ways back are tried: the button press
    // and the computers' return without one.
    player(1).force_motion(MOTION_OUT_OF_PLAY);
    player(3).force_motion(MOTION_OUT_OF_PLAY);
    slots_[1].input.buttons[13].frames_held = 1;
    step();
    EXPECT_EQ(player(1).match.motion, MOTION_OUT_OF_PLAY);
    EXPECT_EQ(player(3).match.motion, MOTION_OUT_OF_PLAY);
}

TEST_F(ServerWorld, KillAndAssistPointsByTheServersRules) {
    // Four machines, teams 0 1 0 1. Player `victim` becomes a wreck this frame, last hit
    // by `killer`, earlier by `prev` (-1 none).
    struct Case {
        const char* what;
        int victim, killer, prev;
        // The killer's counts as they stand before this kill; the kill itself is added by
        // update_deaths.
        int killer_kills, killer_deaths, killer_chain;
        bool last_killer_was_killer;
        int32_t victim_flags;
        int prev_kills, prev_deaths;
        // Expected gains. A killer with no deaths gets a factor of 10 + 2 per kill, this one
        // included, times 0.1: a first kill on a base of 1000 gives 12 x 0.1 x 1000 = 1200. With
        // one death the base stays as it is. An assistant with one kill gets 10 x trunc(12 x 500 x
        // 0.0099999998) = 10 x 59 = 590, since the product falls just short of 60.
        int32_t killer_points, prev_points, prev_assists;
    } cases[] = {
        // No previous attacker doubles 1000; no deaths: trunc(14 x 0.1 x 2000) on the 2nd kill.
        {"second kill, never destroyed", 1, 0, -1, 1, 0, 0, false, 0, 0, 0, 2800, 0, 0},
        {"first kill, destroyed before", 1, 0, -1, 0, 1, 0, false, 0, 0, 0, 2000, 0, 0},
        {"a previous attacker halves the base", 1, 0, 2, 0, 1, 0, false, 0, 0, 0, 1000, 0, 0},
        {"a kill chain multiplies", 1, 0, -1, 0, 1, 1, false, 0, 0, 0, 4000, 0, 0},
        {"the victim's last killer again", 1, 0, -1, 0, 1, 0, true, 0, 0, 0, 4000, 0, 0},
        {"a victim worth little", 1, 0, -1, 0, 1, 0, false, 0x10, 0, 0, 1000, 0, 0},
        // Player 0 hit first and stands before the killer: 10 x trunc(10 x 500 x 0.0099999998).
        {"an assist with no kills", 1, 2, 0, 0, 0, 0, false, 0, 0, 0, 1200, 490, 1},
        {"an assist with one kill", 1, 2, 0, 0, 0, 0, false, 0, 1, 0, 1200, 590, 1},
        {"no assist after a death", 1, 2, 0, 0, 0, 0, false, 0, 0, 1, 1200, 0, 0},
        // Player 3 stands after the killer (player 0): the search stopped before it.
        {"no assist past the killer", 2, 1, 3, 0, 1, 0, false, 0, 0, 0, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        // A new match per case, so that counts, chains and attackers of the last case cannot
        // change the points of this one.
        ASSERT_EQ(start(table_of(4, 0)), Server_setup_result::started) << c.what;
        to_battle();
        _PLAYERDATA& k = player(c.killer);
        _PLAYERDATA& v = player(c.victim);
        k.match.kill_count = static_cast<uint8_t>(c.killer_kills);
        k.match.death_count = static_cast<uint8_t>(c.killer_deaths);
        k.match.kill_combo = static_cast<int16_t>(c.killer_chain);
        // Zeroed after the steps to the battle, so the score read below is this kill's points
        // alone.
        k.match.score = 0;
        if (c.prev >= 0) {
            player(c.prev).match.kill_count = static_cast<uint8_t>(c.prev_kills);
            player(c.prev).match.death_count = static_cast<uint8_t>(c.prev_deaths);
            player(c.prev).match.score = 0;
        }
        // Life state, age and empty hit points together make the victim a wreck that update_deaths
        // has yet to count.
        v.match.life_state = 1;
        v.age = 1;
        v.hp = 0;
        v.match.player_flags = c.victim_flags;
        // Attackers are stored as player ids, not table indices, with NO_PLAYER for none.
        v.match.last_attacker = static_cast<uint8_t>(k.id);
        v.match.prev_attacker = c.prev >= 0 ? static_cast<uint8_t>(player(c.prev).id) : NO_PLAYER;
        // Set to the killer only in the case where the same player destroyed this victim the last
        // time too, which doubles 2000 to 4000.
        v.match.respawn_attacker = c.last_killer_was_killer ? static_cast<uint8_t>(k.id) : NO_PLAYER;
        EXPECT_EQ(world_.match().update_deaths(slots_.data()), 2) << c.what;
        EXPECT_EQ(k.match.score, c.killer_points) << c.what;
        EXPECT_EQ(k.match.kill_count, c.killer_kills + 1) << c.what;
        // A kill sets the chain timer to 60, whatever the chain was before.
        EXPECT_EQ(k.match.kill_combo_timer, 60) << c.what;
        if (c.prev >= 0) {
            EXPECT_EQ(player(c.prev).match.score, c.prev_points) << c.what;
            EXPECT_EQ(player(c.prev).match.assist_count, c.prev_assists) << c.what;
        }
        world_.teardown();
    }
}

TEST_F(ServerWorld, WinnersBonusFlawlessOrNot) {
    struct Case {
        const char* what;
        int32_t game_type;
        int player;
        int32_t hits_taken, deaths, other_team_score;
        // The winner's bonus is 5000, doubled to 10000 for a flawless win. The team cases lose the
        // doubling by a hit taken or by points of the other team, the free-for-all case by a
        // death.
        int32_t points;
    } cases[] = {
        {"team win, never hit, opponents scored nothing", 0, 1, 0, 0, 0, 10000},
        {"team win, hit once", 0, 1, 1, 0, 0, 5000},
        {"team win, opponents scored", 0, 1, 0, 0, 2, 5000},
        {"free-for-all win, never hit, never destroyed", 1, 1, 0, 0, 0, 10000},
        {"free-for-all win, destroyed once", 1, 1, 0, 1, 0, 5000},
        {"a loser", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(start(table_of(4, 0), rule_of(c.game_type)), Server_setup_result::started) << c.what;
        _MATCH& m = world_.match();
        for (int32_t i = 0; i < 4; ++i) player(i).match.score = 0;
        // Player 1's side wins in each case, so the row that looks at player 0 is the loser's.
        m.winner = static_cast<int8_t>(player(1).match.team);
        _PLAYERDATA& p = player(c.player);
        p.match.hits_taken = c.hits_taken;
        p.match.death_count = static_cast<uint8_t>(c.deaths);
        // The other of the two teams: winner 1 gives index (1 + 1) % 2 = 0.
        m.team_scores[static_cast<size_t>((m.winner + 1) % 2)] = c.other_team_score;
        m.set_result_states(true);
        EXPECT_EQ(p.match.score, c.points) << c.what;
        world_.teardown();
    }
}

TEST_F(ServerWorld, TheViewComesFromTheSlotAndIsKeptInRange) {
    ASSERT_EQ(start(table_of(2, 0)), Server_setup_result::started);
    to_battle();
    // View mode 2: the reported angles are taken as they are.
    slots_[0].view_reset = 2;
    slots_[0].view_pitch = 10.0f;
    slots_[0].view_yaw = 90.0f;
    step();
    EXPECT_FLOAT_EQ(player(0).yaw, 90.0f);
    EXPECT_FLOAT_EQ(player(0).pitch, 10.0f);
    // Angles that are no numbers, or far out of range, never reach the machine as such.
    for (float bad : {std::nanf(""), INFINITY, 1e30f, -1e30f}) {
        // View mode 2 is still set from above, so these values take the same direct path as the
        // good angles. At 1e30 a float's steps are far larger than 360, so taking off one turn at
        // a time would never bring it into range.
        slots_[0].view_yaw = bad;
        slots_[0].view_pitch = bad;
        step();
        EXPECT_TRUE(std::isfinite(player(0).yaw)) << bad;
        EXPECT_GE(player(0).yaw, -180.0f) << bad;
        EXPECT_LE(player(0).yaw, 180.0f) << bad;
        EXPECT_GE(player(0).pitch, -75.0f) << bad;
        EXPECT_LE(player(0).pitch, 65.0f) << bad;
    }
}

TEST_F(ServerWorld, FrameRecordsAndTheirBatch) {
    // All eight are computers: a match needs no human, and the slots stay neutral throughout.
    ASSERT_EQ(start(table_of(8, 8)), Server_setup_result::started);
    COMPRESSED_PACKET_MAKER maker;
    // The frame the battle begins reports a status change: status, 8 snapshots, end.
    int event = 0;
    // The loop ends right after the step that enters phase 2, so event holds the value of exactly
    // that frame.
    for (int f = 0; f < 1000 && world_.match().phase != 2; ++f) event = step().event;
    ASSERT_EQ(event, 2);
    EXPECT_EQ(world_.frame().snapshot_count, 8);
    ASSERT_TRUE(world_.make_batch(481, maker));
    EXPECT_EQ(maker.batch_size(), FRAME_STATUS_WIRE + 8 * FRAME_PLAYER_WIRE + FRAME_END_WIRE);
    EXPECT_FALSE(maker.fragments().empty());
    // A quiet frame carries no status.
    ASSERT_EQ(step().event, 0);
    ASSERT_TRUE(world_.make_batch(482, maker));
    // The maker is used again without being cleared here; the size is the earlier one less the
    // status record, so nothing of the first batch is left in it.
    EXPECT_EQ(maker.batch_size(), 8 * FRAME_PLAYER_WIRE + FRAME_END_WIRE);
    // A frame with the wrong number of slots steps nothing.
    const uint32_t frame_before = world_.match().frame_counter;
    // Seven slots for eight players. The step is turned down with one line, and the checks below
    // show that the frame counter stands still.
    std::string said = data_test::console_of([&] { world_.step(slots_.data(), 7); });
    EXPECT_EQ(line_count(said), 1) << said;
    EXPECT_EQ(world_.match().frame_counter, frame_before);
    // The frame record is emptied as well, so the snapshots of the previous frame cannot go out
    // again as a new batch.
    EXPECT_EQ(world_.frame().snapshot_count, 0);
    EXPECT_FALSE(world_.make_batch(483, maker));
}

TEST_F(ServerWorld, TablesAndRulesThatCannotMakeAMatchAreRefused) {
    struct Case {
        const char* what;
        int32_t count, cpu;
        // With -1 the entries stay valid, so those rows are refused for their counts alone.
        int entry;            // entry to spoil (-1: none)
        int32_t character, type;
    } cases[] = {
        {"no players", 0, 0, -1, 0, 0},
        {"ten players", 10, 0, -1, 0, 0},
        {"more computers than players", 4, 5, -1, 0, 0},
        {"a negative computer count", 4, -1, -1, 0, 0},
        {"a machine past the roster", 4, 0, 2, 14, 0},
        {"a negative machine", 4, 0, 1, -3, 0},
        {"a variant past D", 4, 0, 3, 0, 4},
        {"a negative variant", 4, 0, 0, 1, -1},
        {"a machine that is not loaded", 4, 0, 0, 12, 0},
    };
    for (const Case& c : cases) {
        _PLAYERTABLE t = table_of(c.count, c.cpu);
        if (c.entry >= 0) {
            t.entries[c.entry].slot.character = c.character;
            t.entries[c.entry].slot.type = c.type;
        }
        // No teardown between cases: a refusal leaves the world empty and ready for the next
        // setup.
        EXPECT_EQ(start(t), Server_setup_result::refused) << c.what;
        EXPECT_EQ(line_count(last_lines_), 1) << c.what << ": " << last_lines_;
        EXPECT_FALSE(world_.in_match()) << c.what;
        EXPECT_EQ(world_.player_count(), 0) << c.what;
        // Stepping an empty world with no slots is allowed and reports no event.
        EXPECT_EQ(world_.step(nullptr, 0).event, 0) << c.what;
    }
}

TEST_F(ServerWorld, RandomMachinesOnlyFromWhatTheRuleAllows) {
    _PLAYERTABLE t = table_of(4, 2);
    // Humans and computers alike ask for a random machine.
    for (int32_t i = 0; i < 4; ++i) t.entries[i].slot.character = CHARACTER_RANDOM;
    _GAMERULE rule = rule_of();
    // Nothing allowed, or only machines that are not loaded: refused at once.
    std::memset(rule.game_usechara, 0, sizeof rule.game_usechara);
    EXPECT_EQ(start(t, rule), Server_setup_result::refused);
    EXPECT_EQ(last_lines_, "server: match refused: the rule allows no machine that is loaded\n");
    // The index is a choice number, not a machine number: choice 5 stands for machine 8, while
    // choice 2 happens to be machine 2.
    rule.game_usechara[5] = 1;   // machine 8: not among the starter machines
    EXPECT_EQ(start(t, rule), Server_setup_result::refused);
    // Choice 2 alone: every random machine is machine 2.
    rule.game_usechara[2] = 1;
    // Choice 5 is still set here, so the draw also has to pass over an allowed machine that is not
    // loaded.
    ASSERT_EQ(start(t, rule), Server_setup_result::started);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(player(i).character, 2) << i;
}

TEST_F(ServerWorld, AMapThatFailsLeavesAnEmptyWorldAndTheNextMapFollows) {
    _GAMERULE rule = rule_of();
    // The whole field is cleared first, so no bytes of the default name remain behind the shorter
    // text.
    std::memset(rule.mapname, 0, sizeof rule.mapname);
    std::strcpy(rule.mapname, "map77.mqo");
    // The table itself is good, so the result is map_failed and not refused; the caller can tell a
    // bad map from a bad table.
    EXPECT_EQ(start(table_of(4, 2), rule), Server_setup_result::map_failed);
    EXPECT_FALSE(world_.in_match());
    EXPECT_EQ(world_.player_count(), 0);
    EXPECT_EQ(world_.step(nullptr, 0).event, 0);
    // Teardown on an empty world, even twice, must do no harm, since the fixture calls it once
    // more at the end.
    world_.teardown();
    world_.teardown();
    uint32_t next = 0;
    // Map 2 of 3 is the last one, so the next index wraps round to 0.
    const std::string said = data_test::console_of([&] { next = server_skip_failed_map(rule, 2, 3); });
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(said, "server: map \"map77.mqo\" could not be loaded; going on to the next map (0)\n");
    // The world takes the next match as usual.
    EXPECT_EQ(start(table_of(4, 2)), Server_setup_result::started);
    to_battle();
}

class MapListing : public data_test::Temp_folder_test {};

TEST_F(MapListing, EveryEntryBeginningWithMapSortedWithoutLeavingTheWorkingFolder) {
    std::filesystem::create_directory("map");
    // Created from 12 down to 0, so the sorted result cannot simply be the order of creation. The
    // two-digit numbers make text order and number order the same.
    for (int i = 12; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "map/map%02d", i);
        std::filesystem::create_directory(name);
    }
    // Lies in the same folder but does not begin with "map", so the count below stays at 13.
    std::ofstream("map/readme.txt") << "not a map\n";
    const auto before = std::filesystem::current_path();
    const std::vector<std::string> names = list_map_folders("map");
    EXPECT_EQ(std::filesystem::current_path(), before);
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names.front(), "map00");
    EXPECT_EQ(names.back(), "map12");
    // A file whose name begins with "map" counts as well, in any case.
    std::ofstream("map/MapExtra.txt") << "x\n";
    // The 13 folders and the one file make 14; the capital M does not keep the file out.
    EXPECT_EQ(list_map_folders("map").size(), 14u);
    // No folder: nothing, one line, and still the same working folder.
    std::vector<std::string> none;
    const std::string said = data_test::console_of([&] { none = list_map_folders("missing"); });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(line_count(said), 1) << said;
    EXPECT_EQ(std::filesystem::current_path(), before);
}

} // namespace
