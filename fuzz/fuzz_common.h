#pragma once
// The shared start of the fuzz targets: the diagnostics that hostile input prints
// go nowhere, and for the text formats the input becomes lines as a file would.
#include "data/text_block.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

// The input as the lines of a text file; false when the loader refuses it.
inline bool fuzz_lines(const uint8_t* data, size_t size, Text_lines& lines) {
    return lines.assign_text({reinterpret_cast<const char*>(data), size}, "fuzz");
}
