/*
 * Turns a parameter set into a floor mesh held as shared vertices plus faces of three vertex
 * indices. Each sheet is appended to both arrays, each face becomes the triangle of the same
 * index, and links are then found from the vertex indices faces share, not from coordinates.
 * Linking therefore relies on faces and triangles staying in one order. The same height formula
 * shapes the terrain vertices and places the probe points.
 */
#include "data/floor/floor_terrain.h"

#include "data/math/portable_libm.h"

#include <algorithm>
#include <unordered_map>

// Takes world coordinates, not offsets from the origin, so moving the origin slides the sheet over
// a fixed pattern of hills. Callers add origin.y themselves.
float floor_terrain_height(const Floor_terrain_params& params, float x, float z) {
    return params.amplitude * portable_sinf(x * 0.0011f) * portable_cosf(z * 0.0017f);
}

namespace {

// Grid of (columns + 1) x (rows + 1) vertices at the heights given, two triangles per
// cell, appended to vertices and faces. Corner order keeps the inside of every edge
// line on the triangle's side and its plane normal pointing up.
void add_sheet(std::vector<Vec3>& vertices, std::vector<std::array<int32_t, 3>>& faces, Vec3 origin,
               int32_t columns, int32_t rows, float cell, const Floor_terrain_params& params, bool flat) {
    // Faces index the shared array, so a second sheet starts after the first one's vertices; the
    // two have none in common, so no link joins them.
    const int32_t base = static_cast<int32_t>(vertices.size());
    for (int32_t r = 0; r <= rows; ++r) {
        for (int32_t c = 0; c <= columns; ++c) {
            const float x = origin.x + cell * static_cast<float>(c);
            const float z = origin.z + cell * static_cast<float>(r);
            vertices.push_back({x, flat ? origin.y : origin.y + floor_terrain_height(params, x, z), z});
        }
    }
    const int32_t stride = columns + 1;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t a = base + r * stride + c;   // (x0, z0)
            const int32_t b = a + 1;                    // (x1, z0)
            const int32_t d = a + stride;               // (x0, z1)
            const int32_t e = d + 1;                    // (x1, z1)
            // Both faces hold the diagonal a-e, which links them. With base 0, 2 columns, r = 1
            // and c = 1, the faces are 4-7-8 and 4-8-5.
            faces.push_back({a, d, e});
            faces.push_back({a, e, b});
        }
    }
}

}  // namespace

void floor_link_neighbours(const std::vector<std::array<int32_t, 3>>& faces, std::vector<_FLOORTRIANGLE>& triangles) {
    std::unordered_map<uint64_t, std::vector<int32_t>> by_edge;
    // The two faces at an edge may run along it in opposite directions, so the indices are sorted:
    // 4 to 7 and 7 to 4 give one key.
    auto key = [](int32_t v, int32_t w) {
        const auto lo = static_cast<uint32_t>(std::min(v, w)), hi = static_cast<uint32_t>(std::max(v, w));
        return (static_cast<uint64_t>(hi) << 32) | lo;
    };
    for (size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) by_edge[key(faces[f][k], faces[f][(k + 1) % 3])].push_back(static_cast<int32_t>(f));
    for (size_t f = 0; f < faces.size() && f < triangles.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            int32_t& link = triangles[f].neighbours[k];
            link = -1;
            for (int32_t g : by_edge[key(faces[f][k], faces[f][(k + 1) % 3])]) {
                // Searches only the slots before k, as later ones may still hold old links.
                // Without this, two faces with the same three corners would link to each other on
                // every edge.
                const bool taken = std::find(triangles[f].neighbours, triangles[f].neighbours + k, g) !=
                                   triangles[f].neighbours + k;
                if (g != static_cast<int32_t>(f) && !taken) {
                    link = g;
                    break;
                }
            }
        }
    }
}

void make_floor_terrain(const Floor_terrain_params& params, Floor_grid& grid) {
    std::vector<Vec3> vertices;
    std::vector<std::array<int32_t, 3>> faces;
    add_sheet(vertices, faces, params.origin, params.columns, params.rows, params.cell, params, false);
    if (params.deck_columns > 0 && params.deck_rows > 0) {
        const float offset = params.cell * static_cast<float>(params.deck_offset);
        // The deck's height is absolute: origin.y is not added. In the benchmark floor the offset
        // is 40 x 100 = 4000 units.
        const Vec3 deck_origin{params.origin.x + offset, params.deck_height, params.origin.z + offset};
        add_sheet(vertices, faces, deck_origin, params.deck_columns, params.deck_rows, params.cell, params, true);
    }
    grid.triangles.clear();
    grid.triangles.reserve(faces.size());
    grid.minimum = {};
    grid.maximum = {};
    for (const auto& f : faces) {
        const Vec3 p0 = vertices[static_cast<size_t>(f[0])];
        const Vec3 p1 = vertices[static_cast<size_t>(f[1])];
        const Vec3 p2 = vertices[static_cast<size_t>(f[2])];
        grid.triangles.push_back(floor_triangle_make(p0, p1, p2, 0));
        for (const Vec3& p : {p0, p1, p2}) {
            grid.minimum = {std::min(grid.minimum.x, p.x), std::min(grid.minimum.y, p.y), std::min(grid.minimum.z, p.z)};
            grid.maximum = {std::max(grid.maximum.x, p.x), std::max(grid.maximum.y, p.y), std::max(grid.maximum.z, p.z)};
        }
    }
    floor_link_neighbours(faces, grid.triangles);
}

std::vector<Vec3> floor_terrain_probe_points(const Floor_terrain_params& params, size_t count, uint32_t seed) {
    uint64_t state = 0x853c49e6748fea9bull ^ seed;
    auto unit = [&state]() {  // 24 random bits as a float in [0, 1)
        // The low bits of such a generator repeat with short periods, so the top 24 are used. A
        // float holds them exactly, keeping the largest result, 16777215 / 16777216, below 1.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<uint32_t>(state >> 40)) * (1.0f / 16777216.0f);
    };
    const float width = params.cell * static_cast<float>(params.columns);
    const float depth = params.cell * static_cast<float>(params.rows);
    std::vector<Vec3> points(count);
    for (Vec3& p : points) {
        // Draws run x, z, y; another order changes the points a seed gives.
        p.x = params.origin.x + unit() * width;
        p.z = params.origin.z + unit() * depth;
        p.y = params.origin.y + floor_terrain_height(params, p.x, p.z) - 50.0f + unit() * 550.0f;
    }
    return points;
}

Floor_terrain_params floor_benchmark_params() {
    Floor_terrain_params params;
    params.columns = 100;
    params.rows = 96;
    params.deck_columns = 20;
    params.deck_rows = 20;
    params.deck_offset = 40;
    return params;
}
