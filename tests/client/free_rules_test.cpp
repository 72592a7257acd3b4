// The free-rule editor's update: each page's rows with their ranges (both ends),
// the values that repeat while a button is held, the participants page, the slot
// editor and the clamping of a save file's rules.
#include "client/screens/free_rules.h"
#include "game/core/random_source.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

constexpr float CX = 400, CY = 300;

_INPUTDATA with_button(int button, int16_t frames) {
    _INPUTDATA in = no_input();
    in.buttons[button].frames_held = frames;
    return in;
}

class Free_rules_test : public ::testing::Test {
protected:
    Ui_scene ui;

    void SetUp() override {
        ui->menu_cursor = 0;
        ui->cursor_x = ui->cursor_y = 0;  // on no box
        ui->free_rule_machines.fill(0x0F);  // a roster with every machine and variant
    }

    Free_rule_view view() { return read_free_rule(ui->free_rule); }
    void store(const std::function<void(Free_rule_view&)>& change) {
        Free_rule_view v = view();
        change(v);
        write_free_rule(v, ui->free_rule);
    }
    void update(const _INPUTDATA& in) { free_rules_update(*ui, in, CX, CY); }
    // The row selected with keys and one press of left or right.
    void key_step(int row, int button) {
        ui->menu_item = static_cast<int8_t>(row);
        ui->menu_side = RULE_SIDE_KEYS;
        update(with_button(button, 1));
    }
};

// A row's field in the unpacked rules, for the table below.
struct Field {
    const char* name;
    int page, row;
    int32_t lo, hi;
    std::function<int32_t&(Free_rule_view&, _PLAYERSLOT&)> ref32;
    std::function<uint8_t&(Free_rule_view&, _PLAYERSLOT&)> ref8;
};

TEST_F(Free_rules_test, EachRowStopsAtBothEndsOfItsRange) {
    using V = Free_rule_view;
    using S = _PLAYERSLOT;
    const Field fields[] = {
        {"game_type", 0, 0, 0, 3, [](V& v, S&) -> int32_t& { return v.rule.game_type; }, nullptr},
        {"participants", 0, 1, 1, 8, nullptr, [](V& v, S&) -> uint8_t& { return v.rule.game_player_num; }},
        {"time", 0, 2, 0, 9999, [](V& v, S&) -> int32_t& { return v.rule.game_time; }, nullptr},
        {"win", 0, 3, 1, 255, [](V& v, S&) -> int32_t& { return v.rule.game_win; }, nullptr},  // a match's goal is a byte
        {"hp", 0, 4, 1, 999, [](V& v, S&) -> int32_t& { return v.rule.game_hp; }, nullptr},
        {"dash", 0, 5, 1, 999, [](V& v, S&) -> int32_t& { return v.rule.game_dash; }, nullptr},
        {"shot", 0, 6, 1, 999, [](V& v, S&) -> int32_t& { return v.rule.game_shot; }, nullptr},
        {"bgm", 0, 7, 1, 13, [](V& v, S&) -> int32_t& { return v.rule.game_bgm; }, nullptr},
        {"map", 0, 8, 0, 32, nullptr, [](V& v, S&) -> uint8_t& { return v.map; }},
        {"item interval", 1, 4, 1, 255, nullptr, [](V& v, S&) -> uint8_t& { return v.item_interval; }},
        {"machine", 3, 0, 0, 6, [](V&, S& s) -> int32_t& { return s.character; }, nullptr},
        {"type", 3, 1, 0, 3, [](V&, S& s) -> int32_t& { return s.type; }, nullptr},
        {"colour", 3, 2, 0, 4, [](V&, S& s) -> int32_t& { return s.colour; }, nullptr},
        {"level", 3, 3, 0, 10, [](V&, S& s) -> int32_t& { return s.slot; }, nullptr},
        {"team", 3, 4, 0, 1, nullptr, [](V&, S& s) -> uint8_t& { return s.team; }},
    };
    struct Move {
        int32_t from_offset;  // from lo (>= 0) or from hi (< 0: hi + 1 + offset)
        int button;
        int32_t to_offset;
    };
    const Move moves[] = {
        {0, BUTTON_LEFT, 0},    // lo stays lo
        {0, BUTTON_RIGHT, 1},   // lo + 1
        {-1, BUTTON_RIGHT, -1}, // hi stays hi
        {-1, BUTTON_LEFT, -2},  // hi - 1
        {-2, BUTTON_RIGHT, -1}, // up to hi
    };
    for (const Field& f : fields) {
        for (const Move& m : moves) {
            const auto value_at = [&](int32_t offset) { return offset >= 0 ? f.lo + offset : f.hi + 1 + offset; };
            ui->menu_cursor = static_cast<int8_t>(f.page);
            Free_rule_view v = view();
            v.rule.game_type = 0;  // a team rule: the slot editor has its team row
            _PLAYERSLOT& slot = ui->slot_edit;
            if (f.ref32) f.ref32(v, slot) = value_at(m.from_offset);
            else f.ref8(v, slot) = static_cast<uint8_t>(value_at(m.from_offset));
            write_free_rule(v, ui->free_rule);
            ui.sounds.ui.clear();
            key_step(f.row, m.button);
            v = view();
            const int32_t now = f.ref32 ? f.ref32(v, slot) : f.ref8(v, slot);
            EXPECT_EQ(now, value_at(m.to_offset)) << f.name << " from " << value_at(m.from_offset);
            EXPECT_EQ(ui.sounds.ui, (std::vector<int32_t>{1})) << f.name;
            EXPECT_EQ(ui->menu_cursor, f.page) << "values never change the page";
        }
    }
}

