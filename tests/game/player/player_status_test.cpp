// A machine made ready and reset: status copy, handicaps, slot, respawn and voices,
// and the direction cosine.
#include "data/floor/floor_grid.h"
#include "data/voice/cv_file.h"
#include "data/voice/voice_player.h"
#include "game/player/player_data.h"
#include "game/player/player_status.h"
#include "tests/game/player/player_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the one status block the tests below share. The block starts value-initialised, so
// whatever is not set here is zero or empty. The numbers are part of the expectations: 333 does
// not divide evenly by 2 or 10, so integer truncation shows in the armour results, and 800, 600
// and 90 return as boost and energy maxima. Changing one here means reworking the sums in the
// tests.
_PLAYERSTATUS status_block() {
    _PLAYERSTATUS b{};
    b.max_hp = 333;
    b.dash_energy = 800;
    b.mid_hight = 40.0f;
    b.hit_head = 12.0f;
    b.hit_range = 30.0f;
    b.move_speed = 5.5f;
    b.jump_speed = 9.0f;
    b.dash_ok = 1;
    b.walk_se = 7;
    // Camera set 1 looks from (0, 100, -100) at (0, 0, 0): 45 degrees down.
    b.cameras[0] = {1, {}, {0.0f, 0.0f, 0.0f}, {0.0f, 100.0f, -100.0f}};
    // The weapons are filled by position. The fourth value becomes max_energy, the fifth is the
    // energy one shot uses and the sixth is the attack number that ends up in weapon_attack. So
    // main holds 600 at 100 a shot and starts attack 1, while sub holds 90 with no use per shot
    // and starts attack 2.
    b.main_weapon = {0, 0, 0, 600, 100, 1, 0, 1, 3};
    b.sub_weapon = {0, 0, 0, 90, 0, 2, 0, 2, 4};
    b.close_weapon = {0, 0, 0, 10, 5, 3, 0, 0, 0};
    b.attacks[2].shot_kind = 15;
    b.motion_groups[1][2].value_a = 77;
    std::strcpy(b.boosts[0].point_bone, "arm_r");
    b.boosts[0].flg = 2;
    return b;
}

using player_test::Flat_floor;

TEST(PlayerStatus, ApplyStatusCopiesTheBlockAndScalesArmourByTenths) {
    _PLAYERDATA p;
    p.apply_status(3, 1, status_block(), 1, 15, 0x1008, 0x21);
    // The product is formed before the division and the fraction is dropped: 333 x 15 = 4995, and
    // 4995 / 10 gives 499, not 500.
    EXPECT_EQ(p.max_hp, 499);   // 333 x 15 / 10
    EXPECT_EQ(p.match.boost_max, 800);
    EXPECT_FLOAT_EQ(p.voice.mid_hight, 40.0f);
    EXPECT_FLOAT_EQ(p.voice.hit_range, 30.0f);
    EXPECT_FLOAT_EQ(p.status.move_speed, 5.5f);
    EXPECT_FLOAT_EQ(p.status.jump_speed, 9.0f);
    EXPECT_EQ(p.status.walk_se, 7);
    EXPECT_EQ(p.attack.weapon_attack[0], 1);
    EXPECT_EQ(p.attack.weapon_attack[1], 2);
    EXPECT_EQ(p.attack.weapon_attack[2], 3);
    EXPECT_EQ(p.attack.main_weapon.max_energy, 600);
    EXPECT_EQ(p.attacks[2].shot_kind, 15);
    EXPECT_EQ(p.motion_table[1][2].value_a, 77u);
    EXPECT_STREQ(p.weapon_trails[0].point_bone, "arm_r");
    EXPECT_EQ(p.weapon_trails[0].flg, 2);
    EXPECT_EQ(p.character, 3);
    EXPECT_EQ(p.variant, 1);
    EXPECT_EQ(p.match.team, 1);
    EXPECT_EQ(p.match.slot_value, 0x1008);
    EXPECT_EQ(p.match.player_flags, 0x21);
    EXPECT_EQ(p.match.camera_flag, 1);
    EXPECT_FLOAT_EQ(p.match.camera_pos.y, 100.0f);
    EXPECT_FLOAT_EQ(p.match.camera_view.z, 0.0f);
    // Derived from the two camera points, not copied: the camera is 100 above and 100 behind what
    // it looks at, and equal legs give 45 degrees.
    EXPECT_FLOAT_EQ(p.match.camera_pitch, 45.0f);   // pitch is positive looking down
    EXPECT_EQ(p.match.motion, 0);
}

