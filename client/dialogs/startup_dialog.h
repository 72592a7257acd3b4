#pragma once
// The start-up settings dialog as a model: its four tab pages, the dialogs opened
// from them (key configuration, radio chat, capture, battle record) and the message
// boxes they raise, with the moment each value reaches the records:
//
//   page            written at once                        written on commit
//   display                                                every field of the page
//   sound           the three volumes, on a trackbar move  bgm, se, cv
//   input           the sensitivity, on a trackbar move;   invert Y, layout
//                   the key configuration on a dialog's OK
//   network         a preset, on "設定保存"                 the current connection entry
//   battle record   the reset
//
// A page is committed when another tab is chosen, on "スタート", and (the network
// page) before the battle record opens. "終了" ends without committing the page
// shown; what was written before stays in the records.
//
// The view draws this model and calls its operations; it holds no state of its own.
#include "client/dialogs/battle_record_dialog.h"
#include "client/dialogs/capture_dialog.h"
#include "client/dialogs/key_config_dialogs.h"
#include "client/dialogs/settings_pages.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class Startup_dialog {
public:
    enum Result : int { OPEN = 0, START = 1, QUIT = 2 };

    Startup_dialog(Settings_targets targets, Capture_input& input);

    // Opening: the version label, the current tab's page filled from the records.
    void open();
    Result result() const { return result_; }
    int current_tab() const { return tab_; }

    // A tab chosen: the page shown is committed, then the chosen one is filled.
    void select_tab(int index);
    // "スタート": the page shown is committed and the dialog ends with START, unless
    // the commit refused a typed value (its message is shown and the dialog stays).
    void start();
    // "終了": the dialog ends with QUIT, the page shown not committed.
    void quit();

    // Input page buttons: the gamepad dialog (the pad-and-mouse one while its box is
    // ticked, committed or not), the keyboard dialog, the radio-chat dialog.
    void open_pad_keys();
    void open_keyboard_keys();
    void open_radio_chat();
    void close_key_dialog(bool ok);
    void close_radio_chat(bool ok);
    // A row's "設定": the capture dialog for that row of the open key dialog.
    void begin_capture(size_t row);

    // Network page buttons.
    void load_preset();
    void save_preset();
    // "詳細": the network page committed, the battle record shown.
    void show_battle_record();
    // "リセット": asks first; OK on the question resets the record.
    void ask_battle_record_reset();
    // "OK" of the battle record: the network page is filled again.
    void close_battle_record();

    // The message box in front, if any, and its answer (OK true, Cancel false).
    const Message_box* message() const { return messages_.empty() ? nullptr : &messages_.front(); }
    void answer_message(bool ok);

    // Window events: Esc goes to the dialog in front (a question is cancelled, a
    // capture or key dialog cancelled, the start-up dialog quit); Enter answers a
    // message with OK or, with no other dialog open and no text being typed, starts;
    // closing the window or a quit signal ends everything as "終了".
    void escape();
    void enter(bool typing);
    void close();
    // The passing time (capture polls) and the window's focus.
    void tick(uint64_t now_ms);
    void activate(bool active);

    Display_page display;
    Sound_page sound;
    Input_page input;
    Network_page network;
    std::optional<Key_config_dialog> keys;
    std::optional<Radio_chat_dialog> radio;
    std::unique_ptr<Capture_dialog> capture;
    size_t capture_row = 0;
    std::optional<Battle_record_dialog> record;
    std::string version_label;

    Settings_targets targets;

private:
    // Commit the page shown; false when it refused a typed value.
    bool commit_page();
    void open_page();
    void raise(std::vector<Message_box>& raised);

    Capture_input& capture_input_;
    Result result_ = OPEN;
    int tab_ = TAB_DISPLAY;
    uint64_t now_ms_ = 0;
    std::deque<Message_box> messages_;
};
