// A machine's movement: the pad's direction table, walking and the speed rule, the
// boost dash, jumps and floats, dash attacks, the knock-down fall and tumble, air
// recovery and get-up, the nearest-target query and the received movement.
#include "data/math/angles.h"
#include "game/player/attacks.h"
#include "game/player/damage.h"
#include "game/player/movement.h"
#include "game/player/player_data.h"
#include "game/player/player_motion.h"
#include "game/records/input_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A machine on the floor facing +z with round numbers for its movement values.
class Movement : public ::testing::Test {
protected:
    void SetUp() override {
        Player_status_values& s = p.status;
        s.move_speed = 6.0f, s.move_acc = 1.0f, s.move_dec = 0.5f;
        s.dash_speed = 14.0f, s.dash_acc = 2.0f;
        s.jump_acc = 1.0f, s.jump_speed = 3.5f;
        s.f_move_speed = 5.0f, s.f_move_acc = 0.5f, s.f_move_dec = 0.25f;
        s.f_dash_speed = 12.0f, s.f_dash_acc = 1.0f;
        s.dash_ok = 10, s.f_move_ok = 10, s.dash_energy_use = 4, s.f_move_use = 2;
        s.close_s_range = 100.0f;
        p.match.boost_max = 600;
        p.voice.mid_hight = 50.0f;
        fresh();
    }
    // The moving state of a machine standing still on the floor, full of boost.
    void fresh() {
        p.match.boost_energy = 600;
        p.match.boost_pause = 0;
        p.match.boosting = 0;
        p.match.air_flag = 0;
        p.match.status_bits = 0;
        p.match.invulnerable = 0;
        p.attack.protection = 0;
        p.grounded = 1;
        p.velocity = {};
        p.speed = 0.0f;
        p.yaw = p.pitch = 0.0f;
        p.age = 0;
        p.movement = {};
        in.init();
    }

    void hold(int button) { in.buttons[button] = {5, 0, 0, 0}; }
    void press(int button) { in.buttons[button] = {1, 0, 0, 5}; }
    void release(int button) { in.buttons[button] = {0, 1, 5, 0}; }

    _PLAYERDATA p;
    _INPUTDATA in;
};

TEST(PadDirection, EveryBitCombinationGivesItsAngleAndCode) {
    struct Case {
        uint8_t bits;
        float angle;
        int32_t code;
    };
    const Case cases[] = {
        {16, 0, M_FORWARD},     {16 | 2, 45, M_RIGHT}, {2, 90, M_RIGHT},  {32 | 2, 135, M_RIGHT}, {32, 180, M_BACK},
        {32 | 1, -135, M_LEFT}, {1, -90, M_LEFT},      {16 | 1, -45, M_LEFT},
        {1 | 2, 0, 0},          {16 | 32, 0, 0},       {0, 0, 0},         {16 | 32 | 1 | 2, 0, 0},
    };
    for (const Case& c : cases) {
        _INPUTDATA in;
        in.init();
        in.direction = c.bits;
        float angle = 99.0f;
        EXPECT_EQ(pad_direction_angle(in, angle), c.code) << int(c.bits);
        EXPECT_EQ(angle, c.angle) << int(c.bits);
    }
}

TEST(PadDirection, AReservedFieldSetGivesNoDirection) {
    for (int which = 0; which < 2; ++which) {
        _INPUTDATA in;
        in.init();
        in.direction = INPUT_DIR_UP;
        (which == 0 ? in.reserved0 : in.reserved1) = 1;
        float angle = 99.0f;
        EXPECT_EQ(pad_direction_angle(in, angle), 0);
        EXPECT_EQ(angle, 0.0f);
    }
}

TEST_F(Movement, AWalkAcceleratesAlongTheMoveAngleFromTheYaw) {
    p.yaw = 90.0f;   // facing +x
    in.direction = INPUT_DIR_UP;
    EXPECT_EQ(p.move_on_ground(in), M_FORWARD);
    EXPECT_EQ(p.velocity, (Vec3{1, 0, 0}));
    EXPECT_EQ(p.speed, 1.0f);
    EXPECT_EQ(p.movement.move_flag, 1);
    in.direction = INPUT_DIR_LEFT;   // left of +x is +z
    EXPECT_EQ(p.move_on_ground(in), M_LEFT);
    EXPECT_EQ(p.movement.move_angle, -90.0f);
    EXPECT_FLOAT_EQ(p.velocity.z, 1.0f);
}

