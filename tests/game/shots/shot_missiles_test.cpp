// The common missile frame: which ages steer, the homing geometry, walls and touches
// with their bursts byte for byte, the fades and their shrinking trails, the posted
// volumes, the trail points and the draw items.
#include "tests/game/shots/missile_test_util.h"

#include "game/shots/shot_missiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {

using missile_test::count_models;
using missile_test::reversed_angles;
using missile_test::ribbon_pairs;
using missile_test::strips;
using shot_test::expected_request;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::World;

constexpr int32_t NOBODY = 99;  // a target id no player has

std::vector<uint32_t> ages_from(uint32_t first, uint32_t last, uint32_t step = 1) {
    std::vector<uint32_t> out;
    for (uint32_t a = first; a <= last; a += step) out.push_back(a);
    return out;
}

float degrees_between(Vec3 a, Vec3 b) {
    const float c = std::clamp(vec3_dot(a, b) / (vec3_length(a) * vec3_length(b)), -1.0f, 1.0f);
    return std::acos(c) * 57.29578f;
}

struct Steer_case {
    int32_t kind;
    std::vector<uint32_t> ages;  // the ages (up to last) on which the missile turns
    uint32_t last = 100;
};

// A target kept square to the side of the flight: every homing frame turns the missile.
TEST(Missiles, TheAgesOnWhichEachMemberSteers) {
    const Steer_case cases[] = {
        {24, ages_from(5, 40, 5)}, {67, ages_from(10, 55, 5)}, {8, ages_from(1, 89)}, {27, ages_from(5, 59)},
        {46, ages_from(5, 59)},    {29, ages_from(11, 89)},    {35, ages_from(3, 99, 3)},
        {38, ages_from(12, 29), 60},  // then flies on to a wall
        {7, {}},                   {33, {}},                   {43, {}},              {45, {}},
        {55, {}},
    };
    for (const Steer_case& c : cases) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 5});
        std::vector<uint32_t> turned;
        for (uint32_t update = 1; update <= c.last; ++update) {
            const Vec3 d = shot->direction;
            world.target.match.eye = shot->position + Vec3{d.z, 0.0f, -d.x} * 1000.0f;
            if (shot->update(world.args())) break;
            world.owner_hits.init();
            if (degrees_between(d, shot->direction) > 0.1f) turned.push_back(shot->age);
        }
        EXPECT_EQ(turned, c.ages) << "kind " << c.kind;
    }
}

struct Turn_case {
    int32_t kind;
    uint32_t age;       // age of the first homing frame
    Vec3 eye;           // target eye relative to the missile, which flies along +z
    Vec3 direction;     // after that frame
};

TEST(Missiles, HomingGeometry) {
    const float h = std::sqrt(0.5f);
    const Turn_case cases[] = {
        {24, 5, {1000, 0, 0}, {0.1240347f, 0, 0.9922779f}},       // 90 degrees: 8/9 old + 1/9 new, normalised
        {24, 5, {100, 0, 1000}, {0.0995037f, 0, 0.9950372f}},     // within 10 degrees: straight at it
        {24, 5, {1000, 0, -1000}, {0, 0, 1}},                     // 135 degrees: past the cut-off
        {24, 5, {0, 0, -1000}, {0, 0, 1}},                        // straight behind
        {29, 11, {1000, 0, -1000}, {0.0163309f, 0, 0.9998666f}},  // no cut-off: 3/135 of the way
        {35, 3, {1000, 0, -1000}, {0.0279458f, 0, 0.9996094f}},   // no cut-off: 5/135
        {27, 5, {1000, 0, -1000}, {h, 0, -h}},                    // the snap frame, whatever the angle
        {46, 5, {1000, 0, -1000}, {h, 0, -h}},
        {27, 6, {1000, 0, 0}, {0.0905357f, 0, 0.9958932f}},       // 7.5 / 90
        {67, 10, {1000, 0, 0}, {0.0905357f, 0, 0.9958932f}},      // factor 7.5 beyond 5.5 degrees
        {67, 10, {80, 0, 1000}, {0.0797452f, 0, 0.9968153f}},     // 4.6 degrees: straight at it
        {8, 1, {1000, 0, 0}, {0.0587220f, 0, 0.9982744f}},        // 5 / 90
        {38, 12, {1000, 0, 0}, {0.0587220f, 0, 0.9982744f}},      // factor 5 beyond 2 degrees
    };
    for (const Turn_case& c : cases) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10});
        shot->target_id = NOBODY;
        for (uint32_t a = 1; a < c.age; ++a) ASSERT_FALSE(shot->update(world.args())) << c.kind;
        ASSERT_EQ(shot->direction, (Vec3{0, 0, 1})) << c.kind;
        shot->target_id = 2;
        world.target.match.eye = shot->position + c.eye;
        ASSERT_FALSE(shot->update(world.args())) << c.kind;
        EXPECT_NEAR(shot->direction.x, c.direction.x, 2e-6f) << c.kind << " at " << c.eye.x << "," << c.eye.z;
        EXPECT_NEAR(shot->direction.y, c.direction.y, 2e-6f) << c.kind;
        EXPECT_NEAR(shot->direction.z, c.direction.z, 2e-6f) << c.kind;
    }
}

