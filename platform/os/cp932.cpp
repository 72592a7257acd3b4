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
        if (i + len > text.size() || i + len > max_bytes) break;
        i += len;
    }
    return i;
}

void cp932_copy_field(char* field, size_t field_size, std::string_view text) {
    if (field_size == 0) return;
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
    convert("UTF-8", "CP932", cp932, out, true);
    return out;
}

bool utf8_to_cp932(std::string_view utf8, std::string& out) { return convert("CP932", "UTF-8", utf8, out, false); }

} // namespace qv
