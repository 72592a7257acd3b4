// The menu and interface textures of the client, all in "trchara": the system sheets
// "system00.png" .. "system10.png" and "system12.png", and the machine portraits
// "sys_player00c0.png" .. "sys_player08c0.png" and "sys_player06c1.png".
//
// Every picture is drawn here from rectangles, polygons, discs and our own 5 x 7 pixel
// font, so every run writes the same bytes. Each texture is sized so that the screens
// draw it one texel to one pixel; every region a screen draws holds a picture of what
// it is, and every other texel is left transparent.
//
// Where things are (UV rectangle (u0, v0)-(u1, v1); pixels = UV x size):
//
// texture (size)            region                     shows                           drawn by
// system00 (512 x 512)      (0, 0)-(1, 0.3125)         title art, left half            title menu
//                           (0, 0.3125)-(1, 0.625)     title art, right half           title menu
//                           (0, 0.625)-(0.5, 0.75)     logo "QUORVANE"                 title logo fade
//                           (0.5, 0.625)-(1, 0.75)     subtitle                        title menu
//                           (0, 0.75)-(1, 0.875)       bottom strip                    title menu
// system01 (256 x 256)      (0, 0)-(1, 1)              backdrop tile (opaque)          every menu screen
// system02 (64 x 64)        (0, 0)-(0.5, 0.5)          pointer arrow, tip at (0, 0)    every pointer
// system03 (512 x 512)      row r = (0, r/8)-(1, (r+1)/8), 512 x 64 banners (sheet B):
//                           row 0 "NOW LOADING"        loading screens (a round hole
//                                                      where the loading mark turns)
//                           row 2 "SOLO MODE"          solo menu
//                           row 4 "CHARACTER SELECT"   character selection title bar
//                           row 5 "PAUSE"              pause menu
//                           row 6 "QUIT STAGE?"        solo battle quit question
//                           row 7 "LEAVE BATTLE?"      network battle quit question
// system04 (512 x 512)      (0, 0)-(0.5, 0.5)          title menu panel, rows of 32:
//                           0 "MAIN MENU" heading, 1 "SOLO", 2 "FREE BATTLE", 3 "NETWORK",
//                           4 "REPLAY", 5 "KEY CONFIG", 6 "QUIT", 7 the panel's foot
//                           left half, rows 4..6 of 64 (v 0.5 .. 0.875): lobby menu
//                           "JOIN", "WATCH", "LEAVE"   lobby entry menu
//                           right half (u 0.5 .. 1), rows of 64 (v r/8 .. (r+1)/8), 256 x 64 buttons:
//                           row 0 "EASY", 1 "NORMAL", 2 "HARD"      difficulty list
//                           row 3 "QUIT", 4 "KEY CONFIG"            pause menu
//                           row 5 "OK", row 6 "BACK"   yes/no question, name entry, key
//                                                      configuration, connect screen, rule
//                                                      pages, selection, back buttons
//                           row 7: left half "VERYHARD", right half "NIGHTMARE" (its plate
//                           stops short of the marker's corner)   the two hidden
//                                                      difficulties of the difficulty list
//                           (0.96875, 0.96875)-(1, 1)  the blinking item marker
// system05 (32 x 32)        (0, 0)-(0.5, 0.5)          window frame A, top-left corner  every frame
//                           (0.5, 0)-(1, 0.5)          top-right corner (the bottom corners
//                                                      are these two mirrored)
//                           (0.5, 0.5)-(1, 1)          fill and edges
// system06 (512 x 512)      left half rows 6, 7        roster cells of machines 7, 8   selection
//                           right half rows 4, 5       "RED TEAM", "BLUE TEAM"         team choice
//                           right half rows 6, 7       name plates of machines 7, 8    selection
// system07 (256 x 256)      cell c = (c mod 4, c div 4) of 0.25 x 0.25: machine icon c (0..13;
//                           9 is the random mark)      rule pages, rankings, boards, lobby list
//                           (0.5 + 0.25 (t mod 2), 0.75 + 0.125 (t div 2)) 0.25 x 0.125: type
//                           badge t (0..3, "A".."D"), in the cell's upper half (the HUD's
//                           name shows through the lower)   the same screens and the battle HUD
// system08 (512 x 512)      left half rows 0..6        roster cells of machines 0..6   selection
//                           left half row 7            the random roster cell          selection
//                           right half rows 0..6       name plates of machines 0..6    selection
//                           right half row 7           blank name plate                battle HUD,
//                                                                                      versus splash
// system09 (512 x 512)      rows of 512 x 64 banners (sheet A):
//                           row 0 "FREE BATTLE"        free-battle rules
//                           row 1 "REPLAY SELECT"      replay selection
//                           row 3 "CONTINUE?"          free battle continue question
//                           row 4 "QUIT BATTLE?"       free battle quit question
//                           row 5 "DEMO PLAY"          demo playback
//                           row 6 "STOP REPLAY?"       replay playback question
// system10 (64 x 64)        (0, 0)-(1, 1)              the turning loading mark        loading screens
// system12 (32 x 32)        as system05                window frame B
// sys_player<m>c0           (0, 0)-(1, 1) 512 x 512    portrait of machine m (0..8); the head
// (512 x 512)                                          fills v 0 .. 0.375 (battle HUD), the
//                                                      upper half is the versus splash's bust
// sys_player06c1            (0, 0.5)-(1, 1)            machine 6's support unit        selection
#include "painter.h"
#include "starter.h"

