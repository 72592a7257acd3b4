// A machine's flames, ribbon trails and guard shield: the items queued into the effect
// list frame by frame, on a two-bone model whose bones the test moves by hand.
#include "data/math/angles.h"
#include "game/draw/draw_list.h"
#include "game/player/player_data.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/player_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using player_test::make_standing;

// A model of two bones: "base" at the model's origin and "tip" 10 above it.
struct Two_bone_model {
    Model model{Model_variant::server};
    Two_bone_model() {
        const char* names[] = {"base", "tip"};
        for (uint32_t i = 0; i < 2; ++i) {
            _BONESTATE& b = model.bones[names[i]];
            b.index = i;
            b.name = names[i];
            b.local_offset = matrix_translation(0.0f, 10.0f * static_cast<float>(i), 0.0f);
        }
        model.bone_count = 2;
    }
};

constexpr uint32_t FLAME_FLAGS = 0x2002;

class Trails : public ::testing::Test {
protected:
    void SetUp() override {
        make_standing(p);
        p.model = &bones.model;
        p.model_pose.bind(bones.model);
        p.model_pose.layers.resize(2);          // both layers playing from frame 0
        p.voice.world_matrix = matrix_identity();
        list.unsorted = 1;
    }

    // Record i as a flame or ribbon between the two bones.
    Weapon_trail& record(int i, int32_t flg, float max_zoom = 10.0f, int32_t model1 = 10) {
        Weapon_trail& t = p.weapon_trails[i];
        t.flg = flg;
        t.max_zoom = max_zoom;
        t.model1 = model1;
        std::snprintf(t.point_bone, sizeof t.point_bone, "base");
        std::snprintf(t.vector_bone, sizeof t.vector_bone, "tip");
        return t;
    }

    // One drawn frame: the list emptied, the trails updated; the items queued.
    std::vector<_DRAWITEM> frame(Vec3 eye = {0.0f, 0.0f, -100.0f}) {
        list.clear();
        p.update_trails(list, eye);
        std::vector<_DRAWITEM> items;
        for (const _DRAWITEM* i = list.first(); i; i = i->next) items.push_back(*i);
        return items;
    }

    Two_bone_model bones;
    _PLAYERDATA p;
    _DRAWLIST list;
};

TEST_F(Trails, AFlameGrowsOverFiveFramesFlickersWhileAskedAndShrinksAfter) {
    Weapon_trail& t = record(0, 1);
    p.position = {5.0f, 0.0f, 7.0f};
    // Asked for nine frames, then left for five: the size of each frame (0: not drawn).
    const float sizes[] = {2, 4, 6, 8, 10, 12.5f, 10, 12.5f, 10, 8, 6, 4, 2, 0};
    for (int f = 0; f < 14; ++f) {
        p.attack.motion_value_b = f < 9 ? 1 : 0;
        const std::vector<_DRAWITEM> items = frame();
        EXPECT_FLOAT_EQ(t.size, sizes[f]) << "frame " << f;
        if (sizes[f] == 0.0f) {
            EXPECT_TRUE(items.empty()) << "frame " << f;
            EXPECT_EQ(t.count, 0);
            continue;
        }
        ASSERT_EQ(items.size(), 1u) << "frame " << f;
        const _DRAWITEM& flame = items[0];
        EXPECT_EQ(flame.flags, FLAME_FLAGS);
        EXPECT_EQ(flame.model_index, 10);
        EXPECT_EQ(flame.position, (Vec3{5.0f, 0.0f, 7.0f})) << "at the base bone";
        EXPECT_FLOAT_EQ(flame.scale.x, sizes[f]);
        EXPECT_FLOAT_EQ(flame.scale.z, sizes[f]);
    }
    EXPECT_EQ(t.frame_counter, 0);
}

TEST_F(Trails, EitherMaskAsksForAFlameByItsOwnBit) {
    Weapon_trail& t = record(2, 1);
    p.attack.motion_value_a = 0x3;   // records 0 and 1
    p.attack.motion_value_b = 0x8;   // record 3
    EXPECT_TRUE(frame().empty());
    p.attack.motion_value_a = 0x4;
    p.attack.motion_value_b = 0;
    EXPECT_EQ(frame().size(), 1u);
    p.attack.motion_value_a = 0;
    p.attack.motion_value_b = 0x4;
    EXPECT_EQ(frame().size(), 1u);
    EXPECT_FLOAT_EQ(t.size, 4.0f) << "still growing: asked on both frames";
}

