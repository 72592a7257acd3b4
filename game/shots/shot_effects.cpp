/*
 * Drives purely visual shots by age, each update returning true once the shot is over. The
 * numbered effect kinds share effect_carrier_update, which looks up the kind's row in EFFECTS,
 * moves the shot, tests for its end, and only then spawns ring children or queues a draw item.
 * Ring kinds draw nothing themselves: they request child shots, which come back through the same
 * table as streaks. The rising spiral and the shrinking flash have their own updates, the spiral
 * keeping its phase in shot.state and its path in the shot's trail.
 */
#include "game/shots/shot_effects.h"

#include "data/math/angles.h"
#include "data/math/portable_libm.h"
#include "game/core/random_source.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"
#include "game/shots/shot_trail.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// How a sub-kind looks on the client.
enum class Look : uint8_t {
    // In the formulas below, a is the shot's age; base, per_age and shrink come from the kind's
    // row.
    none,          // a sound carrier
    linear,        // uniform scale base + per_age * a
    column,        // (1 + per_age a, max(2 - shrink a, 0), 1 + per_age a), rotation (0, yaw, 0), scrolled
    pillar,        // (1 - 0.05 a, 0.1 a, 1 - 0.05 a), no rotation
    by_size,       // scale size, texture index a / 4
    fading,        // (15 - a) * 0.6666667
    short_streak,
    long_streak,
    grow_hold,     // min(0.5 a, 2) until a reaches 30, then 2 - 0.2 (a - 30)
    ring,          // children on the first update
};

struct Effect_row {
    bool moves;
    // With end_age 30, true still draws the shot at age 30, while false ends it on reaching 30.
    bool end_above;      // ends when age > end_age; otherwise when age >= end_age
    uint8_t end_age;
    bool clears_id;      // the shot-end record names no shot
    Look look;
    uint32_t flags;
    int8_t model;
    float base, per_age, shrink;
    int16_t ring_child;  // ring: the children's kind and velocity factor
    float ring_factor;
    bool ring_by_size;   // factor times the carrier's size
    bool ring_always;    // made in every build, drawn or not (the others only where drawn)
    bool at_owner;       // drawn at the owner machine's position
};

// Both builders fill Effect_row by position, so a field added or moved there must be matched in
// each return list.
constexpr Effect_row R(bool moves, bool above, uint8_t end, Look look, uint32_t flags = 0, int8_t model = 0,
                       float base = 0, float per_age = 0, float shrink = 0) {
    return {moves, above, end, false, look, flags, model, base, per_age, shrink, 0, 0.0f, false, false, false};
}
// The end age is 2 because the end test runs before the children are made: with 1, the ring would
// end at age 1 without spawning anything.
constexpr Effect_row ring(int16_t child, float factor, bool by_size = false, bool always = false) {
    return {false, false, 2, false, Look::ring, 0, 0, 0, 0, 0, child, factor, by_size, always, false};
}
constexpr Effect_row id_cleared(Effect_row r) { return r.clears_id = true, r; }
constexpr Effect_row at_owner(Effect_row r) { return r.at_owner = true, r; }

