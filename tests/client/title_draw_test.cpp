// The title's drawing call by call at the frames where its look changes, and the
// key configuration screen's and the solo menu's drawing where it depends on state.
#include "client/config/game_cfg.h"
#include "client/shell/draw_recorder.h"
#include "client/scene/scene.h"
#include "client/screens/key_config_screen.h"
#include "client/screens/solo_menu.h"
#include "client/screens/title_screen.h"
#include "client/shell/text_entry.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Compares the draw calls of the title, the key configuration and the solo menu with records
// written by hand. The two free helpers build expected records; draw_at sets the scene's frame
// count and cursor, records one title draw and returns a copy of the log. Comparing whole lists
// checks order as well as content, while other tests pick records by kind, texture or position.
// The log lives as long as the test, so it is cleared before each recording. Positions are for an
// 800 by 600 screen centred on (400, 300), except where a test sets another size.
Draw_record sprite(const char* texture, uint32_t flags, float w, float h, float u0, float v0, float u1, float v1,
                   float x, float y, uint32_t diffuse, uint8_t bound) {
    Draw_record r;
    r.kind = Draw_kind::sprite;
    r.texture = texture;
    r.flags = flags;
    r.bound = bound;
    r.corners = {0, 0, w, h};
    r.uv = {u0, v0, u1, v1};
    r.x = x;
    r.y = y;
    r.specular = 0xFFFFFFFFu;
    r.colour = diffuse;
    return r;
}

// Takes edges rather than a size: the full cover runs from -10 to 810 and -10 to 610, ten pixels
// past each side of the screen. The right edge is r_ because r is the record.
Draw_record rect(uint32_t colour, float l, float t, float r_, float b) {
    Draw_record r;
    r.kind = Draw_kind::rect;
    r.colour = colour;
    r.corners = {l, t, r_, b};
    return r;
}

class Title_draw_test : public ::testing::Test {
protected:
    Ui_scene ui;
    Draw_recorder log;

    // Expected sprites are told apart by texture name, so the names must be set before a draw. The
    // default keys supply the sensitivity of 100 that the value row is checked for.
    void SetUp() override {
        ui.name_textures();
        default_key_config(ui.keys);
    }

    // Clearing first lets a test call this repeatedly, each result holding only its own frame. The
    // result is a copy, so a later call does not change it.
    std::vector<Draw_record> draw_at(uint32_t f, int8_t cursor) {
        ui->frames_in_state = f;
        ui->menu_cursor = cursor;
        log.clear();
        Scoped_draw_recording on(log);
        draw_title_screen(*ui);
        return log.records;
    }
};

// At frame 600 the logo's brightness is 255 - 2 * 120 = 15, hence 0x0F in every byte of the
// colour. The black rectangle comes first, so the logo lies on top of it.
TEST_F(Title_draw_test, LogoAtItsLastFrameIsDim) {
    const std::vector<Draw_record> want = {
        rect(0xff000000u, -10, -10, 810, 610),
        sprite("system00.png", 0x100, 256, 64, 0, 0.625f, 0.5f, 0.75f, 272, 268, 0x0F0F0F0Fu, 0),
    };
    EXPECT_EQ(draw_at(600, 1), want);
}

