/*
 * Flies shots that trace the map, home on a target, post a hit capsule and leave a ribbon trail,
 * with each member's behaviour read from one row of a parameter table. Small constexpr builders
 * compose the rows, and missile_setup_hit uses a row once to fill the shot's hit template. Each
 * frame missile_update notes the movement flown so far and hands it to missile_flight, which
 * steers, traces, moves, records the trail, settles lifetime and touches, and draws last. State
 * and age on the shot carry the fade: once it starts, age counts fade frames instead of flight
 * frames. A true result from the flight means the shot is to be removed.
 */
#include "game/shots/shot_missiles.h"

#include "data/math/angles.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"
#include "game/shots/shot_missile_frame.h"
#include "game/shots/shot_trail.h"

#include <algorithm>
#include <array>

namespace {

using T = Ribbon_texture;
using E = Missile_end;

constexpr uint32_t RIBBON_FLAGS = 0x3002;  // strip, no depth write
constexpr uint32_t GLOW_FLAGS = 0x2002;

// Four points per entry make two ribbons: points 0 and 1 bound the first, 2 and 3 the second.
// Twist stays 0 because missile_record_trail applies it to two-point trails only.
constexpr Missile_trail two_ribbons(uint8_t entries, float width, bool by_size, float depth, int8_t model,
                                    T texture = T::fading) {
    return {entries, 4, width, by_size, depth, 0.0f, RIBBON_FLAGS, model, texture};
}
constexpr Missile_trail one_ribbon(uint8_t entries, float width, bool by_size, float twist, uint32_t flags,
                                   int8_t model, T texture) {
    return {entries, 2, width, by_size, 0.0f, twist, flags, model, texture};
}
// A scale of 0 is read as 1 by queue_look, so by_size alone gives exactly the shot's size.
constexpr Missile_look item(uint32_t flags, int8_t model, float scale = 0.0f, bool by_size = false,
                            uint8_t copies = 1) {
    return {Look_call::item, flags, model, scale, by_size, copies, 0, 0.0f, false};
}
// The scale fields have no effect on this call: queue_textured builds its matrix from the shot's
// size directly.
constexpr Missile_look textured(int8_t model, int8_t entry) {
    return {Look_call::textured, DRAW_EXPLICIT_TEXTURE, model, 0.0f, true, 1, entry, 0.0f, false};
}
// Both ends of the window are exclusive: after 4 and before 60 turn on ages 5 to 59. A snap of 0
// never matches, since an age must be above `after`, and so above 0, to get that far.
constexpr Missile_homing homing(uint8_t period, uint16_t after, uint16_t before, float cut, float threshold,
                                float factor, uint8_t snap = 0) {
    return {period, after, before, cut, threshold, factor, snap};
}
// As an upper bound this lies far beyond kind 35's lifetime of 119, so its homing window stays
// open for the whole flight.
constexpr uint16_t ALWAYS = UINT16_MAX;

// A member that flies straight, ends on a wall or a touch (exactly 1, 8 or 17) with no
// burst, and has neither trail nor look: the rows below fill in the rest.
constexpr Missile_params missile(int32_t hit_class, float radius, bool by_size, uint32_t lifetime) {
    // Value initialisation is what switches features off: burst kind 0, homing period 0, fade
    // state 0, trail entries 0 and Look_call::none each mean "absent". A new field needs a zero
    // value that is harmless to the existing rows.
    Missile_params p{};
    p.hit_class = hit_class;
    p.radius = radius;
    p.radius_by_size = by_size;
    p.lifetime = lifetime;
    p.at_lifetime = E::removed;
    p.at_wall = E::removed;
    p.touch = Missile_touch::exact_1_8_17;
    p.at_touch = E::removed;
    return p;
}

// Takes the row by value, so a row can be derived from another one without altering its source.
template <class F>
constexpr Missile_params with(Missile_params p, F change) {
    change(p);
    return p;
}

// Kind 07's wall and touch rules: bursts 101, removed while young, else a fade of ten.
constexpr Missile_params straight_fading(float radius, bool by_size, uint32_t lifetime, float depth) {
    return with(missile(HIT_CLASS_SHOT, radius, by_size, lifetime), [depth](Missile_params& p) {
        p.wall_burst = {101, 23, 0.0f};
        p.at_wall = E::early_removed;
        p.touch_burst = {101, 24, 0.0f};
        p.at_touch = E::early_removed;
        // A wall or touch at age 10 removes the missile, at age 11 it fades. The fade starts at
        // age 1 with 10 - 1 = 9 ribbon pairs, shows the last pair at age 9 and is over at age 10.
        p.fade = {1, 1, 9, 11, 10, false};
        p.trail = two_ribbons(10, 2.0f, false, depth, 35);
    });
}

// Kind 24's frame: any touch, bursts of the given kind, removed before age 21, else a
// fade of twenty; a posted radius of size times the template's.
constexpr Missile_params long_fading(float radius, uint32_t lifetime, Missile_burst burst) {
    return with(missile(HIT_CLASS_SHOT, radius, true, lifetime), [burst](Missile_params& p) {
        // Size counts twice here, once in the template radius and once when posting: with size 2
        // and radius 5 the template has 10 and the posted capsule 20.
        p.post_by_size = true;
        p.wall_burst = p.touch_burst = burst;
        p.at_wall = p.at_touch = E::early_removed;
        p.touch = Missile_touch::any;
        p.fade = {1, 1, 19, 21, 20, false};
        p.trail = two_ribbons(20, 2.0f, false, 26.0f, 35);
        p.looks[0] = item(0, 34);
    });
}

// Removed by its first wall or touch, with the given bursts; two ribbons of seven entries.
constexpr Missile_params short_lived(float radius, Missile_burst wall, Missile_burst touch, float width,
                                     int8_t ribbon_model, Missile_look look) {
    // The ends keep the default of immediate removal, so a row that wants a fade must set both the
    // fade and the ends that lead to it, as kind 33 does.
    return with(missile(HIT_CLASS_SHOT, radius, true, 120), [=](Missile_params& p) {
        p.wall_burst = wall;
        p.touch_burst = touch;
        p.trail = two_ribbons(7, width, true, 0.0f, ribbon_model);
        p.looks[0] = look;
    });
}

// Filled by row name, so the enum's order doesn't matter here, but a row left out would stay all
// zero: radius 0 and a lifetime of 0. Rows that copy another one must come after it.
const std::array<Missile_params, MISSILE_ROWS> MISSILES = [] {
    std::array<Missile_params, MISSILE_ROWS> t{};
    t[MISSILE_07] = with(straight_fading(4.0f, true, 120, -18.0f), [](Missile_params& p) {
        p.looks[0] = item(0, 9);
        p.looks[0].while_fading = true;
    });
    t[MISSILE_43] =
        with(straight_fading(4.0f, false, 60, 0.0f), [](Missile_params& p) { p.looks[0] = textured(53, 3); });
    t[MISSILE_08] = with(missile(HIT_CLASS_SHOT, 4.0f, false, 120), [](Missile_params& p) {
        p.at_lifetime = E::fades;
        p.wall_burst = {110, 7, 0.0f};
        p.touch_burst = {110, 6, 0.0f};
        p.at_wall = p.at_touch = E::fades;
        // The cut of -0.5 is the cosine of 120 degrees: a target further off the course than that
        // is ignored until the angle shrinks.
        p.homing = homing(1, 0, 90, -0.5f, 5.0f, 5.0f);
        // With early at 0 no end removes it at once. The count of 16 gives all 15 entries at the
        // restart age of 1, then one pair fewer per age, down to 2 at age 14.
        p.fade = {1, 1, 14, 0, 16, false};
        p.trail = one_ribbon(15, 4.0f, false, 15.0f, DRAW_STRIP, 15, T::fading);  // flags 0x1000: depth written
    });
    t[MISSILE_24] = with(long_fading(5.0f, 119, {117, 44, 0.0f}),
                         [](Missile_params& p) { p.homing = homing(5, 0, 41, -0.5f, 10.0f, 10.0f); });
    t[MISSILE_55] = long_fading(5.0f, 120, {117, 44, 0.0f});
    t[MISSILE_67] = with(long_fading(8.0f, 119, {4, 44, 1.0f}), [](Missile_params& p) {
        // Turns on ages 10, 15 and so on up to 55, so the first turn falls on the frame of the
        // speed jump.
        p.homing = homing(5, 9, 60, -0.5f, 5.5f, 7.5f);
        p.speed_profile = true;
        p.looks = {textured(68, 1), item(GLOW_FLAGS, 13)};
    });
    // Age 5 is the first inside the window and also the snap age: the missile first points
    // straight at its target, whatever the angle, and turns gradually from then on.
    t[MISSILE_27] = with(short_lived(6.0f, {119, 18, 1.0f}, {119, 19, 1.0f}, 12.0f, 40, item(GLOW_FLAGS, 39)),
                         [](Missile_params& p) { p.homing = homing(1, 4, 60, -0.5f, 7.5f, 7.5f, 5); });
    t[MISSILE_29] =
        with(short_lived(4.0f, {121, 18, 1.0f}, {121, 19, 1.0f}, 4.0f, 42, item(GLOW_FLAGS, 42, 0.5f, true, 2)),
             [](Missile_params& p) { p.homing = homing(1, 10, 90, MISSILE_NO_CUT, 3.0f, 3.0f); });
    t[MISSILE_33] = with(short_lived(4.0f, {121, 18, 1.0f}, {121, 19, 1.0f}, 8.0f, 42, item(GLOW_FLAGS, 42, 0, 0, 2)),
                         [](Missile_params& p) {
                             p.at_lifetime = E::fades;
                             p.at_wall = p.at_touch = E::early_removed;
                             // Halving stretches seven entries over a longer fade: 7 - 2 / 2 = 6
                             // pairs at the restart age, 7 - 13 / 2 = 1 at the limit, by integer
                             // division.
                             p.fade = {2, 2, 13, 8, 7, true};
                         });
    t[MISSILE_35] = with(missile(34, 24.0f, true, 119), [](Missile_params& p) {
        p.at_lifetime = E::fades;
        p.at_wall = E::early_removed;
        p.skims_floor = true;
        p.touch = Missile_touch::exact_1_17;
        p.touch_burst = {121, 19, 0.0f};
        // Each frame with a matching touch bursts and posts no capsule, yet the flight goes on.
        // The early age in the fade still matters for walls and for a removal by the server.
        p.at_touch = E::flies_on;
        p.homing = homing(3, 0, ALWAYS, MISSILE_NO_CUT, 5.0f, 5.0f);
        p.fade = {2, 0, 9, 11, 10, false};
        p.trail = two_ribbons(10, 20.0f, true, 0.0f, 44, T::twice);
        p.looks[0] = item(GLOW_FLAGS, 45, 1.5f);
    });
    t[MISSILE_45] = short_lived(6.0f, {101, 18, 1.5f}, {101, 19, 1.0f}, 12.0f, 56, item(GLOW_FLAGS, 55));
    // Reads the finished row of kind 45, so that assignment must stay above this one.
    t[MISSILE_46] = with(t[MISSILE_45], [](Missile_params& p) { p.homing = homing(1, 4, 60, -0.5f, 5.0f, 5.0f, 5); });
    t[MISSILE_52] = short_lived(3.0f, {119, 18, 1.0f}, {119, 19, 1.0f}, 12.0f, 40, item(GLOW_FLAGS, 39));
    // The lifetime, wall and touch ends of this row all remove, so the fade is entered only if the
    // kind's own update starts it.
    t[MISSILE_58] = with(short_lived(4.0f, {}, {119, 19, 1.0f}, 8.0f, 40, item(GLOW_FLAGS, 39, 0, 0, 2)),
                         [](Missile_params& p) { p.fade = {2, 0, 6, 0, 7, false}; });
    t[MISSILE_47] = with(long_fading(5.0f, 120, {117, 44, 0.0f}), [](Missile_params& p) {
        p.homing = homing(5, 0, 21, -0.5f, 10.0f, 10.0f);
        // missile_fading compares the shot's state with this number, so moving it to 3 keeps
        // states 1 and 2 from being taken for the fade.
        p.fade.state = 3;
    });
    // No age exceeds UINT32_MAX, so the lifetime test never ends this member.
    t[MISSILE_69] = with(long_fading(8.0f, MISSILE_NO_LIFETIME, {4, 44, 1.0f}),
                         [](Missile_params& p) { p.looks = {textured(68, 1), item(GLOW_FLAGS, 13)}; });
    t[MISSILE_19] = with(missile(18, 50.0f, false, MISSILE_NO_LIFETIME), [](Missile_params& p) {
        p.hit_scale = 8.0f;
        p.wall_burst = p.touch_burst = {111, 23, 0.0f};
        p.touch = Missile_touch::exact_8;
        p.trail = one_ribbon(12, 50.0f, true, 0.0f, RIBBON_FLAGS, 8, T::blade);
        // At 15 degrees per age the model makes a full turn in 24 ages.
        p.looks[0] = {Look_call::spun, 0, 30, 0.0f, false, 1, 0, 15.0f, false};
    });
    t[MISSILE_38] = with(missile(HIT_CLASS_SHOT, 13.0f, true, 120), [](Missile_params& p) {
        p.wall_burst = {119, 23, 1.0f};
        p.touch_burst = {121, 19, 0.0f};
        p.homing = homing(1, 11, 30, -0.5f, 2.0f, 5.0f);
        p.fade = {7, 2, 13, 8, 7, true};
        p.trail = one_ribbon(7, 13.0f, true, 0.0f, RIBBON_FLAGS, 8, T::blade);
        p.looks[0] = item(0, 8);
    });
    t[MISSILE_41] = with(missile(0x202, 4.0f, true, 10), [](Missile_params& p) {
        p.touch = Missile_touch::exact_1;
        p.touch_burst = {121, 6, 0.0f};
    });
    t[MISSILE_68] = with(missile(HIT_CLASS_SHOT, 1.0f, true, 29), [](Missile_params& p) {
        p.wall_burst = p.touch_burst = {110, 7, 1.0f};
        p.touch = Missile_touch::any;
        // Six spokes and the first again: a closed ring.
        p.trail = {7, 4, 0.0f, false, 0.0f, 0.0f, RIBBON_FLAGS, 3, T::middle};
    });
    return t;
}();

// For n = 10 the pairs get 1.0, 0.9 and so on down to 0.1; the last one stops at 1 / n rather than
// 0.
float fading_u(int32_t i, int32_t n) { return 1.0f - static_cast<float>(i) * (1.0f / static_cast<float>(n)); }
float middle_u(int32_t, int32_t) { return 0.5f; }
// For twelve pairs v runs from 0.44 at i = 0 to 0.44 + 11 * 0.54 / 11 = 0.98 at i = 11.
Ribbon_uv blade_uv(int32_t i, int32_t n) {
    return {0.975f, 0.44f + static_cast<float>(i) * 0.54f / static_cast<float>(n - 1)};
}

// `first` is the index, within each trail entry, of the ribbon's first edge point. The blade needs
// the uv variant because its callback sets both coordinates, where the others supply u alone.
void queue_ribbon(_DRAWLIST& list, const _PLSHOT& shot, const Missile_trail& trail, int32_t first, int32_t n) {
    switch (trail.texture) {
    case T::fading:
        return shot_trail_ribbon(list, shot, trail.points, first, n, fading_u, trail.flags, trail.model);
    case T::twice:
        return shot_trail_ribbon(list, shot, trail.points, first, n, shot_ribbon_u_twice, trail.flags, trail.model);
    case T::middle:
        return shot_trail_ribbon(list, shot, trail.points, first, n, middle_u, trail.flags, trail.model);
    case T::blade:
        return shot_trail_ribbon_uv(list, shot, trail.points, first, n, blade_uv, trail.flags, trail.model);
    }
}

// A model wearing texture `entry` of its owner's colour set; without one (a shot-made
// missile, an entry the set lacks) the model keeps its own texture.
void queue_textured(_DRAWLIST& list, const _PLSHOT& shot, const Shot_update_args& args, const Missile_look& look) {
    shot_textured_model(list, shot, args, look.flags, look.model, look.texture_entry, shot.position,
                        shot_model_world(shot.size, shot.pitch, shot.yaw, shot.position));
}

// Dereferences the draw list without a test, relying on missile_draw having passed shot_draws
// first.
void queue_look(const _PLSHOT& shot, const Shot_update_args& args, const Missile_look& look) {
    _DRAWLIST& list = *args.effect_draws;
    float s = look.scale != 0.0f ? look.scale : 1.0f;
    if (look.scale_by_size) s *= shot.size;
    const float age = static_cast<float>(shot.age);
    // The copies are queued at the same place with the same size. The breaks leave only the
    // switch, so the loop goes on to the next copy.
    for (int copy = 0; copy < std::max<int>(look.copies, 1); ++copy) switch (look.call) {
        case Look_call::none:
            return;
        case Look_call::item:
            queue_effect_item(list, look.flags, shot.position, {s, s, s}, {shot.pitch, shot.yaw, 0.0f}, look.model, 0);
            break;
        case Look_call::spun:
            queue_effect_item3(list, shot.position, {s, s, s}, age * look.spin, shot.pitch, shot.yaw, look.model);
            break;
        case Look_call::textured:
            queue_textured(list, shot, args, look);
            break;
        }
}

}  // namespace

