#pragma once
// A machine body's hit boxes: small convex boxes of 12 triangles over 8 corners,
// kept in a singly linked list that the body's hit volume owns. A character's boxes
// are loaded once from its hit model; the player code re-poses them every frame
// from the bones they are named after.
#include "data/math/matrix.h"
#include "data/math/vector.h"

#include <cstdint>

class mqo;
#include <string>
#include <string_view>

constexpr int HITBOX_CORNERS = 8;
constexpr int HITBOX_TRIANGLES = 12;

struct _HITBOX {
    uint8_t kind = 0;
    std::string name;                                   // bone the box follows; "face" marks a head hit
    int32_t triangles[HITBOX_TRIANGLES][3] = {};        // corner indices 0 to 7
    Vec3 corners[HITBOX_CORNERS];
    float radius = 0.0f;                                // bounding radius
    Vec3 centre;                                        // bounding centre
    _HITBOX* next = nullptr;
};

struct _HITBOXLIST {
    int32_t count = 0;
    _HITBOX* head = nullptr;
    _HITBOX* tail = nullptr;
    _HITBOX* cursor = nullptr;                          // box last visited by an iteration
};

// Free every box; count, head, tail and cursor back to zero.
void hitbox_list_clear(_HITBOXLIST& list);
// Append a copy of box (its link ignored) at the tail. False when memory runs out
// (the list is then unchanged).
bool hitbox_list_append(_HITBOXLIST& list, const _HITBOX& box);
// Member-wise copy of a box, its link included.
void hitbox_copy_construct(_HITBOX& destination, const _HITBOX& source);

// Reads a hit model (a text model file) through the archive registry and appends
// one box per model object, in the order the objects stand in the file: corner k
// is vertex k with z negated, triangle j the first three vertex indices of face j
// (unfilled triangles stay (0, 0, 0), and so does the triangle of a face the reader
// refused and left without corners); radius and centre are left to the per-frame
// pose. An object with more than 8 vertices or 12 faces, or a face of one or two
// corners, is refused with one line and adds no box.
// A file that cannot be read leaves the list unchanged, prints one line and still
// returns true: a character without a hit model is loaded without boxes, not refused.
bool load_hitboxes(std::string_view archive, std::string_view file, _HITBOXLIST& list);
// The boxes of an already read hit model (label names it in messages).
void append_hitboxes(const mqo& model, std::string_view label, _HITBOXLIST& list);

// The corners of a box's triangle i and their plane. False (outputs untouched)
// when i is not 0 to 11 or the triangle names a corner outside 0 to 7.
bool hitbox_triangle(const _HITBOX& box, int i, Vec3 (&corners)[3], Plane& plane);
