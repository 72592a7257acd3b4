// The ground crawlers: the walking copy (09), the whirlwinds (20, 61) and the mine (59)
// on the small stage: templates, timelines and ends, the requests each queues (byte
// for byte), floor following, walls, touches, a missing owner, a lock candidate that
// is no machine, and a copy thrown off the stage.
#include "tests/game/shots/shot_fixture.h"

#include "game/shots/shot_crawlers.h"
#include "tests/game/scripted_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using shot_test::add_quad;
using shot_test::expect_volume;
using shot_test::expected_request;
using shot_test::grid;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::Volume;
using shot_test::World;

// The small stage with its floor's triangles linked, as the crawlers meet a real stage.
struct Stage : World {
    Stage() { shot_test::link_shared_edges(grid); }
};

// A crawler of owner id 1, team 1, target 2, damage 30 and blow 6.
_PLSHOT* make(World& world, int32_t kind, Vec3 position, Vec3 velocity, float yaw = 0.0f, uint8_t slot = 0,
              float size = 1.0f, float scale = 1.0f) {
    _SHOTREQUEST r{};
    r.set_with_target(kind, slot, 1, 1, 30, 6, position, velocity, 0.0f, yaw, size, scale, 2);
    return create_shot(world.shots, slot == 255 ? -1 : slot, 800, &world.grid, {}, {}, r);
}

// One update with fresh hit lists (as the match step gives each frame).
bool step(World& world, _PLSHOT& shot, const Shot_update_args& args) {
    world.owner_hits.init();
    world.shared_hits.init();
    return shot.update(args);
}

// Updates until the given one is done: true when the shot ended on the way.
bool step_to(World& world, _PLSHOT& shot, const Shot_update_args& args, uint32_t& done, uint32_t last) {
    while (done < last) {
        ++done;
        if (step(world, shot, args)) return true;
    }
    return false;
}

// Entry of group 0 of the owner's motion table: its first name, zero-filled (a name of
// all 16 bytes keeps no terminator).
void set_motion_name(_PLAYERDATA& owner, int entry, std::string_view name) {
    char (&field)[16] = owner.motion_table[0][entry].name_a;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), std::min(name.size(), sizeof field));
}

// ---- templates ---------------------------------------------------------------------------

TEST(Crawlers, TemplatesOfTheFourKinds) {
    // At size 2 and shot scale 1.5, damage 30 and blow 6, owner id 1.
    const std::pair<int32_t, Volume> cases[] = {
        {9, {HIT_CAPSULE, 0, 30, 6, 2.0f, 1.5f, 1, {}, {}}},
        {20, {HIT_CAPSULE, 0x08, 30, 6, 80.0f, 20.0f, -1, {}, {}}},
        {59, {HIT_SPHERE, 0, 30, 6, 36.0f, 1.5f, 1, {}, {}}},
        {61, {HIT_CAPSULE, 0x08, 30, 6, 80.0f, 20.0f, -1, {}, {}}},
    };
    for (const auto& [kind, volume] : cases) {
        Stage world;
        _PLSHOT* shot = make(world, kind, {0, 100, 0}, {}, 0.0f, 0, 2.0f, 1.5f);
        EXPECT_EQ(shot_kind_family(kind), Shot_family::ground_crawler);
        expect_volume(shot->hit_template, volume, "kind " + std::to_string(kind));
        EXPECT_NE(shot->floor_cache[0], -1) << kind;  // it looked up the floor under it
    }
}

// ---- kind 09: the walking copy -----------------------------------------------------------

// The copy dropped from 10 above the floor at (100, -300) (inside one floor triangle,
// whose edges the fixture leaves unlinked): it falls 0.25 n (n + 1) and crosses the
// floor in its 6th move, stands 10 above its landing point, unfolds on updates 7 to
// 67, falls again from update 68 and is on the floor from walking age 7.
constexpr Vec3 DROP_POINT{100, 10, -300};
constexpr Vec3 FLOOR_POINT{100, 0, -300};
constexpr Vec3 BLAST_POINT{100, 20, -300};  // 20 above where it stands
constexpr uint32_t LANDS = 6, WALKS = 67;

