#include "server/server_tick.h"

#include "game/core/random_source.h"
#include "game/player/player_motion.h"
#include "game/replay/replay.h"
#include "net/messages.h"
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/player_manager.h"
#include "platform/os/console.h"
#include "server/input_collector.h"
#include "server/match_start.h"
#include "server/player_queries.h"
#include "server/server_app.h"
#include "server/server_cfg.h"
#include "server/server_network.h"
#include "server/server_state.h"
#include "server/server_world.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

bool run_chain(Server_context& ctx, const Handler_chains& chains, PacketData& message) {
    const auto chain = chains.find(ctx.state.server_state);
    return chain != chains.end() && chain->second.run(message);
}

} // namespace

bool server_handle_system_message(Server_context& ctx, const Handler_chains& chains, PacketData& message) {
    if (!admit_message(ctx, message)) return false;
    if (run_chain(ctx, chains, message)) return true;
    qv::console_write("Unknown System Packet\n");
    return false;
}

namespace {

// A match that starts has its ready forward still to come.
void note_state(Server_context& ctx) {
    if (ctx.state.server_state == ctx.seen_state) return;
    ctx.seen_state = ctx.state.server_state;
    ctx.ready_forwarded = false;
}

bool in_game(const Server_context& ctx) { return ctx.state.server_state == static_cast<int32_t>(SERVER_STATE_GAME); }

// Milliseconds from `since` to `now` on the wrapping 32-bit clock.
uint32_t elapsed(uint32_t now, uint32_t since) { return now - since; }

bool took_shot_records(const _PLAYERSNAPSHOT& s) { return s.spawn_count != 0 || s.end_count != 0; }

} // namespace

size_t server_tick_pass(Server_context& ctx, const Handler_chains& chains) {
    if (ctx.state.server_running != 1) return 0;
    if (!ctx.transport.event_thread_active()) return 0;
    const uint64_t now = ctx.now_ms();

    // Connections whose hello never came, and refused ones whose text has gone out.
    std::vector<bool> said;
    const std::vector<uint32_t> due = ctx.guard.due_closes(now, &said);
    for (size_t i = 0; i < due.size(); ++i) {
        if (Server_players(ctx.registry).has_socket(due[i])) continue;
        if (said[i]) qv::console_printf("closed sock=%x: no accepted hello\n", due[i]);
        ctx.transport.close_connection(due[i]);
    }

    if (ctx.deferred) {
        if (now < ctx.deferred->due_ms) return 0;
        Server_context::Deferred step = std::move(*ctx.deferred);
        ctx.deferred.reset();
        step.run(ctx);
    }
    note_state(ctx);
    // Players the send thread gave up: what the others waited for may be complete now.
    if (!ctx.deferred && ctx.net.take_removals_to_recheck()) {
        recheck_after_removal(ctx);
        note_state(ctx);
    }

    // Hellos kept while their address waited after failed hellos, now that its wait is
    // over (their budget was taken when they came).
    while (!ctx.deferred) {
        std::optional<PacketData> hello = ctx.guard.next_due_hello(now);
        if (!hello) break;
        run_chain(ctx, chains, *hello);
        note_state(ctx);
    }

    size_t taken = 0;
    Receive_queues& queues = ctx.transport.queues();
    while (taken < TICK_MESSAGES_PER_PASS) {
        PacketData* message = queues.pop(0);
        if (!message) break;
        ++taken;
        server_handle_system_message(ctx, chains, *message);
        release_packet(message);
        note_state(ctx);
        // A step deferred by a handler holds the rest of the queue back until it ran.
        if (ctx.deferred) break;
    }
    ctx.guard.report(ctx.now_ms());
    if (in_game(ctx) && !ctx.deferred && ctx.match_pass) {
        ctx.match_pass(ctx);
        note_state(ctx);
    }
    return taken;
}

bool server_tick_turn(Server_context& ctx, const Handler_chains& chains) {
    Receive_queues& queues = ctx.transport.queues();
    const uint64_t seen = queues.arrivals();
    const int32_t frame = ctx.state.current_frame;
    server_tick_pass(ctx, chains);
    if (ctx.state.current_frame != frame) return false;
    queues.wait_for_arrival(seen, TICK_PASS_SLEEP_MS);
    return true;
}

