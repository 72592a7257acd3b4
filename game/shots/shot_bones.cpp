#include "game/shots/shot_bones.h"

#include "data/math/angles.h"
#include "data/math/matrix.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"
#include "game/shots/shot_trail.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Bone_params {
    uint8_t shape;
    int32_t hit_class;
    float radius;                 // template radius ...
    bool radius_by_size;          // ... times the shot's size
    bool floor_lookup;            // setup result
    bool toward_eye;              // the sphere's B one radius toward the owner's eye
    uint8_t effect_every;         // an effect request on ages that are multiples of it (0: none)
    int16_t effect_kind;
};

constexpr Bone_params member(uint8_t shape, int32_t hit_class, float radius) {
    return {shape, hit_class, radius, false, false, false, 0, 0};
}

constexpr std::array<Bone_params, BONE_ROWS> BONES = [] {
    std::array<Bone_params, BONE_ROWS> t{};
    // The blade's template triangle is never posted: its update posts a sphere.
    t[BONE_02] = member(HIT_TRIANGLE, HIT_CLASS_AREA, 32.0f);
    t[BONE_12] = member(HIT_SPHERE, HIT_CLASS_SPARK_B, 50.0f);
    t[BONE_13] = member(HIT_SPHERE, HIT_CLASS_AREA, 50.0f);
    t[BONE_13].toward_eye = true;
    t[BONE_17] = member(HIT_SPHERE, HIT_CLASS_SPARK_A, 50.0f);
    t[BONE_23] = member(HIT_CAPSULE, HIT_CLASS_SHOT, 30.0f);
    t[BONE_23].floor_lookup = true;
    t[BONE_42] = member(HIT_SPHERE, HIT_CLASS_SPARK_A, 20.0f);
    t[BONE_42].floor_lookup = true;
    t[BONE_44] = member(HIT_SPHERE, HIT_CLASS_SPARK_A, 100.0f);
    t[BONE_44].effect_every = 10;
    t[BONE_44].effect_kind = 113;
    t[BONE_72] = member(HIT_TRIANGLE, HIT_CLASS_SPARK_C, 180.0f);
    t[BONE_72].radius_by_size = true;
    return t;
}();

const Bone_params& bone_params(const Shot_kind_row& row) { return BONES[static_cast<size_t>(row.params)]; }

// The reaction range of motion codes: a machine that is hit stops its cannons.
constexpr int32_t REACTION_MOTIONS = 0x900;
constexpr uint32_t GLOW_FLAGS = 0x2002;
constexpr uint32_t BEAM_MODEL_FLAGS = DRAW_EXPLICIT_TEXTURE | GLOW_FLAGS;

// ---- the owner and its bones ----------------------------------------------------------

// offset moved by the bone's matrix, the owner's world matrix and a translation by its
// position, as one product.
Vec3 owner_frame_point(const _PLAYERDATA& owner, const Matrix4& bone, Vec3 offset) {
    Matrix4 m = matrix_multiply(bone, owner.voice.world_matrix);
    m = matrix_multiply(m, matrix_translation(owner.position.x, owner.position.y, owner.position.z));
    const Vec4 p = vec3_transform(offset, m);
    return {p.x, p.y, p.z};
}

// The world point of offset on bone `index`; false when the skeleton has no such bone.
bool bone_point_at(const _PLAYERDATA& owner, int32_t index, Vec3 offset, Vec3& out) {
    Matrix4 bone;
    if (!owner.bone_matrix_at(index, bone)) return false;
    out = owner_frame_point(owner, bone, offset);
    return true;
}

// The world point of a named bone's rest position; false when the model lacks the bone.
bool named_bone_point(const _PLAYERDATA& owner, const char* name, Vec3& out) {
    Vec3 pivot;
    Matrix4 bone;
    if (!owner.bone_pivot(name, pivot) || !owner.bone_matrix(name, bone)) return false;
    out = owner_frame_point(owner, bone, pivot);
    return true;
}

// Whether the attack the shot belongs to still runs (see shot_bones.h). The first update
// takes the attack the owner runs then, whatever its phase, as the shot's own: its
// number and its frame counter less the shot's frames, which stays the same while the
// attack moves on one frame a frame. A network client's copy (no owner's list) reads
// only what the server's snapshots carry, and the server's end of the shot.
bool attack_runs(_PLSHOT& shot, const _PLAYERDATA& owner, const Shot_update_args& args) {
    const Player_attack_state& a = owner.attack;
    const uint32_t start = static_cast<uint32_t>(a.attack_frame) - shot.frames;
    if (shot.mount_bound == 0) {
        shot.mount_bound = 1;
        shot.mount_attack = a.attack;
        shot.mount_attack_start = start;
    }
    const bool same_attack = owner.match.life_state == 0 && a.attack_phase != 0 && a.attack == shot.mount_attack;
    if (!args.owner_hits) return same_attack && args.removed_by_server == 0;
    return same_attack && start == shot.mount_attack_start;
}

