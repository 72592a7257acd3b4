#pragma once
// Command-line helpers shared by our tools.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// The whole text as a decimal number in low..high: false (out unchanged) for anything
// else, trailing characters included.
inline bool read_number(const char* text, int64_t low, int64_t high, int64_t& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || v < low || v > high) return false;
    out = v;
    return true;
}
