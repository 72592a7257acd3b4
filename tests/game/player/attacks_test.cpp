// A machine's attacks on records made for each case: starting and refusing, the
// follow-up window, charges, the firing phase and its volleys, sounds, counted and
// random angles, weapon energy and guards. Expected values are worked out by hand.
#include "game/player/attacks.h"

#include "game/player/damage.h"
#include "game/player/player_data.h"
#include "game/player/player_motion.h"
#include "game/records/input_record.h"
#include "tests/game/player/player_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using player_test::Counting_random;
using player_test::make_standing;
using player_test::requests_of;

// A shooting record: kind 1, one shot per volley every frame from frame 1 to 3,
// 50 long, no bones (a machine without a model shoots from its origin).
_ATTACKDATA shooting() {
    // The round values make the checks traceable: shot_blow 12.5 must reach a request as 12, so
    // the fraction is cut off, and shot_end 4 is exclusive, so the last volley falls on frame 3.
    // Tests change single fields from here, and changing a default shifts the expected numbers in
    // many of them.
    _ATTACKDATA a = default_attack_data();
    a.flg1 = TM_SHOT | TM_ANGLESTATIC;
    a.stop_time = 50;
    a.shot_kind = 1;
    a.shot_attack = 40.0f;
    a.shot_blow = 12.5f;
    a.shot_speed = 10.0f;
    a.shot_fire = 1;
    a.shot_start = 1;
    a.shot_time = 1;
    a.shot_end = 4;
    return a;
}

// Holds one machine with a full main weapon and drives it frame by frame. A test edits the records
// or state first, calls start_attack itself, then uses frame or run to step, fire and collect the
// shot requests.
struct Attacker {
    _PLAYERDATA p;
    _INPUTDATA input{};
    Attacker() {
        make_standing(p);
        // After refill the weapon holds 100 energy and each shot costs 10, so it has ten shots.
        // The energy and shots checks below rest on these numbers, for example 100 - 3 x 10 = 70.
        p.attack.main_weapon = {0, 0, 0, 100, 10, 1, 1, 1, 0};
        p.attack.main_weapon.refill();
        // Attack n reads attacks[n - 1]. Filling every slot lets a test start any valid number, or
        // be switched to another attack, and still find a usable record.
        for (_ATTACKDATA& a : p.attacks) a = shooting();
        input.init();
    }
    // Steps the running attack one frame with the main button held or not and fires;
    // returns the requests of that frame.
    std::vector<_SHOTREQUEST> frame(bool held = true) {
        // Clearing first keeps the result to this frame's requests. Without it run would add the
        // earlier frames' requests again.
        shot_request_clear(p.requests);
        // The step comes before the firing because it advances attack_frame: start_attack leaves
        // it at 0, so the first call here fires as frame 1.
        p.step_attack(held ? 1 : 0, 0, 0);
        // The step may have just ended the attack, and then there is nothing left to fire.
        if (p.attack.attack != 0) p.fire_attack(input);
        return requests_of(p);
    }
    // Keeps the main button held on every frame and joins the requests in firing order, which lets
    // tests check them by index.
    std::vector<_SHOTREQUEST> run(int frames) {
        std::vector<_SHOTREQUEST> all;
        for (int i = 0; i < frames; ++i)
            for (const _SHOTREQUEST& r : frame()) all.push_back(r);
        return all;
    }
    // Separates, for example, sound carriers from the ordinary shots that the same volley
    // requests.
    std::vector<_SHOTREQUEST> shots_of_kind(const std::vector<_SHOTREQUEST>& all, int32_t kind) {
        std::vector<_SHOTREQUEST> out;
        for (const _SHOTREQUEST& r : all)
            if (r.kind == kind) out.push_back(r);
        return out;
    }
};

