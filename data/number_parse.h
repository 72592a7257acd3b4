#pragma once
// Number reading for data and settings files. Every program must read the same
// value from the same text, so these never touch the C library's locale or its
// platform-dependent integer widths: the leading number of the text is taken,
// anything after it is ignored, and the output is written only on success.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

// Leading whitespace (space, tab, vertical tab, form feed, CR, LF) is skipped,
// then an optional '+' or '-' and decimal digits. Out of range: false, output
// unchanged.
bool parse_int32(std::string_view text, int32_t& out);

// As parse_int32 but unsigned; a '-' sign is refused rather than wrapped around.
bool parse_uint32(std::string_view text, uint32_t& out);

// A decimal float as "%f" reads one: optional sign, digits with an optional '.',
// an optional exponent; rounded once, directly to single precision. Refused
// (output unchanged): no digits, "inf", "nan", values beyond the float range.
// Hexadecimal notation is not read ("0x1p3" reads as 0). Values too small for a
// float read as zero of the same sign.
bool parse_float(std::string_view text, float& out);

// The leading integer of text (as parse_int32 reads it) moved into [low, high]: a
// value beyond a bound, however many digits it has, becomes that bound and sets
// clamped. False (out and clamped unchanged) when there is no integer. low <= high.
bool parse_int_clamped(std::string_view text, int64_t low, int64_t high, int64_t& out, bool& clamped);

// A leading integer that is 0 or 1.
bool parse_bool01(std::string_view text, bool& out);

// The same readers for format matching ("%d", "%f" inside a longer pattern): used
// receives the bytes taken, leading whitespace included. On failure out is
// unchanged and used is 0.
bool scan_int32(std::string_view text, int32_t& out, size_t& used);
bool scan_float(std::string_view text, float& out, size_t& used);

// A value that must be one whole number and nothing else (a setting typed by hand, a
// chat command's value): an optional '+' or '-', then decimal digits, or "0x" (or "0X")
// and hexadecimal digits. Leading zeros are decimal ("010" is ten). Nothing may stand
// before or after it: no blanks, no fraction, no exponent, no unit, no separator, so
// "1e3", "10.5", "3,600", "60s" and "0x" alone are no numbers. A number that does not
// fit in 64 bits is too_large. out is written only for ok.
enum class Whole_number { ok, not_a_number, too_large };
Whole_number parse_whole_number(std::string_view text, int64_t& out);

// A float value that must be one number and nothing else: what parse_float reads,
// taking the whole text (no blanks around it, nothing after it).
bool parse_whole_float(std::string_view text, float& out);

// True when text, after whitespace and a sign, spells a number "%f" would read that
// parse_float refuses: an infinity, a NaN, or digits beyond the float range.
bool is_non_finite_number(std::string_view text);

} // namespace qv
