#include "game/ai/cpu_ai.h"

#include "game/ai/ai_pad.h"

#include "data/math/angles.h"
#include "data/math/vector.h"
#include "game/core/random_source.h"

#include <climits>
#include <cmath>

namespace {

constexpr int32_t PERCENT = 100;
// Closer than this the line to the target is taken as level (no pitch from it).
constexpr float LEVEL_LINE_DISTANCE = 200.0f;
// A target higher than this above the AI makes the jumping manoeuvres jump.
constexpr float JUMP_HEIGHT = 120.0f;
// The height the AI's footing is compared with in manoeuvres 3, 4 and 12.
constexpr float HIGH_GROUND = 300.0f;
// The target is turned away from the AI by more than this: charge it.
constexpr float FACING_ANGLE = 45.0f;
// Jumping manoeuvres let the button go on every tenth frame, so that the jump renews.
constexpr int32_t JUMP_PAUSE = 10;
// The wait lasts until the counter passes this less 0.6 x p.
constexpr double WAIT_BASE = 60.0;
constexpr double WAIT_SHARE = 0.6;

constexpr int32_t LONG_MANOEUVRE = 240;
constexpr int32_t SHORT_MANOEUVRE = 120;
constexpr int32_t BURST_MANOEUVRE = 40;

// One frame's controls chosen by the AI, before they are encoded.
struct Cpu_ai_pad {
    int32_t horizontal = 0;  // < 0 left, > 0 right
    int32_t vertical = 0;    // < 0 back, > 0 forward
    bool dash = false;
    bool jump = false;
    bool main = false;
    bool sub = false;
    bool close = false;
};

// The opponents the AI may choose: entries of another team that are not in guard state
// 2, in list order. The table holds CPUAI_OPPONENTS entries: the machines are taken
// first, so every opposing machine is considered, and the room left goes to the other
// entries (targetable shots standing for their owner) in list order.
struct Opponents {
    const _TARGET* entry[CPUAI_OPPONENTS];
    int32_t count = 0;

