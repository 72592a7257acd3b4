/*
 * Lets the player change key bindings and input settings, writing straight into the live
 * configuration. Opening the screen saves a backup, and closing it with the restore result copies
 * that backup over the live keys. Between the two, key_capture_step is called per update and
 * menu_cursor holds its state: browsing, waiting for all controls to be released, waiting for a
 * new press, then browsing again. Items are plain numbers shared by the field table, the labels,
 * the hit boxes and the drawing, so a change in one of these has to be matched in the others.
 */
#include "client/screens/key_config_screen.h"

#include "client/config/key_codes.h"
#include "client/dialogs/capture_dialog.h"
#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_window_frame.h"

#include <cstdio>
#include <cstring>

namespace {

Input_layer_capture real_capture_input;
// Borrowed, not owned: an object set here must outlive its use. Null selects the real devices.
Capture_input* capture_input = nullptr;

Capture_input& polls() { return capture_input ? *capture_input : real_capture_input; }

// The screen's window: its top-left corner relative to the screen centre.
constexpr int WINDOW_LEFT = -368;
// Used for the hit boxes in browse_step and for the drawing, so both move together. With the
// centre at 400, 300 the window's corner is at 32, 64.
constexpr int WINDOW_TOP = -236;

// Items 0..22 and the fields they bind: the keyboard field (page 0) and the gamepad
// field (pages 1 and 2); items 4..7 exist on page 1 only, items 21 and 22 are shown
// on page 2 but bound on page 1 only.
struct Key_item {
    // Pointers to members, so one table serves whatever configuration object is passed in. Null
    // means the item has no field on that kind of page.
    uint8_t _KEYCONFIG::*keyboard;
    uint8_t _KEYCONFIG::*pad;
};
// The index is the item number. Items 8 to 10 have no field at all because they are values to
// adjust, not controls to bind.
constexpr Key_item KEY_ITEMS[23] = {
    {&_KEYCONFIG::key_up, &_KEYCONFIG::pad_up},
    {&_KEYCONFIG::key_down, &_KEYCONFIG::pad_down},
    {&_KEYCONFIG::key_left, &_KEYCONFIG::pad_left},
    {&_KEYCONFIG::key_right, &_KEYCONFIG::pad_right},
    {nullptr, &_KEYCONFIG::pad_view_up},
    {nullptr, &_KEYCONFIG::pad_view_down},
    {nullptr, &_KEYCONFIG::pad_view_left},
    {nullptr, &_KEYCONFIG::pad_view_right},
    {nullptr, nullptr},  // threshold
    {nullptr, nullptr},  // sensitivity
    {nullptr, nullptr},  // inversion
    {&_KEYCONFIG::key_attack1, &_KEYCONFIG::pad_attack1},
    {&_KEYCONFIG::key_attack2, &_KEYCONFIG::pad_attack2},
    {&_KEYCONFIG::key_attack3, &_KEYCONFIG::pad_attack3},
    {&_KEYCONFIG::key_jump, &_KEYCONFIG::pad_jump},
    {&_KEYCONFIG::key_dash, &_KEYCONFIG::pad_dash},
    {&_KEYCONFIG::key_autoaim, &_KEYCONFIG::pad_autoaim},
    {&_KEYCONFIG::key_radiochat, &_KEYCONFIG::pad_radiochat},
    {&_KEYCONFIG::key_help, &_KEYCONFIG::pad_help},
    {&_KEYCONFIG::key_ok, &_KEYCONFIG::pad_ok},
    {&_KEYCONFIG::key_cancel, &_KEYCONFIG::pad_cancel},
    {nullptr, &_KEYCONFIG::pad_tab},
    {nullptr, &_KEYCONFIG::pad_esc},
};

// The labels, CP932.
constexpr const char* ITEM_LABELS[24] = {
    "\x88\xDA\x93\xAE \x91O\x90i",                 // 移動 前進
    "\x88\xDA\x93\xAE \x8C\xE3\x91\xDE",           // 移動 後退
    "\x88\xDA\x93\xAE \x8D\xB6",                   // 移動 左
    "\x88\xDA\x93\xAE \x89""E",                   // 移動 右
    "\x8E\x8B\x93_\x88\xDA\x93\xAE \x8F\xE3",       // 視点移動 上
    "\x8E\x8B\x93_\x88\xDA\x93\xAE \x89\xBA",       // 視点移動 下
    "\x8E\x8B\x93_\x88\xDA\x93\xAE \x8D\xB6",       // 視点移動 左
    "\x8E\x8B\x93_\x88\xDA\x93\xAE \x89""E",       // 視点移動 右
    "\x83""A\x83i\x83\x8D\x83O\x83X\x83""e\x83""B\x83""b\x83N\x82\xCC\x93\xFC\x97\xCD\xE8\x87\x92l",  // アナログスティックの入力閾値
    "\x83}\x83""E\x83X\x8A\xB4\x93x",            // マウス感度
    "\x8E\x8B\x93_\x82x\x8E\xB2\x94\xBD\x93]",       // 視点Ｙ軸反転
    "\x83\x81\x83""C\x83\x93\x83V\x83\x87\x83""b\x83g",  // メインショット
    "\x8B\xDF\x8B\x97\x97\xA3\x8DU\x8C\x82",        // 近距離攻撃
    "\x83T\x83u\x83V\x83\x87\x83""b\x83g",        // サブショット
    "\x83W\x83\x83\x83\x93\x83v",                  // ジャンプ
    "\x83_\x83""b\x83V\x83\x85",                  // ダッシュ
    "\x83I\x81[\x83g\x83G\x83""C\x83\x80",        // オートエイム
    "\x92\xA7\x94\xAD",                          // 挑発
    "\x89\x87\x8C\xEC\x97v\x90\xBF",                // 援護要請
    "\x8C\x88\x92\xE8",                          // 決定
    "\x83L\x83\x83\x83\x93\x83Z\x83\x8B",          // キャンセル
    "\x83X\x83""e\x81[\x83^\x83X\x95\x5C\x8E\xA6(Tab)",  // ステータス表示(Tab)
    "\x88\xEA\x8E\x9E\x92\x86\x92""f(Esc)",         // 一時中断(Esc)
    "\x83""f\x83t\x83H\x83\x8B\x83g\x82\xC9\x96\xDF\x82\xB7",  // デフォルトに戻す
};
// Indexed by page. Some literals are cut in two, as in "\x83""B", because a letter from A to F
// right after a hex escape would be read as part of the escape.
constexpr const char* PAGE_TITLES[3] = {
    // キーコンフィグ　キーボード＋マウス
    "\x83L\x81[\x83R\x83\x93\x83t\x83""B\x83O\x81@\x83L\x81[\x83{\x81[\x83h\x81{\x83}\x83""E\x83X",
    // キーコンフィグ　ゲームパッド
    "\x83L\x81[\x83R\x83\x93\x83t\x83""B\x83O\x81@\x83Q\x81[\x83\x80\x83p\x83""b\x83h",
    // キーコンフィグ　ゲームパッド+マウス
    "\x83L\x81[\x83R\x83\x93\x83t\x83""B\x83O\x81@\x83Q\x81[\x83\x80\x83p\x83""b\x83h+\x83}\x83""E\x83X",
};
// 設定するボタンを入力してください
constexpr char CAPTURE_PROMPT[] =
    "\x90\xDD\x92\xE8\x82\xB7\x82\xE9\x83{\x83^\x83\x93\x82\xF0\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";

// Text colours: the labels' shadow and the values' shadow (white text on both).
constexpr Ui_rgba LABEL_SHADOW{0.6627451f, 0.5647059f, 0.24705882f, 0.7529412f};
constexpr Ui_rgba VALUE_SHADOW{0.5647059f, 0.7529412f, 0.24705882f, 0.6627451f};

// The page shown: the layout byte, read as page 0 when it holds no known layout.
int page_of(const _KEYCONFIG& keys) { return keys.layout <= 2 ? keys.layout : 0; }

struct Box {
    int left, top, right, bottom;
};

bool cursor_in(const Game_Scene& s, const Box& b) {
    return ui_pointer_in(s, static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right),
                         static_cast<float>(b.bottom));
}

