#pragma once
// Scripted input for scene tests: builds the step's input record the way the input
// poll does (direction bits with the four direction buttons, button frame counts by
// the one update rule, pointer motion as view deltas), one step at a time.
#include "game/records/input_record.h"

#include <array>
#include <cstdint>

class Scene_input {
public:
    Scene_input();

    // Directions by their bits (INPUT_DIR_LEFT 1, RIGHT 2, UP 16, DOWN 32): held from
    // the next step until released; pressed for the next step only.
    Scene_input& hold(uint8_t direction_bits);
    Scene_input& release(uint8_t direction_bits);
    Scene_input& press(uint8_t direction_bits);

    // Buttons by their index (BUTTON_OK 13 decides, BUTTON_CANCEL 14 cancels,
    // BUTTON_LEFT and BUTTON_RIGHT change values), the same three ways.
    Scene_input& hold_button(int button);
    Scene_input& release_button(int button);
    Scene_input& press_button(int button);
    Scene_input& decide() { return press_button(BUTTON_OK); }
    Scene_input& cancel() { return press_button(BUTTON_CANCEL); }

    // Pointer motion for the next step in screen pixels (right and down positive);
    // it travels as the view deltas, the vertical one with its sign turned (the
    // scene moves its pointer by minus the vertical delta).
    Scene_input& move_pointer(int dx, int dy);
    // The motion that takes a pointer at (from_x, from_y) to (x, y).
    Scene_input& pointer_to(int from_x, int from_y, int x, int y) { return move_pointer(x - from_x, y - from_y); }

    // The record of the next step: every button advanced one frame; one-step
    // presses and pointer motion are spent by it.
    _INPUTDATA next();

private:
    _INPUTDATA record_{};
    std::array<bool, BUTTON_COUNT> held_{};
    std::array<bool, BUTTON_COUNT> once_{};
    int view_x_ = 0, view_y_ = 0;
};
