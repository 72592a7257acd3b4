// The lobby's network rule pages call by call (titles, labels, value texts at their
// places, the last page's shifted arrow, the highlight of rows the page has, the map
// preview on the first page only), and one page drawn on the offscreen device
// against its reference picture.
#include "client/screens/lobby_rule_panel.h"
#include "client/screens/rule_editing.h"
#include "rule_draw_util.h"
#include "scene_harness.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// The page centre handed to the draw call. The corner lies 368 left of it and 236 above. The tests
// write x as 32 plus an offset, but row heights such as 96 or 144 are already absolute.
constexpr float CX = 400, CY = 300;  // page corner (32, 64)

// Each test sets up the scene and the rule, calls draw() for one page and reads the recorded calls
// back by height, by text or by texture name.
class Net_rule_screen_test : public ::testing::Test, protected Rule_draw_log {
protected:
    Ui_scene ui;
    _GAMERULE rule{};

    void SetUp() override {
        ui.name_textures();
        rule.set_defaults();
        // draw() sets the page again. Item -1 selects no row, so no highlight rectangle gets among
        // the records unless a test picks a row.
        ui->menu_cursor = 1;
        ui->menu_item = -1;
    }
    // Clearing the log first leaves just this page's calls in it, so a test may draw several times
    // in a row. Recording ends with the scope.
    void draw(int page) {
        ui->menu_cursor = static_cast<int8_t>(page);
        log.clear();
        Scoped_draw_recording on(log);
        draw_net_rule_screen(*ui, rule, CX, CY);
    }
    // The value text of a row: the fourth text of a one-line row's line, the third of
    // a two-line row's arrow line (its label stands 32 higher).
    std::string value_at(int y, bool two_line) {
        const std::vector<std::string> texts = line(y);
        // A one-line row records label, "<<", ">>", value, which puts the value at index 3. A
        // two-line row's arrow line has no label, so there it is at index 2.
        const size_t at = two_line ? 2 : 3;
        // The marker keeps a row that drew no value text apart from one that drew an empty text,
        // which is what unknown values are expected to do.
        return texts.size() > at ? texts[at] : "(no value)";
    }
};

TEST_F(Net_rule_screen_test, FirstPageShowsTheMatchRulesWithTheNetworkMusicAndMapTexts) {
    // Nearly all the numbers differ from each other, so a value drawn in the wrong row fails the
    // test.
    rule.game_type = 1;
    rule.game_player_num = 6;
    rule.game_time = 300;
    rule.game_win = 5;
    rule.game_hp = 120;
    rule.game_dash = 80;
    rule.game_shot = 200;
    rule.game_bgm = 32;
    rule.map_number = 7;
    draw(1);
    EXPECT_EQ(line(96), std::vector<std::string>{cp932("ゲームルール選択１")});
    // Comparing the whole line also fixes the drawing order and rules out any extra text at that
    // height.
    EXPECT_EQ(line(144), (std::vector<std::string>{cp932("ゲームルール"), "<<", ">>", cp932("デスマッチ")}));
    EXPECT_EQ(line(176), (std::vector<std::string>{cp932("参戦数"), "<<", ">>", "6"}));
    EXPECT_EQ(value_at(208, false), "300");
    EXPECT_EQ(value_at(240, false), "5");
    EXPECT_EQ(value_at(272, false), "120 %");
    EXPECT_EQ(value_at(304, false), "80 %");
    EXPECT_EQ(value_at(336, false), "200 %");
    EXPECT_EQ(line(368), (std::vector<std::string>{"BGM", "<<", ">>", cp932("登場キャラにあわせる")}));
    EXPECT_EQ(line(400), (std::vector<std::string>{cp932("マップ"), "<<", ">>", "map07"}));
    // Arrows at x0 + 160 and x0 + 384, the value centred in 208 pixels from x0 + 176
    // ("map07": 45 pixels wide).
    EXPECT_EQ(text_at(400, "<<")->x, 32 + 160);
    EXPECT_EQ(text_at(400, ">>")->x, 32 + 384);
    // The halving is in whole pixels: (208 - 45) / 2 is 81, so the text starts at 289.
    EXPECT_EQ(text_at(400, "map07")->x, 32 + 176 + (208 - 45) / 2);
    EXPECT_EQ(text_at(400, cp932("マップ"))->x, 32 + 26);
}