// ---- the match ---------------------------------------------------------------------

Match_cut_limits Match_cut_limits::at_percent(uint32_t percent) {
    percent = std::clamp<uint32_t>(percent, 1, 100);
    Match_cut_limits limits;
    limits.ready_ms = match_ready_ms(percent);
    limits.slow_ms = limits.slow_ms / 100 * percent;
    limits.early_slow_ms = limits.early_slow_ms / 100 * percent;
    // The give-up stays a second at least: a test client descheduled a moment must not
    // be dropped.
    limits.give_up_ms = std::max<uint32_t>(limits.give_up_ms / 100 * percent, 1000);
    return limits;
}

Server_match_tick::Server_match_tick(Server_context& ctx, const Match_tick_services& services)
    : ctx_(ctx), s_(services) {
    for (_INPUTDATA_EX& slot : step_slots_) slot.init();
}

const _INPUTDATA_EX& Server_match_tick::step_slot(int32_t i) const {
    return step_slots_[std::clamp(i, 0, TICK_STEP_SLOTS - 1)];
}

void Server_match_tick::pass() {
    if (!in_game(ctx_)) return;
    const uint32_t now = static_cast<uint32_t>(ctx_.now_ms());
    if (!running_) begin_match(now);
    // Time in which the server itself did not run (the process stopped, the machine
    // busy elsewhere) is no client's delay: the slow-client bound does not count it.
    if (elapsed(now, last_pass_ms_) > TICK_STALL_MS) progress_ms_ += elapsed(now, last_pass_ms_) - TICK_PASS_SLEEP_MS;
    last_pass_ms_ = now;
    if (!s_.world.in_match()) {
        // Nothing to step (the world went away under the match): the players go back.
        return_to_lobby("the match world holds no match; back to the lobby\n");
        return;
    }
    const int32_t frame = ctx_.state.current_frame;
    if (window_frame_ != frame) {
        // Inputs are taken for this frame and those just ahead; what is left of frames
        // already past is dropped.
        ctx_.net.accept_frames(frame);
        ctx_.transport.queues().clear_frames_below(static_cast<uint32_t>(frame));
        window_frame_ = frame;
    }

    readiness(now);
    collect_inputs();
    if (ctx_.collector.active_human_count() <= 0) {
        return_to_lobby("プレイヤーがいないので待機モードに移行戻る\n");
        return;
    }
    if (ctx_.collector.frame_complete(frame))
        run_frame(now);
    else if (!ctx_.ready_forwarded)
        // The ready players wait for the others and send no input until everyone is
        // ready: nobody is slow yet (the ready rule cuts one that never gets ready). The
        // clock of the slow-client bound starts when the ready message goes out.
        progress_ms_ = now;
    else
        slow_client_check(now);
}

void Server_match_tick::begin_match(uint32_t now) {
    running_ = true;
    window_frame_ = -1;
    progress_ms_ = now;
    last_pass_ms_ = now;
    frames_stepped_ = 0;
    // The match start opened the frame channels (what an earlier match left on them
    // dropped); inputs that came since are this match's.
    for (_INPUTDATA_EX& slot : step_slots_) slot.init();
}

void Server_match_tick::readiness(uint32_t now) {
    const int32_t frame = ctx_.state.current_frame;
    const bool ready_due = elapsed(now, ctx_.state.game_start_time) > s_.limits.ready_ms;
    std::optional<std::pair<uint32_t, int32_t>> unready;
    {
        std::lock_guard<std::recursive_mutex> hold(ctx_.registry.lock);
        for (const auto& [socket, p] : ctx_.registry.players) {
            if (p->ready == 2) {
                if (p->state != CHARASELECT_STATE_PLAYER_PLAYING)
                    p->lag_mark = 0;
                else if (ctx_.collector.last_frame(p->slot) != frame)
                    p->lag_mark = ctx_.collector.repeat_input(p->slot, frame) ? 1 : 0;
            } else if (p->ready == 1 && ready_due && !unready &&
                       p->state != CHARASELECT_STATE_PLAYER_SPECTATING) {
                // Only a client the match waits for is cut by the ready bound. A watcher
                // still loading holds nobody back, and one that stops reading is given up
                // by the transport: however long its load takes on a slow machine, it stays.
                unready = {socket, p->slot};
            }
        }
    }
    if (unready) {
        qv::console_printf("反応のないクライアントを切断しました ID=%d \n", unready->second);
        cut(unready->first);
    }
}

