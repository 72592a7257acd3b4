/*
 * Supplies the steps a shot's update is built from. An update starts with shot_begin_update, which
 * moves the last collision results out of the shot's volume; the kind's code can then look up
 * owner and target, steer, queue requests, add draw items and post the volume again for the next
 * collision pass. The lookups return null and the vector helpers fall back to a usable value, so
 * callers handle absence instead of bad numbers. Direction, speed and velocity are shared state:
 * steering changes direction and rebuilds velocity from it.
 */
#include "game/shots/shot_frame.h"

#include "data/math/angles.h"
#include "data/math/portable_libm.h"
#include "data/model/model.h"
#include "game/draw/draw_list.h"

#include <algorithm>
#include <cmath>

bool shot_begin_update(_PLSHOT& shot) {
    // A dormant shot returns before anything is touched, so its counters and collision results
    // stay as they were.
    if (shot.kind == 0 || shot.id == 0) return false;
    ++shot.frames;
    ++shot.age;
    const _HITDATA& h = shot.hit;
    Shot_received& r = shot.received;
    // 4101 becomes 5 and exactly 4096 becomes 0, while values below 4096 pass unchanged. Item
    // updates treat a nonzero result as taken.
    r.hit_by = h.hit_by >= 4096 ? (h.hit_by & 0xFFF) : h.hit_by;
    r.contact = h.contact;
    r.damage = h.received_damage;
    r.blow = h.received_blow;
    r.hit_point = h.hit_point;
    r.hit_direction = h.hit_direction;
    r.attacker_team = h.attacker_team;
    r.attacker_id = h.attacker_id;
    // h refers to shot.hit itself, so this must come after the copies above or they would read
    // cleared values.
    shot.hit.clear_received();
    return true;
}

_PLAYERDATA* shot_owner(const _PLSHOT& shot, const Shot_update_args& args) {
    if (!args.players || shot.owner_slot < 0 || shot.owner_slot >= args.player_count) return nullptr;
    // The entry itself may be null, so a valid slot does not guarantee an owner.
    return args.players[shot.owner_slot];
}

_PLAYERDATA* shot_same_owner(const _PLSHOT& shot, const Shot_update_args& args) {
    _PLAYERDATA* owner = shot_owner(shot, args);
    return owner && owner->id == shot.owner_id ? owner : nullptr;
}

_PLAYERDATA* shot_player_with_id(const Shot_update_args& args, int32_t id) {
    if (!args.players) return nullptr;
    for (int32_t i = 0; i < args.player_count; ++i) {
        _PLAYERDATA* p = args.players[i];
        if (p && p->id == id) return p;
    }
    return nullptr;
}

_PLAYERDATA* shot_target(const _PLSHOT& shot, const Shot_update_args& args) {
    if (!args.players || shot.target_id == shot.owner_id) return nullptr;
    const _PLAYERDATA* owner = shot_owner(shot, args);
    // The machine now in the owner's slot may carry an id other than owner_id, so it is ruled out
    // separately from the check above.
    if (owner && owner->id == shot.target_id) return nullptr;
    return shot_player_with_id(args, shot.target_id);
}

const Device_texture* shot_colour_texture(const Color_set* set, int32_t entry) {
    if (!set || entry < 0 || static_cast<size_t>(entry) >= set->textures.size()) return nullptr;
    return set->textures[static_cast<size_t>(entry)];
}

Matrix4 shot_model_world(float s, float pitch, float yaw, Vec3 position) {
    Matrix4 world = matrix_multiply(matrix_scaling(s, s, s), matrix_rotation_x(pitch * DEG_TO_RAD));
    world = matrix_multiply(world, matrix_rotation_y(yaw * DEG_TO_RAD));
    return matrix_multiply(world, matrix_translation(position.x, position.y, position.z));
}

void shot_textured_model(_DRAWLIST& list, const _PLSHOT& shot, const Shot_update_args& args, uint32_t flags,
                         int8_t model, int32_t entry, Vec3 position, const Matrix4& world) {
    const _PLAYERDATA* owner = shot_owner(shot, args);
    const Device_texture* texture = shot_colour_texture(owner ? owner->model_pose.colour_set : nullptr, entry);
    _DRAWITEM item;
    item.init();
    item.set(texture ? flags : flags & ~DRAW_EXPLICIT_TEXTURE, model, 0, position, world);
    item.texture = texture;
    list.add(item);
}

