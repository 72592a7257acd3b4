#pragma once
// The walkable floor of a stage: its triangles indexed by a uniform 3-D grid of
// 400-unit cells, and the three queries every mover uses (the candidate triangles
// under a point, the floor under a point, and frame-to-frame floor following by
// neighbour links).
#include "data/floor/trace_grid.h"
#include "data/math/matrix.h"
#include "data/math/vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Edge line in the x-z plane: (x, z) is on the inner side when a x + b z + c >= 0.
struct Floor_edge_line {
    float a = 0.0f, b = 0.0f, c = 0.0f;
};

// One floor triangle. In-memory only, laid out as the stage import fills it.
struct _FLOORTRIANGLE {
    Vec3 centre;                      // centre of the bounding sphere
    float radius = 0.0f;              // bounding radius
    Vec3 corners[3];
    Floor_edge_line edges[3];         // edge i runs from corner i to corner (i + 1) mod 3
    // Per edge: -1 open (the floor ends; any negative value counts as open), an index
    // at or beyond the triangle count a wall, else the triangle across the edge.
    int32_t neighbours[3] = {-1, -1, -1};
    int8_t blocking = 0;              // above 0: never a floor (shots: 0 and 1 solid)
    Plane plane;                      // floor height at (x, z) is -(c z + a x + d) / b
};
static_assert(sizeof(_FLOORTRIANGLE) == 120);
static_assert(offsetof(_FLOORTRIANGLE, corners) == 16);
static_assert(offsetof(_FLOORTRIANGLE, edges) == 52);
static_assert(offsetof(_FLOORTRIANGLE, neighbours) == 88);
static_assert(offsetof(_FLOORTRIANGLE, blocking) == 100);
static_assert(offsetof(_FLOORTRIANGLE, plane) == 104);

// A floor triangle from three corners (already converted to the game's axes) and its
// kind: corners, edge lines, plane through the corners, centre (sum times the float
// third) and radius (largest centre-to-corner distance). Neighbours are left open.
_FLOORTRIANGLE floor_triangle_make(Vec3 p0, Vec3 p1, Vec3 p2, int8_t kind);

// -2 when the triangle is blocking; else the first edge (0, 1, 2) whose line puts
// (x, z) outside; else -1 (inside).
int floor_edge_test(const _FLOORTRIANGLE& triangle, float x, float z);

// Most triangles candidates_at reports for one point.
constexpr int FLOOR_MAX_CANDIDATES = 32;
// Cell edge length and its reciprocal (positions are scaled, never divided by 400).
constexpr float FLOOR_CELL_SIZE = 400.0f;
constexpr float FLOOR_CELL_SCALE = 0.0025f;
// A triangle is listed in every cell whose box comes within its radius plus this
// margin of its centre.
constexpr float FLOOR_CELL_MARGIN = 600.0f;
// Largest grid build accepts; bounds that would need more cells are refused.
constexpr int64_t FLOOR_MAX_CELLS = int64_t{1} << 20;

class Floor_grid {
public:
    // Cell lists of triangle indices, ascending.
    std::vector<std::vector<int32_t>> cells;
    int32_t cell_count = 0;
    Vec3 minimum;                     // stage bounds
    Vec3 maximum;
    int32_t nx = 0, ny = 0, nz = 0;
    std::vector<_FLOORTRIANGLE> triangles;
    // x-z extent of every triangle, made by build(): a point outside it is rejected
    // before the edge test, without touching the triangle record.
    struct Extent {
        float min_x, max_x, min_z, max_z;
    };
    std::vector<Extent> extents;
    // The shots' own index of the triangles, made by build() after the cells; without
    // it (a stage too large for it) traces walk the cells above.
    Trace_grid trace_cells;

    // Size the grid from the bounds and list every triangle in its cells. Any earlier
    // cells are dropped. False when the bounds are not finite or would need more than
    // FLOOR_MAX_CELLS cells: the grid is then empty and every query finds nothing.
    bool build();

    // Cell of a point, or -1 (outside the cell array, or a coordinate not finite).
    int32_t cell_index(float x, float y, float z) const;
    // The point lies over the stage: x and z within the bounds and y not below them
    // (false for a coordinate that is not finite). Above the bounds is over the stage
    // too: what goes up comes down. The cell formula checks only the whole index, so a
    // point beside the box or below it can still land in a valid cell (the index
    // carries into the next row); this test does not.
    bool contains(Vec3 point) const;
    // Triangles of the point's cell that contain it in x-z, in cell order, at most
    // FLOOR_MAX_CANDIDATES; returns their number.
    int candidates_at(int32_t (&out)[FLOOR_MAX_CANDIDATES], float x, float y, float z) const;
    // Floor triangle for the point: the highest candidate below it, else the lowest
    // candidate; -1 when there is none (the cached index is then left as it was).
    int32_t find_floor(int32_t& cached, Vec3 point) const;
    // Keep a mover on the floor. 1 on the floor (position.y set to the floor height),
    // 0 in the air, -1 walked off the floor.
    int follow_floor(Vec3& position, uint8_t& on_floor, Vec3 point, int32_t& cached) const;
    // Height of triangle index's plane at (x, z). A vertical triangle (plane b of 0)
    // or a bad index gives the triangle's centre height or 0 instead of dividing by 0.
    float height_at(int32_t index, float x, float z) const;
    // Follow neighbour links from the cached triangle to the one containing the point in
    // x-z. Returns that index, -1 off the floor, or -2 at a wall (wall_line receives
    // the wall's edge line). A walk that has not arrived after as many steps as there are
    // triangles (a cycle of links) falls back to find_floor.
    int32_t walk(int32_t& cached, Vec3 point, Floor_edge_line& wall_line) const;
    // Triangle index, or nullptr when the index is out of range.
    const _FLOORTRIANGLE* triangle_at(int32_t index) const;
};

// Pointer to triangle index of the vector, or nullptr when the index is out of range.
// Inline: every walk of a cell list asks for each of its triangles.
inline const _FLOORTRIANGLE* floor_triangle_at(const std::vector<_FLOORTRIANGLE>& triangles, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= triangles.size()) return nullptr;
    return &triangles[static_cast<size_t>(index)];
}

inline const _FLOORTRIANGLE* Floor_grid::triangle_at(int32_t index) const { return floor_triangle_at(triangles, index); }
// Height of triangle index's plane at (x, z); see Floor_grid::height_at.
float floor_height_at(const std::vector<_FLOORTRIANGLE>& triangles, int32_t index, float x, float z);
// The floor among candidates containing the point (in their order): the highest strictly
// below the point, else the lowest; equal heights keep the earlier. -1 when count is 0.
int32_t floor_choose(const std::vector<_FLOORTRIANGLE>& triangles, const int32_t* candidates, int count,
                     Vec3 point);
// Reference answer without the grid: the same choice among every triangle containing the
// point in x-z (no candidate limit). Used to check the grid and as its benchmark baseline.
int32_t floor_find_exhaustive(const std::vector<_FLOORTRIANGLE>& triangles, Vec3 point);
// Plane normal (a, b, c) of triangle index; false (out untouched) for a bad index.
bool floor_triangle_normal(const std::vector<_FLOORTRIANGLE>& triangles, Vec3& out, int32_t index);
