// The mesh shots: templates, the requests each kind queues (byte for byte where the
// values are exact), the gun pod's chain, the shell under the mortar, the circling
// blade's path, their ends (owner gone, off the stage, a negative blow) and their
// model items.
#include "tests/game/shots/shot_fixture.h"

#include "data/math/angles.h"
#include "game/shots/shot_meshes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <string>

namespace {

using shot_test::expected_request;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::World;

constexpr int32_t NOBODY = 99;

// A mesh shot of owner id 1, team 1, with the given target, damage, blow, size and
// scale, owned by slot 0 (or none with slot 255).
_PLSHOT* make(World& world, int32_t kind, Vec3 position, Vec3 velocity, float pitch, float yaw, int32_t damage,
              int32_t blow, float size = 1.0f, float scale = 1.0f, uint8_t slot = 0, int32_t target = 2) {
    _SHOTREQUEST r{};
    r.set_with_target(kind, slot, 1, 1, damage, blow, position, velocity, pitch, yaw, size, scale, target);
    return create_shot(world.shots, slot == 255 ? -1 : slot, 700, &world.grid, {}, {}, r);
}

void expect_near(Vec3 actual, Vec3 expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The request with its position checked to a tolerance and every other byte exactly.
void expect_request_near(const _SHOTREQUEST& actual, _SHOTREQUEST expected, float tolerance) {
    expect_near(actual.position, expected.position, tolerance, "position");
    expected.position = actual.position;
    EXPECT_TRUE(same_bytes(actual, expected)) << "kind " << actual.kind;
}

// Model items of the effect list with the model index.
std::vector<const _DRAWITEM*> models_of(const _DRAWLIST& list, int8_t model) {
    std::vector<const _DRAWITEM*> out;
    for (const _DRAWITEM* item = list.first(); item; item = item->next)
        if (item->model_index == model) out.push_back(item);
    return out;
}

// What a touch did: the shot is set going by one update, then a collision pass leaves
// hit_by on it (and the server may announce its end) before the next.
struct Touch_result {
    bool ended;
    std::vector<_SHOTREQUEST> requests;   // queued by the second update
};

Touch_result touch(World& world, _PLSHOT& shot, int32_t hit_by, uint8_t removed = 0) {
    EXPECT_FALSE(shot.update(world.args()));
    world.take_requests();
    shot.hit.hit_by = hit_by;
    Shot_update_args args = world.args();
    args.removed_by_server = removed;
    const bool ended = shot.update(args);
    return {ended, world.take_requests()};
}

// A random source that gives the listed values in turn.
class Scripted_random final : public Random_source {
public:
    explicit Scripted_random(std::vector<uint32_t> values) : values_(std::move(values)) {}
    uint32_t next() override { return values_.at(taken_++); }
    size_t taken() const { return taken_; }

private:
    std::vector<uint32_t> values_;
    size_t taken_ = 0;
};

// ---- setup ----

struct Template_case {
    int32_t kind;
    uint8_t shape;
    int32_t hit_class;
    float radius;      // at size 2
    float scale;       // at shot scale 1.5
    int32_t blow;      // request blow 7
    bool floor_lookup;
};

const Template_case TEMPLATES[] = {
    {21, HIT_SPHERE, 0x00, 80.0f, 15.0f, 7, true},  {39, HIT_CAPSULE, 0x02, 16.0f, 1.5f, 7, true},
    {56, HIT_CAPSULE, 0x02, 24.0f, 1.0f, 10, true}, {70, HIT_CAPSULE, 0x02, 16.0f, 1.5f, 7, true},
    {71, HIT_SPHERE, 0x12, 120.0f, 1.5f, 7, false},
};

TEST(MeshShots, Templates) {
    for (const Template_case& c : TEMPLATES) {
        World world;
        _PLSHOT* shot = make(world, c.kind, {0, 100, 0}, {}, 0, 0, 40, 7, 2.0f, 1.5f);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot_kind_family(c.kind), Shot_family::mesh_shot);
        const _HITDATA& t = shot->hit_template;
        EXPECT_EQ(t.shape, c.shape) << c.kind;
        EXPECT_EQ(t.hit_class, c.hit_class) << c.kind;
        EXPECT_EQ(t.radius, c.radius) << c.kind;
        EXPECT_EQ(t.scale, c.scale) << c.kind;
        EXPECT_EQ(t.blow, c.blow) << c.kind;
        EXPECT_EQ(t.damage, 40);
        EXPECT_EQ(t.owner_id, 1);
        EXPECT_EQ(t.group, 1);
        EXPECT_EQ(t.team, 1);
        EXPECT_EQ(shot->floor_cache[0] != -1, c.floor_lookup) << c.kind;
        // No kind of the family keeps a trail buffer: the blade's path is simulation state.
        EXPECT_EQ(shot->trail_points, nullptr);
    }
}

// ---- kind 21, the homing orb ----

// Launched along +x at 5 a frame with no target (server build: the angles stay): a
// spark every 15 frames 18 units behind the orb, along its launch angles.
TEST(MeshShots, OrbSparksEveryFifteenFrames) {
    World world;
    _PLSHOT* shot = make(world, 21, {0, 500, 0}, {5, 0, 0}, 0, 90.0f, 30, 6, 1.5f, 2.0f, 0, NOBODY);
    for (int n = 1; n <= 14; ++n) ASSERT_FALSE(shot->update(world.args(false)));
    EXPECT_TRUE(world.take_requests().empty());
    ASSERT_FALSE(shot->update(world.args(false)));
    auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    // Before the 15th move the orb stands at x 70: the spark at 70 - 18.
    EXPECT_TRUE(same_bytes(requests[0],
                           expected_request(104, 1, 1, {52, 500, 0}, {}, 0, 0, 0.0f, 90.0f, 1.0f, 1.0f, 29)));
    for (int n = 16; n <= 30; ++n) ASSERT_FALSE(shot->update(world.args(false)));
    requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].position, (Vec3{127, 500, 0}));  // x 145 at the start of the 30th update
}

