#pragma once
// Enemy-AI scripts: small text-block files that give a computer player up to four
// situations (attack nodes), each with a condition and eight weighted actions, and
// the three distances that split its attacks into close, middle and far range.
//
//   close_range 300
//   middle_range 1200
//   far_range 3000
//   AttackNode 0 {
//       Change CS_DIST 0 500
//       Action 0 AI_MOVE_CHASE AI_MOVE_DASH AI_ATTACK_CLOSE_C 40 60 10
//   }
//
// An "Action" line names its action (0 to 7), then any number of move and attack
// keywords whose values add up, then weight, T1 and T2. A line the script cannot
// mean (a node or action number out of range, a number missing) is refused with one
// "インポートエラー" line naming the file and line; numbers too large for their
// field are cut to it with the same line.
#include "data/text_block.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Move flags of an action. An acting AI's state keeps them as its move bits, with the
// strafe side as bit 1 (right) or 2 (left) in place of AI_MOVE_AROUND.
enum : uint16_t {
    AI_MOVE_AROUND = 3,    // strafe
    AI_MOVE_CHASE = 4,     // forward
    AI_MOVE_AWAY = 8,      // back
    AI_MOVE_DASH = 16,
    AI_MOVE_JAMP = 32,
};

// Attack flags of an action: which weapon fires in which range band.
enum : uint16_t {
    AI_ATTACK_MAIN_C = 1,
    AI_ATTACK_SUB_C = 2,
    AI_ATTACK_CLOSE_C = 4,
    AI_ATTACK_MAIN_M = 16,
    AI_ATTACK_SUB_M = 32,
    AI_ATTACK_CLOSE_M = 64,
    AI_ATTACK_MAIN_L = 256,
    AI_ATTACK_SUB_L = 512,
    AI_ATTACK_CLOSE_L = 1024,
};
constexpr uint16_t AI_ATTACK_MAIN_ALL = AI_ATTACK_MAIN_C | AI_ATTACK_MAIN_M | AI_ATTACK_MAIN_L;
constexpr uint16_t AI_ATTACK_SUB_ALL = AI_ATTACK_SUB_C | AI_ATTACK_SUB_M | AI_ATTACK_SUB_L;
constexpr uint16_t AI_ATTACK_CLOSE_ALL = AI_ATTACK_CLOSE_C | AI_ATTACK_CLOSE_M | AI_ATTACK_CLOSE_L;

// Condition types of a node ("Change" line). 0: the node is never active by itself.
enum : int32_t {
    CS_NONE = 0,
    CS_DEFALT = 1,         // always
    CS_DIST = 2,           // the distance to the opponent at the last decision
    CS_HP = 3,             // the machine's own armour gauge, 0 to 255
    CS_TIME = 4,           // the battle's seconds left
    CS_CHGFLG = 5,         // the machine is in a guard state
};

constexpr int AI_ACTIONS = 8;
constexpr int AI_NODES = 4;
constexpr uint16_t AI_DEFAULT_T1 = 300;    // frames an action lasts when the script gives none
constexpr uint16_t AI_WEIGHT_MAX = 255;    // a weight is a percentage held in a byte

// The refusal line of a script.
constexpr const char* ENEMY_AI_IMPORT_ERROR = "インポートエラー";

// One "Action" line.
struct _AIACTION {
    uint16_t weight;       // percent chance of the action
    uint16_t move;         // AI_MOVE_* added up
    uint16_t attack;       // AI_ATTACK_* added up
    uint16_t t1;           // frames the action lasts
    uint16_t t2;           // the frame of the action from which its attacks start
};
static_assert(sizeof(_AIACTION) == 10);

// One "AttackNode" block.
struct _AINODE {
    _AIACTION actions[AI_ACTIONS];
    int32_t condition;     // CS_*; only its low byte is read
    int32_t minimum;
    int32_t maximum;

    // Every weight and flag 0, T1 300, T2 0, condition 0, minimum and maximum 0.
    void init();
};
static_assert(sizeof(_AINODE) == 92);
static_assert(offsetof(_AINODE, condition) == 80 && offsetof(_AINODE, maximum) == 88);

// A whole script.
struct _AICONFIG {
    _AINODE nodes[AI_NODES];
    float close_range;
    float middle_range;
    float far_range;
    int32_t wait;          // frames between actions (set from the level, not the script)

    // Every node as _AINODE::init; ranges and wait 0.
    void init();
};
static_assert(sizeof(_AICONFIG) == 384);
static_assert(offsetof(_AICONFIG, close_range) == 368 && offsetof(_AICONFIG, wait) == 380);

class Enemy_AI_cfg;

// The lines of one "AttackNode" block, read into a node.
class Enemy_AI_item final : public ModelImportBase {
public:
    _AINODE node{};
    Enemy_AI_cfg* owner = nullptr;      // for the file name and line numbers of messages

    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

private:
    void read_change(const Token_list& tokens, Line_pos cursor);
    void read_action(const Token_list& tokens, Line_pos cursor);
};

// The top level of a script: the ranges and the attack nodes. Holds its node parser,
// so the pair lives and dies together.
class Enemy_AI_cfg final : public ModelImportBase {
public:
    Enemy_AI_cfg() { item_.owner = this; }
    Enemy_AI_cfg(const Enemy_AI_cfg&) = delete;
    Enemy_AI_cfg& operator=(const Enemy_AI_cfg&) = delete;

    _AICONFIG config{};

    // Initialises the configuration, then reads the lines into it; label names the
    // file in messages. Refused lines print their line and are skipped.
    void parse_text(const Text_lines& lines, std::string_view label);
    // The lines read from an archive (or its loose folder). False, configuration
    // untouched, when the file cannot be read.
    bool load(std::string_view folder, std::string_view file_name);

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

    // One "インポートエラー" line: the file, the line at the cursor and what was wrong.
    void report(Line_pos at, const std::string& what) const;
    // The integer token at index i of a line, cut into [low, high] (reported when cut).
    // False, reported, when the token is missing or is not a number.
    bool read_number(const Token_list& tokens, size_t i, int64_t low, int64_t high, Line_pos at, int64_t& out) const;

private:
    Enemy_AI_item item_;
    std::string label_;
    Line_pos first_;
};
