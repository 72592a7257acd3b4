#pragma once
// The mesh shots: kinds drawn as one shot model wearing a texture of their owner's
// colour set, with no ribbons. The homing orb (21) that ages faster under fire and ends
// in a blast, the short shot of two models (39), the gun pod (56) that brakes, jumps
// next to its target and fires volleys as a chain of pods, the falling shell (70) that
// the mortar (69) splits into, and the blade (71) that circles its owner's head. One
// setup over the family's table; each kind has a short update of its own.
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Mesh_row : int16_t { MESH_21, MESH_39, MESH_56, MESH_70, MESH_71, MESH_ROWS };

// The template volume of the row (kind 56 also takes its first state from the blow of
// its request, kind 71 starts its path); true but for kind 71 (the floor lookup).
bool mesh_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
bool homing_orb_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool short_shot_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool gun_pod_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool falling_shell_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool circling_blade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);

// An orb and a blade end at an age above this.
constexpr uint32_t MESH_LIFETIME = 1200;
// A short shot ends (without a burst) at an age above this.
constexpr uint32_t SHORT_SHOT_LIFETIME = 30;
// The last state of a pod chain: a pod whose state passes it ends.
constexpr int32_t POD_LAST_STATE = 10;
