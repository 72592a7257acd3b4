/*
 * Decides in single precision whether points, segments, capsules, spheres and triangles touch, and
 * where. The triangle tests start from segment_triangle_hit, which finds where the segment's line
 * meets the plane and turns to capsule_capsule_hit when that point lies outside an edge; the
 * sphere and capsule tests then try the edges. Each test returns at its first hit, so the order of
 * tries decides which contact is reported.
 */
#include "data/hit/shape_test.h"

#include "data/math/angles.h"

#include <cmath>

namespace {

// The radius of a triangle's edges in the edge fallbacks.
constexpr float EDGE_RADIUS = 1.0f;

float length_of(const Plane& plane) { return vec3_length({plane.a, plane.b, plane.c}); }

} // namespace

bool point_segment_hit(Vec3 p, Vec3 q, Vec3 m, float r, Vec3& contact) {
    const Vec3 d = q - p;
    const float length_sq = vec3_dot(d, d);
    if (std::sqrt(length_sq) == 0.0f) return false;
    const Vec3 pm = m - p;
    // t is how far along the segment the foot of m lies: p = (0, 0, 0), q = (0, 0, 10), m = (0, 3,
    // 4) give 40 / 100 = 0.4 and foot (0, 0, 4), a hit from r = 3 up.
    const float t = (pm.z * d.z + pm.y * d.y + pm.x * d.x) / length_sq;  // summed z, y, x
    if (t < 0.0f || t > 1.0f) return false;
    const Vec3 foot = p + d * t;
    if (vec3_length(foot - m) > r) return false;
    contact = foot;
    return true;
}

bool point_between(Vec3 x, Vec3 p, Vec3 q) {
    // For an x on the line through p and q, this means strictly between the ends; an end itself
    // fails, being a full span from the other.
    const float span = vec3_length(q - p);
    return vec3_length(x - p) < span && vec3_length(x - q) < span;
}

bool capsule_capsule_hit(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1, float r1, float r2, Vec3& contact) {
    const Vec3 u = p1 - p0;
    const Vec3 v = q1 - q0;
    const Vec3 n = vec3_cross(u, v);
    const float n_sq = vec3_dot(n, n);
    const float reach = r1 + r2;
    if (n_sq != 0.0f) {
        // Closest points of the two lines: p0 + u s and q0 + v t.
        const Vec3 w = q0 - p0;
        // Crossing with v removes t from p0 + u s = q0 + v t, leaving s; crossing with u leaves t.
        // The gap runs along n, so the dot product with n drops it.
        const float s = vec3_dot(vec3_cross(w, v), n) / n_sq;
        const float t = vec3_dot(vec3_cross(w, u), n) / n_sq;
        if (!(s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f)) return false;
        const Vec3 pc = p0 + u * s;
        const Vec3 qc = q0 + v * t;
        const Vec3 gap = qc - pc;
        const float dist = vec3_length(gap);
        if (!(dist <= reach && dist > 0.0f)) return false;
        contact = pc + gap * (r1 / dist);
        return true;
    }
    // Parallel: compare through the planes across each segment's ends.
    const float u_length = vec3_length(u);
    const float v_length = vec3_length(v);
    if (u_length * v_length == 0.0f) return false;
    const Vec3 un = {u.x / u_length, u.y / u_length, u.z / u_length};
    const Vec3 vn = {v.x / v_length, v.y / v_length, v.z / v_length};
    auto plane_at = [](Vec3 normal, Vec3 point) {
        return Plane{normal.x, normal.y, normal.z, -vec3_dot(normal, point)};
    };
    Vec3 x;
    if (!plane_intersect_line(plane_at(un, p0), q0, q1, x)) return false;
    // For parallel axes this distance is their spacing, so one check serves all four tries.
    if (vec3_length(x - p0) > reach) return false;  // the axes lie too far apart
    if (point_between(x, q0, q1)) {
        contact = x;
        return true;
    }
    if (plane_intersect_line(plane_at(un, p1), q0, q1, x) && point_between(x, q0, q1)) {
        contact = x;
        return true;
    }
    // When the second segment lies within the span of the first, neither end plane of the first
    // crosses it: with spans 0 to 10 and 3 to 6, this try hits at 3.
    if (plane_intersect_line(plane_at(vn, q0), p0, p1, x) && point_between(x, p0, p1)) {
        contact = x;
        return true;
    }
    if (plane_intersect_line(plane_at(vn, q1), p0, p1, x) && point_between(x, p0, p1)) {
        contact = x;
        return true;
    }
    return false;
}

