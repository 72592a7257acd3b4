#include "game/shots/shot_meshes.h"

#include "data/math/angles.h"
#include "game/core/random_source.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int8_t NO_MODEL = -1;
constexpr int32_t SHOT_BLOW = -1;            // the template carries the shot's own blow

struct Mesh_params {
    uint8_t shape;
    int32_t hit_class;
    float radius;
    bool radius_by_size;      // template radius = size * radius
    float hit_scale;          // template scale; 0: the shot's scale
    int32_t blow;             // template blow; SHOT_BLOW: the shot's
    bool floor_lookup;        // setup result
    bool state_from_blow;     // kind 56: the request's blow is the pod's first state
    bool keeps_path;          // kind 71: the last ten positions
    // The model items: flags, up to two models with the entry of the owner's colour set
    // each wears, scaled by the shot's size or not at all.
    uint32_t flags;
    std::array<int8_t, 2> models;
    std::array<int8_t, 2> entries;
    bool scale_by_size;
};

constexpr Mesh_params mesh(uint8_t shape, int32_t hit_class, float radius, bool by_size, float hit_scale,
                           int32_t blow, uint32_t flags, std::array<int8_t, 2> models,
                           std::array<int8_t, 2> entries, bool scale_by_size) {
    Mesh_params p{};
    p.shape = shape;
    p.hit_class = hit_class;
    p.radius = radius;
    p.radius_by_size = by_size;
    p.hit_scale = hit_scale;
    p.blow = blow;
    p.floor_lookup = true;
    p.flags = flags;
    p.models = models;
    p.entries = entries;
    p.scale_by_size = scale_by_size;
    return p;
}

// The pod's row: its first state comes from the request's blow.
constexpr Mesh_params state_from_blow(Mesh_params p) { return p.state_from_blow = true, p; }
// The blade's row: it keeps its path and looks up no floor.
constexpr Mesh_params keeps_path(Mesh_params p) {
    p.floor_lookup = false;
    p.keeps_path = true;
    return p;
}

constexpr uint32_t MODEL_FLAGS = DRAW_EXPLICIT_TEXTURE;
// The blade's afterimages: no depth write, so they blend over one another.
constexpr uint32_t BLADE_FLAGS = DRAW_EXPLICIT_TEXTURE | DRAW_NO_DEPTH_WRITE | 0x2;
constexpr uint32_t GLOW_FLAGS = 0x2002;

constexpr std::array<Mesh_params, MESH_ROWS> MESHES = {
    mesh(HIT_SPHERE, 0x00, 80.0f, false, 15.0f, SHOT_BLOW, MODEL_FLAGS, {33, NO_MODEL}, {12, 0}, true),   // 21
    mesh(HIT_CAPSULE, HIT_CLASS_SHOT, 16.0f, false, 0.0f, SHOT_BLOW, MODEL_FLAGS, {49, 50}, {1, 2}, true),  // 39
    state_from_blow(
        mesh(HIT_CAPSULE, HIT_CLASS_SHOT, 24.0f, false, 1.0f, 10, MODEL_FLAGS, {62, NO_MODEL}, {7, 0}, false)),  // 56
    mesh(HIT_CAPSULE, HIT_CLASS_SHOT, 8.0f, true, 0.0f, SHOT_BLOW, MODEL_FLAGS, {68, NO_MODEL}, {1, 0}, true),  // 70
    keeps_path(mesh(HIT_SPHERE, 0x12, 60.0f, true, 0.0f, SHOT_BLOW, BLADE_FLAGS, {69, NO_MODEL}, {2, 0}, false)),  // 71
};

const Mesh_params& params_of(const Shot_kind_row& row) { return MESHES[static_cast<size_t>(row.params)]; }

// Hit-by words that end the short shot and the blade: exactly a body (1), a blast (8)
// or a body and a beam together (17); any other word, mixed ones included, is ignored.
bool touched_exactly(int32_t hit_by) { return hit_by == 1 || hit_by == 8 || hit_by == 17; }

// The volume of this frame with the template's radius (times the given factor),
// damage and blow, into the owner's list.
void post(_PLSHOT& shot, const Shot_update_args& args, Vec3 a, Vec3 b, float radius_factor = 1.0f) {
    const _HITDATA& t = shot.hit_template;
    shot_post_volume(shot, args, a, b, t.radius * radius_factor, t.damage, t.blow);
}

