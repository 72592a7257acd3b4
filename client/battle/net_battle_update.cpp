// The network battle in the scene: the load with its ready handshake, the
// battle driven through the client's lockstep core (net/net_battle.h) with the view,
// radio chat, chat, pause dialog, music, replay recording and kill log around it, and
// the battle's end with its replay-save question.
//
// Nothing here waits: a frame the server has not completed yet is tried again in the
// next update, and every wait (the ready message, the server's frames) has a bound
// after which the client goes back to the title.
#include "client/battle/net_battle_update.h"

#include "client/battle/battle_update.h"
#include "client/config/game_cfg.h"
#include "client/scene/net_session.h"
#include "client/scene/scene.h"
#include "client/sound/sound_system.h"
#include "client/shell/client_sound.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_radio.h"
#include "client/ui/ui_replay_prompt.h"
#include "game/core/sound_output.h"
#include "game/match/match_snapshot.h"
#include "game/player/player_net_update.h"
#include "game/player/player_update.h"
#include "net/messages.h"
#include "net/net_battle.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* DISCONNECTED_LINE = "切断された！？ %x\n";


// Goes back to the title: the room and its chat forgotten, the chat entry closed, the
// connection ended. The title says why in `line` (none when the player chose to
// leave). The loader frees the battle by the state left.
void leave_to_title(Game_Scene& s, std::string line) {
    if (line.empty())
        s.forget_chat();
    else
        s.sent_home(std::move(line));
    player_manager().clear();
    player_manager().net_running = 0;
    s.text_entry_mode = 0;
    if (s.net) s.net->network.stop();
    s.menu_cursor = 1;
    if (s.fade_to(SCENE_TITLE)) s.start_loader();
    s.net.reset();
}

// The connection to the server has ended (the transport has closed it), seen without
// taking channel 0's messages, which wait for the battle.
bool connection_gone(const Game_Scene& s) {
    if (!s.net) return true;
    const Network& n = s.net->network;
    return !n.running() || !n.has_connection(s.net->lobby.server_conn);
}

bool send_ready(Game_Scene& s) {
    return s.net && net_send_built(*s.net, [](PacketData& p) { make_client_ready(p); });
}

// The chat entry and the chat filter's view of this client; the lobby client writes
// its lines into the scene's log (the one the frame's tail shows).
void chat_step(Game_Scene& s) {
    Lobby_client& l = s.net->lobby;
    l.in_net_battle = 1;
    l.own_slot_index = s.own_slot_index;
    const _PLAYERDATA* own = s.match.player(s.own_slot_index);
    l.own_team = own ? own->match.team : 0;
    l.text_entry_mode = s.text_entry_mode == 1 ? 1 : 0;
    if (s.text_entry_mode != 1) return;
    char typed[TEXT_ENTRY_MAX_TYPED + 1] = {};
    const int done = take_text_entry(s.text_entry, typed, static_cast<int8_t>(sizeof typed));
    chat_send(l, s.chat_scope, done, typed);
    if (!l.text_entry_mode) {
        s.text_entry_mode = 0;
        close_ime(s.text_entry);
    }
}

// A player of the room that was playing goes back to selecting, one watching the
// match to watching.
void room_back_to_lobby() {
    Player_Manager& room = player_manager();
    std::lock_guard<std::recursive_mutex> hold(room.lock);
    for (auto& [key, p] : room.players) {
        int32_t& state = p->entry.slot.state;
        if (state == CHARASELECT_STATE_PLAYER_PLAYING) state = CHARASELECT_STATE_PLAYER_SELECTING;
        else if (state == CHARASELECT_STATE_PLAYER_SPECTATING) state = CHARASELECT_STATE_PLAYER_WATCHING;
        p->state = state;
    }
    room.net_running = 0;
}

// The frame's view event turns the local view: to the machine's own angles, or from
// behind it, or it ends the view's reset mark.
void take_view_event(Game_Scene& s, int32_t event) {
    _VIEWANGLES* v = s.view_state.get();
    const _PLAYERDATA* own = s.match.player(s.own_slot_index);
    if (!v) return;
    if (event == VIEW_EVENT_FOLLOW || (event == VIEW_EVENT_READY && v->reset == 0)) {
        if (!own) return;
        v->pitch = own->pitch;
        v->yaw = own->yaw;
        v->reset = 2;
    } else if (event == VIEW_EVENT_BEHIND) {
        match_view_behind_camera(s.match, v->pitch, v->yaw);
        v->reset = 2;
    } else if (event == VIEW_EVENT_RELEASE) {
        v->reset = 0;
    }
}

