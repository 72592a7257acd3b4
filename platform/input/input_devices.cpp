/*
 * Holds the state of keyboard, mouse and one gamepad between the events that change it and the
 * reads that poll it. The event functions write into one shared record; the read functions copy
 * from it and use up the press marks and mouse movement. create_direct_input has to succeed before
 * a device can be opened, and opening one also acquires input. Nothing here locks the record, so
 * events and reads must not run at the same time.
 */
#include "platform/input/input_devices.h"

#include "platform/input/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace qv::input {

namespace {

struct Devices {
    bool created = false;
    bool keyboard = false, mouse = false, pad = false;
    bool acquired = false;

    uint8_t keys[256] = {};
    uint8_t keys_pressed[256] = {};   // went down since the last read
    // Movement and wheel clicks add up here until a successful read_mouse takes them.
    int32_t mouse_dx = 0, mouse_dy = 0, wheel = 0;
    uint8_t mouse_held[MOUSE_BUTTONS] = {};
    uint8_t mouse_pressed[MOUSE_BUTTONS] = {};
    int16_t axis_raw[PAD_AXES] = {};
    // Axis positions from when the pad was opened, the baseline for scale_pad_axis.
    int16_t axis_rest[PAD_AXES] = {};
    uint32_t pov[PAD_HATS] = {POV_CENTRED, POV_CENTRED, POV_CENTRED, POV_CENTRED};
    uint8_t pad_held[PAD_BUTTONS] = {};
    uint8_t pad_pressed[PAD_BUTTONS] = {};
    bool pad_lost = false;

    void let_go() {
        std::memset(keys, 0, sizeof keys);
        std::memset(keys_pressed, 0, sizeof keys_pressed);
        mouse_dx = mouse_dy = wheel = 0;
        std::memset(mouse_held, 0, sizeof mouse_held);
        std::memset(mouse_pressed, 0, sizeof mouse_pressed);
        // Axes return to their rest, not to zero: for a trigger resting at -32768, a raw 0 would
        // read as half pressed.
        std::copy(std::begin(axis_rest), std::end(axis_rest), axis_raw);
        std::fill(std::begin(pov), std::end(pov), POV_CENTRED);
        std::memset(pad_held, 0, sizeof pad_held);
        std::memset(pad_pressed, 0, sizeof pad_pressed);
    }
};

Devices& devices() {
    static Devices d;
    return d;
}

Read_result check(bool present) {
    const Devices& d = devices();
    // A device that was not opened is reported before missing acquisition, so not_acquired means
    // that acquiring is enough to make this check pass.
    if (!d.created || !present) return Read_result::not_initialized;
    if (!d.acquired) return Read_result::not_acquired;
    return Read_result::ok;
}

// Held now, or pressed and let go since the last read; the pressed marks are cleared.
void take_buttons(uint8_t* out, const uint8_t* held, uint8_t* pressed, int count) {
    for (int i = 0; i < count; ++i) {
        // A key pressed and released between two reads still gives 0x80 once, then 0 on the next
        // read.
        out[i] = (held[i] || pressed[i]) ? 0x80 : 0;
        pressed[i] = 0;
    }
}

} // namespace

int32_t scale_pad_axis(int16_t raw, int16_t rest) {
    // 32767 / 8 is 4095, so EXTREME is 28672.
    constexpr int16_t EXTREME = 32767 - 32767 / 8;  // a rest beyond seven eighths is a trigger's
    if (rest <= -EXTREME || rest >= EXTREME) {
        // The full way from rest to the opposite end maps to 0..128, whichever end the axis rests
        // at. With rest -32768 the travel is 65535, so raw 0 gives 64 and raw 32767 gives 128.
        // Values beyond the rest position are clamped to 0.
        const double travel = rest < 0 ? 32767.0 - rest : rest + 32768.0;
        const double pressed = rest < 0 ? static_cast<double>(raw) - rest : static_cast<double>(rest) - raw;
        return std::clamp(static_cast<int32_t>(std::lround(pressed * 128.0 / travel)), 0, 128);
    }
    // -32768 gives -128, 32767 gives 128 and 0 stays 0.
    const double v = raw < 0 ? raw * 128.0 / 32768.0 : raw * 128.0 / 32767.0;
    // The two halves have different divisors because int16_t reaches one step further below zero
    // than above it. For a stick the rest only selects this branch; it is not subtracted.
    return static_cast<int32_t>(std::lround(v));
}

bool create_direct_input() {
    Devices& d = devices();
    if (d.created) return true;
    // On failure created stays false, so a later call tries again.
    if (!sdl_input_start()) return false;
    d = Devices{};
    d.created = true;
    return true;
}

void open_keyboard() {
    Devices& d = devices();
    if (!d.created) return;
    d.keyboard = true;
    d.acquired = true;
    // Opening the keyboard opens the mouse as well.
    open_mouse();
}

