// A machine against small hand-built stages: the cage, wall push-out and bounce, kill
// zones, the grid's box, damaged stage triangles, and floor following. Every expected
// value is worked out by hand in the comments beside it.
#include "game/player/map_collision.h"

#include "game/player/player_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Every machine here: body radius 30, eye 70 above the feet, head 30 above the eye, so
// the cage is 100 high. It stands at O, a place where the sums below stay exact.
constexpr float RANGE = 30.0f, MID = 70.0f, HEAD = 30.0f;
constexpr Vec3 O{256.0f, 64.0f, 512.0f};

Vec3 at(float x, float y, float z) { return {O.x + x, O.y + y, O.z + z}; }

_FLOORTRIANGLE triangle(Vec3 a, Vec3 b, Vec3 c, int8_t kind) { return floor_triangle_make(a, b, c, kind); }

Floor_grid grid_of(std::vector<_FLOORTRIANGLE> triangles, Vec3 low = {-1000, -1000, -1000},
                   Vec3 high = {1000, 1000, 1000}) {
    Floor_grid grid;
    grid.triangles = std::move(triangles);
    grid.minimum = low;
    grid.maximum = high;
    EXPECT_TRUE(grid.build());
    return grid;
}

// An upright wall in the plane z = O.z + 25, facing -z (towards a machine at O), whose
// edge at x = O.x runs upright through the cage: to its right (x >= O.x) it reaches 400
// units, to its left nothing. Corners in this order give the normal (0, 0, -1):
// (0, 400, 0) x (400, 200, 0) = (0, 0, -160000).
_FLOORTRIANGLE wall_ahead(int8_t kind) { return triangle(at(0, -200, 25), at(0, 200, 25), at(400, 0, 25), kind); }

std::unique_ptr<_PLAYERDATA> machine(Vec3 position, Vec3 velocity, Vec3 direction, float speed) {
    auto p = std::make_unique<_PLAYERDATA>();
    p->voice.hit_range = RANGE;
    p->voice.mid_hight = MID;
    p->voice.hit_head = HEAD;
    p->position = p->prev_position = position;
    p->match.eye = position + Vec3{0.0f, MID, 0.0f};
    p->velocity = velocity;
    p->direction = direction;
    p->speed = speed;
    return p;
}

