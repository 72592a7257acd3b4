// A wreck's sound and explosions, its leaving play, and the boost, jump and guard
// effects of a living machine, all as requests in the machine's own queue.
#include "game/player/damage.h"
#include "game/player/player_data.h"
#include "game/player/player_motion.h"
#include "tests/game/player/player_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using player_test::Counting_random;
using player_test::make_standing;
using player_test::requests_of;

// A standing machine turned into a wreck by life_state 1, moved off the origin so that a request
// placed at zero would not pass for one at the wreck. Changes made by one call of at, such as
// life_state or motion, stay for the next, so a test has to ask for its frames in rising order.
struct Wreck {
    _PLAYERDATA p;
    Wreck() {
        make_standing(p);
        p.match.life_state = 1;
        p.position = {100.0f, 0.0f, 200.0f};
    }
    // The requests of one frame whose frames-in-state counter reads frame.
    std::vector<_SHOTREQUEST> at(uint32_t frame) {
        // The queue is emptied first, so the result holds this frame's requests alone. The age is
        // set by hand, which lets a test jump straight to frame 150 without playing the frames
        // before it.
        shot_request_clear(p.requests);
        p.age = frame;
        p.emit_wreck_explosions();
        p.advance_wreck();
        return requests_of(p);
    }
};

// Frames 0 to 29 are silent, 30 gives the sound, 31 to 34 are silent again, and from 35 a blast
// comes on every fifth frame: 35 and 40, but not 36.
TEST(Wreck, SoundAtThirtyExplosionsFromThirtyFive) {
    Counting_random random;
    Wreck w;
    for (uint32_t f = 0; f < 30; ++f) EXPECT_TRUE(w.at(f).empty()) << f;
    const auto sound = w.at(30);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].kind, 100);
    EXPECT_EQ(sound[0].sound, 49);
    EXPECT_EQ(sound[0].owner_id, 1);
    // The model lacks "rootbone" (there is none): the machine's origin stands in.
    EXPECT_EQ(sound[0].position, w.p.position);
    for (uint32_t f = 31; f < 35; ++f) EXPECT_TRUE(w.at(f).empty()) << f;
    // The count covers frames 0 to 34: neither the quiet frames nor the sound may draw a random
    // number, as an extra draw would shift every later one.
    EXPECT_EQ(random.draws, 0);
    const auto blast = w.at(35);
    ASSERT_EQ(blast.size(), 1u);
    EXPECT_EQ(blast[0].kind, 106);
    EXPECT_EQ(blast[0].velocity, Vec3{});
    EXPECT_EQ(blast[0].size, 1.0f);
    EXPECT_EQ(random.draws, 2) << "a pitch and a yaw";
    // 1.5 body radii from the centre, above it (pitch 0 to -89).
    const Vec3 d = blast[0].position - w.p.position;
    // With a body radius of 25 the distance is 1.5 * 25 = 37.5. The direction is random, so only
    // the length and the sign of the height can be checked.
    EXPECT_NEAR(std::sqrt(vec3_dot(d, d)), 37.5f, 1e-3f);
    EXPECT_GE(d.y, 0.0f);
    EXPECT_TRUE(w.at(36).empty());
    EXPECT_EQ(w.at(40).size(), 1u);
}

// Character 14 takes the large case: size 5 instead of 1, and a fixed 100 added to the radius
// instead of the factor 1.5. Frame 45 is used because it is a multiple of five past 35.
TEST(Wreck, LargeMachinesBurstWiderAndLarger) {
    Counting_random random;
    Wreck w;
    w.p.character = 14;
    const auto blast = w.at(45);
    ASSERT_EQ(blast.size(), 1u);
    EXPECT_EQ(blast[0].size, 5.0f);
    const Vec3 d = blast[0].position - w.p.position;
    EXPECT_NEAR(std::sqrt(vec3_dot(d, d)), 125.0f, 1e-3f);   // body radius 25 + 100
}

// Both limits are exclusive: frame 150 still has life_state 1 and 151 changes it to 2, then 180
// leaves the motion alone and 181 puts the machine out of play.
TEST(Wreck, LeavesPlayAfter150AndStopsAfter180) {
    Wreck w;
    w.p.match.player_flags = PLAYER_FLAG_LEAVES_DROP;
    w.at(150);
    EXPECT_EQ(w.p.match.life_state, 1);
    const auto drop = w.at(151);
    EXPECT_EQ(w.p.match.life_state, 2);
    ASSERT_EQ(drop.size(), 1u);
    EXPECT_EQ(drop[0].kind, 36);
    // The drop goes out with owner 0 and team -1, not with the wreck's own id of 1 that its sound
    // carries, and 50 above the wreck's position.
    EXPECT_EQ(drop[0].owner_id, 0);
    EXPECT_EQ(drop[0].team, -1);
    EXPECT_EQ(drop[0].position, (Vec3{100.0f, 50.0f, 200.0f}));
    // 155 is a multiple of five, so the silence comes from life_state 2 and not from the rhythm.
    EXPECT_TRUE(w.at(155).empty()) << "out of play: no more explosions";
    w.at(180);
    EXPECT_EQ(w.p.match.motion, 0);
    w.at(181);
    EXPECT_EQ(w.p.match.motion, MOTION_OUT_OF_PLAY);
    EXPECT_EQ(w.p.match.requested_motion, MOTION_OUT_OF_PLAY);
}