TEST_F(Free_rules_test, FlagRowsTurnTheirOwnBitOnAndOff) {
    struct Case {
        int row;
        bool in_game_flg;
        uint32_t bit;
    };
    const Case cases[] = {{0, true, 0x80}, {1, true, 0x800}, {2, false, 0x04}, {3, false, 0x01}};
    ui->menu_cursor = 1;
    for (const Case& c : cases) {
        store([](Free_rule_view& v) {
            v.rule.game_flg = 0x10;  // a bit no row shows
            v.item_flags = 0x20;
        });
        key_step(c.row, BUTTON_RIGHT);
        Free_rule_view v = view();
        EXPECT_EQ(v.rule.game_flg, static_cast<int32_t>(0x10 | (c.in_game_flg ? c.bit : 0))) << c.row;
        EXPECT_EQ(v.item_flags, 0x20 | (c.in_game_flg ? 0 : c.bit)) << c.row;
        key_step(c.row, BUTTON_RIGHT);
        EXPECT_EQ(view().rule.game_flg, static_cast<int32_t>(0x10 | (c.in_game_flg ? c.bit : 0))) << "stays on";
        key_step(c.row, BUTTON_LEFT);
        v = view();
        EXPECT_EQ(v.rule.game_flg, 0x10) << c.row;
        EXPECT_EQ(v.item_flags, 0x20) << c.row;
    }
}

TEST_F(Free_rules_test, HeldButtonsRepeatOnlyOnRepeatingRowsFromTheEleventhFrame) {
    store([](Free_rule_view& v) {
        v.rule.game_time = 100;
        v.rule.game_type = 0;
    });
    ui->menu_item = 2;
    ui->menu_side = RULE_SIDE_KEYS;
    for (int16_t f = 1; f <= 13; ++f) update(with_button(BUTTON_RIGHT, f));
    EXPECT_EQ(view().rule.game_time, 104) << "frames 1, 11, 12 and 13";
    ui->menu_item = 0;
    for (int16_t f = 1; f <= 13; ++f) update(with_button(BUTTON_RIGHT, f));
    EXPECT_EQ(view().rule.game_type, 1) << "the rule type does not repeat";
    // Held decide on an arrow repeats the same way.
    ui->menu_item = 2;
    ui->menu_side = RULE_SIDE_LEFT;
    for (int16_t f = 1; f <= 12; ++f) update(with_button(BUTTON_OK, f));
    EXPECT_EQ(view().rule.game_time, 101);
}

