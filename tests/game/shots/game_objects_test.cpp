// Machines, shots and the shot factory.
#include "game/player/player_data.h"
#include "game/shots/shot.h"
#include "game/shots/shot_kinds.h"

#include "data/floor/floor_grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

// Builds shots through the shot factory and machines directly, then reads their fields back; no
// shot is updated here. The factory tests pass a request from this helper to create_shot, which
// links the new shot at the end of a Shot_list, so the return value, the shot's fields and the
// list's links and count can all be checked. The later tests set fields on a bare shot or machine
// and call one method at a time, one of them on a floor grid built by hand. The sound hook
// outlives the single test that installs it, so that test must remove it again.
_SHOTREQUEST request_of(int32_t kind) {
    _SHOTREQUEST r{};
    r.set(kind, 2, 1, {10, 20, 30}, {0, 0, 4}, 25, 8, 5.0f, -45.0f, 1.5f, 0.75f, 0);
    return r;
}

TEST(ShotFactory, EveryKindSpawnsAsItsClass) {
    Shot_list list;
    for (int32_t kind = 0; kind < SHOT_KIND_COUNT; ++kind) {
        _PLSHOT* shot = create_shot(list, 1, 100 + kind, nullptr, {}, {}, request_of(kind));
        ASSERT_NE(shot, nullptr) << kind;
        EXPECT_EQ(shot_class_number(*shot), kind);
        EXPECT_EQ(shot->kind, kind);
        EXPECT_EQ(shot->id, 100 + kind);
    }
    EXPECT_EQ(list.count, SHOT_KIND_COUNT);
    // Creation appends, so the ends of the list hold the first and last kinds made, 0 and 76.
    EXPECT_NE(dynamic_cast<_PLSHOT_76*>(list.last), nullptr);
    EXPECT_NE(dynamic_cast<_PLSHOT_00*>(list.first), nullptr);
}

// Kinds 100 to 124 share the class of kind 0, yet the shot keeps the requested number in its kind
// field. The class therefore can't be worked out from kind alone.
TEST(ShotFactory, EffectSubKindsRideOnKindZero) {
    Shot_list list;
    for (int32_t kind : {100, 105, 124}) {
        _PLSHOT* shot = create_shot(list, -1, 7, nullptr, {}, {}, request_of(kind));
        ASSERT_NE(shot, nullptr) << kind;
        EXPECT_EQ(shot_class_number(*shot), 0);
        EXPECT_EQ(shot->kind, kind);
    }
}

TEST(ShotFactory, KindsOutsideTheTablesAreRefused) {
    Shot_list list;
    // One valid shot goes in first, so a refused request that still touched the list would show in
    // the count or the links.
    create_shot(list, 0, 1, nullptr, {}, {}, request_of(3));
    // The accepted ranges are 0 to 76 and 100 to 124: 77, 99 and 125 sit just outside their ends,
    // and the extreme values catch an index calculation that wraps.
    for (int32_t kind : {-1, 77, 99, 125, 32767, INT_MIN, INT_MAX}) {
        EXPECT_EQ(create_shot(list, 0, 2, nullptr, {}, {}, request_of(kind)), nullptr) << kind;
        EXPECT_FALSE(shot_kind_valid(kind));
    }
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.first, list.last);
    EXPECT_EQ(list.first->next, nullptr);
}