// No target (its own owner, nobody, an empty player entry, a target at the missile's
// own position or one whose eye is not a number): the missile flies straight and
// everything it holds stays finite.
TEST(Missiles, WithoutATargetTheyFlyStraight) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t kind : {8, 24, 27, 29, 35, 46, 67}) {
        for (int variant = 0; variant < 5; ++variant) {
            World world;
            _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {0, 0, 3});
            if (variant == 0) shot->target_id = 1;  // the owner
            if (variant == 1) shot->target_id = NOBODY;
            if (variant == 2) world.players[1] = nullptr;
            for (int i = 0; i < 90; ++i) {
                if (variant == 3) world.target.match.eye = shot->position;
                if (variant == 4) world.target.match.eye = {nan, 0, 0};
                if (shot->update(world.args())) break;
                world.owner_hits.init();
                ASSERT_EQ(shot->direction, (Vec3{0, 0, 1})) << kind << " variant " << variant;
                ASSERT_TRUE(std::isfinite(shot->position.z));
            }
        }
    }
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Targets (and, for the blade, owners) where the turn has nothing sound to aim at: on
// the missile, a hair away, exactly behind, huge, infinite or not a number. Nothing the
// missile holds ever becomes non-finite.
TEST(Missiles, HomingNeverGoesNonFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t kind : {8, 19, 24, 27, 29, 35, 38, 46, 47, 58, 67}) {
        World world;
        _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {0, 0, 7});
        for (uint32_t n = 0; n < 300; ++n) {
            const Vec3 p = shot->position, d = shot->direction;
            const Vec3 eyes[] = {p, p + Vec3{0, 1e-6f, 0}, p - d * 100.0f, {3e38f, 0, -3e38f}, {inf, 0, 0},
                                 {nan, 500, 0}};
            world.target.match.eye = eyes[n % 6];
            world.owner.match.eye = eyes[(n + 3) % 6];
            if (shot->update(world.args())) break;
            world.owner_hits.init();
            ASSERT_TRUE(finite(shot->position) && finite(shot->direction) && finite(shot->velocity))
                << "kind " << kind << " update " << n + 1;
            ASSERT_TRUE(std::isfinite(shot->pitch) && std::isfinite(shot->yaw)) << kind;
        }
    }
}

struct Wall_case {
    int32_t kind;
    uint32_t hit_update;          // the update whose trace meets the wall
    bool along_x;                 // at the flag-1 wall x 1000 (else the flag-0 wall z 1000)
    int32_t burst;                // 0: no burst
    uint8_t sound;
    float burst_size;
    std::vector<int32_t> pairs;   // ribbon pairs drawn from the hit on (empty: removed at once)
};

