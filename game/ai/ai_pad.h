#pragma once
// What both computer players share when they read the match target list and write
// their machine's input record.
#include "game/core/target.h"
#include "game/records/input_record.h"

#include <cstdint>

// The target-list entry with that id, or null.
const _TARGET* ai_find_target(const Target_list& targets, int32_t id);

// trunc(v) as an int32 (view values, distances): NaN gives 0, values beyond the 32-bit
// range stop at its ends.
int32_t ai_trunc(float v);

// Direction bits of a stick: horizontal below 0 left, above 0 right; vertical below 0
// back, above 0 forward.
uint8_t ai_direction_bits(int32_t horizontal, int32_t vertical);

// Who the computer player of a start table's slot is. The match gives its machines
// the ids 1, 2, ... in entry order, so the AI of slot i has own id i + 1 (with id i it
// would drive the entry before, the player's machine for the first rival); it is
// enabled with the slot's machine number, or -1 for a slot without a computer player,
// whose AI then stands idle. Both offline battles make their AIs from it.
struct Ai_slot_identity {
    int32_t own_id;
    int32_t enabled;
    int32_t slot;
};
Ai_slot_identity ai_slot_identity(int32_t slot_index, int32_t machine, bool has_computer);