TEST(Walker, LandsUnfoldsInSparksWalksAndEndsInItsBlast) {
    Stage world;
    Scripted_random script;
    script.values = {30, 180};  // the first spark: pitch -60 (up), yaw 0
    set_simulation_random(&script);
    _PLSHOT* shot = make(world, 9, DROP_POINT, {});
    const Shot_update_args args = world.args();

    // Thrown: a harmless capsule of this frame's movement into the owner's list.
    ASSERT_FALSE(step(world, *shot, args));
    ASSERT_EQ(world.owner_hits.count, 1);
    expect_volume(*world.owner_hits.first, {HIT_CAPSULE, 0, 0, 0, 1.0f, 1.0f, 1, {100, 9.5f, -300}, DROP_POINT},
                  "thrown");
    EXPECT_EQ(world.shared_hits.count, 0);

    uint32_t done = 1;
    ASSERT_FALSE(step_to(world, *shot, args, done, LANDS - 1));
    EXPECT_EQ(shot->state, 0);
    ASSERT_FALSE(step_to(world, *shot, args, done, LANDS));
    EXPECT_EQ(shot->state, 1);
    EXPECT_EQ(shot->age, 0u);
    EXPECT_EQ(shot->position, DROP_POINT);  // the floor at y 0, plus 10 along its normal
    EXPECT_EQ(shot->velocity, Vec3{});
    EXPECT_EQ(shot->direction, (Vec3{0, 0, 1}));
    EXPECT_TRUE(world.take_requests().empty());

    // Unfolding: one spark a frame, nothing posted, for 61 frames.
    for (++done; done <= WALKS; ++done) {
        ASSERT_FALSE(step(world, *shot, args)) << done;
        const auto requests = world.take_requests();
        ASSERT_EQ(requests.size(), 1u) << done;
        EXPECT_EQ(world.owner_hits.count + world.shared_hits.count, 0);
        if (done == LANDS + 1) {
            EXPECT_TRUE(same_bytes(requests[0], expected_request(104, 1, 1, DROP_POINT, {0, grid(43301), grid(25000)},
                                                                 0, 0, 0, 0, 1.0f, 1.0f, 29)));
        }
        EXPECT_EQ(requests[0].kind, 104);
        EXPECT_EQ(requests[0].sound, 29);
        EXPECT_EQ(shot->state, done < WALKS ? 1 : 2);
        EXPECT_EQ(shot->model_started, done < WALKS ? 0 : 1);
    }
    EXPECT_EQ(shot->age, 0u);

    // Walking (its owner gives it no push): a bump sphere each frame in the shared list,
    // no requests, down onto the floor by walking age 7.
    ASSERT_FALSE(step(world, *shot, args));
    ASSERT_EQ(world.shared_hits.count, 1);
    expect_volume(*world.shared_hits.first, {HIT_SPHERE, 0, 0, 0, 40.0f, 1.0f, 1, DROP_POINT, DROP_POINT}, "bump");
    EXPECT_EQ(world.owner_hits.count, 0);
    done = WALKS + 1;
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 7));
    EXPECT_EQ(shot->position, FLOOR_POINT);
    EXPECT_TRUE(world.take_requests().empty());

    // Walking age 301 sets it off: the blast 20 above it carries its damage.
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 300));
    EXPECT_TRUE(world.take_requests().empty());
    EXPECT_TRUE(step(world, *shot, args));
    const auto end = world.take_requests();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_TRUE(same_bytes(end[0], expected_request(10, 1, 1, BLAST_POINT, {}, 30, 6, 0, 0, 1.0f, 1.0f, 10)));
}

TEST(Walker, ThrownAgainstAWallItUnfoldsTenUnitsOffIt) {
    Stage world;
    // 20 a frame toward the flag-0 wall at z 1000: the third move crosses it halfway,
    // at height 498.5 - 0.75.
    _PLSHOT* shot = make(world, 9, {0, 500, 950}, {0, 0, 20});
    const Shot_update_args args = world.args();
    uint32_t done = 0;
    ASSERT_FALSE(step_to(world, *shot, args, done, 2));
    EXPECT_EQ(shot->state, 0);
    ASSERT_FALSE(step_to(world, *shot, args, done, 3));
    EXPECT_EQ(shot->state, 1);
    EXPECT_FLOAT_EQ(shot->position.x, 0.0f);
    EXPECT_FLOAT_EQ(shot->position.y, 497.75f);
    EXPECT_FLOAT_EQ(shot->position.z, 990.0f);
    EXPECT_EQ(shot->velocity, Vec3{});
}

TEST(Walker, ABodyPushingItWhileThrownTurnsIt) {
    // Flying along +z at 10 (0.5 down after the first frame's fall), pushed along the
    // given direction in the first update.
    const struct {
        int32_t hit_by;
        Vec3 push;
        Vec3 velocity;  // after the update
    } cases[] = {
        {1, {0, 0, -1}, {0, -0.5f, -10}},    // reflected on the pusher's direction
        {17, {0, 0, -4}, {0, -0.5f, -10}},   // its length does not matter
        {1, {0, 0, 0}, {0, 0.5f, -10}},      // a push without direction sends it back
        {3, {0, 0, -1}, {0, -0.5f, 10}},     // a body and a shot together: no push
        {8, {0, 0, -1}, {0, -0.5f, 10}},
        {0, {0, 0, -1}, {0, -0.5f, 10}},
    };
    for (const auto& c : cases) {
        Stage world;
        _PLSHOT* shot = make(world, 9, {0, 500, 0}, {0, 0, 10});
        shot->hit.hit_by = c.hit_by;
        shot->hit.hit_direction = c.push;
        ASSERT_FALSE(step(world, *shot, world.args()));
        EXPECT_NEAR(shot->velocity.x, c.velocity.x, 1e-5f) << c.hit_by;
        EXPECT_NEAR(shot->velocity.y, c.velocity.y, 1e-5f) << c.hit_by;
        EXPECT_NEAR(shot->velocity.z, c.velocity.z, 1e-5f) << c.hit_by;
        EXPECT_EQ(shot->yaw, c.velocity.z < 0 ? 180.0f : 0.0f) << c.hit_by;
        // The harmless capsule covers the turned movement.
        ASSERT_EQ(world.owner_hits.count, 1);
        EXPECT_NEAR(world.owner_hits.first->point_b.z, 10.0f - c.velocity.z, 1e-4f) << c.hit_by;
    }
}

