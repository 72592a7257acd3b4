// The effect carrier and its sub-kinds, the rising spiral and the shrinking flash.
#include "tests/game/shots/shot_fixture.h"

#include "data/math/angles.h"
#include "game/shots/shot_effects.h"
#include "tests/game/scripted_random.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using shot_test::expected_request;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::World;

// The update on which each sub-kind ends.
const std::pair<int32_t, uint32_t> SUB_KIND_ENDS[] = {
    {100, 1},  {101, 2},  {102, 3},  {103, 3},  {104, 30}, {105, 31}, {106, 48}, {107, 15}, {108, 8},
    {109, 8},  {110, 2},  {111, 2},  {112, 10}, {113, 15}, {114, 15}, {115, 15}, {116, 31}, {117, 40},
    {118, 8},  {119, 2},  {120, 3},  {121, 2},  {122, 8},  {123, 15}, {124, 15},
};

// Runs each sub-kind in a fresh World, once with a draw list and once without, so that drawing
// cannot change how long an effect lives. The ending update must be the same in both builds.
TEST(Effects, EverySubKindEndsOnItsUpdate) {
    for (bool client : {true, false}) {
        for (const auto& [kind, update] : SUB_KIND_ENDS) {
            World world;
            _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {0, 0, 1});
            EXPECT_EQ(shot_class_number(*shot), 0);
            // run_to_end counts from 1 and returns 0 when the limit runs out, so a shot that never
            // ends fails here too, since no entry in the table is 0.
            EXPECT_EQ(run_to_end(*shot, world.args(client)), update) << kind << (client ? " client" : " server");
            // 105 and 116 leave a shot-end record that names no shot.
            EXPECT_EQ(shot->id, kind == 105 || kind == 116 ? 0 : 500) << kind;
            // run_to_end empties the hit lists after each update that does not end the shot, so
            // this looks at the ending update alone.
            EXPECT_EQ(world.owner_hits.count, 0);
        }
    }
}

TEST(Effects, RingOfKind101IsMadeInEveryBuild) {
    for (bool client : {true, false}) {
        World world;
        Scripted_random zeros;
        // This has to follow the World, whose constructor installs its own random source.
        set_simulation_random(&zeros);
        _PLSHOT* shot = world.spawn(101, {0, 500, 0}, {}, 10.0f, 30.0f, 255);
        EXPECT_FALSE(shot->update(world.args(client)));
        const auto children = world.take_requests();
        // The loop below indexes children by i + 9, so a wrong count must stop the test here.
        ASSERT_EQ(children.size(), 18u);
        // Random draws of 0: cone 50 degrees, yaw i x 20 - 5 for i = -9 .. 8.
        for (int i = -9; i < 9; ++i) {
            // The 18 directions stand 20 degrees apart and close the circle: i = -9 gives -185, i
            // = 8 gives 155. Each is turned off the z axis first, then by the shot's own pitch 10
            // and yaw 30.
            const Vec3 u = rotate_xy_deg(10.0f, 30.0f, rotate_xz_deg(50.0f, static_cast<float>(i * 20 - 5), {0, 0, 1}));
            float yaw, pitch;
            direction_to_angles(u, yaw, pitch);
            // The comparison is of raw bytes, so padding and the link must be zero in the queued
            // request as well.
            EXPECT_TRUE(same_bytes(children[static_cast<size_t>(i + 9)],
                                   expected_request(108, 1, 1, {0, 500, 0}, u * 1.5f, 0, 0, pitch, yaw, 1, 1, 0)))
                << i;
        }
        EXPECT_TRUE(shot->update(world.args(client)));
        // The script dies before the World does, so the global source is pointed back at the
        // World's own first.
        set_simulation_random(&world.random);
    }
}

TEST(Effects, VisualRingsOnlyWhereDrawn) {
    struct Case {
        int32_t kind, child;
        float factor;
    };
    for (const Case& c : {Case{110, 109, 1.5f}, Case{111, 112, 1.0f}, Case{119, 118, 1.5f}, Case{121, 122, 1.5f}}) {
        World server;
        _PLSHOT* quiet = server.spawn(c.kind, {0, 500, 0}, {});
        // Requests are not emptied between updates, so the zero count below covers both of them.
        EXPECT_EQ(run_to_end(*quiet, server.args(false)), 2u);
        EXPECT_EQ(server.requests.count, 0) << c.kind;
        World client;
        _PLSHOT* shown = client.spawn(c.kind, {0, 500, 0}, {}, 0, 0, 255, 0.5f);
        EXPECT_FALSE(shown->update(client.args()));
        const auto children = client.take_requests();
        ASSERT_EQ(children.size(), 8u) << c.kind;  // 2 x trunc(4.5)
        for (const _SHOTREQUEST& r : children) {
            EXPECT_EQ(r.kind, c.child);
            EXPECT_NEAR(vec3_length(r.velocity), c.factor, 1e-3f);  // not times the size
            EXPECT_EQ(r.size, 0.5f);
        }
    }
}

