// The bullet family: ends and their requests byte for byte, homing turns, the grenade's
// bounce, the cluster bomb's landing, the sticky mine and the beam's ending.
#include "tests/game/shots/shot_fixture.h"

#include "data/math/angles.h"
#include "game/shots/shot_bullets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using shot_test::expected_request;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::World;

// The burst angles of a shot flying at (pitch, yaw) that is touched: the reverse.
void reversed(float pitch, float yaw, float& out_pitch, float& out_yaw) {
    // reverse_angles takes the yaw first and changes both values in place, so the inputs are
    // copied into the outputs before the call.
    out_pitch = pitch;
    out_yaw = yaw;
    reverse_angles(out_yaw, out_pitch);
}

// One row of the touch table. When ends is false the loop stops after checking that nothing was
// requested, so the burst, sound, at_hit_point and size of such a row are not read.
struct Touch_case {
    int32_t kind;
    int32_t hit_by;
    bool ends;
    int32_t burst;
    uint8_t sound;
    bool at_hit_point;
    float size;
};

// Exact hit-by rules: 1, 8 and 17 end a bullet; 2 (another shot) and 3 (body and shot
// at once) do not.
const Touch_case TOUCHES[] = {
    {1, 2, false, 0, 0, false, 1.0f},    {1, 3, false, 0, 0, false, 1.0f},
    {1, 8, true, 101, 6, true, 1.0f},    {1, 17, true, 101, 6, true, 1.0f},
    {31, 1, true, 121, 6, true, 1.0f},   {5, 8, true, 110, 6, true, 1.0f},
    {53, 8, true, 119, 6, true, 1.0f},   {64, 1, true, 110, 6, true, 1.0f},
    {16, 8, true, 111, 6, true, 1.0f},   {40, 1, true, 111, 6, true, 1.0f},
    {60, 8, true, 121, 19, false, 1.0f},  // size 1.0 and at the position
};

TEST(Bullets, TouchesEndWithTheirBurst) {
    for (const Touch_case& c : TOUCHES) {
        World world;
        // After the velocity come pitch 20, yaw 0, slot 0 and size 2. A pitch other than 0 and a
        // size other than 1 make an unreversed angle or an ignored size show up in the byte
        // comparison.
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10}, 20.0f, 0.0f, 0, 2.0f);
        shot->hit.hit_by = c.hit_by;
        shot->hit.hit_point = {5, 6, 7};
        // update returns true on the frame in which the shot ends. The touch is written into
        // shot->hit beforehand, since that is where the update reads it.
        const bool ended = shot->update(world.args());
        EXPECT_EQ(ended, c.ends) << c.kind << " hit by " << c.hit_by;
        const auto requests = world.take_requests();
        if (!c.ends) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // An ASSERT rather than an EXPECT, because requests[0] is read below and must exist.
        ASSERT_EQ(requests.size(), 1u) << c.kind;
        float pitch, yaw;
        // Kind 60 asks for its burst at size 1 although it was spawned at 2; the other ending
        // kinds pass their own size on.
        const float size = c.kind == 60 ? 1.0f : 2.0f;
        // Kinds 60 and 64 turn their angles to the flight (straight along +z) after the move.
        reversed(c.kind == 60 || c.kind == 64 ? 0.0f : 20.0f, 0.0f, pitch, yaw);
        // A shot that bursts at its position has already made this frame's move: z 0 + 10 = 10.
        const Vec3 at = c.at_hit_point ? Vec3{5, 6, 7} : Vec3{0, 500, 10};
        EXPECT_TRUE(same_bytes(requests[0], expected_request(c.burst, 1, 1, at, {}, 0, 0, pitch, yaw, size, 1.0f,
                                                             c.sound)))
            << c.kind;
    }
}

