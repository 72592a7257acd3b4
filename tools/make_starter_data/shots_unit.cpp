// The shot models "shot000.mqo" to "shot072.mqo" and their textures "shot000.png" to
// "shot072.png", all in "trchara": one small model for every shot model number the
// shots and effects draw. Numbers that serve alike share a shape (a glow sprite, a
// ribbon texture, a streak, a ring ...) and differ in colour; the table SHAPES says
// which number wears which shape. Model 63 is the slowing field's dome, 64 units in
// radius, and its texture "shot063.png" doubles as an overlay texture.
//
// Every shot flies along +z. Faces are wound so that, after the import's z flip and
// corner reversal, their outward side faces the viewer; flat shapes are two-sided.
#include "text_model.h"

#include "data/math/portable_libm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace starter_model;

constexpr double PI = 3.14159265358979323846;

enum class Shape { bullet, missile, beam, streak, glow, ribbon, ring, dome, blade, orb, mine, shard, crate };

// The shape of each shot model number, by what draws it: missiles and rockets wear
// bodies, glows and flashes crossed sprites, trails take their texture from a ribbon
// model, streaks are short beams, the field and shock waves are rings and a dome,
// pick-ups are crates.
constexpr std::array<Shape, 73> SHAPES = {
    Shape::bullet, Shape::missile, Shape::beam,    Shape::ribbon, Shape::orb,     // 00-04
    Shape::shard,  Shape::ring,    Shape::shard,   Shape::ribbon, Shape::missile, // 05-09
    Shape::glow,   Shape::bullet,  Shape::glow,    Shape::glow,   Shape::glow,    // 10-14
    Shape::ribbon, Shape::glow,    Shape::shard,   Shape::bullet, Shape::glow,    // 15-19
    Shape::streak, Shape::streak,  Shape::streak,  Shape::beam,   Shape::glow,    // 20-24
    Shape::streak, Shape::glow,    Shape::glow,    Shape::orb,    Shape::glow,    // 25-29
    Shape::blade,  Shape::ring,    Shape::ring,    Shape::orb,    Shape::missile, // 30-34
    Shape::ribbon, Shape::glow,    Shape::shard,   Shape::streak, Shape::glow,    // 35-39
    Shape::ribbon, Shape::orb,     Shape::glow,    Shape::glow,   Shape::ribbon,  // 40-44
    Shape::glow,   Shape::shard,   Shape::mine,    Shape::crate,  Shape::crate,   // 45-49
    Shape::crate,  Shape::crate,   Shape::blade,   Shape::missile, Shape::ring,   // 50-54
    Shape::glow,   Shape::orb,     Shape::shard,   Shape::missile, Shape::mine,   // 55-59
    Shape::bullet, Shape::glow,    Shape::glow,    Shape::dome,   Shape::mine,    // 60-64
    Shape::orb,    Shape::crate,   Shape::missile, Shape::missile, Shape::orb,    // 65-69
    Shape::orb,    Shape::blade,   Shape::beam,                                   // 70-72
};

// ---- meshes ------------------------------------------------------------------------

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

// A beam or streak: two crossed strips along +z; its texture scrolls.
Mesh beam_mesh(double half_width, double length) {
    Mesh m;
    for (int strip = 0; strip < 2; ++strip) {
        const P3 across = strip == 0 ? P3{half_width, 0, 0} : P3{0, half_width, 0};
        const P3 normal = strip == 0 ? P3{0, 1, 0} : P3{1, 0, 0};
        const int a = m.add({-across.x, -across.y, 0}), b = m.add({across.x, across.y, 0});
        const int c = m.add({across.x, across.y, length}), d = m.add({-across.x, -across.y, length});
        m.two_sided_quad({a, b, c, d}, 0, normal);
    }
    return m;
}

// A glow: three crossed squares, so that it looks round from every side.
Mesh glow_mesh(double half) {
    Mesh m;
    const P3 axes[3][2] = {{{half, 0, 0}, {0, half, 0}}, {{0, half, 0}, {0, 0, half}}, {{0, 0, half}, {half, 0, 0}}};
    for (const auto& [u, v] : axes) {
        const int a = m.add({-u.x - v.x, -u.y - v.y, -u.z - v.z}), b = m.add({u.x - v.x, u.y - v.y, u.z - v.z});
        const int c = m.add({u.x + v.x, u.y + v.y, u.z + v.z}), d = m.add({-u.x + v.x, -u.y + v.y, -u.z + v.z});
        m.two_sided_quad({a, b, c, d}, 0, cross(u, v));
    }
    return m;
}

// A ribbon's texture carrier: one flat strip.
Mesh ribbon_mesh() {
    Mesh m;
    const int a = m.add({-4, 0, 0}), b = m.add({4, 0, 0}), c = m.add({4, 0, 16}), d = m.add({-4, 0, 16});
    m.two_sided_quad({a, b, c, d}, 0, {0, 1, 0});
    return m;
}

