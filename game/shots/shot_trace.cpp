#include "game/shots/shot_trace.h"

#include "data/hit/shape_test.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The segment of one trace and the filters every triangle passes through.
struct Trace_segment {
    Vec3 start, end;
    Vec3 unit;                        // start to end, unit length
    float length = 0.0f;
    float width = 0.0f;
    Vec3 facing;
    int bounce = 0;
};

// Slack for rounding in the bounding test: the edge fallback of segment_triangle_hit
// reaches the segment's width plus the edges' own radius of 1.
constexpr float BOUND_SLACK = 2.0f;

bool make_segment(Trace_segment& seg, Vec3 start, Vec3 end, float width, Vec3 facing, int bounce) {
    seg.start = start;
    seg.end = end;
    seg.length = vec3_length(end - start);
    if (!(seg.length > 0.0f) || !std::isfinite(seg.length)) return false;
    seg.unit = (end - start) * (1.0f / seg.length);
    seg.width = width >= 0.0f && std::isfinite(width) ? width : 0.0f;
    seg.facing = facing;
    seg.bounce = bounce;
    return true;
}

// One triangle against the segment; keeps the nearer of it and best.
void test_triangle(const Trace_segment& seg, const _FLOORTRIANGLE& t, int32_t index, Map_trace_hit& best) {
    if (!(t.blocking < 2 && t.blocking >= seg.bounce)) return;
    if (!(vec3_dot(seg.facing, Vec3{t.plane.a, t.plane.b, t.plane.c}) < 0.0f)) return;
    // Every hit lies on the segment within the triangle's radius plus the width (and
    // the edge radius) of its centre: farther triangles are skipped untested.
    const float along = std::clamp(vec3_dot(t.centre - seg.start, seg.unit), 0.0f, seg.length);
    const Vec3 foot = seg.start + seg.unit * along;
    if (vec3_length(t.centre - foot) > t.radius + seg.width + BOUND_SLACK) return;
    Vec3 contact;
    if (!segment_triangle_hit(contact, t.corners, seg.start, seg.end, seg.width, t.plane)) return;
    const float distance = std::clamp(vec3_dot(contact - seg.start, seg.unit), 0.0f, seg.length);
    if (best.result != 0 && (distance > best.distance || (distance == best.distance && index > best.triangle)))
        return;
    best.result = 1 + t.blocking;
    best.triangle = index;
    best.contact = contact;
    best.distance = distance;
}

// Marks of the triangles tested in the current trace, so a triangle listed in several
// cells along the path is tested once. One set per thread: traces never share it.
struct Tested_marks {
    std::vector<uint32_t> mark;
    uint32_t generation = 0;

    void begin(size_t triangles) {
        if (mark.size() < triangles) mark.resize(triangles, 0);
        if (++generation == 0) {
            std::fill(mark.begin(), mark.end(), 0);
            generation = 1;
        }
    }
    // True the first time index is seen in this trace.
    bool first_time(int32_t index) {
        uint32_t& m = mark[static_cast<size_t>(index)];
        if (m == generation) return false;
        m = generation;
        return true;
    }
};

thread_local Tested_marks tested;

// Cells around the walked one that must be visited as well: a triangle is listed in the
// cells within its radius plus FLOOR_CELL_MARGIN of its centre, and a hit lies within
// its radius plus reach of the centre, seen from the walked cell.
int extra_cells(double reach) {
    const double over = reach - static_cast<double>(FLOOR_CELL_MARGIN);
    return over > 0.0 ? static_cast<int>(std::ceil(over / FLOOR_CELL_SIZE)) : 0;
}

}  // namespace

Map_trace_hit map_trace_exhaustive(const std::vector<_FLOORTRIANGLE>& triangles, Vec3 start, Vec3 end, float width,
                                   Vec3 facing, int bounce) {
    Map_trace_hit best;
    Trace_segment seg;
    if (!make_segment(seg, start, end, width, facing, bounce)) return best;
    for (size_t i = 0; i < triangles.size(); ++i) test_triangle(seg, triangles[i], static_cast<int32_t>(i), best);
    return best;
}

