#pragma once
// Internals shared by the player logic's modules (motions, body volumes, damage,
// attacks, wreck): request filling, checked number conversions and the one-line
// reports of bones a model lacks. Not for use outside game/player.
#include "data/math/vector.h"
#include "game/shots/shot_request.h"

#include <cstdint>
#include <string_view>

class Model;
struct _PLAYERDATA;
struct Player_draw_args;
struct Player_update_view;

namespace player_local {

// The fields of one shot request a machine queues, set by name; fields left alone keep
// their defaults (no owner, team 0, no motion, no damage, angles 0, size and hit scale
// 1.0, no sound, no target, kind parameters 0).
class Request_fields {
public:
    Request_fields(int32_t kind, Vec3 position) : kind_(kind), position_(position) {}
    Request_fields& owner(int32_t id, int32_t team) { owner_ = id, team_ = team; return *this; }
    Request_fields& velocity(Vec3 v) { velocity_ = v; return *this; }
    Request_fields& hit(int32_t damage, int32_t blow) { damage_ = damage, blow_ = blow; return *this; }
    Request_fields& angles(float pitch, float yaw) { pitch_ = pitch, yaw_ = yaw; return *this; }
    Request_fields& size(float s) { size_ = s; return *this; }
    Request_fields& hit_scale(float s) { hit_scale_ = s; return *this; }
    Request_fields& sound(uint8_t s) { sound_ = s; return *this; }
    Request_fields& target(int32_t t) { target_ = t; return *this; }
    Request_fields& params(int32_t p1, int32_t p2) { param1_ = p1, param2_ = p2; return *this; }

    // The request these fields make (id 0, slot SHOT_SLOT_LOCAL, link 0).
    _SHOTREQUEST request() const;

private:
    int32_t kind_;
    Vec3 position_;
    int32_t owner_ = 0, team_ = 0;
    Vec3 velocity_;
    int32_t damage_ = 0, blow_ = 0;
    float pitch_ = 0.0f, yaw_ = 0.0f;
    float size_ = 1.0f, hit_scale_ = 1.0f;
    uint8_t sound_ = 0;
    int32_t target_ = 0, param1_ = 0, param2_ = 0;
};

// Appends the request to the machine's own queue.
void queue_request(_PLAYERDATA& player, const Request_fields& fields);

// A float truncated toward zero as an int32: NaN gives 0, values beyond the range
// saturate (a value from a data file can be anything).
int32_t trunc_to_int(float v);

// The frames a machine stays stiff: |trunc(stop_wait x speed)| x factor, worked in 64
// bits and held to the 32-bit range, so that no speed, however wild, overflows it.
int32_t stiffness_frames(float stop_wait, float speed, int32_t factor);

// An angle in degrees brought into -180 to 180 (360 added or taken as often as
// needed; a value too large for that to change it is first reduced modulo 360).
float fold_180(float degrees);
// The same with one step of 360 at most.
float fold_180_once(float degrees);

// One line the first time a model is found to lack a bone name or a bone index;
// later finds of the same model and name or index say nothing.
void report_missing_bone(const Model* model, std::string_view bone);
void report_bad_bone_index(const Model* model, int32_t index);

// ---- Steps of the per-frame update that the network client's update shares ----------
// The trailing HP gauge: held while its hold runs, then falling toward the gauge.
void count_down_gauge_trail(_PLAYERDATA& player);
// The guard and item-status timers with their shares; each state ends with its timer.
void count_down_guard_and_status(_PLAYERDATA& player);
// A stiff machine stands: it keeps its motion, slides to a stop with its body straight,
// and a running attack ends.
void stand_stiff(_PLAYERDATA& player);
// The landing: from a knock-down it lies (or, at no armour left, becomes a wreck: true);
// otherwise the landing stiffness from the falling speed, unless the attack lands on
// its own. received (the network client's carry-forward): the speed-up item does not
// cancel the stiffness.
bool land_on_floor(_PLAYERDATA& player, bool received);
// The client's drawing of a machine this frame: true with out filled when it is drawn
// (in the camera's view cone, narrower in the scope, on a drawn frame; with
// firing_draws also whenever an attack is in its firing phase).
bool machine_drawing(const _PLAYERDATA& player, const Player_update_view& view, bool firing_draws,
                     Player_draw_args& out);
// The voice of a motion code (or a voice key said as one) at the machine, heard from a
// camera; nothing without the machine's voices.
void motion_voice(const _PLAYERDATA& player, int32_t code, Vec3 camera_eye, Vec3 camera_target);
// The voice timers of a frame: the cooldown and a queued voice's wait run down, and a
// queued voice whose wait ran out is forgotten.
void count_down_voices(_PLAYERDATA& player);
// Where the client hears the machine from: the view's camera, or without a view (the
// server, a headless run) the machine's own.
Vec3 listener_eye(const _PLAYERDATA& player, const Player_update_view* view);
Vec3 listener_target(const _PLAYERDATA& player, const Player_update_view* view);
// The upper body aimed at the aim point: chest (and, boosting or floating with
// "TM_STOPUPPER", waist) pitched; straight on the floor with "TM_STOPUPPER" and in
// reactions.
void aim_upper_body(_PLAYERDATA& player);

} // namespace player_local
