#pragma once
// The server tick. Each pass: connections that must go are closed, a deferred step
// whose time has come is run, then every system message waiting on channel 0 is handed
// to the handler chain of the server's state ("Unknown System Packet" when no handler
// takes it); while a match runs, the match's pass follows (Server_match_tick). The
// program's loop runs one pass on each message that arrives and at least every few
// milliseconds, in the lobby and in a match alike, so signals and the program's other
// duties are served between passes; after a pass that stepped a frame the next one
// follows at once (server_tick_turn).
#include "game/records/input_record.h"
#include "net/compressed_batch.h"
#include "net/match_wait.h"
#include "net/rate_line.h"
#include "server/message_handlers.h"

#include <cstddef>
#include <cstdint>
#include <string>

class Random_source;
class Server_world;
struct Server_match_log;

// The most channel-0 messages one pass handles; the rest wait for the next pass, so a
// flood cannot keep the loop from checking its deadlines and the quit request. The
// same bound holds for the input messages of the frame being collected.
constexpr size_t TICK_MESSAGES_PER_PASS = 256;
// The main loop's rest between passes.
constexpr uint32_t TICK_PASS_SLEEP_MS = 4;
// A gap between two passes of a match longer than this is time the server did not run;
// the slow-client bound leaves it out.
constexpr uint32_t TICK_STALL_MS = 1000;
// The step slots handed to the match step: one per match player at most.
constexpr int32_t TICK_STEP_SLOTS = 16;

// One pass. Returns the number of channel-0 messages taken from the queue.
size_t server_tick_pass(Server_context& ctx, const Handler_chains& chains);

// One turn of the program's loop: a pass, then the rest before the next one. The rest
// ends at the next message that arrives, and lasts at most TICK_PASS_SLEEP_MS. A pass
// that moved the match on to another frame is followed by the next pass at once: the
// clients send their inputs ahead of the frame being stepped, so after any hold-up
// (on the server's side or the clients') the next frames are often complete already,
// and a rest after each would let them out only one per rest. True when it rested.
bool server_tick_turn(Server_context& ctx, const Handler_chains& chains);

// Handle one system message (the pass's work on each; the block stays the caller's):
// the admission checks, then the chain of the current state. False when no handler
// took it (the line was printed) or it was not admitted.
bool server_handle_system_message(Server_context& ctx, const Handler_chains& chains, PacketData& message);

// How long the match waits before it cuts a client.
struct Match_cut_limits {
    // A client still not ready this long after the match start is cut (the clients
    // wait for the match to begin past this bound, net/match_wait.h).
    uint32_t ready_ms = MATCH_READY_MS;
    // No frame completed for this long: the first ready client whose input is missing
    // is cut, then one more each pass until a frame completes.
    uint32_t slow_ms = 10000;
    // The same bound up to frame early_frames, while clients may still be settling.
    uint32_t early_slow_ms = 30000;
    int32_t early_frames = 200;
    // A client that has not taken the whole of a message this long after it was queued
    // is given up by the send thread (the transport's stall bound).
    uint32_t give_up_ms = 10000;

    // Every bound at percent (1 to 100) of its length, the give-up not below a second
    // (tests shorten them).
    static Match_cut_limits at_percent(uint32_t percent);
};

// What the match's pass works on besides the handlers' context.
struct Match_tick_services {
    Server_world& world;
    Server_match_log& log;
    Random_source& map_random;   // the next map's draw when the configuration's map_random is on
    std::string log_folder;      // the folder that holds "log" (empty: the working folder)
    Match_cut_limits limits;
};

// The running match, one pass at a time: readiness and late inputs, the inputs of the
// frame being collected (channel = frame), and as soon as every active human's input
// for it is there, one frame: the computer players' inputs, the step, the frame's
// batch (its status when the step reported a change, every player's snapshot, the
// end) broadcast to the match's players and spectators, and the match log. A match
// without humans goes back to the lobby; the step's end of the match writes the log,
// puts everyone back into the lobby and moves on to the next map.
class Server_match_tick {
public:
    Server_match_tick(Server_context& ctx, const Match_tick_services& services);

    // One pass while the server state is SERVER_STATE_GAME; nothing otherwise.
    void pass();

    // Frames stepped in the current (or last) match.
    int64_t frames_stepped() const { return frames_stepped_; }
    // The step slot of player index i as the last frame was stepped with it.
    const _INPUTDATA_EX& step_slot(int32_t i) const;
    // The path of the last match log written (empty when none was).
    const std::string& last_log_path() const { return last_log_path_; }

private:
    void begin_match(uint32_t now);
    // Readiness, repeats of late inputs and lag marks; a client still not ready past
    // the bound is cut (at most one per pass).
    void readiness(uint32_t now);
    void collect_inputs();
    void run_frame(uint32_t now);
    void slow_client_check(uint32_t now);
    void end_match();
    // The match is abandoned (the line says why): everyone watches in the lobby, the
    // map stays, the log is dropped unwritten.
    void return_to_lobby(const char* line);
    // Closes a match either way: frame channels dropped, only channel 0 taken.
    void leave_match();
    void cut(uint32_t socket);
    void clear_lag_marks();
    void next_map();

    Server_context& ctx_;
    Match_tick_services s_;
    // Set at each match's begin_match (and running_, window_frame_ again as it ends);
    // the maker is cleared after every frame. Kept across matches on purpose: the path
    // of the last log written (reported) and the console's rate limit.
    bool running_ = false;
    int32_t window_frame_ = -1;        // the first frame whose channel is taken
    uint32_t progress_ms_ = 0;         // the last completed frame, or when the ready message went out
    uint32_t last_pass_ms_ = 0;        // when the last pass of this match ran
    int64_t frames_stepped_ = 0;
    _INPUTDATA_EX step_slots_[TICK_STEP_SLOTS];
    COMPRESSED_PACKET_MAKER maker_;
    std::string last_log_path_;
    Rate_limited_line dropped_line_;   // messages on a frame channel that are no input
};