TEST_F(Free_rules_test, ThePointerOnAnArrowSelectsItAndDecideStepsTheValue) {
    store([](Free_rule_view& v) { v.rule.game_time = 50; });
    // Row 2's left arrow: x 192..208, y 208..224 (strict).
    ui.point(200, 216);
    update(decide());
    EXPECT_EQ(ui->menu_item, 2);
    EXPECT_EQ(ui->menu_side, RULE_SIDE_LEFT);
    EXPECT_EQ(view().rule.game_time, 49);
    // Its right arrow: x 416..432.
    ui.point(424, 216);
    update(decide());
    EXPECT_EQ(ui->menu_side, RULE_SIDE_RIGHT);
    EXPECT_EQ(view().rule.game_time, 50);
    // On the box's edge nothing is selected.
    ui->menu_item = 5;
    ui.point(208, 216);
    update(no_input());
    EXPECT_EQ(ui->menu_item, 5);
    // Page 1's rows are 64 apart: row 1's right arrow at y 240..256.
    ui->menu_cursor = 1;
    ui.point(424, 248);
    update(decide());
    EXPECT_EQ(ui->menu_item, 1);
    EXPECT_NE(view().rule.game_flg & GAME_FLG_OWN_GOAL, 0);
}

TEST_F(Free_rules_test, KeysWalkTheRowsThenOkAndBack) {
    struct Case {
        int page;
        int from;
        uint8_t dir;
        int to;
    };
    const Case cases[] = {
        {0, 0, INPUT_DIR_DOWN, 1}, {0, 8, INPUT_DIR_DOWN, 16}, {0, 16, INPUT_DIR_DOWN, 17}, {0, 17, INPUT_DIR_DOWN, 0},
        {0, 0, INPUT_DIR_UP, 17},  {0, 17, INPUT_DIR_UP, 16},  {0, 16, INPUT_DIR_UP, 8},    {1, 4, INPUT_DIR_DOWN, 16},
        {1, 16, INPUT_DIR_UP, 4},  {3, 4, INPUT_DIR_DOWN, 16},
    };
    for (const Case& c : cases) {
        ui->menu_cursor = static_cast<int8_t>(c.page);
        ui->menu_item = static_cast<int8_t>(c.from);
        ui->menu_side = RULE_SIDE_LEFT;
        ui->direction_hold = 1;
        ui.point(0, 0);
        update(direction(c.dir));
        EXPECT_EQ(ui->menu_item, c.to) << "page " << c.page << " from " << c.from;
        EXPECT_EQ(ui->menu_side, RULE_SIDE_KEYS);
    }
    // The pointer goes to the row's centre (off its arrows) or the button's.
    ui.point(0, 0);
    ui->menu_cursor = 0;
    ui->menu_item = 1;
    ui->direction_hold = 1;
    update(direction(INPUT_DIR_DOWN));
    EXPECT_EQ(ui->cursor_x, 312);
    EXPECT_EQ(ui->cursor_y, 216);
    ui->menu_item = 8;
    ui->direction_hold = 1;
    update(direction(INPUT_DIR_DOWN));
    EXPECT_EQ(ui->cursor_x, 624);  // OK: x 544..704 (moved 64 left to stay on the screen)
    EXPECT_EQ(ui->cursor_y, 236);
    // A held direction moves once.
    ui->direction_hold = 2;
    update(direction(INPUT_DIR_DOWN));
    EXPECT_EQ(ui->menu_item, 16);
}

TEST_F(Free_rules_test, FreeForAllSlotEditorHasNoTeamRow) {
    store([](Free_rule_view& v) { v.rule.game_type = 1; });
    ui->menu_cursor = 3;
    ui->menu_item = 3;
    ui->direction_hold = 1;
    update(direction(INPUT_DIR_DOWN));
    EXPECT_EQ(ui->menu_item, 16);
}