struct Orb_end {
    int32_t hit_by;
    int32_t damage;          // received from shots
    uint8_t removed;
    bool ends;
};

// Each at age 601: a push volume (class 1, alone or with others) sets the orb off; shot
// damage costs five frames a point (120 points carry it from 601 past 1200, 119 do
// not); the server's removal ends it; damage below 0 and other touches change nothing.
const Orb_end ORB_ENDS[] = {
    {1, 0, 0, true},    {3, 50, 0, true},      {0x1001, 0, 0, true}, {2, 120, 0, true}, {2, 119, 0, false},
    {2, 119, 1, true},  {0, 0, 1, true},       {2, 0, 0, false},     {8, 119, 0, false}, {8, 120, 0, true},
    {2, -1000, 0, false}, {16, 0, 0, false},
};

TEST(MeshShots, OrbEndsInABlast) {
    for (const Orb_end& c : ORB_ENDS) {
        World world;
        _PLSHOT* shot = make(world, 21, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.5f, 2.0f, 0, NOBODY);
        Shot_update_args args = world.args(false);
        args.floor = nullptr;  // nothing to meet in 1200 frames of flight
        for (int n = 1; n <= 600; ++n) ASSERT_FALSE(shot->update(args));
        world.take_requests();
        shot->hit.hit_by = c.hit_by;
        shot->hit.received_damage = c.damage;
        args.removed_by_server = c.removed;
        const bool ended = shot->update(args);
        EXPECT_EQ(ended, c.ends) << c.hit_by << " " << c.damage;
        const auto requests = world.take_requests();
        if (!c.ends) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(same_bytes(requests[0], expected_request(10, 1, 1, shot->position, {}, 30, 6, 0.0f, 0.0f, 1.5f,
                                                             2.0f, 39)));
    }
}

// 100 points of shot damage at age 600 leave the orb at 1101: it ends on the 101st
// update after. Damage below 0 leaves its life as it was; a damage too large for the
// age counter ends it at once.
TEST(MeshShots, OrbLifeUnderFire) {
    struct Case {
        int32_t damage;
        uint32_t updates_left;
    };
    for (const Case c : {Case{100, 101}, Case{-1000, 601}, Case{INT_MAX, 1}, Case{1, 596}}) {
        World world;
        _PLSHOT* shot = make(world, 21, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.0f, 1.0f, 0, NOBODY);
        Shot_update_args args = world.args(false);
        args.floor = nullptr;
        for (int n = 1; n <= 600; ++n) ASSERT_FALSE(shot->update(args));
        shot->hit.hit_by = 2;
        shot->hit.received_damage = c.damage;
        EXPECT_EQ(run_to_end(*shot, args), c.updates_left) << c.damage;
    }
}

// Until age 30 the orb flies its launch direction, 5 slower each frame while faster
// than 5, else at 5 (from 17: 12, 7, 2, then 5).
TEST(MeshShots, OrbSlowsToFive) {
    World world;
    _PLSHOT* shot = make(world, 21, {0, 500, 0}, {0, 0, 17}, 0, 0, 30, 6, 1.0f, 1.0f, 0, NOBODY);
    const float speeds[] = {12, 7, 2, 5, 5};
    for (const float speed : speeds) {
        ASSERT_FALSE(shot->update(world.args()));
        EXPECT_EQ(shot->velocity, (Vec3{0, 0, speed}));
    }
}

// On a slanted course the speed a move leaves (the velocity's length) rounds a hair off
// the speed it was given. Launched as a machine launches it (along its view's pitch
// and yaw, rounded) on courses all round, the orb slows all the same by 5 a frame, 12,
// 7, 2, then cruises at 5, moving every frame with its volume posted; with nothing to
// home on (no target, or its own owner as the target) it flies on along its course,
// never stopping in mid-air.
TEST(MeshShots, OrbOnASlantedCourseMovesEveryFrame) {
    for (float pitch = -30.0f; pitch <= 30.0f; pitch += 15.0f) {
        for (float yaw = -180.0f; yaw < 180.0f; yaw += 15.0f) {
            const Vec3 launch = rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, 17.0f});
            const Vec3 course = vec3_normalize(launch);
            for (const int32_t target : {NOBODY, 1}) {
                SCOPED_TRACE(std::to_string(pitch) + " " + std::to_string(yaw) + ", target " + std::to_string(target));
                World world;
                _PLSHOT* shot = make(world, 21, {0, 500, 0}, launch, pitch, yaw, 30, 6, 1.0f, 1.0f, 0, target);
                const float slowing[] = {12, 7, 2};
                for (int n = 1; n <= 60; ++n) {
                    world.owner_hits.init();
                    ASSERT_FALSE(shot->update(world.args())) << "update " << n;
                    const float moved = vec3_length(shot->position - shot->prev_position);
                    ASSERT_NEAR(moved, n <= 3 ? slowing[n - 1] : 5.0f, 1e-3f) << "update " << n;
                    ASSERT_EQ(world.owner_hits.count, 1) << "update " << n;
                    expect_near(vec3_normalize(shot->velocity), course, 1e-4f, "on its course");
                }
            }
        }
    }
}

struct Orb_turn {
    Vec3 eye;          // the target's
    Vec3 velocity;     // after update 30 (at (0, 500, 145) before its move)
};

