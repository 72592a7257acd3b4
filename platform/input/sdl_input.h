#pragma once
// The input devices' side facing the window system: the event pump hands every
// event it drains to feed_input_event, which turns keyboard, mouse and game
// controller events into the device snapshots of input_devices.h.
#include <cstdint>

union SDL_Event;

namespace qv::input {

// Passes one pumped event to the input devices (others are ignored).
void feed_input_event(const SDL_Event& event);

// The PC scan code (as game.cfg stores keys) of a window-system scancode; 0 for
// keys that have none.
uint8_t scan_code_of(int sdl_scancode);

// Internals of the device layer.
bool sdl_input_start();
void sdl_input_stop();
// Opens the first attached game controller that opens; rest gets each axis's value at
// that moment (for calibration). False when there is none.
bool sdl_open_first_pad(int16_t rest[8]);
void sdl_close_pad();
// The open controller was unplugged.
void pad_removed();

} // namespace qv::input
