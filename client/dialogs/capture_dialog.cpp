/*
 * Runs one capture from opening the devices to a code or a cancel, and forwards the abstract
 * device calls to the global input functions. open prepares the devices and sets the time of the
 * first poll, tick polls from then on, and poll hands a found control to end. Every finish passes
 * through end, which stores the result and releases the devices once. The owner calls open first,
 * then tick each frame until result is no longer WAITING.
 */
#include "client/dialogs/capture_dialog.h"

#include "client/config/key_codes.h"
#include "client/dialogs/dialog_texts.h"
#include "client/shell/input_poll.h"

bool Input_layer_capture::create() { return create_direct_input(); }
void Input_layer_capture::open_keyboard() { ::open_keyboard(); }
void Input_layer_capture::open_mouse() { ::open_mouse(); }
void Input_layer_capture::open_gamepad() { ::open_gamepad(); }
bool Input_layer_capture::pad_present() { return qv::input::pad_present(); }
int Input_layer_capture::first_pressed_key() { return ::first_pressed_key(); }
int Input_layer_capture::first_pressed_mouse_button() { return ::first_pressed_mouse_button(); }
uint8_t Input_layer_capture::first_pressed_pad_control() {
    // Preset so that a poll which stores nothing reads as no control.
    uint8_t code = INPUT_NONE;
    ::first_pressed_pad_control(code);
    return code;
}
void Input_layer_capture::acquire() { acquire_input_devices(); }
void Input_layer_capture::unacquire() { unacquire_input_devices(); }
void Input_layer_capture::release() { release_input_devices(); }

Capture_dialog::Capture_dialog(Capture_kind kind, Capture_input& input) : kind_(kind), input_(input) {}

Capture_dialog::~Capture_dialog() {
    // end clears the flag, so this releases only when the dialog is destroyed while still waiting.
    if (devices_open_) input_.release();
}

void Capture_dialog::open(uint64_t now_ms, std::vector<Message_box>& messages) {
    // Set before create, so that end also releases after a failed start.
    devices_open_ = true;
    const bool made = input_.create();
    if (!made) messages.push_back({ERROR_CAPTION, INPUT_FAILED_TEXT, false});
    const bool pad = kind_ != Capture_kind::key;
    if (made) {
        if (kind_ == Capture_kind::key) input_.open_keyboard();
        if (pad) input_.open_gamepad();
        if (kind_ == Capture_kind::pad_mouse) input_.open_mouse();
    }
    // The gamepad is asked for only once the input system exists. When the start failed, a gamepad
    // capture raises both boxes, the input failure first.
    if (pad && (!made || !input_.pad_present())) {
        messages.push_back({NO_PAD_CAPTION, NO_PAD_TEXT, false});
        end(CANCELLED);
        return;
    }
    if (!made) {
        end(CANCELLED);
        return;
    }
    first_poll_ms_ = now_ms + FIRST_POLL_MS;
}

void Capture_dialog::tick(uint64_t now_ms) {
    if (result_ != WAITING || now_ms < first_poll_ms_) return;
    if (!polled_) {
        // The first poll sees what is held at that moment: presses let go before it
        // are dropped by one read whose answer is ignored.
        polled_ = true;
        // Esc counts even in the read whose answer is otherwise dropped.
        if (kind_ == Capture_kind::key) {
            const int key = input_.first_pressed_key();
            if (key == KEY_ESCAPE) {
                cancel();
                return;
            }
        }
        if (kind_ != Capture_kind::key) input_.first_pressed_pad_control();
        if (kind_ != Capture_kind::pad) input_.first_pressed_mouse_button();
    }
    poll();
}

void Capture_dialog::poll() {
    code_ = INPUT_NONE;
    if (kind_ == Capture_kind::key) {
        const int key = input_.first_pressed_key();
        // Esc always cancels; it is never taken as the control.
        if (key == KEY_ESCAPE) {
            cancel();
            return;
        }
        if (key >= 0) {
            code_ = static_cast<uint8_t>(key);
        } else {
            // The mouse is asked only when no key is held, so a key wins over a button pressed in
            // the same frame.
            const int button = input_.first_pressed_mouse_button();
            if (button >= 0) code_ = static_cast<uint8_t>(button);
        }
    } else {
        code_ = input_.first_pressed_pad_control();
        if (code_ == INPUT_NONE && kind_ == Capture_kind::pad_mouse) {
            const int button = input_.first_pressed_mouse_button();
            // The value already includes the mouse base: button 2 arrives as 242.
            if (button >= 0) code_ = static_cast<uint8_t>(button);
        }
    }
    if (code_ != INPUT_NONE) end(CAPTURED);
}

void Capture_dialog::cancel() {
    // A capture that has already ended keeps its result, even if the window is closed afterwards.
    if (result_ == WAITING) end(CANCELLED);
}

void Capture_dialog::activate(bool active) {
    // Focus changes can still arrive before opening or after the end, when there are no devices to
    // acquire.
    if (!devices_open_) return;
    if (active)
        input_.acquire();
    else
        input_.unacquire();
}

void Capture_dialog::end(Result r) {
    result_ = r;
    if (devices_open_) input_.release();
    devices_open_ = false;
}
