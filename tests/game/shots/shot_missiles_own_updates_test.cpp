// The trail missiles with flights of their own: the returning blade, the bouncing shot,
// the beam, the launch-spin-dash missile, the cluster and mortar splits byte for byte,
// the sight-line missile and the flame ring.
#include "tests/game/shots/missile_test_util.h"

#include "game/shots/shot_missiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using missile_test::count_models;
using missile_test::reversed_angles;
using missile_test::strips;
using missile_test::wall_burst;
using shot_test::expected_request;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::World;

constexpr int32_t NOBODY = 99;

void expect_near(Vec3 actual, Vec3 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// ---- kind 19, the returning blade ----

// Out along -z at 100 a frame for 26 frames, then back at the owner's eye 50 units
// behind the launch point: its steps land 50 units either side of the eye, never
// within 30, and the blade is caught on the frame its path crosses the eye.
TEST(MissilesWithOwnUpdates, BladeAtSpeed100IsCaughtCrossingItsOwner) {
    World world;
    world.owner.match.eye = {0, 500, -50};
    _PLSHOT* shot = world.spawn(19, {0, 500, 0}, {0, 0, -100}, 0, 180.0f);
    EXPECT_EQ(run_to_end(*shot, world.args()), 52u);  // 26 out, 26 back
    EXPECT_TRUE(world.take_requests().empty());      // caught: no burst
}

// Outward the blade passes its owner and flies on; back, it is caught at the start of
// the frame that finds it within 30 units.
TEST(MissilesWithOwnUpdates, BladeIsCaughtOnlyOnItsWayBack) {
    World world;
    world.owner.match.eye = {0, 500, 0};
    _PLSHOT* shot = world.spawn(19, {0, 500, -100}, {0, 0, 10});
    for (int n = 1; n <= 26; ++n) ASSERT_FALSE(shot->update(world.args())) << n;  // through the eye at 10
    EXPECT_EQ(shot->state, 1);
    EXPECT_EQ(shot->position.z, 160.0f);
    // Back at 10 a frame: 20 units away after update 40, caught on update 41.
    EXPECT_EQ(run_to_end(*shot, world.args()), 15u);
}

struct Blade_touch {
    int32_t hit_by;
    bool ends;
};

TEST(MissilesWithOwnUpdates, BladeEndsByABlastOnly) {
    for (const Blade_touch& c : {Blade_touch{8, true}, Blade_touch{2, false}, Blade_touch{16, false},
                                 Blade_touch{1, false}, Blade_touch{9, false}}) {
        World world;
        _PLSHOT* shot = world.spawn(19, {0, 500, 0}, {0, 0, 10}, 0, 0, 0, 2.0f);
        ASSERT_FALSE(shot->update(world.args()));
        shot->hit.hit_by = c.hit_by;
        EXPECT_EQ(shot->update(world.args()), c.ends) << c.hit_by;
        const auto requests = world.take_requests();
        if (!c.ends) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // No wall gave a normal: the burst faces back along the flight.
        float pitch, yaw;
        reversed_angles({0, 0, 1}, pitch, yaw);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(same_bytes(requests[0], expected_request(111, 1, 1, {0, 500, 10}, {}, 0, 0, pitch, yaw, 2.0f,
                                                             1.0f, 23)));
    }
}

TEST(MissilesWithOwnUpdates, BladeEndsAtAWallWithTheNormalsAngles) {
    World world;
    _PLSHOT* shot = world.spawn(19, {0, 500, 985}, {0, 0, 10});
    ASSERT_FALSE(shot->update(world.args()));  // 985 to 995
    ASSERT_FALSE(shot->update(world.args()));  // 995 to 1005
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(same_bytes(requests[0], wall_burst(world, 2, 111, {0, 500, 1000}, 1.0f, 23)));
}

// A blade with no owner to return to ends when it turns back; one with no speed never
// gets back and ends after BLADE_RETURN_LIMIT frames of trying.
TEST(MissilesWithOwnUpdates, BladeWithNowhereToGoEnds) {
    World world;
    _PLSHOT* orphan = world.spawn(19, {0, 500, 0}, {0, 0, 10}, 0, 0, 255);
    EXPECT_EQ(run_to_end(*orphan, world.args()), 27u);
    _PLSHOT* still = world.spawn(19, {0, 500, 0}, {});
    EXPECT_EQ(run_to_end(*still, world.args()), 26u + BLADE_RETURN_LIMIT + 1);
}

// One ribbon of half-width size x 50 with both vertices of pair i at (0.975, 0.44 + 0.54 i
// / (n - 1)), and the blade spun by 15 degrees an age.
TEST(MissilesWithOwnUpdates, BladeLooks) {
    World world;
    _PLSHOT* shot = world.spawn(19, {0, 500, 0}, {0, 0, 10});
    for (int i = 0; i < 3; ++i) {
        world.effects.clear();
        ASSERT_FALSE(shot->update(world.args()));
    }
    const auto ribbons = strips(world.effects);
    ASSERT_EQ(ribbons.size(), 1u);
    EXPECT_EQ(ribbons[0]->flags, 0x3002u);
    EXPECT_EQ(ribbons[0]->model_index, 8);
    ASSERT_EQ(ribbons[0]->strip_count, 6);
    const float v[] = {0.44f, 0.71f, 0.98f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(ribbons[0]->strip[i].uv[0], 0.975f);
        EXPECT_NEAR(ribbons[0]->strip[i].uv[1], v[i / 2], 1e-6f);
    }
    EXPECT_NEAR(ribbons[0]->strip[0].position[0], 50.0f, 1e-4f);
    EXPECT_NEAR(ribbons[0]->strip[1].position[0], -50.0f, 1e-4f);
    EXPECT_EQ(count_models(world.effects, 30, 0u), 1);
}

// ---- kind 38, the bouncing shot ----

TEST(MissilesWithOwnUpdates, BouncerSlowsToFifteen) {
    World world;
    _PLSHOT* shot = world.spawn(38, {0, 500, 0}, {0, 0, 30});
    shot->target_id = NOBODY;
    for (float speed : {28.0f, 26.0f, 24.0f, 22.0f, 20.0f, 18.0f, 16.0f, 14.0f, 15.0f, 15.0f, 15.0f}) {
        ASSERT_FALSE(shot->update(world.args()));
        EXPECT_EQ(shot->speed, speed);
    }
}

// On a slanted course, where the speed a move leaves rounds a hair off 15, the shot
// slows the same way and then keeps 15 every frame.
TEST(MissilesWithOwnUpdates, BouncerOnASlantedCourseKeepsFifteen) {
    for (const Vec3 course : {Vec3{0.6f, 0, 0.8f}, Vec3{-0.48f, 0.36f, 0.8f}, Vec3{0.7071068f, 0, 0.7071068f}}) {
        SCOPED_TRACE(course.x);
        World world;
        _PLSHOT* shot = world.spawn(38, {0, 500, 0}, course * 19.0f);
        shot->target_id = NOBODY;
        for (const float speed : {17.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f}) {
            ASSERT_FALSE(shot->update(world.args()));
            EXPECT_NEAR(shot->speed, speed, 1e-3f);
            EXPECT_NEAR(vec3_length(shot->position - shot->prev_position), speed, 1e-3f);
        }
    }
}

// At 15 a frame from z 900 it crosses the wall in its 7th move; the 8th update bounces
// it back, and for six frames it traces nothing.
TEST(MissilesWithOwnUpdates, BouncerBouncesOffTheWall) {
    World world;
    _PLSHOT* shot = world.spawn(38, {0, 500, 900}, {0, 0, 15});
    shot->target_id = NOBODY;
    for (int n = 1; n <= 7; ++n) ASSERT_FALSE(shot->update(world.args()));
    world.take_requests();
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->state, 6);
    EXPECT_EQ(shot->velocity, (Vec3{0, 0, -15}));
    EXPECT_NEAR(shot->position.z, 985.0f, 1e-3f);
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(same_bytes(requests[0], wall_burst(world, 2, 119, {0, 500, 1000}, 1.0f, 23)));
    for (int32_t state : {5, 4, 3, 2, 1, 0}) {
        ASSERT_FALSE(shot->update(world.args()));
        EXPECT_EQ(shot->state, state);
    }
}

