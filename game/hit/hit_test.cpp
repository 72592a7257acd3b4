/*
 * Decides whether two hit volumes touch and passes the contact point back through a reference.
 * hitdata_collide drops pairs whose bounding spheres lie apart, then picks a test by the two
 * shapes. Pairs of simple shapes go straight to the geometry tests; a body is walked box by box
 * with for_each_box, each box first checked by its sphere and then triangle by triangle in
 * box_triangles_hit. The first nonzero result ends all the nested walks and is returned unchanged,
 * so list order decides which box and contact are reported.
 */
#include "game/hit/hit_test.h"

#include "data/hit/shape_test.h"

namespace {

bool is_face(const _HITBOX& box) { return box.name == "face"; }

// Calls visit(box) for each box of a body in list order until it returns nonzero;
// at most count boxes, so a damaged list cannot walk forever. The walk keeps its
// own place (the list's cursor is not used), so walks over one list may nest.
template <class Visit>
int for_each_box(const _HITDATA& body, Visit&& visit) {
    // A body without a list has nothing to hit. The count is copied, and the walk ends at
    // whichever comes first, the last link or that count.
    if (!body.shapes) return 0;
    int32_t left = body.shapes->count;
    for (const _HITBOX* box = body.shapes->head; box && left > 0; box = box->next, --left)
        if (const int result = visit(*box)) return result;
    return 0;
}

// The first of a box's triangles that test(triangle, plane) hits gives 2 for a
// "face" box, else 1.
template <class Test>
int box_triangles_hit(const _HITBOX& box, Test&& test) {
    for (int i = 0; i < HITBOX_TRIANGLES; ++i) {
        Vec3 corners[3];
        Plane plane;
        // When hitbox_triangle returns false the triangle is skipped, and the && keeps test from
        // reading corners and plane in that case.
        if (hitbox_triangle(box, i, corners, plane) && test(corners, plane)) return is_face(box) ? 2 : 1;
    }
    return 0;
}

// Touching counts as meeting: radii 2 and 3 meet at a distance of exactly 5.
bool spheres_meet(Vec3 a, float ra, Vec3 b, float rb) { return vec3_length(a - b) <= ra + rb; }

void triangle_of(const _HITDATA& h, Vec3 (&corners)[3], Plane& plane) {
    corners[0] = h.v0;
    corners[1] = h.v1;
    corners[2] = h.v2;
    plane = plane_from_points(h.v0, h.v1, h.v2);
}

Vec3 midpoint(Vec3 a, Vec3 b) { return (a + b) * 0.5f; }

} // namespace

int body_sphere_hit(const _HITDATA& body, const _HITDATA& sphere, Vec3& contact) {
    return for_each_box(body, [&](const _HITBOX& box) {
        // Uses the sphere's own point and radius, not its bounding sphere, so those two must be
        // set for any sphere volume passed here.
        if (!spheres_meet(box.centre, box.radius, sphere.point_a, sphere.radius)) return 0;
        return box_triangles_hit(box, [&](const Vec3 (&corners)[3], const Plane& plane) {
            // The triangle test reports a depth, which nothing here needs.
            float depth;
            return sphere_triangle_hit(contact, corners, sphere.point_a, sphere.radius, depth, plane);
        });
    });
}

int body_capsule_hit(const _HITDATA& body, const _HITDATA& capsule, Vec3& contact) {
    return for_each_box(body, [&](const _HITBOX& box) {
        if (!spheres_meet(box.centre, box.radius, capsule.bound_centre, capsule.bound_radius)) return 0;
        return box_triangles_hit(box, [&](const Vec3 (&corners)[3], const Plane& plane) {
            return capsule_triangle_hit(contact, corners, capsule.point_a, capsule.point_b, capsule.radius, plane);
        });
    });
}

int body_triangle_hit(const _HITDATA& body, const _HITDATA& triangle, Vec3& contact) {
    Vec3 other[3];
    Plane other_plane;
    // Worked out once before the walk, since the same triangle is tested against every box
    // reached.
    triangle_of(triangle, other, other_plane);
    return for_each_box(body, [&](const _HITBOX& box) {
        if (!spheres_meet(box.centre, box.radius, triangle.bound_centre, triangle.bound_radius)) return 0;
        return box_triangles_hit(box, [&](const Vec3 (&corners)[3], const Plane& plane) {
            return triangle_triangle_hit(contact, corners, other, plane, other_plane);
        });
    });
}

int body_body_hit(const _HITDATA& first, const _HITDATA& second, Vec3& contact) {
    return for_each_box(second, [&](const _HITBOX& outer) {
        for (int i = 0; i < HITBOX_TRIANGLES; ++i) {
            Vec3 outer_corners[3];
            Plane outer_plane;
            if (!hitbox_triangle(outer, i, outer_corners, outer_plane)) continue;
            // The first body's whole list is walked again for each triangle of the second, so cost
            // grows fast: two bodies of 10 boxes take up to 10 * 12 * 10 = 1200 sphere checks and
            // 14400 triangle pairs. Swapping the two loops would change which contact is found
            // first.
            const int result = for_each_box(first, [&](const _HITBOX& inner) {
                if (!spheres_meet(outer.centre, outer.radius, inner.centre, inner.radius)) return 0;
                return box_triangles_hit(inner, [&](const Vec3 (&corners)[3], const Plane& plane) {
                    return triangle_triangle_hit(contact, outer_corners, corners, outer_plane, plane);
                });
            });
            if (result) return result;
        }
        return 0;
    });
}

