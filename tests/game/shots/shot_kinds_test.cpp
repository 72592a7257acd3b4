// Every kind through the factory and the kind table, stepped to its end on the small
// stage; the life cap; what the framework does for every kind at the start of a frame.
#include "tests/data/data_test_util.h"
#include "tests/game/shots/shot_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using shot_test::World;
using shot_test::run_to_end;

// The update on which each kind of the built families ends when fired from
// (0, 500, 0) along +z at 1 unit per frame with nothing to touch; every other kind
// (the inert 22 and 32 included) ends on its first update until its family is built.
const std::map<int32_t, uint32_t> END_UPDATE = {
    {0, 1},     // kind 0 itself is no effect
    {1, 121},  {31, 121}, {5, 31},   {53, 31},  {64, 41},  {60, 31},  {16, 21}, {40, 21}, {15, 121},
    {11, 131},  // lifetime at update 121, then ten frames of ending
    {3, 81},    // the grenade lands and bounces; its lifetime ends it
    {18, 45},   // falls 0.25 n (n + 1): crosses the floor in its 45th move, traced right after it
    {6, 64},    // falls 0.125 n (n + 1): crosses in its 63rd move, traced at the start of the next update
    {28, 31},   // flies level for its 30 frames
    {54, 1847}, // sticks on update 46 (as kind 6, at half the fall), then 1800 stuck frames
    {62, 50},   {63, 8},
    // Trail missiles (the target's eye lies 5500 below, so the homing members turn down
    // without reaching the floor in their lifetime):
    {7, 121},  {43, 61},  {24, 120}, {55, 121}, {67, 120}, {27, 121}, {29, 121}, {45, 121}, {46, 121},
    {8, 135},   // lifetime fade at 121 (age 1), removed at age 15
    {33, 133},  // lifetime fade at 121 (age 2), removed at age 14
    {35, 130},  // lifetime fade at 120 (age 0), removed at age 10
    {38, 133},  // speeds up to 15 and bounces about; fade at 121 (age 2), removed at age 14
    {19, 528},  // out for 26 frames, then straight for the eye below: crosses the floor in its 501st move back
    {41, 11},   // shines six updates, fades to its 11th
    {47, 142},  // five frames out, sixteen spinning, then 121 of dash
    {52, 7},    // splits on its 7th update
    {58, 128},  // stopped at age 121 (age 0), removed at age 7
    {68, 30},
    {69, 20},   // launched level: splits on its first update, then fades for 19
    {4, 31},    {10, 31},   // blasts live 30 frames, the column and the full blast 15
    {14, 16},   {65, 16},  {75, 16},
    {57, 601},  // the zone shrinks to nothing at 600
    {36, 301},  // items land on update 26 (20 a frame from 500) and live out their lifetime
    {37, 301},  {48, 601}, {49, 601}, {50, 601}, {51, 601}, {73, 601}, {74, 601},
    {25, 1},    {26, 1},    // formations release their volley and end
    {30, 143},  // 21 frames out, 91 firing, 31 fading
    {34, 72},   // 51 frames firing, 21 fading
    {66, 180},  // lands on update 26; its lifetime counts from creation
    {76, 41},
    // Mesh shots:
    {21, 138},  // 5 a frame from its first update; from age 30 it turns down toward the eye
                // below (at most 5 degrees a frame) and crosses the floor in its 137th move
    {39, 31},   // lives 30 frames
    {56, 32},   // blow 6: fires where it is; state 7 at age 31, then jumps (replaced by a new pod)
    {70, 46},   // falls 0.25 n (n + 1): crosses the floor in its 45th move, traced right after it
    {71, 1201}, // circles its owner's head until its age passes 1200
    // Bone-mounted weapons end on their first update here: the fixture's owner has no
    // skeleton (and runs no attack), so there is no bone to hang them on.
    {2, 1},     {12, 1},    {13, 1},    {17, 1},    {23, 1},    {42, 1},    {44, 1},    {72, 1},
    // Ground crawlers (the owner stands at the origin with no walk of its own):
    {9, 407},   // falls 0.25 n (n + 1): lands in its 45th move, unfolds for 61, walks 301 frames in place
    {20, 651},  // starts at the owner's feet on update 1, active to age 600, fades to 650
    {61, 351},  // as kind 20 with 300 active frames
    {59, 662},  // arms on update 61, then lives 601 armed frames (the target straight below never turns its back)
};

