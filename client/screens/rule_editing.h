#pragma once
// What the two rule editors (the free battle's and the lobby's rule panel) share of
// their input handling: a held button's steps (once per press, or repeating while
// held), the walk of the keys through a page's rows and its OK and back buttons,
// the buttons' boxes, and the map files with their preview.
#include "client/screens/menu_input.h"
#include "client/ui/ui_common.h"
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;

// The editors' items besides their rows, and the parts of a row (menu_side).
inline constexpr int RULE_ITEM_OK = 16;
inline constexpr int RULE_ITEM_BACK = 17;
inline constexpr int RULE_SIDE_LEFT = 0;
inline constexpr int RULE_SIDE_RIGHT = 1;
inline constexpr int RULE_SIDE_KEYS = 2;

// The highest victory goal the editors offer: a match keeps its goal in a byte and
// refuses a rule beyond it (the room's server too), so a goal the player can set is one
// a match can be built with.
inline constexpr int32_t RULE_GOAL_MAX = 255;

// A held button repeats its step every frame from this held frame on.
inline constexpr int RULE_REPEAT_FROM_FRAME = 11;

// True on the frame of the press and, for a repeating value, on every frame from
// the 11th held frame.
inline bool rule_button_steps(const _BUTTONSTATE& button, bool repeating) {
    return button.frames_held == 1 || (repeating && button.frames_held >= RULE_REPEAT_FROM_FRAME);
}

// The item the keys reach from `item` on a page of `rows` rows: down (step > 0) walks
// the rows, then OK, then back, then the first row again; up walks the other way.
// No item (negative) goes to the first row down and to back up; a row past the
// page's last counts as the last.
int rule_next_item(int item, int step, int rows);

// The OK (next page) and back buttons of a page centred at (cx, cy): 160 of their 256
// drawn pixels, moved left with their images on a screen too narrow for them
// (ui_button_pair_x).
inline Menu_box rule_ok_box(float cx, float cy) {
    const float left = ui_button_pair_x(cx);
    return {left, cy - 96, left + 160, cy - 32};
}
inline Menu_box rule_back_box(float cx, float cy) {
    const float left = ui_button_pair_x(cx);
    return {left, cy - 32, left + 160, cy + 32};
}

// The top of a row's arrow line on a page centred at (cx, cy): one-line rows 32
// apart from cy - 156, two-line rows 64 apart from cy - 124 (the drawn pages' lines).
inline float rule_line_top(float cy, int row, bool two_line) {
    return two_line ? cy - 124 + 64 * static_cast<float>(row) : cy - 156 + 32 * static_cast<float>(row);
}
// A row's arrow as the pointer tests it: 16 x 16 on the row's line, the left one at
// cx - 368 + left_arrow, the right one at cx + 16.
inline Menu_box rule_arrow_box(float cx, float cy, int row, bool two_line, int side, int left_arrow = 160) {
    const float top = rule_line_top(cy, row, two_line);
    const float left = side == RULE_SIDE_LEFT ? cx - 368 + static_cast<float>(left_arrow) : cx + 16;
    return {left, top, left + 16, top + 16};
}

// Whether map `map` is installed: archive "map\mapNN" (or its loose folder) holds
// "mapNN.mqo". False for a number no map file can have (outside 0..99).
bool map_file_present(int32_t map);
// The preview of map `map` into the scene's map_preview: the old texture is given
// back first, and map_preview_loaded is set only when the new one loaded.
void load_map_preview(Game_Scene& scene, int32_t map);
