#include "game/shots/shot_bullets.h"

#include "data/math/angles.h"
#include "game/core/random_source.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// What ends a shot besides the stage and its lifetime (the rule is kept per kind
// exactly as given: a touch by a body and a shot together, 3, does not end kind 01).
enum class Hit_rule : uint8_t {
    exact_1_8_17,     // hit-by flags exactly 1, 8 or 17
    any,              // any hit-by flag
};

enum class Homing : uint8_t {
    none,
    every_5th,        // kind 64: ages 15, 20, 25 (multiples of 5 above 10), then never again
    early,            // kind 60: every frame at ages 5 to 14
    slowing,          // kind 16: every frame, speed * 0.95 on each turn
    falling,          // kind 06: every frame once falling, horizontal only
};

enum class Draw_call : uint8_t { none, item, item3 };

// One draw item of a kind: flags, model index, roll of age * roll degrees about z;
// scale the shot's size, or fixed_scale when that is not 0.
struct Bullet_look {
    Draw_call call;
    uint32_t flags;
    int8_t model;
    float roll;
    float fixed_scale;
};

struct Bullet_params {
    uint8_t shape;
    float radius;
    bool radius_by_size;        // radius * the shot's size
    int32_t hit_class;
    float scale_factor;         // template scale = the shot's scale * this
    uint16_t lifetime;          // age above it ends the shot
    // Bursts (effects): on a map hit and on the other ends.
    int16_t map_burst, other_burst;
    uint8_t map_sound, other_sound;
    bool unit_burst_size;       // bursts of size 1.0 instead of the shot's
    bool burst_at_position;     // the other ends burst at the position, not at the hit point
    // Blasts (when blast is not 0, every end but the lifetime's is a blast).
    int16_t blast;
    uint8_t blast_sound;
    int8_t damage_tenths;       // damage * tenths / 10
    float raise;                // blast raised above the position
    bool lifetime_blasts;       // the lifetime's end blasts too
    Hit_rule hit_rule;
    float gravity, drag;
    bool move_before_trace;
    bool smoke;                 // a smoke effect every third frame
    bool follow_direction;      // angles follow the flight after the move
    Homing homing;
    float cos_cut, turn;
    bool flicker;               // kind 16's draw scale
    std::array<Bullet_look, 2> looks;
};

constexpr Bullet_look item(uint32_t flags, int8_t model, float roll = 0.0f, float fixed = 0.0f) {
    return {Draw_call::item, flags, model, roll, fixed};
}

constexpr Bullet_params plain(float radius, uint16_t lifetime, int16_t burst, int8_t model, float roll = 0.0f) {
    Bullet_params p{};
    p.shape = HIT_CAPSULE;
    p.radius = radius;
    p.radius_by_size = true;
    p.hit_class = HIT_CLASS_SHOT;
    p.scale_factor = 1.0f;
    p.lifetime = lifetime;
    p.map_burst = p.other_burst = burst;
    p.map_sound = 7;
    p.other_sound = 6;
    p.hit_rule = Hit_rule::exact_1_8_17;
    p.looks = {item(0x2002, model, roll), {}};
    return p;
}

constexpr Bullet_params blasting(float radius, int32_t hit_class, float scale_factor, uint16_t lifetime,
                                 int16_t blast, uint8_t sound, Bullet_look first, Bullet_look second = {}) {
    Bullet_params p{};
    p.shape = HIT_CAPSULE;
    p.radius = radius;
    p.hit_class = hit_class;
    p.scale_factor = scale_factor;
    p.lifetime = lifetime;
    p.blast = blast;
    p.blast_sound = sound;
    p.damage_tenths = 10;
    p.hit_rule = Hit_rule::any;
    p.looks = {first, second};
    return p;
}

template <class F>
constexpr Bullet_params with(Bullet_params p, F change) {
    change(p);
    return p;
}