// The first control held on the page's devices, or -1 when none (a failed read
// counts as nothing held).
int first_held_control(int page) {
    // Returns a code ready to be stored. Devices are asked in a fixed order, so with a key and a
    // mouse button held together on page 0 the key is taken.
    Capture_input& in = polls();
    if (page == 0) {
        const int key = in.first_pressed_key();
        if (key >= 0) return key;
        const int mouse = in.first_pressed_mouse_button();
        // A result below INPUT_MOUSE_BUTTON is no button and becomes -1, the one value the callers
        // test for.
        return mouse >= INPUT_MOUSE_BUTTON ? mouse : -1;
    }
    // Pages 1 and 2 both ask the pad first; the mouse is a second choice on page 2 and is ignored
    // on page 1.
    const uint8_t pad = in.first_pressed_pad_control();
    if (pad != INPUT_NONE) return pad;
    if (page == 2) {
        const int mouse = in.first_pressed_mouse_button();
        return mouse >= INPUT_MOUSE_BUTTON ? mouse : -1;
    }
    return -1;
}

// True on the first frame of a press only, so a button kept down does not act again.
bool pressed(const _BUTTONSTATE& b) { return b.frames_held == 1; }

// One browsing update. The selection is worked out in the locals item and side, first from keys,
// then from the pointer, and stored in the scene before anything acts on it. The result tells the
// caller whether to stay, close or react to a page change.
uint8_t browse_step(Game_Scene& s, _KEYCONFIG& keys, const _INPUTDATA& in, float cx, float cy) {
    const int page = page_of(keys);
    const int x0 = static_cast<int>(cx + WINDOW_LEFT);
    const int y0 = static_cast<int>(cy + WINDOW_TOP);
    // On a key frame the pointer tests are switched off; otherwise a pointer resting on a row
    // would take the selection straight back.
    const bool nav = s.direction_hold == 1;
    int item = s.menu_item;
    int side = s.menu_side;

    // 1. Keys: up and down walk the items the page shows; left and right pick a button.
    if (nav) {
        bool moved = false;
        if (in.direction & INPUT_DIR_DOWN) {
            item = item >= KEY_ITEM_PAGE ? 0 : item + 1;
            // The other pages lack items 4 to 8, so going down from 3 lands on the sensitivity
            // row.
            if (page != 1 && item == 4) item = KEY_ITEM_SENSITIVITY;
            if (page != 1 && item == 21) item = KEY_ITEM_DEFAULTS;
            moved = true;
        } else if (in.direction & INPUT_DIR_UP) {
            item = item <= 0 ? KEY_ITEM_PAGE : item - 1;
            // The same gap from below: up from sensitivity, 9, gives 8, which is turned into 3.
            // Items 21 and 22 are skipped likewise, between 20 and the defaults.
            if (page != 1 && item == 8) item = 3;
            if (page != 1 && item == 22) item = 20;
            moved = true;
        } else if (pressed(in.buttons[BUTTON_LEFT])) {
            side = 1;
        } else if (pressed(in.buttons[BUTTON_RIGHT])) {
            side = 2;
        }
        if (moved) {
            // A value row is highlighted on one of its two arrows, so a key step onto it needs a
            // side; the left one is chosen.
            if (item >= KEY_ITEM_THRESHOLD && item <= KEY_ITEM_INVERT) side = 1;
            ui_sound(s, UI_SOUND_MOVE);
        }
    }

    // 2. Rows: the selected row's box is the highlight; off key frames the pointer selects.
    bool have_highlight = false;
    // The box of the selected item, which step 5 uses to place the pointer.
    Box highlight{};
    // Selects the row under the pointer, or records the box of a row already selected. Side goes
    // back to 0 because these rows have no arrows.
    auto row = [&](int index, const Box& box) {
        if (!nav && cursor_in(s, box) && item != index) {
            item = index;
            side = 0;
        }
        if (item == index) {
            highlight = box;
            have_highlight = true;
        }
    };
    // Page 1 alone shows the four extra view rows below the four movement rows.
    const int first_column_rows = page == 1 ? 8 : 4;
    for (int r = 0; r < first_column_rows; ++r) row(r, {x0 + 26, y0 + 80 + 24 * r, x0 + 288, y0 + 96 + 24 * r});
    bool value_taken = false;
    // The loop ends once the pointer has taken an arrow. Side 1 is the left arrow, which lowers
    // the value, and side 2 the right one.
    for (int i = page == 1 ? KEY_ITEM_THRESHOLD : KEY_ITEM_SENSITIVITY; i <= KEY_ITEM_INVERT && !value_taken; ++i) {
        for (int b = 1; b <= 2; ++b) {
            const int left = b == 1 ? x0 + 108 : x0 + 260;
            // Item 8 gives a top of y0 + 296, the line where draw_key_config_screen puts the
            // arrows of the threshold row.
            const Box box{left, y0 + 48 * i - 88, left + 24, y0 + 48 * i - 64};
            const bool selected = item == i && side == b;
            if (selected) {
                highlight = box;
                have_highlight = true;
            }
            if (!nav && !selected && cursor_in(s, box)) {
                item = i;
                side = b;
                value_taken = true;
                break;
            }
        }
    }
    // The right-hand column: k = 0 is item 11 and k = 9 is item 20.
    for (int k = 0; k < 10; ++k) row(11 + k, {x0 + 326, y0 + 80 + 24 * k, x0 + 588, y0 + 96 + 24 * k});
    // Page 2 draws these two rows as well, but without boxes here the pointer cannot select them
    // there.
    if (page == 1) {
        row(21, {x0 + 326, y0 + 344, x0 + 588, y0 + 360});
        row(22, {x0 + 326, y0 + 368, x0 + 588, y0 + 384});
    }
    row(KEY_ITEM_DEFAULTS, {x0 + 326, y0 + 416, x0 + 588, y0 + 440});
    row(KEY_ITEM_PAGE, {x0 + 26, y0 + 32, x0 + 244, y0 + 56});

    // 3. OK and Cancel.
    const bool decide = pressed(in.buttons[BUTTON_OK]);
    const int icy = static_cast<int>(cy);
    const Box ok{static_cast<int>(cx - 80), icy + 224, static_cast<int>(cx + 144), icy + 298};
    const Box cancel{static_cast<int>(cx + 144), icy + 224, static_cast<int>(cx + 368), icy + 298};
    // Ties a button's box to its item, the result it closes with and its sound, so that the loop
    // below treats both buttons alike.
    struct Closer {
        Box box;
        int8_t item;
        uint8_t result;
        int32_t sound;
    };
    const Closer closers[2] = {{ok, KEY_ITEM_OK, KEY_SCREEN_KEEP, UI_SOUND_KEYCONFIG},
                               {cancel, KEY_ITEM_CANCEL, KEY_SCREEN_RESTORE, UI_SOUND_DECIDE}};
    for (const Closer& c : closers) {
        if (nav) {
            // On key frames the buttons only give the highlight of their item.
            if (item == c.item) highlight = c.box, have_highlight = true;
            continue;
        }
        if (!cursor_in(s, c.box)) continue;
        if (decide) {
            // The closed state makes key_capture_step do nothing from now on. The selection is
            // stored here as well, since this return skips the common store below.
            s.menu_cursor = KEY_SCREEN_CLOSED;
            s.menu_item = static_cast<int8_t>(item);
            s.menu_side = static_cast<int8_t>(side);
            ui_sound(s, c.sound);
            return c.result;
        }
        // Hovering without a press selects the button, so it is drawn lit.
        item = c.item;
    }
    // Stored before the steps below, some of which return early.
    s.menu_item = static_cast<int8_t>(item);
    s.menu_side = static_cast<int8_t>(side);

    // 4. The back button (cancel outside it counts too).
    if (ui_button_hit(s, in, s.cursor_x, s.cursor_y, cx, cy)) return KEY_SCREEN_RESTORE;

    // 5. Keys put the pointer on the highlighted box.
    if (nav && have_highlight) {
        // With the pointer on the chosen box, the pointer test of the next frame confirms the
        // selection instead of replacing it.
        s.cursor_x = (highlight.left + highlight.right) / 2;
        s.cursor_y = (highlight.top + highlight.bottom) / 2;
    }

    // 6. Decide on the selected item.
    if (decide) {
        ui_sound(s, UI_SOUND_KEYCONFIG);
        if (item == KEY_ITEM_INVERT) {
            // Any value other than 1 counts as off, as it does in the drawing, and therefore turns
            // into 1.
            keys.invert_y = keys.invert_y == 1 ? 0 : 1;
        } else if (item == KEY_ITEM_DEFAULTS) {
            restore_key_page_defaults(keys, page);
        } else if (item == KEY_ITEM_PAGE) {
            // Pages go 0, 1, 2 and back to 0. Without a pad the layout is set back to 0, so the
            // keyboard page stays; with one, the page result is returned even when the cycle comes
            // round to 0.
            keys.layout = static_cast<uint8_t>((page + 1) % 3);
            if (!polls().pad_present()) keys.layout = 0;
            else return KEY_SCREEN_PAGE_PAD;
        } else if (key_item_field(keys, page, item)) {
            // Reached only for an item with a field on this page. The item number stays in
            // menu_item, where the capture looks it up once a control is pressed.
            s.menu_cursor = KEY_SCREEN_WAIT_RELEASE;
        }
    }

    // 7. Value rows step on the press and repeat from the 30th held frame.
    const int held = in.buttons[BUTTON_OK].frames_held;
    if ((item == KEY_ITEM_THRESHOLD || item == KEY_ITEM_SENSITIVITY) && (held == 1 || held >= 30)) {
        if (item == KEY_ITEM_THRESHOLD) {
            // The limit is tested before each step: the threshold stops at 0 and 128, the
            // sensitivity at 10 and 200. A value already beyond a limit is not pulled in, but it
            // can be stepped back towards the range.
            if (side == 1 && keys.analog_threshold > 0) --keys.analog_threshold;
            if (side == 2 && keys.analog_threshold < 128) ++keys.analog_threshold;
        } else {
            if (side == 1 && keys.mouse_sensitivity > 10) --keys.mouse_sensitivity;
            if (side == 2 && keys.mouse_sensitivity < 200) ++keys.mouse_sensitivity;
        }
    }
    return KEY_SCREEN_STAY;
}

