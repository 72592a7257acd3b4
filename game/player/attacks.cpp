// A machine's attacks: starting one of its eight attack records, advancing it frame by
// frame through its follow-up window, charge and firing phase, and turning each volley
// into shot requests in the machine's own queue.
#include "game/player/attacks.h"

#include "data/math/angles.h"
#include "game/core/random_source.h"
#include "game/player/damage.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"
#include "game/player/player_motion.h"
#include "game/records/input_record.h"

#include <algorithm>

namespace {

using player_local::queue_request;
using player_local::Request_fields;
using player_local::trunc_to_int;

constexpr int32_t SHOT_KIND_HELD = 3;        // a kind that fires on every volley of its phase
constexpr int32_t SE_ONCE_OFFSET = 100;      // shot_se above this plays once as shot_se - 100

// One volley of a firing: the bones it leaves from and how its angles are made.
struct Volley {
    const char* origin;       // bone the shots leave from
    const char* attach;       // close attacks: the bone the shots ride on (null: none)
    bool mirrored;            // yaw angles and steps turned the other way
    bool first;               // counts the volley and carries the attack's sound
    bool adjusted;            // back/forward factors, counted steps and bone riding apply
    bool own_random_flag;     // the random spread flag read from the attack's own record
    bool effect_sound;        // its effect request carries shot_se
};

// Back (x 1.5) or forward (x 0.75) held on the pad, 1 otherwise.
float pad_factor(const _INPUTDATA& input) {
    if (input.direction & INPUT_DIR_DOWN) return 1.5f;
    if (input.direction & INPUT_DIR_UP) return 0.75f;
    return 1.0f;
}

} // namespace

int32_t attack_number_motion(int32_t n) { return n >= 1 && n <= 7 ? 0x100 * (n + 1) : 0x100; }

int32_t _PLAYERDATA::attack_motion() const {
    return attack.attack >= 1 && attack.attack <= ATTACK_RECORDS ? 0x100 * attack.attack : 0;
}

void _PLAYERDATA::cancel_attack() {
    if (attack.attack == 0) return;
    attack.attack_phase = 0;
    attack.attack = 0;
    attack.attack_flg2 = 0;
    attack.attack_frame = 0;
    attack.active_weapon_role = 0;
    attack.active_weapon = nullptr;
    active_attack.fire_count = 0;
}

int32_t _PLAYERDATA::start_attack(int32_t n, _WEAPONDATA* weapon) {
    // The number indexes the eight records: anything else starts nothing.
    if (n < 1 || n > ATTACK_RECORDS) return 0;
    const _ATTACKDATA& asked = attacks[n - 1];
    if (match.boosting && (asked.flg2 & TM_DASHSTOP)) return 0;
    if ((asked.flg1 & TM_STATUSCHG) && match.guard_state != 0) return 0;

    int32_t number = n;
    action.follow_up = 0;
    attack.attack_phase = 0;
    if (match.guard_state == 2) {
        match.guard_state = 0;
        if (number == 3) number = 8;
    }
    attack.attack = number;
    active_attack = attacks[number - 1];
    attack.active_weapon = weapon;
    attack.attack_flg2 = active_attack.flg2;
    if ((active_attack.flg2 & TM_DASHATTACK) && lock.in_close != 0) set_display_state(2);
    attack.attack_frame = 0;
    return attack_motion();
}

