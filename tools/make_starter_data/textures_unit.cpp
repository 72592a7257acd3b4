// Textures of the screen overlays and the battle HUD, all in "trchara":
//
// - the digit font "000.png", a 64 x 64 grid of 4 x 4 cells of 16 x 16 pixels. Cell d
//   (column d mod 4, row d div 4) holds the digit d, column 3 of row 2 holds '/'.
//   Glyphs are seven-segment figures with a black outline on a transparent ground,
//   with one clear pixel at every cell edge so that neighbouring cells never bleed
//   into each other;
// - the digit fonts of the HUD, the same grid in cells of 32 x 32: "tag1.png" (the
//   battle clock, white), "tag2.png" (score, armour, weapon counts and lives, white,
//   with a machine head in column 0 of row 3 shown before the lives count),
//   "tag12.png" (the counters of the first team, red) and "tag8.png" (those of the
//   second team, blue);
// - the HUD sheets "tag0.png" (reticle, radar, markers, lock-on, plates and the gauge
//   frame), "tag10.png" (the scope) and "tag13.png" (the gauge labels). Each is drawn
//   from the table HUD_CELLS below: one row per texture rectangle the HUD samples, in
//   the HUD's own UV coordinates, with what it shows. Everything the HUD lays over the
//   3D view is line art on a transparent ground, so the view stays visible; every
//   texel outside the table stays clear;
// - the weapon icon sheets "tag6.png" (icon numbers 0 to 31) and "tag11.png" (32 to
//   63), 4 x 8 cells of 128 x 64, drawn from the same table: each weapon's cell is a
//   translucent panel with the weapon's name and its outline, under the weapon's count
//   and gauge, which the HUD draws over the panel's lower right;
// - the captioned banner sheets of the match phases and the versus splash ("tag3.png",
//   "tag4.png", "tag5.png", "tag7.png", "tag9.png") are drawn by the overlay unit.
#include "painter.h"
#include "starter.h"

#include "data/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using paint::Painter;
using paint::Pt;
using paint::Rgba;

// ---------------------------------------------------------------------------------
// Digit fonts

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgba;
    std::vector<bool> ink;

    Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w * h * 4), 0), ink(static_cast<size_t>(w * h)) {}

    void fill(int x0, int y0, int x1, int y1) {  // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) ink[static_cast<size_t>(y * width + x)] = true;
    }

    // Ink in the given colour; every clear pixel touching ink becomes outline (black,
    // opaque).
    void paint(Rgba colour = paint::WHITE) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* px = &rgba[static_cast<size_t>(y * width + x) * 4];
                if (ink[static_cast<size_t>(y * width + x)]) {
                    px[0] = colour.r, px[1] = colour.g, px[2] = colour.b, px[3] = 255;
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

constexpr int FONT_CELL = 16;      // "000.png"
constexpr int HUD_FONT_CELL = 32;  // the HUD's digit fonts, drawn 24 to 48 pixels high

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
void draw_font(Canvas& c, int cell) {
    for (int d = 0; d < 10; ++d)
        draw_digit(c, d % 4 * cell, d / 4 * cell, cell, cell, DIGIT_SEGMENTS[static_cast<size_t>(d)]);
    draw_slash(c, 3, 2, cell);
}

std::vector<uint8_t> digit_font_png(int cell, Rgba colour = paint::WHITE) {
    Canvas c(cell * 4, cell * 4);
    draw_font(c, cell);
    c.paint(colour);
    return c.png();
}

// The HUD font with a small machine head (a helmet, a visor band, a chin) in column 0
// of row 3.
std::vector<uint8_t> lives_font_png() {
    const int cell = HUD_FONT_CELL, unit = cell / 16;
    Canvas c(cell * 4, cell * 4);
    draw_font(c, cell);
    const int x = 0, y = 3 * cell;
    const auto box = [&](int x0, int y0, int x1, int y1) {
        c.fill(x + x0 * unit, y + y0 * unit, x + (x1 + 1) * unit - 1, y + (y1 + 1) * unit - 1);
    };
    box(4, 3, 11, 5);    // helmet
    box(3, 6, 12, 9);    // visor band
    box(5, 10, 10, 12);  // chin
    c.paint();
    return c.png();
}

// ---------------------------------------------------------------------------------
// Line art

constexpr Rgba SHADOW{8, 12, 20, 150};   // the dark edge that keeps thin lines readable

// A stroke of width w from a to b (texel corners), as a quad.
void stroke(Painter& p, Pt a, Pt b, int w, Rgba c) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::max(1e-9, std::hypot(dx, dy));
    const double nx = -dy / len * w / 2.0, ny = dx / len * w / 2.0;
    const double ex = dx / len * w / 2.0, ey = dy / len * w / 2.0;   // square caps
    const auto pt = [](double x, double y) { return Pt{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))}; };
    p.polygon({pt(a.x - ex + nx, a.y - ey + ny), pt(b.x + ex + nx, b.y + ey + ny), pt(b.x + ex - nx, b.y + ey - ny),
               pt(a.x - ex - nx, a.y - ey - ny)},
              c);
}