// Indexed by kind minus SHOT_EFFECT_FIRST, so rows must stay in kind order without gaps. A missing
// last row would still compile, as a zeroed entry that ends at once.
constexpr std::array<Effect_row, SHOT_EFFECT_LAST - SHOT_EFFECT_FIRST + 1> EFFECTS = {
    R(false, false, 1, Look::none),                                            // 100 sound carrier
    ring(108, 1.5f, true, true),                                                  // 101 (both builds)
    R(false, false, 3, Look::linear, 0x2002, 10, 0.0f, 1.5f),                  // 102
    R(false, false, 3, Look::linear, 0x2002, 14, 0.0f, 1.5f),                  // 103
    R(true, false, 30, Look::linear, 0x443, 16, 0.0f, 0.4f),                   // 104 smoke
    id_cleared(R(true, true, 30, Look::column, 0x2022, 6, 1.0f, 0.1f, 0.04f)), // 105
    R(false, false, 48, Look::by_size, 0x2442, 19),                            // 106
    R(false, false, 15, Look::fading, 0x2402, 20),                             // 107
    R(true, false, 8, Look::short_streak, 0x2002, 20),                         // 108
    R(true, false, 8, Look::short_streak, 0x2002, 21),                         // 109
    ring(109, 1.5f),                                                           // 110
    ring(112, 1.0f),                                                           // 111
    R(true, false, 10, Look::long_streak, 0x2002, 22),                         // 112
    R(false, false, 15, Look::linear, 0x2002, 26, 1.0f, 0.2f),                 // 113
    R(false, false, 15, Look::pillar, 0x2002, 27),                             // 114
    at_owner(R(false, false, 15, Look::pillar, 0x2002, 29)),                   // 115
    id_cleared(R(true, true, 30, Look::column, 0x2022, 6, 1.0f, 0.2f, 0.08f)), // 116
    R(true, false, 40, Look::grow_hold, 0x2002, 36),                           // 117
    R(true, false, 8, Look::short_streak, 0x2002, 38),                         // 118
    ring(118, 1.5f),                                                           // 119
    R(false, false, 3, Look::linear, 0x2002, 12, 0.0f, 1.5f),                  // 120
    ring(122, 1.5f),                                                           // 121
    R(true, false, 8, Look::short_streak, 0x2002, 25),                         // 122
    R(false, false, 15, Look::linear, 2, 54, 1.0f, 0.2f),                      // 123
    R(false, false, 15, Look::linear, 0, 54, 1.0f, 0.2f),                      // 124
};

const Effect_row* effect_row(int32_t kind) {
    if (kind < SHOT_EFFECT_FIRST || kind > SHOT_EFFECT_LAST) return nullptr;
    return &EFFECTS[static_cast<size_t>(kind - SHOT_EFFECT_FIRST)];
}

bool is_streak(Look look) { return look == Look::short_streak || look == Look::long_streak; }

// The ring's children, pushed onto the local request list.
void make_ring(const _PLSHOT& shot, const Shot_update_args& args, const Effect_row& row) {
    const float nine = 9.0f * shot.size;
    // Sizes under one ninth make no ring, which also keeps d at 1 or more for the division below.
    if (!(nine >= 1.0f)) return;  // also a size that is not a number
    // Clamped while still a float, since converting an out-of-range float to an integer is
    // undefined.
    const int32_t d = nine >= static_cast<float>(SHOT_RING_MAX_HALF) ? SHOT_RING_MAX_HALF : static_cast<int32_t>(nine);
    // Size 1 gives d = 9 and a step of 20 degrees: 18 children, at turns from -180 to 160 before
    // the jitter. The integer division would give a step of 0 if d exceeded 180.
    const int32_t step = 360 / (2 * d);
    const float factor = row.ring_by_size ? row.ring_factor * shot.size : row.ring_factor;
    for (int32_t i = -d; i < d; ++i) {
        Vec3 u;
        float pitch, yaw;
        shot_scatter_direction(shot, i, step, u, pitch, yaw);
        shot_request(shot, args, row.ring_child, shot.position, u * factor, 0, 0, pitch, yaw, shot.size, 1.0f, 0);
    }
}