TEST_F(Free_rules_test, MachineRangeFollowsTheProgressBits) {
    struct Case {
        uint32_t flags;
        int32_t k;
    };
    const Case cases[] = {{0, 6}, {0x1000, 7}, {0x2000, 8}, {0x3000, 8}, {0x4000, 9}, {0x7000, 9}};
    ui->menu_cursor = 3;
    for (const Case& c : cases) {
        ui->save_records.save_flags = c.flags;
        ui->slot_edit.character = 20;  // a save file's stray value comes back into range
        key_step(0, BUTTON_RIGHT);
        EXPECT_EQ(ui->slot_edit.character, c.k) << std::hex << c.flags;
    }
}

// Rosters of several sizes: the slot editor's machine row reaches exactly the menu
// indices below k whose machine the roster can build, and k (random) while any can;
// its type row the machine's loaded variants A to C and random; the build's random
// draws give only what can be built.
TEST_F(Free_rules_test, TheSlotEditorOffersAndDrawsOnlyMachinesTheRosterCanBuild) {
    constexpr uint8_t AB = 0x03, A = 0x01, B = 0x02, D = 0x08;
    struct Roster {
        const char* what;
        Machine_variants loaded;   // by machine id
    };
    const Roster rosters[] = {
        {"none", {}},
        {"machine 0, variant A", {A}},
        {"the four starter machines", {AB, AB, AB, AB}},
        {"starter machines and machine 8 (menu index 5)", {AB, AB, AB, AB, 0, 0, 0, 0, B}},
        {"every machine but 4, machine 5 only variant D", {AB, AB, AB, AB, 0, D, AB, AB, AB}},
        {"every machine", {AB, AB, AB, AB, AB, AB, AB, AB, AB}},
    };
    const uint32_t progress[] = {0, 0x1000, 0x4000};   // k = 6, 7, 9
    Seeded_random seeded(7);
    Simulation_random_scope random_scope(seeded);
    ui->menu_cursor = 3;
    for (const Roster& r : rosters) {
        for (uint32_t flags : progress) {
            ui->save_records.save_flags = flags;
            ui->free_rule_machines = r.loaded;
            const int32_t k = free_rule_machine_count(flags);
            SCOPED_TRACE(std::string(r.what) + ", k " + std::to_string(k));
            std::set<int32_t> buildable;   // menu indices
            for (int32_t c = 0; c < k; ++c)
                if (r.loaded[static_cast<size_t>(machine_of_menu_index(c))] & 0x07) buildable.insert(c);
            std::set<int32_t> expected = buildable;
            if (!buildable.empty()) expected.insert(k);

            // Right to the end of the row and back to its start.
            std::set<int32_t> reached;
            ui->slot_edit.character = 0;
            ui->slot_edit.type = 0;
            for (int i = 0; i < 12; ++i) {
                key_step(0, BUTTON_RIGHT);
                if (ui->slot_edit.character != 0 || buildable.count(0)) reached.insert(ui->slot_edit.character);
            }
            for (int i = 0; i < 12; ++i) {
                key_step(0, BUTTON_LEFT);
                if (ui->slot_edit.character != 0 || buildable.count(0)) reached.insert(ui->slot_edit.character);
            }
            EXPECT_EQ(reached, expected);

            for (int32_t c : buildable) {
                // The type row of a machine: its variants A to C, then random.
                const uint8_t variants = r.loaded[static_cast<size_t>(machine_of_menu_index(c))];
                std::set<int32_t> types;
                ui->slot_edit.character = c;
                ui->slot_edit.type = 3;
                for (int button : {BUTTON_LEFT, BUTTON_LEFT, BUTTON_LEFT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT}) {
                    key_step(1, button);
                    types.insert(ui->slot_edit.type);
                }
                std::set<int32_t> expected_types{3};
                for (int32_t t = 0; t < 3; ++t)
                    if ((variants >> t) & 1) expected_types.insert(t);
                EXPECT_EQ(types, expected_types) << "menu index " << c;
            }

            // The build's draws for a random machine of any type and of type A.
            for (int i = 0; i < 60; ++i) {
                const int32_t machine = free_rule_draw_machine(k, 3, r.loaded);
                if (buildable.empty()) {
                    EXPECT_EQ(machine, -1);
                    break;
                }
                ASSERT_GE(machine, 0);
                EXPECT_NE(r.loaded[static_cast<size_t>(machine)] & 0x07, 0) << machine;
                const int32_t type = free_rule_draw_type(machine, r.loaded);
                ASSERT_GE(type, 0);
                EXPECT_TRUE((r.loaded[static_cast<size_t>(machine)] >> type) & 1) << machine << " " << type;
                const int32_t with_a = free_rule_draw_machine(k, 0, r.loaded);
                if (with_a >= 0) {
                    EXPECT_TRUE(r.loaded[static_cast<size_t>(with_a)] & A) << with_a;
                }
            }
        }
    }
}