const std::array<Bullet_params, BULLET_ROWS> BULLETS = [] {
    std::array<Bullet_params, BULLET_ROWS> t{};
    t[BULLET_01] = plain(4.0f, 120, 101, 0);
    t[BULLET_31] = plain(4.0f, 120, 121, 41);
    t[BULLET_05] = plain(12.0f, 30, 110, 3);
    t[BULLET_53] = plain(12.0f, 30, 119, 61);
    t[BULLET_64] = with(plain(10.0f, 40, 110, 66, 30.0f), [](Bullet_params& p) {
        p.homing = Homing::every_5th;
        p.cos_cut = -0.5f;
        p.turn = 15.0f;
        p.follow_direction = true;
    });
    t[BULLET_60] = with(plain(64.0f, 30, 119, 65, 20.0f), [](Bullet_params& p) {
        p.other_burst = 121;
        p.map_sound = 23;
        p.other_sound = 19;
        p.unit_burst_size = true;
        p.burst_at_position = true;
        p.homing = Homing::early;
        p.cos_cut = -0.5f;
        p.turn = 3.0f;
        p.follow_direction = true;
        p.looks[0].call = Draw_call::item3;
    });
    t[BULLET_16] = with(plain(75.0f, 20, 111, 28), [](Bullet_params& p) {
        p.shape = HIT_SPHERE;
        p.radius_by_size = false;
        p.homing = Homing::slowing;
        p.cos_cut = 0.0f;
        p.turn = 2.0f;
        p.flicker = true;
    });
    t[BULLET_40] = with(plain(300.0f, 20, 111, 51), [](Bullet_params& p) {
        p.shape = HIT_TRIANGLE;
        p.radius_by_size = false;
    });
    t[BULLET_11] = with(plain(30.0f, 120, 111, 24), [](Bullet_params& p) {
        p.map_sound = 18;
        p.other_sound = 19;
        p.looks[1] = item(0x2002, 23);
    });
    t[BULLET_03] = blasting(8.0f, 0, 1.0f, 80, 10, 10, item(0, 1));
    t[BULLET_03].gravity = 0.5f;
    t[BULLET_18] = with(blasting(8.0f, 0, 1.0f, 80, 4, 14, item(0, 1)), [](Bullet_params& p) {
        p.gravity = 0.5f;
        p.move_before_trace = true;
        p.lifetime_blasts = true;
    });
    t[BULLET_06] = with(blasting(20.0f, HIT_CLASS_SHOT, 0.75f, 120, 10, 46, item(0, 4, 15.0f), item(0x2002, 13)),
                        [](Bullet_params& p) {
                            p.gravity = 0.25f;
                            p.raise = 20.0f;
                            p.smoke = true;
                            p.homing = Homing::falling;
                            p.cos_cut = 0.0f;
                            p.turn = 2.0f;
                        });
    t[BULLET_15] = with(blasting(20.0f, HIT_CLASS_SHOT, 0.75f, 120, 4, 45, item(0, 4), item(0x2002, 13)),
                        [](Bullet_params& p) {
                            p.damage_tenths = 7;
                            p.drag = 0.99f;
                            p.smoke = true;
                        });
    t[BULLET_28] = blasting(10.0f, HIT_CLASS_SHOT, 1.0f, 30, 4, 65, item(0, 47));
    t[BULLET_28].smoke = true;
    t[BULLET_54] = blasting(10.0f, 0, 1.0f, 1800, 4, 45, item(0, 47, 0.0f, 3.0f));
    t[BULLET_54].shape = HIT_SPHERE;
    t[BULLET_54].gravity = 0.5f;
    return t;
}();

const Bullet_params& params_of(const Shot_kind_row& row) { return BULLETS[static_cast<size_t>(row.params)]; }

bool touched(const Bullet_params& p, int32_t hit_by) {
    if (p.hit_rule == Hit_rule::any) return hit_by != 0;
    return hit_by == 1 || hit_by == 8 || hit_by == 17;
}

