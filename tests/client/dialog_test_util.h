#pragma once
// The settings dialogs' model over records of its own, with input devices that the
// test sets: what is held, and what was pressed and let go since the last read.
#include "client/config/game_cfg.h"
#include "client/config/key_codes.h"
#include "client/dialogs/startup_dialog.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

struct Fake_capture_input final : Capture_input {
    bool can_create = true;
    bool pad = true;
    int held_key = -1;           // lowest held key code
    int tapped_key = -1;         // pressed and let go since the last read
    int held_mouse = -1;         // 240 + button
    uint8_t held_pad = INPUT_NONE;
    uint8_t tapped_pad = INPUT_NONE;
    std::vector<std::string> calls;   // what the dialog did with the devices, in order

    bool create() override {
        calls.push_back("create");
        return can_create;
    }
    void open_keyboard() override { calls.push_back("open_keyboard"); }
    void open_mouse() override { calls.push_back("open_mouse"); }
    void open_gamepad() override { calls.push_back("open_gamepad"); }
    bool pad_present() override { return pad; }
    int first_pressed_key() override {
        calls.push_back("poll_key");
        const int tapped = tapped_key;
        tapped_key = -1;
        if (tapped >= 0 && (held_key < 0 || tapped < held_key)) return tapped;
        return held_key;
    }
    int first_pressed_mouse_button() override {
        calls.push_back("poll_mouse");
        return held_mouse;
    }
    uint8_t first_pressed_pad_control() override {
        calls.push_back("poll_pad");
        const uint8_t tapped = tapped_pad;
        tapped_pad = INPUT_NONE;
        return held_pad != INPUT_NONE ? held_pad : tapped;
    }
    void acquire() override { calls.push_back("acquire"); }
    void unacquire() override { calls.push_back("unacquire"); }
    void release() override { calls.push_back("release"); }
};

struct Dialog_fixture {
    _GAMECONFIG settings{};
    _NETCONFIG connection{};
    std::vector<std::pair<int, int>> modes{{800, 600}, {1024, 768}, {1280, 720}};
    alignas(4) std::array<uint8_t, SAVE_BLOCK3_SIZE> record{};   // read as int32 counters
    Fake_capture_input input;
    Startup_dialog dialog{Settings_targets{settings, connection, modes, record}, input};

    Dialog_fixture() {
        Game_cfg_item::set_defaults(settings);
        connection.set_defaults();
        dialog.open();
    }
    // One counter of the battle record: entry e (0..39), counter c (0..4).
    int32_t& counter(int e, int c) { return reinterpret_cast<int32_t*>(record.data())[e * 5 + c]; }
};
