// The starter stage "map00".
//
// The stage is the archive "map\map00" (its loose folder "map\map00_d" holds the rock
// texture, which the archive lacks): the map file "map00.mqo", its textures and the
// preview "map00.png". The arena is a sheet of 400-unit cells 2400 wide: a lower
// floor at height 0, a ramp rising 500 over 800 units, and an upper deck at 500. Its
// edge is closed by walls that are not drawn, too high to jump or dash over, and a
// kill floor lies under it, so that no machine leaves the arena alive. A water pit
// (its dead floor under the water: a machine that falls into it is lost) and a pillar
// break the lower floor. The pit lies behind a stone kerb, and over the kerb stands a see-through fence
// ("b_regions" walls, as high as the border walls): computer players steer by their
// targets alone and would otherwise walk, dash and float into the pit again and again,
// while shots and sight pass the fence. The pillar fills one cell; its sides are walls
// that machines run into and its top is floor, so that a machine that jumps onto it
// stands there (the cell under it is no floor). The marker objects give the floor
// ("bounds"), the spawn points ("startpos": eight free starts, eight starts for each
// team, so that a match of eight machines finds a place for everyone, and every other
// group) and the camera's start ("camerapos").
//
// Floor triangles are wound so that the floor test's edge lines hold their inside.
// Every number is fixed, so each run writes the same bytes.
#include "text_model.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace starter_model;

// Deck plating: panels with seams and a little grain.
Rgb ground_texel(int x, int y) {
    const bool seam = x % 32 == 0 || y % 32 == 0;
    const int grain = static_cast<int>(hash(static_cast<uint32_t>(y * 64 + x)) % 12);
    const int v = seam ? 70 : 120 + grain + ((x / 32 + y / 32) % 2) * 14;
    return {v - 10, v + 8, v - 18};
}

// Ripples running along v, so that a scroll in v moves them.
Rgb water_texel(int x, int y) {
    const int band = (y + (x % 16 < 8 ? x % 8 : 7 - x % 8)) % 16;
    const int v = band < 3 ? 60 : 0;
    return {30 + v, 90 + v, 170 + v / 2};
}

Rgb rock_texel(int x, int y) {
    const int n = static_cast<int>(hash(static_cast<uint32_t>((y / 4) * 16 + x / 4)) % 40);
    return {110 + n, 100 + n, 92 + n};
}

enum {
    M_GROUND, M_WATER, M_ROCK, M_LAMP,                              // drawn
    M_B_GROUND, M_B_REGIONS, M_B_DEAD, M_B_WALL,                     // floor kinds
    M_POS_START, M_POS_START_R, M_POS_START_B, M_POS_START_C, M_POS_ITEM, M_POS_BOM, M_POS_CORE_R, M_POS_CORE_B,
    M_CAMERA,
};

const std::vector<Material>& stage_materials() {
    static const std::vector<Material> list = {
        {"ground", 1, 1, 1, 1, "map00_ground.png"},
        {"moveUV_water", 1, 1, 1, 0.85, "map00_water.png"},
        {"rock", 1, 1, 1, 1, "map00_rock.png"},
        {"lamp", 1, 1, 1, 1, "", true},
        {"b_ground", 0.2, 0.8, 0.2, 1, ""},
        {"b_regions", 0.8, 0.8, 0.2, 1, ""},
        {"b_dead", 0.2, 0.2, 0.8, 1, ""},
        {"b_wall", 0.5, 0.5, 0.5, 1, ""},
        {"pos_start", 1, 1, 1, 1, ""},
        {"pos_start_r", 1, 0, 0, 1, ""},
        {"pos_start_b", 0, 0, 1, 1, ""},
        {"pos_start_c", 0, 1, 0, 1, ""},
        {"pos_item", 1, 1, 0, 1, ""},
        {"pos_bom", 1, 0.5, 0, 1, ""},
        {"pos_core_r", 0.6, 0, 0, 1, ""},
        {"pos_core_b", 0, 0, 0.6, 1, ""},
        {"camera", 1, 1, 1, 1, ""},
    };
    return list;
}

constexpr double CELL = 400;
constexpr double X0 = -1200, Z0 = -1200;
constexpr double DECK = 500;
constexpr int PILLAR_COLUMN = 5, PILLAR_ROW = 3;
constexpr double PILLAR_HEIGHT = 600;
constexpr int PIT_COLUMN = 5, PIT_ROW = 0;
constexpr double KERB_HEIGHT = 50, KERB_THICKNESS = 24;
constexpr double WATER_Y = -60, PIT_DEAD_Y = -120;
constexpr double HIGHEST_FLOOR = PILLAR_HEIGHT;   // the pillar's top, above the deck