// The name of a code as the page shows it.
void code_name(char* out, int page, uint8_t code) {
    // Codes from the pad pages go to the pad naming function, including the mouse codes that page
    // 2 can capture.
    if (page == 0) key_code_to_name(out, code);
    else pad_code_to_name(out, code);
}

void draw_coloured(const Game_Scene& s, const char* text, int x, int y, const Ui_rgba& shadow) {
    draw_text_rgba(s.font_large, text, x, y, shadow.r, shadow.g, shadow.b, shadow.a, 1, 1, 1, 1);
}

void draw_label(const Game_Scene& s, const char* text, int x, int y) { draw_coloured(s, text, x, y, LABEL_SHADOW); }

// A value centred in a span of the given width.
void draw_value_centred(const Game_Scene& s, const char* cp932, int left, int span, int y) {
    // A text 100 pixels wide in a span of 160 starts 30 pixels in. One wider than the span sticks
    // out equally on both sides.
    draw_coloured(s, cp932, left + (span - text_width_large(cp932)) / 2, y, VALUE_SHADOW);
}

void draw_code(const Game_Scene& s, int page, uint8_t code, int left, int y) {
    char name[32];
    code_name(name, page, code);
    draw_value_centred(s, name, left, 160, y);
}

void draw_buttons(const Game_Scene& s, int item, float cx, float cy) {
    const float ok_x = cx - 80, cancel_x = cx + 144, top = cy + 224;
    // Both buttons are first drawn grey; the selected one is then drawn again at full strength
    // over its grey copy, with the markers.
    ui_image(s, SYSTEX_BUTTONS, ok_x, top, 256, 64, 0.5f, 0.625f, 1.0f, 0.75f, UI_GREY_FLAGS, UI_GREY, false);
    ui_image(s, SYSTEX_BUTTONS, cancel_x, top, 256, 64, 0.5f, 0.75f, 1.0f, 0.875f, UI_GREY_FLAGS, UI_GREY, true);
    if (item != KEY_ITEM_OK && item != KEY_ITEM_CANCEL) return;
    const bool is_ok = item == KEY_ITEM_OK;
    const float x = is_ok ? ok_x : cancel_x;
    ui_image(s, SYSTEX_BUTTONS, x, top, 256, 64, 0.5f, is_ok ? 0.625f : 0.75f, 1.0f, is_ok ? 0.75f : 0.875f, 0,
             UI_OPAQUE, true);
    draw_markers(s, x, top);
}

} // namespace

