#include "data/floor/floor_grid.h"

#include "platform/os/console.h"

#include <algorithm>
#include <cmath>

namespace {

// A triangle whose plane gives no height (vertical, or a plane that is not finite)
// can never be stood on; it stays in the cell lists for whoever traces against them.
bool gives_height(const _FLOORTRIANGLE& t) {
    return t.plane.b != 0.0f && std::isfinite(t.plane.a) && std::isfinite(t.plane.b) &&
           std::isfinite(t.plane.c) && std::isfinite(t.plane.d);
}

// Cells along one axis: |truncate(span * 0.0025)| + 1, or 0 when that cannot be formed.
int64_t axis_cells(float low, float high) {
    const float span = (high - low) * FLOOR_CELL_SCALE;
    if (!std::isfinite(span) || std::fabs(span) >= static_cast<float>(FLOOR_MAX_CELLS)) return 0;
    return std::llabs(static_cast<int64_t>(span)) + 1;
}

// Low edge of cell i along an axis, formed exactly and rounded once to float.
float cell_low(int64_t i, float minimum) {
    return static_cast<float>(static_cast<double>(FLOOR_CELL_SIZE) * static_cast<double>(i) +
                              static_cast<double>(minimum));
}

// Distance from c to the interval [low, high] along one axis.
float gap(float c, float low, float high) {
    if (c < low) return low - c;
    if (c > high) return c - high;
    return 0.0f;
}

// Range of cells along one axis whose interval can come within reach of c; padded by
// one cell either side (the exact test decides), clamped to the axis.
void reach_range(float c, float reach, float minimum, int64_t count, int64_t& first, int64_t& last) {
    const double lo = (static_cast<double>(c) - reach - minimum) / FLOOR_CELL_SIZE - 1.0;
    const double hi = (static_cast<double>(c) + reach - minimum) / FLOOR_CELL_SIZE + 1.0;
    first = static_cast<int64_t>(std::clamp(std::floor(lo), 0.0, static_cast<double>(count - 1)));
    last = static_cast<int64_t>(std::clamp(std::floor(hi), 0.0, static_cast<double>(count - 1)));
}

// Axis index of a coordinate, truncated toward zero; false when not representable.
bool axis_index(float v, float minimum, int64_t& out) {
    const float scaled = (v - minimum) * FLOOR_CELL_SCALE;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0f) return false;
    out = static_cast<int64_t>(scaled);
    return true;
}

}  // namespace

_FLOORTRIANGLE floor_triangle_make(Vec3 p0, Vec3 p1, Vec3 p2, int8_t kind) {
    _FLOORTRIANGLE t;
    const Vec3 p[3] = {p0, p1, p2};
    for (int k = 0; k < 3; ++k) {
        const Vec3 a = p[k], b = p[(k + 1) % 3];
        t.corners[k] = a;
        Floor_edge_line& line = t.edges[k];
        line.a = b.z - a.z;
        line.b = -(b.x - a.x);
        line.c = -(line.a * a.x) - line.b * a.z;
    }
    t.plane = plane_from_points(p0, p1, p2);
    t.centre = (p0 + p1 + p2) * 0.33333334f;
    t.radius = std::max({vec3_length(t.centre - p0), vec3_length(t.centre - p1), vec3_length(t.centre - p2)});
    t.blocking = kind;
    return t;
}

int floor_edge_test(const _FLOORTRIANGLE& triangle, float x, float z) {
    if (triangle.blocking > 0) return -2;
    for (int i = 0; i < 3; ++i) {
        const Floor_edge_line& e = triangle.edges[i];
        if (e.a * x + e.b * z + e.c < 0.0f) return i;
    }
    return -1;
}

