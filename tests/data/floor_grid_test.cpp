// The floor grid: cell sizing, candidates, the floor choice, floor following, the
// neighbour walk and its step limit, and agreement with an exhaustive search.
#include "data/floor/floor_grid.h"
#include "data/floor/floor_terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Two triangles covering [x0, x1] x [z0, z1] at height h; shared edge linked.
void add_square(Floor_grid& grid, float x0, float z0, float x1, float z1, float h, int8_t kind = 0) {
    const int32_t base = static_cast<int32_t>(grid.triangles.size());
    const Vec3 a{x0, h, z0}, b{x1, h, z0}, d{x0, h, z1}, e{x1, h, z1};
    _FLOORTRIANGLE first = floor_triangle_make(a, d, e, kind);
    _FLOORTRIANGLE second = floor_triangle_make(a, e, b, kind);
    first.neighbours[2] = base + 1;   // edge e-a
    second.neighbours[0] = base;      // edge a-e
    grid.triangles.push_back(first);
    grid.triangles.push_back(second);
}

void finish(Floor_grid& grid, Vec3 minimum, Vec3 maximum) {
    grid.minimum = minimum;
    grid.maximum = maximum;
    ASSERT_TRUE(grid.build());
}

TEST(FloorGrid, CellCountsPerAxis) {
    Floor_grid grid;
    finish(grid, {0, 0, 0}, {1000, 0, 399});
    EXPECT_EQ(grid.nx, 3);  // truncate(2.5) + 1
    EXPECT_EQ(grid.ny, 1);
    EXPECT_EQ(grid.nz, 1);
    EXPECT_EQ(grid.cell_count, 3);
    EXPECT_EQ(grid.cell_index(500, 0, 100), 1);
    EXPECT_EQ(grid.cell_index(-399, 0, 100), 0);       // truncation toward zero
    EXPECT_EQ(grid.cell_index(1300, 0, 100), -1);       // past the last cell
}

TEST(FloorGrid, CandidatesStopAtThirtyTwo) {
    Floor_grid grid;
    for (int i = 0; i < 20; ++i) add_square(grid, 0, 0, 200, 200, 0);  // 40 triangles
    finish(grid, {0, 0, 0}, {200, 10, 200});
    int32_t found[FLOOR_MAX_CANDIDATES];
    // (150, 50) lies in the second triangle of every square.
    ASSERT_EQ(grid.candidates_at(found, 150, 5, 50), 20);
    int32_t many[FLOOR_MAX_CANDIDATES];
    // (100, 100) is on the shared diagonal: both triangles of every square contain it.
    ASSERT_EQ(grid.candidates_at(many, 100, 5, 100), FLOOR_MAX_CANDIDATES);
    for (int i = 0; i < FLOOR_MAX_CANDIDATES; ++i) EXPECT_EQ(many[i], i);
}

TEST(FloorGrid, FloorChoice) {
    Floor_grid grid;
    add_square(grid, 0, 0, 200, 200, 0);    // 0, 1
    add_square(grid, 0, 0, 200, 200, 0);    // 2, 3: same height as 0, 1
    add_square(grid, 0, 0, 200, 200, 100);  // 4, 5
    finish(grid, {0, -10, 0}, {200, 110, 200});
    int32_t cached = 77;
    // Below the point: 1 and 3 at the same height; the earlier wins.
    EXPECT_EQ(grid.find_floor(cached, {150, 50, 50}), 1);
    EXPECT_EQ(cached, 1);
    // Above the 100 floor: it is the highest below.
    EXPECT_EQ(grid.find_floor(cached, {150, 150, 50}), 5);
    // Exactly at height 0: nothing is strictly below, so the lowest (earliest) wins.
    EXPECT_EQ(grid.find_floor(cached, {150, 0, 50}), 1);
    // Outside every triangle: -1 and the cache stays.
    cached = 3;
    EXPECT_EQ(grid.find_floor(cached, {500, 0, 50}), -1);
    EXPECT_EQ(cached, 3);
}

