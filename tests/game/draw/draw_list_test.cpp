// Draw items and draw lists: the far-to-near order with arrival order among equals,
// dropped items at the camera, arrival order in unsorted mode, the fills of an item,
// and the world matrices of the effect queue operations.
#include "game/draw/draw_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// An item at a position, tagged through its texture index.
_DRAWITEM tagged(Vec3 position, uint8_t tag) {
    _DRAWITEM item;
    item.position = position;
    item.texture_index = tag;
    return item;
}

// Follows the next links from the first item and collects the tags. It also checks that last() is
// the node the walk ended on, or null for an empty list, so every call tests the tail pointer as
// well as the order.
std::vector<int> tags(const _DRAWLIST& list) {
    std::vector<int> out;
    const _DRAWITEM* last = nullptr;
    for (const _DRAWITEM* item = list.first(); item; item = item->next) {
        out.push_back(item->texture_index);
        last = item;
    }
    EXPECT_EQ(list.last(), last);
    return out;
}

struct Add {
    Vec3 position;
    uint8_t tag;
};

struct Order_case {
    std::string name;
    uint8_t unsorted;
    Vec3 camera;
    std::vector<Add> adds;
    std::vector<int> order;
    // What count() must return. Only sorted adds that were kept are counted, so the unsorted cases
    // expect 0 although their lists hold items.
    int32_t count;
};

TEST(DrawList, OrderAndCountOfAddedItems) {
    // In the second case the distances are 20, 20, 5 and 20: item 4 goes behind its equals 1 and 2
    // but before the nearer 3. In the camera case the distances are 10, 0 and 4, so item 2 is
    // dropped and the count is 2.
    const std::vector<Order_case> cases = {
        {"far to near", 0, {}, {{{10, 0, 0}, 10}, {{0, 30, 0}, 30}, {{0, 0, -20}, 20}}, {30, 20, 10}, 3},
        {"equal distance goes behind", 0, {}, {{{20, 0, 0}, 1}, {{0, 20, 0}, 2}, {{5, 0, 0}, 3}, {{0, 0, 20}, 4}},
         {1, 2, 4, 3}, 4},
        {"farther than the first goes in front", 0, {}, {{{1, 0, 0}, 1}, {{2, 0, 0}, 2}, {{3, 0, 0}, 3}}, {3, 2, 1}, 3},
        {"item at the camera is dropped", 0, {4, 5, 6}, {{{4, 5, 16}, 1}, {{4, 5, 6}, 2}, {{4, 5, 10}, 3}}, {1, 3}, 2},
        {"unsorted keeps arrival order", 1, {}, {{{10, 0, 0}, 10}, {{30, 0, 0}, 30}, {{20, 0, 0}, 20}},
         {10, 30, 20}, 0},
        {"unsorted keeps an item at the camera", 1, {}, {{{0, 0, 0}, 1}, {{10, 0, 0}, 2}}, {1, 2}, 0},
    };
    for (const Order_case& c : cases) {
        SCOPED_TRACE(c.name);
        _DRAWLIST list;
        // Mode and camera have to be in place before the first add, because an item's distance is
        // worked out and its place chosen as it is added.
        list.unsorted = c.unsorted;
        list.camera_position = c.camera;
        for (const Add& a : c.adds) list.add(tagged(a.position, a.tag));
        EXPECT_EQ(tags(list), c.order);
        EXPECT_EQ(list.count(), c.count);
    }
}

TEST(DrawList, SortedItemCarriesItsDistanceAndIsACopy) {
    _DRAWLIST list;
    list.camera_position = {1, 2, 3};
    // The offset from the camera is (3, 4, 0), which gives the distance of exactly 5 expected
    // below.
    _DRAWITEM item = tagged({4, 6, 3}, 7);
    item.strip_count = 256;
    // The last entry of the 256 in use, so a copy that stops short of the full strip shows up.
    item.strip[255].diffuse = 0x12345678u;
    // A link to itself: if the list kept it, a walk along the items would never end. The stored
    // copy must have a null link instead.
    item.next = &item;
    list.add(item);
    // Changes made to the caller's item after the add must not show in the list.
    item.texture_index = 8;
    item.strip[255].diffuse = 0;

    ASSERT_NE(list.first(), nullptr);
    EXPECT_NE(list.first(), &item);
    EXPECT_EQ(list.first()->distance, 5.0f);
    EXPECT_EQ(list.first()->texture_index, 7);
    EXPECT_EQ(list.first()->strip[255].diffuse, 0x12345678u);
    EXPECT_EQ(list.first()->next, nullptr);
}

