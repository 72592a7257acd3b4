/*
 * Turns file bytes into lines, lines into tokens, and tokens into calls on a parser object.
 * Text_lines copies the bytes into storage it owns; lines and tokens are views into it, so the
 * list must outlive both. The parse loop tokenizes the line at the cursor and calls open_block or
 * read_line, and nested parsers advance that same cursor. Loading, skipping and parsing share one
 * tokenizer, and parse and pass_block test lines in the same order, so they agree on which lines
 * open and close a block. The line readers check a token list's shape before converting its
 * values.
 */
#include "data/text_block.h"

#include "data/number_parse.h"
#include "data/pack.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Byte classes of the tokenizer.
enum : uint8_t { CLASS_PLAIN = 0, CLASS_SPACE = 1, CLASS_QUOTE = 2, CLASS_END = 3 };

// Bytes not named here stay 0, which is CLASS_PLAIN; that covers 0x80 to 0xFF, so double-byte
// characters are not split.
constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> c{};
    c[' '] = c['\t'] = c['\v'] = c['\f'] = CLASS_SPACE;
    c['"'] = CLASS_QUOTE;
    c['\r'] = c['\n'] = CLASS_END;
    return c;
}
constexpr std::array<uint8_t, 256> byte_class = make_classes();

// The cast keeps the index within 0 to 255 where char is signed.
uint8_t class_of(char c) { return byte_class[static_cast<uint8_t>(c)]; }

// The nesting depth of parse calls on this thread.
thread_local int parse_depth = 0;

// Lowers the depth in its destructor, so each return path of parse restores the count.
struct Depth_guard {
    Depth_guard() { ++parse_depth; }
    ~Depth_guard() { --parse_depth; }
};

void step(Line_pos& cursor, Line_pos end) {
    if (cursor != end) ++cursor;
}

} // namespace

// ---- Text_lines -------------------------------------------------------------

void Text_lines::clear() {
    // Views and positions taken from the list earlier are invalid after this.
    lines_.clear();
    chunks_.clear();
    chunk_left_ = 0;
    chunk_next_ = nullptr;
}

char* Text_lines::store(size_t n) {
    // The padding must fit too, but chunk_next_ moves on by n alone, so lines pack tightly. A line
    // of 5000 bytes gets a chunk of 5016. Full chunks stay where they are, which keeps earlier
    // views valid.
    if (n + TEXT_LINE_PADDING > chunk_left_) {
        const size_t size = n + TEXT_LINE_PADDING > 4096 ? n + TEXT_LINE_PADDING : 4096;
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        chunk_next_ = chunks_.back().get();
        chunk_left_ = size;
    }
    char* p = chunk_next_;
    std::memset(p + n, 0, TEXT_LINE_PADDING);  // the next line's bytes replace it
    chunk_next_ += n;
    chunk_left_ -= n;
    return p;
}

void Text_lines::push_back(std::string_view line) {
    char* p = store(line.size());
    if (!line.empty()) std::memcpy(p, line.data(), line.size());
    // May move the array of views, which invalidates each Line_pos taken before; the bytes
    // themselves do not move.
    lines_.emplace_back(p, line.size());
}

bool Text_lines::assign_text(std::string_view text, std::string_view label) {
    // Frees the old storage before the copy, so text must not point into this same list.
    clear();
    if (text.empty()) return true;
    // The whole text is one stored block. An inner line is followed by its line feed and the next
    // line, not by zeros, so the tokenizer has to mask off what it reads beyond a line.
    char* base = store(text.size());
    std::memcpy(base, text.data(), text.size());
    const char* p = base;
    const char* const e = base + text.size();
    bool first = true;
    while (p < e) {
        while (p < e && *p == '\n') ++p;
        if (p == e) break;
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
        const char* stop = lf ? lf : e;
        const auto length = static_cast<size_t>(stop - p);
        if (length > TEXT_MAX_LINE) {
            qv::console_printf("text file %s: line %zu is longer than %zu bytes\n", qv::cp932_to_utf8(label).c_str(),
                               lines_.size() + 1, TEXT_MAX_LINE);
            clear();
            return false;
        }
        lines_.emplace_back(p, length);
        if (!first && length >= 3 && std::memcmp(p, "Eof", 3) == 0) break;
        first = false;
        // Stops on the line feed; the skip at the top of the loop passes it along with any that
        // follow.
        p = stop;
    }
    return true;
}

