// The trail missiles with a flight of their own: the returning blade (19), the bouncing
// shot (38), the beam (41), the launch-spin-dash missile (47), the cluster missile (52),
// the sight-line missile (58), the growing flame ring (68) and the mortar shell (69).
#include "data/math/angles.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"
#include "game/shots/shot_missile_frame.h"
#include "game/shots/shot_missiles.h"
#include "game/shots/shot_trail.h"

#include <algorithm>
#include <cmath>

namespace {

// Distance from point to the segment a-b.
float distance_to_segment(Vec3 point, Vec3 a, Vec3 b) {
    const Vec3 ab = b - a;
    const float length2 = vec3_dot(ab, ab);
    const float t = length2 > 0.0f ? std::clamp(vec3_dot(point - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    return vec3_length(a + ab * t - point);
}

// A member's touch ended it: the burst faces back along the flight.
void touch_burst(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p) {
    reverse_angles(shot.yaw, shot.pitch);
    missile_burst(shot, args, p.touch_burst);
}

bool touched_or_removed(const _PLSHOT& shot, const Shot_update_args& args, const Missile_params& p) {
    return missile_touched(p.touch, shot.received.hit_by) || args.removed_by_server == 1;
}

// The wall of the trace: angles of its normal and the row's wall burst.
void wall_burst(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p, Vec3 normal) {
    direction_to_angles(normal, shot.yaw, shot.pitch);
    missile_burst(shot, args, p.wall_burst);
}

// The end of a frame in flight: the trail entry (when the state records one), the
// volume and the draw items.
bool fly_on(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p, bool record) {
    if (record) missile_record_trail(shot, args, p);
    missile_post(shot, args, p);
    missile_draw(shot, args, p);
    return false;
}

}  // namespace

// Kind 19: flies out for 25 frames, then turns back to its owner's eye and is caught
// there. Only a wall, a blast (hit-by exactly 8) or the server end it otherwise.
bool returning_blade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const Missile_flight flown = missile_flown(shot);
    if (!shot_begin_update(shot)) return false;
    Vec3 normal;
    const int wall = missile_trace(shot, args, flown, normal);
    if (wall != 0) {
        wall_burst(shot, args, p, normal);
        return true;
    }
    if (touched_or_removed(shot, args, p)) {
        // No wall gave a normal: the burst faces back along the flight.
        touch_burst(shot, args, p);
        return true;
    }
    const _PLAYERDATA* owner = nullptr;
    if (shot.state == 1) {
        // A blade whose owner has left the match has nowhere to return to.
        owner = shot_owner(shot, args);
        if (!owner) return true;
        const Vec3 to = owner->match.eye - shot.position;
        if (vec3_length(to) < BLADE_CATCH_DISTANCE) return true;
        const Vec3 u = shot_normalise(to, shot.direction);
        if (vec3_dot(shot.direction, u) > 0.0f) {
            shot_turn_toward(shot, u, 10.0f, 10.0f);
        } else {
            shot.direction = u;
            shot.velocity = u * shot.speed;
        }
        missile_face(shot);
    }
    shot.move();
    if (owner) {
        // Caught when this frame's path passes the eye and carries the blade beyond the
        // catching distance again: a fast blade would otherwise swing across its owner
        // for ever. (One that ends within reach is caught at the start of the next frame.)
        const Vec3 eye = owner->match.eye;
        if (vec3_length(eye - shot.position) >= BLADE_CATCH_DISTANCE &&
            distance_to_segment(eye, shot.prev_position, shot.position) < BLADE_CATCH_DISTANCE)
            return true;
        if (shot.age > BLADE_RETURN_LIMIT) return true;
    }
    if (shot.state == 0 && shot.age > 25) {
        shot.state = 1;
        shot.age = 0;
    }
    return fly_on(shot, args, p, true);
}

// Kind 38: slows to 15, homes briefly, bounces off the stage (then no trace for six
// frames) and fades in state 7 while it flies on.
bool bouncing_shot_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const Missile_flight flown = missile_flown(shot);
    if (!shot_begin_update(shot)) return false;
    const bool fading = missile_fading(shot, p);
    if (!fading) missile_steer(shot, args, p.homing);
    shot.speed = shot_slow_to(shot.speed, 15.0f, 2.0f);
    shot.velocity = shot.direction * shot.speed;
    if (shot.state >= 1 && shot.state <= 6) {
        --shot.state;
    } else if (shot.state == 0) {
        Vec3 normal;
        if (missile_trace(shot, args, flown, normal) != 0) {
            wall_burst(shot, args, p, normal);
            shot.direction = reflect_vector(shot.direction, normal);
            shot.velocity = shot.direction * shot.speed;
            shot.grounded = 0;
            shot.state = 6;
        }
    }
    if (shot.age > p.lifetime) missile_start_fade(shot, p);
    shot.move();
    missile_face(shot);
    if (!missile_fading(shot, p)) missile_record_trail(shot, args, p);
    if (touched_or_removed(shot, args, p)) {
        touch_burst(shot, args, p);
        if (shot.age < p.fade.early) return true;
        // A touch while fading no longer starts the fade again, so touches that keep
        // coming cannot keep the shot alive.
        if (!missile_fading(shot, p)) missile_start_fade(shot, p);
    } else {
        missile_post(shot, args, p);
    }
    if (missile_fading(shot, p) && shot.age > p.fade.limit) return true;
    missile_draw(shot, args, p);
    return false;
}