TEST(Attacks, StartAndRefusals) {
    const struct {
        int32_t n;
        uint32_t flg1, flg2;
        uint8_t boosting, guard;
        int32_t result, attack;
    } cases[] = {
        {1, TM_SHOT, 0, 0, 0, 0x100, 1},
        {8, TM_SHOT, 0, 0, 0, 0x800, 8},
        {2, TM_SHOT, TM_DASHSTOP, 1, 0, 0, 0},        // no dash-stopping attack while boosting
        {2, TM_SHOT, TM_DASHSTOP, 0, 0, 0x200, 2},
        {4, TM_STATUSCHG, 0, 0, 1, 0, 0},             // no guard attack while any guard is on
        {3, TM_SHOT, 0, 0, 2, 0x800, 8},              // the vanishing guard turns attack 3 into 8
        {5, TM_SHOT, 0, 0, 2, 0x500, 5},
        {0, TM_SHOT, 0, 0, 0, 0, 0},                  // no such attack
        {9, TM_SHOT, 0, 0, 0, 0, 0},
        {-1, TM_SHOT, 0, 0, 0, 0, 0},
    };
    // A successful start returns the attack number times 0x100, so attack 5 gives 0x500. A refusal
    // returns 0 and leaves no attack running.
    for (const auto& c : cases) {
        Attacker a;
        // The flags go into every slot because the attack that starts may not be the one asked
        // for: with guard 2, attack 3 starts as 8 and reads that slot's record.
        for (_ATTACKDATA& r : a.p.attacks) {
            r.flg1 = c.flg1;
            r.flg2 = c.flg2;
        }
        a.p.match.boosting = c.boosting;
        a.p.match.guard_state = c.guard;
        EXPECT_EQ(a.p.start_attack(c.n, &a.p.attack.main_weapon), c.result) << c.n;
        EXPECT_EQ(a.p.attack.attack, c.attack);
        if (c.result) {
            EXPECT_EQ(a.p.attack.attack_frame, 0);
            EXPECT_EQ(a.p.attack.attack_flg2, c.flg2);
            // Starting an attack uses up the vanishing guard, whether the number was changed (3 to
            // 8) or kept (5).
            if (c.guard == 2) {
                EXPECT_EQ(a.p.match.guard_state, 0);
            }
        }
    }
}

TEST(Attacks, FiringPhaseAndEnergy) {
    Attacker a;
    a.p.start_attack(1, &a.p.attack.main_weapon);
    const auto all = a.run(6);
    // Volleys on frames 1, 2 and 3; each one shot of kind 1.
    ASSERT_EQ(all.size(), 3u);
    for (const _SHOTREQUEST& r : all) {
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.damage, 40);
        EXPECT_EQ(r.blow, 12);
        EXPECT_EQ(r.owner_id, 1);
        EXPECT_EQ(r.target_id, 1) << "no lock: its own id";
        EXPECT_EQ(r.velocity, (Vec3{0.0f, 0.0f, 10.0f}));
    }
    // Three shots at 10 each leave 70 energy, which is seven more shots. The three frames run
    // after the last volley spend nothing.
    EXPECT_EQ(a.p.attack.main_weapon.energy, 70);
    EXPECT_EQ(a.p.attack.main_weapon.shots, 7);
    EXPECT_EQ(a.p.attack.main_weapon.reload_wait, 60);
}

// The firing phase runs from shot_start on: a record whose phase starts at frame 0 (the
// frames of an attack count from 1) fires from its first frame, one that starts at 3
// from its third.
TEST(Attacks, TheFiringPhaseBeginsOnTheFirstFrameFromItsStart) {
    struct Case {
        int32_t shot_start;
        size_t volleys;           // of the six frames; the phase ends at frame 4
    };
    // With the end at frame 4, starts at 0, -2 and 1 all leave frames 1, 2 and 3, so three
    // volleys. A start at 3 leaves frame 3 alone. Frames before 1 do not add volleys.
    for (const Case& c : {Case{0, 3}, Case{-2, 3}, Case{1, 3}, Case{3, 1}}) {
        Attacker a;
        a.p.attacks[0].shot_start = c.shot_start;
        a.p.start_attack(1, &a.p.attack.main_weapon);
        EXPECT_EQ(a.run(6).size(), c.volleys) << c.shot_start;
    }
}

TEST(Attacks, DamageByHandicapAndPower) {
    const struct {
        int32_t handicap, status_bits, damage;
    } cases[] = {{100, 0, 40}, {50, 0, 20}, {100, ITEM_POWER, 60}, {33, 0, 13}};   // 40 x 33 x 0.01 = 13.2
    // Damage is 40 scaled by the handicap in percent, then by 1.5 with ITEM_POWER, giving 60. The
    // fraction is dropped, so 13.2 becomes 13.
    for (const auto& c : cases) {
        Attacker a;
        a.p.attack.handicap = c.handicap;
        a.p.match.status_bits = c.status_bits;
        a.p.start_attack(1, &a.p.attack.main_weapon);
        const auto all = a.run(1);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].damage, c.damage) << c.handicap << " " << c.status_bits;
    }
}