#include "data/chara/machine_names.h"
#include "data/image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace paint;

// ---- shared pieces -----------------------------------------------------------------

// A button or menu plate in [x0, x1) x [y0, y1): a bevelled, shaded plate of the base
// colour with its caption centred. Plates keep two clear texels to every side of their
// cell so that filtering never bleeds a neighbour in.
void plate(Painter& p, int x0, int y0, int x1, int y1, Rgba base, std::string_view text, int scale) {
    x0 += 2, y0 += 2, x1 -= 2, y1 -= 2;
    const int cut = std::min(8, (y1 - y0) / 4);
    p.polygon({{x0 + cut, y0}, {x1, y0}, {x1, y1 - cut}, {x1 - cut, y1}, {x0, y1}, {x0, y0 + cut}}, scaled(base, 60));
    p.polygon({{x0 + cut + 2, y0 + 2}, {x1 - 2, y0 + 2}, {x1 - 2, y1 - cut - 1}, {x1 - cut - 1, y1 - 2}, {x0 + 2, y1 - 2},
               {x0 + 2, y0 + cut + 2}},
              scaled(base, 150), scaled(base, 70));
    p.rect(x0 + cut + 2, y0 + 3, x1 - 4, y0 + 4, {255, 255, 255, 110});  // top highlight
    if (!text.empty()) p.caption_centred(x0, y0, x1, y1, text, scale, WHITE, {210, 225, 245, 255});
}

// Nine machines and the stand-ins of the other character kinds, each in its own colour.
constexpr std::array<Rgba, 14> MACHINE_COLOURS = {{
    {70, 120, 230, 255},   // 0
    {220, 70, 60, 255},    // 1
    {90, 190, 90, 255},    // 2
    {230, 180, 50, 255},   // 3
    {160, 90, 210, 255},   // 4
    {60, 190, 200, 255},   // 5
    {230, 120, 170, 255},  // 6
    {150, 150, 160, 255},  // 7
    {240, 140, 40, 255},   // 8
    {200, 200, 200, 255},  // 9: the random mark
    {120, 100, 70, 255},   // 10
    {80, 150, 130, 255},   // 11
    {170, 60, 90, 255},    // 12
    {100, 100, 120, 255},  // 13: other characters
}};

// The name a plate prints: the machine's display name, as every screen names it.
std::string machine_name(int m) { return machine_display_name(m); }