void record_frame(Game_Scene& s, const Net_battle_frame& f) {
    if (!s.replay || !f.records || s.replay_frame > static_cast<uint32_t>(INT32_MAX)) return;
    const int32_t key = static_cast<int32_t>(s.replay_frame);
    if (f.with_status) {
        _FRAMESTATUS status{};
        status.status = f.records->status;
        status.frame = key;
        replay_record_status(s.replay->statuses, key, status);
    }
    _SNAPSHOT snapshot;
    snapshot.init();
    snapshot.frame = key;
    for (int32_t i = 0; i < f.records->count && i < REPLAY_SNAPSHOT_SLOTS; ++i)
        snapshot.players[i] = f.records->snapshots[i];
    replay_record_snapshot(s.replay->snapshots, key, snapshot);
    ++s.replay_frame;
}

// Every frame the battle applied.
void frame_applied(Game_Scene& s, const Net_battle_frame& f) {
    s.net_last_frame_ms = s.clock_ms();
    if (s.own_slot_index >= 0) take_view_event(s, f.view_event);
    ++s.fps_counters[2];
    record_frame(s, f);
    if (f.defeated) kill_log_add(s.kill_log, s.match);
    s.frame_applied = 1;
    s.applied_frame = f.frame + 1;
    if (s.net_frame_observer) s.net_frame_observer(f);
}

std::function<void(const Net_battle_frame&)> applied_by(Game_Scene& s) {
    return [&s](const Net_battle_frame& f) { frame_applied(s, f); };
}

std::function<bool(const PacketData&)> sender_of(Game_Scene& s) {
    return [&s](const PacketData& block) { return s.net && lobby_send(s.net->lobby, block); };
}

// The battle record of the local machine's type and character.
void update_battle_record(Game_Scene& s) {
    const _PLAYERDATA* own = s.match.player(s.own_slot_index);
    if (!own) return;
    const int32_t index = net_battle_record_index(own->variant, own->character);
    if (index < 0) {
        qv::console_printf("No battle record for machine %d variant %d; the match is not counted.\n",
                           static_cast<int>(own->character), static_cast<int>(own->variant));
        return;
    }
    Battle_record_entry& e = s.battle_record_entries()[index];
    ++e.used;
    if (s.match.winner == static_cast<int8_t>(own->match.team))
        ++e.wins;
    else
        ++e.losses;
    e.kills += own->match.kill_count;
    e.downed += own->match.death_count;
}

// The server is back in its lobby: the frames that came complete are played out, the
// record kept, and either the replay question or the lobby follows.
void battle_over(Game_Scene& s) {
    if (s.net_battle) {
        // What came complete and was not played yet: a watcher that caught up holds
        // only its buffer here, the match's end already played and shown.
        int32_t played_out = 0;
        const auto applied = applied_by(s);
        s.net_battle->play_out(static_cast<uint32_t>(s.clock_ms()), [&](const Net_battle_frame& f) {
            ++played_out;
            applied(f);
        });
        qv::console_printf("played out %d frames at the match's end\n", played_out);
    }
    update_battle_record(s);
    qv::console_write("GAME END goto CHR SELECT\n");
    if (qv::audio::Sound_system* sound = client_sound_system()) sound->bgm_release(s.music_state);
    s.text_entry_mode = 0;
    if (s.net) {
        s.net->network.queues().clear_frames();
        s.net->lobby.in_net_battle = 0;
        s.net->lobby.text_entry_mode = 0;
    }
    if (ui_recording(s)) {
        s.replay_save_state = 1;
        s.state = SCENE_NET_BATTLE_END;
        s.frames_in_state = 0;
    } else if (s.fade_to(SCENE_LOBBY)) {
        s.start_loader();
    }
    room_back_to_lobby();
}

// The messages of channel 0 while the battle runs. False when the battle was left.
bool poll_lobby(Game_Scene& s, bool in_battle) {
    const int limit = in_battle ? NET_CHANNEL0_PER_UPDATE : NET_CHANNEL0_PER_LOAD_UPDATE;
    for (int taken = 0; taken < limit; ++taken) {
        const int code = lobby_poll(s.net->lobby);
        switch (code) {
        case LOBBY_POLL_NOTHING: return true;
        case LOBBY_POLL_GONE:
        case LOBBY_POLL_TEXT: {
            qv::console_printf(DISCONNECTED_LINE, s.net->lobby.last_poll_type);
            // An error text of the server's is what happened; otherwise the connection
            // was cut.
            const Lobby_client& l = s.net->lobby;
            std::string line(l.refusal_text, strnlen(l.refusal_text, sizeof l.refusal_text));
            if (code != LOBBY_POLL_TEXT || line.empty()) line = CONNECTION_CUT_TEXT;
            leave_to_title(s, std::move(line));
            return false;
        }
        case LOBBY_POLL_LOBBY:
            if (in_battle) {
                battle_over(s);
            } else {
                // The match was called off before it began.
                room_back_to_lobby();
                if (s.fade_to(SCENE_LOBBY)) s.start_loader();
            }
            return false;
        case LOBBY_POLL_READY:
            if (!in_battle && s.net_battle && !s.net_battle->running()) {
                s.net_battle->start();
                player_manager().net_running = 1;
                s.net_last_frame_ms = s.clock_ms();
                server_heard_now(*s.net);
                s.next_send_frame = s.applied_frame = s.receive_channel = 1;
            }
            break;
        default: break;
        }
    }
    return true;
}