TEST(Walker, ATouchInItsLastThrownFrameDoesNotSetItOffWhenItWalks) {
    Stage world;
    _PLSHOT* shot = make(world, 9, DROP_POINT, {});
    const Shot_update_args args = world.args();
    uint32_t done = 0;
    ASSERT_FALSE(step_to(world, *shot, args, done, LANDS - 1));
    // A body touched the thrown copy in the collision pass before it landed.
    shot->hit.hit_by = 1;
    shot->hit.hit_direction = {1, 0, 0};
    ASSERT_FALSE(step_to(world, *shot, args, done, LANDS));
    EXPECT_EQ(shot->state, 1);
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS));
    world.take_requests();
    // Its first walking frames read nothing old.
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 2));
    EXPECT_TRUE(world.take_requests().empty());
    EXPECT_EQ(shot->received.hit_by, 0);
}

TEST(Walker, AnyTouchWhileWalkingOrTheServersEndSetsItOff) {
    const struct {
        int32_t hit_by;
        uint8_t removed;
    } cases[] = {{1, 0}, {2, 0}, {9, 0}, {0x1008, 0}, {0, 1}};
    for (const auto& c : cases) {
        Stage world;
        _PLSHOT* shot = make(world, 9, DROP_POINT, {});
        Shot_update_args args = world.args();
        uint32_t done = 0;
        ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 10));
        world.take_requests();
        shot->hit.hit_by = c.hit_by;
        args.removed_by_server = c.removed;
        EXPECT_TRUE(step(world, *shot, args)) << c.hit_by;
        const auto end = world.take_requests();
        ASSERT_EQ(end.size(), 1u);
        EXPECT_TRUE(same_bytes(end[0], expected_request(10, 1, 1, BLAST_POINT, {}, 30, 6, 0, 0, 1.0f, 1.0f, 10)))
            << c.hit_by;
    }
}

// An owner with a walk of acceleration 0.8, deceleration 0.7 and top speed 7.
void give_walk(_PLAYERDATA& owner) {
    owner.status.move_acc = 0.8f;
    owner.status.move_dec = 0.7f;
    owner.status.move_speed = 7.0f;
}

TEST(Walker, ItsLegsFollowItsOwnersMotion) {
    const struct {
        int32_t motion;
        int32_t state;
        Vec3 push;  // the velocity after the first push of the leg (yaw 0)
    } cases[] = {
        {0, 3, {0, 0, 0.8f}},  {1, 3, {0, 0, 0.8f}},   {2, 4, {0.8f, 0, 0}},  {3, 5, {-0.8f, 0, 0}},
        {4, 6, {0, 0, -0.8f}}, {5, 3, {0, 0, 0.8f}},   {7, 4, {0.8f, 0, 0}},  {0x102, 5, {-0.8f, 0, 0}},
    };
    for (const auto& c : cases) {
        Stage world;
        give_walk(world.owner);
        _PLSHOT* shot = make(world, 9, DROP_POINT, {});
        const Shot_update_args args = world.args();
        uint32_t done = 0;
        ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 59));
        EXPECT_EQ(shot->state, 2);  // no leg before walking age 60
        EXPECT_EQ(shot->speed, 0.0f);
        world.owner.match.motion = c.motion;
        ASSERT_FALSE(step(world, *shot, args));
        EXPECT_EQ(shot->state, c.state) << c.motion;
        EXPECT_NEAR(shot->velocity.x, c.push.x, 1e-4f) << c.motion;
        EXPECT_EQ(shot->velocity.y, 0.0f);
        EXPECT_NEAR(shot->velocity.z, c.push.z, 1e-4f) << c.motion;
        // It speeds up by 0.8 a frame up to its owner's top speed.
        ++done;
        ASSERT_FALSE(step_to(world, *shot, args, done, done + 12));
        EXPECT_EQ(shot->speed, 7.0f) << c.motion;
        EXPECT_EQ(shot->state, c.state);
    }
}

TEST(Walker, WalkingOffALedgeItFallsOutOfItsLegUntilTheNextOne) {
    Stage world;
    // A platform 100 high over x -500..0 (its edges are open).
    add_quad(world.grid, {-500, 100, -500}, {0, 100, -500}, {0, 100, 500}, {-500, 100, 500}, 0, {0, 1, 0});
    world.grid.build();
    give_walk(world.owner);
    // Facing +x, 50 from the platform's edge.
    _PLSHOT* shot = make(world, 9, {-50, 110, 0}, {}, 90.0f);
    const Shot_update_args args = world.args();
    uint32_t done = 0;
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 60));
    ASSERT_EQ(shot->state, 3);
    EXPECT_FLOAT_EQ(shot->position.y, 100.0f);
    // Forward until the edge, then out of the leg and falling.
    uint32_t left = 0;
    while (left == 0 && done < WALKS + 100) {
        ++done;
        ASSERT_FALSE(step(world, *shot, args));
        if (shot->state == 2) left = shot->age;
    }
    ASSERT_NE(left, 0u);
    EXPECT_GT(shot->position.x, 0.0f);
    EXPECT_LT(shot->velocity.y, 0.0f);
    // Down on the floor below, and no new leg before walking age 120.
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 119));
    EXPECT_EQ(shot->state, 2);
    EXPECT_EQ(shot->position.y, 0.0f);
    ASSERT_FALSE(step(world, *shot, args));
    EXPECT_EQ(shot->state, 3);
}

