// The lock-on's line of sight: walls, see-through regions and edges passed within the
// test's reach worked out by hand, then the search through the trace index against the
// full march on random lines over the starter stages and over a stage of many small
// triangles of every kind.
#include "game/player/line_of_sight.h"
#include "game/player/player_status.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/scripted_machine.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>

namespace {

// The line from `from` to `to` with the unit and distance the scan passes.
struct Sight_line {
    Vec3 from, to, unit;
    float distance = 0.0f;
};

Sight_line line_between(Vec3 from, Vec3 to) {
    Sight_line line{from, to, {}, 0.0f};
    direction_cosine(to, from, {0, 0, 1}, line.distance, line.unit);
    return line;
}

bool fast(const Floor_grid& grid, const Sight_line& l) { return line_of_sight(grid, l.from, l.to, l.unit, l.distance); }
bool marched(const Floor_grid& grid, const Sight_line& l) {
    return line_of_sight_marched(grid, l.from, l.to, l.unit, l.distance);
}

// An upright wall of two triangles from a to b (both at the foot) up to height.
void add_wall(Floor_grid& grid, Vec3 a, Vec3 b, float height, int8_t kind) {
    const Vec3 ta{a.x, height, a.z}, tb{b.x, height, b.z};
    grid.triangles.push_back(floor_triangle_make(a, b, tb, kind));
    grid.triangles.push_back(floor_triangle_make(a, tb, ta, kind));
}

// A floor 6000 square at height 0; a solid wall (kind 1) in the plane x 1000 for z
// -300..300 and y 0..400; a see-through region (kind 2) in the plane x -1000; a wall of
// kind 3 (blocking, but no trace stops at it) in the plane z 1000 for x -300..300.
struct Arena {
    Floor_grid grid;
    Arena() {
        grid.triangles.push_back(floor_triangle_make({-3000, 0, -3000}, {-3000, 0, 3000}, {3000, 0, 3000}, 0));
        grid.triangles.push_back(floor_triangle_make({-3000, 0, -3000}, {3000, 0, 3000}, {3000, 0, -3000}, 0));
        add_wall(grid, {1000, 0, -300}, {1000, 0, 300}, 400, 1);
        add_wall(grid, {-1000, 0, -300}, {-1000, 0, 300}, 400, 2);
        add_wall(grid, {-300, 0, 1000}, {300, 0, 1000}, 400, 3);
        grid.minimum = {-3000, -200, -3000};
        grid.maximum = {3000, 800, 3000};
        EXPECT_TRUE(grid.build());
    }
};

TEST(LineOfSight, WallsRegionsAndEdgesWithinReach) {
    const Arena arena;
    ASSERT_TRUE(arena.grid.trace_cells.ready(arena.grid.triangles.size()));
    struct Case {
        const char* name;
        Vec3 from, to;
        bool clear;
    };
    // The segment test reaches 2 past an edge (width 1, edge radius 1) where the line
    // crosses the edge's plane.
    const Case cases[] = {
        {"through the solid wall", {0, 200, 0}, {2000, 200, 0}, false},
        {"through the see-through region", {0, 200, 0}, {-2000, 200, 0}, true},
        {"through the wall of kind 3", {0, 200, 0}, {0, 200, 2000}, false},
        {"over the wall", {0, 500, 0}, {2000, 500, 0}, true},
        {"1.5 past the wall's side edge", {0, 200, 301.5f}, {2000, 200, 301.5f}, false},
        {"2.5 past the wall's side edge", {0, 200, 302.5f}, {2000, 200, 302.5f}, true},
        {"1.5 over the wall's top", {0, 401.5f, 0}, {2000, 401.5f, 0}, false},
        {"2.5 over the wall's top", {0, 402.5f, 0}, {2000, 402.5f, 0}, true},
        {"ending one short of the wall", {0, 200, 0}, {999, 200, 0}, true},
        {"from behind the wall toward it", {2000, 200, 0}, {1001, 200, 0}, true},
        {"from beyond the stage through the wall", {4000, 200, 0}, {0, 200, 0}, false},
        {"down through the floor", {500, 300, 500}, {500, -100, 500}, false},
        {"along the floor, 1 above it", {-2500, 1, -2000}, {2500, 1, -2000}, true},
    };
    for (const Case& c : cases) {
        const Sight_line line = line_between(c.from, c.to);
        EXPECT_EQ(fast(arena.grid, line), c.clear) << c.name;
        EXPECT_EQ(marched(arena.grid, line), c.clear) << c.name;
    }
}

// Random lines compared with the march: from anywhere around the stage's box to a point
// up to max_length away, some of them near the floor where most triangles are.
void compare_on(const Floor_grid& grid, uint32_t seed, int count, float max_length, int& clear, int& blocked) {
    std::mt19937 rng(seed);
    const Vec3 low = grid.minimum, high = grid.maximum;
    std::uniform_real_distribution<float> x(low.x - 300, high.x + 300), y(low.y - 300, high.y + 300),
        z(low.z - 300, high.z + 300), low_y(-50, 700), unit(-1, 1), length(0, max_length);
    for (int i = 0; i < count; ++i) {
        const Vec3 from{x(rng), i % 2 ? low_y(rng) : y(rng), z(rng)};
        Vec3 direction{unit(rng), unit(rng) * (i % 3 ? 0.3f : 1.0f), unit(rng)};
        const Vec3 to = from + vec3_normalize(direction) * length(rng);
        const Sight_line line = line_between(from, to);
        const bool answer = fast(grid, line);
        ASSERT_EQ(answer, marched(grid, line)) << "line " << i << " from " << from.x << " " << from.y << " "
                                                << from.z << " to " << to.x << " " << to.y << " " << to.z;
        ++(answer ? clear : blocked);
    }
}

class LineOfSightStarter : public data_test::Bin_folder_test {};

TEST_F(LineOfSightStarter, TheSearchAgreesWithTheMarchOnTheStarterStages) {
    player_test::on_starter_stages([](const Floor_grid& grid) {
        ASSERT_TRUE(grid.trace_cells.ready(grid.triangles.size()));
        int clear = 0, blocked = 0;
        compare_on(grid, 41, 12000, 3000.0f, clear, blocked);
        compare_on(grid, 43, 3000, 9000.0f, clear, blocked);
        // Both answers are well represented.
        EXPECT_GT(clear, 2000);
        EXPECT_GT(blocked, 2000);
    });
}

// A stage of small triangles of every kind (-1 to 3), a few with a corner that is not
// finite: small index cells, many hits, and triangles the index lists nowhere.
TEST(LineOfSight, TheSearchAgreesWithTheMarchAmongManySmallTriangles) {
    Floor_grid grid;
    grid.minimum = {-3000, -600, -3000};
    grid.maximum = {3000, 1400, 3000};
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> x(-2950, 2950), y(-550, 1350), z(-2950, 2950), off(-150, 150);
    std::uniform_int_distribution<int> kind(-1, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 5000; ++i) {
        const Vec3 c{x(rng), y(rng), z(rng)};
        const Vec3 a = c + Vec3{off(rng), off(rng), off(rng)};
        const Vec3 b = i % 500 == 7 ? Vec3{nan, c.y, c.z} : c + Vec3{off(rng), off(rng), off(rng)};
        grid.triangles.push_back(
            floor_triangle_make(a, b, c + Vec3{off(rng), off(rng), off(rng)}, static_cast<int8_t>(kind(rng))));
    }
    ASSERT_TRUE(grid.build());
    ASSERT_TRUE(grid.trace_cells.ready(grid.triangles.size()));
    ASSERT_LT(grid.trace_cells.cell, 400.0);
    int clear = 0, blocked = 0;
    compare_on(grid, 47, 6000, 2500.0f, clear, blocked);
    EXPECT_GT(clear, 600);
    EXPECT_GT(blocked, 600);
}

}  // namespace
