// Effects and music are decoded from bytes read out of archives or loose files:
// opening, reading the comments and decoding (with and without looping) must
// neither crash nor hang on any input, and must never report more audio than
// was asked for.
#include "data/ogg_reader.h"
#include "fuzz/fuzz_common.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ogg_context context;
    if (!ogg_open_memory(data, size, context)) {
        if (context.is_open()) __builtin_trap();
        return 0;
    }
    const Wave_format& f = context.format;
    if (f.channels < 1 || f.channels > OGG_MAX_CHANNELS || f.block_align != f.channels * 2) __builtin_trap();
    if (f.samples_per_sec < OGG_MIN_RATE || f.samples_per_sec > OGG_MAX_RATE) __builtin_trap();

    const std::string title = ogg_title_from_comments(ogg_read_comments(context), 63);
    if (title.size() > 63) __builtin_trap();

    // A quarter of a second at a time: once straight through, once looping.
    std::vector<uint8_t> buffer(f.avg_bytes_per_sec / 4 + 1);
    for (int pass = 0; pass < 2; ++pass) {
        if (!ogg_seek_sample(context, 0)) break;
        for (int i = 0; i < 8; ++i) {
            const Ogg_fill_result r = ogg_fill(context, buffer.data(), static_cast<uint32_t>(buffer.size()), pass == 1);
            if (r.bytes > buffer.size() || r.bytes % f.block_align != 0 || (r.error && !r.ended)) __builtin_trap();
            if (r.ended) break;
        }
    }
    return 0;
}