// A machine's head in the box [x, x + s) x [y, y + s): an armoured helmet in the
// machine's colour, a visor whose eyes differ by machine (one, two or a slit), and
// antennas by machine. Used at every size from the 40-texel roster mark to the portrait.
void robot_head(Painter& p, int x, int y, int s, int machine) {
    const Rgba c = MACHINE_COLOURS[static_cast<size_t>(machine) % MACHINE_COLOURS.size()];
    const auto at = [&](int fx, int fy) { return Pt{x + fx * s / 64, y + fy * s / 64}; };
    const int line = std::max(1, s / 32);
    // antennas: machine mod 3 gives none, one in the middle, or two at the sides
    const Rgba mast = scaled(c, 130);
    if (machine % 3 == 1) {
        p.polygon({at(31, 2), at(33, 2), at(34, 14), at(30, 14)}, mast);
        p.disc(x + 32 * s / 64, y + 3 * s / 64, std::max(1, s / 24), GOLD);
    } else if (machine % 3 == 2) {
        p.polygon({at(12, 4), at(15, 4), at(20, 16), at(17, 16)}, mast);
        p.polygon({at(49, 4), at(52, 4), at(47, 16), at(44, 16)}, mast);
    }
    // ear modules at both sides, under the shell
    for (const int side : {2, 54}) {
        p.rect(x + side * s / 64 - line, y + 22 * s / 64 - line, x + (side + 8) * s / 64 + line, y + 46 * s / 64 + line, INK);
        p.vgradient(x + side * s / 64, y + 22 * s / 64, x + (side + 8) * s / 64, y + 46 * s / 64, scaled(c, 90), scaled(c, 40));
    }
    // helmet outline, then the shaded shell
    const std::vector<Pt> shell = {at(18, 10), at(46, 10), at(56, 20), at(58, 42), at(48, 58), at(16, 58), at(6, 42), at(8, 20)};
    std::vector<Pt> outline;
    for (const Pt& q : shell) outline.push_back({q.x + (q.x < x + s / 2 ? -line : line), q.y + (q.y < y + s / 2 ? -line : line)});
    p.polygon(outline, INK);
    p.polygon(shell, scaled(c, 145), scaled(c, 60));
    // crest down the middle
    p.polygon({at(29, 10), at(35, 10), at(34, 26), at(30, 26)}, scaled(c, 170));
    // visor
    p.polygon({at(12, 27), at(52, 27), at(50, 40), at(14, 40)}, INK);
    const Rgba eye = machine % 2 == 0 ? Rgba{110, 240, 255, 255} : Rgba{255, 90, 70, 255};
    switch (machine % 4) {
    case 0: p.disc(x + 32 * s / 64, y + 33 * s / 64, std::max(1, s * 5 / 64), eye); break;  // one eye
    case 1:
    case 3:
        p.disc(x + 23 * s / 64, y + 33 * s / 64, std::max(1, s * 4 / 64), eye);  // two eyes
        p.disc(x + 41 * s / 64, y + 33 * s / 64, std::max(1, s * 4 / 64), eye);
        break;
    default: p.polygon({at(16, 31), at(48, 31), at(47, 36), at(17, 36)}, eye); break;  // a slit
    }
    // chin vents
    for (int k = 0; k < 3; ++k) p.polygon({at(24 + 6 * k, 46), at(27 + 6 * k, 46), at(27 + 6 * k, 54), at(24 + 6 * k, 54)}, INK);
}

// The random mark: a question mark on a grey disc.
void random_mark(Painter& p, int x, int y, int s) {
    p.disc2(2 * x + s, 2 * y + s, s - 2, INK);
    p.disc2(2 * x + s, 2 * y + s, s - 2 - 2 * std::max(1, s / 32), scaled(MACHINE_COLOURS[9], 80));
    const int scale = std::max(1, s / 12);
    p.caption(x + (s - text_width("?", scale)) / 2, y + (s - GLYPH_H * scale) / 2, "?", scale, WHITE, GOLD);
}