TEST(Attacks, ThreeShotVolleyWithOneShotLeft) {
    Attacker a;
    for (_ATTACKDATA& r : a.p.attacks) r.shot_fire = 3;
    // Energy and shots are set to agree: 10 energy pays for one shot. The volley of three is then
    // cut to what the weapon can pay for instead of being refused whole.
    a.p.attack.main_weapon.energy = 10;
    a.p.attack.main_weapon.shots = 1;
    a.p.start_attack(1, &a.p.attack.main_weapon);
    EXPECT_EQ(a.run(1).size(), 1u);
    EXPECT_EQ(a.p.attack.main_weapon.shots, 0);
    EXPECT_EQ(a.run(2).size(), 0u) << "the weapon is empty";
}

TEST(Attacks, FreeWeaponsAndTheVolleyCap) {
    Attacker a;
    // The flag takes the weapon's energy out of the limit, so the volley cap alone decides how
    // many of the 100000 shots are made.
    a.p.match.player_flags = PLAYER_FLAG_FREE_WEAPONS;
    for (_ATTACKDATA& r : a.p.attacks) r.shot_fire = 100000;   // a record never checked at load
    a.p.start_attack(1, &a.p.attack.main_weapon);
    EXPECT_EQ(a.run(1).size(), static_cast<size_t>(ATTACK_MAX_SHOTS_PER_VOLLEY));
    EXPECT_EQ(a.p.attack.main_weapon.energy, 100) << "nothing spent";
}

TEST(Attacks, ShotTimeZeroNeverFires) {
    Attacker a;
    for (_ATTACKDATA& r : a.p.attacks) r.shot_time = 0;
    a.p.start_attack(1, &a.p.attack.main_weapon);
    // Steps and fires directly, since frame would hide the result of fire_attack and clear the
    // requests. Nothing is cleared here, so the one check after the loop covers all ten frames.
    for (int f = 0; f < 10; ++f) {
        a.p.step_attack(1, 0, 0);
        EXPECT_FALSE(a.p.fire_attack(a.input));
    }
    EXPECT_TRUE(requests_of(a.p).empty());
    EXPECT_EQ(a.p.attack.attack, 1) << "its frames and motion run on";
    EXPECT_EQ(a.p.attack.main_weapon.energy, 100);
}

TEST(Attacks, SoundOnEveryVolleyOrOnce) {
    // A sound above 100 plays on the first volley alone, as the value less 100: 105 gives one
    // carrier with sound 5. Exactly 100 is still an ordinary sound on each of the three volleys,
    // and 0 makes no carrier.
    const struct {
        uint8_t se;
        int carriers;
        uint8_t sound;
    } cases[] = {{5, 3, 5}, {105, 1, 5}, {100, 3, 100}, {0, 0, 0}};
    for (const auto& c : cases) {
        Attacker a;
        for (_ATTACKDATA& r : a.p.attacks) r.shot_se = c.se;
        a.p.start_attack(1, &a.p.attack.main_weapon);
        const auto carriers = a.shots_of_kind(a.run(5), SOUND_CARRIER_KIND);
        ASSERT_EQ(static_cast<int>(carriers.size()), c.carriers) << int(c.se);
        for (const _SHOTREQUEST& r : carriers) EXPECT_EQ(r.sound, c.sound);
    }
}

TEST(Attacks, EffectRequestCarriesTheSound) {
    Attacker a;
    // With an effect set, the sound travels on the effect's request, which does no damage and
    // stays in place. A separate carrier would make a third request.
    for (_ATTACKDATA& r : a.p.attacks) {
        r.shot_effect = 105;
        r.shot_se = 9;
    }
    a.p.start_attack(1, &a.p.attack.main_weapon);
    const auto all = a.run(1);
    ASSERT_EQ(all.size(), 2u) << "the effect, then the shot; no sound carrier";
    EXPECT_EQ(all[0].kind, 105);
    EXPECT_EQ(all[0].sound, 9);
    EXPECT_EQ(all[0].damage, 0);
    EXPECT_EQ(all[0].velocity, Vec3{});
    EXPECT_EQ(all[1].kind, 1);
}

