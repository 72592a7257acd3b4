// The floor item family: falling, landing, the volumes each kind posts and where,
// blinking, taking, and the items that never land.
#include "tests/game/shots/shot_fixture.h"

#include "game/shots/shot_items.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using shot_test::run_to_end;
using shot_test::World;

// Runs updates until the item has landed (state 1); the number of updates it took.
uint32_t run_to_landing(_PLSHOT& shot, const Shot_update_args& args) {
    for (uint32_t n = 1; n <= 100; ++n) {
        EXPECT_FALSE(shot.update(args));
        if (shot.state == 1) return n;
    }
    return 0;
}

TEST(Items, FallTwentyAFrameUntouchableThenLandRaised) {
    World world;
    _PLSHOT* shot = world.spawn(48, {0, 500, 0}, {0, 0, 1});
    const Shot_update_args args = world.args();
    for (uint32_t n = 1; n <= 25; ++n) {
        ASSERT_FALSE(shot->update(args));
        EXPECT_EQ(shot->position, (Vec3{0, 500.0f - 20.0f * static_cast<float>(n), 0})) << n;
        EXPECT_EQ(shot->state, 0);
        EXPECT_EQ(world.owner_hits.count + world.shared_hits.count, 0) << n;  // neither touchable ...
        EXPECT_EQ(world.effects.count(), 0) << n;                              // ... nor drawn
    }
    // Update 26 finds it at the floor's height: raised by 50, still, posting from the next.
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(shot->state, 1);
    EXPECT_EQ(shot->position, (Vec3{0, 50, 0}));
    EXPECT_EQ(shot->velocity, Vec3{});
    EXPECT_EQ(world.shared_hits.count, 0);
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(shot->position, (Vec3{0, 50, 0}));
    ASSERT_EQ(world.shared_hits.count, 1);
    EXPECT_EQ(world.shared_hits.first->point_a, (Vec3{0, 50, 0}));
    EXPECT_EQ(world.effects.count(), 1);
}

struct Volume_case {
    int32_t kind;
    bool shared;          // posted into the shared list (else the owner's)
    int32_t hit_class;
    int32_t owner, group; // as posted
    int32_t damage;
    int32_t template_group;
    int32_t floor_rise;
};

// The owner machine has id 1 and the shot damage 30 and blow 6.
const Volume_case VOLUMES[] = {
    {36, false, 0x40, 1, 1, 30, 1, 50},       {37, false, 0x100, 1, -1, 30, -1, 20},
    {48, true, 0x80, 16, 16, 0, 16, 50},      {49, true, 0x80, 32, 32, 0, 32, 50},
    {50, true, 0x80, 48, 48, 0, 48, 50},      {51, true, 0x80, 64, 64, 0, 64, 50},
    {73, true, 0x80, 0, 0, 0, 64, 50},        {74, true, 0x80, 80, 80, 0, 64, 50},
};

TEST(Items, EachKindPostsItsVolume) {
    for (const Volume_case& c : VOLUMES) {
        World world;
        _PLSHOT* shot = world.spawn(c.kind, {0, 0, 0}, {}, 0, 0, 0, 1.5f);
        EXPECT_EQ(shot->hit_template.group, c.template_group) << c.kind;
        EXPECT_EQ(shot->floor_cache[0] != -1, c.kind == 37) << c.kind;  // only 37 looks up its floor at once
        const Shot_update_args args = world.args();
        for (int n = 0; n < 3; ++n) {
            world.owner_hits.init();
            world.shared_hits.init();
            ASSERT_FALSE(shot->update(args)) << c.kind;
        }
        EXPECT_EQ(shot->position.y, static_cast<float>(c.floor_rise)) << c.kind;
        _HITLIST& list = c.shared ? world.shared_hits : world.owner_hits;
        _HITLIST& other = c.shared ? world.owner_hits : world.shared_hits;
        ASSERT_EQ(list.count, 1) << c.kind;
        EXPECT_EQ(other.count, 0) << c.kind;
        const _HITDATA& h = *list.first;
        EXPECT_EQ(h.shape, HIT_SPHERE);
        EXPECT_EQ(h.radius, 30.0f) << c.kind;  // size 1.5 x 20
        EXPECT_EQ(h.scale, 1.0f);
        EXPECT_EQ(h.hit_class, c.hit_class) << c.kind;
        EXPECT_EQ(h.owner_id, c.owner) << c.kind;
        EXPECT_EQ(h.group, c.group) << c.kind;
        EXPECT_EQ(h.damage, c.damage) << c.kind;
        EXPECT_EQ(h.blow, 6) << c.kind;
        EXPECT_EQ(h.team, 1);
    }
}

