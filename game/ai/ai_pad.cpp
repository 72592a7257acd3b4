/*
 * Stateless helpers for a computer player's frame: find a target, then turn view floats and stick
 * signs into input record values.
 */
#include "game/ai/ai_pad.h"

#include <cmath>

const _TARGET* ai_find_target(const Target_list& targets, int32_t id) {
    // If ids repeat, the entry closest to the list's first wins.
    for (const Record_node<_TARGET>* n = targets.first; n; n = n->newer)
        if (n->record.id == id) return &n->record;
    return nullptr;
}

int32_t ai_trunc(float v) {
    if (std::isnan(v)) return 0;
    // INT32_MAX has no exact float, so 2^31 is the bound; casting it would be undefined.
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint8_t ai_direction_bits(int32_t horizontal, int32_t vertical) {
    uint8_t direction = 0;
    if (horizontal < 0) direction |= INPUT_DIR_LEFT;
    else if (horizontal > 0) direction |= INPUT_DIR_RIGHT;
    if (vertical < 0) direction |= INPUT_DIR_DOWN;
    else if (vertical > 0) direction |= INPUT_DIR_UP;
    return direction;
}

Ai_slot_identity ai_slot_identity(int32_t slot_index, int32_t machine, bool has_computer) {
    return {slot_index + 1, has_computer ? machine : -1, slot_index};
}
