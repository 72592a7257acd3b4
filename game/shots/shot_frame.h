#pragma once
// What every kind's update is made of: the start of a frame, the owner and target
// lookups, the guarded maths, the requests a shot queues, its posted volume and the
// homing step. The families call these instead of repeating them.
#include "data/math/matrix.h"
#include "game/shots/shot.h"

class Device_texture;
struct Color_set;

// Start of an update: false for a dormant shot (kind 0 or id 0), which does nothing.
// Otherwise frames and age + 1, and what the last collision pass left on the shot's
// volume is taken into shot.received (hit-by flags of 4096 or more cut to their low
// 12 bits) and cleared from the volume.
bool shot_begin_update(_PLSHOT& shot);

// The machine that owns the shot: the player array entry at owner_slot, or null when
// the slot is -1 or past the player count (effects requested by shots have no owner).
// Every kind that reads its owner does it through here and states what it does
// without one.
_PLAYERDATA* shot_owner(const _PLSHOT& shot, const Shot_update_args& args);
// The owner while it is still the machine that made the shot: shot_owner, and null as
// well when the machine at that slot carries another id (the slot has changed hands).
_PLAYERDATA* shot_same_owner(const _PLSHOT& shot, const Shot_update_args& args);
// The first player of the array whose id is id, or null.
_PLAYERDATA* shot_player_with_id(const Shot_update_args& args, int32_t id);
// The shot's target: the first player whose id is target_id, or null when there is
// none or target_id is the owner's own id (a shot never homes on its owner).
_PLAYERDATA* shot_target(const _PLSHOT& shot, const Shot_update_args& args);
// Texture entry of a colour set, or null (no explicit texture) when the entry does
// not exist.
const Device_texture* shot_colour_texture(const Color_set* set, int32_t entry);

// World matrix of a shot model: scaling (s, s, s) x rotation X (pitch degrees) x
// rotation Y (yaw degrees) x translation (position).
Matrix4 shot_model_world(float s, float pitch, float yaw, Vec3 position);
// A shot model item into list: the flags, model index and world matrix at position,
// wearing texture `entry` of the owner's colour set. Without that texture (no owner, or
// a set that lacks the entry) the explicit-texture flag is dropped and the model keeps
// its own texture.
void shot_textured_model(_DRAWLIST& list, const _PLSHOT& shot, const Shot_update_args& args, uint32_t flags,
                         int8_t model, int32_t entry, Vec3 position, const Matrix4& world);

// The shot's owner slot as the slot byte of a request it makes: SHOT_SLOT_LOCAL when
// it has no owner slot.
uint8_t shot_slot_byte(const _PLSHOT& shot);

// acos in degrees (57.295826 per radian) of k clamped to [-1, 1]: a dot product of two
// unit vectors that rounds past 1 gives 0 instead of NaN.
float shot_acos_deg(float k);
// Unit vector of v, or fallback when v has no length or is not finite.
Vec3 shot_normalise(Vec3 v, Vec3 fallback);
// A shot slowing by step a frame down to its cruising speed: speed - step while it is
// faster than cruise, else cruise. The speed a move leaves is the length of the
// velocity, which rounding puts a hair off cruise when the direction is slanted: within
// a thousandth of cruise the shot already cruises, or it would lose a whole step (and
// nearly stop) every other frame.
float shot_slow_to(float speed, float cruise, float step);

// Queue a request made by the shot (owner slot byte 255: local) on the local request
// list: its owner id and team with the given values.
void shot_request(const _PLSHOT& shot, const Shot_update_args& args, int32_t kind, Vec3 position, Vec3 velocity,
                  int32_t damage, int32_t blow, float pitch, float yaw, float size, float scale, uint8_t sound);
// A burst: an effect of the given kind at position, still, harmless, scale 1.0.
void shot_burst(const _PLSHOT& shot, const Shot_update_args& args, int32_t kind, uint8_t sound, Vec3 position,
                float pitch, float yaw, float size);

// Post the shot's volume for this frame into list (nothing when the list is absent):
// hit := the template's shape, class and scale with the given damage, blow, points,
// radius, owner id and group, team the shot's. A triangle's corners are written into
// hit by the caller first.
void shot_post_volume_into(_PLSHOT& shot, _HITLIST* list, Vec3 a, Vec3 b, float radius, int32_t damage,
                           int32_t blow, int32_t owner, int32_t group);
// The same into the owner's hit list, owner and group the shot's owner id.
void shot_post_volume(_PLSHOT& shot, const Shot_update_args& args, Vec3 a, Vec3 b, float radius, int32_t damage,
                      int32_t blow);

// The unit vector from the shot to its target's eye (shot_target): false, with unit
// untouched, when there is no target or the eye is not a finite distance above 0 away.
bool shot_target_direction(const _PLSHOT& shot, const Shot_update_args& args, Vec3& unit);
// Turn the direction toward the unit vector u: angle := acos(direction . u) in degrees
// (clamped, never NaN); within threshold degrees the direction becomes u, else
// direction := normalise(direction + (u - direction) * factor / angle) (kept when that
// sum has no length); velocity := direction * speed.
void shot_turn_toward(_PLSHOT& shot, Vec3 u, float threshold, float factor);
// value * factor * n as a machine with 64-bit significands forms it: the float times
// the double rounded to 64 significant bits, that times n rounded to 64 bits, the
// result rounded to float (each rounding to nearest, ties to even). Done in integers,
// so every build and every processor gets the same float. A value or factor that is
// not finite gives value * factor * n in double.
float shot_extended_product(float value, double factor, uint32_t n);

// One homing step toward the target's eye: none without a target or at distance 0;
// k := direction . (unit vector to the eye); when k is above cos_cut the direction
// turns by at most turn_limit degrees (to the eye when the angle is within it) and
// velocity := direction * speed. True when the direction was turned.
bool shot_homing_step(_PLSHOT& shot, const Shot_update_args& args, float cos_cut, float turn_limit);

// The shot is in a frame where draw items are wanted (a client's effect list and the
// spawn-visuals byte 1).
inline bool shot_draws(const Shot_update_args& args) {
    return args.effect_draws != nullptr && args.spawn_visuals == 1;
}
