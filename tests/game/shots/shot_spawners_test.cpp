// The spawner family and the inert kinds: templates, the requests each spawner makes
// (byte for byte where the values are exact), their timelines and their ends.
#include "tests/game/shots/shot_fixture.h"

#include "game/shots/shot_spawners.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using shot_test::expect_volume;
using shot_test::expected_request;
using shot_test::grid;
using shot_test::run_to_end;
using shot_test::same_bytes;
using shot_test::World;

// A spawner of owner id 1, team 1, target 2, with the given damage, blow, size and scale.
_PLSHOT* make(World& world, int32_t kind, Vec3 position, Vec3 velocity, float pitch, float yaw, int32_t damage,
              int32_t blow, float size, float scale, uint8_t slot = 0) {
    _SHOTREQUEST r{};
    r.set_with_target(kind, slot, 1, 1, damage, blow, position, velocity, pitch, yaw, size, scale, 2);
    // Slot 255 in the request stands for no owner slot, and create_shot is then given -1 instead.
    // The tests of shots without an owner rely on this mapping.
    return create_shot(world.shots, slot == 255 ? -1 : slot, 700, &world.grid, {}, {}, r);
}

// One row per kind of what its hit template must hold after creation. Damage and blow are left out
// because the test passes the same 40 and 7 for each kind.
struct Template_case {
    int32_t kind;
    uint8_t shape;
    int32_t hit_class;
    float radius;      // at size 2
    float scale;       // at shot scale 1.5
    int32_t group;     // owner id 1
    // True when creation must already have stored a floor entry, that is, left floor_cache[0] at
    // something other than -1.
    bool floor_lookup;
};

// The sphere rows expect group -1 and the capsule rows the owner's id 1. Kinds 22, 25 and 26
// expect a scale of their own, while the other rows expect the shot scale 1.5 unchanged.
const Template_case TEMPLATES[] = {
    {22, HIT_SPHERE, 0x08, 80.0f, 18.0f, -1, true},    {25, HIT_CAPSULE, 0x11, 32.0f, 8.0f, 1, true},
    {26, HIT_CAPSULE, 0x11, 32.0f, 8.0f, 1, true},     {30, HIT_CAPSULE, 0x02, 20.0f, 1.5f, 1, false},
    {32, HIT_CAPSULE, 0x02, 8.0f, 1.5f, 1, false},     {34, HIT_CAPSULE, 0x02, 8.0f, 1.5f, 1, false},
    {66, HIT_SPHERE, 0x08, 2.0f, 1.5f, -1, true},      {76, HIT_SPHERE, 0x08, 2.0f, 1.5f, -1, true},
};

TEST(Spawners, TemplatesStoreDamageAndBlow) {
    for (const Template_case& c : TEMPLATES) {
        World world;
        _PLSHOT* shot = make(world, c.kind, {0, 100, 0}, {}, 0, 0, 40, 7, 2.0f, 1.5f);
        expect_volume(shot->hit_template, {c.shape, c.hit_class, 40, 7, c.radius, c.scale, c.group, {}, {}},
                      "kind " + std::to_string(c.kind));
        // Comparing two booleans checks both directions: a missing lookup fails, and so does a
        // lookup by a kind that should make none.
        EXPECT_EQ(shot->floor_cache[0] != -1, c.floor_lookup) << c.kind;
    }
}

TEST(Spawners, InertKindsEndOnTheirFirstUpdateLeavingNothing) {
    for (int32_t kind : {22, 32}) {
        World world;
        _PLSHOT* shot = make(world, kind, {0, 100, 0}, {0, 0, 5}, 0, 0, 40, 7, 1.0f, 1.0f);
        EXPECT_TRUE(shot->update(world.args())) << kind;
        EXPECT_EQ(world.owner_hits.count + world.shared_hits.count, 0);
        EXPECT_TRUE(world.take_requests().empty());
    }
}

