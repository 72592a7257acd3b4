// Textures: the digit font "000.png", a 64 x 64 grid of 4 x 4 cells of 16 x 16
// pixels. Cell d (column d mod 4, row d div 4) holds the digit d, column 3 of row 2
// holds '/'. Glyphs are seven-segment figures in white with a black outline on a
// transparent ground, with one clear pixel at every cell edge so that neighbouring
// cells never bleed into each other.
#include "starter.h"

#include "data/image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr int CELL = 16;
constexpr int SIZE = CELL * 4;

struct Canvas {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(SIZE * SIZE * 4, 0);
    std::array<bool, SIZE * SIZE> ink{};

    void fill(int x0, int y0, int x1, int y1) {  // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) ink[static_cast<size_t>(y * SIZE + x)] = true;
    }

    // White ink; every clear pixel touching ink becomes outline.
    void paint() {
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                uint8_t* px = &rgba[static_cast<size_t>(y * SIZE + x) * 4];
                if (ink[static_cast<size_t>(y * SIZE + x)]) {
                    px[0] = px[1] = px[2] = px[3] = 255;
                    continue;
                }
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < SIZE && ny < SIZE && ink[static_cast<size_t>(ny * SIZE + nx)])
                            edge = true;
                    }
                if (edge) px[3] = 255;  // black, opaque
            }
        }
    }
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

void draw_digit(Canvas& c, int cell_x, int cell_y, uint8_t segments) {
    const int x = cell_x * CELL, y = cell_y * CELL;
    // Glyph box: columns 3..12, rows 2..13 of the cell; strokes two pixels wide.
    if (segments & 0x01) c.fill(x + 4, y + 2, x + 11, y + 3);    // a: top
    if (segments & 0x02) c.fill(x + 11, y + 3, x + 12, y + 7);   // b: upper right
    if (segments & 0x04) c.fill(x + 11, y + 8, x + 12, y + 12);  // c: lower right
    if (segments & 0x08) c.fill(x + 4, y + 12, x + 11, y + 13);  // d: bottom
    if (segments & 0x10) c.fill(x + 3, y + 8, x + 4, y + 12);    // e: lower left
    if (segments & 0x20) c.fill(x + 3, y + 3, x + 4, y + 7);     // f: upper left
    if (segments & 0x40) c.fill(x + 4, y + 7, x + 11, y + 8);    // g: middle
}

void draw_slash(Canvas& c, int cell_x, int cell_y) {
    const int x = cell_x * CELL, y = cell_y * CELL;
    // From the top right (12, 2) to the bottom left (3, 13), two pixels wide.
    for (int row = 2; row <= 13; ++row) {
        const int col = 12 - (row - 2) * 9 / 11;
        c.fill(x + col - 1, y + row, x + col, y + row);
    }
}

std::vector<uint8_t> digit_font_png() {
    Canvas c;
    for (int d = 0; d < 10; ++d) draw_digit(c, d % 4, d / 4, DIGIT_SEGMENTS[static_cast<size_t>(d)]);
    draw_slash(c, 3, 2);
    c.paint();
    return qv::encode_png_rgba(SIZE, SIZE, c.rgba.data());
}

void generate(Starter_set& set) {
    set.add({"trchara", "000.png", digit_font_png(), qv::Pack_method::automatic, true});
}

const Starter_unit textures_unit("textures", generate);

} // namespace
