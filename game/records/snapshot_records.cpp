/*
 * Packs small player values into snapshot bytes, fills records from raw memory and hashes a
 * frame's records. The two attacker readers undo what snapshot_attackers packs, so the three have
 * to change together. Raw input is taken only at the exact record size; otherwise out stays
 * untouched.
 */
#include "game/records/snapshot_records.h"

#include "game/core/state_hash.h"

#include <cstring>

void _MATCHSTATUS::copy(_MATCHSTATUS& out) const {
    out.phase = phase;
    out.frame_counter = frame_counter;
    out.time_counter = time_counter;
    out.team_count = team_count;
    out.goal = goal;
    out.winner = winner;
    out.last_victim = last_victim;
    // Scores in out past this number keep their old values; team_count itself is copied above
    // without the cap.
    const int n = team_count < MATCH_STATUS_TEAMS ? team_count : MATCH_STATUS_TEAMS;
    for (int t = 0; t < n; ++t) out.team_scores[t] = team_scores[t];
}

uint8_t snapshot_attackers(uint8_t last_attacker, uint8_t prev_attacker) {
    // Adding 1 wraps 255 to 0 so that it fits four bits: last 2 and previous 255 pack to 0x03 and
    // read back unchanged. 0 to 14 also survive, but 15 would read back as 255.
    const auto prev = static_cast<uint8_t>(prev_attacker + 1);
    const auto last = static_cast<uint8_t>(last_attacker + 1);
    return static_cast<uint8_t>((prev << 4) | (last & 15));
}

uint8_t snapshot_last_attacker(uint8_t attackers) { return static_cast<uint8_t>((attackers & 15) - 1); }
uint8_t snapshot_prev_attacker(uint8_t attackers) { return static_cast<uint8_t>((attackers >> 4) - 1); }

uint8_t snapshot_mode(int32_t status_bits, uint8_t guard_state) {
    return static_cast<uint8_t>((status_bits & 0xF0) | (guard_state & 15));
}

bool match_status_from_bytes(const void* data, size_t size, _MATCHSTATUS& out) {
    if (!data || size != sizeof out) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

bool player_snapshot_from_bytes(const void* data, size_t size, _PLAYERSNAPSHOT& out) {
    if (!data || size != sizeof out) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

uint64_t frame_records_hash(const _MATCHSTATUS& status, const _PLAYERSNAPSHOT* snapshots, int32_t count) {
    State_hasher h;
    h.add_bytes(&status, sizeof status);
    for (int32_t i = 0; snapshots && i < count; ++i) h.add_bytes(&snapshots[i], sizeof snapshots[i]);
    return h.value();
}
