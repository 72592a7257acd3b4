#pragma once
// Walking CP932 text one character at a time, as the text drawing, measuring and
// entry code do. A byte 0x81..0x9F or 0xE0..0xFE starts a double-byte character
// (the text rules count 0xFD and 0xFE as lead bytes too); every other byte is a
// character of its own. A lead byte followed by the terminating zero is a lone lead
// byte: it counts as one single-byte character, so no walk ever reads past the end.
//
// Stored fields, conversions and paths use cp932_is_lead (cp932.h), which follows
// the code page itself and ends at 0xFC. The wider rule here is kept apart on
// purpose so that layout does not shift: do not merge the two.
#include <cstddef>
#include <cstdint>

namespace qv {

constexpr bool cp932_text_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE); }

// Bytes of the character at p: 0 at the terminating zero, 2 for a double-byte
// character, 1 otherwise (a lone lead byte included).
inline size_t cp932_char_bytes(const char* p) {
    const uint8_t b = static_cast<uint8_t>(p[0]);
    if (b == 0) return 0;
    if (cp932_text_lead(b) && p[1] != '\0') return 2;
    return 1;
}

// The same on a counted buffer (no terminator needed): a lead byte in the last
// place is a lone lead byte.
inline size_t cp932_char_bytes(const char* p, size_t left) {
    if (left == 0 || p[0] == '\0') return 0;
    if (left >= 2 && cp932_text_lead(static_cast<uint8_t>(p[0])) && p[1] != '\0') return 2;
    return 1;
}

// The longest prefix of the zero-terminated text, at most max_bytes long, that ends
// on a character boundary.
inline size_t cp932_prefix_bytes(const char* text, size_t max_bytes) {
    size_t i = 0;
    for (;;) {
        const size_t n = cp932_char_bytes(text + i);
        if (n == 0 || i + n > max_bytes) return i;
        i += n;
    }
}

} // namespace qv
