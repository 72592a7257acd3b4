// The skeleton of a model and the posing of its instances: bind pose, rotation and
// root sampling, skinning matrices, object-group switching and the frame advance.
#include "data/model/mki.h"
#include "data/model/model.h"
#include "data/model/model_text_local.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr std::string_view ARM_VIEW_PREFIX = "bdef:arm";

// Inverts a matrix only when its rotation part is identity. bind_bone meets that, since it builds
// its accumulated offsets from translations alone.
Matrix4 with_negated_translation(Matrix4 m) {
    for (int c = 0; c < 3; ++c) m.m[3][c] = -m.m[3][c];
    return m;
}

// A name that fills all 32 bytes has no terminator, so the length search stops at the end of the
// field.
std::string_view field_text(const char (&field)[32]) { return {field, strnlen(field, sizeof field)}; }

} // namespace

// The motions of a pose's layers, looked up once per pose (the first few layers;
// the rest, which the game never has, are looked up when asked for), with their
// per-bone rotation tracks, and the layer count the bones' layers are held to.
struct Model::Pose_context {
    // Layers past this count take a motion lookup and a track lookup by name for every bone that
    // follows them.
    static constexpr size_t CACHED = 4;
    const Model& model;
    const Motion_state& state;
    std::array<const mkm::MOTION*, CACHED> cached{};
    std::array<const std::vector<const mkm::QUATERNION*>*, CACHED> tracks{};
    int32_t layer_count = 0;

    // Takes the model non-const because bone_tracks fills its table on first use.
    // refresh_bone_lookups must have run before, or the tables read here may belong to an earlier
    // skeleton or motion set.
    Pose_context(Model& m, const Motion_state& s) : model(m), state(s) {
        for (size_t i = 0; i < CACHED && i < s.layers.size(); ++i) {
            cached[i] = m.motions.find(s.layers[i].motion);
            if (cached[i]) tracks[i] = &m.bone_tracks(*cached[i]);
        }
        layer_count = static_cast<int32_t>(std::min<size_t>(s.layers.size(), INT32_MAX));
    }
    // The motion of layer i, or null (no such layer, or no motion of its name).
    const mkm::MOTION* motion(size_t i) const {
        if (i >= state.layers.size()) return nullptr;
        return i < CACHED ? cached[i] : model.motions.find(state.layers[i].motion);
    }
    // The layer a bone follows, as bone_layer gives it.
    size_t layer(const _BONESTATE& bone) const {
        if (!model.motion_index.loaded) return 0;
        const int32_t value = model.bone_layer_entries_[bone.index];
        // An entry of -1 (bone not in the index) or one past the state's layers falls back to
        // layer 0. With two layers, entry 1 gives layer 1, while 2 and -1 both give 0.
        return value < 0 || value >= layer_count ? 0 : static_cast<size_t>(value);
    }
    // The rotation track of a bone in the motion of layer i (not null), or null.
    const mkm::QUATERNION* track(size_t i, const mkm::MOTION& motion, const _BONESTATE& bone) const {
        // tracks[i] is set exactly when cached[i] is, so a caller that got a motion from motion(i)
        // can dereference it.
        if (i < CACHED) return (*tracks[i])[bone.index];
        const auto it = motion.quaternions.find(bone.name);
        return it == motion.quaternions.end() ? nullptr : &it->second;
    }
};

// Brings the two per-bone tables up to date by comparing revisions, so an unchanged model costs a
// few comparisons per pose. The layer table depends on the skeleton and the motion index, the
// track table on the skeleton and the motions.
void Model::refresh_bone_lookups() {
    if (layers_skeleton_revision_ != skeleton_revision_ || layers_index_revision_ != motion_index.index.revision ||
        bone_layer_entries_.size() != bones_by_index_.size()) {
        bone_layer_entries_.assign(bones_by_index_.size(), -1);
        for (size_t i = 0; i < bones_by_index_.size(); ++i) {
            const auto it = motion_index.index.entries.find(bones_by_index_[i]->name);
            if (it != motion_index.index.entries.end()) bone_layer_entries_[i] = it->second;
        }
        layers_skeleton_revision_ = skeleton_revision_;
        layers_index_revision_ = motion_index.index.revision;
    }
    if (tracks_skeleton_revision_ != skeleton_revision_ || tracks_motions_revision_ != motions.revision) {
        // Entries are keyed by the address of a motion and point at its tracks, so none may
        // outlive a change of the motions. bone_tracks refills the table one motion at a time.
        bone_tracks_.clear();
        tracks_skeleton_revision_ = skeleton_revision_;
        tracks_motions_revision_ = motions.revision;
    }
}

