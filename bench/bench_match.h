#pragma once
// Pieces the match benchmarks share: the start table of their machines and the rule of
// a battle that never ends by itself.
#include "game/ai/enemy_ai.h"
#include "game/match/match.h"
#include "game/records/game_type.h"

#include <cstdint>
#include <vector>

// `machines` entries: machines 0 to 3 in turn, on two alternating teams.
inline std::vector<_LOBBYENTRY> bench_start_table(int machines) {
    std::vector<_LOBBYENTRY> table(static_cast<size_t>(machines));
    for (int i = 0; i < machines; ++i) {
        table[static_cast<size_t>(i)].init();
        table[static_cast<size_t>(i)].slot.character = i % 4;
        table[static_cast<size_t>(i)].slot.team = static_cast<uint8_t>(i % 2);
        table[static_cast<size_t>(i)].extra = SLOT_VALUE_IN_PLAY;
    }
    return table;
}

// No time limit and no goal within reach.
inline _GAMERULE bench_endless_rule() {
    _GAMERULE rule;
    rule.init();
    rule.game_time = 0;
    rule.game_win = 255;
    return rule;
}

// One computer player for each of the match's first `machines` machines, each following
// its machine's enemy-AI script at level 5.
inline std::vector<_ENEMYAI> bench_enemy_ais(const _MATCH& match, int machines) {
    std::vector<_ENEMYAI> ais(static_cast<size_t>(machines));
    for (int32_t i = 0; i < machines; ++i) {
        const _PLAYERDATA& p = *match.player(i);
        ais[static_cast<size_t>(i)].create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant),
                                           ENEMY_AI_FOLDER, 5);
    }
    return ais;
}

// Each computer player's input for the match's next frame, into its machine's slot.
inline void bench_ais_think(std::vector<_ENEMYAI>& ais, const _MATCH& match, std::vector<_INPUTDATA_EX>& inputs) {
    for (_ENEMYAI& ai : ais) ai.think(match.targets, match.time_counter, inputs[static_cast<size_t>(ai.slot)].input);
}