// A blast request of the row at the position (raised), with the shot's damage (in
// tenths), blow, scale and the given size; true, so callers can end with it.
bool blast(_PLSHOT& shot, const Shot_update_args& args, const Bullet_params& p, float size) {
    const Vec3 at = shot.position + Vec3{0.0f, p.raise, 0.0f};
    shot_request(shot, args, p.blast, at, {}, shot.damage * p.damage_tenths / 10, shot.blow, shot.pitch, shot.yaw,
                 size, shot.scale, p.blast_sound);
    return true;
}

float burst_size(const _PLSHOT& shot, const Bullet_params& p) { return p.unit_burst_size ? 1.0f : shot.size; }

// The stage stopped the shot at its position (the contact point).
bool end_at_wall(_PLSHOT& shot, const Shot_update_args& args, const Bullet_params& p, Vec3 normal) {
    if (p.blast != 0) return blast(shot, args, p, shot.size);
    direction_to_angles(normal, shot.yaw, shot.pitch);
    shot_burst(shot, args, p.map_burst, p.map_sound, shot.position, shot.pitch, shot.yaw, burst_size(shot, p));
    return true;
}

// Ended by the server (touched false) or by a touch: the burst faces back along the flight.
bool end_by_touch(_PLSHOT& shot, const Shot_update_args& args, const Bullet_params& p, bool by_touch) {
    if (p.blast != 0) return blast(shot, args, p, shot.size);
    reverse_angles(shot.yaw, shot.pitch);
    const Vec3 at = by_touch && !p.burst_at_position ? shot.received.hit_point : shot.position;
    shot_burst(shot, args, p.other_burst, p.other_sound, at, shot.pitch, shot.yaw, burst_size(shot, p));
    return true;
}

void homing(_PLSHOT& shot, const Shot_update_args& args, const Bullet_params& p) {
    switch (p.homing) {
    case Homing::none:
        return;
    case Homing::every_5th:
        if (shot.state == 0 && shot.age % 5 == 0 && shot.age > 10) {
            shot_homing_step(shot, args, p.cos_cut, p.turn);
            if (shot.age > 20) shot.state = 1;
        }
        return;
    case Homing::early:
        if (shot.age >= 5 && shot.age <= 14) shot_homing_step(shot, args, p.cos_cut, p.turn);
        return;
    case Homing::slowing:
        if (shot_homing_step(shot, args, p.cos_cut, p.turn)) {
            shot.speed *= 0.95f;
            shot.velocity = shot.direction * shot.speed;
        }
        return;
    case Homing::falling: {
        if (shot.velocity.y < 0.0f) shot.state = 1;
        if (shot.state != 1) return;
        const float fall = shot.velocity.y;
        shot.direction = shot_normalise(shot.velocity, shot.direction);
        if (shot_homing_step(shot, args, p.cos_cut, p.turn)) shot.velocity.y = fall;
        return;
    }
    }
}

void smoke(_PLSHOT& shot, const Shot_update_args& args, const Bullet_params& p) {
    if (p.smoke && shot.age % 3 == 0)
        shot_request(shot, args, 104, shot.position, {}, 0, 0, shot.pitch, shot.yaw, 1.0f, 1.0f, 0);
}

// The shot's volume of this frame: the segment it flew (or, for kind 11, from the tail);
// a triangle wave is rebuilt around its position first.
void post(_PLSHOT& shot, const Shot_update_args& args, Vec3 b, float radius, int32_t damage, int32_t blow) {
    if (shot.hit_template.shape == HIT_TRIANGLE) {
        const float w = shot.hit_template.radius;
        shot.hit.v0 = shot.position + rotate_xy_deg(shot.pitch, shot.yaw, {-w, 0.0f, 0.0f});
        shot.hit.v1 = shot.position + rotate_xy_deg(shot.pitch, shot.yaw, {0.0f, 0.0f, 30.0f});
        shot.hit.v2 = shot.position + rotate_xy_deg(shot.pitch, shot.yaw, {w, 0.0f, 0.0f});
    }
    shot_post_volume(shot, args, shot.position, b, radius, damage, blow);
}