TEST_F(Movement, TheSpeedRuleHoldsTopSpeedAndSlowsAFasterMachineByItsDeceleration) {
    struct Case {
        const char* what;
        float speed_before;   // along +z
        bool controlled;
        float expect;
    };
    // Top 6, acceleration 1, deceleration 0.5 (acceleration along +z when controlled).
    const Case cases[] = {
        {"below top: the sum", 3.0f, true, 4.0f},
        {"between top and top + acc: top", 5.5f, true, 6.0f},
        {"above top + acc: the old speed less dec", 10.0f, true, 9.5f},
        {"no control: less dec", 3.0f, false, 2.5f},
        {"no control at dec: stopped", 0.5f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.velocity = {0, 0, c.speed_before};
        p.speed = c.speed_before;
        p.movement.move_flag = 0;
        in.direction = c.controlled ? INPUT_DIR_UP : 0;
        p.move_on_ground(in);
        EXPECT_FLOAT_EQ(p.velocity.z, c.expect);
        EXPECT_FLOAT_EQ(p.speed, c.expect);
    }
}

TEST_F(Movement, ADashIsFreeOnItsFirstFrameThenCostsEveryFrameAndKeepsRegenerationPaused) {
    p.match.boost_energy = p.status.dash_ok + 1;
    p.match.boost_pause = 5;
    in.direction = INPUT_DIR_UP;
    hold(BUTTON_DASH);
    const int32_t expect_energy[] = {11, 7, 3};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(p.move_on_ground(in), M_DASH_FORWARD);
        EXPECT_EQ(p.match.boosting, 1);
        EXPECT_EQ(p.match.boost_energy, expect_energy[frame]);
    }
    // 3 left for a cost of 4: the dash ends, but this frame is still a dash.
    EXPECT_EQ(p.move_on_ground(in), M_DASH_FORWARD);
    EXPECT_EQ(p.match.boosting, 0);
    EXPECT_EQ(p.match.boost_energy, 0);
}

TEST_F(Movement, HoldingTheDashWithTooLittleEnergyWalksWithoutRegenerating) {
    p.match.boost_energy = p.status.dash_ok;
    in.direction = INPUT_DIR_UP;
    hold(BUTTON_DASH);
    EXPECT_EQ(p.move_on_ground(in), M_FORWARD);
    EXPECT_EQ(p.match.boosting, 0);
    EXPECT_EQ(p.match.boost_energy, p.status.dash_ok);
    // Letting go of the dash regenerates.
    release(BUTTON_DASH);
    p.move_on_ground(in);
    EXPECT_EQ(p.match.boost_energy, p.status.dash_ok + 600 / 30);
}

TEST_F(Movement, AJumpRisesByTheImpulseUnderTheItemStatusAndTheSlowing) {
    struct Case {
        int32_t status_bits;
        float rise;
    };
    const Case cases[] = {{0, 1.0f}, {ITEM_SPEED, 1.5f}, {STATUS_SLOWED, 0.5f}, {ITEM_SPEED | STATUS_SLOWED, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status_bits);
        fresh();
        p.match.status_bits = c.status_bits;
        press(BUTTON_JUMP);
        EXPECT_EQ(p.move_on_ground(in), M_JUMP);
        EXPECT_EQ(p.velocity.y, c.rise);
        EXPECT_EQ(p.grounded, 0);
        EXPECT_EQ(p.match.air_flag, AIR_ASCENT);
        EXPECT_EQ(p.age, 1u);
        EXPECT_EQ(p.match.boost_energy, 600) << "a jump costs nothing";
    }
}

TEST_F(Movement, AJumpFromADashLosesItsSpeedAndFromAWalkKeepsItLessTheDeceleration) {
    p.velocity = {0, 0, 6};
    p.speed = 6.0f;
    press(BUTTON_JUMP);
    p.move_on_ground(in);
    EXPECT_FLOAT_EQ(p.velocity.z, 5.5f);
    p.grounded = 1;
    p.velocity = {0, 0, 14};
    p.speed = 14.0f;
    p.match.boosting = 1;
    p.move_on_ground(in);
    EXPECT_EQ(p.velocity.z, 0.0f);
}