TEST(Bullets, WallHitBurstsWithTheNormalsAngles) {
    World world;
    _PLSHOT* shot = world.spawn(1, {0, 500, 990}, {0, 0, 20});
    // A crossing is found one update late, because the test looks at the move made before: this
    // update goes from 990 to 1010 and still reports nothing.
    EXPECT_FALSE(shot->update(world.args()));  // flies to z 1010
    EXPECT_TRUE(shot->update(world.args()));   // its last move crossed the wall at z 1000
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    float yaw, pitch;
    // The plane's a, b and c are the wall's normal. direction_to_angles writes yaw before pitch,
    // while expected_request takes pitch before yaw, so the two are easy to swap.
    direction_to_angles(Vec3{world.grid.triangles[2].plane.a, world.grid.triangles[2].plane.b,
                             world.grid.triangles[2].plane.c},
                        yaw, pitch);
    EXPECT_EQ(yaw, 180.0f);  // facing back along -z
    EXPECT_TRUE(same_bytes(requests[0], expected_request(101, 1, 1, shot->position, {}, 0, 0, pitch, yaw, 1.0f, 1.0f,
                                                         7)));
    // The request was compared with shot->position itself, so it would match wherever the shot
    // stood. This checks that the shot was put back on the wall and not left at 1010.
    EXPECT_NEAR(shot->position.z, 1000.0f, 1e-3f);
}

TEST(Bullets, RemovedByTheServerBurstsAtThePosition) {
    World world;
    _PLSHOT* shot = world.spawn(1, {0, 500, 0}, {0, 0, 10}, 20.0f);
    Shot_update_args args = world.args();
    // Only this copy of the arguments carries the server's removal. The shot still makes its move
    // first, so the burst is expected at z 10, with the reversed angles of a touch and sound 6,
    // not the wall's 7.
    args.removed_by_server = 1;
    EXPECT_TRUE(shot->update(args));
    float pitch, yaw;
    reversed(20.0f, 0.0f, pitch, yaw);
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(same_bytes(requests[0], expected_request(101, 1, 1, {0, 500, 10}, {}, 0, 0, pitch, yaw, 1.0f, 1.0f, 6)));
}

TEST(Bullets, PostsTheSegmentItFlew) {
    World world;
    _PLSHOT* shot = world.spawn(5, {0, 500, 0}, {0, 0, 10}, 0, 0, 0, 2.0f);
    EXPECT_FALSE(shot->update(world.args()));
    ASSERT_EQ(world.owner_hits.count, 1);
    const _HITDATA& h = *world.owner_hits.first;
    EXPECT_EQ(h.shape, HIT_CAPSULE);
    // point_a is where the move ended and point_b where it began, so the capsule covers the whole
    // step and a fast shot cannot skip over a thin body.
    EXPECT_EQ(h.point_a, (Vec3{0, 500, 10}));
    EXPECT_EQ(h.point_b, (Vec3{0, 500, 0}));
    EXPECT_EQ(h.radius, 24.0f);  // size 2 x 12
    EXPECT_EQ(h.hit_class, 2);
    EXPECT_EQ(h.damage, 30);
    EXPECT_EQ(h.owner_id, 1);
    EXPECT_EQ(h.group, 1);
}

TEST(Bullets, HomingTurnIsLimited) {
    World world;
    _PLSHOT* shot = world.spawn(64, {0, 0, 0}, {0, 0, 10});
    // Fourteen moves of 10 bring the shot to z 140, level with this eye. At the fifteenth update
    // the target is therefore exactly 90 degrees to the right, which keeps the expected turn
    // simple.
    world.target.match.eye = {1000, 0, 140};  // square to the side when the first step comes
    for (int i = 0; i < 14; ++i) ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->direction, (Vec3{0, 0, 1}));  // no step before age 15
    ASSERT_FALSE(shot->update(world.args()));
    // 90 degrees off, at most 15: direction + (to - direction) x 15 / 90, normalised.
    EXPECT_NEAR(shot->direction.x, 0.19612f, 1e-4f);
    // Worked through: (0, 0, 1) + ((1, 0, 0) - (0, 0, 1)) / 6 = (1/6, 0, 5/6), whose length is
    // 0.84984, giving 0.19612 and 0.98058. The blend is linear, so the real turn is about 11.3
    // degrees, below the limit of 15.
    EXPECT_NEAR(shot->direction.z, 0.98058f, 1e-4f);
    // The velocity follows the new direction at the old speed; turning costs this kind nothing.
    EXPECT_NEAR(vec3_length(shot->velocity), 10.0f, 1e-3f);
}