namespace {

constexpr float BEAM_REACH = 5000.0f;

// Kind 41's two crossed quads from its start (tail_point) to its end and a glow at each end.
void draw_beam(const _PLSHOT& shot, const Shot_update_args& args, float w) {
    if (!shot_draws(args)) return;
    _DRAWLIST& list = *args.effect_draws;
    const Vec3 end = shot.position, start = shot.tail_point;
    const Vec3 across[2][2] = {
        {rotate_z_deg(90.0f, {w * 8.0f, 0.0f, 0.0f}), rotate_z_deg(90.0f, {-w * 8.0f, 0.0f, 0.0f})},
        {{w * 8.0f, 0.0f, 0.0f}, {-w * 8.0f, 0.0f, 0.0f}},
    };
    for (const auto& [a, b] : across) {
        const Strip_point quad[4] = {
            {end + a, 0.5f, 0.0f}, {end + b, 0.5f, 1.0f}, {start + b, 0.5f, 1.0f}, {start + a, 0.5f, 0.0f}};
        shot_strip_item(list, 0x3002, 42, shot.position, quad, 4);
    }
    for (const Vec3 at : {end, start})
        queue_effect_item(list, 0x2002, at, {1.0f, 1.0f, 1.0f}, {shot.pitch, shot.yaw, 0.0f}, 42, 0);
}

}  // namespace

// Kind 41: on its first update the beam reaches 5000 units along its aim or to the
// first stage triangle; it shines for six updates (its width growing over five) and
// fades until its 11th. It stands still: its start point is kept in tail_point and its
// velocity is 0.
bool instant_beam_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    if (!shot_begin_update(shot)) return false;
    if (shot.state == 0) {
        direction_to_angles(shot.velocity, shot.yaw, shot.pitch);
        const Vec3 start = shot.position;
        shot.set_velocity_direction(rotate_xy_deg(shot.pitch, shot.yaw, {0.0f, 0.0f, BEAM_REACH}));
        shot.position = start + shot.velocity;
        Vec3 normal;
        shot.trace_map(args.floor, normal, 0);
        shot.tail_point = start;
        shot.velocity = {};
        shot.speed = 0.0f;
        shot.state = 1;
    }
    const float size = shot.size;
    float w;
    if (shot.state == 1) {
        w = std::min(size * 0.2f * static_cast<float>(shot.age), size);
        if (missile_touched(p.touch, shot.received.hit_by)) {
            reverse_angles(shot.yaw, shot.pitch);
            shot_burst(shot, args, p.touch_burst.kind, p.touch_burst.sound, shot.received.hit_point, shot.pitch,
                       shot.yaw, size);
            return true;
        }
        shot_post_volume(shot, args, shot.position, shot.tail_point, shot.hit_template.radius * w, shot.damage,
                         shot.blow);
        if (shot.age > 5) shot.state = 2;
    } else {
        if (shot.age > p.lifetime) return true;
        w = size - static_cast<float>(shot.age) * size * 0.1f;
    }
    draw_beam(shot, args, w);
    return false;
}