// An armour factor of zero means no scaling. Multiplying by it would leave a machine with no hit
// points.
TEST(PlayerStatus, ArmourFactorZeroLeavesMaxHp) {
    _PLAYERDATA p;
    p.apply_status(0, 0, status_block(), 0, 0, 0, 0);
    EXPECT_EQ(p.max_hp, 333);
}

// Here the factors are percentages, unlike the tenths of apply_status, and results truncate: 333 x
// 50 / 100 = 166 and 333 x 1 / 100 = 3. The largest armour factor would give about 6.66 billion,
// beyond int32, so the result stops at 2147483647.
TEST(PlayerStatus, HandicapsScaleMaximaWithIntegerArithmetic) {
    struct Case {
        int32_t armour, weapon, boost;
        int32_t max_hp, main_max, sub_max, boost_max;
    } cases[] = {
        {100, 100, 100, 333, 600, 90, 800},
        {0, 0, 0, 333, 600, 90, 800},          // zero leaves each value
        {50, 50, 25, 166, 300, 45, 200},
        {150, 0, 0, 499, 600, 90, 800},
        {1, 0, 0, 3, 600, 90, 800},
        {-100, 0, 0, 1, 600, 90, 800},         // never below 1: gauges divide by it
        {2000000000, 0, 0, 2147483647, 600, 90, 800},  // saturates instead of wrapping
    };
    for (const Case& c : cases) {
        // A fresh machine for each row, so the maxima scaled by one row cannot carry over into the
        // next.
        _PLAYERDATA p;
        p.apply_status(0, 0, status_block(), 0, 0, 0, 0);
        p.attack.main_weapon.energy = 600;
        p.apply_handicap(c.armour, c.weapon, c.boost);
        EXPECT_EQ(p.max_hp, c.max_hp) << c.armour;
        EXPECT_EQ(p.attack.main_weapon.max_energy, c.main_max) << c.weapon;
        EXPECT_EQ(p.attack.sub_weapon.max_energy, c.sub_max) << c.weapon;
        EXPECT_EQ(p.match.boost_max, c.boost_max) << c.boost;
        EXPECT_EQ(p.attack.main_weapon.energy, 600) << "the energy held waits for the next refill";
        // The weapon percentage goes into the energy maxima alone; this field stays at 100 even in
        // the row with weapon 50.
        EXPECT_EQ(p.attack.handicap, 100);
    }
}

// The counters, the cooldown and hp are given other values first, so the zeros and the full 333
// can only come from init_slot. Hit points are filled although life_state is 2; it takes respawn
// to bring the machine into play.
TEST(PlayerStatus, InitSlotLeavesTheMachineOutOfPlayWithCountersCleared) {
    _PLAYERDATA p;
    p.apply_status(0, 0, status_block(), 0, 0, 0, 0);
    p.match.kill_count = 4;
    p.match.death_count = 2;
    p.match.damage_readout = 9;
    p.match.kill_combo_timer = 3;
    p.voice.voice_cooldown = 50;
    p.hp = 10;
    cv_cfg voices;
    EXPECT_TRUE(p.init_slot(3, 103, &voices));
    EXPECT_EQ(p.id, 3);
    EXPECT_EQ(p.kind, 103);
    EXPECT_EQ(p.match.life_state, 2);
    EXPECT_EQ(p.hp, 333);
    EXPECT_EQ(p.match.last_attacker, NO_PLAYER);
    EXPECT_EQ(p.match.respawn_attacker, NO_PLAYER);
    EXPECT_EQ(p.voice.camera_index, 255);
    EXPECT_EQ(p.match.hp_gauge, 255);
    EXPECT_EQ(p.match.hp_gauge_trail, 255);
    EXPECT_EQ(p.match.kill_count, 0);
    EXPECT_EQ(p.match.death_count, 0);
    EXPECT_EQ(p.match.damage_readout, 0);
    EXPECT_EQ(p.match.kill_combo_timer, 0);
    EXPECT_EQ(p.voice.voice_cooldown, 0);
    EXPECT_EQ(p.voice.voice_set, &voices);
}