// A polyline drawn twice: a dark edge one texel wider on each side, then the colour.
void line_art(Painter& p, const std::vector<Pt>& pts, int w, Rgba c) {
    for (size_t i = 1; i < pts.size(); ++i) stroke(p, pts[i - 1], pts[i], w + 2, SHADOW);
    for (size_t i = 1; i < pts.size(); ++i) stroke(p, pts[i - 1], pts[i], w, c);
}

// A ring of texels whose centres lie between radii r0 and r1 of (cx, cy) (texel
// corners), optionally only within the x range [x0, x1).
void ring(Painter& p, double cx, double cy, double r0, double r1, Rgba c, int x0 = -1, int x1 = 1 << 20) {
    for (int y = static_cast<int>(cy - r1) - 1; y <= static_cast<int>(cy + r1) + 1; ++y)
        for (int x = std::max(x0, static_cast<int>(cx - r1) - 1); x <= static_cast<int>(cx + r1) + 1 && x < x1; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d >= r0 && d <= r1) p.blend(x, y, c);
        }
}

// A ring with a dark edge on both sides.
void ring_art(Painter& p, double cx, double cy, double r, double w, Rgba c, int x0 = -1, int x1 = 1 << 20) {
    ring(p, cx, cy, r - w / 2 - 1, r + w / 2 + 1, SHADOW, x0, x1);
    ring(p, cx, cy, r - w / 2, r + w / 2, c, x0, x1);
}

// ---------------------------------------------------------------------------------
// The table of HUD texture rectangles

enum class Art {
    centre_mark,      // small circle with four ticks at the screen centre
    marker,           // a target marker (downward triangle) and team icon
    minor_marker,     // the marker of a minor enemy (small diamond)
    reticle_arm,      // upper left arm of the reticle (the right one is its mirror)
    reticle_bracket,  // left bracket of the reticle (the right one is its mirror)
    lock_ring,        // the lock-on ring
    lock_bracket,     // the left lock-on bracket (the right one is its mirror)
    radar_half,       // left half of the radar frame; its centre is the cell's right edge
    radar_icon,       // a radar icon; `level` its height level, `minor` the small kind
    gauge_frame,      // the trough of a gauge bar
    counter_plate,    // the plate under the team counters
    armour_plate,     // the lower right plate under the armour bar and number
    label,            // a caption on a transparent ground
    scope,            // the scope: opaque black outside its round, see-through inside
    weapon_icon,      // a weapon panel: name and outline; `level` the outline's Weapon_shape
};

struct Hud_cell {
    int tag;                 // "tag<n>.png"
    double u0, v0, u1, v1;   // texture rectangle as the HUD samples it
    Art art;
    Rgba colour;
    const char* text = "";   // captions of plates and labels
    int level = 0;           // radar icons: height level 0..2
    bool minor = false;      // radar icons: a minor enemy
    bool close = false;      // lock-on: the close-range variant
};

constexpr Rgba HUD_GREEN{120, 255, 160, 235};
constexpr Rgba LOCK_YELLOW{230, 255, 70, 240};
constexpr Rgba LOCK_RED{255, 90, 60, 240};
constexpr Rgba TEAM_RED{255, 80, 70, 240};
constexpr Rgba TEAM_BLUE{80, 150, 255, 240};
constexpr Rgba MINOR_ORANGE{255, 170, 60, 240};
constexpr Rgba PLATE_BLUE{20, 40, 70, 150};
constexpr Rgba LABEL_CYAN{150, 235, 255, 255};
constexpr Rgba LABEL_GOLD{255, 215, 90, 255};

// Radar icons sit in 0.03125-wide cells of "tag0.png" at v 0.875 .. 0.9375: at height
// level 0 the red column (team 0, or an enemy) is u 0.71875 and the blue column (team
// 1, or an ally) u 0.6875; each level moves them 0.0625 to the left. The red column
// holds the normal icon above the minor one, the blue column the reverse.
constexpr Hud_cell radar_icon(int level, bool red, bool minor) {
    const double u = (red ? 0.71875 : 0.6875) - 0.0625 * level;
    const double v = (red == minor) ? 0.90625 : 0.875;
    return {0, u, v, u + 0.03125, v + 0.03125, Art::radar_icon, red ? TEAM_RED : TEAM_BLUE, "", level, minor};
}

// The outlines of the weapon panels.
enum Weapon_shape {
    GUN, RIFLE, LAUNCHER, MISSILE, BOMB, BLADE, STAR, BEAM, SHIELD, FIELD, TORNADO, BOLT, ORB, CRATE, TURRET,
    BURST, DECOY,
};

struct Weapon_icon {
    int number;           // the icon number the status files name ("SN_BEAMGUN" is 0)
    const char* name;
    Weapon_shape shape;
};

