// The generated menu and interface textures: each decodes at its size, every region a
// screen draws from it holds a picture, and the texels no screen draws stay clear.
// Pixel rectangles are the screens' UV rectangles times the texture size.
#include "data/image.h"
#include "data/pack.h"

#include "data_test_util.h"
#include "starter_image_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SystemTextures : public data_test::Bin_folder_test {
protected:
    qv::Image_rgba load(const std::string& name) { return data_test::load_starter_image(name); }
};

struct Box {
    int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

// Texels of the box with alpha at least 128 (what shows over the screen).
int visible(const qv::Image_rgba& im, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) n += im.pixels[static_cast<size_t>((y * im.width + x) * 4 + 3)] >= 128;
    return n;
}

int not_clear(const qv::Image_rgba& im, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) n += im.pixels[static_cast<size_t>((y * im.width + x) * 4 + 3)] != 0;
    return n;
}

std::vector<uint8_t> block(const qv::Image_rgba& im, Box b) {
    std::vector<uint8_t> out;
    for (int y = b.y0; y < b.y1; ++y)
        out.insert(out.end(), im.pixels.begin() + (y * im.width + b.x0) * 4, im.pixels.begin() + (y * im.width + b.x1) * 4);
    return out;
}

struct Texture_case {
    const char* name;
    int size;
    std::vector<Box> drawn;   // regions the screens draw: at least an eighth of each shows
    std::vector<Box> unused;  // regions no screen draws: fully clear
};

// Rows r of 64 in a 512 sheet, left half (0..256), right half or whole width.
Box left_row(int r) { return {0, 64 * r, 256, 64 * r + 64}; }
Box right_row(int r) { return {256, 64 * r, 512, 64 * r + 64}; }
Box banner_row(int r) { return {0, 64 * r, 512, 64 * r + 64}; }

const std::vector<Texture_case>& cases() {
    static const std::vector<Texture_case> list = {
        // title art halves, logo, subtitle, bottom strip; the last eighth unused
        {"system00.png", 512, {{0, 0, 512, 160}, {0, 160, 512, 320}, {0, 320, 256, 384}, {256, 320, 512, 384}, {0, 384, 512, 448}},
         {{0, 448, 512, 512}}},
        {"system01.png", 256, {{0, 0, 256, 256}}, {}},
        // the pointer in the top-left quarter
        {"system02.png", 64, {{0, 0, 32, 32}}, {{32, 0, 64, 64}, {0, 32, 32, 64}}},
        {"system03.png", 512, {banner_row(0), banner_row(2), banner_row(4), banner_row(5), banner_row(6), banner_row(7)},
         {banner_row(1), banner_row(3)}},
        // title panel rows of 32, lobby menu, the right column's buttons, the marker
        {"system04.png",
         512,
         {{0, 0, 256, 32},  {0, 32, 256, 64},   {0, 64, 256, 96},   {0, 96, 256, 128}, {0, 128, 256, 160}, {0, 160, 256, 192},
          {0, 192, 256, 224}, left_row(4), left_row(5), left_row(6), right_row(0), right_row(1), right_row(2), right_row(3),
          right_row(4), right_row(5), right_row(6), left_row(7), {256, 448, 494, 512}, {496, 496, 512, 512}},
         {{494, 448, 512, 496}}},
        // corners and fill; the bottom-left quarter is never sampled
        {"system05.png", 32, {{0, 0, 16, 16}, {16, 0, 32, 16}, {16, 16, 32, 32}}, {{0, 16, 16, 32}}},
        {"system12.png", 32, {{0, 0, 16, 16}, {16, 0, 32, 16}, {16, 16, 32, 32}}, {{0, 16, 16, 32}}},
        // roster cells of machines 7 and 8, team buttons, name plates 7 and 8
        {"system06.png", 512, {left_row(6), left_row(7), right_row(4), right_row(5), right_row(6), right_row(7)},
         {{0, 0, 256, 384}, {256, 0, 512, 256}}},
        // machine icons 0..13 (64 x 64 cells) and the four type badges (64 x 32 cells,
        // the badge in the upper half: the battle HUD's name shows through the lower)
        {"system07.png",
         256,
         {{0, 0, 64, 64},     {64, 0, 128, 64},     {128, 0, 192, 64},    {192, 0, 256, 64},    {0, 64, 64, 128},
          {64, 64, 128, 128}, {128, 64, 192, 128},  {192, 64, 256, 128},  {0, 128, 64, 192},    {64, 128, 128, 192},
          {128, 128, 192, 192}, {192, 128, 256, 192}, {0, 192, 64, 256},  {64, 192, 128, 256},  {128, 192, 192, 208},
          {192, 192, 256, 208}, {128, 224, 192, 240}, {192, 224, 256, 240}},
         {{128, 208, 256, 224}, {128, 240, 256, 256}}},
        // roster cells 0..6 and the random cell keep to their left 160 texels (the
        // roster's columns overlap); name plates 0..6 and the blank plate
        {"system08.png",
         512,
         {left_row(0), left_row(1), left_row(2), left_row(3), left_row(4), left_row(5), left_row(6), left_row(7), right_row(0),
          right_row(1), right_row(2), right_row(3), right_row(4), right_row(5), right_row(6), right_row(7)},
         {{160, 0, 256, 512}}},
        {"system09.png", 512, {banner_row(0), banner_row(1), banner_row(3), banner_row(4), banner_row(5), banner_row(6)},
         {banner_row(2), banner_row(7)}},
        {"system10.png", 64, {{0, 0, 64, 64}}, {}},
        // the operator's portrait above, the support unit in the lower half
        {"sys_player06c1.png", 512, {{0, 0, 512, 192}, {0, 256, 512, 512}}, {{0, 192, 512, 256}}},
    };
    return list;
}

} // namespace