TEST(Bullets, HomingOnTheOwnerNeverTurns) {
    World world;
    _PLSHOT* shot = world.spawn(64, {0, 0, 0}, {0, 0, 10});
    // The target is now the shot's own owner. The eye is placed as in the test above, and 30
    // updates run well past age 15, so a turn would show if one were made.
    shot->target_id = 1;
    world.owner.match.eye = {1000, 0, 140};
    for (int i = 0; i < 30; ++i) shot->update(world.args());
    EXPECT_EQ(shot->direction, (Vec3{0, 0, 1}));
}

TEST(Bullets, SlowingHomingKeepsCourseWithTheTargetBehind) {
    World world;
    _PLSHOT* shot = world.spawn(16, {0, 500, 0}, {0, 0, 10});
    world.target.match.eye = {0, 500, -1000};
    // Kind 16 has no waiting time like kind 64: the second update below already turns it. Here the
    // target lies behind, so both the course and the speed of 10 must stay as they are.
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->direction, (Vec3{0, 0, 1}));
    EXPECT_EQ(shot->speed, 10.0f);
    world.target.match.eye = {1000, 500, 1000};  // now ahead and to the side: it turns and slows
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_GT(shot->direction.x, 0.0f);
    // One slowing step of 5%: 10 x 0.95 = 9.5. The update with the target behind took nothing off.
    EXPECT_NEAR(shot->speed, 9.5f, 1e-4f);
}

TEST(Bullets, GrenadeBounce) {
    struct Case {
        float fall;
        Vec3 velocity_after;
        Vec3 position_after;
    };
    // A fall of 1.5 comes back as half, 0.75 up, and the same update moves the grenade by it: 10
    // above the contact point + 0.75 = 10.75. A fall of 1.0 does not become 0.5 up but stops,
    // leaving the grenade at rest at 10.
    for (const Case& c : {Case{1.5f, {0, 0.75f, 0}, {0, 10.75f, 0}}, Case{1.0f, {0, 0, 0}, {0, 10, 0}}}) {
        World world;
        // The last move fell through the floor at (0, 0, 0).
        _PLSHOT* shot = world.spawn(3, {0, -0.5f, 0}, {0, -c.fall, 0});
        ASSERT_FALSE(shot->update(world.args()));
        EXPECT_NEAR(shot->velocity.x, c.velocity_after.x, 1e-5f) << c.fall;
        EXPECT_NEAR(shot->velocity.y, c.velocity_after.y, 1e-5f) << c.fall;
        EXPECT_NEAR(shot->position.y, c.position_after.y, 1e-4f) << c.fall;
    }
}

TEST(Bullets, GrenadeTouchedBlastsWithItsDamage) {
    World world;
    _PLSHOT* shot = world.spawn(3, {0, 500, 0}, {0, 0, 10}, 5.0f, 6.0f);
    // Another shot sets a grenade off, whereas the same value leaves a kind 1 bullet flying. The
    // blast keeps the grenade's own angles, 5 and 6, without reversing them.
    shot->hit.hit_by = 2;
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    // The grenade fell by 0.5 before its move.
    EXPECT_TRUE(same_bytes(requests[0], expected_request(10, 1, 1, {0, 499.5f, 10}, {}, 30, 6, 5.0f, 6.0f, 1.0f, 1.0f,
                                                         10)));
}

TEST(Bullets, RocketBlastCarriesSevenTenthsAndMortarRises) {
    struct Case {
        int32_t kind, blast, damage;
        uint8_t sound;
        float rise;
    };
    // Kind 15 passes on 30 x 0.7 = 21 damage at its own position; kind 6 passes on all 30 and puts
    // the blast 20 above itself.
    for (const Case& c : {Case{15, 4, 21, 45, 0.0f}, Case{6, 10, 30, 46, 20.0f}}) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 500, 0}, {0, 0, 10});
        shot->hit.hit_by = 16;
        EXPECT_TRUE(shot->update(world.args())) << c.kind;
        const auto requests = world.take_requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, c.blast);
        EXPECT_EQ(requests[0].damage, c.damage);
        EXPECT_EQ(requests[0].sound, c.sound);
        EXPECT_EQ(requests[0].blow, 6);
        // Measured from the shot's position after the update, so any drop during that frame does
        // not enter into the expected rise.
        EXPECT_NEAR(requests[0].position.y, shot->position.y + c.rise, 1e-4f);
    }
}