// Kind 47: flies for five frames, stops and spins for sixteen, then dashes at its
// target (straight up without one), homing for twenty frames; a wall after twenty
// frames of dash stops it to spin again, a touch then starts the family's fade.
bool dash_missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const Missile_flight flown = missile_flown(shot);
    if (!shot_begin_update(shot)) return false;
    if (missile_fading(shot, p)) {
        if (shot.age > p.fade.limit) return true;
        missile_draw(shot, args, p);
        return false;
    }
    if (shot.state == 0 && shot.age == 5) {
        shot.state = 1;
        shot.age = 0;
        shot.velocity = {};
    }
    // The frame that stops it already spins: sixteen turns, ages 0 to 15.
    if (shot.state == 1 && shot.age < 16) {
        shot.pitch += 30.0f;
    } else if (shot.state == 1 && shot.age == 16) {
        shot.state = 2;
        shot.age = 0;
        Vec3 to;
        shot.direction = shot_target_direction(shot, args, to) ? to : Vec3{0.0f, 1.0f, 0.0f};
        shot.velocity = shot.direction * shot.speed;
    } else if (shot.state == 2) {
        missile_steer(shot, args, p.homing);
    }
    Vec3 normal;
    if (missile_trace(shot, args, flown, normal) != 0) {
        wall_burst(shot, args, p, normal);
        if (shot.age < p.fade.early) return true;
        // Stopped where it hit: spinning with its old velocity, its next trace would find
        // the same wall again and end it.
        shot.state = 1;
        shot.age = 1;
        shot.velocity = {};
    }
    if (shot.state != 1) {
        shot.move();
        missile_face(shot);
    }
    if (shot.age > p.lifetime) return true;
    if (touched_or_removed(shot, args, p)) {
        touch_burst(shot, args, p);
        if (missile_end(shot, p, p.at_touch)) return true;
        missile_draw(shot, args, p);
        return false;
    }
    return fly_on(shot, args, p, shot.state == 2);
}

uint32_t cluster_child_draw(int32_t shot_id, int32_t child, int32_t draw) {
    uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(shot_id)) << 32) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(child)) << 1) ^ static_cast<uint64_t>(draw & 1);
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 32);
}

// Kind 52: on its 7th update the missile is replaced by fifteen bullets (kind 53) in a
// cone of up to 9 degrees around its flight, each with a tenth of its damage and blow;
// before that it flies as kind 27 without steering. The cone is drawn from the shot's
// id, so every program that runs the missile makes the same bullets.
bool cluster_missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const Missile_flight flown = missile_flown(shot);
    if (!shot_begin_update(shot)) return false;
    if (shot.state != 0 || shot.age != 7) return missile_flight(shot, args, p, flown);
    float yaw0 = shot.yaw, pitch0 = shot.pitch;
    if (shot.speed > 0.0f) direction_to_angles(shot.direction, yaw0, pitch0);
    // Negative damage or blow would come out of the division as huge numbers.
    const int32_t damage = std::max(shot.hit_template.damage, 0) / 10;
    const int32_t blow = std::max(shot.hit_template.blow, 0) / 10;
    for (int32_t child = 0; child < CLUSTER_CHILDREN; ++child) {
        const float cone = static_cast<float>(cluster_child_draw(shot.id, child, 0) % 10);
        const float turn = static_cast<float>(static_cast<int32_t>(cluster_child_draw(shot.id, child, 1) % 360) - 180);
        float yaw1, pitch1;
        direction_to_angles(rotate_xz_deg(cone, turn, {0.0f, 0.0f, 1.0f}), yaw1, pitch1);
        const float pitch = pitch0 + pitch1, yaw = yaw0 + yaw1;
        const Vec3 d = rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, 1.0f});
        shot_request(shot, args, 53, shot.position, d * shot.speed, damage, blow, pitch, yaw, 1.0f, shot.scale, 0);
    }
    return true;
}