struct Pin_case {
    std::vector<uint32_t> touched;  // updates on which a body presses on the shot
    uint32_t end;
    size_t bursts;
};

// A touch while young removes the shot; an older one starts the fade (state 7, age 2),
// which ends at age 14. A touch during the fade bursts and removes a shot still below
// age 8, but never starts the fade again: touches every seven frames cannot keep it.
TEST(MissilesWithOwnUpdates, BouncerPinnedAgainstABody) {
    std::vector<uint32_t> every_frame, every_seventh;
    for (uint32_t n = 1; n <= 60; ++n) every_frame.push_back(n);
    for (uint32_t n = 10; n <= 200; n += 7) every_seventh.push_back(n);
    std::vector<uint32_t> from_ten(every_frame.begin() + 9, every_frame.end());
    const Pin_case cases[] = {
        {every_frame, 1, 1},
        {from_ten, 11, 2},        // fade on 10, touched at age 3 on 11
        {every_seventh, 22, 2},   // fade on 10, touched at age 9 on 17: no new fade
    };
    for (const Pin_case& c : cases) {
        World world;
        _PLSHOT* shot = world.spawn(38, {0, 500, 0}, {0, 0, 15});
        shot->target_id = NOBODY;
        uint32_t end = 0;
        for (uint32_t n = 1; n <= 300 && end == 0; ++n) {
            if (std::find(c.touched.begin(), c.touched.end(), n) != c.touched.end()) shot->hit.hit_by = 1;
            if (shot->update(world.args())) end = n;
            world.owner_hits.init();
        }
        EXPECT_EQ(end, c.end);
        const auto requests = world.take_requests();
        EXPECT_EQ(requests.size(), c.bursts);
        for (const _SHOTREQUEST& r : requests) {
            EXPECT_EQ(r.kind, 121);
            EXPECT_EQ(r.sound, 19);
        }
    }
}