// A flat ring in the x-z plane (a shock wave; scaled in x and z as it spreads).
Mesh ring_mesh(double inner, double outer, int segments) {
    Mesh m;
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2 * PI * i / segments, a1 = 2 * PI * (i + 1) / segments;
        const double s0 = portable_sin(a0), c0 = portable_cos(a0), s1 = portable_sin(a1), c1 = portable_cos(a1);
        const int p = m.add({inner * c0, 0, inner * s0}), q = m.add({outer * c0, 0, outer * s0});
        const int r = m.add({outer * c1, 0, outer * s1}), s = m.add({inner * c1, 0, inner * s1});
        m.two_sided_quad({p, q, r, s}, 0, {0, 1, 0});
    }
    return m;
}

// A sphere of latitude rings, faces outward, texture v from pole to pole.
Mesh sphere_mesh(double radius, int segments, int rings) {
    Mesh m;
    const int top = m.add({0, radius, 0});
    std::vector<std::vector<int>> row(static_cast<size_t>(rings - 1));
    for (int r = 1; r < rings; ++r) {
        const double polar = PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double around = 2 * PI * s / segments;
            row[static_cast<size_t>(r - 1)].push_back(m.add({radius * portable_sin(polar) * portable_cos(around),
                                                              radius * portable_cos(polar),
                                                              radius * portable_sin(polar) * portable_sin(around)}));
        }
    }
    const int bottom = m.add({0, -radius, 0});
    auto out = [&](std::array<int, 3> v) {
        P3 c{0, 0, 0};
        for (int k : v) {
            const P3& p = m.vertices[static_cast<size_t>(k)];
            c = {c.x + p.x, c.y + p.y, c.z + p.z};
        }
        return c;
    };
    auto uv_at = [&](int r, int s) { return std::array<double, 2>{static_cast<double>(s) / segments, static_cast<double>(r) / rings}; };
    for (int s = 0; s < segments; ++s) {
        const int n = (s + 1) % segments;
        const std::vector<int>& first = row.front();
        const std::vector<int>& last = row.back();
        m.drawn({top, first[static_cast<size_t>(s)], first[static_cast<size_t>(n)]}, 0, {uv_at(0, s), uv_at(1, s), uv_at(1, s + 1)},
                out({top, first[static_cast<size_t>(s)], first[static_cast<size_t>(n)]}));
        m.drawn({bottom, last[static_cast<size_t>(s)], last[static_cast<size_t>(n)]}, 0,
                {uv_at(rings, s), uv_at(rings - 1, s), uv_at(rings - 1, s + 1)},
                out({bottom, last[static_cast<size_t>(s)], last[static_cast<size_t>(n)]}));
        for (int r = 1; r + 1 < rings; ++r) {
            const std::vector<int>& up = row[static_cast<size_t>(r - 1)];
            const std::vector<int>& down = row[static_cast<size_t>(r)];
            const std::array<int, 3> t0 = {up[static_cast<size_t>(s)], down[static_cast<size_t>(s)], down[static_cast<size_t>(n)]};
            const std::array<int, 3> t1 = {up[static_cast<size_t>(s)], down[static_cast<size_t>(n)], up[static_cast<size_t>(n)]};
            m.drawn(t0, 0, {uv_at(r, s), uv_at(r + 1, s), uv_at(r + 1, s + 1)}, out(t0));
            m.drawn(t1, 0, {uv_at(r, s), uv_at(r + 1, s + 1), uv_at(r, s + 1)}, out(t1));
        }
    }
    return m;
}

// A flat blade: a kite pointing along +z.
Mesh blade_mesh() {
    Mesh m;
    const int tip = m.add({0, 0, 24}), right = m.add({5, 0, 0}), hilt = m.add({0, 0, -6}), left = m.add({-5, 0, 0});
    m.two_sided_quad({tip, right, hilt, left}, 0, {0, 1, 0});
    return m;
}

Mesh mine_mesh() {
    Mesh m;
    m.box({-6, -2, -6}, {6, 2, 6}, 0);
    m.box({-2, 2, -2}, {2, 5, 2}, 0);
    return m;
}

// A tetrahedron splinter.
Mesh shard_mesh() {
    Mesh m;
    const int v[4] = {m.add({0, 4, 0}), m.add({4, -2, -2}), m.add({-4, -2, -2}), m.add({0, -2, 4})};
    const P3 centre{0, -0.5, 0};
    const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    for (const auto& f : faces) {
        const P3 a = m.vertices[static_cast<size_t>(v[f[0]])], b = m.vertices[static_cast<size_t>(v[f[1]])],
                 c = m.vertices[static_cast<size_t>(v[f[2]])];
        const P3 mid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        m.drawn({v[f[0]], v[f[1]], v[f[2]]}, 0, {{{0.5, 0}, {0, 1}, {1, 1}}}, mid - centre);
    }
    return m;
}

Mesh crate_mesh() {
    Mesh m;
    m.box({-8, 0, -8}, {8, 16, 8}, 0);
    return m;
}