void expect_near(Vec3 got, Vec3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(MapCollisionCage, TrianglesAreTheCornersInTestOrder) {
    // The table as four columns of eight: n, n + 8, n + 16, n + 24.
    const int columns[8][4][3] = {
        {{0, 1, 2}, {1, 2, 7}, {0, 1, 12}, {1, 12, 7}},   {{0, 2, 3}, {2, 7, 8}, {0, 12, 13}, {12, 7, 15}},
        {{0, 3, 4}, {2, 3, 8}, {0, 13, 14}, {12, 13, 15}}, {{0, 4, 5}, {3, 8, 9}, {0, 14, 5}, {13, 15, 16}},
        {{6, 7, 8}, {3, 4, 9}, {6, 7, 15}, {13, 14, 16}},  {{6, 8, 9}, {4, 9, 10}, {6, 15, 16}, {14, 16, 17}},
        {{6, 9, 10}, {4, 5, 10}, {6, 16, 17}, {14, 5, 17}}, {{6, 10, 11}, {5, 10, 11}, {6, 17, 11}, {5, 17, 11}},
    };
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(CAGE_TRIANGLE_CORNERS[row + 8 * column][k], columns[row][column][k])
                    << "triangle " << row + 8 * column;
}

TEST(MapCollisionCage, PointsRingTheBodyFromItsYaw) {
    // Facing +x (yaw 90): the ring point at angle a lies at yaw 90 + a, i.e.
    // (30 sin(90 + a), 0, 30 cos(90 + a)) from the position; 30 sin 45 = 21.2132.
    Collision_cage cage;
    const Vec3 p{100.0f, 50.0f, -20.0f};
    collision_cage_make(cage, p, 90.0f, 30.0f, 100.0f);
    const Vec3 ring[18] = {
        {0, 0, 0},                                                          // 0: the position
        {0, 0, 30}, {21.2132f, 0, 21.2132f}, {30, 0, 0}, {21.2132f, 0, -21.2132f}, {0, 0, -30},  // 1..5: -90..90
        {0, 100, 0},                                                        // 6..11: 0..5 raised
        {0, 100, 30}, {21.2132f, 100, 21.2132f}, {30, 100, 0}, {21.2132f, 100, -21.2132f}, {0, 100, -30},
        {-21.2132f, 0, 21.2132f}, {-30, 0, 0}, {-21.2132f, 0, -21.2132f},   // 12..14: -135, -180, 135
        {-21.2132f, 100, 21.2132f}, {-30, 100, 0}, {-21.2132f, 100, -21.2132f},  // 15..17: raised
    };
    for (int i = 0; i < CAGE_POINTS; ++i) {
        SCOPED_TRACE(i);
        expect_near(cage.points[i], p + ring[i], 3e-4f);
    }
    // The last triangle is (5, 17, 11), corners in that order.
    expect_near(cage.corners[31][0], p + ring[5], 3e-4f);
    expect_near(cage.corners[31][1], p + ring[17], 3e-4f);
    expect_near(cage.corners[31][2], p + ring[11], 3e-4f);
    // Planes follow the corner order: (0, 1, 2) turns from +z to +x about +y, so its
    // normal is up: (0, 0, 30) x (21.2, 0, 21.2) = (0, 636, 0); d = -50. The top fan's
    // first triangle (6, 7, 8) is the same plane 100 higher.
    EXPECT_NEAR(cage.planes[0].b, 1.0f, 1e-6f);
    EXPECT_NEAR(cage.planes[0].d, -50.0f, 1e-4f);
    EXPECT_NEAR(cage.planes[4].b, 1.0f, 1e-6f);
    EXPECT_NEAR(cage.planes[4].d, -150.0f, 1e-4f);
}

TEST(MapCollision, WalkingIntoAnUprightWallPushesBackAndMirrors) {
    // Moving forward and down: velocity (0, -6, 8), speed 10, facing +z (yaw 0). The
    // wall's upright edge crosses the bottom fan at (0, 0, 25) from the position, the
    // first contact: depth 30 - 25 + 1 = 6, pushed 6 along (0, 0, -1). Every later
    // contact lies on the wall's plane, 31 or more from the moved position: no more push.
    // Bounce off m = (0, 0, -1): k = -2 (0.8 x -1) = 1.6, vz = (0.8 - 1.6) x 10 = -8;
    // vx stays 0 and vy -6; the direction is left as it was.
    Floor_grid grid = grid_of({wall_ahead(1)});
    auto p = machine(O, {0, -6, 8}, {0, -0.6f, 0.8f}, 10.0f);
    EXPECT_EQ(p->collide_with_map(grid), 1);
    expect_near(p->position, at(0, 0, -6));
    expect_near(p->velocity, {0, -6, -8});
    expect_near(p->direction, {0, -0.6f, 0.8f}, 0.0f);
    EXPECT_EQ(p->speed, 10.0f);
}

TEST(MapCollision, AThinWallHoldsAMachineAtEverySpeed) {
    // A wall of no thickness in the plane z = O.z + 200, facing -z: (400, 800, 0) x
    // (800, 0, 0) = (0, 0, -640000). A machine with the narrowest starter body (radius
    // 17.6) moves into it at speeds 1 to 60 a frame, straight on and slanting, from
    // starting points that put the frame's end at every phase against the wall. Frame
    // after frame (the previous position kept, the eye following the position as the
    // update sets it) its body never passes the wall, and it bounces back.
    const float wall_z = O.z + 200.0f;
    Floor_grid grid = grid_of({triangle(at(-400, -300, 200), at(0, 500, 200), at(400, -300, 200), 1)});
    constexpr float NARROW = 17.6f;
    for (const float yaw : {0.0f, 40.0f}) {
        const Vec3 heading{std::sin(yaw * 3.14159265f / 180.0f), 0.0f, std::cos(yaw * 3.14159265f / 180.0f)};
        for (int s = 1; s <= 60; ++s) {
            for (int phase = 0; phase < 4; ++phase) {
                const float speed = static_cast<float>(s);
                const float away = NARROW + 2.0f + speed * 3.0f + speed * static_cast<float>(phase) / 4.0f;
                auto p = machine(at(-100.0f * heading.x, 0, 200.0f - away), heading * speed, heading, speed);
                p->voice.hit_range = NARROW;
                float nearest = 1e9f;
                for (int frame = 0; frame < 8; ++frame) {
                    p->prev_position = p->position;
                    move_against_map(*p, grid);
                    p->match.eye = p->position + Vec3{0.0f, MID, 0.0f};
                    nearest = std::min(nearest, wall_z - p->position.z);
                }
                ASSERT_GT(nearest, 0.0f) << "through the wall at speed " << s << ", yaw " << yaw << ", phase " << phase;
                EXPECT_LT(p->velocity.z, 0.0f) << "bounced back at speed " << s << ", yaw " << yaw;
            }
        }
    }
}

TEST(MapCollision, AMoveWithinTheRadiusIsOneTestAsBefore) {
    // Within the body radius (here 30) the move is the frame's one test: the walk into
    // the wall of the test above pushes back 6 and mirrors exactly as collide_with_map
    // alone does after the position has been advanced.
    Floor_grid grid = grid_of({wall_ahead(1)});
    auto stepped = machine(at(0, 6, -8), {0, -6, 8}, {0, -0.6f, 0.8f}, 10.0f);
    auto plain = machine(at(0, 6, -8), {0, -6, 8}, {0, -0.6f, 0.8f}, 10.0f);
    EXPECT_EQ(move_against_map(*stepped, grid), 1);
    plain->position += plain->velocity;
    EXPECT_EQ(plain->collide_with_map(grid), 1);
    EXPECT_EQ(stepped->position, plain->position);
    EXPECT_EQ(stepped->velocity, plain->velocity);
    EXPECT_EQ(stepped->match.eye, plain->match.eye);
    expect_near(stepped->position, at(0, 0, -6));

    // A fast move that meets nothing ends exactly where one step puts it, its eye kept
    // for the frame to set.
    for (const float speed : {31.0f, 47.3f, 59.9f}) {
        const Vec3 v = Vec3{0.6f, -0.1f, -0.8f} * speed;   // away from the wall
        auto fast = machine(O, v, vec3_normalize(v), speed);
        EXPECT_EQ(move_against_map(*fast, grid), 0);
        EXPECT_EQ(fast->position, O + v);
        EXPECT_EQ(fast->velocity, v);
        EXPECT_EQ(fast->match.eye, (O + Vec3{0.0f, MID, 0.0f}));
    }
}

TEST(MapCollision, KillZoneEndsTheCallBeforeItsPush) {
    // Behind the wall of the test above, a wide kill-zone wall at z + 28, facing -z:
    // (200, 400, 0) x (400, 0, 0) = (0, 0, -160000). The first wall pushes 6 as before;
    // then the kill zone is touched: 3 at once, no push and no bounce for anything.
    const _FLOORTRIANGLE kill = triangle(at(-200, -200, 28), at(0, 200, 28), at(200, -200, 28), 3);
    struct Case {
        const char* name;
        std::vector<_FLOORTRIANGLE> walls;
        Vec3 position;
    } cases[] = {
        {"after a wall", {wall_ahead(1), kill}, at(0, 0, -6)},
        {"alone", {kill}, O},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floor_grid grid = grid_of(c.walls);
        auto p = machine(O, {0, 0, 10}, {0, 0, 1}, 10.0f);
        EXPECT_EQ(p->collide_with_map(grid), 3);
        expect_near(p->position, c.position);
        expect_near(p->velocity, {0, 0, 10}, 0.0f);
    }
}

TEST(MapCollision, StandingMachineTestsTheWholeCage) {
    // A ceiling kill zone 90 above the feet, only behind the machine (z from -40 to -10,
    // where the front half of the cage never reaches), facing down: (40, 0, 0) x
    // (20, 0, 30) = (0, -1200, 0). Only the rear triangles can touch it. The upright wall
    // of the tests above stands in front, flag 2, the body reaching 5 into it.
    const _FLOORTRIANGLE ceiling_behind = triangle(at(-20, 90, -40), at(20, 90, -40), at(0, 90, -10), 3);
    struct Case {
        const char* name;
        Vec3 direction;
        std::vector<_FLOORTRIANGLE> walls;
        int result;
        Vec3 position;
    } cases[] = {
        // Not moving into the upright wall, but reaching into it: put back out of it as
        // a walk into it would be (yaw 0: the edge from the position to the ring point
        // ahead crosses the wall at (0, 0, 25), pushed 30 - 25 + 1 = 6), with no bounce.
        {"still, upright wall", {0, 0, 0}, {wall_ahead(2)}, 2, at(0, 0, -6)},
        {"rising, upright wall", {0, 1, 0}, {wall_ahead(2)}, 2, at(0, 0, -6)},
        // Rising into the ceiling: all 32 triangles are tried, the rear ones touch it.
        {"rising, ceiling behind", {0, 1, 0}, {ceiling_behind}, 3, O},
        // z 0.00004 rounds to 0: still standing.
        {"nearly standing", {0, 1, 0.00004f}, {ceiling_behind}, 3, O},
        // z 0.001 does not: the front 16 only, which never reach behind.
        {"creeping forward", {0, 1, 0.001f}, {ceiling_behind}, 0, O},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floor_grid grid = grid_of(c.walls);
        auto p = machine(O, c.direction * 5.0f, c.direction, 5.0f);
        EXPECT_EQ(p->collide_with_map(grid), c.result);
        expect_near(p->position, c.position);
        expect_near(p->velocity, c.direction * 5.0f, 0.0f);
    }
}

// A wide upright wall in the plane z = O.z + 25 facing -z, as the thin wall above:
// (400, 800, 0) x (800, 0, 0) = (0, 0, -640000).
_FLOORTRIANGLE wide_wall_ahead() { return triangle(at(-400, -300, 25), at(0, 500, 25), at(400, -300, 25), 1); }

TEST(MapCollision, AnUprightWallHoldsTheBodyOnTheSideItCameFrom) {
    // The move ends at `to` from `from`; the wall holds the body (radius 30) on the side
    // where `from` lies, whichever way it moves, at least a radius from the wall's plane
    // (and at most the radius and the push's one unit spare). The velocity bounces only
    // when it carries the body into the wall from its side.
    struct Case {
        const char* name;
        Vec3 from, to, direction;
        bool in_front;   // the side it must end on
        bool bounced;
    } cases[] = {
        {"standing, reaching 5 into it", at(0, 0, 0), at(0, 0, 0), {0, 0, 0}, true, false},
        {"sliding along it, reaching 5 into it", at(-10, 0, 0), at(0, 0, 0), {1, 0, 0}, true, false},
        {"moving away, still reaching into it", at(0, 0, 3), at(0, 0, 0), {0, 0, -1}, true, false},
        // From 15 in front, 20 forward: the middle 5 behind the plane, every triangle of
        // the cage's leading half beyond it, so none meets the wall. Put back in front.
        {"carried through by a long step", at(0, 0, 10), at(0, 0, 30), {0, 0, 1}, true, true},
        {"shoved through sideways", at(-10, 0, 12), at(10, 0, 32), {0.7071068f, 0, 0.7071068f}, true, true},
        // Behind the wall (outside a border wall), coming back at it: kept behind.
        {"behind it, coming back at it", at(0, 0, 40), at(0, 0, 35), {0, 0, -1}, false, true},
        {"behind it, standing", at(0, 0, 35), at(0, 0, 35), {0, 0, 0}, false, false},
        {"behind it, carried through", at(0, 0, 35), at(0, 0, 15), {0, 0, -1}, false, true},
    };
    const float plane_z = O.z + 25.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floor_grid grid = grid_of({wide_wall_ahead()});
        const Vec3 velocity = c.direction * 10.0f;
        auto p = machine(c.to, velocity, c.direction, 10.0f);
        p->prev_position = c.from;
        EXPECT_EQ(p->collide_with_map(grid), 1);
        const float clear = c.in_front ? plane_z - p->position.z : p->position.z - plane_z;
        EXPECT_GE(clear, RANGE - 1e-3f);
        EXPECT_LE(clear, RANGE + 1.0f + 1e-3f);
        EXPECT_EQ(p->position.x, c.to.x);
        EXPECT_EQ(p->position.y, c.to.y);
        if (c.bounced) {
            EXPECT_EQ(p->velocity.x, velocity.x);
            EXPECT_NEAR(p->velocity.z, -velocity.z, 1e-4f);
        } else {
            EXPECT_EQ(p->velocity, velocity);
        }
    }
}