// A roster cell (256 x 64 at (x, y)): the plate keeps to the left 160 texels, since the
// roster's columns overlap by 112 pixels.
void roster_cell(Painter& p, int x, int y, int machine) {
    const Rgba c = machine < 0 ? STEEL : MACHINE_COLOURS[static_cast<size_t>(machine)];
    plate(p, x, y, x + 160, y + 64, scaled(c, 70), "", 1);
    if (machine < 0) {
        random_mark(p, x + 10, y + 10, 44);
        p.caption(x + 60, y + 25, "RANDOM", 2, WHITE, GOLD);
    } else {
        robot_head(p, x + 8, y + 8, 48, machine);
        p.caption(x + 62, y + 25, machine_name(machine), 2, WHITE, mix(WHITE, c, 1, 2));
    }
}

// A name plate (256 x 64 at (x, y)) with the machine's name.
void name_plate(Painter& p, int x, int y, int machine) {
    const Rgba c = MACHINE_COLOURS[static_cast<size_t>(machine)];
    plate(p, x, y, x + 256, y + 64, scaled(c, 55), "", 1);
    p.rect(x + 12, y + 12, x + 20, y + 52, c);
    p.caption(x + 30, y + 10, "MACHINE", 1, GOLD, GOLD);
    p.caption(x + 30, y + 22, machine_name(machine), 4, WHITE, mix(WHITE, c, 1, 2), 2);
}

// ---- the textures --------------------------------------------------------------------

constexpr Rgba NIGHT{18, 30, 60, 255};
constexpr Rgba SKY{60, 110, 190, 255};

// system00: the title art (a 1024 x 160 picture split into two 512 x 160 rows), the
// logo, the subtitle and the bottom strip.
std::vector<uint8_t> title_png() {
    Painter art(1024, 160);
    art.polygon({{40, 14}, {1024, 14}, {984, 146}, {0, 146}}, {NIGHT.r, NIGHT.g, NIGHT.b, 225}, {SKY.r, SKY.g, SKY.b, 225});
    art.rect(40, 14, 1024, 17, GOLD);
    art.rect(0, 143, 984, 146, GOLD);
    for (int k = 0; k < 12; ++k) art.rect(60 + 80 * k, 24, 100 + 80 * k, 26, {255, 255, 255, 70});  // speed lines
    const std::string_view name = "QUORVANE";
    const int scale = 15;
    const int tx = (1024 - text_width(name, scale)) / 2, ty = (160 - GLYPH_H * scale) / 2;
    art.text(tx + 6, ty + 6, name, scale, INK, INK);  // drop shadow
    art.caption(tx, ty, name, scale, {235, 245, 255, 255}, {120, 170, 235, 255}, 3);
    for (int row = 1; row < GLYPH_H; row += 2)  // scan bands across the letters
        for (int x = tx; x < tx + text_width(name, scale); ++x) art.blend(x, ty + row * scale + scale / 2, {255, 255, 255, 60});

    Painter p(512, 512);
    p.copy_from(art, 0, 0, 512, 160, 0, 0);
    p.copy_from(art, 512, 0, 512, 160, 0, 160);
    // logo, shown alone on black before the menu
    p.caption_centred(0, 320, 256, 376, "QUORVANE", 5, WHITE, {150, 190, 240, 255}, 2);
    p.rect(20, 374, 236, 377, GOLD);
    // subtitle
    p.rect(260, 324, 508, 380, {10, 16, 30, 170});
    p.caption_centred(256, 326, 512, 352, "ROBOT COMBAT", 2, GOLD, {250, 160, 60, 255});
    p.caption_centred(256, 350, 512, 378, "OVER THE NETWORK", 2, WHITE, {200, 210, 230, 255});
    // bottom strip, at the screen's bottom-right corner
    p.polygon({{40, 400}, {512, 400}, {512, 444}, {16, 444}}, {10, 16, 30, 200}, {30, 50, 90, 200});
    p.rect(40, 400, 512, 402, GOLD);
    p.caption_centred(24, 402, 512, 444, "QUORVANE STARTER EDITION", 2, WHITE, {190, 200, 220, 255});
    return p.png();
}

