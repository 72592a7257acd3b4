// A destroyed machine burns on the field and throws explosions before it leaves play;
// a living one shows its boost, jump and guards. Everything here is a shot request in
// the machine's own queue, made into effect shots by the match step in every program.
#include "data/math/angles.h"
#include "game/core/random_source.h"
#include "game/player/damage.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"
#include "game/player/player_motion.h"

namespace {

using player_local::queue_request;
using player_local::Request_fields;

constexpr int32_t LARGE_CHARACTER = 13;
constexpr int32_t WRECK_SOUND_FRAME = 30;      // the wreck's sound; explosions follow every 5 frames
constexpr int32_t WRECK_LEAVES_PLAY = 150;
constexpr int32_t OUT_OF_PLAY_ENDS = 180;
constexpr int32_t GUARD_EFFECT_FRAMES = 60;    // guards show their effect this long from their start

constexpr int32_t SOUND_CARRIER = 100, EXPLOSION = 106, VANISH_PUFF = 104, BOOST_FLAME = 113, GUARD_SPARK = 114;
constexpr int32_t DROP_PICKUP = 36;
constexpr uint8_t WRECK_SOUND = 49, VANISH_SOUND = 29;

// Draws a whole angle in [low, low + span) with the simulation's random source.
float random_angle(int32_t span, int32_t low) { return static_cast<float>(random_below(span) + low); }

} // namespace

void _PLAYERDATA::emit_wreck_explosions() {
    if (match.life_state != 1 || match.motion >= MOTION_HELD_POSE1) return;
    const auto frame = static_cast<int64_t>(age);
    if (frame < WRECK_SOUND_FRAME) return;
    const Vec3 centre = bone_point("rootbone");
    if (frame == WRECK_SOUND_FRAME) {
        queue_request(*this, Request_fields(SOUND_CARRIER, centre).owner(id, match.team).sound(WRECK_SOUND));
        return;
    }
    if (frame % 5 != 0) return;
    if (character < LARGE_CHARACTER) {
        const float pitch = -random_angle(90, 0);
        const float yaw = random_angle(360, -180);
        const Vec3 offset = rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, voice.hit_range * 1.5f});
        queue_request(*this, Request_fields(EXPLOSION, centre + offset).owner(id, match.team));
    } else {
        // A large machine bursts all over its hull, from its position, in large blasts.
        const float pitch = 90.0f - random_angle(180, 0);
        const float yaw = random_angle(360, -180);
        const Vec3 offset = rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, voice.hit_range + 100.0f});
        queue_request(*this, Request_fields(EXPLOSION, position + offset).owner(id, match.team).size(5.0f));
    }
}

void _PLAYERDATA::advance_wreck() {
    if (match.life_state == 1 && match.motion < MOTION_HELD_POSE1 && match.display_state < 7 &&
        age > WRECK_LEAVES_PLAY && !(match.player_flags & PLAYER_FLAG_WRECK_STAYS)) {
        match.life_state = 2;
        if (match.player_flags & PLAYER_FLAG_LEAVES_DROP)
            queue_request(*this, Request_fields(DROP_PICKUP, {position.x, position.y + 50.0f, position.z}).owner(0, -1));
    }
    // The counter runs on from the wreck: this comes 30 frames after it left play.
    if (match.life_state == 2 && age > OUT_OF_PLAY_ENDS) {
        match.motion = MOTION_OUT_OF_PLAY;
        match.requested_motion = MOTION_OUT_OF_PLAY;
    }
}

void _PLAYERDATA::emit_state_effects(bool was_boosting) {
    if (match.boosting == 1 && !was_boosting) {
        float yaw_d = 0.0f, pitch_d = 0.0f;
        direction_to_angles(direction, yaw_d, pitch_d);
        const Vec3 at = match.eye + rotate_xy_deg(pitch_d, yaw_d, {0.0f, 0.0f, 50.0f});
        queue_request(*this, Request_fields(BOOST_FLAME, at).owner(id, match.team).sound(status.dash_se));
    }
    if (match.air_flag == 1 || match.air_flag == 3)
        queue_request(*this, Request_fields(SOUND_CARRIER, match.eye).owner(id, match.team).sound(status.jump_se));
    const bool guard_showing = int64_t{match.guard_total} - match.guard_points < GUARD_EFFECT_FRAMES &&
                               match.guard_points % 5 == 0;
    if (match.guard_state == 1 && guard_showing)
        queue_request(*this, Request_fields(GUARD_SPARK, position).owner(id, match.team));
    if (match.guard_state == 2 && guard_showing) {
        const float p = random_angle(80, -90);
        const float q = random_angle(360, -180);
        queue_request(*this, Request_fields(VANISH_PUFF, position)
                                 .owner(id, match.team)
                                 .velocity(rotate_xy_deg(p, q, {0.0f, 0.0f, 5.0f}))
                                 .angles(pitch, yaw)
                                 .sound(VANISH_SOUND));
    }
}
