// The lobby's rule panel: each row kind stepped by the arrows and by the keys (once
// per press, or on the press and then every frame from the 11th held frame), the
// ranges, the music cycle, the flags, the machines, the installed maps, the page
// buttons with their results, and where the keys put the pointer.
#include "client/screens/lobby_rule_panel.h"
#include "client/screens/rule_editing.h"
#include "game/records/game_type.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The panel centred at (400, 300): the page's corner is (32, 64).
constexpr int32_t X = 400, Y = 300;

// Pointer positions inside the boxes (all strict).
struct Point {
    int32_t x, y;
};
// A row's arrow: pages 1 and 4 have rows 32 apart whose arrows span y 144..160 for
// row 0; pages 2 and 3 rows 64 apart from y 176..192. The left arrow spans x
// 192..208 (page 4: 224..240), the right one 416..432.
Point arrow_at(int page, int row, int side) {
    const bool two_line = page == 2 || page == 3;
    const int32_t y = two_line ? 184 + 64 * row : 152 + 32 * row;
    if (side == RULE_SIDE_RIGHT) return {424, y};
    return {page == 4 ? 232 : 200, y};
}
// The page buttons' boxes, cx + 208 .. cx + 368 moved 64 left with their 256-pixel
// images to stay on the 800-pixel screen.
constexpr Point OK_BUTTON{624, 236};    // x 544..704, y 204..268
constexpr Point BACK_BUTTON{624, 300};  // x 544..704, y 268..332
constexpr Point NOWHERE{300, 520};

_INPUTDATA holding(int button, int16_t frames) {
    _INPUTDATA in = no_input();
    in.buttons[button].frames_held = frames;
    return in;
}

enum class Via { left_arrow, right_arrow, left_key, right_key };

class Lobby_rule_panel_test : public ::testing::Test {
protected:
    Ui_scene ui;
    _GAMERULE rule{};
    std::vector<int> results;

    void SetUp() override {
        rule.set_defaults();
        ui->menu_cursor = 1;
        ui->menu_item = -1;
        ui->menu_side = RULE_SIDE_KEYS;
        ui.point(NOWHERE.x, NOWHERE.y);
    }
    int update(const _INPUTDATA& in) {
        const int r = lobby_rule_panel_update(*ui, in, rule, X, Y);
        results.push_back(r);
        return r;
    }
    // Holds one control on a row for `frames` frames (held counts 1..frames).
    void hold(int page, int row, Via via, int16_t frames) {
        ui->menu_cursor = static_cast<int8_t>(page);
        const bool arrow = via == Via::left_arrow || via == Via::right_arrow;
        if (arrow) {
            const Point p = arrow_at(page, row, via == Via::left_arrow ? RULE_SIDE_LEFT : RULE_SIDE_RIGHT);
            ui.point(p.x, p.y);
        } else {
            ui.point(NOWHERE.x, NOWHERE.y);
            ui->menu_item = static_cast<int8_t>(row);
            ui->menu_side = RULE_SIDE_KEYS;
        }
        const int button = arrow ? BUTTON_OK : via == Via::left_key ? BUTTON_LEFT : BUTTON_RIGHT;
        for (int16_t f = 1; f <= frames; ++f) ASSERT_EQ(update(holding(button, f)), RULE_PANEL_EDITING);
        EXPECT_EQ(ui->menu_item, row);
        EXPECT_EQ(ui->menu_side, arrow ? (via == Via::left_arrow ? RULE_SIDE_LEFT : RULE_SIDE_RIGHT) : RULE_SIDE_KEYS);
    }
};

const char* via_name(Via v) {
    switch (v) {
    case Via::left_arrow: return "left arrow";
    case Via::right_arrow: return "right arrow";
    case Via::left_key: return "left key";
    case Via::right_key: return "right key";
    }
    return "";
}

