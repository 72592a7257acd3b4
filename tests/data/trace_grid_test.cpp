// The shots' own triangle index: tight lists worked out by hand, cell sizing from the
// triangles' size, coarser cells when the grid would be too large, no index for a
// stage that fits no grid, and the index made and dropped with the floor grid.
#include "data/floor/floor_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

std::vector<int32_t> list_of(const Trace_grid& grid, int x, int y, int z) {
    size_t n = 0;
    const int32_t* ids = grid.list(x, y, z, n);
    return {ids, ids + n};
}

// A: floor corner x, z 0..100 at y 0 (flag 0). B: wall in the plane x 300, y 50..150,
// z 0..100 (flag 1). C: flag 2, stops no trace. D: a corner not finite. E: small floor
// x, z 150..190 (flag -1). Largest sides 100, 100, 40: median 100, the cell edge.
std::vector<_FLOORTRIANGLE> hand_stage() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {floor_triangle_make({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, 0),
            floor_triangle_make({300, 50, 0}, {300, 150, 0}, {300, 50, 100}, 1),
            floor_triangle_make({1000, 0, 1000}, {5000, 0, 1000}, {1000, 0, 5000}, 2),
            floor_triangle_make({0, 0, 0}, {nan, 0, 0}, {0, 0, 100}, 0),
            floor_triangle_make({150, 0, 150}, {190, 0, 150}, {150, 0, 190}, -1)};
}

TEST(TraceGrid, ListsOnlyCellsTheWidenedBoxOverlaps) {
    const std::vector<_FLOORTRIANGLE> t = hand_stage();
    Trace_grid grid;
    ASSERT_TRUE(grid.build(t.data(), t.size()));
    EXPECT_TRUE(grid.ready(5));
    EXPECT_FALSE(grid.ready(4));
    EXPECT_EQ(grid.cell, 100.0);
    // Boxes widened by 16: x -16..316, y -16..166, z -16..206 (C and D add nothing).
    EXPECT_EQ(grid.low[0], -16.0);
    EXPECT_EQ(grid.low[1], -16.0);
    EXPECT_EQ(grid.low[2], -16.0);
    EXPECT_EQ(grid.n[0], 4);  // 332 / 100 truncated, + 1
    EXPECT_EQ(grid.n[1], 2);  // 182 / 100
    EXPECT_EQ(grid.n[2], 3);  // 222 / 100
    ASSERT_EQ(grid.first.size(), 25u);
    // A: x -16..116 -> cells 0..1, y -16..16 -> 0, z -16..116 -> 0..1.
    // B: x 284..316 -> 3, y 34..166 -> 0..1, z -16..116 -> 0..1.
    // E: x 134..206 -> 1..2, y -16..16 -> 0, z 134..206 -> 1..2.
    EXPECT_EQ(grid.ids.size(), 12u);
    EXPECT_EQ(list_of(grid, 0, 0, 0), (std::vector<int32_t>{0}));
    EXPECT_EQ(list_of(grid, 1, 0, 1), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(list_of(grid, 0, 0, 1), (std::vector<int32_t>{0}));
    EXPECT_EQ(list_of(grid, 2, 0, 2), (std::vector<int32_t>{4}));
    EXPECT_EQ(list_of(grid, 3, 0, 0), (std::vector<int32_t>{1}));
    EXPECT_EQ(list_of(grid, 3, 1, 1), (std::vector<int32_t>{1}));
    EXPECT_TRUE(list_of(grid, 2, 0, 0).empty());  // between A and B
    EXPECT_TRUE(list_of(grid, 0, 1, 0).empty());  // above A
    EXPECT_TRUE(list_of(grid, 3, 0, 2).empty());  // past B in z
}

TEST(TraceGrid, CoarserCellsWhenTheGridWouldBeTooLarge) {
    // Two unit triangles 40,000 apart in x and z: cells of 16 (the smallest) would need
    // 2503 x 2503, of 32 1252 x 1252, both past 2^20; cells of 64 need 626 x 1 x 626.
    const std::vector<_FLOORTRIANGLE> t = {floor_triangle_make({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0),
                                           floor_triangle_make({40000, 0, 40000}, {40001, 0, 40000},
                                                               {40000, 0, 40001}, 0)};
    Trace_grid grid;
    ASSERT_TRUE(grid.build(t.data(), t.size()));
    EXPECT_EQ(grid.cell, 64.0);
    EXPECT_EQ(grid.n[0], 626);
    EXPECT_EQ(grid.n[1], 1);
    EXPECT_EQ(grid.n[2], 626);
    EXPECT_EQ(list_of(grid, 0, 0, 0), (std::vector<int32_t>{0}));
    EXPECT_EQ(list_of(grid, 625, 0, 625), (std::vector<int32_t>{1}));
    EXPECT_EQ(grid.ids.size(), 2u);
}

TEST(TraceGrid, NoIndexForAStageNoGridFits) {
    // Corners near the float limit: even after every doubling the grid needs too many cells.
    const std::vector<_FLOORTRIANGLE> t = {floor_triangle_make({-3e38f, 0, 0}, {-3e38f, 0, 1}, {-3e38f, 1, 0}, 0),
                                           floor_triangle_make({3e38f, 0, 0}, {3e38f, 0, 1}, {3e38f, 1, 0}, 0)};
    Trace_grid grid;
    EXPECT_FALSE(grid.build(t.data(), t.size()));
    EXPECT_FALSE(grid.ready(2));
    EXPECT_TRUE(grid.first.empty());
    EXPECT_TRUE(grid.ids.empty());
}

TEST(TraceGrid, NothingListedGivesOneEmptyCell) {
    const std::vector<_FLOORTRIANGLE> t = {floor_triangle_make({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, 2)};
    Trace_grid grid;
    ASSERT_TRUE(grid.build(t.data(), t.size()));
    EXPECT_TRUE(grid.ready(1));
    EXPECT_EQ(grid.n[0] * grid.n[1] * grid.n[2], 1);
    EXPECT_TRUE(list_of(grid, 0, 0, 0).empty());
}

TEST(TraceGrid, MadeAndDroppedWithTheFloorGrid) {
    Floor_grid floor;
    floor.triangles = hand_stage();
    floor.minimum = {0, 0, 0};
    floor.maximum = {400, 200, 400};
    ASSERT_TRUE(floor.build());
    EXPECT_TRUE(floor.trace_cells.ready(floor.triangles.size()));
    EXPECT_EQ(floor.trace_cells.ids.size(), 12u);
    floor.maximum = {1e30f, 200, 400};  // bounds the floor grid refuses
    EXPECT_FALSE(floor.build());
    EXPECT_FALSE(floor.trace_cells.ready(floor.triangles.size()));
}

}  // namespace