// The row's model items at the shot's position and angles (client, visuals on).
void draw_models(const _PLSHOT& shot, const Shot_update_args& args, const Mesh_params& p) {
    if (!shot_draws(args)) return;
    const Matrix4 world = shot_model_world(p.scale_by_size ? shot.size : 1.0f, shot.pitch, shot.yaw, shot.position);
    for (size_t k = 0; k < p.models.size(); ++k)
        if (p.models[k] != NO_MODEL)
            shot_textured_model(*args.effect_draws, shot, args, p.flags, p.models[k], p.entries[k], shot.position,
                                world);
}

// ---- kind 21 ----

constexpr float ORB_SPEED = 5.0f;
constexpr float ORB_TURN = 5.0f;             // turn threshold and factor, degrees
constexpr uint32_t ORB_STEER_AGE = 30;       // steering starts at this age
constexpr uint32_t ORB_SPARK_PERIOD = 15;

// The orb's age after shots dealt it damage: five frames per point. Damage below 0
// would make the orb younger (healing could keep it alive for ever), so it counts as
// none; an age past the counter's range stays at its top (the orb then ends at once).
uint32_t aged_by_damage(uint32_t age, int32_t damage) {
    if (damage <= 0) return age;
    const uint64_t aged = uint64_t{age} + 5 * static_cast<uint64_t>(damage);
    return aged > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(aged);
}

// From age 30 on: at speed 5, turned toward the target's eye by direction + (to the
// eye - direction) * 5 / angle, under five degrees a frame (within five degrees it
// keeps its course, without snapping onto the eye); without a target it flies on.
void steer_orb(_PLSHOT& shot, const Shot_update_args& args) {
    shot.speed = ORB_SPEED;
    const _PLAYERDATA* target = shot_target(shot, args);
    if (!target) return;
    const Vec3 ahead{0.0f, 0.0f, 1.0f};
    const Vec3 u = shot_normalise(target->match.eye - shot.position, ahead);
    Vec3 d = shot_normalise(shot.velocity, ahead);
    const float angle = shot_acos_deg(vec3_dot(d, u));
    if (angle > ORB_TURN) d = shot_normalise(d + (u - d) * (ORB_TURN / angle), d);
    shot.direction = d;
    shot.velocity = d * ORB_SPEED;
}

// ---- kind 56 ----

constexpr float POD_MUZZLE = 58.0f;          // from the pod's centre along its aim
constexpr uint32_t POD_BRAKE_AGE = 10;       // braking ends at an age above it
constexpr uint32_t POD_VOLLEY_AGE = 30;      // a volley's state ends at an age above it
constexpr uint32_t POD_LAST_SHOT_AGE = 20;
constexpr uint32_t POD_SHOT_PERIOD = 4;

// The first state of a pod from the blow of its request. Every state above 10 acts
// alike by its parity (an odd one jumps once more, an even one fires its volley, then
// the pod ends), so they are brought to 11 or 12, where the next state cannot overflow.
// A state below 0 would match no state at all (the pod would drift for ever): it is
// read as 0, the braking start.
int32_t pod_first_state(int32_t blow) {
    if (blow < 0) return 0;
    if (blow > POD_LAST_STATE + 2) return POD_LAST_STATE + 2 - (blow & 1);
    return blow;
}

Vec3 ahead_of(const _PLSHOT& shot, float distance) {
    return shot.position + rotate_xy_deg(shot.pitch, shot.yaw, {0.0f, 0.0f, distance});
}

// Braking: the speed falls by 5% a frame, the pod facing along its flight. A pod at
// rest has no flight to face along and keeps its direction and angles.
void brake(_PLSHOT& shot) {
    shot.velocity = shot.velocity * 0.95f;
    shot.speed = vec3_length(shot.velocity);
    if (!(shot.speed > 0.0f)) return;
    const Vec3 v = shot.velocity;
    shot.direction = {v.x / shot.speed, v.y / shot.speed, v.z / shot.speed};
    direction_to_angles(shot.direction, shot.yaw, shot.pitch);
}

