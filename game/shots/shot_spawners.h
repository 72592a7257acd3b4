#pragma once
// The spawner family and the inert kinds. Spawners post no volume of their own and act
// only by queuing requests: the formations 25 and 26 (one volley of bullets on their
// only update), the turret 30, the fan launcher 34, the roller 66 and the blast layer
// 76. The inert kinds 22 and 32 fill their template and keep the default update,
// which ends them on their first update. One setup over the family's table for all
// eight; the template only stores the damage and blow the requests carry.
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Spawner_row : int16_t {
    SPAWNER_22, SPAWNER_25, SPAWNER_26, SPAWNER_30, SPAWNER_32, SPAWNER_34, SPAWNER_66, SPAWNER_76, SPAWNER_ROWS,
};

bool spawner_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
// Kinds 25 and 26: the volley of the row, then the end.
bool formation_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool turret_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool fan_launcher_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool roller_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool blast_layer_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);

// A roller ends after this many frames whether it ever reached the floor or not.
constexpr uint32_t ROLLER_LIFETIME = 179;
