#pragma once
// The effect carrier family: kind 0 plays one of the effect sub-kinds 100..124 (sparks,
// glows, streaks, smoke, rings of debris, sound carriers), kind 62 is a rising spiral
// with a ribbon and kind 63 a shrinking flash. They post no volume and read no target.
#include "game/shots/shot_kinds.h"

// Kind 0's update: the sub-kind's motion, lifetime, ring and look. Kind 0 itself and
// any number outside 100..124 is no effect and ends at once.
bool effect_carrier_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
// Kind 62: a random starting yaw; no volume.
bool rising_spiral_setup(_PLSHOT& shot, const Shot_kind_row& row);
bool rising_spiral_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
// Kind 63.
bool shrinking_flash_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);

// Children of one ring: 2 * trunc(9 * size), at most SHOT_RING_MAX_HALF * 2.
constexpr int32_t SHOT_RING_MAX_HALF = 36;
