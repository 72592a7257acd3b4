#pragma once
// The bullet family: a single volume that flies, stops at the stage walls, reacts to
// what touched it, lives a fixed number of frames and leaves a burst or a blast
// behind. Kinds 01, 03, 05, 06, 11, 15, 16, 18, 28, 31, 40, 53, 54, 60 and 64: one row
// each in the family's table, with small functions for the grenade (03), the beam (11),
// the cluster bomb (28) and the sticky mine (54).
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Bullet_row : int16_t {
    BULLET_01, BULLET_03, BULLET_05, BULLET_06, BULLET_11, BULLET_15, BULLET_16, BULLET_18,
    BULLET_28, BULLET_31, BULLET_40, BULLET_53, BULLET_54, BULLET_60, BULLET_64, BULLET_ROWS,
};

// The template volume of the row; true (the new shot looks up its floor).
bool bullet_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
// The family's frame, as kinds 01, 05, 06, 15, 16, 18, 31, 40, 53, 60 and 64 fly.
bool bullet_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool grenade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool beam_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool cluster_bomb_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool sticky_mine_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);

// A sticky mine still falling after this many frames (thrown off the stage, where
// nothing stops it) ends without a blast.
constexpr uint32_t MINE_FLIGHT_LIMIT = 1800;
