/*
 * Brings input records from outside the process into the ranges the simulation relies on, and
 * keeps one player's latest record. Raw bytes are decoded first and then join the path for ready
 * records. There sanitize_input corrects the fields, and the button counters are rebuilt from the
 * previous frame kept in current_. Records therefore have to be accepted once per frame and in
 * order.
 */
#include "game/records/received_input.h"

#include "data/math/angles.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t CAMERA_BITS = 0x0F;
constexpr uint8_t UNUSED_VIEW_OPTION_BITS = 0x70;
constexpr int32_t CAMERA_SETS_RECEIVED = 3;
constexpr uint8_t CAMERA_NEUTRAL = 1;
constexpr uint8_t VIEW_RESET_SET = 2;

bool radio_phrase_known(uint8_t phrase) {
    return phrase == 0 || (phrase >= 1 && phrase <= 14) || phrase == RADIO_PHRASE_WITHDRAW;
}

float clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

} // namespace

bool sanitize_input(_INPUTDATA_EX& r) {
    if (r.input.trailer != INPUT_TRAILER) {
        r.init();
        return false;
    }
    bool unchanged = true;
    // Writes only on a difference, so unchanged turns false just when a field really had to move.
    auto fix = [&unchanged](auto& field, auto value) {
        if (field != value) {
            field = value;
            unchanged = false;
        }
    };
    _INPUTDATA& in = r.input;
    uint8_t options = in.view_options & static_cast<uint8_t>(~UNUSED_VIEW_OPTION_BITS);
    // Bits 4 to 6 are already gone here and bit 7 survives: 0xF5 becomes 0x85, then camera 5 is
    // out of range and the result is 0x81.
    if ((options & CAMERA_BITS) >= CAMERA_SETS_RECEIVED)
        options = static_cast<uint8_t>((options & ~CAMERA_BITS) | CAMERA_NEUTRAL);
    fix(in.view_options, options);
    if (!radio_phrase_known(in.radio_phrase)) fix(in.radio_phrase, uint8_t{0});
    fix(in.reserved_byte, uint8_t{0});
    if (r.view_reset != 0 && r.view_reset != VIEW_RESET_SET) fix(r.view_reset, uint8_t{0});

    // Has to come before the clamps: ordered comparisons with NaN are false, so clamp would hand a
    // NaN straight back.
    const bool finite = std::isfinite(r.view_pitch) && std::isfinite(r.view_yaw) && std::isfinite(r.pitch_change) &&
                        std::isfinite(r.yaw_change);
    if (!finite) {
        r.view_reset = 0;
        r.view_pitch = r.view_yaw = r.pitch_change = r.yaw_change = 0.0f;
        return false;
    }
    fix(r.view_pitch, clamp(r.view_pitch, VIEW_PITCH_MIN, VIEW_PITCH_MAX));
    fix(r.view_yaw, wrap_degrees(r.view_yaw));
    fix(r.pitch_change, clamp(r.pitch_change, -VIEW_CHANGE_LIMIT, VIEW_CHANGE_LIMIT));
    fix(r.yaw_change, clamp(r.yaw_change, -VIEW_CHANGE_LIMIT, VIEW_CHANGE_LIMIT));
    return unchanged;
}

void Received_input::reset() { current_.init(); }

bool Received_input::accept(const uint8_t* data, size_t size, std::string& why) {
    _INPUTDATA_EX received;
    if (!read_input_record_ex(data, size, received)) {
        received.init();
        received.input.trailer = 0;   // refused below as a whole
    }
    return accept(received, why);
}

bool Received_input::accept(const _INPUTDATA_EX& received, std::string& why) {
    why.clear();
    _INPUTDATA_EX next = received;
    // Read before sanitize_input, which overwrites a record with a bad trailer.
    const bool refused = next.input.trailer != INPUT_TRAILER;
    const bool unchanged = sanitize_input(next);
    // Only the down state of each button is taken from outside.
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        _BUTTONSTATE counters = current_.input.buttons[i];
        // The counters start from the last accepted frame, so a sender's count of 50 or of 1 means
        // the same thing: down.
        update_button_state(counters, next.input.buttons[i].frames_held > 0);
        next.input.buttons[i] = counters;
    }
    current_ = next;
    if (refused) {
        why = "input refused: not one record ending in 0xAA; taken as no control";
        return false;
    }
    if (!unchanged) why = "input brought into range (camera, radio phrase, view reset or view angles)";
    return true;
}
