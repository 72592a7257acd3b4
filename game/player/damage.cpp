// What a machine makes of the hit its body volume received in the last collision
// pass: repairs and items, slowing, pushes, sparks, damage with its multipliers and
// guards, staggers, knock-downs and the death test; and the memory of who hit it.
#include "game/player/damage.h"

#include "data/math/angles.h"
#include "game/core/random_source.h"
#include "game/player/map_collision.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"
#include "game/player/player_motion.h"
#include "game/player/player_status.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using player_local::queue_request;
using player_local::Request_fields;
using player_local::trunc_to_int;

constexpr int32_t LARGE_CHARACTER = 13;
constexpr int32_t REPAIR_CHARACTER = 4;          // the machine a full-repair volume repairs
constexpr int32_t ATTACKER_MEMORY = 600;
constexpr int32_t HIT_FLASH = 34, HEAL_FLASH = 98;
constexpr int32_t GAUGE_HOLD = 120;
constexpr int32_t FLINCH = 60;
constexpr int32_t GUARD_INVULNERABLE = 60;
constexpr int32_t KNOCKDOWN_BLOW = 100;
constexpr int32_t STAGGER_BLOW = 30;
constexpr uint32_t NO_HIT_CHARACTER = 0x40;      // attack flag: pushes do not stop the machine
constexpr uint32_t CAMERA_STOP = 0x20;           // attack flag: the view holds still
constexpr float PUSH_SPEED_CAP = 5.0f;
constexpr float FRONTAL_GUARD_COSINE = 0.7f;

// Spark and guard effect kinds and their sounds.
constexpr int32_t SPARK_KIND = 111, GUARD_SPARK_KIND = 124;
constexpr uint8_t GUARD_SPARK_SOUND = 78;

int32_t saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// d x factor in single precision, truncated toward zero.
int32_t scaled(int32_t d, float factor) { return trunc_to_int(static_cast<float>(d) * factor); }

// A horizontal unit vector of a random yaw.
Vec3 random_horizontal() {
    const auto yaw = static_cast<float>(random_below(360) - 180);
    return rotate_y_deg(yaw, {0.0f, 0.0f, 1.0f});
}

bool blow_knocks_down(int32_t blow) { return blow >= KNOCKDOWN_BLOW; }

void refill_all(_PLAYERDATA& p, void (_WEAPONDATA::*fill)()) {
    (p.attack.main_weapon.*fill)();
    (p.attack.sub_weapon.*fill)();
    (p.attack.close_weapon.*fill)();
}

} // namespace

bool item_code_known(int32_t code) {
    return code == ITEM_FULL_REPAIR || code == ITEM_INVULNERABLE || code == ITEM_FREE_BOOST || code == ITEM_POWER ||
           code == ITEM_SPEED || code == ITEM_ALL;
}

// ---- attacker memory -------------------------------------------------------------------

void _PLAYERDATA::note_attacker(int32_t attacker_id) {
    const uint8_t old = match.last_attacker;
    const int32_t old_timer = match.last_attacker_timer;
    match.last_attacker = static_cast<uint8_t>(attacker_id);
    match.last_attacker_timer = ATTACKER_MEMORY;
    if (match.last_attacker != old && old_timer > 0) {
        match.prev_attacker = old;
        match.prev_attacker_timer = old_timer;
    }
}

void _PLAYERDATA::tick_timers() {
    if (match.prev_attacker_timer > 0) --match.prev_attacker_timer;
    if (match.prev_attacker_timer == 0) match.prev_attacker = NO_PLAYER;
    if (match.last_attacker_timer > 0) --match.last_attacker_timer;
    if (match.hit_combo_timer != 0) --match.hit_combo_timer;
    if (match.hit_combo_timer == 0) match.hit_combo = 0;
    if (match.kill_combo_timer != 0) --match.kill_combo_timer;
    if (match.kill_combo_timer == 0) match.kill_combo = 0;
}

void _PLAYERDATA::clear_lock() {
    target_list_clear(targets);
    lock.lock_state = 0;
    lock.lock_target = NO_PLAYER;
    lock.has_candidate = 0;
    lock.candidate = NO_PLAYER;
}

// ---- damage ------------------------------------------------------------------------------