TEST_F(SystemTextures, EachDrawnRegionShowsAndUnusedTexelsStayClear) {
    for (const Texture_case& c : cases()) {
        const qv::Image_rgba im = load(c.name);
        ASSERT_EQ(im.width, c.size) << c.name;
        ASSERT_EQ(im.height, c.size) << c.name;
        for (const Box& b : c.drawn) {
            const int area = (b.x1 - b.x0) * (b.y1 - b.y0);
            EXPECT_GE(visible(im, b) * 8, area) << c.name << " region " << b.x0 << "," << b.y0 << "-" << b.x1 << "," << b.y1;
        }
        for (const Box& b : c.unused)
            EXPECT_EQ(not_clear(im, b), 0) << c.name << " unused " << b.x0 << "," << b.y0 << "-" << b.x1 << "," << b.y1;
    }
}

TEST_F(SystemTextures, BackdropCoversTheScreenOpaque) {
    const qv::Image_rgba im = load("system01.png");
    ASSERT_EQ(im.width, 256);
    EXPECT_EQ(visible(im, {0, 0, 256, 256}), 256 * 256);
    for (size_t i = 3; i < im.pixels.size(); i += 4) ASSERT_EQ(im.pixels[i], 255) << "texel " << i / 4;
}

TEST_F(SystemTextures, PointerTipIsTheTopLeftTexel) {
    const qv::Image_rgba im = load("system02.png");
    ASSERT_EQ(im.width, 64);
    EXPECT_EQ(im.pixels[3], 255);  // the hot spot is drawn
    EXPECT_GT(visible(im, {0, 0, 4, 4}), 8);
}

// Items of one sheet that a screen shows in the same place are told apart by their
// pictures: no two are the same.
TEST_F(SystemTextures, ItemsOfAMenuDiffer) {
    const struct {
        const char* name;
        std::vector<Box> items;
    } menus[] = {
        {"system04.png",
         {{0, 32, 256, 64}, {0, 64, 256, 96}, {0, 96, 256, 128}, {0, 128, 256, 160}, {0, 160, 256, 192}, {0, 192, 256, 224}}},
        {"system04.png", {right_row(0), right_row(1), right_row(2), right_row(3), right_row(4), right_row(5), right_row(6)}},
        {"system04.png", {left_row(4), left_row(5), left_row(6)}},
        // the difficulty list: Easy, Normal, Hard, VeryHard, Nightmare and back
        {"system04.png", {right_row(0), right_row(1), right_row(2), left_row(7), {256, 448, 512, 512}, right_row(6)}},
        {"system08.png", {left_row(0), left_row(1), left_row(2), left_row(3), left_row(4), left_row(5), left_row(6), left_row(7)}},
        {"system08.png", {right_row(0), right_row(1), right_row(2), right_row(3), right_row(4), right_row(5), right_row(6)}},
        {"system06.png", {right_row(4), right_row(5)}},
        {"system03.png", {banner_row(0), banner_row(2), banner_row(4), banner_row(5), banner_row(6), banner_row(7)}},
        {"system09.png", {banner_row(0), banner_row(1), banner_row(3), banner_row(4), banner_row(5), banner_row(6)}},
        {"system07.png", {{128, 192, 192, 224}, {192, 192, 256, 224}, {128, 224, 192, 256}, {192, 224, 256, 256}}},
    };
    for (const auto& m : menus) {
        const qv::Image_rgba im = load(m.name);
        ASSERT_EQ(im.width, m.name == std::string("system07.png") ? 256 : 512) << m.name;
        for (size_t i = 0; i < m.items.size(); ++i)
            for (size_t j = i + 1; j < m.items.size(); ++j)
                EXPECT_NE(block(im, m.items[i]), block(im, m.items[j])) << m.name << " items " << i << " and " << j;
    }
}

