#pragma once
// The records a match sends after each step and the checks a received one passes
// before any of it is used. The operations on the world (get_status, snapshot_player,
// apply_status, apply_player_snapshot, update_remote_shots, update_remote) are members
// of _MATCH; this header adds the checks and the two halves of a frame as the server,
// the client and the replay drive them.
#include "game/records/snapshot_records.h"

#include <cstdint>
#include <string>

struct _MATCH;
struct Match_step_view;
struct _VIEWANGLES;

// A received status is usable by this match: its team count is the match's, its last
// victim a player of the match and its winner none or one of the teams. False with why
// naming the first field out of range.
bool match_status_check(const _MATCH& match, const _MATCHSTATUS& status, std::string& why);

// A received snapshot is usable by this match: the player index (its low byte) names a
// player, both event counts are 0 to 8, the requested motion lies in the motion table
// (or is a held pose or out of play), the camera is 0 to 2, the guard state 0 to 5, the
// attack 0 to 8, the life state 0 to 2, every float is finite; each creation record
// has a shot kind the factory makes, a positive id, an owner that is none (0) or a
// player of the match, kind parameters within the owner's skeleton (-1 for a missing
// bone) and finite floats; each end record the marker 1, an id not below 0 and finite
// floats. False with why naming the first field out of range.
bool player_snapshot_check(const _MATCH& match, const _PLAYERSNAPSHOT& snapshot, std::string& why);

// The server's records of the frame just stepped: the status and one snapshot per
// player into snapshots[0 .. player count - 1] (the caller gives room for
// MATCH_MAX_MACHINES). The player count.
int32_t match_build_frame_records(_MATCH& match, _MATCHSTATUS& status, _PLAYERSNAPSHOT* snapshots);

// The client's frame from received records, as far as a recorder builds its own
// records: the frame's timers, the status (null: none arrived), every player's update
// with its snapshot from snapshots[0 .. count - 1] found by player index (a player with
// none, or whose snapshot is refused, is carried forward; a snapshot for no player of
// the match, or a second one for a player, is dropped with one line), then the shots.
// The client's camera is its own business (before this). view and angles as
// apply_player_snapshot takes them. The watched player's view event.
int32_t match_apply_remote_frame(_MATCH& match, const _MATCHSTATUS* status, const _PLAYERSNAPSHOT* snapshots,
                                 int32_t count, bool decide_result, const Match_step_view* view,
                                 const _VIEWANGLES* angles);
// The rest of it: both event queues of every player emptied, then the targets, kill
// voices and the spectator switch. 1 when a machine became a wreck this frame.
int32_t match_finish_remote_frame(_MATCH& match);

// Frees every record of both event queues of player index (nothing for an index out of
// range).
void match_player_queues_clear(_MATCH& match, int32_t index);

// The view a viewed machine turns to as it gets up (the view event "behind"): pitch
// -15, yaw the match camera's orbit yaw turned round into -180 .. 180. A client sets it
// on its local view and reports it with its input (view reset 2), offline as in a
// network battle, so the simulation never reads the camera.
void match_view_behind_camera(const _MATCH& match, float& pitch, float& yaw);
