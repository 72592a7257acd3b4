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