// The flame stands along base -> tip (straight up: pitch -90) and rolls its side
// toward the eye: the angle between its side axis (+x here) and the eye, negative
// when the flame sits above the eye.
TEST_F(Trails, AFlameRollsTowardTheEye) {
    record(0, 1, 5.0f);
    p.attack.motion_value_a = 1;
    struct Case {
        Vec3 eye;
        float roll;
    } cases[] = {
        {{100, 0, 0}, 0.0f},
        {{0, 0, 100}, 90.0f},
        {{0, 100, 100}, 90.0f},
        {{0, -100, 100}, -90.0f},     // the flame lies above the eye
        {{-100, 0, 0}, 180.0f},
        {{0, 0, 0}, 0.0f},            // the eye at the flame: no roll
    };
    for (const Case& c : cases) {
        const std::vector<_DRAWITEM> items = frame(c.eye);
        ASSERT_EQ(items.size(), 1u);
        const float s = p.weapon_trails[0].size;
        const float r = c.roll * DEG_TO_RAD;
        const Matrix4 expected =
            matrix_multiply(matrix_multiply(matrix_scaling(s, s, s), matrix_rotation_z(r)),
                            matrix_rotation_x(-90.0f * DEG_TO_RAD));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(items[0].world.m[i][j], expected.m[i][j], 1e-3f)
                    << "eye " << c.eye.x << " " << c.eye.y << " " << c.eye.z << " [" << i << "][" << j << "]";
    }
}

// An eye exactly along the flame's side axis makes a cosine that rounding can carry
// past 1: the roll stays a number (0) for every heading of the flame.
TEST_F(Trails, AFlameSeenAlongItsSideAxisHasNoRollAtAnyHeading) {
    record(0, 1, 5.0f);
    p.attack.motion_value_a = 1;
    for (int degrees = 0; degrees < 360; ++degrees) {
        const float yaw = static_cast<float>(degrees);
        // The tip 10 ahead along the heading (yaw 0 along +z, 90 along +x).
        const Vec3 ahead = rotate_y_deg(yaw, {0.0f, 0.0f, 10.0f});
        p.model_pose.skinning[1] = matrix_transpose(matrix_translation(ahead.x, ahead.y - 10.0f, ahead.z));
        const Vec3 side = rotate_xy_deg(0.0f, yaw, {1.0f, 0.0f, 0.0f});
        const std::vector<_DRAWITEM> items = frame(side * 100.0f);
        ASSERT_EQ(items.size(), 1u);
        for (const auto& row : items[0].world.m)
            for (float v : row) ASSERT_TRUE(std::isfinite(v)) << "heading " << degrees;
        // Next to no roll (the angles' grid leaves a fraction of a degree): the flame's
        // side axis, the first row of its world matrix over its size, stays level.
        EXPECT_NEAR(items[0].world.m[0][1] / p.weapon_trails[0].size, 0.0f, 0.02f) << "heading " << degrees;
    }
}

