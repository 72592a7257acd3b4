#pragma once
// The base record of every moving object of a match: machines (_PLAYERDATA) and
// shots (_PLSHOT) derive from it.
#include "data/floor/floor_grid.h"
#include "data/math/vector.h"
#include "game/hit/hit_volume.h"
#include "game/core/state_hash.h"
#include "game/core/target.h"

#include <cstdint>

constexpr int FLOOR_CACHE_ENTRIES = 32;

struct _CHARACTER {
    // Construction gives the defaults below; the body volume is constructed empty.
    _CHARACTER();
    // Frees the body volume's box list and the target list.
    virtual ~_CHARACTER();
    _CHARACTER(const _CHARACTER&) = delete;
    _CHARACTER& operator=(const _CHARACTER&) = delete;

    // Virtual operations; neither machines nor shot kinds override these five.
    virtual bool default_handler(int32_t argument);
    virtual bool default_handler_ex(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6);
    // velocity := v, then move().
    virtual void set_velocity_and_move(Vec3 v);
    // prev_position := position; position += velocity; speed := |velocity|;
    // direction := velocity / speed, or (0, 0, 0) when the speed is 0.
    virtual void move();
    virtual int32_t default_zero();

    // velocity := v; speed := |v|; direction := v / speed, or (0, 0, 1) when the
    // speed is 0. No move.
    void set_velocity_direction(Vec3 v);
    // Follow the floor at position with this object's floor cache and grounded byte.
    // On the floor (result 1) position takes the floor height and normal the floor's
    // plane normal; otherwise both stay. Returns the floor-following result.
    int snap_to_floor(const Floor_grid& grid, Vec3& normal);

    int32_t id = 0;                   // player id or shot id; 0 marks a dormant shot
    int32_t kind = 0;                 // shot: 0..76 or effect sub-kind 100..124; machine: 101 + slot
    uint8_t character = 0;            // machine: character index (13 and above: large machines)
    uint8_t variant = 0;              // machine: status variant 0..3
    char name[32] = {};               // machine: player name, zero-terminated
    uint32_t frames = 0;              // frame counters and kind state, meaning per object
    uint32_t age = 0;
    int32_t state = 0;
    int32_t spare = 0;
    int32_t hp = 100;
    int32_t max_hp = 100;
    int32_t damage = 0;               // shots: from the request
    int32_t blow = 0;
    int32_t target_id = 0;
    Target_list targets;              // this object's own target list
    Vec3 position;
    Vec3 prev_position;               // position before the last move
    Vec3 velocity;
    Vec3 direction;                   // unit vector of the velocity
    float speed = 0.0f;               // length of the velocity
    float pitch = 0.0f;               // degrees
    float yaw = 0.0f;
    float scale = 1.0f;
    _HITDATA hit;                     // body of a machine, per-frame volume of a shot
    int32_t floor_cache[FLOOR_CACHE_ENTRIES];  // first entry: the floor triangle stood on
    uint8_t grounded = 0;             // on the floor
    uint8_t blast_knocked = 0;        // machines only

    auto fields() const {
        return std::tie(id, kind, character, variant, name, frames, age, state, spare, hp, max_hp, damage, blow,
                        target_id, position, prev_position, velocity, direction, speed, pitch, yaw, scale, hit,
                        floor_cache, grounded, blast_knocked);
    }
};

// Hash of an object's state, its target list included.
uint64_t character_state_hash(const _CHARACTER& object);
void character_hash_state(State_hasher& hasher, const _CHARACTER& object);
// The same fields handed to any state walker (the hasher, the printer).
template <class Walker>
void character_walk_state(Walker& walker, const _CHARACTER& object) {
    walker.add(object);
    walker.add(object.targets.count);
    object.targets.for_each([&walker](const _TARGET& t) { walker.add(t); });
}
