// The starter stage "map00" and the starter shot models.
//
// The stage is the archive "map\map00" (its loose folder "map\map00_d" holds the rock
// texture, which the archive lacks): the map file "map00.mqo", its textures and the
// preview "map00.png". The arena is a sheet of 400-unit cells 2400 wide: a lower
// floor at height 0, a ramp rising 500 over 800 units, and an upper deck at 500. Its
// borders are open. A water pit (the dead floor), a marked region and a pillar
// standing on a solid patch break the lower floor. The marker objects give the floor
// ("bounds"), 18 spawn points of every group ("startpos") and the camera's start
// ("camerapos").
//
// The shot models "shot000.mqo" to "shot002.mqo" (a bullet, a missile and a
// scrolling beam) and their textures go into "trchara".
//
// Every position is written in the programs' axes with z negated, as the files
// store it. Drawn faces are wound so that, after the import's z flip and corner
// reversal, their outward side faces the viewer; floor triangles so that the floor
// test's edge lines hold their inside. Every number is fixed, so each run writes the
// same bytes.
#include "starter.h"

#include "data/image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using P3 = Starter_point;

// ---- a small text-model writer ------------------------------------------------------

struct Face {
    std::array<int, 3> v;
    int material;                              // -1: none
    std::array<std::array<double, 2>, 3> uv;
    std::vector<uint32_t> colours;             // per corner, 0xAABBGGRR; empty: none
};

struct Mesh {
    std::vector<P3> vertices;                  // programs' axes
    std::vector<Face> faces;

    int add(P3 p) {
        vertices.push_back(p);
        return static_cast<int>(vertices.size()) - 1;
    }
    // A drawn triangle whose outward side points along out.
    void drawn(std::array<int, 3> v, int material, std::array<std::array<double, 2>, 3> uv, P3 out,
               std::vector<uint32_t> colours = {}) {
        // The importer takes corners 2, 1, 0; its outward normal is (c0 - c2) x (c1 - c2).
        const P3 n = cross(vertices[static_cast<size_t>(v[0])] - vertices[static_cast<size_t>(v[2])],
                           vertices[static_cast<size_t>(v[1])] - vertices[static_cast<size_t>(v[2])]);
        if (dot(n, out) < 0) {
            std::swap(v[1], v[2]);
            std::swap(uv[1], uv[2]);
            if (colours.size() == 3) std::swap(colours[1], colours[2]);
        }
        faces.push_back({v, material, uv, std::move(colours)});
    }
    // A quad a b c d (in order round its edge) as two drawn triangles, uv (0,0) at a.
    void drawn_quad(std::array<int, 4> q, int material, P3 out) {
        drawn({q[0], q[1], q[2]}, material, {{{0, 0}, {1, 0}, {1, 1}}}, out);
        drawn({q[0], q[2], q[3]}, material, {{{0, 0}, {1, 1}, {0, 1}}}, out);
    }
    // A box from lo to hi with every face outward.
    void box(P3 lo, P3 hi, int material) {
        const P3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        int c[8];
        for (int i = 0; i < 8; ++i) c[i] = add({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        static const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
            P3 mid{0, 0, 0};
            for (int k : q) {
                const P3& p = vertices[static_cast<size_t>(c[k])];
                mid = {mid.x + p.x / 4, mid.y + p.y / 4, mid.z + p.z / 4};
            }
            drawn_quad({c[q[0]], c[q[1]], c[q[2]], c[q[3]]}, material, mid - centre);
        }
    }
};

std::string object_text(const std::string& name, const Mesh& mesh) {
    std::string text = starter_format("Object \"%s\" {\r\n\tvisible 15\r\n\tlocking 0\r\n\tshading 1\r\n\tfacet 59.5\r\n"
                              "\tcolor_type 0\r\n\tvertex %zu {\r\n",
                              name.c_str(), mesh.vertices.size());
    for (const P3& p : mesh.vertices) text += starter_format("\t\t%.4f %.4f %.4f\r\n", p.x, p.y, -p.z + 0.0);
    text += starter_format("\t}\r\n\tface %zu {\r\n", mesh.faces.size());
    for (const Face& f : mesh.faces) {
        text += starter_format("\t\t3 V(%d %d %d)", f.v[0], f.v[1], f.v[2]);
        if (f.material >= 0) text += starter_format(" M(%d)", f.material);
        text += starter_format(" UV(%.5f %.5f %.5f %.5f %.5f %.5f)", f.uv[0][0], f.uv[0][1], f.uv[1][0], f.uv[1][1], f.uv[2][0],
                       f.uv[2][1]);
        if (f.colours.size() == 3) text += starter_format(" COL(%u %u %u)", f.colours[0], f.colours[1], f.colours[2]);
        text += "\r\n";
    }
    return text + "\t}\r\n}\r\n";
}

struct Material {
    const char* name;
    double r, g, b, a;
    const char* texture;                       // "" for none
    bool vertex_colours = false;
};

std::string document_text(const std::vector<Material>& materials,
                          const std::vector<std::pair<std::string, Mesh>>& objects) {
    std::string text = "QUORVANE text model\r\nFormat Text Ver 1.0\r\n\r\n"
                       "Scene {\r\n\tpos 0.0000 1200.0000 3000.0000\r\n\tlookat 0.0000 0.0000 0.0000\r\n"
                       "\thead 0.0000\r\n\tpich 0.5000\r\n\tortho 0\r\n\tzoom2 5.0000\r\n\tamb 0.250 0.250 0.250\r\n}\r\n";
    text += starter_format("Material %zu {\r\n", materials.size());
    for (const Material& m : materials) {
        text += starter_format("\t\"%s\"", m.name);
        if (m.vertex_colours) text += " vcol(1)";
        text += starter_format(" col(%.3f %.3f %.3f %.3f) dif(0.800) amb(0.600) emi(0.000) spc(0.000) power(5.00)", m.r, m.g,
                       m.b, m.a);
        if (*m.texture) text += starter_format(" tex(\"%s\")", m.texture);
        text += "\r\n";
    }
    text += "}\r\n";
    for (const auto& [name, mesh] : objects) text += object_text(name, mesh);
    return text + "Eof\r\n";
}

// ---- textures --------------------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

std::vector<uint8_t> png_of(int size, Rgb (*texel)(int x, int y)) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgb c = texel(x, y);
            uint8_t* p = &rgba[static_cast<size_t>((y * size + x) * 4)];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
            p[3] = 255;
        }
    return qv::encode_png_rgba(size, size, rgba.data());
}

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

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

