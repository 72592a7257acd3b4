/*
 * Draws one frame in two layers: the latched state picks a section, which paints the screen in
 * charge, and the common tail goes over it. Menu and battle screens come from other modules
 * through set_scene_screen_draw and sit in g_screens, found by the state's place in
 * SECTION_STATES; the title has its own function pointer, and the loading and disconnect screens
 * are drawn right here. Screens may be installed in any order, since an empty slot is skipped when
 * the frame is drawn.
 */
#include "client/scene/scene_draw.h"

#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/scene/scene_draw_tail.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_backdrop.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"

#include <cstdio>

namespace {

// 接続を切断中
constexpr char DISCONNECTING[] = "\x90\xDA\x91\xB1\x82\xF0\x90\xD8\x92\x66\x92\x86";
// '他のプレイヤーを待っています': loaded, the client waits for the match to begin.
constexpr char WAITING_FOR_PLAYERS[] = "\x91\xBC\x82\xCC\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5B\x82\xF0\x91\xD2\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

// The states with a section, in table order, and their installed screens.
constexpr int32_t SECTION_STATES[] = {
    SCENE_NET_CONNECT, SCENE_TITLE,     SCENE_SOLO_MENU,      SCENE_REPLAY_SELECT, SCENE_FREE_RULES,
    SCENE_SOLO_BATTLE, SCENE_RETRY_PROMPT, SCENE_FREE_BATTLE, SCENE_CHARA_SELECT,  SCENE_NET_BATTLE,
    SCENE_NET_BATTLE_END, SCENE_REPLAY_PLAY, SCENE_DEMO_PLAY, SCENE_LOBBY,         SCENE_FADE_LOAD,
    SCENE_NET_LOAD,    SCENE_DISCONNECT,
};
constexpr size_t SECTION_COUNT = sizeof SECTION_STATES / sizeof SECTION_STATES[0];
// Slot i belongs to SECTION_STATES[i]; null means no screen is installed. The slots of the title
// and of the loading and disconnect states stay null, because set_scene_screen_draw refuses them.
Scene_screen_draw g_screens[SECTION_COUNT] = {};
void (*g_title_screen)(Game_Scene&) = nullptr;

// Callers use the result as an index without checking it, so a state that scene_section calls menu
// or battle must also stand in SECTION_STATES: -1 would reach outside g_screens.
int section_index(int32_t state) {
    for (size_t i = 0; i < SECTION_COUNT; ++i)
        if (SECTION_STATES[i] == state) return static_cast<int>(i);
    return -1;
}

void draw_pointer(const Game_Scene& scene) {
    draw_cursor(scene, static_cast<float>(scene.cursor_x), static_cast<float>(scene.cursor_y));
}

void draw_menu_section(Game_Scene& scene, const Ui_centre& c) {
    draw_backdrop(scene);
    // Stays true for the title and for a state without a screen, so a menu keeps its pointer
    // unless the installed screen returns false.
    bool pointer = true;
    if (scene.latched_state.load() == SCENE_TITLE) {
        if (scene.key_capture_mode >= 1) {
            if (key_config_screen().draw) key_config_screen().draw(scene, c.cx, c.cy);
        } else if (g_title_screen) {
            g_title_screen(scene);
        }
    } else if (Scene_screen_draw screen = g_screens[section_index(scene.latched_state.load())]) {
        pointer = screen(scene, c.cx, c.cy);
    }
    if (pointer) draw_pointer(scene);
}

// No backdrop here, since the screen paints its own layers. With no screen installed the pointer
// is left out too, the opposite of the menu's default.
void draw_battle_section(Game_Scene& scene, const Ui_centre& c) {
    Scene_screen_draw screen = g_screens[section_index(scene.latched_state.load())];
    if (screen && screen(scene, c.cx, c.cy)) draw_pointer(scene);
}

// The loading screen: the turning mark and its banner at the bottom right; during
// the first load after start the progress count in three digits.
void draw_loading_section(Game_Scene& scene, const Ui_centre& c) {
    draw_backdrop(scene);
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    // The angle grows by 2 a frame and runs from 0 to 358 before it starts again: frame 45 gives
    // 90, frame 180 gives 0, so the mark turns fully in 180 frames without a jump.
    ui_sprite(scene, SYSTEX_LOADING, w - 440.0f, h - 48.0f, -32.0f, -32.0f, 32.0f, 32.0f, 1.0f, 0.0f, 0.0f, 1.0f,
              2.0f * static_cast<float>(scene.frames_in_state % 180), 0, UI_OPAQUE, false);
    ui_banner(scene, SYSTEX_BANNER_B, 0, w - 528.0f, h - 80.0f);
    if (scene.state == SCENE_NET_LOAD && scene.transition_kind >= 1) {
        // The match is loaded; it begins when the other players have loaded it too.
        draw_window_frame(scene, 144.0f, 128.0f, 464.0f, 224.0f);
        draw_text(scene.font_large, WAITING_FOR_PLAYERS, 154, 138);
        return;
    }
    if (scene.latched_state.load() != SCENE_FADE_LOAD || scene.previous_state != 0) return;
    if (ui_holder_empty(scene.tag_texture)) return;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(scene.match.loading_progress));
    qv::gfx::Device* device = ui_device(scene);
    // A black copy goes down first, 2 pixels right and below, as the shadow of the coloured digits
    // drawn over it.
    draw_digits(device, 0, scene.tag_texture, digits, 16.0f, 16.0f, 16.0f, 0xff000000u, w - 462.0f, h - 54.0f);
    draw_digits(device, 0, scene.tag_texture, digits, 16.0f, 16.0f, 16.0f, 0xff4ee0a6u, w - 464.0f, h - 56.0f);
}