bool pause_dialog_step(Game_Scene& s, _INPUTDATA& in) {
    if (dialog_kind == DIALOG_KIND_NONE) return true;
    const Ui_centre c = ui_centre(s);
    const uint8_t r = ui_dialog_step(dialog_kind, s, in, c.cx, c.cy);
    if (r == DIALOG_YES) {
        dialog_kind = DIALOG_KIND_NONE;
        qv::console_write("The network battle was left from the pause menu.\n");
        leave_to_title(s, "");
        return false;
    }
    if (r == DIALOG_NO) dialog_kind = DIALOG_KIND_NONE;
    if (r == DIALOG_OPEN) in.release_buttons();
    return true;
}

// The local machine's input: the radio menu while it holds the radio chat open,
// otherwise this update's input.
void local_input(Game_Scene& s, const _INPUTDATA& in) {
    s.net_input = in;
    const _PLAYERDATA* own = s.match.player(s.own_slot_index);
    if (own && own->voice.chat_state == CHAT_WINDOW_OPEN) battle_radio_chat(s, in, s.net_input);
    // A phrase key or the window's choice.
    uint8_t radio = s.net_input.radio_phrase;
    // A phrase chosen while no input could go out waits for the next one sent.
    if (radio != 0)
        s.pending_radio = radio;
    else
        radio = s.pending_radio;
    s.net_input.radio_phrase = radio;
    if (s.host.live_keys && s.host.live_keys->invert_y) s.net_input.view_y = -s.net_input.view_y;
}

} // namespace

bool net_frame_timed_out(int32_t applied_frame, uint64_t ms_since_last_frame, uint32_t percent) {
    const uint64_t limit = applied_frame > NET_FRAME_TIMEOUT_FROM ? NET_FRAME_TIMEOUT_MS : NET_EARLY_FRAME_TIMEOUT_MS;
    return ms_since_last_frame > limit / 100 * std::clamp<uint32_t>(percent, 1, 100);
}


int32_t net_battle_record_index(int32_t type, int32_t character) {
    if (type < 0 || type > 3 || character < 0 || character >= NET_BATTLE_RECORDS / 4) return -1;
    const int32_t index = type + 4 * character;
    return index < NET_BATTLE_RECORDS ? index : -1;
}

// --- The scene's states ------------------------------------------------------------------

bool Game_Scene::update_net_load(const _INPUTDATA&) {
    // A connection that ends during the load is noticed in every part of it: the splash,
    // the loader (as soon as it has ended: it owns the match world until then) and the
    // wait for the others.
    const auto lost = [this] {
        if (!connection_gone(*this)) return false;
        qv::console_write("The connection to the server ended during the load: back to the title.\n");
        leave_to_title(*this, CONNECTION_CUT_TEXT);
        return true;
    };
    if (transition_kind < 0) {
        if (lost()) return true;
        // The splash stays its updates, then the loader rebuilds the match world. The
        // network threads go on meanwhile: the server does not wait for a watcher, and
        // gives up a client that takes nothing off its socket for long, however slowly
        // this machine loads; what comes is kept (Receive_queues) until the battle
        // takes it.
        if (frames_in_state >= NET_LOAD_MIN_FRAMES || clock_ms() - net_match_start_ms >= NET_LOAD_SPLASH_MS) {
            transition_kind = 0;
            start_loader();
        }
        return true;
    }
    if (transition_kind == 0) {
        if (!loader_finished()) return true;
        finish_transition();
        if (lost()) return true;
        if (loader_failed.load() || !net_battle) {
            // Nothing was built: back where the fade went instead (the lobby).
            state = target_state;
            return true;
        }
        transition_kind = 1;
        qv::console_write("Loaded: waiting for the other players.\n");
    }
    // The messages first: an error text the server sent before it closed the connection
    // is the line said.
    if (net && !poll_lobby(*this, false)) return true;
    if (lost()) return true;
    if (!net_battle->running()) {
        // Loaded: the match begins once every player has loaded it, or once the server
        // has cut the one that did not in time. The client waits while the server keeps
        // it and the match is still starting (the draw says it waits for the others),
        // and gives up only well past the server's own bound.
        // The ready message at once, then again every few seconds (by the clock, so a
        // slow machine's fewer updates send it as often).
        if (transition_kind == 1 || clock_ms() - net_ready_sent_ms >= NET_READY_RESEND_MS) {
            send_ready(*this);
            net_ready_sent_ms = clock_ms();
        }
        transition_kind = 2;
        const uint64_t waited = clock_ms() - net_match_start_ms;
        if (waited > net_begin_wait_ms) {
            qv::console_printf("The match did not begin %u s after its start: back to the title.\n",
                               static_cast<unsigned>(waited / 1000));
            leave_to_title(*this, MATCH_NOT_BEGUN_TEXT);
        }
        return true;
    }
    state = target_state;
    frames_in_state = 0;
    return true;
}

