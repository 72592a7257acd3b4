/*
 * Sorts triangles into the cells of a uniform grid and steps a segment through those cells.
 * Building pads each usable triangle's box, sets the others aside, picks a cell edge from the
 * median triangle size and doubles it until the limits are met, then packs all cell lists into one
 * array. A walk clips its segment to the grid, then hands out one cell's list per call while
 * moving across the nearest cell face. It keeps a reference to the grid and gives out pointers
 * into its lists, so the grid must outlive the walk and not be rebuilt during it.
 */
#include "data/floor/trace_grid.h"

#include "data/floor/floor_grid.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A listed triangle: its index and its corners' box widened by the pad.
struct Listed {
    int32_t index;
    // Doubles, because at large coordinates a float would round the pad away.
    double lo[3], hi[3];
};

double axis(Vec3 v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// False sends the triangle to the unlisted ones. Corners at x 0, 40 and 100 give lo -16 and hi
// 116.
bool listed_box(const _FLOORTRIANGLE& t, int32_t index, Listed& out) {
    if (t.blocking >= 2) return false;  // stops no trace, whatever the bounce
    out.index = index;
    for (int a = 0; a < 3; ++a) {
        const double c0 = axis(t.corners[0], a), c1 = axis(t.corners[1], a), c2 = axis(t.corners[2], a);
        if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(c2)) return false;
        out.lo[a] = std::min({c0, c1, c2}) - TRACE_CELL_PAD;
        out.hi[a] = std::max({c0, c1, c2}) + TRACE_CELL_PAD;
    }
    return true;
}

// Cells the listed box overlaps along each axis (first and last), clamped to the grid.
struct Cell_range {
    int32_t first[3], last[3];
    // The leading int64_t makes the whole product 64-bit. Both ends are included, so first 2 and
    // last 4 count as 3 cells.
    int64_t count() const {
        return int64_t{last[0] - first[0] + 1} * (last[1] - first[1] + 1) * (last[2] - first[2] + 1);
    }
};

// Reads n, low and cell, so build sets them first. Clamping comes before the cast and keeps
// rounding at the outer faces from giving an index outside the grid.
Cell_range cell_range(const Trace_grid& grid, const Listed& l) {
    Cell_range r;
    for (int a = 0; a < 3; ++a) {
        const double top = static_cast<double>(grid.n[a] - 1);
        r.first[a] = static_cast<int32_t>(std::clamp(std::floor((l.lo[a] - grid.low[a]) / grid.cell), 0.0, top));
        r.last[a] = static_cast<int32_t>(std::clamp(std::floor((l.hi[a] - grid.low[a]) / grid.cell), 0.0, top));
    }
    return r;
}

Triangle_box corner_box(const _FLOORTRIANGLE& t) {
    Triangle_box box;
    box.magnitude = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float c0 = static_cast<float>(axis(t.corners[0], a)), c1 = static_cast<float>(axis(t.corners[1], a)),
                    c2 = static_cast<float>(axis(t.corners[2], a));
        if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(c2)) {
            // Infinite bounds make boxes_apart false on every axis, so a search by box never skips
            // this triangle.
            const float inf = std::numeric_limits<float>::infinity();
            return {{-inf, -inf, -inf}, {inf, inf, inf}, inf};
        }
        box.low[a] = std::min({c0, c1, c2});
        box.high[a] = std::max({c0, c1, c2});
        box.magnitude = std::max({box.magnitude, std::fabs(box.low[a]), std::fabs(box.high[a])});
    }
    return box;
}

}  // namespace

void Trace_grid::clear() {
    first.clear();
    first.shrink_to_fit();
    ids.clear();
    ids.shrink_to_fit();
    unlisted.clear();
    unlisted.shrink_to_fit();
    boxes.clear();
    boxes.shrink_to_fit();
    n[0] = n[1] = n[2] = 0;
    cell = 0.0;
    triangle_count = 0;
}

