#include "game/shots/shot_crawlers.h"

#include "data/math/angles.h"
#include "data/math/matrix.h"
#include "game/core/random_source.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// How a whirlwind steers.
enum class Whirl_steer : uint8_t {
    periodic,   // a homing turn every 10th frame below age 60, before the trace; above speed 3 it slows by 5%
    chase,      // slows by 5% a frame below age 20, then turns every frame toward the target's eye seen from above
};

struct Crawler_params {
    uint8_t shape;
    int32_t hit_class;
    float radius;                // template radius; 0: the shot's size
    float hit_scale;             // template scale; 0: the shot's scale
    bool owner_group;            // group the owner's id, else -1 (meets every volume)
    // The whirlwinds:
    uint32_t active;             // an age above it starts the fading
    float pillar;                // pillar radius w * pillar * template radius, w growing from 0 to 1 in 50 frames
    float glow;                  // glow factor while active: w * glow
    Whirl_steer steer;
    bool sheds;                  // a rising spiral (kind 62) every 5th frame while active
    bool spins;                  // yaw := 45 * age (the other whirlwind spins only its drawn column)
    bool glow_by_yaw;            // glows through queue_effect_item2 (else queue_effect_item)
    uint32_t last_ring_flags;
};

constexpr uint32_t GLOW_FLAGS = 0x2002;

// The walking copy and the mine: a template grouped with its owner, no whirlwind values.
constexpr Crawler_params fixed(uint8_t shape, float radius, float hit_scale) {
    return {shape, 0, radius, hit_scale, true, 0, 0.0f, 0.0f, Whirl_steer::periodic, false, false, false, 0};
}
// A whirlwind: a guard-breaking capsule of radius 80 and force 20 that meets every
// volume; the chaser sheds spirals, spins and glows through the yaw-only items.
constexpr Crawler_params whirlwind(uint32_t active, float factor, Whirl_steer steer, bool chaser,
                                   uint32_t last_ring_flags) {
    return {HIT_CAPSULE, HIT_CLASS_GUARD_BREAK, 80.0f, 20.0f, false, active, factor, factor, steer, chaser,
            chaser, chaser, last_ring_flags};
}

constexpr std::array<Crawler_params, CRAWLER_ROWS> CRAWLERS = {
    fixed(HIT_CAPSULE, 0.0f, 0.0f),                                       // 09 walking copy
    whirlwind(600, 2.0f, Whirl_steer::periodic, false, GLOW_FLAGS),       // 20 whirlwind
    fixed(HIT_SPHERE, 36.0f, 0.0f),                                       // 59 mine
    whirlwind(300, 1.0f, Whirl_steer::chase, true, 0x2102),               // 61 chasing whirlwind
};

const Crawler_params& crawler_params(const Shot_kind_row& row) {
    return CRAWLERS[static_cast<size_t>(row.params)];
}

// Floor following: 1 on the floor, 0 in the air, -1 walked off it (0 without a stage).
int follow_floor(_PLSHOT& shot, const Shot_update_args& args) {
    Vec3 normal;
    return args.floor ? shot.snap_to_floor(*args.floor, normal) : 0;
}

// The blast a crawler ends in: kind 10 at the point with its damage, blow, size and
// scale, angles and velocity 0.
void crawler_blast(const _PLSHOT& shot, const Shot_update_args& args, Vec3 at, uint8_t sound) {
    shot_request(shot, args, 10, at, {}, shot.damage, shot.blow, 0.0f, 0.0f, shot.size, shot.scale, sound);
}

// ---- kind 09: the walking copy ---------------------------------------------------------

constexpr uint32_t WALKER_UNFOLD_FRAMES = 60;    // an age above it starts the walk
constexpr uint32_t WALKER_WALK_LIMIT = 300;     // walking ages above it end in the blast
constexpr uint32_t WALKER_LEG = 60;             // a new leg on every multiple of this age
constexpr float WALKER_BUMP_RADIUS = 40.0f;

// Motion-table entries of group 0 the copy plays: standing, falling.
constexpr int WALKER_STAND_ENTRY = 0;
constexpr int WALKER_FALL_ENTRY = 6;

// A name of the owner's motion table, group 0 (16 bytes, not always terminated).
std::string_view walker_motion_name(const _PLAYERDATA& owner, int entry) {
    const _MOTIONSET& set = owner.motion_table[0][entry];
    return {set.name_a, strnlen(set.name_a, sizeof set.name_a)};
}