// From age 30: a target 90 degrees to the side turns the orb by
// (0, 0, 1) + ((1, 0, 0) - (0, 0, 1)) * 5 / 90, normalised: (0.0587220, 0, 0.9982744);
// a target within five degrees leaves the course as it is (no snap onto it); the
// owner as a target, or a target that is not there, leaves the velocity as it was.
const Orb_turn ORB_TURNS[] = {
    {{1000, 500, 145}, {5 * 0.0587220f, 0, 5 * 0.9982744f}},
    {{10, 500, 1145}, {0, 0, 5}},
};

TEST(MeshShots, OrbTurnsAtMostFiveDegreesAFrame) {
    for (const Orb_turn& c : ORB_TURNS) {
        World world;
        world.target.match.eye = c.eye;
        _PLSHOT* shot = make(world, 21, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6);
        for (int n = 1; n <= 29; ++n) ASSERT_FALSE(shot->update(world.args()));
        ASSERT_EQ(shot->position, (Vec3{0, 500, 145}));
        ASSERT_FALSE(shot->update(world.args()));
        expect_near(shot->velocity, c.velocity, 2e-5f);
    }
    for (const int32_t target : {1, NOBODY}) {
        World world;
        world.target.match.eye = {1000, 500, 145};
        _PLSHOT* shot = make(world, 21, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.0f, 1.0f, 0, target);
        for (int n = 1; n <= 40; ++n) ASSERT_FALSE(shot->update(world.args()));
        EXPECT_EQ(shot->velocity, (Vec3{0, 0, 5})) << target;
    }
}

// An orb whose owner has left the match still homes on its target, and its blast
// carries its owner's id.
TEST(MeshShots, OrbWithoutOwnerStillHomes) {
    World world;
    world.target.match.eye = {1000, 500, 145};
    _PLSHOT* shot = make(world, 21, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.0f, 1.0f, 255);
    for (int n = 1; n <= 30; ++n) ASSERT_FALSE(shot->update(world.args()));
    EXPECT_GT(shot->velocity.x, 0.29f);
    world.take_requests();  // its sparks
    shot->hit.hit_by = 1;
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.back().kind, 10);
    EXPECT_EQ(requests.back().owner_id, 1);
}

// A client turns the orb to its flight; the server keeps its launch angles.
TEST(MeshShots, OrbAnglesFollowTheFlightOnlyWhereDrawn) {
    World world;
    _PLSHOT* client = make(world, 21, {0, 500, 0}, {5, 0, 0}, 10.0f, 20.0f, 30, 6, 1.0f, 1.0f, 0, NOBODY);
    ASSERT_FALSE(client->update(world.args()));
    EXPECT_EQ(client->yaw, 90.0f);
    EXPECT_EQ(client->pitch, 0.0f);
    _PLSHOT* server = make(world, 21, {0, 500, 0}, {5, 0, 0}, 10.0f, 20.0f, 30, 6, 1.0f, 1.0f, 0, NOBODY);
    ASSERT_FALSE(server->update(world.args(false)));
    EXPECT_EQ(server->yaw, 20.0f);
    EXPECT_EQ(server->pitch, 10.0f);
}

// ---- kind 39, the short shot ----

struct Short_touch {
    int32_t hit_by;
    bool ends;
};

// Exactly a body, a blast or a body with a beam burst it; a shot, a beam, or a body
// together with a shot or a blast do not.
const Short_touch SHORT_TOUCHES[] = {{1, true}, {8, true}, {17, true}, {2, false}, {16, false},
                                     {3, false}, {9, false}};

TEST(MeshShots, ShortShotBurstsOnExactTouches) {
    for (const Short_touch& c : SHORT_TOUCHES) {
        World world;
        _PLSHOT* shot = make(world, 39, {0, 500, 0}, {0, 0, 10}, 0, 0, 30, 6, 2.0f, 1.0f);
        const auto [ended, requests] = touch(world, *shot, c.hit_by);
        EXPECT_EQ(ended, c.ends) << c.hit_by;
        if (!c.ends) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        // Flying along +z, reversed: facing -z (yaw 180).
        _SHOTREQUEST expected = expected_request(111, 1, 1, {0, 500, 20}, {}, 0, 0, 0.0f, 180.0f, 2.0f, 1.0f, 76);
        expected.pitch = requests[0].pitch;  // a zero of either sign
        EXPECT_EQ(requests[0].pitch, 0.0f);
        EXPECT_TRUE(same_bytes(requests[0], expected)) << c.hit_by;
    }
}

// Into the wall of flag 0 at z 1000 at 10 a frame: it stops at the wall on the update
// after the move that crosses it and bursts there, facing away from the wall.
TEST(MeshShots, ShortShotBurstsOnTheStage) {
    World world;
    _PLSHOT* shot = make(world, 39, {0, 500, 985}, {0, 0, 10}, 0, 0, 30, 6);
    ASSERT_FALSE(shot->update(world.args()));  // traced 975..985, moved to 995
    ASSERT_FALSE(shot->update(world.args()));  // traced 985..995, moved to 1005
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    _SHOTREQUEST expected = expected_request(111, 1, 1, {0, 500, 1000}, {}, 0, 0, 0.0f, 180.0f, 1.0f, 1.0f, 76);
    EXPECT_EQ(requests[0].pitch, 0.0f);
    expected.pitch = requests[0].pitch;  // a zero of either sign
    expect_request_near(requests[0], expected, 1e-3f);
}

// Unhit, it is gone on update 31 without a burst.
TEST(MeshShots, ShortShotLivesThirtyFrames) {
    World world;
    _PLSHOT* shot = make(world, 39, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.0f, 1.5f);
    EXPECT_EQ(run_to_end(*shot, world.args()), 31u);
    EXPECT_TRUE(world.take_requests().empty());
}