// Ribbon: one sample per frame of the firing phase. Three samples 10 apart on a
// straight line: the middle one's tangent points along the line, the curve points
// between the samples follow the Hermite curve, and the strip runs from the newest
// sample back through 8 slots.
TEST_F(Trails, ARibbonFollowsTheHermiteCurveThroughItsSamples) {
    record(1, 2, 0.0f, 0x10A);   // model: the low byte, 10
    p.attack.motion_value_a = 0x2;
    p.attack.attack_phase = 1;
    std::vector<_DRAWITEM> items;
    for (int f = 0; f < 3; ++f) {
        p.position = {10.0f * static_cast<float>(f), 0.0f, 0.0f};
        items = frame();
        EXPECT_EQ(items.size(), f == 0 ? 0u : 1u) << "one sample draws nothing";
    }
    ASSERT_EQ(items.size(), 1u);
    const _DRAWITEM& strip = items[0];
    EXPECT_EQ(strip.flags, 0x1000u);
    EXPECT_EQ(strip.model_index, 10);
    EXPECT_EQ(strip.position, (Vec3{20.0f, 0.0f, 0.0f}));
    EXPECT_EQ(strip.world, matrix_identity());
    ASSERT_EQ(strip.strip_count, 16);
    // Base x along the strip: the newest sample, the three points of the segment from
    // the middle sample (tangent (1, 0, 0), length 10), the middle sample, the three
    // points of the first segment (its first tangent 0).
    const float base_x[8] = {20.0f, 18.90625f, 16.25f, 12.96875f, 10.0f, 7.03125f, 3.75f, 1.09375f};
    for (int i = 0; i < 8; ++i) {
        const Skin_vertex& b = strip.strip[2 * i];
        const Skin_vertex& tip = strip.strip[2 * i + 1];
        EXPECT_FLOAT_EQ(b.position[0], base_x[i]) << i;
        EXPECT_FLOAT_EQ(b.position[1], 0.0f) << i;
        EXPECT_FLOAT_EQ(tip.position[0], base_x[i]) << i;
        EXPECT_FLOAT_EQ(tip.position[1], 10.0f) << i;
        // u from 1 down by 1/12 a pair; v 0 on the base, 1 on the tip.
        EXPECT_NEAR(b.uv[0], 1.0f - static_cast<float>(i) / 12.0f, 1e-6f) << i;
        EXPECT_EQ(tip.uv[0], b.uv[0]);
        EXPECT_EQ(b.uv[1], 0.0f);
        EXPECT_EQ(tip.uv[1], 1.0f);
        EXPECT_EQ(b.normal[2], -1.0f);
        EXPECT_EQ(b.diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(Trails, ARibbonDrawsFourPairsPerSampleAfterTheFirstUpToFifteenSamples) {
    Weapon_trail& t = record(3, 2);
    p.attack.motion_value_b = 0x8;
    p.attack.attack_phase = 1;
    // Samples stored -> strip vertices (pairs 4 x count - 4, two vertices each).
    const int vertices[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 112, 112, 112, 112, 112};
    for (int f = 0; f < 20; ++f) {
        p.position = {3.0f * static_cast<float>(f), 0.0f, 0.0f};
        const std::vector<_DRAWITEM> items = frame();
        EXPECT_EQ(t.count, f < 15 ? f + 1 : 15);
        EXPECT_EQ(t.frame_counter, f + 1);
        if (vertices[f] == 0) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u) << f;
        EXPECT_EQ(items[0].strip_count, vertices[f]) << "frame " << f;
        // The strip starts at the sample just taken.
        EXPECT_FLOAT_EQ(items[0].strip[0].position[0], 3.0f * static_cast<float>(f));
        EXPECT_FLOAT_EQ(items[0].strip[1].position[1], 10.0f);
    }
}

TEST_F(Trails, ARibbonStopsSamplingOutsideTheFiringPhaseAndFadesASampleAFrame) {
    Weapon_trail& t = record(0, 2);
    p.attack.motion_value_a = 1;
    p.attack.attack_phase = 1;
    for (int f = 0; f < 5; ++f) {
        p.position = {4.0f * static_cast<float>(f), 0.0f, 0.0f};
        frame();
    }
    ASSERT_EQ(t.count, 5);
    // The phase ends; the mask still asks. The machine moves on, the ribbon stays.
    p.attack.attack_phase = 0;
    const int counts[] = {4, 3, 2, 1, 0};
    const int vertices[] = {24, 16, 8, 0, 0};
    for (int f = 0; f < 5; ++f) {
        p.position = {100.0f, 0.0f, 0.0f};
        const std::vector<_DRAWITEM> items = frame();
        EXPECT_EQ(t.count, counts[f]) << f;
        if (vertices[f] == 0) {
            EXPECT_TRUE(items.empty()) << f;
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].strip_count, vertices[f]);
        EXPECT_FLOAT_EQ(items[0].strip[0].position[0], 16.0f) << "still the last sample";
    }
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.frame_counter, 0) << "an empty ribbon starts again from its first sample";

    // A layer that has not started (first value below 0) asks for nothing either.
    p.attack.attack_phase = 1;
    p.model_pose.layers[0].frame = -3.0f;
    frame();
    EXPECT_EQ(t.count, 0);
    p.attack.motion_value_a = 0;
    p.attack.motion_value_b = 1;         // layer 1 plays
    frame();
    EXPECT_EQ(t.count, 1);
}