TEST(Walker, ItFacesItsOwnersLockCandidateOnlyWhenThatIsAMachine) {
    const struct {
        uint8_t has_candidate;
        uint8_t candidate;
        bool faces;
    } cases[] = {{1, 2, true}, {1, 200, false}, {1, NO_PLAYER, false}, {0, 2, false}};
    for (const auto& c : cases) {
        Stage world;
        _PLSHOT* shot = make(world, 9, DROP_POINT, {});
        const Shot_update_args args = world.args();
        uint32_t done = 0;
        ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 10));
        shot->target_id = 0;
        world.owner.lock.has_candidate = c.has_candidate;
        world.owner.lock.candidate = c.candidate;
        world.target.match.eye = {200, 0, -300};  // along +x from the copy
        ASSERT_FALSE(step(world, *shot, args));
        EXPECT_EQ(shot->yaw, c.faces ? 90.0f : 0.0f) << int(c.candidate);
        EXPECT_EQ(shot->target_id, c.faces ? 2 : 0) << int(c.candidate);
    }
}

TEST(Walker, WithoutItsOwnerItStandsAndStillEnds) {
    for (const bool slot_gone : {true, false}) {
        Stage world;
        give_walk(world.owner);
        world.owner.match.motion = 2;  // would walk it to the right
        _PLSHOT* shot = make(world, 9, DROP_POINT, {}, 0.0f, slot_gone ? 255 : 0);
        if (!slot_gone) world.owner.id = 7;  // its slot now holds another machine
        EXPECT_EQ(run_to_end(*shot, world.args()), WALKS + 301) << slot_gone;
        EXPECT_EQ(shot->position.x, 100.0f);
        EXPECT_EQ(shot->position.z, -300.0f);
        const auto requests = world.take_requests();
        ASSERT_EQ(requests.size(), 62u);  // 61 sparks and the blast
        EXPECT_TRUE(same_bytes(requests.back(),
                               expected_request(10, 1, 1, BLAST_POINT, {}, 30, 6, 0, 0, 1.0f, 1.0f, 10)));
    }
}

TEST(Walker, ThrownOffTheStageItEndsThereWithoutABlast) {
    const struct {
        Vec3 from, velocity;
    } cases[] = {
        {{1990, 100, 0}, {30, 0, 0}},     // past the bounds in x
        {{0, 100, -1990}, {0, 0, -30}},   // in z
        {{0, -390, 0}, {0, -20, 0}},      // below the stage
    };
    for (const auto& c : cases) {
        Stage world;
        _PLSHOT* shot = make(world, 9, c.from, c.velocity);
        EXPECT_EQ(run_to_end(*shot, world.args()), 2u);
        EXPECT_TRUE(world.take_requests().empty());
    }
}

TEST(Walker, ThrownOverNoFloorItEndsInItsBlastAfterThreeHundredFrames) {
    for (const bool empty_grid : {false, true}) {
        Stage world;
        Floor_grid none;
        _PLSHOT* shot = make(world, 9, {0, 100, 0}, {});
        Shot_update_args args = world.args();
        args.floor = empty_grid ? &none : nullptr;
        EXPECT_EQ(run_to_end(*shot, args), 301u);
        // After 300 frames of falling: 100 - 0.25 x 300 x 301.
        const auto end = world.take_requests();
        ASSERT_EQ(end.size(), 1u);
        EXPECT_TRUE(same_bytes(end[0], expected_request(10, 1, 1, {0, -22455, 0}, {}, 30, 6, 0, 0, 1.0f, 1.0f, 10)));
    }
}