// system01: the backdrop, drawn as four turning 1024-pixel squares: a dark grid with
// brighter crossings, fully opaque.
std::vector<uint8_t> backdrop_png() {
    Painter p(256, 256);
    p.vgradient(0, 0, 256, 256, {14, 22, 44, 255}, {26, 40, 74, 255});
    for (int k = 0; k < 256; k += 32) {
        p.rect(k, 0, k + 1, 256, {70, 100, 160, 120});
        p.rect(0, k, 256, k + 1, {70, 100, 160, 120});
    }
    for (int y = 0; y < 256; y += 32)
        for (int x = 0; x < 256; x += 32) p.rect(x - 1, y - 1, x + 2, y + 2, {120, 160, 230, 200});
    for (int d = -256; d < 256; d += 64)  // faint diagonal bands
        for (int y = 0; y < 256; ++y) p.rect(d + y, y, d + y + 12, y + 1, {255, 255, 255, 10});
    return p.png();
}

// system02: the pointer, an arrow whose tip is the hot spot at the texture's top left.
std::vector<uint8_t> pointer_png() {
    Painter p(64, 64);
    const std::vector<Pt> arrow = {{0, 0}, {0, 25}, {7, 19}, {12, 30}, {17, 28}, {12, 17}, {21, 17}};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            std::vector<Pt> moved;
            for (const Pt& q : arrow) moved.push_back({std::max(0, q.x + dx), std::max(0, q.y + dy)});
            p.polygon(moved, INK);
        }
    std::vector<Pt> inner;
    for (const Pt& q : arrow) inner.push_back({q.x + (q.x == 0 ? 1 : 0), q.y + (q.y == 0 ? 1 : 0)});
    p.polygon(inner, WHITE, {150, 200, 255, 255});
    return p.png();
}

struct Banner_row {
    int row;
    Rgba colour;
    const char* text;
};

// The loading screens draw the turning mark (system10, 64 x 64 about (W - 440, H - 48))
// before the "NOW LOADING" banner (512 x 64 from (W - 528, H - 80)), so the banner
// leaves a round window where the mark turns: about the point 88 texels from its left
// end and 32 down, as wide as the mark.
constexpr int LOADING_ROW = 0;
constexpr int LOADING_MARK_X = 88, LOADING_MARK_Y = 32, LOADING_MARK_RADIUS = 32;

std::vector<uint8_t> banner_sheet_png(const std::vector<Banner_row>& rows, bool loading_window = false) {
    Painter p(512, 512);
    for (const Banner_row& b : rows) banner(p, b.row, b.colour, b.text);
    if (loading_window)
        p.clear_disc2(2 * LOADING_MARK_X, 2 * (64 * LOADING_ROW + LOADING_MARK_Y), 2 * LOADING_MARK_RADIUS);
    return p.png();
}

// system04: the button sheet.
std::vector<uint8_t> buttons_png() {
    Painter p(512, 512);
    // the title menu panel: eight rows of 32
    p.polygon({{2, 2}, {254, 2}, {254, 246}, {246, 254}, {2, 254}}, {20, 30, 55, 235}, {40, 60, 100, 235});
    p.border(2, 2, 254, 254, 2, STEEL);
    p.caption(16, 9, "MAIN MENU", 2, GOLD, {250, 160, 60, 255});
    p.rect(8, 29, 248, 31, GOLD);
    const char* items[] = {"SOLO", "FREE BATTLE", "NETWORK", "REPLAY", "KEY CONFIG", "QUIT"};
    for (int k = 1; k <= 6; ++k) {
        p.rect(10, 32 * k + 4, 246, 32 * k + 28, {80, 110, 170, 90});
        p.rect(10, 32 * k + 4, 14, 32 * k + 28, GOLD);
        p.caption(48, 32 * k + 9, items[k - 1], 2, WHITE, {200, 215, 240, 255});
    }
    p.rect(8, 32 * 7 + 14, 248, 32 * 7 + 16, STEEL);  // the panel's foot
    // the lobby's entry menu, left half rows 4..6
    const char* lobby[] = {"JOIN", "WATCH", "LEAVE"};
    for (int k = 0; k < 3; ++k) plate(p, 0, 256 + 64 * k, 256, 320 + 64 * k, STEEL, lobby[k], 3);
    // the buttons, right half rows 0..6
    const struct {
        const char* text;
        Rgba colour;
    } buttons[] = {{"EASY", {80, 170, 110, 255}},       {"NORMAL", {80, 130, 200, 255}}, {"HARD", {210, 140, 60, 255}},
                   {"QUIT", {200, 80, 70, 255}},        {"KEY CONFIG", STEEL},           {"OK", {80, 150, 220, 255}},
                   {"BACK", {150, 110, 160, 255}}};
    for (int r = 0; r < 7; ++r) plate(p, 256, 64 * r, 512, 64 * r + 64, buttons[r].colour, buttons[r].text, 3);
    // the hidden difficulties in row 7, apart from the pause menu's buttons
    plate(p, 0, 448, 256, 512, {150, 70, 190, 255}, "VERYHARD", 3);
    plate(p, 256, 448, 494, 512, {170, 30, 50, 255}, "NIGHTMARE", 3);
    // the item marker, in the 16 x 16 corner: a gold arrowhead pointing right
    p.polygon({{497, 497}, {511, 504}, {497, 511}}, INK);
    p.polygon({{498, 499}, {509, 504}, {498, 509}}, GOLD, {250, 150, 50, 255});
    return p.png();
}