void set_key_capture_input(Capture_input* input) { capture_input = input; }

// Null means the item cannot be bound on this page, and browse_step relies on that to decide
// whether a capture may start. The pointer leads into the caller's object, so writing through it
// changes the binding at once.
uint8_t* key_item_field(_KEYCONFIG& keys, int page, int item) {
    // Tested before the table is read; the defaults, page, OK and cancel items come through here
    // too.
    if (item < 0 || item > 22) return nullptr;
    const Key_item& k = KEY_ITEMS[item];
    if (page == 0) return k.keyboard ? &(keys.*k.keyboard) : nullptr;
    // The table has pad fields for these items, but page 2 shows no rows for them.
    if (page == 2 && item >= 4 && item <= 7) return nullptr;
    return k.pad ? &(keys.*k.pad) : nullptr;
}

// Pages 1 and 2 use the same pad fields, so restoring on one also changes the bindings seen on the
// other. The three settings below are shared by all pages and are reset from any of them.
void restore_key_page_defaults(_KEYCONFIG& keys, int page) {
    if (page == 0) default_keyboard_keys(keys);
    else default_pad_keys(keys);
    keys.invert_y = 0;
    keys.analog_threshold = 32;
    keys.mouse_sensitivity = 100;
}

// Without live keys nothing is changed and the caller gets false.
bool open_key_config_screen(Game_Scene& s, uint8_t dialog_kind_value) {
    if (!s.host.live_keys) return false;
    // Taken before the first edit, because the screen has no working copy: each change goes into
    // the live keys immediately.
    s.key_config_backup = std::make_unique<_KEYCONFIG>(*s.host.live_keys);
    s.key_capture_mode = 1;
    s.menu_cursor = KEY_SCREEN_BROWSE;
    dialog_kind = dialog_kind_value;
    return true;
}

