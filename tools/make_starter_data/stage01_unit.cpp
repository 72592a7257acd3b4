// The second starter stage "map01": the archive "map\map01" with the map file
// "map01.mqo", its textures and the preview "map01.png".
//
// A closed, flat yard of 6 x 6 cells of 400 units (2400 square) at height 0, walled
// all round by upright walls drawn 300 high (their marker walls go on up, too high to
// jump or dash over), with an abyss of 2 x 2 cells in the middle and two square
// pillars whose sides are walls and whose tops are floor. The abyss has no floor at
// yard level, and the dead floor 250 below, which spans the whole yard and beyond, is
// where a machine that gets into it is lost (sunk, so that a machine landing next to
// the rim never touches it). The abyss lies between the teams' starts, and computer
// players steer by their targets alone: its rim carries a metal kerb and over it a
// see-through fence ("b_regions" walls, as high as the border walls), which holds
// machines back while shots and sight cross the abyss. Unlike map00 it has walls to
// push against and corners where two walls meet, one level only, and no centre or bomb
// markers.
//
// The "bounds" object holds the floor (wound so the floor test's edge lines hold
// their inside) and the walls, each wound so its plane faces into the yard. Every
// number is fixed, so each run writes the same bytes.
#include "text_model.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace starter_model;

enum {
    M_FLOOR, M_WALL, M_VOID, M_PILLAR,                              // drawn
    M_B_GROUND, M_B_DEAD, M_B_WALL,                                  // floor kinds
    M_POS_START, M_POS_START_R, M_POS_START_B, M_POS_ITEM, M_POS_CORE_R, M_POS_CORE_B,
    M_CAMERA,
    M_B_REGIONS,                                                     // the abyss's fence
};

const std::vector<Material>& yard_materials() {
    static const std::vector<Material> list = {
        {"floor", 1, 1, 1, 1, "map01_floor.png"},
        {"wall", 1, 1, 1, 1, "map01_wall.png"},
        {"moveUV_void", 1, 1, 1, 1, "map01_void.png"},
        {"pillar", 0.8, 0.8, 0.9, 1, "map01_wall.png"},
        {"b_ground", 0.2, 0.8, 0.2, 1, ""},
        {"b_dead", 0.2, 0.2, 0.8, 1, ""},
        {"b_wall", 0.5, 0.5, 0.5, 1, ""},
        {"pos_start", 1, 1, 1, 1, ""},
        {"pos_start_r", 1, 0, 0, 1, ""},
        {"pos_start_b", 0, 0, 1, 1, ""},
        {"pos_item", 1, 1, 0, 1, ""},
        {"pos_core_r", 0.6, 0, 0, 1, ""},
        {"pos_core_b", 0, 0, 0.6, 1, ""},
        {"camera", 1, 1, 1, 1, ""},
        {"b_regions", 0.8, 0.8, 0.2, 1, ""},
    };
    return list;
}

constexpr int CELLS = 6;
constexpr double CELL = 400;
constexpr double EDGE = 1200;                  // the yard spans -EDGE..EDGE in x and z
constexpr double WALL_HEIGHT = 300;            // drawn
constexpr double PILLAR_HEIGHT = 450;
constexpr double ABYSS_DEPTH = -400;      // the drawn bottom
constexpr double KERB_HEIGHT = 50, KERB_THICKNESS = 24;

double flat(double) { return 0; }
const Floor_sheet SHEET = {CELLS, CELLS, CELL, -EDGE, -EDGE, flat};

double cell_left(int column) { return -EDGE + column * CELL; }

bool in_abyss(int column, int row) { return (column == 2 || column == 3) && (row == 2 || row == 3); }
// The two pillars, each filling one cell.
bool under_pillar(int column, int row) { return (column == 1 && row == 3) || (column == 4 && row == 2); }

// The floor kind of a cell at yard level, -1 for none (the abyss).
int cell_kind(int column, int row) {
    if (in_abyss(column, row)) return -1;
    if (under_pillar(column, row)) return M_B_WALL;
    return M_B_GROUND;
}

Mesh bounds_mesh() {
    Mesh m = SHEET.vertices();
    for (int row = 0; row < CELLS; ++row)
        for (int column = 0; column < CELLS; ++column)
            if (cell_kind(column, row) >= 0)
                for (const auto& t : SHEET.cell_triangles(column, row)) m.faces.push_back({t, cell_kind(column, row), {}, {}});
    // The outer walls, one panel per cell edge facing the yard, rising above the highest
    // floor (the pillars' tops), and the dead floor.
    SHEET.enclose(m, PILLAR_HEIGHT + BORDER_WALL_RISE, -KILL_FLOOR_DROP, M_B_WALL, M_B_DEAD);
    for (int row = 0; row < CELLS; ++row)
        for (int column = 0; column < CELLS; ++column)
            if (under_pillar(column, row)) {
                SHEET.cell_sides(column, row,
                                 [&](int a, int b, P3 out) { m.wall_over(a, b, PILLAR_HEIGHT, out, M_B_WALL); });
                m.level_rectangle(cell_left(column), cell_left(row), cell_left(column + 1), cell_left(row + 1),
                                  PILLAR_HEIGHT, M_B_GROUND);   // the pillar's top
            }
    SHEET.fence(m, in_abyss, PILLAR_HEIGHT + BORDER_WALL_RISE, M_B_REGIONS);
    return m;
}

