// The key configuration screen's update: key walk per page, pointer selection,
// value rows, defaults, page switching, capture and closing.
#include "client/config/game_cfg.h"
#include "client/scene/scene.h"
#include "client/screens/key_config_screen.h"
#include "dialog_test_util.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Drives the screen one frame at a time through key_capture_step. The selection (menu_item,
// menu_side) and the capture state (menu_cursor) live in the scene, so a test can set them
// directly, run a frame and read them back.
class Key_config_screen_test : public ::testing::Test {
protected:
    Fake_capture_input devices;
    Ui_scene ui;
    // keys and scene refer into ui, so ui has to be declared before them: members are initialised
    // in declaration order.
    _KEYCONFIG& keys = ui.keys;
    Game_Scene* scene = ui.scene.get();
    // The centre of an 800 x 600 screen; the window's top-left corner is (32, 64).
    static constexpr float CX = 400, CY = 300;
    // The corner lies 368 left of CX and 236 above CY. Expected boxes are built from it, so these
    // constants must change together.
    static constexpr int X0 = 32, Y0 = 64;

    void SetUp() override {
        // Defaults go in before the screen opens, because opening takes the copy that a restore
        // puts back.
        default_key_config(keys);
        devices.pad = false;
        set_key_capture_input(&devices);
        open_key_config_screen(*scene, 1);
        scene->menu_item = 0;
        scene->menu_side = 0;
        // The pointer parked where no box is.
        scene->cursor_x = 2;
        scene->cursor_y = 2;
    }
    void TearDown() override {
        // The registered pointer refers to this fixture's devices member, so it is cleared before
        // the fixture is destroyed. dialog_kind outlives the fixture too, and opening the screen
        // sets it.
        set_key_capture_input(nullptr);
        dialog_kind = 0;
    }

    // One frame with a direction press (the first frame of the press).
    uint8_t press_direction(uint8_t bits) {
        scene->direction_hold = 1;
        _INPUTDATA in = no_input();
        in.direction = bits;
        // Left and right are reported both as direction bits and as buttons, so the two are set to
        // agree; up and down are given as bits only.
        if (bits & INPUT_DIR_LEFT) in.buttons[BUTTON_LEFT].frames_held = 1;
        if (bits & INPUT_DIR_RIGHT) in.buttons[BUTTON_RIGHT].frames_held = 1;
        const uint8_t r = key_capture_step(*scene, in, CX, CY);
        scene->direction_hold = 0;
        return r;
    }
    // One frame with decide held for held frames (1 = just pressed) and no direction.
    uint8_t decide_held(int16_t held) {
        // The repeat depends on the count passed in, so a test can jump from 1 straight to 30
        // without running the frames between.
        _INPUTDATA in = no_input();
        in.buttons[BUTTON_OK].frames_held = held;
        return key_capture_step(*scene, in, CX, CY);
    }
    uint8_t idle() { return key_capture_step(*scene, no_input(), CX, CY); }
};

TEST_F(Key_config_screen_test, KeysWalkTheItemsEachPageShows) {
    struct Case {
        uint8_t layout;
        int8_t from;
        uint8_t direction;
        int8_t to;
        int8_t side;  // the selected button afterwards
    };
    // Pages 0 and 2 go from item 3 to 9 and from 20 to 23, while page 1 also stops at 4 and 21.
    // The walk wraps between 26 and 0, and -1 (nothing selected) goes down to 0. Landing on a
    // value row selects its left button, side 1; other items get side 0.
    const Case cases[] = {
        {0, 3, INPUT_DIR_DOWN, 9, 1},   {0, 9, INPUT_DIR_UP, 3, 0},     {0, 20, INPUT_DIR_DOWN, 23, 0},
        {0, 23, INPUT_DIR_UP, 20, 0},   {0, 26, INPUT_DIR_DOWN, 0, 0},  {0, 0, INPUT_DIR_UP, 26, 0},
        {2, 3, INPUT_DIR_DOWN, 9, 1},   {2, 20, INPUT_DIR_DOWN, 23, 0}, {1, 3, INPUT_DIR_DOWN, 4, 0},
        {1, 7, INPUT_DIR_DOWN, 8, 1},   {1, 20, INPUT_DIR_DOWN, 21, 0}, {1, 23, INPUT_DIR_UP, 22, 0},
        {0, -1, INPUT_DIR_DOWN, 0, 0},  {0, 17, INPUT_DIR_UP, 16, 0},   {0, 10, INPUT_DIR_DOWN, 11, 0},
    };
    for (const Case& c : cases) {
        keys.layout = c.layout;
        // The pointer still sits on the previous case's target, yet the walk has to start from
        // menu_item: on a press frame the keys win over the pointer.
        scene->menu_item = c.from;
        scene->menu_side = 0;
        EXPECT_EQ(press_direction(c.direction), KEY_SCREEN_STAY);
        EXPECT_EQ(scene->menu_item, c.to) << "page " << int(c.layout) << " from " << int(c.from);
        EXPECT_EQ(scene->menu_side, c.side) << "page " << int(c.layout) << " from " << int(c.from);
    }
}

