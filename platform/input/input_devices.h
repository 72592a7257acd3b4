#pragma once
// The input devices: the keyboard, the mouse and the first game controller, kept
// as snapshots built from the events the program pumps (so scripted and test
// events count like real ones) and read once per step.
//
// Codes and values are those the key configuration stores: keyboard keys by their
// PC scan code (0-255, bit 7 of a key's byte = held), mouse buttons 0-7 (left,
// right, middle, then the side buttons), relative mouse motion and wheel, pad axes
// X, Y, Z, Rx, Ry, Rz, slider 0, slider 1 in -128..128, four hats in hundredths
// of a degree (centred = POV_CENTRED) and 32 buttons.
//
// Main thread only.
#include <cstdint>

namespace qv::input {

constexpr uint32_t POV_CENTRED = 0xFFFFFFFFu;
constexpr int PAD_AXES = 8;
constexpr int PAD_HATS = 4;
constexpr int PAD_BUTTONS = 32;
constexpr int MOUSE_BUTTONS = 8;

struct Keyboard_state {
    uint8_t keys[256];            // 0x80 when held
};

struct Mouse_state {
    int32_t x, y, z;              // movement since the last read; z is the wheel
    uint8_t buttons[MOUSE_BUTTONS];  // 0x80 when held
};

struct Pad_state {
    int32_t axes[PAD_AXES];       // -128..128
    uint32_t pov[PAD_HATS];       // hundredths of a degree clockwise from up, or POV_CENTRED
    uint8_t buttons[PAD_BUTTONS]; // 0x80 when held
};

// Outcome of a device read.
enum class Read_result {
    ok,
    not_acquired,     // the device was not acquired (window not active)
    not_initialized,  // the device was never opened
    input_lost,       // the device went away
};

// Set-up and life (see the input layer of the client for the order).
bool create_direct_input();          // false when the input system cannot start
void open_keyboard();
void open_mouse();
void open_gamepad();                 // the first attached game controller, if any
void acquire_input_devices();
void unacquire_input_devices();      // everything held is let go
void release_input_devices();

bool keyboard_present();
bool mouse_present();
bool pad_present();

// Reads. A key or button pressed and let go again since the last read counts as
// held for that read. Mouse movement and wheel are consumed by the read.
Read_result read_keyboard(Keyboard_state& out);
Read_result read_mouse(Mouse_state& out);
Read_result read_pad(Pad_state& out);

// Event intake, in the codes above (the event pump calls these).
void key_event(uint8_t code, bool down);
void mouse_motion(int32_t dx, int32_t dy);
void mouse_button_event(int button, bool down);
void mouse_wheel(int32_t clicks);
// Axis value as the controller reports it (-32768..32767), scaled and calibrated here.
void pad_axis_event(int axis, int16_t raw);
void pad_hat_event(int hat, uint32_t pov);
void pad_button_event(int button, bool down);

// Axis scaling: an axis that rested at an extreme when the pad was opened (a
// trigger) reads 0 at rest and 128 fully pressed; any other axis maps
// -32768..32767 onto -128..128 (0 stays 0).
int32_t scale_pad_axis(int16_t raw, int16_t rest);

} // namespace qv::input