// The client draws both models with the same matrix and a glow five units (times the
// size) behind, flickering between 4 and 5.
TEST(MeshShots, ShortShotModelsAndGlow) {
    World world;
    _PLSHOT* shot = make(world, 39, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 2.0f, 1.0f);
    for (int age = 1; age <= 2; ++age) {
        world.effects.clear();
        ASSERT_FALSE(shot->update(world.args()));
        const auto a = models_of(world.effects, 49), b = models_of(world.effects, 50);
        const auto glow = models_of(world.effects, 13);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        ASSERT_EQ(glow.size(), 1u);
        EXPECT_EQ(a[0]->world.m[0][0], 2.0f);
        EXPECT_EQ(a[0]->world.m[3][2], static_cast<float>(age));
        EXPECT_EQ(std::memcmp(&a[0]->world, &b[0]->world, sizeof(Matrix4)), 0);
        const float g = age == 1 ? 4.0f : 5.0f;
        EXPECT_EQ(glow[0]->flags, 0x2002u);
        EXPECT_EQ(glow[0]->scale, (Vec3{g, g, g}));
        EXPECT_EQ(glow[0]->position, (Vec3{0, 500, static_cast<float>(age) - 10.0f}));
    }
}

// ---- kind 56, the gun pod ----

// The first state from the request's blow: 0 brakes, odd jumps, even fires. A blow
// below 0 is read as 0; one above 12 as 11 or 12 by its parity (they act alike: one
// more jump or one more volley, then the end).
TEST(MeshShots, PodStateFromBlow) {
    struct Case {
        int32_t blow, state;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{6, 6}, Case{12, 12}, Case{-4, 0}, Case{-1, 0}, Case{13, 11},
                         Case{40, 12}, Case{INT_MAX, 11}, Case{INT_MIN, 0}}) {
        World world;
        _PLSHOT* pod = make(world, 56, {0, 500, 0}, {}, 0, 0, 30, c.blow);
        EXPECT_EQ(pod->state, c.state) << c.blow;
        EXPECT_EQ(pod->hit_template.blow, 10);
    }
}

// A pod in state 2 at rest along +z fires a round at ages 4, 8, 12, 16 and 20: a
// bullet (kind 31) from the muzzle 58 ahead at 100 a frame with the template's damage
// and blow 10, size 1 and the pod's scale, and a flash (kind 120) of the pod's size,
// sound 80 on the first only.
TEST(MeshShots, PodVolleyRequestsByteForByte) {
    World world;
    _PLSHOT* pod = make(world, 56, {0, 500, 0}, {}, 0, 0, 30, 2, 2.0f, 1.5f);
    std::vector<uint32_t> ages;
    for (uint32_t age = 1; age <= 31; ++age) {
        ASSERT_FALSE(pod->update(world.args()));
        const auto requests = world.take_requests();
        if (requests.empty()) continue;
        ages.push_back(age);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(same_bytes(requests[0], expected_request(31, 1, 1, {0, 500, 58}, {0, 0, 100}, 30, 10, 0.0f, 0.0f,
                                                             1.0f, 1.5f, 0)));
        EXPECT_TRUE(same_bytes(requests[1], expected_request(120, 1, 1, {0, 500, 58}, {}, 0, 0, 0.0f, 0.0f, 2.0f, 1.0f,
                                                             age == 4 ? 80 : 0)));
    }
    EXPECT_EQ(ages, (std::vector<uint32_t>{4, 8, 12, 16, 20}));
    EXPECT_EQ(pod->state, 3);
    EXPECT_EQ(pod->age, 0u);
}

// The jump: p = 40 mod 50 + 10 = 50 degrees above the eye, bearing 180 mod 360 - 180
// = 0: the new pod stands at eye + (0, 300 sin 50, 300 cos 50) = eye + (0, 229.8133,
// 192.8363), facing the eye (yaw 180, pitch 50 down), in state 4, requested with the
// owner's slot, the template's damage and the target.
TEST(MeshShots, PodJumpRequestByteForByte) {
    World world;
    Scripted_random random({40, 180});
    set_simulation_random(&random);
    world.target.match.eye = {100, 50, 200};
    _PLSHOT* pod = make(world, 56, {0, 500, 0}, {}, 0, 0, 30, 3, 2.0f, 1.5f);
    EXPECT_TRUE(pod->update(world.args()));
    EXPECT_EQ(random.taken(), 2u);
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    _SHOTREQUEST expected = expected_request(56, 1, 1, {100, 279.8133f, 392.8363f}, {}, 30, 4, 50.0f, 180.0f, 2.0f,
                                             1.5f, 0);
    expected.owner_slot = 0;
    expected.target_id = 2;
    expected.pitch = requests[0].pitch;
    EXPECT_NEAR(requests[0].pitch, 50.0f, 2e-4f);
    expect_request_near(requests[0], expected, 2e-3f);
    // The pod that ended stands at the jump point, still.
    EXPECT_EQ(pod->position, requests[0].position);
    EXPECT_EQ(pod->velocity, (Vec3{}));
}

struct Chain_result {
    uint32_t updates = 0;      // until the last pod ends
    int bullets = 0;
    int jumps = 0;
    std::vector<uint8_t> flash_sounds;
    std::vector<int32_t> jump_blows;
};