bool load_text_lines(Text_lines& lines, std::string_view archive_name, std::string_view entry_name) {
    lines.clear();
    Pack_data handle;
    if (!pack_registry().load(archive_name, entry_name, handle) || handle.size == 0) return false;
    std::string label;
    label.append(archive_name).append(":").append(entry_name);
    // The bytes are copied here, so the lines do not depend on handle after the return.
    return lines.assign_text({reinterpret_cast<const char*>(handle.data), handle.size}, label);
}

// ---- tokens -----------------------------------------------------------------

namespace {

// The byte-at-a-time tokenizer: the reference, and the path for lines with quotes.
void tokenize_bytes(std::string_view line, Token_list& tokens) {
    tokens.clear();
    const char* p = line.data();
    const char* const e = p + line.size();
    while (p < e) {
        uint8_t c = class_of(*p);
        if (c == CLASS_SPACE) {
            ++p;
            continue;
        }
        if (c == CLASS_END) return;
        const char* start = p;
        bool quoted = false;
        // A token ends at whitespace only outside quotes: the line a "b c"d gives the tokens a and
        // "b c"d. A quote that is never closed runs the token to the end of the line.
        for (;;) {
            while (p < e && class_of(*p) == CLASS_PLAIN) ++p;
            if (p == e) break;
            c = class_of(*p);
            if (c == CLASS_QUOTE) {
                quoted = !quoted;
                ++p;
            } else if (c == CLASS_SPACE && quoted) {
                ++p;
            } else {
                break;  // whitespace outside quotes, or the end of the line
            }
        }
        tokens.emplace_back(start, static_cast<size_t>(p - start));
        if (p < e && class_of(*p) == CLASS_END) return;
    }
}

#if defined(__SSE2__)

// Whitespace and special (quote, CR, LF) bits of the 16 bytes at p.
[[gnu::always_inline]] inline void classify16(const char* p, uint32_t& space, uint32_t& special) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto eq = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i ws = _mm_or_si128(_mm_or_si128(eq(' '), eq('\t')), _mm_or_si128(eq('\v'), eq('\f')));
    const __m128i sp = _mm_or_si128(eq('"'), _mm_or_si128(eq('\r'), eq('\n')));
    space = static_cast<uint32_t>(_mm_movemask_epi8(ws));
    special = static_cast<uint32_t>(_mm_movemask_epi8(sp));
}

// The bits of len (1 to 16) bytes of a line at offset at. Padded lines may be
// read past their end; others are never read outside the line.
template <bool Padded>
void classify_chunk(const char* line, size_t n, size_t at, size_t len, uint32_t& space, uint32_t& special) {
    // A padded read goes at most 15 bytes past the line's end, within TEXT_LINE_PADDING.
    if (Padded || len == 16) {
        classify16(line + at, space, special);
    } else if (n >= 16) {
        // The last bytes of a line of 16 or more: the 16 bytes ending there.
        classify16(line + n - 16, space, special);
        // Moves the wanted bytes down to bit 0. With n 20, at 16 and len 4 the load covers bytes 4
        // to 19, and a shift by 12 puts byte 16 at bit 0.
        space >>= 16 - len;
        special >>= 16 - len;
    } else {
        char copy[16] = {};
        std::memcpy(copy, line + at, len);
        classify16(copy, space, special);
    }
}

