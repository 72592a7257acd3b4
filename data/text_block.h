#pragma once
// The one text-block grammar of every data and settings file, and its parse loop.
//
// A text becomes a list of lines; each line becomes tokens (whitespace-separated,
// double-quoted parts keep their spaces); the parse loop walks the lines and hands
// each one to a parser object: a line whose last token is "{" to open_block, a line
// whose first token is "}" closes the block being read, every other line with
// tokens to read_line. A line whose first token is ";" always goes to read_line.
#include <cstddef>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The longest line a text file may hold; a longer one refuses the whole file.
constexpr size_t TEXT_MAX_LINE = 64 * 1024;
// How deeply accepted blocks may nest; a deeper block is skipped with one line.
constexpr int TEXT_MAX_DEPTH = 64;
// Bytes kept readable (and zero) after the last line of a Text_lines' storage.
constexpr size_t TEXT_LINE_PADDING = 16;

using Token_list = std::vector<std::string_view>;

// A position in a Text_lines; parsers move it forward one line at a time. Only a
// Text_lines hands positions out, so every line a parser sees lies in its padded
// storage (the tokenizer reads whole 16-byte groups).
class Line_pos {
public:
    Line_pos() = default;
    std::string_view operator*() const { return *p_; }
    const std::string_view* operator->() const { return p_; }
    Line_pos& operator++() {
        ++p_;
        return *this;
    }
    Line_pos operator+(ptrdiff_t n) const { return Line_pos(p_ + n); }
    friend bool operator==(Line_pos a, Line_pos b) = default;
    friend ptrdiff_t operator-(Line_pos a, Line_pos b) { return a.p_ - b.p_; }

private:
    friend class Text_lines;
    explicit Line_pos(const std::string_view* p) : p_(p) {}
    const std::string_view* p_ = nullptr;
};

// A list of lines that owns its bytes (CP932, no line feeds unless pushed with them).
// Its storage keeps TEXT_LINE_PADDING readable bytes after every line.
class Text_lines {
public:
    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](size_t i) const { return lines_[i]; }
    Line_pos begin() const { return Line_pos(lines_.data()); }
    Line_pos end() const { return Line_pos(lines_.data() + lines_.size()); }

    void clear();
    // Appends one line as it stands (settings files hand their lines over this way).
    void push_back(std::string_view line);
    // Replaces the list with the lines of a file's bytes: split at line feeds, a run
    // of line feeds counting as one, a carriage return staying on its line; after
    // the first line, a line beginning "Eof" is the last one taken. A line longer
    // than TEXT_MAX_LINE refuses the file: one line naming label, list empty, false.
    bool assign_text(std::string_view text, std::string_view label);

private:
    char* store(size_t n);

    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunk_left_ = 0;
    char* chunk_next_ = nullptr;
    std::vector<std::string_view> lines_;
};

// Reads one file through the archive registry (archive entry or loose file) into
// lines. False, with the list empty, when neither exists, the file is empty or a
// line is too long.
bool load_text_lines(Text_lines& lines, std::string_view archive_name, std::string_view entry_name);

// Splits a line into tokens (the list is cleared first). Whitespace is space, tab,
// vertical tab and form feed; a carriage return or line feed ends the line; bytes
// 0x80-0xFF are never whitespace, so double-byte characters stay whole. A double
// quote toggles quoting and stays in the token.
void tokenize_line(std::string_view line, Token_list& tokens);

// The base of every parser. Parsers are held by value and never deleted through
// this base.
class ModelImportBase {
public:
    // A line whose last token is "{". True: the parser consumed the whole block
    // and the cursor stands after it (a child parser's parse does that). False:
    // declined; the block is skipped.
    virtual bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) = 0;
    // Any other line with tokens; the result is not used.
    virtual bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) = 0;

    // Parses from the line after the cursor (a header or a block's opening line)
    // to the block's closing "}" (the cursor then stands after it) or to end.
    // Always true.
    bool parse(Line_pos& cursor, Line_pos end);
    // From a block's opening line to just after its matching "}", or to end.
    static bool skip_block(Line_pos& cursor, Line_pos end);

protected:
    ModelImportBase() = default;
    ModelImportBase(const ModelImportBase&) = default;
    ModelImportBase& operator=(const ModelImportBase&) = default;
    ~ModelImportBase() = default;

    // The two shared handler bodies: skip every nested block; ignore the line.
    static bool decline_block() { return false; }
    static bool ignore_line() { return true; }
};

// Whether the block opening at the given line has its matching "}" before end (a
// file cut short leaves its blocks open).
bool block_closed(Line_pos opening, Line_pos end);

// Parses a whole line list (its first line is the header). An empty list gives
// true with no handler call.
bool parse_lines(const Text_lines& lines, ModelImportBase& parser);

// ---- line readers: each writes its output only on success -------------------

// The text after the first double quote up to the next one; the rest of the token
// when there is no second quote; the whole token when it has none.
std::string quoted_text(std::string_view token);
// The text after the first opening mark up to the next closing mark; empty when
// either is missing.
std::string text_between(std::string_view text, std::string_view opening, std::string_view closing);
// The texts inside each pair of double quotes, joined. Empty when a pair encloses
// nothing or an opening quote is the last byte; an unpartnered quote adds nothing.
std::string quoted_segments(std::string_view token);

// key = "value": exactly three tokens, the second "=".
bool read_key_string(const Token_list& tokens, std::string_view key, std::string& out);
// Exactly three tokens, each a float (each written when it reads).
bool read_three_floats(const Token_list& tokens, float out[3]);
// key x y z: exactly four tokens.
bool read_key_three_floats(const Token_list& tokens, std::string_view key, float out[3]);
// key ? value: exactly three tokens (the second is not examined), unsigned 32-bit.
bool read_key_uint(const Token_list& tokens, std::string_view key, uint32_t& out);
// key value: exactly two tokens.
bool read_key_int(const Token_list& tokens, std::string_view key, int32_t& out);
bool read_key_bool(const Token_list& tokens, std::string_view key, bool& out);
bool read_key_float(const Token_list& tokens, std::string_view key, float& out);

// An element count a file declares for the block opening at the cursor (one
// element a line). A count larger than the lines left to the end cannot be true:
// refused with one line, so parsers never reserve memory on a hostile number.
bool read_block_count(std::string_view token, Line_pos cursor, Line_pos end, uint32_t& out);
