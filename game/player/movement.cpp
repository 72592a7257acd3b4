// A machine's movement for one frame: walking and the boost dash on the floor, jumps,
// floats and air dashes, the dash attacks that carry it toward its candidate, and the
// fall, tumble, air recovery and get-up of a knocked-down machine. The network client
// carries received movement forward with the same steps, without input.
#include "game/player/movement.h"

#include "data/math/angles.h"
#include "game/player/attacks.h"
#include "game/player/damage.h"
#include "game/player/player_data.h"
#include "game/player/player_motion.h"
#include "game/records/input_record.h"

#include <cmath>

namespace {

// Pad direction bits to walking code and angle; every other combination is none.
struct Pad_direction {
    uint8_t bits;
    float angle;
    int32_t code;
};
constexpr Pad_direction PAD_DIRECTIONS[] = {
    {INPUT_DIR_UP, 0.0f, M_FORWARD},
    {INPUT_DIR_UP | INPUT_DIR_RIGHT, 45.0f, M_RIGHT},
    {INPUT_DIR_RIGHT, 90.0f, M_RIGHT},
    {INPUT_DIR_DOWN | INPUT_DIR_RIGHT, 135.0f, M_RIGHT},
    {INPUT_DIR_DOWN, 180.0f, M_BACK},
    {INPUT_DIR_DOWN | INPUT_DIR_LEFT, -135.0f, M_LEFT},
    {INPUT_DIR_LEFT, -90.0f, M_LEFT},
    {INPUT_DIR_UP | INPUT_DIR_LEFT, -45.0f, M_LEFT},
};

// A dash code is the walking code of the same direction plus this; a float code plus 7.
constexpr int32_t DASH_CODE_OFFSET = M_DASH_FORWARD - M_FORWARD;
constexpr int32_t FLOAT_CODE_OFFSET = M_FLOAT_FORWARD - M_FORWARD;

bool pressed(const _INPUTDATA& input, int button) { return input.buttons[button].frames_held == 1; }
bool held(const _INPUTDATA& input, int button) { return input.buttons[button].frames_held > 0; }

bool sped_up(const _PLAYERDATA& p) { return (p.match.status_bits & ITEM_STATUS_MASK) == ITEM_SPEED; }
bool slowed(const _PLAYERDATA& p) { return (p.match.status_bits & STATUS_SLOWED) != 0; }

// A jump impulse or the highest rising speed under the item status and the slowing.
float jump_value(const _PLAYERDATA& p, float value) {
    if (sped_up(p)) value *= 1.5f;
    if (slowed(p)) value *= 0.5f;
    return value;
}

// Acceleration, top speed and deceleration of one step.
struct Step_limits {
    float acc = 0.0f, top = 0.0f, dec = 0.0f;
};

void apply_status_factors(const _PLAYERDATA& p, Step_limits& s) {
    if (sped_up(p)) {
        s.acc *= 1.5f;
        s.top *= 1.5f;
    }
    if (slowed(p)) {
        s.acc *= 0.5f;
        s.top *= 0.5f;
        s.dec *= 0.5f;
    }
}

// The horizontal speed after the step's acceleration: stopped below the deceleration;
// a ground dash capped at its top; a controlled machine held at its top, or slowed by
// the deceleration from the speed it had (a machine faster than its top after a dash
// or a push); an uncontrolled one slowed by the deceleration. The vertical speed is
// left alone.
void speed_rule(_PLAYERDATA& p, const Step_limits& s, float previous_speed, bool cap_boost) {
    const float h = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z);
    p.speed = h;
    if (h <= s.dec) {
        p.velocity.x = p.velocity.z = 0.0f;
        p.direction.x = p.direction.z = 0.0f;
        p.speed = 0.0f;
        return;
    }
    const Vec3 d{p.velocity.x / h, 0.0f, p.velocity.z / h};
    float next;
    if (cap_boost && p.match.boosting)
        next = h < s.top ? h : s.top;
    else if (p.movement.move_flag)
        next = h <= s.top ? h : (h <= s.top + s.acc ? s.top : previous_speed - s.dec);
    else
        next = h - s.dec;
    // Slowing down never turns the machine round.
    if (!(next > 0.0f)) next = 0.0f;
    p.velocity.x = d.x * next;
    p.velocity.z = d.z * next;
    p.direction = d;
    p.speed = next;
}

