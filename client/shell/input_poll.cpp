/*
 * Reads keyboard, mouse and pad and turns their state, through the key configuration, into the
 * buttons, direction, view movement and radio phrase of an _INPUTDATA. poll_input chooses the
 * device polls by keys.layout. Where two devices share the action buttons, codes from
 * INPUT_MOUSE_BUTTON up are left to apply_mouse and the rest to the keyboard or pad, so each
 * action button is updated once per poll. test_pad_code reduces pad controls to a strength that
 * callers compare with their own minimum. The first_pressed functions ignore the configuration and
 * report a raw code.
 */
#include "client/shell/input_poll.h"

#include "client/config/key_codes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using qv::input::Keyboard_state;
using qv::input::Mouse_state;
using qv::input::Pad_state;
using qv::input::POV_CENTRED;
using qv::input::Read_result;

namespace {

// The order left, right, up, down is shared with Entries::move, ARROW_KEY_CODES and the buttons
// from BUTTON_LEFT on; changing one means changing them all.
constexpr uint8_t DIRECTION_BITS[4] = {INPUT_DIR_LEFT, INPUT_DIR_RIGHT, INPUT_DIR_UP, INPUT_DIR_DOWN};
constexpr int32_t PAD_MOVE_MIN = 65;    // a direction needs a firm push
constexpr int32_t PAD_ACTION_MIN = 33;
// From 17 up, v / 16 is at least 1, so a pressed view direction is never zero units before the
// sensitivity is applied.
constexpr int32_t PAD_VIEW_MIN = 17;
// Compared with >, so 33 is the first strength that counts, the same limit as PAD_ACTION_MIN has
// with >=.
constexpr int32_t PAD_TAB_ESC_ABOVE = 32;
constexpr int32_t MOUSE_VIEW_BEYOND = 16;
constexpr int32_t CAPTURE_AXIS_BEYOND = 64;

// The configuration's entries of one kind, in button order.
struct Entries {
    uint8_t move[4];      // left, right, up, down
    // Entry i drives buttons[BUTTON_ATTACK1 + i], so both functions below must list the codes in
    // button order.
    uint8_t action[10];   // buttons 8-17
};

Entries keyboard_entries(const _KEYCONFIG& k) {
    return {{k.key_left, k.key_right, k.key_up, k.key_down},
            {k.key_attack1, k.key_attack2, k.key_jump, k.key_dash, k.key_autoaim, k.key_ok, k.key_cancel,
             k.key_attack3, k.key_radiochat, k.key_help}};
}

Entries pad_entries(const _KEYCONFIG& k) {
    return {{k.pad_left, k.pad_right, k.pad_up, k.pad_down},
            {k.pad_attack1, k.pad_attack2, k.pad_jump, k.pad_dash, k.pad_autoaim, k.pad_ok, k.pad_cancel,
             k.pad_attack3, k.pad_radiochat, k.pad_help}};
}

// There is no upper limit: a code above the wheel codes also counts as a mouse code, and
// mouse_code_held then reports it as not held.
bool is_mouse_code(uint8_t code) { return code >= INPUT_MOUSE_BUTTON; }

// A device read that fails reads as nothing held: every button the device drives
// is let go instead of staying as it was.
Keyboard_state read_keyboard_or_nothing(bool& ok) {
    Keyboard_state k{};
    ok = qv::input::read_keyboard(k) == Read_result::ok;
    if (!ok) k = Keyboard_state{};
    return k;
}

Mouse_state read_mouse_or_nothing(bool& ok) {
    Mouse_state m{};
    ok = qv::input::read_mouse(m) == Read_result::ok;
    if (!ok) m = Mouse_state{};
    return m;
}

Pad_state read_pad_or_nothing() {
    Pad_state p{};
    if (qv::input::read_pad(p) != Read_result::ok) {
        p = Pad_state{};
        // A hat angle of 0 means up, so a zeroed state alone would read as the hat being pushed
        // up.
        std::fill(std::begin(p.pov), std::end(p.pov), POV_CENTRED);
    }
    return p;
}

// Held state of a mouse code: buttons 240-247, the wheel 248 (up) and 249 (down);
// any other code is never held.
bool mouse_code_held(uint8_t code, const Mouse_state& m) {
    if (code == INPUT_WHEEL_UP) return m.z > 0;
    if (code == INPUT_WHEEL_DOWN) return m.z < 0;
    if (code >= INPUT_MOUSE_BUTTON && code < INPUT_MOUSE_BUTTON + qv::input::MOUSE_BUTTONS)
        return m.buttons[code - INPUT_MOUSE_BUTTON] != 0;
    return false;
}

int32_t threshold_of(const _KEYCONFIG& keys) {
    const int32_t threshold = keys.analog_threshold;  // a packed field: read by value
    // A negative threshold would let test_pad_code return negative strengths: with -10, an axis at
    // -3 would pass the plus test and give -3.
    return std::clamp<int32_t>(threshold, 0, 128);
}

// A keyboard code held for the game: never a mouse code, and while a text entry is
// open never a key that types into it.
bool key_held(const Keyboard_state& k, uint8_t code, bool typing) {
    return !is_mouse_code(code) && k.keys[code] != 0 && !(typing && key_code_types(code));
}

void radio_from_keys(_INPUTDATA& input, const _KEYCONFIG& keys, const Keyboard_state& k, bool typing) {
    input.radio_phrase = 0;
    for (int i = 0; i < 10; ++i) {
        const uint8_t code = keys.radio_keys[i];
        if (code == 0 || !key_held(k, code, typing)) continue;
        // The phrase number comes from the settings file: only real phrases are sent.
        const uint8_t phrase = keys.radio_messages[i];
        input.radio_phrase = phrase <= RADIO_DIALOG_PHRASES ? phrase : 0;
        // The first held key in slot order wins, even if its phrase number was out of range and
        // became 0.
        return;
    }
}

// Buttons 0-3 and the direction bits from four pressed flags.
void apply_moves(_INPUTDATA& input, const bool pressed[4]) {
    // Rebuilt from zero on each call; opposite directions held together set both bits.
    input.direction = 0;
    for (int i = 0; i < 4; ++i) {
        if (pressed[i]) input.direction = static_cast<uint8_t>(input.direction | DIRECTION_BITS[i]);
        update_button_state(input.buttons[BUTTON_LEFT + i], pressed[i]);
    }
}

void apply_mouse(_INPUTDATA& input, const uint8_t action_codes[10], const _KEYCONFIG& keys, bool in_battle) {
    bool ok = false;
    const Mouse_state m = read_mouse_or_nothing(ok);
    // Set on a successful read and not cleared here, so a failed read leaves the earlier value.
    if (ok) input.mouse_flag = 1;
    if (in_battle) {
        // Integer division drops the fraction: at sensitivity 50 a movement of 7 gives 3, and a
        // movement of 1 gives 0. The -100 below also flips the sign of y, as the branch outside
        // battle does.
        input.view_x = m.x * keys.mouse_sensitivity / 100;
        input.view_y = m.y * keys.mouse_sensitivity / -100;
    } else {
        input.view_x = m.x;
        input.view_y = -m.y;
    }
    // The view buttons use the raw movement, so the sensitivity does not affect them; 16 is not
    // enough, 17 is.
    update_button_state(input.buttons[BUTTON_VIEW_LEFT], m.x < -MOUSE_VIEW_BEYOND);
    update_button_state(input.buttons[BUTTON_VIEW_RIGHT], m.x > MOUSE_VIEW_BEYOND);
    update_button_state(input.buttons[BUTTON_VIEW_UP], m.y < -MOUSE_VIEW_BEYOND);
    update_button_state(input.buttons[BUTTON_VIEW_DOWN], m.y > MOUSE_VIEW_BEYOND);
    for (int i = 0; i < 10; ++i)
        if (is_mouse_code(action_codes[i]))
            update_button_state(input.buttons[BUTTON_ATTACK1 + i], mouse_code_held(action_codes[i], m));
}

// Steps shared by both controller layouts: moves, actions (all, or only the
// non-mouse entries), Tab and Esc. Returns the read state for the view step.
Pad_state apply_pad(_INPUTDATA& input, const _KEYCONFIG& keys, bool actions_with_mouse_codes, bool& tab, bool& esc) {
    const Pad_state p = read_pad_or_nothing();
    const int32_t threshold = threshold_of(keys);
    const Entries e = pad_entries(keys);
    bool moves[4];
    // Buttons and the hat give 128 and pass. An axis must beat the configured threshold and also
    // reach 65: with threshold 20, a push of 50 is no move, though it is enough for an action.
    for (int i = 0; i < 4; ++i) moves[i] = test_pad_code(threshold, e.move[i], p) >= PAD_MOVE_MIN;
    apply_moves(input, moves);
    for (int i = 0; i < 10; ++i) {
        // These buttons belong to apply_mouse in the same poll; updating them here as well would
        // mix in a pad reading.
        if (!actions_with_mouse_codes && is_mouse_code(e.action[i])) continue;
        update_button_state(input.buttons[BUTTON_ATTACK1 + i], test_pad_code(threshold, e.action[i], p) >= PAD_ACTION_MIN);
    }
    tab = test_pad_code(threshold, keys.pad_tab, p) > PAD_TAB_ESC_ABOVE;
    esc = test_pad_code(threshold, keys.pad_esc, p) > PAD_TAB_ESC_ABOVE;
    return p;
}

} // namespace