TEST(Spawners, FormationOfFiveIsAnArrowhead) {
    World world;
    _PLSHOT* shot = make(world, 25, {100, 500, 0}, {0, 0, 10}, 0, 0, 30, 6, 1.0f, 1.0f);
    EXPECT_TRUE(shot->update(world.args()));
    // The update that reports the end is also the one that queues the bullets, so they are
    // collected from the world afterwards.
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 5u);
    // i = -2 .. 2 at (20 i, 0, -20 |i|): the middle bullet in front.
    const Vec3 at[] = {{60, 500, -40}, {80, 500, -20}, {100, 500, 0}, {120, 500, -20}, {140, 500, -40}};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(same_bytes(requests[i], expected_request(5, 1, 1, at[i], {0, 0, 10}, 30, 6, 0, 0, 1.0f, 1.0f, 0)))
            << i;
}

TEST(Spawners, FormationOfNineHasHalfStrengthWings) {
    World world;
    // Odd damage and blow and a size and scale other than 1 make the halving visible: the wings
    // must carry 31 / 2 = 15, 7 / 2 = 3, size 1.0 and scale 0.75, while the arrowhead keeps the
    // full values.
    _PLSHOT* shot = make(world, 26, {0, 500, 0}, {0, 0, 10}, 0, 0, 31, 7, 2.0f, 1.5f);
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 9u);
    const Vec3 arrow[] = {{-20, 500, -20}, {0, 500, 0}, {20, 500, -20}};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(same_bytes(requests[i], expected_request(5, 1, 1, arrow[i], {0, 0, 10}, 31, 7, 0, 0, 2.0f, 1.5f, 0)))
            << i;
    // The velocity (0, 0, 10) turned by 12, 18 and 24 degrees: 10 sin and 10 cos on the
    // 0.0001 grid. Odd damage and blow lose their last unit.
    struct Wing {
        float yaw;
        // Counts of 0.0001 steps, which grid turns into a float: 20791 is 2.0791, or 10 sin 12
        // degrees.
        int32_t sine, cosine;
    } wings[] = {{12, 20791, 97815}, {18, 30902, 95106}, {24, 40674, 91355}};
    for (size_t w = 0; w < 3; ++w) {
        for (int side : {0, 1}) {
            // The sign mirrors the start's x, the sideways velocity and the yaw together, so both
            // bullets of a pair leave from opposite tips of the arrowhead and spread outward.
            const float sign = side == 0 ? 1.0f : -1.0f;
            const _SHOTREQUEST expected =
                expected_request(5, 1, 1, {20 * sign, 500, -20}, {sign * grid(wings[w].sine), 0, grid(wings[w].cosine)},
                                 15, 3, 0, sign * wings[w].yaw, 1.0f, 0.75f, 0);
            // Requests 0 to 2 are the arrowhead. The wings follow in pairs, narrowest angle first
            // and the positive side before the negative: w = 2 with side 1 gives 3 + 4 + 1 = 8,
            // the last of the nine.
            EXPECT_TRUE(same_bytes(requests[3 + 2 * w + static_cast<size_t>(side)], expected)) << w << " " << side;
        }
    }
}

TEST(Spawners, NegativeDamageGivesHarmlessWings) {
    World world;
    _PLSHOT* shot = make(world, 26, {0, 500, 0}, {0, 0, 10}, 0, 0, -3, -1, 1.0f, 1.0f);
    EXPECT_TRUE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_EQ(requests[1].damage, -3);  // the arrowhead keeps the template's values
    for (size_t i = 3; i < 9; ++i) {
        // Truncating division alone would turn -3 into -1, so a damage of 0 shows that the wings'
        // value is held at zero and not merely halved.
        EXPECT_EQ(requests[i].damage, 0) << i;
        EXPECT_EQ(requests[i].blow, 0) << i;
    }
}

// Each update's requests, by update number, until the shot ends.
std::vector<std::vector<_SHOTREQUEST>> requests_by_update(World& world, _PLSHOT& shot, const Shot_update_args& args,
                                                          uint32_t& end_update) {
    // An empty entry for update 0 comes first, so out[n] holds the requests of update n and the
    // tests can index by update number.
    std::vector<std::vector<_SHOTREQUEST>> out(1);
    // The cap keeps a shot that fails to end from hanging the test: end_update then comes out as
    // 1000, which matches no expected end.
    for (end_update = 1; end_update < 1000; ++end_update) {
        const bool ended = shot.update(args);
        // Requests are taken before the end is acted on, so those made by the final update are
        // kept too. Taking them after each update also keeps one update's requests out of the next
        // entry.
        out.push_back(world.take_requests());
        if (ended) break;
    }
    return out;
}