int hitdata_collide(const _HITDATA* first, const _HITDATA* second, Vec3& contact) {
    if (!first || !second) return 0;
    const _HITDATA& f = *first;
    const _HITDATA& s = *second;
    if (!spheres_meet(f.bound_centre, f.bound_radius, s.bound_centre, s.bound_radius)) return 0;
    auto known = [](uint8_t shape) {
        return shape == HIT_SPHERE || shape == HIT_CAPSULE || shape == HIT_TRIANGLE || shape == HIT_BODY;
    };
    // Must come before the switch, whose outer default treats whatever is left as a body.
    if (!known(f.shape) || !known(s.shape)) return 0;
    // Adding both radii lets one volume shrink to a point or bare segment: a sphere of radius 2
    // and a capsule of radius 3 hit when the sphere's centre is within 5 of the capsule's segment.
    const float reach = s.radius + f.radius;
    Vec3 tri_f[3], tri_s[3];
    Plane plane_f, plane_s;
    float depth;
    switch (f.shape) {
    case HIT_SPHERE:
        switch (s.shape) {
        case HIT_SPHERE: {
            // The bounding spheres overlap: the contact divides the gap between the
            // centres by the radii (the second's centre itself when both are 0).
            const float sum = f.bound_radius + s.bound_radius;
            // With radii 1 (first) and 3 (second) and centres 4 apart, the contact lies 4 * 3 / 4
            // = 3 from the second centre and 1 from the first. The test for 0 avoids a division by
            // zero.
            contact = sum == 0.0f ? s.bound_centre
                                  : s.bound_centre + (f.bound_centre - s.bound_centre) * (s.bound_radius / sum);
            return 1;
        }
        case HIT_CAPSULE:
            return point_segment_hit(s.point_a, s.point_b, f.point_a, reach, contact) ? 1 : 0;
        case HIT_TRIANGLE:
            triangle_of(s, tri_s, plane_s);
            return sphere_triangle_hit(contact, tri_s, f.point_a, reach, depth, plane_s) ? 1 : 0;
        default:
            // The body tests take the body first, so the arguments swap here. The result is passed
            // on as it is, to keep the 2 for a face box.
            return body_sphere_hit(s, f, contact);
        }
    case HIT_CAPSULE:
        switch (s.shape) {
        case HIT_SPHERE:
            return point_segment_hit(f.point_a, f.point_b, s.point_a, reach, contact) ? 1 : 0;
        case HIT_CAPSULE:
            return capsule_capsule_hit(s.point_a, s.point_b, f.point_a, f.point_b, s.radius, f.radius, contact) ? 1 : 0;
        case HIT_TRIANGLE:
            triangle_of(s, tri_s, plane_s);
            // Only the capsule's radius counts here; the triangle's own is not added, unlike in
            // the sphere case, which uses reach.
            return capsule_triangle_hit(contact, tri_s, f.point_a, f.point_b, f.radius, plane_s) ? 1 : 0;
        default:
            return body_capsule_hit(s, f, contact);
        }
    case HIT_TRIANGLE:
        triangle_of(f, tri_f, plane_f);
        switch (s.shape) {
        case HIT_SPHERE:
            return sphere_triangle_hit(contact, tri_f, s.point_a, reach, depth, plane_f) ? 1 : 0;
        case HIT_CAPSULE:
            return capsule_triangle_hit(contact, tri_f, s.point_a, s.point_b, s.radius, plane_f) ? 1 : 0;
        case HIT_TRIANGLE:
            triangle_of(s, tri_s, plane_s);
            return triangle_triangle_hit(contact, tri_s, tri_f, plane_s, plane_f) ? 1 : 0;
        default:
            return body_triangle_hit(s, f, contact);
        }
    default:  // a body
        switch (s.shape) {
        case HIT_SPHERE:
            return body_sphere_hit(f, s, contact);
        case HIT_CAPSULE:
            return body_capsule_hit(f, s, contact);
        case HIT_TRIANGLE:
            return body_triangle_hit(f, s, contact);
        default:
            break;
        }
        // Both must be class 1; if only one is, the pair goes on to the box test below.
        if (f.hit_class == 1 && s.hit_class == 1) {
            // Two push bodies meet as capsules along their body segments.
            if (capsule_capsule_hit(s.v0, s.v1, f.v0, f.v1, s.radius, f.radius, contact)) return 1;
            if (point_segment_hit(s.v0, s.v1, midpoint(f.v0, f.v1), reach, contact)) return 1;
            if (point_segment_hit(f.v0, f.v1, midpoint(s.v0, s.v1), reach, contact)) return 1;
            // Returns without trying the boxes, so two class 1 bodies can give 0 or 1 but never
            // the face result 2.
            return 0;
        }
        // The order of the arguments matters: a face hit is reported for a box of f, not of s.
        return body_body_hit(f, s, contact);
    }
}