TEST(MapCollision, AWallBelowTheFeetHoldsNothing) {
    // A block's side in the plane z = O.z - 1, facing -z, its top edge at the feet (the
    // rim of a pillar's top): corners (-400, 0), (400, 0), (0, -300) in x and y give
    // (800, 0, 0) x (400, -300, 0) = (0, 0, -240000). The machine stands on the block's
    // top 1 behind the rim, the foot of its cage's leading half (out to the ring points
    // at 90 degrees either side) within the triangle test's reach of the top edge.
    // Moving away from the rim (+z), towards it (-z), along it (each a little slanted)
    // or standing, the wall neither pushes it (over the rim) nor bounces it.
    const _FLOORTRIANGLE rim = triangle(at(-400, 0, -1), at(400, 0, -1), at(0, -300, -1), 1);
    ASSERT_LT(rim.plane.c, 0.0f);
    for (const Vec3 direction : {vec3_normalize({0.2f, 0, 1}), vec3_normalize({0.2f, 0, -1}),
                                 vec3_normalize({1, 0, 0.1f}), Vec3{}}) {
        SCOPED_TRACE(direction.z);
        Floor_grid grid = grid_of({rim});
        auto p = machine(O, direction * 4.0f, direction, 4.0f);
        EXPECT_EQ(p->collide_with_map(grid), 0);
        EXPECT_EQ(p->position, O);
        EXPECT_EQ(p->velocity, direction * 4.0f);
    }
}