TEST(Spawners, TurretFiresTwelveAimedBurstsThenFades) {
    World world;
    // At 1 a frame for 21 frames the turret stops at z 21, which puts the eye 500 ahead at the
    // same height, so the aim is exactly +z.
    world.target.match.eye = {0, 500, 521};  // straight ahead of where the turret stops
    _PLSHOT* shot = make(world, 30, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.0f, 1.0f);
    uint32_t end = 0;
    const auto by_update = requests_by_update(world, *shot, world.args(), end);
    EXPECT_EQ(end, 143u);  // 21 out, 91 firing, 31 fading
    for (uint32_t n = 1; n <= end; ++n) {
        // Firing ages 1, 9, ..., 89 of the firing state: updates 22, 30, ..., 110.
        const bool fires = n >= 22 && n <= 110 && (n - 22) % 8 == 0;
        ASSERT_EQ(by_update[n].size(), fires ? 4u : 0u) << n;
        if (!fires) continue;
        // Entry 0 is a request of kind 120 with no damage or blow, and entries 1 to 3 are the
        // bullets. The first is compared by bytes, so the sign of its zero pitch counts.
        const auto& r = by_update[n];
        // The angles of (0, 0, 1): yaw 0, pitch -0 (the pitch is the negated rounded angle).
        EXPECT_TRUE(same_bytes(r[0], expected_request(120, 1, 1, {0, 500, 21}, {}, 0, 0, -0.0f, 0, 1.0f, 1.0f, 68)));
        // Bullets at -12, 0 and +12 degrees about the aim (+z), 100 a frame.
        const float sines[] = {-grid(2079), 0.0f, grid(2079)};
        for (int c = 0; c < 3; ++c) {
            const _SHOTREQUEST& b = r[static_cast<size_t>(c) + 1];
            EXPECT_EQ(b.kind, 31);
            // The bullets carry 255 although the turret itself was made with slot 0. The fan
            // launcher's shots differ here and keep their spawner's slot.
            EXPECT_EQ(b.owner_slot, 255);
            EXPECT_EQ(b.position, (Vec3{0, 500, 21}));
            EXPECT_FLOAT_EQ(b.velocity.x, 100.0f * sines[c]);
            EXPECT_FLOAT_EQ(b.velocity.z, 100.0f * (c == 1 ? 1.0f : grid(9781)));
            // An angle worked back from a sine and cosine rounded to 0.0001 is not exactly 12,
            // hence the tolerance.
            EXPECT_NEAR(b.yaw, 12.0f * static_cast<float>(c - 1), 2e-3f);
            EXPECT_EQ(b.pitch, 0.0f);
            EXPECT_EQ(b.damage, 30);
            EXPECT_EQ(b.blow, 6);
            EXPECT_EQ(b.size, 1.5f);
            EXPECT_EQ(b.sound, 0);
        }
    }
}

TEST(Spawners, TurretStoppedOnItsWayOutNeverFires) {
    World world;
    // The stage's wall at z 1000 is 10 ahead, less than one frame's move of 20, so the turret is
    // stopped long before the 21 updates its way out would take.
    _PLSHOT* shot = make(world, 30, {0, 500, 990}, {0, 0, 20}, 0, 0, 30, 6, 1.0f, 1.0f);
    uint32_t end = 0;
    const auto by_update = requests_by_update(world, *shot, world.args(), end);
    EXPECT_EQ(end, 33u);  // the wall on update 2, then 30 frames of fading
    for (const auto& r : by_update) EXPECT_TRUE(r.empty());
}

