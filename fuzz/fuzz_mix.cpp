// Motion-index files come from archives and loose folders: a hostile file must never
// crash the reader, and no value it holds gives a layer outside the layers asked for.
#include "data/model/mix.h"
#include "fuzz/fuzz_common.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!fuzz_lines(data, size, lines)) return 0;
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