// The range starts just past the leaving limit and runs well beyond 180, so both steps have to be
// held back by the flag. Blasts fall on 155, 160 and so on to 400.
TEST(Wreck, AWreckThatStaysKeepsExploding) {
    Wreck w;
    w.p.match.player_flags = PLAYER_FLAG_WRECK_STAYS;
    for (uint32_t f = 151; f <= 400; ++f) {
        const auto r = w.at(f);
        EXPECT_EQ(r.size(), f % 5 == 0 ? 1u : 0u) << f;
    }
    EXPECT_EQ(w.p.match.life_state, 1);
    EXPECT_EQ(w.p.match.motion, 0);
}

TEST(Wreck, HeldPosesAndFallsDoNotExplodeOrLeave) {
    Wreck held;
    // Frame 35 would give the first blast and frame 200 is past the leaving limit, so each call
    // shows one effect the held pose suppresses.
    held.p.match.motion = MOTION_HELD_POSE1;
    EXPECT_TRUE(held.at(35).empty());
    held.at(200);
    EXPECT_EQ(held.p.match.life_state, 1);

    Wreck fallen;
    fallen.p.match.display_state = 7;
    fallen.at(200);
    EXPECT_EQ(fallen.p.match.life_state, 1);
}

// The argument of emit_state_effects tells whether the machine was boosting before, so only the
// change from off to on makes a request; a boost that goes on makes none.
TEST(StateEffects, BoostFlameOnlyWhenTheBoostBegins) {
    const struct {
        uint8_t boosting;
        bool was;
        size_t requests;
    } cases[] = {{1, false, 1}, {1, true, 0}, {0, false, 0}};
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.status.dash_se = 10;
        p.direction = {0.0f, 0.0f, 1.0f};
        p.match.boosting = c.boosting;
        p.emit_state_effects(c.was);
        const auto r = requests_of(p);
        ASSERT_EQ(r.size(), c.requests);
        if (c.requests) {
            EXPECT_EQ(r[0].kind, 113);
            EXPECT_EQ(r[0].sound, 10);
            // The eye is at height 55 and the direction is +z, so 50 ahead of it gives (0, 55,
            // 50).
            EXPECT_EQ(r[0].position, (Vec3{0.0f, 55.0f, 50.0f}));   // 50 ahead of the eye
        }
    }
}

TEST(StateEffects, JumpSound) {
    for (uint8_t flag : {0, 1, 2, 3}) {
        _PLAYERDATA p;
        make_standing(p);
        p.status.jump_se = 11;
        p.match.air_flag = flag;
        p.emit_state_effects(false);
        const auto r = requests_of(p);
        // Flags 1 and 3 each ask for the sound, 0 and 2 do not.
        ASSERT_EQ(r.size(), flag == 1 || flag == 3 ? 1u : 0u) << int(flag);
        if (!r.empty()) {
            EXPECT_EQ(r[0].kind, 100);
            EXPECT_EQ(r[0].sound, 11);
            EXPECT_EQ(r[0].position, p.match.eye);
        }
    }
}

TEST(StateEffects, GuardsShowOnTheirFirstSixtyFramesEveryFifth) {
    Counting_random random;
    for (uint8_t guard : {1, 2}) {
        _PLAYERDATA p;
        make_standing(p);
        p.match.guard_state = guard;
        p.match.guard_total = 300;
        int shown = 0;
        // The points are counted down by hand, one per frame. The frames already spent are
        // guard_total - points: 300 gives 0 and shows, 245 gives 55 and shows, 240 gives 60 and no
        // longer does.
        for (int32_t points = 300; points > 0; --points) {
            shot_request_clear(p.requests);
            p.match.guard_points = points;
            p.emit_state_effects(false);
            const auto r = requests_of(p);
            if (r.empty()) continue;
            ++shown;
            EXPECT_GT(points, 240);
            EXPECT_EQ(points % 5, 0);
            EXPECT_EQ(r[0].kind, guard == 1 ? 114 : 104);
            if (guard == 2) {
                EXPECT_EQ(r[0].sound, 29);
                EXPECT_NEAR(std::sqrt(vec3_dot(r[0].velocity, r[0].velocity)), 5.0f, 1e-3f);
            }
        }
        EXPECT_EQ(shown, 12) << int(guard);   // 300, 295, ..., 245
    }
    // The counter lives across both guards: 12 puffs of one kind at two draws each make 24, so the
    // other guard's 12 must draw nothing.
    EXPECT_EQ(random.draws, 24) << "two draws per vanishing puff";
}

} // namespace