// The sub-kind's draw item for this frame.
void draw_effect(const _PLSHOT& shot, const Shot_update_args& args, const Effect_row& row) {
    // The list is dereferenced unchecked, so callers must test effect_draws first.
    _DRAWLIST& list = *args.effect_draws;
    const float a = static_cast<float>(shot.age);
    Vec3 position = shot.position;
    Vec3 rotation{shot.pitch, shot.yaw, 0.0f};
    uint8_t texture = 0;
    std::optional<Texture_offset> offset;
    float s = 1.0f;
    Vec3 scale;
    switch (row.look) {
    case Look::none:
    case Look::ring:
        return;
    case Look::linear:
        s = row.base + row.per_age * a;
        break;
    case Look::column:
        // At age 30 kind 105 is 4 wide and 0.8 high. Kind 116 shrinks twice as fast and reaches
        // zero height at age 25, so the clamp keeps it from turning negative.
        scale = {row.base + row.per_age * a, std::max(2.0f - row.shrink * a, 0.0f), row.base + row.per_age * a};
        rotation = {0.0f, shot.yaw, 0.0f};
        offset = Texture_offset{0.0f, 0.01666f * a};
        break;
    case Look::pillar:
        scale = {1.0f - 0.05f * a, 0.1f * a, 1.0f - 0.05f * a};
        rotation = {};
        if (row.at_owner) {
            // An effect with no owner machine (requested by a shot) stays where it is.
            if (const _PLAYERDATA* owner = shot_owner(shot, args)) position = owner->position;
        }
        break;
    case Look::by_size:
        s = shot.size;
        // Each texture lasts four ages; kind 106 ends at 48, so its index runs from 0 to 11.
        texture = static_cast<uint8_t>(shot.age / 4);
        break;
    case Look::fading:
        s = (15.0f - a) * 0.6666667f;
        break;
    case Look::short_streak:
    case Look::long_streak: {
        const bool is_long = row.look == Look::long_streak;
        const float length = is_long ? std::min(a * 0.5f, 5.0f) : std::min(a * 0.33333334f, 4.0f);
        // The factor reaches zero at age 8. Long streaks live through age 9, where the clamp stops
        // the height from going negative.
        const float height = std::max((1.0f - a * 0.125f) * (is_long ? 1.5f : 0.5f), 0.0f);
        // The random 1 to 9 picked in effect_carrier_update varies the length between streaks. A
        // short streak of size 1 at age 6 with state 5 is 2 * 10 / 5 = 4 long.
        const float divisor = static_cast<float>(std::max(shot.state, 1));
        scale = {1.0f, shot.size * height, shot.size * length * 10.0f / divisor};
        break;
    }
    case Look::grow_hold:
        // Full size 2 is reached at age 4 and held to 30; the last draw, at age 39, has scale 0.2.
        s = a < 30.0f ? std::min(0.5f * a, 2.0f) : 2.0f - 0.2f * (a - 30.0f);
        break;
    }
    // Only these looks use s; the others fill scale themselves. A new uniform look must be added
    // here.
    if (row.look == Look::linear || row.look == Look::by_size || row.look == Look::fading ||
        row.look == Look::grow_hold)
        scale = {s, s, s};
    queue_effect_item(list, row.flags, position, scale, rotation, row.model, texture, offset);
}

// Texture u of kind 62's ribbons: the texture runs twice along the ribbon.
float spiral_u(int32_t i, int32_t n) {
    // With n = 10, u falls from 1 to about 0.11 over points 0 to 4, then from about 0.89 to 0 over
    // points 5 to 9. n must be at least 2, or the division is by zero.
    const float u = 2.0f - static_cast<float>(i) * 2.0f / static_cast<float>(n - 1);
    return u > 1.0f ? u - 1.0f : u;
}

constexpr int32_t SPIRAL_ENTRIES = 10;
constexpr int32_t SPIRAL_POINTS = 4;

}  // namespace

// Builds a randomly tilted direction around +z, then turns it by the shot's pitch and yaw so that
// the ring follows the shot's facing. The cone is drawn before the turn; swapping the draws would
// change the result for the same random sequence.
void shot_scatter_direction(const _PLSHOT& shot, int32_t index, int32_t step, Vec3& direction, float& pitch,
                            float& yaw) {
    const float cone = static_cast<float>(random_below(30) + 50);
    // The jitter can push the first child past the range: -180 - 5 = -185, which wraps to 175.
    float turn = static_cast<float>(random_below(10) + index * step - 5);
    if (turn > 180.0f) turn -= 360.0f;
    if (turn < -180.0f) turn += 360.0f;
    const Vec3 v = rotate_xz_deg(cone, turn, {0.0f, 0.0f, 1.0f});
    direction = rotate_xy_deg(shot.pitch, shot.yaw, v);
    // Yaw comes before pitch here, the reverse of this function's own parameters.
    direction_to_angles(direction, yaw, pitch);
}

