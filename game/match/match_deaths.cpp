// The death pass at the end of each step: hit bonuses, kills scored for the killer and
// its team, the watched player's kill voice, and machines brought back into play or
// retired. The client and the server share the pass; the server's scoring (kill
// chains, assists) and its respawn-on-request rule are chosen by the world.
#include "game/match/match.h"

#include "data/math/angles.h"
#include "game/records/game_type.h"

#include <cmath>
#include <cstring>

namespace {

// Score factors are single-precision constants (0.0099999998, 0.1000000015); the
// products are formed in double precision from them and truncated toward zero, so an
// assist with no kills is worth 490 points, not 500.
constexpr double HUNDREDTH = static_cast<double>(0.01f);
constexpr double TENTH = static_cast<double>(0.1f);
constexpr int32_t BUTTON_RESPAWN = 13;

bool same_team(const _PLAYERDATA& a, const _PLAYERDATA& b) { return a.match.team == b.match.team; }

// The machine's radio call (20 and above: a help call); kept by the per-frame update.
uint8_t machine_radio_value(const _PLAYERDATA& p) { return p.voice.chat_state; }

int32_t truncated(double v) { return static_cast<int32_t>(v); }

void add_score(_PLAYERDATA& p, int64_t points) { p.match.score = saturated_score(int64_t{p.match.score} + points); }

} // namespace

_PLAYERDATA* _MATCH::player_by_id(int32_t id) const {
    if (id == NO_PLAYER) return nullptr;
    for (_PLAYERDATA* p : player_table)
        if (p->id == id) return p;
    return nullptr;
}

void _MATCH::leave_play(_PLAYERDATA& p) {
    p.force_motion(MOTION_OUT_OF_PLAY);
    p.match.life_state = 2;
}

void _MATCH::respawn_player(int32_t index) {
    _PLAYERDATA* p = player(index);
    if (!p) return;
    uint8_t group = SPAWN_GROUP_ANY;
    if (mode == 0 && game_type_team(game_type)) group = p->match.team == 1 ? SPAWN_GROUP_TEAM_BLUE : SPAWN_GROUP_TEAM_RED;
    const _PLAYERDATA* local = player(local_player);
    _SPAWNPOINT point;
    bool placed = false;
    for (int draw = 0; draw < 33 && !placed; ++draw) {
        spawn_points_release_all(map.spawn_points);
        if (!spawn_points_take(map.spawn_points, point, -1, group)) {
            point.position = {0, 0, 0};
            point.yaw = 0;
            placed = true;
        } else if (mode <= 256 || !local) {
            placed = true;
        } else {
            // Story and stage matches keep new machines away from the local one.
            const float dx = point.position.x - local->position.x, dz = point.position.z - local->position.z;
            placed = std::sqrt(dx * dx + dz * dz) > 1000.0f;
        }
    }
    if (!placed) return;
    p->respawn(index == watched_player && !server_build, spectator_mode == 1, point.position, point.yaw, map.grid);
    p->match.invulnerable = 180;
    p->attack.protection = 180;
}

