#pragma once
// The one table of limits for every number the server takes from outside: the keys of
// its settings file and the names of the "#set" command. The settings reader and the
// parameter registry both look their limits up here, so a limit is written once.
//
// A value outside its limits is refused: the field keeps what it held, and one console
// line names the source, the key, the value and the limits.
#include <cstdint>
#include <string>
#include <string_view>

struct Value_limit {
    const char* name;        // the settings key or "#set" name; the three weapons share
                             // "weapon_<field>", the eight attacks "attack_<field>"
    double low;              // inclusive
    double high;             // inclusive
};

// The limits of a key or name (exact match); null when it has none.
const Value_limit* find_value_limit(std::string_view name);

// True when value lies within the limit; a null limit accepts everything.
bool value_within(const Value_limit* limit, double value);

// The refusal line of a value outside its limit:
// "<source>: <name> <value> is out of range (<low> to <high>); the old value stays\n".
// The name (CP932) is shown in UTF-8.
std::string out_of_range_line(std::string_view source, std::string_view name, double value, const Value_limit& limit);
// The same with the value as it was written (a number too large for any field).
std::string out_of_range_line(std::string_view source, std::string_view name, std::string_view value_text,
                              const Value_limit& limit);

// What a whole number is, for the lines that refuse one: the settings file and "#set"
// take an integer only when the whole value is one (see qv::parse_whole_number).
inline constexpr const char* WHOLE_NUMBER_HINT = "a whole number: digits, or 0x and hexadecimal digits";

// An integer value read as one whole number (qv::parse_whole_number) and held to its
// limit, or to the 32 bits of an integer field where it has none. `range` gets the
// limits it was held to, for the refusal's line; `out` is written only for ok.
enum class Whole_value { ok, not_a_number, out_of_range };
Whole_value read_whole_value(std::string_view text, const Value_limit* limit, int32_t& out, Value_limit& range);
