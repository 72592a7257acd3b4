#pragma once
// The solo menu: the player's name and the difficulty of a solo run, then the
// character selection. menu_page says which page shows: 1 (any value but 0 and -1)
// the name entry with its OK and back buttons, 0 the difficulty list, -1 a stage
// list that nothing opens.
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;

// Difficulty list entries (0 Easy .. 4 Nightmare) and the back item.
inline constexpr int SOLO_BACK_ITEM = 5;
inline constexpr uint32_t SAVE_FLAG_VERY_HARD = 0x100;
inline constexpr uint32_t SAVE_FLAG_NIGHTMARE = 0x200;

// Whether a difficulty entry is offered under these progress flags.
bool difficulty_offered(int entry, uint32_t save_flags);
// The top edge of difficulty list item i (an entry 0..4 or SOLO_BACK_ITEM) on a
// screen centred on (cx, cy): the entries 64 apart from cy - 144; the back item at
// cy + 240, moved up the least that keeps its 64 pixels on the screen.
float difficulty_item_top(int item, float cy);
// The next entry below or above (back item included, with wrap-around) under these flags.
int difficulty_step(int cursor, int step, uint32_t save_flags);

// One update of the solo menu state.
void solo_menu_update(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy);
// The solo menu's screen over the backdrop: banner and page; true (the pointer
// goes on top).
bool draw_solo_menu_screen(Game_Scene& scene, float cx, float cy);
