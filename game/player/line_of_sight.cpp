#include "game/player/line_of_sight.h"

#include "data/hit/shape_test.h"
#include "game/player/player_view.h"

#include <algorithm>
#include <cmath>

namespace {

// Squared distance from c to the segment from a to b.
float segment_point_distance2(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = b - a;
    const float length2 = vec3_dot(ab, ab);
    float t = length2 > 0.0f ? vec3_dot(c - a, ab) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const Vec3 d = c - (a + ab * t);
    return vec3_dot(d, d);
}

// The segment test hits a triangle only where the segment passes through it or within
// the test's width (1) plus the edge radius (1) of an edge, and every edge lies within
// the triangle's bounding sphere: a segment farther than radius + 2 from the centre
// (with one unit to spare for rounding) cannot hit, and is not tested.
constexpr float SIGHT_REACH = 3.0f;
// Share of the largest coordinate a search adds to SIGHT_REACH for rounding: the
// segment test and the index walk round to far less (a few float steps).
constexpr double SIGHT_ROUNDING = 1e-5;

// True when triangle t stops the sight along the segment from a to b.
bool stops_sight(const _FLOORTRIANGLE& t, Vec3 a, Vec3 b) {
    if (t.blocking == 2) return false;
    const float reach = t.radius + SIGHT_REACH;
    if (segment_point_distance2(a, b, t.centre) > reach * reach) return false;
    Vec3 contact;
    return segment_triangle_hit(contact, t.corners, a, b, 1.0f, t.plane);
}

// True when both ends of the segment from a to b lie more than reach from t's plane on
// the same side. The segment test then never hits: it first finds where the segment's
// line meets the plane (from the same plane values, plane.d + normal . end) and hits
// nothing unless that point lies strictly between the ends. The line meets the plane
// beyond the nearer end by at least that end's distance from the plane (the plane
// values change by at most |normal| per unit along the line), more than reach, while
// the rounding of the point found is far below a unit: it lies outside the segment.
// That rounding grows with the triangle's coordinates as well as the segment's (reach
// holds the segment's share): the triangle's share, from its bounding sphere, is added.
// Compared squared, without a root; a value that is not finite rejects nothing.
bool clear_of_plane(const _FLOORTRIANGLE& t, Vec3 a, Vec3 b, float reach) {
    const float own = std::max({std::fabs(t.centre.x), std::fabs(t.centre.y), std::fabs(t.centre.z)}) + t.radius;
    reach += static_cast<float>(SIGHT_ROUNDING) * own;
    const Vec3 normal{t.plane.a, t.plane.b, t.plane.c};
    const float fa = t.plane.d + vec3_dot(normal, a);
    const float fb = t.plane.d + vec3_dot(normal, b);
    const bool same_side = (fa > 0.0f && fb > 0.0f) || (fa < 0.0f && fb < 0.0f);
    if (!same_side) return false;
    const float nearer = std::min(std::fabs(fa), std::fabs(fb));
    return nearer * nearer > reach * reach * vec3_dot(normal, normal);
}

// True when the segment from a to b misses the box of t's corners widened by reach on
// every side (found by clipping the segment to the box, in double). A hit puts a point
// of the segment within the width plus the edge radius, and rounding, of a point of the
// triangle, so inside that box. Corners that are not finite reject nothing.
bool clear_of_box(const _FLOORTRIANGLE& t, Vec3 a, Vec3 b, double reach) {
    const double start[3] = {a.x, a.y, a.z};
    const double delta[3] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y,
                             static_cast<double>(b.z) - a.z};
    double enter = 0.0, leave = 1.0;
    for (int k = 0; k < 3; ++k) {
        const auto axis = [k](Vec3 v) { return static_cast<double>(k == 0 ? v.x : k == 1 ? v.y : v.z); };
        const double c0 = axis(t.corners[0]), c1 = axis(t.corners[1]), c2 = axis(t.corners[2]);
        if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(c2)) return false;
        const double low = std::min({c0, c1, c2}) - reach, high = std::max({c0, c1, c2}) + reach;
        if (delta[k] == 0.0) {
            if (start[k] < low || start[k] > high) return true;
            continue;
        }
        double t0 = (low - start[k]) / delta[k], t1 = (high - start[k]) / delta[k];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter > leave;
}

// Largest coordinate a search along the line meets: its points (within distance of
// from), to, and the corners of the index's box, which holds every listed triangle.
double largest_coordinate(const Trace_grid& index, Vec3 from, Vec3 to, float distance) {
    double m = std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(from.z)}) + distance + LOCK_SIGHT_STEP;
    m = std::max({m, static_cast<double>(std::fabs(to.x)), static_cast<double>(std::fabs(to.y)),
                  static_cast<double>(std::fabs(to.z))});
    for (int k = 0; k < 3; ++k)
        m = std::max({m, std::fabs(index.low[k]), std::fabs(index.low[k] + index.cell * index.n[k])});
    return m;
}

// Calls blocked(point, cell list) at every step of the march that reaches a new cell of
// the floor grid, in order; false (the sight is blocked) at the first that answers true.
template <class Blocked>
bool march(const Floor_grid& grid, Vec3 from, Vec3 unit, float distance, Blocked&& blocked) {
    Vec3 point = from;
    float remaining = distance;
    int32_t previous_cell = -1;
    for (int32_t step = 0; step < LOCK_SIGHT_MAX_STEPS && remaining >= 0.0f; ++step) {
        const int32_t cell = grid.cell_index(point.x, point.y, point.z);
        if (cell >= 0 && cell != previous_cell && static_cast<size_t>(cell) < grid.cells.size() &&
            blocked(point, grid.cells[static_cast<size_t>(cell)]))
            return false;
        previous_cell = cell;
        point += unit * LOCK_SIGHT_STEP;
        remaining -= LOCK_SIGHT_STEP;
    }
    return true;
}