// Does the name lookups of a motion once, on the first request, and gives a list in bone index
// order with null for a bone the motion does not turn.
const std::vector<const mkm::QUATERNION*>& Model::bone_tracks(const mkm::MOTION& motion) {
    auto [it, inserted] = bone_tracks_.try_emplace(&motion);
    if (inserted) {
        it->second.assign(bones_by_index_.size(), nullptr);
        for (size_t i = 0; i < bones_by_index_.size(); ++i) {
            const auto track = motion.quaternions.find(bones_by_index_[i]->name);
            if (track != motion.quaternions.end()) it->second[i] = &track->second;
        }
    }
    return it->second;
}

// ---- skeleton --------------------------------------------------------------------

bool Model::build_skeleton(const mki& skin) {
    // Taken before any early return, so that the lookup tables are rebuilt even when the new
    // skeleton is empty or refused.
    skeleton_revision_ = next_model_data_revision();
    bones.clear();
    root_bones.clear();
    bones_by_index_.clear();
    bone_count = 0;
    if (skin.characters.empty() || !skin.characters.front().skeleton) return true;
    const mki::SKELTON& skeleton = *skin.characters.front().skeleton;

    // Empties what was built so far, so a refused skeleton leaves the model with no bones instead
    // of half a tree.
    auto refuse = [this](const char* why, std::string_view name) {
        model_text::report("skeleton", "%s %s: skeleton refused", why, model_text::shown(name).c_str());
        bones.clear();
        root_bones.clear();
        bones_by_index_.clear();
        bone_count = 0;
        return false;
    };
    if (skeleton.bones.size() > MODEL_MAX_BONES) {
        model_text::report("skeleton", "%zu bones, more than the %u the shader constants hold: skeleton refused",
                           skeleton.bones.size(), MODEL_MAX_BONES);
        return false;
    }

    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        const mki::BONE& source = skeleton.bones[i];
        // bones_by_index_ and the parent and child links hold addresses of this map's elements, so
        // bones must not be added or removed without rebuilding them all.
        auto [it, inserted] = bones.try_emplace(source.name);
        if (!inserted) return refuse("a second bone named", source.name);
        _BONESTATE& bone = it->second;
        // The position in the file is also the bone's place in the sampled, skinning and overrides
        // arrays of each state.
        bone.index = static_cast<uint32_t>(i);
        bone.name = source.name;
        bone.bind_rotation = source.srot;
        // A start that names no point of the skeleton counts as no offset.
        const mki::LOCATE* start = skeleton.find_locate(source.start);
        bone.start_offset = start ? matrix_translation(start->spos[0], start->spos[1], start->spos[2]) : matrix_identity();
        bones_by_index_.push_back(&bone);
    }
    // Parents are linked in a second pass because a bone may be listed before its parent.
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        const mki::BONE& source = skeleton.bones[i];
        _BONESTATE& bone = *bones_by_index_[i];
        if (source.coordinate.empty()) {
            root_bones.push_back(&bone);
            continue;
        }
        const auto parent = bones.find(source.coordinate);
        if (parent == bones.end()) return refuse("a parent that is no bone of the skeleton:", source.coordinate);
        bone.parent = &parent->second;
        parent->second.children.push_back(&bone);
    }
    // Every bone must hang below a root; bones on a loop of parents (and those below
    // them) are never reached from one.
    std::vector<uint8_t> reached(skeleton.bones.size(), 0);
    std::vector<const _BONESTATE*> stack(root_bones.begin(), root_bones.end());
    // A bone has one parent at most, so the walk meets it once at most and must end. If A names B
    // as parent and B names A, neither is a root and both stay unmarked.
    while (!stack.empty()) {
        const _BONESTATE* bone = stack.back();
        stack.pop_back();
        reached[bone->index] = 1;
        stack.insert(stack.end(), bone->children.begin(), bone->children.end());
    }
    for (size_t i = 0; i < reached.size(); ++i)
        if (!reached[i]) return refuse("parents loop above", bones_by_index_[i]->name);
    // Set only once the whole tree is accepted. compute_bone_matrices compares the arrays of a
    // state with this count.
    bone_count = static_cast<uint32_t>(skeleton.bones.size());
    bind_pose();
    return true;
}

