#pragma once
// Values of data-file tokens, read the way the character, status and voice formats
// define them: a number that is not there reads as 0, a byte field takes the low
// 8 bits, texts are cut to their fixed field. Built on the locale-free number
// parsing, so every program reads the same value from the same text.
#include "data/text_block.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

// The leading integer of a token; 0 when there is none or it does not fit 32 bits.
int32_t token_int(std::string_view token);
// The leading float of a token; 0 when there is none (or it is not finite).
float token_float(std::string_view token);
// token_int cut to its low 8 bits ("258" gives 2, "-1" gives 255).
uint8_t token_low8(std::string_view token);
// token_float truncated toward zero, then cut to its low 8 bits; 0 when the value
// lies outside the 32-bit integer range.
uint8_t token_float_low8(std::string_view token);

// quoted_text of a token into a fixed text field: cut on a character boundary to
// size - 1 bytes, always terminated.
void token_text(char* field, size_t size, std::string_view token);
template <size_t N>
void token_text(char (&field)[N], std::string_view token) {
    token_text(field, N, token);
}

// A named value of a data file ("SN_BEAMGUN", "TM_SHOT", "M_ATTACK1").
struct Symbol {
    const char* name;
    int32_t value;
};
// The value of the symbol a token names; false when the table has none.
bool find_symbol(std::span<const Symbol> table, std::string_view token, int32_t& out);
// The symbol's value, or the token read as a number.
int32_t symbol_or_int(std::span<const Symbol> table, std::string_view token);

// A record field set by a "key value" line.
enum class Field_kind : uint8_t {
    int32,        // token_int
    float32,      // token_float
    float_low8,   // token_float_low8 into a byte
    text16,       // token_text into a 16-byte text
};
struct Field_key {
    const char* key;
    uint16_t offset;
    Field_kind kind;
};
// When token 0 names a key of the table and token 1 exists, stores token 1 into
// that field of the record and returns true.
bool set_keyed_field(std::span<const Field_key> table, void* record, const Token_list& tokens);

} // namespace qv