TEST(MapCollision, ASlopeLiftsOnlyABodyOverIt) {
    // A flat blocking block top 3 above the feet, facing up: corners (e, 400),
    // (e, -400), (-400, 0) in x and z, its edge at x = e. A machine falling (direction
    // straight down, speed 3) 3 below that top: over the block (e = 10, beyond the
    // position) it is lifted onto it; beside it, 1.7 from its edge (e = -31.7, reached
    // by the cage's ring only within the test's 2-unit reach), it falls on untouched.
    struct Case {
        const char* name;
        float edge;
        float y;
        int result;
    } cases[] = {
        {"over the block", 10.0f, 3.0f, 1},
        {"beside its edge", -31.7f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _FLOORTRIANGLE top = triangle(at(c.edge, 3, 400), at(c.edge, 3, -400), at(-400, 3, 0), 1);
        ASSERT_GT(top.plane.b, 0.0f);
        Floor_grid grid = grid_of({top});
        auto p = machine(O, {0, -3, 0}, {0, -1, 0}, 3.0f);
        EXPECT_EQ(p->collide_with_map(grid), c.result);
        EXPECT_NEAR(p->position.y, O.y + c.y, 1e-4f);
        EXPECT_EQ(p->position.x, O.x);
        EXPECT_EQ(p->position.z, O.z);
    }
}

TEST(MapCollision, TwoWallsPushOnceEachAndBounceOffTheirAverage) {
    // Moving diagonally (yaw 45) into a corner. Cage ring at yaw 45: point 2 = (0, 30),
    // point 3 = (21.2, 21.2), point 4 = (30, 0), point 5 = (21.2, -21.2) (x, z from O).
    // Wall A (flag 1): the wall ahead at z + 25 (x >= 0), normal (0, 0, -1). Its upright
    // edge meets triangle 0 at (0, 0, 25): pushed 6, to z - 6.
    // Wall B (flag 2): the plane x + 25 for z <= -6, normal (-1, 0, 0):
    // (0, 400, 0) x (0, 200, -400) = (-160000, 0, 0). Its upright edge at z - 6 meets
    // triangle 3 (0 4 5) at (25, 0, -6), 25 from the moved position: pushed 6, to x - 6.
    // Every cage triangle in touch records its wall's normal. Wall A touches triangles
    // 0, 1 (bottom fan), 4, 5 (top fan), 10 and 11 (the band between points 2 and 3);
    // the band between 1 and 2 stays more than 4 units left of its edge. Wall B touches
    // 3, 7, 14 and 15 (the region z <= -6 beyond x 25 lies only between points 4 and 5).
    // Sum (-4, 0, -6) / sqrt 52 = (-0.5547, 0, -0.8321) after rounding.
    // d = (0.70710677, 0, 0.70710677): k = -2 d . m = 1.9612313;
    // vx = (0.70710677 - 1.9612313 x 0.5547) x 10 = -3.8078826,
    // vz = (0.70710677 - 1.9612313 x 0.8321) x 10 = -9.2483383.
    const _FLOORTRIANGLE wall_b = triangle(at(25, -200, -6), at(25, 200, -6), at(25, 0, -406), 2);
    Floor_grid grid = grid_of({wall_ahead(1), wall_b});
    const float h = 0.70710677f;
    auto p = machine(O, {h * 10.0f, 0, h * 10.0f}, {h, 0, h}, 10.0f);
    EXPECT_EQ(p->collide_with_map(grid), 2);  // the last wall touched
    expect_near(p->position, at(-6, 0, -6));
    expect_near(p->velocity, {-3.8078826f, 0.0f, -9.2483383f});
    expect_near(p->direction, {h, 0, h}, 0.0f);
}

TEST(MapCollision, CeilingBouncesTheWholeDirection) {
    // Rising straight up (speed 8) under a ceiling 90 above the feet that covers the
    // whole cage, facing down. The head (eye 70 + 30) is 10 above it: pushed down, x and
    // z untouched. Every recorded normal is (0, -1, 0), so the whole direction bounces:
    // (0, 1, 0) -> (0, -1, 0), velocity (0, -8, 0).
    Floor_grid grid = grid_of({triangle(at(-200, 90, -200), at(200, 90, -200), at(0, 90, 300), 1)});
    auto p = machine(O, {0, 8, 0}, {0, 1, 0}, 8.0f);
    EXPECT_EQ(p->collide_with_map(grid), 1);
    EXPECT_EQ(p->position.x, O.x);
    EXPECT_EQ(p->position.z, O.z);
    EXPECT_LE(p->position.y, O.y - 10.0f + 1e-4f);
    expect_near(p->direction, {0, -1, 0});
    expect_near(p->velocity, {0, -8, 0});
}

// A grid of a single cell, 0..399 on every axis, so that any point outside it lies
// outside the cell array; a kill zone in it would answer 3 if anything were tested.
Floor_grid one_cell_grid() {
    return grid_of({triangle({0, 0, 60}, {0, 300, 60}, {300, 0, 60}, 3)}, {0, 0, 0}, {399, 399, 399});
}

TEST(MapCollision, EyeBelowTheGridIsLiftedAndNothingElse) {
    // Feet at y -500, eye at -430: cell row -1, outside the grid. Lifted to y 0 (the
    // grid's minimum) with vy 0; x, z, vx, vz, the direction and the kill zone untouched.
    Floor_grid grid = one_cell_grid();
    auto p = machine({100, -500, 200}, {3, -9, 4}, {0.3f, -0.9f, 0.4f}, 10.0f);
    EXPECT_EQ(p->collide_with_map(grid), 0);
    expect_near(p->position, {100, 0, 200}, 0.0f);
    expect_near(p->velocity, {3, 0, 4}, 0.0f);
    expect_near(p->direction, {0.3f, -0.9f, 0.4f}, 0.0f);
    expect_near(p->prev_position, {100, -500, 200}, 0.0f);
}

TEST(MapCollision, OutsideTheGridComesBackOnEveryAxisAtOnce) {
    // One call mends every axis found outside the box (0..399), and the motion that
    // carries the machine out along a mended axis stops; motion back in, or along an axis
    // within the box, is kept. Not a number counts as below the box, infinity as above.
    struct Case {
        const char* name;
        Vec3 start, velocity;
        Vec3 after, velocity_after;
    } cases[] = {
        {"x, y and z at once", {-50, -500, 1000}, {1, 7, 2}, {0, 0, 399}, {1, 0, 0}},
        {"sliding out beside the box", {200, 100, 450}, {-3, -2, 15}, {200, 100, 399}, {-3, -2, 0}},
        {"falling out below a corner", {-20, -300, -30}, {-4, -9, 5}, {0, 0, 0}, {0, 0, 5}},
        {"not a number", {NaN, NaN, NaN}, {NaN, NaN, NaN}, {0, 0, 0}, {0, 0, 0}},
        {"infinite", {INF, -INF, INF}, {INF, -INF, -INF}, {399, 0, 399}, {0, 0, -INF}},
    };
    Floor_grid grid = one_cell_grid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = machine(c.start, c.velocity, {0, 1, 0}, 7.0f);
        EXPECT_EQ(p->collide_with_map(grid), 0);
        EXPECT_EQ(p->position, c.after);
        EXPECT_EQ(p->velocity, c.velocity_after);
        EXPECT_TRUE(grid.contains(p->position));
    }
}

