#pragma once
// The geometric tests of which every hit of a match is made: a point against a
// widened segment, two capsules, a segment, sphere, capsule or triangle against a
// triangle. Each returns true on a hit and leaves the contact point in its output
// (after a miss the output may hold an intermediate point).
//
// Capsules have no end caps: a capsule is its segment widened by its radius, and a
// point beyond either end does not touch it. All arithmetic is single precision in
// a fixed order, so every program gets the same answers.
#include "data/math/matrix.h"
#include "data/math/vector.h"

#include <cmath>

// Point m against the segment p-q widened by r: the foot of m on the segment
// (strictly inside its span, 0 <= t <= 1) within r of m. contact = the foot.
bool point_segment_hit(Vec3 p, Vec3 q, Vec3 m, float r, Vec3& contact);

// x lies strictly closer to both p and q than p and q lie to each other.
bool point_between(Vec3 x, Vec3 p, Vec3 q);

// Segment p0-p1 widened by r1 against q0-q1 widened by r2. Crossing axes (distance
// 0) do not hit. contact: on the first capsule's surface towards the second; for
// parallel segments, the point where one's end plane meets the other's axis.
bool capsule_capsule_hit(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1, float r1, float r2, Vec3& contact);

// Segment s0-s1 through a triangle (corners and their plane). A crossing point on
// an edge counts as inside. When the crossing point lies outside one edge, that
// edge (radius 1) is tested against the segment widened by w instead.
bool segment_triangle_hit(Vec3& contact, const Vec3 (&corners)[3], Vec3 s0, Vec3 s1, float w, const Plane& plane);

// True when segment_triangle_hit with this plane cannot hit segment s0-s1, whatever
// the width: both ends lie on the same side of the plane, farther from it than margin.
// That test hits only where the segment's line meets the plane strictly between the
// ends, and the line meets the plane beyond the nearer end by at least that end's
// distance from the plane. margin must exceed the rounding of the crossing point it
// finds: plane_rounding of the largest coordinate of the ends and the corners does.
// Compared squared, without a root; values that are not finite reject nothing.
inline bool segment_clear_of_plane(const Plane& plane, Vec3 s0, Vec3 s1, float margin) {
    const Vec3 normal{plane.a, plane.b, plane.c};
    // The same plane values the crossing is found from (plane_intersect_line).
    const float f0 = plane.d + vec3_dot(normal, s0);
    const float f1 = plane.d + vec3_dot(normal, s1);
    const bool same_side = (f0 > 0.0f && f1 > 0.0f) || (f0 < 0.0f && f1 < 0.0f);
    if (!same_side) return false;
    const float nearer = f0 > 0.0f ? (f0 < f1 ? f0 : f1) : (f0 > f1 ? -f0 : -f1);
    return nearer * nearer > margin * margin * vec3_dot(normal, normal);
}

// An allowance for the rounding of the crossing point of a segment and a plane with
// coordinates up to magnitude: one unit and a 1e-5 share, far beyond the few float
// steps it rounds by.
inline float plane_rounding(float magnitude) { return 1.0f + 1e-5f * magnitude; }

// Largest magnitude of the coordinates of the points (a coordinate that is not a
// number may be passed over: it makes every plane value above not a number anyway).
inline float largest_magnitude(const Vec3* points, int count) {
    float m = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float x = std::fabs(points[i].x), y = std::fabs(points[i].y), z = std::fabs(points[i].z);
        m = m < x ? x : m;
        m = m < y ? y : m;
        m = m < z ? z : m;
    }
    return m;
}

// Sphere (centre m, radius r) against a triangle: through its face, else against
// its edges. depth receives r minus the centre's signed distance from the plane
// (0 for a triangle without area, which is tested by its edges only).
bool sphere_triangle_hit(Vec3& contact, const Vec3 (&corners)[3], Vec3 m, float r, float& depth, const Plane& plane);

// Capsule (segment s0-s1, radius r) against a triangle: the segment through the
// face, else each edge (radius 1) against the capsule.
bool capsule_triangle_hit(Vec3& contact, const Vec3 (&corners)[3], Vec3 s0, Vec3 s1, float r, const Plane& plane);

// Each edge of b through a, then each edge of a through b, in turn (edge radius 1).
bool triangle_triangle_hit(Vec3& contact, const Vec3 (&a)[3], const Vec3 (&b)[3], const Plane& plane_a,
                           const Plane& plane_b);