void Server_match_tick::collect_inputs() {
    const auto channel = static_cast<uint32_t>(ctx_.state.current_frame);
    Receive_queues& queues = ctx_.transport.queues();
    for (size_t taken = 0; taken < TICK_MESSAGES_PER_PASS; ++taken) {
        PacketData* message = queues.pop(channel);
        if (!message) break;
        // Only a playing client's own input of the exact length is taken; anything
        // else on a frame channel is dropped (one line a second at most: a peer may flood).
        const uint32_t type = packet_type(*message);
        if (type == PACKET_TYPE_CLIENT_INPUT)
            take_client_input(ctx_.collector, ctx_.registry, *message);
        else if (dropped_line_.allow(ctx_.now_ms()))
            qv::console_printf("frame %u: message type %x dropped sock=%x\n", channel, type, message->socket);
        release_packet(message);
    }
}

void Server_match_tick::run_frame(uint32_t now) {
    progress_ms_ = now;
    Server_world& world = s_.world;
    _MATCH& match = world.match();
    const int32_t frame = ctx_.state.current_frame;
    const int32_t players = std::clamp(world.player_count(), 0, std::min(TICK_STEP_SLOTS, MATCH_MAX_MACHINES));
    const int32_t humans = std::clamp(world.human_count(), 0, std::min(players, INPUT_SLOT_COUNT));

    for (int32_t i = 0; i < humans; ++i) step_slots_[i] = ctx_.collector.input(i);
    for (Server_cpu_ai& cpu : ctx_.state.cpu_ai_list) {
        const int32_t s = cpu.player_index;
        if (s < humans || s >= players) continue;
        _INPUTDATA& input = step_slots_[s].input;
        if (match.player(s)->match.motion == MOTION_OUT_OF_PLAY)
            input.buttons[BUTTON_OK].frames_held = 1;
        else
            cpu.ai.think(match.targets, match.time_counter, input);
    }

    const Server_frame& result = world.step(step_slots_, players);
    ++frames_stepped_;
    if (result.event == 1) {
        end_match();
        return;
    }

    // A frame that carries a status change or a shot record ends every lag mark. (Every
    // frame reaches every player of the match, those whose input was repeated too.)
    const int32_t count = std::clamp(result.snapshot_count, 0, MATCH_MAX_MACHINES);
    if (result.event == 2 || std::any_of(result.snapshots, result.snapshots + count, took_shot_records))
        clear_lag_marks();

    // The lag marks are settled: the batch goes to its recipients as they stand now.
    // Queueing copies the fragments outside the block pool, so a frame batch is refused
    // only when it is malformed; a frame that cannot go out is said, never skipped unseen.
    if (!world.make_batch(static_cast<uint32_t>(frame), maker_))
        qv::console_printf("frame %d: its batch could not be made\n", frame);
    else if (!ctx_.net.queue_fragments(maker_.fragments()))
        qv::console_printf("frame %d: its batch could not be queued\n", frame);
    maker_.clear();

    s_.log.record_frame(frame, result);
    ctx_.state.current_frame = frame + 1;
}