// Uses the order of a near item followed by a far one to tell the modes apart: arrival order means
// unsorted, far first means sorted.
TEST(DrawList, ClearKeepsTheModeAndResetSortedRestoresSortedMode) {
    _DRAWLIST list;
    list.unsorted = 1;
    list.add(tagged({10, 0, 0}, 1));
    list.add(tagged({30, 0, 0}, 2));
    list.clear();
    EXPECT_EQ(list.unsorted, 1);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.count(), 0);
    list.add(tagged({10, 0, 0}, 3));
    list.add(tagged({30, 0, 0}, 4));
    EXPECT_EQ(tags(list), (std::vector<int>{3, 4}));

    // Empties the list as clear() does and leaves the mode alone; only reset_sorted() below puts
    // it back to 0.
    reset_draw_list(list);
    EXPECT_EQ(list.unsorted, 1);
    EXPECT_TRUE(tags(list).empty());

    // What a new match does with the lists a previous teardown left unsorted.
    list.add(tagged({5, 0, 0}, 5));
    list.reset_sorted();
    EXPECT_EQ(list.unsorted, 0);
    EXPECT_TRUE(tags(list).empty());
    // The same two positions as before, now in sorted mode: distance 30 goes in front of 10, and
    // both are counted.
    list.add(tagged({10, 0, 0}, 6));
    list.add(tagged({30, 0, 0}, 7));
    EXPECT_EQ(tags(list), (std::vector<int>{7, 6}));
    EXPECT_EQ(list.count(), 2);
}

// The list as the plain algorithm builds it: a walk along the items, arrival order
// in unsorted mode, the stored distance of every item compared as it is.
struct Reference_list {
    std::vector<_DRAWITEM> items;
    int32_t count = 0;
    // Takes the item by value, so the distance written below goes to its own copy. The test passes
    // the same item to the real list first, and neither sees the other's result.
    void add(_DRAWITEM item, uint8_t unsorted, Vec3 camera) {
        // Returns before the distance is computed, so an unsorted item keeps the distance it came
        // with and is not counted. Later sorted adds compare against that carried value.
        if (unsorted) {
            items.push_back(item);
            return;
        }
        item.distance = vec3_length(item.position - camera);
        // Drops an item at the camera. Written as a negated comparison it also drops a distance
        // that is not a number.
        if (!(item.distance > 0.0f)) return;
        ++count;
        size_t at = 0;
        // Only an item strictly farther than the first goes in front. Otherwise the walk starts at
        // 1 and stops at the first strictly nearer item, so equals stay ahead. After unsorted adds
        // the list may be out of order: with distances 3, 1, 2 a new 2 stops at the 1, giving 3,
        // 2, 1, 2.
        if (!items.empty() && !(item.distance > items[0].distance)) {
            at = 1;
            while (at < items.size() && !(items[at].distance < item.distance)) ++at;
        }
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
    }
};

// Many items on a coarse grid (so distances repeat), modes switched and lists cleared
// between them: the list must give exactly the plain algorithm's order and count.
TEST(DrawList, MatchesTheWalkThroughMixedModesAndClears) {
    // A fixed seed makes every run take the same steps, so the step number in a failure message
    // can be reproduced.
    std::mt19937 random(12345);
    _DRAWLIST list;
    Reference_list reference;
    // The half keeps the camera off the whole-number grid used below, so a grid position never has
    // distance zero. Only the items moved to the camera on purpose get dropped.
    list.camera_position = {0.5f, 0, 0};
    for (int step = 0; step < 4000; ++step) {
        // Out of 100 rolls, 2 clear the list, 3 switch the mode and 95 add an item. Clears have to
        // be rare, or the lists would stay too short to test the walk.
        const uint32_t roll = random() % 100;
        if (roll < 2) {
            list.clear();
            // Resets the items and the count together. The mode is not part of the reference: each
            // add is given the list's current one, which a clear leaves unchanged.
            reference = {};
        } else if (roll < 5) {
            list.unsorted = static_cast<uint8_t>(!list.unsorted);
        } else {
            // The five by three grid gives few distinct distances, so ties are frequent. The tag
            // is the step number modulo 256.
            _DRAWITEM item = tagged({static_cast<float>(random() % 5) - 2.0f, static_cast<float>(random() % 3), 0},
                                    static_cast<uint8_t>(step));
            item.distance = static_cast<float>(random() % 4);  // what unsorted items carry
            if (random() % 10 == 0) item.position = list.camera_position;
            list.add(item);
            reference.add(item, list.unsorted, list.camera_position);
        }
        std::vector<int> expected;
        for (const _DRAWITEM& item : reference.items) expected.push_back(item.texture_index);
        // Compared after every step and fatal on failure, so the report names the first step where
        // the two lists part.
        ASSERT_EQ(tags(list), expected) << "step " << step;
        ASSERT_EQ(list.count(), reference.count) << "step " << step;
    }
}

