#pragma once
// What the title and the solo menu share of their input handling: item boxes for
// the pointer, the one-step-per-press up/down keys, the pointer put on an item's
// centre, and opening the name entry on the player's name.
#include "game/records/input_record.h"

class Game_Scene;

// A box in screen pixels as floats; the pointer test truncates each bound toward
// zero and is strict on all four sides.
struct Menu_box {
    float left, top, right, bottom;
};

bool menu_pointer_in(const Game_Scene& scene, const Menu_box& box);
// The pointer on the box's centre (integer mean of the truncated bounds).
void menu_pointer_to(Game_Scene& scene, const Menu_box& box);
// +1 for down, -1 for up, on the first frame of a direction press only; else 0.
int menu_key_step(const Game_Scene& scene, const _INPUTDATA& input);

// Opens the text entry on the player's name (name and difficulty screen).
void open_name_entry(Game_Scene& scene);