TEST_F(Title_draw_test, MenuAppearsUnderBlackAtFrame601) {
    // Blink phase 0: only the first marker.
    Draw_record marker;
    // Filled in by hand because sprite() puts the top left corner at (0, 0), while a marker
    // reaches from 8 above its y to 8 below.
    marker.kind = Draw_kind::sprite;
    marker.texture = "system04.png";
    marker.bound = 1;
    marker.corners = {0, -8, 16, 8};
    marker.uv = {0.96875f, 0.96875f, 1, 1};
    marker.x = 392;
    marker.y = 316;
    marker.specular = marker.colour = 0xFFFFFFFFu;
    // The bound value is 0 where the texture differs from the previous sprite's and 1 where it is
    // the same. The fade rectangle must stay last to cover the menu; its alpha 0xFD is 253, the
    // first step down from 255.
    const std::vector<Draw_record> want = {
        sprite("system00.png", 0, 512, 160, 0, 0, 1, 0.3125f, -112, 44, 0xFFFFFFFFu, 0),
        sprite("system00.png", 0, 512, 160, 0, 0.3125f, 1, 0.625f, 400, 44, 0xFFFFFFFFu, 1),
        sprite("system00.png", 0, 256, 64, 0.5f, 0.625f, 1, 0.75f, 464, 172, 0xFFFFFFFFu, 1),
        sprite("system00.png", 0, 512, 64, 0, 0.75f, 1, 0.875f, 288, 536, 0xFFFFFFFFu, 1),
        sprite("system04.png", 0x100, 256, 256, 0, 0, 0.5f, 0.5f, 416, 272, 0xff404040u, 0),
        marker,
        sprite("system04.png", 0, 256, 32, 0, 0.0625f, 0.5f, 0.125f, 416, 304, 0xFFFFFFFFu, 1),
        rect(0xFD000000u, -10, -10, 810, 610),
    };
    EXPECT_EQ(draw_at(601, 1), want);
}

TEST_F(Title_draw_test, FadeRectangleAlphaByFrame) {
    // The rectangle outlives its visible fade: at 728 and 729 it is still drawn with alpha 0, and
    // from 730 it is left out.
    const struct {
        uint32_t f;
        bool drawn;
        uint32_t colour;
    } cases[] = {{720, true, 0x0F000000u}, {728, true, 0}, {729, true, 0}, {730, false, 0}, {900, false, 0}};
    for (const auto& c : cases) {
        const std::vector<Draw_record> got = draw_at(c.f, 3);
        const bool last_is_rect = !got.empty() && got.back().kind == Draw_kind::rect;
        EXPECT_EQ(last_is_rect, c.drawn) << c.f;
        if (c.drawn && last_is_rect) {
            EXPECT_EQ(got.back().colour, c.colour) << c.f;
        }
    }
}

TEST_F(Title_draw_test, MarkersFollowTheBlinkPhaseAndOnlyLitItemsShow) {
    // Phase 2 (frames 20..29 of each second): all three markers, left of item 6.
    std::vector<Draw_record> got = draw_at(800 + 20 - 800 % 60, 6);
    // 800 % 60 is 20, so the frame asked for is 800 itself, the first of phase 2. A top corner of
    // -8 picks out the markers, which stand 12 pixels apart.
    std::vector<float> marker_x;
    for (const Draw_record& r : got)
        if (r.kind == Draw_kind::sprite && r.corners[1] == -8) marker_x.push_back(r.x);
    EXPECT_EQ(marker_x, (std::vector<float>{392, 404, 416}));
    // Cursor 0, 2 or 4: the dark panel is the last sprite.
    for (int8_t k : {0, 2, 4}) {
        // Frame 900 is past the fade, so no rectangle follows the sprites. With the panel last,
        // neither a marker nor a lit item was drawn after it.
        got = draw_at(900, k);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().texture, "system04.png") << int(k);
        EXPECT_EQ(got.back().colour, 0xff404040u) << int(k);
    }
}

TEST_F(Title_draw_test, BottomStripFollowsTheScreensCorner) {
    ui->host.screen_width = 1280;
    ui->host.screen_height = 720;
    const std::vector<Draw_record> got = draw_at(900, 1);
    // Stops here on a short list, since index 3 is read next. That record is the 512 by 64 strip:
    // 1280 - 512 = 768 and 720 - 64 = 656.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[3].x, 768);
    EXPECT_EQ(got[3].y, 656);
    EXPECT_EQ(got[0].x, 128);  // the title art stays centred: cx - 512
}

