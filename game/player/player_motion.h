#pragma once
// Motion codes of a machine and their names, the motion table's entries, and what
// the client hands the per-frame pose when it draws a machine. The operations
// (motion switch, bone twist and queries, pose, world matrix, drawing) are members
// of _PLAYERDATA.
//
// A motion code is group << 8 | index: movement below 0x100 (a requested motion is a
// movement code plus an attack code), attack n at 0x100 x n, reactions and poses from
// 0x900. The story-event scripts and the voice files name them as below.
#include "data/math/vector.h"
#include "data/status/status_records.h"

#include <cstdint>
#include <string_view>

class Model;
struct _DRAWLIST;
struct _PLAYERDATA;

enum : int32_t {
    M_STAND = 0,
    M_FORWARD = 1,
    M_RIGHT = 2,
    M_LEFT = 3,
    M_BACK = 4,
    M_JUMP = 5,
    M_DOWN = 6,
    M_FLOAT = 7,
    M_FLOAT_FORWARD = 8,
    M_FLOAT_RIGHT = 9,
    M_FLOAT_LEFT = 10,
    M_FLOAT_BACK = 11,
    M_STOP = 12,
    M_DASH_FORWARD = 13,
    M_DASH_RIGHT = 14,
    M_DASH_LEFT = 15,
    M_DASH_BACK = 16,
    M_ATTACK1 = 0x100,                // attack n is 0x100 x n, up to M_ATTACK1 x 8
    M_DAMAGE_BACK = 0x900,
    M_DAMAGE_LEFT = 0x901,
    M_DAMAGE_RIGHT = 0x902,
    M_DAMAGE_FRONT = 0x903,
    M_DEAD_FRONT = 0x904,
    M_DROP = 0x905,
    M_FACE_UP = 0x906,
    M_FACE_DOWN = 0x907,
    M_STANDUP_FRONT = 0x908,
    M_STANDUP_BACK = 0x909,
    M_WIN1 = 0x90A,
    M_LOSE = 0x90B,
    M_WIN2 = 0x90C,
    M_WIN3 = 0x90D,
    M_PROVOCATIOM1 = 0x90E,
    M_PROVOCATIOM2 = 0x90F,
    M_PROVOCATIOM3 = 0x910,
    MOTION_HELD_POSE1 = 0x9FE,        // held poses: the motion switch never leaves them
    MOTION_HELD_POSE2 = 0x9FF,
    MOTION_OUT_OF_PLAY = 0x1000,      // the per-frame update does nothing more for the machine
};

// The code of a motion name, with "M_DASH" as another name of M_STOP; 0 for a name
// that is not in the table.
int32_t motion_code_by_name(std::string_view name);

// The index of a bone in a model's skeleton, or -1 when the model (or the model
// itself) lacks it; the first miss of each model and name says so in one line.
int32_t bone_index(const Model* model, const char* bone);

// The motion table's entry of a code (group code >> 8, index code & 255), or null for
// a code whose group or index lies outside the ten groups of 17 entries.
const _MOTIONSET* motion_table_entry(const _PLAYERDATA& player, int32_t code);

// The client's drawing of a machine on a drawn frame; null on the server and in every
// headless program, where the pose is computed all the same.
struct Player_draw_args {
    _DRAWLIST* model_draws = nullptr;  // the list the model item goes to
    bool viewed = false;               // the machine the match camera follows
    int32_t camera_mode = 0;           // the viewed machine's camera (0 to 2)
    float camera_distance = 0.0f;      // from the camera eye: chooses the model level
    bool arm_view = false;             // the local machine seen from inside: arms only
    _DRAWLIST* effect_draws = nullptr; // the list of its flames, ribbons and shield (null: none)
    Vec3 camera_eye;                   // the flames turn toward it
};

// The tint of a machine's model by its guard and item state (ARGB): the hard guard
// orange while its share is below 9545, the items yellow, green, red, blue, magenta.
uint32_t player_tint_colour(const _PLAYERDATA& player);
