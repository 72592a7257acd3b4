#pragma once
// The match table of one stage of a solo run, built from the stage's record: the
// player's entry first, then one entry per computer machine of the record that takes
// part, each with the versus-CPU behaviour preset that drives it. The client's solo
// battle and the headless stage runs of qv_match build their matches from it.
#include "game/ai/cpu_ai.h"
#include "game/records/rule_records.h"

#include <cstdint>

// Map random draw r over the selectable machines to a machine id: 6 -> 5, 7 -> 6,
// 8 -> 7, others unchanged.
int32_t remap_type_id(int32_t n);
// A random machine over k selectable ones: machine 5 is never drawn, 8 takes its place.
int32_t random_machine(int32_t k);

// The player's select state by the run's difficulty (0 Easy .. 4 Nightmare).
int32_t stage_player_state(int32_t difficulty);

struct Stage_table {
    _LOBBYENTRY entries[RULE_SLOTS];
    Cpu_ai_preset presets[RULE_SLOTS];   // entry i's computer player (i >= 1)
    int32_t count = 0;                   // entries; count - 1 computer machines
};

// The table of a stage of a run at stage number stage_number (1.. ; past 8 the run
// is in its second loop, whose rival machines are stronger) for the player's entry.
// Draws from the simulation's random source where the record asks for random
// machines, types, colours or teams.
void build_stage_table(const _STAGEDATA& stage, const _LOBBYENTRY& player, int32_t stage_number, Stage_table& out);
