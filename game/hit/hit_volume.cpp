/*
 * Puts hit volume records into a known state and chains them into lists. construct blanks a record
 * and frees its boxes, init makes it a body with an empty box list, and setup fills in the other
 * shapes and derives their bounding sphere. All three reset the received-hit fields and the next
 * link, so they must run before a record is appended, not after.
 */
#include "game/hit/hit_volume.h"

#include <algorithm>
#include <new>

void _HITDATA::construct() {
    free_shapes();
    shape = contact = 0;
    owner_id = team = group = 0;
    flag_word = 0;
    point_a = point_b = edge = v0 = v1 = v2 = reserved = bound_centre = {};
    radius = bound_radius = 0.0f;
    next = nullptr;
    clear_hit();
}

bool _HITDATA::init(uint8_t class_byte, int32_t owner, int32_t team_value, int32_t group_value, Vec3 a, Vec3 b,
                    float bounding_radius, float scale_value, const Vec3 (&segment)[2], float radius_value) {
    const uint8_t contact_kept = contact;  // the body form leaves the contact code alone
    // Also zeroes contact, through clear_received, which is why the value is saved and put back.
    clear_hit();
    contact = contact_kept;
    shape = HIT_BODY;
    hit_class = class_byte;
    owner_id = owner;
    team = team_value;
    group = group_value;
    point_a = a;
    point_b = b;
    edge = b;
    scale = scale_value;
    radius = radius_value;
    v0 = segment[0];
    v1 = segment[1];
    bound_centre = a;
    bound_radius = bounding_radius;
    next = nullptr;
    // The list object is kept from frame to frame (emptied), so a body rebuilt every
    // frame allocates it once.
    if (shapes)
        hitbox_list_clear(*shapes);
    else
        shapes.reset(new (std::nothrow) _HITBOXLIST{});
    // False only when the list could not be allocated; the other fields are set even then.
    return shapes != nullptr;
}

void _HITDATA::clear_hit() {
    hit_class = damage = blow = 0;
    clear_received();
    scale = 1.0f;
}

void _HITDATA::clear_received() {
    hit_by = 0;
    contact = 0;
    received_damage = received_blow = 0;
    hit_point = source_position = hit_direction = push_origin = {};
    push_radius = force = 0.0f;
    attacker_team = attacker_id = 0;
}

void _HITDATA::setup(uint8_t shape_value, int32_t class_value, int32_t damage_value, int32_t blow_value, int32_t owner,
                     int32_t team_value, int32_t group_value, Vec3 a, Vec3 b, float radius_value, float scale_value) {
    hit_class = class_value;
    damage = damage_value;
    blow = blow_value;
    owner_id = owner;
    team = team_value;
    group = group_value;
    point_a = a;
    point_b = b;
    radius = radius_value;
    scale = scale_value;
    shape = shape_value;
    clear_received();
    // A triangle's corners do not come in as arguments: v0, v1 and v2 must be set before this
    // call.
    if (shape == HIT_TRIANGLE) {
        bound_centre = (v0 + v1 + v2) * 0.33333334f;
        bound_radius = std::max({vec3_length(v0 - bound_centre), vec3_length(v1 - bound_centre),
                                 vec3_length(v2 - bound_centre)});
        edge = b;
    } else {
        bound_centre = (a + b) * 0.5f;
        edge = a - b;
        // With a and b 6 apart and radius 1 this gives 3 + 1 = 4; with a equal to b it is just the
        // radius.
        bound_radius = vec3_length(a - b) * 0.5f + radius;
    }
    next = nullptr;
}

// The list links the caller's records without copying them, so they must outlive it. A record must
// not already be in a list, as its next link is overwritten.
void _HITLIST::append(_HITDATA* record) {
    if (!record) return;
    record->next = nullptr;
    if (last) last->next = record;
    else first = record;
    last = record;
    ++count;
}
