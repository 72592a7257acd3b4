/*
 * Reads an enemy script into an _AICONFIG. load fetches the lines, and parse_text resets the
 * configuration and walks them. open_block hands an AttackNode block to the reused item_, which
 * fills its node from Change and Action lines, and the node is then copied into config. Bad
 * numbers are reported through the parser and dropped or cut to their range, so parsing goes on
 * past a mistake. first_ must be set before the walk, because messages count lines from it.
 */
#include "game/ai/enemy_ai_script.h"

#include "data/file_values.h"
#include "data/number_parse.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cstdint>
#include <limits>

namespace {

using qv::Symbol;

// Scripts are matched against these strings, so the spellings DEFALT here and JAMP below are part
// of the script format and must stay.
constexpr Symbol condition_symbols[] = {
    {"CS_DEFALT", CS_DEFALT}, {"CS_DIST", CS_DIST}, {"CS_HP", CS_HP}, {"CS_TIME", CS_TIME}, {"CS_CHGFLG", CS_CHGFLG},
};

constexpr Symbol move_symbols[] = {
    {"AI_MOVE_AROUND", AI_MOVE_AROUND}, {"AI_MOVE_CHASE", AI_MOVE_CHASE}, {"AI_MOVE_AWAY", AI_MOVE_AWAY},
    {"AI_MOVE_DASH", AI_MOVE_DASH},     {"AI_MOVE_JAMP", AI_MOVE_JAMP},
};

constexpr Symbol attack_symbols[] = {
    {"AI_ATTACK_MAIN_C", AI_ATTACK_MAIN_C},   {"AI_ATTACK_SUB_C", AI_ATTACK_SUB_C},
    {"AI_ATTACK_CLOSE_C", AI_ATTACK_CLOSE_C}, {"AI_ATTACK_MAIN_M", AI_ATTACK_MAIN_M},
    {"AI_ATTACK_SUB_M", AI_ATTACK_SUB_M},     {"AI_ATTACK_CLOSE_M", AI_ATTACK_CLOSE_M},
    {"AI_ATTACK_MAIN_L", AI_ATTACK_MAIN_L},   {"AI_ATTACK_SUB_L", AI_ATTACK_SUB_L},
    {"AI_ATTACK_CLOSE_L", AI_ATTACK_CLOSE_L},
};

constexpr int64_t INT32_LOW = std::numeric_limits<int32_t>::min();
constexpr int64_t INT32_HIGH = std::numeric_limits<int32_t>::max();
constexpr int64_t U16_HIGH = std::numeric_limits<uint16_t>::max();
// Node and action numbers are read whole, so an out-of-range one is named as written.
constexpr int64_t INDEX_LOW = std::numeric_limits<int64_t>::min();
constexpr int64_t INDEX_HIGH = std::numeric_limits<int64_t>::max();

// A token as the message shows it: at most 24 bytes, so a hostile line stays one line.
std::string shown(std::string_view token) {
    return token.size() <= 24 ? std::string(token) : std::string(token.substr(0, 24)) + "...";
}

// A flag word: the value of each keyword added up, cut to 16 bits.
void add_flag(int64_t& sum, int32_t value) {
    // Added, not OR-ed: a flag of 4 written twice makes 8, which is a different flag. Past the top
    // the sum stays at 65535, all bits set, instead of wrapping.
    sum += value;
    if (sum > U16_HIGH) sum = U16_HIGH;
}

} // namespace

void _AINODE::init() {
    // The values are weight, move, attack, T1 and T2. Weight 0 adds nothing to the running sum, so
    // an action the script leaves out is not chosen.
    for (_AIACTION& a : actions) a = {0, 0, 0, AI_DEFAULT_T1, 0};
    condition = CS_NONE;
    minimum = 0;
    maximum = 0;
}

void _AICONFIG::init() {
    for (_AINODE& n : nodes) n.init();
    // With ranges of 0 no distance falls inside a band, so a script without range lines does not
    // attack. No script line sets wait; _ENEMYAI::create fills it from the level.
    close_range = middle_range = far_range = 0.0f;
    wait = 0;
}

// ---- messages and numbers ----------------------------------------------------

void Enemy_AI_cfg::report(Line_pos at, const std::string& what) const {
    const long line = first_ == Line_pos() ? 0 : static_cast<long>(at - first_) + 1;
    const std::string name = qv::cp932_to_utf8(label_);
    qv::console_printf("%s: %s line %ld: %s\n", ENEMY_AI_IMPORT_ERROR, name.c_str(), line, what.c_str());
}

// False means the value must not be used, and the reason is already printed. A number out of range
// still succeeds with the nearest limit: a weight of -5 becomes 0. The messages quote tokens[0],
// so tokens must not be empty.
bool Enemy_AI_cfg::read_number(const Token_list& tokens, size_t i, int64_t low, int64_t high, Line_pos at,
                               int64_t& out) const {
    if (i >= tokens.size()) {
        report(at, shown(tokens[0]) + " is missing a number; the line is ignored");
        return false;
    }
    bool clamped = false;
    if (!qv::parse_int_clamped(tokens[i], low, high, out, clamped)) {
        report(at, shown(tokens[0]) + ": " + shown(tokens[i]) + " is not a number; the line is ignored");
        return false;
    }
    if (clamped)
        report(at, shown(tokens[0]) + ": " + shown(tokens[i]) + " does not fit " + std::to_string(low) + " to " +
                       std::to_string(high) + "; " + std::to_string(out) + " is used");
    return true;
}