Mesh floor_mesh() {
    Mesh m = SHEET.vertices();
    const P3 up{0, 1, 0};
    for (int row = 0; row < CELLS; ++row)
        for (int column = 0; column < CELLS; ++column) {
            if (in_abyss(column, row) || under_pillar(column, row)) continue;
            const auto t = SHEET.cell_triangles(column, row);
            m.drawn(t[0], M_FLOOR, {{{0, 0}, {1, 1}, {1, 0}}}, up);
            m.drawn(t[1], M_FLOOR, {{{0, 0}, {0, 1}, {1, 1}}}, up);
        }
    return m;
}

// A drawn upright panel from p to q (bottom edge) up to height, facing out.
void panel(Mesh& m, P3 p, P3 q, double bottom, double top, int material, P3 out) {
    const int a = m.add({p.x, bottom, p.z}), b = m.add({q.x, bottom, q.z});
    const int c = m.add({q.x, top, q.z}), d = m.add({p.x, top, p.z});
    m.drawn_quad({a, b, c, d}, material, out);
}

Mesh walls_mesh() {
    Mesh m;
    for (int i = 0; i < CELLS; ++i) {
        const double s = cell_left(i), e = cell_left(i + 1);
        panel(m, {s, 0, -EDGE}, {e, 0, -EDGE}, 0, WALL_HEIGHT, M_WALL, {0, 0, 1});
        panel(m, {EDGE, 0, s}, {EDGE, 0, e}, 0, WALL_HEIGHT, M_WALL, {-1, 0, 0});
        panel(m, {e, 0, EDGE}, {s, 0, EDGE}, 0, WALL_HEIGHT, M_WALL, {0, 0, -1});
        panel(m, {-EDGE, 0, e}, {-EDGE, 0, s}, 0, WALL_HEIGHT, M_WALL, {1, 0, 0});
    }
    return m;
}

// The metal kerb on the abyss's rim, where its fence stands.
Mesh kerb_mesh() {
    Mesh m;
    SHEET.barrier(m, in_abyss, KERB_HEIGHT, KERB_THICKNESS, M_PILLAR);
    return m;
}

Mesh pillars_mesh() {
    Mesh m;
    for (int row = 0; row < CELLS; ++row)
        for (int column = 0; column < CELLS; ++column)
            if (under_pillar(column, row))
                m.box({cell_left(column), 0, cell_left(row)}, {cell_left(column + 1), PILLAR_HEIGHT, cell_left(row + 1)},
                      M_PILLAR);
    return m;
}

// The abyss: its four inner sides going down and a glowing floor far below.
Mesh abyss_mesh() {
    Mesh m;
    const double lo = cell_left(2), hi = cell_left(4);
    panel(m, {lo, 0, lo}, {hi, 0, lo}, ABYSS_DEPTH, 0, M_VOID, {0, 0, 1});
    panel(m, {hi, 0, lo}, {hi, 0, hi}, ABYSS_DEPTH, 0, M_VOID, {-1, 0, 0});
    panel(m, {hi, 0, hi}, {lo, 0, hi}, ABYSS_DEPTH, 0, M_VOID, {0, 0, -1});
    panel(m, {lo, 0, hi}, {lo, 0, lo}, ABYSS_DEPTH, 0, M_VOID, {1, 0, 0});
    const int a = m.add({lo, ABYSS_DEPTH, lo}), b = m.add({hi, ABYSS_DEPTH, lo});
    const int c = m.add({hi, ABYSS_DEPTH, hi}), d = m.add({lo, ABYSS_DEPTH, hi});
    m.drawn_quad({a, b, c, d}, M_VOID, {0, 1, 0});
    return m;
}

