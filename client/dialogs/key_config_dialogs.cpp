/*
 * Translates between the one-byte codes of a key configuration and the names or list items its
 * dialogs show. open copies the settings into work, edits and captures change the fields or that
 * copy, and ok writes the whole copy back, so dropping the dialog without ok leaves the settings
 * untouched. For control rows, refresh remembers the name it displayed, and ok compares against it
 * to find the rows the user really edited.
 */
#include "client/dialogs/key_config_dialogs.h"

#include "client/config/key_codes.h"
#include "client/dialogs/dialog_texts.h"

#include <algorithm>
#include <cstddef>

// The four movement rows must stay first, because name_of recognises them by their index. Six rows
// have keyboard entry 0, which leaves 14 rows in the keyboard and pad-and-mouse dialogs.
const Key_row_def KEY_ROWS[KEY_ROW_COUNT] = {
    {"移動　前進", 3, 23},     {"移動　後退", 4, 24},      {"移動　左", 1, 21},          {"移動　右", 2, 22},
    {"視点移動　上", 7, 0},    {"視点移動　下", 8, 0},     {"視点移動　左", 5, 0},       {"視点移動　右", 6, 0},
    {"メインショット", 9, 25}, {"近距離攻撃", 10, 26},     {"サブウェポン", 16, 32},     {"ジャンプ", 11, 27},
    {"ダッシュ", 12, 28},      {"オートエイム", 13, 29},   {"挑発", 17, 33},             {"援護要請", 18, 34},
    {"決定", 14, 30},          {"キャンセル", 15, 31},     {"ステータス表示(Tab)", 19, 0}, {"一時中断(Esc)", 20, 0},
};

namespace {
// The movement rows: the pad-and-mouse dialog names them as gamepad controls only.
constexpr int MOVEMENT_ROWS = 4;
constexpr int THRESHOLD_MAX = 128;
} // namespace

// The reference points into keys and lives as long as it does. Numbers outside the range are
// clamped, so 60 reaches entry 56; the assertion ties that bound to the record's layout.
uint8_t& key_entry(_KEYCONFIG& keys, int n) {
    static_assert(offsetof(_KEYCONFIG, analog_threshold) == 57);
    return reinterpret_cast<uint8_t*>(&keys)[std::clamp(n, 0, 56)];
}

Key_config_dialog::Key_config_dialog(Key_dialog_kind k) : kind(k) {
    for (int i = 0; i < KEY_ROW_COUNT; ++i) {
        const Key_row_def& d = KEY_ROWS[i];
        // The keyboard and pad-and-mouse dialogs have the rows with a keyboard entry;
        // the pad-and-mouse dialog binds them to the gamepad entries.
        if (kind != Key_dialog_kind::pad && d.key_entry == 0) continue;
        Row r;
        // Skipped rows make list position and table index differ: the fifth keyboard row, at
        // position 4, is table row 8.
        r.def = i;
        r.entry = kind == Key_dialog_kind::keyboard ? d.key_entry : d.pad_entry;
        rows.push_back(r);
    }
}

const char* Key_config_dialog::title() const {
    switch (kind) {
    case Key_dialog_kind::pad: return PAD_KEYS_TITLE;
    case Key_dialog_kind::keyboard: return KEYBOARD_KEYS_TITLE;
    case Key_dialog_kind::pad_mouse: return PAD_MOUSE_KEYS_TITLE;
    }
    return PAD_KEYS_TITLE;
}

Capture_kind Key_config_dialog::capture_kind() const {
    switch (kind) {
    case Key_dialog_kind::pad: return Capture_kind::pad;
    case Key_dialog_kind::keyboard: return Capture_kind::key;
    case Key_dialog_kind::pad_mouse: return Capture_kind::pad_mouse;
    }
    return Capture_kind::pad;
}

std::string Key_config_dialog::name_of(const Row& row, uint8_t code) const {
    char name[32];
    const bool keyboard_name = kind == Key_dialog_kind::keyboard ||
                               (kind == Key_dialog_kind::pad_mouse && row.def >= MOVEMENT_ROWS && code >= 240);
    if (keyboard_name)
        key_code_to_name(name, code);
    else
        pad_code_to_name(name, code);
    return name;
}

uint8_t Key_config_dialog::code_of(const std::string& name) const {
    // Typed names in the pad-and-mouse dialog are looked up as gamepad or mouse names, on every
    // row.
    return kind == Key_dialog_kind::keyboard ? key_name_to_code(name.c_str()) : pad_name_to_code(name.c_str());
}

void Key_config_dialog::open(const _KEYCONFIG& keys) {
    work = keys;
    refresh();
}

void Key_config_dialog::refresh() {
    for (Row& r : rows) {
        r.text.set(name_of(r, key_entry(work, r.entry)));
        // Taken after the field has cut the name to its limit, so a shortened name does not look
        // like an edit.
        r.shown = r.text.text;
    }
    threshold.set(format_text("%d", work.analog_threshold));
}

void Key_config_dialog::store_captured(size_t row, uint8_t code) {
    if (row >= rows.size()) return;
    key_entry(work, rows[row].entry) = code;
    refresh();
}

void Key_config_dialog::defaults() {
    if (kind == Key_dialog_kind::keyboard)
        default_keyboard_keys(work);
    else
        default_pad_keys(work);
    refresh();
}

void Key_config_dialog::ok(_KEYCONFIG& keys) {
    // A changed text that matches no name becomes 0 in the keyboard dialog and INPUT_NONE in the
    // other two.
    for (const Row& r : rows)
        if (r.text.text != r.shown) key_entry(work, r.entry) = code_of(r.text.text);
    if (has_threshold()) {
        int32_t value = 0;
        // Text without a readable number keeps the previous threshold; "-5" becomes 0.
        if (scan_decimal(threshold.text, value)) work.analog_threshold = std::clamp(value, 0, THRESHOLD_MAX);
    }
    keys = work;
}

void Radio_chat_dialog::open(const _KEYCONFIG& keys) {
    work = keys;
    for (int k = 0; k < 10; ++k) {
        // Message 4 selects item 3, while a stored 0 gives -1 and so selects nothing.
        const int item = work.radio_messages[k] - 1;
        selected[k] = item >= 0 && item < RADIO_DIALOG_PHRASES ? item : -1;
    }
}

void Radio_chat_dialog::defaults() {
    for (int k = 0; k < 10; ++k) {
        work.radio_messages[k] = static_cast<uint8_t>(k + 1);
        selected[k] = k;
    }
}

void Radio_chat_dialog::ok(_KEYCONFIG& keys) {
    // An empty selection of -1 becomes 0, the same value open reads as no message.
    for (int k = 0; k < 10; ++k) work.radio_messages[k] = static_cast<uint8_t>(selected[k] + 1);
    keys = work;
}