// system05 and system12: the window frame tiles. The top-left and top-right corners
// are brackets on the fill colour, with a rounded outer corner; the fill is the
// window's body and its edges.
std::vector<uint8_t> frame_png(Rgba body, Rgba line) {
    Painter p(32, 32);
    p.rect(16, 16, 32, 32, body);  // fill
    for (int tile = 0; tile < 2; ++tile) {
        const int ox = tile * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // distance from the outer corner's centre (the corner's curve has radius 6)
                const int fx = tile == 0 ? x : 15 - x;
                const int dx = std::max(0, 6 - fx) * 2 - 1, dy = std::max(0, 6 - y) * 2 - 1;
                const bool in_curve = fx >= 6 || y >= 6 || dx * dx + dy * dy <= 12 * 12;
                if (!in_curve) continue;
                const bool edge = fx < 2 || y < 2 || (fx < 6 && y < 6 && dx * dx + dy * dy >= 9 * 9);
                p.blend(ox + x, y, edge ? line : body);
            }
        // the bracket's arms fade into the body along the top and the side
        p.rect(ox + 2, 3, ox + 14, 4, {line.r, line.g, line.b, 90});
    }
    return p.png();
}

// system06: the roster cells and name plates of machines 7 and 8, and the team buttons.
std::vector<uint8_t> roster_b_png() {
    Painter p(512, 512);
    for (int m = 7; m <= 8; ++m) {
        roster_cell(p, 0, 64 * (m - 1), m);
        name_plate(p, 256, 64 * (m - 1), m);
    }
    plate(p, 256, 256, 512, 320, {210, 60, 50, 255}, "RED TEAM", 3);
    plate(p, 256, 320, 512, 384, {50, 90, 220, 255}, "BLUE TEAM", 3);
    return p.png();
}

constexpr int BADGE_HEIGHT = 16;  // of the 32 rows of a type badge's cell

// system07: machine icons in a 4 x 4 grid of 64 x 64 cells, and the type badges in the
// lower right quarter (cells 64 x 32).
std::vector<uint8_t> icons_png() {
    Painter p(256, 256);
    for (int c = 0; c < 14; ++c) {
        const int x = c % 4 * 64, y = c / 4 * 64;
        const Rgba colour = MACHINE_COLOURS[static_cast<size_t>(c)];
        p.disc2(2 * x + 64, 2 * y + 64, 58, {colour.r, colour.g, colour.b, 70});
        if (c == 9)
            random_mark(p, x + 4, y + 4, 56);
        else
            robot_head(p, x + 4, y + 4, 56, c);
    }
    const Rgba badge_colours[] = {{90, 160, 230, 255}, {230, 90, 80, 255}, {110, 190, 100, 255}, {220, 180, 70, 255}};
    // The badge keeps to the upper half of its cell: the battle HUD draws the cell at
    // (144, 112)-(208, 144) over the name plate, whose name runs along y 128 .. 144,
    // so the cell's lower half stays transparent and the name shows through.
    for (int t = 0; t < 4; ++t) {
        const int x = 128 + t % 2 * 64, y = 192 + t / 2 * 32;
        plate(p, x, y, x + 64, y + BADGE_HEIGHT, badge_colours[t], "", 1);
        p.caption(x + 8, y + 5, "TYPE", 1, GOLD, GOLD);
        const char letter[2] = {static_cast<char>('A' + t), 0};
        p.caption(x + 42, y + 1, letter, 2, WHITE, WHITE);
    }
    return p.png();
}

