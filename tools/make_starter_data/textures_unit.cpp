// Textures of the screen overlays, all in "trchara":
//
// - the digit font "000.png", a 64 x 64 grid of 4 x 4 cells of 16 x 16 pixels. Cell d
//   (column d mod 4, row d div 4) holds the digit d, column 3 of row 2 holds '/'.
//   Glyphs are seven-segment figures in white with a black outline on a transparent
//   ground, with one clear pixel at every cell edge so that neighbouring cells never
//   bleed into each other;
// - the overlay textures "tag0.png" to "tag13.png". "tag1.png" is the digit font in
//   cells of 32 x 32 (128 x 128 in all: the battle clock draws its digits 32 pixels
//   high, the loading screen its progress 16 high); "tag2.png" is the digit font with
//   a machine icon in column 0 of row 3 (shown before a lives count); the others are
//   sheets of banners (eight rows of one eighth of the height), of icons (4 x 8
//   cells) or of panels (4 x 4), each in its own colour, as the table TAGS says. The
//   captioned banner sheets of the match phases and the versus splash ("tag3.png",
//   "tag4.png", "tag5.png", "tag7.png", "tag9.png") are drawn by the overlay unit.
#include "starter.h"

#include "data/image.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgba;
    std::vector<bool> ink;

    Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w * h * 4), 0), ink(static_cast<size_t>(w * h)) {}

    void fill(int x0, int y0, int x1, int y1) {  // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) ink[static_cast<size_t>(y * width + x)] = true;
    }

    // A solid colour over a rectangle (inclusive), under the ink.
    void paint_rect(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                uint8_t* px = &rgba[static_cast<size_t>(y * width + x) * 4];
                px[0] = r, px[1] = g, px[2] = b, px[3] = a;
            }
    }

    // White ink; every clear pixel touching ink becomes outline (black, opaque).
    void paint() {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* px = &rgba[static_cast<size_t>(y * width + x) * 4];
                if (ink[static_cast<size_t>(y * width + x)]) {
                    px[0] = px[1] = px[2] = px[3] = 255;
                    continue;
                }
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < width && ny < height && ink[static_cast<size_t>(ny * width + nx)])
                            edge = true;
                    }
                if (edge) px[0] = px[1] = px[2] = 0, px[3] = 255;
            }
        }
    }

    std::vector<uint8_t> png() const { return qv::encode_png_rgba(width, height, rgba.data()); }
};

// Segments a to g of a seven-segment figure, as bits 0 to 6.
constexpr std::array<uint8_t, 10> DIGIT_SEGMENTS = {
    0x3F,  // 0: a b c d e f
    0x06,  // 1: b c
    0x5B,  // 2: a b d e g
    0x4F,  // 3: a b c d g
    0x66,  // 4: b c f g
    0x6D,  // 5: a c d f g
    0x7D,  // 6: a c d e f g
    0x07,  // 7: a b c
    0x7F,  // 8: all
    0x6F,  // 9: a b c d f g
};

// A digit in the cell at (x, y) of w x h pixels. The glyph is laid out on a 16 x 16
// design (columns 3..12, rows 2..13, strokes two units wide) scaled to the cell.
void draw_digit(Canvas& c, int x, int y, int w, int h, uint8_t segments) {
    const auto box = [&](int x0, int y0, int x1, int y1) {
        c.fill(x + x0 * w / 16, y + y0 * h / 16, x + ((x1 + 1) * w / 16) - 1, y + ((y1 + 1) * h / 16) - 1);
    };
    if (segments & 0x01) box(4, 2, 11, 3);    // a: top
    if (segments & 0x02) box(11, 3, 12, 7);   // b: upper right
    if (segments & 0x04) box(11, 8, 12, 12);  // c: lower right
    if (segments & 0x08) box(4, 12, 11, 13);  // d: bottom
    if (segments & 0x10) box(3, 8, 4, 12);    // e: lower left
    if (segments & 0x20) box(3, 3, 4, 7);     // f: upper left
    if (segments & 0x40) box(4, 7, 11, 8);    // g: middle
}

constexpr int FONT_CELL = 16;

void draw_slash(Canvas& c, int cell_x, int cell_y, int cell) {
    const int x = cell_x * cell, y = cell_y * cell, unit = cell / 16;
    // From the top right (12, 2) to the bottom left (3, 13) of the 16-unit design, two
    // units wide.
    for (int row = 2; row <= 13; ++row) {
        const int col = 12 - (row - 2) * 9 / 11;
        c.fill(x + (col - 1) * unit, y + row * unit, x + (col + 1) * unit - 1, y + (row + 1) * unit - 1);
    }
}

// The digits and the slash of the font grid, in cells of the given size.
void draw_font(Canvas& c, int cell = FONT_CELL) {
    for (int d = 0; d < 10; ++d)
        draw_digit(c, d % 4 * cell, d / 4 * cell, cell, cell, DIGIT_SEGMENTS[static_cast<size_t>(d)]);
    draw_slash(c, 3, 2, cell);
}

std::vector<uint8_t> digit_font_png(int cell = FONT_CELL) {
    Canvas c(cell * 4, cell * 4);
    draw_font(c, cell);
    c.paint();
    return c.png();
}