// Every icon number the status files can name; 28 to 30 have no name and 31 is "no
// weapon", which the HUD never draws.
constexpr Weapon_icon WEAPON_ICONS[] = {
    {0, "BEAM GUN", GUN},          {1, "GRENADE", BOMB},          {2, "MEGA LAUNCHER", LAUNCHER},
    {3, "GRENADE II", BOMB},       {4, "HAND LASER", GUN},        {5, "HOMING LASER", BEAM},
    {6, "DRILL ROCKET", MISSILE},  {7, "DRILL BOMB", BOMB},       {8, "KUNAI", BLADE},
    {9, "DECOY", DECOY},           {10, "VANISH", DECOY},         {11, "SHURIKEN", STAR},
    {12, "MEGA BEAM", BEAM},       {13, "GATLING GUN", RIFLE},    {14, "PLASMA BOMB", BOMB},
    {15, "BURST MODE", BURST},     {16, "SHOCK WAVE", FIELD},     {17, "TORNADO", TORNADO},
    {18, "SHOTGUN", RIFLE},        {19, "MISSILE", MISSILE},      {20, "GIGA BEAM", BEAM},
    {21, "LASER GUN", GUN},        {22, "BAZOOKA", LAUNCHER},     {23, "TWIN LASER", BEAM},
    {24, "THUNDERSTORM", BOLT},    {25, "ENERGY BALL", ORB},      {26, "ARTILLERY", LAUNCHER},
    {27, "V LASER", BEAM},         {32, "SNIPER RIFLE", RIFLE},   {33, "LESSER GUN", GUN},
    {34, "TRAY", SHIELD},          {35, "SHIELD", SHIELD},        {36, "NEEDLE", BLADE},
    {37, "ROCKET PUNCH", MISSILE}, {38, "REPAIR KIT", CRATE},     {39, "TWIN BAZOOKA", LAUNCHER},
    {40, "CHARGE", BURST},         {41, "STICKY BOMB", BOMB},     {42, "TURRET", TURRET},
    {43, "HEAVY SHOTGUN", RIFLE},  {44, "SLOW FIELD", FIELD},     {45, "TRI LASER", BEAM},
    {46, "HOMING MINE", BOMB},     {47, "ASSAULT RIFLE", RIFLE},  {48, "CLUSTER BOMB", BOMB},
    {49, "PLASMA GUN", GUN},       {50, "BLADE SHIELD", SHIELD},  {51, "SONIC BOOM", FIELD},
    {52, "MISSILES", MISSILE},     {53, "FIRE DRAGON", BURST},    {54, "KATAR", BLADE},
};

constexpr Rgba WEAPON_GREEN{140, 235, 140, 255};   // "tag6.png"
constexpr Rgba WEAPON_ORANGE{250, 180, 100, 255};  // "tag11.png"

// The panel of an icon number: "tag6.png" below 32, else "tag11.png", cell n = number
// AND 31 at (0.25 (n mod 4), 0.125 (n div 4)), 0.25 wide and 0.125 high.
Hud_cell weapon_panel(const Weapon_icon& w) {
    const int n = w.number & 31;
    const double u = 0.25 * (n % 4), v = 0.125 * (n / 4);
    const bool low = w.number < 32;
    return {low ? 6 : 11, u, v, u + 0.25, v + 0.125, Art::weapon_icon, low ? WEAPON_GREEN : WEAPON_ORANGE, w.name,
            static_cast<int>(w.shape)};
}

std::vector<Hud_cell> with_weapon_panels(std::vector<Hud_cell> cells) {
    for (const Weapon_icon& w : WEAPON_ICONS) cells.push_back(weapon_panel(w));
    return cells;
}

