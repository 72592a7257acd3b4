#pragma once
// Small operations on machines shared by the player logic and the match world. The
// status, slot and respawn operations themselves are members of _PLAYERDATA.
#include "data/math/vector.h"
#include "data/status/status_records.h"

#include <cstdint>

struct _PLAYERDATA;

// The voice key a machine says as it enters play: "M_CHARASTART1" before any loss,
// "M_CHARASTART2" after five or more, else the alternate voice when asked for, else
// "M_CHARASTART3".
int32_t start_voice_key(int32_t death_count, bool alternate_voice);

// The HP gauge: hp x 255 / max_hp (integer division), 0 without a maximum.
int32_t hp_gauge_of(int32_t hp, int32_t max_hp);

// The cosine between a direction and the line from B to A, rounded to four decimals
// so every program computes the same value. distance := |A - B| always; when it is
// above 0, unit := (A - B) / distance. 0 when the distance or the direction is 0.
float direction_cosine(Vec3 a, Vec3 b, Vec3 direction, float& distance, Vec3& unit);

