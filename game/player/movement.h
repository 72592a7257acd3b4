#pragma once
// How a machine moves: the pad's direction table, and the constants of walking,
// dashing, jumping, floating, falling and getting up. The movement operations
// (move_on_ground, move_in_air, update_knockdown, their received variants and the
// nearest-target query) are members of _PLAYERDATA.
#include <cstdint>

struct _INPUTDATA;

// Vertical speed lost per frame in free fall, and while knocked down.
constexpr float AIR_GRAVITY = 0.5f;
constexpr float KNOCKDOWN_GRAVITY = 0.25f;
// A held float sinks at this vertical speed; a rising float slows by the same amount.
constexpr float FLOAT_SINK = 0.5f;
// Degrees per frame a falling body tumbles toward its landing angle.
constexpr float TUMBLE_STEP = 5.0f;
// Dash attacks run this much faster than the machine's own dash.
constexpr float DASH_ATTACK_SHARE = 1.2f;
// The character index whose tracking dash attack costs boost.
constexpr uint8_t PAYING_DASH_ATTACKER = 5;
// A lying machine may get up after this many frames, and gets up by itself at the second.
constexpr uint32_t GET_UP_EARLIEST = 60;
constexpr uint32_t GET_UP_LATEST = 180;
// Invulnerability after getting up: this less half the frames spent lying.
constexpr int32_t GET_UP_GRACE = 120;
// Stiffness of the stand-up motions.
constexpr int32_t STAND_UP_STIFFNESS = 15;
// Air recovery: frames of invulnerability, and the cost factor after a blast.
constexpr int32_t RECOVERY_GRACE = 10;
constexpr int32_t BLAST_RECOVERY_COST = 3;

// Down states of a knocked-down machine.
enum : int32_t {
    DOWN_FALLING_FACE_UP = 1,
    DOWN_FALLING_FACE_DOWN = 2,
    DOWN_LYING = 3,
};

// Air states: free fall, jump ascent, float.
enum : uint8_t { AIR_FALL = 0, AIR_ASCENT = 1, AIR_FLOAT = 2 };

// The walking motion code of the pad's direction bits (0 none, 1 forward, 2 right,
// 3 left, 4 back) with the move angle from the view (0 ahead, 45 ahead right, ...,
// -90 left). Opposite bits together, a reserved field set or no bit give 0 and angle 0.
int32_t pad_direction_angle(const _INPUTDATA& input, float& angle);
