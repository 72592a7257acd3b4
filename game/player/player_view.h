#pragma once
// A machine's camera, view and lock-on: what the HUD reads of the seen targets, the
// local viewer's view angles and their turn, and the limits both use. The operations
// on a machine (camera, scan, lock button, aim tracking, view steering, lock sounds,
// the seen list) are members of _PLAYERDATA.
#include "data/math/vector.h"
#include "game/records/received_input.h"

#include <cstddef>
#include <cstdint>

struct _INPUTDATA;
class Floor_grid;

// An entry whose cosine from the view direction is above this lies in the lock cone.
constexpr float LOCK_CONE_COSINE = 0.92848f;
// The line of sight is marched in steps of this length, one grid cell per step.
constexpr float LOCK_SIGHT_STEP = 200.0f;
// The most steps one line of sight takes (a line longer than this many steps is seen
// no further: the stage's grid is far smaller).
constexpr int32_t LOCK_SIGHT_MAX_STEPS = 4096;
// Lock states beyond the running count.
constexpr int32_t LOCK_STATE_LOST = 254;
constexpr int32_t LOCK_STATE_RELEASED = 255;
constexpr int32_t LOCK_STATE_HELD_LAST = 31;

// A lock holds its target in states 1 to 127 (254 and 255 are running out).
inline bool lock_holds(int32_t lock_state) { return lock_state >= 1 && lock_state <= 127; }
// The lock state of the next frame while the lock runs on by itself: 1 to 31 count up
// (31 goes on at 2), 254 and 255 run out to 0.
inline int32_t lock_count_on(int32_t lock_state) {
    const int32_t next = (lock_state + 1) & 0xFF;
    return lock_state > 0 && next == LOCK_STATE_HELD_LAST + 1 ? 2 : next;
}

// Sound effects of the lock-on.
constexpr int32_t LOCK_SOUND_NEW_TARGET = 5;
constexpr int32_t LOCK_SOUND_LOCKED = 72;
constexpr int32_t LOCK_SOUND_RELEASED = 73;
constexpr int32_t LOCK_SOUND_WARNING = 74;

// The camera number of a view options byte (bits 0-3). Only the three camera sets
// exist: any other number is taken as camera 1, the neutral input's camera.
uint8_t camera_number_of(uint8_t view_options);

// The camera pulled out of every triangle of its own grid cell that lies between it
// and the head (a segment test of width 1 against each triangle whose bounding sphere
// it touches): 3 units in front of the triangle's face. Later triangles are tested
// from the pulled position. With skip_see_through, triangles of blocking kind 2 and
// above (regions one sees through) are passed over.
Vec3 pull_camera_in_front_of_walls(const Floor_grid& grid, Vec3 camera, Vec3 head, bool skip_see_through);

// The pitch held within [VIEW_PITCH_MIN, VIEW_PITCH_MAX] and the yaw brought into
// [-180, 180].
float clamp_view_pitch(float pitch);
float wrap_view_yaw(float yaw);

// One seen target as the HUD lists it.
struct Seen_target_info {
    float x = 0, z = 0;               // position
    float y = 0;                      // height of the position (the HUD's projection)
    char name[32] = {};
    int32_t armour = 0, armour_trail = 0;
    int32_t frames = 0;               // frames seen
    int32_t id = 0;
    int16_t team = 0;
    int16_t flag_word = 0;
    float hit_head = 0;
    uint8_t in_cone = 0;
    uint8_t radio = 0;
};

// The local viewer's view angles (the client's game flow keeps one; the values travel
// in _INPUTDATA_EX).
#pragma pack(push, 1)
struct _VIEWANGLES {
    float pitch;
    float yaw;
    float pitch_change;
    float yaw_change;
    uint8_t reset;                    // 2 when the game has just set the angles, else 0
    uint8_t padding[3];

    // Every field 0.
    void init();
};
#pragma pack(pop)
static_assert(sizeof(_VIEWANGLES) == 20);
static_assert(offsetof(_VIEWANGLES, pitch_change) == 8 && offsetof(_VIEWANGLES, reset) == 16);

// Turns the viewer's angles by the input's view values: mode 3 (the viewed machine in
// its scope mode) at 0.3 of the sensitivities. The changes are kept in the record;
// the pitch is clamped and the yaw wrapped.
void turn_view_angles(_VIEWANGLES& view, const _INPUTDATA& input, int32_t mode, float pitch_sensitivity,
                      float yaw_sensitivity);
