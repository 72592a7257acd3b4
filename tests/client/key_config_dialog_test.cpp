// The key-configuration dialogs' models: rows, names shown and read back, defaults,
// the threshold clamp, captured codes without a name, and the radio-chat combos.
#include "tests/client/dialog_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// k starts uninitialised, so the tests rely on default_key_config to fill each field they read or
// compare.
_KEYCONFIG defaults() {
    _KEYCONFIG k;
    default_key_config(k);
    return k;
}

// A row's index, its entry and its def are separate numbers. The 14 keyboard rows start at entry
// 23 and end at 31, a span of only nine numbers, so rows do not follow entry order: reach a config
// field through entry and a label through def.
TEST(KeyConfigDialog, EachKindHasItsRowsBoundToItsEntries) {
    const struct {
        Key_dialog_kind kind;
        size_t rows;
        uint8_t first_entry, last_entry;   // of "移動　前進" and of the last row
        const char* first_name;
    } cases[] = {
        {Key_dialog_kind::pad, 20, 3, 20, "STICK_Y-"},
        {Key_dialog_kind::keyboard, 14, 23, 31, "DIK_W"},
        {Key_dialog_kind::pad_mouse, 14, 3, 15, "STICK_Y-"},
    };
    for (const auto& c : cases) {
        Key_config_dialog d(c.kind);
        d.open(defaults());
        ASSERT_EQ(d.rows.size(), c.rows);
        EXPECT_EQ(d.rows.front().entry, c.first_entry);
        EXPECT_EQ(d.rows.back().entry, c.last_entry);
        EXPECT_EQ(d.rows.front().text.text, c.first_name);
        EXPECT_STREQ(KEY_ROWS[d.rows.front().def].label, "移動　前進");
    }
}

