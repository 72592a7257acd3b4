#include "client/scene.h"

#include "client/client_sound.h"
#include "client/config/game_cfg.h"

#include <cstring>

uint8_t g_menu_dialog_kind = 0;

Game_Scene::Game_Scene() {
    view.init();
    // A new player: the records block's defaults and the story block reset; the
    // network battle record (block 3) starts with every counter 0.
    save_block1.reset(save_block4);
    save_block3.fill(0);
}
Game_Scene::~Game_Scene() = default;

int Game_Scene::start(const Scene_host& host) {
    host_ = host;
    state = SCENE_NONE;
    // The first change of state: fade toward the title.
    state = SCENE_FADE_LOAD;
    state_frames = 0;
    pointer_x = host.screen_width / 2;
    pointer_y = host.screen_height / 2;
    key_capture = 0;
    Match_services services;
    services.device = host.model_device;
    services.voices = host.voices;
    services.sound = &sound_output();
    services.sound_effects_on = host.se_enabled && *host.se_enabled;
    match.construct(services);
    return 1;
}

int Game_Scene::update(_INPUTDATA input) {
    if (host_.device_reset && *host_.device_reset) return 0;
    ++steps;
    ++state_frames;
    if (state == SCENE_FADE_LOAD) {
        // The loading job of the first fade: every match's resources.
        match.loading_progress = 0;
        load_all_resources(match);
        state = SCENE_TITLE;
        state_frames = 0;
        sound_output().bgm_select_track(0);
    }
    // Title: every action button clicks when it goes down.
    if (state == SCENE_TITLE) {
        for (int b = BUTTON_ATTACK1; b < BUTTON_COUNT; ++b) {
            if (input.buttons[b].frames_held != 1) continue;
            sound_output().play_effect_ui(0, host_.se_volume ? *host_.se_volume : 100.0f);
            break;
        }
    }
    // The menu opened by Esc: confirming it ends the program.
    if (g_menu_dialog_kind == 1 && input.buttons[BUTTON_OK].frames_held == 1) return 1;
    return 0;
}

void Game_Scene::draw() {
    ++draws;
    draw_bgm_notice(*this, true, host_.screen_width / 2, host_.screen_height);
}

void Game_Scene::begin_key_capture() {
    if (!host_.live_keys) return;
    saved_keys_ = std::make_unique<_KEYCONFIG>(*host_.live_keys);
    key_capture = 1;
}

void Game_Scene::cancel_key_capture() {
    if (!saved_keys_) return;
    if (host_.live_keys) std::memcpy(host_.live_keys, saved_keys_.get(), sizeof(_KEYCONFIG));
    saved_keys_.reset();
    key_capture = 0;
    if (state == SCENE_TITLE) state_frames = 600;
}