TEST(Bullets, SmokeEveryThirdFrame) {
    World world;
    _PLSHOT* shot = world.spawn(15, {0, 500, 0}, {0, 0, 10});
    for (int i = 0; i < 6; ++i) shot->update(world.args());
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 2u);  // ages 3 and 6
    EXPECT_TRUE(same_bytes(requests[0], expected_request(104, 1, 1, requests[0].position, {}, 0, 0, 0, 0, 1, 1, 0)));
    // The comparison above takes the position from the request itself, so it is checked here.
    // Speed drops by 1% before each move: 9.9 + 9.801 + 9.703 = 29.404 after three frames.
    EXPECT_NEAR(requests[0].position.z, 10 * 0.99f + 10 * 0.99f * 0.99f + 10 * 0.99f * 0.99f * 0.99f, 1e-3f);
}

TEST(Bullets, ClusterBombLandsAndThrowsSixSmallBlasts) {
    World world;
    // Ending at y -5 with a velocity of -10 means the last move started at y 5 and passed through
    // the floor at 0, which the first update then finds.
    _PLSHOT* shot = world.spawn(28, {0, -5, 0}, {0, -10, 0});  // its last move crossed the floor
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->state, 1);
    auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(same_bytes(requests[0], expected_request(4, 1, 1, shot->position, {}, 30, 6, 0, 0, 1, 1, 65)));
    std::vector<uint32_t> ages;
    uint32_t n = 0;
    // n counts the updates after landing, including the one that returns true, since that one
    // leaves the loop before ++n. The bound of 100 only keeps a bomb that does not end from
    // hanging the test.
    for (n = 1; n < 100 && !shot->update(world.args()); ++n)
        for (const _SHOTREQUEST& r : world.take_requests()) {
            ages.push_back(shot->age);
            EXPECT_EQ(r.kind, 4);
            EXPECT_EQ(r.damage, 10);
            EXPECT_FLOAT_EQ(r.size, 0.2f);
            EXPECT_FLOAT_EQ(r.hit_scale, 0.5f);
            EXPECT_EQ(r.sound, 10);
            EXPECT_NEAR(vec3_length(r.position - shot->position), 150.0f, 0.05f);
        }
    // One small blast every fifth landed frame, starting with the first: 1 + 5 x 5 = 26 is the
    // sixth and last.
    EXPECT_EQ(ages, (std::vector<uint32_t>{1, 6, 11, 16, 21, 26}));
    EXPECT_EQ(n, 31u);  // ends after 30 landed frames
}

TEST(Bullets, StickyMineSticksAndGoesOffWithItsOwnersGroup3Motion) {
    World world;
    _PLSHOT* shot = world.spawn(54, {0, -5, 0}, {0, -10, 0});
    ASSERT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->state, 1);
    EXPECT_NEAR(shot->position.y, 10.0f, 1e-4f);  // the contact point raised by 10
    EXPECT_EQ(shot->velocity, Vec3{});
    // Until now the owner's motion left the mine alone. The group sits above the low byte, so
    // 0x301 is entry 1 of group 3.
    world.owner.match.motion = 0x301;
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(same_bytes(requests[0], expected_request(4, 1, 1, shot->position, {}, 30, 6, shot->pitch, shot->yaw,
                                                         1.5f, 1.0f, 45)));
}

TEST(Bullets, StickyMinePostsAHarmlessVolumeAfterTenFrames) {
    World world;
    _PLSHOT* shot = world.spawn(54, {0, 900, 0}, {0, 0, 1});
    for (int i = 0; i < 10; ++i) {
        shot->update(world.args());
        EXPECT_EQ(world.owner_hits.count, 0);
    }
    // The eleventh update is the first to post. The mine starts 900 up so that it is still in
    // flight then.
    shot->update(world.args());
    ASSERT_EQ(world.owner_hits.count, 1);
    EXPECT_EQ(world.owner_hits.first->radius, 20.0f);  // twice 10 in flight
    EXPECT_EQ(world.owner_hits.first->damage, 0);
}