// Shot size 2, ten units a frame, straight at the wall. A missile that fades stands
// still and shows a trail one pair shorter each frame.
TEST(Missiles, WallsEndOrStartTheFade) {
    const Wall_case cases[] = {
        {7, 10, false, 101, 23, 2.0f, {}},
        {7, 12, false, 101, 23, 2.0f, {9, 8, 7, 6, 5, 4, 3, 2, 0}},
        {43, 12, false, 101, 23, 2.0f, {9, 8, 7, 6, 5, 4, 3, 2, 0}},
        {8, 20, false, 110, 7, 2.0f, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {24, 20, false, 117, 44, 2.0f, {}},
        {24, 21, false, 117, 44, 2.0f, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0}},
        {55, 21, false, 117, 44, 2.0f, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0}},
        {33, 7, false, 121, 18, 1.0f, {}},
        {33, 8, false, 121, 18, 1.0f, {6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 0, 0}},
        {35, 10, true, 0, 0, 0.0f, {}},
        {35, 11, true, 0, 0, 0.0f, {10, 9, 8, 7, 6, 5, 4, 3, 2, 0}},
        {27, 30, false, 119, 18, 1.0f, {}},
        {29, 30, false, 121, 18, 1.0f, {}},
        {45, 30, false, 101, 18, 1.5f, {}},
        {46, 30, false, 101, 18, 1.5f, {}},
    };
    for (const Wall_case& c : cases) {
        World world;
        // Crosses the wall in move hit_update - 1: from 995 to 1005.
        const float start = 1005.0f - 10.0f * static_cast<float>(c.hit_update - 1);
        const Vec3 at = c.along_x ? Vec3{start, 500, 0} : Vec3{0, 500, start};
        const Vec3 velocity = c.along_x ? Vec3{10, 0, 0} : Vec3{0, 0, 10};
        _PLSHOT* shot = world.spawn(c.kind, at, velocity, 0, 0, 0, 2.0f);
        shot->target_id = NOBODY;
        for (uint32_t n = 1; n < c.hit_update; ++n) ASSERT_FALSE(shot->update(world.args())) << c.kind;
        world.take_requests();
        world.effects.clear();
        const bool ended = shot->update(world.args());
        EXPECT_EQ(ended, c.pairs.empty()) << c.kind << " at " << c.hit_update;
        const auto requests = world.take_requests();
        if (c.burst == 0) {
            EXPECT_TRUE(requests.empty()) << c.kind;
        } else {
            ASSERT_EQ(requests.size(), 1u) << c.kind;
            const Vec3 contact = c.along_x ? Vec3{1000, 500, 0} : Vec3{0, 500, 1000};
            EXPECT_TRUE(same_bytes(requests[0], missile_test::wall_burst(world, c.along_x ? 4 : 2, c.burst, contact,
                                                                         c.burst_size, c.sound)))
                << c.kind;
        }
        if (ended) continue;
        std::vector<int32_t> pairs{ribbon_pairs(world.effects)};
        for (;;) {
            world.effects.clear();
            if (shot->update(world.args())) break;
            pairs.push_back(ribbon_pairs(world.effects));
            ASSERT_LT(pairs.size(), 40u);
        }
        EXPECT_EQ(pairs, c.pairs) << c.kind;
        EXPECT_TRUE(world.take_requests().empty()) << c.kind;
    }
}