TEST_F(Trails, RecordsOfOtherKindsClearTheirStateAndDrawNothing) {
    for (int32_t flg : {0, 3, -1}) {
        Weapon_trail& t = record(0, flg);
        t.count = 5;
        t.frame_counter = 7;
        t.size = 3.0f;
        p.attack.motion_value_a = p.attack.motion_value_b = 0xFF;
        p.attack.attack_phase = 1;
        EXPECT_TRUE(frame().empty()) << flg;
        EXPECT_EQ(t.count, 0) << flg;
        EXPECT_EQ(t.frame_counter, 0) << flg;
    }
}

TEST_F(Trails, TheShieldStandsAheadOfTheEyeInGuardStateFourOnly) {
    p.yaw = 90.0f;
    p.match.eye = {1.0f, 55.0f, 2.0f};
    for (uint8_t guard = 0; guard <= 5; ++guard) {
        p.match.guard_state = guard;
        const std::vector<_DRAWITEM> items = frame();
        if (guard != 4) {
            EXPECT_TRUE(items.empty()) << int(guard);
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        const _DRAWITEM& shield = items[0];
        EXPECT_EQ(shield.flags, 0u);
        EXPECT_EQ(shield.model_index, 8);
        // Yaw 90 faces +x: 20 ahead of the eye.
        EXPECT_NEAR(shield.position.x, 21.0f, 1e-4f);
        EXPECT_NEAR(shield.position.y, 55.0f, 1e-4f);
        EXPECT_NEAR(shield.position.z, 2.0f, 1e-4f);
        EXPECT_EQ(shield.scale, (Vec3{2.0f, 2.0f, 2.0f}));
        // Stood up (90 about x), then turned to the facing: the model's +z (its length)
        // points down and its +x across the facing (-z).
        const Vec4 length = vec3_transform({0.0f, 0.0f, 1.0f}, shield.world);
        EXPECT_NEAR(length.x - shield.position.x, 0.0f, 1e-4f);
        EXPECT_NEAR(length.y - shield.position.y, -2.0f, 1e-4f);
        const Vec4 across = vec3_transform({1.0f, 0.0f, 0.0f}, shield.world);
        EXPECT_NEAR(across.z - shield.position.z, -2.0f, 1e-4f);
    }
}

// Faults of the records: a bone the model lacks, a model number no item can carry.
TEST_F(Trails, RecordsWithAMissingBoneOrAnUnusableModelShowNothing) {
    Weapon_trail& flame = record(0, 1);
    std::snprintf(flame.vector_bone, sizeof flame.vector_bone, "nothere");
    Weapon_trail& ribbon = record(1, 2);
    std::snprintf(ribbon.point_bone, sizeof ribbon.point_bone, "nothere");
    p.attack.motion_value_a = 0x3;
    p.attack.attack_phase = 1;
    std::vector<_DRAWITEM> items;
    const std::string said = data_test::console_of([&] {
        for (int f = 0; f < 3; ++f) items = frame();
    });
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(data_test::line_count(said), 1) << "said once per model and name: " << said;
    EXPECT_EQ(flame.count, 1) << "the flame keeps its timing";
    EXPECT_EQ(ribbon.count, 0) << "the ribbon takes no samples";

    // A flame whose full size is no number, or not above 0, has nothing to show.
    for (float zoom : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f}) {
        for (Weapon_trail& w : p.weapon_trails) w = Weapon_trail{};
        record(0, 1, zoom);
        p.attack.motion_value_a = 1;
        for (int f = 0; f < 3; ++f) EXPECT_TRUE(frame().empty()) << zoom;
    }

    // Model numbers: a flame's beyond 127 and a ribbon's low byte beyond 127 would make
    // a negative model index (a lone triangle of an empty strip).
    struct Case {
        int32_t flg, model1;
        int expected_index;   // -1 nothing drawn
    } cases[] = {{1, 127, 127}, {1, 128, -1}, {1, -1, -1}, {1, 266, -1},
                 {2, 0x17F, 127}, {2, 0xFF, -1}, {2, -2, -1}};
    for (const Case& c : cases) {
        for (Weapon_trail& w : p.weapon_trails) w = Weapon_trail{};
        record(0, c.flg, 10.0f, c.model1);
        p.attack.motion_value_a = 1;
        p.attack.attack_phase = 1;
        frame();
        items = frame();   // a ribbon draws from its second sample
        if (c.expected_index < 0) {
            EXPECT_TRUE(items.empty()) << c.flg << " " << c.model1;
        } else {
            ASSERT_EQ(items.size(), 1u) << c.flg << " " << c.model1;
            EXPECT_EQ(items[0].model_index, c.expected_index);
        }
    }
}