// ---- kind 41, the beam ----

TEST(MissilesWithOwnUpdates, BeamWidthGrowsShinesAndFades) {
    World world;
    _PLSHOT* shot = world.spawn(41, {0, 500, 0}, {0, 0, 50});
    const float radius[] = {0.8f, 1.6f, 2.4f, 3.2f, 4.0f, 4.0f, 0, 0, 0, 0};
    for (int n = 0; n < 10; ++n) {
        ASSERT_FALSE(shot->update(world.args())) << n + 1;
        if (radius[n] == 0) {
            EXPECT_EQ(world.owner_hits.count, 0) << n + 1;
        } else {
            ASSERT_EQ(world.owner_hits.count, 1) << n + 1;
            const _HITDATA& h = *world.owner_hits.first;
            EXPECT_NEAR(h.radius, radius[n], 1e-5f) << n + 1;
            EXPECT_EQ(h.hit_class, 0x202);
            expect_near(h.point_a, {0, 500, 1000}, 1e-3f, "beam end at the wall");
            EXPECT_EQ(h.point_b, (Vec3{0, 500, 0}));
        }
        world.owner_hits.init();
    }
    EXPECT_TRUE(shot->update(world.args()));  // the 11th
    // The beam never moved: its start is kept as its own point, its velocity is none.
    EXPECT_EQ(shot->tail_point, (Vec3{0, 500, 0}));
    EXPECT_EQ(shot->velocity, Vec3{});
}

TEST(MissilesWithOwnUpdates, BeamMeetingNoWallEndsAtFullLength) {
    World world;
    _PLSHOT* shot = world.spawn(41, {0, 500, 0}, {0, 0, -50}, 0, 180.0f);
    ASSERT_FALSE(shot->update(world.args()));
    expect_near(shot->position, {0, 500, -5000}, 0.05f, "beam end");  // 180 degrees rounds to 0.0113 across
}

