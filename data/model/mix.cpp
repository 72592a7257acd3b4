#include "data/model/mix.h"

#include "data/model/model_text_local.h"
#include "data/number_parse.h"

namespace {

constexpr std::string_view READER = "mix";

} // namespace

bool MotionIndex::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool MotionIndex::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    int32_t value = 0;
    if (tokens.size() == 2 && qv::parse_int32(tokens[1], value) && value < 0) {
        model_text::report(READER, "bone %s follows layer %d, which cannot be: it follows layer 0",
                           model_text::shown(tokens[0]).c_str(), value);
    }
    if (tokens.size() != 2) value = 0;
    entries.insert_or_assign(std::string(tokens[0]), value);
    ++line_count;
    return true;
}

bool mix::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "MotionIndex") return decline_block();
    index.parse(cursor, end);
    return true;
}

bool mix::read_line(const Token_list&, Line_pos&, Line_pos) { return ignore_line(); }

int32_t mix::layer_of(std::string_view bone_name, int32_t layer_count) const {
    if (!loaded) return 0;
    auto it = index.entries.find(bone_name);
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