int _PLAYERDATA::take_damage(const _HITDATA& received) {
    const bool team_mate = received.attacker_id != id && received.attacker_team == match.team &&
                           !(match.player_flags & PLAYER_FLAG_FRIENDLY_FIRE);
    if (attack.down_state != 0 || match.invulnerable != 0 || team_mate) return 0;
    int result = 1;
    int32_t d = received.received_damage;

    // Staggering machines take less; attacking or airborne ones more; then the armour flags.
    if (match.motion >= M_DAMAGE_BACK && match.motion <= M_DAMAGE_FRONT)
        d = scaled(d, 0.8f);
    else if (match.motion >= M_ATTACK1 || grounded == 0)
        d = scaled(d, 1.2f);
    if (match.player_flags & PLAYER_FLAG_ARMOUR_LIGHT) d = scaled(d, 0.75f);
    if (match.player_flags & PLAYER_FLAG_ARMOUR_MILD) d = scaled(d, 0.9f);

    // The frontal guard takes what comes from ahead into its points.
    if (match.guard_state == 4 || match.guard_state == 5) {
        const int32_t f = received.hit_by;
        if (f & HIT_CLASS_GUARD_BREAK) {
            match.guard_state = 0;
        } else {
            float distance = 0.0f;
            Vec3 unit;
            const bool area = (f & HIT_CLASS_AREA) && f != (HIT_CLASS_AREA | HIT_CLASS_SHOT);
            const float c = area ? direction_cosine(received.hit_point, match.eye, match.view_dir, distance, unit)
                                 : direction_cosine({}, received.hit_direction, match.view_dir, distance, unit);
            if (c > FRONTAL_GUARD_COSINE) {
                if (match.guard_points > d) {
                    match.guard_points -= d;
                    match.blow_total = 0;
                    match.flinch_timer = 0;
                    result = 2;
                } else {
                    match.guard_state = 0;
                }
                d = 0;
                match.invulnerable = GUARD_INVULNERABLE;
                note_attacker(received.attacker_id);
            }
        }
    }

    if ((match.status_bits & ITEM_STATUS_MASK) == ITEM_INVULNERABLE) {
        d = 0;
        match.blow_total = 0;
        match.flinch_timer = 0;
        result = 2;
    } else if (match.guard_state == 1) {
        // The hard guard takes 70 percent.
        hp = saturate(int64_t{hp} + (-7 * int64_t{d}) / 10);
        match.invulnerable = GUARD_INVULNERABLE;
        match.blow_total = 0;
        match.flinch_timer = 0;
    } else if (d > 0) {
        hp = saturate(int64_t{hp} - d);
        ++match.hits_taken;
        match.blow_total = saturate(int64_t{match.blow_total} + received.received_blow);
        match.flinch_timer = FLINCH;
    }

    match.damage_readout = static_cast<int16_t>(2 * int64_t{d} / 10 * 10);
    if (received.hit_by & HIT_CLASS_LONG_STIFFNESS) match.blow_total = STAGGER_BLOW;
    note_attacker(received.attacker_id);
    match.hit_flash = HIT_FLASH;
    if (match.guard_state == 2) match.guard_state = 0;
    if (hp < 0) {
        hp = 0;
        match.status_bits = 0;
    }
    match.hp_gauge_hold = GAUGE_HOLD;
    match.hp_gauge = hp_gauge_of(hp, max_hp);
    return result;
}

// ---- death and knock-down ------------------------------------------------------------------

int32_t _PLAYERDATA::check_death() {
    if (hp > 0) return 0;
    hp = 0;
    match.hit_flash = 0;
    match.air_flag = 0;
    match.guard_state = 0;
    clear_lock();
    pose.chest_pitch = 0.0f;
    pose.waist_pitch = 0.0f;
    if (grounded) {
        if (match.life_state == 0) {
            match.display_state = 3;
            ++match.death_count;
            match.life_state = 1;
            age = 0;   // the frames-in-state counter: the wreck begins
        }
        if (match.motion == M_FACE_UP || match.motion == M_FACE_DOWN) return match.motion;
        velocity = {};
        return M_DEAD_FRONT;
    }
    if (character < LARGE_CHARACTER) {
        // It falls first; the knock-down physics test again when it lands.
        attack.down_state = 1;
        match.display_state = 1;
        return M_DROP;
    }
    ++match.death_count;
    match.life_state = 1;
    age = 0;
    match.display_state = 3;
    return 0;
}

int32_t _PLAYERDATA::start_knockdown(float knock_yaw) {
    clear_lock();
    cancel_attack();
    attack.attack_flg2 = 0;   // dropped even when no attack ran (a stagger's view hold)

    pose.chest_pitch = 0.0f;
    pose.waist_pitch = 0.0f;
    grounded = 0;
    match.air_flag = 0;
    match.blow_total = 0;
    match.flinch_timer = 0;
    set_display_state(1);   // also ends a guard_state of 3

    const float a = player_local::fold_180_once(knock_yaw - yaw);
    if (std::fabs(a) <= 90.0f) {
        // Knocked from behind: it lands face down.
        pose.body_yaw = knock_yaw;
        attack.down_state = 2;
    } else {
        pose.body_yaw = player_local::fold_180(knock_yaw - 180.0f);
        attack.down_state = 1;
    }
    match.stiffness = 0;
    return M_DROP;
}