TEST(MissilesWithOwnUpdates, BeamTouchedByABodyBurstsAtTheTouch) {
    World world;
    _PLSHOT* shot = world.spawn(41, {0, 500, 0}, {0, 0, 50}, 0, 0, 0, 2.0f);
    ASSERT_FALSE(shot->update(world.args()));
    shot->hit.hit_by = 2;  // another shot: nothing
    ASSERT_FALSE(shot->update(world.args()));
    shot->hit.hit_by = 1;
    shot->hit.hit_point = {3, 500, 400};
    EXPECT_TRUE(shot->update(world.args()));
    float pitch, yaw;
    reversed_angles({0, 0, 1}, pitch, yaw);
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(same_bytes(requests[0],
                           expected_request(121, 1, 1, {3, 500, 400}, {}, 0, 0, pitch, yaw, 2.0f, 1.0f, 6)));
}

// Two crossed quads from end to start (offsets of 8 w across, w 0.2 on the first update)
// and a glow at each end.
TEST(MissilesWithOwnUpdates, BeamLooks) {
    World world;
    _PLSHOT* shot = world.spawn(41, {0, 500, 0}, {0, 0, 50});
    ASSERT_FALSE(shot->update(world.args()));
    const auto quads = strips(world.effects);
    ASSERT_EQ(quads.size(), 2u);
    const Vec3 end{0, 500, 1000}, start{0, 500, 0};
    const Vec3 across[2] = {{0, 1.6f, 0}, {1.6f, 0, 0}};
    for (int q = 0; q < 2; ++q) {
        ASSERT_EQ(quads[q]->strip_count, 4);
        EXPECT_EQ(quads[q]->model_index, 42);
        const Vec3 expected[4] = {end + across[q], end - across[q], start - across[q], start + across[q]};
        const float v[4] = {0, 1, 1, 0};
        for (int i = 0; i < 4; ++i) {
            const Skin_vertex& s = quads[q]->strip[i];
            expect_near({s.position[0], s.position[1], s.position[2]}, expected[i], 1e-3f, "quad corner");
            EXPECT_EQ(s.uv[0], 0.5f);
            EXPECT_EQ(s.uv[1], v[i]);
        }
    }
    EXPECT_EQ(count_models(world.effects, 42, 0x2002u), 2);
}

// ---- kind 47, launch, spin and dash ----

TEST(MissilesWithOwnUpdates, DashMissileWithoutATargetDashesStraightUp) {
    World world;
    _PLSHOT* shot = world.spawn(47, {0, 500, 0}, {0, 0, 10});
    shot->target_id = NOBODY;
    for (int n = 1; n <= 4; ++n) ASSERT_FALSE(shot->update(world.args()));
    const float pitch = shot->pitch;
    ASSERT_FALSE(shot->update(world.args()));  // age 5: it stops, and already spins
    EXPECT_EQ(shot->state, 1);
    EXPECT_EQ(shot->position, (Vec3{0, 500, 40}));  // four moves, then it stops
    EXPECT_EQ(shot->pitch, pitch + 30.0f);
    for (int n = 6; n <= 20; ++n) ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->pitch, pitch + 480.0f);  // sixteen turns of 30 in place, ages 0 to 15
    EXPECT_EQ(shot->position, (Vec3{0, 500, 40}));
    ASSERT_FALSE(shot->update(world.args()));  // age 16: the dash
    EXPECT_EQ(shot->state, 2);
    EXPECT_EQ(shot->velocity, (Vec3{0, 10, 0}));
    EXPECT_EQ(shot->position, (Vec3{0, 510, 40}));
}

// Kind 47 dashes (update 21, from (0, 500, 40)) and kind 58 turns (update 5, from
// (0, 500, 20)) straight at a target 300 across and 400 ahead.
TEST(MissilesWithOwnUpdates, AimedStraightAtTheTargetOnTheirTurn) {
    struct Case {
        int32_t kind;
        int updates;
        float ahead;
    };
    for (const Case& c : {Case{47, 21, 40}, Case{58, 5, 20}}) {
        World world;
        world.target.match.eye = {300, 500, c.ahead + 400};
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10});
        for (int n = 1; n <= c.updates; ++n) ASSERT_FALSE(shot->update(world.args())) << c.kind;
        expect_near(shot->direction, {0.6f, 0, 0.8f}, 1e-5f, "at the target");
    }
}