// Returns 0 for a control that is not held, 128 for a held button or hat direction, and for an
// axis its distance from the centre once that exceeds the threshold.
int32_t test_pad_code(int32_t threshold, uint8_t code, const Pad_state& pad) {
    const uint32_t pov = pad.pov[0];
    // A hat may report its centre as 65535 instead of all bits set, so the low word is tested too.
    const bool centred = pov == POV_CENTRED || (pov & 0xFFFF) == 0xFFFF;
    if (code < 32) return pad.buttons[code] ? 128 : 0;
    switch (code) {
    // Angles are hundredths of a degree, clockwise from up. The ranges overlap so that a diagonal
    // holds two directions: 4500 is both right and up, while 9000 is right only.
    case INPUT_POV_LEFT: return !centred && pov > 18000 && pov < 36000 ? 128 : 0;
    case INPUT_POV_RIGHT: return !centred && pov > 0 && pov < 18000 ? 128 : 0;
    case INPUT_POV_UP: return !centred && (pov < 9000 || (pov > 27000 && pov <= 36000)) ? 128 : 0;
    case INPUT_POV_DOWN: return !centred && pov > 9000 && pov < 27000 ? 128 : 0;
    default: break;
    }
    if (code >= INPUT_AXIS_PLUS && code < INPUT_AXIS_PLUS + 8) {
        const int32_t v = pad.axes[code - INPUT_AXIS_PLUS];
        return v > threshold ? v : 0;
    }
    if (code >= INPUT_AXIS_MINUS && code < INPUT_AXIS_MINUS + 8) {
        const int32_t v = pad.axes[code - INPUT_AXIS_MINUS];
        // Negated so that both directions compare alike: an axis at -100 with threshold 30 gives
        // 100.
        return v < -threshold ? -v : 0;
    }
    return 0;
}