// The dash attack the active attack drives this frame.
enum class Dash_attack { none, straight, tracking };

Dash_attack dash_attack_of(const _PLAYERDATA& p) {
    const uint32_t f = p.attack.attack_flg2;
    if (p.attack.attack_phase == 0) return Dash_attack::none;
    if ((f & TM_DASHATTACK2) || ((f & TM_DASHATTACK3) && p.lock.in_close == 0)) return Dash_attack::straight;
    if ((f & (TM_DASHATTACK3 | TM_DASHATTACK)) && p.lock.in_close != 0) return Dash_attack::tracking;
    return Dash_attack::none;
}

// A dash attack's boost: machine 5's tracking dash pays the dash cost, other machines'
// dash attacks are free on the floor and pay the float cost in the air. A machine that
// cannot pay loses the attack. False when it could not pay.
bool pay_dash_attack(_PLAYERDATA& p, bool in_air) {
    int32_t cost = 0;
    if ((p.attack.attack_flg2 & TM_DASHATTACK3) && p.character == PAYING_DASH_ATTACKER)
        cost = p.status.dash_energy_use;
    else if (in_air)
        cost = p.status.f_move_use;
    else
        return true;
    if (p.use_boost(cost)) return true;
    p.attack.attack_phase = 0;
    p.cancel_attack();
    return false;
}

// The line from the eye to the candidate, its length and its angles.
struct Candidate_line {
    Vec3 line;
    float distance = 0.0f;
    float yaw = 0.0f, pitch = 0.0f;
};

Candidate_line candidate_line(const _PLAYERDATA& p) {
    Candidate_line c;
    c.line = p.lock.candidate_position - p.match.eye;
    c.distance = vec3_length(c.line);
    direction_to_angles(c.line, c.yaw, c.pitch);
    return c;
}

bool beyond_close_range(const _PLAYERDATA& p, float distance) {
    return distance > p.lock.candidate_half_radius + p.status.close_s_range;
}

// The dash attack of this frame, if the active attack drives one: the straight dash
// runs at 1.2 times the machine's own dash; the tracking dash turns to the candidate
// (in the air the pitch too, and the whole velocity onto the line) and pushes only
// beyond close range. On the floor a tracking dash within close range leaves the
// machine's control alone; in the air it keeps the dash running. False: none.
bool dash_attack_step(_PLAYERDATA& p, Step_limits& s, int32_t& code, bool in_air) {
    const Dash_attack dash = dash_attack_of(p);
    if (dash == Dash_attack::none) return false;
    bool pushes = true;
    p.movement.move_angle = 0.0f;
    if (dash == Dash_attack::tracking) {
        const Candidate_line line = candidate_line(p);
        p.yaw = line.yaw;
        if (in_air) {
            p.pitch = line.pitch;
            if (line.distance != 0.0f) p.velocity = line.line * (vec3_length(p.velocity) / line.distance);
        }
        pushes = beyond_close_range(p, line.distance);
        if (pushes) code = M_DASH_FORWARD;
    }
    if (pushes) {
        s.acc = (in_air ? p.status.f_dash_acc : p.status.dash_acc) * DASH_ATTACK_SHARE;
        s.top = (in_air ? p.status.f_dash_speed : p.status.dash_speed) * DASH_ATTACK_SHARE;
    }
    if (pushes || in_air) {
        p.movement.move_flag = 1;
        p.match.boosting = 1;
    }
    pay_dash_attack(p, in_air);
    return true;
}

// Where the controls come from: the input record, or (none) the received state.
struct Controls {
    const _INPUTDATA* input;
    bool received() const { return input == nullptr; }
};

// A dash of the pad (not an attack): one that starts costs nothing on its first frame;
// a running one pays every frame and stops when it cannot. True while it goes on.
bool run_dash(_PLAYERDATA& p) {
    if (!p.match.boosting) {
        p.match.boosting = 1;
        return true;
    }
    if (p.use_boost(p.status.dash_energy_use)) return true;
    p.match.boosting = 0;
    return false;
}

