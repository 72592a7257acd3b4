#pragma once
// The blast family and the zone: still spheres that grow, hold and shrink and hit
// everything near them. Kinds 04, 10 (growing blasts), 14 (a full blast for 15 frames),
// 65 and 75 (columns of fire rising from their base) and the slowing zone 57: one row
// each in the family's table over one setup and one update.
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Blast_row : int16_t {
    BLAST_04, BLAST_10, BLAST_14, BLAST_65, BLAST_75, ZONE_57, BLAST_ROWS,
};

// The template sphere of the row; true for the columns (the new shot looks up its floor).
bool blast_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
// One frame of a blast or the zone: move, lifetime, the row's request at its ages, the
// sphere of this frame's radius posted, its draw item.
bool blast_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