double sheet_height(double z) {
    if (z <= 400) return 0;
    if (z >= 1200) return DECK;
    return (z - 400) / 800 * DECK;
}

// The arena's sheet: 6 columns of x, 8 rows of z, height by z.
const Floor_sheet SHEET = {6, 8, CELL, X0, Z0, sheet_height};

bool in_pit(int column, int row) { return column == PIT_COLUMN && row == PIT_ROW; }

// The floor material of a cell, -1 for none.
int cell_kind(int column, int row) {
    if (column == 0 && row == 0) return -1;            // walkable without a material
    if (in_pit(column, row)) return M_B_DEAD;          // the water pit
    if (column == PILLAR_COLUMN && row == PILLAR_ROW) return M_B_WALL;   // under the pillar
    return M_B_GROUND;
}

Mesh bounds_mesh() {
    Mesh m = SHEET.vertices();
    for (int row = 0; row < SHEET.rows; ++row)
        for (int column = 0; column < SHEET.columns; ++column)
            if (!in_pit(column, row))
                for (const auto& t : SHEET.cell_triangles(column, row)) m.faces.push_back({t, cell_kind(column, row), {}, {}});
    // The pit's dead floor lies under the water: a machine that sinks into it is lost,
    // one that lands beside the rim (its body reaching over it) is not.
    const double wx = X0 + PIT_COLUMN * CELL, wz = Z0 + PIT_ROW * CELL;
    m.level_rectangle(wx, wz, wx + CELL, wz + CELL, PIT_DEAD_Y, M_B_DEAD);
    SHEET.cell_sides(PILLAR_COLUMN, PILLAR_ROW,
                     [&](int a, int b, P3 out) { m.wall_over(a, b, PILLAR_HEIGHT, out, M_B_WALL); });
    const double px = X0 + PILLAR_COLUMN * CELL, pz = Z0 + PILLAR_ROW * CELL;
    m.level_rectangle(px, pz, px + CELL, pz + CELL, PILLAR_HEIGHT, M_B_GROUND);   // the pillar's top
    SHEET.fence(m, in_pit, HIGHEST_FLOOR + BORDER_WALL_RISE, M_B_REGIONS);
    SHEET.enclose(m, HIGHEST_FLOOR + BORDER_WALL_RISE, -KILL_FLOOR_DROP, M_B_WALL, M_B_DEAD);
    return m;
}

Mesh ground_mesh() {
    Mesh m = SHEET.vertices();
    const P3 up{0, 1, 0};
    for (int row = 0; row < SHEET.rows; ++row)
        for (int column = 0; column < SHEET.columns; ++column) {
            if (cell_kind(column, row) == M_B_DEAD) continue;   // the pit shows the water below
            const auto t = SHEET.cell_triangles(column, row);
            m.drawn(t[0], M_GROUND, {{{0, 0}, {1, 1}, {1, 0}}}, up);
            m.drawn(t[1], M_GROUND, {{{0, 0}, {0, 1}, {1, 1}}}, up);
        }
    return m;
}

Mesh water_mesh() {
    Mesh m;
    const double x = X0 + PIT_COLUMN * CELL, z = Z0 + PIT_ROW * CELL, y = WATER_Y;
    const int a = m.add({x, y, z}), b = m.add({x + CELL, y, z}), c = m.add({x + CELL, y, z + CELL}),
              d = m.add({x, y, z + CELL});
    m.drawn_quad({a, b, c, d}, M_WATER, {0, 1, 0});
    return m;
}

Mesh pillar_mesh() {
    Mesh m;
    const double x = X0 + PILLAR_COLUMN * CELL, z = Z0 + PILLAR_ROW * CELL;
    m.box({x, 0, z}, {x + CELL, PILLAR_HEIGHT, z + CELL}, M_ROCK);
    return m;
}

// The stone kerb round the pit, where its fence stands.
Mesh kerb_mesh() {
    Mesh m;
    SHEET.barrier(m, in_pit, KERB_HEIGHT, KERB_THICKNESS, M_ROCK);
    return m;
}

// A lamp post on the deck whose faces carry their own corner colours (0xAABBGGRR).
Mesh lamp_mesh() {
    Mesh m;
    m.box({-20, DECK, 1580}, {20, DECK + 160, 1620}, M_LAMP);
    for (Face& f : m.faces) {
        f.colours.clear();
        for (int k : f.v) {
            const bool top = m.vertices[static_cast<size_t>(k)].y > DECK + 100;
            f.colours.push_back(top ? 0xFF40E0FFu : 0xFF303030u);
        }
    }
    return m;
}

