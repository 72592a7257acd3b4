#pragma once
// A match world filled by hand for the battle drawing tests that read only its
// phase, clocks and players (no data, no map): machines added with a team, a
// machine number, a name and a score; the recorded sprites of a draw looked up by
// texture.
#include "client/shell/draw_recorder.h"
#include "game/match/match.h"

#include <cstdio>
#include <memory>
#include <vector>

inline _PLAYERDATA& add_hand_player(_MATCH& match, uint8_t team, uint8_t character, const char* name,
                                    int32_t score = 0) {
    auto p = std::make_unique<_PLAYERDATA>();
    p->id = static_cast<int32_t>(match.players.size());
    p->character = character;
    p->match.team = team;
    p->match.score = score;
    std::snprintf(p->name, sizeof p->name, "%s", name);
    _PLAYERDATA& out = *p;
    match.player_table.push_back(p.get());
    match.players.push_back(std::move(p));
    match.player_count = static_cast<int32_t>(match.players.size());
    return out;
}

// The sprites of one texture file, in call order.
inline std::vector<Draw_record> sprites_of(const Draw_recorder& recorder, const std::string& texture) {
    std::vector<Draw_record> out;
    for (const Draw_record& r : recorder.records)
        if (r.kind == Draw_kind::sprite && r.texture == texture) out.push_back(r);
    return out;
}