TEST_F(Lobby_rule_panel_test, NumberRowsStepOncePerPressOrRepeatFromTheEleventhFrameWithinTheirRange) {
    struct Case {
        const char* name;
        int page, row;
        std::function<int32_t&(_GAMERULE&)> field32;
        std::function<uint8_t&(_GAMERULE&)> field8;
        std::function<uint16_t&(_GAMERULE&)> field16;
        int32_t from;
        Via via;
        int16_t frames;
        int32_t to;
    };
    auto type = [](_GAMERULE& r) -> int32_t& { return r.game_type; };
    auto players = [](_GAMERULE& r) -> uint8_t& { return r.game_player_num; };
    auto time = [](_GAMERULE& r) -> int32_t& { return r.game_time; };
    auto win = [](_GAMERULE& r) -> int32_t& { return r.game_win; };
    auto hp = [](_GAMERULE& r) -> int32_t& { return r.game_hp; };
    auto dash = [](_GAMERULE& r) -> int32_t& { return r.game_dash; };
    auto shot = [](_GAMERULE& r) -> int32_t& { return r.game_shot; };
    auto item_time = [](_GAMERULE& r) -> uint16_t& { return r.item_time; };
    auto cpulv = [](_GAMERULE& r) -> int32_t& { return r.game_cpulv; };
    auto key_rate = [](_GAMERULE& r) -> uint8_t& { return r.key_rate; };
    const Case cases[] = {
        // Press items: one step however long the control is held.
        {"type", 1, 0, type, {}, {}, 1, Via::right_key, 13, 2},
        {"type", 1, 0, type, {}, {}, 1, Via::right_arrow, 13, 2},
        {"type at the last rule type", 1, 0, type, {}, {}, GAME_TYPE_RULE_LAST, Via::right_arrow, 1, GAME_TYPE_RULE_LAST},
        {"type at 0", 1, 0, type, {}, {}, 0, Via::left_key, 1, 0},
        {"players", 1, 1, {}, players, {}, 4, Via::right_key, 12, 5},
        {"players at 1", 1, 1, {}, players, {}, 1, Via::left_arrow, 1, 1},
        {"players at 8", 1, 1, {}, players, {}, 8, Via::right_key, 1, 8},
        // Repeat items: the press frame, then frames 11, 12, 13.
        {"time", 1, 2, time, {}, {}, 100, Via::right_key, 13, 104},
        {"time", 1, 2, time, {}, {}, 100, Via::right_arrow, 13, 104},
        {"time", 1, 2, time, {}, {}, 100, Via::left_arrow, 10, 99},
        {"time near 9999", 1, 2, time, {}, {}, 9998, Via::right_arrow, 15, 9999},
        {"time near 9999", 1, 2, time, {}, {}, 9998, Via::right_key, 15, 9999},
        {"time near 0", 1, 2, time, {}, {}, 1, Via::left_key, 12, 0},
        // The goal stops where a match can hold it (the room's server refuses more).
        {"win at 255", 1, 3, win, {}, {}, 255, Via::right_arrow, 1, 255},
        {"win near 255", 1, 3, win, {}, {}, 253, Via::right_key, 13, 255},
        {"win received above", 1, 3, win, {}, {}, 999, Via::left_key, 1, 255},
        {"win at 1", 1, 3, win, {}, {}, 1, Via::left_key, 1, 1},
        {"hp", 1, 4, hp, {}, {}, 1, Via::left_arrow, 1, 1},
        {"hp", 1, 4, hp, {}, {}, 998, Via::right_key, 12, 999},
        {"dash", 1, 5, dash, {}, {}, 500, Via::left_arrow, 11, 498},
        {"shot", 1, 6, shot, {}, {}, 2, Via::left_key, 1, 1},
        // The item interval stops at 255 with the arrows, 999 with the keys.
        {"item time", 2, 4, {}, {}, item_time, 254, Via::right_arrow, 13, 255},
        {"item time", 2, 4, {}, {}, item_time, 254, Via::right_key, 13, 258},
        {"item time", 2, 4, {}, {}, item_time, 998, Via::right_key, 12, 999},
        {"item time at 1", 2, 4, {}, {}, item_time, 1, Via::left_arrow, 1, 1},
        {"item time above the arrows", 2, 4, {}, {}, item_time, 300, Via::right_arrow, 1, 300},
        {"item time above the arrows", 2, 4, {}, {}, item_time, 300, Via::left_arrow, 1, 255},
        {"cpu level", 3, 3, cpulv, {}, {}, 5, Via::right_key, 12, 8},
        {"cpu level at 10", 3, 3, cpulv, {}, {}, 10, Via::right_arrow, 1, 10},
        {"cpu level at 1", 3, 3, cpulv, {}, {}, 1, Via::left_key, 1, 1},
        {"key rate at 0", 3, 4, {}, key_rate, {}, 0, Via::left_arrow, 1, 0},
        {"key rate at 10", 3, 4, {}, key_rate, {}, 10, Via::right_key, 11, 10},
        {"key rate", 3, 4, {}, key_rate, {}, 3, Via::left_key, 1, 2},
        // A rule received out of range: a step toward the range brings it back in,
        // a step away leaves it.
        {"time received above", 1, 2, time, {}, {}, 20000, Via::left_key, 1, 9999},
        {"time received above", 1, 2, time, {}, {}, 20000, Via::right_arrow, 1, 20000},
        {"type received above", 1, 0, type, {}, {}, 7, Via::left_arrow, 1, 3},
        {"players received above", 1, 1, {}, players, {}, 200, Via::left_key, 1, 8},
        {"win received below", 1, 3, win, {}, {}, -5, Via::right_key, 1, 1},
        {"cpu level received as 0", 3, 3, cpulv, {}, {}, 0, Via::right_arrow, 1, 1},
    };
    for (const Case& c : cases) {
        rule.set_defaults();
        const int32_t before_flags = rule.game_flg;
        if (c.field32) c.field32(rule) = c.from;
        else if (c.field8) c.field8(rule) = static_cast<uint8_t>(c.from);
        else c.field16(rule) = static_cast<uint16_t>(c.from);
        ui.sounds.ui.clear();
        hold(c.page, c.row, c.via, c.frames);
        const int32_t now = c.field32 ? c.field32(rule) : c.field8 ? c.field8(rule) : c.field16(rule);
        EXPECT_EQ(now, c.to) << c.name << " from " << c.from << " by " << via_name(c.via) << " for " << c.frames;
        EXPECT_EQ(rule.game_flg, before_flags) << c.name;
        EXPECT_EQ(ui.sounds.ui, std::vector<int32_t>{1}) << c.name << ": one sound, on the press";
        EXPECT_EQ(ui->menu_cursor, c.page) << "values never change the page";
    }
}

