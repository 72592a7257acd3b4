// A machine's boost reserve: spent by dashes, floats and recoveries, regenerated after
// a short pause. (The weapon energy record's operations are those of _WEAPONDATA.)
#include "game/player/damage.h"
#include "game/player/player_data.h"

namespace {

constexpr int32_t BOOST_PAUSE = 20;          // frames after a spend before regeneration
constexpr int32_t BOOST_REGEN_DIVISOR = 30;  // boost_max / 30 per frame

} // namespace

void _PLAYERDATA::regen_boost() {
    if (match.boost_pause != 0) {
        --match.boost_pause;
        return;
    }
    // The sum may pass the maximum for one frame; the next frame sets it back.
    if (match.boost_energy < match.boost_max)
        match.boost_energy += match.boost_max / BOOST_REGEN_DIVISOR;
    else
        match.boost_energy = match.boost_max;
}

bool _PLAYERDATA::use_boost(int32_t cost) {
    if ((match.status_bits & ITEM_STATUS_MASK) == ITEM_FREE_BOOST || (match.player_flags & PLAYER_FLAG_FREE_BOOST))
        return true;
    const int64_t left = int64_t{match.boost_energy} - cost;
    if (left < 0) {
        match.boost_energy = 0;
        return false;
    }
    match.boost_energy = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    match.boost_pause = BOOST_PAUSE;
    return true;
}