TEST_F(Movement, AHeldJumpRisesToTheJumpSpeedThenFloatsDownAtHalfAUnit) {
    press(BUTTON_JUMP);
    p.move_on_ground(in);
    hold(BUTTON_JUMP);
    // Rises by 1 a frame up to 3.5, floats (the rise slows by 0.5), then sinks at -0.5.
    const float rise[] = {2.0f, 3.0f, 3.5f, 3.0f, 2.5f, 2.0f, 1.5f, 1.0f, 0.5f, 0.0f, -0.5f, -0.5f, -0.5f};
    const int32_t codes[] = {M_JUMP, M_JUMP, M_JUMP, M_FLOAT, M_FLOAT, M_FLOAT, M_FLOAT,
                             M_FLOAT, M_FLOAT, M_FLOAT, M_FLOAT, M_FLOAT, M_FLOAT};
    int32_t energy = p.match.boost_energy;
    for (size_t i = 0; i < std::size(rise); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.move_in_air(in), codes[i]);
        EXPECT_EQ(p.velocity.y, rise[i]);
        energy -= p.status.f_move_use;
        EXPECT_EQ(p.match.boost_energy, energy);
    }
    EXPECT_EQ(p.match.air_flag, AIR_FLOAT);
    // Let go: the float ends without gravity in that frame, then free fall.
    release(BUTTON_JUMP);
    EXPECT_EQ(p.move_in_air(in), M_FLOAT);
    EXPECT_EQ(p.match.air_flag, AIR_FALL);
    EXPECT_EQ(p.velocity.y, -0.5f);
    EXPECT_EQ(p.move_in_air(in), M_DOWN);
    EXPECT_EQ(p.velocity.y, -1.0f);
}

// With no direction held the air step does not accelerate: a jump's ascent, a float and
// a fall only lose the air drag (0.25 a frame), and a machine jumping from a standstill
// lands where it took off. Holding forward accelerates it to its air top speed of 5.
TEST_F(Movement, WithoutADirectionTheAirStepOnlyLosesTheDrag) {
    struct Case {
        const char* what;
        uint8_t air_flag;
        bool jump_held;
    };
    for (const Case& c : {Case{"ascent", AIR_ASCENT, true}, Case{"float", AIR_FLOAT, true}, Case{"fall", AIR_FALL, false}}) {
        SCOPED_TRACE(c.what);
        fresh();
        p.grounded = 0;
        p.match.air_flag = c.air_flag;
        if (c.jump_held) hold(BUTTON_JUMP);
        p.velocity = {0.0f, 0.0f, 4.0f};
        p.speed = 4.0f;
        for (const float z : {3.75f, 3.5f, 3.25f}) {
            p.move_in_air(in);
            EXPECT_EQ(p.movement.move_flag, 0);
            EXPECT_FLOAT_EQ(p.velocity.z, z);
            EXPECT_EQ(p.velocity.x, 0.0f);
        }
        // From a standstill nothing moves it sideways.
        fresh();
        p.grounded = 0;
        p.match.air_flag = c.air_flag;
        if (c.jump_held) hold(BUTTON_JUMP);
        for (int frame = 0; frame < 20; ++frame) p.move_in_air(in);
        EXPECT_EQ(p.velocity.x, 0.0f);
        EXPECT_EQ(p.velocity.z, 0.0f);
    }
    // Steering forward: +0.5 a frame up to the top of 5, and held there.
    fresh();
    p.grounded = 0;
    in.direction = INPUT_DIR_UP;
    float travelled = 0.0f;
    for (int frame = 0; frame < 20; ++frame) {
        p.move_in_air(in);
        travelled += p.velocity.z;
    }
    EXPECT_FLOAT_EQ(p.velocity.z, 5.0f);
    EXPECT_GT(travelled, 0.0f);
}