TEST(Items, AnyTouchOrTheServerRemovesIt) {
    for (int32_t hit_by : {1, 2, 8, 0x80, 0x1041}) {
        World world;
        _PLSHOT* shot = world.spawn(49, {0, 0, 0}, {});
        ASSERT_EQ(run_to_landing(*shot, world.args()), 1u);
        ASSERT_FALSE(shot->update(world.args()));
        shot->hit.hit_by = hit_by;
        EXPECT_TRUE(shot->update(world.args())) << hit_by;
    }
    World world;
    _PLSHOT* shot = world.spawn(49, {0, 0, 0}, {});
    ASSERT_EQ(run_to_landing(*shot, world.args()), 1u);
    shot->hit.hit_by = 0x1000;  // a zone alone: cut to nothing by the 12-bit rule
    EXPECT_FALSE(shot->update(world.args()));
    Shot_update_args removed = world.args();
    removed.removed_by_server = 1;
    EXPECT_TRUE(shot->update(removed));
}

TEST(Items, BlinkInTheirLastSixtyFramesAndTurnHalfADegree) {
    World world;
    _PLSHOT* shot = world.spawn(50, {0, 0, 0}, {}, 0, 0, 0, 2.0f);
    const Shot_update_args args = world.args();
    std::vector<uint32_t> hidden;
    for (uint32_t age = 1; age <= 600; ++age) {
        world.effects.clear();
        ASSERT_FALSE(shot->update(args));
        if (world.effects.count() == 0) {
            hidden.push_back(age);
            continue;
        }
        const _DRAWITEM& item = *world.effects.first();
        EXPECT_EQ(item.flags, 0u);
        EXPECT_EQ(item.model_index, 57);
        EXPECT_EQ(item.scale, (Vec3{2, 2, 2}));
        if (age == 180) {
            // Turned 90 degrees about y: the x axis lies along -z, scaled by 2.
            EXPECT_NEAR(item.world.m[0][0], 0.0f, 1e-4f);
            EXPECT_NEAR(item.world.m[0][2], -2.0f, 1e-4f);
        }
    }
    // Age 1 is the landing; from 540 ages with a remainder of 3, 4 or 5 modulo 6.
    std::vector<uint32_t> expected = {1};
    for (uint32_t age = 540; age <= 600; ++age)
        if (age % 6 >= 3) expected.push_back(age);
    EXPECT_EQ(hidden, expected);
    EXPECT_TRUE(std::find(hidden.begin(), hidden.end(), 545u) != hidden.end());
    EXPECT_TRUE(std::find(hidden.begin(), hidden.end(), 546u) == hidden.end());
    EXPECT_TRUE(shot->update(args));  // 601
}

TEST(Items, FullRepairFallsFasterAndIsHiddenForTwoFrames) {
    World world;
    _PLSHOT* shot = world.spawn(37, {0, 500, 0}, {0, 0, 1});
    const Shot_update_args args = world.args();
    // Age 1: its own velocity less 1; age 2: (0, -5, 0); then 1 more each frame.
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(shot->position, (Vec3{0, 499, 1}));
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(shot->position, (Vec3{0, 494, 1}));
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(shot->position, (Vec3{0, 488, 1}));
    // Falling, it is touchable (from age 3) and drawn.
    EXPECT_EQ(world.owner_hits.count, 1);
    EXPECT_EQ(world.effects.count(), 1);
    world.owner_hits.init();
    // Down 499 - (k (k + 1) / 2 + 3k - 4) after update k: below the floor in update 29,
    // so update 30 lands it, 20 above the floor.
    for (uint32_t n = 4; n <= 29; ++n) {
        ASSERT_FALSE(shot->update(args));
        world.owner_hits.init();
    }
    EXPECT_EQ(shot->state, 0);
    EXPECT_EQ(shot->position.y, -19.0f);
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(shot->state, 1);
    EXPECT_EQ(shot->position, (Vec3{0, 20, 1}));
}