// Leaves traces of an earlier life (low hp, boost, guard, empty weapon, speed, a lock warning) and
// checks that respawn removes them. The order matters: apply_status supplies the maxima that
// respawn refills from.
TEST(PlayerStatus, RespawnMakesTheMachineAliveAtThePoint) {
    Flat_floor floor;
    _PLAYERDATA p;
    p.apply_status(0, 2, status_block(), 0, 0, 0, 0);
    p.init_slot(1, 101, nullptr);
    p.hp = 5;
    p.match.last_attacker = 4;
    p.match.boosting = 1;
    p.match.guard_state = 3;
    p.attack.main_weapon.energy = 0;
    p.attack.main_weapon.reload_wait = 20;
    p.velocity = {3, 4, 5};
    p.lock.warnings[3] = {1, {}, 77};
    p.respawn(false, false, {100, 0, 200}, 30.0f, floor.grid);
    EXPECT_EQ(p.match.life_state, 0);
    EXPECT_EQ(p.hp, 333);
    EXPECT_FLOAT_EQ(p.position.x, 100.0f);
    // The eye is mid_hight (40) above the point's height of 0.
    EXPECT_FLOAT_EQ(p.match.eye.y, 40.0f);
    EXPECT_FLOAT_EQ(p.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(p.yaw, 30.0f);
    // The last attacker of the old life is carried over into respawn_attacker, not lost with the
    // rest.
    EXPECT_EQ(p.match.respawn_attacker, 4);
    EXPECT_EQ(p.match.boost_energy, 800);
    EXPECT_EQ(p.match.boosting, 0);
    EXPECT_EQ(p.match.guard_state, 0);
    // The cooldown is set even though this respawn asked for no start voice.
    EXPECT_EQ(p.voice.voice_cooldown, 180);
    // Weapons refilled: 600 energy in shots of 100; a weapon without a use has 1 shot.
    EXPECT_EQ(p.attack.main_weapon.energy, 600);
    EXPECT_EQ(p.attack.main_weapon.shots, 6);
    EXPECT_EQ(p.attack.main_weapon.reload_wait, 0);
    EXPECT_EQ(p.attack.sub_weapon.shots, 1);
    ASSERT_EQ(p.model_pose.layers.size(), 2u);
    EXPECT_EQ(p.model_pose.layers[0].motion, "stand_C");
    EXPECT_EQ(p.model_pose.layers[1].motion, "stand_C");
    EXPECT_EQ(p.model_pose.layers[0].frame, 0.0f);
    EXPECT_FLOAT_EQ(p.pose.body_yaw, 30.0f);
    EXPECT_EQ(p.match.motion, 0);
    EXPECT_GE(p.floor_cache[0], 0) << "the floor under the point is found";
    EXPECT_EQ(p.lock.lock_target, NO_PLAYER);
    EXPECT_EQ(p.lock.candidate, NO_PLAYER);
    EXPECT_EQ(p.lock.warnings[3].warned, 0) << "lock warnings are cleared";
    EXPECT_EQ(p.lock.warnings[3].source, 0);
}

// The cache is given a valid-looking index first. A point outside the grid must replace it with
// -1, or the machine would go on using a floor it no longer stands over.
TEST(PlayerStatus, RespawnOffTheFloorForgetsTheFloor) {
    Flat_floor floor;
    _PLAYERDATA p;
    p.floor_cache[0] = 1;
    p.respawn(false, false, {5000, 0, 5000}, 0.0f, floor.grid);
    EXPECT_EQ(p.floor_cache[0], -1);
}

// The first life says id 2 whatever the flag. After 1 or 3 deaths the plain line is 4, and with
// the flag 3 deaths give 9. At 5 and 7 deaths the line is 3, with the flag and without it.
TEST(PlayerStatus, StartVoiceByDeathsAndTheAlternateFlag) {
    struct Case {
        uint8_t deaths;
        bool ask, alternate;
        int32_t expected_id;   // 0: nothing said
    } cases[] = {
        {0, true, false, 2}, {0, true, true, 2},  {3, true, true, 9}, {3, true, false, 4},
        {1, true, false, 4}, {5, true, true, 3},  {7, true, false, 3}, {0, false, false, 0},
    };
    cv_cfg voices;
    // Voice key 0x1002 says id 2, 0x1003 id 3, 0x1004 id 4, 0x1009 id 9.
    for (int32_t key : {0x1002, 0x1003, 0x1004, 0x1009}) {
        _VOICEENTRY e{};
        e.key = key;
        e.manual = 1;
        e.count = 1;
        e.ids[0] = key & 0xF;
        voices.entries.push_back(e);
    }
    Flat_floor floor;
    for (const Case& c : cases) {
        Recording_voice_player player;
        _PLAYERDATA p;
        p.init_slot(1, 101, &voices);
        p.voices = &player;
        // Must come after init_slot, which clears the death count; set earlier, each case would
        // run as a first life.
        p.match.death_count = c.deaths;
        p.respawn(c.ask, c.alternate, {0, 0, 0}, 0.0f, floor.grid);
        if (c.expected_id == 0) {
            EXPECT_TRUE(player.plays.empty());
        } else {
            ASSERT_EQ(player.plays.size(), 1u) << int(c.deaths);
            EXPECT_EQ(player.plays[0].id, c.expected_id) << int(c.deaths) << " " << c.alternate;
        }
    }
}

TEST(PlayerStatus, SayOnlyWhileStandingOrMoving) {
    cv_cfg voices;
    _VOICEENTRY e{};
    e.key = 0x1020;
    e.count = 1;
    e.ids[0] = 40;
    voices.entries.push_back(e);
    Recording_voice_player player;
    _PLAYERDATA p;
    p.init_slot(1, 101, &voices);
    p.voices = &player;
    for (int32_t motion : {0x0, 0x80, 0x100, 0x900, 0x1000}) {
        p.force_motion(motion);
        EXPECT_EQ(p.match.requested_motion, motion);
        p.say(0x1020);
    }
    ASSERT_EQ(player.plays.size(), 2u);   // motions 0 and 0x80 only
    EXPECT_EQ(player.plays[0].id, 40);
    // No voices (the server): nothing, and nothing breaks.
    p.voices = nullptr;
    // Back to a motion that may speak, so the silence that follows comes from the missing player
    // and not from the motion.
    p.force_motion(0);
    p.say(0x1020);
    EXPECT_EQ(player.plays.size(), 2u);
}

// The cosine is taken between a - b and d, and d need not be of unit length. In the first row a -
// b = (3, 0, 4) has length 5 and its dot product with (0, 0, 1) is 4, so 4 / 5 = 0.8. A zero d
// gives cosine 0 but still writes distance and unit.
TEST(PlayerStatus, DirectionCosine) {
    struct Case {
        Vec3 a, b, d;
        float cosine, distance;
        bool unit_written;
        Vec3 unit;
    } cases[] = {
        {{3, 0, 4}, {0, 0, 0}, {0, 0, 1}, 0.8f, 5.0f, true, {0.6f, 0, 0.8f}},
        {{0, 0, -2}, {0, 0, 0}, {0, 0, 3}, -1.0f, 2.0f, true, {0, 0, -1}},
        {{1, 1, 1}, {1, 1, 1}, {0, 0, 1}, 0.0f, 0.0f, false, {9, 9, 9}},   // a point with itself
        {{0, 2, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, 2.0f, true, {0, 1, 0}},    // no direction
        // 1/3 rounded to four decimals.
        {{1, 0, 0}, {0, 0, 0}, {1, 2, 2}, 0.3333f, 1.0f, true, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Both outputs start with values no result has: -1 shows that a distance of 0 was really
        // written, and the nines show that unit is left alone when the points coincide.
        float distance = -1.0f;
        Vec3 unit = {9, 9, 9};
        const float cosine = direction_cosine(c.a, c.b, c.d, distance, unit);
        EXPECT_FLOAT_EQ(cosine, c.cosine);
        EXPECT_FLOAT_EQ(distance, c.distance);
        EXPECT_FLOAT_EQ(unit.x, c.unit.x);
        EXPECT_FLOAT_EQ(unit.y, c.unit.y);
        EXPECT_FLOAT_EQ(unit.z, c.unit.z);
    }
}

// The gauge is hp x 255 / max, truncated, so 76.57 becomes 76. A maximum of 0 yields an empty
// gauge instead of a division by zero.
TEST(PlayerStatus, HpGauge) {
    EXPECT_EQ(hp_gauge_of(333, 333), 255);
    EXPECT_EQ(hp_gauge_of(100, 333), 76);   // 25500 / 333
    EXPECT_EQ(hp_gauge_of(0, 333), 0);
    EXPECT_EQ(hp_gauge_of(5, 0), 0);
}

TEST(PlayerStatus, PlaceAtSettlesOnTheFloor) {
    Flat_floor floor;
    _PLAYERDATA p;
    p.place_at({10, 5, 10}, floor.grid);
    EXPECT_FLOAT_EQ(p.position.x, 10.0f);
    // The previous position is set 100 above the given point (5 + 100), so it differs from the
    // current one right after placing.
    EXPECT_FLOAT_EQ(p.prev_position.y, 105.0f);
    EXPECT_GE(p.floor_cache[0], 0);
}

} // namespace
