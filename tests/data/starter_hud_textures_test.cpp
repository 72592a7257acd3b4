// The generated HUD sheets: what the battle HUD lays over the 3D view is line art on a
// transparent ground (the reticle, the centre mark, the radar frame, the lock-on ring
// and brackets, the scope's round), every rectangle the HUD samples holds a picture,
// the digit strings are drawn from digit fonts and every weapon has its own panel. Pixel rectangles are the HUD's UV
// rectangles times the sheet's size.
#include "data/image.h"
#include "data/pack.h"

#include "data_test_util.h"
#include "starter_image_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

class HudTextures : public data_test::Bin_folder_test {
protected:
    qv::Image_rgba load(const std::string& name) { return data_test::load_starter_image(name); }
};

struct Box {
    int x0, y0, x1, y1;   // [x0, x1) x [y0, y1)
    int area() const { return (x1 - x0) * (y1 - y0); }
};

int alpha(const qv::Image_rgba& im, int x, int y) { return im.pixels[static_cast<size_t>((y * im.width + x) * 4 + 3)]; }

// Texels of the box with alpha at least 128 (what hides the view behind).
int visible(const qv::Image_rgba& im, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) n += alpha(im, x, y) >= 128;
    return n;
}

// Texels within radius r of (cx, cy) (texel corners) and of them those visible.
std::pair<int, int> visible_in_disc(const qv::Image_rgba& im, double cx, double cy, double r) {
    int all = 0, shown = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < r) {
                ++all;
                shown += alpha(im, x, y) >= 128;
            }
    return {all, shown};
}

std::vector<uint8_t> block(const qv::Image_rgba& im, Box b) {
    std::vector<uint8_t> out;
    for (int y = b.y0; y < b.y1; ++y)
        out.insert(out.end(), im.pixels.begin() + (y * im.width + b.x0) * 4, im.pixels.begin() + (y * im.width + b.x1) * 4);
    return out;
}

// The box upside down (as the HUD draws a radar icon of a target above).
std::vector<uint8_t> flipped(const qv::Image_rgba& im, Box b) {
    std::vector<uint8_t> out;
    for (int y = b.y1 - 1; y >= b.y0; --y)
        out.insert(out.end(), im.pixels.begin() + (y * im.width + b.x0) * 4, im.pixels.begin() + (y * im.width + b.x1) * 4);
    return out;
}

} // namespace

// The pieces drawn around the screen centre show the view through them: each holds a
// picture, but thin lines only (at most a fifth of its texels hide what is behind).
TEST_F(HudTextures, ReticleMarkersAndLockOnAreLineArt) {
    const qv::Image_rgba im = load("tag0.png");
    ASSERT_EQ(im.width, 512);
    ASSERT_EQ(im.height, 512);
    const struct {
        const char* what;
        Box box;
    } pieces[] = {
        {"centre mark", {0, 0, 64, 64}},           {"reticle arm", {320, 0, 512, 64}},
        {"reticle bracket", {256, 64, 384, 448}},  {"lock ring", {0, 64, 128, 192}},
        {"close lock ring", {128, 64, 256, 192}},  {"lock bracket", {384, 96, 448, 224}},
        {"close lock bracket", {448, 96, 512, 224}}, {"marker team 0", {64, 0, 128, 64}},
        {"marker team 1", {128, 0, 192, 64}},      {"minor marker", {192, 0, 256, 64}},
    };
    for (const auto& p : pieces) {
        const int shown = visible(im, p.box);
        EXPECT_GT(shown, 0) << p.what << " is empty";
        const bool marker = std::string(p.what).find("marker") != std::string::npos;   // filled, and small
        if (!marker) {
            EXPECT_LE(shown * 5, p.box.area()) << p.what << " hides " << shown << " of " << p.box.area();
        }
    }
    // The ring's middle, where the target stands, is clear.
    for (double cx : {64.0, 192.0}) {
        const auto [all, shown] = visible_in_disc(im, cx, 128.0, 30.0);
        EXPECT_GT(all, 0);
        EXPECT_EQ(shown, 0) << "lock ring at " << cx;
    }
    // The part of the sheet the HUD never samples stays clear.
    EXPECT_EQ(visible(im, {0, 256, 256, 352}), 0);
}

// The radar frame: the outer ring shows, its middle shows the stage.
TEST_F(HudTextures, TheRadarFrameIsSeeThroughInItsMiddle) {
    const qv::Image_rgba im = load("tag0.png");
    ASSERT_EQ(im.width, 512);
    const Box half{384, 224, 512, 480};
    EXPECT_GT(visible(im, half), 0);
    const auto [all, shown] = visible_in_disc(im, 512.0, 352.0, 110.0);   // the radar's centre is the right edge
    ASSERT_GT(all, 0);
    EXPECT_LE(shown * 10, all) << shown << " of " << all << " texels inside the radar hide the stage";
}

// Twelve radar icons, by colour, kind and height level: each shows, no two are alike,
// and those of levels 1 and 2 read differently upside down (a target above).
TEST_F(HudTextures, RadarIconsDifferByHeightLevel) {
    const qv::Image_rgba im = load("tag0.png");
    ASSERT_EQ(im.width, 512);
    std::vector<Box> icons;
    for (int level = 0; level < 3; ++level)
        for (double u : {0.6875, 0.71875})
            for (double v : {0.875, 0.90625}) {
                const int x = static_cast<int>(std::lround((u - 0.0625 * level) * 512)), y = static_cast<int>(std::lround(v * 512));
                icons.push_back({x, y, x + 16, y + 16});
            }
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_GT(visible(im, icons[i]), 4) << "icon " << i;
        for (size_t j = i + 1; j < icons.size(); ++j) EXPECT_NE(block(im, icons[i]), block(im, icons[j])) << i << " " << j;
        if (i >= 4) {
            EXPECT_NE(block(im, icons[i]), flipped(im, icons[i])) << "icon " << i << " is the same upside down";
        }
    }
}

