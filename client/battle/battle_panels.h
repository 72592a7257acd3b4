#pragma once
// The panels the battle screens draw over the match view: the phase overlay and its
// score tally, the versus splash, the status, goal and result boards, the ranking
// tables and the character preview.
#include "client/battle/match_view.h"

#include <cstdint>

class Game_Scene;
struct _MATCH;
namespace qv::gfx {
class Device;
}

// Phase banners, the continue countdown, game over, the stage-clear tally and the
// clear screens, by the match phase.
void draw_match_overlay(_MATCH& match, qv::gfx::Device* device, const Hud_screen& screen);

// The versus splash of a match's opening: x is the centre line, y the top.
void draw_versus_splash(Game_Scene& scene, float x, float y);

// Status, goal and result boards.
void draw_trial_name_line(Game_Scene& scene, int32_t machine, int32_t type, float x, float y);
void draw_trial_goal_panel(Game_Scene& scene, int32_t show_time, float x, float y);
void draw_match_in_progress_notice(Game_Scene& scene, int32_t show_time, float x, float y);
void draw_story_board(Game_Scene& scene, float cx, float cy);
void draw_team_result_board(Game_Scene& scene, int32_t result);
void draw_team_status_board(Game_Scene& scene);

// Ranking tables of a difficulty; the highlighted rank blinks with the blink clock.
void draw_trial_ranking(Game_Scene& scene, int32_t difficulty, int32_t blink_clock, int32_t highlighted_rank,
                        int32_t result_view, float cx, float cy);
void draw_story_ranking(Game_Scene& scene, int32_t difficulty, int32_t blink_clock, int32_t highlighted_rank,
                        float cx, float cy);

// The character preview: into the preview render target in a colour set, or onto the
// current target with the screen's aspect (hold 1 stops the motion on its last frame).
void draw_preview_model(Game_Scene& scene, int32_t colour);
void draw_preview_model_screen_aspect(Game_Scene& scene, int32_t hold);