TEST_F(SystemTextures, PortraitsOfEveryMachineDiffer) {
    std::vector<std::vector<uint8_t>> heads;
    for (int m = 0; m <= 8; ++m) {
        const std::string name = "sys_player0" + std::to_string(m) + "c0.png";
        const qv::Image_rgba im = load(name);
        ASSERT_EQ(im.width, 512) << name;
        ASSERT_EQ(im.height, 512) << name;
        // the head (the battle screen's portrait strip) and the bust (the versus splash)
        EXPECT_GE(visible(im, {0, 0, 512, 192}) * 8, 512 * 192) << name;
        EXPECT_GE(visible(im, {0, 0, 512, 256}) * 8, 512 * 256) << name;
        heads.push_back(block(im, {0, 0, 512, 192}));
    }
    for (size_t i = 0; i < heads.size(); ++i)
        for (size_t j = i + 1; j < heads.size(); ++j) EXPECT_NE(heads[i], heads[j]) << "machines " << i << " and " << j;
}

// "tag1.png" is read as a digit font: the battle clock draws 32 x 32 glyphs from a 4 x 4
// grid (digit d in column d mod 4, row d div 4, '/' in column 3 of row 2).
TEST_F(SystemTextures, LargeDigitFontHoldsEveryGlyph) {
    const qv::Image_rgba im = load("tag1.png");
    ASSERT_EQ(im.width, 128);
    ASSERT_EQ(im.height, 128);
    std::vector<std::vector<uint8_t>> glyphs;
    for (int cell = 0; cell < 12; ++cell) {
        if (cell == 10) continue;
        const Box b{cell % 4 * 32, cell / 4 * 32, cell % 4 * 32 + 32, cell / 4 * 32 + 32};
        EXPECT_GT(visible(im, b), 32) << "cell " << cell;
        glyphs.push_back(block(im, b));
    }
    for (size_t i = 0; i < glyphs.size(); ++i)
        for (size_t j = i + 1; j < glyphs.size(); ++j) EXPECT_NE(glyphs[i], glyphs[j]);
    EXPECT_EQ(not_clear(im, {64, 64, 96, 96}), 0);   // column 2 of row 2: no glyph
    EXPECT_EQ(not_clear(im, {0, 96, 128, 128}), 0);  // row 3: no glyphs
}

// The HUD's name plate (48, 124)-(208, 148) carries the name along y 128 .. 144 and the
// type emblem over (144, 112)-(208, 144): where the two meet (the emblem cell's rows 16
// to 32) the emblem is clear, so no letter of the name is hidden.
TEST_F(SystemTextures, TypeEmblemsLeaveTheNameLineClear) {
    const qv::Image_rgba im = load("system07.png");
    ASSERT_EQ(im.width, 256);
    for (int t = 0; t < 4; ++t) {
        const int x = 128 + t % 2 * 64, y = 192 + t / 2 * 32;
        EXPECT_EQ(not_clear(im, {x, y + 16, x + 64, y + 32}), 0) << "type " << t;
    }
}

// The loading screens draw the turning mark (64 x 64 about (W - 440, H - 48)) and then
// the "NOW LOADING" banner from (W - 528, H - 80): the banner is clear wherever the
// turning mark can be, a disc of radius 32 about its texel (88, 32), and shows elsewhere.
TEST_F(SystemTextures, LoadingBannerIsClearWhereTheMarkTurns) {
    const qv::Image_rgba im = load("system03.png");
    ASSERT_EQ(im.width, 512);
    int shown_in_disc = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 56; x < 120; ++x) {
            const int dx = 2 * x + 1 - 176, dy = 2 * y + 1 - 64;
            if (dx * dx + dy * dy <= 64 * 64) shown_in_disc += im.pixels[static_cast<size_t>((y * 512 + x) * 4 + 3)] != 0;
        }
    EXPECT_EQ(shown_in_disc, 0);
    // The caption's part of the banner still shows.
    EXPECT_GT(visible(im, {150, 6, 500, 58}), 150 * 40);
}
