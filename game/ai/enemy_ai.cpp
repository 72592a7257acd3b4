/*
 * Drives one machine from its script: create loads the configuration and resets the run-time
 * fields, then think runs once a frame. think moves state between deciding, acting and waiting,
 * and on a deciding frame asks choose_action for the next action. What that decision stores (state
 * bits, attack flags, T1, T2, distance) steers the frames after it, timed by counter. An enabled
 * AI ends the frame in encode_pad, which writes its wishes into the input record.
 */
#include "game/ai/enemy_ai.h"

#include "data/math/angles.h"
#include "game/ai/ai_pad.h"
#include "game/core/random_source.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The move bits an acting state keeps besides its strafe side.
constexpr uint16_t AI_MOVE_KEPT = AI_MOVE_CHASE | AI_MOVE_AWAY | AI_MOVE_DASH | AI_MOVE_JAMP;

bool within(int32_t value, const _AINODE& node) { return node.minimum <= value && value <= node.maximum; }

// One draw of 0 to 99 from the simulation's random source.
int32_t percent_draw() { return random_below(100); }

} // namespace

std::string enemy_ai_file_name(int32_t machine, int32_t variant) {
    if (machine < 0 || machine > 99 || variant < 0 || variant > 3) return {};
    char name[32];
    std::snprintf(name, sizeof name, "enemy%02d%c.txt", static_cast<int>(machine), static_cast<char>('A' + variant));
    return name;
}

bool _ENEMYAI::load(std::string_view file_name, Enemy_AI_cfg& parser, std::string_view folder, _ENEMYAI& ai) {
    if (!parser.load(folder, file_name)) return false;
    std::memcpy(&ai.config, &parser.config, sizeof ai.config);
    return true;
}

bool _ENEMYAI::create(int32_t own, int32_t enabled_value, int32_t slot_index, std::string_view file_name,
                      std::string_view folder, int32_t level_value) {
    config.init();
    if (!file_name.empty()) {
        Enemy_AI_cfg parser;
        if (!load(file_name, parser, folder, *this)) {
            const std::string path = qv::cp932_to_utf8(std::string(folder) + "\\" + std::string(file_name));
            qv::console_printf("enemy AI: %s could not be read; machine %d only turns toward its target\n",
                               path.c_str(), own);
        }
    }
    int32_t kept = level_value;
    if (kept < 0 || kept > AI_LEVEL_MAX) {
        kept = kept < 0 ? 0 : AI_LEVEL_MAX;
        qv::console_printf("enemy AI: level %d is outside 0 to %d; %d is used\n", level_value, AI_LEVEL_MAX, kept);
    }
    enabled = enabled_value;
    slot = slot_index;
    own_id = own;
    // Its own id stands for no target: the first think finds no opponent under it and switches to
    // deciding, so the state of 0 is not acted on.
    target_id = own;
    state = 0;
    attack_flags = 0;
    counter = 0;
    t1 = 0;
    t2 = 0;
    own_gauge = 0;
    time = 0;
    level = static_cast<uint8_t>(kept);
    // Level 10 waits 0 frames, level 3 waits 35. This has to follow the load, which copies over
    // the whole configuration, wait included.
    config.wait = 5 * (AI_LEVEL_MAX - kept);
    distance = AI_NO_DISTANCE;
    return true;
}

void _ENEMYAI::choose_action(bool change_flag, uint16_t& move, uint16_t& attack) {
    int active = 0;
    for (int k = 0; k < AI_NODES; ++k) {
        const _AINODE& node = config.nodes[k];
        bool holds = false;
        switch (node.condition & 0xFF) {
        case CS_DEFALT: holds = true; break;
        case CS_DIST: holds = within(ai_trunc(distance), node); break;
        case CS_HP: holds = within(own_gauge, node); break;
        case CS_TIME: holds = within(time, node); break;
        case CS_CHGFLG: holds = change_flag; break;
        default: break;
        }
        // There is no early exit: a later node that holds replaces an earlier one, so special
        // cases belong after the general node.
        if (holds) active = k;
    }
    // With weights 30, 50 and 20, a draw of 45 is not below 30 but is below 80, so the second
    // action is taken. If the weights sum to 60 and the draw is 75, the caller's move and attack
    // stay 0 and the old T1, T2 and counter run on.
    const int32_t r = percent_draw();
    int32_t sum = 0;
    for (const _AIACTION& a : config.nodes[active].actions) {
        sum += a.weight;
        if (r < sum) {
            t1 = a.t1;
            t2 = a.t2;
            counter = 0;
            move = a.move;
            attack = a.attack;
            return;
        }
    }
}