const std::vector<Spawn>& spawns() {
    // Eight free starts on a ring of radius 900 about the centre, clear of the abyss
    // and the pillars; the teams face each other across the yard.
    constexpr double R = 900, D = 636.3961;   // 900 cos 45
    static const std::vector<Spawn> list = {
        {{R, 0, 0}, M_POS_START},    {{D, 0, D}, M_POS_START},    {{0, 0, R}, M_POS_START},
        {{-D, 0, D}, M_POS_START},   {{-R, 0, 0}, M_POS_START},   {{-D, 0, -D}, M_POS_START},
        {{0, 0, -R}, M_POS_START},   {{D, 0, -D}, M_POS_START},
        {{-700, 0, -1000}, M_POS_START_R}, {{-500, 0, -1000}, M_POS_START_R}, {{-300, 0, -1000}, M_POS_START_R},
        {{-100, 0, -1000}, M_POS_START_R}, {{100, 0, -1000}, M_POS_START_R},  {{300, 0, -1000}, M_POS_START_R},
        {{500, 0, -1000}, M_POS_START_R},  {{700, 0, -1000}, M_POS_START_R},
        {{700, 0, 1000}, M_POS_START_B},   {{500, 0, 1000}, M_POS_START_B},   {{300, 0, 1000}, M_POS_START_B},
        {{100, 0, 1000}, M_POS_START_B},   {{-100, 0, 1000}, M_POS_START_B},  {{-300, 0, 1000}, M_POS_START_B},
        {{-500, 0, 1000}, M_POS_START_B},  {{-700, 0, 1000}, M_POS_START_B},
        {{-1000, 0, -400}, M_POS_ITEM}, {{1000, 0, 400}, M_POS_ITEM}, {{-300, 0, 600}, M_POS_ITEM},
        {{300, 0, -600}, M_POS_ITEM},
        {{0, 0, -650}, M_POS_CORE_R},   {{0, 0, 650}, M_POS_CORE_B},
    };
    return list;
}

const P3 CAMERA_START{0, 700, -1100};

std::string stage_text() {
    const Mesh startpos = startpos_mesh(spawns());
    Mesh camerapos;
    camerapos.marker(CAMERA_START, M_CAMERA);
    const std::vector<std::pair<std::string, Mesh>> objects = {
        {"abyss", abyss_mesh()}, {"bounds", bounds_mesh()},     {"camerapos", camerapos}, {"floor", floor_mesh()},
        {"kerb", kerb_mesh()},   {"pillars", pillars_mesh()}, {"startpos", startpos},   {"walls", walls_mesh()},
    };
    return document_text(yard_materials(), objects);
}

// Hexagonal-ish floor tiles: offset rows of bricks with bevelled seams.
Rgb floor_texel(int x, int y) {
    const int shift = (y / 16) % 2 * 8;
    const bool seam = (x + shift) % 16 == 0 || y % 16 == 0;
    const int grain = static_cast<int>(hash(static_cast<uint32_t>(y * 64 + x) ^ 0x0101u) % 10);
    const int v = seam ? 60 : 140 + grain;
    return {v - 20, v - 12, v};
}

Rgb wall_texel(int x, int y) {
    const bool band = y % 32 < 4;
    const bool rivet = x % 16 == 8 && y % 32 == 16;
    const int v = band ? 90 : rivet ? 200 : 130 + static_cast<int>(hash(static_cast<uint32_t>(x * 7 + y * 131)) % 8);
    return {v, v - 6, v - 16};
}

// A slow violet swirl that the "moveUV" material scrolls.
Rgb void_texel(int x, int y) {
    const int wave = (x + 2 * (y % 16 < 8 ? y % 8 : 7 - y % 8)) % 32;
    const int v = wave < 6 ? 80 : 0;
    return {60 + v, 10 + v / 3, 110 + v};
}

std::vector<uint8_t> preview_png() {
    return stage_preview_png(128, -EDGE, -EDGE, 2 * EDGE, [](double x, double z, Rgb& c) {
        int column = 0, row = 0;
        if (!SHEET.cell_at(x, z, column, row)) return false;
        const bool rim = x < -EDGE + 40 || x > EDGE - 40 || z < -EDGE + 40 || z > EDGE - 40;
        if (rim) {
            c = {150, 150, 160};
        } else {
            switch (cell_kind(column, row)) {
            case -1: c = {50, 10, 90}; break;
            case M_B_WALL: c = {170, 170, 190}; break;
            default: c = {110, 120, 140};
            }
        }
        return true;
    }, spawns());
}

void generate(Starter_set& set) {
    const std::string map = "map\\map01";
    set.add({map, "map01.mqo", starter_bytes_of(stage_text())});
    set.add({map, "map01.png", preview_png(), qv::Pack_method::stored, true});
    set.add({map, "map01_floor.png", png_of(64, floor_texel), qv::Pack_method::stored, true});
    set.add({map, "map01_wall.png", png_of(64, wall_texel), qv::Pack_method::stored, true});
    set.add({map, "map01_void.png", png_of(32, void_texel), qv::Pack_method::stored, true});
}

const Starter_unit stage01_unit("31_stage", generate);

} // namespace