// system08: the roster cells and name plates of machines 0..6, the random cell and the
// blank name plate of the battle screen.
std::vector<uint8_t> roster_a_png() {
    Painter p(512, 512);
    for (int m = 0; m <= 6; ++m) {
        roster_cell(p, 0, 64 * m, m);
        name_plate(p, 256, 64 * m, m);
    }
    roster_cell(p, 0, 448, -1);
    // the blank plate: a name is written over it
    p.polygon({{268, 452}, {512, 452}, {500, 508}, {256, 508}}, {20, 30, 60, 230}, {50, 70, 120, 230});
    p.rect(268, 452, 512, 455, GOLD);
    p.rect(256, 505, 500, 508, STEEL);
    return p.png();
}

// system10: the loading mark, a ring of eight blocks brightening around the circle
// (it is drawn turning).
std::vector<uint8_t> loading_mark_png() {
    Painter p(64, 64);
    // block centres on a circle of radius 22, in half texels, at 45 degree steps
    constexpr std::array<Pt, 8> CENTRES = {{{108, 64}, {95, 95}, {64, 108}, {33, 95}, {20, 64}, {33, 33}, {64, 20}, {95, 33}}};
    for (int k = 0; k < 8; ++k) {
        p.disc2(CENTRES[static_cast<size_t>(k)].x, CENTRES[static_cast<size_t>(k)].y, 16, INK);
        p.disc2(CENTRES[static_cast<size_t>(k)].x, CENTRES[static_cast<size_t>(k)].y, 12,
                mix({40, 70, 120, 255}, {120, 240, 200, 255}, k, 7));
    }
    p.disc(32, 32, 6, GOLD);
    return p.png();
}

// sys_playerMMc0: the portrait of machine m, a bust whose head fills the top 192 rows.
std::vector<uint8_t> portrait_png(int machine) {
    Painter p(512, 512);
    const Rgba c = MACHINE_COLOURS[static_cast<size_t>(machine)];
    // shoulders and chest
    p.polygon({{60, 300}, {452, 300}, {500, 400}, {500, 512}, {12, 512}, {12, 400}}, INK);
    p.polygon({{66, 306}, {446, 306}, {494, 402}, {494, 512}, {18, 512}, {18, 402}}, scaled(c, 120), scaled(c, 45));
    p.polygon({{200, 330}, {312, 330}, {290, 470}, {222, 470}}, scaled(c, 60), scaled(c, 30));  // chest plate
    p.disc(256, 380, 18, {255, 255, 255, 200});                                            // core light
    p.disc(256, 380, 12, MACHINE_COLOURS[static_cast<size_t>((machine + 5) % 9)]);
    // neck
    p.rect(216, 180, 296, 306, INK);
    for (int k = 0; k < 6; ++k) p.rect(222, 188 + 18 * k, 290, 200 + 18 * k, scaled(c, 70));
    // the head: the 64-unit design scaled to 240 texels, its shell within rows 7 .. 187
    robot_head(p, 136, -30, 240, machine);
    p.caption(24, 470, machine_name(machine), 4, WHITE, mix(WHITE, c, 1, 2), 2);
    return p.png();
}