Mesh guide_mesh() {
    Mesh m;
    m.box({-5, 0, -5}, {5, 800, 5}, M_ROCK);
    return m;
}

const std::vector<Spawn>& spawns() {
    // Eight free starts on a ring of radius 700 about (0, 0, -400) on the lower floor.
    constexpr double R = 700, D = 494.9747;   // 700 cos 45
    static const std::vector<Spawn> list = {
        {{R, 0, -400}, M_POS_START},        {{D, 0, -400 + D}, M_POS_START},   {{0, 0, 300}, M_POS_START},
        {{-D, 0, -400 + D}, M_POS_START},   {{-R, 0, -400}, M_POS_START},      {{-D, 0, -400 - D}, M_POS_START},
        {{0, 0, -1100}, M_POS_START},       {{D, 0, -400 - D}, M_POS_START},
        // Team 0 on the lower floor, two rows of four.
        {{-600, 0, -1000}, M_POS_START_R},  {{-200, 0, -1000}, M_POS_START_R}, {{200, 0, -1000}, M_POS_START_R},
        {{600, 0, -1000}, M_POS_START_R},   {{-600, 0, -750}, M_POS_START_R},  {{-200, 0, -750}, M_POS_START_R},
        {{200, 0, -750}, M_POS_START_R},    {{600, 0, -750}, M_POS_START_R},
        // Team 1 on the deck, two rows of four.
        {{-600, DECK, 1800}, M_POS_START_B}, {{-200, DECK, 1800}, M_POS_START_B},
        {{200, DECK, 1800}, M_POS_START_B},  {{600, DECK, 1800}, M_POS_START_B},
        {{-600, DECK, 1400}, M_POS_START_B}, {{-200, DECK, 1400}, M_POS_START_B},
        {{200, DECK, 1400}, M_POS_START_B},  {{600, DECK, 1400}, M_POS_START_B},
        {{0, DECK, 1500}, M_POS_START_C},
        // Item drops: two below, two on the deck.
        {{-1000, 0, -400}, M_POS_ITEM},     {{1000, 0, -200}, M_POS_ITEM},
        {{-1000, DECK, 1700}, M_POS_ITEM},  {{1000, DECK, 1700}, M_POS_ITEM},
        {{0, DECK / 2, 800}, M_POS_BOM},
        {{0, 0, -800}, M_POS_CORE_R},       {{0, DECK, 1900}, M_POS_CORE_B},
    };
    return list;
}

const P3 CAMERA_START{0, 600, -1800};

std::string stage_text() {
    const Mesh startpos = startpos_mesh(spawns());
    Mesh camerapos;
    camerapos.marker(CAMERA_START, M_CAMERA);
    const std::vector<std::pair<std::string, Mesh>> objects = {
        {"bone:guide", guide_mesh()}, {"bounds", bounds_mesh()}, {"camerapos", camerapos}, {"ground", ground_mesh()},
        {"kerb", kerb_mesh()},        {"lamp", lamp_mesh()},     {"pillar", pillar_mesh()}, {"startpos", startpos},
        {"water", water_mesh()},
    };
    return document_text(stage_materials(), objects);
}

// The preview: the arena from above, deck lighter than the lower floor, the pit blue,
// the pillar grey, spawn points as dots.
std::vector<uint8_t> preview_png() {
    const double width = SHEET.columns * CELL, depth = SHEET.rows * CELL;
    // The deeper side fills the image.
    const double left = X0 - (depth - width) / 2;
    return stage_preview_png(128, left, Z0, depth, [](double x, double z, Rgb& c) {
        int column = 0, row = 0;
        if (!SHEET.cell_at(x, z, column, row)) return false;
        switch (cell_kind(column, row)) {
        case M_B_DEAD: c = {40, 90, 200}; break;
        case M_B_WALL: c = {120, 120, 120}; break;
        default: {
            const int lift = static_cast<int>(sheet_height(z) / DECK * 80);
            c = {70 + lift, 120 + lift, 60 + lift};
        }
        }
        return true;
    }, spawns());
}

void generate(Starter_set& set) {
    const std::string map = "map\\map00";
    set.add({map, "map00.mqo", starter_bytes_of(stage_text())});
    set.add({map, "map00.png", preview_png(), qv::Pack_method::stored, true});
    set.add({map, "map00_ground.png", png_of(64, ground_texel), qv::Pack_method::stored, true});
    set.add({map, "map00_water.png", png_of(64, water_texel), qv::Pack_method::stored, true});
    // Only in the loose folder: the stage's textures are found there when the archive lacks them.
    set.add({map, "map00_rock.png", png_of(32, rock_texel), qv::Pack_method::stored, false});
}

const Starter_unit stage_unit("30_stage", generate);

} // namespace