void _MATCH::score_kill(_PLAYERDATA& victim, int32_t victim_index, _PLAYERDATA& killer) {
    const int32_t flags = victim.match.player_flags;
    const bool core = victim.character == 13;
    if (!same_team(victim, killer)) {
        ++killer.match.kill_count;
        if (server_build) {
            int32_t base = (flags & 0x10) ? 500 : core ? 2000 : 1000;
            if (victim.match.prev_attacker == NO_PLAYER) base *= 2;
            if (killer.match.death_count == 0)
                base = truncated(static_cast<double>(10 + 2 * killer.match.kill_count) * TENTH * base);
            int64_t award = int64_t{killer.match.kill_combo + 1} * base;
            if (victim.match.respawn_attacker == killer.id) award *= 2;
            add_score(killer, award);
        } else {
            add_score(killer, (flags & 0x10) ? 500 : core ? 2000 : 1000);
        }
        ++killer.match.kill_combo;
        killer.match.kill_combo_timer = 60;
        const size_t t = killer.match.team;
        if (core && mode == 0) {
            // A destroyed core ends the match for the killer's side; in survival the
            // winner is named at once, and a survival free-for-all keeps its one count.
            if (game_type_survival(game_type)) winner = static_cast<int8_t>(t);
            const size_t reached = game_type_survival_free_for_all(game_type) ? 0 : t;
            if (reached < team_scores.size()) team_scores[reached] = goals[reached];
        } else if (game_type_survival(game_type)) {
            if (game_type_free_for_all(game_type))
                ++team_scores[0];
            else if (!(flags & 0x10) && t < team_scores.size())
                ++team_scores[t];
        } else if (game_type_leader_rule(game_type)) {
            if ((flags & 0x40) && t < team_scores.size()) ++team_scores[t];
        } else if (!(flags & 0x10) && t < team_scores.size()) {
            ++team_scores[t];
        }
        return;
    }
    // Destroyed by its own side (itself included).
    const size_t other = static_cast<size_t>((victim.match.team + 1) % 2);
    if (core && mode == 0) {
        if (other < team_scores.size()) team_scores[other] = goals[other];
    } else if (game_type_survival(game_type)) {
        if (game_type_free_for_all(game_type))
            ++team_scores[0];
        else if (!(flags & 0x10) && other < team_scores.size())
            ++team_scores[other];
    } else if (game_type_leader_rule(game_type)) {
        if ((flags & 0x40) && other < team_scores.size()) ++team_scores[other];
    } else if (game_type_free_for_all(game_type)) {
        // A deathmatch: an own goal costs the machine its point (0x800), or every other
        // machine gains one.
        if (flags & 0x800) {
            if (static_cast<size_t>(victim_index) < team_scores.size() && team_scores[victim_index] > 0)
                --team_scores[victim_index];
        } else {
            for (const _PLAYERDATA* p : player_table)
                if (p->match.team != victim.match.team && p->match.team < team_scores.size()) ++team_scores[p->match.team];
        }
    } else if (flags & 0x800) {
        if (victim.match.team < team_scores.size() && team_scores[victim.match.team] > 0)
            --team_scores[victim.match.team];
    } else if (!(flags & 0x10) && other < team_scores.size()) {
        ++team_scores[other];
    }
}

void _MATCH::kill_voice(int32_t victim_index) {
    _PLAYERDATA* w = player(watched_player);
    _PLAYERDATA* v = player(victim_index);
    if (!w || !v || w == v || w->match.life_state != 0 || team_scores.empty()) return;
    const size_t wt = w->match.team;
    if (same_team(*v, *w)) {
        const size_t o = (wt + 1) % 2;
        if (o >= team_scores.size() || team_scores[o] == goals[o]) return;
        w->say(goals[o] == team_scores[o] + 1 ? 0x1009 : 0x1008);
        return;
    }
    if (wt >= team_scores.size() || team_scores[wt] == goals[wt]) return;
    const bool match_point = goals[wt] == team_scores[wt] + 1 && !(v->match.player_flags & 0x10);
    if (v->match.last_attacker == w->id) {
        const uint8_t remembered = w->match.respawn_attacker;
        if (v->id == (remembered & 15) || v->id == (remembered >> 4)) {
            w->say(0x1006);
            w->match.respawn_attacker = NO_PLAYER;
        } else {
            w->say(match_point ? 0x1007 : 0x1005);
        }
    } else {
        w->say(match_point ? 0x1007 : 0x100A);
    }
}

