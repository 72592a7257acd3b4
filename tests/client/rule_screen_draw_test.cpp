// The free battle's rule pages call by call: the value texts of each row (and the
// empty text of values no row names), the highlight of the selected arrow or row,
// the participants and the slot editor, and the lit page button with its marks.
#include "client/shell/draw_recorder.h"
#include "client/screens/free_rules.h"
#include "client/screens/rule_screen.h"
#include "rule_draw_util.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The tests pass absolute screen rows to line(), so the corner's 64 is already in them: the
// heading at 96 is 64 + 32 and the first row at 144 is 64 + 80. Expected x values are written as
// 32 plus an offset within the page.
constexpr float CX = 400, CY = 300;  // page corner (32, 64)

// Each test sets up the scene, calls draw() and then queries the recorded log by row, text,
// texture or rectangle. Only the recorded draw calls are checked, no pixels.
class Rule_screen_draw_test : public ::testing::Test, protected Rule_draw_log {
protected:
    Ui_scene ui;

    // menu_cursor picks the page: 0 and 1 are the rule pages, 2 the participants, 3 the slot
    // editor. An item of -1 selects nothing, so a test that wants a highlight sets its own item.
    void SetUp() override {
        ui.name_textures();
        ui->menu_cursor = 0;
        ui->menu_item = -1;
    }
    // The rule is read into a view, edited and written back whole, so fields that f leaves alone
    // keep the values of earlier changes in the same test.
    void change(const std::function<void(Free_rule_view&)>& f) {
        Free_rule_view v = read_free_rule(ui->free_rule);
        f(v);
        write_free_rule(v, ui->free_rule);
    }
    // The log is cleared first, so the queries after a draw see that draw alone and a test may
    // draw several times.
    void draw() {
        log.clear();
        Scoped_draw_recording on(log);
        draw_offline_rule_screen(*ui, CX, CY);
    }
};

TEST_F(Rule_screen_draw_test, FirstPageRowsShowTheirValues) {
    change([](Free_rule_view& v) {
        v.rule.game_type = 2;
        v.rule.game_player_num = 5;
        v.rule.game_time = 90;
        v.rule.game_hp = 150;
        v.rule.game_bgm = 3;
        v.map = 1;
    });
    draw();
    EXPECT_EQ(line(96), std::vector<std::string>{cp932("ゲームルール選択１")});
    EXPECT_EQ(line(144), (std::vector<std::string>{cp932("ゲームルール"), "<<", ">>", cp932("チームデスマッチ 生残り")}));
    EXPECT_EQ(line(176), (std::vector<std::string>{cp932("参戦数"), "<<", ">>", "5"}));
    // A row on this page records its label, both arrows and then the value, so the value is at
    // index 3.
    EXPECT_EQ(line(208)[3], "90");
    EXPECT_EQ(line(272)[3], "150 %");
    EXPECT_EQ(line(368)[3], cp932("♪ Cold Foundry"));
    EXPECT_EQ(line(400)[3], "map01");
    // Arrows at x0 + 160 and x0 + 384; the value centred in 208 pixels from x0 + 176
    // ("5": 9 pixels wide).
    const Draw_record* five = text_at(176, "5");
    ASSERT_NE(five, nullptr);
    // Integer division drops the half pixel: 208 - 9 = 199, halved to 99, which puts the text at x
    // 307.
    EXPECT_EQ(five->x, 32 + 176 + (208 - 9) / 2);
    EXPECT_EQ(text_at(176, "<<")->x, 32 + 160);
    EXPECT_EQ(text_at(176, ">>")->x, 32 + 384);
    // Labels in the labels' colours.
    EXPECT_EQ(line(176).size(), 4u);
    EXPECT_EQ(text_at(176, cp932("参戦数"))->x, 32 + 26);
    EXPECT_EQ(text_at(176, cp932("参戦数"))->shadow, 0xC0A9903Fu);
}

TEST_F(Rule_screen_draw_test, ValuesNoRowNamesShowAnEmptyText) {
    struct Case {
        int32_t type, bgm;
        uint8_t map;
        std::string type_text, bgm_text, map_text;
    };
    // The types -1 and 4 and the music 14 have no name. Music 0 and 13 are the "no bgm" and
    // "random" entries around the tracks. For the map only 32 is special: 33 is formatted as a
    // number again, like 31.
    const Case cases[] = {
        {4, 14, 32, "", "", "random"},
        {-1, 0, 0, "", "no bgm", "map00"},
        {1, 13, 31, cp932("デスマッチ"), "random", "map31"},
        {3, 12, 33, cp932("デスマッチ 生残り"), cp932("♪ Zero Orbit"), "map33"},
    };
    for (const Case& c : cases) {
        change([&](Free_rule_view& v) {
            v.rule.game_type = c.type;
            v.rule.game_bgm = c.bgm;
            v.map = c.map;
        });
        draw();
        // A value without a name is still drawn as an empty text, so the row keeps four entries
        // and index 3 stays valid.
        EXPECT_EQ(line(144)[3], c.type_text) << c.type;
        EXPECT_EQ(line(368)[3], c.bgm_text) << c.bgm;
        EXPECT_EQ(line(400)[3], c.map_text) << int(c.map);
    }
}

