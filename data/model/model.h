#pragma once
// A loaded 3D model: the triangles of a text model sorted into mesh parts per object
// and material, the skeleton and skin of a skeleton file, the motions and the motion
// index, switchable object groups, and the device buffers made from the mesh parts;
// and Motion_state, the animation state of one instance of a model (a player, a
// shot, a menu figure). A model is shared by its instances; everything that differs
// per instance lives in a Motion_state.
//
// Posing follows the row-vector convention of data/math (p x M; A x B applies A
// first). The bone records' world matrices are shared: every pose of any instance
// rewrites them, so one model is posed by one thread at a time.
//
// Two variants: the client keeps mesh parts, groups, textures and device buffers;
// the match server keeps the skeleton, visibility, object indices, motions and the
// motion index only (no mesh parts, so no groups, no textures, no device objects).
// Both pose with the same code, so their matrices are the same bits.
#include "data/math/matrix.h"
#include "data/math/vector.h"
#include "data/model/mix.h"
#include "data/model/mkm.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class mki;
class Device_texture;
class Device_vertex_buffer;
class Model_device;
struct _MQOMATERIAL;

// The vertex of every model's buffers: 76 bytes, little-endian, no padding.
// A blend index is a bone index times 3 (the first of the bone's three shader
// constant rows); weight slot k pairs with index slot k.
struct Skin_vertex {
    float position[3];
    float normal[3];
    uint32_t diffuse;              // 0xAARRGGBB
    float uv[2];
    float weights[8];
    uint8_t indices[8];
};
static_assert(sizeof(Skin_vertex) == 76);
static_assert(offsetof(Skin_vertex, normal) == 12 && offsetof(Skin_vertex, diffuse) == 24);
static_assert(offsetof(Skin_vertex, uv) == 28 && offsetof(Skin_vertex, weights) == 36);
static_assert(offsetof(Skin_vertex, indices) == 68);

// Skin pairs a vertex keeps.
constexpr int SKIN_MAX_WEIGHTS = 8;
// The skinning shader's constant rows: of the 256 float4 rows a vertex shader gets,
// bone b takes the three rows from 10 + 3b (its transposed skinning matrix less the
// last row). A blend index names that first row, so it is the bone index times 3.
constexpr uint32_t SKIN_CONSTANT_ROWS = 256;
constexpr uint32_t SKIN_FIRST_BONE_ROW = 10;
constexpr uint32_t SKIN_ROWS_PER_BONE = 3;
// Most bones a skeleton may have: as many as fit in the rows after the first bone row.
constexpr uint32_t MODEL_MAX_BONES = (SKIN_CONSTANT_ROWS - SKIN_FIRST_BONE_ROW) / SKIN_ROWS_PER_BONE;
static_assert(MODEL_MAX_BONES == 82);
// The last bone's blend index must fit in the vertex's index byte.
static_assert((MODEL_MAX_BONES - 1) * SKIN_ROWS_PER_BONE <= 0xFF);

// The vertices of one object in one material, three per triangle.
struct Mesh_part {
    Device_vertex_buffer* buffer = nullptr;  // null until the device objects are made
    std::vector<Skin_vertex> vertices;
    uint32_t vertex_count = 0;
};

// The triangles of one object being built: material index to its vertex list. Only
// materials the object uses get a list, so a file of many objects and many
// materials costs what it holds.
using Material_vertex_lists = std::map<int32_t, std::vector<Skin_vertex>>;

// A switchable object group: variant name to object index. The object named
// "select:" + the group's name is its variant "default".
struct Object_group {
    std::map<std::string, uint32_t, std::less<>> variants;
};

// One colour of a character: the textures worn by its materials (entry k for the
// parts of material k) and the group variant shown with it. The textures belong to
// the texture cache they came from.
struct Color_set {
    std::vector<Device_texture*> textures;
    char selector_group[32] = {};
    char selector_variant[32] = {};
};

// One texture of a texture cache. The pack name is empty for colour-set entries.
struct Texture_entry {
    Device_texture* texture = nullptr;
    std::string file;
    std::string pack;
};

// Textures shared by models, found by file name byte for byte.
class Texture_cache {
public:
    Texture_cache() = default;
    Texture_cache(const Texture_cache&) = delete;
    Texture_cache& operator=(const Texture_cache&) = delete;
    ~Texture_cache() { free(); }

    // The first entry of that file name, or null.
    Texture_entry* find(std::string_view file) const;
    // Releases every entry's texture, frees the entries and empties the list.
    void free();

    std::vector<std::unique_ptr<Texture_entry>> entries;
};