Rgb bullet_texel(int x, int y) {
    const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
    return d < 20 ? Rgb{255, 250, 200} : Rgb{255, 170, 40};
}

Rgb missile_texel(int x, int y) { return y < 4 ? Rgb{220, 40, 40} : (x + y) % 8 < 4 ? Rgb{200, 200, 210} : Rgb{150, 150, 160}; }

Rgb beam_texel(int x, int y) {
    const int edge = x < 8 ? 8 - x : x - 7;
    const int pulse = y % 16 < 4 ? 40 : 0;
    return {std::min(255, 80 + pulse + 20 * (8 - edge)), std::min(255, 200 + pulse), 255};
}

// ---- the stage -------------------------------------------------------------------------------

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

// The arena's sheet: columns of x, rows of z, height by z.
constexpr int COLUMNS = 6;
constexpr int ROWS = 8;
constexpr double CELL = 400;
constexpr double X0 = -1200, Z0 = -1200;
constexpr double DECK = 500;

double sheet_height(double z) {
    if (z <= 400) return 0;
    if (z >= 1200) return DECK;
    return (z - 400) / 800 * DECK;
}

// The floor material of a cell, -1 for none.
int cell_kind(int column, int row) {
    if (column == 0 && row == 0) return -1;            // walkable without a material
    if (column == 5 && row == 0) return M_B_DEAD;      // the water pit
    if (column == 0 && row == 3) return M_B_REGIONS;
    if (column == 5 && row == 3) return M_B_WALL;      // under the pillar
    return M_B_GROUND;
}

int sheet_vertex(int column, int row) { return row * (COLUMNS + 1) + column; }

Mesh sheet_vertices() {
    Mesh m;
    for (int row = 0; row <= ROWS; ++row)
        for (int column = 0; column <= COLUMNS; ++column) {
            const double z = Z0 + row * CELL;
            m.add({X0 + column * CELL, sheet_height(z), z});
        }
    return m;
}

// The two triangles of a cell, wound so the floor test's edge lines hold their inside
// (and, drawn, facing up).
std::array<std::array<int, 3>, 2> cell_triangles(int column, int row) {
    const int a = sheet_vertex(column, row), b = sheet_vertex(column + 1, row);
    const int c = sheet_vertex(column + 1, row + 1), d = sheet_vertex(column, row + 1);
    return {{{a, c, b}, {a, d, c}}};
}

Mesh bounds_mesh() {
    Mesh m = sheet_vertices();
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column)
            for (const auto& t : cell_triangles(column, row)) m.faces.push_back({t, cell_kind(column, row), {}, {}});
    return m;
}