TEST(Spawners, TurretWithoutOwnerOrTargetAimsAlongItsOwnAngles) {
    World world;
    // The yaw of 90 disagrees with the velocity, which points along +z (yaw 0), so the result
    // shows which of the two the aim came from.
    _PLSHOT* shot = make(world, 30, {0, 500, 0}, {0, 0, 1}, 0, 90, 30, 6, 1.0f, 1.0f, 255);
    // Changed after creation because make always asks for target 2. Slot 255 has already taken
    // away the owner.
    shot->target_id = 9;  // nobody
    uint32_t end = 0;
    const auto by_update = requests_by_update(world, *shot, world.args(), end);
    ASSERT_EQ(by_update[22].size(), 4u);
    EXPECT_EQ(by_update[22][0].yaw, 90.0f);
    EXPECT_EQ(by_update[22][0].pitch, 0.0f);
    EXPECT_EQ(end, 143u);
}

TEST(Spawners, FanLauncherSendsFiveVolleysAlongItsOwnersAim) {
    World world;
    world.owner.pitch = -10.0f;
    world.owner.yaw = 30.0f;
    // The shot's own angles are 0, unlike the owner's -10 and 30, so using the wrong source would
    // show in the yaws and pitches below.
    _PLSHOT* shot = make(world, 34, {0, 500, 0}, {}, 0, 0, 30, 6, 1.0f, 1.0f);
    uint32_t end = 0;
    const auto by_update = requests_by_update(world, *shot, world.args(), end);
    EXPECT_EQ(end, 72u);  // 51 frames firing, 21 fading
    for (uint32_t n = 1; n <= end; ++n) {
        const bool fires = n <= 41 && (n - 1) % 10 == 0;
        ASSERT_EQ(by_update[n].size(), fires ? 4u : 0u) << n;
    }
    // First volley (g = -11.25): yaws 30 + 22.5 - 11.25 p; pitch 5 (owner + 15).
    const float first_yaws[] = {52.5f, 41.25f, 30.0f, 18.75f};
    // Shot p is turned by g (p - 2) from the aim: with g = -11.25, p = 0 gives +22.5 and p = 3
    // gives -11.25. Shot 2 therefore lies on the aim itself.
    for (size_t p = 0; p < 4; ++p) {
        const _SHOTREQUEST& r = by_update[1][p];
        EXPECT_EQ(r.kind, 35);
        EXPECT_EQ(r.owner_slot, 0);  // the spawner's slot, not 255
        EXPECT_EQ(r.target_id, 2);
        EXPECT_NEAR(r.yaw, first_yaws[p], 0.01f) << p;  // the rotations' 0.0001 steps
        EXPECT_NEAR(r.pitch, 5.0f, 0.01f) << p;
        EXPECT_NEAR(vec3_length(r.velocity), 150.0f, 0.05f);
        EXPECT_EQ(r.damage, 30);
        EXPECT_EQ(r.sound, 0);
    }
    // The second volley (g = 0) sends all four the same way.
    for (size_t p = 1; p < 4; ++p) EXPECT_TRUE(same_bytes(by_update[11][p], by_update[11][0])) << p;
    EXPECT_NEAR(by_update[11][0].yaw, 30.0f, 0.01f);
}

TEST(Spawners, FanLauncherWithoutOwnerUsesItsOwnAngles) {
    World world;
    _PLSHOT* shot = make(world, 34, {0, 500, 0}, {}, 0, -60, 30, 6, 1.0f, 1.0f, 255);
    EXPECT_FALSE(shot->update(world.args()));
    const auto requests = world.take_requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].owner_slot, 255);
    // Shot 2 has no fan offset, so it shows the spawner's own yaw of -60 directly. The pitch is
    // its own 0 plus the same 15 that is added to an owner's.
    EXPECT_NEAR(requests[2].yaw, -60.0f, 0.01f);
    EXPECT_NEAR(requests[2].pitch, 15.0f, 0.01f);
}