// Kind 35 skimming a triangle of flag 0 (the floor) loses its vertical speed and flies on.
TEST(Missiles, FloorSkimmerFliesOnAlongTheFloor) {
    World world;
    _PLSHOT* shot = world.spawn(35, {500, 5, 0}, {0, -10, 10});
    shot->target_id = NOBODY;
    ASSERT_FALSE(shot->update(world.args()));  // moves through the floor to (500, -5, 10)
    ASSERT_FALSE(shot->update(world.args()));  // the trace finds it: back on the floor, level
    EXPECT_EQ(shot->state, 0);
    EXPECT_EQ(shot->velocity, (Vec3{0, 0, 10}));
    EXPECT_NEAR(shot->position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(shot->position.z, 15.0f, 1e-3f);
    EXPECT_TRUE(world.take_requests().empty());
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(shot->update(world.args()));
    EXPECT_NEAR(shot->position.z, 215.0f, 1e-2f);
}

struct Touch_case {
    int32_t kind;
    int32_t hit_by;
    int32_t burst;         // 0: the touch does nothing
    uint8_t sound;
    float size;
    bool removed;          // else it flies on or fades (state)
    int32_t state_after;
};

// Touched on the first update (shot size 2): the exact-value rules compare the whole word,
// so 9 (a body and a blast together) ends only the members that take any touch.
TEST(Missiles, TouchesBurstByTheirRules) {
    const Touch_case cases[] = {
        {7, 1, 101, 24, 2.0f, true, 0},   {7, 9, 0, 0, 0, false, 0},        {43, 17, 101, 24, 2.0f, true, 0},
        {43, 9, 0, 0, 0, false, 0},       {8, 17, 110, 6, 2.0f, false, 1},  {8, 9, 0, 0, 0, false, 0},
        {24, 9, 117, 44, 2.0f, true, 0},  {24, 2, 117, 44, 2.0f, true, 0},  {55, 9, 117, 44, 2.0f, true, 0},
        {67, 9, 4, 44, 1.0f, true, 0},    {27, 1, 119, 19, 1.0f, true, 0},  {27, 9, 0, 0, 0, false, 0},
        {29, 8, 121, 19, 1.0f, true, 0},  {29, 9, 0, 0, 0, false, 0},       {33, 1, 121, 19, 1.0f, true, 0},
        {33, 9, 0, 0, 0, false, 0},       {45, 8, 101, 19, 1.0f, true, 0},  {45, 9, 0, 0, 0, false, 0},
        {46, 1, 101, 19, 1.0f, true, 0},  {46, 9, 0, 0, 0, false, 0},       {35, 1, 121, 19, 2.0f, false, 0},
        {35, 17, 121, 19, 2.0f, false, 0}, {35, 8, 0, 0, 0, false, 0},
    };
    for (const Touch_case& c : cases) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10}, 0, 0, 0, 2.0f);
        shot->target_id = NOBODY;
        shot->hit.hit_by = c.hit_by;
        EXPECT_EQ(shot->update(world.args()), c.removed) << c.kind << " hit by " << c.hit_by;
        const auto requests = world.take_requests();
        if (c.burst == 0) {
            EXPECT_TRUE(requests.empty()) << c.kind;
            EXPECT_EQ(world.owner_hits.count, 1) << c.kind;  // flies on and posts its volume
            continue;
        }
        EXPECT_EQ(world.owner_hits.count, 0) << c.kind;  // a reacting frame posts nothing
        ASSERT_EQ(requests.size(), 1u) << c.kind;
        float pitch, yaw;
        reversed_angles({0, 0, 1}, pitch, yaw);
        EXPECT_TRUE(same_bytes(requests[0], expected_request(c.burst, 1, 1, shot->position, {}, 0, 0, pitch, yaw,
                                                             c.size, 1.0f, c.sound)))
            << c.kind;
        if (!c.removed) {
            EXPECT_EQ(shot->state, c.state_after) << c.kind;
        }
    }
}

// Kind 35 flies on through touches, but not through the server's end of it.
TEST(Missiles, TheServersEndEndsEveryMember) {
    for (int32_t kind : {7, 8, 24, 27, 29, 33, 35, 43, 45, 46, 55, 67}) {
        World world;
        _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {0, 0, 10});
        shot->target_id = NOBODY;
        Shot_update_args args = world.args();
        args.removed_by_server = 1;
        const bool ended = shot->update(args);
        // Kind 08 fades whatever its age; the others are young enough to go at once.
        EXPECT_EQ(ended, kind != 8) << kind;
        EXPECT_EQ(world.take_requests().size(), 1u) << kind;
    }
}

struct Volume_case {
    int32_t kind;
    float radius;       // posted, shot size 2
    int32_t hit_class;
};

