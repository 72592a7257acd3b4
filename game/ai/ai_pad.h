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