TEST(FloorGrid, GroundedMoverAtOpenAndWallEdges) {
    Floor_grid grid;
    add_square(grid, 0, 0, 200, 200, 10);
    finish(grid, {0, 0, 0}, {600, 20, 600});
    // Walking across the diagonal follows the link from triangle 1 to triangle 0.
    int32_t cached = 1;
    uint8_t on_floor = 1;
    Vec3 position;
    EXPECT_EQ(grid.follow_floor(position, on_floor, {50, 30, 150}, cached), 1);
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(position, (Vec3{50, 10, 150}));
    // Off the open edge x = 0 of triangle 0.
    EXPECT_EQ(grid.follow_floor(position, on_floor, {-20, 30, 150}, cached), -1);
    EXPECT_EQ(cached, -1);
    EXPECT_EQ(on_floor, 0);
    // A wall edge keeps the old triangle, at its plane height.
    grid.triangles[0].neighbours[0] = 99;  // edge a-d (x = 0) becomes a wall
    cached = 0;
    on_floor = 1;
    Floor_edge_line wall;
    int32_t walked = 0;
    EXPECT_EQ(grid.walk(walked, {-20, 30, 150}, wall), -2);
    EXPECT_EQ(wall.a, grid.triangles[0].edges[0].a);
    EXPECT_EQ(grid.follow_floor(position, on_floor, {-20, 30, 150}, cached), 1);
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(position.y, 10.0f);
}

TEST(FloorGrid, AirborneLandingLimit) {
    for (float above : {99.0f, 100.0f}) {
        Floor_grid grid;
        add_square(grid, 0, 0, 200, 200, -500);          // 0, 1: the cached floor, far below
        add_square(grid, 300, 0, 500, 200, 200 + above);  // 2, 3: a ledge just above the mover
        finish(grid, {0, -600, 0}, {600, 400, 600});
        int32_t cached = 1;
        uint8_t on_floor = 0;
        Vec3 position{0, 0, 0};
        const int result = grid.follow_floor(position, on_floor, {450, 200, 50}, cached);
        if (above < 100.0f) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(on_floor, 1);
            EXPECT_EQ(position.y, 200 + above);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(on_floor, 0);
        }
    }
}

// Links that go round in a circle never reach the point: the walk stops after as many
// steps as there are triangles and searches the grid instead.
TEST(FloorGrid, WalkStepLimitOnCyclicLinks) {
    Floor_grid grid;
    add_square(grid, 0, 0, 100, 100, 0);    // 0, 1
    add_square(grid, 100, 0, 200, 100, 0);  // 2, 3
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) grid.triangles[i].neighbours[k] = (i + 1) % 4;
    add_square(grid, 1000, 1000, 1200, 1200, 0);  // 4, 5: unlinked, under the point
    finish(grid, {0, 0, 0}, {1200, 10, 1200});
    Floor_edge_line wall;
    int32_t cached = 0;
    EXPECT_EQ(grid.walk(cached, {1150, 5, 1050}, wall), 5);
    EXPECT_EQ(cached, 5);
    cached = 0;  // nowhere to land: off the floor
    EXPECT_EQ(grid.walk(cached, {5000, 5, 5000}, wall), -1);
}

TEST(FloorGrid, HostileBoundsAndPointsFindNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vec3 maximum : {Vec3{1e7f, 1e7f, 1e7f}, Vec3{3e38f, 1, 1}, Vec3{nan, 1, 1}}) {
        Floor_grid grid;
        add_square(grid, 0, 0, 200, 200, 0);
        grid.maximum = maximum;
        EXPECT_FALSE(grid.build());
        EXPECT_EQ(grid.cell_count, 0);
        int32_t cached = -1;
        EXPECT_EQ(grid.find_floor(cached, {100, 0, 50}), -1);
    }
    Floor_grid grid;
    add_square(grid, 0, 0, 200, 200, 0);
    finish(grid, {0, 0, 0}, {200, 10, 200});
    int32_t found[FLOOR_MAX_CANDIDATES];
    for (Vec3 p : {Vec3{nan, 0, 0}, Vec3{0, nan, 0}, Vec3{1e30f, 0, 0}, Vec3{-1e30f, 0, 0}}) {
        EXPECT_EQ(grid.cell_index(p.x, p.y, p.z), -1);
        EXPECT_EQ(grid.candidates_at(found, p.x, p.y, p.z), 0);
    }
    // A cached index from a record that names no triangle is refused, not read.
    Floor_edge_line wall;
    int32_t bad = 12345;
    EXPECT_EQ(grid.walk(bad, {100, 0, 50}, wall), -1);
    EXPECT_EQ(grid.height_at(-7, 0, 0), 0.0f);
}