// Runs a pod and every pod its jumps request, as the match step does (one update per
// frame for each live pod, requests made into pods after the walk), until none is left.
Chain_result run_chain(World& world, _PLSHOT* first) {
    Chain_result out;
    std::deque<_PLSHOT*> pods{first};
    int32_t next_id = 800;
    while (!pods.empty() && out.updates < 2000) {
        ++out.updates;
        for (auto it = pods.begin(); it != pods.end();) {
            if ((*it)->update(world.args(false))) {
                shot_list_remove(world.shots, *it);
                it = pods.erase(it);
            } else {
                ++it;
            }
        }
        world.owner_hits.init();
        for (const _SHOTREQUEST& r : world.take_requests()) {
            if (r.kind == 31) ++out.bullets;
            if (r.kind == 120) out.flash_sounds.push_back(r.sound);
            if (r.kind != 56) continue;
            ++out.jumps;
            out.jump_blows.push_back(r.blow);
            pods.push_back(create_shot(world.shots, shot_request_owner_slot(r, 2), next_id++, &world.grid, {}, {}, r));
        }
    }
    return out;
}

// Launched with blow 0 the pod brakes for 11 frames and jumps, then fires five volleys
// of five (states 2, 4, 6, 8, 10), jumping before each after the first, and ends
// silently 31 frames after its last jump: 11 + 4 x 32 + 31 = 170 frames, 25 bullets.
TEST(MeshShots, PodChainFiresTwentyFiveBullets) {
    World world;
    world.target.match.eye = {0, 300, 600};
    _PLSHOT* pod = make(world, 56, {0, 500, 0}, {0, 0, 10}, 0, 0, 30, 0);
    const Chain_result chain = run_chain(world, pod);
    EXPECT_EQ(chain.updates, 170u);
    EXPECT_EQ(chain.bullets, 25);
    EXPECT_EQ(chain.jumps, 5);
    EXPECT_EQ(chain.jump_blows, (std::vector<int32_t>{2, 4, 6, 8, 10}));
    ASSERT_EQ(chain.flash_sounds.size(), 25u);
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(chain.flash_sounds[i], i % 5 == 0 ? 80 : 0) << i;
}

// A negative blow brakes first like 0 (the full chain); the largest blow jumps once
// into a last volley.
TEST(MeshShots, PodWithOddBlowsEnds) {
    struct Case {
        int32_t blow;
        uint32_t updates;
        int bullets;
    };
    for (const Case c : {Case{-4, 170, 25}, Case{-7, 170, 25}, Case{INT_MAX, 32, 5}, Case{10, 31, 5}}) {
        World world;
        world.target.match.eye = {0, 300, 600};
        _PLSHOT* pod = make(world, 56, {0, 500, 0}, {0, 0, 10}, 0, 0, 30, c.blow);
        const Chain_result chain = run_chain(world, pod);
        EXPECT_EQ(chain.updates, c.updates) << c.blow;
        EXPECT_EQ(chain.bullets, c.bullets) << c.blow;
    }
}

// The braking pod slows by 5% a frame and faces its flight; at rest it keeps its
// direction and angles (no division by a zero speed).
TEST(MeshShots, PodBrakes) {
    World world;
    _PLSHOT* pod = make(world, 56, {0, 500, 0}, {10, 0, 0}, 0, 0, 30, 0);
    ASSERT_FALSE(pod->update(world.args()));
    EXPECT_EQ(pod->velocity, (Vec3{9.5f, 0, 0}));
    EXPECT_EQ(pod->yaw, 90.0f);
    EXPECT_EQ(pod->position, (Vec3{9.5f, 500, 0}));
    _PLSHOT* still = make(world, 56, {0, 500, 0}, {}, 10.0f, 20.0f, 30, 0);
    for (int n = 1; n <= 10; ++n) ASSERT_FALSE(still->update(world.args()));
    EXPECT_EQ(still->pitch, 10.0f);
    EXPECT_EQ(still->yaw, 20.0f);
    EXPECT_EQ(still->position, (Vec3{0, 500, 0}));
    EXPECT_TRUE(std::isfinite(still->direction.x) && std::isfinite(still->direction.z));
}

struct Pod_touch {
    int32_t hit_by;
    bool explodes;
};

// A word with the push class (odd) never stops the pod; any other touch destroys it.
const Pod_touch POD_TOUCHES[] = {{1, false}, {3, false}, {9, false}, {2, true}, {8, true}, {16, true}};

TEST(MeshShots, PodExplodesOnTouchesWithoutPush) {
    for (const Pod_touch& c : POD_TOUCHES) {
        World world;
        _PLSHOT* pod = make(world, 56, {0, 500, 0}, {}, 0, 0, 30, 2, 2.0f, 1.5f);
        const auto [ended, requests] = touch(world, *pod, c.hit_by);
        EXPECT_EQ(ended, c.explodes) << c.hit_by;
        if (!c.explodes) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // Three explosions along its aim, 25 apart, with the pod's own damage and blow.
        ASSERT_EQ(requests.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(same_bytes(requests[static_cast<size_t>(k)],
                                   expected_request(106, 1, 1, {0, 500, 25.0f * static_cast<float>(k)}, {}, 30, 2,
                                                    0.0f, 0.0f, 2.0f, 1.5f, k == 0 ? 44 : 0)))
                << k;
    }
}

// The server's removal ends a pod with nothing; the stage destroys one that flies
// into it.
TEST(MeshShots, PodRemovedOrMeetingTheStage) {
    World world;
    _PLSHOT* pod = make(world, 56, {0, 500, 0}, {}, 0, 0, 30, 2);
    Shot_update_args args = world.args();
    args.removed_by_server = 1;
    EXPECT_TRUE(pod->update(args));
    EXPECT_TRUE(world.take_requests().empty());
    _PLSHOT* flying = make(world, 56, {0, 500, 975}, {0, 0, 20}, 0, 0, 30, 0);
    EXPECT_EQ(run_to_end(*flying, world.args()), 3u);  // brakes to 19, past 1000 in its second move
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, 106);
    EXPECT_NEAR(requests[0].position.z, 1000.0f, 1e-3f);
}

