// A machine's motions: the names of the codes, the switch of the two animation
// layers when the code changes, the bend of chest and waist, the bone queries that
// attacks and shots place their muzzles with, the body's world matrix, and the pose
// every machine takes every frame in every program.
#include "game/player/player_motion.h"

#include "data/math/angles.h"
#include "data/math/portable_libm.h"
#include "data/model/model.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"

#include <cstring>

namespace {

struct Motion_name {
    const char* name;
    int32_t code;
};

constexpr Motion_name MOTION_NAMES[] = {
    {"M_FORWARD", M_FORWARD},
    {"M_RIGHT", M_RIGHT},
    {"M_LEFT", M_LEFT},
    {"M_BACK", M_BACK},
    {"M_JUMP", M_JUMP},
    {"M_DOWN", M_DOWN},
    {"M_FLOAT", M_FLOAT},
    {"M_FLOAT_FORWARD", M_FLOAT_FORWARD},
    {"M_FLOAT_RIGHT", M_FLOAT_RIGHT},
    {"M_FLOAT_LEFT", M_FLOAT_LEFT},
    {"M_FLOAT_BACK", M_FLOAT_BACK},
    {"M_STOP", M_STOP},
    {"M_DASH", M_STOP},
    {"M_DASH_FORWARD", M_DASH_FORWARD},
    {"M_DASH_RIGHT", M_DASH_RIGHT},
    {"M_DASH_LEFT", M_DASH_LEFT},
    {"M_DASH_BACK", M_DASH_BACK},
    {"M_ATTACK1", 0x100},
    {"M_ATTACK2", 0x200},
    {"M_ATTACK3", 0x300},
    {"M_ATTACK4", 0x400},
    {"M_ATTACK5", 0x500},
    {"M_ATTACK6", 0x600},
    {"M_ATTACK7", 0x700},
    {"M_ATTACK8", 0x800},
    {"M_DAMAGE_BACK", M_DAMAGE_BACK},
    {"M_DAMAGE_LEFT", M_DAMAGE_LEFT},
    {"M_DAMAGE_RIGHT", M_DAMAGE_RIGHT},
    {"M_DAMAGE_FRONT", M_DAMAGE_FRONT},
    {"M_DEAD_FRONT", M_DEAD_FRONT},
    {"M_DROP", M_DROP},
    {"M_FACE_UP", M_FACE_UP},
    {"M_FACE_DOWN", M_FACE_DOWN},
    {"M_STANDUP_FRONT", M_STANDUP_FRONT},
    {"M_STANDUP_BACK", M_STANDUP_BACK},
    {"M_WIN1", M_WIN1},
    {"M_LOSE", M_LOSE},
    {"M_WIN2", M_WIN2},
    {"M_WIN3", M_WIN3},
    {"M_PROVOCATIOM1", M_PROVOCATIOM1},
    {"M_PROVOCATIOM2", M_PROVOCATIOM2},
    {"M_PROVOCATIOM3", M_PROVOCATIOM3},
};

// Bones the fannel machine bends with its chest.
constexpr int32_t FANNEL_CHARACTER = 7;
constexpr const char* FANNEL_BONES[] = {"fannel1[R]", "fannel1[L]", "fannel2[R]", "fannel2[L]"};
constexpr int32_t LARGE_CHARACTER = 13;

std::string_view field_text(const char (&field)[16]) { return {field, strnlen(field, sizeof field)}; }

// The quaternion of a turn about the x axis (yaw 0, pitch, roll 0).
Quaternion pitch_quaternion(float radians) {
    const float half = radians * 0.5f;
    return {portable_sinf(half), 0.0f, 0.0f, portable_cosf(half)};
}

} // namespace

namespace {

// The bone of a name (a 16-byte field of the status records, not always terminated),
// or null when the model, or the model itself, lacks it: said once per model and name.
const _BONESTATE* find_bone(const Model* model, const char* bone) {
    const std::string_view name = bone ? std::string_view(bone, strnlen(bone, 16)) : std::string_view();
    if (model) {
        const auto it = model->bones.find(name);
        if (it != model->bones.end() && it->second.index < model->bone_count) return &it->second;
    }
    player_local::report_missing_bone(model, name);
    return nullptr;
}

} // namespace

int32_t bone_index(const Model* model, const char* bone) {
    const _BONESTATE* b = find_bone(model, bone);
    return b ? static_cast<int32_t>(b->index) : -1;
}

int32_t motion_code_by_name(std::string_view name) {
    for (const Motion_name& m : MOTION_NAMES)
        if (name == m.name) return m.code;
    return 0;
}

const _MOTIONSET* motion_table_entry(const _PLAYERDATA& player, int32_t code) {
    if (code < 0) return nullptr;
    const int32_t group = code >> 8;
    const int32_t index = code & 255;
    if (group >= MOTION_GROUPS || index >= MOTION_GROUP_ENTRIES) return nullptr;
    return &player.motion_table[group][index];
}

// ---- the motion switch -----------------------------------------------------------------

