// Text read back from the back buffer: ink inside the measured box, the shadow at
// its offset, replacement marks for what cannot be shown, and the text-entry caret
// and composition underline.
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "tests/gfx/gfx_test_util.h"

#include <cstring>
#include <string>

namespace {

using gfx_test::Device_test;
using gfx_test::hex;
using gfx_test::near_rgb;

constexpr uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;
// The fixed shadow colour at its alpha over black.
constexpr uint32_t SHADOW_ON_BLACK = 0xFF2F7F6Cu;

class Text_pixels_test : public Device_test {
protected:
    qv::gfx::Font* font16() { return record_->font(FONT_16_BOLD); }
    bool white(int x, int y) { return pixel(x, y) == WHITE; }
    // Any ink in [x0, x1) x [y0, y1).
    bool any_ink(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (white(x, y)) return true;
        return false;
    }

    // Every pixel of the region is ink, shadow (the ink moved by offset where no ink
    // lies) or untouched; ink lies only inside the box.
    void expect_shadowed_ink(int x0, int y0, int x1, int y1, int offset, uint32_t shadow, int box_right,
                             int box_bottom) {
        int ink = 0, shade = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = pixel(x, y);
                if (p == WHITE) {
                    ++ink;
                    EXPECT_TRUE(x >= x0 && x < box_right && y >= y0 && y < box_bottom) << x << "," << y;
                } else if (x - offset >= 0 && y - offset >= 0 && white(x - offset, y - offset)) {
                    ++shade;
                    EXPECT_TRUE(near_rgb(p, shadow)) << x << "," << y << " " << hex(p);
                } else {
                    EXPECT_EQ(p, BLACK) << x << "," << y;
                }
            }
        EXPECT_GT(ink, 20);
        EXPECT_GT(shade, 5);
    }

    // The pixels of a region, to compare two drawings.
    std::vector<uint32_t> grab(int x0, int y0, int x1, int y1) {
        std::vector<uint32_t> out;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) out.push_back(pixel(x, y));
        return out;
    }
};

TEST_F(Text_pixels_test, FontsAreMade) {
    for (int i : {FONT_16_BOLD, FONT_12_BOLD, FONT_24}) ASSERT_NE(record_->font(i), nullptr) << i;
    EXPECT_EQ(record_->font(FONT_12_BOLD)->height(), 12);
    EXPECT_EQ(record_->font(FONT_24)->height(), 24);
}

TEST_F(Text_pixels_test, DrawnStringPutsInkInsideItsBoxAndItsShadowOneDown) {
    const char* text = "AB\x82\xA0";  // A, B, あ
    draw_text(font16(), text, 50, 50);
    const int width = text_width_large(text);
    EXPECT_EQ(width, 35);
    // Region with room for the shadow around the measured box.
    expect_shadowed_ink(50, 50, 50 + width + 4, 50 + 16 + 4, 1, SHADOW_ON_BLACK, 50 + width, 50 + 16);
    // Each character keeps to its own cell: A in the first 9 pixels, あ from 68.
    EXPECT_TRUE(any_ink(50, 50, 59, 66));
    EXPECT_TRUE(any_ink(68, 50, 85, 66));
    // Nothing is drawn without a font.
    draw_text(nullptr, text, 150, 150);
    EXPECT_EQ(pixel(155, 155), BLACK);
}

TEST_F(Text_pixels_test, WideShadowAndColoursFromFloats) {
    draw_text_rgba_wide_shadow(font16(), "W", 30, 30, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    expect_shadowed_ink(30, 30, 30 + 9 + 6, 30 + 16 + 6, 3, 0xFFFF0000u, 30 + 9, 30 + 16);
}

TEST_F(Text_pixels_test, LinesBreakOneFontHeightLower) {
    draw_text_rgba(font16(), "A\nB", 40, 40, 0, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_TRUE(any_ink(40, 40, 49, 56));
    EXPECT_TRUE(any_ink(40, 56, 49, 72));
    EXPECT_FALSE(any_ink(49, 40, 70, 72));  // B starts the new line, not after A
}

TEST_F(Text_pixels_test, WhatCannotBeShownIsOneReplacementMarkOfItsOwnWidth) {
    struct Case {
        std::string text, same_as;
    };
    const Case cases[] = {
        {"A\x82", "A?"},                // lone lead byte at the end: one narrow mark, nothing read past it
        {"\x85\x40Z", "\x81\x48Z"},     // a double-byte code with no character: one wide mark
    };
    for (const auto& c : cases) {
        window_->clear(BLACK, 1.0f);
        draw_text(font16(), c.text.c_str(), 20, 20);
        const auto got = grab(18, 18, 70, 40);
        window_->clear(BLACK, 1.0f);
        draw_text(font16(), c.same_as.c_str(), 20, 20);
        EXPECT_EQ(got, grab(18, 18, 70, 40)) << c.same_as;
        EXPECT_NE(got, std::vector<uint32_t>(got.size(), BLACK));
    }
    EXPECT_EQ(font16()->code_point("\x82", 1), U'?');
    EXPECT_EQ(font16()->code_point("\x82\xA0", 2), U'\u3042');
}

TEST_F(Text_pixels_test, EntryCaretBlinksAndCompositionIsUnderlined) {
    _TEXTENTRY e{};
    begin_text_entry(e, nullptr);
    std::strcpy(e.entered, "AB");
    std::strcpy(e.display, "ABCD");  // "CD" is being composed
    const int x = 20, y = 100, h = 16;
    const int W = 36, E = 18;
    for (int frame : {0, 29, 30, 59, 60}) {
        window_->clear(BLACK, 1.0f);
        draw_text_entry(font16(), dev(), e, x, y, frame, 300, h, 0.0f, 0.0f, 1.0f, 1.0f);
        const bool caret = frame % 60 < 30;
        // Caret: white x + W .. x + W + 1, rows y .. y + h - 1, its shadow one pixel right and down.
        EXPECT_EQ(white(x + W + 1, y + 8), caret) << frame;
        EXPECT_EQ(white(x + W + 1, y + h - 1), caret) << frame;
        EXPECT_EQ(near_rgb(pixel(x + W + 2, y + h), SHADOW_ON_BLACK), caret) << frame << " " << hex(pixel(x + W + 2, y + h));
        // Underline under the composition only, whatever the caret does.
        EXPECT_TRUE(white(x + E + 2, y + h - 1)) << frame;
        EXPECT_TRUE(white(x + W - 1, y + h - 1)) << frame;
        EXPECT_FALSE(white(x + E - 2, y + h - 1)) << frame;
    }
    // Wider than the maximum: the rest goes on a second line 16 pixels lower, the caret after it.
    std::strcpy(e.entered, "ABCDEFGHIJ");
    std::strcpy(e.display, "ABCDEFGHIJ");
    window_->clear(BLACK, 1.0f);
    draw_text_entry(font16(), dev(), e, x, y, 0, 60, h, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(any_ink(x, y + 16, x + 36, y + 32));
    EXPECT_TRUE(white(x + 36 + 1, y + h + 10));  // caret after "GHIJ"
    // The first line holds what fits in the width at the entry's own font widths: six
    // characters of 9 pixels (54): nothing beyond them.
    EXPECT_FALSE(any_ink(x + 6 * 9 + 2, y, x + 110, y + h));
}

} // namespace