// The walking copy's model instance (client): made on the owner's model, started on
// the owner's standing motion and dressed in the owner's colour set the first time it
// is wanted. Null while the owner or its model is missing.
Motion_state* walker_instance(_PLSHOT& shot, const _PLAYERDATA* owner) {
    if (!owner || !owner->model) return nullptr;
    if (!shot.walker_pose) {
        shot.walker_pose = std::make_unique<Motion_state>();
        owner->model->start_motion(walker_motion_name(*owner, WALKER_STAND_ENTRY), *shot.walker_pose);
        shot.walker_pose->colour_set = owner->model_pose.colour_set;
    }
    return shot.walker_pose.get();
}

// Client: both animation layers of the copy take the owner's motion of that entry from
// the given (delayed) frame.
void walker_play(_PLSHOT& shot, const Shot_update_args& args, const _PLAYERDATA* owner, int entry, float frame) {
    if (!args.model_draws) return;
    Motion_state* pose = walker_instance(shot, owner);
    if (!pose) return;
    for (Motion_layer& layer : pose->layers) {
        layer.motion.assign(walker_motion_name(*owner, entry));
        layer.frame = frame;
    }
}

// Thrown: falling until the map stops it; a body that pushes it turns it.
bool walker_thrown(_PLSHOT& shot, const Shot_update_args& args) {
    // A copy that never lands (kept in the air by pushes, or over a stage without a
    // floor under it) would fly for ever.
    if (shot.age > WALKER_THROWN_LIMIT) {
        crawler_blast(shot, args, shot.position + Vec3{0.0f, 20.0f, 0.0f}, 10);
        return true;
    }
    shot.velocity.y -= 0.5f;
    shot.move();
    Vec3 normal;
    if (shot.trace_map(args.floor, normal, 0) != 0) {
        // Landed, on a floor or against a wall: it unfolds where it stuck.
        shot.state = 1;
        shot.position = shot.position + normal * 10.0f;
        shot.set_velocity_direction({});
        shot.age = 0;
    } else if (shot.received.hit_by == 1 || shot.received.hit_by == 17) {
        const Vec3 d = shot.received.hit_direction;
        const float length = vec3_length(d);
        if (!(length > 0.0f) || !std::isfinite(length)) {
            shot.direction = shot.direction * -1.0f;
        } else {
            const Vec3 u{d.x / length, d.y / length, d.z / length};
            shot.direction = shot.speed == 0.0f ? u : reflect_vector(shot.direction, u);
        }
        direction_to_angles(shot.direction, shot.yaw, shot.pitch);
        shot.velocity = shot.direction * shot.speed;
    }
    // Harmless while thrown: bodies only push it.
    shot_post_volume(shot, args, shot.position, shot.position - shot.velocity, shot.hit_template.radius, 0, 0);
    return false;
}

// Unfolding where it landed, in a shower of sparks.
void walker_unfold(_PLSHOT& shot, const Shot_update_args& args, const _PLAYERDATA* owner) {
    if (shot.age > WALKER_UNFOLD_FRAMES) {
        shot.state = 2;
        shot.age = 0;
        shot.model_started = 1;
        if (args.model_draws) walker_instance(shot, owner);
    }
    const float pitch = static_cast<float>(random_below(80) - 90);
    const float yaw = static_cast<float>(random_below(360) - 180);
    shot_request(shot, args, 104, shot.position, rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, 5.0f}), 0, 0, shot.pitch,
                 shot.yaw, 1.0f, 1.0f, 29);
}

// Faces the owner's lock candidate when that candidate is a machine of the match.
void walker_face(_PLSHOT& shot, const Shot_update_args& args, const _PLAYERDATA& owner) {
    if (!owner.lock.has_candidate || owner.lock.candidate == NO_PLAYER) return;
    const _PLAYERDATA* candidate = shot_player_with_id(args, owner.lock.candidate);
    if (!candidate) return;
    shot.target_id = candidate->id;
    const Vec3 to = candidate->match.eye - shot.position;
    if (vec3_length(to) > 0.0f) direction_to_angles(to, shot.yaw, shot.pitch);
}

