#pragma once
// Diagnostics: one line at a time on standard output, flushed, so logs and tests
// see lines in order even when the program ends abruptly.
#include <string_view>

namespace qv {

// Print UTF-8 text as it stands (the program's own literals).
void console_write(std::string_view utf8);
// printf-style UTF-8 output.
void console_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Print CP932 text (from data, settings or the network), converted to UTF-8.
void console_write_cp932(std::string_view cp932);

} // namespace qv
