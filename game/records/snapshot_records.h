#pragma once
// The per-frame records a match server sends after every step and a replay file keeps:
// one _MATCHSTATUS (phase, clocks, scores) and one _PLAYERSNAPSHOT per player (the
// machine's visible state plus the shots it made and the shots that ended this frame).
//
// Both are little-endian fixed layouts copied whole as bytes. Every padding byte is a
// named field, so a record built from a zeroed value has no byte left to chance; the
// sender zeroes the padding and the event slots beyond the two counts, the receiver
// ignores them. The static_asserts pin every offset.
#include "data/math/vector.h"
#include "game/shots/shot_events.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr int MATCH_STATUS_TEAMS = 16;        // score slots of the status
constexpr int SNAPSHOT_EVENTS = 8;            // creation and end records a snapshot carries, each

struct _MATCHSTATUS {
    int32_t phase;
    uint32_t frame_counter;                   // frames of the current phase
    int32_t time_counter;                     // battle frames left
    uint8_t team_count;                       // at most MATCH_STATUS_TEAMS
    uint8_t goal;
    uint8_t padding0[2];
    int32_t team_scores[MATCH_STATUS_TEAMS];  // entries 0 .. team_count - 1 are meaningful
    int8_t winner;                            // -1 none
    uint8_t last_victim;                      // player index of the latest kill
    uint8_t padding1[2];

    // Writes phase, both clocks, team count, goal, winner, last victim and the first
    // team-count scores (at most MATCH_STATUS_TEAMS) into out; the rest of out stays.
    void copy(_MATCHSTATUS& out) const;
};
static_assert(sizeof(_MATCHSTATUS) == 84);
static_assert(offsetof(_MATCHSTATUS, frame_counter) == 4 && offsetof(_MATCHSTATUS, time_counter) == 8);
static_assert(offsetof(_MATCHSTATUS, team_count) == 12 && offsetof(_MATCHSTATUS, goal) == 13);
static_assert(offsetof(_MATCHSTATUS, padding0) == 14 && offsetof(_MATCHSTATUS, team_scores) == 16);
static_assert(offsetof(_MATCHSTATUS, winner) == 80 && offsetof(_MATCHSTATUS, last_victim) == 81);
static_assert(offsetof(_MATCHSTATUS, padding1) == 82);
static_assert(std::is_trivially_copyable_v<_MATCHSTATUS>);

