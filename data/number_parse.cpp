/*
 * Turns the number at the front of a text into an integer, a float or a flag. Two scanners do most
 * of the work: leading_integer splits sign from magnitude so that each caller applies its own
 * range, and decimal_length measures a float's spelling so that std::from_chars sees just that
 * span. parse_int_clamped and parse_whole_number scan for themselves, the one because it must get
 * past overflow, the other because it also takes hexadecimal. Values are built in locals and
 * copied out after the last check; nothing is kept between calls.
 */
#include "data/number_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace qv {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view skip_space(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    return text.substr(i);
}

// Sign and magnitude of a leading decimal integer; false when there are no digits
// or the magnitude does not fit in 64 bits. used: the bytes taken, whitespace included.
bool leading_integer(std::string_view text, bool& negative, uint64_t& magnitude, size_t& used) {
    const std::string_view rest = skip_space(text);
    negative = false;
    size_t i = 0;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    // Parsed as unsigned, for which from_chars takes no sign of its own, so a second sign ("+-5")
    // fails here.
    auto [end, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), magnitude, 10);
    if (ec != std::errc() || end == rest.data() + i) return false;
    used = static_cast<size_t>(end - text.data());
    return true;
}

// The length of the leading "%f"-style number in text (no sign), 0 when none.
size_t decimal_length(std::string_view text, bool& has_exponent, bool& negative_exponent,
                      bool& integer_part_zero) {
    size_t i = 0;
    size_t digits = 0;
    integer_part_zero = true;
    while (i < text.size() && is_digit(text[i])) {
        if (text[i] != '0') integer_part_zero = false;
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // On this early return the two exponent flags are left unset; callers may read them only after
    // a nonzero length.
    if (digits == 0) return 0;
    has_exponent = negative_exponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j runs ahead and i follows only once a digit is found, so an unfinished exponent stays
        // outside the number: "1e+" has length 1, "1e+5" length 4.
        size_t j = i + 1;
        bool neg = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) neg = text[j++] == '-';
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
            has_exponent = true;
            negative_exponent = neg;
        }
    }
    return i;
}

} // namespace

bool scan_int32(std::string_view text, int32_t& out, size_t& used) {
    used = 0;
    bool negative;
    uint64_t magnitude;
    size_t taken;
    if (!leading_integer(text, negative, magnitude, taken)) return false;
    constexpr uint64_t max_positive = std::numeric_limits<int32_t>::max();
    // The negative side reaches one further: 2147483648 passes with a minus sign and fails
    // without.
    if (negative ? magnitude > max_positive + 1 : magnitude > max_positive) return false;
    out = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    used = taken;
    return true;
}

bool parse_int32(std::string_view text, int32_t& out) {
    size_t used;
    return scan_int32(text, out, used);
}

// leading_integer cannot serve here: it fails on a magnitude past 64 bits, where this must still
// yield a bound. With bounds 0 and 100, "250" gives 100 and "-5" gives 0, both clamped; "42" stays
// and sets clamped to false.
bool parse_int_clamped(std::string_view text, int64_t low, int64_t high, int64_t& out, bool& clamped) {
    const std::string_view rest = skip_space(text);
    size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    if (i >= rest.size() || !is_digit(rest[i])) return false;
    // Magnitudes past 2^63 lie beyond every 64-bit bound already: they stop growing
    // there, and beyond says whether the text went past it.
    constexpr uint64_t limit = uint64_t{1} << 63;
    uint64_t magnitude = 0;
    bool beyond = false;
    for (; i < rest.size() && is_digit(rest[i]); ++i) {
        if (beyond) continue;
        uint64_t next;
        if (__builtin_mul_overflow(magnitude, uint64_t{10}, &next) ||
            __builtin_add_overflow(next, static_cast<uint64_t>(rest[i] - '0'), &next) || next > limit) {
            beyond = true;
            continue;
        }
        magnitude = next;
    }
    // -2^63 is the one magnitude of 2^63 that a 64-bit integer holds.
    if (!negative && magnitude == limit) beyond = true;
    // Text that went beyond is pinned to the int64_t end on its own side, so the clamp below still
    // picks the right bound.
    int64_t value;
    if (beyond)
        value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else
        value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    const int64_t kept = value < low ? low : value > high ? high : value;
    // beyond counts by itself: with high at the int64_t maximum, "9223372036854775808" is pinned
    // to that same value, and comparing kept with value would not show the change.
    clamped = beyond || kept != value;
    out = kept;
    return true;
}

