// Recording a match's frames into a replay and playing a replay back into a match.
#include "game/replay/replay_match.h"

#include "data/zlib_buffer.h"
#include "game/match/match_snapshot.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

uint64_t Replay_frame_records::hash() const { return frame_records_hash(status, snapshots, count); }

void replay_build_frame(_MATCH& match, Replay_frame_records& out) {
    out.count = match_build_frame_records(match, out.status, out.snapshots);
}

// --- Recording ---------------------------------------------------------------------------

void Replay_recording::start(const _GAMERULE& rule, const _PLAYERTABLE& table, int32_t mode, int32_t level) {
    replay_.init();
    replay_.rule = rule;
    replay_.table = table;
    replay_.mode = mode;
    replay_.level = level;
    next_frame_ = 1;
    stopped_ = false;
}

bool Replay_recording::record_frame(const Replay_frame_records& frame) {
    if (stopped_ || next_frame_ == INT32_MAX) return false;
    _FRAMESTATUS status;
    status.status = frame.status;
    status.frame = next_frame_;
    status.zero = 0;
    status.link = 0;
    _SNAPSHOT snapshot;
    snapshot.init();
    snapshot.frame = next_frame_;
    const int32_t count = std::clamp(frame.count, 0, MATCH_MAX_MACHINES);
    std::copy_n(frame.snapshots, count, snapshot.players);
    if (!replay_record_status(replay_.statuses, next_frame_, status)) {
        stopped_ = true;
        return false;
    }
    if (!replay_record_snapshot(replay_.snapshots, next_frame_, snapshot)) {
        // The frame's status goes too: both lists keep the same frames.
        const Replay_chunk last = replay_.statuses.chunks.back();
        replay_.statuses.chunks.pop_back();
        replay_.statuses.packed.resize(last.offset);
        stopped_ = true;
        return false;
    }
    ++next_frame_;
    return true;
}

// --- Playback ----------------------------------------------------------------------------

namespace {

// Inflates the chunk of list holding frame n (without moving the list's cursor).
// False when the list has no such chunk or it does not inflate to its record.
template <class Record>
bool inflate_frame(const Replay_chunk_list& list, int32_t n, Record& out) {
    for (const Replay_chunk& c : list.chunks) {
        if (c.frame != n) continue;
        return c.raw_size == sizeof out &&
               qv::zlib_uncompress_into(list.bytes_of(c), c.packed_size, reinterpret_cast<uint8_t*>(&out), sizeof out);
    }
    return false;
}

} // namespace

bool replay_snapshot_names_players(const _SNAPSHOT& snapshot, int32_t players, std::string& why) {
    const int32_t count = std::min<int32_t>(players, REPLAY_SNAPSHOT_SLOTS);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t named = snapshot.players[k].player_index & 0xFF;
        if (named == k) continue;
        why = "snapshot " + std::to_string(k) + " names player " + std::to_string(named) + ", not " +
              std::to_string(k) + ": the table's " + std::to_string(players) + " players are not the ones recorded";
        return false;
    }
    return true;
}

bool replay_table_matches_records(const _REPLAY& replay, std::string& why) {
    if (replay.snapshots.chunks.empty()) return true;
    _SNAPSHOT snapshot;
    if (!inflate_frame(replay.snapshots, 1, snapshot)) {
        why = "frame 1: its snapshot record does not inflate";
        return false;
    }
    std::string reason;
    if (replay_snapshot_names_players(snapshot, replay.table.count, reason)) return true;
    why = "frame 1: " + reason;
    return false;
}