int32_t _PLAYERDATA::step_attack(int32_t main_held, int32_t close_held, int32_t sub_held) {
    if (attack.attack == 0) return 0;
    const int32_t f = ++attack.attack_frame;
    bool held = false;
    switch (attack.active_weapon_role) {
    case WEAPON_ROLE_MAIN: held = main_held > 0; break;
    case WEAPON_ROLE_CLOSE: held = close_held > 0; break;
    default: held = (main_held > 0 && close_held > 0) || sub_held > 0; break;
    }
    _WEAPONDATA* weapon = attack.active_weapon;
    const _ATTACKDATA current = active_attack;

    // A follow-up that starts now replaces the attack; its own frames begin with the
    // next step. One that cannot start (refused, or no such attack) ends the attack,
    // so a charge let go never runs on for good.
    auto follow = [&](int32_t next) {
        if (start_attack(next, weapon) == 0) cancel_attack();
        return attack_motion();
    };

    if (current.shot_next != 0 && current.st_time <= f && f <= current.ed_time) {
        if ((current.flg1 & TM_RAPIDOK) && held && (!weapon || weapon->usable() > 0))
            action.follow_up = current.shot_next;
        if ((current.flg1 & TM_BOTOUT) && (f == current.ed_time || !held)) {
            action.follow_up = current.shot_next;
            return follow(current.shot_next);
        }
    }

    if (current.flg1 & TM_CHARGESHOT) {
        if (held) {
            if (weapon) weapon->reload_wait = WEAPON_RELOAD_WAIT;
        } else {
            int32_t charge = f > current.ed_time ? current.ed_time - current.st_time : f;
            if (charge < current.st_time) charge = 0;
            action.follow_up = current.shot_next;
            if (follow(current.shot_next) == 0) return 0;
            const auto c = static_cast<float>(charge);
            active_attack.shot_attack += c * current.shot_attack;
            active_attack.shot_blow += c * current.shot_blow;
            active_attack.shot_size += c * current.shot_size;
            // A charged record without a stop time adds nothing here (never a division by 0).
            if (current.stop_time != 0)
                active_attack.stop_time += static_cast<int32_t>(static_cast<uint32_t>(charge) /
                                                                static_cast<uint32_t>(current.stop_time));
            return attack_motion();
        }
    } else if (f == current.ed_time && action.follow_up != 0) {
        return follow(action.follow_up);
    } else if (f >= current.stop_time) {
        cancel_attack();
        return 0;
    }

    if (f >= current.shot_end) attack.attack_phase = 0;
    // The firing phase begins on the first frame from shot_start on; the frames count
    // from 1, so a record starting at 0 (or below) begins on frame 1.
    if (f == std::max<int32_t>(current.shot_start, 1)) {
        attack.attack_phase = 1;
        active_attack.fire_count = 1;
    }
    return attack_motion();
}

