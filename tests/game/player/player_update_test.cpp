// The per-frame update of a starter machine on map00: timers, stiffness, landing,
// falling out of the stage, the attack chain, provocation, radio chat, the reported
// view, hostile input, and a pose that never depends on the camera.
#include "game/player/attacks.h"
#include "game/player/damage.h"
#include "game/player/movement.h"
#include "game/player/player_motion.h"
#include "game/player/player_update.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/scripted_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using player_test::Scripted_match;

// Each test starts with one machine at rest on open floor. A test writes machine fields or input
// directly, calls m.step() for one frame, then reads the machine back. p() and in() are references
// into the running match, so a write takes effect at the next step. Input stays as set from step
// to step until the test changes it.
class PlayerUpdate : public data_test::Bin_folder_test {
protected:
    // Also called in the middle of a test to restart the match, so it must leave the machine
    // standing whatever ran before.
    void SetUp() override {
        Bin_folder_test::SetUp();
        ASSERT_TRUE(m.start({{0, 0}}));
        m.place(0, START, 0.0f);
        m.step();   // lands on the floor (a stop of 0 frames)
        m.step();
        // The two steps above must have finished the landing, since the tests below count frames
        // from a machine already standing.
        ASSERT_EQ(p().grounded, 1);
        ASSERT_EQ(p().match.motion, M_STAND);
    }

    _PLAYERDATA& p() { return m.machine(0); }
    _INPUTDATA& in() { return m.input(0).input; }
    // The machine in the air above the floor, falling at vy after this frame's gravity.
    void falling_onto_the_floor(float vy) {
        // Five units is less than the slowest fall used here, 8 a frame, so the very next step
        // reaches the floor: 5 - 8 = -3.
        p().position = START + Vec3{0, 5, 0};
        // Gravity takes AIR_GRAVITY off during the step; adding it beforehand makes the machine
        // land at exactly vy, which the stiffness numbers depend on.
        p().velocity = {0, vy + AIR_GRAVITY, 0};
        p().grounded = 0;
        p().match.air_flag = AIR_FALL;
    }
    float horizontal_speed() { return std::sqrt(p().velocity.x * p().velocity.x + p().velocity.z * p().velocity.z); }
    // Looks through the whole queue, as a landing may queue other requests too. Only the low byte
    // of the sound is compared, so the upper bits of the field do not affect the match.
    bool queued(int32_t kind, uint8_t sound) {
        bool found = false;
        p().requests.for_each([&](const _SHOTREQUEST& r) { found |= r.kind == kind && (r.sound & 0xFF) == sound; });
        return found;
    }

    // Open floor of the lower deck, away from the pillar, the pit and the ramp.
    static constexpr Vec3 START{-600, 0, -600};
    Scripted_match m;
};

// With a deceleration of 4 the speed goes 10, 6, 2 and then 0: the last step would give -2, but
// the slide stops instead of turning backwards.
TEST_F(PlayerUpdate, StiffnessSlidesToAStopCancellingTheAttackAndKeepingTheMotion) {
    p().status.move_dec = 4.0f;
    p().match.stiffness = 3;
    p().velocity = {0, 0, 10};
    p().speed = 10.0f;
    p().attack.attack_flg2 = TM_STOPCANCEL;
    const int32_t motion = p().match.motion;
    const float slide[] = {6.0f, 2.0f, 0.0f};
    for (float expect : slide) {
        // The step clears the attack, so it is set again before every frame to show that each
        // stiff frame cancels, not just the first.
        p().attack.attack = 1;   // an attack running
        m.step();
        EXPECT_FLOAT_EQ(horizontal_speed(), expect);
        EXPECT_EQ(p().attack.attack, 0) << "cancelled";
        EXPECT_EQ(p().match.motion, motion);
    }
    EXPECT_EQ(p().match.stiffness, 0);
    EXPECT_EQ(p().attack.attack_flg2, 0u) << "the flags go when the stiffness ends";
}