// Appends the texture of an image file from the pack "trchara" to a colour set's
// list, all inside the device's lock: the cache's first entry of that file name
// when it holds a texture, else a new texture made on the device and added to the
// cache. When the file cannot be read or is no image the device reads, one line
// is printed, the cache is left as it was and the set gets a null entry (drawn
// white), so every later texture keeps its material's place; the result is then
// false. Without a device nothing is read and the set gets a null entry too.
bool get_texture_by_name(Color_set& set, Model_device* device, Texture_cache& cache, std::string_view file);

// One bone of a model's skeleton.
struct _BONESTATE {
    uint32_t index = 0;            // position in the skeleton file, from 0
    std::string name;
    Matrix4 local_offset;          // translation to the accumulated bind position
    Matrix4 inverse_bind;          // translation to its negation
    Matrix4 start_offset;          // translation to the bone's start, relative to its parent
    Matrix4 world;                 // written by every pose of any instance
    Quaternion bind_rotation;      // the skeleton's "srot"
    std::vector<_BONESTATE*> children;
    _BONESTATE* parent = nullptr;
};

// One animation layer of an instance.
struct Motion_layer {
    float frame = 0.0f;
    std::string motion;
};

// A bone turned by the player logic on top of its motion.
struct Bone_override {
    uint8_t enabled = 0;
    Quaternion rotation;
};

class Model;

// The animation state of one instance of a model.
struct Motion_state {
    std::vector<Matrix4> skinning;         // per bone index, transposed for the shader
    std::vector<Quaternion> sampled;       // per bone index
    std::vector<Bone_override> overrides;  // per bone index
    Vec3 root_position;
    std::vector<uint8_t> visibility;       // this instance's object visibility, 1 shown
    std::vector<Motion_layer> layers;
    const Color_set* colour_set = nullptr; // one of the main model's sets; not owned

    // Every member empty (the state of a new owner).
    void clear();
    // Every list emptied; the other members stay.
    void release();
    // Everything emptied and its storage given back.
    void destroy();

    // Prepares the state for a model: one skinning matrix, identity sampled rotation
    // and disabled override (0, 0, 0, 1) per bone, root position 0, the model's
    // visibility. Layers and the colour set are left alone.
    void bind(const Model& model);
    // Adds 1 to the frame counter of layer 0 (every layer when the model has a motion
    // index); a counter past its motion's endframe becomes the endframe (hold) or 0.
    void advance_frames(const Model& model, bool hold);
};

// The client keeps mesh parts; the server does not.
enum class Model_variant : uint8_t { client, server };

class Model {
public:
    explicit Model(Model_variant variant = Model_variant::client);
    // Releases any device buffer the owner left (the owner normally calls
    // release_device_objects first).
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Model_variant variant() const { return variant_; }
    bool keeps_meshes() const { return variant_ == Model_variant::client; }

    std::map<std::string, _BONESTATE, std::less<>> bones;         // by name
    std::vector<_BONESTATE*> root_bones;                          // skeleton file order
    std::vector<Device_texture*> material_textures;               // per material; null when not loaded
    std::vector<std::unique_ptr<Color_set>> colour_sets;          // character main models
    mkm motions;
    mix motion_index;
    uint32_t bone_count = 0;
    // Object name to (material index to part), both ordered.
    std::map<std::string, std::map<int32_t, Mesh_part>, std::less<>> meshes;
    std::map<std::string, uint32_t, std::less<>> object_indices;
    std::map<std::string, Object_group, std::less<>> groups;
    std::vector<uint8_t> visibility;                              // per object index, 1 visible
    std::vector<std::string> material_names;                      // object and stage models
    // Bone names and indices that callers asked this model for and it lacks, so that
    // each is reported once per model (the users of the model keep no such memory).
    mutable std::set<std::string, std::less<>> reported_missing_bones;

    // ---- building ----------------------------------------------------------
    // Appends a drawable object: its visibility and the next object index. The
    // object's vertex lists are stored with store_object_vertices.
    uint32_t add_object(std::string_view name, bool visible);
    // Object name of an index (object-index order is name order), or empty.
    const std::string& object_name(uint32_t index) const;
    // Creates the object's mesh entry (even when it has no triangles) and appends the
    // vertices of each non-empty list to part [object][material]. Does nothing in
    // the server variant.
    void store_object_vertices(std::string_view object, const Material_vertex_lists& per_material);
    // Builds the groups from the mesh map's object names: "select:G" makes group G
    // with variant "default"; "V|G" (V without a leading "sdef:" or "bdef:") adds
    // variant V to an existing group G, the first object of a variant name kept. A
    // second "select:G" prints one line naming G and changes nothing.
    void group_objects();
    // Fills the skeleton from the first Character of a skeleton file and runs
    // bind_pose. A skeleton is refused, leaving the model without bones, with one
    // line when it has more than MODEL_MAX_BONES bones, when two bones share a name,
    // when a bone names a parent that is no bone of the skeleton, or when parents
    // form a loop; the result is then false. No Character or no skeleton: no bones,
    // true.
    bool build_skeleton(const mki& skin);
    // Bind-pose matrices of every bone.
    void bind_pose();

