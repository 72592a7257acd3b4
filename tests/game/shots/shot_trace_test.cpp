// The map trace: the stage's own cases worked out by hand, then the grid walk against
// the exhaustive reference on a stage of many small triangles.
#include "game/shots/shot_trace.h"
#include "tests/game/shots/shot_fixture.h"

#include "data/math/angles.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using shot_test::World;

struct Trace_case {
    const char* name;
    Vec3 position, velocity;
    int bounce;
    int result;
    Vec3 contact;        // position after the trace
    Vec3 normal;
};

// Walls: flag 0 at z 1000 facing -z, flag 1 at x 1000 facing -x, flag 2 at x -1000
// facing +x; the floor (flag 0) at y 0 facing up; the grid ends at +-2000.
const Trace_case CASES[] = {
    {"short of the wall", {0, 500, 900}, {0, 0, 200}, 0, 0, {0, 500, 900}, {}},
    {"flag 0 stops", {0, 500, 1100}, {0, 0, 400}, 0, 1, {0, 500, 1000}, {0, 0, -1}},
    {"flag 0 with bounce passes", {0, 500, 1100}, {0, 0, 400}, 1, 0, {0, 500, 1100}, {}},
    {"flag 1 stops", {1100, 500, 0}, {400, 0, 0}, 0, 2, {1000, 500, 0}, {-1, 0, 0}},
    {"flag 1 reflects", {1100, 500, 0}, {400, 0, 0}, 1, 2, {1000, 500, 0}, {-1, 0, 0}},
    {"flag 2 never stops", {-1100, 500, 0}, {-400, 0, 0}, 0, 0, {-1100, 500, 0}, {}},
    {"flag 2 with bounce", {-1100, 500, 0}, {-400, 0, 0}, 1, 0, {-1100, 500, 0}, {}},
    {"back face ignored", {0, 500, 900}, {0, 0, -400}, 0, 0, {0, 500, 900}, {}},
    {"floor", {0, -50, 0}, {0, -100, 0}, 0, 1, {0, 0, 0}, {0, 1, 0}},
    {"path leaving the grid", {0, 500, 2500}, {0, 0, 2000}, 0, 1, {0, 500, 1000}, {0, 0, -1}},
    {"5000-unit beam from outside", {0, 500, 2000}, {0, 0, 5000}, 0, 1, {0, 500, 1000}, {0, 0, -1}},
    {"wholly outside", {0, 500, 5000}, {0, 0, 400}, 0, 0, {0, 500, 5000}, {}},
    {"nearest of two (floor before wall)", {0, -100, 1200}, {0, -400, 1600}, 0, 1, {0, 0, 800}, {0, 1, 0}},
    {"no movement", {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0}, {}},
};

TEST(ShotTrace, StageCases) {
    for (const Trace_case& c : CASES) {
        World world;
        _PLSHOT* shot = world.spawn(1, c.position, c.velocity);
        Vec3 normal;
        const int result = shot->trace_map(&world.grid, normal, c.bounce);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_NEAR(shot->position.x, c.contact.x, 1e-3f) << c.name;
        EXPECT_NEAR(shot->position.y, c.contact.y, 1e-3f) << c.name;
        EXPECT_NEAR(shot->position.z, c.contact.z, 1e-3f) << c.name;
        if (result != 0) {
            EXPECT_NEAR(normal.x, c.normal.x, 1e-6f) << c.name;
            EXPECT_NEAR(normal.y, c.normal.y, 1e-6f) << c.name;
            EXPECT_NEAR(normal.z, c.normal.z, 1e-6f) << c.name;
        }
    }
}

TEST(ShotTrace, BounceReflectsDirectionAnglesAndVelocity) {
    World world;
    _PLSHOT* shot = world.spawn(1, {1100, 500, 0}, {400, 0, 0});
    Vec3 normal;
    ASSERT_EQ(shot->trace_map(&world.grid, normal, 1), 2);
    EXPECT_NEAR(shot->direction.x, -1.0f, 1e-6f);
    EXPECT_NEAR(shot->velocity.x, -400.0f, 1e-3f);
    EXPECT_NEAR(shot->velocity.z, 0.0f, 1e-3f);
    EXPECT_EQ(shot->yaw, -90.0f);
    EXPECT_EQ(shot->pitch, 0.0f);
}

TEST(ShotTrace, NoGridNoHit) {
    World world;
    _PLSHOT* shot = world.spawn(1, {0, 500, 1100}, {0, 0, 400});
    Vec3 normal;
    EXPECT_EQ(shot->trace_map(nullptr, normal, 0), 0);
    Floor_grid empty;
    EXPECT_EQ(map_trace(empty, {0, 0, 0}, {0, 0, 100}, 0, {0, 0, 1}, 0).result, 0);
}

// A stage of small triangles of every flag and facing, in cells of 400 units, for the
// comparison of the grid walk with the reference.
Floor_grid scattered_stage(uint32_t seed, int count) {
    Floor_grid grid;
    grid.minimum = {-4000, -800, -4000};
    grid.maximum = {4000, 1600, 4000};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-3950, 3950), y(-750, 1550), z(-3950, 3950), off(-60, 60);
    std::uniform_int_distribution<int> flag(-1, 2);
    for (int i = 0; i < count; ++i) {
        const Vec3 c{x(rng), y(rng), z(rng)};
        grid.triangles.push_back(floor_triangle_make(c + Vec3{off(rng), off(rng), off(rng)},
                                                     c + Vec3{off(rng), off(rng), off(rng)},
                                                     c + Vec3{off(rng), off(rng), off(rng)},
                                                     static_cast<int8_t>(flag(rng))));
    }
    grid.build();
    return grid;
}