TEST(MapCollision, OutsideTheBoxOnOneAxisComesBackThoughItsCellIndexIsValid) {
    // A grid of 3 x 1 x 3 cells from (-600, -200, -600) to (600, 200, 600): x 700 is past
    // the box, but its column 3 carries into the next row, a valid cell. It is brought
    // back on x all the same.
    Floor_grid grid = grid_of({triangle({-600, 0, -600}, {-600, 0, 600}, {600, 0, 600}, 0)}, {-600, -200, -600},
                              {600, 200, 600});
    ASSERT_GE(grid.cell_index(700, 10, -500), 0) << "the fixture must carry into a valid cell";
    auto p = machine({700, 0, -500}, {5, 0, 0}, {1, 0, 0}, 10.0f);
    EXPECT_EQ(p->collide_with_map(grid), 0);
    EXPECT_EQ(p->position.x, 600.0f);
}

TEST(MapCollision, NoStageLeavesTheMachineAlone) {
    // A grid that was never built (or whose bounds were refused) has no box to bring a
    // machine back into.
    Floor_grid grid;
    auto p = machine({5000, -5000, 5000}, {1, 2, 3}, {0, 0, 1}, 3.0f);
    EXPECT_EQ(p->collide_with_map(grid), 0);
    expect_near(p->position, {5000, -5000, 5000}, 0.0f);
    expect_near(p->velocity, {1, 2, 3}, 0.0f);
}