Vec3 midpoint(Vec3 a, Vec3 b) { return (a + b) * 0.5f; }

// ---- drawing (client) -------------------------------------------------------------------

// Kind 23: a glow at each end of the beam and one stretched along it, rolled so that the
// flat beam faces the view: the longer of the vectors from its ends to the view position,
// turned back by the beam's yaw, gives the roll as its angle in the x-y plane.
void draw_cannon_beam(const _PLSHOT& shot, const Shot_update_args& args, float w) {
    if (!shot_draws(args)) return;
    const Vec3 root = shot.tail_point;
    const Vec3 beam = shot.position - root;
    const Vec3 from_root = args.view_position - root;
    const Vec3 from_tip = args.view_position - shot.position;
    const Vec3 longer = vec3_length(from_root) >= vec3_length(from_tip) ? from_root : from_tip;
    const float roll = planar_angle_deg(rotate_y_deg(-shot.yaw, longer));
    _DRAWLIST& list = *args.effect_draws;
    queue_effect_item(list, GLOW_FLAGS, root, {w, w, w}, {shot.pitch, shot.yaw, roll}, 24, 0);
    queue_effect_item(list, GLOW_FLAGS, root + beam * 0.5f, {w, w, vec3_length(beam) * 0.020833334f},
                      {shot.pitch, shot.yaw, roll}, 23, 0);
    queue_effect_item(list, GLOW_FLAGS, shot.position, {w, w, 2.0f}, {shot.pitch, shot.yaw - 180.0f, roll}, 24, 0);
}

// Kind 42: the tether from the anchor to the claw as two crossed ribbons (see
// TETHER_VERTICES for its length), then the claw wearing entry 3 of the owner's colours.
void draw_tether_claw(const _PLSHOT& shot, const Shot_update_args& args, Vec3 anchor) {
    if (!shot_draws(args)) return;
    _DRAWLIST& list = *args.effect_draws;
    const Vec3 along = shot.position - anchor;
    const float length = vec3_length(along);
    if (std::isfinite(length)) {
        constexpr int32_t most_pairs = TETHER_VERTICES / 2;
        const Vec3 e = shot_normalise(along, {});
        const float steps = length / TETHER_STEP;
        const int32_t k = steps < static_cast<float>(most_pairs - 1) ? static_cast<int32_t>(std::floor(steps))
                                                                      : most_pairs - 1;
        // How far the last stretch reaches into a step's texture; a cut tether's whole step.
        const float fraction = std::min(steps - static_cast<float>(k), 1.0f);
        Vec3 offsets[4];
        shot_trail_two_ribbon_points(0.67f, 0.0f, offsets);
        std::array<Strip_point, TETHER_VERTICES> points;
        for (int32_t ribbon = 0; ribbon < 2; ++ribbon) {
            for (int32_t i = 0; i <= k; ++i) {
                const bool even = i % 2 == 0;
                const bool last = i == k;
                const Vec3 at = last ? shot.position : anchor + e * (TETHER_STEP * static_cast<float>(i));
                float v = even ? 0.0081f : 0.697f;
                if (last) v = even ? 0.0081f + fraction * 0.6889f : 0.697f - fraction * 0.6889f;
                points[static_cast<size_t>(2 * i)] = {at + offsets[2 * ribbon], 0.6194f, v};
                points[static_cast<size_t>(2 * i + 1)] = {at + offsets[2 * ribbon + 1], 0.7169f, v};
            }
            shot_strip_item(list, DRAW_STRIP | DRAW_NO_DEPTH_WRITE, 52, shot.position, points.data(), 2 * (k + 1));
        }
    }
    shot_textured_model(list, shot, args, DRAW_EXPLICIT_TEXTURE, 52, 3, shot.position,
                        shot_model_world(shot.size, shot.pitch, shot.yaw, shot.position));
}

}  // namespace