bool parse_uint32(std::string_view text, uint32_t& out) {
    bool negative;
    uint64_t magnitude;
    size_t used;
    if (!leading_integer(text, negative, magnitude, used)) return false;
    if (negative || magnitude > std::numeric_limits<uint32_t>::max()) return false;
    out = static_cast<uint32_t>(magnitude);
    return true;
}

bool parse_float(std::string_view text, float& out) {
    size_t used;
    return scan_float(text, out, used);
}

bool scan_float(std::string_view text, float& out, size_t& used) {
    used = 0;
    const char* const origin = text.data();
    text = skip_space(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    bool has_exponent, negative_exponent, integer_part_zero;
    size_t length = decimal_length(text, has_exponent, negative_exponent, integer_part_zero);
    if (length == 0) return false;
    const char* first = text.data();
    const char* last = first + length;
    float value;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a float. Too small reads as zero (as "%f"
        // does); too large is refused.
        double wide;
        // Reading again as double tells the two cases apart: 1e-50 fits a double and is below 1,
        // 1e50 fits and is not.
        auto [wend, wec] = std::from_chars(first, last, wide, std::chars_format::general);
        bool tiny;
        if (wec == std::errc()) {
            tiny = std::fabs(wide) < 1.0;
        } else {
            // Past the double range too, the spelling decides: the exponent's sign, or without an
            // exponent whether the digits before the point are all zeros. So "1e-400" is tiny and
            // "1e400" is refused.
            tiny = has_exponent ? negative_exponent : integer_part_zero;
        }
        if (!tiny) return false;
        value = 0.0f;
    } else if (ec != std::errc() || !std::isfinite(value)) {
        return false;
    }
    out = negative ? -value : value;
    used = static_cast<size_t>(last - origin);
    return true;
}

Whole_number parse_whole_number(std::string_view text, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // More than two characters must remain, so a bare "0x" stays decimal and fails on its 'x'; the
    // test also keeps text[i + 1] in range.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    const std::string_view digits = text.substr(i);
    if (digits.empty()) return Whole_number::not_a_number;
    // Checked before converting; otherwise an overlong run of digits with a unit behind it would
    // come back as too_large rather than not_a_number.
    for (char c : digits) {
        const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!is_digit(c) && !(base == 16 && hex_letter)) return Whole_number::not_a_number;
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec == std::errc::result_out_of_range) return Whole_number::too_large;
    if (ec != std::errc() || end != digits.data() + digits.size()) return Whole_number::not_a_number;
    constexpr uint64_t max_positive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Hexadecimal does not wrap around: "0xFFFFFFFFFFFFFFFF" fits the magnitude but is too_large,
    // not -1.
    if (negative ? magnitude > max_positive + 1 : magnitude > max_positive) return Whole_number::too_large;
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return Whole_number::ok;
}

bool parse_whole_float(std::string_view text, float& out) {
    // scan_float skips leading blanks and counts them in used, so the length test below could not
    // notice them.
    if (text.empty() || is_space(text.front())) return false;
    float value;
    size_t used;
    if (!scan_float(text, value, used) || used != text.size()) return false;
    out = value;
    return true;
}

bool is_non_finite_number(std::string_view text) {
    text = skip_space(text);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    auto spells = [&text](std::string_view word) {
        if (text.size() < word.size()) return false;
        // OR with 0x20 lowers ASCII capitals, so word must be given in lowercase. Only its own
        // length is compared: "Infinity" matches "inf".
        for (size_t i = 0; i < word.size(); ++i)
            if ((text[i] | 0x20) != word[i]) return false;
        return true;
    };
    if (spells("inf") || spells("nan")) return true;
    bool has_exponent, negative_exponent, integer_part_zero;
    if (decimal_length(text, has_exponent, negative_exponent, integer_part_zero) == 0) return false;
    float value;
    size_t used;
    // Digits are known to be present, so failure here means a value too large: "1e50" gives true,
    // while "1e-50" reads as zero and gives false.
    return !scan_float(text, value, used);
}

bool parse_bool01(std::string_view text, bool& out) {
    int32_t v;
    // The value is tested, not the spelling: "01" is true, "10" is refused.
    if (!parse_int32(text, v) || (v != 0 && v != 1)) return false;
    out = v == 1;
    return true;
}

} // namespace qv
