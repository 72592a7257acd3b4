#pragma once
// The per-step input poll: reads the keyboard, mouse and game controller and
// writes the current input record by the live key configuration's layout
// (0 keyboard and mouse, 1 game controller, 2 game controller with mouse look).
// Also the capture polls of the key-configuration dialogs.
#include "client/config/game_cfg.h"
#include "game/records/input_record.h"
#include "platform/input/input_devices.h"

#include <cstdint>

// Opening and life of the devices (the shell's start-up, window activation and shutdown).
using qv::input::acquire_input_devices;
using qv::input::create_direct_input;
using qv::input::open_gamepad;
using qv::input::open_keyboard;
using qv::input::open_mouse;
using qv::input::release_input_devices;
using qv::input::unacquire_input_devices;

// One step's poll into input by the configuration's layout. tab and esc get the
// controller's Tab and Esc entries (false in layout 0). While a text entry is open
// (typing), a key that types into it only types: it counts for no button, direction
// or radio phrase, and the arrow keys stand for the four directions. Returns 1.
int poll_input(_INPUTDATA& input, const _KEYCONFIG& keys, bool in_battle, bool& tab, bool& esc, bool typing = false);

// The layouts' parts.
int poll_keyboard(_INPUTDATA& input, const _KEYCONFIG& keys, bool typing = false);
int poll_radio_keys(_INPUTDATA& input, const _KEYCONFIG& keys, bool typing = false);
int poll_mouse(_INPUTDATA& input, const _KEYCONFIG& keys, bool in_battle);
int poll_mouse_look(_INPUTDATA& input, const _KEYCONFIG& keys, bool in_battle);
int poll_gamepad(_INPUTDATA& input, bool& tab, const _KEYCONFIG& keys, bool& esc, bool in_battle);
int poll_gamepad_mouse_look(_INPUTDATA& input, bool& tab, const _KEYCONFIG& keys, bool& esc);

// The value 0..128 of one controller code: buttons 0-31 (128 held), hat directions
// 35-38 (128 toward that side), axes 40+n (value above threshold) and 48+n (magnitude
// below minus threshold); 0 for every other code and a centred hat.
int32_t test_pad_code(int32_t threshold, uint8_t code, const qv::input::Pad_state& pad);

// Capture polls: the lowest held key code (0-255), -1 when none, or a failed read
// (-4 not acquired, -5 no keyboard); 240 + the lowest held mouse button, else -1;
// the controller code pressed (a held button beats an axis beyond 64, which beats a
// hat direction), 255 when nothing.
int first_pressed_key();
int first_pressed_mouse_button();
int first_pressed_pad_control(uint8_t& code);
