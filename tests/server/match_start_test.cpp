/*
 * Runs the server's match start against fakes: begin builds the player table and queues the entry
 * messages and the start table, due reports when a second has passed, and finish sets up the world
 * and switches the server from lobby to game. The fixture's services are shared by the start
 * object and the test, so a test changes a rule, the world or the registry directly and then reads
 * the table, the queued bytes, the console text and the players' states. Randomness goes through
 * one global source, which fixtures install and remove around each test so that scripted draws
 * give exact results. The last fixture repeats the start with a real Server_world on loaded data.
 */
#include "server/match_start.h"

#include "game/core/random_source.h"
#include "game/replay/replay.h"
#include "net/messages.h"
#include "net/player_manager.h"
#include "server/input_collector.h"
#include "server/server_state.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Values handed out in order, round and round; counts what was drawn.
class Scripted_random final : public Random_source {
public:
    // The list must hold at least one value, because next() takes the draw count modulo its size.
    explicit Scripted_random(std::vector<uint32_t> values) : values_(std::move(values)) {}
    // The count keeps rising while the index wraps: with {0, 1, 0}, the fifth draw has count 4,
    // reads index 4 % 3 = 1 and returns 1.
    uint32_t next() override { return values_[drawn_++ % values_.size()]; }
    size_t drawn() const { return drawn_; }

private:
    std::vector<uint32_t> values_;
    size_t drawn_ = 0;
};

// Every machine 0 to 13 with variants 0 to 3, unless a test narrows it.
class Fake_world final : public Match_start_world {
public:
    Fake_world() {
        // The array has no initializer, so the constructor must write all 14 x 4 flags. Both loops
        // go by reference; copies would leave the array unset.
        for (auto& machine : loaded)
            for (bool& variant : machine) variant = true;
    }
    bool machine_loaded(int32_t machine, int32_t variant) const override {
        // Numbers outside the array answer false instead of being read from it, so the code under
        // test may ask about any machine.
        if (machine < 0 || machine >= 14 || variant < 0 || variant >= 4) return false;
        return loaded[machine][variant];
    }
    // Nothing is built here. The arguments are copied so that a test can inspect them after finish
    // returns, and the answer is whatever the test put in result beforehand.
    Server_setup_result setup(const _GAMERULE& r, const _PLAYERTABLE& t, uint16_t interval) override {
        ++setups;
        rule = r;
        table = t;
        item_interval = interval;
        return result;
    }
    // Clears everything first, so a second call replaces the first one. A test that wants two
    // machines sets the other flag directly afterwards. The indices are unchecked and must stay
    // within 0 to 13 and 0 to 3.
    void only(int32_t machine, std::vector<int32_t> variants) {
        std::memset(loaded, 0, sizeof loaded);
        for (int32_t v : variants) loaded[machine][v] = true;
    }

    bool loaded[14][4];
    Server_setup_result result = Server_setup_result::started;
    int setups = 0;
    _GAMERULE rule{};
    _PLAYERTABLE table{};
    // Starts at a value no test expects, so an expected interval of 0 shows that setup really
    // passed 0.
    uint16_t item_interval = 0xFFFF;
};

class Recording_outbox final : public Server_outbox {
public:
    // Copies the wire bytes, so a recorded message stays as it was when queued whatever happens to
    // the packet later.
    void queue_to_all(const PacketData& m) override { sent.emplace_back(m.wire, m.wire + m.wire_size); }
    // Each opening (+) or closing (-) of the frame channels, with the messages sent before it.
    void match_frames(bool open) override { frames.push_back((open ? "+" : "-") + std::to_string(sent.size())); }
    std::vector<Bytes> sent;
    std::vector<std::string> frames;
};

// memcpy reads at any alignment. The value comes out in the host's byte order, so the offsets and
// constants in these tests assume a little-endian machine. The caller must leave four bytes after
// the offset.
uint32_t le32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// The message type sits at byte 8 of the header, and the payload begins at byte 20.
uint32_t type_of(const Bytes& m) { return le32(m, 8); }
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

class Match_start_test : public ::testing::Test {
protected:
    void SetUp() override {
        state.running_rule.set_defaults();
        config_rule.set_defaults();
        // Installs a fixed seed, so tests that don't script their draws still repeat exactly.
        set_simulation_random(&seeded);
    }
    // Runs after the test body even when an ASSERT ended it early, and before the members are
    // destroyed, so the global source doesn't keep pointing at the fixture's or a test's local
    // generator.
    void TearDown() override { set_simulation_random(nullptr); }

    // Omitted arguments are written as 0 too, so the player number and map must be passed here or
    // set after the call.
    void set_rule(int32_t game_type, int32_t flags, uint8_t player_num = 0, int32_t map_number = 0) {
        state.running_rule.game_type = game_type;
        state.running_rule.game_flg = flags;
        state.running_rule.game_player_num = player_num;
        state.running_rule.map_number = map_number;
    }
    // A player under the key in a state, with a fixed machine (or CHARACTER_RANDOM).
    Player& add(uint32_t key, const char* name, int32_t select_state, int32_t machine = 1, uint8_t team = 0,
                int32_t variant = 0, int32_t colour = 0) {
        Player& p = registry.add(key);
        p.entry.init();
        p.entry.slot.set(0, 0, name, team, 0, select_state, machine, variant, colour, 10);
        // The id equals the registry key, and slot -1 means that no match slot has been given.
        // begin hands out slots counted from 0, and the refusal tests check that -1 is still
        // there.
        p.set_authority(static_cast<int32_t>(key), -1, select_state, 0);
        return p;
    }
    void add_humans(const std::vector<uint8_t>& teams) {
        // Keys run 10, 20, 30 and names P10, P20, P30, in the order of the teams passed. All take
        // machine 1, so no machine draw uses up numbers from a scripted source.
        uint32_t key = 10;
        for (uint8_t t : teams) {
            const std::string name = "P" + std::to_string(key);
            add(key, name.c_str(), CHARASELECT_STATE_PLAYER_SELECTED, 1, t);
            key += 10;
        }
    }
    bool begin(uint32_t now = 5000) {
        bool ok = false;
        // The return value leaves through a captured variable because console_of hands back the
        // printed text. The text replaces what an earlier start left.
        console = data_test::console_of([&] { ok = start.begin(now); });
        return ok;
    }
    Server_setup_result finish(uint32_t now = 6000) {
        Server_setup_result r{};
        // Appends to begin's text, so a test can search the output of the whole start. The default
        // times, 5000 and 6000, are exactly the one-second wait apart.
        console += data_test::console_of([&] { r = start.finish(now); });
        return r;
    }
    // Converting to std::string makes comparisons look at the text and not at addresses.
    std::string name_of(int i) const { return start.table().entries[i].slot.name; }