// A failed read is not reported: the keys count as released and the result is still 1.
int poll_keyboard(_INPUTDATA& input, const _KEYCONFIG& keys, bool typing) {
    bool ok = false;
    const Keyboard_state k = read_keyboard_or_nothing(ok);
    const Entries e = keyboard_entries(keys);
    bool moves[4];
    // During text entry key_held refuses configured keys that type, so the arrow keys steer as
    // well, whatever the configuration says.
    for (int i = 0; i < 4; ++i)
        moves[i] = key_held(k, e.move[i], typing) || (typing && k.keys[ARROW_KEY_CODES[i]] != 0);
    apply_moves(input, moves);
    for (int i = 0; i < 10; ++i)
        if (!is_mouse_code(e.action[i]))
            update_button_state(input.buttons[BUTTON_ATTACK1 + i], key_held(k, e.action[i], typing));
    radio_from_keys(input, keys, k, typing);
    return 1;
}

int poll_radio_keys(_INPUTDATA& input, const _KEYCONFIG& keys, bool typing) {
    bool ok = false;
    const Keyboard_state k = read_keyboard_or_nothing(ok);
    radio_from_keys(input, keys, k, typing);
    return 1;
}

int poll_mouse(_INPUTDATA& input, const _KEYCONFIG& keys, bool in_battle) {
    // Mouse codes are taken from the keyboard entries here, from the pad entries in
    // poll_mouse_look.
    apply_mouse(input, keyboard_entries(keys).action, keys, in_battle);
    return 1;
}

int poll_mouse_look(_INPUTDATA& input, const _KEYCONFIG& keys, bool in_battle) {
    apply_mouse(input, pad_entries(keys).action, keys, in_battle);
    return 1;
}

