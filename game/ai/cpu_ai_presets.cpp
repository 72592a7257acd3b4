// The behaviour presets of the versus-CPU AI by machine number, AI kind and level.
//
// The table below stands in for the one the client's game flow will bring with its
// stage battles: distances fitted to the starter machines' weapons (the blade's reach,
// the main weapon's useful range, the sub weapon's lock range) and three kinds of
// behaviour: 0 balanced, 1 pressing in, 2 keeping its distance. When that flow lands,
// its table replaces this one; the scaling by level stays.
#include "game/ai/cpu_ai.h"

#include <cstring>

namespace {

using Band_weights = int8_t[CPUAI_BANDS][CPUAI_BAND_WEIGHTS];

struct Distances {
    float near_distance, far_distance, third_distance;
};

// Machines 0 to 10. 0 to 3 are the starter machines: 0 a beam gun and missiles, 1 a
// heavy bazooka with long lock range, 2 a quick frame whose whirlwind needs it close,
// 3 slow homing orbs; the others have no machine of their own yet.
constexpr Distances DISTANCES[] = {
    {300.0f, 1100.0f, 1700.0f}, {280.0f, 1300.0f, 2000.0f}, {320.0f, 900.0f, 1500.0f},
    {290.0f, 1200.0f, 1800.0f}, {300.0f, 1100.0f, 1700.0f}, {300.0f, 1100.0f, 1700.0f},
    {300.0f, 1100.0f, 1700.0f}, {300.0f, 1100.0f, 1700.0f}, {300.0f, 1100.0f, 1700.0f},
    {300.0f, 1200.0f, 1800.0f}, {300.0f, 1200.0f, 1800.0f},
};

// Manoeuvre weights per band (near, middle, far); the choice k of each column leads to:
//   k:  0 circle or charge, 1 jumping strafe and fire, 2-3 stand and fire, 4 charge,
//       5 charge strafing, 6 sub weapon from the third distance, 7 sub weapon from the
//       far distance, 8 jump and dash in, 9 strafe and back off.
// The AI takes k 9 for whatever the first nine leave of 100, so the tenth weight only
// records that share at full level; lower levels scale the first nine down and so back
// off more often. Backing off is blind to the stage's edges, so it is kept small.
constexpr Band_weights KIND_WEIGHTS[] = {
    // 0: balanced: mostly firing, the sub weapon from afar.
    {{10, 15, 35, 20, 0, 5, 5, 5, 0, 5}, {10, 10, 30, 15, 5, 5, 10, 10, 0, 5}, {5, 5, 20, 10, 10, 0, 15, 30, 0, 5}},
    // 1: pressing in: circling, charges and the blade.
    {{20, 10, 30, 10, 5, 10, 0, 0, 10, 5}, {15, 10, 20, 5, 15, 15, 5, 5, 5, 5}, {10, 5, 10, 0, 25, 20, 5, 10, 10, 5}},
    // 2: keeping its distance: jumping strafes, the sub weapon, backing off when near.
    {{5, 25, 20, 10, 0, 0, 0, 0, 5, 35}, {5, 25, 25, 10, 0, 0, 10, 10, 0, 15}, {0, 10, 20, 10, 5, 0, 20, 30, 0, 5}},
};

// Machines 9 and 10 behave one way whatever the kind: 9 presses in, 10 keeps away.
constexpr Band_weights MACHINE_9_WEIGHTS = {
    {15, 15, 30, 10, 5, 10, 0, 0, 10, 5}, {15, 10, 25, 10, 10, 10, 5, 5, 5, 5}, {10, 5, 15, 5, 20, 15, 10, 10, 5, 5}};
constexpr Band_weights MACHINE_10_WEIGHTS = {
    {5, 20, 25, 10, 0, 0, 0, 0, 5, 35}, {5, 20, 25, 15, 0, 0, 10, 15, 0, 10}, {0, 5, 20, 10, 5, 0, 25, 30, 0, 5}};

constexpr int32_t MACHINES = static_cast<int32_t>(sizeof DISTANCES / sizeof DISTANCES[0]);
constexpr int32_t KINDS = static_cast<int32_t>(sizeof KIND_WEIGHTS / sizeof KIND_WEIGHTS[0]);
static_assert(MACHINES == 11 && KINDS == 3);

// At full level every band's weights make 100: each choice is reachable, none is
// crowded out.
consteval bool bands_make_100(const Band_weights& w) {
    for (const auto& band : w) {
        int sum = 0;
        for (int8_t v : band) sum += v;
        if (sum != 100) return false;
    }
    return true;
}
static_assert(bands_make_100(KIND_WEIGHTS[0]) && bands_make_100(KIND_WEIGHTS[1]) &&
              bands_make_100(KIND_WEIGHTS[2]) && bands_make_100(MACHINE_9_WEIGHTS) &&
              bands_make_100(MACHINE_10_WEIGHTS));

const Band_weights* weights_of(int32_t machine, int32_t kind) {
    if (machine == 9) return &MACHINE_9_WEIGHTS;
    if (machine == 10) return &MACHINE_10_WEIGHTS;
    if (machine < 0 || machine > 8 || kind < 0 || kind >= KINDS) return nullptr;
    return &KIND_WEIGHTS[kind];
}

// w x scale truncated toward zero, held inside a signed byte.
int8_t scaled_weight(int8_t w, float scale) {
    const float v = static_cast<float>(w) * scale;
    if (v >= 127.0f) return 127;
    if (v <= -128.0f) return -128;
    return static_cast<int8_t>(static_cast<int32_t>(v));
}

} // namespace

void _CPUAI::set_preset(Cpu_ai_preset& preset, int32_t machine, int32_t kind, int32_t level) {
    if (const Band_weights* w = weights_of(machine, kind)) {
        const Distances& d = DISTANCES[machine];
        preset.near_distance = d.near_distance;
        preset.far_distance = d.far_distance;
        preset.third_distance = d.third_distance;
        std::memcpy(preset.weights, *w, sizeof preset.weights);
    }
    preset.wait = static_cast<float>(level) * 10.0f;
    const float scale = static_cast<float>(level) * 0.05f + 0.5f;
    for (auto& band : preset.weights)
        for (int i = 0; i < CPUAI_BAND_WEIGHTS - 1; ++i) band[i] = scaled_weight(band[i], scale);
}