void Server_match_tick::slow_client_check(uint32_t now) {
    const int32_t frame = ctx_.state.current_frame;
    const uint32_t bound = frame <= s_.limits.early_frames ? s_.limits.early_slow_ms : s_.limits.slow_ms;
    if (elapsed(now, progress_ms_) <= bound) return;
    // The first ready player whose input is missing; one not yet ready is the ready
    // rule's to cut.
    const int32_t slots = ctx_.collector.slot_count();
    for (int32_t s = 0; s < slots; ++s) {
        if (!ctx_.collector.active(s) || ctx_.collector.last_frame(s) == frame) continue;
        uint32_t socket = 0;
        if (!Server_players(ctx_.registry).find_socket_by_slot(s, &socket)) continue;
        bool ready = false;
        {
            std::lock_guard<std::recursive_mutex> hold(ctx_.registry.lock);
            const Player* p = ctx_.registry.find(socket);
            ready = p && p->ready == 2 && p->state == CHARASELECT_STATE_PLAYER_PLAYING;
        }
        if (!ready) continue;
        qv::console_printf("低速クライアントを切断しましたID=%d\n", s);
        cut(socket);
        return;
    }
}

void Server_match_tick::cut(uint32_t socket) {
    gaming_disconnect(ctx_, socket);
    ctx_.transport.close_connection(socket);
}

void Server_match_tick::clear_lag_marks() {
    std::lock_guard<std::recursive_mutex> hold(ctx_.registry.lock);
    for (const auto& [socket, p] : ctx_.registry.players) p->lag_mark = 0;
}

void Server_match_tick::end_match() {
    Server_match_log& log = s_.log;
    if (log.logging && log.current) {
        std::string path;
        if (replay_save(*log.current, s_.log_folder, &path)) last_log_path_ = path;
    }
    log.current.reset();

    {
        std::lock_guard<std::recursive_mutex> hold(ctx_.registry.lock);
        for (const auto& [socket, p] : ctx_.registry.players) {
            int32_t state = p->state;
            if (state == CHARASELECT_STATE_PLAYER_PLAYING || state == CHARASELECT_STATE_PLAYER_SELECTED)
                state = CHARASELECT_STATE_PLAYER_SELECTING;
            else if (state == CHARASELECT_STATE_PLAYER_SPECTATING)
                state = CHARASELECT_STATE_PLAYER_WATCHING;
            p->set_authority(p->id, p->slot, state, p->score);
            p->lag_mark = 0;
        }
    }
    // Only the slots the match used go back to the neutral input.
    ctx_.collector.end_match();
    PacketData message;
    make_state_change(message, SERVER_STATE_LOBBY);
    ctx_.net.queue_send(0, message, BROADCAST_ALL);

    s_.world.teardown();
    Server_players(ctx_.registry).reset_after_match();
    ctx_.state.enter_lobby();
    next_map();

    make_game_rule(message, ctx_.state.running_rule);
    ctx_.net.queue_send(0, message, BROADCAST_ALL);
    make_player_list(message, ctx_.registry);
    ctx_.net.queue_send(0, message, BROADCAST_ALL);
    leave_match();
}

void Server_match_tick::next_map() {
    const auto count = static_cast<uint32_t>(ctx_.cfg.item.map_names.names.size());
    if (count == 0) return;
    uint32_t& index = ctx_.state.map_index;
    if (ctx_.cfg.item.map_random)
        index = s_.map_random.next() % count;
    else
        index = index + 1 >= count ? 0 : index + 1;
    set_running_map(ctx_.cfg, ctx_.state);
}

void Server_match_tick::return_to_lobby(const char* line) {
    qv::console_write(line);
    s_.world.teardown();
    ctx_.state.enter_lobby();
    {
        std::lock_guard<std::recursive_mutex> hold(ctx_.registry.lock);
        for (const auto& [socket, p] : ctx_.registry.players) {
            p->lag_mark = 0;
            p->ready = 0;
            p->set_authority(p->id, p->slot, CHARASELECT_STATE_PLAYER_WATCHING, p->score);
        }
    }
    ctx_.collector.end_match();
    // The abandoned match is not saved; its log need not wait for the next start.
    s_.log.current.reset();
    PacketData message;
    make_state_change(message, SERVER_STATE_LOBBY);
    ctx_.net.queue_send(0, message, BROADCAST_ALL);
    make_game_rule(message, ctx_.state.running_rule);
    ctx_.net.queue_send(0, message, BROADCAST_ALL);
    leave_match();
}

void Server_match_tick::leave_match() {
    running_ = false;
    window_frame_ = -1;
    // Inputs sent for this match must not count in the next one.
    ctx_.net.match_frames(false);
}