TEST(DrawItem, InitWritesItsFieldsAndLeavesDirectionAndAttach) {
    _DRAWITEM item;
    Motion_state motion;
    // Fills the item with a pattern that matches none of the values expected of init(), so a field
    // it misses is noticed. The fields set after this must come later, or the fill would overwrite
    // them.
    std::memset(static_cast<void*>(&item), 0x5A, sizeof item);
    item.direction = {1, 2, 3};
    item.attach_vector = {4, 5, 6, 7};
    item.attach_matrix = matrix_translation(8, 9, 10);
    item.motion = &motion;
    item.init();

    EXPECT_EQ(item.flags, 0u);
    EXPECT_EQ(item.model_index, 0);
    EXPECT_EQ(item.texture_index, 0);
    EXPECT_EQ(item.variant, 0);
    EXPECT_EQ(item.texture, nullptr);
    EXPECT_EQ(item.position, Vec3{});
    EXPECT_EQ(item.world, matrix_identity());
    EXPECT_EQ(item.texture_offset, Texture_offset{});
    EXPECT_EQ(item.posed, 0);
    EXPECT_EQ(item.motion, nullptr);
    EXPECT_EQ(item.scale, (Vec3{1, 1, 1}));
    EXPECT_EQ(item.distance, 0.0f);
    EXPECT_EQ(item.strip_count, 0);
    EXPECT_EQ(item.colour, 0xFFFFFFFFu);
    EXPECT_EQ(item.next, nullptr);
    // The direction and the two attach fields must still hold the values set before init(), which
    // shows that it does not simply clear the whole item.
    EXPECT_EQ(item.direction, (Vec3{1, 2, 3}));
    EXPECT_EQ(item.attach_vector, (Vec4{4, 5, 6, 7}));
    EXPECT_EQ(item.attach_matrix, matrix_translation(8, 9, 10));
}

// An item with every field set to something no fill writes.
_DRAWITEM worn_item(const Motion_state& motion) {
    _DRAWITEM item;
    item.flags = 0xFFFF;
    item.model_index = -3;
    item.texture_index = 9;
    item.variant = 2;
    // Only an address to recognise later: the tests compare this pointer and never read through
    // it.
    item.texture = reinterpret_cast<const Device_texture*>(&motion);
    item.position = {9, 9, 9};
    item.direction = {1, 2, 3};
    item.texture_offset = {0.25f, 0.5f};
    item.posed = 1;
    item.motion = &motion;
    item.scale = {7, 7, 7};
    item.distance = 99;
    item.strip_count = 40;
    item.colour = 0x11223344u;
    item.next = &item;
    return item;
}

