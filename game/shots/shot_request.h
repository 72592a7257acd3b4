#pragma once
// Requests for new shots, queued by machines and shots and turned into shots by the
// match step after its walk over the shots.
#include "data/math/vector.h"
#include "game/records/record_queue.h"

#include <cstddef>
#include <cstdint>

// Owner slot byte of a shot that exists only locally (never reported as created).
constexpr uint8_t SHOT_SLOT_LOCAL = 255;

// 22 little-endian words.
struct _SHOTREQUEST {
    int32_t id;                       // 0: written by the match step when the shot is made
    int32_t kind;                     // 1: 0..76 shot kinds, 100..124 effect sub-kinds
    int32_t owner_id;                 // 2: item code for items
    int32_t team;                     // 3
    uint8_t owner_slot;               // 4: low byte; SHOT_SLOT_LOCAL for a local-only shot
    uint8_t owner_slot_padding[3];
    int32_t damage;                   // 5
    int32_t blow;                     // 6
    Vec3 position;                    // 7..9
    Vec3 velocity;                    // 10..12
    float pitch;                      // 13, degrees
    float yaw;                        // 14, degrees
    float size;                       // 15
    float hit_scale;                  // 16
    uint8_t sound;                    // 17: low byte; sound effect number, 0 none
    uint8_t sound_padding[3];
    int32_t target_id;                // 18
    int32_t param1;                   // 19
    int32_t param2;                   // 20
    uint32_t next;                    // 21: link slot, always 0 (queues link their own nodes)

    // Write the request's fields; owner slot SHOT_SLOT_LOCAL; target, both kind
    // parameters and the link 0. The id is left as it is.
    void set(int32_t kind_value, int32_t owner, int32_t team_value, Vec3 pos, Vec3 vel, int32_t damage_value,
             int32_t blow_value, float pitch_value, float yaw_value, float size_value, float scale_value,
             uint8_t sound_value);
    // As set, plus the target and the two kind parameters (0 and 0 when params is null).
    void set_with_params(int32_t kind_value, int32_t owner, int32_t team_value, Vec3 pos, Vec3 vel,
                         int32_t damage_value, int32_t blow_value, float pitch_value, float yaw_value,
                         float size_value, float scale_value, uint8_t sound_value, int32_t target,
                         const int32_t (*params)[2]);

    // A request of kind 70 from a shot: every field but the id, the given owner slot
    // byte, sound 0, target and both kind parameters 0.
    void set_kind70(uint8_t slot, int32_t owner, int32_t team_value, int32_t damage_value, int32_t blow_value,
                    Vec3 pos, Vec3 vel, float pitch_value, float yaw_value, float size_value, float scale_value);
    // A request of the given kind with a target: every field but the id, the given owner
    // slot byte, sound 0, both kind parameters 0.
    void set_with_target(int32_t kind_value, uint8_t slot, int32_t owner, int32_t team_value, int32_t damage_value,
                         int32_t blow_value, Vec3 pos, Vec3 vel, float pitch_value, float yaw_value,
                         float size_value, float scale_value, int32_t target);

    auto fields() const {
        return std::tie(id, kind, owner_id, team, owner_slot, owner_slot_padding, damage, blow, position, velocity,
                        pitch, yaw, size, hit_scale, sound, sound_padding, target_id, param1, param2, next);
    }
};
static_assert(sizeof(_SHOTREQUEST) == 88);
static_assert(offsetof(_SHOTREQUEST, kind) == 4 && offsetof(_SHOTREQUEST, owner_slot) == 16);
static_assert(offsetof(_SHOTREQUEST, damage) == 20 && offsetof(_SHOTREQUEST, blow) == 24);
static_assert(offsetof(_SHOTREQUEST, position) == 28 && offsetof(_SHOTREQUEST, velocity) == 40);
static_assert(offsetof(_SHOTREQUEST, pitch) == 52 && offsetof(_SHOTREQUEST, hit_scale) == 64);
static_assert(offsetof(_SHOTREQUEST, sound) == 68 && offsetof(_SHOTREQUEST, target_id) == 72);
static_assert(offsetof(_SHOTREQUEST, param1) == 76 && offsetof(_SHOTREQUEST, next) == 84);

using Shot_request_queue = Record_queue<_SHOTREQUEST>;

// Append a copy at the tail. False when memory runs out (nothing queued).
bool shot_request_push(Shot_request_queue& queue, const _SHOTREQUEST& request);
// Free every request.
void shot_request_clear(Shot_request_queue& queue);

// Owner slot of a shot made from a request queued by a shot: the request's slot byte,
// with SHOT_SLOT_LOCAL giving -1. A slot that names no player of the match
// (player_count and above) is also -1, so it never indexes the player array.
int32_t shot_request_owner_slot(const _SHOTREQUEST& request, int32_t player_count);