// Indexes the table directly, so row.params must hold a Missile_row value below MISSILE_ROWS.
const Missile_params& missile_params(const Shot_kind_row& row) { return MISSILES[static_cast<size_t>(row.params)]; }

// trace_map works on the shot's own movement, so the flown one is swapped in for the call and the
// steered one put back. Only velocity and direction are restored; a position moved to the contact
// point stays.
int missile_trace(_PLSHOT& shot, const Shot_update_args& args, const Missile_flight& flown, Vec3& normal) {
    const Missile_flight now = missile_flown(shot);
    shot.velocity = flown.velocity;
    shot.direction = flown.direction;
    const int result = shot.trace_map(args.floor, normal, 0);
    shot.velocity = now.velocity;
    shot.direction = now.direction;
    return result;
}

bool missile_fading(const _PLSHOT& shot, const Missile_params& p) {
    // Without the test for 0, a member that has no fade would count as fading whenever its state
    // is 0.
    return p.fade.state != 0 && shot.state == p.fade.state;
}

void missile_start_fade(_PLSHOT& shot, const Missile_params& p) {
    // Overwrites the age, so any test against the flight's age, such as the early one in
    // missile_end, has to come before this call.
    shot.state = p.fade.state;
    shot.age = p.fade.restart;
}

bool missile_end(_PLSHOT& shot, const Missile_params& p, Missile_end end) {
    switch (end) {
    case E::removed:
        return true;
    case E::early_removed:
        if (shot.age < p.fade.early) return true;
        [[fallthrough]];
    case E::fades:
        missile_start_fade(shot, p);
        return false;
    case E::flies_on:
        return false;
    }
    return true;
}