TEST(Attacks, CountedAnglesTurnOneStepPerVolley) {
    Attacker a;
    for (_ATTACKDATA& r : a.p.attacks) {
        r.flg1 |= TM_ANGLECOUNT | TM_ATTACK2POS;
        r.shot_dangleY = 10.0f;
    }
    a.p.start_attack(1, &a.p.attack.main_weapon);
    const auto all = a.run(3);
    // Volley 1 then its mirror (volley 2) on each of three frames.
    ASSERT_EQ(all.size(), 6u);
    const float expected[] = {0.0f, -0.0f, 10.0f, -10.0f, 20.0f, -20.0f};
    // The angle is the frame's count times 10, and the mirror shot has it negated: 0, 10, 20 over
    // three frames. Float comparison treats 0.0 and -0.0 as equal, so the sign of the first mirror
    // is not checked.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].yaw, expected[i]) << i;
}

TEST(Attacks, SpreadAcrossOneVolley) {
    Attacker a;
    for (_ATTACKDATA& r : a.p.attacks) {
        r.shot_fire = 3;
        r.shot_angleY = -10.0f;
        r.shot_dangleY = 10.0f;
        r.flg1 |= TM_ANGLERANDOM2;
    }
    // The start becomes -10 x 1.5 = -15 and the step 10 x 1.5 = 15, so the three shots lie at -15,
    // 0 and 15.
    a.input.direction = INPUT_DIR_DOWN;   // back: every angle and step x 1.5
    a.p.start_attack(1, &a.p.attack.main_weapon);
    const auto all = a.run(1);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].yaw, -15.0f);
    EXPECT_EQ(all[1].yaw, 0.0f);
    EXPECT_EQ(all[2].yaw, 15.0f);
}

TEST(Attacks, RandomSpreadDrawsOnlyWithARangeAboveZero) {
    const struct {
        float dangle_x, dangle_y;
        uint8_t direction;
        bool second_flag;
        int draws;
    } cases[] = {
        {10.0f, 0.0f, 0, false, 4},              // two draws per shot, two shots
        {0.0f, 0.0f, 0, false, 0},               // no range: straight, no draw
        {-5.0f, 0.0f, 0, false, 0},
        {10.0f, 10.0f, INPUT_DIR_UP, true, 0},   // forward takes the second range off: 0
        {10.0f, 20.0f, INPUT_DIR_UP, true, 0},
        {10.0f, 10.0f, INPUT_DIR_DOWN, true, 4},
    };
    for (const auto& c : cases) {
        // A new counter for each case keeps one case's draws out of the next. It must be alive
        // while the attack fires, because the draws are read from it afterwards.
        Counting_random random;
        Attacker a;
        for (_ATTACKDATA& r : a.p.attacks) {
            r.flg1 |= TM_ANGLERANDOM | (c.second_flag ? TM_ANGLERANDOM2 : 0u);
            r.shot_fire = 2;
            r.shot_dangleX = c.dangle_x;
            r.shot_dangleY = c.dangle_y;
        }
        a.input.direction = c.direction;
        a.p.start_attack(1, &a.p.attack.main_weapon);
        const auto all = a.run(1);
        EXPECT_EQ(all.size(), 2u);
        EXPECT_EQ(random.draws, c.draws) << c.dangle_x << " " << c.dangle_y;
        // Only the cases without a draw have a known direction, straight ahead at speed 10. The
        // others are judged by their draw count.
        if (c.draws == 0) {
            for (const _SHOTREQUEST& r : all) EXPECT_EQ(r.velocity, (Vec3{0.0f, 0.0f, 10.0f}));
        }
    }
}