// After more than twenty frames of dash a wall stops the missile to spin again (still,
// so it does not meet the same wall at once); it then dashes anew.
TEST(MissilesWithOwnUpdates, DashMissileSpinsAgainAfterAWall) {
    World world;
    _PLSHOT* shot = world.spawn(47, {0, 500, 0}, {0, 0, 10});
    shot->target_id = NOBODY;
    for (int n = 1; n <= 21; ++n) ASSERT_FALSE(shot->update(world.args()));
    ASSERT_EQ(shot->state, 2);
    // Dashing up at 10 a frame: set it on a course for the wall, 30 moves away.
    shot->position = {0, 500, 705};
    shot->velocity = {0, 0, 10};
    shot->direction = {0, 0, 1};
    uint32_t n = 0;
    while (shot->state == 2 && n < 200) {
        ASSERT_FALSE(shot->update(world.args()));
        ++n;
    }
    ASSERT_EQ(shot->state, 1);
    EXPECT_EQ(shot->age, 1u);
    EXPECT_EQ(shot->velocity, Vec3{});
    const Vec3 stopped = shot->position;
    EXPECT_NEAR(stopped.z, 1000.0f, 1e-3f);
    for (int i = 0; i < 14; ++i) ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->position, stopped);
    EXPECT_EQ(shot->state, 1);
}

TEST(MissilesWithOwnUpdates, DashMissileTouchedLateFadesInPlace) {
    World world;
    _PLSHOT* shot = world.spawn(47, {0, 500, 0}, {0, 0, 10});
    shot->target_id = NOBODY;
    for (int n = 1; n <= 21 + 21; ++n) ASSERT_FALSE(shot->update(world.args()));  // dash age 21
    shot->hit.hit_by = 2;
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->state, 3);
    EXPECT_EQ(shot->age, 1u);
    const Vec3 at = shot->position;
    EXPECT_EQ(run_to_end(*shot, world.args()), 19u);
    EXPECT_EQ(shot->position, at);
}

// ---- kind 52, the cluster missile ----

TEST(MissilesWithOwnUpdates, ClusterChildDrawsArePinned) {
    // Every program and replay must draw the same: the values are fixed once and for all.
    EXPECT_EQ(cluster_child_draw(500, 0, 0), 3031555909u);
    EXPECT_EQ(cluster_child_draw(500, 0, 1), 2854012128u);
    EXPECT_EQ(cluster_child_draw(500, 14, 0), 2423175014u);
    EXPECT_EQ(cluster_child_draw(-7, 3, 1), 314813005u);
}

// Replaced on its 7th update by fifteen kind-53 bullets, even with a wall crossed in its
// last move; each a tenth of its damage and blow, in a cone of up to 9 degrees.
TEST(MissilesWithOwnUpdates, ClusterMissileSplitsIntoFifteenBullets) {
    World world;
    _SHOTREQUEST r{};
    r.set_with_target(52, 0, 1, 1, 35, 19, {0, 500, 945}, {0, 0, 10}, 0, 0, 1.0f, 0.5f, NOBODY);
    _PLSHOT* shot = create_shot(world.shots, 0, 500, &world.grid, {}, {}, r);
    for (int n = 1; n <= 6; ++n) ASSERT_FALSE(shot->update(world.args())) << n;  // to 1005
    EXPECT_TRUE(shot->update(world.args()));
    const auto children = world.take_requests();
    ASSERT_EQ(children.size(), 15u);
    for (int32_t k = 0; k < 15; ++k) {
        const float cone = static_cast<float>(cluster_child_draw(500, k, 0) % 10);
        const float turn = static_cast<float>(static_cast<int32_t>(cluster_child_draw(500, k, 1) % 360) - 180);
        float yaw1, pitch1;
        direction_to_angles(rotate_xz_deg(cone, turn, {0, 0, 1}), yaw1, pitch1);
        // The parent flies level along +z: its pitch is -0 and its yaw 0.
        const float pitch = -0.0f + pitch1, yaw = 0.0f + yaw1;
        const _SHOTREQUEST expected =
            expected_request(53, 1, 1, {0, 500, 1005}, rotate_xy_deg(pitch, yaw, {0, 0, 1}) * 10.0f, 3, 1, pitch,
                             yaw, 1.0f, 0.5f, 0);
        EXPECT_TRUE(same_bytes(children[static_cast<size_t>(k)], expected)) << "child " << k;
        EXPECT_LE(std::acos(children[static_cast<size_t>(k)].velocity.z / 10.0f) * 57.29578f, 9.01f);
    }
}

