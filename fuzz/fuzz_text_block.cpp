// Every data and settings file goes through the text-block parser. Hostile text
// must never crash it, allocate on a declared count, or recurse without bound; the
// parse loop's tokenizer (padded path) must agree with the public one.
#include "data/text_block.h"
#include "fuzz/fuzz_common.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

class Fuzz_parser : public ModelImportBase {
public:
    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override {
        uint32_t count = 0;
        if (tokens.size() >= 2 && read_block_count(tokens[1], cursor, end, count)) {
            // A count that passed the check is bounded by the lines left.
            std::string reserve;
            reserve.reserve(count);
        }
        if (tokens[0] == "Object" || tokens[0] == "vertex" || tokens[0] == "}") {
            Fuzz_parser child;
            child.parse(cursor, end);
            return true;
        }
        return decline_block();
    }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) override {
        Token_list again;
        tokenize_line(*cursor, again);
        if (again != tokens) __builtin_trap();
        std::string text;
        float f3[3];
        float f;
        uint32_t u;
        int32_t i;
        bool b;
        read_key_string(tokens, "name", text);
        read_three_floats(tokens, f3);
        read_key_three_floats(tokens, "pos", f3);
        read_key_uint(tokens, "count", u);
        read_key_int(tokens, "level", i);
        read_key_bool(tokens, "on", b);
        read_key_float(tokens, "scale", f);
        for (std::string_view t : tokens) {
            quoted_text(t);
            quoted_segments(t);
            text_between(t, "(", ")");
        }
        return ignore_line();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!fuzz_lines(data, size, lines)) return 0;
    Fuzz_parser parser;
    if (!parse_lines(lines, parser)) __builtin_trap();
    return 0;
}
