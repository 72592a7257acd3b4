#pragma once
// A machine body's hit boxes: small convex boxes of 12 triangles over 8 corners,
// kept in a singly linked list that the body's hit volume owns.
#include "data/math/vector.h"

#include <cstdint>
#include <string>

struct _HITBOX {
    uint8_t kind = 0;
    std::string name;                  // bone the box follows; "face" marks a head hit
    int32_t triangles[12][3] = {};     // corner indices 0 to 7
    Vec3 corners[8];
    float radius = 0.0f;               // bounding radius
    Vec3 centre;                       // bounding centre
    _HITBOX* next = nullptr;
};

struct _HITBOXLIST {
    int32_t count = 0;
    _HITBOX* head = nullptr;
    _HITBOX* tail = nullptr;
    _HITBOX* cursor = nullptr;         // box last visited by an iteration
};

// Free every box; count, head, tail and cursor back to zero.
void hitbox_list_clear(_HITBOXLIST& list);
// Append a copy of box (its link ignored) at the tail. False when memory runs out
// (the list is then unchanged).
bool hitbox_list_append(_HITBOXLIST& list, const _HITBOX& box);
