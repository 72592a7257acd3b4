/*
 * Fills lock-on records and appends them to a list, tidying a copy so the caller's record stays
 * unchanged.
 */
#include "game/core/target.h"

#include <cstring>

void _TARGET::init() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void _TARGET::set(Vec3 position, Vec3 vel, float head, float range, int32_t armour_gauge, int32_t trailing_gauge,
                  uint8_t radio_value, uint8_t guard, uint8_t grounded_value) {
    // Fields not written here, such as id, name and seen_frames, keep their old values.
    eye = position;
    velocity = vel;
    hit_head = head;
    hit_range = range;
    armour = armour_gauge;
    armour_trail = trailing_gauge;
    radio = radio_value;
    guard_state = guard;
    grounded = grounded_value;
    present = 1;
}

bool target_list_add(Target_list& list, const _TARGET& fields) {
    _TARGET record = fields;
    record.name[sizeof record.name - 1] = '\0';
    // fields() lists the padding too, so stray bytes here would change a state hash.
    record.padding0[0] = record.padding0[1] = 0;
    record.seen_frames = 0;
    record.in_cone = 0;
    record.padding1 = 0;
    return list.push(record);
}

void target_list_clear(Target_list& list) { list.clear(); }
