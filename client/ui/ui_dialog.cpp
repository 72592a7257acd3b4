/*
 * Runs the modal dialogs one frame at a time and draws them from the state the step left behind.
 * ui_dialog_step hands the key configuration to its installed callbacks; for the other kinds it
 * moves the pointer, lets a hovered box take the choice, then tests decide, cancel and the
 * directions in that order. Moves between pause menu, quit question and key configuration are made
 * by writing dialog_kind and returning DIALOG_OPEN, so the caller gets DIALOG_YES or DIALOG_NO
 * only for a final answer. The choice lives in scene.dialog_cursor, shared by steps and drawing.
 */
#include "client/ui/ui_dialog.h"

#include "client/config/game_cfg.h"
#include "client/scene/scene.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_pointer.h"

#include <memory>

namespace {

Key_config_screen g_key_config_screen;

// Half the width that reacts to the pointer. The button images start at the same left edge but are
// 256 wide, so their last 32 pixels do not react.
constexpr float BOX_HALF_WIDTH = 112.0f;

struct Box {
    float top, bottom;  // offsets from cy
};

// The answer boxes: two rows of 64 pixels; the pause menu's third is 44 high.
Box item_box(int item) {
    if (item == 2) return {128.0f, 172.0f};
    return {64.0f * static_cast<float>(item), 64.0f * static_cast<float>(item) + 64.0f};
}

int item_count(uint8_t kind) { return kind == DIALOG_KIND_PAUSE ? 3 : 2; }

// Opens the key configuration from the pause menu: a fresh copy of the live keys
// to restore on cancel, the screen in its browse sub-state.
void open_key_config(Game_Scene& scene) {
    scene.key_capture_mode = 1;
    scene.menu_cursor = 1;
    // The backup must be a copy, since the page may edit the live keys in place. Without live keys
    // an older backup is dropped, so that leaving the page cannot restore it.
    if (scene.host.live_keys)
        scene.key_config_backup = std::make_unique<_KEYCONFIG>(*scene.host.live_keys);
    else
        scene.key_config_backup.reset();
}

// The action of a decided item; DIALOG_OPEN when the dialog stays (kind changed or not).
uint8_t decide_item(uint8_t kind, int item, Game_Scene& scene) {
    switch (kind) {
    case DIALOG_KIND_QUESTION:
        if (item == 0) {
            ui_sound(scene, UI_SOUND_DECIDE);
            return DIALOG_YES;
        }
        ui_sound(scene, UI_SOUND_BACK);
        return DIALOG_NO;
    case DIALOG_KIND_PAUSE:
        if (item == 0) {
            ui_sound(scene, UI_SOUND_DECIDE);
            // dialog_cursor stays 0, so the quit question opens on its first answer. The same
            // press cannot also give that answer, because decide counts only on its first frame.
            dialog_kind = DIALOG_KIND_QUIT;
            return DIALOG_OPEN;
        }
        if (item == 1) {
            ui_sound(scene, UI_SOUND_KEYCONFIG);
            open_key_config(scene);
            dialog_kind = DIALOG_KIND_KEYCONFIG;
            return DIALOG_OPEN;
        }
        ui_sound(scene, UI_SOUND_BACK);
        return DIALOG_NO;
    // Only the quit question gets here: ui_dialog_step lets three kinds through and the other two
    // have their own cases.
    default:  // the quit question
        if (item == 0) {
            ui_sound(scene, UI_SOUND_DECIDE);
            return DIALOG_YES;
        }
        ui_sound(scene, UI_SOUND_BACK);
        dialog_kind = DIALOG_KIND_PAUSE;
        return DIALOG_OPEN;
    }
}

// Cancel goes one level up: from the quit question to the pause menu, from the pause menu or a
// yes/no question out of the dialog. In the second case dialog_kind is left as it is and the
// caller acts on DIALOG_NO.
uint8_t cancel(uint8_t kind, Game_Scene& scene) {
    ui_sound(scene, UI_SOUND_BACK);
    if (kind == DIALOG_KIND_QUIT) {
        dialog_kind = DIALOG_KIND_PAUSE;
        return DIALOG_OPEN;
    }
    return DIALOG_NO;
}

// Returns DIALOG_OPEN even on the frame the page closes, because the pause menu takes its place
// and the dialog as a whole goes on.
uint8_t key_config_page_step(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy) {
    ui_cursor_clamp(scene, input.view_x, input.view_y);
    const uint8_t r = g_key_config_screen.step ? g_key_config_screen.step(scene, input, cx, cy) : 0;
    if (r == 1 || r == 2) {
        // The restore has to come before the reset below, which frees the backup. Result 1 skips
        // it, so the edited keys stay live.
        if (r == 2 && scene.key_config_backup && scene.host.live_keys) *scene.host.live_keys = *scene.key_config_backup;
        scene.key_config_backup.reset();
        scene.menu_cursor = 2;
        scene.key_capture_mode = 0;
        dialog_kind = DIALOG_KIND_PAUSE;
    }
    return DIALOG_OPEN;
}

} // namespace