bool bone_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Bone_params& p = bone_params(row);
    const float radius = p.radius_by_size ? shot.size * p.radius : p.radius;
    shot.hit_template.setup(p.shape, p.hit_class, shot.damage, shot.blow, shot.owner_id, shot.team, shot.owner_id, {},
                            {}, radius, shot.scale);
    // The cannon beam starts from its request position until its first frame finds the cannons.
    if (row.params == BONE_23) shot.tail_point = shot.position;
    return p.floor_lookup;
}

bool bone_sphere_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    // Without the owner's list (a network client's copy of a remote shot) it posts
    // nothing and follows the server's machine (see attack_runs).
    if (!shot_begin_update(shot)) return false;
    const _PLAYERDATA* owner = shot_same_owner(shot, args);
    if (!owner || !attack_runs(shot, *owner, args)) return true;
    Vec3 at;
    if (!bone_point_at(*owner, shot.param1, shot.position, at)) return true;
    const Bone_params& p = bone_params(row);
    const _HITDATA& t = shot.hit_template;
    // Kind 13 reaches one radius toward the eye (the eye itself when they coincide); as a
    // sphere it is tested at its centre, the second point only widens its bounding sphere.
    const Vec3 b = p.toward_eye ? at + shot_normalise(owner->match.eye - at, {}) * t.radius : at;
    shot_post_volume(shot, args, at, b, t.radius, t.damage, t.blow);
    if (p.effect_every != 0 && shot.age % p.effect_every == 0)
        shot_burst(shot, args, p.effect_kind, 0, at, owner->pitch, owner->yaw, 1.0f);
    return false;
}

bool bone_blade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    const _PLAYERDATA* owner = shot_same_owner(shot, args);
    if (!owner || !attack_runs(shot, *owner, args)) return true;
    Vec3 a, b;
    if (!bone_point_at(*owner, shot.param1, shot.position, a) || !bone_point_at(*owner, shot.param2, shot.velocity, b))
        return true;
    // The first frame only notes where the blade is.
    if (shot.age == 1) {
        shot.mount_ends[0] = a;
        shot.mount_ends[1] = b;
        return false;
    }
    // A sphere round the blade's middle, 1.2 blade lengths wide, whose bounding sphere
    // reaches back to the middle of last frame's blade.
    const Vec3 last_middle = midpoint(shot.mount_ends[0], shot.mount_ends[1]);
    shot.mount_ends[0] = a;
    shot.mount_ends[1] = b;
    const _HITDATA& t = shot.hit_template;
    shot.hit.setup(HIT_SPHERE, t.hit_class, t.damage, t.blow, shot.owner_id, shot.team, shot.owner_id, midpoint(a, b),
                   last_middle, 1.2f * vec3_length(b - a), t.scale);
    if (args.owner_hits) args.owner_hits->append(&shot.hit);
    return false;
}

bool bone_beam_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    // States: 0 rising for five frames, 1 active while the attack runs, 2 fading for fifteen.
    if (!shot_begin_update(shot)) return false;
    const _PLAYERDATA* owner = shot_same_owner(shot, args);
    if (!owner) return true;
    const bool runs = attack_runs(shot, *owner, args);
    Vec3 root, second;
    if (!bone_point_at(*owner, shot.param1, shot.position, root) ||
        !bone_point_at(*owner, shot.param2, shot.velocity, second))
        return true;
    // Two bones at one point give no axis: the beam then points along +z.
    const Vec3 d = shot_normalise(second - root, {0.0f, 0.0f, 1.0f});
    direction_to_angles(d, shot.yaw, shot.pitch);
    const float length = shot.size * bone_params(row).radius;
    const Vec3 tip = root + d * length;

    if (shot.state == 0 && shot.age > 5) {
        shot.state = 1;
        shot.age = 1;
    }
    if (shot.state == 1) {
        if (!runs) {
            shot.state = 2;
            shot.age = 0;
        } else if (args.owner_hits && shot.age == 1) {
            shot.mount_ends[0] = tip;
            shot.mount_ends[1] = root;
        } else if (args.owner_hits) {
            // The triangle the beam swept since last frame; its radius is the template's
            // (already size x 180) times the size again.
            const _HITDATA& t = shot.hit_template;
            shot.hit.v0 = tip;
            shot.hit.v1 = root;
            shot.hit.v2 = shot.mount_ends[0];
            shot.mount_ends[0] = tip;
            shot.mount_ends[1] = root;
            shot.hit.setup(t.shape, t.hit_class, t.damage, t.blow, shot.owner_id, shot.team, shot.owner_id, tip,
                           tip - root, t.radius * shot.size, t.scale);
            args.owner_hits->append(&shot.hit);
        }
    }
    if (shot.state == 2 && shot.age > 15) return true;

    if (shot_draws(args)) {
        const float age = static_cast<float>(shot.age);
        const float grown = shot.state == 0 ? age : shot.state == 2 ? 4.0f - age * 0.25f : 4.0f;
        const float s = shot.size * std::min(grown, 4.0f);
        shot_textured_model(*args.effect_draws, shot, args, BEAM_MODEL_FLAGS, 70, 2, root,
                            shot_model_world(s, shot.pitch, shot.yaw, root));
    }
    return false;
}