const std::vector<Hud_cell>& hud_cells() {
    static const std::vector<Hud_cell> cells = with_weapon_panels({
        // tag0: targeting
        {0, 0.0, 0.0, 0.125, 0.125, Art::centre_mark, HUD_GREEN},
        {0, 0.125, 0.0, 0.25, 0.125, Art::marker, TEAM_RED},      // team 0, enemy
        {0, 0.25, 0.0, 0.375, 0.125, Art::marker, TEAM_BLUE},     // team 1, ally
        {0, 0.375, 0.0, 0.5, 0.125, Art::minor_marker, MINOR_ORANGE},
        {0, 0.625, 0.0, 1.0, 0.125, Art::reticle_arm, HUD_GREEN},
        {0, 0.5, 0.125, 0.75, 0.875, Art::reticle_bracket, HUD_GREEN},
        {0, 0.0, 0.125, 0.25, 0.375, Art::lock_ring, LOCK_YELLOW},
        {0, 0.25, 0.125, 0.5, 0.375, Art::lock_ring, LOCK_RED, "", 0, false, true},
        {0, 0.75, 0.1875, 0.875, 0.4375, Art::lock_bracket, LOCK_YELLOW},
        {0, 0.875, 0.1875, 1.0, 0.4375, Art::lock_bracket, LOCK_RED, "", 0, false, true},
        {0, 0.75, 0.4375, 1.0, 0.9375, Art::radar_half, HUD_GREEN},
        radar_icon(0, true, false), radar_icon(0, true, true), radar_icon(0, false, false), radar_icon(0, false, true),
        radar_icon(1, true, false), radar_icon(1, true, true), radar_icon(1, false, false), radar_icon(1, false, true),
        radar_icon(2, true, false), radar_icon(2, true, true), radar_icon(2, false, false), radar_icon(2, false, true),
        // tag0: plates
        {0, 0.0, 0.375, 0.5, 0.5, Art::gauge_frame, LABEL_CYAN},
        {0, 0.0, 0.6875, 0.5, 0.75, Art::counter_plate, LABEL_GOLD, "TARGETS"},
        {0, 0.0, 0.75, 0.5, 0.8125, Art::counter_plate, LABEL_GOLD, "KILLS"},
        {0, 0.0, 0.8125, 0.5, 0.875, Art::counter_plate, LABEL_GOLD, "TEAM"},
        {0, 0.0, 0.875, 0.5, 1.0, Art::armour_plate, LABEL_CYAN, "ARMOR"},
        // tag10: the scope
        {10, 0.0, 0.0, 1.0, 1.0, Art::scope, {0, 0, 0, 255}},
        // tag13: the gauge labels
        {13, 0.0, 0.0, 0.5, 0.125, Art::label, LABEL_CYAN, "SHIELD"},
        {13, 0.0, 0.125, 0.5, 0.25, Art::label, LABEL_CYAN, "STEALTH"},
        {13, 0.0, 0.25, 0.5, 0.375, Art::label, LABEL_CYAN, "GUARD"},
        {13, 0.0, 0.375, 0.5, 0.5, Art::label, LABEL_CYAN, "BOOST"},
        {13, 0.5, 0.0, 1.0, 0.125, Art::label, LABEL_GOLD, "FREE BOOST"},
        {13, 0.5, 0.125, 1.0, 0.25, Art::label, LABEL_GOLD, "INVINCIBLE"},
        {13, 0.5, 0.25, 1.0, 0.375, Art::label, LABEL_GOLD, "POWER UP"},
        {13, 0.5, 0.375, 1.0, 0.5, Art::label, LABEL_GOLD, "SPEED UP"},
        {13, 0.5, 0.5, 1.0, 0.625, Art::label, LABEL_GOLD, "FULL POWER"},
    });
    return cells;
}

// Sizes of the sheets drawn from the table: one texel per screen pixel where the HUD
// draws at its design size.
int sheet_size(int tag) { return tag == 13 ? 256 : 512; }

struct Box {
    int x0, y0, x1, y1;   // texels [x0, x1) x [y0, y1)
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
    Pt at(int x, int y) const { return {x0 + x, y0 + y}; }   // a point in the cell
};

// The lines of each picture are laid out on the cell's own texels.
void draw_centre_mark(Painter& p, Box b, Rgba c) {
    const double cx = b.x0 + b.w() / 2.0, cy = b.y0 + b.h() / 2.0;
    ring_art(p, cx, cy, 6, 2, c);
    const int m = b.w() / 2;
    line_art(p, {b.at(m, m - 18), b.at(m, m - 11)}, 2, c);
    line_art(p, {b.at(m, m + 11), b.at(m, m + 18)}, 2, c);
    line_art(p, {b.at(m - 18, m), b.at(m - 11, m)}, 2, c);
    line_art(p, {b.at(m + 11, m), b.at(m + 18, m)}, 2, c);
}

void draw_marker(Painter& p, Box b, Rgba c) {
    const std::vector<Pt> tri = {b.at(12, 14), b.at(52, 14), b.at(32, 50)};
    p.polygon(tri, {c.r, c.g, c.b, 90});
    line_art(p, {tri[0], tri[1], tri[2], tri[0]}, 4, c);
}

void draw_minor_marker(Painter& p, Box b, Rgba c) {
    const std::vector<Pt> diamond = {b.at(32, 16), b.at(46, 32), b.at(32, 48), b.at(18, 32)};
    p.polygon(diamond, {c.r, c.g, c.b, 90});
    line_art(p, {diamond[0], diamond[1], diamond[2], diamond[3], diamond[0]}, 3, c);
}

// The left arm; its right end (x = w) meets the screen centre line. A heading scale:
// a line with ticks, turning down at the centre.
void draw_reticle_arm(Painter& p, Box b, Rgba c) {
    const int w = b.w();
    line_art(p, {b.at(12, 28), b.at(28, 44), b.at(w - 24, 44), b.at(w - 10, 56)}, 2, c);
    for (int x = 48; x < w - 32; x += 32) line_art(p, {b.at(x, 44), b.at(x, 36)}, 2, c);
}