// ---- the reaction of one frame -------------------------------------------------------------

int32_t _PLAYERDATA::react_to_hit(const Floor_grid* grid) {
    if (match.life_state != 0 || attack.down_state != 0) return 0;
    int32_t f = hit.hit_by;

    // Repairs: the full-repair volume for its machine, and the heal.
    bool repaired = false;
    if ((f & HIT_CLASS_FULL_REPAIR) && character == REPAIR_CHARACTER) {
        hp = max_hp;
        repaired = true;
    }
    if ((f & HIT_CLASS_HEAL) || repaired) {
        if (hp > 0) {
            hp = saturate(int64_t{hp} + 100);
            if (hp > max_hp) hp = max_hp;
            match.hp_gauge = match.hp_gauge_trail = hp_gauge_of(hp, max_hp);
            voice.queued_voice = VOICE_KEY_CHARAVOICE7;
            voice.queued_voice_timer = 60;
            refill_all(*this, &_WEAPONDATA::refill_half);
        }
        match.hit_flash = HEAL_FLASH;
        return 0;
    }

    // Item pick-up: the code travels in the attacker id. Only the codes of the item
    // kinds that exist take effect; any other value changes nothing.
    if (f & HIT_CLASS_ITEM) {
        const int32_t code = hit.attacker_id & 0xFF;
        if (item_code_known(code)) {
            voice.queued_voice_timer = 60;
            if (code == ITEM_FULL_REPAIR) {
                hp = max_hp;
                match.hp_gauge = match.hp_gauge_trail = 255;
                voice.queued_voice = VOICE_KEY_CHARAVOICE7;
                refill_all(*this, &_WEAPONDATA::refill);
            } else {
                match.status_bits = code;
                voice.queued_voice = VOICE_KEY_CHARAVOICE8;
                const int32_t time = code == ITEM_INVULNERABLE || code == ITEM_ALL ? 600 : 1200;
                match.status_time = match.status_timer = time;
                if (code == ITEM_ALL) refill_all(*this, &_WEAPONDATA::refill);
            }
        }
        f &= ~HIT_CLASS_ITEM;
    }

    // Slowing lasts while slowing hits keep arriving.
    if (f & HIT_CLASS_SLOW_ZONE) {
        if (!(match.status_bits & STATUS_SLOWED) &&
            (hit.attacker_team != match.team || (match.player_flags & PLAYER_FLAG_FRIENDLY_FIRE)))
            match.status_bits |= STATUS_SLOWED;
        f &= 0xFFF;
    } else {
        match.status_bits &= ~STATUS_SLOWED;
    }

    // A push: the machine is turned and shoved aside; it never takes damage from it.
    if ((f & HIT_CLASS_PUSH) && character < LARGE_CHARACTER && attack.attack_phase == 0) {
        const Vec3 h = hit.hit_direction;
        const float l = std::sqrt(h.x * h.x + h.z * h.z);
        const Vec3 v = hit.push_origin - match.eye;
        const float d = vec3_length(v);
        if (l != 0.0f) {
            // The push acts across the floor: u is the horizontal unit vector of the hit
            // direction. A pusher that falls or jumps carries a large vertical part that
            // must not enter u, or the reflected direction would grow far past unit
            // length and carry the machine far past the speed cap.
            const Vec3 u = {h.x / l, 0.0f, h.z / l};
            if (speed != 0.0f) {
                if (vec3_dot(direction, u) < 0.0f) direction = reflect_vector(direction, u);
            } else if (d != 0.0f && vec3_dot({v.x / d, v.y / d, v.z / d}, u) < 0.0f) {
                direction = u;
            }
        } else if (d != 0.0f) {
            direction = {-v.x / d, -v.y / d, -v.z / d};
        } else {
            direction = random_horizontal();
        }
        if (f == HIT_CLASS_PUSH) {
            const float weights = voice.hit_weight + hit.force;
            float s = weights > 0.0f ? (speed + l) * hit.force / weights : 0.0f;
            if (!(s <= PUSH_SPEED_CAP)) s = std::isnan(s) ? 0.0f : PUSH_SPEED_CAP;
            speed = s;
            if (direction.y > 0.3f) {
                direction.y = 0.3f;
                direction = vec3_normalize(direction);
            }
            velocity = direction * speed;
        }
        if (d < hit.push_radius + voice.hit_range) {
            Vec3 away = {match.eye.x - hit.push_origin.x, 0.0f, match.eye.z - hit.push_origin.z};
            const float away_length = vec3_length(away);
            away = away_length > 0.0f ? away * (1.0f / away_length) : random_horizontal();
            // Shoved as a move of its own from where it stands, held by the walls like
            // any other: a machine pinned against a wall or fence stays in front of it.
            if (grid)
                shove_against_map(*this, *grid, away * voice.hit_range);
            else
                position += away * voice.hit_range;
        }
        if (match.guard_state == 1) return 0;
        if (match.guard_state == 2) match.guard_state = 0;
        if ((attack.attack != 0 && (attack.attack_flg2 & NO_HIT_CHARACTER)) || match.invulnerable != 0) return 0;
        match.stiffness = player_local::stiffness_frames(status.stop_wait, speed, 2);
        return match.stiffness > 0 ? M_STOP : 0;
    }
    if (f == 0) return 0;

    // A team mate's hit without friendly fire is not taken (take_damage ignores it):
    // it makes no spark either.
    if (hit.attacker_id != id && hit.attacker_team == match.team &&
        !(match.player_flags & PLAYER_FLAG_FRIENDLY_FIRE))
        return 0;

    if (match.invulnerable == 0) {
        uint8_t sound = 0;
        float size = 1.0f;
        if (f & HIT_CLASS_AREA) {
            sound = 47;
        } else if (f & HIT_CLASS_SPARK_A) {
            sound = 76;
        } else if (f & HIT_CLASS_SPARK_B) {
            sound = 75;
        } else if (f & HIT_CLASS_SPARK_C) {
            sound = 99;
            size = 1.5f;
        }
        if (sound) {
            const Vec3 to_hit = vec3_normalize(hit.hit_point - match.eye);
            float y = 0.0f, p = 0.0f;
            direction_to_angles(to_hit, y, p);
            queue_request(*this, Request_fields(SPARK_KIND, hit.source_position)
                                     .velocity(to_hit)
                                     .angles(p, y)
                                     .size(size)
                                     .sound(sound));
        }
    }

    const int r = take_damage(hit);
    if (r == 0) return 0;

    Vec3 knock = vec3_normalize(hit.hit_direction);
    if (knock == Vec3{}) knock = vec3_normalize(match.eye - hit.hit_point);
    direction = knock;
    float knock_yaw = 0.0f, knock_pitch = 0.0f;
    direction_to_angles(knock, knock_yaw, knock_pitch);
    match.hit_yaw = knock_yaw - 180.0f;

    if (r == 2) {
        queue_request(*this, Request_fields(GUARD_SPARK_KIND, hit.source_position)
                                 .velocity(knock)
                                 .angles(knock_pitch, knock_yaw)
                                 .sound(GUARD_SPARK_SOUND));
        return 0;
    }

    const float weight = voice.hit_weight;
    if (!blow_knocks_down(match.blow_total) && !blow_knocks_down(hit.received_blow)) {
        const int32_t m = check_death();
        if (m != 0) return m;
        if (hit.received_blow < STAGGER_BLOW || match.guard_state == 1) return 0;
        // A stagger: pushed along the knock yaw, stiff for a while.
        if (!voice.manual_lock) clear_lock();
        if (match.guard_state == 3) match.guard_state = 0;
        direction = rotate_y_deg(knock_yaw, {0.0f, 0.0f, 1.0f});
        speed = character < LARGE_CHARACTER && weight > 0.0f ? hit.force / weight : 0.0f;
        velocity = direction * speed;
        match.invulnerable = 20;
        match.stiffness = (f & HIT_CLASS_LONG_STIFFNESS) ? 120 : 30;
        const float a = player_local::fold_180(knock_yaw - yaw);
        // The view holds still through the stagger's stiffness; cancelling an attack that
        // was running clears that hold again (its flags go with it).
        attack.attack_flg2 = CAMERA_STOP;
        cancel_attack();
        return std::fabs(a) <= 90.0f ? M_DAMAGE_BACK : M_DAMAGE_FRONT;
    }

    // A knock-down.
    if (character >= LARGE_CHARACTER) {
        match.invulnerable = 120;   // its death test waits for the end of this
        return 0;
    }
    clear_lock();
    if (((f & HIT_CLASS_AREA) || (f & (HIT_CLASS_SPARK_A | HIT_CLASS_SPARK_B | HIT_CLASS_SPARK_C))) &&
        f != (HIT_CLASS_AREA | HIT_CLASS_SHOT))
        blast_knocked = 1;
    float throw_pitch = knock_pitch - 30.0f;
    const float steepest = grounded ? -75.0f : -45.0f;
    if (throw_pitch > steepest) throw_pitch = steepest;
    if (match.guard_state >= 3 && match.guard_state <= 5) match.guard_state = 0;
    direction = rotate_xy_deg(throw_pitch, knock_yaw, {0.0f, 0.0f, 1.0f});
    speed = weight > 0.0f ? hit.force / weight * 0.85f : 0.0f;
    velocity = direction * speed;
    return start_knockdown(knock_yaw);
}