bool _PLAYERDATA::fire_attack(const _INPUTDATA& input) {
    _ATTACKDATA& a = active_attack;
    // A record without a volley interval never fires (and is never divided by).
    if (a.shot_time == 0) return false;
    if (attack.attack == 0 || attack.attack_phase != 1 || attack.attack_frame % a.shot_time != 0) return true;
    if (a.fire_count <= 0 && a.shot_kind != SHOT_KIND_HELD) return true;
    const bool free_use = (match.player_flags & PLAYER_FLAG_FREE_WEAPONS) ||
                          (match.status_bits & ITEM_STATUS_MASK) == ITEM_ALL;
    _WEAPONDATA* weapon = attack.active_weapon;

    if (a.flg1 & TM_STATUSCHG) {
        // A guard: the shot kind names the guard state, the damage its points.
        match.guard_points = match.guard_total = trunc_to_int(a.shot_attack);
        if (a.shot_kind != SHOT_KIND_HELD && !free_use && weapon) weapon->consume();
        match.guard_state = static_cast<uint8_t>(a.shot_kind);
        return true;
    }

    const _ATTACKDATA& own = attacks[attack.attack - 1];
    const float factor = pad_factor(input);
    const bool statics = (a.flg1 & TM_ANGLESTATIC) != 0;
    const int32_t shots = std::min(a.shot_fire, ATTACK_MAX_SHOTS_PER_VOLLEY);
    float damage_f = a.shot_attack * static_cast<float>(attack.handicap) * 0.01f;
    if ((match.status_bits & ITEM_STATUS_MASK) == ITEM_POWER) damage_f *= 1.5f;
    const int32_t damage = trunc_to_int(damage_f);
    const int32_t blow = trunc_to_int(a.shot_blow);
    const int32_t target = (a.flg1 & TM_LOCKON) && lock.has_candidate ? lock.candidate : id;

    auto fire = [&](const Volley& v) {
        const bool close = v.adjusted && (a.flg1 & TM_CLOSE);
        const bool factors = v.adjusted && (a.flg1 & TM_ANGLERANDOM2);
        const float sign = v.mirrored ? -1.0f : 1.0f;
        Vec3 origin;
        if (close)
            bone_pivot(v.origin, origin);   // the shot kind places itself on the bone
        else
            origin = bone_point(v.origin);
        if (v.first) a.fire_count = close ? 0 : a.fire_count + 1;

        float ax = a.shot_angleX, ay = sign * a.shot_angleY;
        if (factors) {
            ax *= factor;
            ay *= factor;
        }
        if (v.adjusted && (a.flg1 & TM_ANGLECOUNT)) {
            // The n-th volley of the phase turns n - 1 steps.
            const auto steps = static_cast<float>(a.fire_count - 2);
            ax += a.shot_dangleX * steps;
            ay += sign * a.shot_dangleY * steps;
        }
        float aim_yaw = 0.0f, aim_pitch = 0.0f;
        direction_to_angles(match.aim_point - origin, aim_yaw, aim_pitch);
        if (!statics) ax += aim_pitch;
        const float yaw_base = (a.flg1 & TM_LOCKSHOT) && !statics ? aim_yaw : pose.body_yaw;
        ay += yaw_base;

        if (a.shot_effect != 0) {
            queue_request(*this, Request_fields(a.shot_effect, origin)
                                     .owner(id, match.team)
                                     .angles(ax, ay)
                                     .sound(v.effect_sound ? a.shot_se : uint8_t{0}));
        } else if (v.first && a.shot_se >= 1) {
            // The attack's sound: on every volley, or once (id - 100) above 100.
            const bool once = a.shot_se > SE_ONCE_OFFSET;
            queue_request(*this, Request_fields(SOUND_CARRIER_KIND, origin)
                                     .owner(id, match.team)
                                     .sound(static_cast<uint8_t>(once ? a.shot_se - SE_ONCE_OFFSET : a.shot_se)));
            if (once) a.shot_se = 0;
        }

        const uint32_t random_flags = v.own_random_flag ? own.flg1 : a.flg1;
        const bool random = (random_flags & TM_ANGLERANDOM) != 0;
        const float step = factors && !(a.flg1 & TM_ANGLERANDOM) ? factor : 1.0f;
        const int32_t origin_index = bone_index(model, v.origin);
        const int32_t attach_index = close && v.attach ? bone_index(model, v.attach) : 0;
        for (int32_t i = 0; i < shots; ++i) {
            if (random) {
                // A deviation drawn below the spread and a roll around the aim; a spread
                // that is not above 0 draws nothing and fires straight.
                int32_t spread = trunc_to_int(a.shot_dangleX);
                if (factors) {
                    const int32_t extra = trunc_to_int(a.shot_dangleY);
                    if (input.direction & INPUT_DIR_DOWN)
                        spread += extra;
                    else if (input.direction & INPUT_DIR_UP)
                        spread -= extra;
                }
                Vec3 turned{0.0f, 0.0f, 1.0f};
                if (spread > 0) {
                    const auto r = static_cast<float>(random_below(spread));
                    const auto q = static_cast<float>(random_below(360) - 180);
                    turned = rotate_xz_deg(r, q, turned);
                }
                float turn_yaw = 0.0f, turn_pitch = 0.0f;
                direction_to_angles(turned, turn_yaw, turn_pitch);
                ax = a.shot_angleX + turn_pitch;
                ay = sign * a.shot_angleY + turn_yaw;
                if (!statics) ax += aim_pitch;
                ay += yaw_base;
            }
            Vec3 velocity_out = rotate_xy_deg(ax, ay, {0.0f, 0.0f, a.shot_speed});
            if ((a.flg1 & TM_CHARAVEL) && speed != 0.0f) velocity_out += velocity;
            if (close && v.attach) bone_pivot(v.attach, velocity_out);   // the bone the shot rides on

            if (!weapon || weapon->shots > 0) {
                queue_request(*this, Request_fields(a.shot_kind, origin)
                                         .owner(id, match.team)
                                         .velocity(velocity_out)
                                         .hit(damage, blow)
                                         .angles(ax, ay)
                                         .size(a.shot_size)
                                         .hit_scale(a.shot_weight)
                                         .target(target)
                                         .params(origin_index, attach_index));
                if (!free_use && !(a.flg1 & (TM_CHARGESHOT | TM_BOTOUT)) && weapon) weapon->consume();
            }
            ax += a.shot_dangleX * step;
            ay += sign * a.shot_dangleY * step;
        }
    };

    fire({a.bone1, a.bonev1, false, true, true, true, true});
    if (a.flg1 & (TM_ATTACK2POS | TM_ATTACK4POS)) fire({a.bone2, a.bonev2, true, false, true, true, false});
    if (a.flg1 & TM_ATTACK4POS) {
        fire({a.bonev1, nullptr, false, false, false, false, true});
        fire({a.bonev2, nullptr, true, false, false, false, false});
    }
    return true;
}
