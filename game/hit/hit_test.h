#pragma once
// The one pairwise test of two hit volumes, and the machine-body tests it uses.
// Results: 0 no hit, 1 hit, 2 hit on a body box named exactly "face".
#include "game/hit/hit_volume.h"

// A body against a sphere (its point A and radius), box by box: each box whose
// bounding sphere reaches the sphere, then its 12 triangles in order; the first
// triangle hit decides.
int body_sphere_hit(const _HITDATA& body, const _HITDATA& sphere, Vec3& contact);
// A body against a capsule (bounding test on the capsule's bounding sphere).
int body_capsule_hit(const _HITDATA& body, const _HITDATA& capsule, Vec3& contact);
// A body against a triangle volume (bounding test on its bounding sphere).
int body_triangle_hit(const _HITDATA& body, const _HITDATA& triangle, Vec3& contact);
// Two bodies, box pair by box pair: the second body's boxes and triangles outside,
// the first body's inside; "face" is read from the first body's box. The two may
// share one box list (or be the same record): the walks keep their own places.
int body_body_hit(const _HITDATA& first, const _HITDATA& second, Vec3& contact);

// first against second: 0 when either is missing, their bounding spheres lie
// apart, or either has a shape other than sphere, capsule, triangle or body;
// otherwise the test of the pair of shapes.
int hitdata_collide(const _HITDATA* first, const _HITDATA* second, Vec3& contact);
