/*
 * Merges the 128-bit kind sets of the players' shot lists and writes the set bits out as one line.
 */
#include "tools/qv_match/qv_match_kinds.h"

#include "game/match/match.h"

std::string qv_match_kinds_line(const _MATCH& match) {
    uint64_t made[2] = {0, 0};
    if (match.shot_lists)
        for (int32_t i = 0; i < match.player_count; ++i) {
            const Shot_list& list = match.shot_lists[static_cast<size_t>(i)];
            made[0] |= list.kinds_made[0];
            made[1] |= list.kinds_made[1];
        }
    std::string line = "kinds created=";
    bool first = true;
    for (int kind = 0; kind < 128; ++kind) {
        // Kind 100, for example, is bit 36 of made[1].
        if (!(made[kind / 64] >> (kind % 64) & 1)) continue;
        if (!first) line += ',';
        line += std::to_string(kind);
        first = false;
    }
    return line;
}
