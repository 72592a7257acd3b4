// The damage intake of a machine: multipliers, guards, team rules, sparks, staggers,
// knock-downs, repairs and items, pushes, the death test, attacker memory and boost.
// Expected values are worked out by hand beside each case.
#include "game/player/damage.h"

#include "data/math/angles.h"
#include "game/player/player_data.h"
#include "game/player/player_motion.h"
#include "tests/game/player/player_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using player_test::make_standing;
using player_test::requests_of;

struct Hit {
    int32_t flags = HIT_CLASS_SHOT;
    int32_t damage = 0;
    int32_t blow = 0;
    Vec3 direction{0.0f, 0.0f, -1.0f};   // travelling towards a machine that faces +z
    int32_t attacker = 2;
    int32_t team = 1;
    float force = 10.0f;
};

void receive(_PLAYERDATA& p, const Hit& h) {
    p.hit.hit_by = h.flags;
    p.hit.received_damage = h.damage;
    p.hit.received_blow = h.blow;
    p.hit.hit_direction = h.direction;
    p.hit.attacker_id = h.attacker;
    p.hit.attacker_team = h.team;
    p.hit.force = h.force;
    p.hit.hit_point = {0.0f, 55.0f, 20.0f};
    p.hit.source_position = {0.0f, 55.0f, 40.0f};
}

TEST(Damage, MultipliersTruncateStepByStep) {
    const struct {
        int32_t motion;
        uint8_t grounded;
        int32_t flags;
        int32_t damage, lost;
    } cases[] = {
        {M_DAMAGE_BACK, 1, 0x300, 100, 54},   // trunc(100 x 0.8) = 80, x 0.75 = 60, x 0.9 = 54
        {M_DAMAGE_FRONT, 1, 0, 100, 80},
        {M_DAMAGE_LEFT, 1, 0x100, 100, 60},
        {M_FORWARD, 1, 0, 100, 100},
        {M_ATTACK1, 1, 0, 100, 120},          // attacking: x 1.2
        {M_FORWARD, 0, 0, 100, 120},          // airborne: x 1.2
        {M_FORWARD, 0, 0x200, 100, 108},      // 120 x 0.9
        {M_ATTACK1 + 1, 1, 0, 7, 8},          // 8.4 truncated
        {M_DAMAGE_BACK, 1, 0x300, 1, 0},      // 0.8 truncates to 0: nothing lost
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.match.motion = c.motion;
        p.grounded = c.grounded;
        p.match.player_flags = c.flags;
        receive(p, {.damage = c.damage, .blow = 10});
        EXPECT_EQ(p.take_damage(p.hit), 1);
        EXPECT_EQ(p.hp, 1000 - c.lost) << c.motion << " " << c.flags;
    }
}

TEST(Damage, HardGuardTakesSeventyPercent) {
    _PLAYERDATA p;
    make_standing(p);
    p.match.guard_state = 1;
    receive(p, {.damage = 33, .blow = 40});
    EXPECT_EQ(p.take_damage(p.hit), 1);
    EXPECT_EQ(p.hp, 977);                      // trunc(-231 / 10) = -23
    EXPECT_EQ(p.match.invulnerable, 60);
    EXPECT_EQ(p.match.blow_total, 0);
    EXPECT_EQ(p.match.hits_taken, 0);
    EXPECT_EQ(p.match.damage_readout, 60);     // (2 x 33 / 10) x 10
}

