// A machine's motion-driven visuals on the client's drawn frames: glowing flames that
// sit between two bones while the motion asks for them, ribbon trails that sweep
// between two bones during the active part of an attack, and the frontal shield of
// guard state 4. Nothing here is read by the simulation; the headless programs never
// call it.
#include "data/math/angles.h"
#include "data/math/portable_libm.h"
#include "game/draw/draw_list.h"
#include "game/player/player_data.h"
#include "game/player/player_motion.h"
#include "game/shots/shot_trail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t TRAIL_FLAME = 1;
constexpr int32_t TRAIL_RIBBON = 2;

// A flame grows and shrinks by a fifth of its full size a frame, and flickers between
// its full size and a quarter more once it has been requested this many frames.
constexpr float FLAME_STEP = 0.2f;
constexpr float FLAME_FLICKER = 1.25f;
constexpr int32_t FLAME_FULL_COUNTER = 5;
// A ribbon's sample counter only matters modulo the samples kept: past this multiple
// of them it steps back by all but one lap, so it never overflows however long a
// ribbon keeps sampling.
constexpr int32_t RIBBON_COUNTER_LIMIT = TRAIL_RIBBON_SAMPLES * 100'000'000;
constexpr uint32_t FLAME_FLAGS = 0x2002;
constexpr uint32_t RIBBON_FLAGS = DRAW_STRIP;

// Rings of the ribbon history: points of the base and tip curves, their tangents.
enum Ribbon_ring { BASE_POINTS = 0, TIP_POINTS = 1, BASE_TANGENTS = 2, TIP_TANGENTS = 3 };
constexpr int RIBBON_RINGS = 4;
constexpr int LENGTH_RINGS = 2;       // segment lengths: base, tip
// The newest sample and the curve points behind it, at most this many pairs.
constexpr int RIBBON_MAX_PAIRS = TRAIL_RIBBON_SLOTS - 4;
static_assert(2 * RIBBON_MAX_PAIRS <= DRAW_STRIP_VERTICES, "a ribbon fits one strip item");

// The shield: 20 units ahead of the eye along the facing, a flat model stood up.
constexpr float SHIELD_AHEAD = 20.0f;
constexpr float SHIELD_SCALE = 2.0f;
constexpr int8_t SHIELD_MODEL = 8;
constexpr uint8_t SHIELD_GUARD_STATE = 4;

// The effect model of a trail's model number; false for one outside 0..127, which the
// draw item cannot carry (a negative index would draw its strip as a lone triangle).
bool trail_model(int32_t number, int8_t& out) {
    if (number < 0 || number > 127) return false;
    out = static_cast<int8_t>(number);
    return true;
}

// The layer carrying a motion mask plays once its first value has reached 0.
bool layer_playing(const Motion_state& pose, size_t layer) {
    return layer < pose.layers.size() && pose.layers[layer].frame >= 0.0f;
}

// Both bones of the record are in the machine's model. A record naming a bone the
// model lacks has no place to sit: it shows nothing (the lookup says so once).
bool trail_bones_present(const _PLAYERDATA& p, const Weapon_trail& t) {
    return bone_index(p.model, t.point_bone) >= 0 && bone_index(p.model, t.vector_bone) >= 0;
}

// ---- flames ----------------------------------------------------------------------------

void step_flame(Weapon_trail& t, bool requested) {
    if (requested) {
        t.count = 1;
        // Only "below 5" and the parity of the counter are read: a flame asked for
        // longer than the counter can count keeps flickering instead of overflowing.
        if (t.frame_counter == std::numeric_limits<int32_t>::max()) t.frame_counter = FLAME_FULL_COUNTER;
        ++t.frame_counter;
        if (t.frame_counter < FLAME_FULL_COUNTER) {
            t.size += t.max_zoom * FLAME_STEP;
            if (t.size > t.max_zoom) t.frame_counter = FLAME_FULL_COUNTER;
        } else {
            t.size = t.frame_counter % 2 == 0 ? t.max_zoom * FLAME_FLICKER : t.max_zoom;
        }
        return;
    }
    t.frame_counter = 0;
    if (t.count == 1) {
        t.size -= t.max_zoom * FLAME_STEP;
        if (t.size <= 0.0f) {
            t.size = 0.0f;
            t.count = 0;
        }
    }
}