// The jump: the pod moves to a point 300 units from its target's eye, 10 to 59 degrees
// above it on a random bearing, facing the eye, standing still, and a new pod that
// starts there in the next state is requested (the old one then ends, its end record
// at the jump point). Without a target (none by that id, or the owner itself) the pod
// just vanishes.
void jump(_PLSHOT& shot, const Shot_update_args& args) {
    const _PLAYERDATA* target = shot_target(shot, args);
    if (!target) return;
    const int32_t rise = random_below(50) + 10;
    const int32_t bearing = random_below(360) - 180;
    const Vec3 eye = target->match.eye;
    shot.position = eye + rotate_xy_deg(static_cast<float>(-rise), static_cast<float>(bearing), {0.0f, 0.0f, 300.0f});
    direction_to_angles(eye - shot.position, shot.yaw, shot.pitch);
    shot.velocity = {};
    shot.age = 0;
    _SHOTREQUEST request{};
    request.set_with_target(56, shot_slot_byte(shot), shot.owner_id, shot.team, shot.hit_template.damage,
                            shot.state + 1, shot.position, {}, shot.pitch, shot.yaw, shot.size, shot.scale,
                            shot.target_id);
    if (args.requests) shot_request_push(*args.requests, request);
}

// One round of a volley: a bullet (kind 31) from the muzzle along the aim and a muzzle
// flash (kind 120), heard on the first round only.
void fire_round(const _PLSHOT& shot, const Shot_update_args& args) {
    const Vec3 muzzle = ahead_of(shot, POD_MUZZLE);
    const _HITDATA& t = shot.hit_template;
    shot_request(shot, args, 31, muzzle, rotate_xy_deg(shot.pitch, shot.yaw, {0.0f, 0.0f, 100.0f}), t.damage, t.blow,
                 shot.pitch, shot.yaw, 1.0f, shot.scale, 0);
    shot_request(shot, args, 120, muzzle, {}, 0, 0, shot.pitch, shot.yaw, shot.size, 1.0f,
                 shot.age == POD_SHOT_PERIOD ? 80 : 0);
}

// The pod destroyed: three explosions (kind 106) along its aim, 25 units apart.
void pod_explodes(const _PLSHOT& shot, const Shot_update_args& args) {
    for (int32_t k = 0; k < 3; ++k)
        shot_request(shot, args, 106, ahead_of(shot, 25.0f * static_cast<float>(k)), {}, shot.damage, shot.blow, 0.0f,
                     0.0f, shot.size, shot.scale, k == 0 ? 44 : 0);
}

// ---- kind 70 ----

constexpr float SHELL_GRAVITY = 0.5f;

// The blast a shell ends in (kind 75) with the template's damage and blow.
void shell_blast(const _PLSHOT& shot, const Shot_update_args& args, float size) {
    const _HITDATA& t = shot.hit_template;
    shot_request(shot, args, 75, shot.position, {}, t.damage, t.blow, 0.0f, 0.0f, size, shot.scale, 94);
}

// A shell under the stage's lowest point that is falling (and from there it only
// falls faster) can never meet a triangle again; with no stage at all it has nothing
// to land on.
bool below_stage(const _PLSHOT& shot, const Floor_grid* grid) {
    if (!grid || grid->cell_count == 0) return true;
    return shot.position.y < grid->minimum.y && shot.velocity.y <= 0.0f;
}

// ---- kind 71 ----

constexpr float BLADE_TURN = 6.0f;           // degrees per frame round the owner's head
constexpr float BLADE_RADIUS = 80.0f;        // times the size
constexpr float BLADE_SPIN = 20.0f;          // degrees per frame about its own axis

// The path: each position moves one place back, the newest goes first.
void record_path(_PLSHOT& shot) {
    auto& path = shot.path_points;
    const size_t n = std::min<size_t>(shot.age, path.size() - 1);
    for (size_t i = 0; i < n; ++i) path[n - i] = path[n - i - 1];
    path[0] = shot.position;
}

