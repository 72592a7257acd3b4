#pragma once
// Internals shared by the assembler, the GLSL writer and the interpreter: the
// instruction table and the numeric rules both back ends must apply alike.
#include "data/shader/vs_assembler.h"

namespace qv::vs {

struct Op_info {
    const char* name;
    uint8_t sources;
    uint8_t slots;   // instruction slots the operation takes
};

// Indexed by Op.
inline constexpr Op_info OP_INFO[] = {
    {"mov", 1, 1},  {"add", 2, 1},  {"sub", 2, 1}, {"mul", 2, 1}, {"mad", 3, 1},  {"dp3", 2, 1},  {"dp4", 2, 1},
    {"min", 2, 1},  {"max", 2, 1},  {"slt", 2, 1}, {"sge", 2, 1}, {"rcp", 1, 1},  {"rsq", 1, 1},  {"exp", 1, 10},
    {"expp", 1, 1}, {"log", 1, 10}, {"logp", 1, 1}, {"lit", 1, 1}, {"dst", 2, 1}, {"frc", 1, 3},
};
static_assert(sizeof OP_INFO / sizeof OP_INFO[0] == static_cast<size_t>(Op::frc) + 1);

inline const Op_info& op_info(Op op) { return OP_INFO[static_cast<size_t>(op)]; }

// True for the operations that compute one value from one source component.
inline bool is_scalar(Op op) {
    return op == Op::rcp || op == Op::rsq || op == Op::exp || op == Op::expp || op == Op::log || op == Op::logp;
}

// lit clamps its power to +-this.
constexpr float LIT_MAX_POWER = 127.9961f;

// a0.x beyond +-A0_LIMIT (and a NaN source) is stored as -A0_LIMIT: every relative
// read through it is out of range either way, and the value stays an exact int.
constexpr float A0_LIMIT = 1024.0f;

// Register slot of the output registers in the order of the probe outputs:
// oPos, oD0, oD1, oT0-oT7, then oFog and oPts.
constexpr int OUTPUT_SLOTS = 13;
constexpr int PROBE_COUNT = 12;

inline int output_slot(Reg reg, int index) {
    switch (reg) {
    case Reg::pos: return 0;
    case Reg::color: return index >= 0 && index < 2 ? 1 + index : -1;
    case Reg::texcoord: return index >= 0 && index < TEXCOORD_COUNT ? 3 + index : -1;
    case Reg::fog: return 11;
    case Reg::pts: return 12;
    default: return -1;
    }
}

// The value of an output register never written.
inline void output_default(int slot, float (&v)[4]) {
    const bool white = slot == 1;
    const bool texcoord = slot >= 3 && slot < 3 + TEXCOORD_COUNT;
    for (int k = 0; k < 4; ++k) v[k] = white ? 1.0f : 0.0f;
    if (texcoord) v[3] = 1.0f;
}

// The defined value of constant register index, or nullptr.
inline const Vs_def* find_def(const Vs_program& program, int index) {
    for (const Vs_def& d : program.defs)
        if (d.index == index) return &d;
    return nullptr;
}

} // namespace qv::vs