TEST(Missiles, PostedVolumes) {
    const Volume_case cases[] = {
        {7, 8, 2},   {8, 4, 2},   {24, 20, 2}, {55, 20, 2}, {67, 32, 2},  // size x template for 24, 55, 67
        {27, 12, 2}, {29, 8, 2},  {33, 8, 2},  {35, 48, 34}, {43, 4, 2}, {45, 12, 2}, {46, 12, 2},
    };
    for (const Volume_case& c : cases) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10}, 0, 0, 0, 2.0f);
        shot->target_id = NOBODY;
        ASSERT_FALSE(shot->update(world.args()));
        ASSERT_EQ(world.owner_hits.count, 1) << c.kind;
        const _HITDATA& h = *world.owner_hits.first;
        EXPECT_EQ(h.shape, HIT_CAPSULE);
        EXPECT_EQ(h.radius, c.radius) << c.kind;
        EXPECT_EQ(h.hit_class, c.hit_class) << c.kind;
        EXPECT_EQ(h.point_a, shot->position) << c.kind;
        EXPECT_EQ(h.point_b, shot->position - shot->velocity) << c.kind;
        EXPECT_EQ(h.damage, 30);
        EXPECT_EQ(h.owner_id, 1);
        EXPECT_EQ(h.group, 1);
    }
}

// Kind 67 flies at 0.8 to the fourth power of its launch speed on frames 5 to 9 and at
// 2.4 times that from frame 10 on.
TEST(Missiles, SpeedProfileOfKind67) {
    World world;
    _PLSHOT* shot = world.spawn(67, {0, 500, 0}, {0, 0, 10});
    shot->target_id = NOBODY;
    const float expected[] = {8, 6.4f, 5.12f, 4.096f, 4.096f, 4.096f, 4.096f, 4.096f, 4.096f, 9.8304f, 9.8304f};
    for (float speed : expected) {
        ASSERT_FALSE(shot->update(world.args()));
        EXPECT_NEAR(shot->speed, speed, 1e-5f) << "age " << shot->age;
    }
}

// Every ribbon vertex the client is given is a point the missile wrote into its trail:
// entry 0 of each frame is collected as it is written; a point never written (a zero
// entry, far from these flights) would show up as a stranger.
TEST(Missiles, RibbonsDrawOnlyWrittenTrailEntries) {
    for (int32_t kind : {7, 8, 19, 24, 27, 29, 33, 35, 38, 43, 45, 46, 47, 52, 55, 58, 67, 69}) {
        World world;
        world.target.match.eye = {600, 700, 900};
        world.owner.match.eye = {0, 600, 300};
        _PLSHOT* shot = world.spawn(kind, {0, 500, 300}, {0, 2, 12});
        const int32_t points = kind == 8 || kind == 19 || kind == 38 ? 2 : 4;  // of an entry
        std::set<std::tuple<float, float, float>> written;
        int32_t drawn = 0;
        for (int n = 0; n < 400; ++n) {
            world.effects.clear();
            if ((n + 1) % 50 == 45) shot->hit.hit_by = 1;  // touched on updates 45, 95, ...
            const bool ended = shot->update(world.args());
            world.owner_hits.init();
            if (shot->trail_points && shot->trail_entries > 0)
                for (int32_t i = 0; i < points; ++i) {
                    const Vec3 p = shot->trail_points[i];
                    written.insert({p.x, p.y, p.z});
                }
            for (const _DRAWITEM* item : strips(world.effects))
                for (int32_t v = 0; v < item->strip_count; ++v, ++drawn) {
                    const Skin_vertex& s = item->strip[v];
                    ASSERT_TRUE(written.count({s.position[0], s.position[1], s.position[2]}))
                        << "kind " << kind << " update " << n + 1 << " vertex " << v;
                }
            if (ended) break;
        }
        EXPECT_GT(drawn, 0) << kind;
    }
}