bool Floor_grid::build() {
    cells.clear();
    cells.shrink_to_fit();
    extents.clear();
    trace_cells.clear();
    cell_count = 0;
    nx = ny = nz = 0;
    const int64_t cx = axis_cells(minimum.x, maximum.x);
    const int64_t cy = axis_cells(minimum.y, maximum.y);
    const int64_t cz = axis_cells(minimum.z, maximum.z);
    if (cx == 0 || cy == 0 || cz == 0 || cx * cy > FLOOR_MAX_CELLS || cx * cy * cz > FLOOR_MAX_CELLS) {
        qv::console_printf("floor grid: stage bounds too large, no floor\n");
        return false;
    }
    nx = static_cast<int32_t>(cx);
    ny = static_cast<int32_t>(cy);
    nz = static_cast<int32_t>(cz);
    cell_count = nx * ny * nz;
    cells.resize(static_cast<size_t>(cell_count));
    extents.resize(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Vec3* c = triangles[i].corners;
        Extent& e = extents[i];
        e = {std::min({c[0].x, c[1].x, c[2].x}), std::max({c[0].x, c[1].x, c[2].x}),
             std::min({c[0].z, c[1].z, c[2].z}), std::max({c[0].z, c[1].z, c[2].z})};
        // Widened well past the rounding of the edge lines, so the extent only rejects
        // points that the edge test would reject as well.
        const float pad = 1.0f + 1e-3f * std::max({std::fabs(e.min_x), std::fabs(e.max_x), std::fabs(e.min_z),
                                                   std::fabs(e.max_z)});
        e.min_x -= pad;
        e.max_x += pad;
        e.min_z -= pad;
        e.max_z += pad;
    }

    // Each triangle goes into every cell whose box lies within its radius plus the
    // margin of its centre. Measuring to the box rather than to the cell's low corner
    // keeps small triangles near a cell's far corner in the cell that holds them.
    for (size_t i = 0; i < triangles.size(); ++i) {
        const _FLOORTRIANGLE& t = triangles[i];
        const float reach = t.radius + FLOOR_CELL_MARGIN;
        if (!std::isfinite(reach) || !std::isfinite(t.centre.x) || !std::isfinite(t.centre.y) ||
            !std::isfinite(t.centre.z))
            continue;
        int64_t x0, x1, y0, y1, z0, z1;
        reach_range(t.centre.x, reach, minimum.x, nx, x0, x1);
        reach_range(t.centre.y, reach, minimum.y, ny, y0, y1);
        reach_range(t.centre.z, reach, minimum.z, nz, z0, z1);
        for (int64_t iz = z0; iz <= z1; ++iz) {
            const float dz = gap(t.centre.z, cell_low(iz, minimum.z), cell_low(iz + 1, minimum.z));
            for (int64_t iy = y0; iy <= y1; ++iy) {
                const float dy = gap(t.centre.y, cell_low(iy, minimum.y), cell_low(iy + 1, minimum.y));
                for (int64_t ix = x0; ix <= x1; ++ix) {
                    const float dx = gap(t.centre.x, cell_low(ix, minimum.x), cell_low(ix + 1, minimum.x));
                    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= reach)
                        cells[static_cast<size_t>(ix + (iy + iz * ny) * nx)].push_back(static_cast<int32_t>(i));
                }
            }
        }
    }
    trace_cells.build(triangles.data(), triangles.size());
    return true;
}

int32_t Floor_grid::cell_index(float x, float y, float z) const {
    int64_t ix, iy, iz;
    if (!axis_index(x, minimum.x, ix) || !axis_index(y, minimum.y, iy) || !axis_index(z, minimum.z, iz)) return -1;
    // Only the whole index is checked: an axis index past its count carries into the
    // next row or layer, as the cell formula always did.
    const int64_t index = ix + (iy + iz * ny) * nx;
    if (index < 0 || index >= cell_count) return -1;
    return static_cast<int32_t>(index);
}

bool Floor_grid::contains(Vec3 p) const {
    return p.x >= minimum.x && p.x <= maximum.x && p.y >= minimum.y && p.z >= minimum.z && p.z <= maximum.z;
}

int Floor_grid::candidates_at(int32_t (&out)[FLOOR_MAX_CANDIDATES], float x, float y, float z) const {
    const int32_t cell = cell_index(x, y, z);
    if (cell < 0) return 0;
    int count = 0;
    const bool have_extents = extents.size() == triangles.size();
    for (int32_t index : cells[static_cast<size_t>(cell)]) {
        if (have_extents) {
            // Clearly outside the corners' extent the edge test fails too.
            const Extent& e = extents[static_cast<size_t>(index)];
            if (x < e.min_x || x > e.max_x || z < e.min_z || z > e.max_z) continue;
        }
        const _FLOORTRIANGLE& t = triangles[static_cast<size_t>(index)];
        if (floor_edge_test(t, x, z) != -1 || !gives_height(t)) continue;
        out[count++] = index;
        if (count == FLOOR_MAX_CANDIDATES) break;
    }
    return count;
}

