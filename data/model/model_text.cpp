/*
 * Helpers for text model readers: matching a line against a pattern, reading floats, checking the
 * record count a chunk declares, and printing what was refused. The parsing functions report
 * through one printer, which puts the label of the innermost Label_scope on the current thread
 * before the message, or the reader's name when there is no label. Text quoted in these messages
 * goes through shown first, which shortens it and turns it into UTF-8. A refusal comes back as
 * false or a low conversion count, and the caller decides what to drop.
 */
#include "data/model/model_text_local.h"

#include "data/number_parse.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cstdarg>
#include <cstdio>

namespace model_text {

namespace {

// One per thread, so files read on different threads at once do not take each other's label.
thread_local std::string current_label;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

size_t skip_spaces(std::string_view text, size_t i) {
    while (i < text.size() && is_space(text[i])) ++i;
    return i;
}

// The run of non-whitespace bytes after the text's leading whitespace.
std::string_view word_at(std::string_view text) {
    const size_t from = skip_spaces(text, 0);
    size_t to = from;
    while (to < text.size() && !is_space(text[to])) ++to;
    // The result is a view into the argument, never a copy; match_pattern relies on this to work
    // out how far it has read.
    return text.substr(from, to - from);
}

} // namespace

// Keeps the outer label and puts it back on destruction, so scopes may nest but must end in
// reverse order on the thread that opened them.
Label_scope::Label_scope(std::string label) : previous_(std::move(current_label)) {
    current_label = std::move(label);
}

Label_scope::~Label_scope() { current_label = std::move(previous_); }

// A message longer than 511 bytes is cut. The label is converted from code page 932 here, but the
// message is printed as it comes, so names in it must already be converted.
void report(std::string_view reader, const char* fmt, ...) {
    char message[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    if (current_label.empty()) {
        qv::console_printf("%.*s: %s\n", static_cast<int>(reader.size()), reader.data(), message);
    } else {
        qv::console_printf("%s: %s\n", qv::cp932_to_utf8(current_label).c_str(), message);
    }
}

std::string shown(std::string_view cp932) {
    // Names from hostile files may be long; a line shows at most 64 bytes of one.
    const size_t keep = qv::cp932_cut_length(cp932, 64);
    std::string text = "\"" + qv::cp932_to_utf8(cp932.substr(0, keep));
    if (keep < cp932.size()) text += "...";
    return text + "\"";
}

// Text that is no number at all fails without a line; only a non-finite number is reported.
bool read_float(std::string_view reader, std::string_view text, float& out) {
    if (qv::parse_float(text, out)) return true;
    if (qv::is_non_finite_number(text)) {
        report(reader, "number %s is not a finite float: refused", shown(text).c_str());
    }
    return false;
}

// Works like sscanf and returns the number of slots filled, so the caller must compare it with the
// number it needs. "%d %f" on "3 x" gives 1, with the integer already written. A literal that
// fails after the last slot does not lower the count.
int match_pattern(std::string_view reader, std::string_view text, std::string_view pattern,
                  std::initializer_list<Scan_slot> slots) {
    const Scan_slot* slot = slots.begin();
    int converted = 0;
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        const char f = pattern[p];
        if (is_space(f)) {
            // Whitespace in the pattern matches any amount in the text, including none.
            t = skip_spaces(text, t);
            continue;
        }
        if (f != '%' || p + 1 == pattern.size()) {
            if (t == text.size() || text[t] != f) return converted;
            ++t;
            continue;
        }
        const char kind = pattern[++p];
        if (slot == slots.end()) return converted;
        const std::string_view rest = text.substr(t);
        size_t used = 0;
        if (kind == 'd' && slot->kind == Scan_slot::INT) {
            if (!qv::scan_int32(rest, *static_cast<int32_t*>(slot->out), used)) {
                // Tells a number out of range from text that is no number: 99999999999 is
                // reported, while "abc" just ends the match.
                size_t from = skip_spaces(rest, 0);
                if (from < rest.size() && (rest[from] == '-' || rest[from] == '+')) ++from;
                if (from < rest.size() && rest[from] >= '0' && rest[from] <= '9') {
                    report(reader, "number %s is not a 32-bit integer: line ignored", shown(word_at(rest)).c_str());
                }
                return converted;
            }
        } else if (kind == 'f' && slot->kind == Scan_slot::FLOAT) {
            if (!qv::scan_float(rest, *static_cast<float*>(slot->out), used)) {
                if (qv::is_non_finite_number(rest)) {
                    report(reader, "number %s is not a finite float: line ignored", shown(word_at(rest)).c_str());
                }
                return converted;
            }
        } else if (kind == 's' && slot->kind == Scan_slot::WORD) {
            const std::string_view word = word_at(rest);
            if (word.empty()) return converted;
            static_cast<std::string*>(slot->out)->assign(word);
            // Counts the skipped whitespace along with the word: for "  ab c" it is 4.
            used = static_cast<size_t>(word.data() + word.size() - rest.data());
        } else {
            return converted;  // a pattern and slot list that disagree match nothing more
        }
        t += used;
        ++slot;
        ++converted;
    }
    return converted;
}

bool check_chunk_count(std::string_view reader, const Token_list& opening, Line_pos cursor, Line_pos end,
                       uint32_t& count) {
    const std::string_view keyword = opening.empty() ? std::string_view{} : opening[0];
    // The count is taken only from an opening line of three tokens or more.
    const std::string_view declared = opening.size() >= 3 ? opening[1] : std::string_view{};
    int32_t value = 0;
    if (!qv::parse_int32(declared, value) || value < 0) {
        report(reader, "%s chunk declares the count %s, not a count of records: chunk skipped",
               shown(keyword).c_str(), shown(declared).c_str());
        return false;
    }
    // Each record takes a line of its own before the closing "}", so a count that
    // reaches the lines left (the opening line included) cannot be met.
    const auto left = static_cast<uint64_t>(end - cursor);
    // Bounds the count by the file's real size before the caller uses it. With the opening line
    // and three more, left is 4, so a count of 4 is refused and 3 passes. The cursor must not be
    // past the end, or the unsigned difference becomes huge.
    if (static_cast<uint64_t>(value) >= left) {
        report(reader, "%s chunk declares %d records but only %llu lines follow: chunk skipped",
               shown(keyword).c_str(), value, static_cast<unsigned long long>(left > 0 ? left - 1 : 0));
        return false;
    }
    // Written on success only; after a refusal the caller's value is unchanged.
    count = static_cast<uint32_t>(value);
    return true;
}

} // namespace model_text