TEST_F(PlayerUpdate, ALandingStiffensByTheStopWaitTimesTheFallSpeed) {
    struct Case {
        const char* what;
        float vy;
        uint32_t flags;
        int32_t status_bits;
        int32_t motion, stiffness;
    };
    // The stiffness is the fall speed times stop_wait with the fraction dropped: 12 x 2.5 = 30,
    // and 25 x 2.5 = 62.5 gives 62. The cancel flag spares the machine at -12 but not at -25, and
    // the speed item removes the stop altogether.
    const Case cases[] = {
        {"-12 x 2.5", -12.0f, 0, 0, M_STOP, 30},
        {"an attack that cancels the stop: the fall's motion goes on", -12.0f, TM_STOPCANCEL, 0, M_DOWN, 0},
        {"a hard landing stiffens all the same", -25.0f, TM_STOPCANCEL, 0, M_STOP, 62},
        {"the speed item lands running", -12.0f, 0, ITEM_SPEED, M_STAND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p().status.stop_wait = 2.5f;
        // The cases share one machine, so the stiffness left by the case before has to go or it
        // would still hold the motion.
        p().match.stiffness = 0;
        p().attack.attack_flg2 = c.flags;
        p().match.status_bits = c.status_bits;
        // Long enough that the item cannot run out before the landing; a status timer that reaches
        // 0 clears the status bits.
        p().match.status_timer = 1000;
        falling_onto_the_floor(c.vy);
        m.step();
        EXPECT_EQ(p().grounded, 1);
        EXPECT_EQ(p().match.motion, c.motion);
        EXPECT_EQ(p().match.stiffness, c.stiffness);
        EXPECT_EQ(p().velocity.y, 0.0f);
        EXPECT_TRUE(queued(100, LANDING_SOUND_LIGHT)) << "weight 1.0: the light landing sound";
        m.step();
    }
    // The stop lasts its 30 frames, then the machine stands.
    p().attack.attack_flg2 = 0;
    // The last case left the speed item on, which would land the machine running. stop_wait is
    // still 2.5, so this landing gives 30 again.
    p().match.status_bits = 0;
    falling_onto_the_floor(-12.0f);
    m.step();
    // Every step takes one off the count. The thirtieth brings it to 0 with the stop motion still
    // showing, and only the step after that returns to the stand.
    for (int frame = 0; frame < 30; ++frame) {
        m.step();
        ASSERT_EQ(p().match.motion, M_STOP) << frame;
    }
    EXPECT_EQ(p().match.stiffness, 0);
    m.step();
    EXPECT_EQ(p().match.motion, M_STAND);
}

// 12 x 1e9 is 1.2e10, well past the 32-bit limit of 2147483647, and 12 x 3e38 is past what a float
// itself can hold. The negative stop_wait turns the sign of the product round and must end at the
// same largest count.
TEST_F(PlayerUpdate, ALandingBeyondTheCountStiffensForTheLongestCount) {
    // stop_wait x vy beyond the 32-bit range either way: the count holds at its largest
    // instead of overflowing into a negative stiffness.
    for (const float stop_wait : {1e9f, -1e9f, 3e38f}) {
        SCOPED_TRACE(stop_wait);
        p().status.stop_wait = stop_wait;
        p().match.stiffness = 0;
        falling_onto_the_floor(-12.0f);
        m.step();
        EXPECT_EQ(p().grounded, 1);
        EXPECT_EQ(p().match.motion, M_STOP);
        EXPECT_EQ(p().match.stiffness, std::numeric_limits<int32_t>::max());
        // Cuts the huge count down to its last frame, so that one step ends the stop before the
        // next value is tried.
        p().match.stiffness = 1;
        m.step();
    }
}

TEST_F(PlayerUpdate, AHeavyMachineLandsWithTheHeavySound) {
    // As a float, 1.3 is stored as about 1.29999995, so a weight set to 1.3 stays on the light
    // side of the limit.
    p().voice.hit_weight = 1.3f;   // not above 1.3 in double precision
    falling_onto_the_floor(-8.0f);
    m.step();
    EXPECT_TRUE(queued(100, LANDING_SOUND_LIGHT));
    p().voice.hit_weight = 1.4f;
    falling_onto_the_floor(-8.0f);
    m.step();
    EXPECT_TRUE(queued(100, LANDING_SOUND_HEAVY));
}

TEST_F(PlayerUpdate, AKnockedDownMachineLandsLyingAndGetsUpLater) {
    falling_onto_the_floor(-8.0f);
    p().attack.down_state = DOWN_FALLING_FACE_UP;
    p().force_motion(M_DROP);
    m.step();
    EXPECT_EQ(p().match.motion, M_FACE_UP);
    EXPECT_EQ(p().attack.down_state, DOWN_LYING);
    EXPECT_EQ(p().match.stiffness, 60);
    EXPECT_EQ(p().velocity, (Vec3{}));
    EXPECT_EQ(p().direction, (Vec3{0, 1, 0}));
    int frames = 0;
    // The limit of 500 makes a machine that never gets up fail the count below instead of hanging
    // the test.
    while (p().attack.down_state != 0 && frames < 500) {
        m.step();
        ++frames;
    }
    // Counted from the frame after the landing, so the machine lies there well beyond its 60
    // frames of stiffness.
    EXPECT_EQ(frames, 180) << "no button: it gets up by itself";
    EXPECT_EQ(p().match.motion, M_STANDUP_FRONT);
    EXPECT_EQ(p().match.invulnerable, 30);
}

TEST_F(PlayerUpdate, FallingOutOfTheStageKillsAndCreditsTheMachineUnlessItWasStaggering) {
    struct Case {
        int32_t motion;
        int32_t stiffness;   // a stagger holds its motion while it lasts
        // The attacker expected after the fall. Both cases start with 5: the walking machine has
        // it replaced by 1, while the staggering one keeps 5, the player who hit it.
        uint8_t last_attacker;
    };
    // Over the water pit, falling onto its dead floor (kind 3) under the water.
    for (const Case& c : {Case{M_FORWARD, 0, 1}, Case{M_DAMAGE_LEFT, 30, 5}}) {
        SCOPED_TRACE(c.motion);
        m.place(0, {1000, 0, -1000}, 0.0f);
        p().position.y = 20.0f;
        p().velocity = {0, -10, 0};
        p().grounded = 0;
        p().force_motion(c.motion);
        // 30 frames is also the limit of the loop below, so the stagger cannot end before the fall
        // is decided.
        p().match.stiffness = c.stiffness;
        p().match.last_attacker = 5;
        // Read after the machine is placed and compared as a difference, so deaths from the
        // earlier case do not matter.
        const int deaths = p().match.death_count;
        int frames = 0;
        while (p().match.life_state == 0 && frames < 30) {
            m.step();
            ++frames;
        }
        ASSERT_EQ(p().match.life_state, 1);
        EXPECT_LT(p().position.y, -100.0f) << "lost at the dead floor, not at the water's surface";
        EXPECT_EQ(p().hp, 0);
        EXPECT_EQ(p().match.last_attacker, c.last_attacker);
        EXPECT_EQ(p().match.death_count, deaths + 1);
        EXPECT_EQ(p().match.display_state, DISPLAY_FELL_OUT);
    }
}

// The shares are in ten-thousandths, taken after the count and with the fraction dropped: 299 /
// 600 gives 4983 and 599 / 1200 gives 4991. A timer at 1 reaches 0 in one step and takes its guard
// state or status bits with it.
TEST_F(PlayerUpdate, TheGuardAndStatusTimersKeepTheirShares) {
    p().match.guard_state = 4;
    p().match.guard_total = 600;
    p().match.guard_points = 300;
    p().match.status_bits = ITEM_SPEED;
    p().match.status_time = 1200;
    p().match.status_timer = 600;
    m.step();
    EXPECT_EQ(p().match.guard_points, 299);
    EXPECT_EQ(p().action.guard_ratio, 4983);
    EXPECT_EQ(p().movement.status_ratio, 4991);
    p().match.guard_points = 1;
    p().match.status_timer = 1;
    m.step();
    EXPECT_EQ(p().match.guard_state, 0);
    EXPECT_EQ(p().match.status_bits, 0);
    // A timer with no total keeps a share of 0 rather than dividing by it.
    p().match.guard_total = 0;
    p().match.guard_points = 5;
    m.step();
    EXPECT_EQ(p().action.guard_ratio, 0);
}

// The first press starts the main attack at once, without waiting for a second button. A second
// press 2 frames later replaces it with the sub weapon's attack; one 5 frames later comes too late
// and the main attack goes on.
TEST_F(PlayerUpdate, BothAttackButtonsWithinFourFramesTurnTheMainAttackIntoTheSubWeapon) {
    const int32_t main_attack = p().attack.weapon_attack[0], sub_attack = p().attack.weapon_attack[1];
    ASSERT_NE(main_attack, sub_attack);
    // The swap is only worth testing while the sub weapon can be used, and the two attacks must
    // differ for the result to tell them apart.
    ASSERT_GT(p().attack.sub_weapon.usable(), 0);
    struct Case {
        int second_press;   // frames after the first
        int32_t expect;
    };
    for (const Case& c : {Case{2, sub_attack}, Case{5, main_attack}}) {
        SCOPED_TRACE(c.second_press);
        // Restarts the match so that the second case does not begin inside the first one's attack.
        // The attack numbers above are copies and outlive the restart.
        SetUp();
        for (int frame = 0; frame <= c.second_press; ++frame) {
            update_button_state(in().buttons[BUTTON_ATTACK1], true);
            update_button_state(in().buttons[BUTTON_ATTACK2], frame == c.second_press);
            m.step();
            if (frame == 0) {
                EXPECT_EQ(p().attack.attack, main_attack);
                EXPECT_EQ(p().attack.active_weapon_role, WEAPON_ROLE_MAIN);
            }
        }
        EXPECT_EQ(p().attack.attack, c.expect);
    }
}

TEST_F(PlayerUpdate, ASupportTapDuringTheCooldownShowsTheCallWithoutResettingTheCooldown) {
    p().voice.voice_cooldown = 50;
    update_button_state(in().buttons[BUTTON_HELP], true);
    m.step();
    update_button_state(in().buttons[BUTTON_HELP], false);
    m.step();
    EXPECT_EQ(p().voice.chat_state, CHAT_SUPPORT_CALL);
    EXPECT_EQ(p().voice.voice_cooldown, 48) << "counted down, not set to 120";
    update_button_state(in().buttons[BUTTON_HELP], false);
    // The call shows for sixty frames: these 59 steps bring the state to 79, and the next one ends
    // it at 0.
    for (int frame = 1; frame < 60; ++frame) m.step();
    EXPECT_EQ(p().voice.chat_state, 79);
    m.step();
    EXPECT_EQ(p().voice.chat_state, 0);
    // Without a cooldown running, the tap sets one (nothing is said headless).
    update_button_state(in().buttons[BUTTON_HELP], true);
    // The cooldown of 50 ran out during the frames above, so this tap finds none running. It is
    // set to 120 and counted down in the same frame, hence 119.
    m.step();
    update_button_state(in().buttons[BUTTON_HELP], false);
    m.step();
    EXPECT_EQ(p().voice.chat_state, CHAT_SUPPORT_CALL);
    EXPECT_EQ(p().voice.voice_cooldown, 119);
}

TEST_F(PlayerUpdate, HoldingHelpOpensThePhraseWindowAndAPhraseIsSpokenOnlyFromAClosedOrOpenWindow) {
    for (int frame = 0; frame < 16; ++frame) {
        update_button_state(in().buttons[BUTTON_HELP], true);
        m.step();
    }
    EXPECT_EQ(p().voice.chat_state, CHAT_WINDOW_OPEN);
    update_button_state(in().buttons[BUTTON_HELP], false);
    // The phrase is taken up while its number is in the input and spoken on the frame the number
    // goes back to 0, which is when the cooldown starts.
    in().radio_phrase = 5;
    p().voice.voice_cooldown = 0;
    m.step();
    EXPECT_EQ(p().voice.chat_state, 5);
    in().radio_phrase = 0;
    m.step();
    EXPECT_EQ(p().voice.chat_state, 0) << "spoken";
    EXPECT_EQ(p().voice.voice_cooldown, 119);
    // A withdrawal closes the window; a phrase then is ignored.
    in().radio_phrase = RADIO_PHRASE_WITHDRAW;
    m.step();
    EXPECT_EQ(p().voice.chat_state, CHAT_WINDOW_CLOSED);
    in().radio_phrase = 5;
    m.step();
    EXPECT_EQ(p().voice.chat_state, CHAT_WINDOW_CLOSED);
}

TEST_F(PlayerUpdate, TheRadioButtonProvokesFromAStandAndFramesTheMachine) {
    update_button_state(in().buttons[BUTTON_RADIOCHAT], true);
    p().pitch = 20.0f;
    m.step();
    // A range is checked because the test does not fix which of the provocations is picked.
    EXPECT_GE(p().match.motion, M_PROVOCATIOM1);
    EXPECT_LE(p().match.motion, M_PROVOCATIOM3);
    EXPECT_EQ(p().match.display_state, DISPLAY_FRAMED);
    EXPECT_EQ(p().pitch, 0.0f);
    EXPECT_EQ(p().age, 0u);
}

TEST_F(PlayerUpdate, AMachineOutOfPlayOnlyDropsItsRequests) {
    p().force_motion(MOTION_OUT_OF_PLAY);
    _SHOTREQUEST r{};
    // A request in the queue and a direction held down give the step something to act on: the
    // queue must end empty while the frame count and position stay as they were.
    shot_request_push(p().requests, r);
    const uint32_t frames = p().frames;
    const Vec3 position = p().position;
    in().direction = INPUT_DIR_UP;
    m.step();
    EXPECT_EQ(p().requests.count, 0);
    EXPECT_EQ(p().frames, frames);
    EXPECT_EQ(p().position, position);
}

TEST_F(PlayerUpdate, AReportedViewSteersTheMachineInsteadOfTheViewInput) {
    m.input(0).view_reset = 2;
    m.input(0).view_pitch = 10.0f;
    m.input(0).view_yaw = 45.0f;
    in().view_x = 100;
    m.step();
    EXPECT_EQ(p().pitch, 10.0f);
    EXPECT_EQ(p().yaw, 45.0f);
    // view_x has been 100 since before the first step, yet the yaw came out as exactly 45. With
    // the report gone the same input counts again and adds 100 x angle_dy.
    m.input(0).view_reset = 0;
    m.step();
    EXPECT_FLOAT_EQ(p().yaw, 45.0f + 100 * p().status.angle_dy) << "the view input turns it again";
}

// The machine is not restarted between cases, so each one runs on whatever state the last one
// left.
TEST_F(PlayerUpdate, HostileInputsNeverHangNeverLeaveTheStageAndNeverIndexOutOfBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint8_t reset;
        float pitch, yaw, pitch_change, yaw_change;
        uint8_t options, radio, trailer;
        int32_t view_x;
    };
    // At 1e30 neighbouring floats lie far more than 360 apart, so taking off 360 changes nothing
    // and a wrap by repeated subtraction would never end.
    const Case cases[] = {
        {"NaN yaw", 2, 0, nan, 0, 0, 1, 0, INPUT_TRAILER, 0},
        {"1e30 yaw", 2, 0, 1e30f, 0, 0, 1, 0, INPUT_TRAILER, 0},
        {"1e30 changes", 1, 0, 0, 1e30f, -1e30f, 1, 0, INPUT_TRAILER, 0},
        {"camera 15", 0, 0, 0, 0, 0, 15, 0, INPUT_TRAILER, 0},
        {"radio 50", 0, 0, 0, 0, 0, 1, 50, INPUT_TRAILER, 0},
        {"trailer 0", 0, 0, 0, 0, 0, 1, 0, 0, 0},
        {"huge view input", 0, 0, 0, 0, 0, 1, 0, INPUT_TRAILER, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _INPUTDATA_EX& ex = m.input(0);
        ex.init();
        ex.view_reset = c.reset;
        ex.view_pitch = c.pitch;
        ex.view_yaw = c.yaw;
        ex.pitch_change = c.pitch_change;
        ex.yaw_change = c.yaw_change;
        ex.input.view_options = c.options;
        ex.input.radio_phrase = c.radio;
        ex.input.trailer = c.trailer;
        ex.input.view_x = c.view_x;
        // Walking makes the position depend on the heading, so a bad yaw would show up in the
        // coordinates as well.
        ex.input.direction = INPUT_DIR_UP;
        for (int frame = 0; frame < 60; ++frame) {
            m.step();
            ASSERT_TRUE(std::isfinite(p().position.x) && std::isfinite(p().position.y) &&
                        std::isfinite(p().position.z));
            ASSERT_TRUE(std::isfinite(p().yaw) && std::isfinite(p().pitch));
            ASSERT_GE(p().yaw, -180.0f);
            ASSERT_LE(p().yaw, 180.0f);
            ASSERT_LE(p().voice.camera_index, 2);
            ASSERT_NE(p().voice.chat_state, 50);
        }
    }
}

// Two matches run side by side on the same input: m steps without a camera, while seen's machine
// is updated by hand with a view that draws. Equal hashes after every frame show that neither
// drawing nor the camera's direction reaches the state.
TEST_F(PlayerUpdate, ThePoseAndStateAreTheSameWhereverTheCameraLooks) {
    Scripted_match seen;
    ASSERT_TRUE(seen.start({{0, 0}}));
    seen.place(0, START, 0.0f);
    seen.step();
    seen.step();
    _PLAYERDATA& q = seen.machine(0);
    ASSERT_EQ(player_state_hash(q), player_state_hash(p()));
    _DRAWLIST draws;
    draws.camera_position = START + Vec3{0, 100, -500};
    Player_update_view away;   // the client's view: drawing and a camera
    int drawn = 0;
    away.model_draws = &draws;
    away.camera_eye = START + Vec3{0, 100, -500};
    for (int frame = 0; frame < 90; ++frame) {
        _INPUTDATA_EX ex;
        ex.init();
        ex.input.direction = frame < 40 ? INPUT_DIR_UP : INPUT_DIR_RIGHT;
        update_button_state(ex.input.buttons[BUTTON_ATTACK1], frame == 20);
        m.input(0) = ex;
        m.step();
        // A fresh hit list for every frame; it has to outlive the update, since the world holds
        // only a pointer to it.
        _HITLIST hits;
        Player_update_world world;
        world.grid = &seen.match().map.grid;
        world.hit_model = &seen.match().resources.hit_models[0];
        world.targets = &seen.match().targets;
        world.hits = &hits;
        // Drawn on every second frame; the camera looks at the machine on every third.
        away.drawn_frame = frame % 2 == 0;
        // From the camera's place the second target lies straight away from the machine, which
        // puts the machine behind the camera.
        away.camera_target = frame % 3 == 0 ? START : START + Vec3{0, 100, -1000};
        // There is one simulation random source at a time and m has just stepped, so seen's own
        // has to be put back before its machine updates, or the two would draw different numbers.
        seen.use_random();
        // The list is never emptied here, so a frame counts as drawn when the total grows.
        const int32_t before = draws.count();
        q.update(ex, world, &away);
        drawn += draws.count() > before;
        ASSERT_EQ(player_state_hash(q), player_state_hash(p())) << frame;
    }
    // Drawn on the frames both drawn and in view (every sixth), and during the attack's
    // firing phase whatever the camera.
    EXPECT_GE(drawn, 15);
    // Multiples of 6 below 90 make the 15 frames of the lower limit. Staying under 90 shows that
    // some frames really were skipped, so the hashes were compared both with and without drawing.
    EXPECT_LT(drawn, 90);
}

} // namespace
