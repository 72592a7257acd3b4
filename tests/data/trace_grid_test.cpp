// The shots' own triangle index: tight lists worked out by hand, cell sizing from the
// triangles' size, coarser cells when the grid would be too large, no index for a
// stage that fits no grid, and the index made and dropped with the floor grid; the walk
// of the cells along a segment, and the marks of triangles seen in one search.
#include "data/floor/floor_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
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
    // C stops no trace and D has a corner that is not finite: listed nowhere.
    EXPECT_EQ(grid.unlisted, (std::vector<int32_t>{2, 3}));
}

TEST(TraceGrid, BoxesOfEveryTriangle) {
    const std::vector<_FLOORTRIANGLE> t = hand_stage();
    Trace_grid grid;
    ASSERT_TRUE(grid.build(t.data(), t.size()));
    ASSERT_EQ(grid.boxes.size(), 5u);
    // B: corners (300, 50, 0), (300, 150, 0), (300, 50, 100).
    const Triangle_box& b = grid.boxes[1];
    EXPECT_EQ((std::array<float, 3>{b.low[0], b.low[1], b.low[2]}), (std::array<float, 3>{300, 50, 0}));
    EXPECT_EQ((std::array<float, 3>{b.high[0], b.high[1], b.high[2]}), (std::array<float, 3>{300, 150, 100}));
    EXPECT_EQ(b.magnitude, 300.0f);
    // C is listed nowhere but has its box; D's corner is not a number: all of space.
    EXPECT_EQ(grid.boxes[2].magnitude, 5000.0f);
    EXPECT_EQ(grid.boxes[3].low[0], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(grid.boxes[3].high[2], std::numeric_limits<float>::infinity());
}

TEST(TraceGrid, BoxesApartByMoreThanTheReach) {
    const Triangle_box box{{0, 0, 0}, {10, 10, 10}, 10};
    struct Case {
        const char* name;
        Vec3 low, high;
        float reach;
        bool apart;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a point 3 past +x, reach 2", {13, 5, 5}, {13, 5, 5}, 2, true},
        {"a point 3 past +x, reach 3", {13, 5, 5}, {13, 5, 5}, 3, false},
        {"a box 3 below -x, reach 2", {-8, 2, 2}, {-3, 4, 4}, 2, true},
        {"a box 3 below -x, reach 3", {-8, 2, 2}, {-3, 4, 4}, 3, false},
        {"a box 2.5 above +y", {0, 12.5f, 0}, {1, 20, 1}, 2, true},
        {"a box 2.5 past -z", {0, 0, -9}, {1, 1, -2.5f}, 2, true},
        {"overlapping", {5, 5, 5}, {50, 50, 50}, 0, false},
        {"a point not a number", {nan, 50, 5}, {nan, 50, 5}, 2, true},  // apart along y all the same
        {"not a number on every axis", {nan, nan, nan}, {nan, nan, nan}, 2, false},
    };
    for (const Case& c : cases) EXPECT_EQ(boxes_apart(box, c.low, c.high, c.reach), c.apart) << c.name;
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
    EXPECT_TRUE(grid.unlisted.empty());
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

// An index laid by hand: 100-unit cells, 5 x 3 x 4 from (0, 0, 0), every cell listing
// one id, its own number (x + 5 y + 15 z).
Trace_grid numbered_cells() {
    Trace_grid grid;
    grid.cell = 100.0;
    grid.n[0] = 5;
    grid.n[1] = 3;
    grid.n[2] = 4;
    for (int32_t c = 0; c < 60; ++c) {
        grid.first.push_back(static_cast<uint32_t>(c));
        grid.ids.push_back(c);
    }
    grid.first.push_back(60);
    grid.triangle_count = 60;
    return grid;
}

// The cells (x, y, z) a walk of the numbered index gives, in order.
using Cell = std::array<int32_t, 3>;
std::vector<Cell> walked(const Trace_grid& grid, Vec3 a, Vec3 b) {
    std::vector<Cell> cells;
    Trace_cell_walk walk(grid, a, b);
    const int32_t* ids = nullptr;
    size_t length = 0;
    while (walk.next(ids, length)) {
        EXPECT_EQ(length, 1u);
        cells.push_back({ids[0] % 5, ids[0] / 5 % 3, ids[0] / 15});
    }
    return cells;
}

TEST(TraceCellWalk, GivesTheCellsASegmentCrossesInOrder) {
    const Trace_grid grid = numbered_cells();
    struct Case {
        const char* name;
        Vec3 a, b;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"along +x inside one row", {10, 150, 250}, {330, 150, 250}, {{0, 1, 2}, {1, 1, 2}, {2, 1, 2}, {3, 1, 2}}},
        {"along -z", {450, 50, 390}, {450, 50, 120}, {{4, 0, 3}, {4, 0, 2}, {4, 0, 1}}},
        // Slope 1/2 in x-y: x 10 -> 290 while y 20 -> 160, crossing y 100 at x 170.
        {"diagonal in x-y", {10, 20, 50}, {290, 160, 50}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}},
        {"a point", {250, 250, 350}, {250, 250, 350}, {{2, 2, 3}}},
        {"from outside the box, clipped", {-300, 150, 50}, {150, 150, 50}, {{0, 1, 0}, {1, 1, 0}}},
        {"leaving the box", {450, 150, 350}, {900, 150, 350}, {{4, 1, 3}}},
        {"missing the box", {-300, 150, 50}, {-10, 150, 50}, {}},
        {"beside the box", {-10, 150, 50}, {-10, 150, 390}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(walked(grid, c.a, c.b), c.cells) << c.name;
}

TEST(TraceCellWalk, NothingForASegmentNotFinite) {
    const Trace_grid grid = numbered_cells();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(walked(grid, {nan, 50, 50}, {250, 50, 50}).empty());
    EXPECT_TRUE(walked(grid, {50, 50, 50}, {inf, 50, 50}).empty());
}

// Every point along random segments lies in a cell the walk gives, unless it lies so
// close to a cell face that the cell on the other side stands for it.
TEST(TraceCellWalk, EveryPointOfTheSegmentIsInAGivenCell) {
    const Trace_grid grid = numbered_cells();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-100, 600), y(-100, 400), z(-100, 500);
    int inside = 0;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 a{x(rng), y(rng), z(rng)}, b{x(rng), y(rng), z(rng)};
        const std::vector<Cell> cells = walked(grid, a, b);
        const std::set<Cell> given(cells.begin(), cells.end());
        ASSERT_EQ(given.size(), cells.size()) << "a cell given twice, segment " << i;
        for (int k = 0; k <= 200; ++k) {
            const double f = k / 200.0;
            const double p[3] = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
            Cell cell;
            bool in_box = true, near_face = false;
            for (int axis = 0; axis < 3; ++axis) {
                const double u = p[axis] / 100.0;
                in_box = in_box && u >= 0.0 && u < grid.n[axis];
                near_face = near_face || std::fabs(u - std::round(u)) < 1e-6;
                cell[static_cast<size_t>(axis)] = static_cast<int32_t>(std::floor(u));
            }
            if (!in_box || near_face) continue;
            ++inside;
            ASSERT_TRUE(given.count(cell)) << "segment " << i << " point " << k;
        }
    }
    EXPECT_GT(inside, 100000);
}

TEST(TriangleMarks, EachIndexOnceASearch) {
    Triangle_marks marks;
    marks.begin(4);
    EXPECT_TRUE(marks.first_time(2));
    EXPECT_FALSE(marks.first_time(2));
    EXPECT_TRUE(marks.first_time(0));
    marks.begin(6);  // a new search, over more triangles
    EXPECT_TRUE(marks.first_time(2));
    EXPECT_TRUE(marks.first_time(5));
    EXPECT_FALSE(marks.first_time(5));
}

}  // namespace