bool _PLAYERDATA::apply_motion() {
    const int32_t old = match.motion;
    const int32_t wanted = match.requested_motion;
    if (old != MOTION_HELD_POSE1 && old != MOTION_HELD_POSE2 && wanted != old) {
        match.motion = wanted;
        const _MOTIONSET* e = motion_table_entry(*this, wanted);
        // A code without an entry (a held pose or a value from a peer or a script)
        // becomes the motion, but has no animations to switch to and no voice.
        if (!e) return false;
        if (model_pose.layers.size() < 2) model_pose.layers.resize(2);
        Motion_layer& a = model_pose.layers[0];
        Motion_layer& b = model_pose.layers[1];
        const std::string_view name_a = field_text(e->name_a);
        const std::string_view name_b = field_text(e->name_b);
        if (wanted >= M_PROVOCATIOM1) {
            // A provocation: both layers from the first start; the last value is its length.
            a.motion.assign(name_a);
            b.motion.assign(name_b);
            a.frame = b.frame = -static_cast<float>(e->start_a);
            attack.motion_value_a = e->value_a;
            attack.motion_value_b = e->value_b;
            attack.provocation_time = e->start_b;
        } else {
            // A layer already playing the entry's animation goes on where it is.
            if (a.motion != name_a) {
                a.motion.assign(name_a);
                a.frame = -static_cast<float>(e->start_a);
                attack.motion_value_a = e->value_a;
            }
            if (a.frame >= 0.0f) attack.motion_value_a = e->value_a;
            if (b.motion != name_b) {
                b.motion.assign(name_b);
                b.frame = -static_cast<float>(e->start_b);
                attack.motion_value_b = e->value_b;
            }
            if (b.frame >= 0.0f) attack.motion_value_b = e->value_b;
        }
        if ((wanted >> 8) != (old >> 8)) {
            // Reactions speak at once; a movement or attack speaks at its fifth frame.
            if (wanted >= M_DAMAGE_BACK) return true;
            voice.motion_voice_pending = 1;
            return false;
        }
    }
    if (voice.motion_voice_pending && attack.attack_frame == 5) {
        voice.motion_voice_pending = 0;
        return true;
    }
    return false;
}

bool _PLAYERDATA::set_motion_by_name(int32_t code, const char* animation, uint8_t result_pose_code, float facing_yaw) {
    match.requested_motion = code;
    match.motion = code;
    const bool voice_now = apply_motion();
    attack.result_pose = result_pose_code;
    pose.body_yaw = facing_yaw;
    yaw = facing_yaw;
    if (model_pose.layers.size() < 2) model_pose.layers.resize(2);
    const std::string_view name = animation ? std::string_view(animation) : std::string_view();
    for (Motion_layer& layer : model_pose.layers) {
        layer.motion.assign(name);
        layer.frame = 0.0f;
    }
    return voice_now;
}

// ---- bones ---------------------------------------------------------------------------

void _PLAYERDATA::twist_bones() {
    if (character >= LARGE_CHARACTER) return;
    auto turn = [this](const char* bone, Quaternion q) {
        const int32_t i = bone_index(model, bone);
        if (i < 0 || static_cast<size_t>(i) >= model_pose.overrides.size()) return;
        model_pose.overrides[static_cast<size_t>(i)] = {1, q};
    };
    const Quaternion chest = pitch_quaternion(pose.chest_pitch * DEG_TO_RAD);
    turn("mune", chest);
    if (character == FANNEL_CHARACTER)
        for (const char* bone : FANNEL_BONES) turn(bone, chest);
    turn("kosi", pitch_quaternion(pose.waist_pitch * DEG_TO_RAD));
}

bool _PLAYERDATA::bone_pivot(const char* bone, Vec3& out) const {
    out = {};
    const _BONESTATE* b = find_bone(model, bone);
    if (!b) return false;
    out = {b->local_offset.m[3][0], b->local_offset.m[3][1], b->local_offset.m[3][2]};
    return true;
}

bool _PLAYERDATA::bone_matrix_at(int32_t index, Matrix4& out) const {
    out = matrix_identity();
    if (index < 0 || static_cast<size_t>(index) >= model_pose.skinning.size() || !model ||
        static_cast<uint32_t>(index) >= model->bone_count) {
        player_local::report_bad_bone_index(model, index);
        return false;
    }
    out = matrix_transpose(model_pose.skinning[static_cast<size_t>(index)]);
    return true;
}

bool _PLAYERDATA::bone_matrix(const char* bone, Matrix4& out) const {
    out = matrix_identity();
    const int32_t i = bone_index(model, bone);
    return i >= 0 && bone_matrix_at(i, out);
}

Vec3 _PLAYERDATA::bone_point(const char* bone) const {
    Vec3 pivot;
    Matrix4 m;
    if (!bone_pivot(bone, pivot) || !bone_matrix(bone, m)) return position;
    const Vec4 p = vec3_transform(pivot, matrix_multiply(m, voice.world_matrix));
    return {p.x + position.x, p.y + position.y, p.z + position.z};
}

void _PLAYERDATA::body_yaw_matrix(Matrix4& out) const {
    out = matrix_rotation_y((pose.body_yaw - 180.0f) * DEG_TO_RAD);
}

// ---- the pose of every frame -----------------------------------------------------------

void _PLAYERDATA::pose_body(const _HITBOXLIST* hit_model, _HITLIST& hits, const Player_draw_args* drawing) {
    twist_bones();
    if (model && model_pose.skinning.size() == model->bone_count) {
        // Reactions and poses hold on their last frame, except the held pose 0x9FF.
        const bool hold = match.motion >= M_DAMAGE_BACK && match.motion != MOTION_HELD_POSE2;
        // The bone matrices come out the same bits either way; only drawing needs the
        // group keys that show and hide the model's parts.
        if (drawing)
            model->compute_pose_layered(model_pose, hold, drawing->arm_view);
        else
            model->compute_pose_without_keys(model_pose, hold);
    }
    match.eye = {position.x, position.y + voice.mid_hight, position.z};
    if (drawing) {
        draw(voice.world_matrix, drawing->model_draws, drawing->viewed, drawing->camera_mode,
             drawing->camera_distance);
        // The flames, ribbons and shield of the machine just drawn, from its new pose.
        if (drawing->effect_draws) update_trails(*drawing->effect_draws, drawing->camera_eye);
    } else {
        draw(voice.world_matrix, nullptr, false, 0, 0.0f);
    }
    build_body_hits(hit_model, hits);
}