TEST(MissilesWithOwnUpdates, ClusterChildrenAreTheSameOnEveryProgram) {
    auto split = [](bool client, int32_t id, int32_t damage) {
        World world;
        _SHOTREQUEST r{};
        r.set_with_target(52, 0, 1, 1, damage, 6, {0, 500, 0}, {3, 1, 10}, 0, 0, 1.0f, 1.0f, NOBODY);
        _PLSHOT* shot = create_shot(world.shots, 0, id, &world.grid, {}, {}, r);
        world.random = Seeded_random(static_cast<uint64_t>(id) * 7 + (client ? 1 : 2));
        run_to_end(*shot, world.args(client));
        return world.take_requests();
    };
    const auto server = split(false, 41, 30), client = split(true, 41, 30), other = split(true, 42, 30);
    ASSERT_EQ(server.size(), 15u);
    ASSERT_EQ(client.size(), 15u);
    bool differs = false;
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_TRUE(same_bytes(server[k], client[k])) << k;
        differs = differs || !same_bytes(client[k], other[k]);
    }
    EXPECT_TRUE(differs);  // another missile, another cone
    for (const _SHOTREQUEST& child : split(false, 41, -40)) EXPECT_EQ(child.damage, 0);
}

// ---- kind 58, the sight-line missile ----

struct Stop_case {
    float start_z;      // along +z at 10 a frame (20 from age 5)
    uint32_t stopped;   // the update whose trace stops it
    uint32_t age_after;
    uint32_t end;
};

TEST(MissilesWithOwnUpdates, SightLineMissileStopsAndGoes) {
    const Stop_case cases[] = {
        {1005, 1, 6, 2},   // crossed the wall behind its launch point: age 6, gone on the next update
        {890, 10, 0, 17},  // crosses in its 9th move: age 0, gone on the seventh update after
    };
    for (const Stop_case& c : cases) {
        World world;
        world.owner.match.eye = {0, 500, 0};  // level sight line along +z
        _PLSHOT* shot = world.spawn(58, {0, 500, c.start_z}, {0, 0, 10});
        shot->target_id = NOBODY;
        for (uint32_t n = 1; n < c.stopped; ++n) ASSERT_FALSE(shot->update(world.args())) << n;
        ASSERT_FALSE(shot->update(world.args()));
        EXPECT_EQ(shot->state, 2) << c.start_z;
        EXPECT_EQ(shot->age, c.age_after) << c.start_z;
        EXPECT_EQ(shot->velocity, Vec3{});
        EXPECT_EQ(c.stopped + run_to_end(*shot, world.args()), c.end) << c.start_z;
        EXPECT_TRUE(world.take_requests().empty());
    }
}

// On its 5th update the missile turns toward the point 600 units along its owner's
// line of sight (here 30 degrees up) and doubles its speed.
TEST(MissilesWithOwnUpdates, SightLineMissileClosesOnTheLineOfSight) {
    World world;
    world.owner.match.eye = {0, 500, 0};
    world.owner.pitch = -30.0f;
    _PLSHOT* shot = world.spawn(58, {0, 500, 0}, {0, 0, 10});
    shot->target_id = NOBODY;
    for (int n = 1; n <= 5; ++n) ASSERT_FALSE(shot->update(world.args()));
    // From (0, 500, 20) toward (0, 800, 519.6): 31 degrees up.
    expect_near(shot->direction, {0, 0.5148f, 0.8573f}, 2e-4f, "toward the sight point");
    EXPECT_NEAR(shot->speed, 20.0f, 1e-3f);  // the turned direction is unit to 1e-4
}