// The pad steering of one step: the walking code (the received moving flag stands for
// a held direction), or 0 without control.
int32_t steering_code(_PLAYERDATA& p, const Controls& c) {
    if (!c.received()) return pad_direction_angle(*c.input, p.movement.move_angle);
    return p.movement.move_flag ? M_FORWARD : 0;
}

// The dash button of a step: held and not refused by "TM_DASHSTOP". Received movement
// has no button: it dashes whenever the energy allows.
bool dash_button(const _PLAYERDATA& p, const Controls& c) {
    if (p.attack.attack_flg2 & TM_DASHSTOP) return false;
    return c.received() || held(*c.input, BUTTON_DASH);
}

// A dash that would start with no more energy than dash_ok cannot.
bool dash_lacks_energy(const _PLAYERDATA& p) { return !p.match.boosting && p.match.boost_energy <= p.status.dash_ok; }

int32_t ground_step(_PLAYERDATA& p, const Controls& c) {
    Step_limits s;
    s.dec = p.status.move_dec;
    int32_t code = M_STAND;
    const float previous_speed = p.speed;
    Vec3 acceleration;

    if (!c.received() && pressed(*c.input, BUTTON_JUMP) && p.match.boost_energy > p.status.f_move_ok &&
        !(p.attack.attack_flg2 & TM_JUMPSTOP)) {
        // The jump takes off with no push of its own: a dash's speed is lost, a walk's
        // keeps its speed less the deceleration.
        p.velocity.y = jump_value(p, p.status.jump_acc);
        p.grounded = 0;
        p.match.air_flag = AIR_ASCENT;
        p.age = 1;
        code = M_JUMP;
    } else {
        if (dash_attack_step(p, s, code, false)) {
            // The attack drives the machine.
        } else if (p.attack.attack_flg2 & TM_MOVESTOP) {
            p.movement.move_flag = 0;
            p.match.boosting = 0;
            p.regen_boost();
        } else if ((code = steering_code(p, c)) == 0) {
            p.match.boosting = 0;
            p.regen_boost();
        } else {
            s.acc = p.status.move_acc;
            s.top = p.status.move_speed;
            p.movement.move_flag = 1;
            if (!dash_button(p, c)) {
                p.match.boosting = 0;
                if (!c.received()) p.regen_boost();   // a walk (received: it regenerates no boost)
            } else if (dash_lacks_energy(p)) {
                p.match.boosting = 0;                  // a walk with the dash held: no regeneration
            } else {
                s.acc = p.status.dash_acc;
                s.top = p.status.dash_speed;
                code += DASH_CODE_OFFSET;
                run_dash(p);
            }
        }
        apply_status_factors(p, s);
        acceleration = rotate_y_deg(p.movement.move_angle + p.yaw, {0.0f, 0.0f, s.acc});
    }

    p.velocity += acceleration;
    speed_rule(p, s, previous_speed, true);
    if (p.match.boosting) p.regen_boost();
    return code;
}

