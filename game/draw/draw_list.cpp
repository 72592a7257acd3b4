/*
 * Fills draw items and keeps them in a per-frame list whose order is carried by the next links.
 * The fill helpers start from set(), which resets the common fields, and write their own values on
 * top, so set() has to come first. The queue functions build a world matrix and a temporary item,
 * which add() copies into pooled storage. Sorted adds find their place in an array of distances;
 * after an unsorted add they walk the links instead, until clear() empties the list.
 */
#include "game/draw/draw_list.h"

#include "data/math/angles.h"

#include <algorithm>
#include <iterator>

// The effect angles are degrees turned into radians by this factor.
static_assert(DEG_TO_RAD == 0.017453279f);

void _DRAWITEM::init() {
    set(0, 0, 0, {}, matrix_identity());
    // set() leaves these three alone, so without these lines a reused item would keep its old
    // texture, offset and motion state.
    texture = nullptr;
    texture_offset = {};
    motion = nullptr;
}

void _DRAWITEM::set(uint32_t flags_, int8_t model_index_, uint8_t texture_index_, Vec3 position_,
                    const Matrix4& world_) {
    flags = flags_;
    model_index = model_index_;
    texture_index = texture_index_;
    position = position_;
    world = world_;
    variant = 0;
    posed = 0;
    scale = {1.0f, 1.0f, 1.0f};
    distance = 0.0f;
    strip_count = 0;
    colour = DRAW_COLOUR_OPAQUE;
    next = nullptr;
}

void _DRAWITEM::set_ex(uint32_t flags_, int8_t model_index_, uint8_t texture_index_, Vec3 position_,
                       const Matrix4& world_, float offset_u, float offset_v) {
    set(flags_, model_index_, texture_index_, position_, world_);
    texture_offset = {offset_u, offset_v};
}

void fill_model_draw_item_first_variant(_DRAWITEM& item, int8_t model_index, const Motion_state& motion,
                                        Vec3 position, const Matrix4& world, uint32_t colour) {
    // The item's own texture index is passed back in so that it survives set(). Pose and colour
    // are written afterwards because set() resets both.
    item.set(0, model_index, item.texture_index, position, world);
    item.posed = 1;
    // Only the address is kept, so the motion state must outlive the item and its copies in a
    // list.
    item.motion = &motion;
    item.colour = colour;
}

void fill_model_draw_item(_DRAWITEM& item, int8_t model_index, uint8_t level, const Motion_state& motion,
                          Vec3 position, const Matrix4& world, uint32_t colour) {
    fill_model_draw_item_first_variant(item, model_index, motion, position, world, colour);
    item.variant = level;
}

int32_t fill_trail_draw_item(_DRAWITEM& item, int32_t count, int8_t model_index, uint32_t flags, Vec3 position,
                             const Matrix4& world, const Skin_vertex* points) {
    item.set(flags, model_index, 0, position, world);
    // A count of 300 is stored as 256 and -5 as 0. Null points give 0 whatever the count, so the
    // copy below reads nothing.
    const int32_t stored = !points || count < 0 ? 0 : count > DRAW_STRIP_VERTICES ? DRAW_STRIP_VERTICES : count;
    std::copy(points, points + stored, item.strip);
    item.strip_count = stored;
    return stored;
}

void _DRAWLIST::add(const _DRAWITEM& item) {
    // Items of earlier frames are reused: an add allocates only when the list holds
    // more items than it ever did.
    if (used_ == pool_.size()) pool_.push_back(std::make_unique<_DRAWITEM>());
    // The pool holds pointers, so its growth moves no item and the links between items stay valid.
    _DRAWITEM* copy = pool_[used_].get();
    *copy = item;
    copy->next = nullptr;

    if (unsorted) {
        if (first_)
            last_->next = copy;
        else
            first_ = copy;
        last_ = copy;
        ++used_;
        // The links no longer follow the distances: sorted items that come later in
        // this frame find their place by walking the links.
        ranked_valid_ = false;
        return;
    }

    copy->distance = vec3_length(copy->position - camera_position);
    // At the camera (or no distance at all): dropped, its storage stays free.
    if (!(copy->distance > 0.0f)) return;
    // Counted only after the drop test, so the next add overwrites the slot of a dropped item. A
    // NaN distance fails that test as well.
    ++used_;
    link_sorted(copy);
    ++count_;
}