// A word of 0, meaning no hit, fails under each rule, so a removal by the server has to be tested
// separately.
bool missile_touched(Missile_touch rule, int32_t hit_by) {
    switch (rule) {
    case Missile_touch::exact_1_8_17:
        return hit_by == 1 || hit_by == 8 || hit_by == 17;
    case Missile_touch::exact_1_17:
        return hit_by == 1 || hit_by == 17;
    case Missile_touch::exact_1:
        return hit_by == 1;
    case Missile_touch::exact_8:
        return hit_by == 8;
    case Missile_touch::any:
        return hit_by != 0;
    }
    return false;
}

void missile_steer(_PLSHOT& shot, const Shot_update_args& args, const Missile_homing& h) {
    // The period is tested for 0 first, which also keeps the modulo from dividing by zero.
    if (h.period == 0 || shot.age % h.period != 0 || !(shot.age > h.after && shot.age < h.before)) return;
    Vec3 to;
    // Without a target the missile keeps its present course.
    if (!shot_target_direction(shot, args, to)) return;
    // The snap comes before the cut, so it also takes targets behind the missile. Velocity must be
    // rebuilt along with direction, as the later move uses it.
    if (shot.age == h.snap_age) {
        shot.direction = to;
        shot.velocity = shot.direction * shot.speed;
        return;
    }
    if (vec3_dot(shot.direction, to) > h.cut) shot_turn_toward(shot, to, h.threshold, h.factor);
}