TEST_F(Movement, AnAirDashClimbsWithTheViewAndIsHeldToItsTopSpeed) {
    p.grounded = 0;
    p.pitch = -90.0f;   // straight up
    in.direction = INPUT_DIR_UP;
    hold(BUTTON_DASH);
    EXPECT_EQ(p.move_in_air(in), M_DASH_FORWARD);
    EXPECT_EQ(p.match.boosting, 1);
    EXPECT_EQ(p.match.air_flag, AIR_FALL);
    EXPECT_NEAR(p.velocity.y, 1.0f, 1e-4);   // no gravity while boosting
    p.velocity = {0, 20, 0};
    p.move_in_air(in);
    EXPECT_FLOAT_EQ(vec3_length(p.velocity), 12.0f);
    EXPECT_FLOAT_EQ(p.speed, 12.0f);
    // Letting go of the direction ends the dash in a float, which the held jump keeps.
    in.direction = 0;
    hold(BUTTON_JUMP);
    EXPECT_EQ(p.move_in_air(in), M_FLOAT);
    EXPECT_EQ(p.match.boosting, 0);
    EXPECT_EQ(p.match.air_flag, AIR_FLOAT);
    EXPECT_FLOAT_EQ(p.velocity.y, 11.5f);
}

TEST_F(Movement, AMachineFiveRunningOutOfBoostInADashAttackLosesTheAttack) {
    struct Case {
        uint8_t character;
        bool keeps_attack;
    };
    for (const Case& c : {Case{5, false}, Case{0, true}}) {
        SCOPED_TRACE(int(c.character));
        fresh();
        p.character = c.character;
        p.attack.attack = 1;
        p.attack.attack_phase = 1;
        p.attack.attack_flg2 = TM_DASHATTACK3;
        p.lock.in_close = 0;   // out of close range: the straight dash
        p.match.boost_energy = 3;
        p.move_on_ground(in);
        EXPECT_EQ(p.attack.attack != 0, c.keeps_attack);
        EXPECT_EQ(p.attack.attack_phase != 0, c.keeps_attack);
        EXPECT_EQ(p.match.boosting, 1);
        EXPECT_FLOAT_EQ(p.velocity.z, 2.0f * 1.2f);
    }
}

TEST_F(Movement, ATrackingDashAttackTurnsToTheCandidateAndStopsPushingWithinCloseRange) {
    p.attack.attack = 1;
    p.attack.attack_phase = 1;
    p.attack.attack_flg2 = TM_DASHATTACK;
    p.lock.in_close = 1;
    p.lock.candidate_half_radius = 20.0f;
    p.match.eye = {0, 50, 0};
    p.lock.candidate_position = {500, 50, 0};   // along +x
    EXPECT_EQ(p.move_on_ground(in), M_DASH_FORWARD);
    EXPECT_EQ(p.yaw, 90.0f);
    EXPECT_FLOAT_EQ(p.velocity.x, 2.4f);
    EXPECT_EQ(p.match.boost_energy, 600) << "free for machines other than 5";
    // Within the candidate's half radius + close_s_range (120) nothing pushes, and the
    // dash that still runs holds it to no speed: it stops at the candidate.
    p.lock.candidate_position = {110, 50, 0};
    EXPECT_EQ(p.move_on_ground(in), M_STAND);
    EXPECT_EQ(p.velocity.x, 0.0f);
}

class Knockdown : public Movement {
protected:
    void SetUp() override {
        Movement::SetUp();
        p.grounded = 0;
        p.hp = 100;
        p.match.motion = M_DROP;
        p.attack.down_state = DOWN_FALLING_FACE_UP;
        p.grounded = 0;
    }
};

