#pragma once
// Draw items and draw lists of a match. Everything drawn as a model (machines, shots,
// effects, trails) is described by a _DRAWITEM and collected, frame by frame, in a
// _DRAWLIST; the scene draws a list's items from first to last. In sorted mode a list
// runs from the farthest item to the nearest (so transparent effects blend over what
// lies behind them); among items at the same distance the one added first comes first.
//
// The records stay in memory (they are never written to a file or sent), so their
// layout follows the compiler: _DRAWITEM is 19,696 bytes on 64-bit builds, most of it
// the inline strip of 256 model vertices.
#include "data/math/matrix.h"
#include "data/math/vector.h"
#include "data/model/model.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class Device_texture;

// Draw flags of an item.
enum : uint32_t {
    DRAW_TEXTURE_SCROLL = 0x20,      // sampler 0 wraps; the texture offset moves the texture
    DRAW_TEXTURE_VARIANT = 0x40,     // every part wears the material texture of the texture index
    DRAW_ATTACHED = 0x80,            // attach vector and matrix feed the attach shader
    DRAW_BILLBOARD = 0x400,          // faces the camera
    DRAW_BILLBOARD_DIRECTED = 0x800, // turned toward the item's direction
    DRAW_STRIP = 0x1000,             // the inline triangle strip
    DRAW_NO_DEPTH_WRITE = 0x2000,
    DRAW_EXPLICIT_TEXTURE = 0x8000,  // the explicit texture for every part
};

// Vertices an item's inline strip holds.
constexpr int DRAW_STRIP_VERTICES = 256;
constexpr uint32_t DRAW_COLOUR_OPAQUE = 0xFFFFFFFFu;
// Half-transparent purple of the yaw-only effect items.
constexpr uint32_t DRAW_COLOUR_EFFECT2 = 0x80800080u;

// A texture offset for scrolled textures.
struct Texture_offset {
    float u = 0.0f, v = 0.0f;
    bool operator==(const Texture_offset&) const = default;
};

// One drawable thing. The default item is the one init() gives, with direction and the
// attach fields zero and the strip zeroed.
struct _DRAWITEM {
    uint32_t flags = 0;
    int8_t model_index = 0;            // slot of the list's model table; negative: one triangle
    uint8_t texture_index = 0;         // material texture variant (DRAW_TEXTURE_VARIANT)
    uint8_t variant = 0;               // 0 main model, 1 "m_" model, 2 "s_" model
    const Device_texture* texture = nullptr;  // DRAW_EXPLICIT_TEXTURE; not owned
    Vec3 position;                     // the distance to the camera is measured from here
    Vec3 direction;                    // DRAW_BILLBOARD_DIRECTED
    Matrix4 world = matrix_identity();
    Texture_offset texture_offset;     // DRAW_TEXTURE_SCROLL
    uint8_t posed = 0;                 // 1: drawn with the motion state's pose
    const Motion_state* motion = nullptr;  // posed items; not owned
    Vec4 attach_vector;                // DRAW_ATTACHED
    Matrix4 attach_matrix;             // DRAW_ATTACHED
    Vec3 scale{1.0f, 1.0f, 1.0f};
    float distance = 0.0f;             // to the list's camera, written by _DRAWLIST::add
    int32_t strip_count = 0;           // strip vertices in use (DRAW_STRIP)
    Skin_vertex strip[DRAW_STRIP_VERTICES] = {};  // the first three also make a one-triangle item
    uint32_t colour = DRAW_COLOUR_OPAQUE;  // ARGB tint
    _DRAWITEM* next = nullptr;         // link within a list

    // Flags, model and texture index, variant 0, no explicit texture, position 0,
    // identity world matrix, texture offset 0, not posed and no motion state, scale 1,
    // distance 0, no strip vertices, opaque white, no link. Direction, the attach
    // fields and the strip's vertices are left as they are.
    void init();
    // Writes the given fields and variant 0, not posed, scale 1, distance 0, no strip
    // vertices, opaque white, no link. The explicit texture, the motion state, the
    // texture offset, direction and attach fields are left as they are.
    void set(uint32_t flags, int8_t model_index, uint8_t texture_index, Vec3 position, const Matrix4& world);
    // set() and the texture offset.
    void set_ex(uint32_t flags, int8_t model_index, uint8_t texture_index, Vec3 position, const Matrix4& world,
                float offset_u, float offset_v);
};

// The inline strip is what makes a strip item one allocation: keep it whole.
static_assert(sizeof(Skin_vertex) == 76);
static_assert(sizeof(_DRAWITEM::strip) == DRAW_STRIP_VERTICES * 76);
static_assert(std::is_trivially_copyable_v<_DRAWITEM>);