// Distance from p to the segment from a to b, in double: the march's points are sums of
// float steps and stray from the line by the rounding of those sums.
double distance_to_segment(Vec3 p, Vec3 a, Vec3 b) {
    const double ab[3] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y,
                          static_cast<double>(b.z) - a.z};
    const double ap[3] = {static_cast<double>(p.x) - a.x, static_cast<double>(p.y) - a.y,
                          static_cast<double>(p.z) - a.z};
    const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double t = length2 > 0.0 ? std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length2, 0.0, 1.0)
                                   : 0.0;
    const double d[3] = {ap[0] - ab[0] * t, ap[1] - ab[1] * t, ap[2] - ab[2] * t};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A step of the march that reached a new cell: its point and the cell's list.
struct Sight_step {
    Vec3 point;
    const std::vector<int32_t>* list;
};

// Working sets of one search, one per thread (searches never share them): the march's
// steps, the triangles seen along the walk, and the triangles that may stop the line.
thread_local std::vector<Sight_step> steps_seen;
thread_local Triangle_marks seen;
thread_local std::vector<int32_t> candidates;

} // namespace

bool line_of_sight_marched(const Floor_grid& grid, Vec3 from, Vec3 to, Vec3 unit, float distance) {
    return march(grid, from, unit, distance, [&](Vec3 point, const std::vector<int32_t>& list) {
        for (const int32_t index : list) {
            const _FLOORTRIANGLE* t = grid.triangle_at(index);
            if (t && stops_sight(*t, point, to)) return true;
        }
        return false;
    });
}

// The same march, the same steps and the same segments; at each step only the cell's
// triangles that can stop the segment from the step's point to `to` are tested. The
// answer is whether any of the march's tests hits, and every test is a pure function of
// its triangle and segment, so skipping tests that cannot hit (and testing the rest in
// any order) gives the same answer.
//
// A hit puts a point of the step's segment within the width plus the edge radius (2),
// and rounding, of the triangle. The step's point strays from the line from `from` to
// `to` by at most `stray` (measured), so a point of that line lies within line_reach
// (3, the rounding share of the largest coordinate, and the stray) of the triangle:
// inside its corners' box widened by line_reach, and within line_reach of its plane.
// So a triangle is looked at only when
// - the trace index lists it along the line (with line_reach within TRACE_CELL_PAD,
//   that point lies in a cell that lists it, and the walk gives every cell the line
//   passes through), or the index lists it nowhere;
// - the line's ends are not both clear of its plane by line_reach on one side (the
//   plane values along the line lie between those of its ends: clear_of_plane).
// Then at each step, as the march would, only when the step's cell lists it (the cell
// lists are ascending: a binary search), and the step's segment is not clear of its
// plane (clear_of_plane, by its own argument).
bool line_of_sight(const Floor_grid& grid, Vec3 from, Vec3 to, Vec3 unit, float distance) {
    const Trace_grid& index = grid.trace_cells;
    const size_t count = grid.triangles.size();
    if (!index.ready(count)) return line_of_sight_marched(grid, from, to, unit, distance);
    const double reach = SIGHT_REACH + SIGHT_ROUNDING * largest_coordinate(index, from, to, distance);
    if (!(reach <= TRACE_CELL_PAD)) return line_of_sight_marched(grid, from, to, unit, distance);

    std::vector<Sight_step>& steps = steps_seen;
    steps.clear();
    double stray = 0.0;
    march(grid, from, unit, distance, [&](Vec3 point, const std::vector<int32_t>& list) {
        steps.push_back({point, &list});
        stray = std::max(stray, distance_to_segment(point, from, to));
        return false;
    });
    const double line_reach = reach + stray;
    if (!(line_reach <= TRACE_CELL_PAD)) return line_of_sight_marched(grid, from, to, unit, distance);

    std::vector<int32_t>& near = candidates;
    near.clear();
    const auto consider = [&](int32_t i) {
        const _FLOORTRIANGLE& t = grid.triangles[static_cast<size_t>(i)];
        if (t.blocking != 2 && !clear_of_plane(t, from, to, static_cast<float>(line_reach)) &&
            !clear_of_box(t, from, to, line_reach))
            near.push_back(i);
    };
    Triangle_marks& marks = seen;
    marks.begin(count);
    Trace_cell_walk walk(index, from, to);
    const int32_t* ids = nullptr;
    size_t length = 0;
    while (walk.next(ids, length))
        for (size_t k = 0; k < length; ++k)
            if (marks.first_time(ids[k])) consider(ids[k]);
    for (const int32_t i : index.unlisted) consider(i);
    if (near.empty()) return true;

    const float step_reach = static_cast<float>(reach);
    for (const Sight_step& s : steps)
        for (const int32_t i : near) {
            const _FLOORTRIANGLE& t = grid.triangles[static_cast<size_t>(i)];
            if (!clear_of_plane(t, s.point, to, step_reach) && !clear_of_box(t, s.point, to, reach) &&
                std::binary_search(s.list->begin(), s.list->end(), i) && stops_sight(t, s.point, to))
                return false;
        }
    return true;
}
