#pragma once
// The script-driven computer player. Every frame it reads the match target list,
// keeps to the nearest opponent, picks an action of its script from the node whose
// condition holds, and writes an ordinary input record for its machine, so the
// machine is driven exactly as a player's would be. A skill level from 0 to 10 sets
// how often it dashes, jumps and uses each weapon, and how long it waits between
// actions. Its few random draws come from the simulation's random source, so a
// seeded match plays the same way in every program.
//
// Life of one AI: decide (pick a target and an action) -> act for T1 frames ->
// wait for the wait length -> decide. Losing the target returns it to decide.
#include "game/ai/enemy_ai_script.h"
#include "game/core/target.h"
#include "game/records/input_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where the scripts live: "enemy" + the machine number in two digits + "A.txt" to
// "D.txt" for the status variant 0 to 3.
constexpr const char* ENEMY_AI_FOLDER = "story\\enemy";

constexpr int AI_OPPONENTS = 16;             // the opponents considered, in target-list order
constexpr int AI_LEVEL_MAX = 10;
constexpr uint16_t AI_STATE_DECIDE = 128;
constexpr uint16_t AI_STATE_WAIT = 64;
constexpr float AI_NO_DISTANCE = 200000.0f;  // the distance before any decision
constexpr float AI_LEVEL_VIEW_DISTANCE = 200.0f;  // nearer targets are met level
constexpr float AI_JUMP_HEIGHT = 120.0f;     // a target this much higher is jumped toward

// Acting-state bits (besides the move flags 4 to 32 it keeps).
enum : uint16_t {
    AI_STRAFE_RIGHT = 1,
    AI_STRAFE_LEFT = 2,
};

// The script file of a machine variant: "enemy%02dA.txt" ... "enemy%02dD.txt".
// Empty for a machine outside 0 to 99 or a variant outside 0 to 3.
std::string enemy_ai_file_name(int32_t machine, int32_t variant);

struct _ENEMYAI {
    _AICONFIG config;
    float distance;          // to the target at the last decision
    int32_t own_gauge;       // own armour gauge, 0 to 255
    int32_t time;            // the battle's seconds left
    int32_t enabled;         // below 0: the AI does nothing
    uint16_t state;          // AI_STATE_DECIDE, AI_STATE_WAIT, else acting with its bits
    uint16_t attack_flags;   // of the current action, after the level's filter
    uint16_t counter;        // frames into the current action or wait
    uint16_t t1;             // of the current action
    uint16_t t2;
    int32_t own_id;
    int32_t target_id;       // the opponent, or own_id when there is none
    int32_t slot;            // whose input record the AI writes
    uint8_t level;           // 0 to 10

    // Reads a script into the parser's configuration and copies it here. False, the
    // AI untouched, when the file cannot be read.
    static bool load(std::string_view file_name, Enemy_AI_cfg& parser, std::string_view folder, _ENEMYAI& ai);

    // Sets the AI up for one machine: the configuration from the script (its
    // initial values, when the file cannot be read: the AI then only turns toward
    // its target; one line says so), the level cut to 0 to 10 (one line when it
    // was not), wait 5 x (10 - level) frames. An empty file name loads nothing and
    // says nothing (a slot without a computer player). Always true.
    bool create(int32_t own, int32_t enabled_value, int32_t slot_index, std::string_view file_name,
                std::string_view folder, int32_t level_value);

    // Picks an action of the active node (the last whose condition holds, else node
    // 0) with one draw r of 0 to 99: the first action whose running weight sum
    // exceeds r. Sets T1 and T2, the counter to 0 and the outputs; nothing when the
    // weights sum to r or less. change_flag: the machine is in a guard state.
    void choose_action(bool change_flag, uint16_t& move, uint16_t& attack);

    // One frame: time_counter is the battle's frames left; input is the record of
    // this AI's slot. A disabled AI leaves it as it was.
    void think(const Target_list& targets, int32_t time_counter, _INPUTDATA& input);

    // Writes the controls into the record: direction bits from horizontal (-1 left,
    // +1 right) and vertical (-1 back, +1 forward), the view input from the yaw and
    // pitch differences (x -4 and x 4, truncated), and one frame of each button:
    // attack 1 main, attack 2 close, attack 3 sub, jump, dash as given; lock-on,
    // radio chat and help released. Other fields are left as they were.
    static void encode_pad(int32_t horizontal, int32_t vertical, float yaw_difference, float pitch_difference,
                           bool dash, bool jump, bool main, bool sub, bool close, _INPUTDATA& input);
};
static_assert(sizeof(_ENEMYAI) == 428);
static_assert(offsetof(_ENEMYAI, distance) == 384 && offsetof(_ENEMYAI, state) == 400);
static_assert(offsetof(_ENEMYAI, own_id) == 412 && offsetof(_ENEMYAI, level) == 424);
