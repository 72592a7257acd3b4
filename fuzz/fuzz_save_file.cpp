// The save file can be edited by hand: the reader takes any file of this program's
// version or older as far as it reaches, refuses a newer one keeping the defaults,
// and leaves every text terminated.
#include "data/save_file.h"
#include "fuzz/fuzz_common.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _SAVEDATA_A a;
    std::array<uint8_t, SAVE_BLOCK2_SIZE> b2{};
    std::array<uint8_t, SAVE_BLOCK3_SIZE> b3{};
    std::array<uint8_t, SAVE_BLOCK4_SIZE> b4{};
    a.reset(b4);
    _SAVEDATA_A defaults = a;
    const int read = save_file_parse({data, size}, SAVE_VERSION, a, b2, b3, b4);
    if (a.version != SAVE_VERSION) __builtin_trap();
    uint8_t word[4] = {};
    if (size) std::memcpy(word, data, std::min<size_t>(size, 4));
    uint32_t version;
    std::memcpy(&version, word, sizeof version);
    defaults.version = SAVE_VERSION;
    if (read == 0) {
        if (version <= SAVE_VERSION) __builtin_trap();
        if (std::memcmp(&a, &defaults, sizeof a) != 0) __builtin_trap();
        return 0;
    }
    if (version > SAVE_VERSION) __builtin_trap();
    // Beyond the end of a short file (and past the version and flags) block 1 keeps its defaults.
    const size_t from = std::max<size_t>(size, 8);
    const auto* got = reinterpret_cast<const uint8_t*>(&a);
    const auto* kept = reinterpret_cast<const uint8_t*>(&defaults);
    if (from < sizeof a && std::memcmp(got + from, kept + from, sizeof a - from) != 0) __builtin_trap();
    if (std::strlen(a.player_name) >= sizeof a.player_name) __builtin_trap();
    if (a.save_flags > 0x1FFF) __builtin_trap();
    for (auto& table : a.ranking) {
        for (auto& e : table) {
            if (std::strlen(e.name) >= sizeof e.name) __builtin_trap();
        }
        // Insertion into a loaded table stays within its ten places.
        _RANKENTRY entry;
        entry.init();
        entry.score = 1000;
        const int place = insert_high_score(entry, table);
        if (place < 0 || place > RANK_ENTRIES) __builtin_trap();
    }
    return 0;
}