// The left bracket; the cell's left edge is the outer side.
void draw_reticle_bracket(Painter& p, Box b, Rgba c) {
    const int h = b.h(), m = h / 2;
    line_art(p, {b.at(72, 40), b.at(34, 40), b.at(20, 54), b.at(20, h - 54), b.at(34, h - 40), b.at(72, h - 40)}, 2, c);
    line_art(p, {b.at(20, m), b.at(48, m)}, 2, c);
    for (int y : {m - 80, m + 80}) line_art(p, {b.at(20, y), b.at(34, y)}, 2, c);
}

void draw_lock_ring(Painter& p, Box b, Rgba c, bool close) {
    const double cx = b.x0 + b.w() / 2.0, cy = b.y0 + b.h() / 2.0;
    ring_art(p, cx, cy, 52, 3, c);
    if (close) ring_art(p, cx, cy, 40, 2, c);
    const int m = b.w() / 2;
    const int in = close ? 44 : 40;
    line_art(p, {b.at(m, m - 58), b.at(m, m - in)}, 3, c);
    line_art(p, {b.at(m, m + in), b.at(m, m + 58)}, 3, c);
    line_art(p, {b.at(m - 58, m), b.at(m - in, m)}, 3, c);
    line_art(p, {b.at(m + in, m), b.at(m + 58, m)}, 3, c);
}

// The left lock-on bracket "[" opening towards the target on its right.
void draw_lock_bracket(Painter& p, Box b, Rgba c, bool close) {
    const int h = b.h();
    line_art(p, {b.at(52, 12), b.at(16, 12), b.at(16, h - 12), b.at(52, h - 12)}, 4, c);
    if (close) line_art(p, {b.at(40, 26), b.at(28, 26), b.at(28, h - 26), b.at(40, h - 26)}, 2, c);
}

// The left half of the radar; the radar's centre is the middle of the cell's right
// edge. A faint round ground, the outer ring, the lock range circle (100 pixels), the
// cross and the edges of the forward view; the other half is the mirror.
void draw_radar_half(Painter& p, Box b, Rgba c) {
    const double cx = b.x1, cy = b.y0 + b.h() / 2.0;
    ring(p, cx, cy, 0, 122, {10, 30, 30, 50}, b.x0, b.x1);
    ring_art(p, cx, cy, 122, 3, c, b.x0, b.x1);
    ring(p, cx, cy, 99, 101, {c.r, c.g, c.b, 150}, b.x0, b.x1);
    ring(p, cx, cy, 49, 51, {c.r, c.g, c.b, 90}, b.x0, b.x1);
    const int mid = b.h() / 2;
    p.rect(b.x0 + 8, b.y0 + mid - 1, b.x1, b.y0 + mid + 1, {c.r, c.g, c.b, 120});
    p.rect(b.x1 - 1, b.y0 + 8, b.x1, b.y1 - 8, {c.r, c.g, c.b, 120});
    // the forward view: 35 degrees either side of straight up
    const double a = 35.0 * 3.14159265358979 / 180.0;
    stroke(p, {b.x1, b.y0 + mid}, {static_cast<int>(b.x1 - 118 * std::sin(a)), static_cast<int>(b.y0 + mid - 118 * std::cos(a))}, 1,
           {c.r, c.g, c.b, 110});
    // the own machine: the left half of a small arrowhead pointing forward
    p.polygon({{b.x1, b.y0 + mid - 8}, {b.x1, b.y0 + mid + 5}, {b.x1 - 6, b.y0 + mid + 6}}, paint::WHITE);
}

// A 16 x 16 radar icon. Level 0 a dot; level 1 a triangle pointing down (drawn upside
// down for a target above); level 2 the triangle with a bar under it. Minor enemies
// get the smaller figure. One clear texel is kept at every edge.
void draw_radar_icon(Painter& p, Box b, Rgba c, int level, bool minor) {
    const Rgba solid{c.r, c.g, c.b, 255};
    const auto dark = [&](const std::vector<Pt>& pts) { p.polygon(pts, SHADOW); };
    if (level == 0) {
        const int r = minor ? 3 : 5;
        p.disc(b.x0 + 8, b.y0 + 8, r + 1, SHADOW);
        p.disc(b.x0 + 8, b.y0 + 8, r, solid);
        return;
    }
    const int half = minor ? 4 : 6;
    const int top = level == 2 ? 2 : 3, bottom = minor ? 10 : 12;
    dark({b.at(8 - half - 1, top - 1), b.at(8 + half + 1, top - 1), b.at(8, bottom + 1)});
    p.polygon({b.at(8 - half, top), b.at(8 + half, top), b.at(8, bottom)}, solid);
    if (level == 2) {
        p.rect(b.x0 + 8 - half - 1, b.y0 + bottom + 1, b.x0 + 8 + half + 1, b.y0 + bottom + 4, SHADOW);
        p.rect(b.x0 + 8 - half, b.y0 + bottom + 2, b.x0 + 8 + half, b.y0 + bottom + 3, solid);
    }
}

