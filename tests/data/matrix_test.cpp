// Matrices, quaternions and planes in the row-vector convention.
#include "data/math/matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

void expect_near(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

TEST(Matrix, RowVectorsApplyTheLeftMatrixFirst) {
    // Rotate +z by 90 degrees about Y (to +x), then move by (10, 0, 0).
    const Matrix4 m = matrix_multiply(matrix_rotation_y(1.5707964f), matrix_translation(10, 0, 0));
    const Vec4 p = vec3_transform({0, 0, 1}, m);
    EXPECT_NEAR(p.x, 11.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
    EXPECT_EQ(p.w, 1.0f);
    // About X, +y turns toward +z; about Z, +x turns toward +y.
    EXPECT_NEAR(vec3_transform({0, 1, 0}, matrix_rotation_x(1.5707964f)).z, 1.0f, 1e-6f);
    EXPECT_NEAR(vec3_transform({1, 0, 0}, matrix_rotation_z(1.5707964f)).y, 1.0f, 1e-6f);
    EXPECT_EQ(vec3_transform({1, 2, 3}, matrix_scaling(2, 3, 4)), (Vec4{2, 6, 12, 1}));
}

TEST(Matrix, InverseAndTranspose) {
    const Matrix4 m = matrix_multiply(matrix_multiply(matrix_rotation_x(0.3f), matrix_scaling(2, 3, 0.5f)),
                                      matrix_translation(4, -5, 6));
    Matrix4 inverse;
    float det = 0;
    ASSERT_TRUE(matrix_inverse(m, inverse, &det));
    EXPECT_NEAR(det, 3.0f, 1e-5f);
    expect_near(matrix_multiply(m, inverse), matrix_identity(), 1e-5f);
    Matrix4 untouched = matrix_identity();
    EXPECT_FALSE(matrix_inverse(matrix_scaling(1, 0, 1), untouched));
    EXPECT_EQ(untouched, matrix_identity());
    EXPECT_EQ(matrix_transpose(matrix_transpose(m)), m);
    EXPECT_EQ(matrix_transpose(m).m[0][3], m.m[3][0]);
}

// The view puts the point looked at on +z in front of the eye, +y up, +x right; an eye
// on its point or looking straight down still gives a usable view.
TEST(Matrix, LookAtPutsThePointAheadOnPlusZ) {
    const Matrix4 v = matrix_look_at_lh({10, 20, 30}, {10, 20, 130});
    const Vec4 ahead = vec3_transform({10, 20, 130}, v);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, 100.0f, 1e-4f);
    // Looking from +x toward the origin: the origin ahead, +z of the world to the right.
    const Matrix4 w = matrix_look_at_lh({50, 0, 0}, {0, 0, 0});
    const Vec4 right = vec3_transform({0, 0, 10}, w);
    EXPECT_NEAR(right.x, 10.0f, 1e-5f);
    EXPECT_NEAR(right.z, 50.0f, 1e-4f);
    expect_near(matrix_look_at_lh({0, 0, 0}, {0, 0, 0}), matrix_identity(), 0.0f);
    const Matrix4 down = matrix_look_at_lh({0, 100, 0}, {0, 0, 0});
    const Vec4 below = vec3_transform({0, 0, 0}, down);
    EXPECT_NEAR(below.z, 100.0f, 1e-4f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(down.m[i][j]));
}

TEST(Quaternion, MultiplyAppliesTheFirstRotationFirst) {
    const float h = std::sqrt(0.5f);
    const Quaternion about_x{h, 0, 0, h};  // 90 degrees about X
    const Quaternion about_y{0, h, 0, h};  // 90 degrees about Y
    const Matrix4 product = matrix_rotation_quaternion(quaternion_multiply(about_x, about_y));
    const Matrix4 sequence =
        matrix_multiply(matrix_rotation_quaternion(about_x), matrix_rotation_quaternion(about_y));
    expect_near(product, sequence, 1e-6f);
    expect_near(matrix_rotation_quaternion(about_y), matrix_rotation_y(1.5707964f), 1e-6f);
    // The inverse undoes the rotation; the zero quaternion has none and stays zero.
    const Quaternion q{0.1f, 0.2f, 0.3f, 0.927362f};
    const Quaternion identity = quaternion_multiply(q, quaternion_inverse(q));
    EXPECT_NEAR(identity.w, 1.0f, 1e-6f);
    EXPECT_NEAR(identity.x, 0.0f, 1e-6f);
    EXPECT_EQ(quaternion_inverse({0, 0, 0, 0}), (Quaternion{0, 0, 0, 0}));
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
    const Quaternion a{0, 0, 0, 1};
    const float h = std::sqrt(0.5f);
    const Quaternion b{0, h, 0, h};  // 90 degrees about Y
    const Quaternion half = quaternion_slerp(a, b, 0.5f);
    EXPECT_NEAR(half.y, std::sin(0.3926991f), 1e-6f);  // 45 degrees about Y
    EXPECT_NEAR(half.w, std::cos(0.3926991f), 1e-6f);
    // -b is the same rotation: the result is the same, not the long way round.
    const Quaternion flipped = quaternion_slerp(a, {0, -h, 0, -h}, 0.5f);
    EXPECT_NEAR(flipped.y, half.y, 1e-6f);
    EXPECT_NEAR(flipped.w, half.w, 1e-6f);
    EXPECT_EQ(quaternion_slerp(a, a, 0.25f), a);  // nearly equal: linear blend
}

TEST(Quaternion, GoldenBits) {
    const Quaternion q1{0.1f, 0.2f, 0.3f, 0.927362f}, q2{-0.4f, 0.1f, 0.2f, 0.888819f};
    const Quaternion m = quaternion_multiply(q1, q2), s = quaternion_slerp(q1, q2, 0.3f);
    const uint32_t expected_m[] = {0xbe958945, 0x3ed22d10, 0x3eb9678b, 0x3f48c511};
    const uint32_t expected_s[] = {0xbd5b3a7e, 0x3e32e428, 0x3e8e2eb6, 0x3f717120};
    const float got_m[] = {m.x, m.y, m.z, m.w}, got_s[] = {s.x, s.y, s.z, s.w};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(got_m[i]), expected_m[i]) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(got_s[i]), expected_s[i]) << i;
    }
}

TEST(Plane, FromPointsAndLineIntersection) {
    const Plane p = plane_from_points({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    EXPECT_EQ(p, (Plane{0, 1, 0, -2}));
    Vec3 hit{9, 9, 9};
    ASSERT_TRUE(plane_intersect_line(p, {3, 10, 4}, {3, 6, 4}, hit));
    EXPECT_EQ(hit, (Vec3{3, 2, 4}));  // the line, not only the segment
    Vec3 untouched{9, 9, 9};
    EXPECT_FALSE(plane_intersect_line(p, {0, 5, 0}, {1, 5, 0}, untouched));  // parallel
    EXPECT_EQ(untouched, (Vec3{9, 9, 9}));
    EXPECT_EQ(plane_from_points({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), (Plane{0, 0, 0, 0}));  // collinear
}

}  // namespace