int32_t air_step(_PLAYERDATA& p, const Controls& c) {
    Step_limits s;
    s.dec = p.status.f_move_dec;
    int32_t code = M_STAND;
    const float previous_speed = p.speed;
    const uint32_t flags = p.attack.attack_flg2;

    if (dash_attack_step(p, s, code, true)) {
        // The attack drives the machine.
    } else if ((flags & (TM_DASHATTACK3 | TM_DASHATTACK2 | TM_DASHATTACK)) && p.lock.in_close == 2) {
        // Hovering beside a candidate in the air while the attack waits.
        const bool machine_pays = (flags & TM_DASHATTACK3) && p.character == PAYING_DASH_ATTACKER;
        const bool paid = machine_pays ? pay_dash_attack(p, true) : p.use_boost(p.status.f_move_use);
        if (paid) {
            p.movement.move_flag = 0;
            p.match.boosting = 0;
            if (p.match.air_flag != AIR_ASCENT) {
                p.match.air_flag = AIR_FLOAT;
                p.velocity.y = -FLOAT_SINK;
            }
        }
    } else if (flags & TM_MOVESTOP) {
        if ((flags & TM_DASHATTACK) && p.attack.attack_phase != 0) {
            s.acc = p.status.f_move_acc;
            s.top = p.status.f_move_speed;
            p.movement.move_flag = 1;
        } else {
            p.movement.move_flag = 0;
        }
        p.match.boosting = 0;
    } else {
        code = steering_code(p, c);
        if (code == 0 || p.match.boost_energy <= 0) {
            p.movement.move_flag = 0;
            if (p.match.boosting) p.match.air_flag = AIR_FLOAT;   // a running air dash ends in a float
            p.match.boosting = 0;
        } else {
            p.movement.move_flag = 1;
            if (!dash_button(p, c)) {
                p.match.boosting = 0;
            } else if (dash_lacks_energy(p)) {
                p.match.air_flag = AIR_FLOAT;
                p.match.boosting = 0;
            } else if (run_dash(p)) {
                code += DASH_CODE_OFFSET;
            }
        }
        // Only steering accelerates: with the pad let go, acc and top stay 0 and the
        // speed rule only takes the drag off (never more than steering would carry).
        if (p.match.boosting) {
            s.acc = p.status.f_dash_acc;
            s.top = p.status.f_dash_speed;
            p.match.air_flag = AIR_FALL;
        } else if (p.movement.move_flag) {
            s.acc = p.status.f_move_acc;
            s.top = p.status.f_move_speed;
        }
    }
    apply_status_factors(p, s);

    if (!p.match.boosting) {
        Vec3 acceleration = rotate_y_deg(p.movement.move_angle + p.yaw, {0.0f, 0.0f, s.acc});
        switch (p.match.air_flag) {
        case AIR_ASCENT:
            acceleration = {};
            code = M_JUMP;
            // Received: the ascent runs on by itself, without cost.
            if (c.received() || (held(*c.input, BUTTON_JUMP) && p.use_boost(p.status.f_move_use))) {
                p.velocity.y += jump_value(p, p.status.jump_acc);
                const float top_rise = jump_value(p, p.status.jump_speed);
                if (p.velocity.y > top_rise) {
                    p.velocity.y = top_rise;
                    p.match.air_flag = AIR_FLOAT;
                }
            } else {
                p.match.air_flag = AIR_FALL;
            }
            break;
        case AIR_FLOAT:
            code += FLOAT_CODE_OFFSET;
            if ((c.received() || held(*c.input, BUTTON_JUMP)) && p.use_boost(p.status.f_move_use)) {
                if (p.velocity.y > 0.0f)
                    p.velocity.y -= FLOAT_SINK;
                else
                    p.velocity.y = -FLOAT_SINK;
            } else {
                p.match.air_flag = AIR_FALL;
            }
            break;
        default:
            if (!c.received() && pressed(*c.input, BUTTON_JUMP) && p.match.boost_energy > p.status.f_move_ok &&
                !(flags & TM_JUMPSTOP)) {
                acceleration = {};
                p.match.air_flag = AIR_ASCENT;
                p.velocity.y += jump_value(p, p.status.jump_acc);
                p.age = 1;
                code = M_JUMP;
            } else {
                code = p.velocity.y < 0.0f ? M_DOWN : M_JUMP;
                p.velocity.y -= AIR_GRAVITY;
            }
            break;
        }
        p.velocity += acceleration;
        speed_rule(p, s, previous_speed, false);
        p.direction = vec3_normalize(p.velocity);
    } else {
        // An air dash climbs or dives with the view (received: level).
        const float turn = p.movement.move_angle + p.yaw;
        p.velocity += c.received() ? rotate_y_deg(turn, {0.0f, 0.0f, s.acc})
                                   : rotate_xy_deg(p.pitch, turn, {0.0f, 0.0f, s.acc});
        const float length = vec3_length(p.velocity);
        p.speed = length;
        if (length == 0.0f) {
            p.match.boosting = 0;
        } else {
            p.direction = p.velocity * (1.0f / length);
            if (length > s.top) {
                p.velocity = p.direction * s.top;
                p.speed = s.top;
            }
        }
    }
    return code;
}

} // namespace