TEST_F(Rule_screen_draw_test, HighlightCoversTheSelectedArrowOrTheWholeLine) {
    struct Case {
        int page, item, side;
        float left, top, right;
    };
    // Side 0 is the left arrow (32 + 160 = 192, 16 wide), side 1 the right one (32 + 384 = 416),
    // and side 2 spans from the first to the end of the second, leaving the label out. Rows of
    // pages 0 and 3 are 32 apart from 144, so item 8 is at 144 + 8 x 32 = 400; page 1 has its
    // arrows 64 apart from 176, so item 4 is at 432.
    const Case cases[] = {
        {0, 2, 0, 192, 208, 208}, {0, 2, 1, 416, 208, 432}, {0, 8, 2, 192, 400, 432},
        {1, 0, 1, 416, 176, 432}, {1, 4, 2, 192, 432, 432}, {3, 3, 0, 192, 240, 208},
    };
    for (const Case& c : cases) {
        ui->menu_cursor = static_cast<int8_t>(c.page);
        ui->menu_item = static_cast<int8_t>(c.item);
        ui->menu_side = static_cast<int8_t>(c.side);
        draw();
        const std::vector<Draw_record> r = rects();
        ASSERT_EQ(r.size(), 1u) << c.page << " " << c.item;
        EXPECT_EQ(r[0].colour, 0x80FF0000u);
        EXPECT_EQ(r[0].corners, (std::array<float, 4>{c.left, c.top, c.right, c.top + 16}))
            << c.page << " " << c.item << " " << c.side;
    }
}

TEST_F(Rule_screen_draw_test, SelectedPageButtonIsLitAndMarkedWithoutARowHighlight) {
    ui->menu_item = 17;
    ui->frames_in_state = 25;  // phase 2: all three marks
    draw();
    // Item 17 is a page button and not a row, so no rectangle may be drawn for it.
    EXPECT_TRUE(rects().empty());
    const std::vector<Draw_record> buttons = sprites_of("system04.png");
    // Records keep the order of drawing: two button images, then the three marks on top.
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[0].corners, (std::array<float, 4>{0, 0, 256, 128}));
    EXPECT_EQ(buttons[0].uv, (std::array<float, 4>{0.5f, 0.625f, 1, 0.875f}));
    EXPECT_EQ(buttons[0].flags, 0x100u);
    EXPECT_EQ(buttons[0].colour, 0xFF404040u);
    EXPECT_EQ(buttons[1].uv, (std::array<float, 4>{0.5f, 0.75f, 1, 0.875f}));
    // cx + 208 moved 64 left: the 256-pixel image stays on the 800-pixel screen.
    EXPECT_EQ(buttons[1].x, 544);
    EXPECT_EQ(buttons[1].y, 268);
    EXPECT_EQ(buttons[1].flags, 0u);
    EXPECT_EQ(buttons[1].colour, 0xFFFFFFFFu);
    // The marks start 16 pixels inside the moved button and step by 8: x 560, 568 and 576. They
    // follow the button's shifted position, not cx + 208.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(buttons[2 + k].x, 544 + 16 + 8 * k);
        EXPECT_EQ(buttons[2 + k].y, 268);
    }
}

TEST_F(Rule_screen_draw_test, OptionsPageShowsBitsAndTheInterval) {
    ui->menu_cursor = 1;
    // One bit is set in each of the two flag fields, so two of the four switch rows read ON and
    // the other two OFF.
    change([](Free_rule_view& v) {
        v.rule.game_flg = GAME_FLG_OWN_GOAL;
        v.item_flags = FREE_ITEM_TIMED;
        v.item_interval = 45;
    });
    draw();
    // Two-line rows: the label 32 above the arrows.
    EXPECT_EQ(line(144), std::vector<std::string>{cp932("フレンドリーファイア")});
    // The label is on its own line here, so the value is at index 2 instead of 3.
    EXPECT_EQ(line(176), (std::vector<std::string>{"<<", ">>", "OFF"}));
    EXPECT_EQ(line(240)[2], "ON");
    EXPECT_EQ(line(304)[2], "OFF");
    EXPECT_EQ(line(368)[2], "ON");
    EXPECT_EQ(line(400), std::vector<std::string>{cp932("アイテム出現間隔")});
    EXPECT_EQ(line(432)[2], cp932("45秒"));
}