TEST(Effects, RingSizesAreBounded) {
    // A ring holds 2 x trunc(9 x size) children. Size 0.1 gives trunc(0.9) = 0, hence none. A
    // negative size must not become a negative count, and converting NaN to an integer is
    // undefined in C++, so neither may reach the loop as it is.
    for (float size : {0.1f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        World world;
        _PLSHOT* shot = world.spawn(101, {0, 500, 0}, {}, 0, 0, 255, size);
        shot->update(world.args());
        EXPECT_EQ(world.requests.count, 0) << size;
    }
    World world;
    _PLSHOT* huge = world.spawn(101, {0, 500, 0}, {}, 0, 0, 255, 1.0e6f);
    // Unbounded, this size would ask for 9 million children in each half of the ring.
    huge->update(world.args());
    EXPECT_EQ(world.requests.count, 2 * SHOT_RING_MAX_HALF);
}

TEST(Effects, ScatterStaysInItsCone) {
    World world;
    Scripted_random script;
    set_simulation_random(&script);
    _PLSHOT* shot = world.spawn(101, {0, 0, 0}, {});
    // Lowest and highest draws: cone 50 and 79, jitter -5 and +4 around index x step.
    script.values = {0, 0, 29, 9};
    // Each pass takes two draws, the cone first and then the jitter: 0, 0 gives 50 and -5, while
    // 29, 9 gives 50 + 29 = 79 and -5 + 9 = 4. Drawn in the other order, the second pass would
    // miss both values.
    for (float expected_turn : {-5.0f, 4.0f}) {
        Vec3 u;
        float pitch, yaw;
        // Index 0 leaves the jitter alone as the turn, and the shot's zero pitch and yaw add no
        // further rotation.
        _PLSHOT_00::scatter_direction(*shot, 0, 20, u, pitch, yaw);
        const float cone = expected_turn < 0 ? 50.0f : 79.0f;
        const Vec3 expected = rotate_xz_deg(cone, expected_turn, {0, 0, 1});
        EXPECT_EQ(u, expected);
    }
    set_simulation_random(&world.random);
}

TEST(Effects, StreakDivisorIsDrawnOnceAndStretchesTheStreak) {
    for (uint32_t draw : {0u, 8u}) {
        World world;
        Scripted_random script;
        script.values = {draw};
        // The script is in place before the spawn, so the test holds whether the divisor is drawn
        // at creation or in the first update.
        set_simulation_random(&script);
        _PLSHOT* shot = world.spawn(108, {0, 500, 0}, {0, 0, 1});
        shot->update(world.args());
        EXPECT_EQ(shot->state, static_cast<int32_t>(draw + 1));
        shot->update(world.args());
        // The script holds one value and an empty script yields 0, so a second draw would turn the
        // 9 of the second case into 1.
        EXPECT_EQ(shot->state, static_cast<int32_t>(draw + 1));
        // Length at age 2: size x min(2 / 3, 4) x 10 / divisor.
        const _DRAWITEM* last = world.effects.first();
        while (last->next) last = last->next;
        // Nothing clears the list between the updates, so its last item comes from the second one.
        // The expected length is about 6.67 for divisor 1 and 0.74 for divisor 9.
        EXPECT_NEAR(last->scale.z, 2.0f * 0.33333334f * 10.0f / static_cast<float>(draw + 1), 1e-4f);
        set_simulation_random(&world.random);
    }
}

TEST(Effects, Kind115IsDrawnAtItsOwner) {
    World world;
    world.owner.position = {300, 0, 300};
    _PLSHOT* owned = world.spawn(115, {0, 500, 0}, {});
    owned->update(world.args());
    ASSERT_EQ(world.effects.count(), 1);
    EXPECT_EQ(world.effects.first()->position, (Vec3{300, 0, 300}));
    // Without this, first() would still return the owned shot's item.
    world.effects.clear();
    // Slot 255 makes spawn pass owner slot -1, so there is no player to follow and the shot is
    // drawn at its own position.
    _PLSHOT* orphan = world.spawn(115, {0, 500, 0}, {}, 0, 0, 255);
    orphan->update(world.args());
    EXPECT_EQ(world.effects.first()->position, (Vec3{0, 500, 0}));
}

TEST(Effects, Kind117GrowsHoldsAndShrinks) {
    World world;
    _PLSHOT* shot = world.spawn(117, {0, 500, 0}, {});
    std::vector<float> scales;
    for (int i = 0; i < 39; ++i) {
        // Clearing on each pass makes first() the item of this update, so scales[n] is the scale
        // at age n + 1.
        world.effects.clear();
        ASSERT_FALSE(shot->update(world.args()));
        scales.push_back(world.effects.first()->scale.x);
    }
    EXPECT_FLOAT_EQ(scales[3], 2.0f);   // age 4
    EXPECT_FLOAT_EQ(scales[1], 1.0f);   // age 2
    EXPECT_FLOAT_EQ(scales[28], 2.0f);  // age 29
    // A fall of 0.2 an age from 2.0 at age 30 gives 0.2 here and would reach 0 at age 40, the
    // update that ends the shot.
    EXPECT_NEAR(scales[38], 0.2f, 1e-5f);  // age 39, its last drawn update
    EXPECT_TRUE(shot->update(world.args()));
}

TEST(Effects, SmokeSlowsOnlyWhereDrawn) {
    World client, server;
    _PLSHOT* shown = client.spawn(104, {0, 500, 0}, {0, 10, 0});
    _PLSHOT* quiet = server.spawn(104, {0, 500, 0}, {0, 10, 0});
    for (int i = 0; i < 3; ++i) {
        shown->update(client.args());
        quiet->update(server.args(false));
    }
    // The shot moves before it slows: the first step is the full 10, then each is 0.95 of the
    // last, 9.5 and 9.025. The server's copy takes three full steps of 10.
    EXPECT_NEAR(shown->position.y, 500 + 10 + 9.5f + 9.025f, 1e-3f);
    EXPECT_EQ(quiet->position.y, 530.0f);
}

TEST(Effects, RisingSpiralRisesFortyAndFadesTen) {
    World world;
    _PLSHOT* shot = world.spawn(62, {0, 0, 0}, {});
    // The starting yaw may be -180 but not 180. After an update the open end is the other one, as
    // the checks in the loop below show.
    EXPECT_GE(shot->yaw, -180.0f);
    EXPECT_LT(shot->yaw, 180.0f);
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(world.effects.count(), 0);  // one trail entry: no ribbon yet
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(world.effects.count(), 2);  // two ribbons
    EXPECT_EQ(world.effects.first()->strip_count, 4);
    // Two updates are already done, so the loop brings the total to 40 and the height to 40 x 10 =
    // 400.
    for (int i = 3; i <= 40; ++i) {
        ASSERT_FALSE(shot->update(world.args()));
        EXPECT_GT(shot->yaw, -180.0f);
        EXPECT_LE(shot->yaw, 180.0f);
    }
    EXPECT_EQ(shot->state, 2);
    EXPECT_EQ(shot->position.y, 400.0f);  // 10 a frame
    EXPECT_EQ(shot->owner_slot, 0);
    // The count starts from this call, so the whole life is 40 + 10 = 50 updates, the same as on
    // the server.
    EXPECT_EQ(run_to_end(*shot, world.args()), 10u);
    EXPECT_EQ(world.owner_hits.count, 0);
    EXPECT_EQ(world.requests.count, 0);
}

TEST(Effects, RisingSpiralOnTheServerKeepsNoTrail) {
    World world;
    _PLSHOT* shot = world.spawn(62, {0, 0, 0}, {});
    EXPECT_EQ(run_to_end(*shot, world.args(false)), 50u);
    EXPECT_EQ(shot->trail_points, nullptr);
}

TEST(Effects, ShrinkingFlash) {
    World world;
    _PLSHOT* shot = world.spawn(63, {0, 500, 0}, {0, 0, 5});
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(world.effects.first()->scale, (Vec3{2.5f, 2.5f, 2.5f}));
    EXPECT_EQ(world.effects.first()->colour, DRAW_COLOUR_EFFECT2);
    EXPECT_EQ(shot->position, (Vec3{0, 500, 0}));  // it does not move
    // One update has already run, so the flash ends on its eighth.
    EXPECT_EQ(run_to_end(*shot, world.args()), 7u);
}

}  // namespace
