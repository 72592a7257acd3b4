/*
 * Builds the default camera and attack records and does a weapon's energy arithmetic. The shot
 * count is derived from the energy, so refill, refill_half and consume settle the energy first and
 * recompute the count last.
 */
#include "data/status/status_records.h"

#include <cstdint>

_CAMERASET default_camera_set() {
    _CAMERASET set{};
    set.camera_view[1] = 50.0f;
    set.camera_view[2] = 150.0f;
    set.camera_pos[1] = 100.0f;
    set.camera_pos[2] = -75.0f;
    return set;
}

_ATTACKDATA default_attack_data() {
    _ATTACKDATA a{};
    a.shot_size = 1.0f;
    a.shot_weight = 1.0f;
    a.shot_speed = 1.0f;
    return a;
}

int32_t _WEAPONDATA::shots_of_energy() const {
    if (use_energy == 0) return 1;
    return static_cast<int32_t>(static_cast<uint32_t>(energy) / static_cast<uint32_t>(use_energy));
}

void _WEAPONDATA::refill() {
    reload_wait = 0;
    energy = max_energy;
    shots = shots_of_energy();
}

void _WEAPONDATA::refill_half() {
    // Added in 64 bits so that two large values cannot overflow; energy 4 of 5 gives 4 + 2 = 6,
    // cut to 5.
    const int64_t sum = int64_t{energy} + max_energy / 2;
    energy = static_cast<int32_t>(sum < max_energy ? sum : max_energy);
    reload_wait = 0;
    shots = shots_of_energy();
}

int32_t _WEAPONDATA::usable() const {
    if (flg == 0) return 1;
    return shots < min_nam ? 0 : shots;
}

int32_t _WEAPONDATA::consume() {
    const int64_t left = int64_t{energy} - use_energy;
    // The upper bound matters when use_energy is negative, since the energy then grows.
    energy = static_cast<int32_t>(left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : left);
    reload_wait = WEAPON_RELOAD_WAIT;
    shots = shots_of_energy();
    return shots;
}