TEST_F(Rule_screen_draw_test, ParticipantsShowMachinesLevelsAndTeams) {
    ui->menu_cursor = 2;
    // Type 0 is a team rule, which the team texts below depend on. The player count of 3 gives
    // three rows, 48 apart from y 144.
    change([](Free_rule_view& v) {
        v.rule.game_type = 0;
        v.rule.game_player_num = 3;
        v.rule.slots[0].character = 5;  // menu index 5 is machine 8
        v.rule.slots[0].type = 1;
        v.rule.slots[0].slot = 7;
        v.rule.slots[1].character = 6;  // k = 6: not a machine
        v.rule.slots[1].team = 1;
        v.rule.slots[2].character = 2;
        v.rule.slots[2].type = 3;       // no badge
    });
    ui->menu_item = 1;
    draw();
    EXPECT_EQ(line(96), std::vector<std::string>{cp932("キャラクター設定")});
    const std::vector<std::string> row0 = line(144);
    EXPECT_EQ(row0, (std::vector<std::string>{"player", "LV 07", "RED TEAM"}));
    EXPECT_EQ(line(192), (std::vector<std::string>{"CPU_0", "  ?  ", "LV 05", "BLUE TEAM"}));
    const std::vector<Draw_record> icons = sprites_of("system07.png");
    ASSERT_EQ(icons.size(), 3u) << "row 0 icon and badge, row 2 icon only";
    // The texture is read as a grid of four by four cells: machine 8 is column 8 % 4 = 0 and row 8
    // / 4 = 2, hence u from 0 and v from 0.5.
    EXPECT_EQ(icons[0].uv, (std::array<float, 4>{0, 0.5f, 0.25f, 0.75f})) << "machine 8's cell";
    EXPECT_EQ(icons[0].x, 202);
    EXPECT_EQ(icons[0].y, 128);
    EXPECT_EQ(icons[1].uv, (std::array<float, 4>{0.75f, 0.75f, 1, 0.875f}));
    EXPECT_EQ(icons[1].x, 212);
    EXPECT_EQ(icons[1].y, 162);
    // Icons sit 16 above their row's text: the third row is at 240, its icon at 224. Row 1 adds no
    // icon because it shows a question mark text instead.
    EXPECT_EQ(icons[2].y, 224);
    // The selected slot's name box.
    ASSERT_EQ(rects().size(), 1u);
    // Item 1 is the second slot, at y 192. The box starts at the label offset, 32 + 26 = 58, and
    // is 128 wide.
    EXPECT_EQ(rects()[0].corners, (std::array<float, 4>{58, 192, 186, 208}));

    // A free-for-all rule has no team texts.
    change([](Free_rule_view& v) { v.rule.game_type = 1; });
    draw();
    EXPECT_EQ(line(144), (std::vector<std::string>{"player", "LV 07"}));
}

TEST_F(Rule_screen_draw_test, SlotEditorNamesTheMachineOrRandom) {
    ui->menu_cursor = 3;
    std::snprintf(ui->slot_edit.name, sizeof ui->slot_edit.name, "CPU_3");
    struct Case {
        uint32_t flags;
        int32_t character;
        const char* text;
    };
    // The character is a menu index, not the number in the name: 5 gives MK-09. Indices 6 and 8
    // get a name only while 0x4000 is set in the save flags; another flag does not open index 7.
    // Anything outside the list, below or above, reads as random.
    const Case cases[] = {
        {0, 0, "MK-01"},      {0, 5, "MK-09"},      {0, 6, "random"},      {0, -1, "random"}, {0, 9, "random"},
        {0x4000, 6, "MK-06"}, {0x4000, 8, "MK-08"}, {0x4000, 9, "random"}, {0x1000, 7, "random"},
    };
    for (const Case& c : cases) {
        ui->save_records.save_flags = c.flags;
        ui->slot_edit.character = c.character;
        draw();
        EXPECT_EQ(line(144)[3], c.text) << c.character << " flags " << c.flags;
    }
    // The slot's name is appended to the page heading.
    EXPECT_EQ(line(96), std::vector<std::string>{cp932("キャラクター設定   CPU_3")});
    // Type counts from 0, so 2 is the third letter, and colour 4 is shown as random.
    ui->slot_edit.type = 2;
    ui->slot_edit.colour = 4;
    ui->slot_edit.team = 0;
    draw();
    EXPECT_EQ(line(176)[3], "TypeC");
    EXPECT_EQ(line(208)[3], "random");
    EXPECT_EQ(line(272)[3], "RED TEAM");
    // The slot keeps its team value; the rule type alone takes the row away.
    change([](Free_rule_view& v) { v.rule.game_type = 3; });
    draw();
    EXPECT_TRUE(line(272).empty()) << "no team row in free-for-all types";
}

} // namespace