// ---- top level ---------------------------------------------------------------

void Enemy_AI_cfg::parse_text(const Text_lines& lines, std::string_view label) {
    config.init();
    label_.assign(label);
    first_ = lines.begin();
    parse_lines(lines, *this);
}

bool Enemy_AI_cfg::load(std::string_view folder, std::string_view file_name) {
    Text_lines lines;
    // Leaves before parse_text, so a failed read keeps the configuration the parser already had.
    if (!load_text_lines(lines, folder, file_name)) return false;
    std::string label(folder);
    label.append("\\").append(file_name);
    parse_text(lines, label);
    return true;
}

bool Enemy_AI_cfg::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "AttackNode") return decline_block();
    int64_t k = 0;
    if (tokens.size() < 3) {
        report(cursor, "AttackNode has no node number; the block is ignored");
        return decline_block();
    }
    if (!read_number(tokens, 1, INDEX_LOW, INDEX_HIGH, cursor, k)) return decline_block();
    // The number was read at 64-bit width, so 4294967296 is refused here instead of wrapping to
    // node 0.
    if (k < 0 || k >= AI_NODES) {
        report(cursor, "AttackNode " + std::to_string(k) + " is outside 0 to 3; the block is ignored");
        return decline_block();
    }
    // A fresh node for every block: what the block does not set stays at its start.
    const Line_pos opening = cursor;
    // parse moves cursor on, so the opening line is kept for this test and for the message after
    // the block.
    const bool closed = block_closed(opening, end);
    item_.node.init();
    item_.parse(cursor, end);
    // A second block with the same number replaces the first whole; the two are not merged.
    config.nodes[k] = item_.node;
    if (!closed) report(opening, "AttackNode " + std::to_string(k) + " has no closing \"}\"; read to the end of the file");
    return true;
}

bool Enemy_AI_cfg::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    float* range = tokens[0] == "close_range"    ? &config.close_range
                   : tokens[0] == "middle_range" ? &config.middle_range
                   : tokens[0] == "far_range"    ? &config.far_range
                                                 : nullptr;
    int64_t n = 0;
    if (range && read_number(tokens, 1, INT32_LOW, INT32_HIGH, cursor, n)) *range = static_cast<float>(n);
    return ignore_line();
}

// ---- node lines --------------------------------------------------------------

bool Enemy_AI_item::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    if (tokens[0] == "Change" && tokens.size() >= 2) read_change(tokens, cursor);
    if (tokens[0] == "Action") read_action(tokens, cursor);
    return ignore_line();
}

void Enemy_AI_item::read_change(const Token_list& tokens, Line_pos cursor) {
    int32_t type = 0;
    // An unknown word leaves the condition as it was. The bounds are optional: on a fresh node, a
    // minimum of 100 without a maximum leaves the maximum at 0, and the range holds for nothing.
    if (qv::find_symbol(condition_symbols, tokens[1], type)) node.condition = type;
    int64_t n = 0;
    if (tokens.size() >= 3 && owner->read_number(tokens, 2, INT32_LOW, INT32_HIGH, cursor, n))
        node.minimum = static_cast<int32_t>(n);
    if (tokens.size() >= 4 && owner->read_number(tokens, 3, INT32_LOW, INT32_HIGH, cursor, n))
        node.maximum = static_cast<int32_t>(n);
}

void Enemy_AI_item::read_action(const Token_list& tokens, Line_pos cursor) {
    // "Action" i, keywords, then weight, T1 and T2.
    if (tokens.size() < 5) {
        owner->report(cursor, "Action needs its number, weight, T1 and T2; the line is ignored");
        return;
    }
    int64_t i = 0, weight = 0, t1 = 0, t2 = 0;
    if (!owner->read_number(tokens, 1, INDEX_LOW, INDEX_HIGH, cursor, i)) return;
    if (i < 0 || i >= AI_ACTIONS) {
        owner->report(cursor, "Action " + std::to_string(i) + " is outside 0 to 7; the line is ignored");
        return;
    }
    // The three numbers are found from the end, so the count of keywords before them is free. In
    // "Action 2 AI_MOVE_CHASE AI_ATTACK_MAIN_C 40 90 10" n is 7: tokens 4 to 6 are weight, T1 and
    // T2, and the keyword loop takes tokens 2 and 3.
    const size_t n = tokens.size();
    // All three are read before the node is touched, so a bad one leaves the action as it was.
    if (!owner->read_number(tokens, n - 3, 0, AI_WEIGHT_MAX, cursor, weight) ||
        !owner->read_number(tokens, n - 2, 0, U16_HIGH, cursor, t1) ||
        !owner->read_number(tokens, n - 1, 0, U16_HIGH, cursor, t2))
        return;
    int64_t move = 0, attack = 0;
    for (size_t k = 2; k + 3 < n; ++k) {
        // A word of neither list adds nothing.
        int32_t value = 0;
        if (qv::find_symbol(move_symbols, tokens[k], value)) add_flag(move, value);
        else if (qv::find_symbol(attack_symbols, tokens[k], value)) add_flag(attack, value);
    }
    // A later line with the same action number replaces the whole entry. Flags and times fit their
    // casts, as add_flag and read_number hold them to 65535.
    node.actions[i] = {static_cast<uint16_t>(weight), static_cast<uint16_t>(move), static_cast<uint16_t>(attack),
                       static_cast<uint16_t>(t1), static_cast<uint16_t>(t2)};
}
