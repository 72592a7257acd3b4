#pragma once
// The radio-chat menu: fourteen set phrases in two columns of seven, chosen with
// the pointer or, one step per press, with the directions.
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;

inline constexpr int RADIO_PHRASE_COUNT = 14;
// The phrase of an index 0..13 (CP932); null outside.
const char* radio_phrase(int index);

// The chosen phrase, 0..13 (0 also when the pointer is over no cell).
int32_t radio_menu_step(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy);
void draw_radio_chat_window(const Game_Scene& scene, int8_t selection, float cx, float cy);