int32_t pad_direction_angle(const _INPUTDATA& input, float& angle) {
    angle = 0.0f;
    if (input.reserved0 != 0 || input.reserved1 != 0) return 0;
    for (const Pad_direction& d : PAD_DIRECTIONS) {
        if (d.bits == input.direction) {
            angle = d.angle;
            return d.code;
        }
    }
    return 0;
}

int32_t _PLAYERDATA::move_on_ground(const _INPUTDATA& input) { return ground_step(*this, Controls{&input}); }
int32_t _PLAYERDATA::move_in_air(const _INPUTDATA& input) { return air_step(*this, Controls{&input}); }
void _PLAYERDATA::move_on_ground_received() { ground_step(*this, Controls{nullptr}); }
void _PLAYERDATA::move_in_air_received() { air_step(*this, Controls{nullptr}); }

int32_t _PLAYERDATA::update_knockdown(const _INPUTDATA* input) {
    if (match.motion == M_DROP) {
        velocity.y -= KNOCKDOWN_GRAVITY;
        speed = vec3_length(velocity);
        direction = vec3_normalize(velocity);
        tumble_toward_landing();

        const int32_t cost = status.f_move_ok * (blast_knocked ? BLAST_RECOVERY_COST : 1);
        if (velocity.y < 0.0f && (attack.down_state & 0xF0) == 0 && input && pressed(*input, BUTTON_JUMP) &&
            match.boost_energy > cost && hp > 0) {
            // Recovered in the air: the machine jumps out of the fall.
            match.invulnerable = RECOVERY_GRACE;
            attack.protection = RECOVERY_GRACE;
            yaw = pose.body_yaw;
            use_boost(cost);
            blast_knocked = 0;
            velocity.y = status.jump_acc;
            attack.down_state = 0;
            grounded = 0;
            match.air_flag = AIR_ASCENT;
            age = 1;
            set_display_state(0);
            return M_JUMP;
        }
    }

    if (attack.down_state == DOWN_LYING && age > GET_UP_EARLIEST) {
        const bool gets_up = age >= GET_UP_LATEST || !input || pressed(*input, BUTTON_JUMP) ||
                             pressed(*input, BUTTON_ATTACK1) || pressed(*input, BUTTON_ATTACK2);
        if (gets_up) {
            match.boost_energy = match.boost_max;
            blast_knocked = 0;
            attack.down_state = 0;
            const int32_t death = check_death();
            if (death != 0) return death;
            const int32_t grace = GET_UP_GRACE - static_cast<int32_t>(age / 2);
            match.invulnerable = grace;
            attack.protection = static_cast<int16_t>(grace);
            age = 0;
            if (!grounded) return M_DOWN;
            match.display_state = 0;
            if (match.motion == M_FACE_UP) {
                match.stiffness = STAND_UP_STIFFNESS;
                return M_STANDUP_FRONT;
            }
            if (match.motion == M_FACE_DOWN) {
                match.stiffness = STAND_UP_STIFFNESS;
                return M_STANDUP_BACK;
            }
            return M_STAND;
        }
    }
    return match.motion;
}

void _PLAYERDATA::slide_to_stop() {
    Step_limits s;
    s.dec = status.move_dec;
    const uint8_t controlled = movement.move_flag;
    movement.move_flag = 0;
    speed_rule(*this, s, speed, false);
    movement.move_flag = controlled;
}

void _PLAYERDATA::tumble_toward_landing() {
    float line_yaw = 0.0f, line_pitch = 0.0f;
    direction_to_angles(direction, line_yaw, line_pitch);
    float target = pose.chest_pitch;
    if ((attack.down_state & 15) == DOWN_FALLING_FACE_UP)
        target = -line_pitch - 90.0f;
    else if ((attack.down_state & 15) == DOWN_FALLING_FACE_DOWN)
        target = line_pitch + 90.0f;
    if (std::fabs(pose.chest_pitch - target) > TUMBLE_STEP) {
        const float step = pose.chest_pitch < target ? TUMBLE_STEP : -TUMBLE_STEP;
        pose.chest_pitch += step;
        pose.waist_pitch += step;
    } else {
        pose.chest_pitch = target;
        pose.waist_pitch = target;
    }
}