bool replay_first_frame_check(const _MATCH& match, const _REPLAY& replay, std::string& why) {
    if (replay.snapshots.chunks.empty()) return true;
    _SNAPSHOT snapshot;
    if (!inflate_frame(replay.snapshots, 1, snapshot)) {
        why = "frame 1: its snapshot record does not inflate";
        return false;
    }
    _FRAMESTATUS status;
    const bool has_status = !replay.statuses.chunks.empty() && replay.statuses.chunks.front().frame == 1;
    if (has_status && !inflate_frame(replay.statuses, 1, status)) {
        why = "frame 1: its status record does not inflate";
        return false;
    }
    std::string reason;
    if (replay_frame_check(match, has_status ? &status : nullptr, snapshot, reason)) return true;
    why = "frame 1: " + reason;
    return false;
}

bool replay_frame_check(const _MATCH& match, const _FRAMESTATUS* status, const _SNAPSHOT& snapshot,
                        std::string& why) {
    std::string reason;
    if (status && !match_status_check(match, status->status, reason)) {
        why = "status: " + reason;
        return false;
    }
    if (!replay_snapshot_names_players(snapshot, match.player_count, why)) return false;
    const int32_t count = std::min<int32_t>(match.player_count, REPLAY_SNAPSHOT_SLOTS);
    for (int32_t k = 0; k < count; ++k) {
        if (!player_snapshot_check(match, snapshot.players[k], reason)) {
            why = "snapshot " + std::to_string(k) + ": " + reason;
            return false;
        }
    }
    return true;
}

bool Replay_playback::start(_MATCH& match, _REPLAY& replay, std::string& why) {
    match_ = nullptr;
    replay_ = nullptr;
    next_frame_ = 1;
    if (replay.mode < 0 || replay.mode > UINT16_MAX) {
        why = "the match mode " + std::to_string(replay.mode) + " is out of range";
        return false;
    }
    // The checks of every match start, with a random machine drawn here once: the
    // match is then set up from the drawn table.
    const _GAMERULE rule = replay.playback_rule();
    std::vector<_LOBBYENTRY> resolved;
    if (!match_check_start(match, replay.table.entries, replay.table.count, rule, resolved, why)) return false;
    if (!match.setup(-1, resolved.data(), static_cast<int32_t>(resolved.size()), static_cast<uint16_t>(replay.mode),
                     rule, 0)) {
        why = "the match of the replay could not be set up (its map did not load)";
        return false;
    }
    if (!replay_first_frame_check(match, replay, why)) {
        match.battle_ready = false;
        return false;
    }
    replay.statuses.cursor = Replay_chunk_list::NO_CURSOR;
    replay.snapshots.cursor = Replay_chunk_list::NO_CURSOR;
    match_ = &match;
    replay_ = &replay;
    return true;
}

int32_t Replay_playback::frames() const { return replay_ ? replay_->snapshot_count() : 0; }

bool Replay_playback::play_frame(Replay_frame_records* rebuilt) {
    if (!match_ || next_frame_ > frames()) return false;
    _FRAMESTATUS status;
    _SNAPSHOT snapshot;
    // A frame without a status record is played as a network client plays a frame
    // whose batch carried none.
    const bool has_status = replay_chunk_due(replay_->statuses, next_frame_);
    if (has_status && !replay_read_status(next_frame_, replay_->statuses, status)) return false;
    if (!replay_read_snapshot(next_frame_, replay_->snapshots, snapshot)) return false;
    // A record the world would drop means the file's rule or table does not belong to
    // its records: the replay stops there rather than play on without them.
    const int32_t count = std::min<int32_t>(match_->player_count, REPLAY_SNAPSHOT_SLOTS);
    std::string why;
    if (!replay_frame_check(*match_, has_status ? &status : nullptr, snapshot, why)) {
        refusal_ = "frame " + std::to_string(next_frame_) + ": " + why;
        return false;
    }
    // The recorded status already carries the result the recording side decided.
    match_apply_remote_frame(*match_, has_status ? &status.status : nullptr, snapshot.players, count, false, nullptr,
                             nullptr);
    if (rebuilt) replay_build_frame(*match_, *rebuilt);
    match_finish_remote_frame(*match_);
    ++next_frame_;
    return true;
}