TEST_F(Key_config_screen_test, KeysPutThePointerOnTheSelectedBox) {
    scene->menu_item = 0;
    press_direction(INPUT_DIR_DOWN);  // item 1: (x0+26, y0+104)-(x0+288, y0+120)
    // The pointer goes to the middle of the box: (58 + 320) / 2 = 189 across, and 176 down,
    // halfway between 168 and 184.
    EXPECT_EQ(scene->cursor_x, (X0 + 26 + X0 + 288) / 2);
    EXPECT_EQ(scene->cursor_y, Y0 + 112);
    scene->menu_item = 23;
    press_direction(INPUT_DIR_DOWN);  // item 24: the OK button (320, 524)-(544, 598)
    EXPECT_EQ(scene->cursor_x, 432);
    EXPECT_EQ(scene->cursor_y, 561);
    press_direction(INPUT_DIR_UP);
    press_direction(INPUT_DIR_UP);
    press_direction(INPUT_DIR_UP);
    press_direction(INPUT_DIR_UP);  // from 24: 23, 20, 19, 18
    EXPECT_EQ(scene->menu_item, 18);
}

// Side 1 is the left button and 2 the right. Choosing between them must not move the selection off
// the row.
TEST_F(Key_config_screen_test, LeftAndRightPickTheButtonOfAValueRow) {
    scene->menu_item = 9;
    press_direction(INPUT_DIR_RIGHT);
    EXPECT_EQ(scene->menu_side, 2);
    press_direction(INPUT_DIR_LEFT);
    EXPECT_EQ(scene->menu_side, 1);
    EXPECT_EQ(scene->menu_item, 9);
}

TEST_F(Key_config_screen_test, ThePointerSelectsRowsAndButtonsOnlyStrictlyInside) {
    // One pixel inside both edges: x is 59 against 58, y is 145 against 144.
    scene->cursor_x = X0 + 27;
    scene->cursor_y = Y0 + 81;  // row 0's box starts at (x0+26, y0+80)
    scene->menu_item = 5;
    idle();
    EXPECT_EQ(scene->menu_item, 0);
    scene->cursor_x = X0 + 26;  // on the edge: nothing changes
    scene->menu_item = 5;
    idle();
    EXPECT_EQ(scene->menu_item, 5);
    // The right button of the sensitivity row: x in (x0+260, x0+284), y in (y0+344, y0+368).
    scene->cursor_x = X0 + 270;
    scene->cursor_y = Y0 + 350;
    idle();
    EXPECT_EQ(scene->menu_item, 9);
    EXPECT_EQ(scene->menu_side, 2);
    // The page title.
    scene->cursor_x = X0 + 100;
    scene->cursor_y = Y0 + 40;
    idle();
    EXPECT_EQ(scene->menu_item, KEY_ITEM_PAGE);
    // The step before left menu_side at 2, so 0 here shows that selecting the title clears it.
    EXPECT_EQ(scene->menu_side, 0);
}

TEST_F(Key_config_screen_test, SensitivityStepsOnThePressThenEveryFrameFromThe30th) {
    scene->menu_item = KEY_ITEM_SENSITIVITY;
    scene->menu_side = 1;
    keys.mouse_sensitivity = 15;
    decide_held(1);
    EXPECT_EQ(keys.mouse_sensitivity, 14);
    // Held counts 2 to 29 must not step, so one click changes the value by exactly one.
    for (int16_t h = 2; h < 30; ++h) decide_held(h);
    EXPECT_EQ(keys.mouse_sensitivity, 14);
    // Counts 30 to 39 attempt ten steps, but only four fit between 14 and the lower limit of 10.
    for (int16_t h = 30; h < 40; ++h) decide_held(h);
    EXPECT_EQ(keys.mouse_sensitivity, 10);  // stops at 10
    scene->menu_side = 2;
    keys.mouse_sensitivity = 199;
    decide_held(1);
    decide_held(30);
    EXPECT_EQ(keys.mouse_sensitivity, 200);
}

