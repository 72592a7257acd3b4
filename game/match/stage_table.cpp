/*
 * Turns a stage's slot records into the line-up of a battle: the player first, then one opponent
 * per slot in use, with a CPU preset under the same index. A code in a record is a plain value, a
 * reference to the player or the previous entry, or a call for a random draw. Since a code may
 * refer to the previous entry, build_stage_table settles each entry fully before starting the
 * next.
 */
#include "game/match/stage_table.h"

#include "game/core/random_source.h"
#include "game/records/game_type.h"

#include <algorithm>

namespace {

// The CPU level byte of an entry (the slot's byte at +64): 0 means 10.
uint8_t level_byte(uint8_t b) { return b == 0 ? 10 : b; }

// A stage opponent's type or colour code: below count it is the value itself; 20 and
// 25 take the player's and the previous entry's; 21 and 26 the one after the player's
// and after the previous entry's; any other code is drawn below count.
int32_t stage_choice(int32_t code, int32_t count, int32_t player, int32_t previous, int32_t (*after)(int32_t)) {
    // Tested first, so a count must stay at 20 or below for the reference codes to work. With
    // count 3, code 1 stays 1 and code 7 draws 0 to 2.
    if (code < count) return code;
    switch (code) {
    case 20: return player;
    case 25: return previous;
    case 21: return after(player);
    case 26: return after(previous);
    default: return random_below(count);
    }
}

} // namespace

int32_t remap_type_id(int32_t n) {
    switch (n) {
    case 6: return 5;
    case 7: return 6;
    case 8: return 7;
    default: return n;
    }
}

int32_t random_machine(int32_t k) {
    const int32_t r = random_below(k);
    // With k = 6 the draw gives 0 to 4 or 8; with k = 5 it never gives 8.
    return r == 5 ? 8 : remap_type_id(r);
}

int32_t stage_player_state(int32_t difficulty) {
    static constexpr int32_t BY_DIFFICULTY[5] = {0x301, 0x101, 0x201, 1, 1};
    return BY_DIFFICULTY[difficulty >= 0 && difficulty < 5 ? difficulty : 4];
}

void build_stage_table(const _STAGEDATA& stage, const _LOBBYENTRY& player, int32_t stage_number, Stage_table& out) {
    for (auto& e : out.entries) e.init();
    out.count = 0;
    out.entries[out.count++] = player;
    const bool past_first_loop = stage_number > 8;
    const int32_t teams = stage.game_team;
    // The player holds one entry, so at most RULE_SLOTS - 1 opponents fit.
    for (int r = 0; r < RULE_SLOTS && out.count < RULE_SLOTS; ++r) {
        const _PLAYERSLOT& rec = stage.slots[r];
        if ((rec.state & 1) == 0) continue;
        // For the first opponent this is the player, so codes 20 and 25 agree.
        const _PLAYERSLOT& prev = out.entries[out.count - 1].slot;
        _LOBBYENTRY& e = out.entries[out.count];
        e.set(rec);
        e.extra = SLOT_VALUE_IN_PLAY;
        e.slot.state = rec.state;

        int32_t machine = rec.character;
        if (machine < 9) {
        } else if (machine == 20) {
            machine = player.slot.character;
        } else if (machine == 25) {
            machine = prev.character;
        } else if (machine == 30) {
            machine = random_machine(5);
        } else {
            machine = random_machine(6);
        }
        e.slot.character = machine;

        int32_t type = stage_choice(rec.type, 3, player.slot.type, prev.type, [](int32_t t) { return t == 0 ? 1 : 0; });
        // Type 2 folds into 0, so a draw gives 0 for two of its three results.
        if (type == 2) type = 0;
        e.slot.type = type;
        e.slot.colour =
            stage_choice(rec.colour, 4, player.slot.colour, prev.colour, [](int32_t c) { return (c + 1) & 3; });

        if (rec.team >= teams) e.slot.team = static_cast<uint8_t>(random_below(teams));
        uint8_t level = level_byte(rec.armour_tenths);
        // At stage 12 a level of 20 becomes 20 + 12 / 5 = 22; a byte of 0 stays at 10.
        if (rec.armour_tenths != 0 && e.slot.team != 0 && past_first_loop)
            level = static_cast<uint8_t>(std::min<int32_t>(255, level + stage_number / 5));
        e.slot.armour_tenths = level;
        e.boost_handicap = e.weapon_handicap = e.armour_handicap = PERCENT_UNCHANGED;

        Cpu_ai_preset& preset = out.presets[out.count];
        _CPUAI::preset_defaults(preset);
        if (rec.slot >= 1)
            _CPUAI::set_preset(preset, machine, type, (e.slot.team == 0 || !past_first_loop) ? 0 : 3);
        // Raised last, as prev, e and preset are all found through the count.
        ++out.count;
    }
}