TEST(Missiles, TheServerKeepsNoTrail) {
    for (int32_t kind : {7, 8, 19, 24, 27, 29, 33, 35, 38, 41, 43, 45, 46, 47, 52, 55, 58, 67, 68, 69}) {
        World world;
        _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {0, 0, 10});
        EXPECT_GT(run_to_end(*shot, world.args(false)), 0u) << kind;
        EXPECT_EQ(shot->trail_points, nullptr) << kind;
    }
}

// The trail points of the newest entry, flying along +z (angles zero): two ribbons of
// half-width w at depth d give (0, w, d), (0, -w, d), (w, 0, d) and (-w, 0, d); kind 08's
// one ribbon is (4, 0, 0) and (-4, 0, 0) turned about z by 15 degrees an age.
TEST(Missiles, TrailPointsOfTheNewestEntry) {
    struct Case {
        int32_t kind;
        std::vector<Vec3> local;
    };
    const Case cases[] = {
        {24, {{0, 2, 26}, {0, -2, 26}, {2, 0, 26}, {-2, 0, 26}}},
        {7, {{0, 2, -18}, {0, -2, -18}, {2, 0, -18}, {-2, 0, -18}}},
        {45, {{0, 24, 0}, {0, -24, 0}, {24, 0, 0}, {-24, 0, 0}}},  // size 2 x 12
        {8, {{3.8637f, 1.0353f, 0}, {-3.8637f, -1.0353f, 0}}},
    };
    for (const Case& c : cases) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10}, 0, 0, 0, 2.0f);
        shot->target_id = NOBODY;
        ASSERT_FALSE(shot->update(world.args()));
        ASSERT_NE(shot->trail_points, nullptr);
        for (size_t i = 0; i < c.local.size(); ++i) {
            const Vec3 p = shot->trail_points[i] - Vec3{0, 500, 10};
            EXPECT_NEAR(p.x, c.local[i].x, 1e-4f) << c.kind << " point " << i;
            EXPECT_NEAR(p.y, c.local[i].y, 1e-4f) << c.kind << " point " << i;
            EXPECT_NEAR(p.z, c.local[i].z, 1e-4f) << c.kind << " point " << i;
        }
    }
}

// The ribbons on the third frame: three pairs, v 0 and 1 across, u falling along the
// trail by a third a pair (kind 24, behind its model) or running twice from 1 to 0
// (kind 35).
TEST(Missiles, RibbonTextureAndItems) {
    struct Case {
        int32_t kind;
        int8_t model;
        float depth;
        float u[3];
    };
    for (const Case& c : {Case{24, 35, 26.0f, {1.0f, 1.0f - 1.0f / 3.0f, 1.0f - 2.0f / 3.0f}},
                          Case{35, 44, 0.0f, {1.0f, 1.0f, 0.0f}}}) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10});
        shot->target_id = NOBODY;
        for (int i = 0; i < 3; ++i) {
            world.effects.clear();
            ASSERT_FALSE(shot->update(world.args()));
        }
        const auto ribbons = strips(world.effects);
        ASSERT_EQ(ribbons.size(), 2u);
        const _DRAWITEM& a = *ribbons[0];
        EXPECT_EQ(a.flags, 0x3002u);
        EXPECT_EQ(a.model_index, c.model);
        EXPECT_EQ(a.strip_count, 6);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(a.strip[2 * i].uv[0], c.u[i]) << c.kind << " pair " << i;
            EXPECT_EQ(a.strip[2 * i].uv[1], 0.0f);
            EXPECT_EQ(a.strip[2 * i + 1].uv[1], 1.0f);
            EXPECT_EQ(a.strip[2 * i].normal[2], -1.0f);
            EXPECT_EQ(a.strip[2 * i].diffuse, 0xFFFFFFFFu);
            EXPECT_NEAR(a.strip[2 * i].position[2], c.depth + 30.0f - 10.0f * static_cast<float>(i), 1e-4f);
        }
    }
    World world;
    world.spawn(24, {0, 500, 0}, {0, 0, 10})->update(world.args());
    EXPECT_EQ(count_models(world.effects, 34), 1);  // the missile itself
}