bool Trace_grid::build(const _FLOORTRIANGLE* triangles, size_t count) {
    clear();
    std::vector<Listed> listed;
    std::vector<double> sides;
    double bottom[3] = {0.0, 0.0, 0.0}, top[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < count; ++i) {
        Listed l;
        if (!listed_box(triangles[i], static_cast<int32_t>(i), l)) {
            unlisted.push_back(static_cast<int32_t>(i));
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            // The list is empty only until the first triangle is pushed, so that one sets the
            // bounds and later ones widen them; the push must stay after this loop.
            bottom[a] = listed.empty() ? l.lo[a] : std::min(bottom[a], l.lo[a]);
            top[a] = listed.empty() ? l.hi[a] : std::max(top[a], l.hi[a]);
        }
        // Takes the padding off again: a box 132 wide stands for a side of 100.
        sides.push_back(std::max({l.hi[0] - l.lo[0], l.hi[1] - l.lo[1], l.hi[2] - l.lo[2]}) - 2.0 * TRACE_CELL_PAD);
        listed.push_back(l);
    }

    // Cells about as large as a typical triangle: most are listed in a few cells, and a
    // short segment crosses a few cells.
    double size = TRACE_MIN_CELL;
    if (!sides.empty()) {
        // The median keeps a few huge triangles from setting the cell size: sides 50, 80, 100 and
        // 900 give 100, the upper of the middle two.
        std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
        size = std::max(sides[sides.size() / 2], TRACE_MIN_CELL);
    }
    for (int attempt = 0; attempt < 64 && std::isfinite(size); ++attempt, size *= 2.0) {
        int64_t cells[3];
        bool fits = true;
        for (int a = 0; a < 3; ++a) {
            const double span = (top[a] - bottom[a]) / size;
            // Checked before the cast, since a double too large for int64_t has no defined
            // conversion. A span of 10.0 gives 11 cells, so the top face still falls inside. With
            // nothing listed the span is 0 and one empty cell results.
            fits = fits && span >= 0.0 && span < static_cast<double>(TRACE_MAX_CELLS);
            cells[a] = fits ? static_cast<int64_t>(span) + 1 : 0;
        }
        if (!fits || cells[0] * cells[1] > TRACE_MAX_CELLS || cells[0] * cells[1] * cells[2] > TRACE_MAX_CELLS)
            continue;
        for (int a = 0; a < 3; ++a) {
            n[a] = static_cast<int32_t>(cells[a]);
            low[a] = bottom[a];
        }
        cell = size;
        int64_t entries = 0;
        for (const Listed& l : listed) {
            entries += cell_range(*this, l).count();
            if (entries > TRACE_MAX_ENTRIES) break;
        }
        if (entries > TRACE_MAX_ENTRIES) {
            // A single cell holds each listed triangle once, so the entry count cannot fall
            // further.
            if (cells[0] * cells[1] * cells[2] == 1) break;  // one cell already: no coarser grid helps
            continue;
        }

        // Count each cell's entries, turn the counts into starts, then fill in triangle
        // order so every list is ascending.
        const size_t total = static_cast<size_t>(cells[0] * cells[1] * cells[2]);
        // Counts go one slot up so that summing turns them into starts: counts 2, 0, 3 are stored
        // as 0, 2, 0, 3 and become 0, 2, 2, 5, which gives cell 2 the entries 2 to 4.
        first.assign(total + 1, 0);
        auto each_cell = [&](const Listed& l, auto&& visit) {
            const Cell_range r = cell_range(*this, l);
            for (int32_t z = r.first[2]; z <= r.last[2]; ++z)
                for (int32_t y = r.first[1]; y <= r.last[1]; ++y)
                    for (int32_t x = r.first[0]; x <= r.last[0]; ++x)
                        visit(static_cast<size_t>(x) +
                              (static_cast<size_t>(y) + static_cast<size_t>(z) * static_cast<size_t>(n[1])) *
                                  static_cast<size_t>(n[0]));
        };
        for (const Listed& l : listed) each_cell(l, [&](size_t c) { ++first[c + 1]; });
        for (size_t c = 0; c < total; ++c) first[c + 1] += first[c];
        ids.resize(static_cast<size_t>(entries));
        // A moving copy of the starts, so that first stays intact while the lists fill.
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (const Listed& l : listed) each_cell(l, [&](size_t c) { ids[next[c]++] = l.index; });
        boxes.resize(count);
        for (size_t i = 0; i < count; ++i) boxes[i] = corner_box(triangles[i]);
        triangle_count = count;
        return true;
    }
    // Drops the sizes and unlisted triangles left by the failed attempts, so ready() is false.
    clear();
    qv::console_printf("trace grid: stage too large for its own index, traces walk the floor grid\n");
    return false;
}