// The blade and its afterimages along the path, up to ten, each smaller than the last.
void draw_blade(const _PLSHOT& shot, const Shot_update_args& args, const Mesh_params& p) {
    if (!shot_draws(args)) return;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(shot.age, shot.path_points.size()));
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 at = shot.path_points[static_cast<size_t>(i)];
        const float s = 1.0f - 0.1f * static_cast<float>(i) * shot.size;
        const float spin = static_cast<float>(static_cast<int32_t>(shot.age) - i) * BLADE_SPIN;
        Matrix4 world = matrix_multiply(matrix_scaling(s, s, s), matrix_rotation_y(spin * DEG_TO_RAD));
        world = matrix_multiply(world, matrix_translation(at.x, at.y, at.z));
        shot_textured_model(*args.effect_draws, shot, args, p.flags, p.models[0], p.entries[0], at, world);
    }
}

}  // namespace

bool mesh_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Mesh_params& p = params_of(row);
    const float radius = p.radius_by_size ? p.radius * shot.size : p.radius;
    shot.hit_template.setup(p.shape, p.hit_class, shot.damage, p.blow == SHOT_BLOW ? shot.blow : p.blow,
                            shot.owner_id, shot.team, shot.owner_id, {}, {}, radius,
                            p.hit_scale != 0.0f ? p.hit_scale : shot.scale);
    if (p.state_from_blow) shot.state = pod_first_state(shot.blow);
    if (p.keeps_path) {
        shot.path_points = {};
        shot.path_points[0] = shot.position;
    }
    return p.floor_lookup;
}

// Kind 21: slows to 5 over its first frames, then homes on its target five degrees a
// frame at most. It ends in a blast (kind 10) when it is older than 1200 frames, meets
// the stage, is touched by a push volume or is removed; shots that hit it cost it five
// frames of life per point of damage. A spark trails it every 15 frames.
bool homing_orb_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Mesh_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    if (shot.age % ORB_SPARK_PERIOD == 0)
        shot_request(shot, args, 104, ahead_of(shot, -18.0f), {}, 0, 0, shot.pitch, shot.yaw, 1.0f, 1.0f, 29);
    Vec3 normal;
    const int wall = shot.trace_map(args.floor, normal, 0);
    const int32_t hit_by = shot.received.hit_by;
    const bool pushed = (hit_by & 1) != 0;  // a push volume (class 1) was among the touches
    if (hit_by != 0 && !pushed) shot.age = aged_by_damage(shot.age, shot.received.damage);
    if (shot.age > MESH_LIFETIME || pushed || wall != 0 || args.removed_by_server == 1) {
        shot_request(shot, args, 10, shot.position, {}, shot.damage, shot.blow, 0.0f, 0.0f, shot.size, shot.scale, 39);
        return true;
    }
    if (shot.age < ORB_STEER_AGE) {
        shot.speed = shot_slow_to(shot.speed, ORB_SPEED, ORB_SPEED);
        shot.velocity = shot.direction * shot.speed;
    } else {
        steer_orb(shot, args);
    }
    shot.move();
    post(shot, args, shot.position, shot.position - shot.velocity);
    // Only a drawing program turns the orb to its flight (the server keeps the launch
    // angles, which then only place the sparks).
    if (shot_draws(args)) direction_to_angles(shot.velocity, shot.yaw, shot.pitch);
    draw_models(shot, args, p);
    return false;
}

// Kind 39: flies straight for at most 30 frames; the stage, a touch of exactly a body,
// a blast or a body and a beam, or the server's removal end it in a burst (kind 111).
bool short_shot_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Mesh_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    Vec3 normal;
    if (shot.trace_map(args.floor, normal, 0) != 0) {
        direction_to_angles(normal, shot.yaw, shot.pitch);
        shot_burst(shot, args, 111, 76, shot.position, shot.pitch, shot.yaw, shot.size);
        return true;
    }
    shot.move();
    if (shot.age > SHORT_SHOT_LIFETIME) return true;
    if (touched_exactly(shot.received.hit_by) || args.removed_by_server == 1) {
        reverse_angles(shot.yaw, shot.pitch);
        shot_burst(shot, args, 111, 76, shot.position, shot.pitch, shot.yaw, shot.size);
        return true;
    }
    post(shot, args, shot.position, shot.position - shot.velocity);
    draw_models(shot, args, p);
    if (shot_draws(args)) {
        // A glow behind the shot that flickers between two sizes.
        const float g = shot.age % 2 == 1 ? 4.0f : 5.0f;
        queue_effect_item(*args.effect_draws, GLOW_FLAGS, ahead_of(shot, -5.0f * shot.size), {g, g, g},
                          {shot.pitch, shot.yaw, 0.0f}, 13, 0);
    }
    return false;
}

