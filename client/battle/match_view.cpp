// The battle seen from the match camera: projection and view, the stage, the posed
// machines from the model list, then shots, effects, trails and shields from the
// sorted effect list, and the watched machine's HUD over them.
#include "client/battle/match_view.h"

#include "client/shell/model_draw.h"
#include "client/scene/scene.h"
#include "data/math/vector.h"
#include "game/match/match.h"

#include <cmath>

namespace {

// Phases that show the battle without a HUD (story scenes, clears, endings).
bool phase_hides_hud(int32_t phase) {
    switch (phase) {
    case 11: case 15: case 20: case 23: case 24: case 25: case 26: return true;
    default: return false;
    }
}

bool scoped_view(const _MATCH& match) {
    if (match.watched_player < 0 || match.spectator_mode >= 2) return false;
    const _PLAYERDATA* p = match.player(match.watched_player);
    return p && p->match.guard_state == 3;
}

} // namespace

Matrix4 match_view_matrix(const _MATCH& match) {
    return matrix_look_at_lh(match.camera_position, match.camera_target);
}

void draw_match_view(_MATCH& match, qv::gfx::Device* device, uint8_t score_flag, const Texture_holder* player_icons,
                     const Texture_holder* system_textures, const Hud_screen& screen) {
    set_projection(device, scoped_view(match) ? 0.5f : 1.5f);
    const Matrix4 view = match_view_matrix(match);
    Model_manager* models = match.resources.models.get();
    if (device && models) {
        const Matrix4 view_projection = matrix_multiply(view, current_projection);
        _DRAWITEM stage;
        stage.init();
        if (models->stage.main()) model_draw::draw_static(models->stage, device, stage, view_projection);
        draw_model_list(match.model_draws, device, models->characters.data(), MODEL_CHARACTER_SLOTS,
                        view_projection);
        draw_model_list(match.effect_draws, device, models->shots.data(), SHOT_MODEL_SLOTS, view_projection);
    }
    if (match.watched_player < 0 || phase_hides_hud(match.phase)) return;
    _PLAYERDATA* watched = match.player(match.watched_player);
    if (!watched) return;   // an index past the world's players: no HUD
    draw_hud(match, device, *watched, score_flag, ui_scale, view, player_icons, system_textures, screen);
}

Hud_screen battle_hud_screen(const Game_Scene& scene) {
    Hud_screen screen;
    screen.width = scene.host.screen_width;
    screen.height = scene.host.screen_height;
    screen.font = scene.hud_font ? scene.hud_font : scene.font_large;
    return screen;
}

void draw_battle_view(Game_Scene& scene) {
    if (!scene.match.battle_ready) return;
    const uint8_t score_flag = scene.latched_state.load() == SCENE_RETRY_PROMPT ? 0 : 1;
    draw_match_view(scene.match, scene.device, score_flag, scene.player_icons.data(), scene.system_textures.data(),
                    battle_hud_screen(scene));
}
