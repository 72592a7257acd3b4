// Screens and panels whose own code is not built yet: each keeps the state as it is
// or draws nothing. Each block goes when its screen lands.
#include "client/battle/battle_panels.h"
#include "client/scene.h"

// ---- character selection and preview --------------------------------------------------

bool Game_Scene::update_chara_select(const _INPUTDATA&) { return true; }

void draw_preview_model(Game_Scene&, int32_t) {}

void draw_preview_model_screen_aspect(Game_Scene&, int32_t) {}

// ---- free-rule editor and ranking tables ----------------------------------------------

bool Game_Scene::update_free_rules(const _INPUTDATA&) { return true; }

void draw_trial_ranking(Game_Scene&, int32_t, int32_t, int32_t, int32_t, float, float) {}

void draw_story_ranking(Game_Scene&, int32_t, int32_t, int32_t, float, float) {}

// ---- story event player ---------------------------------------------------------------

bool Game_Scene::step_event(const _INPUTDATA&) { return true; }

void Game_Scene::draw_event(float, float) {}