// Counters that run for ever: a flame asked for longer than its counter can count
// keeps flickering, and a ribbon that never stops sampling keeps drawing from its
// newest sample, without an overflow.
TEST_F(Trails, CountersThatRunForEverKeepTheirRhythm) {
    Weapon_trail& flame = record(0, 1);
    p.attack.motion_value_a = 0x3;
    p.attack.attack_phase = 1;
    frame();
    flame.frame_counter = std::numeric_limits<int32_t>::max() - 1;
    const float sizes[] = {10.0f, 12.5f, 10.0f, 12.5f};   // odd, then even counters, and so on
    for (float size : sizes) {
        frame();
        EXPECT_FLOAT_EQ(flame.size, size);
        EXPECT_GE(flame.frame_counter, 5);
    }

    Weapon_trail& ribbon = record(1, 2);
    for (int f = 0; f < 3; ++f) {
        p.position = {static_cast<float>(f), 0.0f, 0.0f};
        frame();
    }
    // The counter far along, on the same sample of the ring.
    ribbon.frame_counter += 15 * 143'165'576;
    ASSERT_EQ(ribbon.frame_counter % 15, 3);
    for (int f = 3; f < 30; ++f) {
        p.position = {static_cast<float>(f), 0.0f, 0.0f};
        const std::vector<_DRAWITEM> items = frame();
        ASSERT_EQ(items.size(), 2u) << f;
        const _DRAWITEM& strip = items[1];
        EXPECT_EQ(strip.strip_count, 2 * (4 * std::min(f + 1, 15) - 4)) << f;
        EXPECT_FLOAT_EQ(strip.strip[0].position[0], static_cast<float>(f)) << "the newest sample first";
        EXPECT_FLOAT_EQ(strip.strip[2 * 4].position[0], static_cast<float>(f - 1)) << "then the one before";
    }
}

// Samples taken without moving make zero-length segments and directions: the curve
// stays at the samples, with no undefined number in it.
TEST_F(Trails, ARibbonWhoseBonesStandStillStaysWhereTheyStand) {
    record(0, 2);
    p.attack.motion_value_a = 1;
    p.attack.attack_phase = 1;
    p.position = {7.0f, 1.0f, -3.0f};
    std::vector<_DRAWITEM> items;
    for (int f = 0; f < 4; ++f) items = frame();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].strip_count, 24);
    for (int i = 0; i < 24; ++i) {
        const Skin_vertex& v = items[0].strip[i];
        EXPECT_EQ(v.position[0], 7.0f) << i;
        EXPECT_EQ(v.position[1], i % 2 == 0 ? 1.0f : 11.0f) << i;
        EXPECT_EQ(v.position[2], -3.0f) << i;
    }
}

// The hash of a machine covers the trail records as the status block gave them, never
// their drawing state: a client that draws trails hashes as the server.
TEST_F(Trails, DrawingTrailsLeavesTheMachinesHashAlone) {
    record(0, 1);
    record(1, 2);
    p.attack.motion_value_a = 0x3;
    p.attack.attack_phase = 1;
    const uint64_t before = player_state_hash(p);
    for (int f = 0; f < 4; ++f) {
        p.position = {2.0f * static_cast<float>(f), 0.0f, 0.0f};
        frame();
    }
    p.position = {};
    ASSERT_EQ(p.weapon_trails[1].count, 4);
    EXPECT_EQ(player_state_hash(p), before);
    p.weapon_trails[1].max_zoom = 3.0f;
    EXPECT_NE(player_state_hash(p), before) << "the record itself is state";
}

} // namespace
