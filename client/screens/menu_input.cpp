/*
 * Pointer, key and name-entry helpers that menu pages call, all reading or changing the scene's
 * own cursor, direction hold and text entry.
 */
#include "client/screens/menu_input.h"

#include "client/scene/scene.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_common.h"

#include <cstring>

bool menu_pointer_in(const Game_Scene& s, const Menu_box& b) {
    return ui_pointer_in(s, b.left, b.top, b.right, b.bottom);
}

void menu_pointer_to(Game_Scene& s, const Menu_box& b) {
    // Bounds are truncated before the mean: left 10.9 and right 21.9 give (10 + 21) / 2 = 15.
    s.cursor_x = (static_cast<int32_t>(b.left) + static_cast<int32_t>(b.right)) / 2;
    s.cursor_y = (static_cast<int32_t>(b.top) + static_cast<int32_t>(b.bottom)) / 2;
}

int menu_key_step(const Game_Scene& s, const _INPUTDATA& in) {
    if (s.direction_hold != 1) return 0;
    if (in.direction & INPUT_DIR_DOWN) return 1;
    if (in.direction & INPUT_DIR_UP) return -1;
    return 0;
}

void open_name_entry(Game_Scene& s) {
    begin_text_entry(s.text_entry, s.host.window);
    // The entry takes what the name keeps: 16 bytes, never half a character.
    set_text_entry_limit(s.text_entry, static_cast<int>(sizeof s.save_records.player_name) - 1);
    const char* name = s.save_records.player_name;
    // strnlen stops at the field's size, so a name without a terminator is not read past its end.
    set_text_entry(name, s.text_entry, static_cast<int>(strnlen(name, sizeof s.save_records.player_name)));
    s.text_entry_mode = 2;
}
