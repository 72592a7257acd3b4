// The blast family and the zone: radius curves frame by frame, the columns, the
// requests they make, their volumes and draw items, and the growth products formed
// with 64-bit significands.
#include "tests/game/shots/shot_fixture.h"

#include "game/shots/shot_blasts.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>
#include <random>

namespace {

using shot_test::expected_request;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::World;

float from_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
uint32_t bits_of(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Radii posted at every age of a still blast of size 1 (none: the map has no entry).
std::map<uint32_t, float> posted_radii(int32_t kind, float size = 1.0f) {
    World world;
    _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {}, 0, 0, 0, size);
    std::map<uint32_t, float> radii;
    const Shot_update_args args = world.args();
    for (uint32_t update = 1; update < 1000 && !shot->update(args); ++update) {
        for (_HITLIST* list : {&world.owner_hits, &world.shared_hits}) {
            if (list->count > 0) {
                EXPECT_EQ(list->count, 1);
                radii[shot->age] = list->first->radius;
            }
            list->init();
        }
    }
    return radii;
}

struct Radius_case {
    int32_t kind;
    uint32_t age;
    float radius;  // -1: nothing posted at that age
};

// Worked by hand: kind 04 is 48 * min(age / 16, 1) to age 19, then 48 * 0.033333 *
// (30 - age); kind 10 is 64 * 0.04 age, then 64 * 0.033333 (30 - age); kind 14 75 for
// 15 frames; the columns 50 (3 - 0.1 age) below age 10; the zone 64 * 0.0333333 age,
// nothing at 30, 64 to 569, then 64 * 0.0333333 (600 - age).
const Radius_case RADII[] = {
    {4, 1, 3.0f},          {4, 8, 24.0f},        {4, 15, 45.0f},       {4, 16, 48.0f},      {4, 19, 48.0f},
    {4, 20, 15.99984f},    {4, 25, 7.99992f},    {4, 29, 1.599984f},   {4, 30, 0.0f},
    {10, 1, 2.56f},        {10, 10, 25.6f},      {10, 19, 48.64f},     {10, 20, 21.33312f}, {10, 29, 2.133312f},
    {10, 30, 0.0f},
    {14, 1, 75.0f},        {14, 15, 75.0f},
    {65, 1, 145.0f},       {65, 5, 125.0f},      {65, 9, 105.0f},      {65, 10, -1.0f},     {65, 15, -1.0f},
    {75, 1, 145.0f},       {75, 9, 105.0f},      {75, 10, -1.0f},
    {57, 1, 2.1333312f},   {57, 15, 31.999968f}, {57, 29, 61.866605f}, {57, 30, -1.0f},     {57, 31, 64.0f},
    {57, 569, 64.0f},      {57, 570, 63.999936f}, {57, 599, 2.1333312f}, {57, 600, 0.0f},
};

TEST(Blasts, RadiusCurves) {
    std::map<int32_t, std::map<uint32_t, float>> curves;
    for (const Radius_case& c : RADII) {
        if (!curves.count(c.kind)) curves[c.kind] = posted_radii(c.kind);
        const auto& curve = curves[c.kind];
        const auto found = curve.find(c.age);
        if (c.radius < 0.0f) {
            EXPECT_EQ(found, curve.end()) << "kind " << c.kind << " age " << c.age;
            continue;
        }
        ASSERT_NE(found, curve.end()) << "kind " << c.kind << " age " << c.age;
        EXPECT_FLOAT_EQ(found->second, c.radius) << "kind " << c.kind << " age " << c.age;
    }
    // Every frame of its life posts, except as the table shows.
    EXPECT_EQ(curves[4].size(), 30u);
    EXPECT_EQ(curves[14].size(), 15u);
    EXPECT_EQ(curves[65].size(), 9u);
    EXPECT_EQ(curves[57].size(), 599u);
}

TEST(Blasts, SizeScalesTheRampAndItsLimit) {
    const auto curve = posted_radii(4, 2.0f);
    EXPECT_FLOAT_EQ(curve.at(8), 48.0f);    // 2 * 0.0625 * 8 = 1
    EXPECT_FLOAT_EQ(curve.at(16), 96.0f);   // the size, 2
    EXPECT_FLOAT_EQ(curve.at(19), 96.0f);
    EXPECT_FLOAT_EQ(curve.at(20), 31.99968f);
}

TEST(Blasts, VolumeIsAGuardBreakingSphereThatMeetsEverything) {
    World world;
    _SHOTREQUEST r{};
    r.set(4, 7, 2, {10, 20, 30}, {}, 55, 9, 0, 0, 1.0f, 2.0f, 45);
    _PLSHOT* shot = create_shot(world.shots, 0, 600, &world.grid, {}, {}, r);
    EXPECT_EQ(shot->floor_cache[0], -1);  // no floor lookup
    EXPECT_FALSE(shot->update(world.args()));
    EXPECT_EQ(world.owner_hits.count, 0);
    ASSERT_EQ(world.shared_hits.count, 1);
    const _HITDATA& h = *world.shared_hits.first;
    EXPECT_EQ(h.shape, HIT_SPHERE);
    EXPECT_EQ(h.hit_class, 8);
    EXPECT_EQ(h.group, -1);
    EXPECT_EQ(h.owner_id, 7);
    EXPECT_EQ(h.team, 2);
    EXPECT_EQ(h.damage, 55);
    EXPECT_EQ(h.blow, 9);
    EXPECT_EQ(h.scale, 1.5f);  // the shot's scale * 0.75
    EXPECT_EQ(h.point_a, (Vec3{10, 20, 30}));
    EXPECT_EQ(h.point_b, (Vec3{10, 20, 30}));
    // Still, so its bounding sphere is the blast sphere itself.
    EXPECT_EQ(h.bound_centre, (Vec3{10, 20, 30}));
    EXPECT_EQ(h.bound_radius, 3.0f);
}

TEST(Blasts, FullBlastWithoutASharedListEndsAtOnce) {
    World world;
    _PLSHOT* shot = world.spawn(14, {0, 500, 0}, {});
    Shot_update_args args = world.args();
    args.shared_hits = nullptr;  // a network client's update of a remote shot
    EXPECT_TRUE(shot->update(args));
    EXPECT_EQ(shot->hit_template.scale, 24.0f);
    EXPECT_EQ(shot->hit_template.radius, 75.0f);
}

TEST(Blasts, ColumnsRiseFromTheirBaseIntoTheirLists) {
    for (int32_t kind : {65, 75}) {
        World world;
        _PLSHOT* shot = world.spawn(kind, {0, 100, 0}, {});
        EXPECT_NE(shot->floor_cache[0], -1) << kind;  // a column looks up its floor
        const std::pair<uint32_t, float> centres[] = {{1, 153.3334f}, {5, 366.667f}, {9, 580.0006f}};
        for (uint32_t age = 1, i = 0; age <= 9; ++age) {
            ASSERT_FALSE(shot->update(world.args()));
            _HITLIST& list = kind == 65 ? world.owner_hits : world.shared_hits;
            _HITLIST& other = kind == 65 ? world.shared_hits : world.owner_hits;
            ASSERT_EQ(list.count, 1) << kind;
            EXPECT_EQ(other.count, 0);
            if (i < 3 && centres[i].first == age) {
                EXPECT_FLOAT_EQ(list.first->point_a.y, centres[i].second) << kind << " age " << age;
                EXPECT_EQ(list.first->point_b, (Vec3{0, 100, 0}));
                EXPECT_EQ(list.first->group, -1);
                ++i;
            }
            list.init();
        }
        EXPECT_EQ(run_to_end(*shot, world.args()), 7u) << kind;  // drawn to age 15, gone at 16
    }
}

TEST(Blasts, Kind10AsksForItsSubEffectAtAges3And6) {
    World world;
    _PLSHOT* shot = world.spawn(10, {5, 6, 7}, {}, 10.0f, 20.0f, 0, 1.5f);
    for (uint32_t age = 1; age <= 30; ++age) {
        ASSERT_FALSE(shot->update(world.args()));
        const auto requests = world.take_requests();
        if (age == 3 || age == 6) {
            ASSERT_EQ(requests.size(), 1u) << age;
            EXPECT_TRUE(same_bytes(requests[0],
                                   expected_request(105, 1, 1, {5, 6, 7}, {}, 0, 0, 10.0f, 20.0f, 1.5f, 1.0f, 0)));
        } else {
            EXPECT_TRUE(requests.empty()) << age;
        }
    }
}

TEST(Blasts, ZoneAnnouncesItselfAtFrame30WithoutTouching) {
    World world;
    _PLSHOT* shot = world.spawn(57, {5, 6, 7}, {}, 10.0f, 20.0f, 0, 2.0f);
    EXPECT_EQ(shot->hit_template.scale, 0.0f);
    EXPECT_EQ(shot->hit_template.damage, 0);
    for (uint32_t age = 1; age <= 30; ++age) {
        ASSERT_FALSE(shot->update(world.args()));
        const auto requests = world.take_requests();
        if (age < 30) {
            EXPECT_TRUE(requests.empty());
            ASSERT_EQ(world.shared_hits.count, 1);
            const _HITDATA& h = *world.shared_hits.first;
            EXPECT_EQ(h.hit_class, 0x1000);
            EXPECT_EQ(h.damage, 0);
            EXPECT_EQ(h.blow, 6);
            EXPECT_EQ(h.group, 1);  // the owner's id: its own body and shots are never touched
            EXPECT_EQ(h.point_a, h.point_b);
            world.shared_hits.init();
        }
    }
    EXPECT_EQ(world.shared_hits.count, 0);
    EXPECT_EQ(world.effects.count(), 30);  // drawn in every frame, at 30 too
}

TEST(Blasts, ZoneArrivalRequestByteForByte) {
    World world;
    _PLSHOT* shot = world.spawn(57, {5, 6, 7}, {}, 10.0f, 20.0f, 0, 2.0f);
    std::vector<_SHOTREQUEST> requests;
    for (uint32_t age = 1; age <= 600; ++age) {
        ASSERT_FALSE(shot->update(world.args()));
        for (const _SHOTREQUEST& r : world.take_requests()) requests.push_back(r);
        world.shared_hits.init();
    }
    ASSERT_EQ(requests.size(), 1u);
    // A sound carrier: angles 0 and size 1.0 whatever the zone's.
    EXPECT_TRUE(same_bytes(requests[0], expected_request(100, 1, 1, {5, 6, 7}, {}, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 83)));
    EXPECT_TRUE(shot->update(world.args()));  // 601
}

struct Look_case {
    int32_t kind;
    uint32_t age;
    int8_t model;
    Vec3 scale;
};

// Draw item 0x2022 scaled by the growth factor (the columns by (w, t, w)).
const Look_case LOOKS[] = {
    {4, 8, 2, {0.5f, 0.5f, 0.5f}},   {4, 30, 2, {0, 0, 0}},          {10, 10, 7, {0.4f, 0.4f, 0.4f}},
    {57, 30, 63, {1, 1, 1}},         {57, 300, 63, {1, 1, 1}},       {65, 12, 67, {1.8f, 3.200004f, 1.8f}},
    {75, 1, 67, {2.9f, 0.266667f, 2.9f}},
};

TEST(Blasts, DrawItemsOnlyWhereDrawn) {
    for (const Look_case& c : LOOKS) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {1, 2, 3}, {});
        for (uint32_t age = 1; age <= c.age; ++age) {
            world.effects.clear();
            ASSERT_FALSE(shot->update(world.args()));
        }
        ASSERT_EQ(world.effects.count(), 1) << c.kind;
        const _DRAWITEM& item = *world.effects.first();
        EXPECT_EQ(item.flags, 0x2022u);
        EXPECT_EQ(item.model_index, c.model) << c.kind;
        EXPECT_EQ(item.position, (Vec3{1, 2, 3}));
        EXPECT_FLOAT_EQ(item.scale.x, c.scale.x) << c.kind << " age " << c.age;
        EXPECT_FLOAT_EQ(item.scale.y, c.scale.y) << c.kind << " age " << c.age;
        EXPECT_FLOAT_EQ(item.scale.z, c.scale.z) << c.kind << " age " << c.age;
    }
    World world;
    _PLSHOT* full = world.spawn(14, {1, 2, 3}, {});
    EXPECT_FALSE(full->update(world.args()));
    EXPECT_EQ(world.effects.count(), 0);  // the full blast is never drawn
    _PLSHOT* blast = world.spawn(4, {1, 2, 3}, {});
    EXPECT_FALSE(blast->update(world.args(false)));
    EXPECT_EQ(world.effects.count(), 0);
}