// At the jump a target that is not there, or the owner itself, makes the pod vanish
// without drawing; a pod whose owner has gone still jumps at its target, the new pod
// being local.
TEST(MeshShots, PodJumpWithoutTargetOrOwner) {
    for (const int32_t target : {NOBODY, 1}) {
        World world;
        Scripted_random random({});
        set_simulation_random(&random);
        _PLSHOT* pod = make(world, 56, {0, 500, 0}, {}, 0, 0, 30, 1, 1.0f, 1.0f, 0, target);
        EXPECT_TRUE(pod->update(world.args())) << target;
        EXPECT_TRUE(world.take_requests().empty());
        EXPECT_EQ(random.taken(), 0u);
    }
    World world;
    _PLSHOT* pod = make(world, 56, {0, 500, 0}, {}, 0, 0, 30, 1, 1.0f, 1.0f, 255);
    EXPECT_TRUE(pod->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].owner_slot, SHOT_SLOT_LOCAL);
    EXPECT_EQ(requests[0].blow, 2);
}

// ---- kind 70, the falling shell ----

// Dropped from 10 units: 10 - 0.25 n (n + 1) crosses the floor in the 6th move; the
// 7th update's trace lands it there with a blast (kind 75) of size 1.0.
TEST(MeshShots, ShellLandsWithABlastOfSizeOne) {
    World world;
    _PLSHOT* shell = make(world, 70, {0, 10, 0}, {}, 0, 0, 30, 6, 2.0f, 1.5f);
    EXPECT_EQ(run_to_end(*shell, world.args()), 7u);
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    expect_request_near(requests[0], expected_request(75, 1, 1, {0, 0, 0}, {}, 30, 6, 0.0f, 0.0f, 1.0f, 1.5f, 94),
                        1e-4f);
}

// Touched by anything, or removed by the server, it blasts with its own size.
TEST(MeshShots, ShellTouchedBlastsWithItsSize) {
    for (const int32_t hit_by : {2, 16, 3, 0}) {
        World world;
        _PLSHOT* shell = make(world, 70, {0, 500, 0}, {}, 0, 0, 30, 6, 2.0f, 1.5f);
        const auto [ended, requests] = touch(world, *shell, hit_by, hit_by == 0 ? 1 : 0);
        EXPECT_TRUE(ended) << hit_by;
        ASSERT_EQ(requests.size(), 1u);
        // At 500 - 0.5 - 1 after two moves, falling: facing down, reversed to facing up.
        _SHOTREQUEST expected = expected_request(75, 1, 1, {0, 498.5f, 0}, {}, 30, 6, -90.0f, 0.0f, 2.0f, 1.5f, 94);
        EXPECT_EQ(shell->pitch, -90.0f);
        expected.pitch = requests[0].pitch;
        expected.yaw = requests[0].yaw;
        EXPECT_TRUE(same_bytes(requests[0], expected)) << hit_by;
    }
}

// Off the grid (x 3000) nothing stops its fall: once below the stage's lowest point
// (y -400) it ends without a blast, on the update that takes it there:
// 500 - 0.25 n (n + 1) is below -400 from n = 60.
TEST(MeshShots, ShellOffTheGridEndsBelowTheStage) {
    World world;
    _PLSHOT* shell = make(world, 70, {3000, 500, 0}, {}, 0, 0, 30, 6);
    EXPECT_EQ(run_to_end(*shell, world.args()), 60u);
    EXPECT_TRUE(world.take_requests().empty());
    // Without a stage at all there is nothing to land on.
    _PLSHOT* lost = make(world, 70, {0, 500, 0}, {}, 0, 0, 30, 6);
    Shot_update_args args = world.args();
    args.floor = nullptr;
    EXPECT_TRUE(lost->update(args));
    EXPECT_TRUE(world.take_requests().empty());
}

// The mortar's six shells, made from its split requests as the match step makes them,
// carry its owner's slot, fall and each lands with a blast.
TEST(MeshShots, MortarShellsFallAndLand) {
    World world;
    _PLSHOT* mortar = world.spawn(69, {0, 500, 0}, {0, 0, 10});
    ASSERT_FALSE(mortar->update(world.args(false)));  // splits at once
    const auto split = world.take_requests();
    ASSERT_EQ(split.size(), 6u);
    int32_t id = 900;
    for (const _SHOTREQUEST& r : split) {
        ASSERT_EQ(r.kind, 70);
        _PLSHOT* shell = create_shot(world.shots, shot_request_owner_slot(r, 2), id++, &world.grid, {}, {}, r);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->owner_slot, 0);
        const uint32_t updates = run_to_end(*shell, world.args(false));
        EXPECT_GT(updates, 0u);
        const auto blast = world.take_requests();
        ASSERT_EQ(blast.size(), 1u);
        EXPECT_EQ(blast[0].kind, 75);
        EXPECT_EQ(blast[0].size, 1.0f);  // landed, not touched
        EXPECT_NEAR(blast[0].position.y, 0.0f, 1e-3f);
    }
}

// ---- kind 71, the circling blade ----

