#pragma once
// Inside the trail missile family: the parameter row of a member and the pieces of
// the missile frame that the common frame and the members with updates of their own share.
#include "game/shots/shot_missiles.h"

#include <array>
#include <cstdint>

// Which hit-by words end (or burst) a member; the rules compare the whole word (cut to
// 12 bits), so a body and a shot together (3) or a body and a blast together (9) do not
// count as "exactly 1 or 8".
enum class Missile_touch : uint8_t {
    exact_1_8_17,
    exact_1_17,
    exact_1,
    exact_8,
    any,
};

// What an end does to a member.
enum class Missile_end : uint8_t {
    removed,         // removed at once
    fades,           // enters its fading state
    early_removed,   // removed while younger than the fade's early age, else fades
    flies_on,        // keeps flying
};

// A burst request: an effect (or, for kind 4, a harmless blast) at the position.
struct Missile_burst {
    int16_t kind;                 // 0: none
    uint8_t sound;
    float size;                   // 0: the shot's size
};

// The homing turn of a member.
constexpr float MISSILE_NO_CUT = -2.0f;  // below every cosine: the member also turns to targets behind it
struct Missile_homing {
    uint8_t period;               // on ages that are multiples of it; 0: no homing
    uint16_t after, before;       // while after < age < before
    float cut;                    // turns only when direction . (to the target) is above it
    float threshold, factor;      // within threshold degrees straight at the target, else by factor / angle
    uint8_t snap_age;             // on this age straight at the target whatever the angle (0: never)
};

// The fading state: the missile stands still, posts nothing and lets its trail shrink.
struct Missile_fade {
    int8_t state;                 // its state number; 0: the member never fades
    uint8_t restart;              // age on entering it
    uint8_t limit;                // removed at an age above it
    uint8_t early;                // early_removed ends below this age remove the missile
    int8_t count;                 // ribbon pairs while fading: count - age
    bool halves;                  // count - age / 2
};

enum class Ribbon_texture : uint8_t {
    fading,                       // u from 1 toward 0 along the trail, v 0 and 1 across
    twice,                        // u runs twice from 1 to 0 along the trail
    blade,                        // both vertices of a pair at (0.975, 0.44 + 0.54 i / (n - 1))
    middle,                       // u 0.5, v 0 and 1
};

struct Missile_trail {
    uint8_t entries;              // E entries of the history (0: no trail)
    uint8_t points;               // P: 4 for two ribbons, 2 for one
    float width;                  // half-width
    bool width_by_size;           // times the shot's size
    float depth;
    float twist;                  // one ribbon: its points turned about z by age * twist degrees
    uint32_t flags;
    int8_t model;
    Ribbon_texture texture;
};

enum class Look_call : uint8_t {
    none,
    item,                         // queue_effect_item at the position, rotation (pitch, yaw, 0)
    spun,                         // queue_effect_item3, spun about its axis by age * spin degrees
    textured,                     // a model item wearing a texture of the owner's colour set
};

struct Missile_look {
    Look_call call;
    uint32_t flags;
    int8_t model;
    float scale;                  // 0: 1
    bool scale_by_size;           // times the shot's size
    uint8_t copies;               // items queued (two glows); 0 counts as 1
    int8_t texture_entry;         // textured: entry of the owner's colour set
    float spin;                   // spun: degrees per age
    bool while_fading;            // also in the fading state
};

constexpr uint32_t MISSILE_NO_LIFETIME = UINT32_MAX;

struct Missile_params {
    int32_t hit_class;
    float radius;
    bool radius_by_size;          // template radius = size * radius
    float hit_scale;              // template scale; 0: the shot's scale
    bool post_by_size;            // posted radius = size * template radius
    uint32_t lifetime;            // an age above it ends the flight
    Missile_end at_lifetime;      // removed or fades (no burst)
    Missile_burst wall_burst;
    Missile_end at_wall;
    bool skims_floor;             // kind 35: a triangle of flag 0 only takes its vertical speed
    Missile_touch touch;
    Missile_burst touch_burst;
    Missile_end at_touch;
    Missile_homing homing;
    bool speed_profile;           // kind 67: speed * 0.8 on ages up to 4, * 2.4 on age 10
    Missile_fade fade;
    Missile_trail trail;
    std::array<Missile_look, 2> looks;
};

const Missile_params& missile_params(const Shot_kind_row& row);

// Velocity and direction at the start of a frame: the movement the frame's trace tests
// (the previous frame's), however the frame steers before the trace.
struct Missile_flight {
    Vec3 velocity, direction;
};
inline Missile_flight missile_flown(const _PLSHOT& shot) { return {shot.velocity, shot.direction}; }
// The map trace (bounce 0) of the movement flown; 0 or 1 + the blocking flag of the
// triangle hit (the shot then stands at the contact point, normal the triangle's).
int missile_trace(_PLSHOT& shot, const Shot_update_args& args, const Missile_flight& flown, Vec3& normal);

bool missile_fading(const _PLSHOT& shot, const Missile_params& p);
// state := the fade's state, age := its restart age.
void missile_start_fade(_PLSHOT& shot, const Missile_params& p);
// Carry out an end: true when the missile is removed.
bool missile_end(_PLSHOT& shot, const Missile_params& p, Missile_end end);
bool missile_touched(Missile_touch rule, int32_t hit_by);
// The homing turn of the row when the age calls for one.
void missile_steer(_PLSHOT& shot, const Shot_update_args& args, const Missile_homing& homing);
// (yaw, pitch) := the angles of the direction; a missile standing still (no direction)
// keeps its angles.
void missile_face(_PLSHOT& shot);
// A burst at the position with the shot's angles.
void missile_burst(const _PLSHOT& shot, const Shot_update_args& args, const Missile_burst& burst);
// The capsule of this frame, A = position, B = position - velocity (or b), into the owner's list.
void missile_post(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p);
// Client: a new trail entry from the position and angles.
void missile_record_trail(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p);
// Client with visuals: the ribbons of the row, n pairs each (capped at the entries written).
void missile_draw_ribbons(const _PLSHOT& shot, const Shot_update_args& args, const Missile_params& p, int32_t n);
// Client with visuals: the ribbons (missile_ribbon_count pairs) and the looks.
void missile_draw(const _PLSHOT& shot, const Shot_update_args& args, const Missile_params& p);
// Ribbon pairs of the frame: the age while flying, the fade's count while fading.
int32_t missile_ribbon_count(const _PLSHOT& shot, const Missile_params& p);
// The common frame after shot_begin_update, flown the movement of the frame's start.
bool missile_flight(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p,
                    const Missile_flight& flown);