Map_trace_hit map_trace(const Floor_grid& grid, Vec3 start, Vec3 end, float width, Vec3 facing, int bounce) {
    Map_trace_hit best;
    Trace_segment seg;
    if (!make_segment(seg, start, end, width, facing, bounce)) return best;
    if (grid.cell_count <= 0 || grid.cells.size() != static_cast<size_t>(grid.cell_count)) return best;

    // The walk runs over the grid widened by enough cells to hold every point within
    // width + slack of it: a hit just outside the grid's box (an edge touched by a wide
    // shot) is still found through the border cells. Triangles outside the stage
    // bounds are in no cell and are never found.
    const double reach = static_cast<double>(seg.width) + BOUND_SLACK;
    const int margin = static_cast<int>(std::ceil(reach / FLOOR_CELL_SIZE));
    const int inside_extra = extra_cells(reach);
    // Outside the box a hit lies within reach of the box (the triangles lie inside it),
    // so the border cell stands in for it at up to reach farther.
    const int outside_extra = extra_cells(reach + reach);
    const double s[3] = {start.x, start.y, start.z};
    const double d[3] = {static_cast<double>(end.x) - start.x, static_cast<double>(end.y) - start.y,
                         static_cast<double>(end.z) - start.z};
    const double low[3] = {static_cast<double>(grid.minimum.x) - FLOOR_CELL_SIZE * margin,
                           static_cast<double>(grid.minimum.y) - FLOOR_CELL_SIZE * margin,
                           static_cast<double>(grid.minimum.z) - FLOOR_CELL_SIZE * margin};
    const int real[3] = {grid.nx, grid.ny, grid.nz};
    const int count[3] = {grid.nx + 2 * margin, grid.ny + 2 * margin, grid.nz + 2 * margin};

    // Clip the segment (parameter 0..1) to the widened box.
    double t0 = 0.0, t1 = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double high = low[a] + FLOOR_CELL_SIZE * count[a];
        if (d[a] == 0.0) {
            if (s[a] < low[a] || s[a] > high) return best;
            continue;
        }
        double ta = (low[a] - s[a]) / d[a], tb = (high - s[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1)) return best;

    int cell[3], step[3];
    double next_t[3], delta_t[3];
    for (int a = 0; a < 3; ++a) {
        const double p = s[a] + d[a] * t0;
        cell[a] = static_cast<int>(std::clamp(std::floor((p - low[a]) / FLOOR_CELL_SIZE), 0.0,
                                              static_cast<double>(count[a] - 1)));
        if (d[a] > 0.0) {
            step[a] = 1;
            next_t[a] = (low[a] + FLOOR_CELL_SIZE * (cell[a] + 1) - s[a]) / d[a];
            delta_t[a] = FLOOR_CELL_SIZE / d[a];
        } else if (d[a] < 0.0) {
            step[a] = -1;
            next_t[a] = (low[a] + FLOOR_CELL_SIZE * cell[a] - s[a]) / d[a];
            delta_t[a] = -FLOOR_CELL_SIZE / d[a];
        } else {
            step[a] = 0;
            next_t[a] = std::numeric_limits<double>::infinity();
            delta_t[a] = 0.0;
        }
    }

    // A hit found through a walked cell lies on the part of the segment inside that
    // cell: a triangle whose x-z extent is farther than the reach from that part's x-z
    // box is passed over there without reading the triangle (it is found, if at all,
    // through the cell where its hit lies, where it is listed as well).
    const uint32_t triangle_count = static_cast<uint32_t>(grid.triangles.size());
    const _FLOORTRIANGLE* triangles = grid.triangles.data();
    const Floor_grid::Extent* extents = grid.extents.size() == grid.triangles.size() ? grid.extents.data() : nullptr;
    const double box_reach = reach + 1.0;
    double enter_t = t0;
    Tested_marks& marks = tested;
    marks.begin(grid.triangles.size());
    const double length = seg.length;
    // Each step moves one cell along one axis, never back: the walk ends within this many.
    const int max_steps = count[0] + count[1] + count[2] + 3;
    for (int i = 0; i < max_steps; ++i) {
        int r[3];
        bool outside = false;
        for (int a = 0; a < 3; ++a) {
            r[a] = cell[a] - margin;
            if (r[a] < 0 || r[a] >= real[a]) {
                outside = true;
                r[a] = std::clamp(r[a], 0, real[a] - 1);
            }
        }
        const int extra = outside ? outside_extra : inside_extra;
        const double piece_exit = std::min({next_t[0], next_t[1], next_t[2], t1});
        const double xa = s[0] + d[0] * enter_t, xb = s[0] + d[0] * piece_exit;
        const double za = s[2] + d[2] * enter_t, zb = s[2] + d[2] * piece_exit;
        const float box_x0 = static_cast<float>(std::min(xa, xb) - box_reach);
        const float box_x1 = static_cast<float>(std::max(xa, xb) + box_reach);
        const float box_z0 = static_cast<float>(std::min(za, zb) - box_reach);
        const float box_z1 = static_cast<float>(std::max(za, zb) + box_reach);
        for (int z = std::max(r[2] - extra, 0); z <= std::min(r[2] + extra, real[2] - 1); ++z)
            for (int y = std::max(r[1] - extra, 0); y <= std::min(r[1] + extra, real[1] - 1); ++y)
                for (int x = std::max(r[0] - extra, 0); x <= std::min(r[0] + extra, real[0] - 1); ++x) {
                    const auto& list = grid.cells[static_cast<size_t>(x + (y + z * grid.ny) * grid.nx)];
                    const int32_t* ids = list.data();
                    const size_t n = list.size();
                    for (size_t k = 0; k < n; ++k) {
                        const int32_t index = ids[k];
                        if (static_cast<uint32_t>(index) >= triangle_count) continue;
                        if (extents) {
                            const Floor_grid::Extent& e = extents[index];
                            if ((e.max_x < box_x0) | (e.min_x > box_x1) | (e.max_z < box_z0) | (e.min_z > box_z1))
                                continue;
                        }
                        if (!marks.first_time(index)) continue;
                        test_triangle(seg, triangles[index], index, best);
                    }
                }
        const double exit_t = piece_exit;
        enter_t = exit_t;
        // Every hit nearer than where the walk leaves this cell lies in a cell visited
        // already (with a unit of slack for rounding): nothing farther can beat it.
        if (best.result != 0 && static_cast<double>(best.distance) <= exit_t * length - 1.0) break;
        if (exit_t >= t1) break;
        int axis = 0;
        if (next_t[1] < next_t[axis]) axis = 1;
        if (next_t[2] < next_t[axis]) axis = 2;
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= count[axis]) break;
        next_t[axis] += delta_t[axis];
    }
    return best;
}