// The gauge trough: the bar runs over x 16 .. 188, y 14 .. 30 of the 256 x 64 frame;
// the label sits under its left half.
void draw_gauge_frame(Painter& p, Box b, Rgba c) {
    p.rect(b.x0 + 14, b.y0 + 12, b.x0 + 190, b.y0 + 32, {10, 20, 30, 120});
    p.border(b.x0 + 13, b.y0 + 11, b.x0 + 191, b.y0 + 33, 1, {c.r, c.g, c.b, 200});
    for (int k = 1; k < 4; ++k) p.rect(b.x0 + 16 + 43 * k, b.y0 + 28, b.x0 + 17 + 43 * k, b.y0 + 32, {c.r, c.g, c.b, 160});
}

// A slanted translucent band; the digits stand over its top, the captions under them.
void draw_counter_plate(Painter& p, Box b, Rgba c, const std::string& text) {
    p.polygon({b.at(0, 12), b.at(232, 12), b.at(252, 31), b.at(0, 31)}, PLATE_BLUE);
    p.rect(b.x0, b.y0 + 12, b.x0 + 232, b.y0 + 13, {c.r, c.g, c.b, 200});
    p.text(b.x0 + 18, b.y0 + 18, text, 1, c, c);
    p.text(b.x0 + 96, b.y0 + 18, "GOAL", 1, c, c);
    if (text == "TEAM") p.text(b.x0 + 200, b.y0 + 18, "RIVAL", 1, c, c);
}

// The plate under the armour: its bar runs over x 10 .. 246, y 38 .. 54, the number
// over x 148 .. 220, y 10 .. 42.
void draw_armour_plate(Painter& p, Box b, Rgba c, const std::string& text) {
    p.polygon({b.at(28, 4), b.at(256, 4), b.at(256, 64), b.at(4, 64)}, PLATE_BLUE);
    p.rect(b.x0 + 28, b.y0 + 4, b.x0 + 256, b.y0 + 5, {c.r, c.g, c.b, 200});
    p.caption(b.x0 + 40, b.y0 + 14, text, 2, c, c);
    p.border(b.x0 + 8, b.y0 + 36, b.x0 + 248, b.y0 + 56, 1, {c.r, c.g, c.b, 200});
}

void draw_label(Painter& p, Box b, Rgba c, const std::string& text) {
    p.caption(b.x0 + 8, b.y0 + (b.h() - paint::GLYPH_H * 2) / 2, text, 2, paint::WHITE, c);
}

// The scope: black outside a round of radius 236, a dark rim, thin cross hairs with
// range ticks and a small centre circle; the round itself stays see-through.
void draw_scope(Painter& p, Box b, Rgba) {
    const double cx = b.x0 + b.w() / 2.0, cy = b.y0 + b.h() / 2.0, r = b.w() / 2.0 - 20;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > r + 6) p.blend(x, y, {0, 0, 0, 255});
            else if (d > r) p.blend(x, y, {40, 50, 50, 255});
            else if (d > r - 12) p.blend(x, y, {0, 0, 0, static_cast<uint8_t>(200 - (r - d) * 14)});
        }
    const Rgba hair{10, 10, 10, 230};
    const int m = b.w() / 2, reach = static_cast<int>(r);
    // the cross hairs stop short of the centre, thicker towards the rim
    stroke(p, b.at(m - reach, m), b.at(m - 24, m), 2, hair);
    stroke(p, b.at(m + 24, m), b.at(m + reach, m), 2, hair);
    stroke(p, b.at(m, m - reach), b.at(m, m - 24), 2, hair);
    stroke(p, b.at(m, m + 24), b.at(m, m + reach), 2, hair);
    p.rect(b.x0 + m - reach, b.y0 + m - 3, b.x0 + m - 120, b.y0 + m + 3, hair);
    p.rect(b.x0 + m + 120, b.y0 + m - 3, b.x0 + m + reach, b.y0 + m + 3, hair);
    p.rect(b.x0 + m - 3, b.y0 + m + 120, b.x0 + m + 3, b.y0 + m + reach, hair);
    for (int k = 1; k <= 4; ++k) {
        const int t = 24 * k;
        p.rect(b.x0 + m - 6, b.y0 + m + t, b.x0 + m + 6, b.y0 + m + t + 2, hair);
        p.rect(b.x0 + m - t - 2, b.y0 + m - 6, b.x0 + m - t, b.y0 + m + 6, hair);
        p.rect(b.x0 + m + t, b.y0 + m - 6, b.x0 + m + t + 2, b.y0 + m + 6, hair);
    }
    ring(p, cx, cy, 7, 9, {220, 40, 30, 230});
}