struct Look_case {
    int32_t kind;
    int8_t model;
    uint32_t flags;
    int copies;
    float scale;         // shot size 2
    bool while_fading;
};

TEST(Missiles, ModelsAndGlows) {
    const Look_case cases[] = {
        {7, 9, 0, 1, 1.0f, true},         {24, 34, 0, 1, 1.0f, false},       {55, 34, 0, 1, 1.0f, false},
        {27, 39, 0x2002, 1, 1.0f, false}, {29, 42, 0x2002, 2, 1.0f, false},  // 29: half the size
        {33, 42, 0x2002, 2, 1.0f, false},
        {35, 45, 0x2002, 1, 1.5f, false}, {45, 55, 0x2002, 1, 1.0f, false},  {67, 13, 0x2002, 1, 1.0f, false},
    };
    for (const Look_case& c : cases) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10}, 0, 0, 0, 2.0f);
        shot->target_id = NOBODY;
        ASSERT_FALSE(shot->update(world.args()));
        int found = 0;
        for (const _DRAWITEM* item = world.effects.first(); item; item = item->next)
            if (!(item->flags & DRAW_STRIP) && item->model_index == c.model) {
                ++found;
                EXPECT_EQ(item->flags, c.flags) << c.kind;
                EXPECT_EQ(item->scale, (Vec3{c.scale, c.scale, c.scale})) << c.kind;
                EXPECT_EQ(item->position, shot->position);
            }
        EXPECT_EQ(found, c.copies) << c.kind;
        for (int i = 0; i < 24; ++i) ASSERT_FALSE(shot->update(world.args()));
        world.effects.clear();
        shot->hit.hit_by = 1;  // at age 26 a touch starts the fade of those that fade
        if (shot->update(world.args())) continue;
        if (shot->state != 0) {
            EXPECT_EQ(count_models(world.effects, c.model), c.while_fading ? c.copies : 0) << c.kind;
        }
    }
}

// Kinds 43 and 67 wear a texture of their owner's colour set; a set without that entry
// (or a missile with no owner) leaves the model its own texture.
TEST(Missiles, ColourSetTextures) {
    int a = 0, b = 0, c = 0, d = 0;
    Color_set set;
    set.textures = {reinterpret_cast<Device_texture*>(&a), reinterpret_cast<Device_texture*>(&b),
                    reinterpret_cast<Device_texture*>(&c), reinterpret_cast<Device_texture*>(&d)};
    struct Case {
        int32_t kind;
        int8_t model;
        size_t textures;           // entries the owner's set has
        uint8_t slot;
        const Device_texture* texture;
    };
    const Case cases[] = {
        {43, 53, 4, 0, set.textures[3]}, {67, 68, 4, 0, set.textures[1]}, {43, 53, 3, 0, nullptr},
        {67, 68, 4, 255, nullptr},
    };
    for (const Case& k : cases) {
        World world;
        Color_set owned;
        owned.textures.assign(set.textures.begin(), set.textures.begin() + static_cast<long>(k.textures));
        world.owner.model_pose.colour_set = &owned;
        _PLSHOT* shot = world.spawn(k.kind, {0, 500, 0}, {0, 0, 10}, 10.0f, 0, k.slot, 2.0f);
        shot->target_id = NOBODY;
        ASSERT_FALSE(shot->update(world.args()));
        const _DRAWITEM* model = nullptr;
        for (const _DRAWITEM* item = world.effects.first(); item; item = item->next)
            if (item->model_index == k.model) model = item;
        ASSERT_NE(model, nullptr) << k.kind;
        EXPECT_EQ(model->texture, k.texture) << k.kind;
        EXPECT_EQ(model->flags, k.texture ? DRAW_EXPLICIT_TEXTURE : 0u) << k.kind;
        EXPECT_EQ(model->scale, (Vec3{1, 1, 1}));  // the size is in the world matrix
        EXPECT_NEAR(model->world.m[0][0], 2.0f, 1e-6f);
        EXPECT_EQ(model->world.m[3][2], shot->position.z);
    }
}

}  // namespace