void draw_disconnect_section(Game_Scene& scene) {
    draw_backdrop(scene);
    draw_window_frame(scene, 144.0f, 128.0f, 464.0f, 224.0f);
    draw_text(scene.font_large, DISCONNECTING, 154, 138);
}

} // namespace

bool set_scene_screen_draw(int32_t state, Scene_screen_draw draw) {
    const Scene_section s = scene_section(state);
    if (s != Scene_section::menu && s != Scene_section::battle) return false;
    // The title counts as a menu state and would pass the test above, but draw_menu_section never
    // looks at its slot; a screen stored there would not show.
    if (state == SCENE_TITLE) return false;  // the title has its own two screens
    g_screens[section_index(state)] = draw;
    return true;
}

void set_title_screen_draw(void (*draw)(Game_Scene& scene)) { g_title_screen = draw; }

Scene_section scene_section(int32_t latched_state) {
    switch (latched_state) {
    case SCENE_NET_CONNECT:
    case SCENE_TITLE:
    case SCENE_SOLO_MENU:
    case SCENE_REPLAY_SELECT:
    case SCENE_FREE_RULES:
    case SCENE_CHARA_SELECT:
    case SCENE_LOBBY:
        return Scene_section::menu;
    case SCENE_SOLO_BATTLE:
    case SCENE_RETRY_PROMPT:
    case SCENE_FREE_BATTLE:
    case SCENE_NET_BATTLE:
    case SCENE_NET_BATTLE_END:
    case SCENE_REPLAY_PLAY:
    case SCENE_DEMO_PLAY:
        return Scene_section::battle;
    case SCENE_FADE_LOAD:
    case SCENE_NET_LOAD:
        return Scene_section::loading;
    case SCENE_DISCONNECT:
        return Scene_section::disconnect;
    default:
        return Scene_section::none;
    }
}

void draw_scene_frame(Game_Scene& scene) {
    const Ui_centre c = ui_centre(scene);
    switch (scene_section(scene.latched_state.load())) {
    case Scene_section::menu:
        draw_menu_section(scene, c);
        break;
    case Scene_section::battle:
        draw_battle_section(scene, c);
        break;
    case Scene_section::loading:
        draw_loading_section(scene, c);
        break;
    case Scene_section::disconnect:
        draw_disconnect_section(scene);
        break;
    case Scene_section::none:
        break;
    }
    // Runs for every state, none included, and last, so notices and chat lie over the section.
    draw_scene_tail(scene, c);
}