bool segment_triangle_hit(Vec3& contact, const Vec3 (&corners)[3], Vec3 s0, Vec3 s1, float w, const Plane& plane) {
    Vec3 x;
    if (!plane_intersect_line(plane, s0, s1, x)) return false;
    contact = x;
    if (!point_between(x, s0, s1)) return false;
    const Vec3 normal{plane.a, plane.b, plane.c};
    const float normal_length = vec3_length(normal);
    if (normal_length == 0.0f) return false;
    for (int i = 0; i < 3; ++i) {
        const Vec3 a = corners[i];
        const Vec3 b = corners[(i + 1) % 3];
        const Vec3 c = vec3_cross(a - x, b - x);
        const float c_length = vec3_length(c);
        if (c_length == 0.0f) continue;
        // c points along the normal when x is on the inner side of edge a-b and against it
        // outside, so the corners must run in the order the plane was made from. Rounding turns a
        // k between -0.00005 and 0 into 0, which counts as inside.
        const float k = round_to_1e4(vec3_dot(c, normal) / (c_length * normal_length));
        if (k < 0.0f) return capsule_capsule_hit(s0, s1, a, b, w, EDGE_RADIUS, contact);  // outside this edge
    }
    return true;
}

bool sphere_triangle_hit(Vec3& contact, const Vec3 (&corners)[3], Vec3 m, float r, float& depth, const Plane& plane) {
    const Vec3 normal{plane.a, plane.b, plane.c};
    const float normal_length = length_of(plane);
    if (normal_length != 0.0f) {
        const float dist = (vec3_dot(normal, m) + plane.d) / normal_length;
        if (std::fabs(dist) > r) return false;
        depth = r - dist;
        const Vec3 unit = {normal.x / normal_length, normal.y / normal_length, normal.z / normal_length};
        if (segment_triangle_hit(contact, corners, m, m - unit * r, r, plane)) return true;
    } else {
        depth = 0.0f;  // a triangle without area has no face, only edges
    }
    for (int i = 0; i < 3; ++i)
        if (point_segment_hit(corners[i], corners[(i + 1) % 3], m, r, contact)) return true;
    return false;
}

bool capsule_triangle_hit(Vec3& contact, const Vec3 (&corners)[3], Vec3 s0, Vec3 s1, float r, const Plane& plane) {
    if (segment_triangle_hit(contact, corners, s0, s1, r, plane)) return true;
    // Needed because the face test returns before its own edge fallback when the segment does not
    // cross the plane, as when a capsule lies flat above the triangle.
    for (int i = 0; i < 3; ++i)
        if (capsule_capsule_hit(corners[i], corners[(i + 1) % 3], s0, s1, EDGE_RADIUS, r, contact)) return true;
    return false;
}

bool triangle_triangle_hit(Vec3& contact, const Vec3 (&a)[3], const Vec3 (&b)[3], const Plane& plane_a,
                           const Plane& plane_b) {
    for (int i = 1; i <= 3; ++i) {
        if (segment_triangle_hit(contact, a, b[i - 1], b[i % 3], EDGE_RADIUS, plane_a)) return true;
        if (segment_triangle_hit(contact, b, a[i - 1], a[i % 3], EDGE_RADIUS, plane_b)) return true;
    }
    return false;
}