// sys_player06c1: machine 6's support unit, a winged drone, in the lower half; the
// upper rows (v 0 .. 0.375) hold the operator's portrait, portrait 9 of the story
// events' speakers.
std::vector<uint8_t> support_unit_png() {
    Painter p(512, 512);
    const Rgba c = MACHINE_COLOURS[6];
    // ---- the operator: a helmeted head with a visor and a headset, on a dark panel ----
    p.vgradient(0, 0, 512, 192, {16, 28, 48, 235}, {30, 60, 90, 235});
    p.border(0, 0, 512, 192, 4, GOLD);
    p.polygon({{176, 192}, {336, 192}, {312, 150}, {200, 150}}, INK);            // collar
    p.disc(256, 88, 70, INK);                                                    // helmet
    p.disc(256, 88, 64, {200, 210, 225, 255});
    p.polygon({{200, 70}, {312, 70}, {304, 112}, {208, 112}}, {40, 200, 230, 255}, {20, 90, 140, 255});  // visor
    p.rect(176, 80, 190, 128, INK);                                              // headset
    p.polygon({{184, 124}, {192, 124}, {232, 146}, {228, 152}}, INK);            // microphone arm
    p.disc(232, 150, 6, GOLD);
    p.caption(332, 150, "OPERATOR", 2, WHITE, GOLD);
    // ---- end of the operator ----
    p.polygon({{40, 300}, {230, 360}, {230, 420}, {60, 460}}, INK);
    p.polygon({{472, 300}, {282, 360}, {282, 420}, {452, 460}}, INK);
    p.polygon({{48, 310}, {226, 364}, {226, 416}, {66, 452}}, scaled(c, 140), scaled(c, 60));
    p.polygon({{464, 310}, {286, 364}, {286, 416}, {446, 452}}, scaled(c, 140), scaled(c, 60));
    p.disc(256, 390, 60, INK);
    p.disc(256, 390, 54, scaled(c, 110));
    p.disc(256, 390, 22, {110, 240, 255, 255});
    p.rect(250, 450, 262, 500, INK);
    return p.png();
}

void generate(Starter_set& set) {
    const auto add = [&](const std::string& name, std::vector<uint8_t> bytes) {
        set.add({"trchara", name, std::move(bytes), qv::Pack_method::stored, true});
    };
    add("system00.png", title_png());
    add("system01.png", backdrop_png());
    add("system02.png", pointer_png());
    add("system03.png", banner_sheet_png({{LOADING_ROW, {60, 160, 140, 255}, "NOW LOADING"},
                                          {2, {70, 120, 220, 255}, "SOLO MODE"},
                                          {4, {90, 110, 200, 255}, "CHARACTER SELECT"},
                                          {5, {110, 120, 150, 255}, "PAUSE"},
                                          {6, {200, 90, 70, 255}, "QUIT STAGE?"},
                                          {7, {200, 90, 70, 255}, "LEAVE BATTLE?"}},
                                         true));
    add("system04.png", buttons_png());
    add("system05.png", frame_png({20, 34, 70, 215}, {140, 190, 255, 255}));
    add("system06.png", roster_b_png());
    add("system07.png", icons_png());
    add("system08.png", roster_a_png());
    add("system09.png", banner_sheet_png({{0, {220, 150, 50, 255}, "FREE BATTLE"},
                                          {1, {120, 90, 200, 255}, "REPLAY SELECT"},
                                          {3, {80, 160, 90, 255}, "CONTINUE?"},
                                          {4, {200, 90, 70, 255}, "QUIT BATTLE?"},
                                          {5, {90, 140, 200, 255}, "DEMO PLAY"},
                                          {6, {120, 90, 200, 255}, "STOP REPLAY?"}}));
    add("system10.png", loading_mark_png());
    add("system12.png", frame_png({50, 34, 20, 215}, {250, 200, 110, 255}));
    for (int m = 0; m <= 8; ++m) add("sys_player0" + std::to_string(m) + "c0.png", portrait_png(m));
    add("sys_player06c1.png", support_unit_png());
}

const Starter_unit system_textures_unit("system_textures", generate);

} // namespace