void _DRAWLIST::link_sorted(_DRAWITEM* item) {
    const float distance = item->distance;
    _DRAWITEM* previous = nullptr;
    _DRAWITEM* successor = nullptr;
    // With distances 30, 20, 20, 10 in the list, a new 20 lands before the 10: previous is the
    // second 20 and successor the 10.
    if (ranked_valid_) {
        // Distances fall along the list: the first item nearer than this one is the
        // first whose distance is below it.
        const auto at = std::partition_point(ranked_.begin(), ranked_.end(),
                                             [distance](const Ranked& r) { return r.distance >= distance; });
        if (at != ranked_.begin()) previous = std::prev(at)->item;
        if (at != ranked_.end()) successor = at->item;
        // The insert invalidates the iterator, so both neighbours are read before it.
        ranked_.insert(at, Ranked{distance, item});
    } else if (first_ && !(distance > first_->distance)) {
        // Walk from the first item to the first later item nearer than this one.
        previous = first_;
        successor = first_->next;
        // Equal distances are passed over, which keeps arrival order among them. Items added
        // unsorted carry whatever distance they came with, and the walk compares against that.
        while (successor && !(successor->distance < distance)) {
            previous = successor;
            successor = successor->next;
        }
    } else {
        successor = first_;
    }

    item->next = successor;
    if (previous)
        previous->next = item;
    else
        first_ = item;
    if (!successor) last_ = item;
}

void _DRAWLIST::clear() {
    first_ = nullptr;
    last_ = nullptr;
    count_ = 0;
    used_ = 0;
    ranked_.clear();
    // An empty list is in order by definition, so binary search can serve again even if the last
    // frame mixed both modes.
    ranked_valid_ = true;
}

void _DRAWLIST::reset_sorted() {
    clear();
    unsorted = 0;
}

void reset_draw_list(_DRAWLIST& list) { list.clear(); }

namespace {

Matrix4 scaling(Vec3 scale) { return matrix_scaling(scale.x, scale.y, scale.z); }
Matrix4 translation(Vec3 position) { return matrix_translation(position.x, position.y, position.z); }

}  // namespace

void queue_effect_item(_DRAWLIST& list, uint32_t flags, Vec3 position, Vec3 scale, Vec3 rotation_deg,
                       int8_t model_index, uint8_t texture_index, std::optional<Texture_offset> offset) {
    Matrix4 world = matrix_multiply(scaling(scale), matrix_rotation_z(rotation_deg.z * DEG_TO_RAD));
    world = matrix_multiply(world, matrix_rotation_x(rotation_deg.x * DEG_TO_RAD));
    world = matrix_multiply(world, matrix_rotation_y(rotation_deg.y * DEG_TO_RAD));
    world = matrix_multiply(world, translation(position));
    _DRAWITEM item;
    if (offset)
        item.set_ex(flags, model_index, texture_index, position, world, offset->u, offset->v);
    else
        item.set(flags, model_index, texture_index, position, world);
    // Written after set() or set_ex(), which put the scale back to 1.
    item.scale = scale;
    list.add(item);
}

void queue_effect_item2(_DRAWLIST& list, uint32_t flags, Vec3 position, Vec3 scale, float yaw_deg,
                        int8_t model_index) {
    Matrix4 world = matrix_multiply(scaling(scale), matrix_rotation_y(yaw_deg * DEG_TO_RAD));
    world = matrix_multiply(world, translation(position));
    _DRAWITEM item;
    item.set(flags, model_index, 0, position, world);
    item.scale = scale;
    item.colour = DRAW_COLOUR_EFFECT2;
    list.add(item);
}

void queue_effect_item3(_DRAWLIST& list, Vec3 position, Vec3 scale, float spin_deg, float rotation_x_deg,
                        float rotation_y_deg, int8_t model_index) {
    // Matrix products depend on order, so the spin must stay ahead of the tilt about X. With no
    // tilt the two Y angles simply add: spin 30 and rotation 60 turn the item by 90 degrees.
    Matrix4 world = matrix_multiply(scaling(scale), matrix_rotation_y(spin_deg * DEG_TO_RAD));
    world = matrix_multiply(world, matrix_rotation_x(rotation_x_deg * DEG_TO_RAD));
    world = matrix_multiply(world, matrix_rotation_y(rotation_y_deg * DEG_TO_RAD));
    world = matrix_multiply(world, translation(position));
    _DRAWITEM item;
    item.set(0, model_index, 0, position, world);
    item.scale = scale;
    list.add(item);
}