// Both fills start from the same worn item and share every expectation but one: set_ex writes the
// texture offset, while set leaves the 0.25 and 0.5 that were there.
TEST(DrawItem, SetAndSetExWriteTheirFieldsOnly) {
    const Motion_state motion;
    const Matrix4 world = matrix_translation(1, 2, 3);
    for (const bool ex : {false, true}) {
        SCOPED_TRACE(ex ? "set_ex" : "set");
        _DRAWITEM item = worn_item(motion);
        if (ex)
            item.set_ex(0x1020, 5, 6, {1, 2, 3}, world, 0.75f, -1.5f);
        else
            item.set(0x1020, 5, 6, {1, 2, 3}, world);
        EXPECT_EQ(item.flags, 0x1020u);
        EXPECT_EQ(item.model_index, 5);
        EXPECT_EQ(item.texture_index, 6);
        EXPECT_EQ(item.position, (Vec3{1, 2, 3}));
        EXPECT_EQ(item.world, world);
        EXPECT_EQ(item.variant, 0);
        EXPECT_EQ(item.posed, 0);
        EXPECT_EQ(item.scale, (Vec3{1, 1, 1}));
        EXPECT_EQ(item.distance, 0.0f);
        EXPECT_EQ(item.strip_count, 0);
        EXPECT_EQ(item.colour, 0xFFFFFFFFu);
        EXPECT_EQ(item.next, nullptr);
        EXPECT_EQ(item.texture_offset, ex ? (Texture_offset{0.75f, -1.5f}) : (Texture_offset{0.25f, 0.5f}));
        // The texture, the motion and the direction belong to neither fill and keep the worn
        // values. With posed at 0, a motion pointer can still be left over in the item.
        EXPECT_EQ(item.texture, reinterpret_cast<const Device_texture*>(&motion));
        EXPECT_EQ(item.motion, &motion);
        EXPECT_EQ(item.direction, (Vec3{1, 2, 3}));
    }
}

TEST(DrawItem, ModelItemOfTheMainVariantIsPosedAndKeepsTheTextureIndex) {
    const Motion_state motion, other;
    // Worn with the other motion, so finding the right pointer afterwards proves that the fill
    // replaced it.
    _DRAWITEM item = worn_item(other);
    const Matrix4 world = matrix_scaling(2, 2, 2);
    fill_model_draw_item_first_variant(item, 12, motion, {4, 5, 6}, world, 0x80FFFFFFu);
    EXPECT_EQ(item.flags, 0u);
    EXPECT_EQ(item.model_index, 12);
    EXPECT_EQ(item.motion, &motion);
    EXPECT_EQ(item.position, (Vec3{4, 5, 6}));
    EXPECT_EQ(item.world, world);
    EXPECT_EQ(item.scale, (Vec3{1, 1, 1}));
    EXPECT_EQ(item.posed, 1);
    EXPECT_EQ(item.variant, 0);
    EXPECT_EQ(item.distance, 0.0f);
    EXPECT_EQ(item.colour, 0x80FFFFFFu);
    EXPECT_EQ(item.strip_count, 0);
    EXPECT_EQ(item.next, nullptr);
    // The 9 comes from worn_item: this fill does not write the texture index, so a caller gets
    // whatever the item held before.
    EXPECT_EQ(item.texture_index, 9);
}

enum class Queue { item, item_with_offset, item2, item3 };

struct Queue_case {
    std::string name;
    Queue op;
    Vec3 position, scale;
    Vec3 angles;     // item: x, y, z; item2: yaw in x; item3: spin, rotation x, rotation y
    Vec3 input;      // a point in the model
    Vec3 expected;   // where the world matrix puts it
};

// Runs the operation a case names with fixed arguments: model 3 throughout, and texture 4 where
// the operation takes one. queue_effect_item3 takes no flags, and the test expects 0 for it.
void queue(_DRAWLIST& list, const Queue_case& c) {
    switch (c.op) {
    case Queue::item:
        queue_effect_item(list, 0x2400, c.position, c.scale, c.angles, 3, 4);
        break;
    case Queue::item_with_offset:
        queue_effect_item(list, 0x2420, c.position, c.scale, c.angles, 3, 4, Texture_offset{0.5f, 0.25f});
        break;
    case Queue::item2:
        queue_effect_item2(list, 0x2400, c.position, c.scale, c.angles.x, 3);
        break;
    case Queue::item3:
        queue_effect_item3(list, c.position, c.scale, c.angles.x, c.angles.y, c.angles.z, 3);
        break;
    }
}

