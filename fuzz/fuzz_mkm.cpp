// Motion files come from archives and loose folders: a hostile file must never
// crash the reader; every key it keeps is finite and every event text short.
#include "data/model/mkm.h"
#include "fuzz/fuzz_common.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!fuzz_lines(data, size, lines)) return 0;
    mkm m;
    parse_lines(lines, m);
    for (const auto& [name, motion] : m.motions) {
        if (m.find(name) != &motion) __builtin_trap();
        for (const mkm::VECTOR& v : motion.vectors)
            for (const auto& k : v.keys)
                if (!std::isfinite(k.x) || !std::isfinite(k.y) || !std::isfinite(k.z)) __builtin_trap();
        for (const auto& [bone, q] : motion.quaternions)
            for (const auto& k : q.keys)
                if (!std::isfinite(k.x) || !std::isfinite(k.y) || !std::isfinite(k.z) || !std::isfinite(k.w))
                    __builtin_trap();
        for (const auto& [group, s] : motion.strings)
            for (const auto& e : s.events)
                if (e.text.size() > MKM_MAX_EVENT_WORD) __builtin_trap();
    }
    return 0;
}
