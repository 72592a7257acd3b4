/*
 * Setters queue button state and pointer motion, and next() folds them into one persistent record,
 * returns a copy and drops whatever was meant for a single step.
 */
#include "tests/client/scene_input.h"

namespace {

// The direction buttons in the order of their bits.
constexpr std::array<std::pair<uint8_t, int>, 4> DIRECTIONS = {{{INPUT_DIR_LEFT, BUTTON_LEFT},
                                                                 {INPUT_DIR_RIGHT, BUTTON_RIGHT},
                                                                 {INPUT_DIR_UP, BUTTON_UP},
                                                                 {INPUT_DIR_DOWN, BUTTON_DOWN}}};

// Guards the array indexing: -1 or BUTTON_COUNT leaves the state untouched.
bool valid(int button) { return button >= 0 && button < BUTTON_COUNT; }

} // namespace

Scene_input::Scene_input() { record_.init(); }

Scene_input& Scene_input::hold(uint8_t bits) {
    for (auto [bit, button] : DIRECTIONS)
        if (bits & bit) hold_button(button);
    return *this;
}

Scene_input& Scene_input::release(uint8_t bits) {
    for (auto [bit, button] : DIRECTIONS)
        if (bits & bit) release_button(button);
    return *this;
}

Scene_input& Scene_input::press(uint8_t bits) {
    for (auto [bit, button] : DIRECTIONS)
        if (bits & bit) press_button(button);
    return *this;
}

Scene_input& Scene_input::hold_button(int button) {
    if (valid(button)) held_[static_cast<size_t>(button)] = true;
    return *this;
}

Scene_input& Scene_input::release_button(int button) {
    // Also drops a press still waiting for next(), so press then release yields nothing.
    if (valid(button)) held_[static_cast<size_t>(button)] = once_[static_cast<size_t>(button)] = false;
    return *this;
}

Scene_input& Scene_input::press_button(int button) {
    if (valid(button)) once_[static_cast<size_t>(button)] = true;
    return *this;
}

Scene_input& Scene_input::move_pointer(int dx, int dy) {
    view_x_ += dx;
    // Moves add up until next(): dy of -10 then 3 gives 7.
    view_y_ -= dy;
    return *this;
}

_INPUTDATA Scene_input::next() {
    record_.direction = 0;
    // Idle buttons are updated too, so their released counts keep growing.
    for (size_t b = 0; b < BUTTON_COUNT; ++b) update_button_state(record_.buttons[b], held_[b] || once_[b]);
    // Must follow the button update: direction comes from the new counts, so
    // hold_button(BUTTON_RIGHT) sets its bit too.
    for (auto [bit, button] : DIRECTIONS)
        if (record_.buttons[button].frames_held > 0) record_.direction = static_cast<uint8_t>(record_.direction | bit);
    record_.view_x = view_x_;
    record_.view_y = view_y_;
    record_.mouse_flag = 1;
    // held_ stays, so holds carry into later steps.
    once_.fill(false);
    view_x_ = view_y_ = 0;
    return record_;
}