// Kind 58: after four frames the missile turns onto its owner's line of sight (the
// point 600 units ahead of the owner's eye) or straight at its target, doubling its
// speed; a wall or old age stops it for a few frames before it goes.
bool sight_line_missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const Missile_flight flown = missile_flown(shot);
    if (!shot_begin_update(shot)) return false;
    if (shot.state == 0 && shot.age == 5) {
        shot.state = 1;
        if (const _PLAYERDATA* owner = shot_owner(shot, args)) {
            const Vec3 sight = owner->match.eye + rotate_xy_deg(owner->pitch, owner->yaw, {0.0f, 0.0f, 600.0f});
            // Pitched toward the sight point, so the missile closes on the line of sight.
            float yaw_to, pitch_to;
            direction_to_angles(sight - shot.position, yaw_to, pitch_to);
            shot.direction = rotate_xy_deg(pitch_to, owner->yaw, {0.0f, 0.0f, 1.0f});
        }
        Vec3 to;
        if (shot_target_direction(shot, args, to)) shot.direction = to;
        shot.speed *= 2.0f;
        shot.velocity = shot.direction * shot.speed;
    }
    Vec3 normal;
    if (shot.state <= 1 && (missile_trace(shot, args, flown, normal) != 0 || shot.age > p.lifetime)) {
        shot.velocity = shot.direction = {};
        shot.state = p.fade.state;
        shot.age = shot.age <= 6 ? 7 - shot.age : 0;
    }
    if (shot.age > 2) shot.move();
    missile_face(shot);
    if (touched_or_removed(shot, args, p)) {
        touch_burst(shot, args, p);
        return true;
    }
    const bool stopped = missile_fading(shot, p);
    if (!stopped) missile_record_trail(shot, args, p);
    missile_post(shot, args, p);
    if (stopped && shot.age > p.fade.limit) return true;
    missile_draw(shot, args, p);
    return false;
}

// Kind 68: a ring of six spokes around the flight that spins 75 degrees a frame and
// grows with the age; its volume grows with it until the flame goes out at age 30.
bool flame_ring_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const Missile_flight flown = missile_flown(shot);
    if (!shot_begin_update(shot)) return false;
    const float age = static_cast<float>(shot.age);
    const float g = age * 0.5f;
    Vec3 normal;
    if (missile_trace(shot, args, flown, normal) != 0) {
        wall_burst(shot, args, p, normal);
        return true;
    }
    shot.move();
    if (shot.age > p.lifetime) return true;
    if (touched_or_removed(shot, args, p)) {
        missile_burst(shot, args, p.touch_burst);
        return true;
    }
    shot_post_volume(shot, args, shot.position, shot.position - shot.velocity, shot.size * g * 10.0f, shot.damage,
                     shot.blow);
    const int32_t spokes = p.trail.entries - 1;
    if (args.effect_draws && shot_trail_reserve(shot, p.trail.entries, p.trail.points)) {
        const float s = shot.size;
        const Vec3 q[4] = {{0.0f, 10.0f * g * s, 2.0f * g},
                           {0.0f, 10.0f * g * s, -2.0f * g},
                           {0.0f, (10.0f * s + 2.0f) * g, 0.0f},
                           {0.0f, (10.0f * s - 2.0f) * g, 0.0f}};
        Vec3* points = shot.trail_points;
        for (int32_t j = 0; j < spokes; ++j) {
            const float turn = 60.0f * static_cast<float>(j) + 75.0f * age;
            for (int32_t k = 0; k < 4; ++k)
                points[j * 4 + k] = shot.position + rotate_xy_deg(shot.pitch, shot.yaw, rotate_z_deg(turn, q[k]));
        }
        std::copy(points, points + 4, points + spokes * 4);  // the first spoke again closes the ring
        shot.trail_entries = p.trail.entries;
        missile_draw_ribbons(shot, args, p, p.trail.entries);
    }
    return false;
}

// Kind 69: a shell that falls by 0.25 a frame and, once its vertical speed turns
// negative, splits into six falling shells (kind 70) requested with its owner's slot;
// before that it flies the common frame of kind 67 without steering.
bool mortar_shell_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const Missile_flight flown = missile_flown(shot);
    if (!shot_begin_update(shot)) return false;
    if (shot.state == 0) {
        shot.velocity.y -= 0.25f;
        if (shot.velocity.y < 0.0f) {
            // The client hears the split; the server makes no sound request.
            if (args.effect_draws) shot_burst(shot, args, 100, 93, shot.position, shot.pitch, shot.yaw, shot.size);
            const uint8_t slot = shot_slot_byte(shot);
            for (int32_t k = 0; k < 6; ++k) {
                const Vec3 d = rotate_xz_deg(75.0f, static_cast<float>(k * 60 + 30 - 180), {0.0f, 0.0f, 1.0f});
                _SHOTREQUEST request{};
                request.set_kind70(slot, shot.owner_id, shot.team, shot.damage, shot.blow, shot.position,
                                   d * shot.speed * 0.5f, shot.pitch, shot.yaw, shot.size, shot.scale);
                if (args.requests) shot_request_push(*args.requests, request);
            }
            missile_start_fade(shot, p);
            missile_draw(shot, args, p);
            return false;
        }
    }
    return missile_flight(shot, args, p, flown);
}