TEST_F(Net_rule_screen_test, MusicModesMapNumbersAndUnknownValuesShowTheirTexts) {
    struct Case {
        int32_t type, bgm, map;
        std::string type_text, bgm_text, map_text;
    };
    // With 32 maps the last number is 31. The cases with 32 and 45 go past the end and must still
    // show the plain number.
    ui->map_count = 32;
    // Types 4 and -1 lie just outside the four known ones, and music 12 and 33 sit right beside
    // the known 13 and 32. These must give an empty text, not a neighbour's.
    const Case cases[] = {
        {0, 0, 0, cp932("チームデスマッチ"), cp932("無し"), "map00"},
        {2, 1, 31, cp932("チームデスマッチ 生残り"), cp932("順番に演奏"), "map31"},
        {3, 13, 32, cp932("デスマッチ 生残り"), cp932("ランダム"), "map32"},  // no "random" map here
        {4, 5, 45, "", "", "map45"},
        {-1, 33, 3, "", "", "map03"},
        {1, 12, 9, cp932("デスマッチ"), "", "map09"},
    };
    for (const Case& c : cases) {
        rule.game_type = c.type;
        rule.game_bgm = c.bgm;
        rule.map_number = c.map;
        draw(1);
        EXPECT_EQ(value_at(144, false), c.type_text) << c.type;
        EXPECT_EQ(value_at(368, false), c.bgm_text) << c.bgm;
        EXPECT_EQ(value_at(400, false), c.map_text) << c.map;
    }
}

TEST_F(Net_rule_screen_test, SecondPageShowsTheRulesOwnItemSettings) {
    // One bit is set in each flag field, so of the four switch rows (176, 240, 304, 368) exactly
    // the first and third read ON.
    rule.game_flg = GAME_FLG_FRIENDLY_FIRE;
    rule.item_flg = 0x04;
    rule.item_time = 600;
    draw(2);
    EXPECT_EQ(line(96), std::vector<std::string>{cp932("ゲームルール選択２")});
    EXPECT_EQ(line(144), std::vector<std::string>{cp932("フレンドリーファイア")});
    EXPECT_EQ(line(176), (std::vector<std::string>{"<<", ">>", "ON"}));
    EXPECT_EQ(value_at(240, true), "OFF");
    EXPECT_EQ(line(272), std::vector<std::string>{cp932("敵を倒すと回復アイテムを落とす")});
    EXPECT_EQ(value_at(304, true), "ON");
    EXPECT_EQ(value_at(368, true), "OFF");
    EXPECT_EQ(value_at(432, true), cp932("600秒"));
}

TEST_F(Net_rule_screen_test, ThirdPageShowsTeamsComputerPlayersSkipAndSecretSelection) {
    // These three flags belong to rows 0, 2 and 5. Row 1 stays OFF, which shows that the switches
    // are read separately.
    rule.game_flg = GAME_FLG_RANDOM_TEAM | GAME_FLG_CPU_FILL | GAME_FLG_HIDDEN_MACHINES;
    rule.game_cpulv = 7;
    rule.key_rate = 0;
    draw(3);
    EXPECT_EQ(line(96), std::vector<std::string>{cp932("ゲームルール選択３")});
    const char* labels[6] = {"チーム選択ランダム", "チーム人数を均等にする", "人数不足の場合はCPUを参戦させる",
                             "ＣＰＵＬＶ",         "通信スキップ",           "キャラクターセレクトシークレット"};
    const std::string values[6] = {"ON", "OFF", "ON", "7", cp932("スキップなし"), "ON"};
    // Two-line rows stand 64 apart, the label 32 above its arrows: row 5 has its label at 464 and
    // its value at 496.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(line(144 + 64 * i), std::vector<std::string>{cp932(labels[i])}) << i;
        EXPECT_EQ(line(176 + 64 * i), (std::vector<std::string>{"<<", ">>", values[i]})) << i;
    }
    // A rate of 0 is shown in words, any other tried here as its number.
    rule.key_rate = 4;
    rule.game_flg = 0;
    draw(3);
    EXPECT_EQ(value_at(432, true), "4");
    EXPECT_EQ(value_at(496, true), "OFF");
}

