// The status parameter reader takes hostile text: it must never crash, never write
// outside its records, always leave its texts terminated and its maximums above 0.
// The same parser reads the input twice, as it reads a character's second variant.
#include "data/status/status_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void check(const _PLAYERSTATUS& s) {
    if (s.max_hp < 1 || s.dash_energy < 1) __builtin_trap();
    for (const _ATTACKDATA& a : s.attacks)
        if (!terminated(a.bone1, 16) || !terminated(a.bonev1, 16) || !terminated(a.bone2, 16) ||
            !terminated(a.bonev2, 16))
            __builtin_trap();
    for (const _BOOSTDATA& b : s.boosts)
        if (!terminated(b.point_bone, 16) || !terminated(b.vector_bone, 16)) __builtin_trap();
    for (const auto& group : s.motion_groups)
        for (const _MOTIONSET& m : group)
            if (!terminated(m.name_a, 16) || !terminated(m.name_b, 16) || m.value_a > 255 || m.value_b > 255)
                __builtin_trap();
    for (const _CAMERASET& c : s.cameras)
        if (c.set > 1) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!lines.assign_text({reinterpret_cast<const char*>(data), size}, "fuzz")) return 0;
    Player_status_file parser;
    _PLAYERSTATUS out;
    parser.parse_text(lines, "fuzz", out);
    check(out);
    parser.parse_text(lines, "fuzz", out);
    check(out);
    return 0;
}
