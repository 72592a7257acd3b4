#pragma once
// The index segment traces walk: a uniform 3-D grid over a stage's triangles with tight
// membership. A triangle is listed in a cell only when the box of its corners, widened
// by TRACE_CELL_PAD on every side, overlaps the cell, so a segment point within the pad
// of a triangle lies in a cell that lists it. Triangles that can stop no trace (blocking
// 2 and above) and triangles with corners that are not finite are listed nowhere.
//
// The cell edge follows the triangles' size (the median of their boxes' largest side)
// and is doubled until the grid fits TRACE_MAX_CELLS cells and TRACE_MAX_ENTRIES list
// entries; a stage that fits neither even as one cell gets no index (ready() false) and
// its traces walk the floor grid instead. Built by Floor_grid::build, once per stage.
#include "data/math/vector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct _FLOORTRIANGLE;

// Widening of every triangle's box in the listing: traces whose width plus rounding
// slack stays within it walk one cell at a time.
constexpr float TRACE_CELL_PAD = 16.0f;
// Smallest cell edge, for stages of tiny or degenerate triangles.
constexpr double TRACE_MIN_CELL = 16.0;
// Bounds of the index: cells, and triangle indices over all cell lists.
constexpr int64_t TRACE_MAX_CELLS = int64_t{1} << 20;
constexpr int64_t TRACE_MAX_ENTRIES = int64_t{1} << 23;

// The box of a triangle's corners and the largest magnitude of their coordinates. A
// triangle with a corner that is not finite gets all of space (infinite bounds).
struct Triangle_box {
    float low[3], high[3];
    float magnitude;
};

// True when the triangle's box and the box from low to high lie more than reach apart
// along some axis: no point of the one lies within reach of a point of the other.
// Values that are not numbers keep the boxes together.
inline bool boxes_apart(const Triangle_box& box, Vec3 low, Vec3 high, float reach) {
    return box.low[0] > high.x + reach || box.high[0] < low.x - reach || box.low[1] > high.y + reach ||
           box.high[1] < low.y - reach || box.low[2] > high.z + reach || box.high[2] < low.z - reach;
}

class Trace_grid {
public:
    double low[3] = {0.0, 0.0, 0.0};  // corner of cell (0, 0, 0)
    double cell = 0.0;                // cell edge length
    int32_t n[3] = {0, 0, 0};         // cells along x, y, z
    // The triangle count the lists were made for: a stage changed since is not walked.
    size_t triangle_count = 0;
    // Cell c lists ids[first[c]] .. ids[first[c + 1] - 1], ascending; cells run x
    // fastest, then y, then z.
    std::vector<uint32_t> first;
    std::vector<int32_t> ids;
    // The triangles listed in no cell (blocking 2 and above, corners not finite),
    // ascending: a search that stops at more than the traces do tests these itself.
    std::vector<int32_t> unlisted;
    // The box of every triangle, in triangle order, for searches that pass over
    // triangles by box before reading them.
    std::vector<Triangle_box> boxes;

    // Make the lists for the triangles; any earlier lists are dropped. False (and no
    // index) when the bounds above cannot be met.
    bool build(const _FLOORTRIANGLE* triangles, size_t count);
    void clear();
    // Lists made for count triangles.
    bool ready(size_t count) const { return !first.empty() && triangle_count == count; }
    // Lists of cell (x, y, z), which must lie inside the grid.
    const int32_t* list(int32_t x, int32_t y, int32_t z, size_t& length) const {
        const size_t c = static_cast<size_t>(x) + (static_cast<size_t>(y) + static_cast<size_t>(z) * n[1]) * n[0];
        length = first[c + 1] - first[c];
        return ids.data() + first[c];
    }
};

// The cells of a trace index that a segment passes through, one at a time from its
// start. Every point of the segment inside the index's box lies in a cell the walk
// gives, up to the rounding of double arithmetic on the segment's coordinates (where
// the segment runs along a cell face or through an edge the walk may give the cell on
// either side). A segment that is not finite, or that misses the box, gives no cell.
// At most n[0] + n[1] + n[2] cells, each once. The index must be ready.
class Trace_cell_walk {
public:
    Trace_cell_walk(const Trace_grid& grid, Vec3 a, Vec3 b);
    // The next cell's list; false once the walk has left the segment or the box.
    bool next(const int32_t*& ids, size_t& length);

private:
    const Trace_grid& grid_;
    double start_[3], delta_[3];
    int32_t cell_[3] = {0, 0, 0}, step_[3] = {0, 0, 0};
    double next_t_[3] = {0.0, 0.0, 0.0}, delta_t_[3] = {0.0, 0.0, 0.0};
    double end_t_ = 0.0;
    int64_t left_ = 0;                // cells the walk may still give
};

// Marks of the triangles already seen in the current search, so a triangle listed in
// several cells along a walk is looked at once. begin() starts a search over count
// triangles; no search clears the whole array but one in 2^32.
class Triangle_marks {
public:
    void begin(size_t count) {
        if (mark_.size() < count) mark_.resize(count, 0);
        if (++generation_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            generation_ = 1;
        }
    }
    // True the first time index is seen in this search (index below begin's count).
    bool first_time(int32_t index) {
        uint32_t& m = mark_[static_cast<size_t>(index)];
        if (m == generation_) return false;
        m = generation_;
        return true;
    }

private:
    std::vector<uint32_t> mark_;
    uint32_t generation_ = 0;
};
