/*
 * Turns a match into one number and into readable lines. A single template names the world's
 * fields and feeds them either to the hasher or to the printer, so both cover the same world
 * fields in the same order. Shots sit in per-player lists and are gathered and sorted first, which
 * keeps list layout out of the result. The order of the add calls is part of the outcome, so
 * moving one changes both outputs.
 */
#include "game/match/match_hash.h"

#include "game/core/random_source.h"
#include "game/match/match.h"

#include <algorithm>
#include <vector>

namespace {

// The world's own fields that take part, in one fixed order.
template <class Walker>
void walk_world(Walker& w, const _MATCH& m) {
    w.add(m.frame_counter).add(m.phase).add(m.result_kind).add(m.time_counter).add(m.next_shot_id);
    w.add(m.winner).add(m.team_scores).add(m.goals).add(m.last_victim).add(m.last_killer);
    w.add(m.watched_player).add(m.spectator_mode).add(simulation_random().state());
}

std::vector<const _PLSHOT*> shots_by_id(const _MATCH& m) {
    std::vector<const _PLSHOT*> shots;
    for (int32_t i = 0; i < m.player_count; ++i)
        for (const _PLSHOT* s = m.shot_lists[static_cast<size_t>(i)].first; s; s = s->next) shots.push_back(s);
    // Shots with equal ids keep their gathering order, player by player, so ties come out the same
    // under every standard library.
    std::stable_sort(shots.begin(), shots.end(), [](const _PLSHOT* a, const _PLSHOT* b) { return a->id < b->id; });
    return shots;
}

} // namespace

uint64_t match_state_hash(const _MATCH& m) {
    State_hasher h;
    walk_world(h, m);
    for (const _PLAYERDATA* p : m.player_table) h.add(player_state_hash(*p));
    for (const _PLSHOT* s : shots_by_id(m)) h.add(shot_state_hash(*s));
    return h.value();
}

std::string match_state_dump(const _MATCH& m) {
    std::string out;
    State_printer world;
    walk_world(world, m);
    out += "world" + world.text + "\n";
    for (const _PLAYERDATA* p : m.player_table) {
        State_printer line;
        character_walk_state(line, *p);
        line.add(*p);
        out += "player " + std::to_string(p->id) + line.text + "\n";
    }
    for (const _PLSHOT* s : shots_by_id(m)) {
        State_printer line;
        character_walk_state(line, *s);
        line.add(*s);
        out += "shot " + std::to_string(s->id) + line.text + "\n";
    }
    return out;
}