TEST(FloorGrid, VerticalTriangleIsNeverAFloor) {
    Floor_grid grid;
    add_square(grid, 0, 0, 200, 200, 0);
    // A wall standing on the line z = 100: its plane has b = 0. Its edge lines are
    // degenerate, so every point would pass its edge test.
    grid.triangles.push_back(floor_triangle_make({0, 0, 100}, {200, 0, 100}, {100, 300, 100}, 0));
    finish(grid, {0, 0, 0}, {200, 300, 200});
    ASSERT_EQ(grid.triangles[2].plane.b, 0.0f);
    EXPECT_EQ(grid.height_at(2, 50, 100), grid.triangles[2].centre.y);
    int32_t cached = -1;
    EXPECT_EQ(grid.find_floor(cached, {150, 50, 50}), 1);
    uint8_t on_floor = 1;
    Vec3 position;
    cached = 2;  // a mover whose cache names the wall, on the wall's line
    EXPECT_EQ(grid.follow_floor(position, on_floor, {150, 50, 100}, cached), 1);
    EXPECT_EQ(position.y, grid.triangles[2].centre.y);
}

// Small triangles near a cell's far corner lie more than radius + 600 from the cell's
// low corner; measuring to the cell's box still lists each in the cell of its centroid.
TEST(FloorGrid, EveryTriangleIsFoundAtItsCentroid) {
    Floor_terrain_params params;
    params.columns = 60;
    params.rows = 60;
    params.cell = 40.0f;
    params.amplitude = 300.0f;
    params.origin = {-1000, 0, -1000};
    Floor_grid grid;
    make_floor_terrain(params, grid);
    ASSERT_TRUE(grid.build());
    int far_from_low_corner = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(grid.triangles.size()); ++i) {
        const _FLOORTRIANGLE& t = grid.triangles[i];
        int32_t found[FLOOR_MAX_CANDIDATES];
        const int count = grid.candidates_at(found, t.centre.x, t.centre.y, t.centre.z);
        EXPECT_NE(std::find(found, found + count, i), found + count) << "triangle " << i;
        int32_t cached = -1;
        EXPECT_EQ(grid.find_floor(cached, t.centre), i);
        const int32_t cell = grid.cell_index(t.centre.x, t.centre.y, t.centre.z);
        const Vec3 low{grid.minimum.x + 400.0f * static_cast<float>(cell % grid.nx),
                       grid.minimum.y + 400.0f * static_cast<float>(cell / grid.nx % grid.ny),
                       grid.minimum.z + 400.0f * static_cast<float>(cell / (grid.nx * grid.ny))};
        if (vec3_length(t.centre - low) > t.radius + FLOOR_CELL_MARGIN) ++far_from_low_corner;
    }
    EXPECT_GT(far_from_low_corner, 0);  // the fixture does hold the hard case
}

TEST(FloorGrid, GridAgreesWithExhaustiveSearch) {
    Floor_terrain_params params;
    params.columns = 60;
    params.rows = 60;
    params.deck_columns = 20;
    params.deck_rows = 20;
    params.deck_offset = 15;
    Floor_grid grid;
    make_floor_terrain(params, grid);
    ASSERT_TRUE(grid.build());
    const auto points = floor_terrain_probe_points(params, 100000, 7);
    int on_deck_or_terrain = 0;
    int mismatches = 0;
    for (const Vec3& p : points) {
        int32_t cached = -1;
        const int32_t expected = floor_find_exhaustive(grid.triangles, p);
        if (grid.find_floor(cached, p) != expected) ++mismatches;
        if (expected >= 0) ++on_deck_or_terrain;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(on_deck_or_terrain, 99000);
}

// The benchmark's own floor and points (same seed): the first of its points give the
// exhaustive search's answers, so the speed-up it reports is for equal results.
TEST(FloorGrid, BenchmarkFloorAnswersEqualTheExhaustiveSearch) {
    const Floor_terrain_params params = floor_benchmark_params();
    Floor_grid grid;
    make_floor_terrain(params, grid);
    ASSERT_TRUE(grid.build());
    ASSERT_EQ(grid.triangles.size(), 20000u);
    const auto points = floor_terrain_probe_points(params, 100000, 11);
    int mismatches = 0;
    for (size_t i = 0; i < 4000; ++i) {
        int32_t cached = -1;
        if (grid.find_floor(cached, points[i]) != floor_find_exhaustive(grid.triangles, points[i])) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FloorGrid, TriangleAccessorsCheckTheIndex) {
    Floor_grid grid;
    add_square(grid, 0, 0, 200, 200, 0);
    Vec3 normal{5, 5, 5};
    EXPECT_FALSE(floor_triangle_normal(grid.triangles, normal, 2));
    EXPECT_EQ(normal, (Vec3{5, 5, 5}));
    ASSERT_TRUE(floor_triangle_normal(grid.triangles, normal, 1));
    EXPECT_EQ(normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(floor_triangle_at(grid.triangles, -1), nullptr);
    EXPECT_EQ(floor_triangle_at(grid.triangles, 0), &grid.triangles[0]);
}

}  // namespace