// A new leg as the owner moves now (its motion code mod 5: standing or forward,
// right, left, back), playing the owner's walk of that leg.
void walker_choose_leg(_PLSHOT& shot, const Shot_update_args& args, const _PLAYERDATA& owner) {
    struct Leg {
        int32_t state;
        int entry;
    };
    static constexpr Leg LEGS[5] = {{3, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}};
    const int32_t m = owner.match.motion;
    const Leg& leg = LEGS[static_cast<size_t>(((m % 5) + 5) % 5)];
    shot.state = leg.state;
    walker_play(shot, args, &owner, leg.entry, -10.0f);
}

// The leg's push with the owner's acceleration, capped at its walking speed; out of a
// leg (state 2) the copy slides to a stop by the owner's deceleration. Without an
// owner it has no walk of its own and stands.
void walker_push(_PLSHOT& shot, const _PLAYERDATA* owner) {
    if (!owner) {
        shot.velocity.x = shot.velocity.z = 0.0f;
        shot.speed = 0.0f;
        return;
    }
    const Player_status_values& s = owner->status;
    static constexpr float LEG_TURNS[4] = {0.0f, 90.0f, -90.0f, -180.0f};  // states 3..6
    const bool in_leg = shot.state >= 3 && shot.state <= 6;
    if (in_leg)
        shot.velocity += rotate_y_deg(shot.yaw + LEG_TURNS[shot.state - 3], {0.0f, 0.0f, s.move_acc});
    const float h = vec3_length({shot.velocity.x, 0.0f, shot.velocity.z});
    if (h > s.move_dec && h > 0.0f) {
        shot.direction = {shot.velocity.x / h, 0.0f, shot.velocity.z / h};
        shot.speed = in_leg ? std::min(h, s.move_speed) : h - s.move_dec;
        shot.velocity.x = shot.direction.x * shot.speed;
        shot.velocity.z = shot.direction.z * shot.speed;
    } else {
        shot.velocity.x = shot.velocity.z = 0.0f;
        shot.speed = 0.0f;
    }
}

// Client, in a drawn frame: the copy posed on its owner's model, turned to face its
// yaw and placed at its position.
void walker_draw(_PLSHOT& shot, const Shot_update_args& args, const _PLAYERDATA* owner) {
    if (!args.model_draws || args.spawn_visuals != 1) return;
    Motion_state* pose = walker_instance(shot, owner);
    if (!pose) return;
    owner->model->compute_pose(*pose, false);
    const Matrix4 world = matrix_multiply(matrix_rotation_y((shot.yaw + 180.0f) * DEG_TO_RAD),
                                          matrix_translation(shot.position.x, shot.position.y, shot.position.z));
    _DRAWITEM item;
    fill_model_draw_item_first_variant(item, static_cast<int8_t>(owner->character), *pose, shot.position, world,
                                       DRAW_COLOUR_OPAQUE);
    args.model_draws->add(item);
}

bool walker_walk(_PLSHOT& shot, const Shot_update_args& args, const _PLAYERDATA* owner) {
    shot.move();
    const int floor = follow_floor(shot, args);
    Vec3 normal;
    const int wall = shot.trace_map(args.floor, normal, 1);
    if (shot.received.hit_by != 0 || shot.age > WALKER_WALK_LIMIT || args.removed_by_server == 1) {
        crawler_blast(shot, args, shot.position + Vec3{0.0f, 20.0f, 0.0f}, 10);
        return true;
    }
    if (floor == 1) {
        shot.velocity.y = 0.0f;
    } else {
        shot.state = 2;
        shot.velocity.y -= 0.5f;
        walker_play(shot, args, owner, WALKER_FALL_ENTRY, -5.0f);
    }
    if (owner) {
        walker_face(shot, args, *owner);
        if (wall != 0 || shot.age % WALKER_LEG == 0) walker_choose_leg(shot, args, *owner);
    }
    walker_push(shot, owner);
    // Harmless: machines only bump into it (and so set it off).
    if (args.shared_hits) {
        shot.hit.setup(HIT_SPHERE, 0, 0, 0, shot.owner_id, shot.team, shot.hit_template.group, shot.position,
                       shot.position, WALKER_BUMP_RADIUS, 1.0f);
        args.shared_hits->append(&shot.hit);
    }
    walker_draw(shot, args, owner);
    return false;
}

// ---- kinds 20 and 61: the whirlwinds -----------------------------------------------------