    const _TARGET* find(int32_t id) const {
        for (int32_t i = 0; i < count; ++i)
            if (entry[i]->id == id) return entry[i];
        return nullptr;
    }
};

Opponents collect_opponents(const Target_list& targets, const _TARGET& own) {
    Opponents out;
    for (int pass = 0; pass < 2; ++pass) {
        const bool machines = pass == 0;
        for (const Record_node<_TARGET>* n = targets.first; n && out.count < CPUAI_OPPONENTS; n = n->newer) {
            const _TARGET& t = n->record;
            // A machine's own entry stands for itself: its id is its slot number.
            if ((t.id == t.slot) != machines) continue;
            if (t.team != own.team && t.guard_state != 2) out.entry[out.count++] = &t;
        }
    }
    return out;
}

// The line from the AI to its target, and the view turn that faces it.
struct Line {
    float distance;
    float height;            // the target's eye above the AI's
    float yaw_difference;    // own yaw less the line's yaw, the short way round
    float pitch_difference;  // own pitch less the line's pitch above the camera's
    float rel;               // near 0: the target faces the AI
};

Line measure(const _TARGET& own, const _TARGET& target) {
    const Vec3 to = target.eye - own.eye;
    Line line;
    line.distance = vec3_length(to);
    line.height = to.y;
    float yaw = 0.0f, pitch = 0.0f;
    direction_to_angles(to, yaw, pitch);
    if (line.distance < LEVEL_LINE_DISTANCE) pitch = 0.0f;
    line.pitch_difference = own.pitch - (pitch - own.camera_pitch);
    // Brought into -180..180, so that the AI turns the short way round.
    line.yaw_difference = wrap_degrees(own.yaw - yaw);
    line.rel = wrap_degrees(target.yaw - own.yaw - 180.0f);
    return line;
}

const _TARGET* nearest_of(const Opponents& o, const _TARGET& own) {
    const _TARGET* best = nullptr;
    float best_distance = 0.0f;
    for (int32_t i = 0; i < o.count; ++i) {
        const float d = vec3_length(o.entry[i]->eye - own.eye);
        if (!best || d < best_distance) {
            best = o.entry[i];
            best_distance = d;
        }
    }
    return best;
}

const _TARGET* weakest_of(const Opponents& o) {
    const _TARGET* best = nullptr;
    for (int32_t i = 0; i < o.count; ++i)
        if (!best || o.entry[i]->armour < best->armour) best = o.entry[i];
    return best;
}

// The manoeuvre of a band's choice k; the pairs are split by one draw (0 the first).
int32_t manoeuvre_of(int32_t k) {
    auto pair = [](int32_t first) { return random_below(2) == 0 ? first : first + 1; };
    switch (k) {
    case 0: return pair(1);
    case 1: return pair(3);
    case 2:
    case 3: return 5;
    case 4: return 7;
    case 5: return pair(8);
    case 6: return 10;
    case 7: return 11;
    case 8: return 12;
    default: return pair(13);
    }
}

// The decide state: a target by the strategy weights, then a manoeuvre by the band
// weights of its distance. Without opponents there is nothing to choose and no draw.
void decide(_CPUAI& ai, const _TARGET& own, const Opponents& opponents) {
    if (opponents.count == 0) return;
    const Cpu_ai_preset& p = ai.preset;
    const int32_t strategy = cpu_ai_weighted_choice(p.strategy, CPUAI_STRATEGIES, random_below(PERCENT));
    const _TARGET* chosen = nullptr;
    switch (strategy) {
    case CPUAI_NEAREST: chosen = nearest_of(opponents, own); break;
    case CPUAI_WEAKEST: chosen = weakest_of(opponents); break;
    case CPUAI_RANDOM: chosen = opponents.entry[random_below(opponents.count)]; break;
    default: chosen = opponents.find(own.last_attacker); break;   // none: decide again next frame
    }
    if (!chosen) return;
    ai.target_id = chosen->id;
    // The band by the distance to the target just chosen (the one held before is never
    // an opponent here: the AI decides only after it let its target go).
    const float d = vec3_length(chosen->eye - own.eye);
    const int band = d < p.near_distance ? CPUAI_BAND_NEAR : d < p.far_distance ? CPUAI_BAND_MIDDLE : CPUAI_BAND_FAR;
    const int32_t k = cpu_ai_weighted_choice(p.weights[band], CPUAI_BAND_WEIGHTS, random_below(PERCENT));
    ai.state = manoeuvre_of(k);
}

// One frame of manoeuvre `state` toward the target on `line`; length: the counter it
// runs to (0 and no controls for a state that is no manoeuvre).
Cpu_ai_pad manoeuvre(const _CPUAI& ai, const Line& line, int32_t& length) {
    const Cpu_ai_preset& p = ai.preset;
    const float d = line.distance;
    const bool pause = ai.counter % JUMP_PAUSE == 0;
    const bool j120 = line.height > JUMP_HEIGHT && !pause;
    Cpu_ai_pad pad;
    switch (ai.state) {
    case 1:
    case 2:
    case 3:
    case 4: {
        // Strafing fire: from afar close in on a slant; in range strafe and fire. 1 and 2
        // charge a target that turns away from the AI, 3 and 4 hop almost all along and
        // use the blade when near.
        const bool charging = ai.state <= 2;
        const int32_t side = ai.state % 2 == 1 ? 1 : -1;
        pad.jump = charging ? j120 : (-line.height > HIGH_GROUND || !pause);
        if (d > p.far_distance) {
            pad.vertical = 1;
            pad.horizontal = side;
        } else if (charging && std::fabs(line.rel) > FACING_ANGLE) {
            pad.vertical = 1;
            pad.dash = true;
            pad.close = d < p.near_distance;
        } else if (!charging && d < p.near_distance) {
            pad.close = true;
        } else {
            pad.main = true;
            pad.horizontal = side;
        }
        length = LONG_MANOEUVRE;
        break;
    }
    case 5:
        pad.jump = j120;
        if (d < p.near_distance) pad.close = true;
        else pad.main = true;
        length = SHORT_MANOEUVRE;
        break;
    case 7:
    case 8:
    case 9:
        // Dash in, straight (7) or on a slant right (8) or left (9); the blade when near.
        pad.jump = j120;
        if (d < p.near_distance) {
            pad.close = true;
        } else {
            pad.vertical = 1;
            pad.dash = true;
            pad.horizontal = ai.state == 8 ? 1 : ai.state == 9 ? -1 : 0;
        }
        length = LONG_MANOEUVRE;
        break;
    case 10:
    case 11: {
        // The sub weapon from afar (the third distance for 10, the far one for 11), else
        // a few steps closer.
        const float reach = ai.state == 10 ? p.third_distance : p.far_distance;
        pad.jump = j120;
        if (d >= reach) pad.sub = true;
        else pad.vertical = 1;
        length = BURST_MANOEUVRE;
        break;
    }
    case 12:
        // Jump and dash in, unless the target stands far above.
        pad.jump = line.height < HIGH_GROUND && !pause;
        pad.vertical = 1;
        pad.dash = true;
        length = SHORT_MANOEUVRE;
        break;
    case 13:
    case 14:
        // Strafe, backing off while inside the far distance.
        pad.horizontal = ai.state == 13 ? 1 : -1;
        if (d < p.far_distance) pad.vertical = -1;
        length = SHORT_MANOEUVRE;
        break;
    default:
        length = 0;
        break;
    }
    return pad;
}

} // namespace