TEST_F(Free_rules_test, AMachineWithoutTheSlotsTypeTakesItsFirstVariant) {
    ui->menu_cursor = 3;
    ui->free_rule_machines = {0x03, 0x02, 0, 0, 0, 0, 0, 0, 0};   // machine 1 has only TypeB
    ui->slot_edit.character = 0;
    ui->slot_edit.type = 0;
    key_step(0, BUTTON_RIGHT);
    EXPECT_EQ(ui->slot_edit.character, 1);
    EXPECT_EQ(ui->slot_edit.type, 1);
    key_step(0, BUTTON_RIGHT);
    EXPECT_EQ(ui->slot_edit.character, 6) << "random, whose types are every machine's";
    EXPECT_EQ(ui->slot_edit.type, 1);
    ui->slot_edit.type = 3;
    key_step(0, BUTTON_LEFT);
    EXPECT_EQ(ui->slot_edit.type, 3) << "random stays random";
}

TEST_F(Free_rules_test, ParticipantsPageSelectsByPointerAndKeys) {
    store([](Free_rule_view& v) { v.rule.game_player_num = 8; });
    ui->menu_cursor = 2;
    ui->menu_item = 3;
    ui->menu_page = 3;
    update(no_input());
    EXPECT_EQ(ui->menu_item, -1) << "each update starts with nothing selected";
    EXPECT_EQ(ui->menu_page, -1);
    // The last row (7): x 58..186, y 480..496; down goes to OK.
    ui.point(100, 488);
    ui->direction_hold = 1;
    update(direction(INPUT_DIR_DOWN));
    EXPECT_EQ(ui->menu_item, 16);
    EXPECT_EQ(ui->cursor_x, 624);  // OK: x 544..704 (moved 64 left to stay on the screen)
    EXPECT_EQ(ui->cursor_y, 236);
    // Up from OK: the last row, with the pointer on (cx - 278, cy - 148 + 48i).
    ui->direction_hold = 1;
    update(direction(INPUT_DIR_UP));
    EXPECT_EQ(ui->menu_item, 7);
    EXPECT_EQ(ui->cursor_x, 122);
    EXPECT_EQ(ui->cursor_y, 488);
    // With two participants only rows 0 and 1 exist.
    store([](Free_rule_view& v) { v.rule.game_player_num = 2; });
    update(no_input());
    EXPECT_EQ(ui->menu_item, -1);
    ui.point(100, 200);  // row 1: y 192..208
    update(no_input());
    EXPECT_EQ(ui->menu_item, 1);
}

TEST_F(Free_rules_test, SlotEditorStoresIntoTheSlotItCameFrom) {
    store([](Free_rule_view& v) {
        v.rule.game_player_num = 4;
        v.rule.slots[2].character = 1;
    });
    ui->menu_cursor = 2;
    ui.point(100, 248);  // row 2: y 240..256
    update(decide());
    ASSERT_EQ(ui->menu_cursor, 3);
    EXPECT_EQ(ui->menu_page, 2);
    EXPECT_EQ(ui->slot_edit.character, 1);
    // The machine up to k (6, shown as random) is stored as the random machine 9.
    ui.point(0, 0);
    for (int i = 0; i < 6; ++i) key_step(0, BUTTON_RIGHT);
    EXPECT_EQ(ui->slot_edit.character, 6);
    ui.point(700, 250);
    ui->menu_item = 16;
    update(decide());
    EXPECT_EQ(ui->menu_cursor, 2);
    EXPECT_EQ(view().rule.slots[2].character, CHARACTER_RANDOM);

    // Back returns without storing.
    ui->menu_cursor = 3;
    ui->menu_page = 2;
    ui->slot_edit.character = 3;
    ui.point(700, 0);
    ui->menu_item = 17;
    update(decide());
    EXPECT_EQ(ui->menu_cursor, 2);
    EXPECT_EQ(view().rule.slots[2].character, CHARACTER_RANDOM);

    // A slot index outside the eight slots stores nothing.
    const std::array<uint8_t, SAVE_BLOCK2_SIZE> before = ui->free_rule;
    ui->menu_cursor = 3;
    ui->menu_page = 9;
    ui->menu_item = 16;
    update(decide());
    EXPECT_EQ(ui->menu_cursor, 2);
    EXPECT_EQ(ui->free_rule, before);
}