int32_t floor_choose(const std::vector<_FLOORTRIANGLE>& triangles, const int32_t* candidates, int count,
                     Vec3 point) {
    if (count <= 0) return -1;
    if (count == 1) return candidates[0];
    float best_below = -1e8f;
    int32_t below = -1;
    float lowest_height = floor_height_at(triangles, candidates[0], point.x, point.z);
    int32_t lowest = candidates[0];
    if (lowest_height < point.y) {
        best_below = lowest_height;
        below = candidates[0];
    }
    for (int i = 1; i < count; ++i) {
        const float h = floor_height_at(triangles, candidates[i], point.x, point.z);
        if (point.y > h && h > best_below) {
            best_below = h;
            below = candidates[i];
        }
        if (h < lowest_height) {
            lowest_height = h;
            lowest = candidates[i];
        }
    }
    return below >= 0 ? below : lowest;
}

int32_t floor_find_exhaustive(const std::vector<_FLOORTRIANGLE>& triangles, Vec3 point) {
    std::vector<int32_t> found;
    for (size_t i = 0; i < triangles.size(); ++i)
        if (floor_edge_test(triangles[i], point.x, point.z) == -1 && gives_height(triangles[i]))
            found.push_back(static_cast<int32_t>(i));
    return floor_choose(triangles, found.data(), static_cast<int>(found.size()), point);
}

int32_t Floor_grid::find_floor(int32_t& cached, Vec3 point) const {
    int32_t found[FLOOR_MAX_CANDIDATES];
    const int count = candidates_at(found, point.x, point.y, point.z);
    if (count == 0) return -1;
    cached = floor_choose(triangles, found, count, point);
    return cached;
}


float Floor_grid::height_at(int32_t index, float x, float z) const {
    return floor_height_at(triangles, index, x, z);
}

float floor_height_at(const std::vector<_FLOORTRIANGLE>& triangles, int32_t index, float x, float z) {
    const _FLOORTRIANGLE* t = floor_triangle_at(triangles, index);
    if (!t) return 0.0f;
    if (!gives_height(*t)) return t->centre.y;
    const Plane& p = t->plane;
    const float h = -(p.c * z + p.a * x + p.d) / p.b;
    return std::isfinite(h) ? h : t->centre.y;
}

int32_t Floor_grid::walk(int32_t& cached, Vec3 point, Floor_edge_line& wall_line) const {
    if (!triangle_at(cached)) return -1;
    const int32_t count = static_cast<int32_t>(triangles.size());
    // Neighbour links can form a cycle (floors overlapping in x-z, or a walk that
    // keeps taking the first failing edge round a vertex); after as many steps as there
    // are triangles the walk gives up and searches the grid instead.
    for (int32_t steps = 0; steps <= count; ++steps) {
        const _FLOORTRIANGLE& t = triangles[static_cast<size_t>(cached)];
        const int edge = floor_edge_test(t, point.x, point.z);
        if (edge < 0) return cached;
        const int32_t next = t.neighbours[edge];
        if (next < 0) return -1;
        if (next >= count) {
            wall_line = t.edges[edge];
            return -2;
        }
        const _FLOORTRIANGLE& n = triangles[static_cast<size_t>(next)];
        if (n.blocking > 0 || !gives_height(n)) return -1;
        cached = next;
    }
    return find_floor(cached, point);
}

int Floor_grid::follow_floor(Vec3& position, uint8_t& on_floor, Vec3 point, int32_t& cached) const {
    if (on_floor != 0) {
        Floor_edge_line wall;
        if (walk(cached, point, wall) == -1) {
            cached = -1;
            on_floor = 0;
            return -1;
        }
        position = point;
        position.y = height_at(cached, point.x, point.z);
        return 1;
    }
    if (cached == -1) find_floor(cached, point);
    if (!triangle_at(cached)) {
        cached = -1;
        return 0;
    }
    const float h = height_at(cached, point.x, point.z);
    if (h >= point.y) {  // landing, whatever the distance
        position = point;
        position.y = h;
        on_floor = 1;
        return 1;
    }
    const int32_t fresh = find_floor(cached, point);
    if (fresh == -1) {
        cached = -1;
        return 0;
    }
    const float fresh_height = height_at(fresh, point.x, point.z);
    if (fresh_height >= point.y && fresh_height - point.y < 100.0f) {
        position = point;
        position.y = fresh_height;
        on_floor = 1;
        return 1;
    }
    return 0;
}

bool floor_triangle_normal(const std::vector<_FLOORTRIANGLE>& triangles, Vec3& out, int32_t index) {
    const _FLOORTRIANGLE* t = floor_triangle_at(triangles, index);
    if (!t) return false;
    out = {t->plane.a, t->plane.b, t->plane.c};
    return true;
}
