/*
 * Converts and limits the text of edit fields, scans numbers out of it and formats values into
 * strings. Typed UTF-8 goes through accept_typed, which converts, filters and then cuts, so that a
 * field holds only CP932 within its byte limit. The two scans write their outputs only on success,
 * which lets callers keep an old value when the text is not a number.
 */
#include "client/dialogs/dialog_text.h"

#include "platform/gfx/events.h"
#include "platform/os/cp932.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

void Edit_text::set(std::string_view cp932) { text.assign(cp932.substr(0, qv::cp932_cut_length(cp932, limit))); }

bool Edit_text::set_from_utf8(std::string_view utf8) {
    refusal.clear();
    text = accept_typed(utf8, limit);
    // Converting back and comparing reveals any loss: typing a"b stores ab, so the result is
    // false.
    return qv::cp932_to_utf8(text) == utf8;
}

std::string Edit_text::utf8() const { return qv::cp932_to_utf8(text); }

std::string accept_typed(std::string_view utf8, size_t limit) {
    // Control characters and what CP932 cannot hold are dropped on the way in.
    std::string cp932 = qv::gfx::typed_text_to_cp932(utf8);
    std::string kept;
    for (size_t i = 0; i < cp932.size();) {
        // Two-byte characters are stepped over whole, so a trail byte is never examined as a
        // character of its own. A lead byte at the very end counts as one byte.
        const size_t len = qv::cp932_is_lead(static_cast<uint8_t>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
        if (!(len == 1 && cp932[i] == '"')) kept.append(cp932, i, len);
        i += len;
    }
    // Cutting comes after the quotes are gone, so they use up no room: with limit 3, "abc" in
    // quotes keeps all of abc.
    kept.resize(qv::cp932_cut_length(kept, limit));
    return kept;
}

bool scan_decimal(std::string_view text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // One more than the maximum is let through because -2147483648 needs it; the check below
        // rejects it without the minus sign. Stopping here also keeps long digit runs from
        // overflowing value.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool scan_size(std::string_view text, int32_t& width, int32_t& height) {
    int32_t w = 0, h = 0;
    if (!scan_decimal(text, w)) return false;
    // Past the first number: blanks, then the x.
    size_t i = text.find_first_of("0123456789");
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // For "800 x 600" i now stands on the x, and the second scan skips the blank after it. Text
    // after the second number is ignored.
    if (i >= text.size() || text[i] != 'x') return false;
    if (!scan_decimal(text.substr(i + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first call consumes its argument list, so measuring the length uses a copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is the terminator, which lands on the string's own closing null.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}
