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
// Widest neighbourhood (cells either side of the walked one) the shots' own index is
// walked with; wider traces walk the floor grid, whose cells are larger.
constexpr int TRACE_WIDE_EXTRA = 2;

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
thread_local Triangle_marks tested;

// The cells a walk steps through: cubes of edge size from low; cells 0 .. real - 1 along
// each axis hold lists, and the walk runs over margin more cells on every side so that
// segment points near the border are walked as well. From a walked cell the lists of
// the cells within extra of it (clamped to the real cells) are read: inside_extra from
// a real cell, outside_extra from one in the margin.
struct Lattice {
    double low[3];
    double size;
    int real[3];
    int margin;
    int inside_extra, outside_extra;
};

// Whole cells of edge size needed to cover over (none when over is not positive).
int cells_for(double over, double size) { return over > 0.0 ? static_cast<int>(std::ceil(over / size)) : 0; }

// Walk the lattice cells the segment crosses, nearest first, testing every triangle
// listed around each (once per trace) and keeping the nearest hit in best. Stops once
// no unvisited cell can hold a nearer hit. lists(x, y, z, length) gives a real cell's
// list. reach bounds how far a hit's point on the segment lies from the triangle's
// corners (width, edge radius and rounding); slack the rounding of hit distances.
template <class Lists>
void walk_cells(const Lattice& g, const Trace_segment& seg, const Floor_grid& grid, double reach, double slack,
                const Lists& lists, Map_trace_hit& best) {
    const int margin = g.margin;
    const double s[3] = {seg.start.x, seg.start.y, seg.start.z};
    const double d[3] = {static_cast<double>(seg.end.x) - seg.start.x, static_cast<double>(seg.end.y) - seg.start.y,
                         static_cast<double>(seg.end.z) - seg.start.z};
    const double low[3] = {g.low[0] - g.size * margin, g.low[1] - g.size * margin, g.low[2] - g.size * margin};
    const int count[3] = {g.real[0] + 2 * margin, g.real[1] + 2 * margin, g.real[2] + 2 * margin};

    // Clip the segment (parameter 0..1) to the widened box.
    double t0 = 0.0, t1 = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double high = low[a] + g.size * count[a];
        if (d[a] == 0.0) {
            if (s[a] < low[a] || s[a] > high) return;
            continue;
        }
        double ta = (low[a] - s[a]) / d[a], tb = (high - s[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1)) return;

    int cell[3], step[3];
    double next_t[3], delta_t[3];
    for (int a = 0; a < 3; ++a) {
        const double p = s[a] + d[a] * t0;
        cell[a] = static_cast<int>(std::clamp(std::floor((p - low[a]) / g.size), 0.0,
                                              static_cast<double>(count[a] - 1)));
        if (d[a] > 0.0) {
            step[a] = 1;
            next_t[a] = (low[a] + g.size * (cell[a] + 1) - s[a]) / d[a];
            delta_t[a] = g.size / d[a];
        } else if (d[a] < 0.0) {
            step[a] = -1;
            next_t[a] = (low[a] + g.size * cell[a] - s[a]) / d[a];
            delta_t[a] = -g.size / d[a];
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
    Triangle_marks& marks = tested;
    marks.begin(grid.triangles.size());
    const double length = seg.length;
    // Each step moves one cell along one axis, never back: the walk ends within this many.
    const int max_steps = count[0] + count[1] + count[2] + 3;
    for (int i = 0; i < max_steps; ++i) {
        int r[3];
        bool outside = false;
        for (int a = 0; a < 3; ++a) {
            r[a] = cell[a] - margin;
            if (r[a] < 0 || r[a] >= g.real[a]) {
                outside = true;
                r[a] = std::clamp(r[a], 0, g.real[a] - 1);
            }
        }
        const int extra = outside ? g.outside_extra : g.inside_extra;
        const double piece_exit = std::min({next_t[0], next_t[1], next_t[2], t1});
        const double xa = s[0] + d[0] * enter_t, xb = s[0] + d[0] * piece_exit;
        const double za = s[2] + d[2] * enter_t, zb = s[2] + d[2] * piece_exit;
        const float box_x0 = static_cast<float>(std::min(xa, xb) - box_reach);
        const float box_x1 = static_cast<float>(std::max(xa, xb) + box_reach);
        const float box_z0 = static_cast<float>(std::min(za, zb) - box_reach);
        const float box_z1 = static_cast<float>(std::max(za, zb) + box_reach);
        for (int z = std::max(r[2] - extra, 0); z <= std::min(r[2] + extra, g.real[2] - 1); ++z)
            for (int y = std::max(r[1] - extra, 0); y <= std::min(r[1] + extra, g.real[1] - 1); ++y)
                for (int x = std::max(r[0] - extra, 0); x <= std::min(r[0] + extra, g.real[0] - 1); ++x) {
                    size_t n = 0;
                    const int32_t* ids = lists(x, y, z, n);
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
        // already (with slack for rounding): nothing farther can beat it.
        if (best.result != 0 && static_cast<double>(best.distance) <= exit_t * length - slack) break;
        if (exit_t >= t1) break;
        int axis = 0;
        if (next_t[1] < next_t[axis]) axis = 1;
        if (next_t[2] < next_t[axis]) axis = 2;
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= count[axis]) break;
        next_t[axis] += delta_t[axis];
    }
}

// Largest coordinate magnitude of the segment's ends: the rounding of contact points
// and distances grows with it.
double magnitude(const Trace_segment& seg) {
    return std::max({std::fabs(seg.start.x), std::fabs(seg.start.y), std::fabs(seg.start.z), std::fabs(seg.end.x),
                     std::fabs(seg.end.y), std::fabs(seg.end.z)});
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

    // A hit's point on the segment lies within the width plus the edges' radius of the
    // triangle's corners, up to rounding that grows with the coordinates.
    const double rounding = 1e-5 * magnitude(seg);
    const double reach = static_cast<double>(seg.width) + BOUND_SLACK + rounding;
    const double slack = 1.0 + rounding;

    // The shots' own index lists a triangle in the cells its box widened by the pad
    // overlaps: a segment point within reach of it lies in such a cell or within
    // extra cells of one, and beyond extra cells of the index's box in none.
    const Trace_grid& index = grid.trace_cells;
    const int tight_extra = index.ready(grid.triangles.size()) ? cells_for(reach - TRACE_CELL_PAD, index.cell) : 0;
    if (index.ready(grid.triangles.size()) && tight_extra <= TRACE_WIDE_EXTRA) {
        const Lattice lattice{{index.low[0], index.low[1], index.low[2]},
                              index.cell,
                              {index.n[0], index.n[1], index.n[2]},
                              tight_extra,
                              tight_extra,
                              tight_extra};
        walk_cells(lattice, seg, grid, reach, slack,
                   [&index](int x, int y, int z, size_t& n) { return index.list(x, y, z, n); }, best);
        return best;
    }

    // Otherwise the floor grid's cells, widened by enough cells to hold every point
    // within reach of them: a hit just outside the grid's box (an edge touched by a
    // wide shot) is still found through the border cells. There a triangle is listed
    // in every cell within its radius plus FLOOR_CELL_MARGIN of its centre, and a hit
    // lies within its radius plus reach of the centre, seen from the walked cell; from
    // a cell outside the box a hit lies within reach of the box (the triangles lie
    // inside it), so the border cell stands in for it at up to reach farther.
    // Triangles outside the stage bounds are in no cell and are never found this way.
    const Lattice lattice{{grid.minimum.x, grid.minimum.y, grid.minimum.z},
                          FLOOR_CELL_SIZE,
                          {grid.nx, grid.ny, grid.nz},
                          cells_for(reach, FLOOR_CELL_SIZE),
                          cells_for(reach - FLOOR_CELL_MARGIN, FLOOR_CELL_SIZE),
                          cells_for(reach + reach - FLOOR_CELL_MARGIN, FLOOR_CELL_SIZE)};
    walk_cells(lattice, seg, grid, reach, slack,
               [&grid](int x, int y, int z, size_t& n) {
                   const auto& list = grid.cells[static_cast<size_t>(x + (y + z * grid.ny) * grid.nx)];
                   n = list.size();
                   return list.data();
               },
               best);
    return best;
}