void missile_face(_PLSHOT& shot) {
    // A zero vector has no angles to derive, hence the test.
    if (shot.direction != Vec3{}) direction_to_angles(shot.direction, shot.yaw, shot.pitch);
}

void missile_burst(const _PLSHOT& shot, const Shot_update_args& args, const Missile_burst& burst) {
    if (burst.kind == 0) return;
    const float size = burst.size != 0.0f ? burst.size : shot.size;
    shot_burst(shot, args, burst.kind, burst.sound, shot.position, shot.pitch, shot.yaw, size);
}

void missile_post(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p) {
    const float radius = shot.hit_template.radius * (p.post_by_size ? shot.size : 1.0f);
    // Runs after the move, so the capsule reaches back over this frame's movement and a fast
    // missile doesn't skip targets between two positions. Damage and blow come from the shot as it
    // is now, not from the template.
    shot_post_volume(shot, args, shot.position, shot.position - shot.velocity, radius, shot.damage, shot.blow);
}

void missile_record_trail(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p) {
    const Missile_trail& trail = p.trail;
    // The order matters: storage is reserved only where there is a draw list and the row has a
    // trail. If the reservation fails the missile flies on without a new entry.
    if (!args.effect_draws || trail.entries == 0 || !shot_trail_reserve(shot, trail.entries, trail.points)) return;
    const float w = trail.width_by_size ? trail.width * shot.size : trail.width;
    Vec3 local[4];
    if (trail.points == 4) {
        shot_trail_two_ribbon_points(w, trail.depth, local);
    } else {
        local[0] = {w, 0.0f, trail.depth};
        local[1] = {-w, 0.0f, trail.depth};
        // The twist turns the ribbon's edge a little further with each entry: at 15 degrees per
        // age it is level at age 0 and upright at age 6, giving a corkscrew.
        if (trail.twist != 0.0f)
            for (int i = 0; i < 2; ++i) local[i] = rotate_z_deg(static_cast<float>(shot.age) * trail.twist, local[i]);
    }
    shot_trail_push(shot, trail.entries, trail.points, local, shot.pitch, shot.yaw);
}