TEST_F(Lobby_rule_panel_test, MusicWalksItsFourModesAndLeavesOtherTracks) {
    struct Case {
        int32_t from;
        Via via;
        int16_t frames;
        int32_t to;
    };
    const Case cases[] = {
        {0, Via::left_arrow, 1, 1},   {1, Via::left_key, 1, 13},     {13, Via::left_arrow, 1, 32},
        {32, Via::left_key, 1, 0},    {0, Via::right_arrow, 1, 32},  {32, Via::right_key, 1, 13},
        {13, Via::right_arrow, 1, 1}, {1, Via::right_key, 1, 0},     {5, Via::left_arrow, 1, 5},
        {5, Via::right_key, 12, 5},   {33, Via::left_key, 1, 33},
        // Held: the press and frames 11 and 12 (0 -> 1 -> 13 -> 32).
        {0, Via::left_arrow, 12, 32}, {0, Via::right_key, 12, 1},
    };
    for (const Case& c : cases) {
        rule.game_bgm = c.from;
        hold(1, 7, c.via, c.frames);
        EXPECT_EQ(rule.game_bgm, c.to) << c.from << " by " << via_name(c.via) << " for " << c.frames;
    }
}

TEST_F(Lobby_rule_panel_test, FlagRowsFlipTheirOwnBitOncePerPress) {
    struct Case {
        int page, row;
        bool in_game_flg;
        uint32_t bit;
    };
    const Case cases[] = {
        {2, 0, true, 0x80},     {2, 1, true, 0x800},    {2, 2, false, 0x04},    {2, 3, false, 0x01},
        {3, 0, true, 0x1000},   {3, 1, true, 0x2000},   {3, 2, true, 0x4000},   {3, 5, true, 0x8000},
    };
    for (const Case& c : cases) {
        for (Via via : {Via::left_arrow, Via::right_arrow, Via::left_key, Via::right_key}) {
            rule.game_flg = 0x10;  // a bit no row shows
            rule.item_flg = 0x20;
            hold(c.page, c.row, via, 13);  // held long: flips once
            EXPECT_EQ(rule.game_flg, static_cast<int32_t>(0x10 | (c.in_game_flg ? c.bit : 0)))
                << c.page << "/" << c.row << " " << via_name(via);
            EXPECT_EQ(rule.item_flg, 0x20 | (c.in_game_flg ? 0 : c.bit)) << c.page << "/" << c.row;
            hold(c.page, c.row, via, 1);
            EXPECT_EQ(rule.game_flg, 0x10) << "flipped back";
            EXPECT_EQ(rule.item_flg, 0x20);
        }
    }
}

