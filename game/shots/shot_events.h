#pragma once
// Shot-creation and shot-end events, queued per machine and carried inside the
// player snapshot, the replay file and the network batch. Both records are
// little-endian fixed layouts copied whole; their link slots stay 0 (the queues link
// their own nodes). Every field sits at its natural alignment, so no packing is needed;
// the static_asserts pin the layout.
#include "data/math/vector.h"
#include "game/records/record_queue.h"

#include <cstddef>
#include <cstdint>


struct _SHOTSPAWN {
    int32_t blow;                     // request word 6
    int16_t owner_slot;               // the owner id of the request (machine id; 0 none or an item)
    int16_t team;
    int32_t shot_id;
    int16_t kind;
    uint8_t padding0[2];
    Vec3 position;
    Vec3 velocity;
    float pitch;
    float yaw;
    float size;
    float hit_scale;
    uint8_t sound;
    uint8_t padding1;
    int16_t target_id;
    int16_t param1;
    int16_t param2;
    uint32_t older;                   // link slots, 0 outside a queue
    uint32_t newer;

    auto fields() const {
        return std::tie(blow, owner_slot, team, shot_id, kind, padding0, position, velocity, pitch, yaw, size,
                        hit_scale, sound, padding1, target_id, param1, param2, older, newer);
    }
};
static_assert(sizeof(_SHOTSPAWN) == 72);
static_assert(offsetof(_SHOTSPAWN, owner_slot) == 4 && offsetof(_SHOTSPAWN, team) == 6);
static_assert(offsetof(_SHOTSPAWN, shot_id) == 8 && offsetof(_SHOTSPAWN, kind) == 12);
static_assert(offsetof(_SHOTSPAWN, position) == 16 && offsetof(_SHOTSPAWN, velocity) == 28);
static_assert(offsetof(_SHOTSPAWN, pitch) == 40 && offsetof(_SHOTSPAWN, yaw) == 44);
static_assert(offsetof(_SHOTSPAWN, size) == 48 && offsetof(_SHOTSPAWN, hit_scale) == 52);
static_assert(offsetof(_SHOTSPAWN, sound) == 56 && offsetof(_SHOTSPAWN, target_id) == 58);
static_assert(offsetof(_SHOTSPAWN, param1) == 60 && offsetof(_SHOTSPAWN, param2) == 62);
static_assert(offsetof(_SHOTSPAWN, older) == 64 && offsetof(_SHOTSPAWN, newer) == 68);

struct _SHOTEND {
    uint8_t marker;                   // always 1
    uint8_t padding[3];
    int32_t shot_id;
    Vec3 position;                    // at the end
    Vec3 velocity;
    float pitch;
    float yaw;
    uint32_t older;                   // link slots, 0 outside a queue
    uint32_t newer;

    auto fields() const { return std::tie(marker, padding, shot_id, position, velocity, pitch, yaw, older, newer); }
};
static_assert(sizeof(_SHOTEND) == 48);
static_assert(offsetof(_SHOTEND, shot_id) == 4 && offsetof(_SHOTEND, position) == 8);
static_assert(offsetof(_SHOTEND, velocity) == 20 && offsetof(_SHOTEND, pitch) == 32);
static_assert(offsetof(_SHOTEND, yaw) == 36 && offsetof(_SHOTEND, older) == 40 && offsetof(_SHOTEND, newer) == 44);


static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "wire records are little-endian");

// Both queues count in 32 bits: a backlog of end events can outgrow 16 bits.
using Shot_spawn_queue = Record_queue<_SHOTSPAWN>;
using Shot_end_queue = Record_queue<_SHOTEND>;

// Append a copy as the newest. False when memory runs out (nothing queued).
bool shot_spawn_push(Shot_spawn_queue& queue, const _SHOTSPAWN& record);
bool shot_end_push(Shot_end_queue& queue, const _SHOTEND& record);
// Copy the oldest record to out and free it: 1; 0 (out untouched) when empty.
int shot_spawn_pop(_SHOTSPAWN& out, Shot_spawn_queue& queue);
int shot_end_pop(_SHOTEND& out, Shot_end_queue& queue);
void shot_spawn_queue_clear(Shot_spawn_queue& queue);
void shot_end_queue_clear(Shot_end_queue& queue);

// ==== The records of the match step's events ==========================================
struct _PLSHOT;
struct _SHOTREQUEST;

// A queue of events waiting for the snapshots holds at most this many records of each
// kind: each frame's snapshot takes 8, and a rate above that for long would otherwise
// grow the backlog without end (and delay every later event). At the bound the oldest
// record gives way to the new one.
constexpr int32_t SHOT_EVENT_BACKLOG = 256;
// Append within the bound; false when the oldest record was dropped to make room.
bool shot_spawn_push_bounded(Shot_spawn_queue& queue, const _SHOTSPAWN& record);
bool shot_end_push_bounded(Shot_end_queue& queue, const _SHOTEND& record);

// A new shot's creation as the snapshot carries it: the request's blow, owner id, team,
// kind, position, velocity, angles, size, hit scale, sound, and the low 16 bits of its
// target and kind parameters, with the shot's id. Links 0.
_SHOTSPAWN shot_spawn_record(const _SHOTREQUEST& request, int32_t shot_id);
// The request a receiver makes the same shot from: the record's fields back in their
// words, owner slot byte SHOT_SLOT_LOCAL, damage 0 (hits are the server's), id 0.
_SHOTREQUEST shot_request_of_spawn(const _SHOTSPAWN& record);
// A shot's end: marker 1, its id, position, velocity and angles. Links 0.
_SHOTEND shot_end_record(const _PLSHOT& shot);
// ==== end of the records of the match step's events ===================================