void Model::bind_pose() {
    for (_BONESTATE* root : root_bones) bind_bone(*root, matrix_identity());
}

// Adds up start offsets from the root down, without ever putting a rotation into the matrix. With
// no bind rotation, a root at y = 10 and a child offset of 5 give the child a local_offset of 15
// and an inverse_bind of -15.
void Model::bind_bone(_BONESTATE& bone, Matrix4 accumulated) {
    if (bone.parent) {
        // The start offset turned by the parent's own bind rotation only.
        const Matrix4 turned = matrix_multiply(bone.start_offset, matrix_rotation_quaternion(bone.parent->bind_rotation));
        for (int c = 0; c < 3; ++c) accumulated.m[3][c] += turned.m[3][c];
    } else {
        accumulated = bone.start_offset;
    }
    bone.local_offset = accumulated;
    bone.inverse_bind = with_negated_translation(accumulated);
    for (_BONESTATE* child : bone.children) bind_bone(*child, accumulated);
}

const _BONESTATE* Model::bone_at(uint32_t index) const {
    return index < bones_by_index_.size() ? bones_by_index_[index] : nullptr;
}

// Looks the bone up by name on each call; posing reads the table of refresh_bone_lookups instead.
// Both must choose the same layer for a bone.
int32_t Model::bone_layer(const _BONESTATE& bone, size_t layer_count) const {
    return motion_index.layer_of(bone.name, static_cast<int32_t>(std::min<size_t>(layer_count, INT32_MAX)));
}

// ---- sampling --------------------------------------------------------------------

void Model::sample_rotation(const _BONESTATE& bone, Motion_state& state, const Pose_context& pose) const {
    const size_t layer = pose.layer(bone);
    const mkm::MOTION* motion = pose.motion(layer);
    // With no motion or no track the bone keeps the rotation sampled last, so it holds still
    // instead of snapping back.
    if (!motion) return;
    const mkm::QUATERNION* track = pose.track(layer, *motion, bone);
    if (!track) return;
    Quaternion& out = state.sampled[bone.index];
    if (track->keys.empty()) {
        out = Quaternion{};
        return;
    }
    const float f = state.layers[layer].frame;
    // The first key at or past the frame decides, which needs keys in ascending order. Past the
    // last key the rotation stays as it is.
    for (const mkm::QUATERNION::Key& key : track->keys) {
        const float kf = motion_frame(key.frame);
        const Quaternion q{key.x, key.y, key.z, key.w};
        if (kf == f) {
            out = q;
            return;
        }
        if (kf > f) {
            // A step of 1/(frames left) of the way from wherever the instance is.
            out = quaternion_slerp(out, q, 1.0f / (kf - f));
            return;
        }
    }
}

// Steps root_position as sample_rotation steps a rotation, using the motion's first vector track
// only. With x at 2 and a key of 8 at frame 10, frames 7, 8 and 9 give 4, 6 and 8. Without a later
// key the position stays.
Matrix4 Model::sample_root_translation(const _BONESTATE& bone, Motion_state& state, const Pose_context& pose) const {
    const size_t layer = pose.layer(bone);
    const mkm::MOTION* motion = pose.motion(layer);
    Vec3& p = state.root_position;
    if (motion && !motion->vectors.empty()) {
        const float f = state.layers[layer].frame;
        for (const mkm::VECTOR::Key& key : motion->vectors.front().keys) {
            const float kf = motion_frame(key.frame);
            if (kf > f) {
                const float t = 1.0f / std::fabs(kf - f);
                p = {p.x + t * (key.x - p.x), p.y + t * (key.y - p.y), p.z + t * (key.z - p.z)};
                break;
            }
            if (kf == f) {
                p = {key.x, key.y, key.z};
                break;
            }
        }
    }
    return matrix_translation(p.x, p.y, p.z);
}

