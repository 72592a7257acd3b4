/*
 * Plays a text script as player input, one record per frame. Parsing turns each line (frame, verb,
 * arguments) into an event, kept in frame order, and finishes by rewinding, so play starts at
 * frame 0. Each call of next applies the events due on the current frame to the held controls,
 * writes a full record from them and steps the frame. A failed parse leaves an empty script and
 * puts the reason in why.
 */
#include "game/records/input_script.h"

#include <sstream>

namespace {

// The position is the button number, so the order must match Input_button.
constexpr const char* BUTTON_NAMES[BUTTON_COUNT] = {
    "left",    "right",   "up",   "down", "view_left", "view_right", "view_up", "view_down", "attack1",
    "attack2", "jump",    "dash", "autoaim", "ok",     "cancel",     "attack3", "radiochat", "help",
};

// Frames beyond this are refused (a script of hours is a typing error).
constexpr uint32_t MAX_SCRIPT_FRAME = 10'000'000;

// Fails on a value outside int32_t and then leaves out as it was.
bool read_int(std::istringstream& in, int32_t& out) {
    long long v = 0;
    if (!(in >> v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace

int input_button_by_name(const std::string& name) {
    for (int i = 0; i < BUTTON_COUNT; ++i)
        if (name == BUTTON_NAMES[i]) return i;
    return -1;
}

bool Input_script::parse(const std::string& text, std::string& why) {
    events_.clear();
    end_frame_ = 0;
    bool have_end = false;
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    uint32_t last_frame = 0;
    // Also drops the events gathered so far, so a bad line never leaves half a script to play.
    auto fail = [&](const std::string& what) {
        why = "input script line " + std::to_string(line_number) + ": " + what + " (\"" + line + "\")";
        events_.clear();
        end_frame_ = 0;
        rewind();
        return false;
    };
    while (std::getline(lines, line)) {
        ++line_number;
        // Without a '#', find gives npos and substr keeps the whole line.
        const std::string body = line.substr(0, line.find('#'));
        std::istringstream in(body);
        long long frame = 0;
        std::string verb;
        if (!(in >> frame)) {
            // Blank and comment-only lines are passed over; '\r' counts as blank for files with
            // CRLF line ends.
            if (body.find_first_not_of(" \t\r") == std::string::npos) continue;
            return fail("a line starts with its frame number");
        }
        if (frame < 0 || frame > MAX_SCRIPT_FRAME) return fail("frame out of range");
        // next only looks at the event at next_event_, so one with an earlier frame would never
        // match and would hold up all after it. Equal frames are allowed and apply in written
        // order.
        if (static_cast<uint32_t>(frame) < last_frame) return fail("frames never go back");
        if (have_end) return fail("an event after the end");
        last_frame = static_cast<uint32_t>(frame);
        if (!(in >> verb)) return fail("an event needs a verb");
        Event e;
        e.frame = last_frame;
        if (verb == "down" || verb == "up" || verb == "tap") {
            std::string name;
            in >> name;
            e.a = input_button_by_name(name);
            if (e.a < 0) return fail("unknown button");
            e.verb = verb == "down" ? Event::Verb::down : (verb == "up" ? Event::Verb::up : Event::Verb::tap);
        } else if (verb == "view") {
            if (!read_int(in, e.a) || !read_int(in, e.b)) return fail("view takes two integers");
            e.verb = Event::Verb::view;
        } else if (verb == "camera") {
            if (!read_int(in, e.a) || e.a < 0 || e.a > 2) return fail("camera takes 0, 1 or 2");
            e.verb = Event::Verb::camera;
        } else if (verb == "manual") {
            std::string mode;
            in >> mode;
            if (mode != "on" && mode != "off") return fail("manual takes on or off");
            e.verb = Event::Verb::manual;
            e.a = mode == "on";
        } else if (verb == "radio") {
            if (!read_int(in, e.a) || !((e.a >= 1 && e.a <= 14) || e.a == RADIO_PHRASE_WITHDRAW))
                return fail("radio takes 1 to 14 or 16");
            e.verb = Event::Verb::radio;
        } else if (verb == "end") {
            have_end = true;
            // The end is kept as a frame number and not as an event.
            end_frame_ = last_frame;
            continue;
        } else {
            return fail("unknown verb");
        }
        std::string extra;
        if (in >> extra) return fail("too many words");
        events_.push_back(e);
    }
    // Without an end line the script ends at its last event's frame, or at 0 when it has none.
    if (!have_end) end_frame_ = last_frame;
    why.clear();
    rewind();
    return true;
}

// Resets the play state only; events_ and end_frame_ stay, so the same script can be played again.
void Input_script::rewind() {
    frame_ = 0;
    next_event_ = 0;
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        down_[i] = false;
        buttons_[i] = {};
    }
    view_x_ = view_y_ = 0;
    camera_ = 1;
    manual_ = false;
}

void Input_script::next(_INPUTDATA& out) {
    // Taps and the radio phrase are locals, so they last one frame, while down, view, camera and
    // manual persist in members. "10 tap jump" gives frames_held 1 on frame 10, then
    // frames_released 1 and hold_length 1 on frame 11.
    bool tapped[BUTTON_COUNT] = {};
    uint8_t radio = 0;
    for (; next_event_ < events_.size() && events_[next_event_].frame == frame_; ++next_event_) {
        const Event& e = events_[next_event_];
        switch (e.verb) {
        case Event::Verb::down: down_[e.a] = true; break;
        case Event::Verb::up: down_[e.a] = false; break;
        case Event::Verb::tap: tapped[e.a] = true; break;
        case Event::Verb::view: view_x_ = e.a; view_y_ = e.b; break;
        case Event::Verb::camera: camera_ = static_cast<uint8_t>(e.a); break;
        case Event::Verb::manual: manual_ = e.a != 0; break;
        case Event::Verb::radio: radio = static_cast<uint8_t>(e.a); break;
        }
    }
    out.init();
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        // The counts run on in buttons_ because out is cleared on each call. A tap on a button
        // already down changes nothing.
        update_button_state(buttons_[i], down_[i] || tapped[i]);
        out.buttons[i] = buttons_[i];
    }
    auto direction = [&](int button, uint8_t bit) {
        if (down_[button] || tapped[button]) out.direction |= bit;
    };
    direction(BUTTON_LEFT, INPUT_DIR_LEFT);
    direction(BUTTON_RIGHT, INPUT_DIR_RIGHT);
    direction(BUTTON_UP, INPUT_DIR_UP);
    direction(BUTTON_DOWN, INPUT_DIR_DOWN);
    out.view_x = view_x_;
    out.view_y = view_y_;
    // Camera 2 with manual on gives 0x82.
    out.view_options = static_cast<uint8_t>(camera_ | (manual_ ? VIEW_OPTIONS_MANUAL_LOCK : 0));
    out.radio_phrase = radio;
    // end_frame_ is not tested here: calls past the last event go on giving the held controls.
    ++frame_;
}
