#include "client/screens/solo_menu.h"

#include "client/battle/battle_panels.h"
#include "client/scene/scene.h"
#include "client/scene/select_window.h"
#include "client/screens/difficulty_list.h"
#include "client/screens/menu_input.h"
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"
#include "game/core/sound_output.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int NAME_OK = 0;
constexpr int NAME_BACK = 1;
constexpr int8_t NAME_FIELD = 17;  // the player's name field: 16 bytes and the terminator

// 名前
constexpr char NAME_LABEL[] = "\x96\xBC\x91O";

// The name entry's column: wide enough for the widest name the entry takes (sixteen
// bytes of the widest letters, 144 pixels, and the caret) on one line, inside the
// window's edge tiles.
constexpr int NAME_COLUMN_WIDTH = 160;

// The "SOLO MODE" banner: in the room right of the ranking window (whose right edge
// is cx + 64), as wide as that room allows up to its own 512, its height in
// proportion, at the banner's usual height on the screen.
void draw_solo_banner(const Game_Scene& s, float cx, float cy) {
    constexpr float GAP = 8.0f, FULL_W = 512.0f, FULL_H = 64.0f;
    const float left = cx + 64.0f + GAP, right = 2.0f * cx - GAP;
    const float w = std::min(FULL_W, right - left), h = FULL_H * w / FULL_W;
    ui_image(s, SYSTEX_BANNER_B, left + (right - left - w) / 2.0f, std::max(GAP, cy - 280.0f), w, h, 0.0f, 0.25f, 1.0f,
             0.375f);
}

Menu_box name_button_box(int i, float cx, float cy) {
    const float top = cy + 48 + 64 * static_cast<float>(i);
    return {cx + 128, top, cx + 384, top + 64};
}

Menu_box difficulty_box(int i, float cx, float cy) {
    const float top = difficulty_item_top(i, cy);
    return {cx + 128, top, cx + 384, top + 64};
}

// Back from the name entry to the difficulty list, on the difficulty it was opened with.
void leave_name_entry(Game_Scene& s) {
    ui_sound(s, 2);
    s.menu_page = 0;
    s.menu_cursor = static_cast<int8_t>(s.difficulty);
    s.text_entry_mode = 0;
    close_ime(s.text_entry);
}

// OK on the name: the typed name (never half a character) becomes the player's name
// and the character selection fades in.
void accept_name(Game_Scene& s) {
    s.stage_number = 1;
    ui_sound(s, 1);
    char* name = s.save_records.player_name;
    take_text_entry(s.text_entry, name, NAME_FIELD);
    name[NAME_FIELD - 1] = '\0';
    s.text_entry_mode = 0;
    close_ime(s.text_entry);
    s.fade_to(SCENE_CHARA_SELECT);
    select_window_open(s.select_window, s.system_textures.data(), s.player_icons.data(), 1, SCENE_SOLO_MENU);
    s.load_preview_model(0, "stand_A");
}

void name_page(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    // The name stays open until OK or back: Enter, which on an empty name stops the
    // text input, leaves it listening.
    if (s.text_entry_mode == 2 && s.text_entry.done != 0) keep_text_entry_open(s.text_entry);
    for (int i = NAME_OK; i <= NAME_BACK; ++i) {
        if (menu_pointer_in(s, name_button_box(i, cx, cy)) && s.menu_cursor != i) {
            s.menu_cursor = static_cast<int8_t>(i);
            ui_sound(s, 0);
        }
    }
    if (menu_key_step(s, in) != 0) {
        s.menu_cursor = static_cast<int8_t>(s.menu_cursor == NAME_OK ? NAME_BACK : NAME_OK);
        ui_sound(s, 0);
        menu_pointer_to(s, name_button_box(s.menu_cursor, cx, cy));
    }
    if (ui_decide_pressed(in)) {
        if (s.menu_cursor == NAME_OK) accept_name(s);
        else leave_name_entry(s);
        return;
    }
    if (ui_cancel_pressed(in)) leave_name_entry(s);
}

void back_to_title(Game_Scene& s) {
    ui_sound(s, 2);
    s.menu_cursor = 1;
    if (s.fade_to(SCENE_TITLE)) s.start_loader();
}