TEST_F(Lobby_rule_panel_test, MachineRowsFlipTheirByteHeldArrowsRepeatHeldKeysDoNot) {
    for (uint8_t& b : rule.game_usechara) b = 1;
    hold(4, 5, Via::right_key, 13);
    EXPECT_EQ(rule.game_usechara[5], 0) << "keys: once";
    hold(4, 5, Via::left_arrow, 12);
    EXPECT_EQ(rule.game_usechara[5], 1) << "arrow: frames 1, 11 and 12";
    rule.game_usechara[8] = 2;  // not 1: counts as off
    hold(4, 8, Via::right_arrow, 1);
    EXPECT_EQ(rule.game_usechara[8], 1);
    hold(4, 0, Via::left_key, 1);
    EXPECT_EQ(rule.game_usechara[0], 0);
    const uint8_t want[SELECTABLE_MACHINES] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(std::vector<uint8_t>(rule.game_usechara, rule.game_usechara + 10),
              std::vector<uint8_t>(want, want + 10));
}

TEST_F(Lobby_rule_panel_test, ADecideAwayFromTheArrowsChangesNothing) {
    rule.game_time = 50;
    hold(1, 2, Via::right_arrow, 1);
    EXPECT_EQ(rule.game_time, 51);
    // The pointer leaves the arrow: the row stays selected, but a click elsewhere
    // does not step it, neither on the press nor held.
    ui.point(NOWHERE.x, NOWHERE.y);
    for (int16_t f = 1; f <= 12; ++f) update(holding(BUTTON_OK, f));
    EXPECT_EQ(rule.game_time, 51);
    EXPECT_EQ(ui->menu_item, 2);
}

TEST_F(Lobby_rule_panel_test, KeysWalkRowsAndButtonsAndPutThePointerOnTheChoice) {
    struct Case {
        int page, from;
        uint8_t dir;
        int to;
        Point pointer;
    };
    // Row bands span x 58..432 (centre 245) on the row's arrow line.
    const Case cases[] = {
        {1, 2, INPUT_DIR_DOWN, 3, {245, 248}},  {1, 8, INPUT_DIR_DOWN, 16, OK_BUTTON},
        {1, 16, INPUT_DIR_DOWN, 17, BACK_BUTTON}, {1, 17, INPUT_DIR_DOWN, 0, {245, 152}},
        {1, 0, INPUT_DIR_UP, 17, BACK_BUTTON},  {1, 16, INPUT_DIR_UP, 8, {245, 408}},
        {2, 0, INPUT_DIR_DOWN, 1, {245, 248}},  {2, 16, INPUT_DIR_UP, 4, {245, 440}},
        {3, 4, INPUT_DIR_DOWN, 5, {245, 504}},  {3, 5, INPUT_DIR_DOWN, 16, OK_BUTTON},
        {4, 8, INPUT_DIR_DOWN, 16, OK_BUTTON},  {4, -1, INPUT_DIR_DOWN, 0, {245, 152}},
    };
    for (const Case& c : cases) {
        ui->menu_cursor = static_cast<int8_t>(c.page);
        ui->menu_item = static_cast<int8_t>(c.from);
        ui->menu_side = RULE_SIDE_LEFT;
        ui->direction_hold = 1;
        ui.point(NOWHERE.x, NOWHERE.y);
        ui.sounds.ui.clear();
        EXPECT_EQ(update(direction(c.dir)), RULE_PANEL_EDITING);
        EXPECT_EQ(ui->menu_item, c.to) << "page " << c.page << " from " << c.from;
        EXPECT_EQ(ui->menu_side, RULE_SIDE_KEYS);
        EXPECT_EQ(ui->cursor_x, c.pointer.x) << "page " << c.page << " from " << c.from;
        EXPECT_EQ(ui->cursor_y, c.pointer.y) << "page " << c.page << " from " << c.from;
        EXPECT_EQ(ui.sounds.ui, std::vector<int32_t>{0});
    }
    // A held direction moves once.
    ui->menu_cursor = 1;
    ui->menu_item = 0;
    ui->direction_hold = 2;
    update(direction(INPUT_DIR_DOWN));
    EXPECT_EQ(ui->menu_item, 0);
}