TEST(MissilesWithOwnUpdates, SightLineMissileTouchedBursts) {
    World world;
    _PLSHOT* shot = world.spawn(58, {0, 500, 0}, {0, 0, 10}, 0, 0, 0, 2.0f);
    shot->target_id = NOBODY;
    for (int n = 1; n <= 3; ++n) ASSERT_FALSE(shot->update(world.args()));
    shot->hit.hit_by = 17;
    EXPECT_TRUE(shot->update(world.args()));
    float pitch, yaw;
    reversed_angles({0, 0, 1}, pitch, yaw);
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(same_bytes(requests[0], expected_request(119, 1, 1, {0, 500, 20}, {}, 0, 0, pitch, yaw, 1.0f, 1.0f,
                                                         19)));
}

// ---- kind 68, the flame ring ----

TEST(MissilesWithOwnUpdates, FlameRingGrowsToItsLastUpdate) {
    World world;
    _PLSHOT* shot = world.spawn(68, {0, 500, 0}, {0, 0, 5}, 0, 0, 0, 2.0f);
    for (uint32_t age = 1; age <= 29; ++age) {
        ASSERT_FALSE(shot->update(world.args()));
        ASSERT_EQ(world.owner_hits.count, 1);
        EXPECT_EQ(world.owner_hits.first->radius, 10.0f * static_cast<float>(age));  // size x age x 5
        world.owner_hits.init();
    }
    EXPECT_EQ(shot->age, 29u);  // 145 x size on its last update
    EXPECT_TRUE(shot->update(world.args()));
    EXPECT_TRUE(world.take_requests().empty());
}

// Six spokes spinning 75 degrees a frame: two ribbons of seven pairs, the last pair the
// first again so the ring closes.
TEST(MissilesWithOwnUpdates, FlameRingCloses) {
    World world;
    _PLSHOT* shot = world.spawn(68, {0, 500, 0}, {0, 0, 5});
    ASSERT_FALSE(shot->update(world.args()));
    const auto ribbons = strips(world.effects);
    ASSERT_EQ(ribbons.size(), 2u);
    for (const _DRAWITEM* ribbon : ribbons) {
        EXPECT_EQ(ribbon->model_index, 3);
        ASSERT_EQ(ribbon->strip_count, 14);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(ribbon->strip[12 + side].position[0], ribbon->strip[side].position[0]);
            EXPECT_EQ(ribbon->strip[12 + side].position[1], ribbon->strip[side].position[1]);
            EXPECT_EQ(ribbon->strip[side].uv[0], 0.5f);
        }
    }
    // Age 1 (g 0.5): (0, 5, 1) turned 75 degrees about the flight axis.
    const Skin_vertex& first = ribbons[0]->strip[0];
    expect_near({first.position[0], first.position[1], first.position[2]}, {-4.8296f, 501.2941f, 6.0f}, 2e-4f,
                "first spoke");
}

TEST(MissilesWithOwnUpdates, FlameRingEnds) {
    struct Case {
        bool wall;
        int32_t hit_by;
        uint8_t sound;
    };
    for (const Case& c : {Case{true, 0, 7}, Case{false, 2, 7}}) {
        World world;
        _PLSHOT* shot = world.spawn(68, {0, 500, c.wall ? 995.0f : 0.0f}, {0, 0, 10});
        if (c.wall) {
            ASSERT_FALSE(shot->update(world.args()));
        }
        shot->hit.hit_by = c.hit_by;
        EXPECT_TRUE(shot->update(world.args()));
        const auto requests = world.take_requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, 110);
        EXPECT_EQ(requests[0].sound, c.sound);
        EXPECT_EQ(requests[0].size, 1.0f);
        EXPECT_NEAR(requests[0].position.z, c.wall ? 1000.0f : 10.0f, 1e-3f);
    }
}

// ---- kind 69, the mortar shell ----