TEST(Walker, OnTheClientItWalksAsItsOwnersModelInItsOwnersColours) {
    Stage world;
    Model model;
    Color_set colours;
    world.owner.model = &model;
    world.owner.character = 3;
    world.owner.model_pose.colour_set = &colours;
    give_walk(world.owner);
    set_motion_name(world.owner, 0, "stand");
    set_motion_name(world.owner, 2, "sidestep_right");  // 14 letters
    set_motion_name(world.owner, 6, "falling_through!");  // all 16 bytes, no terminator
    _DRAWLIST model_draws;
    Shot_update_args args = world.args();
    args.model_draws = &model_draws;
    _PLSHOT* shot = make(world, 9, DROP_POINT, {});
    uint32_t done = 0;
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS - 1));
    EXPECT_FALSE(shot->walker_pose);
    EXPECT_EQ(model_draws.first(), nullptr);
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS));
    ASSERT_TRUE(shot->walker_pose);
    EXPECT_EQ(shot->walker_pose->colour_set, &colours);
    ASSERT_EQ(shot->walker_pose->layers.size(), 2u);
    EXPECT_EQ(shot->walker_pose->layers[0].motion, "stand");

    // In the air: both layers fall, from frame -5 (the pose moves layer 0 one frame on;
    // a model without a motion index moves no other layer).
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 1));
    for (const Motion_layer& layer : shot->walker_pose->layers) EXPECT_EQ(layer.motion, "falling_through!");
    EXPECT_EQ(shot->walker_pose->layers[0].frame, -4.0f);
    EXPECT_EQ(shot->walker_pose->layers[1].frame, -5.0f);
    const _DRAWITEM* item = model_draws.first();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->next, nullptr);
    EXPECT_EQ(item->model_index, 3);
    EXPECT_EQ(item->posed, 1);
    EXPECT_EQ(item->motion, shot->walker_pose.get());
    // Turned half round (it faces its yaw 0), placed at its position.
    EXPECT_NEAR(item->world.m[0][0], -1.0f, 1e-5f);
    EXPECT_NEAR(item->world.m[2][2], -1.0f, 1e-5f);
    EXPECT_EQ(item->world.m[3][0], 100.0f);
    EXPECT_EQ(item->world.m[3][1], shot->position.y);
    EXPECT_EQ(item->world.m[3][2], -300.0f);

    // Its legs: the owner's walk of the leg from frame -10.
    world.owner.match.motion = 2;
    ASSERT_FALSE(step_to(world, *shot, args, done, WALKS + 60));
    EXPECT_EQ(shot->state, 4);
    EXPECT_EQ(shot->walker_pose->layers[1].motion, "sidestep_right");
    EXPECT_EQ(shot->walker_pose->layers[1].frame, -10.0f);

    // Drawn only in frames with visuals.
    model_draws.clear();
    args.spawn_visuals = 0;
    ASSERT_FALSE(step(world, *shot, args));
    EXPECT_EQ(model_draws.first(), nullptr);
}

// ---- kinds 20 and 61: the whirlwinds ---------------------------------------------------------

// A whirlwind asked for at (0, 50, 0) by an owner standing at (200, 0, 300), after its
// first update (where it starts).
constexpr Vec3 OWNER_FEET{200, 0, 300};
_PLSHOT* started_whirlwind(World& world, int32_t kind) {
    world.owner.position = OWNER_FEET;
    _PLSHOT* shot = make(world, kind, {0, 50, 0}, {});
    EXPECT_FALSE(step(world, *shot, world.args(false)));
    return shot;
}

TEST(Whirlwind, RisesAtItsOwnersFeetGrowsItsPillarThenFades) {
    Stage world;
    _PLSHOT* shot = started_whirlwind(world, 20);
    const Shot_update_args args = world.args(false);
    EXPECT_EQ(shot->position, OWNER_FEET);
    EXPECT_EQ(shot->prev_position, OWNER_FEET);
    EXPECT_EQ(shot->state, 1);
    EXPECT_EQ(world.shared_hits.count, 0);
    // Radius 2 x 80 x min(0.02 age, 1): full at age 50; no pillar in the fading.
    const std::pair<uint32_t, float> radii[] = {{1, 3.2f}, {25, 80.0f}, {49, 156.8f}, {50, 160.0f}, {600, 160.0f}};
    uint32_t age = 0;
    for (const auto& [at, radius] : radii) {
        while (age < at) {
            ASSERT_FALSE(step(world, *shot, args));
            ++age;
        }
        ASSERT_EQ(world.shared_hits.count, 1) << at;
        expect_volume(*world.shared_hits.first,
                      {HIT_CAPSULE, 0x08, 30, 6, radius, 20.0f, -1, OWNER_FEET, {200, 200, 300}},
                      "age " + std::to_string(at));
        EXPECT_EQ(world.owner_hits.count, 0);
    }
    for (age = 601; age < 650; ++age) {
        ASSERT_FALSE(step(world, *shot, args)) << age;
        EXPECT_EQ(shot->state, 2);
        EXPECT_EQ(world.shared_hits.count, 0) << age;
    }
    EXPECT_TRUE(step(world, *shot, args));  // age 650
    EXPECT_TRUE(world.take_requests().empty());
}

TEST(Whirlwind, TurnsTowardItsTargetOnEveryTenthFrameBelowSixty) {
    Stage world;
    world.target.match.eye = {100000, 0, 0};  // far off to the right: about 90 degrees
    _PLSHOT* shot = make(world, 20, {}, {0, 0, 10});
    const Shot_update_args args = world.args(false);
    ASSERT_FALSE(step(world, *shot, args));
    Vec3 before = shot->direction;
    int turns = 0;
    for (uint32_t age = 1; age <= 100; ++age) {
        ASSERT_FALSE(step(world, *shot, args));
        const bool turned = std::fabs(shot->direction.x - before.x) > 1e-4f;
        EXPECT_EQ(turned, age < 60 && age % 10 == 0) << age;
        if (age == 10) {
            // 12 / 90 of the way toward the target, normalised: atan(0.1333 / 0.8667).
            EXPECT_NEAR(std::atan2(shot->direction.x, shot->direction.z) * 57.29578f, 8.746f, 0.05f);
        }
        turns += turned;
        before = shot->direction;
    }
    EXPECT_EQ(turns, 5);
    // Slowed by 5% a frame while above 3: 10 x 0.95^24 = 2.92, and kept there.
    EXPECT_NEAR(shot->speed, 2.9199f, 1e-3f);
}

