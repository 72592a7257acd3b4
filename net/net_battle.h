#pragma once
// The headless core of a client's network battle: the match world set up from the
// server's start table and rule (the client never steps it), the input of each frame
// sent on the frame's channel with the input delay and the key rate, and every frame
// the server sends applied on its end marker through the network client's path (the
// status, each machine's snapshot through its network update, the shots), after which
// the frame's records are built again from the world and hashed as the server's are.
//
// A player (its id in the start table's humans) waits for each frame in turn, once it
// is input_delay frames ahead of it: under a key rate the frames whose input it skipped
// too, which the server stepped with its last input repeated, so every frame is
// rebuilt from the server's records. A watcher (no slot) sends nothing, keeps every
// frame after the last it completed however far behind it is, and plays one frame per
// client frame once five are held, more while it holds many (it catches up). Nothing
// here blocks: the caller runs `update` once per client frame and `receive` as often
// as it likes in between, so one thread can drive many clients. Nothing is drawn,
// heard or shown.
//
// Received records are untrusted: a message of the wrong length or kind on a frame
// channel, a snapshot beyond the match's players, and a frame whose end marker was
// taken already (a repeat, or one out of order) are dropped with one line each.
#include "game/match/match.h"
#include "game/records/input_record.h"
#include "game/records/rule_records.h"
#include "game/records/snapshot_records.h"
#include "game/replay/replay_match.h"
#include "net/packet.h"
#include "net/sent_frame.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Random_source;
class Receive_queues;

// The farthest a client sends ahead of the frame it applies.
constexpr int32_t NET_BATTLE_MAX_AHEAD = 20;
// Frames a watcher holds before it plays the oldest.
constexpr int32_t NET_BATTLE_WATCH_BUFFER = 5;
// A watcher behind the match catches up: beyond its buffer it plays one more frame per
// client frame for every NET_BATTLE_CATCH_UP_STEP frames it holds, at most
// NET_BATTLE_CATCH_UP_MAX in one client frame, so it reaches the match's end (its
// result included) before the server goes back to its lobby.
constexpr int32_t NET_BATTLE_CATCH_UP_STEP = 8;
constexpr int32_t NET_BATTLE_CATCH_UP_MAX = 60;
// The frames a watcher plays in one client frame while it holds `held` complete frames.
int32_t net_battle_watch_frames(size_t held);
// The wire bytes of every frame message of a whole match of `players` machines under a
// rule of `game_time_s` seconds (0 or less: no limit, taken as NET_BATTLE_MATCH_SECONDS),
// with NET_BATTLE_MATCH_EXTRA_SECONDS more for its opening and result, at most
// NET_BATTLE_MATCH_BYTES_MAX: what a client keeps of the frames it cannot take yet.
constexpr int32_t NET_BATTLE_MATCH_SECONDS = 600;
constexpr int32_t NET_BATTLE_MATCH_EXTRA_SECONDS = 60;
constexpr size_t NET_BATTLE_MATCH_BYTES_MAX = size_t{512} << 20;
size_t net_battle_match_bytes(int32_t game_time_s, int32_t players);
// Frame channels a player takes after the last frame it completed (it is never further
// ahead of the server than NET_BATTLE_MAX_AHEAD plus the key rate's skips), and those
// every client takes between matches (from a match's start until its battle is set up,
// every channel: the lobby client); any other is dropped on arrival. A watcher takes
// every channel after the last frame it completed.
constexpr uint32_t NET_BATTLE_CHANNEL_WINDOW = 256;
// The delay a rule or preset may ask for is kept below the farthest send-ahead, so a
// client always reaches the frames it waits for.
constexpr int32_t NET_BATTLE_MAX_DELAY = NET_BATTLE_MAX_AHEAD - 1;

// One frame the battle applied.
struct Net_battle_frame {
    int32_t frame = 0;
    uint64_t snap = 0;          // hash of the records built again from the world (frame_records_hash)
    bool own_input = false;     // the frame's input was this client's: latency_ms holds
    uint32_t latency_ms = 0;    // from sending the frame's input to taking its end marker
    // ---- What a drawn client acts on (see Net_battle_client) ----
    bool with_status = false;   // the server's frame carried a match status
    int32_t view_event = 0;     // the watched machine's view event of the frame (VIEW_EVENT_*)
    bool defeated = false;      // a machine became a wreck in the frame
    // The frame's records built again from the world (status and one snapshot per
    // player), valid during the report only.
    const Replay_frame_records* records = nullptr;
};

// What a client with a screen adds to the battle; a headless client leaves it unset.
struct Net_battle_client {
    // The drawing and lock sounds of the frames applied (null: none).
    const Match_step_view* step_view = nullptr;
    // Runs once before each frame is applied (the match camera).
    std::function<void()> before_frame;
    // The local view travels with each input and steers the local machine: the mode
    // byte and four view values of the next input sent (set_view), and the values
    // sent with a frame's input given back when the frame is applied.
    bool local_view = false;
};

class Net_battle {
public:
    // world: this client's own match world, resources loaded; queues: the receive
    // queues of its connection; random: the simulation source of this world, installed
    // while the world runs (the process has one slot for it, shared by every world).
    Net_battle(_MATCH& world, Receive_queues& queues, Random_source& random);
    Net_battle(const Net_battle&) = delete;
    Net_battle& operator=(const Net_battle&) = delete;

