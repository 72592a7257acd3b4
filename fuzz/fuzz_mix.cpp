// Motion-index files come from archives and loose folders: a hostile file must never
// crash the reader, and no value it holds gives a layer outside the layers asked for.
#include "data/model/mix.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!lines.assign_text({reinterpret_cast<const char*>(data), size}, "fuzz")) return 0;
    mix m;
    mix_parse_lines(lines, m);
    if (m.loaded != 1) __builtin_trap();
    if (m.index.entries.size() > static_cast<size_t>(m.index.line_count)) __builtin_trap();
    for (const auto& [name, value] : m.index.entries) {
        const int32_t layer = m.layer_of(name, 2);
        if (layer < 0 || layer >= 2) __builtin_trap();
    }
    return 0;
}