// Tokens are the runs of non-whitespace bytes, found 64 bytes at a time from bit
// masks; a line holding a double quote goes to the byte-at-a-time path.
template <bool Padded>
void tokenize_wide(std::string_view line, Token_list& tokens) {
    tokens.clear();
    const char* p = line.data();
    const size_t n = line.size();
    bool open = false;  // a token runs on from the previous block
    size_t start = 0;
    for (size_t o = 0; o < n; o += 64) {
        const size_t block = n - o < 64 ? n - o : 64;
        uint64_t space = 0;
        uint64_t special = 0;
        for (size_t c = 0; c < block; c += 16) {
            uint32_t s, q;
            classify_chunk<Padded>(p, n, o + c, block - c < 16 ? block - c : 16, s, q);
            space |= uint64_t{s} << c;
            special |= uint64_t{q} << c;
        }
        const uint64_t in_block = block == 64 ? ~uint64_t{0} : (uint64_t{1} << block) - 1;
        // Drops marks from bytes beyond the line, such as the line feed or a quote of the next
        // line, which a padded read also sees.
        special &= in_block;
        size_t valid = block;
        bool last = o + block == n;
        if (special) {
            // The lowest mark decides, so a quote after a carriage return is ignored. A quote
            // before one restarts the line in tokenize_bytes, which clears the tokens gathered so
            // far.
            const auto k = static_cast<size_t>(__builtin_ctzll(special));
            if (p[o + k] == '"') return tokenize_bytes(line, tokens);
            valid = k;  // a CR or LF ends the line
            last = true;
        }
        // Bits from valid on are cleared, so a token touching the end still gets a closing edge.
        // For "ab cd" text has bits 0, 1, 3, 4 and edges has 0, 2, 3, 5: tokens at 0 and 3, each 2
        // long. A shift by 64 would be undefined, hence the separate case.
        const uint64_t text = ~space & (valid == 64 ? ~uint64_t{0} : (uint64_t{1} << valid) - 1);
        // Bit j is set where byte j starts or ends a run of text; they alternate.
        uint64_t edges = text ^ ((text << 1) | (open ? 1 : 0));
        // With a token carried over, the first edge is its end. That may be bit 0, when the token
        // filled the previous block exactly. No edge at all means the token covers this block too
        // and stays open.
        if (open && edges) {
            tokens.emplace_back(p + start, o + static_cast<size_t>(__builtin_ctzll(edges)) - start);
            edges &= edges - 1;
            open = false;
        }
        while (edges) {
            const size_t first = o + static_cast<size_t>(__builtin_ctzll(edges));
            edges &= edges - 1;
            // A start without an end: the run reaches bit 63, and the next block may continue it.
            if (!edges) {
                start = first;
                open = true;
                break;
            }
            tokens.emplace_back(p + first, o + static_cast<size_t>(__builtin_ctzll(edges)) - first);
            edges &= edges - 1;
        }
        if (last) {
            // Reached with open set only when the last block is a full 64 bytes ending in text,
            // where the closing edge was shifted out.
            if (open) tokens.emplace_back(p + start, o + valid - start);
            return;
        }
    }
}

#endif

// Padded: the line lies in a Text_lines' storage, which may be read past its end.
template <bool Padded>
void tokenize(std::string_view line, Token_list& tokens) {
#if defined(__SSE2__)
    tokenize_wide<Padded>(line, tokens);
#else
    tokenize_bytes(line, tokens);
#endif
}

} // namespace

void tokenize_line(std::string_view line, Token_list& tokens) { tokenize<false>(line, tokens); }

// ---- the parse loop ---------------------------------------------------------

bool ModelImportBase::parse(Line_pos& cursor, Line_pos end) {
    Depth_guard depth;
    if (parse_depth > TEXT_MAX_DEPTH) {
        qv::console_printf("text block nested deeper than %d levels: skipped\n", TEXT_MAX_DEPTH);
        return skip_block(cursor, end);
    }
    step(cursor, end);  // the header or the block's opening line is not handed over
    Token_list tokens;
    while (cursor != end) {
        tokenize<true>(*cursor, tokens);
        if (tokens.empty()) {
            ++cursor;
            continue;
        }
        // Tested before the braces, so a comment line ending in "{" opens nothing.
        if (tokens.front() == ";") {
            read_line(tokens, cursor, end);
            // A handler that reads further lines itself must leave the cursor on the last one it
            // used, because this step passes that line.
            step(cursor, end);
            continue;
        }
        if (tokens.back() == "{") {
            // Kept because a handler may move the cursor and then decline; the skip has to start
            // from the opening line.
            const Line_pos opening = cursor;
            if (open_block(tokens, cursor, end)) {
                if (cursor != opening) continue;
                // A handler that accepted without moving would be called again forever.
                qv::console_write("text block handler accepted a block without reading it: skipped\n");
            }
            cursor = opening;
            skip_block(cursor, end);
            continue;
        }
        if (tokens.front() == "}") {
            ++cursor;
            return true;
        }
        read_line(tokens, cursor, end);
        step(cursor, end);
    }
    return true;
}