TEST_F(Net_rule_screen_test, LastPageNamesEachMachineWithItsArrowFurtherRight) {
    for (uint8_t& b : rule.game_usechara) b = 1;
    rule.game_usechara[2] = 2;  // only 1 shows "ON"
    rule.game_usechara[6] = 0;
    draw(4);
    EXPECT_EQ(line(96), std::vector<std::string>{cp932("選択可能キャラ")});
    // Menu index n names machine n, except 5..8, which name machines 8, 5, 6, 7.
    const char* names[9] = {"MK-01", "MK-02", "MK-03", "MK-04", "MK-05", "MK-09", "MK-06", "MK-07", "MK-08"};
    // The name is reordered but the ON/OFF entry is read by menu index. Entry 6 turns off the row
    // named "MK-06"; read by machine number, it would turn off "MK-07" one row lower.
    for (int i = 0; i < 9; ++i) {
        const std::string value = i == 2 || i == 6 ? "OFF" : "ON";
        EXPECT_EQ(line(144 + 32 * i), (std::vector<std::string>{names[i], "<<", ">>", value})) << i;
    }
    // "<<" at x0 + 192, the value centred in 176 pixels from x0 + 208 ("ON" 18 wide,
    // "OFF" 27).
    EXPECT_EQ(text_at(144, "<<")->x, 32 + 192);
    EXPECT_EQ(text_at(144, ">>")->x, 32 + 384);
    EXPECT_EQ(text_at(144, "ON")->x, 32 + 208 + (176 - 18) / 2);
    // Row 2 stands at 144 + 64 = 208. Its text starts at 32 + 208 + 74 = 314, the half pixel
    // dropped.
    EXPECT_EQ(text_at(208, "OFF")->x, 32 + 208 + (176 - 27) / 2);
}

