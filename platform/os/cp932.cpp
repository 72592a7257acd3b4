/*
 * Cuts, converts and checks CP932 and UTF-8 text. Conversions and the CP932 check share convert,
 * which opens an iconv converter for each call and either replaces bad input or fails on it; the
 * UTF-8 check decodes by hand.
 */
#include "platform/os/cp932.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace qv {

size_t cp932_cut_length(std::string_view text, size_t max_bytes) {
    size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        size_t len = cp932_is_lead(static_cast<uint8_t>(text[i])) ? 2 : 1;
        // Stops before a character that would cross either limit, so a lead byte in the last place
        // is left out.
        if (i + len > text.size() || i + len > max_bytes) break;
        i += len;
    }
    return i;
}

void cp932_copy_field(char* field, size_t field_size, std::string_view text) {
    if (field_size == 0) return;
    // One byte is kept for the terminator: two double-byte characters in a 4-byte field leave room
    // for 3 bytes, so one character is copied and two zeros follow.
    size_t n = cp932_cut_length(text, field_size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, field_size - n);
}

namespace {

// One conversion; returns false on an unconvertible sequence unless lossy.
bool convert(const char* to, const char* from, std::string_view in, std::string& out, bool lossy) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    std::string src(in);
    char* inp = src.data();
    size_t inleft = src.size();
    char buf[256];
    bool ok = true;
    while (inleft > 0) {
        char* outp = buf;
        size_t outleft = sizeof buf;
        size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
        out.append(buf, static_cast<size_t>(outp - buf));
        if (rc == static_cast<size_t>(-1)) {
            // Only the output buffer is full; iconv has advanced inp and inleft, so the loop goes
            // on with an emptied buffer.
            if (errno == E2BIG) continue;
            if (!lossy) {
                ok = false;
                break;
            }
            // Skip the bad byte and mark it.
            out.push_back('?');
            ++inp;
            --inleft;
        }
    }
    if (ok) {
        // A call without input flushes what the converter still holds back.
        char* outp = buf;
        size_t outleft = sizeof buf;
        iconv(cd, nullptr, nullptr, &outp, &outleft);
        out.append(buf, static_cast<size_t>(outp - buf));
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

} // namespace

std::string cp932_to_utf8(std::string_view cp932) {
    std::string out;
    // Lossy, so an incomplete character at the end also becomes '?'.
    convert("UTF-8", "CP932", cp932, out, true);
    return out;
}

bool utf8_to_cp932(std::string_view utf8, std::string& out) { return convert("CP932", "UTF-8", utf8, out, false); }

bool cp932_valid(std::string_view text) {
    std::string out;
    return convert("UTF-8", "CP932", text, out, false);
}

bool utf8_valid(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only start overlong two-byte forms, so they are refused here and the
        // check below needs to cover just lengths 3 and 4.
        if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1Fu;
        else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0Fu;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07u;
        else return false;
        if (i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Refuses overlong forms, values past U+10FFFF and surrogates: E0 80 80 decodes to 0,
        // below 0x800.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace qv