uint8_t shot_slot_byte(const _PLSHOT& shot) {
    // The range is tested before the narrowing cast; otherwise slot 256 would wrap to 0 and name
    // another machine.
    return shot.owner_slot >= 0 && shot.owner_slot < SHOT_SLOT_LOCAL ? static_cast<uint8_t>(shot.owner_slot)
                                                                      : SHOT_SLOT_LOCAL;
}

float shot_acos_deg(float k) {
    // std::clamp passes NaN through, so NaN is replaced first. It counts as 1, an angle of 0
    // degrees, which makes shot_turn_toward take the new direction outright.
    const float clamped = std::isnan(k) ? 1.0f : std::clamp(k, -1.0f, 1.0f);
    return static_cast<float>(portable_acos(static_cast<double>(clamped))) * RAD_TO_DEG;
}

Vec3 shot_normalise(Vec3 v, Vec3 fallback) {
    const float length = vec3_length(v);
    // The negated comparison also catches a NaN length, which a plain length <= 0 test would let
    // through.
    if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
    return {v.x / length, v.y / length, v.z / length};
}

float shot_slow_to(float speed, float cruise, float step) {
    // The step is not shortened to stop at cruise: with cruise 20 and step 1, 20.5 gives 19.5, and
    // the following call returns 20. A speed of 20.01 is inside the 0.02 margin and gives 20
    // directly.
    return speed > cruise + cruise * 0.001f ? speed - step : cruise;
}

void shot_request(const _PLSHOT& shot, const Shot_update_args& args, int32_t kind, Vec3 position, Vec3 velocity,
                  int32_t damage, int32_t blow, float pitch, float yaw, float size, float scale, uint8_t sound) {
    if (!args.requests) return;
    _SHOTREQUEST request{};
    request.set(kind, shot.owner_id, shot.team, position, velocity, damage, blow, pitch, yaw, size, scale, sound);
    shot_request_push(*args.requests, request);
}

void shot_burst(const _PLSHOT& shot, const Shot_update_args& args, int32_t kind, uint8_t sound, Vec3 position,
                float pitch, float yaw, float size) {
    shot_request(shot, args, kind, position, {}, 0, 0, pitch, yaw, size, 1.0f, sound);
}

void shot_post_volume_into(_PLSHOT& shot, _HITLIST* list, Vec3 a, Vec3 b, float radius, int32_t damage,
                           int32_t blow, int32_t owner, int32_t group) {
    // Without a list the shot's volume is left untouched, not merely unposted.
    if (!list) return;
    const _HITDATA& t = shot.hit_template;
    shot.hit.setup(t.shape, t.hit_class, damage, blow, owner, shot.team, group, a, b, radius, t.scale);
    // The list receives the address of the shot's own volume, the same object shot_begin_update
    // reads collision results from on the next update.
    list->append(&shot.hit);
}

void shot_post_volume(_PLSHOT& shot, const Shot_update_args& args, Vec3 a, Vec3 b, float radius, int32_t damage,
                      int32_t blow) {
    shot_post_volume_into(shot, args.owner_hits, a, b, radius, damage, blow, shot.owner_id, shot.owner_id);
}

namespace {

using Wide = unsigned __int128;

int bit_length(Wide m) {
    int n = 0;
    while (m != 0) {
        m >>= 1;
        ++n;
    }
    return n;
}

// Round m * 2^exp to at most bits significant bits whose last bit weighs at least
// 2^floor_exp; to nearest, ties to even.
void round_significand(Wide& m, int& exp, int bits, int floor_exp) {
    int shift = bit_length(m) - bits;
    // Near the bottom of the range fewer bits survive. A 64-bit m with exp -200, 24 bits and floor
    // -149 would shift by 40 and end at -160, so the shift grows to 51 and 13 bits remain.
    if (exp + shift < floor_exp) shift = floor_exp - exp;
    if (shift <= 0) return;
    // This exit also keeps the shifts below under the 128-bit width, beyond which they are
    // undefined.
    if (shift >= 127) {  // below half of the last kept bit: rounds to zero
        m = 0;
        exp = floor_exp;
        return;
    }
    // The bits about to be dropped must be saved before m is shifted.
    const Wide rest = m & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    m >>= shift;
    exp += shift;
    // Dropping two bits from 10 is a tie that stays at the even 2; from 14 it is a tie that goes
    // from 3 up to 4.
    if (rest > half || (rest == half && (m & 1) != 0)) ++m;
    if (bit_length(m) > bits) {  // carried into a new bit: the low bit is 0, nothing lost
        m >>= 1;
        ++exp;
    }
}

// An exponent below anything the products here reach: the 64-bit format's range is
// never left.
constexpr int NO_FLOOR = -100000;
// Last bit of the smallest float (the subnormals' step).
constexpr int FLOAT_FLOOR = -149;

}  // namespace

