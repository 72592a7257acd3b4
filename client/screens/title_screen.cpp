#include "client/screens/title_screen.h"

#include "client/shell/render_device.h"
#include "client/shell/text_draw.h"
#include "client/scene/scene.h"
#include "client/screens/key_config_screen.h"
#include "client/screens/menu_input.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"

namespace {

enum : int8_t {
    ITEM_SOLO = 1,
    ITEM_CONNECT = 3,
    ITEM_KEY_CONFIG = 5,
    ITEM_QUIT = 6,
};
constexpr int MENU_ITEMS = 6;  // items 1..6 answer the pointer; keys walk 0..6

bool item_lit(int k) { return k == ITEM_SOLO || k == ITEM_CONNECT || k == ITEM_KEY_CONFIG || k == ITEM_QUIT; }

Menu_box item_box(int k, float cx, float cy) {
    const float top = cy + static_cast<float>(TITLE_ITEM_TOP + TITLE_ITEM_HEIGHT * k);
    return {cx + TITLE_ITEM_LEFT, top, cx + TITLE_ITEM_LEFT + TITLE_ITEM_WIDTH, top + TITLE_ITEM_HEIGHT};
}

void close_key_config_from_title(Game_Scene& s, uint8_t result) {
    close_key_config_screen(s, result);
    s.menu_cursor = ITEM_KEY_CONFIG;
    s.frames_in_state = 0;
    dialog_kind = 0;
}

void decide(Game_Scene& s, uint8_t& quit) {
    switch (s.menu_cursor) {
    case ITEM_SOLO:
        ui_sound(s, UI_SOUND_KEYCONFIG);
        s.connect_message.clear();  // the line of the last connection stays with the network menu
        s.start_stage = s.solo_first_stage ? s.solo_first_stage : 1;
        s.difficulty = 1;
        s.menu_page = 1;
        open_name_entry(s);
        s.menu_cursor = 0;
        s.state = SCENE_SOLO_MENU;
        break;
    case ITEM_CONNECT:
        ui_sound(s, UI_SOUND_KEYCONFIG);
        s.join_step = 0;
        s.menu_cursor = 0;
        s.menu_page = 0;
        s.menu_item = 4;
        s.menu_side = 0;
        s.fade_to(SCENE_NET_CONNECT);
        break;
    case ITEM_KEY_CONFIG:
        if (!open_key_config_screen(s, 1)) break;
        ui_sound(s, UI_SOUND_KEYCONFIG);
        break;
    case ITEM_QUIT:
        quit = 1;
        break;
    default:  // 2 and 4 carry no action
        break;
    }
}

} // namespace

