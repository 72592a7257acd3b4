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

// The rounding share of a triangle's own coordinates: the segment test rounds with the
// triangle's coordinates as well as the segment's (reach holds the segment's share, and
// the index box's, which holds every listed triangle; a triangle the index lists nowhere
// may lie beyond it).
double own_rounding(const Triangle_box& box) { return SIGHT_ROUNDING * box.magnitude; }

// A segment of the search, in double, with the reciprocal of its run along each axis.
struct Sight_segment {
    double start[3], run[3], inverse[3];
    Sight_segment(Vec3 from, Vec3 to)
        : start{from.x, from.y, from.z},
          run{static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y,
              static_cast<double>(to.z) - from.z} {
        for (int k = 0; k < 3; ++k) inverse[k] = run[k] != 0.0 ? 1.0 / run[k] : 0.0;
    }
};

// True when the segment misses the triangle's box widened by reach on every side (the
// segment clipped to the box, in double). A hit puts a point of the segment within the
// width plus the edge radius, and rounding, of a point of the triangle, so inside that
// box. The box of a triangle with a corner that is not finite is all of space.
bool clear_of_box(const Triangle_box& box, const Sight_segment& s, double reach) {
    double enter = 0.0, leave = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double low = box.low[k] - reach, high = box.high[k] + reach;
        if (s.run[k] == 0.0) {
            if (s.start[k] < low || s.start[k] > high) return true;
            continue;
        }
        const double t0 = (low - s.start[k]) * s.inverse[k], t1 = (high - s.start[k]) * s.inverse[k];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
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

// Squared distance from p to the segment, in double: the march's points are sums of
// float steps and stray from the line by the rounding of those sums.
double distance2_to_segment(Vec3 p, const Sight_segment& s, double inverse_length2) {
    const double ap[3] = {static_cast<double>(p.x) - s.start[0], static_cast<double>(p.y) - s.start[1],
                          static_cast<double>(p.z) - s.start[2]};
    const double along = std::clamp((ap[0] * s.run[0] + ap[1] * s.run[1] + ap[2] * s.run[2]) * inverse_length2, 0.0, 1.0);
    const double d[3] = {ap[0] - s.run[0] * along, ap[1] - s.run[1] * along, ap[2] - s.run[2] * along};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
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
// `to` by at most the stray measured below, so a point of that line lies within
// line_reach (3, the rounding share of the largest coordinate, and the stray) of the
// triangle: inside its corners' box widened by line_reach, and within line_reach of its
// plane. So a triangle is looked at only when
// - the trace index lists it along the line (with line_reach within TRACE_CELL_PAD,
//   that point lies in a cell that lists it, and the walk gives every cell the line
//   passes through), or the index lists it nowhere;
// - the line's ends are not both clear of its plane by line_reach on one side (the
//   plane values along the line lie between those of its ends: segment_clear_of_plane);
// - the line (and its own box) meets its box widened by line_reach (clear_of_box).
// Then at each step, as the march would, only when the step's cell lists it (the cell
// lists are ascending: a binary search), and the step's segment is neither clear of its
// plane nor of its box (by the arguments of segment_clear_of_plane and clear_of_box).
// Each of these reaches adds the triangle's own rounding share (own_rounding).
bool line_of_sight(const Floor_grid& grid, Vec3 from, Vec3 to, Vec3 unit, float distance) {
    const Trace_grid& index = grid.trace_cells;
    const size_t count = grid.triangles.size();
    if (!index.ready(count) || index.boxes.size() != count)
        return line_of_sight_marched(grid, from, to, unit, distance);
    const double reach = SIGHT_REACH + SIGHT_ROUNDING * largest_coordinate(index, from, to, distance);
    if (!(reach <= TRACE_CELL_PAD)) return line_of_sight_marched(grid, from, to, unit, distance);

    const Sight_segment line(from, to);
    const double length2 = line.run[0] * line.run[0] + line.run[1] * line.run[1] + line.run[2] * line.run[2];
    const double inverse_length2 = length2 > 0.0 ? 1.0 / length2 : 0.0;
    std::vector<Sight_step>& steps = steps_seen;
    steps.clear();
    double stray2 = 0.0;
    march(grid, from, unit, distance, [&](Vec3 point, const std::vector<int32_t>& list) {
        steps.push_back({point, &list});
        stray2 = std::max(stray2, distance2_to_segment(point, line, inverse_length2));
        return false;
    });
    const double line_reach = reach + std::sqrt(stray2);
    if (!(line_reach <= TRACE_CELL_PAD)) return line_of_sight_marched(grid, from, to, unit, distance);

    std::vector<int32_t>& near = candidates;
    near.clear();
    // The line's own box: a triangle whose box lies beyond line_reach of it is passed
    // over without reading the triangle (the clipping below would refuse it as well).
    const Vec3 line_low{std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)};
    const Vec3 line_high{std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)};
    const auto consider = [&](int32_t i) {
        const Triangle_box& box = index.boxes[static_cast<size_t>(i)];
        const double r = line_reach + own_rounding(box);
        if (boxes_apart(box, line_low, line_high, static_cast<float>(r))) return;
        const _FLOORTRIANGLE& t = grid.triangles[static_cast<size_t>(i)];
        if (t.blocking != 2 && !segment_clear_of_plane(t.plane, from, to, static_cast<float>(r)) &&
            !clear_of_box(box, line, r))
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

    for (const Sight_step& s : steps) {
        const Sight_segment rest(s.point, to);
        for (const int32_t i : near) {
            const _FLOORTRIANGLE& t = grid.triangles[static_cast<size_t>(i)];
            const Triangle_box& box = index.boxes[static_cast<size_t>(i)];
            const double r = reach + own_rounding(box);
            if (!segment_clear_of_plane(t.plane, s.point, to, static_cast<float>(r)) && !clear_of_box(box, rest, r) &&
                std::binary_search(s.list->begin(), s.list->end(), i) && stops_sight(t, s.point, to))
                return false;
        }
    }
    return true;
}