TEST_F(Key_config_screen_test, ThresholdStaysWithin0And128) {
    keys.layout = 1;
    scene->menu_item = KEY_ITEM_THRESHOLD;
    scene->menu_side = 1;
    keys.analog_threshold = 1;
    decide_held(1);
    // The press already took 1 down to 0. A count of 31 is past the repeat start, so this frame
    // attempts a step below the limit.
    decide_held(31);
    EXPECT_EQ(int32_t{keys.analog_threshold}, 0);
    scene->menu_side = 2;
    keys.analog_threshold = 127;
    decide_held(1);
    decide_held(31);
    EXPECT_EQ(int32_t{keys.analog_threshold}, 128);
}

TEST_F(Key_config_screen_test, DecideTogglesInversionAnyNonOneValueBecomesOne) {
    scene->menu_item = KEY_ITEM_INVERT;
    // The toggle tests for exactly 1: 1 becomes 0 and other values become 1. A plain logical not
    // would turn 7 into 0.
    keys.invert_y = 7;
    decide_held(1);
    EXPECT_EQ(keys.invert_y, 1);
    decide_held(1);
    EXPECT_EQ(keys.invert_y, 0);
}

TEST_F(Key_config_screen_test, DefaultsResetOnlyThePagesDevice) {
    // 99 differs from both defaults (30 for the key, 48 for the pad), so each check shows whether
    // that device was reset.
    keys.key_left = 99;
    keys.pad_left = 99;
    keys.mouse_sensitivity = 50;
    keys.invert_y = 1;
    keys.analog_threshold = 100;
    keys.layout = 1;
    scene->menu_item = KEY_ITEM_DEFAULTS;
    decide_held(1);
    EXPECT_EQ(keys.key_left, 99);
    EXPECT_EQ(keys.pad_left, 48);
    EXPECT_EQ(keys.pad_view_left, 51);  // the screen's view pairs: STICK_RX- for view left
    EXPECT_EQ(keys.pad_view_up, 52);
    EXPECT_EQ(keys.mouse_sensitivity, 100);
    EXPECT_EQ(keys.invert_y, 0);
    EXPECT_EQ(int32_t{keys.analog_threshold}, 32);
    // Sensitivity, inversion and threshold are already back at their defaults, so this half only
    // checks the bindings: the key is reset and the pad's 99 stays.
    keys.layout = 0;
    keys.pad_left = 99;
    decide_held(1);
    EXPECT_EQ(keys.key_left, 30);
    EXPECT_EQ(keys.pad_left, 99);
}

TEST_F(Key_config_screen_test, ThePageCannotLeaveZeroWithoutAGamepad) {
    scene->menu_item = KEY_ITEM_PAGE;
    EXPECT_EQ(decide_held(1), KEY_SCREEN_STAY);
    EXPECT_EQ(keys.layout, 0);
    devices.pad = true;
    EXPECT_EQ(decide_held(1), KEY_SCREEN_PAGE_PAD);
    EXPECT_EQ(keys.layout, 1);
    // Each call with a count of 1 is a new press, so these two go from page 1 to 2 and from 2 back
    // to 0.
    decide_held(1);
    decide_held(1);
    EXPECT_EQ(keys.layout, 0);
}

// The capture goes from browse to waiting for release, then waiting for a press, and back to
// browse. Without the release step, the click that started it would be stored as the new binding.
TEST_F(Key_config_screen_test, CaptureWaitsForEverythingToBeReleasedThenStoresTheNextPress) {
    scene->menu_item = 14;  // jump
    decide_held(1);
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_WAIT_RELEASE);
    devices.held_mouse = 240;  // the decide click is still down
    // Two controls are held so that letting go of just one can be shown not to end the wait.
    devices.held_key = 0x1C;
    idle();
    idle();
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_WAIT_RELEASE);
    devices.held_key = -1;
    idle();
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_WAIT_RELEASE);
    devices.held_mouse = -1;
    idle();
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_WAIT_PRESS);
    // A frame with nothing held neither ends the wait nor touches the old binding, 57.
    idle();
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_WAIT_PRESS);
    EXPECT_EQ(keys.key_jump, 57);
    devices.held_mouse = 243;
    idle();
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_BROWSE);
    EXPECT_EQ(keys.key_jump, 243);
}

