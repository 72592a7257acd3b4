// Rounded rotations and angles: the documented edge cases, the defined rounding of
// NaN and huge values, and golden vectors (exact 32-bit results) that every build
// must reproduce.
#include "data/math/angles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Runs the angle functions over cases simple enough to work out by hand, then over golden vectors.
// The first group compares floats with ==, which accepts either sign of zero, so a few checks look
// at the sign bit as well. The golden tests pass results through this helper and compare raw bits,
// where a change in the last place or in the sign of zero fails. Several chain functions, feeding
// one's output to the next, so an early error also shows in later columns.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(Angles, RoundToGrid) {
    // The grid step is 0.0001. An input of 0.00005 is half a step and moves away from zero on both
    // sides, while 0.000049 falls short of half and gives 0.
    const struct {
        float in, out;
    } cases[] = {
        {0.00005f, 0.0001f}, {-0.00005f, -0.0001f}, {0.000049f, 0.0f}, {1.23456f, 1.2346f}, {-2.5f, -2.5f},
        {0.0f, 0.0f},
    };
    for (auto c : cases) EXPECT_EQ(round_to_1e4(c.in), c.out) << c.in;
    // A separate check is needed because -0.0f == 0.0f holds, so the loop above could not tell the
    // two apart.
    EXPECT_FALSE(std::signbit(round_to_1e4(-0.0f)));
}