// The page buttons reached by the pointer and by the keys give the same pages and
// results.
TEST_F(Lobby_rule_panel_test, PageButtonsMoveOnGoBackCloseAndSendByPointerAndByKeys) {
    struct Case {
        int page;
        bool ok;
        int page_after, result;
    };
    const Case cases[] = {
        {1, true, 2, RULE_PANEL_EDITING},  {2, true, 3, RULE_PANEL_EDITING}, {3, true, 4, RULE_PANEL_EDITING},
        {4, true, 0, RULE_PANEL_SEND},     {1, false, 0, RULE_PANEL_CLOSED}, {2, false, 1, RULE_PANEL_EDITING},
        {3, false, 2, RULE_PANEL_EDITING}, {4, false, 3, RULE_PANEL_EDITING},
    };
    for (const Case& c : cases) {
        for (bool keys : {false, true}) {
            ui->menu_cursor = static_cast<int8_t>(c.page);
            if (keys) {
                // Up from the first row reaches back; up again reaches OK.
                ui->menu_item = 0;
                ui.point(NOWHERE.x, NOWHERE.y);
                ui->direction_hold = 1;
                update(direction(INPUT_DIR_UP));
                if (c.ok) update(direction(INPUT_DIR_UP));
                ui->direction_hold = 0;
            } else {
                const Point p = c.ok ? OK_BUTTON : BACK_BUTTON;
                ui.point(p.x, p.y);
            }
            EXPECT_EQ(update(no_input()), RULE_PANEL_EDITING);
            EXPECT_EQ(ui->menu_item, c.ok ? RULE_ITEM_OK : RULE_ITEM_BACK);
            EXPECT_EQ(update(decide()), c.result) << "page " << c.page << (keys ? " keys" : " pointer");
            EXPECT_EQ(ui->menu_cursor, c.page_after) << "page " << c.page << (keys ? " keys" : " pointer");
        }
    }
}

TEST_F(Lobby_rule_panel_test, ConfirmingTheLastPageSendsOnceAndClosesThePanel) {
    // Through every page by the OK button; the rule is sent once.
    ui.point(OK_BUTTON.x, OK_BUTTON.y);
    results.clear();
    for (int i = 0; i < 4; ++i) update(decide());
    update(no_input());
    update(decide());
    const std::vector<int> want = {RULE_PANEL_EDITING, RULE_PANEL_EDITING, RULE_PANEL_EDITING, RULE_PANEL_SEND,
                                   RULE_PANEL_CLOSED, RULE_PANEL_CLOSED};
    EXPECT_EQ(results, want);
    EXPECT_EQ(ui->menu_cursor, 0);
}

TEST_F(Lobby_rule_panel_test, TheScreensBackControlAndCancelGoBackAPage) {
    // The back control: x 548..768, y 540..604 around the panel's centre.
    struct Case {
        int page;
        Point pointer;
        _INPUTDATA input;
        int page_after, result;
    };
    const Case cases[] = {
        {3, {600, 570}, decide(), 2, RULE_PANEL_EDITING},
        {1, {600, 570}, decide(), 0, RULE_PANEL_CLOSED},
        {2, NOWHERE, cancel(), 1, RULE_PANEL_EDITING},
        {1, NOWHERE, cancel(), 0, RULE_PANEL_CLOSED},
        {4, NOWHERE, cancel(), 3, RULE_PANEL_EDITING},
        {2, {600, 570}, cancel(), 2, RULE_PANEL_EDITING},  // cancel on the control does nothing
        {2, NOWHERE, decide(), 2, RULE_PANEL_EDITING},      // decide away from it does nothing
    };
    for (const Case& c : cases) {
        ui->menu_cursor = static_cast<int8_t>(c.page);
        ui->menu_item = -1;
        ui.point(c.pointer.x, c.pointer.y);
        EXPECT_EQ(update(c.input), c.result) << "page " << c.page;
        EXPECT_EQ(ui->menu_cursor, c.page_after) << "page " << c.page;
    }
    // Back on the back button and cancel in the same frame go back one page only.
    ui->menu_cursor = 3;
    ui.point(BACK_BUTTON.x, BACK_BUTTON.y);
    _INPUTDATA both = decide();
    both.buttons[BUTTON_CANCEL].frames_held = 1;
    update(both);
    EXPECT_EQ(ui->menu_cursor, 2);
}

