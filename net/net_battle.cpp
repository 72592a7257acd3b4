// A client's network battle without a screen: send pacing, frame reception and the
// network client's apply path, for a player and for a watcher.
#include "net/net_battle.h"

#include "game/core/random_source.h"
#include "game/match/match_snapshot.h"
#include "game/player/player_view.h"
#include "game/replay/replay_match.h"
#include "net/messages.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/receive_queue.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cstring>
#include <iterator>

int32_t net_battle_watch_frames(size_t held) {
    if (held < static_cast<size_t>(NET_BATTLE_WATCH_BUFFER)) return 0;
    const size_t beyond = held - static_cast<size_t>(NET_BATTLE_WATCH_BUFFER);
    return static_cast<int32_t>(std::min<size_t>(1 + beyond / NET_BATTLE_CATCH_UP_STEP, NET_BATTLE_CATCH_UP_MAX));
}

size_t net_battle_match_bytes(int32_t game_time_s, int32_t players) {
    const auto seconds = static_cast<uint64_t>(game_time_s > 0 ? game_time_s : NET_BATTLE_MATCH_SECONDS) +
                         static_cast<uint64_t>(NET_BATTLE_MATCH_EXTRA_SECONDS);
    const auto machines = static_cast<uint64_t>(std::clamp(players, 1, MATCH_MAX_MACHINES));
    const uint64_t frame = PACKET_HEADER_SIZE + PACKET_TAIL_SIZE + sizeof(_MATCHSTATUS) +
                           machines * (PACKET_HEADER_SIZE + PACKET_TAIL_SIZE + sizeof(_PLAYERSNAPSHOT)) +
                           PACKET_HEADER_SIZE + PACKET_TAIL_SIZE;
    // At most an hour of frames is counted, so the product cannot overflow.
    const uint64_t bytes = std::min<uint64_t>(seconds, 3600) * 60 * frame;
    return static_cast<size_t>(std::min<uint64_t>(bytes, NET_BATTLE_MATCH_BYTES_MAX));
}

Net_battle::Net_battle(_MATCH& world, Receive_queues& queues, Random_source& random)
    : world_(world), queues_(queues), random_(random) {}

bool Net_battle::setup(const _PLAYERTABLE& table, const _GAMERULE& rule, int32_t own_player_id, int32_t input_delay,
                       uint8_t key_rate, std::string& why) {
    Simulation_random_scope scope(random_);
    // Nothing of an earlier match carries into this one: the frame state is set here and
    // by start(), and the view a first input carries is level until the client sets it.
    // What stays is the connection's own: the count of dropped messages and the client's
    // hooks (set_client).
    running_ = false;
    set_up_ = false;
    own_slot_ = -1;
    waiting_ = false;
    view_mode_ = 0;
    std::fill(std::begin(view_), std::end(view_), 0.0f);
    pending_ = Frame_records{};
    held_.clear();
    sent_frame_clear(sent_frames_);
    if (table.count < 1 || table.count > MATCH_MAX_MACHINES || table.cpu_count < 0 || table.cpu_count > table.count) {
        why = "the start table holds " + std::to_string(table.count) + " players, " +
              std::to_string(table.cpu_count) + " of them computer players";
        return false;
    }
    // The humans come first; this client plays the one that carries its id.
    const int32_t humans = table.count - table.cpu_count;
    for (int32_t i = 0; i < humans; ++i)
        if (own_player_id >= 0 && table.entries[i].slot.id == own_player_id) own_slot_ = i;
    if (!world_.setup(own_slot_, table.entries, table.count, 0, rule, table.cpu_count)) {
        why = "the start table and the rule make no match";
        own_slot_ = -1;
        return false;
    }
    input_delay_ = std::clamp(input_delay, 1, NET_BATTLE_MAX_DELAY);
    key_rate_ = key_rate;
    set_up_ = true;
    // The match's frames are taken from now on: the players need not wait for a
    // watcher's ready message, so its first frames may come before the server's.
    completed_channel_ = 0;
    open_window();
    return true;
}

void Net_battle::start() {
    if (!set_up_) return;
    running_ = true;
    next_send_frame_ = 1;
    applied_frame_ = 1;
    receive_channel_ = 1;
    completed_channel_ = 0;
    waiting_ = false;
    // A fixed key rate skips from the first input on (frames 1, 4, 7, ... under rate 2);
    // the adaptive rates start without skipping and choose from the frames' age.
    input_skip_ = key_rate_ == 1 || key_rate_ == 2 ? key_rate_ : 0;
    input_skip_counter_ = 0;
    sent_frame_clear(sent_frames_);
    pending_ = Frame_records{};
    held_.clear();
    open_window();
}

void Net_battle::finish(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied) {
    play_out(now_ms, applied);
    abandon();
}