void difficulty_page(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    const uint32_t flags = s.save_records.save_flags;
    for (int i = 0; i <= SOLO_BACK_ITEM; ++i) {
        if (i != SOLO_BACK_ITEM && !difficulty_offered(i, flags)) continue;
        if (menu_pointer_in(s, difficulty_box(i, cx, cy)) && s.menu_cursor != i) {
            s.menu_cursor = static_cast<int8_t>(i);
            ui_sound(s, 0);
        }
    }
    if (const int step = menu_key_step(s, in); step != 0) {
        s.menu_cursor = static_cast<int8_t>(difficulty_step(s.menu_cursor, step, flags));
        ui_sound(s, 0);
        menu_pointer_to(s, difficulty_box(s.menu_cursor, cx, cy));
    }
    if (ui_decide_pressed(in)) {
        const int c = s.menu_cursor;
        if (c == SOLO_BACK_ITEM) {
            back_to_title(s);
        } else if (difficulty_offered(c, flags)) {
            ui_sound(s, 1);
            s.difficulty = static_cast<uint8_t>(c);
            s.menu_page = 1;
            open_name_entry(s);
            s.menu_cursor = 0;
        }
        return;
    }
    if (ui_cancel_pressed(in)) back_to_title(s);
}

} // namespace

float difficulty_item_top(int item, float cy) {
    if (item == SOLO_BACK_ITEM) return cy + 240 + static_cast<float>(ui_fit_move(304, static_cast<int32_t>(cy)));
    return cy - 144 + 64 * static_cast<float>(item);
}

bool difficulty_offered(int entry, uint32_t flags) {
    if (entry >= 0 && entry <= 2) return true;
    if (entry == 3) return (flags & SAVE_FLAG_VERY_HARD) != 0;
    if (entry == 4) return (flags & SAVE_FLAG_NIGHTMARE) != 0;
    return false;
}

int difficulty_step(int cursor, int step, uint32_t flags) {
    if (step > 0) {
        if (cursor >= SOLO_BACK_ITEM || cursor < 0) return 0;
        for (int i = cursor + 1; i < SOLO_BACK_ITEM; ++i)
            if (difficulty_offered(i, flags)) return i;
        return SOLO_BACK_ITEM;
    }
    if (cursor <= 0 || cursor > SOLO_BACK_ITEM) return SOLO_BACK_ITEM;
    for (int i = cursor - 1; i > 0; --i)
        if (difficulty_offered(i, flags)) return i;
    return 0;
}

void solo_menu_update(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    sound_output().bgm_select_track(0);
    ui_cursor_clamp(s, in.view_x, in.view_y);
    if (s.menu_page == 0) difficulty_page(s, in, cx, cy);
    else name_page(s, in, cx, cy);
}

bool draw_solo_menu_screen(Game_Scene& s, float cx, float cy) {
    const int icx = static_cast<int>(cx), icy = static_cast<int>(cy);
    draw_solo_banner(s, cx, cy);
    if (s.menu_page == -1) {
        // The stage list.
        draw_window_frame(s, cx + 112, cy - 192, cx + 368, cy + 144);
        for (int i = 0; i < 13; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "Stage % 2d", i + 1);
            const int y = icy - 176 + 24 * i;
            draw_text(s.font_large, line, icx + 128, y);
            if (s.menu_cursor == i && s.button_hover == 0)
                fill_rect(ui_device(s), UI_HIGHLIGHT, cx + 128, cy - 176 + 24 * static_cast<float>(i), cx + 256,
                          cy - 160 + 24 * static_cast<float>(i));
        }
    } else if (s.menu_page == 0) {
        draw_difficulty_list(s, s.menu_cursor, cx, cy);
        // The table of the difficulty under the cursor (nothing but its frame on back).
        draw_trial_ranking(s, s.menu_cursor, 0, 0, 0, cx, cy);
    } else {
        draw_window_frame(s, cx + 112, cy - 32, cx + 128 + NAME_COLUMN_WIDTH + 16, cy + 32);
        draw_text_rgba(s.font_large, NAME_LABEL, icx + 128, icy - 24, UI_OLIVE.r, UI_OLIVE.g, UI_OLIVE.b, UI_OLIVE.a,
                       1, 1, 1, 1);
        // The entry takes no more than the name keeps (16 bytes), so the whole name is
        // shown on its one line.
        draw_text_entry(s.font_large, ui_device(s), s.text_entry, icx + 128, icy, static_cast<int>(s.frames_in_state),
                        NAME_COLUMN_WIDTH, 16, UI_OLIVE.r, UI_OLIVE.g, UI_OLIVE.b, UI_OLIVE.a);
        ui_image(s, SYSTEX_BUTTONS, cx + 128, cy + 48, 256, 64, 0.5f, 0.625f, 1, 0.75f, UI_GREY_FLAGS,
                 s.menu_cursor == NAME_OK ? UI_OPAQUE : UI_GREY);
        ui_image(s, SYSTEX_BUTTONS, cx + 128, cy + 112, 256, 64, 0.5f, 0.75f, 1, 0.875f, UI_GREY_FLAGS,
                 s.menu_cursor == NAME_BACK ? UI_OPAQUE : UI_GREY, true);
        draw_markers(s, cx + 128, cy + 48 + 64 * static_cast<float>(s.menu_cursor));
        draw_trial_ranking(s, s.difficulty, 0, 0, 0, cx, cy);
    }
    return true;
}