TEST_F(Key_config_screen_test, GamepadPagesTakePadCodesAndMouseOnlyOnPage2) {
    devices.pad = true;
    keys.layout = 1;
    scene->menu_item = 4;  // view up, page 1 only
    decide_held(1);
    idle();  // nothing held: wait for a press
    devices.held_mouse = 241;
    idle();
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_WAIT_PRESS) << "a mouse button is no gamepad control";
    // The mouse button is still down here; on page 1 it neither blocks nor replaces the pad code.
    devices.held_pad = 7;
    idle();
    EXPECT_EQ(keys.pad_view_up, 7);
    // A pad at rest reads INPUT_NONE, while keys and mouse use -1. Both are released here, or the
    // next capture would stay in its release wait.
    devices.held_pad = INPUT_NONE;
    devices.held_mouse = -1;

    keys.layout = 2;
    scene->menu_item = 11;
    decide_held(1);
    idle();
    devices.held_mouse = 241;
    idle();
    EXPECT_EQ(keys.pad_attack1, 241);
}

TEST_F(Key_config_screen_test, OkKeepsCancelAndBackAskForTheBackup) {
    // OK: box (320, 524)-(544, 598).
    scene->cursor_x = 400;
    scene->cursor_y = 550;
    EXPECT_EQ(idle(), KEY_SCREEN_STAY);
    EXPECT_EQ(scene->menu_item, KEY_ITEM_OK);
    EXPECT_EQ(decide_held(1), KEY_SCREEN_KEEP);
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_CLOSED);
    EXPECT_EQ(ui.sounds.ui.back(), 1);
    // Cancel: box (544, 524)-(768, 598).
    scene->menu_cursor = KEY_SCREEN_BROWSE;
    scene->cursor_x = 600;
    // No idle frame follows the pointer's move, so the step has to select the box under the
    // pointer before it acts on decide; otherwise OK would still be selected and this would return
    // keep.
    EXPECT_EQ(decide_held(1), KEY_SCREEN_RESTORE);
    EXPECT_EQ(ui.sounds.ui.back(), 2);
    // The back action: cancel pressed with the pointer anywhere outside the back box.
    scene->menu_cursor = KEY_SCREEN_BROWSE;
    scene->cursor_x = 2;
    scene->cursor_y = 2;
    _INPUTDATA in = no_input();
    in.buttons[BUTTON_CANCEL].frames_held = 1;
    EXPECT_EQ(key_capture_step(*scene, in, CX, CY), KEY_SCREEN_RESTORE);
}

TEST_F(Key_config_screen_test, ClosingWithRestorePutsBackAllBytesOfTheOpeningCopy) {
    // Nothing has changed since SetUp opened the screen, so this equals the backup taken then.
    _KEYCONFIG before = keys;
    keys.key_left = 1;
    keys.mouse_sensitivity = 11;
    keys.analog_threshold = 5;
    close_key_config_screen(*scene, KEY_SCREEN_RESTORE);
    EXPECT_EQ(std::memcmp(&keys, &before, sizeof keys), 0);
    EXPECT_FALSE(scene->key_config_backup);
    EXPECT_EQ(scene->key_capture_mode, 0);

    open_key_config_screen(*scene, 3);
    EXPECT_EQ(dialog_kind, 3);
    keys.key_left = 1;
    close_key_config_screen(*scene, KEY_SCREEN_KEEP);
    EXPECT_EQ(keys.key_left, 1);
    EXPECT_FALSE(scene->key_config_backup);
}

// The page picks the device and the item picks the field. Null marks an item with no binding
// there: a row the page lacks, a value row such as 9, or an index outside the list such as -1 or
// 26.
TEST_F(Key_config_screen_test, ItemsBindTheFieldsOfTheirPage) {
    EXPECT_EQ(key_item_field(keys, 0, 0), &keys.key_up);
    EXPECT_EQ(key_item_field(keys, 1, 0), &keys.pad_up);
    EXPECT_EQ(key_item_field(keys, 2, 13), &keys.pad_attack3);
    EXPECT_EQ(key_item_field(keys, 0, 17), &keys.key_radiochat);
    EXPECT_EQ(key_item_field(keys, 1, 22), &keys.pad_esc);
    EXPECT_EQ(key_item_field(keys, 0, 4), nullptr);
    EXPECT_EQ(key_item_field(keys, 2, 6), nullptr);
    EXPECT_EQ(key_item_field(keys, 0, 21), nullptr);
    EXPECT_EQ(key_item_field(keys, 1, 9), nullptr);
    EXPECT_EQ(key_item_field(keys, 1, -1), nullptr);
    EXPECT_EQ(key_item_field(keys, 1, 26), nullptr);
}

TEST_F(Key_config_screen_test, DecideOnAnItemThePageDoesNotBindStartsNoCapture) {
    // Item 5 has no binding on page 0, so a capture started here would have no field in which to
    // store the next press.
    scene->menu_item = 5;  // a gamepad view row, left over on the keyboard page
    decide_held(1);
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_BROWSE);
}

} // namespace