bool twin_cannon_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    // States: 0 firing for up to 60 frames, 1 fading for 16.
    if (!shot_begin_update(shot)) return false;
    const float size = shot.size;
    if (shot.state == 1) {
        if (shot.age + 1 > 16) return true;
        draw_cannon_beam(shot, args, size - static_cast<float>(shot.age) * size * 0.0625f);
        return false;
    }
    const _PLAYERDATA* owner = shot_same_owner(shot, args);
    if (!owner) return true;
    Vec3 left, right;
    if (!named_bone_point(*owner, "canon3[L]", left) || !named_bone_point(*owner, "canon3[R]", right)) return true;
    const Vec3 root = midpoint(left, right);
    shot.tail_point = root;
    shot.pitch = owner->pitch;
    shot.yaw = owner->yaw;
    // The beam grows by its speed a frame for 60 frames.
    const float reach = shot.speed * static_cast<float>(std::min<uint32_t>(shot.age, 60));
    shot.position = root + rotate_xy_deg(shot.pitch, shot.yaw, {0.0f, 0.0f, reach});
    if (shot.age % 5 == 0) {
        // A wall at the tip sparks; the beam goes on through it.
        Vec3 normal;
        if (shot.trace_map(args.floor, normal, 0) != 0) {
            direction_to_angles(normal, shot.yaw, shot.pitch);
            shot_burst(shot, args, 111, 19, shot.position, shot.pitch, shot.yaw, size);
        }
    }
    const float w = std::min(size, size * 0.125f * static_cast<float>(shot.age));
    if (args.owner_hits)
        shot_post_volume(shot, args, shot.position, root, shot.hit_template.radius * w, shot.hit_template.damage,
                         shot.hit_template.blow);
    if (shot.age > 60 || owner->match.motion >= REACTION_MOTIONS) {
        shot.state = 1;
        shot.age = 0;
    }
    // A beam that starts fading here is drawn at its fading width of age 0: the full size.
    draw_cannon_beam(shot, args, shot.state == 0 ? w : size);
    return false;
}

bool tether_claw_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    // Out for 15 frames toward the target, pulled back to the anchor for 16, then gone.
    // States: 0 striking, 1 no longer striking.
    if (!shot_begin_update(shot)) return false;
    const _PLAYERDATA* owner = shot_same_owner(shot, args);
    if (!owner) return true;
    Vec3 anchor;
    if (!named_bone_point(*owner, "deadman", anchor)) return true;
    const bool returning = shot.age >= 16;
    if (!returning) {
        Vec3 u;
        if (shot_target_direction(shot, args, u) && vec3_dot(shot.direction, u) > -0.5f)
            shot_turn_toward(shot, u, 5.0f, 10.0f);
    } else {
        const Vec3 back = anchor - shot.position;
        const float distance = vec3_length(back);
        if (distance > 0.0f && std::isfinite(distance)) {
            shot.direction = {back.x / distance, back.y / distance, back.z / distance};
            shot.velocity = shot.direction * shot.speed;
        }
    }
    direction_to_angles(shot.direction, shot.yaw, shot.pitch);
    if (returning) {
        // The claw keeps facing outward on its way back.
        shot.pitch = -shot.pitch;
        shot.yaw = wrap_degrees(shot.yaw - 180.0f);
    }
    if (shot.age > 31) return true;
    if (shot.state == 0) {
        Vec3 normal;
        const int wall = shot.trace_map(args.floor, normal, 0);
        if (returning) {
            shot.state = 1;
        } else if (wall != 0) {
            direction_to_angles(normal, shot.yaw, shot.pitch);
            shot_burst(shot, args, 111, 44, shot.position, shot.pitch, shot.yaw, shot.size);
            shot.state = 1;
        } else if (args.owner_hits) {
            const _HITDATA& t = shot.hit_template;
            shot_post_volume(shot, args, shot.position, shot.position, t.radius, t.damage, t.blow);
        }
    }
    shot.move();
    draw_tether_claw(shot, args, anchor);
    return false;
}