void close_key_config_screen(Game_Scene& s, uint8_t result) {
    // The whole structure is copied back, so the layout byte, and with it the page, returns to its
    // earlier value too. Any other result leaves the edits in place.
    if (result == KEY_SCREEN_RESTORE && s.key_config_backup && s.host.live_keys)
        std::memcpy(s.host.live_keys, s.key_config_backup.get(), sizeof(_KEYCONFIG));
    // Released after the copy. A second close finds no backup and so leaves the keys alone.
    s.key_config_backup.reset();
    s.key_capture_mode = 0;
}

uint8_t key_capture_step(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    if (!s.host.live_keys) return KEY_SCREEN_STAY;
    _KEYCONFIG& keys = *s.host.live_keys;
    // Worked out again in each step, since browsing can change the layout byte.
    const int page = page_of(keys);
    switch (s.menu_cursor) {
    case KEY_SCREEN_BROWSE:
        return browse_step(s, keys, in, cx, cy);
    case KEY_SCREEN_WAIT_RELEASE:
        // The press that started the capture must not be taken: wait until nothing is held.
        if (first_held_control(page) < 0) s.menu_cursor = KEY_SCREEN_WAIT_PRESS;
        return KEY_SCREEN_STAY;
    case KEY_SCREEN_WAIT_PRESS: {
        // The first control found is taken, whatever it is: there is no key here that cancels the
        // capture. The same code may end up on several items.
        const int code = first_held_control(page);
        if (code < 0) return KEY_SCREEN_STAY;
        if (uint8_t* field = key_item_field(keys, page, s.menu_item)) *field = static_cast<uint8_t>(code);
        s.menu_cursor = KEY_SCREEN_BROWSE;
        return KEY_SCREEN_STAY;
    }
    // Covers the closed state: the screen ignores input until it is opened again.
    default:
        return KEY_SCREEN_STAY;
    }
}