Trace_cell_walk::Trace_cell_walk(const Trace_grid& grid, Vec3 a, Vec3 b)
    : grid_(grid), start_{a.x, a.y, a.z}, delta_{static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y,
                                                 static_cast<double>(b.z) - a.z} {
    // Returning early leaves left_ at 0, so next() gives no cell.
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(start_[k]) || !std::isfinite(delta_[k])) return;

    // Clip the segment (parameter 0..1) to the index's box.
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double low = grid.low[k], high = grid.low[k] + grid.cell * grid.n[k];
        // A segment parallel to this pair of faces never crosses them, and dividing would fail; it
        // is either between them or misses the box.
        if (delta_[k] == 0.0) {
            if (start_[k] < low || start_[k] > high) return;
            continue;
        }
        // From x = -100 with a delta of 400, a box from 0 to 200 is entered at 0.25 and left at
        // 0.75.
        double ta = (low - start_[k]) / delta_[k], tb = (high - start_[k]) / delta_[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1)) return;

    for (int k = 0; k < 3; ++k) {
        const double p = start_[k] + delta_[k] * t0;
        cell_[k] = static_cast<int32_t>(
            std::clamp(std::floor((p - grid.low[k]) / grid.cell), 0.0, static_cast<double>(grid.n[k] - 1)));
        if (delta_[k] > 0.0) {
            step_[k] = 1;
            // Parameter at which the segment meets the next face. With low 0, cell 100, start 50
            // and delta 200 that is 0.25, then every 0.5, so cells 0, 1 and 2 are given before the
            // end at 1.
            next_t_[k] = (grid.low[k] + grid.cell * (cell_[k] + 1) - start_[k]) / delta_[k];
            delta_t_[k] = grid.cell / delta_[k];
        } else if (delta_[k] < 0.0) {
            step_[k] = -1;
            next_t_[k] = (grid.low[k] + grid.cell * cell_[k] - start_[k]) / delta_[k];
            delta_t_[k] = -grid.cell / delta_[k];
        } else {
            // Never the nearest face while another axis moves; a segment of zero length gives its
            // one cell and stops.
            next_t_[k] = std::numeric_limits<double>::infinity();
        }
    }
    end_t_ = t1;
    // Each axis moves one way only, so this bound is never too small; it also guarantees an end.
    left_ = int64_t{grid.n[0]} + grid.n[1] + grid.n[2];
}

bool Trace_cell_walk::next(const int32_t*& ids, size_t& length) {
    if (left_ <= 0) return false;
    --left_;
    // The list may be empty while the walk goes on, so callers must go by the return value, not
    // the length.
    ids = grid_.list(cell_[0], cell_[1], cell_[2], length);
    // On to the cell across the nearest face, unless the segment ends first.
    int k = 0;
    // On a tie the lower axis steps first, and the other face is crossed on the following call.
    if (next_t_[1] < next_t_[k]) k = 1;
    if (next_t_[2] < next_t_[k]) k = 2;
    if (next_t_[k] >= end_t_) {
        left_ = 0;
    } else {
        cell_[k] += step_[k];
        next_t_[k] += delta_t_[k];
        // Ends the walk before an outside cell could reach list(), which checks no range. The list
        // already fetched is still returned.
        if (cell_[k] < 0 || cell_[k] >= grid_.n[k]) left_ = 0;
    }
    return true;
}