void open_mouse() {
    Devices& d = devices();
    if (!d.created) return;
    d.mouse = true;
    d.acquired = true;
}

void open_gamepad() {
    Devices& d = devices();
    if (!d.created) return;
    int16_t rest[PAD_AXES] = {};
    d.pad = sdl_open_first_pad(rest);
    // Without a pad the acquired flag is left alone, so keyboard and mouse go on as they were.
    if (!d.pad) return;
    // Both arrays start from the rest position, so an idle trigger reads 0 before its first event.
    std::copy(std::begin(rest), std::end(rest), d.axis_rest);
    std::copy(std::begin(rest), std::end(rest), d.axis_raw);
    d.pad_lost = false;
    d.acquired = true;
}

void acquire_input_devices() {
    Devices& d = devices();
    if (d.created) d.acquired = true;
}

void unacquire_input_devices() {
    Devices& d = devices();
    d.acquired = false;
    // Key-up events are not seen while the window is elsewhere: start over from nothing held.
    d.let_go();
}

void release_input_devices() {
    Devices& d = devices();
    sdl_close_pad();
    // The stop is paired with the successful start in create_direct_input, and resetting the
    // record afterwards keeps a second release from stopping twice.
    if (d.created) sdl_input_stop();
    d = Devices{};
}

bool keyboard_present() { return devices().keyboard; }
bool mouse_present() { return devices().mouse; }
bool pad_present() { return devices().pad; }

Read_result read_keyboard(Keyboard_state& out) {
    Devices& d = devices();
    const Read_result r = check(d.keyboard);
    if (r != Read_result::ok) return r;
    take_buttons(out.keys, d.keys, d.keys_pressed, 256);
    return r;
}

Read_result read_mouse(Mouse_state& out) {
    Devices& d = devices();
    const Read_result r = check(d.mouse);
    if (r != Read_result::ok) return r;
    out.x = d.mouse_dx;
    out.y = d.mouse_dy;
    out.z = d.wheel;
    // Cleared only after the check has passed, so a refused read loses no movement.
    d.mouse_dx = d.mouse_dy = d.wheel = 0;
    take_buttons(out.buttons, d.mouse_held, d.mouse_pressed, MOUSE_BUTTONS);
    return r;
}

Read_result read_pad(Pad_state& out) {
    Devices& d = devices();
    const Read_result r = check(d.pad);
    if (r != Read_result::ok) return r;
    // Once the pad is removed, reads report input_lost until open_gamepad finds a pad again.
    if (d.pad_lost) return Read_result::input_lost;
    for (int i = 0; i < PAD_AXES; ++i) out.axes[i] = scale_pad_axis(d.axis_raw[i], d.axis_rest[i]);
    std::copy(std::begin(d.pov), std::end(d.pov), out.pov);
    take_buttons(out.buttons, d.pad_held, d.pad_pressed, PAD_BUTTONS);
    return r;
}

void key_event(uint8_t code, bool down) {
    Devices& d = devices();
    // Code 0 is dropped as no key. Any other uint8_t value fits the 256 entries, so no range check
    // is needed.
    if (!d.acquired || code == 0) return;
    d.keys[code] = down ? 0x80 : 0;
    if (down) d.keys_pressed[code] = 1;
}

void mouse_motion(int32_t dx, int32_t dy) {
    Devices& d = devices();
    if (!d.acquired) return;
    d.mouse_dx += dx;
    d.mouse_dy += dy;
}

void mouse_button_event(int button, bool down) {
    Devices& d = devices();
    if (!d.acquired || button < 0 || button >= MOUSE_BUTTONS) return;
    d.mouse_held[button] = down ? 1 : 0;
    if (down) d.mouse_pressed[button] = 1;
}

void mouse_wheel(int32_t clicks) {
    Devices& d = devices();
    if (d.acquired) d.wheel += clicks;
}

void pad_axis_event(int axis, int16_t raw) {
    Devices& d = devices();
    // Unlike buttons, axes and hats are recorded even while input is not acquired. They are
    // absolute positions, so the latest event replaces the one before.
    if (!d.pad || axis < 0 || axis >= PAD_AXES) return;
    d.axis_raw[axis] = raw;
}

void pad_hat_event(int hat, uint32_t pov) {
    Devices& d = devices();
    if (!d.pad || hat < 0 || hat >= PAD_HATS) return;
    d.pov[hat] = pov;
}

void pad_button_event(int button, bool down) {
    Devices& d = devices();
    if (!d.acquired || !d.pad || button < 0 || button >= PAD_BUTTONS) return;
    d.pad_held[button] = down ? 1 : 0;
    if (down) d.pad_pressed[button] = 1;
}

void pad_removed() {
    Devices& d = devices();
    if (!d.pad) return;
    // pad stays true, so that read_pad gets past its check and can report the loss.
    d.pad_lost = true;
    d.let_go();
}

} // namespace qv::input