void Net_battle::play_out(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied) {
    if (running_ && watching()) {
        receive_watched();
        play_held(held_.size(), applied);
    }
    // A player's frames in order while the server's records of the next one are there
    // and complete: those of its inputs, and under a key rate those the server stepped
    // past its last input with that input repeated.
    while (running_ && !watching() && (waiting_ || !queues_.empty(static_cast<uint32_t>(applied_frame_)))) {
        if (!waiting_) {
            waiting_ = true;
            pending_ = Frame_records{};
            pending_.frame = applied_frame_;
        }
        if (!receive_own(now_ms, applied)) break;
    }
    running_ = false;
    waiting_ = false;
}

void Net_battle::abandon() {
    running_ = false;
    waiting_ = false;
    held_.clear();
    sent_frame_clear(sent_frames_);
    queues_.clear_frames();
    // The server sends a next match's frames only after its switch to that match, so
    // nothing of this one can come any more; a watcher's first frames may come before
    // it has set the next match up, and they wait for it.
    queues_.accept_window(1, NET_BATTLE_CHANNEL_WINDOW);
    if (set_up_) {
        Simulation_random_scope scope(random_);
        world_.teardown();
    }
    set_up_ = false;
}

void Net_battle::set_view(uint8_t mode, const float (&values)[4]) {
    view_mode_ = mode;
    for (int i = 0; i < 4; ++i) view_[i] = values[i];
}

// Frames are taken after the last one completed: a repeat of a frame whose end was
// taken is refused on arrival rather than applied twice. A watcher takes every later
// one: the server does not wait for it, so it may be any number of frames behind (its
// network threads pause while it loads the match), and the reader's hold-back on the
// frame channels keeps the frames waiting in the queues few whatever the distance.
void Net_battle::open_window() {
    const uint32_t first = completed_channel_ + 1;
    queues_.accept_window(first, set_up_ && watching() ? UINT32_MAX - completed_channel_ : NET_BATTLE_CHANNEL_WINDOW);
}

void Net_battle::completed(uint32_t channel) {
    queues_.clear(channel);
    completed_channel_ = std::max(completed_channel_, channel);
    open_window();
}

void Net_battle::drop(const char* what, uint32_t channel) {
    ++dropped_;
    qv::console_printf("frame %u: %s dropped\n", channel, what);
}

void Net_battle::update(const _INPUTDATA* input, const std::function<bool(const PacketData&)>& send,
                        uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied) {
    if (!running_) return;
    if (watching()) {
        // The oldest frames, one per client frame while five or more are held, more
        // while many are.
        receive_watched();
        play_held(static_cast<size_t>(net_battle_watch_frames(held_.size())), applied);
        return;
    }
    if (!waiting_) {
        if (input) send_step(*input, send, now_ms);
        // The match is applied only once this client is input_delay frames ahead.
        if (next_send_frame_ - applied_frame_ < input_delay_) return;
        waiting_ = true;
        pending_ = Frame_records{};
        pending_.frame = applied_frame_;
    }
    receive_own(now_ms, applied);
}

bool Net_battle::receive(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied) {
    if (!running_) return false;
    if (watching()) {
        receive_watched();
        return false;
    }
    return waiting_ && receive_own(now_ms, applied);
}