int32_t cpu_ai_weighted_choice(const int8_t* weights, int32_t count, int32_t r) {
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += weights[i];
        if (r < sum) return i;
    }
    return count - 1;
}

void _CPUAI::preset_defaults(Cpu_ai_preset& preset) {
    preset.strategy[CPUAI_NEAREST] = 45;
    preset.strategy[CPUAI_WEAKEST] = 20;
    preset.strategy[CPUAI_RANDOM] = 10;
    preset.strategy[CPUAI_LAST_ATTACKER] = 25;
}

bool _CPUAI::init(int32_t own, int32_t enabled_value, int32_t slot_index, Cpu_ai_preset from) {
    preset = from;
    own_id = own;
    target_id = own;
    enabled = enabled_value;
    slot = slot_index;
    state = CPUAI_DECIDE;
    counter = 0;
    best_distance = CPUAI_BEST_DISTANCE;
    return true;
}

void _CPUAI::think(const Target_list& targets, _INPUTDATA& input) {
    if (enabled < 0) return;
    Cpu_ai_pad pad;
    float yaw_difference = 0.0f, pitch_difference = 0.0f;
    if (const _TARGET* own = ai_find_target(targets, own_id)) {
        const Opponents opponents = collect_opponents(targets, *own);
        const _TARGET* target = target_id == own_id ? nullptr : opponents.find(target_id);
        Line line{};
        if (target) {
            line = measure(*own, *target);
            yaw_difference = line.yaw_difference;
            pitch_difference = line.pitch_difference;
        } else {
            // Gone, out of play, guarding out of reach or never chosen: decide anew.
            target_id = own_id;
            state = CPUAI_DECIDE;
        }

        if (state == CPUAI_DECIDE) {
            decide(*this, *own, opponents);
        } else if (state == CPUAI_WAIT) {
            const double limit = WAIT_BASE - std::trunc(static_cast<double>(preset.wait) * WAIT_SHARE);
            if (!(counter <= limit)) {
                target_id = own_id;
                counter = 0;
                state = CPUAI_DECIDE;
            }
        } else {
            // A state that is no manoeuvre (6 is never chosen) ends at once rather than
            // holding the AI for good.
            int32_t length = 0;
            pad = manoeuvre(*this, line, length);
            if (length == 0 || counter > length) {
                state = CPUAI_WAIT;
                counter = 0;
            }
        }
    }
    encode_pad(pad.horizontal, pad.vertical, yaw_difference, pitch_difference, pad.dash, pad.jump, pad.main, pad.sub,
               pad.close, input);
    ++counter;
}

void _CPUAI::encode_pad(int32_t horizontal, int32_t vertical, float yaw_difference, float pitch_difference,
                        bool dash, bool jump, bool main, bool sub, bool close, _INPUTDATA& input) {
    input.direction = ai_direction_bits(horizontal, vertical);
    input.view_x = ai_trunc(yaw_difference * -4.0f);
    input.view_y = ai_trunc(pitch_difference * 4.0f);
    // The sub weapon is the chord of both attack buttons.
    update_button_state(input.buttons[BUTTON_ATTACK1], main || sub);
    update_button_state(input.buttons[BUTTON_ATTACK2], sub || close);
    update_button_state(input.buttons[BUTTON_JUMP], jump);
    update_button_state(input.buttons[BUTTON_DASH], dash);
}