TEST(Attacks, ChargeWindows) {
    const struct {
        int release_frame;
        int32_t charged_stop;
        float attack_power;
        int32_t stop_time;
    } cases[] = {
        {40, 7, 50.0f, 42},    // past the window: c = 30 - 10 = 20; 40 + 20 / 7
        {20, 7, 50.0f, 42},    // c = 20
        {5, 7, 10.0f, 40},     // below the window's start: no charge
        {40, 0, 50.0f, 40},    // a charged record without a stop time adds nothing to it
    };
    // The charge c multiplies the charged record's values and is added to the follow-up's: attack
    // 10 + 20 x 2 = 50, blow 5 + 20 x 1 = 25, size 1 + 20 x 0.5 = 11. The stop time uses whole
    // numbers, 40 + 20 / 7 = 42.
    for (const auto& c : cases) {
        Attacker a;
        _ATTACKDATA& charged = a.p.attacks[0];
        charged.flg1 = TM_CHARGESHOT;
        charged.shot_next = 2;
        charged.st_time = 10;
        charged.ed_time = 30;
        charged.stop_time = c.charged_stop;
        charged.shot_attack = 2.0f;
        charged.shot_blow = 1.0f;
        charged.shot_size = 0.5f;
        _ATTACKDATA& follow = a.p.attacks[1];
        follow.shot_attack = 10.0f;
        follow.shot_blow = 5.0f;
        follow.shot_size = 1.0f;
        follow.stop_time = 40;
        // Starts well below 60 so that the later check shows charging raised the wait, not that it
        // was already there.
        a.p.attack.main_weapon.reload_wait = 3;
        a.p.start_attack(1, &a.p.attack.main_weapon);
        // Holds the button for one step less than release_frame, so the step that lets go is
        // exactly that frame.
        for (int f = 1; f < c.release_frame; ++f) a.p.step_attack(1, 0, 0);
        EXPECT_EQ(a.p.attack.main_weapon.reload_wait, 60) << "held at 60 while charging";
        EXPECT_EQ(a.p.step_attack(0, 0, 0), 0x200) << c.release_frame;
        EXPECT_EQ(a.p.active_attack.shot_attack, c.attack_power) << c.release_frame;
        EXPECT_EQ(a.p.active_attack.stop_time, c.stop_time);
        if (c.attack_power == 50.0f) {
            EXPECT_EQ(a.p.active_attack.shot_blow, 25.0f);
            EXPECT_EQ(a.p.active_attack.shot_size, 11.0f);
        }
    }
}

TEST(Attacks, ChargeWithoutAFollowUpEnds) {
    Attacker a;
    a.p.attacks[0].flg1 = TM_CHARGESHOT;
    // A next attack of 0 means there is none, so letting go ends the attack with motion 0 instead
    // of starting a charged shot.
    a.p.attacks[0].shot_next = 0;
    a.p.start_attack(1, &a.p.attack.main_weapon);
    a.p.step_attack(1, 0, 0);
    EXPECT_EQ(a.p.step_attack(0, 0, 0), 0) << "let go with nothing to follow: the attack ends";
    EXPECT_EQ(a.p.attack.attack, 0);
}

TEST(Attacks, FollowUpsRapidAndReleased) {
    // Rapid fire: held in the window 4..16, the follow-up starts at frame 16.
    Attacker rapid;
    rapid.p.attacks[0].flg1 |= TM_RAPIDOK;
    rapid.p.attacks[0].shot_next = 2;
    rapid.p.attacks[0].st_time = 4;
    rapid.p.attacks[0].ed_time = 16;
    rapid.p.attacks[0].stop_time = 20;
    rapid.p.start_attack(1, &rapid.p.attack.main_weapon);
    for (int f = 1; f < 16; ++f) EXPECT_EQ(rapid.p.step_attack(1, 0, 0), 0x100) << f;
    // Holding the button in the window only queues the follow-up. The running attack keeps its
    // motion 0x100 until the window closes.
    EXPECT_EQ(rapid.p.action.follow_up, 2);
    EXPECT_EQ(rapid.p.step_attack(1, 0, 0), 0x200);
    EXPECT_EQ(rapid.p.attack.attack_frame, 0);

    // Not held: nothing queued, the attack ends at its stop time.
    Attacker once;
    // Same record and window as the rapid case, so the button is the only difference between the
    // two results.
    once.p.attacks[0] = rapid.p.attacks[0];
    once.p.start_attack(1, &once.p.attack.main_weapon);
    int32_t motion = 0;
    for (int f = 1; f <= 20; ++f) motion = once.p.step_attack(0, 0, 0);
    EXPECT_EQ(motion, 0);
    EXPECT_EQ(once.p.attack.attack, 0);

    // Released in the window: the released-button attack follows at once.
    Attacker released;
    released.p.attacks[0].flg1 |= TM_BOTOUT;
    released.p.attacks[0].shot_next = 5;
    released.p.attacks[0].st_time = 4;
    released.p.attacks[0].ed_time = 16;
    released.p.start_attack(1, &released.p.attack.main_weapon);
    // Five held steps put the release on frame 6, inside the window 4..16. Unlike rapid fire, the
    // follow-up does not wait for frame 16.
    for (int f = 1; f < 6; ++f) EXPECT_EQ(released.p.step_attack(1, 0, 0), 0x100);
    EXPECT_EQ(released.p.step_attack(0, 0, 0), 0x500);
}