bool effect_carrier_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    // Kind 0 is no effect at all: it would otherwise lie dormant in its list for ever.
    if (shot.kind == 0) return true;
    if (!shot_begin_update(shot)) return false;
    const Effect_row* row = effect_row(shot.kind);
    if (!row) return true;  // no such effect: nothing to play, nothing to keep
    // State 0 means not chosen yet. The pick is never 0, so it happens once, and it precedes the
    // spawn_visuals test, so the random draw is used up whether or not visuals are on.
    if (is_streak(row->look) && shot.state == 0) shot.state = random_below(9) + 1;
    if (row->moves) shot.move();
    if (row->end_above ? shot.age > row->end_age : shot.age >= row->end_age) {
        if (row->clears_id) shot.id = 0;
        return true;
    }
    // Must stay ahead of the spawn_visuals test, or kind 101 would lose its children where visuals
    // are off.
    if (row->look == Look::ring && row->ring_always && shot.age == 1) {
        make_ring(shot, args, *row);
        return false;
    }
    if (args.spawn_visuals != 1) return false;
    // Applied after the move, so the slowdown first shows on the next update: a speed of 10
    // becomes 9.5, then about 9.03.
    if (shot.kind == 104) shot.velocity = shot.velocity * 0.95f;
    if (row->look == Look::ring) {
        if (shot.age == 1) make_ring(shot, args, *row);
        return false;
    }
    if (args.effect_draws) draw_effect(shot, args, *row);
    return false;
}

// The random start yaw keeps spirals from all turning in step.
bool rising_spiral_setup(_PLSHOT& shot, const Shot_kind_row&) {
    shot.yaw = static_cast<float>(random_below(360) - 180);
    return false;
}

// Flies outward while state is below 2, recording its trail, then stays in place in state 2 while
// the ribbon shortens.
bool rising_spiral_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    if (shot.state < 2) {
        const float a = static_cast<float>(shot.age);
        // Kept within (-180, 180]: the turn grows by 30 degrees every frame.
        float yaw = std::fmod(shot.yaw + 30.0f * a, 360.0f);
        if (yaw > 180.0f) yaw -= 360.0f;
        if (yaw <= -180.0f) yaw += 360.0f;
        shot.yaw = yaw;
        const float radians = shot.yaw * DEG_TO_RAD;
        const float sine = static_cast<float>(portable_sin(radians));
        const float cosine = static_cast<float>(portable_cos(radians));
        // Sideways speed grows with age against a constant rise of 10, matching it at age 4, so
        // the path flattens as it widens.
        shot.velocity = {sine * a * 2.5f, 10.0f, cosine * a * 2.5f};
        shot.move();
        float flight_yaw;
        // The flight yaw goes to a local because shot.yaw holds the spiral's running angle, which
        // the next update adds to.
        direction_to_angles(shot.direction, flight_yaw, shot.pitch);
        if (args.effect_draws && shot_trail_reserve(shot, SPIRAL_ENTRIES, SPIRAL_POINTS)) {
            Vec3 local[SPIRAL_POINTS];
            shot_trail_two_ribbon_points(20.0f * shot.size, 0.0f, local);
            shot_trail_push(shot, SPIRAL_ENTRIES, SPIRAL_POINTS, local, shot.pitch, flight_yaw);
        }
        if (shot.age >= 40) {
            // Restarting the age lets state 2 count from 0. This same update falls through and
            // still draws all ten entries.
            shot.age = 0;
            shot.state = 2;
        }
    }
    if (shot.state == 2 && shot.age >= 10) return true;
    if (shot_draws(args)) {
        // In flight the ribbon grows to ten entries; in state 2 it loses one per frame, so age 3
        // draws 7.
        const int32_t n = std::min<int32_t>(shot.state < 2 ? static_cast<int32_t>(shot.age)
                                                           : 10 - static_cast<int32_t>(shot.age),
                                            SPIRAL_ENTRIES);
        // A ribbon needs two entries, and spiral_u divides by n - 1.
        if (n >= 2) {
            shot_trail_ribbon(*args.effect_draws, shot, SPIRAL_POINTS, 0, n, spiral_u, 0x3002, 44);
            shot_trail_ribbon(*args.effect_draws, shot, SPIRAL_POINTS, 2, n, spiral_u, 0x3002, 44);
        }
    }
    return false;
}

// The end test comes before the draw, so nothing is queued at age 8. The scale is 2.5 at age 1 and
// drops by 0.5 per frame.
bool shrinking_flash_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    if (shot.age >= 8) return true;
    if (shot_draws(args)) {
        const float s = 3.0f - 0.5f * static_cast<float>(shot.age);
        queue_effect_item2(*args.effect_draws, 0x2102, shot.position, {s, s, s}, 0.0f, 43);
    }
    return false;
}
