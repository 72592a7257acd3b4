#pragma once
// The floor item family: pick-ups that fall to the floor, lie there turning, blink
// before they vanish and are taken by the first machine whose body touches them. Kinds
// 36 (repair), 37 (full repair) and the power-ups 48, 49, 50, 51, 73 and 74: one row
// each in the family's table over one setup and one update. An item does nothing to
// the machine itself: its volume's class (and for a power-up the item code in its
// owner id) reaches the body through the collision pass, and the machine's damage
// intake turns it into a repair or a status.
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Item_row : int16_t {
    ITEM_36, ITEM_37, ITEM_48, ITEM_49, ITEM_50, ITEM_51, ITEM_73, ITEM_74, ITEM_ROWS,
};

// The template sphere of the row (radius size * 20); true only for kind 37.
bool item_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
// One frame of an item: falling, landing, lying, taken, timed out.
bool item_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);

// A falling item that has come this far below the stage's bounds has passed every
// floor it could land on: it ends (the grid's cells do not reach further down).
constexpr float ITEM_FALL_LIMIT = 400.0f;