TEST_F(Lobby_rule_panel_test, ARowTheNewPageLacksIsDroppedAndAPageOutsideTheFourCloses) {
    ui->menu_cursor = 3;
    ui->menu_item = 5;  // page 3's last row; page 2 has five rows
    update(cancel());
    EXPECT_EQ(ui->menu_cursor, 2);
    EXPECT_EQ(ui->menu_item, -1);
    ui->menu_item = 4;
    update(cancel());
    EXPECT_EQ(ui->menu_item, 4) << "page 1 has that row";
    for (int8_t page : {int8_t{5}, int8_t{-1}}) {
        ui->menu_cursor = page;
        EXPECT_EQ(update(no_input()), RULE_PANEL_CLOSED);
        EXPECT_EQ(ui->menu_cursor, 0);
    }
}

// A folder holding maps 0, 1 and 3 (loose map files), as the working folder.
class Lobby_rule_panel_maps : public Lobby_rule_panel_test {
protected:
    std::filesystem::path folder_, cwd_;

    void SetUp() override {
        Lobby_rule_panel_test::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_panel_maps_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        for (int n : {0, 1, 3}) {
            char dir[32], file[32];
            std::snprintf(dir, sizeof dir, "map/map%02d_d", n);
            std::snprintf(file, sizeof file, "map%02d.mqo", n);
            std::filesystem::create_directories(folder_ / dir);
            std::ofstream(folder_ / dir / file) << "map";
        }
        cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        ui->map_count = 4;
    }
    void TearDown() override {
        std::filesystem::current_path(cwd_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void set_map(int32_t n) {
        rule.map_number = n;
        std::snprintf(rule.mapname, sizeof rule.mapname, "map%02d.mqo", n);
    }
};

TEST_F(Lobby_rule_panel_maps, TheMapRowStepsOverMissingMapsAndKeepsTheNameWithTheNumber) {
    struct Case {
        int32_t from;
        Via via;
        int16_t frames;
        int32_t to;
    };
    const Case cases[] = {
        {1, Via::right_arrow, 1, 3},  // 2 has no map file
        {3, Via::left_key, 1, 1},
        {3, Via::right_key, 1, 3},    // 4 (= map_count) has none either
        {0, Via::left_arrow, 1, 0},
        {0, Via::right_key, 12, 3},   // 0 -> 1 on the press, -> 3 on frame 11, stays on 12
        {2, Via::right_arrow, 1, 3},  // a map received without a file here
        {2, Via::left_arrow, 1, 1},
        {40, Via::left_key, 1, 3},    // beyond map_count: back to the last installed one
        {40, Via::right_key, 1, 40},
    };
    for (const Case& c : cases) {
        set_map(c.from);
        hold(1, 8, c.via, c.frames);
        EXPECT_EQ(rule.map_number, c.to) << c.from << " by " << via_name(c.via) << " for " << c.frames;
        char name[32];
        std::snprintf(name, sizeof name, "map%02d.mqo", c.to);
        EXPECT_STREQ(rule.mapname, name) << c.from;
    }
}

TEST_F(Lobby_rule_panel_maps, AMapChangeGivesBackTheOldPreviewAndIsLoadedOnlyWhenTheNewOneLoads) {
    // The maps here have no preview image (and the scene no device): the load fails.
    set_map(0);
    ui->map_preview.name = "map00.png";
    ui->map_preview_loaded = 1;
    hold(1, 8, Via::right_key, 1);
    EXPECT_EQ(rule.map_number, 1);
    EXPECT_EQ(ui->map_preview_loaded, 0);
    EXPECT_TRUE(ui->map_preview.name.empty()) << "the old preview is given back";
    // No change, no reload.
    ui->map_preview_loaded = 1;
    set_map(3);
    hold(1, 8, Via::right_key, 1);
    EXPECT_EQ(ui->map_preview_loaded, 1);
}

TEST(Map_files, AMapIsPresentOnlyWithItsMapFileAndANumberInRange) {
    EXPECT_FALSE(map_file_present(-1));
    EXPECT_FALSE(map_file_present(100));
    EXPECT_FALSE(map_file_present(57)) << "no such map in the test's folder";
}

}  // namespace
