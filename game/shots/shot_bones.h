#pragma once
// The bone-mounted weapons: shots that do not fly on their own but take their place
// every frame from the bones of their owner's machine, from the pose every program
// computes every frame. Kinds 12 and 17 (a spark sphere on a bone), 13 (a sphere on a
// bone reaching toward the owner's eye) and 44 (a spark sphere that sheds effects)
// share one update; 02 (a blade between two bones), 72 (a long beam along a bone axis),
// 23 (a twin-cannon beam from the bones "canon3[L]" and "canon3[R]") and 42 (a claw on
// a tether to the bone "deadman") have updates of their own. One setup fills every
// member's template volume from its row.
//
// Kinds 02, 12, 13, 17, 44 and 72 read their bones by index (param1, and param2 for 02
// and 72) with an offset in that bone's space (position, and velocity for the second
// bone); those fields keep their request values for the shot's whole life.
//
// What every member does when the machine it hangs on cannot carry it:
// - owner gone (no machine at its slot, or one of another id): the shot ends on that
//   update, before it posts or asks for anything;
// - a bone the owner's skeleton lacks (an index not below its bone count, a named bone
//   its model does not have): the shot ends on that update, before it posts or asks
//   for anything (the skeleton reports it once);
// - the attack-bound members (02, 12, 13, 17, 44, and 72 while active) belong to the
//   attack their owner runs at their first update. They end (72 starts fading) on the
//   first update on which that attack no longer runs: its phase is 0, the owner is not
//   alive, the owner runs another attack (another number), or the same attack afresh
//   or frozen (its frame counter has not moved on by exactly one a frame). An attack
//   that runs on for ever meets the shots' life cap.
// - a network client's copy of a remote shot (updated without the owner's hit list)
//   posts no volume, and the client does not step its owner's attack: the attack's
//   number, phase and the owner's life come from the server's snapshots, while the
//   frame counter is the client's own, which starts again whenever the machine's
//   motion changes (a new walking direction in mid-swing). So the copy of an
//   attack-bound member follows what the snapshots show: it runs while the owner is
//   alive and runs the same attack in its firing phase, and ends (72 starts fading)
//   when that stops or the server announces the shot's end. A client so shows a blade
//   for as long as the server's machine swings it.
#include "game/shots/shot_kinds.h"

// Rows of the family's parameter table.
enum Bone_row : int16_t {
    BONE_02, BONE_12, BONE_13, BONE_17, BONE_23, BONE_42, BONE_44, BONE_72, BONE_ROWS,
};

// The template volume of the row (shape, class, radius; owner id as owner and group,
// the shot's team and scale); true for kinds 23 and 42 (the new shot looks up its
// floor). Kind 23's beam starts from its request position.
bool bone_setup_hit(_PLSHOT& shot, const Shot_kind_row& row);
bool bone_sphere_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);  // 12 13 17 44
bool bone_blade_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);   // 02
bool bone_beam_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);    // 72
bool twin_cannon_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);  // 23
bool tether_claw_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);  // 42

// Kind 42's tether: a vertex pair every TETHER_STEP units from the anchor and one at the
// claw, each ribbon at most TETHER_VERTICES vertices. A tether too long for them keeps
// its first TETHER_VERTICES / 2 - 1 pairs and closes with the pair at the claw (its
// last stretch is then longer than a step): never more vertices than that.
constexpr int32_t TETHER_VERTICES = 200;
constexpr float TETHER_STEP = 9.5f;