// size * factor * n rounded to 64 significant bits twice, then to float, worked with
// exact fractions. A double-precision chain gives the float one below in each case.
struct Product_case {
    uint32_t size_bits;
    double factor;
    uint32_t n;
    uint32_t result_bits;
};

const Product_case PRODUCTS[] = {
    {0x4070CD82u, 0.033333, 1, 0x3E006D47u},   // size 3.7625432 (double chain: 0x3E006D46)
    {0x403E29A4u, 0.033333, 5, 0x3EFD8C35u},   // size 2.9712915 (double chain: 0x3EFD8C34)
    {0x3F2D9198u, 0.033333, 7, 0x3E21FEF1u},   // size 0.67800283 (double chain: 0x3E21FEF0)
    {0x3F800000u, 0.0625, 16, 0x3F800000u},    // exact: 1
    {0xC0000000u, 0.0625, 8, 0xBF800000u},     // -2 * 0.0625 * 8 = -1
    {0x3F800000u, 0.04, 0, 0x00000000u},
    {0x7F7FFFFFu, 1e10, 1, 0x7F800000u},       // past the largest float: infinity
};

TEST(Blasts, GrowthProductsTakeExtendedPrecision) {
    for (const Product_case& c : PRODUCTS)
        EXPECT_EQ(bits_of(shot_extended_product(from_bits(c.size_bits), c.factor, c.n)), c.result_bits)
            << std::hex << c.size_bits << " n " << std::dec << c.n;
    // A blast of that first size at age 29 posts 48 times the product.
    World world;
    _PLSHOT* shot = world.spawn(4, {0, 500, 0}, {}, 0, 0, 0, from_bits(0x4070CD82u));
    for (uint32_t age = 1; age <= 29; ++age) {
        world.shared_hits.init();
        ASSERT_FALSE(shot->update(world.args()));
    }
    ASSERT_EQ(world.shared_hits.count, 1);
    EXPECT_EQ(bits_of(world.shared_hits.first->radius), bits_of(48.0f * from_bits(0x3E006D47u)));
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// The processor's own 64-bit-significand arithmetic is an independent reference.
TEST(Blasts, GrowthProductsAgreeWithTheProcessorsExtendedFormat) {
    std::mt19937 gen(21);
    std::uniform_real_distribution<float> sizes(0.01f, 8.0f);
    for (const double factor : {0.0625, 0.04, 0.033333, 0.0333333, 0.266667}) {
        for (int i = 0; i < 20000; ++i) {
            const float size = sizes(gen);
            const uint32_t n = static_cast<uint32_t>(gen() % 601);
            const long double wide = static_cast<long double>(size) * static_cast<long double>(factor);
            const float expected = static_cast<float>(wide * static_cast<long double>(n));
            ASSERT_EQ(bits_of(shot_extended_product(size, factor, n)), bits_of(expected))
                << size << " * " << factor << " * " << n;
        }
    }
    // Results below the smallest normal float are rounded once, as the processor does.
    for (const float tiny : {1e-38f, 3e-39f, 1e-44f}) {
        const long double wide = static_cast<long double>(tiny) * static_cast<long double>(0.033333);
        EXPECT_EQ(bits_of(shot_extended_product(tiny, 0.033333, 7)), bits_of(static_cast<float>(wide * 7.0L)))
            << tiny;
    }
}
#endif

}  // namespace