TEST(Damage, FrontalGuard) {
    const struct {
        int32_t points;
        int32_t flags;
        Vec3 direction;
        int result;
        int32_t hp, guard_state, points_after, invulnerable;
    } cases[] = {
        // From the front with too few points: the guard breaks, nothing is lost.
        {50, HIT_CLASS_SHOT, {0, 0, -1}, 1, 1000, 0, 50, 60},
        // Enough points: they absorb the hit.
        {100, HIT_CLASS_SHOT, {0, 0, -1}, 2, 1000, 4, 20, 60},
        // From behind (the reversed direction points away from the view): no guard.
        {100, HIT_CLASS_SHOT, {0, 0, 1}, 1, 920, 4, 100, 0},
        // A guard-breaking hit ends the guard and does its damage.
        {100, HIT_CLASS_GUARD_BREAK | HIT_CLASS_SHOT, {0, 0, -1}, 1, 920, 0, 100, 0},
        // An area hit is judged by where it lands: here ahead of the eye, whatever its direction.
        {100, HIT_CLASS_AREA, {0, 0, 1}, 2, 1000, 4, 20, 60},
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.match.guard_state = 4;
        p.match.guard_points = c.points;
        receive(p, {.flags = c.flags, .damage = 80, .blow = 10, .direction = c.direction});
        EXPECT_EQ(p.take_damage(p.hit), c.result) << c.points << " " << c.flags;
        EXPECT_EQ(p.hp, c.hp);
        EXPECT_EQ(p.match.guard_state, c.guard_state);
        EXPECT_EQ(p.match.guard_points, c.points_after);
        EXPECT_EQ(p.match.invulnerable, c.invulnerable);
        EXPECT_EQ(p.match.last_attacker, 2);
    }
}