// Round its owner's eye at 80 x size, 6 degrees a frame: a quarter turn at age 15, half
// at 30, a whole turn at 60.
TEST(MeshShots, BladeCirclesItsOwnersHead) {
    World world;
    world.owner.match.eye = {100, 200, 300};
    _PLSHOT* blade = make(world, 71, {0, 0, 0}, {}, 0, 0, 30, 6, 0.5f, 1.0f);
    const struct {
        uint32_t age;
        Vec3 at;
    } points[] = {{15, {140, 200, 300}}, {30, {100, 200, 260}}, {60, {100, 200, 340}}};
    uint32_t age = 0;
    for (const auto& p : points) {
        while (age < p.age) {
            ASSERT_FALSE(blade->update(world.args()));
            ++age;
        }
        expect_near(blade->position, p.at, 2e-3f);
    }
    // Its sphere runs from where it was to where it is: radius 60 x size, class 0x12.
    world.owner_hits.init();
    const Vec3 before = blade->position;
    ASSERT_FALSE(blade->update(world.args()));
    ASSERT_EQ(world.owner_hits.count, 1);
    const _HITDATA& h = *world.owner_hits.first;
    EXPECT_EQ(h.shape, HIT_SPHERE);
    EXPECT_EQ(h.hit_class, 0x12);
    EXPECT_EQ(h.radius, 30.0f);
    EXPECT_EQ(h.point_a, blade->position);
    EXPECT_EQ(h.point_b, before);
}

// The path holds the last ten positions, newest first; it is part of the shot's state.
TEST(MeshShots, BladeKeepsItsLastTenPositions) {
    World world;
    _PLSHOT* blade = make(world, 71, {7, 8, 9}, {}, 0, 0, 30, 6);
    EXPECT_EQ(blade->path_points[0], (Vec3{7, 8, 9}));
    std::vector<Vec3> seen;
    for (int n = 1; n <= 12; ++n) {
        ASSERT_FALSE(blade->update(world.args(false)));
        seen.push_back(blade->position);
        EXPECT_EQ(blade->path_points[0], blade->position);
        if (n == 2) {
            EXPECT_EQ(blade->path_points[1], seen[0]);
            EXPECT_EQ(blade->path_points[2], (Vec3{7, 8, 9}));
            EXPECT_EQ(blade->path_points[3], (Vec3{}));
        }
    }
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(blade->path_points[i], seen[11 - i]) << i;
    const uint64_t hash = shot_state_hash(*blade);
    blade->path_points[9].x += 1.0f;
    EXPECT_NE(shot_state_hash(*blade), hash);
}

struct Blade_end {
    uint8_t life_state;      // the owner's
    int32_t hit_by;
    uint8_t removed;
    bool ends;
    bool bursts;
};

const Blade_end BLADE_ENDS[] = {
    {1, 0, 0, true, false}, {2, 0, 0, true, false}, {0, 1, 0, true, true},  {0, 8, 0, true, true},
    {0, 17, 0, true, true}, {0, 0, 1, true, true},  {0, 2, 0, false, false}, {0, 9, 0, false, false},
    {0, 0, 0, false, false},
};

// A wrecked or out-of-play owner ends it silently; exactly a body, a blast or a body
// with a beam, or the server's removal, burst it (kind 111, sound 23, its size).
TEST(MeshShots, BladeEnds) {
    for (const Blade_end& c : BLADE_ENDS) {
        World world;
        world.owner.match.eye = {0, 200, 0};
        _PLSHOT* blade = make(world, 71, {0, 0, 0}, {}, 0, 0, 30, 6, 1.5f, 1.0f);
        ASSERT_FALSE(blade->update(world.args()));
        world.owner.match.life_state = c.life_state;
        blade->hit.hit_by = c.hit_by;
        Shot_update_args args = world.args();
        args.removed_by_server = c.removed;
        EXPECT_EQ(blade->update(args), c.ends) << int(c.life_state) << " " << c.hit_by;
        const auto requests = world.take_requests();
        ASSERT_EQ(requests.size(), c.bursts ? 1u : 0u);
        if (!c.bursts) continue;
        _SHOTREQUEST expected =
            expected_request(111, 1, 1, blade->position, {}, 0, 0, 0.0f, 180.0f, 1.5f, 1.0f, 23);
        expected.pitch = requests[0].pitch;
        EXPECT_EQ(requests[0].pitch, 0.0f);
        EXPECT_TRUE(same_bytes(requests[0], expected));
    }
}

// A blade whose owner has left the match has no head to circle: it ends on its first
// update, silently.
TEST(MeshShots, BladeWithoutOwnerEnds) {
    World world;
    _PLSHOT* blade = make(world, 71, {0, 0, 0}, {}, 0, 0, 30, 6, 1.0f, 1.0f, 255);
    EXPECT_TRUE(blade->update(world.args()));
    EXPECT_TRUE(world.take_requests().empty());
    EXPECT_EQ(world.owner_hits.count, 0);
}

// One item at age 1, ten from age 10; item i at path point i, scaled 1 - 0.1 i size
// and spun (age - i) x 20 degrees.
TEST(MeshShots, BladeAfterimages) {
    World world;
    world.owner.match.eye = {0, 200, 0};
    _PLSHOT* blade = make(world, 71, {0, 0, 0}, {}, 0, 0, 30, 6, 0.5f, 1.0f);
    for (uint32_t age = 1; age <= 12; ++age) {
        world.effects.clear();
        ASSERT_FALSE(blade->update(world.args()));
        const auto items = models_of(world.effects, 69);
        ASSERT_EQ(items.size(), std::min<size_t>(age, 10)) << age;
        for (const _DRAWITEM* item : items) {
            // Which path point: the item's translation row.
            size_t i = 0;
            while (i < 10 && !(item->world.m[3][0] == blade->path_points[i].x &&
                               item->world.m[3][2] == blade->path_points[i].z))
                ++i;
            ASSERT_LT(i, 10u);
            EXPECT_EQ(item->position, blade->path_points[i]);
            const float s = 1.0f - 0.05f * static_cast<float>(i);
            const float spin = static_cast<float>(age - i) * 20.0f * 0.01745328f;
            EXPECT_NEAR(item->world.m[0][0], s * std::cos(spin), 1e-5f) << age << " " << i;
            EXPECT_NEAR(item->world.m[1][1], s, 1e-6f);
            EXPECT_EQ(item->flags, 0x2002u);  // the owner has no colour set: no explicit texture
        }
    }
}