    // ---- device objects and textures -----------------------------------------
    // A vertex buffer for every part with vertices and no buffer yet. False at the
    // first part the device refuses (that part and those after it stay without), and
    // false without a device.
    bool create_device_objects(Model_device* device);
    // Releases every part's buffer.
    void release_device_objects();
    // Per material in file order: its name into material_names, its texture (from
    // the cache, else read from the pack and made on the device inside its lock and
    // added to the cache; null when it cannot be had) into material_textures.
    void load_material_textures(Model_device* device, Texture_cache& cache, std::string_view pack,
                                const std::vector<_MQOMATERIAL>& materials);
    // Reads a motion index into the model (which switches the layered behaviour on).
    // False, the index untouched, when the text cannot be read.
    bool load_mix(std::string_view pack, std::string_view file);

    // ---- posing ----------------------------------------------------------------
    // Binds the state, appends two layers at frame 0 playing the motion and computes
    // one single-layer pose with wrap.
    void start_motion(std::string_view motion, Motion_state& state);
    // Bone matrices, the group keys of layer 0 at its frame, the frame advance.
    void compute_pose(Motion_state& state, bool hold);
    // Bone matrices, then the arm view or the layered group keys, the frame advance.
    void compute_pose_layered(Motion_state& state, bool hold, bool arm_view);
    // The server's pose: bone matrices and the frame advance, no display keys.
    void compute_pose_without_keys(Motion_state& state, bool hold);

    // The pieces of a pose, for callers that need them apart.
    void compute_bone_matrices(Motion_state& state);
    void apply_group_keys(Motion_state& state) const;
    void apply_group_keys_layered(Motion_state& state) const;
    void apply_arm_view(Motion_state& state) const;

    // The bone of an index (skeleton file order), or null.
    const _BONESTATE* bone_at(uint32_t index) const;
    // The layer a bone follows among layer_count layers: 0 without a motion index, for
    // a name without an entry, and for a value outside 0 to layer_count - 1.
    int32_t bone_layer(const _BONESTATE& bone, size_t layer_count) const;

private:
    struct Pose_context;
    void bind_bone(_BONESTATE& bone, Matrix4 accumulated);
    void build_bone_matrix(_BONESTATE& bone, const Matrix4& parent, Motion_state& state, const Pose_context& pose);
    void sample_rotation(const _BONESTATE& bone, Motion_state& state, const Pose_context& pose) const;
    Matrix4 sample_root_translation(const _BONESTATE& bone, Motion_state& state, const Pose_context& pose) const;
    void show_variant(Motion_state& state, std::string_view group, std::string_view variant) const;
    // Brings the per-bone copies below up to date with the skeleton, the motion
    // index and the motions (a look at three numbers when nothing changed).
    void refresh_bone_lookups();
    // The rotation track of every bone (by index) in a motion, null where it has none.
    const std::vector<const mkm::QUATERNION*>& bone_tracks(const mkm::MOTION& motion);

    Model_variant variant_;
    std::vector<_BONESTATE*> bones_by_index_;
    // The posing reads these per bone instead of looking the bone's name up every
    // frame. Each is filled from the revision of what it copies and read again when
    // that revision (or the skeleton's) moves on.
    uint64_t skeleton_revision_ = 0;
    uint64_t layers_skeleton_revision_ = 0, layers_index_revision_ = 0;
    uint64_t tracks_skeleton_revision_ = 0, tracks_motions_revision_ = 0;
    std::vector<int32_t> bone_layer_entries_;   // the index's value per bone, -1 without an entry
    std::unordered_map<const mkm::MOTION*, std::vector<const mkm::QUATERNION*>> bone_tracks_;
    std::vector<std::string> object_names_;   // by object index
};

// A frame number of a motion file as the frame counters compare it: the 32 bits
// read as unsigned, so a negative number lies beyond every counter.
inline float motion_frame(int32_t frame) { return static_cast<float>(static_cast<uint32_t>(frame)); }
inline float motion_frame(uint32_t frame) { return static_cast<float>(frame); }