// The scope: black around its round, the round itself see-through but for thin
// cross hairs.
TEST_F(HudTextures, TheScopeShowsTheViewThroughItsRound) {
    const qv::Image_rgba im = load("tag10.png");
    ASSERT_EQ(im.width, 512);
    ASSERT_EQ(im.height, 512);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {511, 0}, {0, 511}, {511, 511}})
        EXPECT_EQ(alpha(im, x, y), 255) << x << "," << y;
    const auto [all, shown] = visible_in_disc(im, 256.0, 256.0, 200.0);
    EXPECT_LE(shown * 10, all) << shown << " of " << all;
}

// Digit strings are drawn from 4 x 4 glyph grids: the digits 0-9 in cells 0..9, '/'
// in cell 11; each glyph shows and no two are alike. The team fonts are coloured apart.
TEST_F(HudTextures, DigitStringsHaveDigitFonts) {
    struct Mean {
        double r = 0, b = 0;
    };
    std::vector<Mean> colours;
    for (const char* name : {"tag1.png", "tag2.png", "tag12.png", "tag8.png"}) {
        const qv::Image_rgba im = load(name);
        ASSERT_EQ(im.width, im.height) << name;
        const int cell = im.width / 4;
        std::vector<Box> glyphs;
        for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11})
            glyphs.push_back({c % 4 * cell, c / 4 * cell, c % 4 * cell + cell, c / 4 * cell + cell});
        for (size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_GT(visible(im, glyphs[i]), cell) << name << " glyph " << i;
            for (size_t j = i + 1; j < glyphs.size(); ++j) EXPECT_NE(block(im, glyphs[i]), block(im, glyphs[j])) << name;
        }
        Mean m;
        int n = 0;
        for (size_t i = 0; i < im.pixels.size(); i += 4)
            if (im.pixels[i + 3] == 255 && im.pixels[i] + im.pixels[i + 2] > 200) {
                m.r += im.pixels[i];
                m.b += im.pixels[i + 2];
                ++n;
            }
        ASSERT_GT(n, 0) << name;
        colours.push_back({m.r / n, m.b / n});
    }
    EXPECT_GT(colours[2].r, colours[2].b + 40) << "tag12.png: the first team's digits are red";
    EXPECT_GT(colours[3].b, colours[3].r + 40) << "tag8.png: the second team's digits are blue";
    // The lives font's machine head, in front of the lives count.
    const qv::Image_rgba lives = load("tag2.png");
    EXPECT_GT(visible(lives, {0, 3 * lives.width / 4, lives.width / 4, lives.width}), 0);
}

// The weapon panels: icon number n is cell n AND 31 of "tag6.png" below 32, else of
// "tag11.png", 128 x 64 texels in a 4 x 8 grid. Every number a status file can name
// (0..27, 32..54) has a panel of its own whose top 14 rows stay clear (the panel
// stacked over it covers them); the numbers no weapon has (28..31, 55..63) stay clear.
TEST_F(HudTextures, WeaponPanelsShowEachWeaponBelowAClearTop) {
    std::vector<std::vector<uint8_t>> panels;
    for (const auto& [name, first] : {std::pair<const char*, int>{"tag6.png", 0}, {"tag11.png", 32}}) {
        const qv::Image_rgba im = load(name);
        ASSERT_EQ(im.width, 512) << name;
        ASSERT_EQ(im.height, 512) << name;
        for (int n = first; n < first + 32; ++n) {
            const int c = n & 31;
            const Box cell{c % 4 * 128, c / 4 * 64, c % 4 * 128 + 128, c / 4 * 64 + 64};
            const Box top{cell.x0, cell.y0, cell.x1, cell.y0 + 14};
            const bool named = n <= 27 || (n >= 32 && n <= 54);
            const auto inked = [&](Box b) {
                int k = 0;
                for (int y = b.y0; y < b.y1; ++y)
                    for (int x = b.x0; x < b.x1; ++x) k += alpha(im, x, y) > 0;
                return k;
            };
            if (!named) {
                EXPECT_EQ(inked(cell), 0) << name << " icon " << n;
                continue;
            }
            EXPECT_EQ(inked(top), 0) << name << " icon " << n;
            EXPECT_GT(visible(im, cell), 400) << name << " icon " << n;
            panels.push_back(block(im, cell));
        }
    }
    for (size_t i = 0; i < panels.size(); ++i)
        for (size_t j = i + 1; j < panels.size(); ++j) EXPECT_NE(panels[i], panels[j]) << i << " " << j;
}

// The gauge labels: every label the HUD draws shows, and they differ.
TEST_F(HudTextures, GaugeLabelsAreDistinctCaptions) {
    const qv::Image_rgba im = load("tag13.png");
    ASSERT_EQ(im.width, 256);
    std::vector<Box> labels;
    for (int row = 0; row < 4; ++row) labels.push_back({0, 32 * row, 128, 32 * row + 32});
    for (int row = 0; row < 5; ++row) labels.push_back({128, 32 * row, 256, 32 * row + 32});
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_GT(visible(im, labels[i]), 40) << "label " << i;
        for (size_t j = i + 1; j < labels.size(); ++j) EXPECT_NE(block(im, labels[i]), block(im, labels[j]));
    }
}