// The font with a small machine head (a visor over a chin) in column 0 of row 3.
std::vector<uint8_t> lives_font_png() {
    Canvas c(FONT_CELL * 4, FONT_CELL * 4);
    draw_font(c);
    const int x = 0, y = 3 * FONT_CELL;
    c.fill(x + 4, y + 3, x + 11, y + 5);    // helmet
    c.fill(x + 3, y + 6, x + 12, y + 9);    // visor band
    c.fill(x + 5, y + 10, x + 10, y + 12);  // chin
    c.paint();
    return c.png();
}

enum class Sheet { banners, icons, panels, overlay_unit };

struct Tag_def {
    Sheet sheet;
    uint8_t r, g, b;
};

// tag0 .. tag13; tag1 (the large digit font) and tag2 (the lives font) have no entries
// of their own here.
constexpr std::array<Tag_def, 14> TAGS = {{
    {Sheet::panels, 60, 180, 170},     // 0
    {Sheet::panels, 0, 0, 0},          // 1: the large digit font
    {Sheet::panels, 0, 0, 0},          // 2: the lives font
    {Sheet::overlay_unit, 0, 0, 0},    // 3: round banners and their digits
    {Sheet::overlay_unit, 0, 0, 0},    // 4
    {Sheet::overlay_unit, 0, 0, 0},    // 5
    {Sheet::icons, 120, 220, 120},     // 6: icons 0..31
    {Sheet::overlay_unit, 0, 0, 0},    // 7: the versus splash
    {Sheet::banners, 70, 110, 240},    // 8: the other team
    {Sheet::overlay_unit, 0, 0, 0},    // 9
    {Sheet::panels, 240, 240, 120},    // 10
    {Sheet::icons, 240, 160, 90},      // 11: icons 32 and above
    {Sheet::banners, 240, 70, 60},     // 12: the own team
    {Sheet::panels, 200, 200, 255},    // 13
}};

constexpr int SHEET = 256;

// Eight banner rows: a dark plate with a coloured frame and a bar of blocks that
// stands for the banner's words (each row its own pattern).
void draw_banners(Canvas& c, const Tag_def& t) {
    const int h = SHEET / 8;
    for (int row = 0; row < 8; ++row) {
        const int y0 = row * h;
        c.paint_rect(1, y0 + 1, SHEET - 2, y0 + h - 2, t.r, t.g, t.b);
        c.paint_rect(4, y0 + 4, SHEET - 5, y0 + h - 5, 24, 24, 32, 220);
        for (int block = 0; block < 10; ++block) {
            const int width = 8 + (block * 7 + row * 3) % 11;
            const int x0 = 16 + block * 23;
            if (x0 + width >= SHEET - 16) break;
            c.fill(x0, y0 + 11, x0 + width, y0 + h - 12);
        }
    }
}

// 4 x 8 icon cells, each a framed tile with a mark that differs by cell number.
void draw_icons(Canvas& c, const Tag_def& t) {
    const int w = SHEET / 4, h = SHEET / 8;
    for (int n = 0; n < 32; ++n) {
        const int x0 = n % 4 * w, y0 = n / 4 * h;
        c.paint_rect(x0 + 1, y0 + 1, x0 + w - 2, y0 + h - 2, t.r, t.g, t.b);
        c.paint_rect(x0 + 3, y0 + 3, x0 + w - 4, y0 + h - 4, 30, 30, 40, 230);
        const int cx = x0 + w / 2, cy = y0 + h / 2;
        const int bars = 1 + n % 4, size = 4 + n / 4;
        for (int b = 0; b < bars; ++b) c.fill(cx - 16 + b * 9, cy - size / 2, cx - 12 + b * 9, cy + size / 2);
    }
}

// 4 x 4 framed panels in the tag's colour, lighter towards the bottom right.
void draw_panels(Canvas& c, const Tag_def& t) {
    const int s = SHEET / 4;
    for (int n = 0; n < 16; ++n) {
        const int x0 = n % 4 * s, y0 = n / 4 * s;
        const int lift = n * 6;
        c.paint_rect(x0 + 1, y0 + 1, x0 + s - 2, y0 + s - 2, static_cast<uint8_t>(t.r * 3 / 4 + lift / 2),
                     static_cast<uint8_t>(t.g * 3 / 4 + lift / 2), static_cast<uint8_t>(t.b * 3 / 4 + lift / 2), 200);
        c.fill(x0 + 6, y0 + 6, x0 + s - 7, y0 + 8);
    }
}

std::vector<uint8_t> tag_png(const Tag_def& t) {
    Canvas c(SHEET, SHEET);
    switch (t.sheet) {
    case Sheet::banners: draw_banners(c, t); break;
    case Sheet::icons: draw_icons(c, t); break;
    case Sheet::panels: draw_panels(c, t); break;
    case Sheet::overlay_unit: break;
    }
    c.paint();
    return c.png();
}

void generate(Starter_set& set) {
    set.add({"trchara", "000.png", digit_font_png(), qv::Pack_method::automatic, true});
    for (int n = 0; n < static_cast<int>(TAGS.size()); ++n) {
        if (TAGS[static_cast<size_t>(n)].sheet == Sheet::overlay_unit) continue;
        const std::string name = "tag" + std::to_string(n) + ".png";
        std::vector<uint8_t> bytes = n == 1   ? digit_font_png(2 * FONT_CELL)
                                     : n == 2 ? lives_font_png()
                                              : tag_png(TAGS[static_cast<size_t>(n)]);
        set.add({"trchara", name, std::move(bytes), qv::Pack_method::stored, true});
    }
}

const Starter_unit textures_unit("textures", generate);

} // namespace
