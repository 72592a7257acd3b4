#pragma once
// Internals shared by the model, skeleton, motion and motion-index readers:
// diagnostics naming the file being read, finite number reading, the small
// pattern matcher that the fixed line forms use, and the counted-chunk reader.
// Not for use outside data/model.
#include "data/text_block.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace model_text {

// While alive, diagnostics of this thread's readers start with label (the
// archive and entry being read); otherwise with the reader's own name.
class Label_scope {
public:
    explicit Label_scope(std::string label);
    ~Label_scope();
    Label_scope(const Label_scope&) = delete;
    Label_scope& operator=(const Label_scope&) = delete;

private:
    std::string previous_;
};

// Loads archive:entry through the archive registry and runs parse(lines) with the
// file named in its diagnostics. False when the file cannot be read (parse is not
// called).
template <class Parse>
bool load_and_parse(std::string_view archive, std::string_view entry, Parse&& parse) {
    Text_lines lines;
    if (!load_text_lines(lines, archive, entry)) return false;
    Label_scope label(std::string(archive) + ":" + std::string(entry));
    parse(lines);
    return true;
}

// load_and_parse with parse_lines into parser.
inline bool load_and_parse_lines(std::string_view archive, std::string_view entry, ModelImportBase& parser) {
    return load_and_parse(archive, entry, [&parser](const Text_lines& lines) { parse_lines(lines, parser); });
}

// One diagnostic line: "<label or reader>: <message>\n". CP932 parts of the
// message must already be converted (see shown()).
void report(std::string_view reader, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A name from a file, converted for the terminal and quoted.
std::string shown(std::string_view cp932);

// parse_float, but a number that spells an infinity, a NaN or a value beyond the
// float range is reported with one line. False (out unchanged) on any refusal.
bool read_float(std::string_view reader, std::string_view text, float& out);

// One conversion target of match_pattern.
struct Scan_slot {
    enum Kind { INT, FLOAT, WORD } kind;
    void* out;
};
inline Scan_slot scan_int(int32_t& v) { return {Scan_slot::INT, &v}; }
inline Scan_slot scan_float(float& v) { return {Scan_slot::FLOAT, &v}; }
inline Scan_slot scan_word(std::string& v) { return {Scan_slot::WORD, &v}; }

// Matches text against a pattern in the manner of the C library's formatted
// input, without its locale or its unbounded buffers: a whitespace byte in the
// pattern matches any run of whitespace (none included); "%d" reads a signed
// 32-bit decimal, "%f" a finite float, "%s" a word of non-whitespace bytes (all
// three skip leading whitespace); any other byte must match itself. Returns the
// number of conversions made before the first mismatch. Each converted value is
// written into its slot as it is read; callers that need all of them check the
// count. A number that overflows or is not finite stops the match (reported with
// one line for floats).
int match_pattern(std::string_view reader, std::string_view text, std::string_view pattern,
                  std::initializer_list<Scan_slot> slots);

// Reads the body of a counted chunk (the opening line, at the cursor, holds the
// keyword, the record count and "{"): the count is checked against the lines that
// follow (a count that is not a number, negative or larger is refused with one line
// and the chunk is skipped); size(count) is called, then fill(i, tokens, line) for
// each non-empty line before the closing "}" while i < count. Lines after the
// count-th are ignored. The cursor ends after the "}" (or at end).
// The count check of read_counted_chunk.
bool check_chunk_count(std::string_view reader, const Token_list& opening, Line_pos cursor, Line_pos end,
                       uint32_t& count);

template <class Size, class Fill>
void read_counted_chunk(std::string_view reader, const Token_list& opening, Line_pos& cursor, Line_pos end,
                        Size&& size, Fill&& fill) {
    uint32_t count = 0;
    if (!check_chunk_count(reader, opening, cursor, end, count)) {
        ModelImportBase::skip_block(cursor, end);
        return;
    }
    size(count);
    ++cursor;
    Token_list tokens;
    size_t filled = 0;
    while (cursor != end) {
        const std::string_view line = *cursor;
        tokenize_line(line, tokens);
        ++cursor;
        if (tokens.empty()) continue;
        if (tokens[0] == "}") return;
        if (filled < count) fill(filled, tokens, line);
        ++filled;
    }
}

} // namespace model_text
