#pragma once
// Matrices, quaternions and planes in the row-vector convention: a point p is
// transformed as p x M, so M1 x M2 applies M1 first. Quaternion products follow the
// same order: quaternion_multiply(q1, q2) is the rotation q1 followed by q2.
// Every function works in single precision with a fixed order of operations, so the
// results are the same bits in every program and build.
#include "data/math/vector.h"

struct Matrix4 {
    float m[4][4] = {};
    bool operator==(const Matrix4&) const = default;
};

struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    auto fields() const { return std::tie(x, y, z, w); }
    bool operator==(const Quaternion&) const = default;
};

// Plane a x + b y + c z + d = 0.
struct Plane {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    auto fields() const { return std::tie(a, b, c, d); }
    bool operator==(const Plane&) const = default;
};

Matrix4 matrix_identity();
// Rotations by an angle in radians about one axis (left-handed: about Y, +z turns to +x).
Matrix4 matrix_rotation_x(float radians);
Matrix4 matrix_rotation_y(float radians);
Matrix4 matrix_rotation_z(float radians);
// Rotation of a unit quaternion.
Matrix4 matrix_rotation_quaternion(Quaternion q);
// a x b: a's transform first, then b's.
Matrix4 matrix_multiply(const Matrix4& a, const Matrix4& b);
Matrix4 matrix_translation(float x, float y, float z);
Matrix4 matrix_scaling(float x, float y, float z);
Matrix4 matrix_transpose(const Matrix4& a);
// A left-handed view matrix (row vectors) from the eye toward a point, +y up. An eye
// on the point looks along +z; looking straight up or down keeps +x as the right axis.
Matrix4 matrix_look_at_lh(Vec3 eye, Vec3 at);
// Inverse by cofactors. False (out untouched) when the determinant is 0 or not finite.
// determinant, when given, receives the determinant in every case.
bool matrix_inverse(const Matrix4& a, Matrix4& out, float* determinant = nullptr);

// Conjugate divided by the squared norm. The zero quaternion has no inverse: it gives
// the zero quaternion instead of a division by zero.
Quaternion quaternion_inverse(Quaternion q);
// The rotation q1 followed by q2 (the Hamilton product q2 q1).
Quaternion quaternion_multiply(Quaternion q1, Quaternion q2);
// Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc; nearly
// equal rotations (1 - |q1 . q2| <= 0.001) are interpolated linearly.
Quaternion quaternion_slerp(Quaternion q1, Quaternion q2, float t);

// The point (v, 1) times m, all four components.
Vec4 vec3_transform(Vec3 v, const Matrix4& m);

// Plane through three points: unit normal of (p2 - p1) x (p3 - p1) and d = -(n . p1).
// Collinear points give the zero normal (and d 0).
Plane plane_from_points(Vec3 p1, Vec3 p2, Vec3 p3);
// Where the infinite line through p1 and p2 meets the plane. False (out untouched)
// when the line is parallel to the plane or p1 equals p2.
bool plane_intersect_line(const Plane& plane, Vec3 p1, Vec3 p2, Vec3& out);
