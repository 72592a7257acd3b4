#pragma once
// The ground crawlers: shots that keep to the stage floor (snap_to_floor) and slide
// off its walls (the map trace with bounce 1). Kind 09 is a small walking copy of its
// owner's machine that is thrown, unfolds, walks in legs and blows up; kinds 20 and 61
// are whirlwind pillars that start at their owner's feet and chase a target (one
// update over two rows); kind 59 is a mine that arms, then jumps at a target that has
// turned its back to it. One setup over the family's table for all four.
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Crawler_row : int16_t {
    CRAWLER_09, CRAWLER_20, CRAWLER_59, CRAWLER_61, CRAWLER_ROWS,
};

// The template volume of the row; true (the new shot looks up its floor).
bool crawler_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
bool walker_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);      // 09
bool whirlwind_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);   // 20, 61
bool mine_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);        // 59

// A walking copy still thrown (never landed) after this many frames ends in its blast.
constexpr uint32_t WALKER_THROWN_LIMIT = 300;
// Frames a whirlwind fades before it ends, however its fading began.
constexpr uint32_t WHIRLWIND_FADE_FRAMES = 50;
