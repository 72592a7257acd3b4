#pragma once
// Code page 932 (Shift-JIS) text: the programs keep CP932 bytes everywhere and
// convert to UTF-8 only at the edge (terminal, window titles, fonts, dialogs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// True for a byte that starts a double-byte CP932 character, as the code page and
// its converter define it: 0xFD to 0xFF are single bytes here. Used where bytes are
// stored, cut into record fields, converted or checked as paths.
//
// Text drawing, measuring and entry use cp932_text_lead (cp932_chars.h) instead,
// which also counts 0xFD and 0xFE as lead bytes so that widths, fits and entry
// cuts follow the fixed text rules. The two differ on purpose: unifying them would
// change either how stored fields are cut and converted or how text is laid out.
constexpr bool cp932_is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The longest prefix of text (stopping at a NUL) that fits in max_bytes without
// splitting a double-byte character.
size_t cp932_cut_length(std::string_view text, size_t max_bytes);

// Copy text into a fixed field of field_size bytes, cut on a character boundary,
// always zero-terminated, the rest of the field zeroed.
void cp932_copy_field(char* field, size_t field_size, std::string_view text);

// Conversions through iconv. Bytes that cannot be converted become '?'.
std::string cp932_to_utf8(std::string_view cp932);
// Returns false (and leaves out empty) when the text holds a character CP932 cannot hold
// or is not valid UTF-8.
bool utf8_to_cp932(std::string_view utf8, std::string& out);

// Whether every byte of text belongs to a CP932 character (no lead byte without its
// trail byte, no byte the code page leaves unassigned).
bool cp932_valid(std::string_view text);
// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool utf8_valid(std::string_view text);

} // namespace qv