TEST(MapCollision, DamagedWallsNeverPush) {
    // Where the wall of the first test stands, walls that cannot say which way to push.
    // The machine moves along (0.6, 0, 0.8), so a normal with x -infinity would meet it.
    _FLOORTRIANGLE infinite_normal = wall_ahead(1);
    infinite_normal.plane.a = -INF;
    struct Case {
        const char* name;
        _FLOORTRIANGLE wall;
    } cases[] = {
        // Corners in a line: normal (0, 0, 0).
        {"no area", triangle(at(0, -200, 25), at(0, 200, 25), at(0, 0, 25), 1)},
        // Corners so far out that the cross product overflows: normal (0, 0, NaN).
        {"overflowing", triangle(at(0, -1.5e19f, 25), at(0, 1.5e19f, 25), at(1.5e19f, 0, 25), 1)},
        {"infinite normal", infinite_normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floor_grid grid = grid_of({c.wall});
        auto p = machine(O, {6, 0, 8}, {0.6f, 0, 0.8f}, 10.0f);
        const int32_t cell = grid.cell_index(p->match.eye.x, p->match.eye.y, p->match.eye.z);
        ASSERT_GE(cell, 0);
        ASSERT_EQ(grid.cells[static_cast<size_t>(cell)], std::vector<int32_t>{0});  // the wall is a candidate
        EXPECT_EQ(p->collide_with_map(grid), 0);
        expect_near(p->position, O, 0.0f);
        expect_near(p->velocity, {6, 0, 8}, 0.0f);
    }
}

TEST(MapFollowFloor, PutsTheMachineOnTheFloor) {
    // A floor rising to +x: corners (-100, 0, -100), (0, 50, 100), (100, 100, -100), so
    // its height is 50 + x / 2 (60 at x 20, 30 at x -40).
    Floor_grid grid = grid_of({triangle({-100, 0, -100}, {0, 50, 100}, {100, 100, -100}, 0)});
    struct Case {
        const char* name;
        uint8_t grounded;
        int32_t cached;
        Vec3 start;
        Vec3 position;
        uint8_t grounded_after;
        int32_t cached_after;
    } cases[] = {
        {"landing from just below", 0, -1, {20, 55, 0}, {20, 60, 0}, 1, 0},
        {"in the air above", 0, -1, {20, 80, 0}, {20, 80, 0}, 0, 0},
        {"walking down the slope", 1, 0, {-40, 33, 10}, {-40, 30, 10}, 1, 0},
        {"walking off its edge", 1, 0, {300, 40, 0}, {300, 40, 0}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = machine(c.start, {0, -1, 0}, {0, -1, 0}, 1.0f);
        p->grounded = c.grounded;
        p->floor_cache[0] = c.cached;
        p->follow_floor(grid);
        expect_near(p->position, c.position, 1e-3f);
        EXPECT_EQ(p->grounded, c.grounded_after);
        EXPECT_EQ(p->floor_cache[0], c.cached_after);
    }
}

}  // namespace
