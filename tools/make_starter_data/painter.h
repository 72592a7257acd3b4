#pragma once
// The starter-data generator's drawing kit for interface pictures: straight-alpha
// RGBA colours, a painter over an RGBA canvas (rectangles, gradients, borders, discs,
// polygons) and our own 5 x 7 pixel font for captions. Every picture drawn with it
// is made of these shapes only, so every run writes the same bytes.
#include "data/image.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace paint {

struct Rgba {
    uint8_t r, g, b, a;
};

inline constexpr Rgba WHITE{255, 255, 255, 255};
inline constexpr Rgba INK{12, 14, 22, 255};          // outlines and text shadows
inline constexpr Rgba STEEL{120, 140, 170, 255};     // neutral plates
inline constexpr Rgba GOLD{250, 210, 90, 255};       // headings and marks

inline uint8_t mix8(int a, int b, int t, int n) { return static_cast<uint8_t>(a + (b - a) * t / n); }

// Colour t/n of the way from a to b.
inline Rgba mix(Rgba a, Rgba b, int t, int n) {
    if (n <= 0) return a;
    return {mix8(a.r, b.r, t, n), mix8(a.g, b.g, t, n), mix8(a.b, b.b, t, n), mix8(a.a, b.a, t, n)};
}

inline Rgba scaled(Rgba c, int percent) {
    const auto s = [&](int v) { return static_cast<uint8_t>(std::min(255, v * percent / 100)); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

// A point of a polygon, in texels (corners of texels, so a square (0,0)-(2,2) covers 2 x 2).
struct Pt {
    int x, y;
};

// The 5 x 7 pixel font: each glyph is seven rows of five columns, '#' set.
struct Glyph {
    char c;
    const char* rows;  // 35 characters, row by row
};

inline constexpr Glyph FONT[] = {
    {'A', ".###.#...##...#######...##...##...#"},
    {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."},
    {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"},
    {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"},
    {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."},
    {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
    {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##.#.##...##...##...#"},
    {'N', "#...##...###..##.#.##..###...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."},
    {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"},
    {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."},
    {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."},
    {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},
    {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."},
    {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."},
    {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"},
    {'3', "####.....#....#.###.....#....#####."},
    {'4', "...#...##..#.#.#..#.#####...#....#."},
    {'5', "######....####.....#....##...#.###."},
    {'6', ".###.#....#....####.#...##...#.###."},
    {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."},
    {'9', ".###.#...##...#.####....#....#.###."},
    {'-', "................###................"},
    {'.', "................................#.."},
    {'?', ".###.#...#....#...#...#.........#.."},
    {'!', "..#....#....#....#....#.........#.."},
    {'+', ".......#....#..#####..#....#......."},
    {':', ".......#...................#......."},
    {'/', "....#....#...#...#...#...#....#...."},
};

inline constexpr bool font_well_formed() {
    for (const Glyph& g : FONT) {
        int n = 0;
        while (g.rows[n] == '.' || g.rows[n] == '#') ++n;
        if (n != 35 || g.rows[n] != 0) return false;
    }
    return true;
}
static_assert(font_well_formed(), "every glyph is seven rows of five");

inline const Glyph* glyph_of(char c) {
    for (const Glyph& g : FONT)
        if (g.c == c) return &g;
    return nullptr;  // a space, or a character the font lacks: an empty cell
}

inline constexpr int GLYPH_W = 5, GLYPH_H = 7, GLYPH_ADVANCE = 6;

inline int text_width(std::string_view s, int scale) {
    return s.empty() ? 0 : (static_cast<int>(s.size()) * GLYPH_ADVANCE - 1) * scale;
}

class Painter {
public:
    Painter(int w, int h) : width_(w), height_(h), rgba_(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}

    int width() const { return width_; }
    int height() const { return height_; }

    // Source-over blend of one texel (straight alpha).
    void blend(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || c.a == 0) return;
        uint8_t* p = &rgba_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
        const int keep = p[3] * (255 - c.a) / 255;
        const int out = c.a + keep;
        const auto ch = [&](int src, int dst) { return static_cast<uint8_t>((src * c.a + dst * keep + out / 2) / out); };
        p[0] = ch(c.r, p[0]), p[1] = ch(c.g, p[1]), p[2] = ch(c.b, p[2]);
        p[3] = static_cast<uint8_t>(out);
    }

    // Rectangle [x0, x1) x [y0, y1).
    void rect(int x0, int y0, int x1, int y1, Rgba c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) blend(x, y, c);
    }

    // Rectangle shaded from the top colour to the bottom colour.
    void vgradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom) {
        for (int y = y0; y < y1; ++y) rect(x0, y, x1, y + 1, mix(top, bottom, y - y0, std::max(1, y1 - y0 - 1)));
    }

    // A border of the given thickness inside [x0, x1) x [y0, y1).
    void border(int x0, int y0, int x1, int y1, int t, Rgba c) {
        rect(x0, y0, x1, y0 + t, c);
        rect(x0, y1 - t, x1, y1, c);
        rect(x0, y0 + t, x0 + t, y1 - t, c);
        rect(x1 - t, y0 + t, x1, y1 - t, c);
    }

    // Disc of radius r (texel centres within r of (cx, cy) given in half texels).
    void disc2(int cx2, int cy2, int r2, Rgba c) {
        for (int y = (cy2 - r2) / 2 - 1; y <= (cy2 + r2) / 2 + 1; ++y)
            for (int x = (cx2 - r2) / 2 - 1; x <= (cx2 + r2) / 2 + 1; ++x) {
                const int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx + dy * dy <= r2 * r2) blend(x, y, c);
            }
    }
    void disc(int cx, int cy, int r, Rgba c) { disc2(2 * cx, 2 * cy, 2 * r, c); }

    // Makes the texels whose centres lie within r of (cx, cy) (half texels, as disc2)
    // fully transparent: a hole through what was drawn there.
    void clear_disc2(int cx2, int cy2, int r2) {
        for (int y = std::max(0, (cy2 - r2) / 2 - 1); y <= std::min(height_ - 1, (cy2 + r2) / 2 + 1); ++y)
            for (int x = std::max(0, (cx2 - r2) / 2 - 1); x <= std::min(width_ - 1, (cx2 + r2) / 2 + 1); ++x) {
                const int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx + dy * dy > r2 * r2) continue;
                std::fill_n(&rgba_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4], 4,
                            uint8_t{0});
            }
    }

    // Polygon, filled where texel centres lie inside (even-odd rule), shaded from top
    // to bottom over the polygon's height.
    void polygon(const std::vector<Pt>& pts, Rgba top, Rgba bottom) {
        if (pts.size() < 3) return;
        int y0 = pts[0].y, y1 = pts[0].y, x0 = pts[0].x, x1 = pts[0].x;
        for (const Pt& p : pts) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y), x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inside(pts, 2 * x + 1, 2 * y + 1)) blend(x, y, mix(top, bottom, y - y0, std::max(1, y1 - y0 - 1)));
    }
    void polygon(const std::vector<Pt>& pts, Rgba c) { polygon(pts, c, c); }

    // Text in the pixel font, each font pixel a scale x scale block, shaded from the top
    // colour to the bottom colour over the glyph height.
    void text(int x, int y, std::string_view s, int scale, Rgba top, Rgba bottom) {
        for (char ch : s) {
            if (const Glyph* g = glyph_of(ch))
                for (int row = 0; row < GLYPH_H; ++row)
                    for (int col = 0; col < GLYPH_W; ++col)
                        if (g->rows[row * GLYPH_W + col] == '#')
                            for (int dy = 0; dy < scale; ++dy)
                                rect(x + col * scale, y + row * scale + dy, x + (col + 1) * scale, y + row * scale + dy + 1,
                                     mix(top, bottom, row * scale + dy, GLYPH_H * scale - 1));
            x += GLYPH_ADVANCE * scale;
        }
    }

    // Text with a dark outline all round (ring thickness `ring`), as captions are drawn.
    void caption(int x, int y, std::string_view s, int scale, Rgba top, Rgba bottom, int ring = 1) {
        for (int dy = -ring; dy <= ring; ++dy)
            for (int dx = -ring; dx <= ring; ++dx)
                if (dx != 0 || dy != 0) text(x + dx, y + dy, s, scale, INK, INK);
        text(x, y, s, scale, top, bottom);
    }

    // A caption centred in [x0, x1) x [y0, y1).
    void caption_centred(int x0, int y0, int x1, int y1, std::string_view s, int scale, Rgba top, Rgba bottom, int ring = 1) {
        caption(x0 + (x1 - x0 - text_width(s, scale)) / 2, y0 + (y1 - y0 - GLYPH_H * scale) / 2, s, scale, top, bottom, ring);
    }

    // Copies a block of another painter to (x, y) here.
    void copy_from(const Painter& src, int sx, int sy, int w, int h, int x, int y) {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const size_t from = (static_cast<size_t>(sy + row) * static_cast<size_t>(src.width_) + static_cast<size_t>(sx + col)) * 4;
                const size_t to = (static_cast<size_t>(y + row) * static_cast<size_t>(width_) + static_cast<size_t>(x + col)) * 4;
                std::copy_n(&src.rgba_[from], 4, &rgba_[to]);
            }
    }

    std::vector<uint8_t> png() const { return qv::encode_png_rgba(width_, height_, rgba_.data()); }

private:
    static bool inside(const std::vector<Pt>& pts, int px2, int py2) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const int64_t xi = 2 * pts[i].x, yi = 2 * pts[i].y, xj = 2 * pts[j].x, yj = 2 * pts[j].y;
            if ((yi > py2) != (yj > py2)) {
                // The edge's x at py2, compared without division.
                const int64_t lhs = (px2 - xi) * (yj - yi), rhs = (xj - xi) * (py2 - yi);
                if ((yj > yi) ? lhs < rhs : lhs > rhs) in = !in;
            }
        }
        return in;
    }

    int width_, height_;
    std::vector<uint8_t> rgba_;
};

// A 512 x 64 banner in row `row` of a banner sheet: a slanted band with stripes at its
// left end and the caption in large letters.
inline void banner(Painter& p, int row, Rgba colour, std::string_view text) {
    const int y0 = row * 64 + 6, y1 = row * 64 + 58;
    p.polygon({{24, y0}, {508, y0}, {488, y1}, {4, y1}}, {colour.r, colour.g, colour.b, 235}, scaled({colour.r, colour.g, colour.b, 235}, 45));
    p.rect(24, y0, 508, y0 + 2, {255, 255, 255, 160});
    p.rect(4, y1 - 2, 488, y1, INK);
    for (int k = 0; k < 3; ++k) {
        const int x = 30 + 14 * k;
        p.polygon({{x + 10, y0 + 8}, {x + 18, y0 + 8}, {x + 8, y1 - 8}, {x, y1 - 8}}, GOLD);
    }
    p.caption_centred(70, y0, 500, y1, text, 4, WHITE, mix(WHITE, colour, 1, 3), 2);
}

} // namespace paint
