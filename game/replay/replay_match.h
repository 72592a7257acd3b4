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
    _PLAYERSNAPSHOT snapshots[MATCH_MAX_MACHINES]{};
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

// A frame read from a replay belongs to the match its rule and table made: its status
// (null: the frame has none) and the snapshot of every player pass the checks of a
// received record, and slot k of the snapshot names player k for every player of the
// match (a table that names more players than the recording held fails here). False
// with why naming the first record that does not.
bool replay_frame_check(const _MATCH& match, const _FRAMESTATUS* status, const _SNAPSHOT& snapshot,
                        std::string& why);

// Slot k of a frame's snapshot record names player k (its low byte) for every k below
// players (at most the record's slots). False with why naming the first slot that does
// not: a table that names more players than the recording held.
bool replay_snapshot_names_players(const _SNAPSHOT& snapshot, int32_t players, std::string& why);
// The same for the first frame of a replay and the players its table names, before any
// match is made from it: true when the replay has no frame or frame 1's slots name
// them; false with why ("frame 1: ...") otherwise, also when that record does not inflate.
bool replay_table_matches_records(const _REPLAY& replay, std::string& why);

// The first frame of a replay checked against the match its table made (set up from
// it), before anything is played, so a replay whose table names more players than it
// recorded is refused at once: true when the replay has no frame or its frame 1 passes
// replay_frame_check; false with why ("frame 1: ...") otherwise, also when its records
// do not inflate.
bool replay_first_frame_check(const _MATCH& match, const _REPLAY& replay, std::string& why);

// Playing a replay into a match world.
class Replay_playback {
public:
    // Sets the match up from the container: no local player, the start table, the mode
    // and the rule, through the checks of every match start, and checks its first frame
    // against that match (replay_first_frame_check). False, with why, when they cannot
    // make a match or the first frame contradicts it (the world is then left without a
    // battle).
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