namespace {

// Moves the cursor from a block's opening line to just after its matching "}", or
// to end; true when the "}" was found.
bool pass_block(Line_pos& cursor, Line_pos end) {
    step(cursor, end);
    Token_list tokens;
    // Counts only blocks nested inside. One inner block takes the depth to 1 and back to 0, and
    // the outer "}" then takes it to -1, which ends the search.
    int depth = 0;
    while (cursor != end) {
        tokenize<true>(*cursor, tokens);
        ++cursor;
        if (tokens.empty() || tokens.front() == ";") continue;
        if (tokens.back() == "{") {
            ++depth;
        } else if (tokens.front() == "}" && --depth < 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ModelImportBase::skip_block(Line_pos& cursor, Line_pos end) {
    // The result is dropped on purpose: an unclosed block leaves the cursor at end, which stops
    // the caller's loop.
    pass_block(cursor, end);
    return true;
}

// The position is passed by value, so the caller's cursor stays on the opening line.
bool block_closed(Line_pos opening, Line_pos end) { return pass_block(opening, end); }

bool parse_lines(const Text_lines& lines, ModelImportBase& parser) {
    if (lines.empty()) return true;
    Line_pos cursor = lines.begin();
    return parser.parse(cursor, lines.end());
}

// ---- line readers -----------------------------------------------------------

std::string quoted_text(std::string_view token) {
    const size_t open = token.find('"');
    if (open == std::string_view::npos) return std::string(token);
    const size_t close = token.find('"', open + 1);
    return std::string(token.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

std::string text_between(std::string_view text, std::string_view opening, std::string_view closing) {
    const size_t open = text.find(opening);
    if (open == std::string_view::npos) return {};
    const size_t from = open + opening.size();
    // Searching from behind the opening mark lets both marks be the same: a|b|c with "|" twice
    // gives b.
    const size_t close = text.find(closing, from);
    if (close == std::string_view::npos) return {};
    return std::string(text.substr(from, close - from));
}

std::string quoted_segments(std::string_view token) {
    std::string out;
    size_t i = 0;
    for (;;) {
        const size_t open = token.find('"', i);
        if (open == std::string_view::npos) return out;
        // This case and the empty pair below also discard the segments already joined. A quote
        // without a partner further on keeps them: "ab"x"cd" gives abcd, and "ab"c"d gives ab.
        if (open + 1 == token.size()) return {};
        const size_t close = token.find('"', open + 1);
        if (close == std::string_view::npos) return out;
        if (close == open + 1) return {};
        out.append(token.substr(open + 1, close - open - 1));
        i = close + 1;
    }
}

namespace {

bool keyed(const Token_list& tokens, size_t count, std::string_view key) {
    // The size is compared first, so an empty list never reaches tokens[0]; callers likewise index
    // the values only after this succeeds.
    return tokens.size() == count && tokens[0] == key;
}

} // namespace

bool read_key_string(const Token_list& tokens, std::string_view key, std::string& out) {
    if (!keyed(tokens, 3, key) || tokens[1] != "=") return false;
    // An unquoted value yields an empty string and still counts as success.
    out = quoted_segments(tokens[2]);
    return true;
}

bool read_three_floats(const Token_list& tokens, float out[3]) {
    if (tokens.size() != 3) return false;
    bool all = true;
    // The &= does not stop at a failure, so later values are still read and out can be partly
    // updated when the result is false.
    for (int i = 0; i < 3; ++i) all &= qv::parse_float(tokens[i], out[i]);
    return all;
}

bool read_key_three_floats(const Token_list& tokens, std::string_view key, float out[3]) {
    if (!keyed(tokens, 4, key)) return false;
    bool all = true;
    for (int i = 0; i < 3; ++i) all &= qv::parse_float(tokens[i + 1], out[i]);
    return all;
}

bool read_key_uint(const Token_list& tokens, std::string_view key, uint32_t& out) {
    return keyed(tokens, 3, key) && qv::parse_uint32(tokens[2], out);
}

bool read_key_int(const Token_list& tokens, std::string_view key, int32_t& out) {
    return keyed(tokens, 2, key) && qv::parse_int32(tokens[1], out);
}

bool read_key_bool(const Token_list& tokens, std::string_view key, bool& out) {
    return keyed(tokens, 2, key) && qv::parse_bool01(tokens[1], out);
}

bool read_key_float(const Token_list& tokens, std::string_view key, float& out) {
    return keyed(tokens, 2, key) && qv::parse_float(tokens[1], out);
}

bool read_block_count(std::string_view token, Line_pos cursor, Line_pos end, uint32_t& out) {
    uint32_t count;
    if (!qv::parse_uint32(token, count)) return false;
    const auto left = static_cast<uint64_t>(end - cursor);  // includes the opening line
    // With 10 lines from the opening line to end, 9 follow it: a count of 9 passes and 10 is
    // refused. The closing "}" counts as a line here, so this is an upper bound and not an exact
    // check.
    if (count >= left) {
        qv::console_printf("text block declares %u elements but only %llu lines follow: refused\n", count,
                           static_cast<unsigned long long>(left > 0 ? left - 1 : 0));
        return false;
    }
    out = count;
    return true;
}