TEST(EffectQueue, WorldMatricesAndItemFields) {
    // Traced for the second case: (1, 0, 0) is scaled to (2, 0, 0), turned by z to (0, 2, 0), by x
    // to (0, 0, 2), by y to (2, 0, 0), then moved to (3, 2, 3). In the item3 cases the spin is
    // about y: (1, 0, 0) goes to (0, 0, -1), then x turns it to (0, 1, 0), which y leaves alone.
    const std::vector<Queue_case> cases = {
        {"RotationY 90 turns x onto -z", Queue::item, {0, 0, 0}, {1, 1, 1}, {0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {"scaling, then z, x, y, then translation (x)", Queue::item, {1, 2, 3}, {2, 3, 4}, {90, 90, 90}, {1, 0, 0},
         {3, 2, 3}},
        {"scaling, then z, x, y, then translation (y)", Queue::item, {1, 2, 3}, {2, 3, 4}, {90, 90, 90}, {0, 1, 0},
         {1, 2, 6}},
        {"with a texture offset", Queue::item_with_offset, {0, 0, 5}, {1, 1, 1}, {0, 0, 90}, {1, 0, 0}, {0, 1, 5}},
        {"yaw only", Queue::item2, {0, 0, 5}, {2, 2, 2}, {90, 0, 0}, {1, 0, 0}, {0, 0, 3}},
        {"spin, then x, then y (x)", Queue::item3, {0, 0, 0}, {1, 1, 1}, {90, 90, 180}, {1, 0, 0}, {0, 1, 0}},
        {"spin, then x, then y (z)", Queue::item3, {0, 0, 0}, {1, 1, 1}, {90, 90, 180}, {0, 0, 1}, {-1, 0, 0}},
    };
    for (const Queue_case& c : cases) {
        SCOPED_TRACE(c.name);
        _DRAWLIST list;
        // The list is in sorted mode, so an item at the camera would be dropped. Several cases sit
        // at the origin, where the default camera would lose them; from here they are 50 away.
        list.camera_position = {0, 0, -50};
        queue(list, c);
        ASSERT_NE(list.first(), nullptr);
        const _DRAWITEM& item = *list.first();
        const Vec4 out = vec3_transform(c.input, item.world);
        // The degree factor is a little short of pi/180: 90 degrees leaves a cosine of
        // about 1.2e-6, 180 degrees a sine of about 2.4e-6.
        EXPECT_NEAR(out.x, c.expected.x, 2e-5);
        EXPECT_NEAR(out.y, c.expected.y, 2e-5);
        EXPECT_NEAR(out.z, c.expected.z, 2e-5);
        // Exact, unlike the coordinates: scaling, rotation and translation leave w untouched.
        EXPECT_EQ(out.w, 1.0f);
        EXPECT_EQ(item.position, c.position);
        EXPECT_EQ(item.scale, c.scale);
        EXPECT_EQ(item.model_index, 3);
        EXPECT_EQ(item.posed, 0);
        EXPECT_EQ(item.distance, vec3_length(c.position - list.camera_position));
        switch (c.op) {
        case Queue::item:
        case Queue::item_with_offset:
            EXPECT_EQ(item.flags, c.op == Queue::item ? 0x2400u : 0x2420u);
            EXPECT_EQ(item.texture_index, 4);
            EXPECT_EQ(item.colour, 0xFFFFFFFFu);
            EXPECT_EQ(item.texture_offset,
                      c.op == Queue::item ? Texture_offset{} : (Texture_offset{0.5f, 0.25f}));
            break;
        case Queue::item2:
            EXPECT_EQ(item.flags, 0x2400u);
            EXPECT_EQ(item.texture_index, 0);
            EXPECT_EQ(item.colour, 0x80800080u);
            break;
        case Queue::item3:
            EXPECT_EQ(item.flags, 0u);
            EXPECT_EQ(item.texture_index, 0);
            EXPECT_EQ(item.colour, 0xFFFFFFFFu);
            break;
        }
    }
}

TEST(EffectQueue, RotationYOfNinetyDegreesUsesTheDegreeFactor) {
    _DRAWLIST list;
    // Item and camera are both at the origin, so sorted mode would drop the item before its matrix
    // could be checked.
    list.unsorted = 1;
    queue_effect_item(list, 0, {0, 0, 0}, {1, 1, 1}, {0, 90, 0}, 0, 0);
    ASSERT_NE(list.first(), nullptr);
    // An exact comparison, so the code under test has to use this very factor. One nearer to
    // pi/180 would change the bits of the sine or cosine and fail here.
    EXPECT_EQ(list.first()->world, matrix_rotation_y(90.0f * 0.017453279f));
}

}  // namespace