void draw(const _PLSHOT& shot, const Shot_update_args& args, const Bullet_params& p, Vec3 second_at) {
    if (!shot_draws(args)) return;
    const float a = static_cast<float>(shot.age);
    for (size_t i = 0; i < p.looks.size(); ++i) {
        const Bullet_look& look = p.looks[i];
        float s = look.fixed_scale != 0.0f ? look.fixed_scale : shot.size;
        if (p.flicker) s *= (shot.age % 2 == 1) ? 1.0f - 0.03f * a : 1.25f - 0.04f * a;
        const Vec3 at = i == 0 ? shot.position : second_at;
        if (look.call == Draw_call::item)
            queue_effect_item(*args.effect_draws, look.flags, at, {s, s, s}, {shot.pitch, shot.yaw, look.roll * a},
                              look.model, 0);
        else if (look.call == Draw_call::item3)
            queue_effect_item3(*args.effect_draws, at, {s, s, s}, look.roll * a, shot.pitch, shot.yaw, look.model);
    }
}

// The end of a frame in flight: the segment flown posted, the look drawn.
bool fly_on(_PLSHOT& shot, const Shot_update_args& args, const Bullet_params& p) {
    post(shot, args, shot.position - shot.velocity, shot.hit_template.radius, shot.damage, shot.blow);
    draw(shot, args, p, shot.position);
    return false;
}

}  // namespace

bool bullet_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Bullet_params& p = params_of(row);
    const float radius = p.radius_by_size ? shot.size * p.radius : p.radius;
    shot.hit_template.setup(p.shape, p.hit_class, shot.damage, shot.blow, shot.owner_id, shot.team, shot.owner_id, {},
                            {}, radius, shot.scale * p.scale_factor);
    shot.tail_point = shot.position;  // kind 11's beam starts with no length
    return true;
}

bool bullet_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Bullet_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    Vec3 normal;
    if (!p.move_before_trace && shot.trace_map(args.floor, normal, 0) != 0) return end_at_wall(shot, args, p, normal);
    shot.velocity.y -= p.gravity;
    if (p.drag != 0.0f) shot.velocity = shot.velocity * p.drag;
    homing(shot, args, p);
    shot.move();
    if (p.follow_direction) direction_to_angles(shot.direction, shot.yaw, shot.pitch);
    smoke(shot, args, p);
    if (p.move_before_trace && shot.trace_map(args.floor, normal, 0) != 0) return end_at_wall(shot, args, p, normal);
    if (args.removed_by_server == 1) return end_by_touch(shot, args, p, false);
    if (touched(p, shot.received.hit_by)) return end_by_touch(shot, args, p, true);
    if (shot.age > p.lifetime) return p.lifetime_blasts ? blast(shot, args, p, shot.size) : true;
    return fly_on(shot, args, p);
}

bool grenade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Bullet_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    Vec3 normal;
    if (shot.trace_map(args.floor, normal, 0) != 0) {
        shot.position = shot.position + normal * 10.0f;
        shot.direction = reflect_vector(shot.direction, normal);
        shot.velocity = shot.direction * shot.speed;
        if (std::fabs(shot.velocity.y) > 1.0f) shot.velocity.y *= 0.5f;
        else shot.velocity = {};
    } else {
        shot.velocity.y -= p.gravity;
    }
    shot.move();
    if (args.removed_by_server == 1 || touched(p, shot.received.hit_by) || shot.age > p.lifetime)
        return blast(shot, args, p, shot.size);
    return fly_on(shot, args, p);
}

namespace {

// Kind 11 stops: nothing more is traced, moved or posted; `state` counts the frames
// left while the tail catches up. A beam stopped on its first frame still gets one.
void start_beam_end(_PLSHOT& shot) { shot.state = static_cast<int32_t>(std::clamp<uint32_t>(shot.age, 2, 11)); }

}  // namespace

