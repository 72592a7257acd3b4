#pragma once
// The versus-CPU computer player of the single-player stage battles. A behaviour
// preset weights four ways of choosing a target and ten manoeuvres for each of three
// distance bands; every frame the AI reads the match target list and writes its
// machine's input record, so the machine is driven exactly as a player's would be.
// Every draw goes through the simulation's one random source.
#include "game/core/target.h"
#include "game/records/input_record.h"

#include <cstddef>
#include <cstdint>

constexpr int CPUAI_STRATEGIES = 4;     // nearest, weakest, random, last attacker
constexpr int CPUAI_BANDS = 3;          // near, middle, far
constexpr int CPUAI_BAND_WEIGHTS = 10;  // manoeuvre weights per band
constexpr int CPUAI_OPPONENTS = 8;      // room of the opponent table
constexpr float CPUAI_BEST_DISTANCE = 200000.0f;

// Strategy indices of Cpu_ai_preset::strategy.
enum Cpu_ai_strategy : int {
    CPUAI_NEAREST = 0,
    CPUAI_WEAKEST = 1,
    CPUAI_RANDOM = 2,
    CPUAI_LAST_ATTACKER = 3,
};

// Band indices of Cpu_ai_preset::weights.
enum Cpu_ai_band : int {
    CPUAI_BAND_NEAR = 0,
    CPUAI_BAND_MIDDLE = 1,
    CPUAI_BAND_FAR = 2,
};

// States of _CPUAI::state: 0 decide, 1 to 14 manoeuvres (6 is never chosen), 15 wait.
constexpr int32_t CPUAI_DECIDE = 0;
constexpr int32_t CPUAI_WAIT = 15;

// A behaviour preset, copied whole from a preset table (52 bytes).
struct Cpu_ai_preset {
    int8_t strategy[CPUAI_STRATEGIES];                // percentages
    int8_t weights[CPUAI_BANDS][CPUAI_BAND_WEIGHTS];  // manoeuvre weights per band
    uint8_t spare[2];
    float near_distance;
    float far_distance;
    float third_distance;                             // where the sub weapon is used from afar
    float wait;                                       // p: 10 x the computer level
};
static_assert(sizeof(Cpu_ai_preset) == 52);
static_assert(offsetof(Cpu_ai_preset, strategy) == 0);
static_assert(offsetof(Cpu_ai_preset, weights) == 4);
static_assert(offsetof(Cpu_ai_preset, spare) == 34);
static_assert(offsetof(Cpu_ai_preset, near_distance) == 36);
static_assert(offsetof(Cpu_ai_preset, far_distance) == 40);
static_assert(offsetof(Cpu_ai_preset, third_distance) == 44);
static_assert(offsetof(Cpu_ai_preset, wait) == 48);

struct _CPUAI {
    Cpu_ai_preset preset;
    float best_distance;   // not read by the think
    int32_t enabled;       // below 0: the AI does nothing
    int32_t state;         // CPUAI_DECIDE, a manoeuvre 1..14, CPUAI_WAIT
    int32_t counter;       // frames of the current state
    int32_t own_id;
    int32_t target_id;     // own_id when there is none
    int32_t slot;          // whose input record the AI writes

    // The element initialisation of a preset table: strategy weights 45, 20, 10, 25;
    // the other fields are left as they are.
    static void preset_defaults(Cpu_ai_preset& preset);

    // Fill the distances and the thirty manoeuvre weights from the preset table for
    // machines 0 to 10 with AI kinds 0 to 2 (kinds 1 and 2 share their values; other
    // numbers leave them as they were); then wait := level x 10 and each of the thirty
    // weights scaled by 0.5 + 0.05 x level, truncated toward zero and held inside a
    // signed byte. The strategy weights are not touched.
    static void set_preset(Cpu_ai_preset& preset, int32_t machine, int32_t kind, int32_t level);
    // The preset of a machine's computer player at a level: the element defaults, then
    // set_preset with AI kind 0.
    static Cpu_ai_preset level_preset(int32_t machine, int32_t level);

    // Take the preset; target := own id, state and counter 0. Always true.
    bool init(int32_t own, int32_t enabled_value, int32_t slot_index, Cpu_ai_preset from);

    // One frame: read the target list and write the input record of the AI's slot.
    void think(const Target_list& targets, _INPUTDATA& input);

    // Direction bits, view values and four buttons advanced one frame (attack1 for main
    // or sub, attack2 for sub or close, jump, dash). Other fields are left as they are.
    static void encode_pad(int32_t horizontal, int32_t vertical, float yaw_difference, float pitch_difference,
                           bool dash, bool jump, bool main, bool sub, bool close, _INPUTDATA& input);
};

// The weighted choice the AI makes twice per decision: the weights summed in order,
// the first index at which r < the running sum; the last index (the last attacker, the
// tenth manoeuvre) when no sum exceeds r. count is at least 1.
int32_t cpu_ai_weighted_choice(const int8_t* weights, int32_t count, int32_t r);