int32_t missile_ribbon_count(const _PLSHOT& shot, const Missile_params& p) {
    // Clamped before the cast so that a huge age can't turn into a negative count.
    const int32_t age = static_cast<int32_t>(std::min<uint32_t>(shot.age, INT32_MAX));
    // In flight the age stands for the entries written so far: 3 pairs at age 3, until the cap at
    // the trail's size takes over.
    const int32_t n = !missile_fading(shot, p) ? age : p.fade.count - (p.fade.halves ? age / 2 : age);
    return std::min<int32_t>(n, p.trail.entries);
}

void missile_draw_ribbons(const _PLSHOT& shot, const Shot_update_args& args, const Missile_params& p, int32_t n) {
    if (!shot_draws(args)) return;
    // Four points give ribbons starting at 0 and 2, two points give one, and a row without a trail
    // has 0 points and draws nothing.
    for (int32_t first = 0; first + 1 < p.trail.points; first += 2)
        queue_ribbon(*args.effect_draws, shot, p.trail, first, n);
}

void missile_draw(const _PLSHOT& shot, const Shot_update_args& args, const Missile_params& p) {
    if (!shot_draws(args)) return;
    // The count depends on state and age, so drawing has to follow any change to a fade made in
    // the same frame.
    missile_draw_ribbons(shot, args, p, missile_ribbon_count(shot, p));
    const bool fading = missile_fading(shot, p);
    for (const Missile_look& look : p.looks)
        if (!fading || look.while_fading) queue_look(shot, args, look);
}