Mesh mesh_of(Shape shape) {
    switch (shape) {
    case Shape::bullet: return bullet_mesh();
    case Shape::missile: return missile_mesh();
    case Shape::beam: return beam_mesh(4, 200);
    case Shape::streak: return beam_mesh(2, 60);
    case Shape::glow: return glow_mesh(8);
    case Shape::ribbon: return ribbon_mesh();
    case Shape::ring: return ring_mesh(24, 32, 16);
    case Shape::dome: return sphere_mesh(64, 12, 6);
    case Shape::blade: return blade_mesh();
    case Shape::orb: return sphere_mesh(6, 8, 4);
    case Shape::mine: return mine_mesh();
    case Shape::shard: return shard_mesh();
    case Shape::crate: return crate_mesh();
    }
    return {};
}

// ---- materials and textures --------------------------------------------------------

// Material name and opacity by shape: names starting "moveUV" scroll their texture.
struct Look {
    const char* material;
    double alpha;
};

// By shape, in the order of Shape.
constexpr Look LOOKS[] = {
    {"bullet", 1.0}, {"missile", 1.0}, {"moveUV_beam", 0.8}, {"moveUV_streak", 0.8}, {"glow", 0.9},
    {"moveUV_trail", 0.8}, {"ring", 0.8}, {"moveUV_field", 0.5}, {"blade", 1.0}, {"orb", 1.0},
    {"mine", 1.0}, {"shard", 1.0}, {"crate", 1.0},
};
static_assert(std::size(LOOKS) == static_cast<size_t>(Shape::crate) + 1);

constexpr Rgb PALETTE[8] = {{255, 170, 40}, {80, 200, 255}, {255, 80, 60},  {120, 255, 120},
                            {230, 120, 255}, {255, 240, 120}, {90, 120, 255}, {255, 140, 200}};

Rgb mix(Rgb a, Rgb b, int weight_b) {  // weight of b out of 256
    return {a.r + (b.r - a.r) * weight_b / 256, a.g + (b.g - a.g) * weight_b / 256, a.b + (b.b - a.b) * weight_b / 256};
}

// The texel of shot model n's texture of the given size.
Rgb shot_texel(int n, Shape shape, int size, int x, int y) {
    const Rgb tint = PALETTE[static_cast<size_t>((n * 5) % 8)];
    const Rgb white{255, 255, 255};
    const int half = size / 2;
    switch (shape) {
    case Shape::bullet: {  // the bullet's hot core
        const int d = (x - half) * (x - half) + (y - half) * (y - half);
        return d < size * size / 12 ? Rgb{255, 250, 200} : tint;
    }
    case Shape::missile:  // a red nose, grey striped body
        return y < size / 4 ? Rgb{220, 40, 40} : (x + y) % 8 < 4 ? Rgb{200, 200, 210} : Rgb{150, 150, 160};
    case Shape::beam:
    case Shape::streak:
    case Shape::ribbon: {  // bright along the middle, pulses along v
        const int edge = x < half ? half - x : x - half + 1;
        const int pulse = y % 16 < 4 ? 40 : 0;
        return mix(white, tint, std::min(256, edge * 256 / half + pulse));
    }
    case Shape::glow:
    case Shape::orb:
    case Shape::dome: {  // a radial glow
        const int d2 = (x - half) * (x - half) + (y - half) * (y - half);
        return mix(white, tint, std::min(256, d2 * 256 / (half * half)));
    }
    case Shape::ring:
        return (x + y) % 4 == 0 ? white : tint;
    case Shape::blade:
        return y < size / 8 ? Rgb{80, 70, 60} : mix(white, tint, x * 256 / size);
    case Shape::mine:
    case Shape::shard:
    case Shape::crate: {  // panels with a dark seam and a bright mark
        const bool seam = x == 0 || y == 0 || x == size - 1 || y == size - 1;
        const bool mark = (x - half) * (x - half) + (y - half) * (y - half) < size;
        return seam ? Rgb{40, 40, 48} : mark ? white : tint;
    }
    }
    return tint;
}

std::string shot_name(int n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "shot%03d.%s", n, extension);
    return name;
}

void generate(Starter_set& set) {
    for (int n = 0; n < static_cast<int>(SHAPES.size()); ++n) {
        const Shape shape = SHAPES[static_cast<size_t>(n)];
        const Look look = LOOKS[static_cast<size_t>(shape)];
        const std::string texture = shot_name(n, "png");
        const Material material{look.material, 1, 1, 1, look.alpha, texture};
        set.add({"trchara", shot_name(n, "mqo"), starter_bytes_of(document_text({material}, {{"shot", mesh_of(shape)}}))});
        // The field's dome (also an overlay texture) is larger than the rest.
        const int size = shape == Shape::dome ? 32 : 16;
        set.add({"trchara", texture, png_of(size, [&](int x, int y) { return shot_texel(n, shape, size, x, y); }),
                 qv::Pack_method::stored, true});
    }
}

const Starter_unit shots_unit("32_shots", generate);

} // namespace