float shot_extended_product(float value, double factor, uint32_t n) {
    if (!std::isfinite(value) || !std::isfinite(factor))
        return static_cast<float>(static_cast<double>(value) * factor * static_cast<double>(n));
    // The sign is set aside because the integer work uses magnitudes; nearest-even rounding is
    // symmetric, so this changes no result. Zero results keep their sign too.
    const bool negative = std::signbit(value) != std::signbit(factor);
    if (value == 0.0f || factor == 0.0 || n == 0) return negative ? -0.0f : 0.0f;
    int value_exp = 0, factor_exp = 0;
    const double value_fraction = std::frexp(static_cast<double>(std::fabs(value)), &value_exp);
    const double factor_fraction = std::frexp(std::fabs(factor), &factor_exp);
    // Integer significands: 24 bits of the float, 53 of the double (both exact).
    Wide m = static_cast<Wide>(static_cast<uint64_t>(std::ldexp(value_fraction, 24))) *
             static_cast<uint64_t>(std::ldexp(factor_fraction, 53));
    // Makes m * 2^exp equal the exact product. For 1.5 * 2 the fractions are 0.75 and 0.5 with
    // exponents 1 and 2, so exp is -74 and m is 0.75 * 2^76, which is 3.
    int exp = value_exp - 24 + factor_exp - 53;
    // Cutting to 64 bits here leaves room for the 32-bit n, since the next product needs at most
    // 96 of 128 bits. The three roundings must stay separate and in this order: merging them can
    // change the last bit of the float.
    round_significand(m, exp, 64, NO_FLOOR);
    m *= n;
    round_significand(m, exp, 64, NO_FLOOR);
    round_significand(m, exp, 24, FLOAT_FLOOR);
    // m now has at most 24 bits and respects the subnormal step, so the conversion and scaling
    // round nothing further; a product too large for a float becomes infinity.
    const float magnitude = std::ldexp(static_cast<float>(static_cast<uint32_t>(m)), exp);
    return negative ? -magnitude : magnitude;
}

bool shot_target_direction(const _PLSHOT& shot, const Shot_update_args& args, Vec3& unit) {
    const _PLAYERDATA* target = shot_target(shot, args);
    if (!target) return false;
    const Vec3 to_eye = target->match.eye - shot.position;
    const float distance = vec3_length(to_eye);
    if (!(distance > 0.0f) || !std::isfinite(distance)) return false;
    unit = {to_eye.x / distance, to_eye.y / distance, to_eye.z / distance};
    return true;
}

void shot_turn_toward(_PLSHOT& shot, Vec3 u, float threshold, float factor) {
    // The result is an angle only if both vectors have unit length. The turn follows the chord, so
    // wide angles turn by less than factor: at 90 degrees with factor 3 the direction moves 1/30
    // of the way, about 1.97 degrees. An exactly opposite u leaves the direction unchanged.
    const float angle = shot_acos_deg(vec3_dot(shot.direction, u));
    if (angle > threshold && angle > 0.0f)
        shot.direction = shot_normalise(shot.direction + (u - shot.direction) * (factor / angle), shot.direction);
    else
        shot.direction = u;
    shot.velocity = shot.direction * shot.speed;
}

bool shot_homing_step(_PLSHOT& shot, const Shot_update_args& args, float cos_cut, float turn_limit) {
    Vec3 to;
    if (!shot_target_direction(shot, args, to)) return false;
    // A higher cos_cut means a narrower cone: 0.5 accepts targets less than 60 degrees off the
    // direction. Beyond it the shot flies on unchanged.
    if (!(vec3_dot(shot.direction, to) > cos_cut)) return false;
    // Passing the limit as both threshold and factor keeps the fraction limit / angle below 1, so
    // a step cannot overshoot the target direction.
    shot_turn_toward(shot, to, turn_limit, turn_limit);
    return true;
}
