// Rules record, lobby slots, lobby entries and the start table: layouts, golden
// bytes and their operations; the battle-record totals.
#include "game/records/rule_records.h"

#include "tests/game/record_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A golden image: all zero but the listed runs of bytes.
struct Patch {
    // Counted in bytes from the start of the record.
    size_t offset;
    std::vector<uint8_t> bytes;
};
// Patches are applied in order, so a later one wins where two overlap; FilledRecordsGoldenBytes
// relies on this to override defaults. Nothing is bounds-checked: a patch must end within size.
std::vector<uint8_t> golden(size_t size, const std::vector<Patch>& patches) {
    std::vector<uint8_t> out(size, 0);
    for (const Patch& p : patches)
        for (size_t i = 0; i < p.bytes.size(); ++i) out[p.offset + i] = p.bytes[i];
    return out;
}
// The terminator is left out, because the zero fill of golden supplies it.
std::vector<uint8_t> text(const char* s) { return {s, s + std::strlen(s)}; }

// The bytes a rule holds after set_defaults.
std::vector<Patch> default_rule_patches() {
    // Numbers are little-endian and zero bytes may be omitted: 600 is 0x0258, so offset 4 holds 58
    // 02 and the zeros above come from the fill.
    std::vector<Patch> patches = {
        {4, {0x58, 0x02}},       // time 600
        {8, {3}},                // goal
        {12, {2}},               // teams
        {16, {9}},               // music
        {24, text("map00.mqo")},
        {600, {4}},              // participants
        {604, {100}}, {608, {100}}, {612, {100}},
        {616, {5}},              // computer level
        {620, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {631, {5}},              // delay
    };
    for (int i = 0; i < RULE_SLOTS; ++i) {
        // Slots start at byte 56 and are 68 bytes apart, so slot 1 starts at 124 and its name at
        // 132.
        const size_t s = 56 + 68 * static_cast<size_t>(i);
        patches.push_back({s, {5}});  // level
        // Computer names run one behind the slot number: slot 1 is CPU_0. The temporary string
        // lives until the end of the full expression, long enough for text to copy its characters.
        patches.push_back({s + 8, i == 0 ? text("player") : text(("CPU_" + std::to_string(i - 1)).c_str())});
        patches.push_back({s + 40, {static_cast<uint8_t>(i % 2)}});
        patches.push_back({s + 64, {10}});
    }
    return patches;
}

TEST(RuleRecords, DefaultRuleGoldenBytes) {
    _GAMERULE rule;
    // Filled with a non-zero byte first, so that a byte set_defaults fails to write, padding
    // included, shows up as 0xEE in the comparison.
    std::memset(static_cast<void*>(&rule), 0xEE, sizeof rule);
    rule.set_defaults();
    EXPECT_EQ(bytes_of(rule), golden(648, default_rule_patches()));
}

TEST(RuleRecords, DefaultSlotsAreNamedAndAlternateTeams) {
    _GAMERULE rule;
    rule.set_defaults();
    EXPECT_STREQ(rule.slots[0].name, "player");
    for (int i = 1; i < RULE_SLOTS; ++i) EXPECT_EQ(std::string(rule.slots[i].name), "CPU_" + std::to_string(i - 1));
    for (int i = 0; i < RULE_SLOTS; ++i) EXPECT_EQ(rule.slots[i].team, i % 2) << i;
}

TEST(RuleRecords, InitLeavesSlotsEmptyAndStageMatchesItsHead) {
    _GAMERULE rule;
    rule.init();
    // Unlike set_defaults, init gives the slots no name and no player count, but the armour still
    // starts at 10 tenths, which means unscaled.
    EXPECT_EQ(rule.slots[3].slot, 0);
    EXPECT_EQ(rule.slots[3].name[0], 0);
    EXPECT_EQ(rule.slots[3].armour_tenths, 10);
    EXPECT_EQ(rule.game_player_num, 0);
    _STAGEDATA stage;
    std::memset(static_cast<void*>(&stage), 0x77, sizeof stage);
    stage.init();
    // Comparing sizeof stage bytes of both holds the stage to the same layout as the start of the
    // rule; a field moved in one has to move in the other.
    EXPECT_EQ(std::memcmp(&stage, &rule, sizeof stage), 0);
}

TEST(RuleRecords, FromStageCopiesTheHeadAndKeepsTheTail) {
    _GAMERULE rule;
    rule.set_defaults();
    // The two values lie beyond the part a stage covers, and they differ from the defaults, so
    // finding them afterwards proves the tail was kept.
    rule.chat = 1;
    rule.map_number = 12;
    _STAGEDATA stage;
    stage.init();
    stage.game_type = 3;
    stage.slots[2].character = 4;
    // Ten bytes: nine characters and the terminator.
    std::memcpy(stage.mapname, "map05.mqo", 10);
    rule.from_stage(stage);
    EXPECT_EQ(rule.game_type, 3);
    EXPECT_EQ(rule.slots[2].character, 4);
    EXPECT_STREQ(rule.mapname, "map05.mqo");
    EXPECT_EQ(rule.slots[0].name[0], 0);  // the stage's slots came over
    EXPECT_EQ(rule.chat, 1);
    EXPECT_EQ(rule.map_number, 12);
    // Kept from set_defaults; a rule after init has 0 here.
    EXPECT_EQ(rule.game_player_num, 4);
}

TEST(RuleRecords, FromReceivedRebuildsTheMapNameAndSkipsLocalSettings) {
    _GAMERULE received;
    std::memset(static_cast<void*>(&received), 0x41, sizeof received);  // no terminators anywhere
    // The fields below get values that differ from the 0x41 fill, so a check can tell a copied
    // field from a byte of the fill.
    received.game_type = 1;
    received.game_flg = GAME_FLG_CPU_FILL;
    received.map_number = 7;
    received.game_player_num = 6;
    received.game_dash = 50;
    received.game_cpulv = 2;
    received.key_rate = 1;
    received.delay = 9;
    received.reserved = 3;
    received.chat = 1;
    received.item_flg = 5;
    received.item_time = 30;
    received.log_enable = 1;
    _GAMERULE rule;
    rule.from_received(received);
    EXPECT_EQ(rule.game_type, 1);
    EXPECT_EQ(rule.game_flg, GAME_FLG_CPU_FILL);
    // The received name is a run of 0x41 without an end, so the name is built from map_number
    // instead: 7 gives two digits, "07".
    EXPECT_STREQ(rule.mapname, "map07.mqo");
    EXPECT_EQ(rule.map_number, 7);
    EXPECT_EQ(rule.game_player_num, 6);
    EXPECT_EQ(rule.game_dash, 50);
    EXPECT_EQ(rule.game_cpulv, 2);
    EXPECT_EQ(rule.key_rate, 1);
    EXPECT_EQ(rule.delay, 9);
    EXPECT_EQ(rule.reserved, 3);
    // Not assigned above, so this is the fill byte carried over unchanged.
    EXPECT_EQ(rule.game_usechara[9], 0x41);
    // The sender had 1, 5, 30 and 1 in these four settings; none of them is taken over.
    EXPECT_EQ(rule.chat, 0);
    EXPECT_EQ(rule.item_flg, 0);
    EXPECT_EQ(rule.item_time, 0);
    EXPECT_EQ(rule.log_enable, 0);
    for (const _PLAYERSLOT& s : rule.slots) {
        // The field has 32 bytes, all 0x41 on arrival; 31 characters remain because the last byte
        // becomes the terminator.
        EXPECT_EQ(std::strlen(s.name), 31u);
        EXPECT_EQ(s.colour, 0x41414141);
    }
}

TEST(RuleRecords, SlotSetGoldenBytesAndNameCut) {
    _PLAYERSLOT s;
    // Zeroed beforehand so that the gaps between fields match the golden image whether or not set
    // writes to them.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    // 30 ASCII bytes then a double-byte character: it does not fit in 31 and is dropped whole.
    std::string name(30, 'a');
    // Together 32 bytes, one more than fits. A cut at 31 would keep the lead byte 0x83 without its
    // second byte, and that is no longer a whole character.
    name += "\x83\x41";
    // The ten arguments differ enough to show a swapped pair; -5 also checks the sign, stored as
    // FB FF FF FF.
    s.set(2, 101, name, 1, -5, CHARASELECT_STATE_PLAYER_PLAYING, 3, 1, 6, 15);
    std::vector<Patch> patches = {
        {0, {2}},
        {4, {101}},
        {8, std::vector<uint8_t>(30, 'a')},
        {40, {1}},
        {44, {0xfb, 0xff, 0xff, 0xff}},
        {48, {5}},
        {52, {3}},
        {56, {1}},
        {60, {6}},
        {64, {15}},
    };
    EXPECT_EQ(bytes_of(s), golden(68, patches));
    EXPECT_EQ(s.colour_set(), 2);  // colour 6 picks texture 2
}

TEST(RuleRecords, LobbyFormsAndStartTable) {
    _PLAYERSLOT_EX ex;
    std::memset(static_cast<void*>(&ex), 0x99, sizeof ex);
    ex.init();
    // The 68 bytes of the slot are followed by five totals of four bytes and the ping: 68 + 20 + 4
    // = 92.
    EXPECT_EQ(bytes_of(ex), golden(92, {{64, {10}}}));

    _LOBBYENTRY e;
    e.init();
    // After the 68 bytes of the slot come the extra value and three handicaps, four bytes apiece;
    // the handicaps start at 100, not 0.
    EXPECT_EQ(bytes_of(e), golden(84, {{64, {10}}, {72, {100}}, {76, {100}}, {80, {100}}}));
    // Both fields are changed before set to show how it treats them: extra is kept, while the
    // boost handicap goes from 10 back to 100.
    e.extra = 4607;
    e.boost_handicap = 10;
    _PLAYERSLOT s{};
    s.set(0, 7, "pilot", 0, 0, 1, 2, 3, 1, 10);
    std::memset(s.name + 6, 'x', sizeof s.name - 6);  // unterminated name
    e.set(s);
    EXPECT_EQ(e.extra, 4607);
    EXPECT_EQ(e.boost_handicap, 100);
    EXPECT_EQ(e.slot.character, 2);
    EXPECT_EQ(e.slot.name[31], 0);

    _PLAYERTABLE table;
    std::memset(static_cast<void*>(&table), 0x55, sizeof table);
    table.init();
    std::vector<Patch> patches;
    for (size_t i = 0; i < TABLE_ENTRIES; ++i) {
        // Two four-byte counts come first, then entries of 84 bytes: entry 1 starts at 92, and 8 +
        // 16 x 84 gives the 1352 bytes of the table.
        const size_t at = 8 + 84 * i;
        patches.push_back({at + 64, {10}});
        for (size_t k : {72u, 76u, 80u}) patches.push_back({at + k, {100}});
    }
    EXPECT_EQ(bytes_of(table), golden(1352, patches));
}

// A lobby player in the middle of a selection, and the bytes it leaves at an offset.
void fill_slot(_PLAYERSLOT& s) { s.set(3, 102, "ace", 1, 7, CHARASELECT_STATE_PLAYER_SELECTED, 4, 2, 5, 12); }
// Shifts the slot's patches to where the slot sits in a larger record. Their values must match the
// arguments in fill_slot.
void add_filled_slot(std::vector<Patch>& patches, size_t at) {
    for (const Patch& p : std::vector<Patch>{{0, {3}}, {4, {102}}, {8, text("ace")}, {40, {1}}, {44, {7}},
                                             {48, {2}}, {52, {4}}, {56, {2}}, {60, {5}}, {64, {12}}})
        patches.push_back({at + p.offset, p.bytes});
}

TEST(RuleRecords, FilledRecordsGoldenBytes) {
    _PLAYERSLOT_EX ex;
    std::memset(static_cast<void*>(&ex), 0x99, sizeof ex);
    ex.init();
    fill_slot(ex.slot);
    // 300 needs two bytes (2C 01) and 0x01020304 has four different ones, so a wrong width or byte
    // order cannot pass.
    const int32_t totals[] = {300, 41, 17, 0x01020304, 9};
    std::memcpy(ex.battle_totals, totals, sizeof totals);
    ex.ping = 85;
    std::vector<Patch> ex_bytes = {{68, {0x2C, 0x01}}, {72, {41}}, {76, {17}}, {80, {4, 3, 2, 1}}, {84, {9}},
                                   {88, {85}}};
    add_filled_slot(ex_bytes, 0);

    _LOBBYENTRY entry;
    std::memset(static_cast<void*>(&entry), 0x99, sizeof entry);
    entry.init();
    entry.extra = 4607;
    entry.set(ex.slot);
    // The handicaps have to be assigned after set, which puts them back to 100; extra survives set
    // and can come before it.
    entry.boost_handicap = 50;
    entry.weapon_handicap = 60;
    entry.armour_handicap = 270;
    std::vector<Patch> entry_bytes = {{68, {0xFF, 0x11}}, {72, {50}}, {76, {60}}, {80, {0x0E, 0x01}}};
    add_filled_slot(entry_bytes, 0);

    _PLAYERTABLE table;
    std::memset(static_cast<void*>(&table), 0x99, sizeof table);
    table.init();
    table.count = 3;
    table.cpu_count = 2;
    // Placed at index 1 rather than 0, so that a wrong entry size or a wrong start of the array
    // moves bytes and fails the comparison.
    table.entries[1] = entry;
    std::vector<Patch> table_bytes = {{0, {3}}, {4, {2}}};
    for (size_t i = 0; i < TABLE_ENTRIES; ++i) {
        const size_t at = 8 + 84 * i;
        // The filled entry has its own handicap patches; appending the defaults after them would
        // overwrite them with 100.
        if (i == 1) {
            for (const Patch& p : entry_bytes) table_bytes.push_back({at + p.offset, p.bytes});
            continue;
        }
        table_bytes.push_back({at + 64, {10}});
        for (size_t k : {72u, 76u, 80u}) table_bytes.push_back({at + k, {100}});
    }

    // The tail of a rule, bytes 630 to 647, each field with its own value.
    _GAMERULE rule;
    // No fill byte is needed here: DefaultRuleGoldenBytes already shows that set_defaults writes
    // the whole record.
    rule.set_defaults();
    rule.game_usechara[9] = 1;
    rule.key_rate = 2;
    rule.delay = 7;
    rule.reserved = 3;
    rule.chat = 1;
    rule.item_flg = 5;
    rule.item_time = 300;
    rule.log_enable = 1;
    rule.map_number = 12;
    // The defaults go in first and the tail patches after them, so at byte 631 the delay of 7
    // replaces the default 5.
    std::vector<Patch> rule_bytes = default_rule_patches();
    for (const Patch& p : std::vector<Patch>{{629, {1}},   {630, {2}}, {631, {7}},  {632, {3}}, {633, {1}},
                                             {636, {5}},   {638, {0x2C, 0x01}},  {640, {1}}, {644, {12}}})
        rule_bytes.push_back(p);

    const struct {
        const char* record;
        std::vector<uint8_t> bytes, expected;
    } cases[] = {
        {"_PLAYERSLOT_EX", bytes_of(ex), golden(92, ex_bytes)},
        {"_LOBBYENTRY", bytes_of(entry), golden(84, entry_bytes)},
        {"_PLAYERTABLE", bytes_of(table), golden(1352, table_bytes)},
        {"_GAMERULE", bytes_of(rule), golden(648, rule_bytes)},
    };
    // EXPECT rather than ASSERT, so a mismatch in one record does not hide the result of the
    // others.
    for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.record;
}

TEST(RuleRecords, ArmourTenthsScaleMaximumArmour) {
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    const struct {
        // The result is max_hp x tenths / 10 with the fraction dropped: 333 x 15 = 4995 gives 499.
        // Tenths of 0 mean no scaling, so 333 stays 333.
        int32_t max_hp;
        uint8_t tenths;
        int32_t expect;
    } cases[] = {
        {333, 15, 499}, {333, 10, 333}, {333, 0, 333}, {1000, 5, 500},
        {1, 1, 1},       // 0.1 truncates to 0: the armour stays 1
        {0, 0, 1},       // a maximum of 0 is never handed out
        {MAX, 255, MAX}, // no overflow
    };
    // The cast prints the tenths as a number; a uint8_t would be streamed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(armour_scaled_max_hp(c.max_hp, c.tenths), c.expect) << c.max_hp << " x " << int(c.tenths);
}

TEST(RuleRecords, BattleTotalsSumWideAndClamp) {
    // Three cells in different rows and columns are filled, so a loop that stops short loses a
    // digit: the first counter is 1 + 10 + 100 = 111.
    Battle_record r{};
    r.cells[0][0] = {1, 2, 3, 4, 5};
    r.cells[7][4] = {10, 20, 30, 40, 50};
    r.cells[3][2] = {100, 0, 0, 0, 0};
    int32_t out[BATTLE_COUNTERS];
    sum_battle_records(r, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 5), (std::vector<int32_t>{111, 22, 33, 44, 55}));

    // Every cell at the largest value: 40 x INT32_MAX does not wrap.
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    for (auto& machine : r.cells)
        for (auto& c : machine) c = {MAX, MAX, -5, MAX, 0};
    // One cell at the lowest value does not change the expected totals: the sums still end at
    // INT32_MAX or at 0.
    r.cells[0][0].losses = std::numeric_limits<int32_t>::min();
    sum_battle_records(r, out);
    // Totals are bounded on both sides: the third counter holds negative values, so its sum falls
    // below zero and comes out as 0.
    EXPECT_EQ(std::vector<int32_t>(out, out + 5), (std::vector<int32_t>{MAX, MAX, 0, MAX, 0}));
}

} // namespace

TEST(RuleRecords, MenuIndexNamesItsMachine) {
    // Menu position 5 stands for machine 8, which pushes machines 5, 6 and 7 to positions 6, 7 and
    // 8. The other positions equal their machine number.
    const int32_t want[12] = {0, 1, 2, 3, 4, 8, 5, 6, 7, 9, 10, 11};
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(machine_of_menu_index(i), want[i]) << i;
    // An index of -1 is passed through instead of being looked up in the order above.
    EXPECT_EQ(machine_of_menu_index(-1), -1);
}
