#pragma once
// The ranking tables' drawing is declared with the battle panels
// (client/battle/battle_panels.h); this is what else the tables offer.
#include <cstddef>
#include <cstdint>

// How far a story run got, from its stage word: "7-E " (0x706), "ALL " (0x806),
// "1-1 " (1), else chapter (bits 8-11) "-" stage (bits 0-3), then "a" or "b" for a
// branch mark (bits 4-7) of 1 or 2.
void story_progress_text(uint16_t stage, char* out, size_t size);

// The ranking window is 560 high from cy - 236, so it reaches cy + 324: on a screen
// less than 648 high (2cy) it moves up by the least that keeps its bottom on the
// screen. Returns that move (0 or negative).
int32_t ranking_window_dy(int32_t cy);