TEST(Spawners, RollerInTheAirFallsWithoutSteeringAndStillEnds) {
    World world;
    // The target stands far to the side of the +z path, so any steering would give the direction
    // an x part.
    world.target.match.eye = {1000, 0, 0};
    _PLSHOT* shot = make(world, 66, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.0f, 1.0f);
    Shot_update_args args = world.args();
    args.floor = nullptr;  // nothing to land on
    uint32_t end = 0;
    const auto by_update = requests_by_update(world, *shot, args, end);
    EXPECT_EQ(end, 180u);
    EXPECT_EQ(shot->direction.x, 0.0f);
    // The loop stops short of the last update, so it covers the 17 columns of updates 10 to 170.
    for (uint32_t n = 1; n < end; ++n) {
        if (n % 10 != 0) {
            EXPECT_TRUE(by_update[n].empty()) << n;
            continue;
        }
        ASSERT_EQ(by_update[n].size(), 1u) << n;
        // Down 20 a frame, on 1 a frame: a fire column where it is after the move.
        const Vec3 at{0, 500.0f - 20.0f * static_cast<float>(n), static_cast<float>(n)};
        // On update 10 the column belongs at (0, 300, 10). With no floor the fall goes on below
        // zero, to y -2900 on update 170.
        EXPECT_TRUE(same_bytes(by_update[n][0], expected_request(65, 1, 1, at, {}, 30, 6, 0, 0, 1.0f, 1.0f, 89))) << n;
    }
}

TEST(Spawners, RollerOnTheFloorTurnsTowardItsTargetEarlyOnly) {
    World world;
    world.target.match.eye = {1000, 0, 0};
    _PLSHOT* shot = make(world, 66, {0, 0, -500}, {0, 0, 5}, 0, 0, 30, 6, 1.0f, 1.0f);
    Vec3 before = shot->direction;
    for (uint32_t n = 1; n <= 40; ++n) {
        ASSERT_FALSE(shot->update(world.args()));
        // The equality works both ways: the direction must change on updates 10 and 20 and must
        // stay put on the others, 30 and 40 included.
        EXPECT_EQ(shot->direction != before, n == 10 || n == 20) << n;  // ages 10 and 20 only
        EXPECT_EQ(shot->position.y, 0.0f) << n;
        // Refreshed on each pass, so each comparison covers a single update's turn and not the sum
        // since the start.
        before = shot->direction;
    }
    EXPECT_GT(before.x, 0.0f);
    // The 40 updates already made plus 140 come to 180, the same life as in the air.
    EXPECT_EQ(run_to_end(*shot, world.args()), 140u);  // gone at age 180
}

TEST(Spawners, BlastLayerLeavesFourColumns) {
    World world;
    // Size 1 and scale 2 differ so that swapping them on the way into the columns' requests would
    // break the byte comparison.
    _PLSHOT* shot = make(world, 76, {5, 6, 7}, {}, 0, 0, 30, 6, 1.0f, 2.0f);
    uint32_t end = 0;
    const auto by_update = requests_by_update(world, *shot, world.args(), end);
    EXPECT_EQ(end, 41u);
    for (uint32_t n = 1; n <= end; ++n) {
        if (n % 10 != 0 || n > 40) {
            EXPECT_TRUE(by_update[n].empty()) << n;
            continue;
        }
        ASSERT_EQ(by_update[n].size(), 1u) << n;
        EXPECT_TRUE(same_bytes(by_update[n][0], expected_request(65, 1, 1, {5, 6, 7}, {}, 30, 6, 0, 0, 1.0f, 2.0f, 89)));
    }
}

TEST(Spawners, GlowsOnlyWhereDrawn) {
    for (int32_t kind : {30, 34}) {
        World world;
        _PLSHOT* shot = make(world, kind, {0, 500, 0}, {0, 0, 1}, 0, 0, 30, 6, 1.0f, 1.0f);
        // An update without drawing adds no item but still ages the shot, so the drawn update that
        // follows is at age 2 and the scale expected below depends on this order.
        EXPECT_FALSE(shot->update(world.args(false)));
        EXPECT_EQ(world.effects.count(), 0);
        EXPECT_FALSE(shot->update(world.args()));
        ASSERT_EQ(world.effects.count(), 1);
        const _DRAWITEM& item = *world.effects.first();
        EXPECT_EQ(item.flags, 0x2002u);
        EXPECT_EQ(item.model_index, kind == 30 ? 43 : 45);
        EXPECT_EQ(item.scale.x, kind == 30 ? 3.5f : 2.4f);  // age 2
    }
}

}  // namespace