// A weapon's outline, designed on x 4 .. 60, y 14 .. 56 and drawn at two thirds of
// that size in the panel's lower left (x 6 .. 43, y 27 .. 55): dark edged shapes in
// the sheet's colour.
void draw_weapon_shape(Painter& p, Box b, Rgba c, Weapon_shape shape) {
    const Rgba fill{c.r, c.g, c.b, 235};
    const Rgba dim{c.r, c.g, c.b, 120};
    const auto at = [&](Pt q) { return b.at(6 + (q.x - 4) * 2 / 3, 27 + (q.y - 14) * 2 / 3); };
    const auto size = [](int r) { return r * 2 / 3; };
    const auto poly = [&](std::vector<Pt> pts, Rgba colour) {
        for (Pt& q : pts) q = at(q);
        std::vector<Pt> edge = pts;
        edge.push_back(pts.front());
        for (size_t i = 1; i < edge.size(); ++i) stroke(p, edge[i - 1], edge[i], 2, SHADOW);
        p.polygon(pts, colour);
    };
    const auto box = [&](int x0, int y0, int x1, int y1, Rgba colour) {
        poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, colour);
    };
    const auto disc = [&](int x, int y, int r, Rgba colour) {
        const Pt m = at({x, y});
        p.disc(m.x, m.y, size(r) + 1, SHADOW);
        p.disc(m.x, m.y, size(r), colour);
    };
    const auto circle = [&](int x, int y, int r, Rgba colour) {
        const Pt m = at({x, y});
        ring_art(p, m.x, m.y, size(r), 2, colour);
    };
    const auto line = [&](std::vector<Pt> pts, int w) {
        for (Pt& q : pts) q = at(q);
        line_art(p, pts, w, fill);
    };
    switch (shape) {
    case GUN:
        box(10, 26, 36, 36, fill);
        box(36, 28, 58, 33, fill);
        poly({{12, 36}, {22, 36}, {18, 50}, {8, 50}}, fill);
        break;
    case RIFLE:
        poly({{4, 27}, {16, 27}, {16, 37}, {4, 42}}, fill);
        box(16, 25, 40, 35, fill);
        box(40, 28, 60, 31, fill);
        box(28, 35, 34, 46, fill);
        break;
    case LAUNCHER:
        box(6, 25, 54, 37, fill);
        box(52, 22, 60, 40, fill);
        box(30, 18, 38, 25, fill);
        box(22, 37, 28, 50, fill);
        break;
    case MISSILE:
        poly({{14, 30}, {4, 20}, {20, 30}}, fill);
        poly({{14, 40}, {4, 50}, {20, 40}}, fill);
        box(10, 30, 46, 40, fill);
        poly({{46, 30}, {58, 35}, {46, 40}}, fill);
        break;
    case BOMB:
        disc(30, 38, 13, fill);
        box(26, 20, 34, 26, fill);
        line({{34, 22}, {42, 16}, {48, 18}}, 2);
        break;
    case BLADE:
        box(6, 35, 18, 43, fill);
        box(18, 29, 23, 49, fill);
        poly({{23, 34}, {60, 36}, {23, 44}}, fill);
        break;
    case STAR:
        poly({{32, 16}, {37, 30}, {52, 35}, {37, 40}, {32, 54}, {27, 40}, {12, 35}, {27, 30}}, fill);
        disc(32, 35, 3, SHADOW);
        break;
    case BEAM:
        box(6, 28, 20, 42, fill);
        box(20, 32, 60, 38, dim);
        line({{20, 35}, {60, 35}}, 2);
        line({{22, 28}, {30, 22}}, 1);
        line({{22, 42}, {30, 48}}, 1);
        break;
    case SHIELD:
        poly({{14, 17}, {50, 17}, {50, 34}, {32, 54}, {14, 34}}, fill);
        line({{32, 21}, {32, 46}}, 2);
        break;
    case FIELD:
        circle(32, 35, 17, fill);
        circle(32, 35, 10, fill);
        disc(32, 35, 3, fill);
        break;
    case TORNADO:
        for (int k = 0; k < 5; ++k) box(12 + 4 * k, 17 + 7 * k, 52 - 4 * k, 21 + 7 * k, fill);
        break;
    case BOLT:
        poly({{36, 14}, {18, 38}, {30, 38}, {24, 56}, {46, 30}, {34, 30}}, fill);
        break;
    case ORB:
        circle(32, 35, 18, dim);
        disc(32, 35, 12, fill);
        break;
    case CRATE:
        box(12, 18, 52, 52, fill);
        box(28, 22, 36, 48, SHADOW);
        box(18, 31, 46, 39, SHADOW);
        break;
    case TURRET:
        box(20, 22, 42, 34, fill);
        box(42, 25, 58, 30, fill);
        line({{31, 34}, {18, 52}}, 2);
        line({{31, 34}, {44, 52}}, 2);
        line({{31, 34}, {31, 52}}, 2);
        break;
    case BURST:
        for (int k = 0; k < 3; ++k) poly({{6 + 16 * k, 18}, {14 + 16 * k, 18}, {28 + 16 * k, 35}, {14 + 16 * k, 52},
                                          {6 + 16 * k, 52}, {20 + 16 * k, 35}},
                                         fill);
        break;
    case DECOY:
        line({{25, 16}, {39, 16}, {39, 26}, {25, 26}, {25, 16}}, 2);
        line({{20, 29}, {44, 29}, {42, 44}, {22, 44}, {20, 29}}, 2);
        line({{26, 44}, {24, 54}}, 2);
        line({{38, 44}, {40, 54}}, 2);
        break;
    }
}