uint8_t title_logo_brightness(uint32_t f) {
    const int64_t v = f <= 480 ? 2 * static_cast<int64_t>(f) : 1215 - 2 * static_cast<int64_t>(f);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint8_t title_fade_alpha(uint32_t f) {
    const int64_t a = 1455 - 2 * static_cast<int64_t>(f);
    return static_cast<uint8_t>(a < 0 ? 0 : a > 255 ? 255 : a);
}

uint8_t title_update(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    ui_cursor_clamp(s, in.view_x, in.view_y);

    // The key configuration sub-screen, while it is open.
    if (s.key_capture_mode) {
        const uint8_t r = key_capture_step(s, in, cx, cy);
        if (r == KEY_SCREEN_KEEP || r == KEY_SCREEN_RESTORE) close_key_config_from_title(s, r);
        return 0;
    }

    // The logo: decide skips it. The menu's first frames after a logo that ended on
    // its own still lie under near-black, where a press meant to skip the logo often
    // lands: there too a press only shows the menu, and the menu answers nothing yet.
    if (s.frames_in_state < TITLE_SKIP_TO) {
        if (ui_decide_pressed(in)) {
            ui_sound(s, UI_SOUND_KEYCONFIG);
            s.frames_in_state = TITLE_SKIP_TO;
        }
        return 0;
    }

    // The menu: the pointer selects, up and down walk 0..6 with wrap-around.
    for (int k = 1; k <= MENU_ITEMS; ++k) {
        if (!menu_pointer_in(s, item_box(k, cx, cy))) continue;
        if (s.menu_cursor != k) {
            s.menu_cursor = static_cast<int8_t>(k);
            ui_sound(s, UI_SOUND_MOVE);
        }
    }
    const int step = menu_key_step(s, in);
    if (step != 0) {
        int k = s.menu_cursor;
        if (step > 0) k = k >= MENU_ITEMS || k < 0 ? 0 : k + 1;
        else k = k <= 0 || k > MENU_ITEMS ? MENU_ITEMS : k - 1;
        s.menu_cursor = static_cast<int8_t>(k);
        ui_sound(s, UI_SOUND_MOVE);
        menu_pointer_to(s, item_box(k, cx, cy));
    }

    uint8_t quit = 0;
    if (ui_decide_pressed(in)) decide(s, quit);
    return quit;
}

void draw_title_screen(Game_Scene& s) {
    const Ui_centre c = ui_centre(s);
    const float cx = c.cx, cy = c.cy;
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    const uint32_t f = s.frames_in_state;
    qv::gfx::Device* dev = ui_device(s);

    if (f <= TITLE_LOGO_FRAMES) {
        const uint32_t v = title_logo_brightness(f);
        fill_rect(dev, 0xff000000u, -10, -10, w + 10, h + 10);
        ui_image(s, SYSTEX_TITLE, cx - 128, cy - 32, 256, 64, 0, 0.625f, 0.5f, 0.75f, UI_GREY_FLAGS,
                 v << 24 | v << 16 | v << 8 | v);
        return;
    }

    ui_image(s, SYSTEX_TITLE, cx - 512, cy - 256, 512, 160, 0, 0, 1, 0.3125f);
    ui_image(s, SYSTEX_TITLE, cx, cy - 256, 512, 160, 0, 0.3125f, 1, 0.625f, 0, UI_OPAQUE, true);
    ui_image(s, SYSTEX_TITLE, cx + 64, cy - 128, 256, 64, 0.5f, 0.625f, 1, 0.75f, 0, UI_OPAQUE, true);
    ui_image(s, SYSTEX_TITLE, w - 512, h - 64, 512, 64, 0, 0.75f, 1, 0.875f, 0, UI_OPAQUE, true);

    ui_image(s, SYSTEX_BUTTONS, cx + TITLE_ITEM_LEFT, cy + TITLE_ITEM_TOP, 256, 256, 0, 0, 0.5f, 0.5f, UI_GREY_FLAGS,
             UI_GREY);
    const int k = s.menu_cursor;
    if (item_lit(k)) {
        const float x = cx + TITLE_ITEM_LEFT;
        const float y = cy + static_cast<float>(TITLE_ITEM_TOP + TITLE_ITEM_HEIGHT * k);
        // Three blinking markers left of the item, on its middle line.
        const uint8_t mask = ui_marker_mask(f);
        for (int m = 0; m < 3; ++m) {
            if (!(mask & (1u << m))) continue;
            ui_sprite(s, SYSTEX_BUTTONS, x - 24 + 12 * static_cast<float>(m), y + 12, 0, -8, 16, 8, 0.96875f, 0.96875f,
                      1, 1, 0, 0, UI_OPAQUE, true);
        }
        ui_image(s, SYSTEX_BUTTONS, x, y, TITLE_ITEM_WIDTH, 32, 0, static_cast<float>(k) / 16, 0.5f,
                 static_cast<float>(k + 1) / 16, 0, UI_OPAQUE, true);
    }

    if (f < 730) fill_rect(dev, static_cast<uint32_t>(title_fade_alpha(f)) << 24, -10, -10, w + 10, h + 10);

    // Why the last connection ended, when the client was sent home: one line left of
    // the menu, over the menu's fade-in, so that it is read from the first frame.
    if (!s.connect_message.empty()) {
        draw_window_frame(s, cx - 298, cy + TITLE_NOTE_TOP, cx, cy + TITLE_NOTE_TOP + 40);
        const std::string line = text_cut_to_width(s.connect_message.substr(0, s.connect_message.find('\n')),
                                                   TITLE_NOTE_WIDTH, 16);
        draw_text_rgba(s.font_large, line.c_str(), static_cast<int>(cx) - 282, static_cast<int>(cy) + TITLE_NOTE_TOP + 12,
                       UI_OLIVE.r, UI_OLIVE.g, UI_OLIVE.b, UI_OLIVE.a, 1, 1, 1, 1);
    }
}