// ---- the volumes ----

struct Volume_case {
    int32_t kind;
    Vec3 velocity;      // launched from (0, 500, 0)
    float yaw;
    uint8_t shape;
    float radius;       // at size 2
    float scale;        // at shot scale 1.5
    int32_t blow;       // request blow 6
    Vec3 a, b;          // after the first update
};

// The volume each kind posts on its first update, into its owner's list: the orb's
// sphere and the short shot's capsule along the frame's move; the pod's capsule from
// its muzzle (58 ahead along yaw 90) back to its centre, blow 10; the shell's capsule
// after its fall of 0.5, radius the template's 8 x size times the size again.
const Volume_case VOLUMES[] = {
    {21, {5, 0, 0}, 0, HIT_SPHERE, 80, 15, 6, {5, 500, 0}, {0, 500, 0}},
    {39, {0, 0, 3}, 0, HIT_CAPSULE, 16, 1.5f, 6, {0, 500, 3}, {0, 500, 0}},
    {56, {}, 90.0f, HIT_CAPSULE, 24, 1, 10, {58, 500, 0}, {0, 500, 0}},
    {70, {0, 0, 4}, 0, HIT_CAPSULE, 32, 1.5f, 6, {0, 499.5f, 4}, {0, 500, 0}},
};

TEST(MeshShots, Volumes) {
    for (const Volume_case& c : VOLUMES) {
        World world;
        _PLSHOT* shot = make(world, c.kind, {0, 500, 0}, c.velocity, 0, c.yaw, 30, 6, 2.0f, 1.5f, 0, NOBODY);
        ASSERT_FALSE(shot->update(world.args()));
        ASSERT_EQ(world.owner_hits.count, 1) << c.kind;
        const _HITDATA& h = *world.owner_hits.first;
        EXPECT_EQ(h.shape, c.shape) << c.kind;
        EXPECT_EQ(h.radius, c.radius) << c.kind;
        EXPECT_EQ(h.scale, c.scale) << c.kind;
        EXPECT_EQ(h.damage, 30);
        EXPECT_EQ(h.blow, c.blow) << c.kind;
        EXPECT_EQ(h.owner_id, 1);
        EXPECT_EQ(h.group, 1);
        expect_near(h.point_a, c.a, 2e-4f, "A");
        EXPECT_EQ(h.point_b, c.b) << c.kind;
        EXPECT_EQ(world.shared_hits.count, 0);
    }
}

// ---- the model items and the colour sets ----

struct Look_case {
    int32_t kind;
    int8_t model;
    int32_t entry;     // of the owner's colour set
    uint32_t flags;    // with that texture
    float scale;       // of the world matrix at size 2
};

const Look_case LOOKS[] = {
    {21, 33, 12, 0x8000, 2.0f}, {39, 49, 1, 0x8000, 2.0f}, {39, 50, 2, 0x8000, 2.0f},
    {56, 62, 7, 0x8000, 1.0f},  {70, 68, 1, 0x8000, 2.0f}, {71, 69, 2, 0xA002, 1.0f},
};

// Each model wears its entry of the owner's colour set; a set that lacks the entry, or
// a shot with no owner, leaves the model its own texture (the flag dropped).
TEST(MeshShots, ModelsWearTheOwnersColourSet) {
    int storage[13] = {};
    std::vector<Device_texture*> textures;
    for (int& t : storage) textures.push_back(reinterpret_cast<Device_texture*>(&t));
    for (const Look_case& c : LOOKS) {
        for (const size_t entries : {static_cast<size_t>(c.entry) + 1, static_cast<size_t>(c.entry)}) {
            for (const uint8_t slot : {uint8_t{0}, uint8_t{255}}) {
                if (c.kind == 71 && slot == 255) continue;  // gone at once without an owner
                World world;
                Color_set set;
                set.textures.assign(textures.begin(), textures.begin() + static_cast<long>(entries));
                world.owner.model_pose.colour_set = &set;
                world.owner.match.eye = {0, 200, 0};
                _PLSHOT* shot = make(world, c.kind, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 2.0f, 1.0f, slot, NOBODY);
                ASSERT_FALSE(shot->update(world.args())) << c.kind;
                const auto items = models_of(world.effects, c.model);
                ASSERT_EQ(items.size(), 1u) << c.kind;
                const bool textured = slot == 0 && entries > static_cast<size_t>(c.entry);
                EXPECT_EQ(items[0]->texture, textured ? textures[static_cast<size_t>(c.entry)] : nullptr) << c.kind;
                EXPECT_EQ(items[0]->flags, textured ? c.flags : (c.flags & ~0x8000u)) << c.kind;
                // The scale is the length of the matrix's first row, whatever the turn.
                const float* row = items[0]->world.m[0];
                EXPECT_NEAR(std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), c.scale, 1e-6f) << c.kind;
                EXPECT_EQ(items[0]->position, shot->position) << c.kind;
            }
        }
    }
}

// The server build queues no model, glow or afterimage.
TEST(MeshShots, TheServerDrawsNothing) {
    for (const int32_t kind : {21, 39, 56, 70, 71}) {
        World world;
        world.owner.match.eye = {0, 200, 0};
        _PLSHOT* shot = make(world, kind, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 2);
        for (int n = 0; n < 12; ++n) ASSERT_FALSE(shot->update(world.args(false))) << kind;
        EXPECT_EQ(world.effects.first(), nullptr) << kind;
    }
}

}  // namespace
