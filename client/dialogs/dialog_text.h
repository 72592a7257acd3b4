#pragma once
// Text of the settings dialogs' edit fields and the number scans of their values.
// A field holds CP932 bytes, as the records it is copied into; the dialogs show and
// take UTF-8 at their edge.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One edit field: its CP932 text and the most bytes it takes (the terminator of the
// record field not counted).
struct Edit_text {
    std::string text;    // CP932
    size_t limit = 31;
    // Set when typed letters CP932 lacks were refused: the words the view shows under the
    // field (UTF-8). Cleared by the next edit taken.
    mutable std::string refusal;

    Edit_text() = default;
    explicit Edit_text(size_t limit_bytes) : limit(limit_bytes) {}

    // Set from CP932 (a record's field or a formatted number), cut at the limit on a
    // character boundary.
    void set(std::string_view cp932);
    // Set from typed UTF-8 (see accept_typed). True when the text was taken unchanged.
    bool set_from_utf8(std::string_view utf8);
    std::string utf8() const;
};

// What a field of limit bytes keeps of typed UTF-8, in CP932: control characters,
// characters CP932 cannot hold and '"' (it would end a quoted value of game.cfg) are
// refused; the rest is cut at the limit without splitting a character.
std::string accept_typed(std::string_view utf8, size_t limit);

// The number at the start of a text as "%d" reads it: blanks, an optional sign, then
// digits. False when no digit comes or the value does not fit in 32 bits.
bool scan_decimal(std::string_view text, int32_t& out);
// Two numbers as "%d x %d" reads them (blanks around the x are optional).
bool scan_size(std::string_view text, int32_t& width, int32_t& height);

// printf into a string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
