#pragma once
// The capture dialog as a model: it opens its own input devices, waits 100 ms, then
// polls every frame for the first control pressed and ends with its code; Esc or
// closing it cancels. The devices are released whenever it ends.
#include "client/dialogs/key_config_dialogs.h"
#include "client/dialogs/settings_pages.h"

#include <cstdint>
#include <vector>

// The input layer as the capture dialogs use it (tests put in their own).
class Capture_input {
public:
    virtual ~Capture_input() = default;
    virtual bool create() = 0;                 // the input system; false when it cannot start
    virtual void open_keyboard() = 0;          // the keyboard and the mouse
    virtual void open_mouse() = 0;
    virtual void open_gamepad() = 0;
    virtual bool pad_present() = 0;
    // The polls: the lowest held key code (negative: none or a failed read); 240 + the
    // lowest held mouse button, else negative; the gamepad control pressed, 255 when none.
    virtual int first_pressed_key() = 0;
    virtual int first_pressed_mouse_button() = 0;
    virtual uint8_t first_pressed_pad_control() = 0;
    virtual void acquire() = 0;
    virtual void unacquire() = 0;
    virtual void release() = 0;                // every device and the input system
};

// The real input layer (the same devices the game reads, made for the dialog).
class Input_layer_capture final : public Capture_input {
public:
    bool create() override;
    void open_keyboard() override;
    void open_mouse() override;
    void open_gamepad() override;
    bool pad_present() override;
    int first_pressed_key() override;
    int first_pressed_mouse_button() override;
    uint8_t first_pressed_pad_control() override;
    void acquire() override;
    void unacquire() override;
    void release() override;
};

class Capture_dialog {
public:
    static constexpr uint64_t FIRST_POLL_MS = 100;
    static constexpr uint8_t KEY_ESCAPE = 0x01;   // Esc's key code: it cancels, it is never captured

    enum Result : int { WAITING = 0, CAPTURED = 1, CANCELLED = 2 };

    Capture_dialog(Capture_kind kind, Capture_input& input);
    ~Capture_dialog();
    Capture_dialog(const Capture_dialog&) = delete;
    Capture_dialog& operator=(const Capture_dialog&) = delete;

    // Opens the devices. Failures raise their message boxes and cancel the dialog at
    // once: the input system cannot start ("エラー"), or no gamepad for the gamepad
    // captures ("Error").
    void open(uint64_t now_ms, std::vector<Message_box>& messages);
    // Polls once the first poll is due (100 ms after opening), then on every call.
    void tick(uint64_t now_ms);
    // Esc or closing the dialog.
    void cancel();
    // The dialog window gained (true) or lost the focus.
    void activate(bool active);

    Result result() const { return result_; }
    uint8_t captured_code() const { return code_; }
    Capture_kind kind() const { return kind_; }

private:
    void poll();
    void end(Result r);

    Capture_kind kind_;
    Capture_input& input_;
    Result result_ = WAITING;
    uint8_t code_ = 255;          // 255 while nothing is found
    uint64_t first_poll_ms_ = 0;
    bool polled_ = false;
    bool devices_open_ = false;
};