TEST_F(Knockdown, AFallingBodyTumblesFiveDegreesAFrameTowardItsLandingAngle) {
    // Thrown face up along pitch -40: it lands at -(-40) - 90 = -50 (within the
    // rounding of the angle of the direction).
    p.direction = rotate_xy_deg(-40.0f, 0.0f, {0, 0, 1});
    for (int frame = 1; frame <= 9; ++frame) {
        p.tumble_toward_landing();
        EXPECT_EQ(p.pose.chest_pitch, -5.0f * frame);
        EXPECT_EQ(p.pose.waist_pitch, -5.0f * frame);
    }
    p.tumble_toward_landing();   // the last step is the 5 degrees or less that are left
    EXPECT_NEAR(p.pose.chest_pitch, -50.0f, 0.01f);
    EXPECT_EQ(p.pose.waist_pitch, p.pose.chest_pitch);
    const float landed = p.pose.chest_pitch;
    p.tumble_toward_landing();
    EXPECT_EQ(p.pose.chest_pitch, landed);
    // Face down: pitch + 90; a waist bent apart moves by the same steps.
    p.attack.down_state = DOWN_FALLING_FACE_DOWN;
    p.pose.chest_pitch = 40.0f;
    p.pose.waist_pitch = 0.0f;
    p.tumble_toward_landing();
    EXPECT_EQ(p.pose.chest_pitch, 45.0f);
    EXPECT_EQ(p.pose.waist_pitch, 5.0f);
    p.tumble_toward_landing();
    EXPECT_NEAR(p.pose.chest_pitch, 50.0f, 0.01f);
    EXPECT_EQ(p.pose.waist_pitch, p.pose.chest_pitch) << "within the last step both take the angle";
}

TEST_F(Knockdown, TheFallAddsAQuarterOfGravity) {
    p.velocity = {3, 0, 4};
    EXPECT_EQ(p.update_knockdown(&in), M_DROP);
    EXPECT_EQ(p.velocity.y, -0.25f);
    EXPECT_FLOAT_EQ(p.speed, vec3_length({3, -0.25f, 4}));
}

