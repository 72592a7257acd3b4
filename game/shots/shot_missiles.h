#pragma once
// The trail missiles: steered and straight missiles that leave a ribbon trail.
//
// Kinds 07, 08, 24, 27, 29, 33, 35, 43, 45, 46, 55 and 67 fly the common missile frame
// (steer, trace the stage, move, react to touches, post a capsule, fade with a
// shrinking trail) as rows of one parameter table. Kinds 52 (cluster missile) and 69
// (mortar shell) fly the same frame with a split of their own in front of it; kinds
// 19 (returning blade), 38 (bouncing shot), 41 (beam), 47 (launch-spin-dash missile),
// 58 (sight-line missile) and 68 (growing flame ring) have updates of their own built
// from the same pieces. The trail history and the ribbons are drawn on the client only
// and never read by the simulation.
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Missile_row : int16_t {
    MISSILE_07, MISSILE_08, MISSILE_19, MISSILE_24, MISSILE_27, MISSILE_29, MISSILE_33,
    MISSILE_35, MISSILE_38, MISSILE_41, MISSILE_43, MISSILE_45, MISSILE_46, MISSILE_47,
    MISSILE_52, MISSILE_55, MISSILE_58, MISSILE_67, MISSILE_68, MISSILE_69, MISSILE_ROWS,
};

// The template capsule of the row; true (the new shot looks up its floor).
bool missile_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
// The common missile frame.
bool missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);
bool returning_blade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);    // 19
bool bouncing_shot_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);      // 38
bool instant_beam_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);       // 41
bool dash_missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);       // 47
bool cluster_missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);    // 52
bool sight_line_missile_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row); // 58
bool flame_ring_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);         // 68
bool mortar_shell_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);       // 69

// A returning blade (kind 19) still out after this many frames of its way back (its
// owner out of reach, or a blade of no speed) ends.
constexpr uint32_t BLADE_RETURN_LIMIT = 600;
// A returning blade is caught when its path of the frame passes this close to its
// owner's eye.
constexpr float BLADE_CATCH_DISTANCE = 30.0f;
// Bullets a cluster missile (kind 52) splits into.
constexpr int32_t CLUSTER_CHILDREN = 15;
// The two numbers child `child` of cluster missile `shot_id` draws (0..9 for the cone
// angle, 0..359 for the turn): a mixing hash of the shot id, the child and the draw,
// so the server, every client and a replay make the same children.
uint32_t cluster_child_draw(int32_t shot_id, int32_t child, int32_t draw);