// A turn toward the target's eye seen from above (its height ignored); none without a
// target or with the eye straight above or below.
void whirlwind_chase(_PLSHOT& shot, const Shot_update_args& args) {
    const _PLAYERDATA* target = shot_target(shot, args);
    if (!target) return;
    const Vec3 to = target->match.eye - shot.position;
    const Vec3 level{to.x, 0.0f, to.z};
    const float distance = vec3_length(level);
    if (!(distance > 0.0f) || !std::isfinite(distance)) return;
    const Vec3 u{level.x / distance, 0.0f, level.z / distance};
    if (vec3_dot(shot.direction, u) > -0.5f) shot_turn_toward(shot, u, 10.0f, 10.0f);
}

// The ring of a glow: it rises and narrows over 15 frames.
Vec3 ring_scale(uint32_t m, float factor) {
    const float width = (1.0f - 0.02f * static_cast<float>(m)) * factor;
    return {width, 0.1f * static_cast<float>(m), width};
}

// Client, in a drawn frame: the spinning column and two rings 7 frames apart.
void whirlwind_glow(const _PLSHOT& shot, const Shot_update_args& args, const Crawler_params& p, float factor) {
    if (!shot_draws(args)) return;
    _DRAWLIST& list = *args.effect_draws;
    const float spin = static_cast<float>(shot.age) * 45.0f;
    const uint32_t first = shot.age % 15;
    // Seven frames behind, the difference taken as an unsigned 32-bit value: below age 7
    // it wraps round 2^32, which puts ages 1 to 6 at phases 10 to 14 and 0.
    const uint32_t second = (shot.age - 7u) % 15;
    const Vec3 column{factor, 1.0f, factor};
    if (p.glow_by_yaw) {
        queue_effect_item2(list, GLOW_FLAGS, shot.position, column, spin, 32);
        queue_effect_item2(list, GLOW_FLAGS, shot.position, ring_scale(first, factor), 0.0f, 31);
        queue_effect_item2(list, p.last_ring_flags, shot.position, ring_scale(second, factor), 0.0f, 31);
    } else {
        queue_effect_item(list, GLOW_FLAGS, shot.position, column, {0.0f, spin, 0.0f}, 32, 0);
        queue_effect_item(list, GLOW_FLAGS, shot.position, ring_scale(first, factor), {}, 31, 0);
        queue_effect_item(list, p.last_ring_flags, shot.position, ring_scale(second, factor), {}, 31, 0);
    }
}

// ---- kind 59: the mine -------------------------------------------------------------------

constexpr uint32_t MINE_ARMING = 60;          // an unarmed age above it arms the mine
constexpr uint32_t MINE_HOP_AGE = 31;         // armed on the floor from this age: hops and may jump
constexpr uint32_t MINE_LIFETIME = 600;       // an armed age above it ends in the blast
constexpr uint32_t MINE_POST_AGE = 10;        // posts its volume at ages above it
constexpr float MINE_JUMP_SPEED = 12.0f;

// The jump at a target that has turned its back to the mine: the mine lies more than
// 90 degrees off the target's facing (seen from above).
void mine_jump(_PLSHOT& shot, const Shot_update_args& args) {
    const _PLAYERDATA* target = shot_target(shot, args);
    Vec3 u;
    if (!target || !shot_target_direction(shot, args, u)) return;
    float back_yaw = 0.0f, back_pitch = 0.0f;
    direction_to_angles(u * -1.0f, back_yaw, back_pitch);
    if (!(std::fabs(wrap_degrees(back_yaw - target->yaw)) > 90.0f)) return;
    shot.direction = u;
    shot.speed = MINE_JUMP_SPEED;
    // Client: the jump's sound, a carrier that only plays it.
    if (args.effect_draws) shot_burst(shot, args, 100, 85, shot.position, 0.0f, 0.0f, 1.0f);
}

}  // namespace

bool crawler_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Crawler_params& p = crawler_params(row);
    const float radius = p.radius != 0.0f ? p.radius : shot.size;
    const float scale = p.hit_scale != 0.0f ? p.hit_scale : shot.scale;
    shot.hit_template.setup(p.shape, p.hit_class, shot.damage, shot.blow, shot.owner_id, shot.team,
                            p.owner_group ? shot.owner_id : -1, {}, {}, radius, scale);
    return true;
}