void draw_key_config_screen(Game_Scene& s, float cx, float cy) {
    if (!s.host.live_keys) return;
    _KEYCONFIG& keys = *s.host.live_keys;
    const int page = page_of(keys);
    const int item = s.menu_item;
    const int icx = static_cast<int>(cx), icy = static_cast<int>(cy);

    // Both waiting states show the prompt in place of the list, while the two buttons are still
    // drawn below.
    if (s.menu_cursor == KEY_SCREEN_WAIT_RELEASE || s.menu_cursor == KEY_SCREEN_WAIT_PRESS) {
        draw_window_frame(s, cx - 240, cy - 160, cx + 160, cy - 32);
        draw_label(s, CAPTURE_PROMPT, icx - 198, icy - 128);
    } else if (s.menu_cursor == KEY_SCREEN_BROWSE) {
        const int x0 = static_cast<int>(cx + WINDOW_LEFT);
        const int y0 = static_cast<int>(cy + WINDOW_TOP);
        draw_window_frame(s, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x0 + 608),
                          static_cast<float>(y0 + 452));
        draw_label(s, PAGE_TITLES[page], x0 + 42, y0 + 32);
        const int first_column_rows = page == 1 ? 8 : 4;
        for (int r = 0; r < first_column_rows; ++r) {
            draw_label(s, ITEM_LABELS[r], x0 + 26, y0 + 80 + 24 * r);
            // The field is used without a null test. That holds because rows 0 to 3 have a field
            // on each page and rows 4 to 7 are drawn on page 1 only; another row count would break
            // it.
            draw_code(s, page, *key_item_field(keys, page, r), x0 + 128, y0 + 80 + 24 * r);
        }
        // Value rows: the label, then "<<", the value and ">>" one line lower.
        char value[32];
        // The arrows are drawn at x0 + 108 and x0 + 260, 24 pixels under the label, which is where
        // browse_step has its boxes. Moving one means moving the other.
        auto value_row = [&](int label_item, int label_y, const char* text) {
            draw_label(s, ITEM_LABELS[label_item], x0 + 26, label_y);
            draw_text(s.font_large, "<<", x0 + 108, label_y + 24);
            draw_text(s.font_large, ">>", x0 + 260, label_y + 24);
            draw_value_centred(s, text, x0 + 112, 160, label_y + 24);
        };
        if (page == 1) {
            std::snprintf(value, sizeof value, "%d", static_cast<int>(keys.analog_threshold));
            value_row(KEY_ITEM_THRESHOLD, y0 + 272, value);
        }
        std::snprintf(value, sizeof value, "%d", keys.mouse_sensitivity);
        value_row(KEY_ITEM_SENSITIVITY, y0 + 320, value);
        value_row(KEY_ITEM_INVERT, y0 + 368, keys.invert_y == 1 ? "ON" : "OFF");
        for (int k = 0; k < 10; ++k) {
            draw_label(s, ITEM_LABELS[11 + k], x0 + 326, y0 + 80 + 24 * k);
            // Items 11 to 20 have both a keyboard and a pad field, so the pointer is valid on each
            // page.
            draw_code(s, page, *key_item_field(keys, page, 11 + k), x0 + 428, y0 + 80 + 24 * k);
        }
        // Read straight from the pad fields, as the keyboard page has no counterpart for these
        // two.
        if (page != 0) {
            draw_label(s, ITEM_LABELS[21], x0 + 326, y0 + 344);
            draw_code(s, page, keys.pad_tab, x0 + 428, y0 + 344);
            draw_label(s, ITEM_LABELS[22], x0 + 326, y0 + 368);
            draw_code(s, page, keys.pad_esc, x0 + 428, y0 + 368);
        }
        draw_label(s, ITEM_LABELS[KEY_ITEM_DEFAULTS], x0 + 326, y0 + 416);

        // The highlight bar, at the item's fixed place on every page.
        bool bar = true;
        float hx = 0, hy = 0;
        // Each group of items has its own start and spacing: item 5 lies at y0 + 200, and value
        // item 9 at y0 + 344, on the line of its arrows and not of its label.
        if (item >= 0 && item <= 7) hx = static_cast<float>(x0 + 26), hy = static_cast<float>(y0 + 80 + 24 * item);
        else if (item >= 8 && item <= 10) hx = static_cast<float>(x0 + 26), hy = static_cast<float>(y0 + 296 + 48 * (item - 8));
        else if (item >= 11 && item <= 20) hx = static_cast<float>(x0 + 326), hy = static_cast<float>(y0 + 80 + 24 * (item - 11));
        else if (item == 21 || item == 22) hx = static_cast<float>(x0 + 326), hy = static_cast<float>(y0 + 344 + 24 * (item - 21));
        else if (item == KEY_ITEM_DEFAULTS) hx = static_cast<float>(x0 + 326), hy = static_cast<float>(y0 + 416);
        else bar = false;
        // The page item gets a bar of its own size over the title. OK and cancel get none, as
        // draw_buttons lights them.
        if (bar) fill_rect(ui_device(s), UI_HIGHLIGHT, hx, hy, hx + 262, hy + 16);
        else if (item == KEY_ITEM_PAGE)
            fill_rect(ui_device(s), UI_HIGHLIGHT, static_cast<float>(x0 + 42), static_cast<float>(y0 + 32),
                      static_cast<float>(x0 + 308), static_cast<float>(y0 + 56));
    }
    draw_buttons(s, item, cx, cy);
}
