/*
 * Writes text to standard output under one lock, flushing after each call; the formatted and CP932
 * variants build UTF-8 first and end in console_write.
 */
#include "platform/os/console.h"

#include "platform/os/cp932.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace qv {

namespace {
// Built on first use, so printing works even during static initialization.
std::mutex& console_mutex() {
    static std::mutex m;
    return m;
}
} // namespace

void console_write(std::string_view utf8) {
    std::lock_guard<std::mutex> lock(console_mutex());
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void console_printf(const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        console_write(std::string_view(small, static_cast<size_t>(n)));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it is restarted. A 512-character text needs 513
    // bytes with its terminator, which is trimmed off afterwards.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    console_write(big);
}

void console_write_cp932(std::string_view cp932) { console_write(cp932_to_utf8(cp932)); }

} // namespace qv