void set_key_config_screen(const Key_config_screen& screen) { g_key_config_screen = screen; }
const Key_config_screen& key_config_screen() { return g_key_config_screen; }

uint8_t ui_dialog_step(uint8_t kind, Game_Scene& scene, const _INPUTDATA& input, float cx, float cy) {
    if (kind == DIALOG_KIND_KEYCONFIG) return key_config_page_step(scene, input, cx, cy);
    if (kind != DIALOG_KIND_PAUSE && kind != DIALOG_KIND_QUIT && kind != DIALOG_KIND_QUESTION) return DIALOG_NONE;

    ui_cursor_clamp(scene, input.view_x, input.view_y);
    const int count = item_count(kind);
    // The cursor may be left over from a dialog with more items: 2 from the pause menu becomes 1
    // in a two-answer question.
    if (scene.dialog_cursor < 0) scene.dialog_cursor = 0;
    if (scene.dialog_cursor > count - 1) scene.dialog_cursor = static_cast<int8_t>(count - 1);

    // The pointer over a box selects it; decide inside a box acts on it.
    for (int item = 0; item < count; ++item) {
        const Box b = item_box(item);
        // The test is strict, so a pointer exactly on the edge shared by two boxes is in neither,
        // and no more than one item can match.
        if (!ui_pointer_in(scene, cx - BOX_HALF_WIDTH, cy + b.top, cx + BOX_HALF_WIDTH, cy + b.bottom)) continue;
        if (scene.dialog_cursor != item) {
            scene.dialog_cursor = static_cast<int8_t>(item);
            ui_sound(scene, UI_SOUND_MOVE);
        }
        if (ui_decide_pressed(input)) return decide_item(kind, item, scene);
    }
    // Reached only when no box took a decide press, so decide wins if both buttons go down in one
    // frame. Decide outside the boxes does nothing.
    if (ui_cancel_pressed(input)) return cancel(kind, scene);

    // Up and down, once per press; the pointer follows to the chosen box's centre.
    const bool down = input.direction & INPUT_DIR_DOWN, up = input.direction & INPUT_DIR_UP;
    if (scene.direction_hold == 1 && (up || down)) {
        // Three items wrap at both ends: down from 2 gives 0, up from 0 gives 2. With up and down
        // held together the two steps cancel out here, while a two-answer dialog still toggles
        // once.
        if (kind == DIALOG_KIND_PAUSE) {
            int c = scene.dialog_cursor;
            if (down) c = c >= 2 ? 0 : c + 1;
            if (up) c = c <= 0 ? 2 : c - 1;
            scene.dialog_cursor = static_cast<int8_t>(c);
        } else {
            scene.dialog_cursor = scene.dialog_cursor == 0 ? 1 : 0;
        }
        ui_sound(scene, UI_SOUND_MOVE);
        const Box b = item_box(scene.dialog_cursor);
        // Without this move the pointer would still lie in the old box and the hover loop would
        // take the choice back on the next frame. With cx 320, cy 240 and item 1 it lands on x
        // (432 + 208) / 2 = 320, y (304 + 368) / 2 = 336.
        scene.cursor_x = (static_cast<int32_t>(cx + BOX_HALF_WIDTH) + static_cast<int32_t>(cx - BOX_HALF_WIDTH)) / 2;
        scene.cursor_y = (static_cast<int32_t>(cy + b.top) + static_cast<int32_t>(cy + b.bottom)) / 2;
    }
    return DIALOG_OPEN;
}