TEST_F(Net_rule_screen_test, HighlightCoversTheSelectedArrowOrLineOfARowThePageHas) {
    struct Case {
        int page, item, side;
        bool drawn;
        float left, top, right;
    };
    // The top is 144 + 32 * item on the one-line pages 1 and 4, and 176 + 64 * item on pages 2 and
    // 3, where the arrow line is lit: page 2, item 4 gives 432. An arrow is 16 wide.
    // RULE_SIDE_KEYS spans 192 to 432, on page 4 too, although its left arrow starts at 224. The
    // undrawn cases include the first item past the rows of pages 2 and 3.
    const Case cases[] = {
        {1, 2, RULE_SIDE_LEFT, true, 192, 208, 208},   {1, 8, RULE_SIDE_KEYS, true, 192, 400, 432},
        {2, 4, RULE_SIDE_RIGHT, true, 416, 432, 432},  {3, 5, RULE_SIDE_KEYS, true, 192, 496, 432},
        {4, 3, RULE_SIDE_LEFT, true, 224, 240, 240},   {4, 3, RULE_SIDE_RIGHT, true, 416, 240, 432},
        {4, 3, RULE_SIDE_KEYS, true, 192, 240, 432},   {2, 5, RULE_SIDE_KEYS, false, 0, 0, 0},
        {3, 6, RULE_SIDE_LEFT, false, 0, 0, 0},        {1, 16, RULE_SIDE_KEYS, false, 0, 0, 0},
        {4, -1, RULE_SIDE_KEYS, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ui->menu_item = static_cast<int8_t>(c.item);
        ui->menu_side = static_cast<int8_t>(c.side);
        draw(c.page);
        const std::vector<Draw_record> r = rects();
        if (!c.drawn) {
            EXPECT_TRUE(r.empty()) << c.page << " " << c.item;
            // Leaves before r[0] is read, since the list is empty here.
            continue;
        }
        ASSERT_EQ(r.size(), 1u) << c.page << " " << c.item;
        EXPECT_EQ(r[0].colour, 0x80FF0000u);
        EXPECT_EQ(r[0].corners, (std::array<float, 4>{c.left, c.top, c.right, c.top + 16}))
            << c.page << " " << c.item << " " << c.side;
    }
}

TEST_F(Net_rule_screen_test, PreviewOnTheFirstPageOnlyAndButtonsOnEveryPage) {
    // The preview is found among the records by this name, so it needs no real picture file.
    ui->map_preview.name = "map07.png";
    ui->map_preview_loaded = 1;
    ui->menu_item = RULE_ITEM_OK;
    for (int page = 1; page <= 4; ++page) {
        draw(page);
        const std::vector<Draw_record> preview = sprites_of("map07.png");
        if (page == 1) {
            ASSERT_EQ(preview.size(), 1u);
            EXPECT_EQ(preview[0].x, 32 + 184);
            EXPECT_EQ(preview[0].y, 64 + 368);
            // A sprite's corners are relative to its own position, unlike the highlight's, which
            // are screen positions.
            EXPECT_EQ(preview[0].corners, (std::array<float, 4>{0, 0, 192, 96}));
        } else {
            EXPECT_TRUE(preview.empty()) << page;
        }
        const std::vector<Draw_record> buttons = sprites_of("system04.png");
        // The OK button is the second sprite of this texture, so there must be two before
        // buttons[1] is read.
        ASSERT_GE(buttons.size(), 2u) << page;
        EXPECT_EQ(buttons[1].uv, (std::array<float, 4>{0.5f, 0.625f, 1, 0.75f})) << "OK lit on page " << page;
        EXPECT_EQ(buttons[1].y, 204);
    }
    // The name stays set, so it is the loaded flag alone that takes the preview away.
    ui->map_preview_loaded = 0;
    draw(1);
    EXPECT_TRUE(sprites_of("map07.png").empty());
    // A page outside the four draws nothing.
    draw(0);
    EXPECT_TRUE(log.records.empty());
    // OK is still selected here, yet not even the buttons may be drawn for a page number past the
    // last.
    draw(5);
    EXPECT_TRUE(log.records.empty());
}

// The first page on the client's own device, with the starter map's preview loaded,
// the time row's right arrow and the OK button lit.
TEST(NetRuleScreenPicture, FirstPageMatchesItsReference) {
    Scene_harness h("net_rules_picture");
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    Game_Scene& s = h.scene();
    _GAMERULE rule;
    rule.set_defaults();
    rule.game_time = 300;
    rule.game_bgm = 1;
    rule.map_number = 0;
    s.menu_cursor = 1;
    // Item 2 is the time row, at height 208.
    s.menu_item = 2;
    s.menu_side = RULE_SIDE_RIGHT;
    // The page drawn alone over a plain background, on the client's device.
    const auto draw_page = [&] {
        // The device is shared with the running client, so clearing and drawing happen under one
        // hold of its lock. The lock is free again before the frame is compared.
        std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
        h.shell().window.clear(0xFF203040u, 1.0f);
        draw_net_rule_screen(s, rule, 400, 300);
    };
    {
        std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
        load_map_preview(s, 0);
    }
    // The reference shows the map preview, so a failed load stops the test here instead of
    // appearing as a picture difference.
    ASSERT_EQ(s.map_preview_loaded, 1);
    draw_page();
    // Both comparisons use this same tolerance. The second one proves it is not so wide that
    // another page would pass.
    const Picture_tolerance tolerance{};
    EXPECT_TRUE(h.frame_matches_reference("net_rules_page1", tolerance));

    // The second page in the same place is told apart from the reference.
    qv::Image_rgba reference;
    // Must succeed, or the mismatch expected below would say nothing about the page.
    ASSERT_TRUE(read_picture(std::string(QV_SOURCE_DIR) + "/tests/client/reference/net_rules_page1.png", reference));
    s.menu_cursor = 2;
    draw_page();
    EXPECT_FALSE(h.frame_matches(reference, tolerance));
}

}  // namespace