TEST_F(Free_rules_test, OkAndBackWalkThePages) {
    struct Case {
        int page, item, to;
    };
    const Case cases[] = {{0, 16, 1}, {1, 16, 2}, {1, 17, 0}, {2, 17, 1}};
    for (const Case& c : cases) {
        ui->menu_cursor = static_cast<int8_t>(c.page);
        ui->menu_item = static_cast<int8_t>(c.item);
        // The pointer on the button keeps it selected (page 2 selects by pointer only).
        ui.point(700, c.item == 16 ? 236 : 300);
        update(decide());
        EXPECT_EQ(ui->menu_cursor, c.to) << c.page << " " << c.item;
        EXPECT_EQ(ui->state, SCENE_BOOT) << "no transition";
    }
}

TEST_F(Free_rules_test, MapNumberEqualToTheMapCountClearsThePreview) {
    ui->map_count = 2;
    store([](Free_rule_view& v) { v.map = 1; });
    ui->map_preview_loaded = 1;
    key_step(8, BUTTON_RIGHT);
    EXPECT_EQ(view().map, 2);
    EXPECT_EQ(ui->map_preview_loaded, 0);
    key_step(8, BUTTON_RIGHT);
    EXPECT_EQ(view().map, 2) << "random is the last value";
}

TEST(FreeRuleBlock, SaveFileValuesAreClampedToTheSlotsAndMaps) {
    struct Case {
        uint8_t players, map;
        int32_t map_count;
        uint8_t want_players, want_map;
        bool changed;
    };
    const Case cases[] = {
        {4, 1, 2, 4, 1, false}, {8, 2, 2, 8, 2, false}, {0, 0, 2, 1, 0, true},
        {9, 0, 2, 8, 0, true},  {255, 3, 2, 8, 2, true}, {2, 40, 32, 2, 32, true},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, SAVE_BLOCK2_SIZE> block{};
        block[600] = c.players;
        block[632] = c.map;
        block[633] = 0x5A;  // a byte past the settings stays as it is
        EXPECT_EQ(clamp_free_rule(block, c.map_count), c.changed);
        EXPECT_EQ(block[600], c.want_players);
        EXPECT_EQ(block[632], c.want_map);
        EXPECT_EQ(block[633], 0x5A);
    }
}

TEST(FreeRuleBlock, ReadAndWriteKeepTheBlockLayout) {
    std::array<uint8_t, SAVE_BLOCK2_SIZE> block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    const std::array<uint8_t, SAVE_BLOCK2_SIZE> original = block;
    Free_rule_view v = read_free_rule(block);
    EXPECT_EQ(v.rule.game_player_num, static_cast<uint8_t>(600 * 7));
    EXPECT_EQ(v.item_interval, static_cast<uint8_t>(630 * 7));
    EXPECT_EQ(v.item_flags, static_cast<uint8_t>(631 * 7));
    EXPECT_EQ(v.map, static_cast<uint8_t>(632 * 7));
    write_free_rule(v, block);
    EXPECT_EQ(block, original);
    v.rule.game_time = 0x01020304;
    v.map = 9;
    write_free_rule(v, block);
    EXPECT_EQ(block[4], 0x04);
    EXPECT_EQ(block[7], 0x01);
    EXPECT_EQ(block[632], 9);
}

} // namespace
