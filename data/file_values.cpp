/*
 * Reads tokens as numbers, symbols or fixed text and stores them into plain records. A number that
 * fails to parse silently becomes 0, so callers cannot tell it from a written 0. The field setter
 * picks a conversion by the kind in its key table and reuses the same token readers.
 */
#include "data/file_values.h"

#include "data/number_parse.h"
#include "platform/os/cp932.h"

#include <cstring>

namespace qv {

int32_t token_int(std::string_view token) {
    int32_t v = 0;
    return parse_int32(token, v) ? v : 0;
}

float token_float(std::string_view token) {
    float v = 0.0f;
    return parse_float(token, v) ? v : 0.0f;
}

uint8_t token_low8(std::string_view token) { return static_cast<uint8_t>(token_int(token)); }

uint8_t token_float_low8(std::string_view token) {
    const float v = token_float(token);
    // The range is checked before the cast because converting a float outside int32_t is
    // undefined. A token of -1.5 passes, truncates to -1 and gives 255.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

void token_text(char* field, size_t size, std::string_view token) { cp932_copy_field(field, size, quoted_text(token)); }

bool find_symbol(std::span<const Symbol> table, std::string_view token, int32_t& out) {
    for (const Symbol& s : table) {
        if (token == s.name) {
            out = s.value;
            return true;
        }
    }
    return false;
}

int32_t symbol_or_int(std::span<const Symbol> table, std::string_view token) {
    int32_t v;
    return find_symbol(table, token, v) ? v : token_int(token);
}

bool set_keyed_field(std::span<const Field_key> table, void* record, const Token_list& tokens) {
    if (tokens.size() < 2) return false;
    for (const Field_key& k : table) {
        if (tokens[0] != k.key) continue;
        // The table must have been written for the type record points to: offset is a byte
        // distance from its start.
        auto* at = static_cast<uint8_t*>(record) + k.offset;
        switch (k.kind) {
        case Field_kind::int32: {
            const int32_t v = token_int(tokens[1]);
            // Copied bytewise, so the field needs no particular alignment.
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case Field_kind::float32: {
            const float v = token_float(tokens[1]);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case Field_kind::float_low8:
            *at = token_float_low8(tokens[1]);
            break;
        case Field_kind::text16:
            token_text(reinterpret_cast<char*>(at), 16, tokens[1]);
            break;
        }
        return true;
    }
    return false;
}

} // namespace qv