// The flame along base -> tip, rolled so that its flat side turns toward the eye.
void queue_flame(_DRAWLIST& effects, const Weapon_trail& t, Vec3 base, Vec3 tip, Vec3 eye) {
    int8_t model = 0;
    if (!trail_model(t.model1, model)) return;
    // A full size read as no number (or none at all) makes no flame to scale.
    if (!(t.size > 0.0f) || !std::isfinite(t.size)) return;
    float yaw = 0.0f, pitch = 0.0f;
    direction_to_angles(vec3_normalize(tip - base), yaw, pitch);
    float roll = 0.0f;
    const Vec3 to_eye = eye - base;
    if (vec3_length(to_eye) > 0.0f) {
        const Vec3 side = rotate_xy_deg(pitch, yaw, {1.0f, 0.0f, 0.0f});
        // Rounding can carry the cosine of two unit vectors past 1, where acos has no value.
        const float c = std::clamp(vec3_dot(side, vec3_normalize(to_eye)), -1.0f, 1.0f);
        roll = portable_acosf(c) * RAD_TO_DEG;
        if (base.y > eye.y) roll = -roll;
    }
    queue_effect_item(effects, FLAME_FLAGS, base, {t.size, t.size, t.size}, {pitch, yaw, roll}, model, 0);
}

// ---- ribbons ---------------------------------------------------------------------------

struct Ribbon_history {
    Weapon_trail& t;
    Vec3& point(Ribbon_ring ring, int32_t slot) {
        return t.ribbon_points[static_cast<size_t>(ring * TRAIL_RIBBON_SLOTS + slot)];
    }
    float& length(int32_t curve, int32_t slot) {
        return t.segment_lengths[static_cast<size_t>(curve * TRAIL_RIBBON_SLOTS + slot)];
    }
};

// The history's rings, made once for the record's life (never per frame).
void reserve_ribbon(Weapon_trail& t) {
    if (t.ribbon_points.size() != static_cast<size_t>(RIBBON_RINGS * TRAIL_RIBBON_SLOTS))
        t.ribbon_points.assign(static_cast<size_t>(RIBBON_RINGS * TRAIL_RIBBON_SLOTS), Vec3{});
    if (t.segment_lengths.size() != static_cast<size_t>(LENGTH_RINGS * TRAIL_RIBBON_SLOTS))
        t.segment_lengths.assign(static_cast<size_t>(LENGTH_RINGS * TRAIL_RIBBON_SLOTS), 0.0f);
}

// The cubic Hermite curve from sample a to sample b of one curve (its points, tangents
// and lengths), read at t = 1/4, 1/2 and 3/4 into the three slots after sample a. Both
// tangents are scaled by the length of the segment that starts at a.
void evaluate_segment(Ribbon_history& h, Ribbon_ring points, Ribbon_ring tangents, int32_t curve, int32_t a,
                      int32_t b) {
    const int32_t sa = 4 * a, sb = 4 * b;
    const float s = h.length(curve, sa);
    const Vec3 p0 = h.point(points, sa), p1 = h.point(points, sb);
    const Vec3 m0 = h.point(tangents, sa) * s, m1 = h.point(tangents, sb) * s;
    // Rows of the basis times the geometry (p0, p1, m0, m1): the cubic's coefficients.
    const Vec3 c3 = p0 * 2.0f + p1 * -2.0f + m0 + m1;
    const Vec3 c2 = p0 * -3.0f + p1 * 3.0f + m0 * -2.0f + m1 * -1.0f;
    const Vec3 c1 = m0;
    const Vec3 c0 = p0;
    for (int32_t k = 1; k <= 3; ++k) {
        const float u = 0.25f * static_cast<float>(k);
        h.point(points, sa + k) = c3 * (u * u * u) + c2 * (u * u) + c1 * u + c0;
    }
}

// The tangent at sample m of one curve: halfway in direction between the way on to the
// new point and the way back to the sample before (l). A zero-length way adds nothing.
Vec3 sample_tangent(Vec3 at_m, Vec3 next, Vec3 before) {
    return vec3_normalize(vec3_normalize(next - at_m) - vec3_normalize(before - at_m));
}