TEST_F(Knockdown, AJumpPressedWhileFallingRecoversAtTheCostOfTheFloatThreshold) {
    struct Case {
        uint8_t blast;
        int32_t energy;
        bool recovers;
        int32_t energy_after;
    };
    // f_move_ok 10: the cost is 10, 30 after a blast; the energy must be above it.
    const Case cases[] = {{0, 11, true, 1}, {0, 10, false, 10}, {1, 31, true, 1}, {1, 30, false, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        SetUp();
        p.blast_knocked = c.blast;
        p.match.boost_energy = c.energy;
        p.pose.body_yaw = 33.0f;
        press(BUTTON_JUMP);
        const int32_t m = p.update_knockdown(&in);
        EXPECT_EQ(m, c.recovers ? M_JUMP : M_DROP);
        EXPECT_EQ(p.match.boost_energy, c.energy_after);
        if (c.recovers) {
            EXPECT_EQ(p.velocity.y, p.status.jump_acc);
            EXPECT_EQ(p.attack.down_state, 0);
            EXPECT_EQ(p.match.invulnerable, 10);
            EXPECT_EQ(p.attack.protection, 10);
            EXPECT_EQ(p.yaw, 33.0f);
            EXPECT_EQ(p.match.air_flag, AIR_ASCENT);
            EXPECT_EQ(p.blast_knocked, 0);
        }
    }
}

TEST_F(Knockdown, ALyingMachineGetsUpWithInvulnerabilityShrinkingWithTheWait) {
    struct Case {
        uint32_t frames;
        bool press_jump;
        int32_t motion;
        int32_t expect;
        int32_t grace;
    };
    const Case cases[] = {
        {61, true, M_FACE_UP, M_STANDUP_FRONT, 90},
        {60, true, M_FACE_UP, M_FACE_UP, -1},   // not yet
        {180, false, M_FACE_DOWN, M_STANDUP_BACK, 30},
        {179, false, M_FACE_DOWN, M_FACE_DOWN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        SetUp();
        p.grounded = 1;
        p.attack.down_state = DOWN_LYING;
        p.match.motion = c.motion;
        p.match.boost_energy = 5;
        p.age = c.frames;
        in.init();
        if (c.press_jump) press(BUTTON_JUMP);
        EXPECT_EQ(p.update_knockdown(&in), c.expect);
        if (c.grace < 0) {
            EXPECT_EQ(p.attack.down_state, DOWN_LYING);
            continue;
        }
        EXPECT_EQ(p.match.invulnerable, c.grace);
        EXPECT_EQ(p.attack.protection, c.grace);
        EXPECT_EQ(p.match.stiffness, STAND_UP_STIFFNESS);
        EXPECT_EQ(p.attack.down_state, 0);
        EXPECT_EQ(p.age, 0u);
        EXPECT_EQ(p.match.boost_energy, 600);
    }
}

TEST_F(Knockdown, WithoutInputALyingMachineGetsUpAtOnceAndADestroyedOneDies) {
    p.grounded = 1;
    p.attack.down_state = DOWN_LYING;
    p.match.motion = M_FACE_UP;
    p.age = 61;
    EXPECT_EQ(p.update_knockdown(nullptr), M_STANDUP_FRONT);
    SetUp();
    p.grounded = 1;
    p.attack.down_state = DOWN_LYING;
    p.match.motion = M_FACE_UP;
    p.age = 61;
    p.hp = 0;
    EXPECT_EQ(p.update_knockdown(nullptr), M_FACE_UP) << "already lying: the wreck keeps the motion";
    EXPECT_EQ(p.match.life_state, 1);
}

// The seen list the nearest-target query walks.
void add_seen(_PLAYERDATA& p, int32_t id, int16_t team, Vec3 eye) {
    _TARGET t;
    t.init();
    t.id = id;
    t.team = team;
    t.eye = eye;
    t.velocity = {float(id), 0, 0};
    t.grounded = 1;
    p.targets.push(t);
}

TEST_F(Movement, TheNearestOtherTargetSkipsTheTeamAndTheCurrentTargetAndKeepsTheEarlierOfEqualOnes) {
    p.match.team = 0;
    add_seen(p, 2, 1, {100, 0, 0});
    add_seen(p, 3, 0, {10, 0, 0});    // team mate
    add_seen(p, 4, 1, {0, 0, -50});   // nearest enemy
    add_seen(p, 5, 1, {50, 0, 0});    // as near: the earlier stays
    Vec3 position{7, 7, 7}, velocity{8, 8, 8};
    uint8_t grounded = 9;
    EXPECT_EQ(p.nearest_other_target(position, velocity, grounded, 2), 4);
    EXPECT_EQ(position, (Vec3{0, 0, -50}));
    EXPECT_EQ(velocity, (Vec3{4, 0, 0}));
    EXPECT_EQ(grounded, 1);
    EXPECT_EQ(p.nearest_other_target(position, velocity, grounded, 4), 5);
    // Only the current target and team mates: the current id, outs untouched.
    p.targets.clear();
    add_seen(p, 2, 1, {100, 0, 0});
    add_seen(p, 3, 0, {10, 0, 0});
    position = {7, 7, 7};
    EXPECT_EQ(p.nearest_other_target(position, velocity, grounded, 2), 2);
    EXPECT_EQ(position, (Vec3{7, 7, 7}));
    // Nothing nearer than 9999 units.
    p.targets.clear();
    add_seen(p, 6, 1, {10000, 0, 0});
    EXPECT_EQ(p.nearest_other_target(position, velocity, grounded, NO_PLAYER), NO_PLAYER);
}

TEST_F(Movement, ReceivedMovementDashesWheneverTheEnergyAllowsAndPaysFromItsSecondFrame) {
    p.movement.move_flag = 1;
    p.movement.move_angle = 90.0f;
    p.match.boost_pause = 5;
    p.move_on_ground_received();
    EXPECT_EQ(p.match.boosting, 1);
    EXPECT_EQ(p.match.boost_energy, 600);
    EXPECT_FLOAT_EQ(p.velocity.x, 2.0f);
    p.move_on_ground_received();
    EXPECT_EQ(p.match.boost_energy, 596);
    // Without the moving flag it stops steering.
    p.movement.move_flag = 0;
    p.move_on_ground_received();
    EXPECT_EQ(p.match.boosting, 0);
    EXPECT_FLOAT_EQ(p.velocity.x, 3.5f);
}

TEST_F(Movement, AReceivedJumpAscentRisesWithoutCostThenFloats) {
    p.grounded = 0;
    p.match.air_flag = AIR_ASCENT;
    p.match.boost_energy = 0;   // no energy: no steering, but the ascent goes on
    const float rise[] = {1.0f, 2.0f, 3.0f, 3.5f};
    for (float r : rise) {
        p.move_in_air_received();
        EXPECT_EQ(p.velocity.y, r);
    }
    EXPECT_EQ(p.match.air_flag, AIR_FLOAT);
    // The float cannot pay: free fall.
    p.move_in_air_received();
    EXPECT_EQ(p.match.air_flag, AIR_FALL);
}

} // namespace
