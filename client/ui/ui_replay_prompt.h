#pragma once
// The question whether to save the battle's replay. replay_save_state: 0 not asked,
// 1 asking, 2 save when the battle is left. While replay saving is off, or the
// battle is not being recorded (it began with saving off), nothing is drawn and the
// question never opens. In the result phases a hint at the bottom of
// the screen says that decide opens the question (or that the replay will be saved).
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;

// The match phases in which the question may be opened: time up, win, loss, stage
// clear and 17.
bool replay_prompt_phase(int32_t phase);

// 1 when the frame's input was used by the prompt, else 0.
uint8_t replay_save_prompt_step(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy);
// True while the question is on screen.
bool draw_replay_save_prompt(const Game_Scene& scene, float cx, float cy);