bool same_hit(const Map_trace_hit& a, const Map_trace_hit& b) {
    return a.result == b.result && a.triangle == b.triangle && a.contact == b.contact && a.distance == b.distance;
}

// Random segments against the reference, walked through the shots' own index and,
// with that index dropped, through the floor grid's cells.
TEST(ShotTrace, GridWalkAgreesWithEveryTriangle) {
    const Floor_grid indexed = scattered_stage(17, 4000);
    ASSERT_TRUE(indexed.trace_cells.ready(indexed.triangles.size()));
    Floor_grid cells_only = indexed;
    cells_only.trace_cells.clear();
    for (const Floor_grid* grid : {&indexed, static_cast<const Floor_grid*>(&cells_only)}) {
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> x(-5000, 5000), y(-1200, 2000), z(-5000, 5000), unit(-1, 1);
        // Lengths from a crawl to a 5000-unit beam; widths from none to a wave's 300 and
        // a width past the cells' listing margin.
        const float lengths[] = {3, 40, 150, 400, 900, 2500, 5000};
        const float widths[] = {0, 4, 30, 300, 700};
        int hits = 0, compared = 0;
        for (int i = 0; i < 6000; ++i) {
            const Vec3 start{x(rng), y(rng), z(rng)};
            const Vec3 dir = shot_normalise({unit(rng), unit(rng) * 0.5f, unit(rng)}, {0, 0, 1});
            const Vec3 end = start + dir * lengths[i % 7];
            const float width = widths[(i / 7) % 5];
            const int bounce = (i / 35) % 2;
            const Map_trace_hit fast = map_trace(*grid, start, end, width, dir, bounce);
            const Map_trace_hit slow = map_trace_exhaustive(grid->triangles, start, end, width, dir, bounce);
            ASSERT_TRUE(same_hit(fast, slow)) << (grid == &indexed ? "index" : "cells") << " segment " << i
                                              << ": grid " << fast.triangle << " reference " << slow.triangle;
            hits += slow.result != 0;
            ++compared;
        }
        EXPECT_GT(hits, 200);  // the comparison covers many hits, not only misses
        EXPECT_EQ(compared, 6000);
    }
}

// A shot passing beside a wall's edge touches it when the gap is within its width plus
// the edge's radius of 1. The wall (flag 0, facing -z) is x 0..100, y 0..100 in the
// plane z 0, in an index of 100-unit cells reaching 16 past it, and the stage bounds
// end at the wall: the passes below it run outside both grids, at widths that walk the
// index cell by cell, with one or two cells either side, and the floor grid's cells.
TEST(ShotTrace, ShotsGrazingAnEdgeFromBeyondTheGrids) {
    Floor_grid grid;
    grid.minimum = {0, 0, -100};
    grid.maximum = {100, 100, 100};
    shot_test::add_quad(grid, {0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, 0, {0, 0, -1});
    ASSERT_TRUE(grid.build());
    ASSERT_EQ(grid.trace_cells.cell, 100.0);
    const float widths[] = {0, 4, 13.5f, 14.5f, 16, 60, 115.5f, 116.5f, 215.5f, 216.5f, 300, 700};
    for (const float w : widths) {
        for (const float gap : {w + 0.5f, w + 1.5f}) {
            // Along +z below the bottom edge, and along +z past the right edge (x 100).
            const Vec3 starts[] = {{50, -gap, -200}, {100 + gap, 50, -200}};
            for (const Vec3 start : starts) {
                const Vec3 end = start + Vec3{0, 0, 400};
                const Map_trace_hit hit = map_trace(grid, start, end, w, {0, 0, 1}, 0);
                const bool touches = gap < w + 1.0f;
                EXPECT_EQ(hit.result, touches ? 1 : 0) << "width " << w << " gap " << gap;
                if (touches) {
                    EXPECT_FLOAT_EQ(hit.distance, 200.0f) << "width " << w;
                }
                EXPECT_TRUE(same_hit(hit, map_trace_exhaustive(grid.triangles, start, end, w, {0, 0, 1}, 0)))
                    << "width " << w << " gap " << gap;
            }
        }
    }
}

TEST(ShotTrace, DiagonalPathFindsAWallCellsAwayFromItsStart) {
    // One small wall, seven cells along x and one along z from where the path starts;
    // the path also leaves the grid past it.
    Floor_grid grid;
    grid.minimum = {0, -400, 0};
    grid.maximum = {4000, 400, 4000};
    shot_test::add_quad(grid, {3990, -10, 1590}, {3990, -10, 1610}, {3990, 10, 1610}, {3990, 10, 1590}, 0,
                        {-1, 0, 0});
    grid.build();
    const Vec3 start{1000, 0, 1200}, end{4800, 0, 1708.3612f};
    const Vec3 dir = shot_normalise(end - start, {});
    const Map_trace_hit hit = map_trace(grid, start, end, 0.0f, dir, 0);
    EXPECT_EQ(hit.result, 1);
    EXPECT_NEAR(hit.contact.x, 3990.0f, 1e-2f);
    EXPECT_TRUE(same_hit(hit, map_trace_exhaustive(grid.triangles, start, end, 0.0f, dir, 0)));
}

}  // namespace
