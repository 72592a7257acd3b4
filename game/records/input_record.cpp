/*
 * Fills, copies and reads the fixed-layout input records by whole-block memset and memcpy, with
 * the trailer byte written last by init and set and tested first by the readers, and counts each
 * button's frames.
 */
#include "game/records/input_record.h"

#include <cstdint>
#include <cstring>

void _INPUTDATA::init() {
    std::memset(this, 0, sizeof *this);
    view_options = 1;
    trailer = INPUT_TRAILER;
}

void _INPUTDATA::release_buttons() {
    std::memset(this, 0, offsetof(_INPUTDATA, buttons));
    for (int i = BUTTON_ATTACK1; i < BUTTON_COUNT; ++i) {
        buttons[i].frames_held = 0;
        buttons[i].frames_released = 1;
    }
}

// Taking source by value lets a record be set from itself.
void _INPUTDATA::set(_INPUTDATA source) {
    const uint8_t keep = reserved_byte;
    std::memcpy(this, &source, sizeof *this);
    reserved_byte = keep;
    trailer = INPUT_TRAILER;
}

void _INPUTDATA_EX::init() {
    std::memset(this, 0, sizeof *this);
    input.init();
}

void _INPUTDATA_EX::set(_INPUTDATA source, uint8_t reset, float pitch, float yaw, float pitch_step, float yaw_step) {
    input.set(source);
    view_reset = reset;
    view_pitch = pitch;
    view_yaw = yaw;
    pitch_change = pitch_step;
    yaw_change = yaw_step;
}

namespace {
int16_t count_up(int16_t v) { return v < INT16_MAX ? static_cast<int16_t>(v + 1) : v; }
} // namespace

void update_button_state(_BUTTONSTATE& b, bool pressed) {
    if (pressed) {
        b.frames_held = count_up(b.frames_held);
        // Must come before frames_released is cleared. A button up for 7 frames and then pressed
        // gets frames_held 1 and release_length 7; one frame later they are 2 and 0.
        b.release_length = b.frames_held == 1 ? b.frames_released : 0;
        b.frames_released = 0;
    } else {
        b.frames_released = count_up(b.frames_released);
        b.hold_length = b.frames_released == 1 ? b.frames_held : 0;
        b.frames_held = 0;
    }
}

bool read_input_record(const uint8_t* data, size_t size, _INPUTDATA& out) {
    if (!data || size != sizeof(_INPUTDATA) || data[sizeof(_INPUTDATA) - 1] != INPUT_TRAILER) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

bool read_input_record_ex(const uint8_t* data, size_t size, _INPUTDATA_EX& out) {
    // The trailer tested is byte 167, the end of the nested input, not the last of the 188 bytes.
    if (!data || size != sizeof(_INPUTDATA_EX) || data[sizeof(_INPUTDATA) - 1] != INPUT_TRAILER) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}
