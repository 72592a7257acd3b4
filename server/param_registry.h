#pragma once
// The parameter registry behind the "#set" and "#get" chat commands: each name stands
// for one or more values, of the sender's machine in the running match or of the
// running rule. "#set" writes them and reports the old and new values on the console;
// "#get" gives the current values as an answer text for the sender.
//
// Every value "#set" takes is checked first against the shared limits
// (server/value_limits.h), and the command needs one value for each of the name's
// fields: a refused command changes nothing. Machine values need a machine: the caller
// passes the sender's machine only while a match runs and the sender plays in it.
#include "data/text_block.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct _GAMERULE;
struct _PLAYERDATA;
struct Value_limit;

// The kinds of field a name may stand for (the number shown in the "#set" lines).
enum : int32_t {
    PARAM_PLAYER_FLOAT = 0,  // a float of the machine
    PARAM_PLAYER_INT = 1,    // a 32-bit integer of the machine
    PARAM_RULE_INT = 2,      // a 32-bit integer of the running rule
    PARAM_RULE_BYTE = 3,     // a byte of the running rule
};

// Where a machine value lives in the machine's record.
enum class Param_group : uint8_t { base, status, match, voice, main_weapon, sub_weapon, close_weapon, attack };
// How the value is stored there.
enum class Param_store : uint8_t { f32, i32, u8 };

struct Param_item {
    int32_t type;                 // PARAM_*
    Param_store store;
    Param_group group;            // machine values only
    uint8_t attack_index;         // group attack: 0 to 7
    size_t offset;                // within the group's record, or within the rule
    const Value_limit* limit;     // shared by every item of a name
};

struct Param_entry {
    std::vector<Param_item> items;
};

// What a command works on: the running rule, and the sender's machine (null when no
// match runs or the sender has no machine in it).
struct Param_target {
    _GAMERULE& rule;
    _PLAYERDATA* player = nullptr;
};

// Console lines (UTF-8, each ending in a line feed or continued by the next write).
using Param_console = std::function<void(std::string_view utf8)>;

class Parameter_registry {
public:
    // Builds every entry (the names of the machine's values, of the eight attacks and
    // of the rule).
    Parameter_registry();

    const Param_entry* find(std::string_view name) const;
    size_t size() const { return entries_.size(); }

    // "#set" name value...: tokens as the chat text gives them. Fewer than three tokens:
    // true, nothing done. An unknown name: "parameter not found" and false. A value
    // missing, not a number or outside its limit, or a machine value without a machine:
    // one line and false, nothing changed. Otherwise every field is written, with its
    // old and new value on the console, and true.
    bool set_parameter(const Token_list& tokens, Param_target target, const Param_console& console) const;

    // "#get" name: the answer text for the sender ("name v1 v2 ... "; "not found\n" for
    // an unknown name; empty for a name shorter than two characters or a missing name).
    std::string get_parameter(const Token_list& tokens, Param_target target, const Param_console& console) const;

private:
    std::map<std::string, Param_entry, std::less<>> entries_;
};

// The program's one registry, built on first use.
const Parameter_registry& parameter_registry();

// The chat command entry: a chat text whose first token is exactly "#set" or "#get" is
// run against the target and true is returned (answer: the "#get" answer, else empty;
// ok: the "#set" result, true for "#get"). Any other text: false, nothing done.
bool parameter_command(const Parameter_registry& registry, std::string_view chat_text, Param_target target,
                       const Param_console& console, std::string& answer, bool& ok);

// The console of the program: each line to standard output.
void param_console_stdout(std::string_view utf8);