void Net_battle::send_step(const _INPUTDATA& input, const std::function<bool(const PacketData&)>& send,
                           uint32_t now_ms) {
    const float no_view[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const bool with_view = client_.local_view;
    const float(&view)[4] = with_view ? view_ : no_view;
    if (input_skip_counter_ == 0 && next_send_frame_ - applied_frame_ < NET_BATTLE_MAX_AHEAD) {
        _INPUTDATA_EX ex;
        ex.init();
        ex.set(input, with_view ? view_mode_ : 0, view[0], view[1], view[2], view[3]);
        // The frames the server may fill with this input while the next ones are skipped.
        ex.input.reserved_byte = input_skip_;
        PacketData* block = alloc_packet();
        if (block) {
            make_client_input(*block, static_cast<uint32_t>(next_send_frame_), static_cast<uint32_t>(own_slot_), ex);
            send(*block);
            release_packet(block);
        }
        if (input_skip_ > 0) input_skip_counter_ = input_skip_;
        // The record is kept even when no block was free: the server repeats the last input.
        sent_frame_push_at(sent_frames_, 1, next_send_frame_, view, now_ms);
        ++next_send_frame_;
    } else if (input_skip_counter_ > 0) {
        sent_frame_push_at(sent_frames_, 0, next_send_frame_, view, now_ms);
        ++next_send_frame_;
        --input_skip_counter_;
    }
}

bool Net_battle::take_record(const PacketData& p, Frame_records& into) {
    const uint32_t channel = packet_channel(p);
    const uint32_t type = packet_type(p);
    if (type != PACKET_TYPE_SERVER_FRAME_STATUS && type != PACKET_TYPE_SERVER_FRAME_PLAYER &&
        type != PACKET_TYPE_SERVER_FRAME_END) {
        drop("a message that is no frame record", channel);
        return false;
    }
    if (!packet_length_accept(p)) {
        ++dropped_;
        return false;
    }
    if (type == PACKET_TYPE_SERVER_FRAME_STATUS) {
        std::memcpy(&into.status, packet_payload(p), sizeof into.status);
        into.has_status = true;
    } else if (type == PACKET_TYPE_SERVER_FRAME_PLAYER) {
        if (into.count >= MATCH_MAX_MACHINES || into.count >= world_.player_count) {
            drop("a snapshot beyond the match's players", channel);
            return false;
        }
        std::memcpy(&into.snapshots[into.count], packet_payload(p), sizeof into.snapshots[0]);
        ++into.count;
    }
    return true;
}

bool Net_battle::receive_own(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied) {
    // Every frame is applied whole from the server's records, in order: under a key
    // rate the frames whose input this client skipped too, which the server stepped
    // with its last input repeated. Only the server's records rebuild the frame the
    // server stepped; a frame carried forward without them would part from it.
    const auto channel = static_cast<uint32_t>(applied_frame_);
    bool frame_done = false;
    while (!frame_done) {
        PacketData* block = queues_.pop(channel);
        if (!block) break;
        Popped p(block);
        take_record(*p, pending_);
        if (packet_type(*p) == PACKET_TYPE_SERVER_FRAME_END) {
            completed(channel);
            frame_done = true;
        }
    }
    if (!frame_done) return false;
    receive_channel_ = channel + 1;

    // The oldest record is this frame's: the view values its input carried come back
    // with it (a frame without a record, past the last input, is steered by the view now).
    const _SENTFRAME* own = sent_frames_.first;
    Net_battle_frame done = apply(pending_.has_status ? &pending_.status : nullptr, pending_.snapshots,
                                  pending_.count, own ? own->view : view_);
    done.frame = applied_frame_;
    if (own && own->sent) {
        done.own_input = true;
        done.latency_ms = now_ms - own->time_stamp;
        // The skip after the next inputs follows the age of this client's own frames.
        input_skip_ = static_cast<uint8_t>(sent_frame_skip(sent_frames_, key_rate_, input_delay_, now_ms));
    }
    ++applied_frame_;
    sent_frame_pop(sent_frames_);
    waiting_ = false;
    pending_ = Frame_records{};
    applied(done);
    return true;
}

Net_battle_frame Net_battle::apply(const _MATCHSTATUS* status, const _PLAYERSNAPSHOT* snapshots, int32_t count,
                                   const float* view_values) {
    Simulation_random_scope scope(random_);
    Net_battle_frame done;
    done.with_status = status != nullptr;
    if (client_.before_frame) client_.before_frame();
    _VIEWANGLES angles{};
    if (client_.local_view && view_values) {
        angles.pitch = view_values[0];
        angles.yaw = view_values[1];
        angles.pitch_change = view_values[2];
        angles.yaw_change = view_values[3];
    }
    // The server steps the match; the round's result is decided on this side, from this
    // client's machine (its banner, music and poses). The records built again still
    // carry the server's phase.
    done.view_event = match_apply_remote_frame(world_, status, count > 0 ? snapshots : nullptr, count, true,
                                               client_.step_view, client_.local_view ? &angles : nullptr);
    replay_build_frame(world_, rebuilt_);
    done.snap = rebuilt_.hash();
    done.records = &rebuilt_;
    done.defeated = match_finish_remote_frame(world_) != 0;
    return done;
}

void Net_battle::receive_watched() {
    for (;;) {
        PacketData* block = queues_.pop(receive_channel_);
        if (!block) return;
        Popped p(block);
        const bool end = packet_type(*p) == PACKET_TYPE_SERVER_FRAME_END;
        take_record(*p, pending_);
        if (!end) continue;
        Held_frame& held = held_.emplace_back();
        held.frame = static_cast<int32_t>(receive_channel_);
        held.has_status = pending_.has_status;
        held.status = pending_.status;
        held.snapshots.assign(pending_.snapshots, pending_.snapshots + pending_.count);
        pending_ = Frame_records{};
        completed(receive_channel_);
        ++receive_channel_;
    }
}

void Net_battle::play_held(size_t count, const std::function<void(const Net_battle_frame&)>& applied) {
    for (size_t n = 0; n < count && !held_.empty(); ++n) {
        const Held_frame& f = held_.front();
        Net_battle_frame done = apply(f.has_status ? &f.status : nullptr, f.snapshots.data(),
                                      static_cast<int32_t>(f.snapshots.size()), nullptr);
        done.frame = f.frame;
        held_.pop_front();
        applied_frame_ = done.frame + 1;
        applied(done);
    }
}