TEST(Angles, RoundingIsDefinedForNaNAndHugeValues) {
    const float inf = std::numeric_limits<float>::infinity();
    // 1e9 is 1e13 grid steps, far beyond a 32-bit integer, so the result stops at 2147483647
    // steps, about 214748.36.
    const float limit = round_to_1e4(1e9f);
    EXPECT_EQ(limit, static_cast<float>(2147483647) * 0.0001f);
    EXPECT_EQ(round_to_1e4(-1e9f), -limit);  // the sign is kept, never flipped
    EXPECT_EQ(round_to_1e4(inf), limit);
    EXPECT_EQ(round_to_1e4(-inf), -limit);
    EXPECT_EQ(round_to_1e4(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(round_to_1e4(214748.3f), 214748.3f);  // just inside the exact range
}

TEST(Angles, DocumentedEdgeCases) {
    EXPECT_EQ(rotate_y_deg(90.0f, {0, 0, 1}), (Vec3{1, 0, 0}));
    struct Direction {
        Vec3 d;
        float yaw, pitch;
    };
    // These rows fix the conventions: yaw 0 looks along +Z and 90 along +X, and pitch is positive
    // downwards. The zero vector answers like straight up, and -Z gives 180, not -180.
    const Direction directions[] = {
        {{0, -5, 0}, 0, 90}, {{0, 5, 0}, 0, -90}, {{0, 0, 0}, 0, -90},     {{1, 0, 0}, 90, 0},
        {{-1, 0, 0}, -90, 0}, {{0, 0, -1}, 180, 0}, {{-1, 0, -1}, -135, 0},
    };
    for (const auto& c : directions) {
        // No row expects 7, so an output the function left unwritten would fail.
        float yaw = 7, pitch = 7;
        direction_to_angles(c.d, yaw, pitch);
        EXPECT_EQ(yaw, c.yaw) << c.d.x << "," << c.d.y << "," << c.d.z;
        EXPECT_EQ(pitch, c.pitch) << c.d.x << "," << c.d.y << "," << c.d.z;
    }
    float yaw = 0, pitch = 0;
    reverse_angles(yaw, pitch);
    EXPECT_EQ(yaw, 180.0f);
    EXPECT_EQ(pitch, 0.0f);
    yaw = 30;
    // Looking straight down has no heading, so reversing it gives yaw 0 rather than 30 - 180 =
    // -150.
    pitch = 90;
    reverse_angles(yaw, pitch);
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_EQ(pitch, -90.0f);
    // The angle is taken from x and y, and z plays no part. An x of zero answers 0 even with y at
    // 7, where atan2 would give 90.
    EXPECT_EQ(planar_angle_deg({0, 7, 3}), 0.0f);
    EXPECT_EQ(planar_angle_deg({-1, 0, 3}), 180.0f);
    EXPECT_EQ(planar_angle_deg({-1, -1, 3}), -135.0f);
    EXPECT_TRUE(std::signbit(planar_angle_deg({1, -0.0f, 0})) == false);
}

TEST(Angles, ReflectionAndComposition) {
    // The dot product with the normal is -2, so 2 * -2 = -4 is subtracted from y: -2 becomes 2.
    EXPECT_EQ(reflect_vector({1, -2, 3}, {0, 1, 0}), (Vec3{1, 2, 3}));
    const Vec3 v{0.3f, -0.4f, 2.0f};
    // The X turn comes first. Rotations do not commute, so swapping the two steps would change the
    // result.
    EXPECT_EQ(rotate_xy_deg(20, -70, v), rotate_y_deg(-70, rotate_x_deg(20, v)));
    EXPECT_EQ(rotate_xz_deg(20, -70, v), rotate_z_deg(-70, rotate_x_deg(20, v)));
}

TEST(Angles, GoldenRotations) {
    struct Rotation {
        float angle;
        Vec3 v;
        // Bits of the same vector turned about each axis in turn. The coordinate along the axis is
        // rounded too: in the last row x goes in as 0x3e99999a and comes back as 0x3e999999.
        uint32_t x[3], y[3], z[3];
    };
    const Rotation table[] = {
        {0x1.2cp+5, {0x1.8p+0, -0x1.2p+1, 0x1.4p+3}, {0x3fc00000, 0xc0fbed28, 0x40d20aa6},
         {0x40e8e219, 0xc0100000, 0x40e0a71e}, {0x4023d220, 0xbf5f34d6, 0x41200000}},
        {-0x1.ed999ap+6, {0x1.9p+6, 0x1.4p+2, -0x1.8p+1}, {0x42c80000, 0xc0a83886, 0xc021758e},
         {0xc2522c71, 0x40a00000, 0x42aa45c9}, {0xc24b7eab, 0xc2ac797f, 0xc0400000}},
        {0x1.67e666p+8, {0x1.333334p-2, 0x1.666666p-1, -0x1.99999ap-4}, {0x3e999999, 0x3f332617, 0xbdcf41f2},
         {0x3e99b3d0, 0x3f333333, 0xbdcbc6a8}, {0x3e9a36e3, 0x3f33126e, 0xbdcccccc}},
    };
    for (const auto& r : table) {
        SCOPED_TRACE(r.angle);
        const Vec3 results[3] = {rotate_x_deg(r.angle, r.v), rotate_y_deg(r.angle, r.v), rotate_z_deg(r.angle, r.v)};
        const uint32_t* expected[3] = {r.x, r.y, r.z};
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(bits(results[axis].x), expected[axis][0]) << "axis " << axis;
            EXPECT_EQ(bits(results[axis].y), expected[axis][1]) << "axis " << axis;
            EXPECT_EQ(bits(results[axis].z), expected[axis][2]) << "axis " << axis;
        }
    }
}

TEST(Angles, GoldenAngles) {
    struct Case {
        Vec3 d;
        // The reversed columns start from the computed yaw and pitch, not from d. Reversal is more
        // than a change of sign: the last row's pitch of about 18.435 comes back as about -18.433.
        uint32_t yaw, pitch, reversed_yaw, reversed_pitch, planar;
    };
    const Case table[] = {
        {{1, 2, 3}, 0x41937ae1, 0xc2013f14, 0xc321901a, 0x42013d08, 0x427dbd70},
        {{-4, 0.5f, -7}, 0xc316414e, 0xc0631f8a, 0x41edf58e, 0x40631f8a, 0x432ce000},
        {{0x1.0624dep-10f, -100, 0x1.0624dep-9f}, 0x41d48553, 0x42b3ff62, 0x00000000, 0xc2b40000, 0xc2b3ffbe},
        {{3, -1, 0}, 0x42b40000, 0x41937ae1, 0xc2b40000, 0xc1937731, 0xc1937ae1},
    };
    for (const auto& c : table) {
        float yaw, pitch;
        direction_to_angles(c.d, yaw, pitch);
        EXPECT_EQ(bits(yaw), c.yaw);
        EXPECT_EQ(bits(pitch), c.pitch);
        reverse_angles(yaw, pitch);
        EXPECT_EQ(bits(yaw), c.reversed_yaw);
        EXPECT_EQ(bits(pitch), c.reversed_pitch);
        EXPECT_EQ(bits(planar_angle_deg(c.d)), c.planar);
    }
    // Among these, one third becomes 0.3333 and -99.99995 becomes -99.9999.
    const std::pair<float, uint32_t> rounding[] = {
        {0x1.3c0c2p+0f, 0x3f9e075f}, {-0x1.a36e2ep-15f, 0xb8d1b717}, {0x1.a36e26p+17f, 0x4851b713},
        {-0x1.8ffff2p+6f, 0xc2c7fff3}, {0x1.555556p-2f, 0x3eaaa64c},
    };
    for (auto [in, out] : rounding) EXPECT_EQ(bits(round_to_1e4(in)), out) << in;
}

}  // namespace
