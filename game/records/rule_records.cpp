/*
 * Fills, scales and copies the fixed-layout records that set up a match, and totals the saved
 * battle counters. An empty slot is zeroed memory plus the one field whose neutral value is not 0.
 * For rules, set_defaults builds on init, and from_received builds on set_defaults before laying
 * the received fields over it. Stage and rule are exchanged as raw bytes, which depends on the two
 * sharing one layout.
 */
#include "game/records/rule_records.h"

#include "platform/os/cp932.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// A received name may fill its field without a terminator: cut it to 31 bytes.
void terminate_name(char (&name)[32]) {
    qv::cp932_copy_field(name, sizeof name, std::string_view(name, sizeof name));
}

// An empty slot: every field 0 but the armour tenths.
void clear_slot(_PLAYERSLOT& slot) {
    // Zeroing the whole struct also settles its padding, which travels with the record.
    std::memset(&slot, 0, sizeof slot);
    slot.armour_tenths = ARMOUR_TENTHS_UNCHANGED;
}

} // namespace

void _PLAYERSLOT::set(int32_t slot_value, int32_t player_id, std::string_view player_name, uint8_t team_byte,
                      int32_t carried_score, int32_t select_state, int32_t machine, int32_t variant,
                      int32_t colour_number, uint8_t tenths) {
    slot = slot_value;
    id = player_id;
    qv::cp932_copy_field(name, sizeof name, player_name);
    team = team_byte;
    score = carried_score;
    state = select_state;
    character = machine;
    type = variant;
    colour = colour_number;
    armour_tenths = tenths;
}

// The four moved values only trade places among themselves, so no two menu entries name the same
// machine.
int32_t machine_of_menu_index(int32_t index) {
    switch (index) {
    case 5: return 8;
    case 6: return 5;
    case 7: return 6;
    case 8: return 7;
    default: return index;
    }
}

int32_t armour_scaled_max_hp(int32_t max_hp, uint8_t tenths) {
    // Held in 64 bits because a product with up to 255 tenths can pass INT32_MAX. 1250 at 7 tenths
    // gives 875; 1 at 5 tenths gives 0 and is raised to 1.
    int64_t v = max_hp;
    if (tenths != 0) v = v * tenths / 10;
    if (v < 1) return 1;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

void _PLAYERSLOT_EX::init() {
    std::memset(this, 0, sizeof *this);
    clear_slot(slot);
}

void _LOBBYENTRY::set(_PLAYERSLOT source) {
    slot = source;
    terminate_name(slot.name);
    boost_handicap = weapon_handicap = armour_handicap = PERCENT_UNCHANGED;
}

void _LOBBYENTRY::init() {
    clear_slot(slot);
    extra = 0;
    // 100 is "unchanged": an entry that is never set must not cut a machine's
    // armour, weapons and boost to a tenth.
    boost_handicap = weapon_handicap = armour_handicap = PERCENT_UNCHANGED;
}

void _PLAYERTABLE::init() {
    count = 0;
    cpu_count = 0;
    for (_LOBBYENTRY& e : entries) e.init();
}

void _STAGEDATA::init() {
    // Going through a full rule gives both records one set of starting values; the copy takes just
    // as many leading bytes as a stage has.
    _GAMERULE rule;
    rule.init();
    std::memcpy(static_cast<void*>(this), &rule, sizeof *this);
}

void _GAMERULE::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    game_type = 0;
    game_time = 600;
    game_win = 3;
    game_team = 2;
    game_bgm = 9;
    game_flg = 0;
    qv::cp932_copy_field(mapname, sizeof mapname, "map00.mqo");
    for (_PLAYERSLOT& s : slots) clear_slot(s);
}

void _GAMERULE::set_defaults() {
    init();
    game_player_num = 4;
    game_dash = game_hp = game_shot = PERCENT_UNCHANGED;
    game_cpulv = 5;
    for (int i = 0; i < SELECTABLE_MACHINES; ++i) game_usechara[i] = i < 9 ? 1 : 0;
    key_rate = 0;
    delay = 5;
    reserved = 0;
    chat = 0;
    for (int i = 0; i < RULE_SLOTS; ++i) {
        char name[32];
        if (i == 0)
            std::snprintf(name, sizeof name, "player");
        else
            std::snprintf(name, sizeof name, "CPU_%d", i - 1);
        // The leading 5 is the computer level, not a slot index. Slot 3, for example, becomes
        // CPU_2 in team 1.
        slots[i].set(5, 0, name, static_cast<uint8_t>(i % 2), 0, 0, 0, 0, 0, ARMOUR_TENTHS_UNCHANGED);
    }
}

void _GAMERULE::from_stage(const _STAGEDATA& stage) {
    std::memcpy(static_cast<void*>(this), &stage, sizeof stage);
}

void _GAMERULE::from_received(const _GAMERULE& received) {
    // Runs first so that fields not copied below hold defaults instead of leftovers from an
    // earlier rule. received must be a different object, or this call would wipe it.
    set_defaults();
    std::memcpy(static_cast<void*>(this), &received, offsetof(_GAMERULE, mapname));
    map_number = received.map_number;
    // The received name text is never read; number 7 gives map07.mqo.
    std::snprintf(mapname, sizeof mapname, "map%02d.mqo", map_number);
    std::memcpy(slots, received.slots, sizeof slots);
    for (_PLAYERSLOT& s : slots) terminate_name(s.name);
    game_player_num = received.game_player_num;
    game_dash = received.game_dash;
    game_hp = received.game_hp;
    game_shot = received.game_shot;
    game_cpulv = received.game_cpulv;
    // One copy covers 13 bytes: ten machine flags, key_rate, delay and reserved. It ends right
    // before chat, so moving a field into or out of this run changes what a client takes.
    std::memcpy(game_usechara, received.game_usechara, offsetof(_GAMERULE, chat) - offsetof(_GAMERULE, game_usechara));
}

void sum_battle_records(const Battle_record& record, int32_t (&out)[BATTLE_COUNTERS]) {
    int64_t sums[BATTLE_COUNTERS] = {};
    for (const auto& machine : record.cells) {
        for (const Battle_record_cell& c : machine) {
            sums[BATTLE_USED] += c.used;
            sums[BATTLE_KILLS] += c.kills;
            sums[BATTLE_DOWNS] += c.downs;
            sums[BATTLE_WINS] += c.wins;
            sums[BATTLE_LOSSES] += c.losses;
        }
    }
    for (int i = 0; i < BATTLE_COUNTERS; ++i) {
        const int64_t v = sums[i];
        // Only the finished total is clamped, so a negative cell still lowers it: 10 and -3 give
        // 7, while 3 and -10 give 0.
        out[i] = v < 0 ? 0 : v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                      : static_cast<int32_t>(v);
    }
}