// ---- bone matrices -----------------------------------------------------------------

void Model::compute_bone_matrices(Motion_state& state) {
    // A state bound to another skeleton has nothing to pose here.
    if (state.skinning.size() != bone_count || state.sampled.size() != bone_count ||
        state.overrides.size() != bone_count)
        return;
    // Has to come before the Pose_context, whose constructor already reads the track table.
    refresh_bone_lookups();
    const Pose_context pose(*this, state);
    for (_BONESTATE* root : root_bones) build_bone_matrix(*root, matrix_identity(), state, pose);
}

// Poses one bone and then its children. The parent argument is the parent's skinning matrix, not
// its world matrix, because local_offset is measured from the root and not from the parent.
void Model::build_bone_matrix(_BONESTATE& bone, const Matrix4& parent, Motion_state& state, const Pose_context& pose) {
    const Quaternion inverse_parent = bone.parent ? quaternion_inverse(bone.parent->bind_rotation) : Quaternion{};
    sample_rotation(bone, state, pose);
    // The sampled rotation is set between the parent's inverse bind rotation and the bone's own,
    // so a sample equal to the parent's bind rotation times the inverse of the bone's own leaves
    // the bone in its bind pose.
    Quaternion q = quaternion_multiply(quaternion_multiply(inverse_parent, state.sampled[bone.index]), bone.bind_rotation);
    const Bone_override& turn = state.overrides[bone.index];
    // The override turns only the result. The sampled rotation stays untouched, so the next
    // frame's interpolation does not start from the turned pose.
    if (turn.enabled) q = quaternion_multiply(q, turn.rotation);
    // Negating w alone gives the inverse rotation, because a quaternion and its negative stand for
    // the same turn.
    const Matrix4 r = matrix_rotation_quaternion({q.x, q.y, q.z, -q.w});
    const Matrix4 t = bone.parent ? bone.local_offset : sample_root_translation(bone, state, pose);
    // Written to the model's bone and not to the state, so it holds the pose of the instance
    // computed last. Read it before another instance of this model is posed.
    bone.world = matrix_multiply(matrix_multiply(r, t), parent);
    // If a root bound at y = 10 moves to 12 unturned, its skin matrix shifts by 2, and a child
    // with local_offset 15 lands at 17.
    const Matrix4 skin = matrix_multiply(matrix_multiply(matrix_multiply(bone.inverse_bind, r), t), parent);
    // Only the stored copy is transposed; the children need the matrix as it was.
    state.skinning[bone.index] = matrix_transpose(skin);
    for (_BONESTATE* child : bone.children) build_bone_matrix(*child, skin, state, pose);
}

// ---- visibility ----------------------------------------------------------------------

void Model::show_variant(Motion_state& state, std::string_view group, std::string_view variant) const {
    // An unknown group changes nothing, but an unknown variant of a known group hides all its
    // objects. Objects outside the group are left alone.
    const auto it = groups.find(group);
    if (it == groups.end()) return;
    for (const auto& [name, index] : it->second.variants)
        if (index < state.visibility.size()) state.visibility[index] = name == variant ? 1 : 0;
}

// Applies only events that fall exactly on the current frame of layer 0, so visibility carries
// over from call to call and a frame that is never posed loses its events.
void Model::apply_group_keys(Motion_state& state) const {
    if (state.layers.empty()) return;
    const mkm::MOTION* motion = motions.find(state.layers[0].motion);
    if (!motion) return;
    const float x = state.layers[0].frame;
    for (const auto& [name, track] : motion->strings) {
        if (!groups.contains(name)) continue;
        for (const mkm::STRING::Event& event : track.events)
            if (motion_frame(event.frame) == x) show_variant(state, name, event.text);
    }
}

