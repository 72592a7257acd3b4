/*
 * Turns vectors by angles in degrees and turns directions back into angles. A rotation goes
 * through a matrix and rounds each component; the way back takes the arc tangent of a ratio and
 * restores the quadrant from the signs, and reverse_angles chains both.
 */
#include "data/math/angles.h"

#include "data/math/matrix.h"
#include "data/math/portable_libm.h"

#include <cmath>
#include <cstdint>

float round_to_1e4(float v) {
    const float scaled = std::fabs(v) * 10000.0f + 0.5f;
    int32_t n;
    // NaN and large values are caught first, since casting a float outside the int32_t range is
    // undefined. Otherwise -1.23456 scales to about 12346.1, is cut to 12346 and returns as about
    // -1.2346.
    if (std::isnan(scaled)) {
        n = 0;
    } else if (scaled >= 2147483648.0f) {
        n = 2147483647;
    } else {
        n = static_cast<int32_t>(scaled);
    }
    if (v < 0.0f) n = -n;
    return static_cast<float>(n) * 0.0001f;
}

namespace {

Vec3 rounded(Vec4 p) { return {round_to_1e4(p.x), round_to_1e4(p.y), round_to_1e4(p.z)}; }

// atan in double of a single-precision argument, back to single, then to degrees.
float atan_degrees(float ratio) {
    return static_cast<float>(portable_atan(static_cast<double>(ratio))) * RAD_TO_DEG;
}

}  // namespace

Vec3 rotate_x_deg(float angle, Vec3 v) { return rounded(vec3_transform(v, matrix_rotation_x(angle * DEG_TO_RAD))); }
Vec3 rotate_y_deg(float angle, Vec3 v) { return rounded(vec3_transform(v, matrix_rotation_y(angle * DEG_TO_RAD))); }
Vec3 rotate_z_deg(float angle, Vec3 v) { return rounded(vec3_transform(v, matrix_rotation_z(angle * DEG_TO_RAD))); }

Vec3 rotate_xy_deg(float angle_x, float angle_y, Vec3 v) { return rotate_y_deg(angle_y, rotate_x_deg(angle_x, v)); }
Vec3 rotate_xz_deg(float angle_x, float angle_z, Vec3 v) { return rotate_z_deg(angle_z, rotate_x_deg(angle_x, v)); }

Vec3 reflect_vector(Vec3 v, Vec3 n) {
    const float g = 2.0f * (n.z * -v.z + n.y * -v.y + -v.x * n.x);
    return {n.x * g + v.x, n.y * g + v.y, n.z * g + v.z};
}

void direction_to_angles(Vec3 d, float& yaw, float& pitch) {
    const float h2 = d.z * d.z + d.x * d.x;
    if (h2 == 0.0f) {
        yaw = 0.0f;
        pitch = d.y < 0.0f ? 90.0f : -90.0f;
        return;
    }
    const float h = std::sqrt(h2);
    // Negated because positive pitch points down: d = (0, 1, 1) gives -45.
    pitch = -round_to_1e4(atan_degrees(d.y / h));
    if (d.z == 0.0f) {
        yaw = d.x > 0.0f ? 90.0f : -90.0f;
        return;
    }
    yaw = round_to_1e4(atan_degrees(d.x / d.z));
    // The arc tangent alone covers -90 to 90: d = (1, 0, -1) gives -45, moved to 135.
    if (d.z < 0.0f) yaw = d.x >= 0.0f ? yaw + 180.0f : yaw - 180.0f;
}

void reverse_angles(float& yaw, float& pitch) {
    const Vec3 d = rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, 1.0f});
    direction_to_angles(d * -1.0f, yaw, pitch);
}

float planar_angle_deg(Vec3 v) {
    const float a = v.x, b = v.y;
    float angle = 0.0f;
    // Worked out in the first quadrant, then mirrored by sign: (-1, -1) goes 45, 135, -135.
    if (a != 0.0f) angle = round_to_1e4(atan_degrees(std::fabs(b / a)));
    if (a < 0.0f) angle = 180.0f - angle;
    if (b < 0.0f) angle = -angle;
    return angle;
}

float wrap_degrees(float angle) {
    if (angle >= -180.0f && angle <= 180.0f) return angle;
    // The remainder is exact, as each subtraction of 360 is for angles of that size.
    float r = std::fmod(angle, 360.0f);
    // 550 leaves 190 and becomes -170.
    if (r > 180.0f) r -= 360.0f;
    if (r < -180.0f) r += 360.0f;
    return r;
}