TEST(Damage, TeamMatesDoNothingButTheMachinesOwnBlastHurts) {
    const struct {
        int32_t attacker, team, flags;
        bool taken;
    } cases[] = {
        {2, 0, 0, false},                           // a team mate: nothing, not even a spark
        {2, 0, PLAYER_FLAG_FRIENDLY_FIRE, true},    // unless friendly fire is on
        {1, 0, 0, true},                            // its own blast always counts
        {2, 1, 0, true},                            // the other team
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.match.player_flags = c.flags;
        receive(p, {.flags = HIT_CLASS_AREA, .damage = 50, .blow = 10, .attacker = c.attacker, .team = c.team});
        EXPECT_EQ(p.react_to_hit(), 0);
        EXPECT_EQ(p.hp, c.taken ? 950 : 1000) << c.attacker << "/" << c.team;
        const auto queued = requests_of(p);
        if (!c.taken) {
            EXPECT_TRUE(queued.empty());
            EXPECT_EQ(p.match.last_attacker, NO_PLAYER);
            continue;
        }
        // The spark of an area hit: kind 111, sound 47, at the hitter's point, heading
        // from the eye (0, 55, 0) to the hit point (0, 55, 20).
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].kind, 111);
        EXPECT_EQ(queued[0].sound, 47);
        EXPECT_EQ(queued[0].position, (Vec3{0.0f, 55.0f, 40.0f}));
        EXPECT_EQ(queued[0].velocity, (Vec3{0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(queued[0].owner_id, 0);
        EXPECT_EQ(queued[0].size, 1.0f);
    }
}

TEST(Damage, SparkSoundsByHitKind) {
    const struct {
        int32_t flags;
        uint8_t sound;   // 0: no spark
        float size;
    } cases[] = {
        {HIT_CLASS_AREA | HIT_CLASS_SPARK_A, 47, 1.0f},
        {HIT_CLASS_SPARK_A, 76, 1.0f},
        {HIT_CLASS_SPARK_B | HIT_CLASS_SPARK_C, 75, 1.0f},
        {HIT_CLASS_SPARK_C, 99, 1.5f},
        {HIT_CLASS_SHOT, 0, 0.0f},
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        receive(p, {.flags = c.flags, .damage = 5});
        p.react_to_hit();
        const auto queued = requests_of(p);
        if (c.sound == 0) {
            EXPECT_TRUE(queued.empty()) << c.flags;
            continue;
        }
        ASSERT_EQ(queued.size(), 1u) << c.flags;
        EXPECT_EQ(queued[0].sound, c.sound);
        EXPECT_EQ(queued[0].size, c.size);
    }
}

TEST(Damage, StaggerSideFollowsTheKnockYaw) {
    const struct {
        float facing, hit_yaw;
        int32_t motion;
    } cases[] = {
        {-170.0f, 170.0f, M_DAMAGE_BACK},   // 170 - (-170) = 340, i.e. -20: from behind
        {0.0f, 180.0f, M_DAMAGE_FRONT},
        {0.0f, 90.0f, M_DAMAGE_BACK},       // exactly 90 still counts as behind
        {0.0f, 100.0f, M_DAMAGE_FRONT},
        {10.0f, -60.0f, M_DAMAGE_BACK},
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.yaw = c.facing;
        p.start_attack(1, nullptr);
        p.attacks[0].stop_time = 99;
        const Vec3 d = rotate_y_deg(c.hit_yaw, {0.0f, 0.0f, 1.0f});
        receive(p, {.damage = 10, .blow = 40, .direction = d, .force = 6.0f});
        EXPECT_EQ(p.react_to_hit(), c.motion) << c.facing << " " << c.hit_yaw;
        EXPECT_EQ(p.match.invulnerable, 20);
        EXPECT_EQ(p.match.stiffness, 30);
        EXPECT_EQ(p.attack.attack, 0) << "the attack is cancelled";
        EXPECT_EQ(p.attack.attack_flg2, 0u) << "cancelling the running attack clears the view's hold";
        EXPECT_NEAR(p.speed, 6.0f, 1e-6f);   // force 6 / weight 1
        EXPECT_NEAR(p.velocity.x, d.x * 6.0f, 1e-4f);
        EXPECT_EQ(p.velocity.y, 0.0f);
    }
}

// The stagger sets the view's hold, then cancels the attack, whose flags go with it:
// only a machine that was not attacking keeps its view still through the stiffness.
TEST(Damage, AStaggerHoldsTheViewOfAMachineThatWasNotAttacking) {
    for (const bool attacking : {false, true}) {
        _PLAYERDATA p;
        make_standing(p);
        if (attacking) {
            p.start_attack(1, nullptr);
            p.attacks[0].stop_time = 99;
        }
        receive(p, {.damage = 10, .blow = 40, .direction = {0, 0, 1}, .force = 6.0f});
        EXPECT_EQ(p.react_to_hit(), M_DAMAGE_BACK);
        EXPECT_EQ(p.attack.attack_flg2, attacking ? 0u : 0x20u) << attacking;
    }
}

TEST(Damage, LightHitsAndLongStiffness) {
    _PLAYERDATA p;
    make_standing(p);
    receive(p, {.damage = 10, .blow = 29});
    EXPECT_EQ(p.react_to_hit(), 0) << "a blow below 30 only hurts";
    EXPECT_EQ(p.hp, 990);
    EXPECT_EQ(p.match.hit_flash, 34);
    EXPECT_EQ(p.match.flinch_timer, 60);

    _PLAYERDATA q;
    make_standing(q);
    receive(q, {.flags = HIT_CLASS_SHOT | HIT_CLASS_LONG_STIFFNESS, .damage = 10, .blow = 35});
    EXPECT_EQ(q.react_to_hit(), M_DAMAGE_FRONT);
    EXPECT_EQ(q.match.stiffness, 120);
    EXPECT_EQ(q.match.blow_total, 30) << "the long-stiffness hit sets the blow";
}

TEST(Damage, KnockDownThrowsTheMachine) {
    _PLAYERDATA p;
    make_standing(p);
    p.yaw = 0.0f;
    // Travelling along +z into a machine that faces +z: from behind, it lands face down.
    receive(p, {.damage = 10, .blow = 100, .direction = {0.0f, 0.0f, 1.0f}, .force = 10.0f});
    p.lock.lock_state = 3;
    EXPECT_EQ(p.react_to_hit(), M_DROP);
    EXPECT_EQ(p.attack.down_state, 2);
    EXPECT_EQ(p.pose.body_yaw, 0.0f);
    EXPECT_EQ(p.grounded, 0);
    EXPECT_EQ(p.match.display_state, 1);
    EXPECT_EQ(p.lock.lock_state, 0);
    EXPECT_EQ(p.lock.lock_target, NO_PLAYER);
    // Pitch 0 - 30, limited to -75 on the floor: thrown up steeply at 10 / 1 x 0.85.
    EXPECT_NEAR(p.speed, 8.5f, 1e-5f);
    EXPECT_NEAR(p.direction.y, 0.9659258, 1e-4);   // sin 75
    EXPECT_NEAR(p.direction.z, 0.2588190, 1e-4);   // cos 75
    EXPECT_EQ(p.blast_knocked, 0);

    // From the front it lands face up, turned away from the hit; a blast knocks "blasted".
    _PLAYERDATA q;
    make_standing(q);
    receive(q, {.flags = HIT_CLASS_AREA, .damage = 10, .blow = 120, .direction = {0.0f, 0.0f, -1.0f}});
    EXPECT_EQ(q.react_to_hit(), M_DROP);
    EXPECT_EQ(q.attack.down_state, 1);
    EXPECT_EQ(q.pose.body_yaw, 0.0f);    // knock yaw 180 - 180
    EXPECT_EQ(q.blast_knocked, 1);
}

TEST(Damage, LargeMachineStandsAndWaitsForItsDeathTest) {
    _PLAYERDATA p;
    make_standing(p);
    p.character = 13;
    p.hp = 5;
    receive(p, {.damage = 10, .blow = 100});
    EXPECT_EQ(p.react_to_hit(), 0);
    EXPECT_EQ(p.match.invulnerable, 120);
    EXPECT_EQ(p.attack.down_state, 0);
    EXPECT_EQ(p.match.life_state, 0) << "the death waits for the invulnerability to end";
    EXPECT_EQ(p.hp, 0);
    p.grounded = 0;
    EXPECT_EQ(p.check_death(), 0) << "a large machine becomes a wreck at once";
    EXPECT_EQ(p.match.life_state, 1);
}

TEST(Damage, DeathOnTheFloorAndInTheAir) {
    const struct {
        uint8_t grounded;
        uint8_t character;
        int32_t motion;
        int32_t result;
        uint8_t life_state;
        int32_t down_state;
    } cases[] = {
        {1, 0, M_FORWARD, M_DEAD_FRONT, 1, 0},
        {1, 0, M_FACE_UP, M_FACE_UP, 1, 0},     // already lying: it stays so
        {0, 0, M_JUMP, M_DROP, 0, 1},           // it falls first; the landing counts the death
        {0, 14, M_FLOAT, 0, 1, 0},
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.grounded = c.grounded;
        p.character = c.character;
        p.match.motion = c.motion;
        p.hp = -20;
        p.age = 77;
        p.velocity = {1.0f, 2.0f, 3.0f};
        p.pose.chest_pitch = 12.0f;
        EXPECT_EQ(p.check_death(), c.result);
        EXPECT_EQ(p.hp, 0);
        EXPECT_EQ(p.match.life_state, c.life_state);
        EXPECT_EQ(p.attack.down_state, c.down_state);
        EXPECT_EQ(p.match.death_count, c.life_state);
        if (c.life_state) {
            EXPECT_EQ(p.age, 0u);
        }
        EXPECT_EQ(p.pose.chest_pitch, 0.0f);
    }
    _PLAYERDATA alive;
    make_standing(alive);
    EXPECT_EQ(alive.check_death(), 0);
    EXPECT_EQ(alive.match.life_state, 0);
}

TEST(Damage, AFatalLightHitKillsAtOnce) {
    _PLAYERDATA p;
    make_standing(p);
    p.hp = 30;
    receive(p, {.damage = 40, .blow = 10});
    EXPECT_EQ(p.react_to_hit(), M_DEAD_FRONT);
    EXPECT_EQ(p.match.life_state, 1);
    EXPECT_EQ(p.match.hp_gauge, 0);
}

TEST(Damage, RepairsAndHeals) {
    _PLAYERDATA p;
    make_standing(p);
    p.hp = 950;
    p.attack.main_weapon = {0, 0, 10, 60, 10, 1, 1, 1, 0};
    receive(p, {.flags = HIT_CLASS_HEAL});
    EXPECT_EQ(p.react_to_hit(), 0);
    EXPECT_EQ(p.hp, 1000) << "capped at the maximum";
    EXPECT_EQ(p.match.hp_gauge, 255);
    EXPECT_EQ(p.match.hit_flash, 98);
    EXPECT_EQ(p.voice.queued_voice, VOICE_KEY_CHARAVOICE7);
    EXPECT_EQ(p.attack.main_weapon.energy, 40);   // 10 + 60 / 2
    EXPECT_EQ(p.attack.main_weapon.shots, 4);

    // Ignored while knocked down or wrecked.
    for (int which = 0; which < 2; ++which) {
        _PLAYERDATA q;
        make_standing(q);
        q.hp = 500;
        if (which == 0) q.attack.down_state = 1;
        else q.match.life_state = 1;
        receive(q, {.flags = HIT_CLASS_HEAL});
        EXPECT_EQ(q.react_to_hit(), 0);
        EXPECT_EQ(q.hp, 500);
        EXPECT_EQ(q.match.hit_flash, 0);
    }

    // The full-repair volume repairs machine 4 only.
    _PLAYERDATA four;
    make_standing(four);
    four.character = 4;
    four.hp = 10;
    receive(four, {.flags = HIT_CLASS_FULL_REPAIR});
    four.react_to_hit();
    EXPECT_EQ(four.hp, 1000);
}

TEST(Damage, ItemsTakeOnlyTheCodesOfItemKinds) {
    const struct {
        int32_t code;
        int32_t status_bits, status_time, voice, hp;
    } cases[] = {
        {0x00, 0, 0, VOICE_KEY_CHARAVOICE7, 1000},
        {0x10, 0x10, 600, VOICE_KEY_CHARAVOICE8, 400},
        {0x30, 0x30, 1200, VOICE_KEY_CHARAVOICE8, 400},
        {0x50, 0x50, 600, VOICE_KEY_CHARAVOICE8, 400},
        {0x35, 0, 0, 0, 400},      // no item kind carries this code: nothing changes
        {0x80, 0, 0, 0, 400},
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.hp = 400;
        receive(p, {.flags = HIT_CLASS_ITEM, .attacker = c.code});
        EXPECT_EQ(p.react_to_hit(), 0) << c.code;
        EXPECT_EQ(p.match.status_bits, c.status_bits) << c.code;
        EXPECT_EQ(p.match.status_time, c.status_time);
        EXPECT_EQ(p.match.status_timer, c.status_time);
        EXPECT_EQ(p.voice.queued_voice, c.voice);
        EXPECT_EQ(p.hp, c.hp);
        EXPECT_TRUE(requests_of(p).empty());
    }
}

TEST(Damage, SlowingLastsWhileItsHitsArrive) {
    _PLAYERDATA p;
    make_standing(p);
    receive(p, {.flags = HIT_CLASS_SLOW_ZONE, .team = 1});
    p.react_to_hit();
    EXPECT_EQ(p.match.status_bits, STATUS_SLOWED);
    receive(p, {.flags = 0});
    p.react_to_hit();
    EXPECT_EQ(p.match.status_bits, 0);
    receive(p, {.flags = HIT_CLASS_SLOW_ZONE, .team = 0});
    p.react_to_hit();
    EXPECT_EQ(p.match.status_bits, 0) << "a team mate's field does not slow";
}

TEST(Damage, PushesShoveWithoutDamage) {
    _PLAYERDATA p;
    make_standing(p);
    p.hit.hit_by = HIT_CLASS_PUSH;
    p.hit.hit_direction = {3.0f, 0.0f, 4.0f};     // horizontal length 5
    p.hit.force = 2.0f;
    p.hit.push_origin = {0.0f, 55.0f, -40.0f};   // 40 behind the eye
    p.hit.push_radius = 20.0f;
    p.hit.received_damage = 500;
    EXPECT_EQ(p.react_to_hit(), M_STOP);
    // Standing, the line to the pusher (0, 0, -1) opposes (0.6, 0, 0.8): the push's direction is taken.
    EXPECT_NEAR(p.direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(p.direction.z, 0.8f, 1e-6f);
    EXPECT_NEAR(p.speed, 10.0f / 3.0f, 1e-5f);   // (0 + 5) x 2 / (1 + 2)
    EXPECT_EQ(p.match.stiffness, 4);             // trunc(0.8 x 3.33) x 2
    EXPECT_EQ(p.position.z, 25.0f) << "within 20 + 25 of the pusher: moved one body radius away";
    EXPECT_EQ(p.hp, 1000);

    // A weight of 0 (never left by the status files) and no force divide nothing.
    _PLAYERDATA q;
    make_standing(q);
    q.voice.hit_weight = 0.0f;
    q.hit.hit_by = HIT_CLASS_PUSH;
    q.hit.hit_direction = {3.0f, 0.0f, 4.0f};
    q.hit.push_origin = {0.0f, 55.0f, -400.0f};
    EXPECT_EQ(q.react_to_hit(), 0);
    EXPECT_EQ(q.speed, 0.0f);
    EXPECT_EQ(q.velocity, Vec3{});
}

TEST(Damage, PushNeverPassesTheSpeedCap) {
    // The pusher's velocity is the push's direction: a falling or jumping pusher brings a
    // large vertical part over a small horizontal one. Whatever it brings, the machine
    // leaves at 5 at most, along a direction of unit length or less.
    const struct {
        const char* name;
        Vec3 pushed_along;   // the pushed machine's own direction (speed 3 unless standing)
        bool standing;
        Vec3 pusher;         // the hit direction: the pusher's velocity
        float force;
    } cases[] = {
        {"falling pusher, head on", {0.0f, 0.0f, 1.0f}, false, {0.0f, -11.5f, -0.01f}, 50.0f},
        {"falling pusher, slanting", {0.6f, 0.0f, 0.8f}, false, {-0.003f, -11.5f, -0.004f}, 50.0f},
        {"jumping pusher", {0.0f, 0.0f, 1.0f}, false, {0.02f, 9.0f, -0.05f}, 50.0f},
        {"pushed machine falls too", {0.0f, -0.6f, 0.8f}, false, {0.0f, -20.0f, -0.001f}, 50.0f},
        {"standing machine, falling pusher", {}, true, {0.0f, -11.5f, -1e-4f}, 50.0f},
        {"pusher at a run", {0.0f, 0.0f, 1.0f}, false, {0.0f, 0.0f, -40.0f}, 50.0f},
        {"pusher straight down", {0.0f, 0.0f, 1.0f}, false, {0.0f, -11.5f, 0.0f}, 50.0f},
        {"light push", {0.0f, 0.0f, 1.0f}, false, {0.0f, -11.5f, -0.5f}, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _PLAYERDATA p;
        make_standing(p);
        p.direction = c.pushed_along;
        p.speed = c.standing ? 0.0f : 3.0f;
        p.velocity = p.direction * p.speed;
        p.hit.hit_by = HIT_CLASS_PUSH;
        p.hit.hit_direction = c.pusher;
        p.hit.force = c.force;
        p.hit.push_origin = {0.0f, 55.0f, 40.0f};   // ahead of the eye, beyond its reach
        p.hit.push_radius = 1.0f;
        p.react_to_hit();
        EXPECT_LE(vec3_length(p.velocity), 5.0f + 1e-5f);
        EXPECT_LE(p.speed, 5.0f);
        EXPECT_LE(vec3_length(p.direction), 1.0f + 1e-5f);
        EXPECT_GE(p.match.stiffness, 0);
        EXPECT_LE(p.match.stiffness, 8) << "trunc(0.8 x 5) x 2 at most";
    }

    // A horizontal pusher keeps the reflection it always had: moving along +z into a
    // push along -z, the machine turns back along -z.
    _PLAYERDATA p;
    make_standing(p);
    p.direction = {0.0f, 0.0f, 1.0f};
    p.speed = 3.0f;
    p.hit.hit_by = HIT_CLASS_PUSH;
    p.hit.hit_direction = {0.0f, 0.0f, -4.0f};
    p.hit.force = 2.0f;
    p.hit.push_origin = {0.0f, 55.0f, 400.0f};
    p.react_to_hit();
    EXPECT_EQ(p.direction, (Vec3{0.0f, 0.0f, -1.0f}));
    EXPECT_NEAR(p.speed, 14.0f / 3.0f, 1e-5f);   // (3 + 4) x 2 / (1 + 2)
}

TEST(Damage, GaugeWithoutAMaximumIsZero) {
    _PLAYERDATA p;
    make_standing(p);
    p.max_hp = 0;
    receive(p, {.damage = 10});
    EXPECT_EQ(p.take_damage(p.hit), 1);
    EXPECT_EQ(p.match.hp_gauge, 0);
}

TEST(Damage, AttackerMemory) {
    _PLAYERDATA p;
    make_standing(p);
    p.note_attacker(3);
    EXPECT_EQ(p.match.last_attacker, 3);
    EXPECT_EQ(p.match.last_attacker_timer, 600);
    for (int i = 0; i < 100; ++i) p.tick_timers();
    p.note_attacker(5);   // a new attacker while the old one is remembered
    EXPECT_EQ(p.match.last_attacker, 5);
    EXPECT_EQ(p.match.prev_attacker, 3);
    EXPECT_EQ(p.match.prev_attacker_timer, 500);
    p.note_attacker(5);
    EXPECT_EQ(p.match.prev_attacker, 3) << "the same attacker again only renews the timer";
    for (int i = 0; i < 500; ++i) p.tick_timers();
    EXPECT_EQ(p.match.prev_attacker, NO_PLAYER);
    EXPECT_EQ(p.match.last_attacker_timer, 100);

    p.match.hit_combo = 4;
    p.match.hit_combo_timer = 2;
    p.tick_timers();
    EXPECT_EQ(p.match.hit_combo, 4);
    p.tick_timers();
    EXPECT_EQ(p.match.hit_combo, 0);
}

TEST(Boost, RegenerationOvershootsForOneFrame) {
    _PLAYERDATA p;
    p.match.boost_max = 1000;
    p.match.boost_energy = 990;
    p.match.boost_pause = 2;
    p.regen_boost();
    p.regen_boost();
    EXPECT_EQ(p.match.boost_energy, 990) << "paused";
    p.regen_boost();
    EXPECT_EQ(p.match.boost_energy, 1023);   // + 1000 / 30
    p.regen_boost();
    EXPECT_EQ(p.match.boost_energy, 1000);
}

TEST(Boost, SpendingAndFreeBoost) {
    const struct {
        int32_t energy, cost, status_bits, flags;
        bool ok;
        int32_t left, pause;
    } cases[] = {
        {100, 30, 0, 0, true, 70, 20},
        {20, 30, 0, 0, false, 0, 0},
        {20, 30, ITEM_FREE_BOOST, 0, true, 20, 0},
        {20, 30, 0, PLAYER_FLAG_FREE_BOOST, true, 20, 0},
        {30, 30, 0, 0, true, 0, 20},
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        p.match.boost_energy = c.energy;
        p.match.status_bits = c.status_bits;
        p.match.player_flags = c.flags;
        EXPECT_EQ(p.use_boost(c.cost), c.ok);
        EXPECT_EQ(p.match.boost_energy, c.left);
        EXPECT_EQ(p.match.boost_pause, c.pause);
    }
}

TEST(Weapons, EnergyRecord) {
    _WEAPONDATA w{0, 0, 25, 60, 10, 1, 2, 1, 0};
    w.refill_half();
    EXPECT_EQ(w.energy, 55);
    EXPECT_EQ(w.shots, 5);
    w.refill_half();
    EXPECT_EQ(w.energy, 60);
    EXPECT_EQ(w.consume(), 5);
    EXPECT_EQ(w.reload_wait, 60);
    w.energy = 15;
    w.shots = w.shots_of_energy();
    EXPECT_EQ(w.usable(), 0) << "one shot left, two needed";
    EXPECT_EQ(w.consume(), 0);
    EXPECT_EQ(w.consume(), 0);
    EXPECT_EQ(w.energy, 0) << "never below 0";
    w.flg = 0;
    EXPECT_EQ(w.usable(), 1) << "a close-range weapon is always usable";
    _WEAPONDATA free_weapon{};
    free_weapon.refill();
    EXPECT_EQ(free_weapon.shots, 1) << "no use: one shot";
}

} // namespace