TEST(KeyConfigDialog, OkReadsTypedNamesBackWithTheDialogsTable) {
    const struct {
        Key_dialog_kind kind;
        const char* typed;
        uint8_t code;
    } cases[] = {
        {Key_dialog_kind::keyboard, "DIK_SPACE", 57},
        {Key_dialog_kind::keyboard, "DIK_NUMPAD1", 0x4F},
        {Key_dialog_kind::keyboard, "MOUSE_M", 242},
        {Key_dialog_kind::keyboard, "FOO", 0},            // no name: the keyboard table gives 0
        {Key_dialog_kind::pad, "12", 12},
        {Key_dialog_kind::pad, "POV_UP", INPUT_POV_UP},
        {Key_dialog_kind::pad, "FOO", INPUT_NONE},        // the gamepad table gives 255
        {Key_dialog_kind::pad_mouse, "MOUSE_L", 240},
        {Key_dialog_kind::pad_mouse, "STICK_RZ-", 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Key_config_dialog d(c.kind);
        _KEYCONFIG keys = defaults();
        d.open(keys);
        // The result is read back through this row's own entry, so the test does not need to know
        // which field row 5 edits.
        d.rows[5].text.set(c.typed);
        d.ok(keys);
        EXPECT_EQ(key_entry(keys, d.rows[5].entry), c.code);
    }
}

TEST(KeyConfigDialog, CapturedCodesWithoutANameAreKeptUnlessRetyped) {
    Key_config_dialog d(Key_dialog_kind::keyboard);
    _KEYCONFIG keys = defaults();
    d.open(keys);
    // Codes the key names leave out (every key the input layer reports has a name).
    d.store_captured(0, INPUT_WHEEL_UP);
    d.store_captured(1, 0x59);
    EXPECT_EQ(d.rows[0].text.text, "-");
    // Looked up as a name, "-" would get the keyboard table's 0 for unknown text and wipe out
    // 0x59.
    d.rows[1].text.set("-");     // the same text typed again counts as unchanged
    d.rows[2].text.set("DIK_Q");
    d.ok(keys);
    EXPECT_EQ(keys.key_up, INPUT_WHEEL_UP);
    EXPECT_EQ(keys.key_down, 0x59);
    EXPECT_EQ(keys.key_left, 0x10);

    // A row whose unnamed code is typed over takes the typed name.
    d.open(keys);
    // This time the unnamed code came in through open() and not through a capture. The row's text
    // changes, so the name is looked up and 0x1E replaces the wheel code.
    d.rows[0].text.set("DIK_A");
    d.ok(keys);
    EXPECT_EQ(keys.key_up, 0x1E);
}

TEST(KeyConfigDialog, ThresholdIsScannedAndClampedOnOk) {
    const struct {
        const char* typed;
        // 300 is cut to 128 and -5 raised to 0. The scan skips a leading blank and stops at the
        // first non-digit, so " 100abc" gives 100. Text without a number leaves 32, the value the
        // dialog opened with.
        int32_t stored;
    } cases[] = {{"300", 128}, {"-5", 0}, {"64", 64}, {"x", 32}, {"", 32}, {" 100abc", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Key_config_dialog d(Key_dialog_kind::pad);
        _KEYCONFIG keys = defaults();
        d.open(keys);
        EXPECT_EQ(d.threshold.text, "32");
        d.threshold.set(c.typed);
        d.ok(keys);
        EXPECT_EQ(+keys.analog_threshold, c.stored);
    }
}

TEST(KeyConfigDialog, DefaultsTouchOnlyTheDialogsDevice) {
    _KEYCONFIG changed = defaults();
    // The 7s overwrite the bindings ahead of radio_keys, so a default written to the wrong device
    // differs from the expected copy.
    std::memset(&changed, 7, offsetof(_KEYCONFIG, radio_keys));
    // 90 is neither the default 32 nor the fill value, and it lies within 0 to 128, so the clamp
    // in ok() cannot alter it.
    changed.analog_threshold = 90;

    Key_config_dialog pad(Key_dialog_kind::pad);
    _KEYCONFIG keys = changed;
    pad.open(keys);
    pad.defaults();
    EXPECT_EQ(pad.rows[4].text.text, "STICK_RY-");   // view up: the pad defaults reverse the view
    pad.ok(keys);
    _KEYCONFIG expected = changed;
    default_pad_keys(expected);
    // Comparing the whole struct, not just the pad fields, also catches a stray write to the
    // keyboard or radio settings.
    EXPECT_EQ(std::memcmp(&keys, &expected, sizeof keys), 0);

    Key_config_dialog keyboard(Key_dialog_kind::keyboard);
    keys = changed;
    keyboard.open(keys);
    keyboard.defaults();
    keyboard.ok(keys);
    expected = changed;
    default_keyboard_keys(expected);
    EXPECT_EQ(std::memcmp(&keys, &expected, sizeof keys), 0);
}

TEST(KeyConfigDialog, PadAndMouseOkLeavesTheRowsItDoesNotHave) {
    _KEYCONFIG keys = defaults();
    keys.pad_attack1 = 240;   // MOUSE_L on an action row
    keys.pad_view_up = 47;
    keys.pad_tab = 30;
    keys.analog_threshold = 77;
    Key_config_dialog d(Key_dialog_kind::pad_mouse);
    d.open(keys);
    EXPECT_EQ(d.rows[4].text.text, "MOUSE_L");   // "メインショット"
    // "0" is read as the number 0, so each field that has a row is overwritten; a field still
    // holding its old value has no row in this dialog.
    for (auto& r : d.rows) r.text.set("0");
    d.ok(keys);
    EXPECT_EQ(keys.pad_attack1, 0);
    EXPECT_EQ(keys.pad_up, 0);
    EXPECT_EQ(keys.pad_view_up, 47);
    EXPECT_EQ(keys.pad_tab, 30);
    EXPECT_EQ(+keys.analog_threshold, 77);
}

// Message numbers count from 1 and combo indexes from 0, with -1 for no choice: message 13 selects
// index 12, and the default 4 in slot 3 selects index 3. An unknown number such as 14 is not
// preserved, as ok() writes 0 for it.
TEST(RadioChatDialog, CombosFollowTheMessageNumbers) {
    _KEYCONFIG keys = defaults();
    keys.radio_messages[0] = 0;    // none
    keys.radio_messages[1] = 13;
    keys.radio_messages[2] = 14;   // not one of the thirteen: none
    Radio_chat_dialog d;
    d.open(keys);
    EXPECT_EQ(d.selected[0], -1);
    EXPECT_EQ(d.selected[1], 12);
    EXPECT_EQ(d.selected[2], -1);
    EXPECT_EQ(d.selected[3], 3);
    d.ok(keys);
    EXPECT_EQ(keys.radio_messages[0], 0);
    EXPECT_EQ(keys.radio_messages[1], 13);
    EXPECT_EQ(keys.radio_messages[2], 0);
    d.defaults();
    for (int k = 0; k < 10; ++k) EXPECT_EQ(d.selected[k], k);
    d.ok(keys);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(keys.radio_messages[k], k + 1);
}

} // namespace
