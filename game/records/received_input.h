#pragma once
// Input records that come from outside the process (a peer's _INPUTDATA_EX, a replay)
// made safe where they enter the simulation: every field the player update indexes
// with, loops over or multiplies into positions is brought into its range.
#include "game/records/input_record.h"

#include <string>

// The view's pitch stays within these (degrees; positive looks down).
constexpr float VIEW_PITCH_MIN = -75.0f;
constexpr float VIEW_PITCH_MAX = 65.0f;
// The largest view change a reported frame may carry, in degrees.
constexpr float VIEW_CHANGE_LIMIT = 360.0f;

// Brings one record into range, in place; true when nothing had to change. A trailer
// other than 0xAA makes the whole record the neutral one (no control at all). The
// camera number becomes 1 unless it is 0 to 2, bits 4-6 of the view options are
// cleared, the radio phrase becomes 0 unless it is 1 to 14 or 16, the view reset
// becomes 0 unless it is 2. View floats: any that is not finite drops the reported
// view (reset 0, all four 0); the pitch is clamped to -75..65, the yaw brought into
// -180..180 with one bounded step, each change clamped to +-360.
bool sanitize_input(_INPUTDATA_EX& record);

// One player's input as received, frame after frame. The button counters of a record
// from outside are not trusted: only whether each button is down is taken, and the
// counters are advanced from the previous frame's with the input layer's rule.
class Received_input {
public:
    Received_input() { reset(); }
    // The neutral record, every button released.
    void reset();
    // Takes the next frame's record. A refused record (not one record long, a trailer
    // other than 0xAA) counts as a frame with every button released and no view; why
    // then says what was wrong and the result is false. A record taken with changes
    // (see sanitize_input) is true with why saying what changed.
    bool accept(const uint8_t* data, size_t size, std::string& why);
    bool accept(const _INPUTDATA_EX& received, std::string& why);
    // The record of the frame taken last.
    const _INPUTDATA_EX& current() const { return current_; }

private:
    _INPUTDATA_EX current_;
};