bool walker_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    // Off the stage (thrown or walked past its bounds) there is nothing left to land
    // on or to bump into: the copy ends there, without a blast.
    if (args.floor && args.floor->cell_count > 0 && !args.floor->contains(shot.position)) return true;
    const _PLAYERDATA* owner = shot_same_owner(shot, args);
    switch (shot.state) {
    case 0:
        return walker_thrown(shot, args);
    case 1:
        walker_unfold(shot, args, owner);
        return false;
    default:
        return walker_walk(shot, args, owner);
    }
}

bool whirlwind_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    if (!shot_begin_update(shot)) return false;
    const Crawler_params& p = crawler_params(row);
    if (shot.state == 0) {
        // It rises where its owner is (where it was asked for, once the owner is gone),
        // at that height even when the owner is in the air; from there it keeps to the
        // floor wherever its course meets one.
        if (const _PLAYERDATA* owner = shot_same_owner(shot, args)) shot.position = owner->position;
        shot.prev_position = shot.position;
        shot.state = 1;
        shot.age = 0;
        return false;
    }
    if (p.steer == Whirl_steer::periodic && shot.age < 60 && shot.age % 10 == 0)
        shot_homing_step(shot, args, -0.5f, 12.0f);
    Vec3 normal;
    shot.trace_map(args.floor, normal, 1);
    follow_floor(shot, args);
    if (p.steer == Whirl_steer::periodic) {
        if (shot.speed > 3.0f) shot.speed *= 0.95f;
        shot.velocity = shot.direction * shot.speed;
    } else if (shot.age < 20) {
        shot.velocity = shot.velocity * 0.95f;
    } else {
        whirlwind_chase(shot, args);
        shot.velocity = shot.direction * shot.speed;
    }
    shot.move();
    if (shot.state == 1 && (args.removed_by_server == 1 || shot.age > p.active)) {
        // The fading counts from the frame before it began, as for a whirlwind that
        // lives out its active frames, so one that the server ends early fades alike.
        shot.state = 2;
        shot.fade_base = shot.age - 1;
    }
    const float w = std::min(static_cast<float>(shot.age) * 0.02f, 1.0f);
    float glow = w * p.glow;
    if (shot.state == 1) {
        const _HITDATA& t = shot.hit_template;
        shot_post_volume_into(shot, args.shared_hits, shot.position, shot.position + Vec3{0.0f, 200.0f, 0.0f},
                              w * p.pillar * t.radius, t.damage, t.blow, shot.owner_id, t.group);
        if (p.sheds && shot.age % 5 == 0) shot_burst(shot, args, 62, 0, shot.position, 0.0f, 0.0f, 1.0f);
    } else {
        if (shot.age < shot.fade_base || shot.age - shot.fade_base >= WHIRLWIND_FADE_FRAMES) return true;
        glow = std::max(1.0f - 0.02f * static_cast<float>(shot.age - shot.fade_base), 0.0f);
    }
    if (p.spins) shot.yaw = static_cast<float>(shot.age) * 45.0f;
    whirlwind_glow(shot, args, p, glow);
    return false;
}

bool mine_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    // The touch read now answers the volume posted last frame: it counts only when the
    // mine was armed then, so a touch of its last unarmed frame does not set it off as
    // it arms.
    const bool armed = shot.state == 1;
    Vec3 normal;
    const int wall = shot.trace_map(args.floor, normal, 1);
    const int floor = follow_floor(shot, args);
    if (wall != 0) {
        shot.velocity = {};
        shot.direction = {};
    }
    if (shot.state == 0) {
        if (shot.age > MINE_ARMING) {
            shot.state = 1;
            shot.age = 0;
        }
    } else if (floor != 1) {
        shot.velocity.y -= 0.5f;
    } else if (shot.age >= MINE_HOP_AGE) {
        shot.velocity.y = 0.0f;
        shot.position.y += 20.0f;
        mine_jump(shot, args);
        shot.velocity = shot.direction * shot.speed;
    }
    shot.move();
    shot.pitch = 0.0f;
    if (shot.age > MINE_LIFETIME || args.removed_by_server == 1 || (shot.received.hit_by != 0 && armed)) {
        crawler_blast(shot, args, shot.position, 86);
        return true;
    }
    if (shot.age > MINE_POST_AGE)
        shot_post_volume(shot, args, shot.position, shot.position, shot.hit_template.radius, shot.damage, shot.blow);
    if (shot_draws(args))
        queue_effect_item(*args.effect_draws, 0, shot.position, {1.0f, 1.0f, 1.0f}, {shot.pitch, shot.yaw, 0.0f}, 64, 0);
    return false;
}
