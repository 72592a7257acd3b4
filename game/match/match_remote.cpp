// The client's side of the per-frame records (and the replay's playback): the status
// applied, each machine's snapshot through the network update, the shots advanced from
// the received shot events, then targets, kill voices and the spectator switch.
#include "game/match/match.h"
#include "game/match/match_snapshot.h"

#include "game/player/player_net_update.h"
#include "game/player/player_update.h"
#include "game/player/player_view.h"
#include "game/records/game_type.h"
#include "platform/os/console.h"

#include <array>

namespace {

// The phases in which the round's result stands.
bool result_phase(int32_t phase) { return phase == 3 || phase == 4 || phase == 5 || phase == 17; }
// The phases a server's status announces the end of a round with.
bool announced_result(int32_t phase) { return phase == 3 || phase == 4 || phase == 5; }

// True when the player's end queue holds a record of this shot.
bool end_announced(const Shot_end_queue& ends, int32_t shot_id) {
    for (const Record_node<_SHOTEND>* n = ends.first; n; n = n->newer)
        if (n->record.shot_id == shot_id) return true;
    return false;
}

} // namespace

bool _MATCH::apply_status(const _MATCHSTATUS& status, bool decide_result) {
    std::string why;
    if (!match_status_check(*this, status, why)) {
        qv::console_printf("match status dropped: %s\n", why.c_str());
        return false;
    }
    if (phase == 0 && status.phase == 1) {
        // The intro ends: the machines the server placed (slot value 0x1000 or 0x8000)
        // enter play where it last put them (its snapshot of this frame then places them).
        camera_byte = 0;
        if (spectator_mode == 0) watched_player = local_player < 0 ? 0 : local_player;
        for (int32_t i = 0; i < player_count; ++i) {
            _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
            if (!slot_value_placed_at_start(p.match.slot_value)) continue;
            p.respawn(i == local_player && !server_build, false, p.position, p.yaw, map.grid);
            p.force_motion(0);
            p.apply_motion();
        }
    }
    // The round's result is decided from this side once, as the result phases begin;
    // later statuses of them keep that decision (and let its clocks run).
    const bool decided = decide_result && result_phase(phase) && announced_result(status.phase);
    const bool decide_now = decide_result && !result_phase(phase) && announced_result(status.phase);
    const int32_t kept_phase = phase;
    _MATCHSTATUS mine{};
    status.copy(mine);
    phase = decided ? kept_phase : mine.phase;
    received_phase = decided || decide_now ? mine.phase : -1;
    time_counter = mine.time_counter;
    frame_counter = mine.frame_counter;
    goal = mine.goal;
    team_count = mine.team_count;
    winner = mine.winner;
    last_victim = mine.last_victim;
    for (size_t t = 0; t < team_scores.size() && t < static_cast<size_t>(team_count); ++t)
        team_scores[t] = mine.team_scores[t];
    if (decide_now) {
        const uint32_t frames = frame_counter;
        set_result_states(true, true);
        frame_counter = frames;
    }
    return true;
}

void _MATCH::apply_player_events(const _PLAYERSNAPSHOT* snapshot, int32_t index) {
    _PLAYERDATA* p = player(index);
    if (!snapshot || !p) return;
    for (int k = 0; k < snapshot->spawn_count && k < SNAPSHOT_EVENTS; ++k) {
        _SHOTSPAWN s = snapshot->spawns[k];
        s.older = s.newer = 0;
        shot_spawn_push(p->attack.spawn_events, s);
    }
    for (int k = 0; k < snapshot->end_count && k < SNAPSHOT_EVENTS; ++k) {
        _SHOTEND e = snapshot->ends[k];
        e.older = e.newer = 0;
        shot_end_push(p->attack.end_events, e);
    }
}

int32_t _MATCH::apply_player_snapshot(int32_t index, const _PLAYERSNAPSHOT* snapshot, const Match_step_view* view,
                                      const _VIEWANGLES* angles) {
    _PLAYERDATA* found = player(index);
    if (!found || !battle_ready) return VIEW_EVENT_NONE;
    _PLAYERDATA& p = *found;
    if (snapshot) {
        std::string why;
        if ((snapshot->player_index & 0xFF) != index) {
            qv::console_printf("snapshot for player %d dropped: it names player %d\n", static_cast<int>(index),
                               static_cast<int>(snapshot->player_index & 0xFF));
            snapshot = nullptr;
        } else if (!player_snapshot_check(*this, *snapshot, why)) {
            qv::console_printf("snapshot of player %d dropped: %s\n", static_cast<int>(index), why.c_str());
            snapshot = nullptr;
        }
    }
    // The camera comes back to the local machine as it returns into play.
    if (snapshot && snapshot->requested_motion < M_DAMAGE_BACK && p.match.motion == MOTION_OUT_OF_PLAY &&
        index == local_player)
        watched_player = local_player;

    const bool viewed = index == watched_player;
    const _PLAYERDATA* watched = player(watched_player);
    bool goal_point = false;
    if (game_type == 0) {
        const size_t other = static_cast<size_t>((p.match.team + 1) % 2);
        goal_point = other < team_scores.size() && team_scores[other] == goal - 1;
    }

    Player_net_update_args args;
    args.grid = &map.grid;
    args.targets = &targets;
    args.viewed = viewed;
    args.goal_point = goal_point;
    if (angles) {
        args.view_pitch = angles->pitch;
        args.view_yaw = angles->yaw;
        args.pitch_change = angles->pitch_change;
        args.yaw_change = angles->yaw_change;
    }
    Player_update_view pv;
    if (view && !server_build) {
        pv.model_draws = &model_draws;
        pv.effect_draws = &effect_draws;
        pv.viewed = viewed;
        pv.scope = watched && watched->match.guard_state == 3;
        pv.drawn_frame = view->drawn_frame;
        pv.local = phase == 2 && index == local_player;
        pv.camera_eye = camera_position;
        pv.camera_target = camera_target;
        pv.lock_sound = view->lock_sound;
        pv.effect_volume = view->effect_volume;
        args.view = &pv;
    }
    int32_t code = p.update_from_net(snapshot, args);
    if (phase == 1) code = VIEW_EVENT_READY;
    if (phase == 11 && viewed) code = VIEW_EVENT_FOLLOW;
    apply_player_events(snapshot, index);
    return viewed ? code : VIEW_EVENT_NONE;
}