void _ENEMYAI::think(const Target_list& targets, int32_t time_counter, _INPUTDATA& input) {
    time = static_cast<int32_t>(static_cast<uint32_t>(time_counter) / 60u);
    if (enabled < 0) return;

    int32_t horizontal = 0, vertical = 0;
    float yaw_difference = 0.0f, pitch_difference = 0.0f;
    bool dash = false, jump = false, main = false, sub = false, close = false;

    const _TARGET* own = ai_find_target(targets, own_id);
    if (own) {
        own_gauge = own->armour;

        // The opponents in list order, as many as the table holds; the first team mate
        // calling on the radio sends this AI to the opponent nearest to it.
        const _TARGET* opponents[AI_OPPONENTS];
        int count = 0;
        const _TARGET* caller = nullptr;
        for (const Record_node<_TARGET>* n = targets.first; n; n = n->newer) {
            const _TARGET& t = n->record;
            if (t.team != own->team) {
                if (t.guard_state != 2 && count < AI_OPPONENTS) opponents[count++] = &t;
            } else if (t.id != own_id && t.radio != 0 && !caller) {
                caller = &t;
            }
        }
        // A call cuts short a running action or wait. With its own id as target the search below
        // fails, so this frame decides afresh without turning.
        if (caller) {
            state = AI_STATE_DECIDE;
            target_id = own_id;
        }

        const _TARGET* target = nullptr;
        for (int k = 0; k < count && !target; ++k)
            if (opponents[k]->id == target_id) target = opponents[k];
        if (!target) {
            target_id = own_id;
            state = AI_STATE_DECIDE;
        } else {
            // Turn toward the target: the whole difference in one frame's view input,
            // the short way round (an unwrapped difference across the -180/180 seam
            // would overshoot and could settle the view well off the target's line).
            const Vec3 line = target->eye - own->eye;
            float line_yaw = 0.0f, line_pitch = 0.0f;
            direction_to_angles(line, line_yaw, line_pitch);
            if (vec3_length(line) < AI_LEVEL_VIEW_DISTANCE) line_pitch = 0.0f;
            else line_pitch -= own->camera_pitch;
            pitch_difference = own->pitch - line_pitch;
            // Own yaw 170 and line yaw -170 differ by 340, which wraps to -20; encode_pad then
            // writes 80 to view_x.
            yaw_difference = wrap_degrees(own->yaw - line_yaw);
        }

        if (state == AI_STATE_DECIDE) {
            // The start value is also a limit: an opponent must be nearer than 200000 to be
            // chosen. At equal distances the first in the list wins. The result stays fixed
            // through the action, and on a call it is measured from the caller's eye.
            distance = AI_NO_DISTANCE;
            const Vec3 from = caller ? caller->eye : own->eye;
            const _TARGET* nearest = nullptr;
            for (int k = 0; k < count; ++k) {
                const float d = vec3_length(opponents[k]->eye - from);
                if (d < distance) {
                    distance = d;
                    nearest = opponents[k];
                }
            }
            if (nearest) {
                target_id = nearest->id;
                uint16_t move = 0, attack = 0;
                choose_action(own->guard_state != 0, move, attack);
                // The strafe side is drawn once and kept as a state bit, so the machine circles
                // one way for the whole action. The kept move bits lie below 64, clear of the wait
                // and decide values.
                state = 0;
                if (move & AI_MOVE_AROUND) state += random_below(2) != 0 ? AI_STRAFE_LEFT : AI_STRAFE_RIGHT;
                // The level's gates, each with a draw of its own.
                const int32_t L = level;
                // A draw above the limit strips the ability from this action. At level 5, dashing
                // survives draws 0 to 50, jumping 0 to 75, main and close attacks 0 to 85 and the
                // sub weapon 0 to 65; at level 10 the limits are all 100, which no draw exceeds.
                if (percent_draw() > 10 * L) move &= static_cast<uint16_t>(~AI_MOVE_DASH);
                if (percent_draw() > 5 * L + 50) move &= static_cast<uint16_t>(~AI_MOVE_JAMP);
                if (percent_draw() > 3 * L + 70) attack &= static_cast<uint16_t>(~(AI_ATTACK_MAIN_ALL | AI_ATTACK_CLOSE_ALL));
                // The draw stands before the level test so that it is made at low levels too;
                // swapped, the random sequence would shift for whatever is drawn later.
                if (percent_draw() > 7 * L + 30 || L < 4) attack &= static_cast<uint16_t>(~AI_ATTACK_SUB_ALL);
                state |= move & AI_MOVE_KEPT;
                attack_flags = attack;
            }
        } else if (state == AI_STATE_WAIT) {
            // counter is 1 on the first waiting frame, so a wait of 0 still takes one frame, and
            // the decision comes on the frame after.
            if (counter > config.wait) {
                target_id = own_id;
                state = AI_STATE_DECIDE;
                counter = 0;
            }
        } else {
            // Acting (the target was found above, or the state would be deciding).
            jump = (target->eye.y - own->eye.y > AI_JUMP_HEIGHT || (state & AI_MOVE_JAMP)) &&
                   (counter % 10 != 0 || counter > 30);
            if (state & AI_STRAFE_RIGHT) horizontal = 1;
            if (state & AI_STRAFE_LEFT) horizontal = -1;
            if (state & AI_MOVE_CHASE) vertical = 1;
            if (state & AI_MOVE_AWAY) vertical = -1;
            dash = (state & AI_MOVE_DASH) != 0;
            // Both ends are open: T2 20 at level 3 attacks on counts 21 to 49. At level 0 the
            // window is empty, and T1 may end the action before the window closes.
            if (t2 < counter && counter < t2 + 10 * level) {
                uint16_t band = 0;   // the flags of the distance's range band, shifted down to the close ones
                if (distance < config.close_range) band = attack_flags;
                else if (distance < config.middle_range) band = static_cast<uint16_t>(attack_flags >> 4);
                else if (distance < config.far_range) band = static_cast<uint16_t>(attack_flags >> 8);
                main = (band & AI_ATTACK_MAIN_C) != 0;
                sub = (band & AI_ATTACK_SUB_C) != 0;
                close = (band & AI_ATTACK_CLOSE_C) != 0;
            }
            if (counter > t1) {
                state = AI_STATE_WAIT;
                counter = 0;
            }
        }
    }
    encode_pad(horizontal, vertical, yaw_difference, pitch_difference, dash, jump, main, sub, close, input);
    // Stops at 65535, since wrapping to 0 would start the action's timing over.
    if (counter < UINT16_MAX) ++counter;
}

void _ENEMYAI::encode_pad(int32_t horizontal, int32_t vertical, float yaw_difference, float pitch_difference,
                          bool dash, bool jump, bool main, bool sub, bool close, _INPUTDATA& input) {
    input.direction = ai_direction_bits(horizontal, vertical);
    input.view_x = ai_trunc(yaw_difference * -4.0f);
    input.view_y = ai_trunc(pitch_difference * 4.0f);
    update_button_state(input.buttons[BUTTON_ATTACK1], main);
    update_button_state(input.buttons[BUTTON_ATTACK2], close);
    // think lets the jump go on counts 10, 20 and 30, so the button is pressed anew after each,
    // and holds it past 30.
    update_button_state(input.buttons[BUTTON_JUMP], jump);
    update_button_state(input.buttons[BUTTON_DASH], dash);
    update_button_state(input.buttons[BUTTON_ATTACK3], sub);
    update_button_state(input.buttons[BUTTON_AUTOAIM], false);
    update_button_state(input.buttons[BUTTON_RADIOCHAT], false);
    update_button_state(input.buttons[BUTTON_HELP], false);
}