bool ui_button_hit(Game_Scene& scene, const _INPUTDATA& input, int32_t x, int32_t y, float cx, float cy) {
    // Both ends are excluded: with cx 320 and cy 240 the box takes x 469 to 687 and y 481 to 543.
    const bool inside = x > static_cast<int32_t>(cx + 148.0f) && x < static_cast<int32_t>(cx + 368.0f) &&
                        y > static_cast<int32_t>(cy + 240.0f) && y < static_cast<int32_t>(cy + 304.0f);
    scene.button_hover = inside ? 1 : 0;
    const bool fired = inside ? ui_decide_pressed(input) : ui_cancel_pressed(input);
    if (fired) ui_sound(scene, UI_SOUND_DECIDE);
    return fired;
}

void draw_dialog_box(const Game_Scene& scene, float cx, float cy) {
    const float d = static_cast<float>(scene.dialog_cursor);
    const float x = cx - BOX_HALF_WIDTH;
    ui_image(scene, SYSTEX_BUTTONS, x, cy, 256.0f, 128.0f, 0.5f, 0.625f, 1.0f, 0.875f, UI_GREY_FLAGS, UI_GREY);
    // Drawn over the grey pair, so it must come second; it also relies on that call having bound
    // the texture. For answer 1 the strip runs from v 0.75 to 0.875.
    ui_image(scene, SYSTEX_BUTTONS, x, cy + 64.0f * d, 256.0f, 64.0f, 0.5f, 0.625f + 0.125f * d, 1.0f,
             0.75f + 0.125f * d, 0, UI_OPAQUE, true);
    draw_markers(scene, x, cy + 64.0f * d);
}

void draw_menu_dialog(Game_Scene& scene, float cx, float cy) {
    switch (dialog_kind) {
    case DIALOG_KIND_PAUSE: {
        const int8_t c = scene.dialog_cursor;
        const float x = cx - BOX_HALF_WIDTH;
        ui_banner(scene, SYSTEX_BANNER_B, 5, cx - 256.0f, cy - 128.0f, UI_GREY_FLAGS);
        ui_image(scene, SYSTEX_BUTTONS, x, cy, 256.0f, 128.0f, 0.5f, 0.375f, 1.0f, 0.625f, UI_GREY_FLAGS, UI_GREY);
        // The third button needs its own call, as its strip does not follow the first two in the
        // sheet. It is the strip that draw_dialog_box uses for the second answer.
        ui_image(scene, SYSTEX_BUTTONS, x, cy + 128.0f, 256.0f, 64.0f, 0.5f, 0.75f, 1.0f, 0.875f, UI_GREY_FLAGS,
                 UI_GREY, true);
        const float v = c == 0 ? 0.375f : c == 1 ? 0.5f : 0.75f;
        const float y = cy + 64.0f * static_cast<float>(c);
        ui_image(scene, SYSTEX_BUTTONS, x, y, 256.0f, 64.0f, 0.5f, v, 1.0f, v + 0.125f, 0, UI_OPAQUE, true);
        draw_markers(scene, x, y);
        break;
    }
    case DIALOG_KIND_QUIT:
        draw_dialog_box(scene, cx, cy);
        break;
    case DIALOG_KIND_KEYCONFIG:
        if (g_key_config_screen.draw) g_key_config_screen.draw(scene, cx, cy);
        break;
    // A question of kind 4 is not drawn from here; its caller uses draw_dialog_box directly.
    default:
        break;
    }
}