struct Split_case {
    float rise;       // launch vertical speed
    uint32_t update;  // the update that splits it
};

TEST(MissilesWithOwnUpdates, MortarSplitsOnceItFalls) {
    for (const Split_case& c : {Split_case{1.0f, 5}, Split_case{0.5f, 3}, Split_case{0.3f, 2},
                                Split_case{0.0f, 1}, Split_case{-0.1f, 1}}) {
        World world;
        _PLSHOT* shot = world.spawn(69, {0, 500, 0}, {0, c.rise, 10});
        uint32_t split = 0;
        for (uint32_t n = 1; n <= 10 && split == 0; ++n) {
            ASSERT_FALSE(shot->update(world.args()));
            if (world.take_requests().size() == 7) split = n;  // the sound and six shells
        }
        EXPECT_EQ(split, c.update) << c.rise;
        EXPECT_EQ(shot->state, 1);
        EXPECT_EQ(run_to_end(*shot, world.args()), 19u) << c.rise;
    }
}

// Launched at 1.0 up and 10 along +z: at the split (update 5) it stands at (0, 501.5, 40)
// flying level at speed 10. Each shell: d = (0, 0, 1) turned 75 degrees about x, then
// k x 60 + 30 - 180 about z, times half the speed; the shell's owner slot, damage, blow,
// angles, size and scale. The client asks first for the split's sound (kind 100, 93).
TEST(MissilesWithOwnUpdates, MortarSplitRequestsByteForByte) {
    const Vec3 d[6] = {{-0.4830f, 0.8365f, 0.2588f}, {-0.9659f, 0, 0.2588f}, {-0.4829f, -0.8365f, 0.2588f},
                       {0.4829f, -0.8365f, 0.2588f},  {0.9659f, 0, 0.2588f},  {0.4830f, 0.8365f, 0.2588f}};
    for (bool client : {true, false}) {
        World world;
        _PLSHOT* shot = world.spawn(69, {0, 500, 0}, {0, 1, 10});
        for (int n = 1; n <= 4; ++n) ASSERT_FALSE(shot->update(world.args(client)));
        world.take_requests();
        ASSERT_FALSE(shot->update(world.args(client)));
        auto requests = world.take_requests();
        ASSERT_EQ(requests.size(), client ? 7u : 6u);
        const Vec3 at{0, 501.5f, 40};
        if (client) {
            EXPECT_TRUE(same_bytes(requests[0], expected_request(100, 1, 1, at, {}, 0, 0, -0.0f, 0, 1, 1, 93)));
            requests.erase(requests.begin());
        }
        for (size_t k = 0; k < 6; ++k) {
            _SHOTREQUEST expected = expected_request(70, 1, 1, at, {}, 30, 6, -0.0f, 0, 1.0f, 1.0f, 0);
            expected.owner_slot = 0;
            expect_near(requests[k].velocity, d[k] * 5.0f, 1e-5f, "shell velocity");
            expected.velocity = requests[k].velocity;  // checked above to the rounding step
            EXPECT_TRUE(same_bytes(requests[k], expected)) << "shell " << k;
        }
    }
}

TEST(MissilesWithOwnUpdates, MortarOfNoOwnerSplitsIntoLocalShells) {
    World world;
    _PLSHOT* shot = world.spawn(69, {0, 500, 0}, {0, 0, 10}, 0, 0, 255);
    ASSERT_FALSE(shot->update(world.args(false)));
    const auto shells = world.take_requests();
    ASSERT_EQ(shells.size(), 6u);
    for (const _SHOTREQUEST& s : shells) EXPECT_EQ(s.owner_slot, SHOT_SLOT_LOCAL);
}

TEST(MissilesWithOwnUpdates, MortarHittingAWallYoungIsRemoved) {
    World world;
    _PLSHOT* shot = world.spawn(69, {0, 500, 995}, {0, 3, 10});
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 4);
    EXPECT_EQ(requests[0].sound, 44);
    EXPECT_EQ(requests[0].damage, 0);
    EXPECT_EQ(requests[0].size, 1.0f);
}

}  // namespace