bool Game_Scene::update_net_battle(const _INPUTDATA& raw) {
    _INPUTDATA in = raw;
    if (match.phase != 0) sound_output().bgm_select_track(battle_music_track(match));
    if (!pause_dialog_step(*this, in)) return true;
    if (text_entry_mode) in.release_buttons();
    if (!net || !net_battle) {
        qv::console_write("The network battle has no connection: back to the title.\n");
        leave_to_title(*this, CONNECTION_CUT_TEXT);
        return true;
    }
    chat_step(*this);
    if (!poll_lobby(*this, true)) return true;
    // In the match's first frames the server may wait long for a slow player (and send
    // no frame meanwhile), but it answers a ping: one that answers nothing for the
    // watch's bound is gone. Past them a frame time-out as short does the same.
    if (applied_frame <= NET_FRAME_TIMEOUT_FROM && server_gone_silent(*net)) {
        qv::console_printf("The server said nothing for %u s in the match: back to the title.\n",
                           static_cast<unsigned>(net->silence.limit_ms() / 1000));
        leave_to_title(*this, CONNECTION_TIMED_OUT_TEXT);
        return true;
    }
    net_step_view = battle_step_view(*this);
    const uint32_t now = static_cast<uint32_t>(clock_ms());
    Net_battle& b = *net_battle;
    // No frame for too long: back to the title (also when the battle has stopped
    // without leaving this state).
    const auto frame_timeout = [&] {
        const uint64_t silent = clock_ms() - net_last_frame_ms;
        if (state == SCENE_NET_BATTLE && net_frame_timed_out(applied_frame, silent, net_cut_time_percent)) {
            qv::console_printf("No frame came from the server for %u s: back to the title.\n",
                               static_cast<unsigned>(silent / 1000));
            leave_to_title(*this, CONNECTION_TIMED_OUT_TEXT);
        }
        return true;
    };
    if (b.watching()) {
        net_input = in;
        b.update(nullptr, sender_of(*this), now, applied_by(*this));
    } else {
        local_input(*this, in);
        if (!b.running()) return frame_timeout();
        _VIEWANGLES& v = *view_state;
        match.update_view(&v, net_input);
        const float values[4] = {v.pitch, v.yaw, v.pitch_change, v.yaw_change};
        b.set_view(v.reset, values);
        const int32_t before = b.next_send_frame();
        b.update(&net_input, sender_of(*this), now, applied_by(*this));
        const _SENTFRAME* last = b.sent_frames().last;
        if (b.next_send_frame() != before && last && last->sent) {
            pending_radio = 0;
            if (v.reset == 2) v.reset = 1;
        }
        input_skip = b.input_skip();
        next_send_frame = b.next_send_frame();
    }
    receive_channel = applied_frame;
    return frame_timeout();
}

bool Game_Scene::update_net_battle_end(const _INPUTDATA& in) {
    // The room goes on while the question waits: its messages are read (the room, the
    // rule, chat, ping replies) so that none piles up unread and the server never gives
    // this client up, and what the lobby must act on waits for it in order.
    if (net) lobby_read_while_busy(net->lobby);
    const Ui_centre c = ui_centre(*this);
    const uint8_t used = replay_save_prompt_step(*this, in, c.cx, c.cy);
    const bool answered = used != 0 && replay_save_state != 1;
    // The question waits for its answer however long it takes: leaving on a bound would
    // lose the replay and hand the answer's click to the lobby. The bound holds only
    // when no question is on screen (saving switched off meanwhile).
    const bool asking = ui_recording(*this) && replay_save_state == 1;
    if (answered || (!asking && frames_in_state > NET_BATTLE_END_FRAMES)) {
        // The loader frees the battle by its state, and saves the replay when asked to.
        state = SCENE_NET_BATTLE;
        if (fade_to(SCENE_LOBBY)) start_loader();
    }
    return true;
}

void Game_Scene::net_battle_client_setup() {
    Net_battle_client client;
    client.step_view = &net_step_view;
    client.before_frame = [this] { match.update_camera(net_input); };
    client.local_view = own_slot_index >= 0;
    net_battle->set_client(std::move(client));
}