bool missile_flight(_PLSHOT& shot, const Shot_update_args& args, const Missile_params& p,
                    const Missile_flight& flown) {
    // Comes first so that a fading missile skips steering, tracing, moving and posting altogether.
    // With a limit of 9 it is still drawn at age 9 and removed at 10.
    if (missile_fading(shot, p)) {
        if (shot.age > p.fade.limit) return true;
        missile_draw(shot, args, p);
        return false;
    }
    if (p.speed_profile && (shot.age <= 4 || shot.age == 10)) {
        // The factors compound on the stored speed: four frames at 0.8 leave about 0.41 of it, and
        // 2.4 on age 10 brings it back to about 0.98.
        shot.speed *= shot.age == 10 ? 2.4f : 0.8f;
        shot.velocity = shot.direction * shot.speed;
    }
    missile_steer(shot, args, p.homing);
    Vec3 normal;
    const int wall = missile_trace(shot, args, flown, normal);
    // A result of 1 is a triangle whose blocking flag is 0. Only velocity changes, so the missile
    // keeps the facing of its direction while it slides; any other hit takes the normal wall path.
    if (wall == 1 && p.skims_floor) {
        shot.velocity.y = 0.0f;
    } else if (wall != 0) {
        // Points the burst along the surface normal. If the missile survives, missile_face below
        // sets its angles from the direction again.
        direction_to_angles(normal, shot.yaw, shot.pitch);
        missile_burst(shot, args, p.wall_burst);
        // A missile that starts fading here still moves, reacts and posts in this frame.
        if (missile_end(shot, p, p.at_wall)) return true;
    }
    // Move, face and record in this order: the trail entry is built from the new position and the
    // new angles.
    shot.move();
    missile_face(shot);
    missile_record_trail(shot, args, p);
    // An age equal to the lifetime still flies. The final frame returns before touches and
    // posting, so it neither bursts nor hits. A fade begun at a wall above has already reset the
    // age, which keeps this test from firing as well.
    if (shot.age > p.lifetime) {
        if (p.at_lifetime == E::removed) return true;
        missile_start_fade(shot, p);
        missile_draw(shot, args, p);
        return false;
    }
    const bool removed = args.removed_by_server == 1;
    // A removal reported by the server is treated like a touch, so the burst is shown even when no
    // matching hit was received here.
    if (missile_touched(p.touch, shot.received.hit_by) || removed) {
        // Turns the burst back against the direction of flight.
        reverse_angles(shot.yaw, shot.pitch);
        missile_burst(shot, args, p.touch_burst);
        // A member that flies on through touches still ends when the server has ended it.
        const Missile_end end = removed && p.at_touch == E::flies_on ? E::early_removed : p.at_touch;
        if (missile_end(shot, p, end)) return true;
    } else {
        // Reached only without a touch, so a missile that has just been hit posts no capsule in
        // that frame.
        missile_post(shot, args, p);
    }
    missile_draw(shot, args, p);
    return false;
}

// The two end points stay empty here because missile_post supplies them each frame. A size of 2
// with a radius of 5 per size gives a template radius of 10; a hit scale of 0 in the row falls
// back to the shot's own scale.
bool missile_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Missile_params& p = missile_params(row);
    const float radius = p.radius_by_size ? shot.size * p.radius : p.radius;
    const float scale = p.hit_scale != 0.0f ? p.hit_scale : shot.scale;
    shot.hit_template.setup(HIT_CAPSULE, p.hit_class, shot.damage, shot.blow, shot.owner_id, shot.team, shot.owner_id,
                            {}, {}, radius, scale);
    return true;
}

bool missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    // Must be read before anything in this frame changes the movement, since the trace tests what
    // was flown, not what steering makes of it.
    const Missile_flight flown = missile_flown(shot);
    // When the frame can't begin, the shot is kept and nothing else happens to it.
    if (!shot_begin_update(shot)) return false;
    return missile_flight(shot, args, missile_params(row), flown);
}
