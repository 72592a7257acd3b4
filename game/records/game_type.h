#pragma once
// What the rule's game type and a start entry's slot value mean to a match, written
// once for the simulation, the server and the client.
#include <cstdint>

// The meanings of a game type, by its bit values: 1 every machine is a team of its own
// (types 1, 3, 5); 2 survival, a destroyed machine leaves play (types 2, 3, 6); 4 the
// leader rule, only a marked machine (flag 0x40) scores (types 4, 5; type 6 keeps the
// survival rule, which is tested first). Types 0 and 1 are the plain (team) deathmatch.
inline bool game_type_free_for_all(int32_t type) { return (type & 1) != 0; }
inline bool game_type_team(int32_t type) { return (type & 1) == 0; }
inline bool game_type_survival(int32_t type) { return (type & 2) != 0; }
inline bool game_type_survival_free_for_all(int32_t type) { return (type & 3) == 3; }
inline bool game_type_leader_rule(int32_t type) { return (type & 4) != 0; }
// The last game type a rule made by a player or an operator may hold: the rule screens,
// the lobby's rule panel, the server's settings file and dialog and the rule message all
// take 0 team deathmatch, 1 deathmatch, 2 team survival and 3 survival. The types above
// come only from stage records; the match plays them, nothing offers them.
constexpr int32_t GAME_TYPE_RULE_LAST = 3;

// Teams of a match: one per player in a free-for-all, else 2.
inline int32_t game_type_team_count(int32_t type, int32_t players) {
    return game_type_free_for_all(type) ? players : 2;
}

// The slot value (word 68 of a start entry) of every machine the programs put in a
// start table: 0x1000 places it when the intro ends; the low bits, above 7, take any
// free spawn point of its group. Its bit 12 also names reinforcement step 1, so in
// story and stage matches a destroyed machine of this value comes back only at step 1.
constexpr int32_t SLOT_VALUE_IN_PLAY = 0x11FF;
// Placed when the intro ends (either bit); the others wait for the death pass.
inline bool slot_value_placed_at_start(int32_t value) { return (value & 0x9000) != 0; }
// The reinforcement steps of story and stage matches: bit n - 1 brings the machine
// back at step n (bits 12 to 15 of the slot value).
inline int32_t slot_value_steps(int32_t value) { return (value >> 12) & 15; }
