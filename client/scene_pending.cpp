// Screens and panels whose own code is not built yet: each keeps the state as it is
// or draws nothing. Each block goes when its screen lands.
#include "client/battle/battle_panels.h"
#include "client/scene.h"

// ---- status, goal and result boards ---------------------------------------------------

void draw_trial_name_line(Game_Scene&, int32_t, int32_t, float, float) {}

void draw_trial_goal_panel(Game_Scene&, int32_t, float, float) {}

void draw_match_in_progress_notice(Game_Scene&, int32_t, float, float) {}

void draw_story_board(Game_Scene&, float, float) {}

void draw_team_result_board(Game_Scene&, int32_t) {}

void draw_team_status_board(Game_Scene&) {}