TEST(ShotFactory, ShotsAreWalkedInCreationOrder) {
    Shot_list list;
    _PLSHOT* made[3];
    for (int i = 0; i < 3; ++i) made[i] = create_shot(list, 0, 10 + i, nullptr, {}, {}, request_of(1));
    int i = 0;
    for (_PLSHOT* s = list.first; s; s = s->next, ++i) EXPECT_EQ(s, made[i]);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(made[2]->prev, made[1]);
    // Taking out the middle shot has to mend both neighbours: made[0]->next and made[2]->prev now
    // skip it. made[1] is not read after this.
    shot_list_remove(list, made[1]);
    EXPECT_EQ(made[0]->next, made[2]);
    EXPECT_EQ(made[2]->prev, made[0]);
    EXPECT_EQ(list.count, 2);
    shot_list_clear(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

TEST(ShotFactory, InitTakesTheRequest) {
    Shot_list list;
    _SHOTREQUEST r = request_of(5);
    const int32_t params[2] = {3, 4};
    // Replaces the helper's velocity of {0, 0, 4} with zero. The old one also points along +z, so
    // it could not show that a still shot falls back to that direction.
    r.set_with_params(5, 2, 1, {10, 20, 30}, {0, 0, 0}, 25, 8, 5.0f, -45.0f, 1.5f, 0.75f, 0, 6, &params);
    _PLSHOT* shot = create_shot(list, 4, 77, nullptr, {}, {}, r);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->owner_slot, 4);
    EXPECT_EQ(shot->owner_id, 2);
    EXPECT_EQ(shot->team, 1);
    EXPECT_EQ(shot->position, (Vec3{10, 20, 30}));
    EXPECT_EQ(shot->prev_position, shot->position);
    EXPECT_EQ(shot->direction, (Vec3{0, 0, 1}));  // speed 0
    EXPECT_EQ(shot->pitch, 5.0f);
    EXPECT_EQ(shot->yaw, -45.0f);
    EXPECT_EQ(shot->damage, 25);
    EXPECT_EQ(shot->blow, 8);
    EXPECT_EQ(shot->scale, 0.75f);
    EXPECT_EQ(shot->size, 1.5f);
    EXPECT_EQ(shot->target_id, 6);
    EXPECT_EQ(shot->param1, 3);
    EXPECT_EQ(shot->param2, 4);
    EXPECT_EQ(shot->age, 0u);
    EXPECT_EQ(shot->grounded, 0);
    EXPECT_EQ(shot->hit.scale, 1.0f);
}

// The hook is a plain function pointer with no context argument, so what it heard has to be kept
// at namespace scope and reset before use.
uint8_t heard_sound = 0;
void record_sound(uint8_t sound, Vec3, Vec3, Vec3) { heard_sound = sound; }

TEST(ShotFactory, RequestSoundGoesThroughTheHook) {
    Shot_list list;
    _SHOTREQUEST r = request_of(1);
    r.sound = 12;
    heard_sound = 0;
    create_shot(list, 0, 1, nullptr, {}, {}, r);
    EXPECT_EQ(heard_sound, 0);  // no hook: silent, as on the server
    set_shot_sound_hook(&record_sound);
    create_shot(list, 0, 2, nullptr, {}, {}, r);
    // The hook belongs to no list or shot, so left in place it would also be called for shots made
    // by later tests.
    set_shot_sound_hook(nullptr);
    EXPECT_EQ(heard_sound, 12);
}

// The expected counts add up to 77, the number of kinds, so none falls outside these families.
// Counts alone would miss two kinds that swapped families, hence the single kinds checked
// afterwards.
TEST(ShotKinds, EveryKindHasOneFamily) {
    std::multiset<Shot_family> families;
    for (int32_t kind = 0; kind < SHOT_KIND_COUNT; ++kind) families.insert(shot_kind_family(kind));
    EXPECT_EQ(families.count(Shot_family::bullet), 15u);
    EXPECT_EQ(families.count(Shot_family::blast), 5u);
    EXPECT_EQ(families.count(Shot_family::floor_item), 8u);
    EXPECT_EQ(families.count(Shot_family::zone), 1u);
    EXPECT_EQ(families.count(Shot_family::trail_missile), 20u);
    EXPECT_EQ(families.count(Shot_family::bone_mounted), 8u);
    EXPECT_EQ(families.count(Shot_family::ground_crawler), 4u);
    EXPECT_EQ(families.count(Shot_family::mesh_shot), 5u);
    EXPECT_EQ(families.count(Shot_family::spawner), 6u);
    EXPECT_EQ(families.count(Shot_family::inert), 2u);
    EXPECT_EQ(families.count(Shot_family::effect_carrier), 3u);
    EXPECT_EQ(shot_kind_family(57), Shot_family::zone);
    EXPECT_EQ(shot_kind_family(22), Shot_family::inert);
    EXPECT_EQ(shot_kind_family(9), Shot_family::ground_crawler);
    // Out-of-range kinds report inert, even 100, which the factory accepts. An inert result
    // therefore doesn't tell whether a kind can be spawned.
    for (int32_t bad : {-1, SHOT_KIND_COUNT, 100, INT32_MIN, INT32_MAX}) EXPECT_EQ(shot_kind_family(bad), Shot_family::inert) << bad;
}

TEST(Characters, MoveAndVelocityWithZeroSpeed) {
    _PLSHOT shot;
    shot.position = {1, 1, 1};
    // The two setters differ at zero speed: this one ends with a zero direction, while
    // set_velocity_direction falls back to +z.
    shot.set_velocity_and_move({0, 0, 0});
    EXPECT_EQ(shot.direction, Vec3{});
    EXPECT_EQ(shot.prev_position, (Vec3{1, 1, 1}));
    shot.set_velocity_direction({0, 0, 0});
    EXPECT_EQ(shot.direction, (Vec3{0, 0, 1}));
    // A 3-4-5 triangle keeps the numbers exact: the speed is sqrt(9 + 16) = 5, the direction {3/5,
    // 0, 4/5}, and {1, 1, 1} moves to {4, 1, 5}.
    shot.set_velocity_and_move({3, 0, 4});
    EXPECT_EQ(shot.position, (Vec3{4, 1, 5}));
    EXPECT_EQ(shot.speed, 5.0f);
    EXPECT_EQ(shot.direction, (Vec3{0.6f, 0, 0.8f}));
    EXPECT_TRUE(shot.default_handler(0));
    EXPECT_TRUE(shot.default_handler_ex(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(shot.default_zero(), 0);
}

TEST(Characters, FreshMachineDefaults) {
    _PLAYERDATA p;
    EXPECT_EQ(p.hp, 100);
    EXPECT_EQ(p.max_hp, 100);
    // An entry of -1 means no floor triangle is cached; 0 can't serve, being a valid triangle
    // index.
    for (int32_t entry : p.floor_cache) EXPECT_EQ(entry, -1);
    EXPECT_EQ(p.scale, 1.0f);
    EXPECT_EQ(p.attack.handicap, 100);
    EXPECT_EQ(p.lock.lock_target, NO_PLAYER);
    EXPECT_EQ(p.voice.camera_index, 255);
    EXPECT_EQ(p.match.camera_sets[2].camera_view[1], 50.0f);
    EXPECT_EQ(p.match.camera_sets[0].camera_pos[2], -75.0f);
    EXPECT_EQ(p.active_attack.shot_size, 1.0f);
    EXPECT_EQ(p.active_attack.shot_weight, 1.0f);
    EXPECT_EQ(p.active_attack.shot_speed, 1.0f);
    EXPECT_EQ(p.hit.scale, 1.0f);
    EXPECT_EQ(p.hit.shapes, nullptr);
}

TEST(Characters, DisplayAndResultStates) {
    _PLAYERDATA p;
    p.match.guard_state = 3;
    p.set_display_state(2);
    EXPECT_EQ(p.match.display_state, 2);
    EXPECT_EQ(p.match.guard_state, 0);
    // Everything the call should clear is given a nonzero value first, so a reset that was skipped
    // can't pass by default.
    p.match.guard_state = 4;
    p.match.boosting = 1;
    p.attack.attack = 3;
    p.attack.attack_phase = 2;
    p.attack.attack_frame = 9;
    p.yaw = 33.0f;
    p.pose.chest_pitch = 10;
    p.set_result_state(true, 2);
    EXPECT_EQ(p.match.guard_state, 0);
    EXPECT_EQ(p.match.boosting, 0);
    EXPECT_EQ(p.attack.attack, 0);
    EXPECT_EQ(p.attack.attack_phase, 0);
    EXPECT_EQ(p.attack.attack_frame, 0);
    // The body takes over the machine's own yaw of 33 instead of being zeroed like the chest
    // pitch.
    EXPECT_EQ(p.pose.body_yaw, 33.0f);
    EXPECT_EQ(p.pose.chest_pitch, 0.0f);
    EXPECT_EQ(p.attack.result_pose, 18);
    EXPECT_EQ(p.match.display_state, 4);
}

TEST(Characters, SnapToFloor) {
    Floor_grid grid;
    const Vec3 a{0, 5, 0}, b{200, 5, 0}, d{0, 5, 200}, e{200, 5, 200};
    // Two triangles split a 200 by 200 square at height 5 along the diagonal a to e. Their vertex
    // order makes both normals point up, which the {0, 1, 0} below relies on.
    grid.triangles = {floor_triangle_make(a, d, e, 0), floor_triangle_make(a, e, b, 0)};
    // Neighbour i lies across the edge from vertex i to the next one: the diagonal is edge 2 (e to
    // a) of triangle 0 and edge 0 (a to e) of triangle 1.
    grid.triangles[0].neighbours[2] = 1;
    grid.triangles[1].neighbours[0] = 0;
    grid.maximum = {200, 10, 200};
    ASSERT_TRUE(grid.build());
    _PLAYERDATA p;
    // With x = 50 less than z = 150 the point lies on d's side of the diagonal, over triangle 0,
    // the index expected in floor_cache[0] after landing.
    p.position = {50, 60, 150};
    Vec3 normal{};
    EXPECT_EQ(p.snap_to_floor(grid, normal), 0);  // 55 above the floor: still in the air
    EXPECT_EQ(p.position.y, 60.0f);
    EXPECT_EQ(normal, Vec3{});
    p.position.y = 4;
    EXPECT_EQ(p.snap_to_floor(grid, normal), 1);  // reached the floor: lands on it
    EXPECT_EQ(p.position, (Vec3{50, 5, 150}));
    EXPECT_EQ(p.grounded, 1);
    EXPECT_EQ(p.floor_cache[0], 0);
    EXPECT_EQ(normal, (Vec3{0, 1, 0}));
    p.position = {-50, 5, 150};  // off the open edge
    EXPECT_EQ(p.snap_to_floor(grid, normal), -1);
    EXPECT_EQ(p.grounded, 0);
    EXPECT_EQ(p.floor_cache[0], -1);
}

TEST(Characters, EventQueuesClearTogether) {
    _PLAYERDATA p;
    // The pushes must succeed, or the zero counts below would hold without anything having been
    // cleared.
    ASSERT_TRUE(shot_spawn_push(p.attack.spawn_events, _SHOTSPAWN{}));
    ASSERT_TRUE(shot_end_push(p.attack.end_events, _SHOTEND{}));
    player_event_queues_clear(p);
    EXPECT_EQ(p.attack.spawn_events.count, 0);
    EXPECT_EQ(p.attack.end_events.count, 0);
}

}  // namespace