bool beam_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Bullet_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    if (shot.state != 0) {
        if (shot.state <= 2) return true;
        --shot.state;
        // The tail moves on with the beam's velocity until it reaches the head.
        const Vec3 left = shot.position - shot.tail_point;
        shot.tail_point = vec3_dot(left, shot.velocity) > vec3_dot(shot.velocity, shot.velocity)
                              ? shot.tail_point + shot.velocity
                              : shot.position;
        draw(shot, args, p, shot.tail_point);
        return false;
    }
    Vec3 normal;
    float burst_pitch = shot.pitch, burst_yaw = shot.yaw;
    if (shot.trace_map(args.floor, normal, 0) != 0) {
        direction_to_angles(normal, burst_yaw, burst_pitch);
        shot_burst(shot, args, p.map_burst, p.map_sound, shot.position, burst_pitch, burst_yaw, shot.size);
        start_beam_end(shot);
        return false;
    }
    shot.move();
    if (shot.age >= 11) shot.tail_point = shot.tail_point + shot.velocity;
    reverse_angles(burst_yaw, burst_pitch);
    const int32_t hit_by = shot.received.hit_by;
    if (args.removed_by_server == 1 || hit_by == 8) {
        shot_burst(shot, args, p.map_burst, p.map_sound, shot.position, burst_pitch, burst_yaw, shot.size);
        start_beam_end(shot);
        return false;
    }
    if (hit_by == 1 || hit_by == 17)
        shot_burst(shot, args, p.other_burst, p.other_sound, shot.received.hit_point, burst_pitch, burst_yaw,
                   shot.size);
    if (shot.age > p.lifetime) {
        start_beam_end(shot);
        return false;
    }
    post(shot, args, shot.tail_point, shot.hit_template.radius, shot.damage, shot.blow);
    draw(shot, args, p, shot.tail_point);
    return false;
}

bool cluster_bomb_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Bullet_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    if (shot.state == 1) {
        if (shot.age > 30) return true;
        if (shot.age % 5 == 1 && shot.age <= 26) {
            const float pitch = static_cast<float>(random_below(360) - 180);
            const float yaw = static_cast<float>(random_below(360) - 180);
            const Vec3 at = shot.position + rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, 150.0f});
            shot_request(shot, args, p.blast, at, {}, shot.damage / 3, shot.blow, shot.pitch, shot.yaw,
                         shot.size * 0.2f, shot.scale * 0.5f, 10);
        }
        draw(shot, args, p, shot.position);
        return false;
    }
    Vec3 normal;
    if (shot.trace_map(args.floor, normal, 0) != 0) {
        shot.state = 1;
        shot.age = 0;
        shot.velocity = {};
        shot.speed = 0.0f;
        blast(shot, args, p, shot.size);
        return false;
    }
    shot.move();
    smoke(shot, args, p);
    if (args.removed_by_server == 1 || touched(p, shot.received.hit_by) || shot.age > p.lifetime)
        return blast(shot, args, p, shot.size);
    return fly_on(shot, args, p);
}

bool sticky_mine_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Bullet_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    const bool removed = args.removed_by_server == 1;
    if (shot.state == 0) {
        Vec3 normal;
        if (shot.trace_map(args.floor, normal, 0) != 0) {
            shot.state = 1;
            shot.age = 0;
            shot.position = shot.position + normal * 10.0f;
            shot.velocity = {};
            shot.speed = 0.0f;
            return false;
        }
        shot.velocity.y -= p.gravity;
        shot.move();
        direction_to_angles(shot.direction, shot.yaw, shot.pitch);
        if (shot.age > MINE_FLIGHT_LIMIT) return true;
    } else {
        // The owner sets it off by entering its group-3 motions; with no owner machine
        // only a touch, the server or its lifetime set it off.
        const _PLAYERDATA* owner = shot_owner(shot, args);
        const bool triggered = owner && (owner->match.motion & 0xFF00) == 0x300;
        if (triggered || shot.age > p.lifetime || removed) return blast(shot, args, p, shot.size * 1.5f);
    }
    if (touched(p, shot.received.hit_by) || removed) return blast(shot, args, p, shot.size);
    if (shot.age > 10)
        post(shot, args, shot.position - shot.velocity, shot.hit_template.radius * (shot.state == 0 ? 2.0f : 4.0f),
             0, 0);
    draw(shot, args, p, shot.position);
    return false;
}
