#pragma once
// A machine's controls written as a small text, frame by frame, for tests, tools and
// demonstrations: the same records the input layer makes, with the button counters
// advanced by the input layer's rule.
//
// One event a line, "<frame> <verb> [arguments]", in the style of the client's
// QVN_INPUT_SCRIPT; '#' starts a comment, blank lines are skipped, frames count from 0
// and never go back. Verbs:
//   down BUTTON / up BUTTON   the button goes down (or up) from this frame on
//   tap BUTTON                down on this frame only
//   view X Y                  the view values from this frame on (integers)
//   camera N                  camera number 0 to 2 from this frame on
//   manual on|off             manual lock-on mode from this frame on
//   radio N                   a radio phrase (1 to 14, or 16) on this frame only
//   end                       the script's last frame (without one: the last event's)
// Buttons by their key configuration names: left right up down view_left view_right
// view_up view_down attack1 attack2 jump dash autoaim ok cancel attack3 radiochat help.
// The four movement buttons also set the record's direction bits.
#include "game/records/input_record.h"

#include <cstdint>
#include <string>
#include <vector>

class Input_script {
public:
    // Reads a script; false with why naming the bad line (the script is then empty).
    bool parse(const std::string& text, std::string& why);
    // Frames the script runs: its end frame + 1.
    uint32_t frame_count() const { return end_frame_ + 1; }
    // Back to frame 0, every button up.
    void rewind();
    // The record of the next frame (after the last, every button is up).
    void next(_INPUTDATA& out);

private:
    struct Event {
        uint32_t frame = 0;
        enum class Verb { down, up, tap, view, camera, manual, radio } verb = Verb::down;
        int32_t a = 0, b = 0;
    };
    std::vector<Event> events_;
    uint32_t end_frame_ = 0;
    // Playing state.
    uint32_t frame_ = 0;
    size_t next_event_ = 0;
    bool down_[BUTTON_COUNT] = {};
    _BUTTONSTATE buttons_[BUTTON_COUNT] = {};
    int32_t view_x_ = 0, view_y_ = 0;
    uint8_t camera_ = 1;
    bool manual_ = false;
};

// The index of a button's key configuration name, or -1.
int input_button_by_name(const std::string& name);