    Seeded_random seeded{20260101};
    Server_State state;
    _GAMERULE config_rule{};
    Player_Manager registry;
    INPUT_PACKET_MANAGER collector;
    Fake_world world;
    Recording_outbox outbox;
    Server_match_log log;
    // Declared after the services it is given, so they are constructed before it and destroyed
    // after it.
    Server_match_start start{Match_start_services{state, config_rule, registry, collector, world, outbox, log}};
    std::string console;
};

// --- Teams, computer players and the CORE ----------------------------------------------

struct Table_case {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    int32_t game_type;
    int32_t flags;
    // In a free-for-all this is the total to fill to; in a team game it is the number for one
    // team.
    uint8_t player_num;
    int32_t map_number;
    std::vector<uint8_t> human_teams;
    std::vector<uint8_t> expected_teams;  // every record, humans first
    // The CORE counts as a computer player: two humans on map 20 without filling give 1.
    int32_t expected_cpus;
    int32_t game_win = 3;
    // The points are a byte and can't be negative, so -1 marks a row without a CORE.
    int32_t core_points = -1;  // the last record's points byte, when it is a CORE
};

// Joining the fixture with the parameter interface lets one test body use the shared services with
// a row of the table.
class Match_start_tables : public Match_start_test, public ::testing::WithParamInterface<Table_case> {};

TEST_P(Match_start_tables, TeamsAndRecords) {
    const Table_case& c = GetParam();
    set_rule(c.game_type, c.flags, c.player_num, c.map_number);
    state.running_rule.game_win = c.game_win;
    add_humans(c.human_teams);
    ASSERT_TRUE(begin()) << console;
    const _PLAYERTABLE& t = start.table();
    // Must hold before the loop, which indexes the expected teams by the table's own count.
    ASSERT_EQ(t.count, static_cast<int32_t>(c.expected_teams.size()));
    EXPECT_EQ(t.cpu_count, c.expected_cpus);
    for (int i = 0; i < t.count; ++i) EXPECT_EQ(t.entries[i].slot.team, c.expected_teams[i]) << "record " << i;
    if (c.core_points < 0) return;
    EXPECT_EQ(name_of(t.count - 1), "CORE");
    EXPECT_EQ(t.entries[t.count - 1].slot.armour_tenths, c.core_points);
}

