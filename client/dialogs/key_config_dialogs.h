#pragma once
// The key-configuration dialogs as models: the gamepad, keyboard and gamepad-with-
// mouse dialogs (one row per control: its name in an edit field, set by typing or by
// a capture) and the radio-chat shortcuts. Each works on a copy of the settings' key
// configuration taken when it opens; OK replaces the settings' whole configuration
// with it, Cancel drops it.
#include "client/config/game_cfg.h"
#include "client/dialogs/dialog_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Key_dialog_kind : uint8_t { pad, keyboard, pad_mouse };
// Which devices a capture reads: the gamepad, the keyboard and mouse, or the gamepad and mouse.
enum class Capture_kind : uint8_t { pad, key, pad_mouse };

// One row of the control dialogs: its label, its gamepad entry and its keyboard
// entry (0 for the rows only the gamepad dialog has), as numbered in _KEYCONFIG.
struct Key_row_def {
    const char* label;
    uint8_t pad_entry;
    uint8_t key_entry;
};
inline constexpr int KEY_ROW_COUNT = 20;
extern const Key_row_def KEY_ROWS[KEY_ROW_COUNT];

// Entry n of a key configuration (0..56, the one-byte entries in record order).
uint8_t& key_entry(_KEYCONFIG& keys, int n);

class Key_config_dialog {
public:
    struct Row {
        int def = 0;              // index into KEY_ROWS
        uint8_t entry = 0;        // the entry of the working copy this row sets
        Edit_text text{15};       // the name in the edit field (CP932 = ASCII)
        std::string shown;        // the name the last refresh put there
    };

    explicit Key_config_dialog(Key_dialog_kind kind);

    // The working copy from the settings' key configuration, then refresh.
    void open(const _KEYCONFIG& keys);
    // Every row's edit shows the name of its entry's code; the threshold its value.
    void refresh();
    // A capture ended with a code: it goes into the row's entry; refresh.
    void store_captured(size_t row, uint8_t code);
    // "デフォルト": the default controls of the dialog's device into the working copy; refresh.
    void defaults();
    // "OK": each row's text back into a code, the threshold scanned and clamped to
    // 0..128; the working copy replaces keys. A row whose text is still the name the
    // last refresh showed keeps its code, so a captured control without a name in the
    // name table is not lost.
    void ok(_KEYCONFIG& keys);

    const char* title() const;
    Capture_kind capture_kind() const;
    bool has_threshold() const { return kind == Key_dialog_kind::pad; }

    Key_dialog_kind kind;
    _KEYCONFIG work{};
    std::vector<Row> rows;
    Edit_text threshold{9};

private:
    std::string name_of(const Row& row, uint8_t code) const;
    uint8_t code_of(const std::string& name) const;
};

class Radio_chat_dialog {
public:
    // The working copy; combo k selects message (entry 45 + k) - 1, none when that is
    // not one of the thirteen.
    void open(const _KEYCONFIG& keys);
    // "デフォルト": messages 1 to 10 on the number keys 1 to 10.
    void defaults();
    // "OK": message number = the selected item + 1, 0 when nothing is selected; the
    // working copy replaces keys.
    void ok(_KEYCONFIG& keys);

    _KEYCONFIG work{};
    int selected[10] = {};   // -1: nothing selected
};