TEST(Items, FullRepairOnTheFloorIsUntouchableAtAges1And2) {
    World world;
    _PLSHOT* shot = world.spawn(37, {0, 0, 0}, {});
    const Shot_update_args args = world.args();
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(shot->state, 1);  // landed on its first update
    EXPECT_EQ(shot->position, (Vec3{0, 20, 0}));
    shot->hit.hit_by = 1;       // a touch read at age 2 is not reacted to
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(world.owner_hits.count, 0);
    EXPECT_EQ(world.effects.count(), 0);
    ASSERT_FALSE(shot->update(args));
    EXPECT_EQ(world.owner_hits.count, 1);
    EXPECT_EQ(world.effects.count(), 1);
}

// A stage whose floor covers only x 0..2000; the bounds as the shot fixture's.
void make_half_floor(Floor_grid& grid) {
    grid.minimum = {-2000, -400, -2000};
    grid.maximum = {2000, 1200, 2000};
    shot_test::add_quad(grid, {0, 0, -2000}, {2000, 0, -2000}, {2000, 0, 2000}, {0, 0, 2000}, 0, {0, 1, 0});
    grid.build();
}

struct No_floor_case {
    int32_t kind;
    bool grid;            // a stage with a hole under the item, or none at all
    uint32_t end_update;
};

// With the hole: gone once 400 below the bounds (y -800): update 65 at 20 a frame,
// update 48 for kind 37's growing fall. With no stage: the lifetime.
const No_floor_case NO_FLOOR[] = {
    {36, true, 65}, {48, true, 65}, {74, true, 65}, {37, true, 48},
    {36, false, 301}, {73, false, 601}, {37, false, 301},
};

TEST(Items, ItemsThatNeverLandEndUntouched) {
    for (const No_floor_case& c : NO_FLOOR) {
        World world;
        Floor_grid holed;
        make_half_floor(holed);
        _PLSHOT* shot = world.spawn(c.kind, {-1000, 500, 0}, {});
        Shot_update_args args = world.args();
        args.floor = c.grid ? &holed : nullptr;
        uint32_t posted = 0, n = 1;
        for (; n <= 1000 && !shot->update(args); ++n) {
            posted += static_cast<uint32_t>(world.owner_hits.count + world.shared_hits.count);
            world.owner_hits.init();
            world.shared_hits.init();
        }
        EXPECT_EQ(n, c.end_update) << c.kind << (c.grid ? " over a hole" : " without a stage");
        EXPECT_EQ(shot->state, 0) << c.kind;
        if (c.kind != 37) {
            EXPECT_EQ(posted, 0u) << c.kind;  // kind 37 is touchable while it falls
        }
    }
}

TEST(Items, TimedDropRequestMakesARealItem) {
    // The match step's drop: owner id 0, team -1, slot byte 255, no damage or blow, still,
    // size and scale 1, created into player 0's list as one of its own requests.
    for (int32_t kind : {73, 48, 49, 50, 51, 74}) {
        World world;
        _SHOTREQUEST r{};
        r.set(kind, 0, -1, {100, 0, 200}, {}, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0);
        _PLSHOT* shot = create_shot(world.shots, 0, 9, &world.grid, {}, {}, r);
        ASSERT_NE(shot, nullptr);
        const Shot_update_args args = world.args();
        ASSERT_EQ(run_to_landing(*shot, args), 1u) << kind;
        ASSERT_FALSE(shot->update(args));
        // Into the shared list, which meets player 0's list as well as every other.
        ASSERT_EQ(world.owner_hits.count, 0) << kind;
        ASSERT_EQ(world.shared_hits.count, 1) << kind;
        const _HITDATA& h = *world.shared_hits.first;
        EXPECT_EQ(h.team, -1);
        EXPECT_EQ(h.damage, 0);
        EXPECT_EQ(h.blow, 0);
        EXPECT_EQ(h.radius, 20.0f);
        EXPECT_EQ(h.point_a, (Vec3{100, 50, 200}));
        EXPECT_EQ(h.owner_id, h.group);
        EXPECT_EQ(run_to_end(*shot, args), 599u) << kind;  // gone after age 600
    }
}

}  // namespace