TEST(ShotKinds, EveryKindEndsOnTheUpdateItsFamilyGives) {
    for (int32_t kind = 0; kind < SHOT_KIND_COUNT; ++kind) {
        World world;
        _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {0, 0, 1});
        ASSERT_NE(shot, nullptr) << kind;
        EXPECT_EQ(shot_class_number(*shot), kind);
        const auto expected = END_UPDATE.find(kind);
        EXPECT_EQ(run_to_end(*shot, world.args()), expected == END_UPDATE.end() ? 1u : expected->second)
            << "kind " << kind;
    }
}

TEST(ShotKinds, TheServerBuildEndsEveryKindOnTheSameUpdate) {
    for (const auto& [kind, update] : END_UPDATE) {
        World world;
        _PLSHOT* shot = world.spawn(kind, {0, 500, 0}, {0, 0, 1});
        EXPECT_EQ(run_to_end(*shot, world.args(false)), update) << "kind " << kind;
        EXPECT_EQ(world.effects.first(), nullptr);
    }
}

TEST(ShotKinds, RequestsOfUnknownKindsLeaveNoShot) {
    World world;
    for (int32_t kind : {77, 99, 125, -3}) {
        std::string out = data_test::console_of([&] { EXPECT_EQ(world.spawn(kind, {}, {0, 0, 1}), nullptr); });
        EXPECT_NE(out.find("unknown kind " + std::to_string(kind)), std::string::npos) << out;
    }
    EXPECT_EQ(world.shots.count, 0);
}

TEST(ShotKinds, NoShotOutlivesTheCap) {
    World world;
    _PLSHOT* dormant = world.spawn(1, {0, 500, 0}, {0, 0, 1});
    dormant->id = 0;  // a dormant shot does nothing on its updates
    uint32_t ended = 0;
    const std::string out = data_test::console_of([&] { ended = run_to_end(*dormant, world.args(), 10000); });
    EXPECT_EQ(ended, SHOT_LIFE_CAP + 1);
    EXPECT_EQ(out, "shot 0 of kind 1 ended: still alive after 7200 frames\n");
}

TEST(ShotKinds, ReceivedHitIsTakenAndClearedEveryUpdate) {
    World world;
    _PLSHOT* shot = world.spawn(1, {0, 500, 0}, {0, 0, 1});
    Shot_update_args args = world.args();
    args.owner_hits = nullptr;  // the shot posts nothing this time
    shot->hit.hit_by = 2;       // another shot's class: a bullet flies on
    shot->hit.hit_point = {1, 2, 3};
    EXPECT_FALSE(shot->update(args));
    EXPECT_EQ(shot->received.hit_by, 2);
    EXPECT_EQ(shot->received.hit_point, (Vec3{1, 2, 3}));
    EXPECT_EQ(shot->hit.hit_by, 0);
    EXPECT_EQ(shot->hit.hit_point, Vec3{});
    EXPECT_FALSE(shot->update(args));
    EXPECT_EQ(shot->received.hit_by, 0);
}

TEST(ShotKinds, HitByFlagsPastTwelveBitsAreCut) {
    World world;
    _PLSHOT* shot = world.spawn(1, {0, 500, 0}, {0, 0, 1});
    shot->hit.hit_by = 0x1001;  // read as a plain touch of class 1: the bullet ends
    EXPECT_TRUE(shot->update(world.args()));
    EXPECT_EQ(shot->received.hit_by, 1);
}