int _MATCH::update_deaths(const _INPUTDATA_EX* inputs) {
    target_list_clear(targets);
    if (phase != 1 && phase != 2) return 0;
    int result = 0;
    for (int32_t vi = 0; vi < player_count; ++vi) {
        _PLAYERDATA& v = *player_table[static_cast<size_t>(vi)];
        build_targets(vi);

        if (server_build && v.match.motion == MOTION_OUT_OF_PLAY) {
            // The server brings computer players back at once and humans on request;
            // in survival nobody comes back.
            const bool asks = inputs && inputs[vi].input.buttons[BUTTON_RESPAWN].frames_held == 1;
            if ((asks || vi >= setup_value) && !game_type_survival(game_type)) respawn_player(vi);
            continue;
        }

        if (v.match.damage_readout != 0) {
            _PLAYERDATA* a = player_by_id(v.match.last_attacker);
            if (a && !same_team(*a, v)) {
                const double points = (a->match.hit_combo + 10.0) * v.match.damage_readout * HUNDREDTH;
                add_score(*a, int64_t{10} * truncated(points));
                ++a->match.hit_combo;
                a->match.hit_combo_timer = 120;
            }
            v.match.damage_readout = 0;
        }
        if (v.match.life_state == 0) continue;

        if (v.age == 1) {
            last_victim = static_cast<uint8_t>(vi);
            _PLAYERDATA* killer = nullptr;
            for (int32_t ki = 0; ki < player_count; ++ki) {
                _PLAYERDATA& k = *player_table[static_cast<size_t>(ki)];
                if (k.id == v.match.last_attacker) {
                    killer = &k;
                    last_killer = static_cast<uint8_t>(ki);
                    break;
                }
                // The server rewards an earlier attacker met before the killer.
                if (server_build && k.id == v.match.prev_attacker && !same_team(k, v) && k.match.death_count == 0) {
                    add_score(k, int64_t{10} * truncated((k.match.kill_count * 2 + 10) * 500.0 * HUNDREDTH));
                    ++k.match.assist_count;
                }
            }
            if (killer) {
                score_kill(v, vi, *killer);
                result = 2;
            }
            if (!server_build) kill_voice(vi);
            if (mode >= 256 && v.character == 13 && local_player_on_team(v.match.team)) {
                lose_story_match();
                return 2;
            }
        }

        if (v.age <= 180) continue;
        if (server_build) {
            leave_play(v);
            continue;
        }
        if (mode >= 256 && vi == local_player) {
            if (lives <= 1) {
                lose_story_match();
                return 2;
            }
            --lives;
            respawn_player(vi);
        } else if (game_type_survival(game_type) && !(v.match.player_flags & 0x10)) {
            leave_play(v);
            if (vi == watched_player) spectator_mode = 1;
        } else if (v.match.slot_value & 0x400) {
            leave_play(v);
        } else if (mode >= 256 && slot_value_steps(v.match.slot_value) != 0) {
            // A story reinforcement comes back only at a step its bits name; the match
            // leaves the step number at 0, where it stays down.
            const int32_t steps = slot_value_steps(v.match.slot_value);
            if (step_number >= 1 && step_number <= 4 && (steps & (1 << (step_number - 1)))) respawn_player(vi);
        } else {
            const Vec3 home = v.match.home_point;
            if (home.x == 0.0f && home.y == 0.0f && home.z == 0.0f) {
                respawn_player(vi);
            } else if (const _PLAYERDATA* local = player(local_player)) {
                const float dx = local->position.x - home.x, dz = local->position.z - home.z;
                if (std::sqrt(dx * dx + dz * dz) > 2000.0f) {
                    respawn_at_home(v);
                    v.force_motion(0);
                }
            }
        }
    }
    return result;
}

bool _MATCH::local_player_on_team(uint8_t team) const {
    const _PLAYERDATA* local = player(local_player);
    return local && local->match.team == team;
}

void _MATCH::lose_story_match() {
    const _PLAYERDATA* local = player(local_player);
    winner = static_cast<int8_t>(local ? (local->match.team + 1) % 2 : 1);
    enter_phase(15);
}

void _MATCH::build_targets(int32_t index) {
    _PLAYERDATA* v = player(index);
    if (!v || v->match.life_state != 0 || v->match.motion >= MOTION_OUT_OF_PLAY || v->hp <= 0) return;
    _TARGET t;
    t.init();
    t.id = v->id;
    t.slot = index + 1;
    t.team = v->match.team;
    t.flag_word = static_cast<int16_t>(v->match.player_flags & 0xFFFF);
    t.kind = v->kind;
    t.last_attacker = v->match.last_attacker;
    t.camera_target = v->match.camera_target;
    t.camera_pitch = v->match.camera_pitch;
    std::memcpy(t.name, v->name, sizeof t.name);
    t.name[sizeof t.name - 1] = 0;
    t.pitch = v->pitch;
    t.yaw = v->yaw;
    const uint8_t radio = machine_radio_value(*v);
    t.set(v->match.eye, v->velocity, v->voice.hit_head, v->voice.hit_range, v->match.hp_gauge,
          v->match.hp_gauge_trail, static_cast<uint8_t>(radio >= 20 ? radio - 20 : 0), v->match.guard_state,
          v->grounded);
    target_list_add(targets, t);
    // Shots that can be locked on to (kind 9, once its model has started) stand for
    // their owner, raised by the owner's eye height.
    const Shot_list& shots = shot_lists[static_cast<size_t>(index)];
    for (const _PLSHOT* s = shots.first; s; s = s->next) {
        if (!s->model_started || s->kind != 9) continue;
        _TARGET st = t;
        st.id = s->id;
        st.pitch = s->pitch;
        st.yaw = s->yaw;
        st.set({s->position.x, s->position.y + v->voice.mid_hight, s->position.z}, {0, 0, 0}, v->voice.hit_head,
               v->voice.hit_range, v->match.hp_gauge, v->match.hp_gauge_trail, 0, v->match.guard_state, v->grounded);
        target_list_add(targets, st);
    }
}