Mesh ground_mesh() {
    Mesh m = sheet_vertices();
    const P3 up{0, 1, 0};
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column) {
            if (cell_kind(column, row) == M_B_DEAD) continue;   // the pit shows the water below
            const auto t = cell_triangles(column, row);
            m.drawn(t[0], M_GROUND, {{{0, 0}, {1, 1}, {1, 0}}}, up);
            m.drawn(t[1], M_GROUND, {{{0, 0}, {0, 1}, {1, 1}}}, up);
        }
    return m;
}

Mesh water_mesh() {
    Mesh m;
    const double x = X0 + 5 * CELL, z = Z0, y = -60;
    const int a = m.add({x, y, z}), b = m.add({x + CELL, y, z}), c = m.add({x + CELL, y, z + CELL}),
              d = m.add({x, y, z + CELL});
    m.drawn_quad({a, b, c, d}, M_WATER, {0, 1, 0});
    return m;
}

Mesh pillar_mesh() {
    Mesh m;
    m.box({X0 + 5 * CELL + 50, 0, 50}, {X0 + 6 * CELL - 50, 600, 350}, M_ROCK);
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

// A marker triangle whose centre (the mean of its corners) is the point.
void marker(Mesh& m, P3 at, int material) {
    const int a = m.add({at.x - 30, at.y, at.z - 15});
    const int b = m.add({at.x + 30, at.y, at.z - 15});
    const int c = m.add({at.x, at.y, at.z + 30});
    m.faces.push_back({{a, b, c}, material, {}, {}});
}

struct Spawn {
    P3 at;
    int material;
};

const std::vector<Spawn>& spawns() {
    // Eight starts on a ring of radius 700 about (0, 0, -400) on the lower floor.
    constexpr double R = 700, D = 494.9747;   // 700 cos 45
    static const std::vector<Spawn> list = {
        {{R, 0, -400}, M_POS_START},        {{D, 0, -400 + D}, M_POS_START},   {{0, 0, 300}, M_POS_START},
        {{-D, 0, -400 + D}, M_POS_START},   {{-R, 0, -400}, M_POS_START},      {{-D, 0, -400 - D}, M_POS_START},
        {{0, 0, -1100}, M_POS_START},       {{D, 0, -400 - D}, M_POS_START},
        {{-400, 0, -1000}, M_POS_START_R},  {{400, 0, -1000}, M_POS_START_R},
        {{-400, DECK, 1800}, M_POS_START_B}, {{400, DECK, 1800}, M_POS_START_B},
        {{0, DECK, 1500}, M_POS_START_C},
        {{-1000, 0, -400}, M_POS_ITEM},     {{1000, 0, -200}, M_POS_ITEM},
        {{0, DECK / 2, 800}, M_POS_BOM},
        {{0, 0, -800}, M_POS_CORE_R},       {{0, DECK, 1900}, M_POS_CORE_B},
    };
    return list;
}

const P3 CAMERA_START{0, 600, -1800};

std::string stage_text() {
    Mesh startpos;
    for (const Spawn& s : spawns()) marker(startpos, s.at, s.material);
    Mesh camerapos;
    marker(camerapos, CAMERA_START, M_CAMERA);
    const std::vector<std::pair<std::string, Mesh>> objects = {
        {"bone:guide", guide_mesh()}, {"bounds", bounds_mesh()},   {"camerapos", camerapos}, {"ground", ground_mesh()},
        {"lamp", lamp_mesh()},        {"pillar", pillar_mesh()},   {"startpos", startpos},   {"water", water_mesh()},
    };
    return document_text(stage_materials(), objects);
}

// The preview: the arena from above, deck lighter than the lower floor, the pit blue,
// the region yellow, the pillar grey, spawn points as dots.
std::vector<uint8_t> preview_png() {
    constexpr int SIZE = 128;
    const double width = COLUMNS * CELL, depth = ROWS * CELL;
    const double scale = depth / SIZE;            // the deeper side fills the image
    const double left = X0 - (SIZE * scale - width) / 2;
    std::vector<uint8_t> rgba(SIZE * SIZE * 4, 0);
    for (int py = 0; py < SIZE; ++py)
        for (int px = 0; px < SIZE; ++px) {
            const double x = left + (px + 0.5) * scale;
            const double z = Z0 + depth - (py + 0.5) * scale;   // north up
            uint8_t* p = &rgba[static_cast<size_t>((py * SIZE + px) * 4)];
            const int column = static_cast<int>((x - X0) / CELL), row = static_cast<int>((z - Z0) / CELL);
            if (x < X0 || column >= COLUMNS || row < 0 || row >= ROWS) continue;   // transparent outside
            int r = 0, g = 0, b = 0;
            switch (cell_kind(column, row)) {
            case M_B_DEAD: r = 40, g = 90, b = 200; break;
            case M_B_REGIONS: r = 200, g = 190, b = 60; break;
            case M_B_WALL: r = 120, g = 120, b = 120; break;
            default: {
                const int lift = static_cast<int>(sheet_height(z) / DECK * 80);
                r = 70 + lift, g = 120 + lift, b = 60 + lift;
            }
            }
            for (const Spawn& s : spawns())
                if ((s.at.x - x) * (s.at.x - x) + (s.at.z - z) * (s.at.z - z) < 60 * 60) r = 255, g = 60, b = 40;
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            p[3] = 255;
        }
    return qv::encode_png_rgba(SIZE, SIZE, rgba.data());
}

// ---- shot models -----------------------------------------------------------------------------

std::string shot_document(const Material& material, const Mesh& mesh) { return document_text({material}, {{"shot", mesh}}); }

// A bullet: a long octahedron along +z (the direction of flight).
Mesh bullet_mesh() {
    Mesh m;
    const int front = m.add({0, 0, 12}), back = m.add({0, 0, -6});
    const int ring[4] = {m.add({3, 0, 0}), m.add({0, 3, 0}), m.add({-3, 0, 0}), m.add({0, -3, 0})};
    const double u[4] = {0, 0.25, 0.5, 0.75};
    for (int i = 0; i < 4; ++i) {
        const int a = ring[i], b = ring[(i + 1) % 4];
        const P3 pa = m.vertices[static_cast<size_t>(a)], pb = m.vertices[static_cast<size_t>(b)];
        const P3 side{pa.x + pb.x, pa.y + pb.y, 0};
        m.drawn({front, a, b}, 0, {{{0.5, 0}, {u[i], 1}, {u[i] + 0.25, 1}}}, {side.x, side.y, 1});
        m.drawn({back, a, b}, 0, {{{0.5, 0}, {u[i], 1}, {u[i] + 0.25, 1}}}, {side.x, side.y, -1});
    }
    return m;
}

Mesh missile_mesh() {
    Mesh m;
    m.box({-3, -3, -14}, {3, 3, 10}, 0);
    // Two crossed fins at the tail.
    const int a = m.add({-9, 0, -14}), b = m.add({9, 0, -14}), c = m.add({9, 0, -6}), d = m.add({-9, 0, -6});
    m.drawn_quad({a, b, c, d}, 0, {0, 1, 0});
    m.drawn_quad({a, d, c, b}, 0, {0, -1, 0});
    return m;
}

// A beam: two crossed strips 200 long; its texture scrolls.
Mesh beam_mesh() {
    Mesh m;
    for (int strip = 0; strip < 2; ++strip) {
        const P3 across = strip == 0 ? P3{4, 0, 0} : P3{0, 4, 0};
        const P3 normal = strip == 0 ? P3{0, 1, 0} : P3{1, 0, 0};
        const int a = m.add({-across.x, -across.y, 0}), b = m.add({across.x, across.y, 0});
        const int c = m.add({across.x, across.y, 200}), d = m.add({-across.x, -across.y, 200});
        m.drawn_quad({a, b, c, d}, 0, normal);
        m.drawn_quad({a, d, c, b}, 0, {-normal.x, -normal.y, -normal.z});
    }
    return m;
}

void generate(Starter_set& set) {
    const std::string map = "map\\map00";
    set.add({map, "map00.mqo", starter_bytes_of(stage_text())});
    set.add({map, "map00.png", preview_png(), qv::Pack_method::stored, true});
    set.add({map, "map00_ground.png", png_of(64, ground_texel), qv::Pack_method::stored, true});
    set.add({map, "map00_water.png", png_of(64, water_texel), qv::Pack_method::stored, true});
    // Only in the loose folder: the stage's textures are found there when the archive lacks them.
    set.add({map, "map00_rock.png", png_of(32, rock_texel), qv::Pack_method::stored, false});

    set.add({"trchara", "shot000.mqo", starter_bytes_of(shot_document({"bullet", 1, 1, 1, 1, "shot000.png"}, bullet_mesh()))});
    set.add({"trchara", "shot000.png", png_of(16, bullet_texel), qv::Pack_method::stored, true});
    set.add({"trchara", "shot001.mqo", starter_bytes_of(shot_document({"missile", 1, 1, 1, 1, "shot001.png"}, missile_mesh()))});
    set.add({"trchara", "shot001.png", png_of(16, missile_texel), qv::Pack_method::stored, true});
    set.add({"trchara", "shot002.mqo", starter_bytes_of(shot_document({"moveUV_beam", 1, 1, 1, 0.8, "shot002.png"}, beam_mesh()))});
    set.add({"trchara", "shot002.png", png_of(16, beam_texel), qv::Pack_method::stored, true});
}

const Starter_unit stage_unit("30_stage", generate);

} // namespace