TEST(ShotKinds, OwnerAndTargetLookupsAreChecked) {
    World world;
    Shot_update_args args = world.args();
    _PLSHOT* shot = world.spawn(1, {0, 500, 0}, {0, 0, 1});
    EXPECT_EQ(shot_owner(*shot, args), &world.owner);
    EXPECT_EQ(shot_target(*shot, args), &world.target);
    for (int32_t slot : {-1, 2, 255}) {
        shot->owner_slot = slot;
        EXPECT_EQ(shot_owner(*shot, args), nullptr) << slot;
    }
    shot->owner_slot = 0;
    shot->target_id = 1;  // the owner itself
    EXPECT_EQ(shot_target(*shot, args), nullptr);
    shot->target_id = 9;  // nobody
    EXPECT_EQ(shot_target(*shot, args), nullptr);
    args.players = nullptr;  // a caller without players
    EXPECT_EQ(shot_owner(*shot, args), nullptr);
    EXPECT_EQ(shot_target(*shot, args), nullptr);
}

TEST(ShotKinds, GuardedMaths) {
    EXPECT_FLOAT_EQ(shot_acos_deg(1.0000001f), 0.0f);
    EXPECT_NEAR(shot_acos_deg(-1.5f), 180.0f, 1e-3f);
    EXPECT_NEAR(shot_acos_deg(0.0f), 90.0f, 1e-3f);
    EXPECT_EQ(shot_normalise({0, 0, 0}, {0, 0, 1}), (Vec3{0, 0, 1}));
    EXPECT_EQ(shot_normalise({0, 0, 4}, {1, 0, 0}), (Vec3{0, 0, 1}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(shot_normalise({nan, 0, 0}, {1, 0, 0}), (Vec3{1, 0, 0}));
    Color_set set;
    set.textures.resize(2, nullptr);
    EXPECT_EQ(shot_colour_texture(&set, 2), nullptr);
    EXPECT_EQ(shot_colour_texture(&set, -1), nullptr);
    EXPECT_EQ(shot_colour_texture(nullptr, 0), nullptr);
}

TEST(ShotKinds, RequestFillersWriteEveryField) {
    _SHOTREQUEST r;
    std::memset(static_cast<void*>(&r), 0xAB, sizeof r);
    r.set_kind70(3, 7, 1, 40, 5, {1, 2, 3}, {4, 5, 6}, 10.0f, 20.0f, 1.5f, 0.5f);
    _SHOTREQUEST expected = shot_test::expected_request(70, 7, 1, {1, 2, 3}, {4, 5, 6}, 40, 5, 10.0f, 20.0f, 1.5f,
                                                        0.5f, 0);
    expected.id = r.id;  // the id is the step's to write
    expected.owner_slot = 3;
    EXPECT_TRUE(shot_test::same_bytes(r, expected));
    r.set_with_target(24, 2, 7, 1, 40, 5, {1, 2, 3}, {4, 5, 6}, 10.0f, 20.0f, 1.5f, 0.5f, 9);
    expected.kind = 24;
    expected.owner_slot = 2;
    expected.target_id = 9;
    EXPECT_TRUE(shot_test::same_bytes(r, expected));
}

TEST(ShotKinds, HitVolumeSetup) {
    _HITDATA h;
    h.hit_by = 5;
    h.received_damage = 9;
    h.attacker_id = 3;
    h.setup(HIT_CAPSULE, 2, 30, 6, 1, 2, 1, {0, 0, 10}, {0, 0, 4}, 5.0f, 0.75f);
    EXPECT_EQ(h.bound_centre, (Vec3{0, 0, 7}));
    EXPECT_EQ(h.edge, (Vec3{0, 0, 6}));
    EXPECT_EQ(h.bound_radius, 8.0f);
    EXPECT_EQ(h.hit_by, 0);
    EXPECT_EQ(h.received_damage, 0);
    EXPECT_EQ(h.attacker_id, 0);
    EXPECT_EQ(h.scale, 0.75f);
    h.v0 = {-3, 0, 0};
    h.v1 = {3, 0, 0};
    h.v2 = {0, 0, 9};
    h.setup(HIT_TRIANGLE, 2, 30, 6, 1, 2, 1, {}, {0, 1, 0}, 300.0f, 1.0f);
    EXPECT_EQ(h.bound_centre, (Vec3{0, 0, 3}));
    EXPECT_FLOAT_EQ(h.bound_radius, 6.0f);  // the far corner; the radius field is not added
    EXPECT_EQ(h.edge, (Vec3{0, 1, 0}));
}

}  // namespace