// Kind 56: a chain of pods. State 0 brakes for eleven frames; an odd state jumps (the
// pod is replaced by one at the jump point, in the next state); an even state fires a
// volley of five rounds at ages 4 to 20 and moves to the next state at age 31. The
// chain ends after state 10, when the target cannot be found, when the stage or a shot
// meets the pod (three explosions), or when the server removes it.
bool gun_pod_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Mesh_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    if (args.removed_by_server == 1) return true;
    Vec3 normal;
    const int wall = shot.trace_map(args.floor, normal, 0);
    const int32_t hit_by = shot.received.hit_by;
    // A word with the push class (odd) never stops the pod, whatever came with it.
    if (wall != 0 || (hit_by != 0 && (hit_by & 1) == 0)) {
        pod_explodes(shot, args);
        return true;
    }
    if (shot.state == 0) {
        brake(shot);
        if (shot.age > POD_BRAKE_AGE) {
            shot.age = 0;
            shot.state = 1;
        }
    }
    if ((shot.state & 1) != 0) {
        jump(shot, args);
        return true;
    }
    if (shot.state > 0) {
        if (shot.age >= POD_SHOT_PERIOD && shot.age % POD_SHOT_PERIOD == 0 && shot.age <= POD_LAST_SHOT_AGE)
            fire_round(shot, args);
        if (shot.age > POD_VOLLEY_AGE) {
            ++shot.state;
            shot.age = 0;
            if (shot.state > POD_LAST_STATE) return true;
        }
    }
    shot.move();
    // The body from the muzzle back to the rear, its edge pointing forward.
    post(shot, args, ahead_of(shot, POD_MUZZLE), shot.position);
    draw_models(shot, args, p);
    return false;
}

// Kind 70: falls by 0.5 a frame until it lands (a kind-75 blast of size 1) or touches
// anything (a blast of its own size), or the server removes it. A shell that has
// fallen below the stage ends without a blast: nothing is left there to land on.
bool falling_shell_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Mesh_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    shot.velocity.y -= SHELL_GRAVITY;
    Vec3 normal;
    if (shot.trace_map(args.floor, normal, 0) != 0) {
        shell_blast(shot, args, 1.0f);
        return true;
    }
    shot.move();
    direction_to_angles(shot.direction, shot.yaw, shot.pitch);
    if (shot.received.hit_by != 0 || args.removed_by_server == 1) {
        reverse_angles(shot.yaw, shot.pitch);
        shell_blast(shot, args, shot.size);
        return true;
    }
    if (below_stage(shot, args.floor)) return true;
    // The posted radius is the template's (size * 8) times the size again.
    post(shot, args, shot.position, shot.position - shot.velocity, shot.size);
    draw_models(shot, args, p);
    return false;
}

// Kind 71: circles its owner's head (radius 80 * size, one turn per 60 frames) and
// keeps its last ten positions for its afterimages. It ends at an age above 1200, when
// its owner is wrecked, out of play or gone, or in a burst (kind 111) on a touch of
// exactly a body, a blast or a body and a beam, or on the server's removal.
bool circling_blade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Mesh_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    // A blade whose owner has left the match has no head to circle.
    const _PLAYERDATA* owner = shot_owner(shot, args);
    if (!owner) return true;
    shot.prev_position = shot.position;
    shot.position = owner->match.eye + rotate_y_deg(BLADE_TURN * static_cast<float>(shot.age),
                                                    {0.0f, 0.0f, BLADE_RADIUS * shot.size});
    record_path(shot);
    if (shot.age > MESH_LIFETIME || owner->match.life_state != 0) return true;
    if (touched_exactly(shot.received.hit_by) || args.removed_by_server == 1) {
        reverse_angles(shot.yaw, shot.pitch);
        shot_burst(shot, args, 111, 23, shot.position, shot.pitch, shot.yaw, shot.size);
        return true;
    }
    post(shot, args, shot.position, shot.prev_position);
    draw_blade(shot, args, p);
    return false;
}