int poll_gamepad(_INPUTDATA& input, bool& tab, const _KEYCONFIG& keys, bool& esc, bool in_battle) {
    const Pad_state p = apply_pad(input, keys, true, tab, esc);
    const int32_t threshold = threshold_of(keys);
    const uint8_t view_codes[4] = {keys.pad_view_left, keys.pad_view_right, keys.pad_view_up, keys.pad_view_down};
    // Left, right, up, down: right overrides left and down overrides up.
    constexpr int32_t SIGN[4] = {-1, 1, 1, -1};
    input.view_x = 0;
    input.view_y = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t v = test_pad_code(threshold, view_codes[i], p);
        const bool pressed = v >= PAD_VIEW_MIN;
        if (pressed) {
            // A full 128 gives 8 units; in battle at sensitivity 50 that becomes 50 * 8 / 100 = 4.
            int32_t units = SIGN[i] * (v / 16);
            if (in_battle) units = keys.mouse_sensitivity * units / 100;
            (i < 2 ? input.view_x : input.view_y) = units;
        }
        update_button_state(input.buttons[BUTTON_VIEW_LEFT + i], pressed);
    }
    return 1;
}

int poll_gamepad_mouse_look(_INPUTDATA& input, bool& tab, const _KEYCONFIG& keys, bool& esc) {
    // The returned pad state is not needed, as the view comes from the mouse in this layout;
    // poll_mouse_look supplies it along with the actions skipped by the false argument.
    apply_pad(input, keys, false, tab, esc);
    return 1;
}

int poll_input(_INPUTDATA& input, const _KEYCONFIG& keys, bool in_battle, bool& tab, bool& esc, bool typing) {
    switch (keys.layout) {
    case 1:
        input.view_options = static_cast<uint8_t>(input.view_options | VIEW_OPTIONS_MANUAL_LOCK);
        // The pad polls do not touch radio_phrase, so without this call it would keep its old
        // value.
        poll_radio_keys(input, keys, typing);
        poll_gamepad(input, tab, keys, esc, in_battle);
        break;
    case 2:
        input.view_options = static_cast<uint8_t>(input.view_options & 0x0F);
        poll_radio_keys(input, keys, typing);
        poll_gamepad_mouse_look(input, tab, keys, esc);
        poll_mouse_look(input, keys, in_battle);
        break;
    // Any layout value other than 1 and 2 ends up here, so an unknown setting still gets keyboard
    // and mouse.
    default:
        // No controller in this layout: its Tab and Esc are not held.
        tab = esc = false;
        poll_keyboard(input, keys, typing);
        poll_mouse(input, keys, in_battle);
        break;
    }
    return 1;
}

// Returns the lowest held code, -1 when no key is down, or another negative number when the read
// failed, so callers must test for below zero and not just for -1.
int first_pressed_key() {
    Keyboard_state k{};
    switch (qv::input::read_keyboard(k)) {
    case Read_result::ok: break;
    case Read_result::input_lost: return -2;
    case Read_result::not_acquired: return -4;
    case Read_result::not_initialized: return -5;
    }
    for (int code = 0; code < 256; ++code)
        if (k.keys[code]) return code;
    return -1;
}

// -1 stands both for no button and for a failed read; the wheel is not looked at.
int first_pressed_mouse_button() {
    Mouse_state m{};
    if (qv::input::read_mouse(m) != Read_result::ok) return -1;
    for (int i = 0; i < qv::input::MOUSE_BUTTONS; ++i)
        if (m.buttons[i]) return INPUT_MOUSE_BUTTON + i;
    return -1;
}

int first_pressed_pad_control(uint8_t& code) {
    code = INPUT_NONE;
    Pad_state p{};
    if (qv::input::read_pad(p) != Read_result::ok) return code;
    // Only the four exact angles count, so a diagonal such as 4500 selects no hat direction.
    switch (p.pov[0]) {
    case 0: code = INPUT_POV_UP; break;
    case 9000: code = INPUT_POV_RIGHT; break;
    case 18000: code = INPUT_POV_DOWN; break;
    case 27000: code = INPUT_POV_LEFT; break;
    default: break;
    }
    // Every axis's + direction, then every axis's - direction: the last match wins, so
    // a - direction beats any + one.
    for (int n = 0; n < qv::input::PAD_AXES; ++n)
        if (p.axes[n] > CAPTURE_AXIS_BEYOND) code = static_cast<uint8_t>(INPUT_AXIS_PLUS + n);
    for (int n = 0; n < qv::input::PAD_AXES; ++n)
        if (p.axes[n] < -CAPTURE_AXIS_BEYOND) code = static_cast<uint8_t>(INPUT_AXIS_MINUS + n);
    // Tested last, so a held button replaces a hat or axis match, and the highest-numbered held
    // button wins.
    for (int n = 0; n < qv::input::PAD_BUTTONS; ++n)
        if (p.buttons[n]) code = static_cast<uint8_t>(n);
    return code;
}