TEST(Attacks, TheSubWeaponIsHeldByBothButtonsOrItsOwn) {
    const struct {
        int32_t main, close, sub;
        bool held;
    } cases[] = {{1, 1, 0, true}, {0, 0, 3, true}, {1, 0, 0, false}, {0, 1, 0, false}};
    for (const auto& c : cases) {
        Attacker a;
        a.p.attacks[0].flg1 |= TM_RAPIDOK;
        a.p.attacks[0].shot_next = 2;
        a.p.attacks[0].st_time = 1;
        a.p.attacks[0].ed_time = 16;
        a.p.start_attack(1, &a.p.attack.sub_weapon);
        // The role decides which buttons count as holding the attack. Under the sub role, main or
        // close alone queues nothing, although the main button alone was enough in the rapid case.
        a.p.attack.active_weapon_role = WEAPON_ROLE_SUB;
        a.p.attack.sub_weapon = {0, 3, 3, 3, 1, 3, 1, 2, 0};
        // One step reaches frame 1, where the window already starts, so follow_up shows at once
        // whether the button counted as held.
        a.p.step_attack(c.main, c.close, c.sub);
        EXPECT_EQ(a.p.action.follow_up, c.held ? 2 : 0) << c.main << c.close << c.sub;
    }
}

TEST(Attacks, GuardAttackEntersItsGuardState) {
    Attacker a;
    _ATTACKDATA& guard = a.p.attacks[3];
    guard.flg1 = TM_STATUSCHG;
    guard.shot_kind = 1;
    // The guard takes its points from shot_attack with the fraction cut, 300.7 to 300, and both
    // the points and the total start at that value. It still costs one shot's 10 energy.
    guard.shot_attack = 300.7f;
    a.p.start_attack(4, &a.p.attack.main_weapon);
    EXPECT_TRUE(a.run(1).empty()) << "a guard requests nothing";
    EXPECT_EQ(a.p.match.guard_state, 1);
    EXPECT_EQ(a.p.match.guard_points, 300);
    EXPECT_EQ(a.p.match.guard_total, 300);
    EXPECT_EQ(a.p.attack.main_weapon.energy, 90);
}

TEST(Attacks, CancelAndMotionCodes) {
    Attacker a;
    a.p.start_attack(2, &a.p.attack.main_weapon);
    a.p.attack.active_weapon_role = WEAPON_ROLE_CLOSE;
    a.p.step_attack(0, 1, 0);
    EXPECT_EQ(a.p.attack_motion(), 0x200);
    // Cancelling clears the number, the frame and the weapon role together, so nothing of the old
    // attack shows in the motion code afterwards.
    a.p.cancel_attack();
    EXPECT_EQ(a.p.attack.attack, 0);
    EXPECT_EQ(a.p.attack.attack_frame, 0);
    EXPECT_EQ(a.p.attack.active_weapon_role, 0);
    EXPECT_EQ(a.p.attack_motion(), 0);
    const struct {
        int32_t n, code;
    } numbers[] = {{1, 0x200}, {7, 0x800}, {0, 0x100}, {8, 0x100}, {-3, 0x100}};
    // These numbers count from 0, unlike those of start_attack: 1 gives 0x200 and 7 gives 0x800.
    // Anything outside 0..7 falls back to the code of the first, 0x100.
    for (const auto& c : numbers) EXPECT_EQ(attack_number_motion(c.n), c.code) << c.n;
}

TEST(Attacks, LockOnTargetsTheCandidate) {
    Attacker a;
    for (_ATTACKDATA& r : a.p.attacks) r.flg1 |= TM_LOCKON;
    // The candidate's id counts with has_candidate set and TM_LOCKON in the record. The target is
    // then 4 rather than the machine's own id 1, which an unlocked shot carries.
    a.p.lock.has_candidate = 1;
    a.p.lock.candidate = 4;
    a.p.start_attack(1, &a.p.attack.main_weapon);
    const auto all = a.run(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].target_id, 4);
}

} // namespace