int32_t _MATCH::update_remote_shots(bool visuals) {
    if (!battle_ready) return player_count;
    std::array<Model*, MODEL_CHARACTER_SLOTS> models{};
    if (resources.models)
        for (int c = 0; c < MODEL_CHARACTER_SLOTS; ++c)
            models[static_cast<size_t>(c)] = resources.models->characters[static_cast<size_t>(c)].main();
    const bool drawing = !server_build;
    for (int32_t i = 0; i < player_count; ++i) {
        _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
        Shot_list& list = shot_lists[static_cast<size_t>(i)];
        Shot_request_queue made_here;
        Shot_update_args args;
        args.floor = &map.grid;
        args.view_position = camera_position;
        args.models = models.data();
        args.player_count = player_count;
        args.players = player_table.data();
        args.requests = &made_here;
        args.effect_draws = drawing ? &effect_draws : nullptr;
        args.model_draws = drawing ? &model_draws : nullptr;
        args.spawn_visuals = visuals ? 1 : 0;
        for (_PLSHOT* shot = list.first; shot;) {
            _PLSHOT* next = shot->next;   // read before the update may end the shot
            args.removed_by_server = end_announced(p.attack.end_events, shot->id) ? 1 : 0;
            if (shot->update(args)) shot_list_remove(list, shot);
            shot = next;
        }
        // The queue is read, not emptied: a recorder takes the same records again.
        p.attack.spawn_events.for_each([&](const _SHOTSPAWN& s) {
            create_shot(list, i, s.shot_id, &map.grid, camera_position, camera_target, shot_request_of_spawn(s));
        });
        // What the shots asked for on this side alone gets an id the server never uses;
        // what they asked for on a player's behalf comes from the server as an event.
        _SHOTREQUEST request;
        while (made_here.pop(request)) {
            if (request.owner_slot != SHOT_SLOT_LOCAL) continue;
            const int32_t id = next_local_shot_id;
            next_local_shot_id = next_local_shot_id == INT32_MIN + 1 ? -1 : next_local_shot_id - 1;
            request.id = id;
            create_shot(list, -1, id, &map.grid, camera_position, camera_target, request);
        }
    }
    return player_count;
}

int32_t _MATCH::update_remote(bool spectator) {
    if (!server_build) update_threat_markers();
    target_list_clear(targets);
    if ((phase != 1 && phase != 2) || player_count <= 0) return 0;
    int32_t result = 0;
    for (int32_t i = 0; i < player_count; ++i) {
        build_targets(i);
        const _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
        if (p.match.life_state == 1 && p.age == 1) {
            kill_voice(i);
            result = 1;
        }
    }
    if (spectator) {
        const _PLAYERDATA* local = player(local_player);
        if (local && local->match.motion != MOTION_OUT_OF_PLAY && spectator_mode != 0) {
            spectator_mode = 0;
            camera_byte = 0;
            watched_player = local_player;
        } else if (local && local->match.motion == MOTION_OUT_OF_PLAY && spectator_mode == 0) {
            spectator_mode = 1;
        }
    }
    return result;
}

int32_t match_apply_remote_frame(_MATCH& match, const _MATCHSTATUS* status, const _PLAYERSNAPSHOT* snapshots,
                                 int32_t count, bool decide_result, const Match_step_view* view,
                                 const _VIEWANGLES* angles) {
    match.tick_timers();
    if (status) match.apply_status(*status, decide_result);
    // Each player's snapshot by the index it carries: the first for a player counts; one
    // for no player of the match, or a second for the same player, is dropped.
    std::array<const _PLAYERSNAPSHOT*, PLAYER_INDEX_COUNT> mine{};
    for (int32_t k = 0; snapshots && k < count; ++k) {
        const int32_t index = snapshots[k].player_index & 0xFF;
        if (index >= match.player_count || index >= PLAYER_INDEX_COUNT) {
            qv::console_printf("snapshot dropped: player index %d out of range\n", static_cast<int>(index));
        } else if (mine[static_cast<size_t>(index)]) {
            qv::console_printf("snapshot dropped: a second one for player %d\n", static_cast<int>(index));
        } else {
            mine[static_cast<size_t>(index)] = &snapshots[k];
        }
    }
    int32_t event = VIEW_EVENT_NONE;
    for (int32_t i = 0; i < match.player_count; ++i) {
        const _PLAYERSNAPSHOT* given = i < PLAYER_INDEX_COUNT ? mine[static_cast<size_t>(i)] : nullptr;
        const int32_t code = match.apply_player_snapshot(i, given, view, angles);
        if (i == match.watched_player) event = code;
    }
    match.update_remote_shots(match.spawn_visuals != 0);
    return event;
}

int32_t match_finish_remote_frame(_MATCH& match) {
    for (int32_t i = 0; i < match.player_count; ++i) match_player_queues_clear(match, i);
    return match.update_remote(true);
}