struct _PLAYERSNAPSHOT {
    int32_t player_index;                     // receivers use its low byte
    int32_t score;
    uint8_t kill_count;
    uint8_t death_count;
    uint8_t padding0[2];
    int32_t requested_motion;
    Vec3 position;
    Vec3 velocity;
    uint8_t grounded;
    uint8_t padding1[3];
    float pitch;
    float yaw;
    float aim_pitch_rate;
    float aim_yaw_rate;
    uint8_t boosting;
    uint8_t air_flag;
    uint8_t move_flag;
    uint8_t stiffness;                        // low byte
    uint8_t attack_flags;                     // attack_flg2, low byte
    uint8_t padding2[3];
    float move_angle;
    int16_t hp;                               // armour
    int16_t boost_energy;
    int16_t main_shots, sub_shots, close_shots;
    int16_t main_energy, sub_energy, close_energy;
    uint8_t display_state;
    uint8_t chat_state;
    uint8_t camera_index;
    uint8_t lock_state;
    uint8_t lock_target;
    uint8_t attackers;                        // see snapshot_attackers
    uint8_t respawn_attacker;
    uint8_t attack;
    uint8_t life_state;
    uint8_t hit_flash;
    uint8_t down_state;
    uint8_t padding3;
    uint16_t protection;
    uint8_t attack_phase;
    uint8_t padding4;
    float hit_yaw;
    uint8_t mode;                             // see snapshot_mode
    uint8_t padding5;
    uint16_t guard_ratio;
    uint16_t status_ratio;
    uint8_t spawn_count;                      // 0 .. SNAPSHOT_EVENTS
    uint8_t padding6;
    _SHOTSPAWN spawns[SNAPSHOT_EVENTS];       // links 0
    uint8_t end_count;                        // 0 .. SNAPSHOT_EVENTS
    uint8_t padding7[3];
    _SHOTEND ends[SNAPSHOT_EVENTS];           // links 0
};
static_assert(sizeof(_PLAYERSNAPSHOT) == 1080);
static_assert(offsetof(_PLAYERSNAPSHOT, score) == 4 && offsetof(_PLAYERSNAPSHOT, kill_count) == 8);
static_assert(offsetof(_PLAYERSNAPSHOT, death_count) == 9 && offsetof(_PLAYERSNAPSHOT, padding0) == 10);
static_assert(offsetof(_PLAYERSNAPSHOT, requested_motion) == 12 && offsetof(_PLAYERSNAPSHOT, position) == 16);
static_assert(offsetof(_PLAYERSNAPSHOT, velocity) == 28 && offsetof(_PLAYERSNAPSHOT, grounded) == 40);
static_assert(offsetof(_PLAYERSNAPSHOT, padding1) == 41 && offsetof(_PLAYERSNAPSHOT, pitch) == 44);
static_assert(offsetof(_PLAYERSNAPSHOT, yaw) == 48 && offsetof(_PLAYERSNAPSHOT, aim_pitch_rate) == 52);
static_assert(offsetof(_PLAYERSNAPSHOT, aim_yaw_rate) == 56 && offsetof(_PLAYERSNAPSHOT, boosting) == 60);
static_assert(offsetof(_PLAYERSNAPSHOT, air_flag) == 61 && offsetof(_PLAYERSNAPSHOT, move_flag) == 62);
static_assert(offsetof(_PLAYERSNAPSHOT, stiffness) == 63 && offsetof(_PLAYERSNAPSHOT, attack_flags) == 64);
static_assert(offsetof(_PLAYERSNAPSHOT, padding2) == 65 && offsetof(_PLAYERSNAPSHOT, move_angle) == 68);
static_assert(offsetof(_PLAYERSNAPSHOT, hp) == 72 && offsetof(_PLAYERSNAPSHOT, boost_energy) == 74);
static_assert(offsetof(_PLAYERSNAPSHOT, main_shots) == 76 && offsetof(_PLAYERSNAPSHOT, sub_shots) == 78);
static_assert(offsetof(_PLAYERSNAPSHOT, close_shots) == 80 && offsetof(_PLAYERSNAPSHOT, main_energy) == 82);
static_assert(offsetof(_PLAYERSNAPSHOT, sub_energy) == 84 && offsetof(_PLAYERSNAPSHOT, close_energy) == 86);
static_assert(offsetof(_PLAYERSNAPSHOT, display_state) == 88 && offsetof(_PLAYERSNAPSHOT, chat_state) == 89);
static_assert(offsetof(_PLAYERSNAPSHOT, camera_index) == 90 && offsetof(_PLAYERSNAPSHOT, lock_state) == 91);
static_assert(offsetof(_PLAYERSNAPSHOT, lock_target) == 92 && offsetof(_PLAYERSNAPSHOT, attackers) == 93);
static_assert(offsetof(_PLAYERSNAPSHOT, respawn_attacker) == 94 && offsetof(_PLAYERSNAPSHOT, attack) == 95);
static_assert(offsetof(_PLAYERSNAPSHOT, life_state) == 96 && offsetof(_PLAYERSNAPSHOT, hit_flash) == 97);
static_assert(offsetof(_PLAYERSNAPSHOT, down_state) == 98 && offsetof(_PLAYERSNAPSHOT, padding3) == 99);
static_assert(offsetof(_PLAYERSNAPSHOT, protection) == 100 && offsetof(_PLAYERSNAPSHOT, attack_phase) == 102);
static_assert(offsetof(_PLAYERSNAPSHOT, padding4) == 103 && offsetof(_PLAYERSNAPSHOT, hit_yaw) == 104);
static_assert(offsetof(_PLAYERSNAPSHOT, mode) == 108 && offsetof(_PLAYERSNAPSHOT, padding5) == 109);
static_assert(offsetof(_PLAYERSNAPSHOT, guard_ratio) == 110 && offsetof(_PLAYERSNAPSHOT, status_ratio) == 112);
static_assert(offsetof(_PLAYERSNAPSHOT, spawn_count) == 114 && offsetof(_PLAYERSNAPSHOT, padding6) == 115);
static_assert(offsetof(_PLAYERSNAPSHOT, spawns) == 116 && offsetof(_PLAYERSNAPSHOT, end_count) == 692);
static_assert(offsetof(_PLAYERSNAPSHOT, padding7) == 693 && offsetof(_PLAYERSNAPSHOT, ends) == 696);
static_assert(std::is_trivially_copyable_v<_PLAYERSNAPSHOT>);

// The attackers byte: (previous attacker + 1) in the high four bits, (last attacker + 1)
// in the low four, so 255 (none) travels as 0. A nibble of 0 reads back as 255.
uint8_t snapshot_attackers(uint8_t last_attacker, uint8_t prev_attacker);
uint8_t snapshot_last_attacker(uint8_t attackers);
uint8_t snapshot_prev_attacker(uint8_t attackers);

// The mode byte: the item status bits (high four bits) plus the guard state (0 to 5,
// low four bits).
uint8_t snapshot_mode(int32_t status_bits, uint8_t guard_state);

// A received record taken from a buffer: true and out filled only when size is the
// record's exact size (out untouched otherwise). What the fields hold is checked where
// the record is applied to a match.
bool match_status_from_bytes(const void* data, size_t size, _MATCHSTATUS& out);
bool player_snapshot_from_bytes(const void* data, size_t size, _PLAYERSNAPSHOT& out);

// 64-bit FNV-1a over the bytes of a frame's records: the status, then each snapshot in
// player order. Two programs that built the same records print the same value.
uint64_t frame_records_hash(const _MATCHSTATUS& status, const _PLAYERSNAPSHOT* snapshots, int32_t count);