TEST_F(Title_draw_test, KeyConfigurationHighlightAndButtons) {
    open_key_config_screen(*ui, 1);
    ui->menu_item = 9;  // the sensitivity row: bar at (x0 + 26, y0 + 344)
    log.clear();
    {
        Scoped_draw_recording on(log);
        draw_key_config_screen(*ui, 400, 300);
    }
    // With the centre at (400, 300) the page's corner (x0, y0) is (32, 64), so the bar starts at
    // 32 + 26 = 58 and 64 + 344 = 408.
    const std::vector<Draw_record> rects = log.of_kind(Draw_kind::rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], rect(0x80FF0000u, 58, 408, 320, 424));
    // The value row shows the sensitivity centred in 160 pixels from x0 + 112.
    bool value_seen = false;
    // "100" is three characters of 9 pixels, 27 in all; the integer division (160 - 27) / 2 gives
    // 66, so the text starts at x 210.
    for (const Draw_record& r : log.of_kind(Draw_kind::text))
        if (r.text == "100" && r.y == 408 && r.x == 32 + 112 + (160 - 27) / 2) value_seen = true;
    EXPECT_TRUE(value_seen);
    // The page title and a label with bytes that read as quotes or letters in ASCII.
    bool title_seen = false, defaults_seen = false;
    for (const Draw_record& r : log.of_kind(Draw_kind::text)) {
        if (r.text == cp932("キーコンフィグ　キーボード＋マウス") && r.x == 74 && r.y == 96) title_seen = true;
        if (r.text == cp932("デフォルトに戻す") && r.x == 358 && r.y == 480) defaults_seen = true;
    }
    EXPECT_TRUE(title_seen);
    EXPECT_TRUE(defaults_seen);
    // Both buttons dim; none lit.
    std::vector<Draw_record> buttons;
    for (const Draw_record& r : log.of_kind(Draw_kind::sprite))
        if (r.texture == "system04.png") buttons.push_back(r);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0], sprite("system04.png", 0x100, 256, 64, 0.5f, 0.625f, 1, 0.75f, 320, 524, 0xff404040u, 0));

    // Waiting for a press: only the prompt window and the buttons.
    ui->menu_cursor = KEY_SCREEN_WAIT_PRESS;
    ui->menu_item = KEY_ITEM_CANCEL;
    log.clear();
    {
        Scoped_draw_recording on(log);
        draw_key_config_screen(*ui, 400, 300);
    }
    const std::vector<Draw_record> texts = log.of_kind(Draw_kind::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, cp932("設定するボタンを入力してください"));
    EXPECT_EQ(texts[0].x, 202);
    EXPECT_EQ(texts[0].y, 172);
    EXPECT_TRUE(log.of_kind(Draw_kind::rect).empty());
    // Height 64 keeps to button-sized sprites and x 544 to the right-hand one, which must be the
    // lit button while menu_item is KEY_ITEM_CANCEL.
    int lit = 0;
    for (const Draw_record& r : log.of_kind(Draw_kind::sprite))
        if (r.texture == "system04.png" && r.colour == 0xFFFFFFFFu && r.corners[3] == 64 && r.x == 544) ++lit;
    EXPECT_EQ(lit, 1);
}

TEST_F(Title_draw_test, SoloMenuNameEntryLightsTheChosenButton) {
    ui->menu_page = 1;
    ui->menu_cursor = 1;
    set_text_entry("ACE", ui->text_entry, 3);
    log.clear();
    {
        Scoped_draw_recording on(log);
        EXPECT_TRUE(draw_solo_menu_screen(*ui, 400, 300));
    }
    std::vector<Draw_record> buttons;
    for (const Draw_record& r : log.of_kind(Draw_kind::sprite))
        if (r.texture == "system04.png" && r.corners[3] == 64) buttons.push_back(r);
    // The order matters below: index 0 is the dim button and index 1 the one menu_cursor 1 lights,
    // whose image covers (528, 412)-(784, 476).
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].colour, 0xff404040u);
    EXPECT_EQ(buttons[1], sprite("system04.png", 0x100, 256, 64, 0.5f, 0.75f, 1, 0.875f, 528, 412, 0xFFFFFFFFu, 1));
    bool label = false, name = false;
    for (const Draw_record& r : log.of_kind(Draw_kind::text)) {
        if (r.text == cp932("名前") && r.x == 528 && r.y == 276) label = true;
        if (r.text == "ACE" && r.x == 528 && r.y == 300) name = true;
    }
    EXPECT_TRUE(label);
    EXPECT_TRUE(name);
}

} // namespace