// Filling adds records after the humans. In team_fill_three_against_three the number per team is
// 2, but team 0 already has three humans, so team 1 is expected to get three computers to match.
// Balancing two humans on one team gives 0 then 1, whichever team they shared; with three or four,
// the first ones move: one of three, two of four. In the team and free-for-all modes the CORE's
// points are 5 x game_win: 3 gives 15, 4 gives 20, and 60 would give 300, kept to 255. Map 20 puts
// it on team 0, map 22 on team 1.
const Table_case TABLE_CASES[] = {
    {"ffa_fill_to_six", 1, GAME_FLG_CPU_FILL, 6, 0, {0, 0, 0}, {0, 1, 2, 3, 4, 5}, 3},
    {"team_fill_three_against_three", 0, GAME_FLG_CPU_FILL, 2, 0, {0, 0, 0}, {0, 0, 0, 1, 1, 1}, 3},
    {"team_fill_both_sides", 0, GAME_FLG_CPU_FILL, 2, 0, {1}, {1, 0, 0, 1}, 3},
    {"balance_two_on_one_team", 0, GAME_FLG_BALANCE_TEAM, 0, 0, {0, 0}, {0, 1}, 0},
    {"balance_two_on_team_one", 0, GAME_FLG_BALANCE_TEAM, 0, 0, {1, 1}, {0, 1}, 0},
    {"balance_four_on_one_team", 0, GAME_FLG_BALANCE_TEAM, 0, 0, {0, 0, 0, 0}, {1, 1, 0, 0}, 0},
    {"balance_three_two_one_stays", 0, GAME_FLG_BALANCE_TEAM, 0, 0, {0, 1, 0}, {0, 1, 0}, 0},
    {"no_fill_without_the_flag", 1, 0, 6, 0, {0, 0}, {0, 1}, 0},
    {"no_fill_without_the_flag_in_a_team_game", 0, GAME_FLG_BALANCE_TEAM, 4, 0, {0, 0, 0}, {1, 0, 0}, 0},
    // Balance moves the humans first, then each team is filled to the number per team.
    {"balance_then_fill_three_a_team", 0, GAME_FLG_BALANCE_TEAM | GAME_FLG_CPU_FILL, 3, 0, {0, 0, 0},
     {1, 0, 0, 0, 1, 1}, 3},
    {"balance_then_fill_four_a_team", 0, GAME_FLG_BALANCE_TEAM | GAME_FLG_CPU_FILL, 4, 0, {0, 0, 0, 0},
     {1, 1, 0, 0, 0, 0, 1, 1}, 4},
    {"balance_then_fill_one_on_team_one", 0, GAME_FLG_BALANCE_TEAM | GAME_FLG_CPU_FILL, 2, 0, {1}, {1, 0, 0, 1}, 3},
    // More a team than the eight places hold: red is filled first, blue gets the rest.
    {"six_a_team_fills_red_first", 0, GAME_FLG_BALANCE_TEAM | GAME_FLG_CPU_FILL, 6, 0, {0},
     {0, 0, 0, 0, 0, 0, 1, 1}, 7},
    {"ffa_fill_stops_at_eight", 1, GAME_FLG_CPU_FILL, 12, 0, {0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, 6},
    {"core_map_22_after_the_computers", 0, GAME_FLG_CPU_FILL, 2, 22, {0, 1}, {0, 1, 0, 1, 1}, 3, 3, 15},
    {"core_map_20_on_team_zero", 0, 0, 0, 20, {0, 1}, {0, 1, 0}, 1, 4, 20},
    // Survival: the CORE is worth 5 x the other team's players.
    {"survival_core_of_team_one", 2, 0, 0, 22, {0, 0, 1}, {0, 0, 1, 1}, 1, 3, 10},
    {"survival_core_of_team_zero", 2, 0, 0, 20, {0, 1, 1}, {0, 1, 1, 0}, 1, 3, 10},
    // Survival free-for-all: 5 x the records before it.
    {"survival_free_for_all", 3, 0, 0, 20, {0, 0, 0}, {0, 1, 2, 0}, 1, 3, 15},
    // The byte cannot hold more.
    {"core_points_kept_to_a_byte", 0, 0, 0, 22, {0}, {0, 1}, 1, 60, 255},
    // The CORE always comes, after eight participants too: a table of nine.
    {"core_map_fills_eight_then_adds_the_core", 1, GAME_FLG_CPU_FILL, 8, 20, {0, 0, 0},
     {0, 1, 2, 3, 4, 5, 6, 7, 0}, 6, 3, 15},
    {"core_added_beside_eight_humans", 1, 0, 0, 22, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 1}, 1, 3, 15},
    {"team_core_map_fills_eight_then_adds_the_core", 0, GAME_FLG_CPU_FILL, 4, 22, {0},
     {0, 0, 0, 0, 1, 1, 1, 1, 1}, 8, 2, 10},
};
INSTANTIATE_TEST_SUITE_P(Cases, Match_start_tables, ::testing::ValuesIn(TABLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Match_start_test, ComputerPlayersOfAFreeForAllFill) {
    // Three humans filled to six leave three computer players, in records 3 to 5.
    set_rule(1, GAME_FLG_CPU_FILL, 6);
    // The six percentages all differ, so a handicap taken from the wrong field or the wrong rule
    // shows up.
    state.running_rule.game_dash = 90;
    state.running_rule.game_shot = 80;
    state.running_rule.game_hp = 70;
    config_rule.game_dash = 120;
    config_rule.game_shot = 130;
    config_rule.game_hp = 140;
    add_humans({0, 0, 0});
    ASSERT_TRUE(begin());
    const _PLAYERTABLE& t = start.table();
    for (int i = 0; i < 3; ++i) {
        const _LOBBYENTRY& e = t.entries[i];
        EXPECT_EQ(name_of(i), "P" + std::to_string(10 * (i + 1)));
        EXPECT_EQ(e.slot.slot, i);  // the match slot
        // The table says selecting although the players had selected. Their own entries keep the
        // selected state until finish.
        EXPECT_EQ(e.slot.state, CHARASELECT_STATE_PLAYER_SELECTING);
        EXPECT_EQ(e.extra, 4607);
        EXPECT_EQ(e.boost_handicap, 90);
        EXPECT_EQ(e.weapon_handicap, 80);
        EXPECT_EQ(e.armour_handicap, 70);
    }
    for (int k = 0; k < 3; ++k) {
        const _LOBBYENTRY& e = t.entries[3 + k];
        EXPECT_EQ(name_of(3 + k), "CPU_" + std::to_string(k));
        // Computer players are numbered from 100, apart from the human slots, which start at 0.
        // All three share id 0.
        EXPECT_EQ(e.slot.slot, 100 + k);
        EXPECT_EQ(e.slot.id, 0);
        EXPECT_EQ(e.slot.state, CHARASELECT_STATE_PLAYER_SELECTING);
        EXPECT_EQ(e.slot.armour_tenths, 10);
        EXPECT_EQ(e.extra, 4607);
        // The configuration's percentages, not the running rule's.
        EXPECT_EQ(e.boost_handicap, 120);
        EXPECT_EQ(e.weapon_handicap, 130);
        EXPECT_EQ(e.armour_handicap, 140);
        // Machine, variant and colour come from the seeded source, so only the ranges are checked:
        // variants 0 to 2, colours 0 to 3.
        EXPECT_GE(e.slot.type, 0);
        EXPECT_LE(e.slot.type, 2);
        EXPECT_GE(e.slot.colour, 0);
        EXPECT_LE(e.slot.colour, 3);
    }
}

TEST_F(Match_start_test, TheCoreOfMap22) {
    set_rule(0, GAME_FLG_CPU_FILL, 2, 22);
    state.running_rule.game_win = 4;
    state.running_rule.game_dash = 90;
    add_humans({0, 1});
    ASSERT_TRUE(begin());
    // Records 0 and 1 are the humans, 2 and 3 the computers that fill each team to two, so the
    // CORE is record 4.
    const _LOBBYENTRY& core = start.table().entries[4];
    EXPECT_EQ(name_of(4), "CORE");
    EXPECT_EQ(core.slot.character, 13);
    EXPECT_EQ(core.slot.type, 0);
    EXPECT_EQ(core.slot.colour, 0);
    EXPECT_EQ(core.slot.team, 1);
    EXPECT_EQ(core.slot.slot, 102);  // after computer players 0 and 1
    EXPECT_EQ(core.slot.armour_tenths, 20);  // 5 x the goal
    EXPECT_EQ(core.extra, 4607);
    // The CORE follows the running rule's 90, unlike ordinary computer players, whose handicaps
    // come from the configuration.
    EXPECT_EQ(core.boost_handicap, 90);
    ASSERT_EQ(finish(), Server_setup_result::started);
    // Two computers and the CORE have an AI each. The CORE's index is its record number 4, its
    // own_id is one higher, 5, and enabled carries its machine number, 13.
    ASSERT_EQ(state.cpu_ai_list.size(), 3u);
    EXPECT_EQ(state.cpu_ai_list[2].player_index, 4);
    EXPECT_EQ(state.cpu_ai_list[2].ai.enabled, 13);
    EXPECT_EQ(state.cpu_ai_list[2].ai.own_id, 5);
}

// --- Draws ---------------------------------------------------------------------------

struct Draw_case {
    int32_t draw;           // the machine draw
    int32_t variant_draw;
    bool computer;
    int32_t machine;
    int32_t variant;
};

class Match_start_draws : public ::testing::TestWithParam<Draw_case> {};

TEST_P(Match_start_draws, RemapAndVariant) {
    // The first draw picks an enabled choice and not a machine number. Choices 0 to 4 are machines
    // 0 to 4, but 5 is machine 8, and 6, 7 and 8 are machines 5, 6 and 7.
    const Draw_case& c = GetParam();
    _GAMERULE rule;
    rule.set_defaults();  // choices 0 to 8 enabled
    Fake_world world;
    // Draws are taken in the order machine, variant, colour. The last value, 7, gives colour 3,
    // which is 7 modulo 4.
    Scripted_random source({static_cast<uint32_t>(c.draw), static_cast<uint32_t>(c.variant_draw), 7});
    set_simulation_random(&source);
    _PLAYERSLOT slot{};
    EXPECT_TRUE(server_draw_machine(rule, world, c.computer, slot));
    // The source is local to this test and no fixture resets the global pointer here, so it must
    // be cleared before the test ends.
    set_simulation_random(nullptr);
    EXPECT_EQ(slot.character, c.machine);
    EXPECT_EQ(slot.type, c.variant);
    EXPECT_EQ(slot.colour, 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, Match_start_draws,
                         ::testing::Values(Draw_case{0, 1, false, 0, 1}, Draw_case{4, 2, false, 4, 2},
                                           Draw_case{5, 1, false, 8, 1}, Draw_case{6, 0, false, 5, 0},
                                           Draw_case{7, 0, false, 6, 0}, Draw_case{8, 0, false, 7, 0},
                                           // A human's variant 2 on a machine above 4 is 0.
                                           Draw_case{5, 2, false, 8, 0},
                                           // A computer player keeps it.
                                           Draw_case{5, 2, true, 8, 2}));

TEST(Match_start_draw, OnlyEnabledAndLoadedMachinesAreDrawn) {
    _GAMERULE rule;
    rule.set_defaults();
    // The defaults enable choices 0 to 8. Without clearing them, draw 1 would pick machine 1 and
    // not the second of the two choices set below.
    std::memset(rule.game_usechara, 0, sizeof rule.game_usechara);
    rule.game_usechara[2] = 1;
    rule.game_usechara[7] = 1;  // machine 6
    Fake_world world;
    // Must come before the line that loads machine 2, because only() clears the whole array.
    world.only(6, {1});
    world.loaded[2][0] = true;
    // Choices in order: machine 2, machine 6; draw 1 takes machine 6, whose variant 0 is
    // not loaded: the first loaded one (1) is played.
    Scripted_random source({1, 0, 0});
    set_simulation_random(&source);
    _PLAYERSLOT slot{};
    EXPECT_TRUE(server_draw_machine(rule, world, true, slot));
    set_simulation_random(nullptr);
    EXPECT_EQ(slot.character, 6);
    EXPECT_EQ(slot.type, 1);
}

TEST_F(Match_start_test, ASelectedRandomMachineIsDrawn) {
    // Choice 5 is machine 8, then variant 1 and colour 2. These are the only draws that matter,
    // since the single human brings no computer players under this rule.
    Scripted_random source({5, 1, 2});
    set_simulation_random(&source);
    add(10, "rnd", CHARASELECT_STATE_PLAYER_SELECTED, CHARACTER_RANDOM);
    ASSERT_TRUE(begin());
    const _PLAYERSLOT& s = start.table().entries[0].slot;
    EXPECT_EQ(s.character, 8);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.colour, 2);
    // The player's entry carries the drawn machine, and so does the entry message.
    EXPECT_EQ(registry.find(10)->entry.slot.character, 8);
    // One entry message for the one player, then the start table.
    ASSERT_EQ(outbox.sent.size(), 2u);
    // Twenty header bytes, then the machine number 52 bytes into the entry.
    EXPECT_EQ(le32(outbox.sent[0], 20 + 52), 8u);
}

class Match_start_levels : public Match_start_test, public ::testing::WithParamInterface<std::pair<int32_t, int>> {};

TEST_P(Match_start_levels, ComputerLevelKeptToOneToTen) {
    // One human filled to three gives computer players in records 1 and 2.
    set_rule(1, GAME_FLG_CPU_FILL, 3);
    state.running_rule.game_cpulv = GetParam().first;
    add_humans({0});
    ASSERT_TRUE(begin());
    ASSERT_EQ(finish(), Server_setup_result::started);
    ASSERT_EQ(state.cpu_ai_list.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Server_cpu_ai& cpu = state.cpu_ai_list[i];
        // Levels outside the range are moved to its nearest end: 0 and -4 become 1, and 15 becomes
        // 10.
        EXPECT_EQ(cpu.ai.level, GetParam().second);
        // Index and slot are the record number, and own_id is one more: the first computer is
        // record 1 with own_id 2.
        EXPECT_EQ(cpu.player_index, static_cast<int32_t>(i) + 1);
        EXPECT_EQ(cpu.ai.slot, static_cast<int32_t>(i) + 1);
        EXPECT_EQ(cpu.ai.own_id, static_cast<int32_t>(i) + 2);
        EXPECT_EQ(cpu.ai.enabled, start.table().entries[i + 1].slot.character);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Match_start_levels,
                         ::testing::Values(std::pair{0, 1}, std::pair{-4, 1}, std::pair{1, 1}, std::pair{5, 5},
                                           std::pair{10, 10}, std::pair{15, 10}));

// --- Random teams against the previous match ------------------------------------------

class Match_start_redraw : public Match_start_test {
protected:
    void SetUp() override {
        Match_start_test::SetUp();
        state.running_rule.game_type = 0;
        state.running_rule.game_flg = GAME_FLG_RANDOM_TEAM;
        // The teams given here don't decide the result, because the random-team flag draws a new
        // one for each human.
        add_humans({0, 0, 0});
    }
    // The first match draws teams 0, 1, 0; then everyone selects again.
    void first_match() {
        Scripted_random first({0, 1, 0});
        set_simulation_random(&first);
        ASSERT_TRUE(begin());
        ASSERT_EQ(finish(), Server_setup_result::started);
        // The scripted source is local to this helper, so the simulation goes back to the
        // fixture's source before it disappears.
        set_simulation_random(&seeded);
        // Finish left the players in the playing state, and begin takes only those who have
        // selected. Their ids and slots are kept.
        for (auto& [key, p] : registry.players) p->set_authority(p->id, p->slot, CHARASELECT_STATE_PLAYER_SELECTED, 0);
        state.enter_lobby();
        outbox.sent.clear();
    }
    // Widens the team bytes to int, to match the type of the expected lists.
    std::vector<int> teams() const {
        std::vector<int> out;
        for (int i = 0; i < start.table().count; ++i) out.push_back(start.table().entries[i].slot.team);
        return out;
    }
};

TEST_F(Match_start_redraw, ThePreviousTeamsAreKeptByPosition) {
    first_match();
    // Teams are kept by record position, and 0xFF marks a position that had no player, here the
    // fourth.
    EXPECT_EQ(std::vector<int>(start.previous_teams(), start.previous_teams() + 4), (std::vector<int>{0, 1, 0, 0xFF}));
}

struct Redraw_case {
    const char* name;
    std::vector<uint32_t> draws;  // the second match's team draws, round and round
    // How many numbers the second match may use: three humans take three for one round of teams.
    size_t drawn;
    std::vector<int> teams;
    bool capped;
};

class Match_start_redraws : public Match_start_redraw, public ::testing::WithParamInterface<Redraw_case> {};

TEST_P(Match_start_redraws, AgainstThePreviousMatch) {
    const Redraw_case& c = GetParam();
    first_match();
    // Created after the first match, so its count covers the second match alone.
    Scripted_random second(c.draws);
    set_simulation_random(&second);
    ASSERT_TRUE(begin());
    EXPECT_EQ(second.drawn(), c.drawn);
    EXPECT_EQ(teams(), c.teams);
    EXPECT_EQ(console.find("random teams repeated") != std::string::npos, c.capped);
}

// The previous teams are 0, 1, 0. Drawing 0, 1, 0 again is a repeat, so three more numbers are
// taken and 1, 1, 0 stands after six draws. A source that gives nothing but repeats is stopped
// after MATCH_START_MAX_REDRAWS rounds; the repeated teams are then played and the console says
// so.
const Redraw_case REDRAW_CASES[] = {
    {"repeat_is_drawn_again", {0, 1, 0, 1, 1, 0}, 6, {1, 1, 0}, false},
    {"different_teams_stand", {1, 0, 0}, 3, {1, 0, 0}, false},
    {"a_source_that_always_repeats_stops", {0, 1, 0}, 3 * MATCH_START_MAX_REDRAWS, {0, 1, 0}, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, Match_start_redraws, ::testing::ValuesIn(REDRAW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Messages ------------------------------------------------------------------------

TEST_F(Match_start_test, EntriesThenTheStartTableThenTheStateChangeASecondLater) {
    state.running_rule.game_type = 1;
    state.running_rule.game_dash = 90;
    state.running_rule.game_shot = 80;
    state.running_rule.game_hp = 70;
    add(10, "Aoi", CHARASELECT_STATE_PLAYER_SELECTED, 2, 0, 1, 3);
    // Sits between the two players by key, to show that a watcher gets no entry message or record
    // and leaves no gap in the slots.
    add(15, "watcher", CHARASELECT_STATE_PLAYER_WATCHING);
    add(20, "Ben", CHARASELECT_STATE_PLAYER_SELECTED, 0, 1, 0, 1);
    ASSERT_TRUE(begin(5000));

    ASSERT_EQ(outbox.sent.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const Bytes& m = outbox.sent[i];
        ASSERT_EQ(m.size(), 116u);
        EXPECT_EQ(type_of(m), PACKET_TYPE_SERVER_PLAYER_ENTRY);
        const Player& p = *registry.find(i == 0 ? 10 : 20);
        // The entry travels as its raw bytes straight after the header, so the two must match
        // exactly, padding included.
        EXPECT_EQ(std::memcmp(m.data() + 20, &p.entry, sizeof p.entry), 0);
        EXPECT_EQ(le32(m, 20 + 4), i == 0 ? 10u : 20u);  // id
        EXPECT_EQ(le32(m, 20 + 48), 2u);                 // still selected
    }

    // The start table, worked out field by field.
    Bytes golden(1376, 0);
    put32(golden, 0, 0xAAAAAAAAu);
    put32(golden, 8, 0xFF000009u);
    // The size at byte 16 counts what follows the 20 header bytes, end marker included: 1376 - 20
    // = 1356.
    put32(golden, 16, 1356);
    put32(golden, 20, 2);  // records
    put32(golden, 24, 0);  // computer players
    struct Row {
        int32_t slot, id;
        const char* name;
        uint8_t team;
        int32_t machine, variant, colour;
    };
    const Row rows[2] = {{0, 10, "Aoi", 0, 2, 1, 3}, {1, 20, "Ben", 1, 0, 0, 1}};
    // Unused rows are written too. They aren't all zero: they carry the default 10 at offset 64
    // and handicaps of 100. The table spans bytes 28 to 1372, which is 16 rows of 84 bytes.
    for (size_t i = 0; i < TABLE_ENTRIES; ++i) {
        const size_t at = 28 + 84 * i;
        golden[at + 64] = 10;
        const bool used = i < 2;
        put32(golden, at + 72, used ? 90 : 100);
        put32(golden, at + 76, used ? 80 : 100);
        put32(golden, at + 80, used ? 70 : 100);
        if (!used) continue;
        const Row& r = rows[i];
        put32(golden, at + 0, static_cast<uint32_t>(r.slot));
        put32(golden, at + 4, static_cast<uint32_t>(r.id));
        // The terminator isn't copied, because the buffer is already zero after the name.
        std::memcpy(golden.data() + at + 8, r.name, std::strlen(r.name));
        golden[at + 40] = r.team;
        // State 1 is selecting, while the entry messages above carry 2, selected.
        put32(golden, at + 48, 1);
        put32(golden, at + 52, static_cast<uint32_t>(r.machine));
        put32(golden, at + 56, static_cast<uint32_t>(r.variant));
        put32(golden, at + 60, static_cast<uint32_t>(r.colour));
        // The same value as the 4607 checked in the fill test.
        put32(golden, at + 68, 0x11FF);
    }
    put32(golden, 1372, 0x55555555u);
    EXPECT_EQ(outbox.sent[2], golden);

    // Nothing more until the second has passed.
    EXPECT_TRUE(start.pending());
    // Begun at 5000, so 5999 is one tick short and 6000 is the first time that counts as due.
    EXPECT_FALSE(start.due(5999));
    EXPECT_TRUE(start.due(6000));
    // Asking whether the start is due changes nothing; the server stays in the lobby until finish
    // is called.
    EXPECT_EQ(state.server_state, static_cast<int32_t>(SERVER_STATE_LOBBY));
    EXPECT_EQ(outbox.sent.size(), 3u);

    ASSERT_EQ(finish(6000), Server_setup_result::started);
    ASSERT_EQ(outbox.sent.size(), 4u);
    // Twenty header bytes, the new state and the end marker. The size field holds 8, for the last
    // two.
    Bytes change(28, 0);
    put32(change, 0, 0xAAAAAAAAu);
    put32(change, 8, 0xFF020001u);
    put32(change, 16, 8);
    put32(change, 20, 1);
    put32(change, 24, 0x55555555u);
    EXPECT_EQ(outbox.sent[3], change);
    EXPECT_FALSE(start.pending());
    // The first text announces the move to game mode, the second that the server waits for data
    // from the clients, and they are expected in that order.
    EXPECT_NE(console.find("ゲームモードに移行\n"), std::string::npos);
    EXPECT_LT(console.find("ゲームモードに移行\n"), console.find("クライアントからのデータ返信まち\n"));
}

TEST_F(Match_start_test, TheWaitIsMeasuredAcrossTheClockWrapping) {
    add_humans({0});
    // 256 ticks remain before the 32-bit clock wraps, and 744, or 0x2E8, follow it, which makes
    // 1000. Comparing end times instead of the unsigned difference would make the start due at the
    // wrong moment.
    ASSERT_TRUE(begin(0xFFFFFF00u));
    EXPECT_FALSE(start.due(0x000002E7u));
    EXPECT_TRUE(start.due(0x000002E8u));
}

// --- The switch to the game ------------------------------------------------------------

TEST_F(Match_start_test, FinishSetsUpTheMatch) {
    set_rule(1, GAME_FLG_CPU_FILL | GAME_FLG_FRIENDLY_FIRE, 4);
    // Sets bits 1 and 4. The world is then expected to get the item time of 45 as its interval and
    // an extra 4 in its game flags.
    state.running_rule.item_flg = 0x05;
    state.running_rule.item_time = 45;
    state.running_rule.map_number = 3;
    config_rule.log_enable = 1;
    add(10, "a", CHARASELECT_STATE_PLAYER_SELECTED);
    add(20, "w", CHARASELECT_STATE_PLAYER_WATCHING);
    add(30, "b", CHARASELECT_STATE_PLAYER_SELECTED);
    ASSERT_TRUE(begin(5000));
    // begin only builds the table and queues messages; the world isn't touched until finish.
    EXPECT_EQ(world.setups, 0);
    ASSERT_EQ(finish(6100), Server_setup_result::started);

    EXPECT_EQ(state.server_state, static_cast<int32_t>(SERVER_STATE_GAME));
    EXPECT_EQ(state.current_frame, 1);
    // The start time is the one passed to finish, not the time of begin.
    EXPECT_EQ(state.game_start_time, 6100u);
    EXPECT_EQ(state.cpu_ai_list.size(), 2u);
    // The input collector has places for the two humans only, not for the computer players or the
    // watcher.
    EXPECT_EQ(collector.slot_count(), 2);
    EXPECT_EQ(collector.active_human_count(), 2);

    ASSERT_EQ(world.setups, 1);
    EXPECT_EQ(world.table.count, 4);
    EXPECT_EQ(world.table.cpu_count, 2);
    EXPECT_EQ(world.item_interval, 45);
    // The rule as a client takes it, with the item-on-kill option as 4.
    EXPECT_EQ(world.rule.game_flg, GAME_FLG_CPU_FILL | GAME_FLG_FRIENDLY_FIRE | 4);
    // The map name is made from the map number with two digits: 3 gives map03.
    EXPECT_STREQ(world.rule.mapname, "map03.mqo");
    EXPECT_EQ(world.rule.item_flg, 0);  // not taken by the copy

    // Asserted before the log is dereferenced below.
    ASSERT_TRUE(log.logging);
    ASSERT_TRUE(log.current);
    EXPECT_EQ(log.current->mode, 0);
    EXPECT_EQ(log.current->level, 9);
    // Only the first REPLAY_RULE_BYTES of the rule are compared, while the table is compared
    // whole.
    EXPECT_EQ(std::memcmp(&log.current->rule, &world.rule, REPLAY_RULE_BYTES), 0);
    EXPECT_EQ(std::memcmp(&log.current->table, &world.table, sizeof world.table), 0);

    for (uint32_t key : {10u, 30u}) {
        EXPECT_EQ(registry.find(key)->state, CHARASELECT_STATE_PLAYER_PLAYING);
        // The state is held both in the player and in the player's entry, and finish must move
        // both together.
        EXPECT_EQ(registry.find(key)->entry.slot.state, CHARASELECT_STATE_PLAYER_PLAYING);
        EXPECT_EQ(registry.find(key)->ready, 1);
    }
    // A watcher becomes a spectator of the match and is marked ready like the players.
    EXPECT_EQ(registry.find(20)->state, CHARASELECT_STATE_PLAYER_SPECTATING);
    EXPECT_EQ(registry.find(20)->ready, 1);
    // Slots count selected players only, so key 30 gets slot 1 although a watcher's key comes
    // before it.
    EXPECT_EQ(registry.find(30)->slot, 1);
}

TEST_F(Match_start_test, NoTimedItemsAndNoLog) {
    state.running_rule.item_flg = 0x00;
    // The time is set but the flag is off, which shows that the flag decides: the interval becomes
    // 0.
    state.running_rule.item_time = 45;
    config_rule.log_enable = 0;
    add_humans({0});
    ASSERT_TRUE(begin());
    ASSERT_EQ(finish(), Server_setup_result::started);
    // One human means one entry message, so the channels open after it and just before the table
    // is queued.
    EXPECT_EQ(outbox.frames, std::vector<std::string>{"+1"}) << "opened with the start table";
    EXPECT_EQ(world.item_interval, 0);
    EXPECT_EQ(world.rule.game_flg, state.running_rule.game_flg);
    EXPECT_FALSE(log.logging);
    EXPECT_FALSE(log.current);
}

TEST_F(Match_start_test, AWorldThatCannotBeSetUpGoesBackToTheLobby) {
    // finish gets this answer from the fake world, after it has already announced the game.
    world.result = Server_setup_result::map_failed;
    set_rule(1, GAME_FLG_CPU_FILL, 3);
    config_rule.log_enable = 1;
    add(10, "a", CHARASELECT_STATE_PLAYER_SELECTED);
    add(20, "w", CHARASELECT_STATE_PLAYER_WATCHING);
    ASSERT_TRUE(begin());
    ASSERT_EQ(finish(), Server_setup_result::map_failed);
    EXPECT_TRUE(state.in_lobby());
    // The frame channels open with the start table, and close again.
    EXPECT_EQ(outbox.frames, (std::vector<std::string>{"+1", "-3"}));
    // Entry, start table, change to game, change back to lobby. The channels closed with three
    // sent, so they shut before the clients were told of the return.
    ASSERT_EQ(outbox.sent.size(), 4u);
    EXPECT_EQ(type_of(outbox.sent[2]), PACKET_TYPE_STATE_CHANGE);
    EXPECT_EQ(le32(outbox.sent[2], 20), SERVER_STATE_GAME);
    EXPECT_EQ(type_of(outbox.sent[3]), PACKET_TYPE_STATE_CHANGE);
    EXPECT_EQ(le32(outbox.sent[3], 20), SERVER_STATE_LOBBY);
    // The player goes back to selecting, not to selected, and must choose again before another
    // start can take them.
    EXPECT_EQ(registry.find(10)->state, CHARASELECT_STATE_PLAYER_SELECTING);
    EXPECT_EQ(registry.find(20)->state, CHARASELECT_STATE_PLAYER_WATCHING);
    EXPECT_EQ(registry.find(10)->ready, 0);
    EXPECT_EQ(collector.slot_count(), 0);
    EXPECT_FALSE(log.current);
    EXPECT_NE(console.find("back to the lobby"), std::string::npos);
}

TEST_F(Match_start_test, PlayersWhoLeaveOrComeDuringTheWait) {
    add_humans({0, 0, 0});
    ASSERT_TRUE(begin());
    registry.remove(20);                                    // slot 1 leaves
    add(25, "late", CHARASELECT_STATE_PLAYER_SELECTED);     // joins and selects meanwhile
    ASSERT_EQ(finish(), Server_setup_result::started);
    // The slot of the player who left stays in the collector but is inactive, so the remaining
    // players keep slots 0 and 2. The late player isn't in the table built by begin and can only
    // watch.
    EXPECT_EQ(collector.slot_count(), 3);
    EXPECT_EQ(collector.active_human_count(), 2);
    EXPECT_FALSE(collector.active(1));
    EXPECT_EQ(registry.find(25)->state, CHARASELECT_STATE_PLAYER_SPECTATING);
    EXPECT_EQ(registry.find(30)->state, CHARASELECT_STATE_PLAYER_PLAYING);
}

// --- Refusals ------------------------------------------------------------------------

TEST_F(Match_start_test, ARuleWithNoMachineAllowedIsRefused) {
    struct Case {
        const char* what;
        std::vector<int> enabled;  // choices enabled
        int loaded_machine;        // the only loaded machine
    };
    // Choice 9 is the random choice itself and names no machine. Choice 5 is machine 8, while only
    // machine 1 is loaded.
    const Case cases[] = {{"none enabled", {}, 1}, {"only the random choice", {9}, 1}, {"none loaded", {5}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused start leaves nothing pending, so the same start object serves all the cases
        // once players, messages and rule are reset.
        registry.clear();
        outbox.sent.clear();
        std::memset(state.running_rule.game_usechara, 0, sizeof state.running_rule.game_usechara);
        for (int e : c.enabled) state.running_rule.game_usechara[e] = 1;
        world.only(c.loaded_machine, {0});
        state.running_rule.game_flg = GAME_FLG_CPU_FILL;
        state.running_rule.game_player_num = 4;
        add(10, "a", CHARASELECT_STATE_PLAYER_SELECTED, CHARACTER_RANDOM);
        EXPECT_FALSE(begin());
        EXPECT_EQ(console, "match start refused: the rule allows no machine that can be played\n");
        EXPECT_TRUE(outbox.sent.empty());
        EXPECT_FALSE(start.pending());
        // A refusal must leave the player as before, so that the lobby can go on and a later start
        // can succeed.
        EXPECT_EQ(registry.find(10)->state, CHARASELECT_STATE_PLAYER_SELECTED);
        EXPECT_EQ(registry.find(10)->slot, -1);
        EXPECT_EQ(registry.find(10)->ready, 0);
        EXPECT_TRUE(state.in_lobby());
    }
}

TEST_F(Match_start_test, OtherRefusals) {
    // Nobody selected.
    add(10, "w", CHARASELECT_STATE_PLAYER_WATCHING);
    EXPECT_FALSE(begin());
    EXPECT_EQ(console, "match start refused: no player has selected\n");
    // More selected than a match holds (a client that forced its state).
    registry.clear();
    // Nine are selected, one over the limit. The start is refused as a whole rather than cutting
    // the list at eight.
    add_humans({0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(begin());
    EXPECT_EQ(console, "match start refused: 9 players selected, a match holds 8\n");
    EXPECT_TRUE(outbox.sent.empty());
    for (const auto& [key, p] : registry.players) EXPECT_EQ(p->slot, -1);
    // A second start while one is pending.
    registry.clear();
    add_humans({0});
    ASSERT_TRUE(begin());
    const size_t queued = outbox.sent.size();
    // The second call is turned away without queuing anything, and the first start stays pending,
    // as the successful finish below shows.
    EXPECT_FALSE(begin());
    EXPECT_EQ(outbox.sent.size(), queued);
    // Finish without a pending start does nothing.
    ASSERT_EQ(finish(), Server_setup_result::started);
    // The first finish used up the pending start, so this one neither sets up the world again nor
    // changes the result.
    EXPECT_EQ(finish(), Server_setup_result::refused);
    EXPECT_EQ(world.setups, 1);
}

} // namespace

// --- The program's world on the starter data ----------------------------------------------

class Match_start_on_starter_data : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        // The base class prepares first, so that load_data runs after its setup. The text printed
        // while loading is captured and dropped.
        Bin_folder_test::SetUp();
        set_simulation_random(&seeded);
        data_test::console_of([&] { machines = world.load_data(); });
        state.running_rule.set_defaults();  // machines 0 to 8 allowed; the starter data has fewer
        config_rule.set_defaults();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the world is taken down before the base class does its own
        // cleanup.
        world.teardown();
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    Seeded_random seeded{31};
    Server_world world{0};
    int32_t machines = 0;
    // Presents the real world through the interface that the fake implements elsewhere, so it must
    // be declared after the world it refers to.
    Server_world_start world_start{world};
    Server_State state;
    _GAMERULE config_rule{};
    Player_Manager registry;
    INPUT_PACKET_MANAGER collector;
    Recording_outbox outbox;
    Server_match_log log;
    Server_match_start start{Match_start_services{state, config_rule, registry, collector, world_start, outbox, log}};
};

TEST_F(Match_start_on_starter_data, RandomMachinesAndComputerPlayersPlayLoadedMachines) {
    ASSERT_GT(machines, 0);
    state.running_rule.game_type = 1;
    state.running_rule.game_flg = GAME_FLG_CPU_FILL;
    // Two humans filled to five give the three computer players checked at the end.
    state.running_rule.game_player_num = 5;
    state.running_rule.item_flg = 0x01;
    state.running_rule.item_time = 30;
    for (uint32_t key : {10u, 20u}) {
        Player& p = registry.add(key);
        p.entry.init();
        p.entry.slot.set(0, 0, "human", 0, 0, CHARASELECT_STATE_PLAYER_SELECTED, CHARACTER_RANDOM, 0, 0, 10);
        p.set_authority(static_cast<int32_t>(key), -1, CHARASELECT_STATE_PLAYER_SELECTED, 0);
    }
    bool begun = false;
    std::string out = data_test::console_of([&] { begun = start.begin(1000); });
    ASSERT_TRUE(begun) << out;
    Server_setup_result result{};
    out = data_test::console_of([&] { result = start.finish(2000); });
    ASSERT_EQ(result, Server_setup_result::started) << out;

    // Asserted first, because the checks below read the match that finish set up.
    ASSERT_TRUE(world.in_match());
    EXPECT_EQ(world.player_count(), 5);
    EXPECT_EQ(world.human_count(), 2);
    EXPECT_EQ(world.match().item_interval, 30);
    for (int i = 0; i < start.table().count; ++i) {
        const _PLAYERSLOT& s = start.table().entries[i].slot;
        // Humans and computers alike must have drawn a machine and variant that the data really
        // holds, although the rule allows machines the data lacks.
        EXPECT_NE(world.match().resources.roster.status(s.character, s.type), nullptr) << "record " << i;
    }
    EXPECT_EQ(state.cpu_ai_list.size(), 3u);
}

TEST_F(Match_start_on_starter_data, ARuleAllowingOnlyMachinesNotLoadedIsRefused) {
    // The test rests on this: if machine 8 were in the data, the rule below would allow a playable
    // machine and the start would not be refused.
    ASSERT_EQ(world.match().resources.roster.variant_count(8), 0) << "the starter data has no machine 8";
    std::memset(state.running_rule.game_usechara, 0, sizeof state.running_rule.game_usechara);
    state.running_rule.game_usechara[5] = 1;  // machine 8
    Player& p = registry.add(10);
    p.set_authority(1, -1, CHARASELECT_STATE_PLAYER_SELECTED, 0);
    // Starts as true, so the false checked below can only come from begin.
    bool begun = true;
    data_test::console_of([&] { begun = start.begin(1000); });
    EXPECT_FALSE(begun);
    EXPECT_TRUE(outbox.sent.empty());
}
