#pragma once
// The bits and values the damage intake, the weapons and the attacks read: player flag
// bits, item status values and the voices a repair queues. The operations themselves
// (take_damage, react_to_hit, check_death, boost, ...) are members of _PLAYERDATA.
#include <cstdint>

// Bits of player_flags.
enum : int32_t {
    PLAYER_FLAG_FREE_BOOST = 0x2,       // boost costs nothing
    PLAYER_FLAG_LEAVES_DROP = 0x4,      // a wreck leaves a repair pick-up behind
    PLAYER_FLAG_FREE_WEAPONS = 0x8,     // attacks spend no weapon energy
    PLAYER_FLAG_FRIENDLY_FIRE = 0x80,   // hits from team mates count
    PLAYER_FLAG_ARMOUR_LIGHT = 0x100,   // damage x 0.75
    PLAYER_FLAG_ARMOUR_MILD = 0x200,    // damage x 0.9
    PLAYER_FLAG_WRECK_STAYS = 0x400,    // a wreck never leaves play
};

// Item status: status_bits & ITEM_STATUS_MASK is one item's effect; STATUS_SLOWED is
// held while slowing hits keep arriving.
enum : int32_t {
    ITEM_STATUS_MASK = 0x70,
    ITEM_INVULNERABLE = 0x10,
    ITEM_FREE_BOOST = 0x20,
    ITEM_POWER = 0x30,                  // shot damage x 1.5
    ITEM_SPEED = 0x40,
    ITEM_ALL = 0x50,                    // free weapons, full energy
    STATUS_SLOWED = 0x80,
};

// Item code of a pick-up that repairs fully and refills every weapon.
constexpr int32_t ITEM_FULL_REPAIR = 0;

// Voices queued by repairs and items.
enum : int32_t {
    VOICE_KEY_CHARAVOICE7 = 0x100B,
    VOICE_KEY_CHARAVOICE8 = 0x100C,
};

// True for the item codes pick-ups carry: 0 (full repair) and the five item states.
bool item_code_known(int32_t code);
