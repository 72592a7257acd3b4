// The behaviour presets of the versus-CPU AI by machine number, AI kind and level.
//
// Machines 0 to 10 each have a row of three distances (the near and far band limits
// and the distance the sub weapon is used from) and two sets of manoeuvre weights:
// one for AI kind 0 and one shared by kinds 1 and 2. Other machines and kinds keep
// whatever preset they were given; every preset is then scaled by the level.
#include "game/ai/cpu_ai.h"

#include <cstring>

namespace {

using Band_weights = int8_t[CPUAI_BANDS][CPUAI_BAND_WEIGHTS];

// Manoeuvre weights per band (near, middle, far); the choice k of each column leads to:
//   k:  0 circle or charge, 1 jumping strafe and fire, 2-3 stand and fire, 4 charge,
//       5 charge strafing, 6 sub weapon from the third distance, 7 sub weapon from the
//       far distance, 8 jump and dash in, 9 strafe and back off.
// The AI takes k 9 for whatever the first nine leave of 100, so the tenth weight only
// records that share at full level; lower levels scale every weight down and so leave
// more to backing off. Backing off is blind to the stage's edges, so it is kept small.

// Balanced: mostly firing, the sub weapon from afar.
constexpr Band_weights BALANCED = {
    {10, 15, 35, 20, 0, 5, 5, 5, 0, 5}, {10, 10, 30, 15, 5, 5, 10, 10, 0, 5}, {5, 5, 20, 10, 10, 0, 15, 30, 0, 5}};
// Pressing in: circling, charges and the blade.
constexpr Band_weights PRESSING = {
    {20, 10, 30, 10, 5, 10, 0, 0, 10, 5}, {15, 10, 20, 5, 15, 15, 5, 5, 5, 5}, {10, 5, 10, 0, 25, 20, 5, 10, 10, 5}};
// Keeping its distance: jumping strafes, the sub weapon, backing off when near.
constexpr Band_weights KEEPING = {
    {5, 25, 20, 10, 0, 0, 0, 0, 5, 35}, {5, 25, 25, 10, 0, 0, 10, 10, 0, 15}, {0, 10, 20, 10, 5, 0, 20, 30, 0, 5}};
// Keeping away harder still: more backing off in the middle band.
constexpr Band_weights KEEPING_AWAY = {
    {5, 20, 25, 10, 0, 0, 0, 0, 5, 35}, {5, 20, 25, 15, 0, 0, 10, 15, 0, 10}, {0, 5, 20, 10, 5, 0, 25, 30, 0, 5}};
// Machine 9: every weight 0 but the far band's tenth (record byte 33), which is 100.
// With nothing before it in any band, every decision comes out as the tenth manoeuvre.
constexpr Band_weights TENTH_ONLY = {{0}, {0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 100}};

struct Preset_row {
    float near_distance, far_distance, third_distance;
    const Band_weights* kind0;
    const Band_weights* kinds12;  // AI kinds 1 and 2
};

// Machines 0 to 10. Machines 1 and 7 share distances but, like the rest, choose their
// manoeuvres by kind.
constexpr Preset_row PRESETS[] = {
    {120.0f, 600.0f, 1000.0f, &BALANCED, &PRESSING},       // 0
    {120.0f, 500.0f, 800.0f, &BALANCED, &PRESSING},        // 1
    {80.0f, 450.0f, 800.0f, &BALANCED, &PRESSING},         // 2
    {150.0f, 600.0f, 1000.0f, &BALANCED, &PRESSING},       // 3
    {180.0f, 500.0f, 1000.0f, &BALANCED, &PRESSING},       // 4
    {120.0f, 600.0f, 1000.0f, &BALANCED, &PRESSING},       // 5
    {120.0f, 600.0f, 1000.0f, &BALANCED, &PRESSING},       // 6
    {120.0f, 500.0f, 800.0f, &BALANCED, &PRESSING},        // 7
    {120.0f, 600.0f, 1000.0f, &BALANCED, &PRESSING},       // 8
    {120.0f, 600.0f, 1000.0f, &TENTH_ONLY, &TENTH_ONLY},   // 9
    {120.0f, 600.0f, 1000.0f, &KEEPING_AWAY, &KEEPING},    // 10
};
constexpr int32_t MACHINES = static_cast<int32_t>(sizeof PRESETS / sizeof PRESETS[0]);
constexpr int32_t KINDS = 3;
static_assert(MACHINES == 11);

// At full level every band of the ordinary sets makes 100: each choice is reachable,
// none is crowded out.
consteval bool bands_make_100(const Band_weights& w) {
    for (const auto& band : w) {
        int sum = 0;
        for (int8_t v : band) sum += v;
        if (sum != 100) return false;
    }
    return true;
}
static_assert(bands_make_100(BALANCED) && bands_make_100(PRESSING) && bands_make_100(KEEPING) &&
              bands_make_100(KEEPING_AWAY));

// w x (10 + level) / 20, that is w x (0.5 + 0.05 x level) worked exactly, truncated
// toward zero and held inside a signed byte.
int8_t scaled_weight(int8_t w, int32_t level) {
    const int64_t v = int64_t{w} * (int64_t{level} + 10) / 20;
    if (v >= 127) return 127;
    if (v <= -128) return -128;
    return static_cast<int8_t>(v);
}

} // namespace

void _CPUAI::set_preset(Cpu_ai_preset& preset, int32_t machine, int32_t kind, int32_t level) {
    if (machine >= 0 && machine < MACHINES && kind >= 0 && kind < KINDS) {
        const Preset_row& row = PRESETS[machine];
        preset.near_distance = row.near_distance;
        preset.far_distance = row.far_distance;
        preset.third_distance = row.third_distance;
        std::memcpy(preset.weights, kind == 0 ? *row.kind0 : *row.kinds12, sizeof preset.weights);
    }
    preset.wait = static_cast<float>(level) * 10.0f;
    for (auto& band : preset.weights)
        for (int8_t& w : band) w = scaled_weight(w, level);
}

Cpu_ai_preset _CPUAI::level_preset(int32_t machine, int32_t level) {
    Cpu_ai_preset preset{};
    preset_defaults(preset);
    set_preset(preset, machine, 0, level);
    return preset;
}