TEST(Bullets, StickyMineWithoutOwnerOrFloorStillEnds) {
    World world;
    _PLSHOT* lost = world.spawn(54, {90000, 0, 0}, {0, 0, 1});  // off the stage: nothing to stick to
    EXPECT_EQ(run_to_end(*lost, world.args()), MINE_FLIGHT_LIMIT + 1);
    _PLSHOT* orphan = world.spawn(54, {0, -5, 0}, {0, -10, 0}, 0, 0, 255);
    // Set to a motion of the group that sets off an owned mine, so the full run below shows that a
    // mine spawned with slot 255 does not listen to this machine.
    world.owner.match.motion = 0x300;  // not its owner: a shot-made mine has none
    // 1 update to stick + 1800 stuck frames + the update that ends it = 1802.
    EXPECT_EQ(run_to_end(*orphan, world.args()), 1802u);  // stuck on 1, 1800 stuck frames
}

TEST(Bullets, BeamStoppedOnItsFirstFrameEnds) {
    // z 1010 with a velocity of 20 puts the last move between 990 and 1010, across the wall at
    // 1000. The beam first changes to state 2 and ends only on the update after.
    World world;
    _PLSHOT* shot = world.spawn(11, {0, 500, 1010}, {0, 0, 20});
    EXPECT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->state, 2);
    EXPECT_TRUE(shot->update(world.args()));
}

TEST(Bullets, BeamTailAndTouches) {
    World world;
    _PLSHOT* shot = world.spawn(11, {0, 500, 0}, {0, 0, 10});
    for (int i = 0; i < 12; ++i) shot->update(world.args());
    // The tail moves from age 11: two steps behind the spawn point's ten-frame lead.
    EXPECT_EQ(shot->tail_point, (Vec3{0, 500, 20}));
    // The hit list is not cleared during the twelve updates, so first has to be the newest entry:
    // the tail reaches z 20 only in the twelfth.
    EXPECT_EQ(world.owner_hits.first->point_b, (Vec3{0, 500, 20}));
    world.owner_hits.init();
    shot->hit.hit_by = 1;  // a body: a burst at the hit point, the beam goes on
    shot->hit.hit_point = {1, 2, 3};
    EXPECT_FALSE(shot->update(world.args()));
    EXPECT_EQ(shot->state, 0);
    auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sound, 19);
    EXPECT_EQ(requests[0].position, (Vec3{1, 2, 3}));
    shot->hit.hit_by = 8;  // a blast: burst and ending
    EXPECT_FALSE(shot->update(world.args()));
    // The blast does not end the beam at once: the update returns false and state 11 begins, which
    // takes ten more updates to finish.
    EXPECT_EQ(shot->state, 11);
    requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sound, 18);
    EXPECT_EQ(run_to_end(*shot, world.args()), 10u);
}

TEST(Bullets, TriangleWaveIsRebuiltAroundItsPosition) {
    World world;
    _PLSHOT* shot = world.spawn(40, {0, 500, 0}, {0, 0, 10}, 0.0f, 90.0f);
    ASSERT_FALSE(shot->update(world.args()));
    const _HITDATA& h = *world.owner_hits.first;
    EXPECT_EQ(h.shape, HIT_TRIANGLE);
    // Turned by yaw 90: (-300, 0, 0) goes to (0, 0, 300), (0, 0, 30) to (30, 0, 0).
    EXPECT_NEAR(h.v0.z, 10.0f + 300.0f, 1e-2f);
    EXPECT_NEAR(h.v1.x, 30.0f, 1e-2f);
    // The corner opposite v0, at 10 - 300 = -290. The 10 is the move made in this update, so the
    // triangle is built around the new position.
    EXPECT_NEAR(h.v2.z, 10.0f - 300.0f, 1e-2f);
}

TEST(Bullets, DrawItemsOnlyWhereDrawn) {
    World world;
    _PLSHOT* shot = world.spawn(6, {0, 500, 0}, {0, 0, 10});
    shot->update(world.args());
    EXPECT_EQ(world.effects.count(), 2);  // the mortar and its glow
    shot->update(world.args(false));
    // The effects list is not cleared between the updates, so an unchanged count means that the
    // update without visuals added nothing.
    EXPECT_EQ(world.effects.count(), 2);
}

}  // namespace