void Model::apply_group_keys_layered(Motion_state& state) const {
    // Visibility is rebuilt on each call: everything is shown, then the events up to the current
    // frame are replayed in track order, the last one winning. This keeps it right after a jump in
    // frames.
    std::fill(state.visibility.begin(), state.visibility.end(), uint8_t{1});
    if (state.layers.empty()) return;
    const mkm::MOTION* motion = motions.find(state.layers[0].motion);
    if (!motion) return;
    const float x = std::max(state.layers[0].frame, 0.0f);
    for (const auto& [name, track] : motion->strings) {
        if (!groups.contains(name)) continue;
        // The group the colour set selects shows the set's variant, whatever the events.
        const bool selected = state.colour_set && name == field_text(state.colour_set->selector_group);
        // The selected variant is also set from inside this loop, so a selected group whose track
        // has no events stays fully shown.
        for (const mkm::STRING::Event& event : track.events) {
            if (selected) {
                show_variant(state, name, field_text(state.colour_set->selector_variant));
            } else if (motion_frame(event.frame) <= x) {
                show_variant(state, name, event.text);
            }
        }
    }
}

// Shows only the arm objects, then replays the weapon events up to the current frame, which can
// show a weapon variant without the prefix. With no such event, the arms alone remain.
void Model::apply_arm_view(Motion_state& state) const {
    for (size_t i = 0; i < object_names_.size() && i < state.visibility.size(); ++i)
        state.visibility[i] = object_names_[i].starts_with(ARM_VIEW_PREFIX) ? 1 : 0;
    if (state.layers.empty()) return;
    const mkm::MOTION* motion = motions.find(state.layers[0].motion);
    if (!motion || !groups.contains("weapon")) return;
    const auto track = motion->strings.find("weapon");
    if (track == motion->strings.end()) return;
    const float x = std::max(state.layers[0].frame, 0.0f);
    for (const mkm::STRING::Event& event : track->second.events)
        if (motion_frame(event.frame) <= x) show_variant(state, "weapon", event.text);
}

// ---- frame advance and the poses -------------------------------------------------------

void Motion_state::advance_frames(const Model& model, bool hold) {
    // Without a motion index each bone follows layer 0, so the other layers stand still.
    const size_t n = model.motion_index.loaded ? layers.size() : std::min<size_t>(1, layers.size());
    for (size_t i = 0; i < n; ++i) {
        Motion_layer& layer = layers[i];
        layer.frame += 1.0f;
        // A layer playing no motion of the model has nothing past frame 0.
        const mkm::MOTION* motion = model.motions.find(layer.motion);
        const float end = motion ? motion_frame(motion->endframe) : 0.0f;
        // The end frame itself is still played. With an end of 30, a layer at 30 steps to 31 and
        // then goes back to 0, or stays at 30 when held.
        if (layer.frame > end) layer.frame = hold ? end : 0.0f;
    }
}

// Binding comes first because compute_bone_matrices skips a state whose arrays do not fit the
// skeleton. The motion goes into two layers, so bones that the index puts on layer 1 have one to
// follow.
void Model::start_motion(std::string_view motion, Motion_state& state) {
    state.bind(*this);
    state.layers.push_back({0.0f, std::string(motion)});
    state.layers.push_back({0.0f, std::string(motion)});
    compute_pose(state, false);
}

// Advancing comes last: matrices and events must see the same frame, and a fresh layer has to be
// posed at frame 0 first. Afterwards the state holds the frame of the next call.
void Model::compute_pose(Motion_state& state, bool hold) {
    compute_bone_matrices(state);
    apply_group_keys(state);
    state.advance_frames(*this, hold);
}

// Unlike compute_pose, the visibility here does not depend on earlier calls, since both branches
// set it anew from the frame.
void Model::compute_pose_layered(Motion_state& state, bool hold, bool arm_view) {
    compute_bone_matrices(state);
    if (arm_view) {
        apply_arm_view(state);
    } else {
        apply_group_keys_layered(state);
    }
    state.advance_frames(*this, hold);
}

// Leaves the visibility of the state as it was, even when the motion has events on this frame.
void Model::compute_pose_without_keys(Motion_state& state, bool hold) {
    compute_bone_matrices(state);
    state.advance_frames(*this, hold);
}