TEST(Whirlwind, OneThatTheServerEndsEarlyFadesForFiftyFrames) {
    Stage world;
    _PLSHOT* shot = make(world, 20, {0, 50, 0}, {});
    Shot_update_args args = world.args();
    uint32_t done = 0;
    ASSERT_FALSE(step_to(world, *shot, args, done, 100));  // age 99
    args.removed_by_server = 1;
    std::vector<float> columns;
    bool ended = false;
    while (!ended && done < 200) {
        world.effects.clear();
        ++done;
        ended = step(world, *shot, args);
        EXPECT_EQ(world.shared_hits.count, 0);
        if (!ended) columns.push_back(world.effects.first()->scale.x);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(done, 150u);  // ages 100 to 148 shown, gone at 149
    ASSERT_EQ(columns.size(), 49u);
    EXPECT_FLOAT_EQ(columns.front(), 0.98f);
    EXPECT_NEAR(columns.back(), 0.02f, 1e-6f);
    for (float f : columns) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

// The three glows of a whirlwind at an age: scale of each item, in order.
std::vector<_DRAWITEM> glows_at(int32_t kind, uint32_t age) {
    Stage world;
    _PLSHOT* shot = make(world, kind, {0, 50, 0}, {});
    const Shot_update_args args = world.args();
    uint32_t done = 0;
    EXPECT_FALSE(step_to(world, *shot, args, done, age));  // the first update starts it
    world.effects.clear();
    EXPECT_FALSE(step(world, *shot, args));
    std::vector<_DRAWITEM> items;
    for (const _DRAWITEM* i = world.effects.first(); i; i = i->next) items.push_back(*i);
    return items;
}

TEST(Whirlwind, ItsGlowIsASpinningColumnAndTwoRisingRingsSevenFramesApart) {
    const struct {
        int32_t kind;
        uint32_t age;
        float column;                  // F
        uint32_t ring1, ring2;         // m of each ring
        uint32_t last_flags;
    } cases[] = {
        {20, 25, 1.0f, 10, 3, 0x2002},   // F = 2 w
        // (age - 7) mod 15 on unsigned 32-bit values, 2^32 being 1 mod 15: ages 1 to 6
        // give 10 to 14 and 0.
        {20, 1, 0.04f, 1, 10, 0x2002},
        {20, 3, 0.12f, 3, 12, 0x2002},
        {20, 6, 0.24f, 6, 0, 0x2002},
        {61, 2, 0.04f, 2, 11, 0x2102},
        {61, 25, 0.5f, 10, 3, 0x2102},   // F = w
        {61, 7, 0.14f, 7, 0, 0x2102},
    };
    for (const auto& c : cases) {
        const auto items = glows_at(c.kind, c.age);
        ASSERT_EQ(items.size(), 3u) << c.kind;
        EXPECT_EQ(items[0].model_index, 32);
        EXPECT_FLOAT_EQ(items[0].scale.x, c.column) << c.kind << " " << c.age;
        EXPECT_EQ(items[0].scale.y, 1.0f);
        EXPECT_EQ(items[0].flags, 0x2002u);
        uint32_t n = 0;
        for (uint32_t m : {c.ring1, c.ring2}) {
            const _DRAWITEM& ring = items[++n];
            EXPECT_EQ(ring.model_index, 31);
            EXPECT_FLOAT_EQ(ring.scale.x, (1.0f - 0.02f * static_cast<float>(m)) * c.column) << c.kind << " " << n;
            EXPECT_FLOAT_EQ(ring.scale.y, 0.1f * static_cast<float>(m)) << c.kind << " " << c.age << " " << n;
        }
        EXPECT_EQ(items[2].flags, c.last_flags);
        // The yaw-only items of kind 61 are tinted; kind 20's are not.
        EXPECT_EQ(items[0].colour, c.kind == 61 ? DRAW_COLOUR_EFFECT2 : DRAW_COLOUR_OPAQUE);
    }
}

TEST(ChasingWhirlwind, ShedsASpiralEveryFifthFrameAndEndsAfterItsFade) {
    Stage world;
    _PLSHOT* shot = started_whirlwind(world, 61);
    const Shot_update_args args = world.args(false);
    const _SHOTREQUEST spiral = expected_request(62, 1, 1, OWNER_FEET, {}, 0, 0, 0, 0, 1.0f, 1.0f, 0);
    for (uint32_t age = 1; age <= 349; ++age) {
        ASSERT_FALSE(step(world, *shot, args)) << age;
        const auto requests = world.take_requests();
        const bool sheds = age <= 300 && age % 5 == 0;
        ASSERT_EQ(requests.size(), sheds ? 1u : 0u) << age;
        if (sheds) {
            EXPECT_TRUE(same_bytes(requests[0], spiral)) << age;
        }
        EXPECT_EQ(world.shared_hits.count, age <= 300 ? 1 : 0) << age;
        if (age == 10 || age == 50) {
            EXPECT_FLOAT_EQ(world.shared_hits.first->radius, age == 10 ? 16.0f : 80.0f);  // w x 80
        }
        EXPECT_EQ(shot->yaw, 45.0f * static_cast<float>(age));
    }
    EXPECT_TRUE(step(world, *shot, args));  // age 350
}

TEST(ChasingWhirlwind, ChasesItsTargetOnTheLevelFromAgeTwenty) {
    Stage world;
    world.target.match.eye = {1000000, 800, 0};  // high up, far off to the right: about 90 degrees
    _PLSHOT* shot = make(world, 61, {}, {0, 0, 10});
    const Shot_update_args args = world.args(false);
    uint32_t done = 0;
    ASSERT_FALSE(step_to(world, *shot, args, done, 20));  // ages 1..19: slowing down
    EXPECT_NEAR(shot->speed, 10.0f * std::pow(0.95f, 19.0f), 1e-4f);
    EXPECT_EQ(shot->direction, (Vec3{0, 0, 1}));
    ASSERT_FALSE(step(world, *shot, args));  // age 20: 10 degrees of 90 toward +x
    EXPECT_EQ(shot->direction.y, 0.0f);
    EXPECT_NEAR(std::atan2(shot->direction.x, shot->direction.z) * 57.29578f, 7.125f, 0.01f);
}

TEST(ChasingWhirlwind, ATargetStraightAboveGivesItNoWayToTurn) {
    Stage world;
    world.target.match.eye = {0, 800, 0};
    _PLSHOT* shot = make(world, 61, {}, {});
    uint32_t done = 0;
    ASSERT_FALSE(step_to(world, *shot, world.args(false), done, 40));
    EXPECT_EQ(shot->position, Vec3{});
    EXPECT_TRUE(std::isfinite(shot->direction.x) && std::isfinite(shot->direction.z));
}

// Cast by a machine in the air, a whirlwind starts where its owner is, at that height,
// and its pillar rises from there.
TEST(Whirlwinds, CastFromTheAirTheyStartAtTheirOwnersPosition) {
    for (int32_t kind : {20, 61}) {
        Stage world;
        const Vec3 owner{0, 300, -500};   // a machine in a jump
        world.owner.position = owner;
        _PLSHOT* shot = make(world, kind, {0, 320, -500}, {});
        const Shot_update_args args = world.args(false);
        ASSERT_FALSE(step(world, *shot, args));
        EXPECT_EQ(shot->position, owner) << kind;
        EXPECT_EQ(shot->prev_position, owner) << kind;
        EXPECT_EQ(shot->state, 1) << kind;
        ASSERT_FALSE(step(world, *shot, args));
        ASSERT_EQ(world.shared_hits.count, 1) << kind;
        EXPECT_EQ(world.shared_hits.first->point_a, owner) << kind;
        EXPECT_EQ(world.shared_hits.first->point_b, (owner + Vec3{0, 200, 0})) << kind;
    }
}

TEST(Whirlwinds, WithoutAnOwnerTheyRiseWhereTheyWereAskedFor) {
    for (int32_t kind : {20, 61}) {
        Stage world;
        world.owner.position = OWNER_FEET;
        _PLSHOT* shot = make(world, kind, {-100, 0, 40}, {}, 0.0f, 255);
        ASSERT_FALSE(step(world, *shot, world.args()));
        EXPECT_EQ(shot->position, (Vec3{-100, 0, 40})) << kind;
        EXPECT_EQ(shot->state, 1);
        EXPECT_EQ(run_to_end(*shot, world.args()), kind == 20 ? 650u : 350u);
    }
}

// ---- kind 59: the mine -------------------------------------------------------------------------

TEST(Mine, UnarmedTouchesDoNotSetItOffArmedOnesDo) {
    const struct {
        uint32_t touched_on;  // the update whose start reads the touch
        bool goes_off;
        Vec3 at;              // where it blows up
    } cases[] = {
        {30, false, {}},  // unarmed
        {61, false, {}},  // the touch of its last unarmed frame, read as it arms
        {62, true, {}},   // armed
        {300, true, {0, 20, 0}},  // armed age 239: it sits hopped 20 up
    };
    for (const auto& c : cases) {
        Stage world;
        _PLSHOT* shot = make(world, 59, {}, {});
        const Shot_update_args args = world.args(false);
        uint32_t done = 0;
        ASSERT_FALSE(step_to(world, *shot, args, done, c.touched_on - 1));
        shot->hit.hit_by = 1;
        EXPECT_EQ(step(world, *shot, args), c.goes_off) << c.touched_on;
        const auto requests = world.take_requests();
        ASSERT_EQ(requests.size(), c.goes_off ? 1u : 0u);
        if (c.goes_off) {
            EXPECT_TRUE(same_bytes(requests[0], expected_request(10, 1, 1, c.at, {}, 30, 6, 0, 0, 1.0f, 1.0f, 86)));
        }
    }
}

TEST(Mine, ArmsAfterSixtyOneFramesAndPostsItsSphereFromAgeEleven) {
    Stage world;
    _PLSHOT* shot = make(world, 59, {}, {});
    const Shot_update_args args = world.args(false);
    for (uint32_t n = 1; n <= 80; ++n) {
        ASSERT_FALSE(step(world, *shot, args));
        EXPECT_EQ(shot->state, n <= 60 ? 0 : 1) << n;
        // Ages 11..60 unarmed, then from armed age 11 (update 72).
        const bool posts = (n > 10 && n <= 60) || n >= 72;
        ASSERT_EQ(world.owner_hits.count, posts ? 1 : 0) << n;
        if (!posts) continue;
        expect_volume(*world.owner_hits.first, {HIT_SPHERE, 0, 30, 6, 36.0f, 1.0f, 1, {}, {}},
                      "update " + std::to_string(n));
    }
}

TEST(Mine, JumpsOnlyAtATargetThatHasTurnedItsBack) {
    // The mine on the floor at the origin, the target's eye 300 along +z (level with the
    // mine's hop), facing the given way: 0 is away from the mine.
    const struct {
        float target_yaw;
        bool jumps;
    } cases[] = {{0, true}, {45, true}, {-60, true}, {180, false}, {90, false}, {-135, false}};
    for (const bool client : {true, false}) {
        for (const auto& c : cases) {
            Stage world;
            world.target.match.eye = {0, 20, 300};
            world.target.yaw = c.target_yaw;
            _PLSHOT* shot = make(world, 59, {}, {});
            const Shot_update_args args = world.args(client);
            uint32_t done = 0;
            ASSERT_FALSE(step_to(world, *shot, args, done, 61 + 30));  // armed, age 30
            EXPECT_EQ(shot->position, Vec3{});
            EXPECT_TRUE(world.take_requests().empty());
            ASSERT_FALSE(step(world, *shot, args));  // age 31: the hop, and the jump
            EXPECT_EQ(shot->position, (Vec3{0, 20, c.jumps ? 12.0f : 0.0f})) << c.target_yaw;
            const auto requests = world.take_requests();
            const bool sound = c.jumps && client;
            ASSERT_EQ(requests.size(), sound ? 1u : 0u) << c.target_yaw;
            if (sound) {
                EXPECT_TRUE(same_bytes(requests[0], expected_request(100, 1, 1, {0, 20, 0}, {}, 0, 0, 0, 0, 1.0f, 1.0f,
                                                                     85)));
            }
        }
    }
}

TEST(Mine, EndsInItsBlastAfterSixHundredArmedFrames) {
    Stage world;
    _PLSHOT* shot = make(world, 59, {}, {});
    EXPECT_EQ(run_to_end(*shot, world.args()), 662u);
    // It sits hopped 20 above the floor (its target, straight below, never turns away).
    const auto end = world.take_requests();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_TRUE(same_bytes(end[0], expected_request(10, 1, 1, {0, 20, 0}, {}, 30, 6, 0, 0, 1.0f, 1.0f, 86)));
}

TEST(Mine, TheServersEndSetsItOffArmedOrNot) {
    for (uint32_t on : {5u, 70u}) {
        Stage world;
        _PLSHOT* shot = make(world, 59, {}, {});
        Shot_update_args args = world.args(false);
        uint32_t done = 0;
        ASSERT_FALSE(step_to(world, *shot, args, done, on - 1));
        args.removed_by_server = 1;
        EXPECT_TRUE(step(world, *shot, args));
        EXPECT_EQ(world.take_requests().size(), 1u);
    }
}

TEST(Mine, OnTheClientItShowsItsModel) {
    Stage world;
    _PLSHOT* shot = make(world, 59, {}, {}, 30.0f);
    ASSERT_FALSE(step(world, *shot, world.args()));
    const _DRAWITEM* item = world.effects.first();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->next, nullptr);
    EXPECT_EQ(item->model_index, 64);
    EXPECT_EQ(item->flags, 0u);
}

// ---- every kind ------------------------------------------------------------------------------

TEST(Crawlers, DrawingLeavesTheirStateAsTheServerHasIt) {
    for (int32_t kind : {9, 20, 59, 61}) {
        Stage client_world, server_world;
        for (World* w : {&client_world, &server_world}) {
            w->owner.position = OWNER_FEET;
            w->target.match.eye = {0, 20, 300};
            give_walk(w->owner);
        }
        _PLSHOT* on_client = make(client_world, kind, DROP_POINT, {0, 0, 3});
        _PLSHOT* on_server = make(server_world, kind, DROP_POINT, {0, 0, 3});
        Seeded_random client_random(11), server_random(11);
        for (uint32_t n = 1; n <= 200; ++n) {
            set_simulation_random(&client_random);
            const bool a = step(client_world, *on_client, client_world.args(true));
            set_simulation_random(&server_random);
            const bool b = step(server_world, *on_server, server_world.args(false));
            ASSERT_EQ(a, b) << kind << " " << n;
            if (a) break;
            ASSERT_EQ(shot_state_hash(*on_client), shot_state_hash(*on_server)) << kind << " " << n;
        }
    }
}

}  // namespace
