#pragma once
// A replay and a match: recording the records a match builds after each frame, and
// playing a replay back into a match world through the operations a network client
// applies received frames with.
#include "game/match/match.h"
#include "game/replay/replay.h"

#include <cstdint>
#include <string>

// One frame's records: the status and one snapshot per player.
struct Replay_frame_records {
    _MATCHSTATUS status{};
    _PLAYERSNAPSHOT snapshots[MATCH_MAX_PLAYERS]{};
    int32_t count = 0;                // players

    // 64-bit hash of the status and the count snapshots (frame_records_hash).
    uint64_t hash() const;
};

// A recording in progress. Frames are numbered from 1; both records of a frame go in
// or neither does, and the first record that cannot be kept ends the recording, so a
// saved recording always holds frames 1..N in both lists.
class Replay_recording {
public:
    // A fresh container holding the match's rule, start table, mode and level.
    void start(const _GAMERULE& rule, const _PLAYERTABLE& table, int32_t mode, int32_t level);
    // Keeps one frame's records. False once the recording has stopped (a record did
    // not compress; "圧縮エラー" was printed) or frames is not below INT32_MAX.
    bool record_frame(const Replay_frame_records& frame);

    _REPLAY& replay() { return replay_; }
    const _REPLAY& replay() const { return replay_; }
    int32_t frames() const { return next_frame_ - 1; }
    bool stopped() const { return stopped_; }

private:
    _REPLAY replay_;
    int32_t next_frame_ = 1;
    bool stopped_ = false;
};

// The records of the frame a match has just stepped (match_build_frame_records).
void replay_build_frame(_MATCH& match, Replay_frame_records& out);

// Playing a replay into a match world.
class Replay_playback {
public:
    // Sets the match up from the container: no local player, the start table, the mode
    // and the rule, through the checks of every match start. False, with why, when
    // they cannot make a match (the world is then left without a battle).
    bool start(_MATCH& match, _REPLAY& replay, std::string& why);
    // Reads the next frame's status (when it has one) and snapshots and applies them as a network client
    // applies a received frame: the status, every player's snapshot through its network
    // update, the shots, then (after rebuilt is taken) the event queues cleared and the
    // targets, kill voices and spectator switch. rebuilt, when given, receives the
    // frame's records built again from the world after applying them. False, nothing
    // applied, when the replay has no further frame, a chunk of it does not inflate or
    // a record of the frame contradicts the match its rule and table made (a status or
    // a snapshot the world would drop); refusal() then says why.
    bool play_frame(Replay_frame_records* rebuilt = nullptr);
    // Why the last play_frame that returned false stopped (empty at the replay's end or
    // on a chunk that did not inflate).
    const std::string& refusal() const { return refusal_; }
    // The number of the frame play_frame plays next (from 1).
    int32_t next_frame() const { return next_frame_; }
    // Frames in the replay: every frame has its snapshots, a status only where the
    // recording kept one.
    int32_t frames() const;

private:
    _MATCH* match_ = nullptr;
    _REPLAY* replay_ = nullptr;
    int32_t next_frame_ = 1;
    std::string refusal_;
};
