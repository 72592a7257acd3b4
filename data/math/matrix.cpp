/*
 * Builds and applies 4x4 matrices, quaternions and planes. Vectors are rows multiplied from the
 * left, so translation sits in row 3, and in both matrix_multiply(a, b) and
 * quaternion_multiply(q1, q2) the first argument acts first. matrix_identity and matrix_scaling
 * set only the diagonal and rely on a new Matrix4 being zero elsewhere.
 */
#include "data/math/matrix.h"

#include "data/math/portable_libm.h"

#include <cmath>

Matrix4 matrix_identity() {
    Matrix4 r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
}

namespace {

// Rotation in the plane of axes i and j: row i turns toward j by the angle.
Matrix4 axis_rotation(float radians, int i, int j) {
    const float c = portable_cosf(radians), s = portable_sinf(radians);
    Matrix4 r = matrix_identity();
    r.m[i][i] = c;
    r.m[i][j] = s;
    r.m[j][i] = -s;
    r.m[j][j] = c;
    return r;
}

}  // namespace

Matrix4 matrix_rotation_x(float radians) { return axis_rotation(radians, 1, 2); }
// Axes 2 and 0 turn +z toward +x, so 90 degrees takes (0, 0, 1) to (1, 0, 0); swapping them would
// reverse the turn.
Matrix4 matrix_rotation_y(float radians) { return axis_rotation(radians, 2, 0); }
Matrix4 matrix_rotation_z(float radians) { return axis_rotation(radians, 0, 1); }

Matrix4 matrix_rotation_quaternion(Quaternion q) {
    // The formulas hold for a unit quaternion; q is not normalised here, so another length would
    // distort the result. (0, 0, 0.7071, 0.7071) gives about 1 in m[0][1] and -1 in m[1][0], a
    // quarter turn from x to y.
    Matrix4 r = matrix_identity();
    r.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    r.m[0][1] = 2.0f * (q.x * q.y + q.z * q.w);
    r.m[0][2] = 2.0f * (q.x * q.z - q.y * q.w);
    r.m[1][0] = 2.0f * (q.x * q.y - q.z * q.w);
    r.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    r.m[1][2] = 2.0f * (q.y * q.z + q.x * q.w);
    r.m[2][0] = 2.0f * (q.x * q.z + q.y * q.w);
    r.m[2][1] = 2.0f * (q.y * q.z - q.x * q.w);
    r.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return r;
}

Matrix4 matrix_multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

Matrix4 matrix_translation(float x, float y, float z) {
    Matrix4 r = matrix_identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix4 matrix_scaling(float x, float y, float z) {
    Matrix4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

Matrix4 matrix_transpose(const Matrix4& a) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

bool matrix_inverse(const Matrix4& a, Matrix4& out, float* determinant) {
    const auto& m = a.m;
    // 2x2 minors of the lower two rows, then of the upper two rows.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    // s0 to s5 take columns 01, 02, 03, 12, 13 and 23 of rows 0 and 1, and c0 to c5 the same pairs
    // of rows 2 and 3.
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    // Each upper minor meets the lower minor of the two other columns. matrix_scaling(2, 4, 5) has
    // s0 = 8 and c5 = 5, so det = 40 and r.m[0][0] = 4 * 5 / 40 = 0.5.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Stored before the check, so the caller gets it even when the inverse is refused and out
    // stays as it was.
    if (determinant) *determinant = det;
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float inv = 1.0f / det;
    // Built in a local so that out may be the same matrix as a, whose elements m still reads.
    Matrix4 r;
    r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
    r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
    r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
    r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
    r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
    r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
    r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
    r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
    r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
    r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
    r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
    r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
    r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
    r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
    r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
    r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
    out = r;
    return true;
}

Quaternion quaternion_inverse(Quaternion q) {
    const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (norm == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {-q.x / norm, -q.y / norm, -q.z / norm, q.w / norm};
}

Quaternion quaternion_multiply(Quaternion q1, Quaternion q2) {
    return {
        q2.w * q1.x + q2.x * q1.w + q2.y * q1.z - q2.z * q1.y,
        q2.w * q1.y - q2.x * q1.z + q2.y * q1.w + q2.z * q1.x,
        q2.w * q1.z + q2.x * q1.y - q2.y * q1.x + q2.z * q1.w,
        q2.w * q1.w - q2.x * q1.x - q2.y * q1.y - q2.z * q1.z,
    };
}

Quaternion quaternion_slerp(Quaternion q1, Quaternion q2, float t) {
    float sign = 1.0f;
    float from = 1.0f - t;
    float to = t;
    float dot = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    if (dot < 0.0f) {  // take the shorter arc
        sign = -1.0f;
        dot = -dot;
    }
    // Nearly equal inputs keep the linear weights: sin_theta would be close to 0, and a dot
    // rounded above 1 has no arc cosine. At dot = 0 and t = 0.5 both weights become about 0.7071.
    if (1.0f - dot > 0.001f) {
        const float theta = portable_acosf(dot);
        const float sin_theta = portable_sinf(theta);
        from = portable_sinf(theta * from) / sin_theta;
        to = portable_sinf(theta * to) / sin_theta;
    }
    to *= sign;
    return {from * q1.x + to * q2.x, from * q1.y + to * q2.y, from * q1.z + to * q2.z,
            from * q1.w + to * q2.w};
}

Vec4 vec3_transform(Vec3 v, const Matrix4& m) {
    return {
        v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
        v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
        v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
        v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3],
    };
}

Plane plane_from_points(Vec3 p1, Vec3 p2, Vec3 p3) {
    // Corner order sets the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) face +z, and swapping the last
    // two faces -z.
    const Vec3 normal = vec3_normalize(vec3_cross(p2 - p1, p3 - p1));
    return {normal.x, normal.y, normal.z, -vec3_dot(p1, normal)};
}

bool plane_intersect_line(const Plane& plane, Vec3 p1, Vec3 p2, Vec3& out) {
    const Vec3 normal{plane.a, plane.b, plane.c};
    const Vec3 direction = p2 - p1;
    const float denominator = vec3_dot(normal, direction);
    if (denominator == 0.0f) return false;
    // t is the negated fraction from p1: for the plane z = 0, p1.z = 4 and p2.z = -6 give 4 / -10
    // = -0.4 and the point 0.4 along. It is not limited to the segment.
    const float t = (plane.d + vec3_dot(normal, p1)) / denominator;
    out = p1 - direction * t;
    return true;
}

Matrix4 matrix_look_at_lh(Vec3 eye, Vec3 at) {
    Vec3 forward = at - eye;
    if (vec3_dot(forward, forward) == 0.0f) forward = Vec3{0.0f, 0.0f, 1.0f};
    const Vec3 z = vec3_normalize(forward);
    Vec3 x = vec3_cross(Vec3{0.0f, 1.0f, 0.0f}, z);
    // Looking straight up or down leaves no sideways direction, so +x is taken.
    if (vec3_dot(x, x) == 0.0f) x = Vec3{1.0f, 0.0f, 0.0f};
    x = vec3_normalize(x);
    const Vec3 y = vec3_cross(z, x);
    Matrix4 m = matrix_identity();
    const Vec3 axes[3] = {x, y, z};
    // Axes go in columns, so a row vector's product gives its coordinate along each; row 3 moves
    // the eye to the origin.
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = axes[c].x;
        m.m[1][c] = axes[c].y;
        m.m[2][c] = axes[c].z;
        m.m[3][c] = -vec3_dot(axes[c], eye);
    }
    return m;
}