// One sample of the ribbon: the bones' points now, the lengths and tangents of the
// samples before it, and the curve of the newest two segments.
void sample_ribbon(Weapon_trail& t, Vec3 base, Vec3 tip) {
    reserve_ribbon(t);
    Ribbon_history h{t};
    t.count = std::min(t.count + 1, TRAIL_RIBBON_SAMPLES);
    const int32_t k = t.frame_counter % TRAIL_RIBBON_SAMPLES;
    h.point(BASE_POINTS, 4 * k) = base;
    h.point(TIP_POINTS, 4 * k) = tip;
    h.point(BASE_TANGENTS, 4 * k) = {};
    h.point(TIP_TANGENTS, 4 * k) = {};
    if (t.frame_counter > 0) {
        const int32_t m = (t.frame_counter - 1) % TRAIL_RIBBON_SAMPLES;
        h.length(0, 4 * m) = vec3_length(h.point(BASE_POINTS, 4 * m) - base);
        h.length(1, 4 * m) = vec3_length(h.point(TIP_POINTS, 4 * m) - tip);
        if (t.frame_counter > 1) {
            const int32_t l = (t.frame_counter - 2) % TRAIL_RIBBON_SAMPLES;
            h.point(BASE_TANGENTS, 4 * m) =
                sample_tangent(h.point(BASE_POINTS, 4 * m), base, h.point(BASE_POINTS, 4 * l));
            h.point(TIP_TANGENTS, 4 * m) = sample_tangent(h.point(TIP_POINTS, 4 * m), tip, h.point(TIP_POINTS, 4 * l));
            evaluate_segment(h, BASE_POINTS, BASE_TANGENTS, 0, l, m);
            evaluate_segment(h, TIP_POINTS, TIP_TANGENTS, 1, l, m);
        }
        evaluate_segment(h, BASE_POINTS, BASE_TANGENTS, 0, m, k);
        evaluate_segment(h, TIP_POINTS, TIP_TANGENTS, 1, m, k);
    }
    ++t.frame_counter;
    if (t.frame_counter >= RIBBON_COUNTER_LIMIT) t.frame_counter -= RIBBON_COUNTER_LIMIT - TRAIL_RIBBON_SAMPLES;
}

void fade_ribbon(Weapon_trail& t) {
    if (t.count > 0) --t.count;
    if (t.count == 0) t.frame_counter = 0;
}

// The strip from the newest sample back through 4 x count - 4 slots of the history:
// base and tip point of each slot, the texture running from 1 toward 0.
void queue_ribbon(_DRAWLIST& effects, Weapon_trail& t, Vec3 position) {
    int8_t model = 0;
    if (t.count <= 1 || t.frame_counter <= 0 || !trail_model(t.model1 & 0xFF, model)) return;
    if (t.ribbon_points.size() != static_cast<size_t>(RIBBON_RINGS * TRAIL_RIBBON_SLOTS)) return;
    Ribbon_history h{t};
    const int32_t pairs = std::min(4 * t.count - 4, RIBBON_MAX_PAIRS);
    const float step = 1.0f / static_cast<float>(4 * t.count);
    Strip_point points[2 * RIBBON_MAX_PAIRS];
    int32_t slot = 4 * ((t.frame_counter - 1) % TRAIL_RIBBON_SAMPLES);
    float u = 1.0f;
    for (int32_t i = 0; i < pairs; ++i) {
        points[2 * i] = {h.point(BASE_POINTS, slot), u, 0.0f};
        points[2 * i + 1] = {h.point(TIP_POINTS, slot), u, 1.0f};
        u -= step;
        slot = slot == 0 ? TRAIL_RIBBON_SLOTS - 1 : slot - 1;
    }
    shot_strip_item(effects, RIBBON_FLAGS, model, position, points, 2 * pairs);
}

} // namespace

void _PLAYERDATA::update_trails(_DRAWLIST& effects, Vec3 camera_eye) {
    const uint32_t value_a = attack.motion_value_a, value_b = attack.motion_value_b;
    const bool playing_a = layer_playing(model_pose, 0), playing_b = layer_playing(model_pose, 1);
    for (int i = 0; i < WEAPON_TRAILS; ++i) {
        Weapon_trail& t = weapon_trails[i];
        const uint32_t bit = 1u << i;
        if (t.flg == TRAIL_FLAME) {
            step_flame(t, ((value_a | value_b) & bit) != 0);
            if (t.count == 1 && trail_bones_present(*this, t))
                queue_flame(effects, t, bone_point(t.point_bone), bone_point(t.vector_bone), camera_eye);
        } else if (t.flg == TRAIL_RIBBON) {
            const bool asked = ((value_a & bit) && playing_a) || ((value_b & bit) && playing_b);
            if (asked && attack.attack_phase == 1 && trail_bones_present(*this, t))
                sample_ribbon(t, bone_point(t.point_bone), bone_point(t.vector_bone));
            else
                fade_ribbon(t);
            queue_ribbon(effects, t, position);
        } else {
            t.count = 0;
            t.frame_counter = 0;
            t.size = 0.0f;
        }
    }
    if (match.guard_state == SHIELD_GUARD_STATE)
        queue_effect_item(effects, 0, match.eye + rotate_y_deg(yaw, {0.0f, 0.0f, SHIELD_AHEAD}),
                          {SHIELD_SCALE, SHIELD_SCALE, SHIELD_SCALE}, {90.0f, yaw, 0.0f}, SHIELD_MODEL, 0);
}
