#pragma once
// Lock-on targets: the match target list, rebuilt every frame from the machines and
// the targetable shots, and each object's own list.
#include "data/math/vector.h"
#include "game/records/record_queue.h"

#include <cstddef>
#include <cstdint>

struct _TARGET {
    int32_t id;
    int32_t slot;                     // player index + 1
    int16_t team;
    int16_t flag_word;                // low 16 bits of the player's flag word
    int32_t kind;                     // 101 + the machine's slot index
    Vec3 eye;                         // eye position
    Vec3 camera_target;
    float camera_pitch;
    Vec3 velocity;
    char name[32];                    // always zero-terminated
    float hit_head;
    float hit_range;
    uint8_t radio;
    uint8_t guard_state;
    uint8_t padding0[2];
    int32_t armour;                   // armour gauge
    int32_t armour_trail;             // trailing armour gauge
    int32_t seen_frames;              // a machine's seen list: frames seen; else 0
    uint8_t present;                  // 1 once set; a seen list: refreshed this frame
    uint8_t in_cone;                  // a seen list: inside the lock cone; else 0
    uint8_t grounded;
    uint8_t padding1;
    int32_t last_attacker;
    float pitch;
    float yaw;

    // Every field 0.
    void init();
    // Write the live fields of an existing record and mark it present.
    void set(Vec3 position, Vec3 vel, float head, float range, int32_t armour_gauge, int32_t trailing_gauge,
             uint8_t radio_value, uint8_t guard, uint8_t grounded_value);

    auto fields() const {
        return std::tie(id, slot, team, flag_word, kind, eye, camera_target, camera_pitch, velocity, name, hit_head,
                        hit_range, radio, guard_state, padding0, armour, armour_trail, seen_frames, present,
                        in_cone, grounded, padding1, last_attacker, pitch, yaw);
    }
};
static_assert(sizeof(_TARGET) == 128);
static_assert(offsetof(_TARGET, eye) == 16 && offsetof(_TARGET, name) == 56);
static_assert(offsetof(_TARGET, radio) == 96 && offsetof(_TARGET, armour) == 100);
static_assert(offsetof(_TARGET, present) == 112 && offsetof(_TARGET, last_attacker) == 116);

// Oldest first; the links live in the nodes.
using Target_list = Record_queue<_TARGET>;

// Append a record holding fields (its name cut to 31 bytes and terminated, the seen-list
// values 0) as the newest. False when memory runs out (nothing added).
bool target_list_add(Target_list& list, const _TARGET& fields);
void target_list_clear(Target_list& list);