// A posed item of a model's main variant: flags 0, the model index, the motion state,
// position, world matrix, scale 1, posed, variant 0, distance 0, the colour, no strip
// vertices, no link. The texture index, texture offset and explicit texture are left.
void fill_model_draw_item_first_variant(_DRAWITEM& item, int8_t model_index, const Motion_state& motion,
                                        Vec3 position, const Matrix4& world, uint32_t colour);

// A posed item of a model's lighter variant: flags 0, the model index, the level as the
// variant (1 the "m_" model, 2 the "s_" model), the motion state, position, world
// matrix, scale 1, posed, distance 0, no strip vertices, the colour, no link.
void fill_model_draw_item(_DRAWITEM& item, int8_t model_index, uint8_t level, const Motion_state& motion,
                          Vec3 position, const Matrix4& world, uint32_t colour);
// A ribbon item: the flags, the model index, texture index and variant 0, position,
// world matrix, scale 1, distance 0, not posed, opaque white, and the strip vertices
// copied in. A count above DRAW_STRIP_VERTICES is cut to it (the item holds no more);
// a negative count copies none. Returns the count stored.
int32_t fill_trail_draw_item(_DRAWITEM& item, int32_t count, int8_t model_index, uint32_t flags, Vec3 position,
                             const Matrix4& world, const Skin_vertex* points);

// The items of one frame. The list owns copies of the items added to it until the
// next clear; their storage is kept and reused by later frames, and freed with the list.
struct _DRAWLIST {
    _DRAWLIST() = default;
    _DRAWLIST(const _DRAWLIST&) = delete;
    _DRAWLIST& operator=(const _DRAWLIST&) = delete;

    // Items inserted in sorted mode since the last clear.
    int32_t count() const { return count_; }
    // The first item to draw; follow next to the end.
    const _DRAWITEM* first() const { return first_; }
    const _DRAWITEM* last() const { return last_; }

    // Copies the item into the list. Unsorted mode: appended, count unchanged. Sorted
    // mode: its distance to the camera position is stored in the copy; an item that is
    // not farther than 0 (it sits at the camera) is dropped; otherwise it goes before
    // the first item that is nearer than itself (after every item at its distance, last
    // when there is none), and the count grows by one.
    void add(const _DRAWITEM& item);
    // Removes every item: no first or last item, count 0. The mode stays.
    void clear();
    // Removes every item and returns to sorted mode: the state of a new list. A new
    // match calls it for its lists, so a previous match's teardown (which leaves them
    // unsorted) does not carry over.
    void reset_sorted();

private:
    int32_t count_ = 0;
public:
    uint8_t unsorted = 0;              // 0 sorted mode; otherwise arrival order
    Vec3 camera_position;              // written by the match camera every frame
    Vec3 view_direction;               // camera target minus camera position
private:
    _DRAWITEM* first_ = nullptr;
    _DRAWITEM* last_ = nullptr;

    // Links a sorted-mode item in before the first item nearer than itself.
    void link_sorted(_DRAWITEM* item);

    // Storage: items [0, used_) are in the list; the rest wait for reuse.
    std::vector<std::unique_ptr<_DRAWITEM>> pool_;
    size_t used_ = 0;
    // Distances of the list's items in draw order, while every item came in sorted mode
    // since the last clear: the insertion point is then found by binary search instead
    // of a walk along the links.
    struct Ranked {
        float distance;
        _DRAWITEM* item;
    };
    std::vector<Ranked> ranked_;
    bool ranked_valid_ = true;
};

// The same operation as _DRAWLIST::clear.
void reset_draw_list(_DRAWLIST& list);

// Effect items: a world matrix from scale, angles in degrees and position, an item of
// it added to the list. The item's scale field is the scale as well (drawing applies
// it again).
// world = Scaling(scale) x RotationZ(z) x RotationX(x) x RotationY(y) x Translation(position);
// with a texture offset the item is made with set_ex, otherwise with set.
void queue_effect_item(_DRAWLIST& list, uint32_t flags, Vec3 position, Vec3 scale, Vec3 rotation_deg,
                       int8_t model_index, uint8_t texture_index,
                       std::optional<Texture_offset> offset = std::nullopt);
// world = Scaling(scale) x RotationY(yaw) x Translation(position); texture index 0,
// colour half-transparent purple.
void queue_effect_item2(_DRAWLIST& list, uint32_t flags, Vec3 position, Vec3 scale, float yaw_deg,
                        int8_t model_index);
// world = Scaling(scale) x RotationY(spin) x RotationX(rotation_x) x RotationY(rotation_y)
// x Translation(position); flags 0, texture index 0.
void queue_effect_item3(_DRAWLIST& list, Vec3 position, Vec3 scale, float spin_deg, float rotation_x_deg,
                        float rotation_y_deg, int8_t model_index);