    // The match from the start table and the rule: the humans first, then the
    // computer players; own_player_id picks this client's slot among the humans (none:
    // a watcher). input_delay is clamped to 1 .. NET_BATTLE_MAX_DELAY. False, with why,
    // when the table or rule cannot make a match.
    bool setup(const _PLAYERTABLE& table, const _GAMERULE& rule, int32_t own_player_id, int32_t input_delay,
               uint8_t key_rate, std::string& why);
    // The server's ready message came: frames are sent and received from 1.
    void start();
    // The battle ends (the match is over or the connection is gone): a watcher plays
    // out the frames it holds, and a player applies those that came complete (no input
    // is sent any more, so the input delay holds them back no longer), each reported;
    // a frame not complete, and any after it, is not. The frame channels are dropped
    // (the first frames of a next match are taken again), and the world torn down.
    void finish(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied);
    // finish in two halves: the frames that came complete played out (the world stays
    // as they leave it, for a result screen), and the rest: no battle, the frame
    // channels dropped and the world torn down (also for a battle given up).
    void play_out(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied);
    void abandon();

    // A client with a screen (see Net_battle_client); kept until changed.
    void set_client(Net_battle_client client) { client_ = std::move(client); }
    // The view the next input carries (with local_view): its mode byte and four values.
    void set_view(uint8_t mode, const float (&values)[4]);

    // One client frame. A player passes the input it would send (null: it sends
    // nothing this frame, as an idle or stalled client); the input goes out for the
    // next frame when the key rate does not skip it and the client is less than
    // NET_BATTLE_MAX_AHEAD frames ahead; send gets the message. Then, once the client
    // is input_delay frames ahead, the frame to apply is waited for (see receive). A
    // watcher takes the frames that came and plays its oldest once it holds
    // NET_BATTLE_WATCH_BUFFER (net_battle_watch_frames of them). Each applied frame is
    // reported.
    void update(const _INPUTDATA* input, const std::function<bool(const PacketData&)>& send, uint32_t now_ms,
                const std::function<void(const Net_battle_frame&)>& applied);
    // Takes what arrived on the frame channels; a frame waited for is applied as soon
    // as its end marker is taken (reported). True when a frame was applied.
    bool receive(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied);

    bool running() const { return running_; }
    bool watching() const { return own_slot_ < 0; }
    bool waiting() const { return waiting_; }
    int32_t own_slot() const { return own_slot_; }
    int32_t next_send_frame() const { return next_send_frame_; }
    int32_t applied_frame() const { return applied_frame_; }
    int32_t input_delay() const { return input_delay_; }
    uint8_t input_skip() const { return input_skip_; }
    const Sent_frame_queue& sent_frames() const { return sent_frames_; }
    uint64_t dropped_messages() const { return dropped_; }

private:
    // One frame's records as they arrive.
    struct Frame_records {
        int32_t frame = 0;
        bool has_status = false;
        _MATCHSTATUS status{};
        _PLAYERSNAPSHOT snapshots[MATCH_MAX_MACHINES]{};
        int32_t count = 0;
    };
    // A complete frame a watcher holds: its snapshots only, so a watcher far behind
    // keeps no room for players the match does not have.
    struct Held_frame {
        int32_t frame = 0;
        bool has_status = false;
        _MATCHSTATUS status{};
        std::vector<_PLAYERSNAPSHOT> snapshots;
    };

    void send_step(const _INPUTDATA& input, const std::function<bool(const PacketData&)>& send, uint32_t now_ms);
    bool receive_own(uint32_t now_ms, const std::function<void(const Net_battle_frame&)>& applied);
    void receive_watched();
    // False when the message was dropped.
    bool take_record(const PacketData& p, Frame_records& into);
    // The frame from its records (null snapshots and count 0: none came, each machine
    // carried forward).
    Net_battle_frame apply(const _MATCHSTATUS* status, const _PLAYERSNAPSHOT* snapshots, int32_t count,
                           const float* view_values);
    // Plays up to `count` of the frames a watcher holds, oldest first.
    void play_held(size_t count, const std::function<void(const Net_battle_frame&)>& applied);
    void drop(const char* what, uint32_t channel);
    void open_window();
    // The frame of the channel is complete: the channel is dropped and the window moves on.
    void completed(uint32_t channel);

    _MATCH& world_;
    Receive_queues& queues_;
    Random_source& random_;

    bool running_ = false;
    bool set_up_ = false;
    int32_t own_slot_ = -1;
    int32_t input_delay_ = 3;
    uint8_t key_rate_ = 0;
    uint8_t input_skip_ = 0;
    uint8_t input_skip_counter_ = 0;
    int32_t next_send_frame_ = 1;
    int32_t applied_frame_ = 1;
    uint32_t receive_channel_ = 1;
    uint32_t completed_channel_ = 0;    // the last frame whose end marker was taken
    bool waiting_ = false;
    Sent_frame_queue sent_frames_;
    Frame_records pending_;              // the frame being received
    std::deque<Held_frame> held_;        // a watcher's complete frames, oldest first
    uint64_t dropped_ = 0;
    Net_battle_client client_;
    uint8_t view_mode_ = 0;
    float view_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Replay_frame_records rebuilt_;       // the records of the frame being reported
};
