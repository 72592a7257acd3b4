/*
 * Turns motion-index text into a table from bone name to animation layer and answers lookups in
 * it. load_mix passes the lines of an archive file to mix_parse_lines, mix::open_block hands a
 * "MotionIndex" block to the index, and MotionIndex::read_line stores its entries. Out-of-range
 * values are stored as read; layer_of is where the range is enforced.
 */
#include "data/model/mix.h"

#include "data/model/mkm.h"
#include "data/model/model_text_local.h"
#include "data/number_parse.h"

namespace {

constexpr std::string_view READER = "mix";

// A token that starts as a decimal number (a sign, then a digit).
bool looks_numeric(std::string_view token) {
    // Only the start is checked: "-7" and "3x" count as numeric, a lone "-" or "upper" does not.
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
    return !token.empty() && token[0] >= '0' && token[0] <= '9';
}

} // namespace

bool MotionIndex::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool MotionIndex::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    int32_t value = 0;
    if (tokens.size() == 2) {
        if (!qv::parse_int32(tokens[1], value)) {
            value = 0;
            // A word stands for 0 without comment; a number that does not fit is a
            // damaged file, so it is said.
            if (looks_numeric(tokens[1]))
                model_text::report(READER, "bone %s: layer %s is not a 32-bit integer: it follows layer 0",
                                   model_text::shown(tokens[0]).c_str(), model_text::shown(tokens[1]).c_str());
        } else if (value < 0) {
            model_text::report(READER, "bone %s follows layer %d, which cannot be: it follows layer 0",
                               model_text::shown(tokens[0]).c_str(), value);
        }
    }
    entries.insert_or_assign(std::string(tokens[0]), value);
    ++line_count;
    revision = next_model_data_revision();
    return true;
}

bool mix::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "MotionIndex") return decline_block();
    // Blocks share the one index, so a second block adds to the first and overrides names they
    // have in common.
    index.parse(cursor, end);
    return true;
}

bool mix::read_line(const Token_list&, Line_pos&, Line_pos) { return ignore_line(); }

int32_t mix::layer_of(std::string_view bone_name, int32_t layer_count) const {
    if (!loaded) return 0;
    auto it = index.entries.find(bone_name);
    // With layer_count 2, a stored 1 is returned, while 2 or -1 gives 0. A layer_count of 0 also
    // gives 0, so the caller needs at least one layer.
    if (it == index.entries.end() || it->second < 0 || it->second >= layer_count) return 0;
    return it->second;
}

void mix_parse_lines(const Text_lines& lines, mix& index) {
    index.loaded = 1;
    parse_lines(lines, index);
}

bool load_mix(mix& index, std::string_view archive, std::string_view entry) {
    return model_text::load_and_parse(archive, entry,
                                      [&index](const Text_lines& lines) { mix_parse_lines(lines, index); });
}