// A weapon panel of 128 x 64. The panels stack 50 pixels apart, so the top 14 rows
// of one lie under the foot of the panel above it and stay clear; below them a
// translucent band with a bright top edge, the weapon's name and its outline on the
// left. The HUD puts the count at (64, 32) (or (40, 32) from 100 on) and the gauge
// over y 56 .. 60 from x 14 to 114.
void draw_weapon_icon(Painter& p, Box b, Rgba c, const std::string& name, Weapon_shape shape) {
    p.polygon({b.at(20, 14), b.at(128, 14), b.at(128, 64), b.at(0, 64)}, {PLATE_BLUE.r, PLATE_BLUE.g, PLATE_BLUE.b, 130});
    p.rect(b.x0 + 20, b.y0 + 14, b.x0 + 128, b.y0 + 15, {c.r, c.g, c.b, 200});
    p.caption(b.x0 + 22, b.y0 + 18, name, 1, paint::WHITE, c);
    draw_weapon_shape(p, b, c, shape);
}

Box box_of(const Hud_cell& c) {
    const double size = sheet_size(c.tag);
    const auto px = [&](double t) { return static_cast<int>(std::lround(t * size)); };
    return {px(c.u0), px(c.v0), px(c.u1), px(c.v1)};
}

void draw_cell(Painter& p, const Hud_cell& c) {
    const Box b = box_of(c);
    switch (c.art) {
    case Art::centre_mark: draw_centre_mark(p, b, c.colour); break;
    case Art::marker: draw_marker(p, b, c.colour); break;
    case Art::minor_marker: draw_minor_marker(p, b, c.colour); break;
    case Art::reticle_arm: draw_reticle_arm(p, b, c.colour); break;
    case Art::reticle_bracket: draw_reticle_bracket(p, b, c.colour); break;
    case Art::lock_ring: draw_lock_ring(p, b, c.colour, c.close); break;
    case Art::lock_bracket: draw_lock_bracket(p, b, c.colour, c.close); break;
    case Art::radar_half: draw_radar_half(p, b, c.colour); break;
    case Art::radar_icon: draw_radar_icon(p, b, c.colour, c.level, c.minor); break;
    case Art::gauge_frame: draw_gauge_frame(p, b, c.colour); break;
    case Art::counter_plate: draw_counter_plate(p, b, c.colour, c.text); break;
    case Art::armour_plate: draw_armour_plate(p, b, c.colour, c.text); break;
    case Art::label: draw_label(p, b, c.colour, c.text); break;
    case Art::scope: draw_scope(p, b, c.colour); break;
    case Art::weapon_icon: draw_weapon_icon(p, b, c.colour, c.text, static_cast<Weapon_shape>(c.level)); break;
    }
}

// One sheet from the table: every cell drawn on its own painter and copied in, so no
// picture reaches past its rectangle.
std::vector<uint8_t> hud_sheet_png(int tag) {
    const int size = sheet_size(tag);
    Painter sheet(size, size);
    for (const Hud_cell& c : hud_cells()) {
        if (c.tag != tag) continue;
        Painter one(size, size);
        draw_cell(one, c);
        const Box b = box_of(c);
        sheet.copy_from(one, b.x0, b.y0, b.w(), b.h(), b.x0, b.y0);
    }
    return sheet.png();
}

void generate(Starter_set& set) {
    const auto add = [&](int tag, std::vector<uint8_t> bytes) {
        set.add({"trchara", "tag" + std::to_string(tag) + ".png", std::move(bytes), qv::Pack_method::stored, true});
    };
    set.add({"trchara", "000.png", digit_font_png(FONT_CELL), qv::Pack_method::automatic, true});
    add(0, hud_sheet_png(0));
    add(1, digit_font_png(HUD_FONT_CELL));
    add(2, lives_font_png());
    add(6, hud_sheet_png(6));
    add(8, digit_font_png(HUD_FONT_CELL, {150, 195, 255, 255}));    // the second team, blue
    add(10, hud_sheet_png(10));
    add(11, hud_sheet_png(11));
    add(12, digit_font_png(HUD_FONT_CELL, {255, 150, 140, 255}));   // the first team, red
    add(13, hud_sheet_png(13));
}

const Starter_unit textures_unit("textures", generate);

} // namespace
