// The CPU interpreter: single precision, each operation computed in the same order
// as the GLSL the translator writes (vs_glsl.cpp), so both agree to rounding.
//
// Definitions of the operations whose classic description leaves room:
// - exp: 2^x in all four components; log: log2(|x|) in all four (log(0) = -inf);
// - expp: (2^floor(x), x - floor(x), 2^x, 1), the third at full precision;
// - logp: (exponent of |x|, mantissa of |x| in 1..2, log2(|x|), 1), the first two
//   taken from the float's bits; logp(0) = (-inf, 1, -inf, 1);
// - lit: (1, max, power term, 1) with the power term 2^(p * log2(y)), the form
//   that the instruction allows in place of pow(y, p);
// - min and max choose a where a < b (min) or a >= b (max), else b.
#include "data/shader/vs_local.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qv::vs {

namespace {

using Vec = float[4];

constexpr float INF = std::numeric_limits<float>::infinity();

float rcp(float x) { return x == 0.0f ? INF : 1.0f / x; }

float rsq(float x) {
    const float v = std::fabs(x);
    return v == 0.0f ? INF : 1.0f / std::sqrt(v);
}

float log_full(float x) {
    const float v = std::fabs(x);
    return v == 0.0f ? -INF : std::log2(v);
}

void expp(float x, Vec& t) {
    const float whole = std::floor(x);
    t[0] = std::exp2(whole);
    t[1] = x - whole;
    t[2] = std::exp2(x);
    t[3] = 1.0f;
}

void logp(float x, Vec& t) {
    const float v = std::fabs(x);
    if (v == 0.0f) {
        t[0] = -INF, t[1] = 1.0f, t[2] = -INF, t[3] = 1.0f;
        return;
    }
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t mantissa = (bits & 0x7FFFFFu) | 0x3F800000u;
    t[0] = static_cast<float>(static_cast<int>(bits >> 23) - 127);
    std::memcpy(&t[1], &mantissa, sizeof mantissa);
    t[2] = std::log2(v);
    t[3] = 1.0f;
}

void lit(const Vec& s, Vec& t) {
    t[0] = 1.0f, t[1] = 0.0f, t[2] = 0.0f, t[3] = 1.0f;
    float power = s[3];
    power = power < -LIT_MAX_POWER ? -LIT_MAX_POWER : power > LIT_MAX_POWER ? LIT_MAX_POWER : power;
    if (s[0] > 0.0f) {
        t[1] = s[0];
        if (s[1] > 0.0f) t[2] = std::exp2(power * std::log2(s[1]));
    }
}

int address_of(float x) {
    return std::fabs(x) < A0_LIMIT ? static_cast<int>(std::floor(x + 0.5f)) : -static_cast<int>(A0_LIMIT);
}

struct Machine {
    float k[CONSTANT_COUNT][4];
    const float (*v)[4];
    float r[TEMP_COUNT][4] = {};
    float o[OUTPUT_SLOTS][4];
    int a0 = 0;

    void read(const Vs_src& s, Vec& out) const {
        static constexpr float ZERO[4] = {};
        const float* base = ZERO;
        switch (s.reg) {
        case Reg::temp:
            if (s.index >= 0 && s.index < TEMP_COUNT) base = r[s.index];
            break;
        case Reg::input:
            if (s.index >= 0 && s.index < INPUT_COUNT) base = v[s.index];
            break;
        case Reg::constant: {
            const int i = s.relative ? a0 + s.index : s.index;
            if (i >= 0 && i < CONSTANT_COUNT) base = k[i];
            break;
        }
        default: break;
        }
        for (int c = 0; c < 4; ++c) {
            const float x = base[s.swizzle[c] & 3];
            out[c] = s.negate ? -x : x;
        }
    }

    // The register an instruction writes; nullptr for none the program may write
    // (a program not made by assemble).
    float* target(const Vs_dst& d) {
        if (d.reg == Reg::temp) return d.index >= 0 && d.index < TEMP_COUNT ? r[d.index] : nullptr;
        const int slot = output_slot(d.reg, d.index);
        return slot >= 0 && slot < OUTPUT_SLOTS ? o[slot] : nullptr;
    }

    void run(const Vs_instruction& ins) {
        Vec s[3] = {};
        for (int i = 0; i < ins.src_count; ++i) read(ins.src[i], s[i]);
        const Vec& a = s[0];
        const Vec& b = s[1];
        if (ins.dst.reg == Reg::address) {
            a0 = address_of(a[0]);
            return;
        }
        Vec t = {};
        auto each = [&t](auto f) {
            for (int c = 0; c < 4; ++c) t[c] = f(c);
        };
        auto fill = [&t](float x) { t[0] = t[1] = t[2] = t[3] = x; };
        switch (ins.op) {
        case Op::mov: each([&](int c) { return a[c]; }); break;
        case Op::add: each([&](int c) { return a[c] + b[c]; }); break;
        case Op::sub: each([&](int c) { return a[c] - b[c]; }); break;
        case Op::mul: each([&](int c) { return a[c] * b[c]; }); break;
        case Op::mad: each([&](int c) { return a[c] * b[c] + s[2][c]; }); break;
        case Op::dp3: fill(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]); break;
        case Op::dp4: fill(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]); break;
        case Op::min: each([&](int c) { return a[c] < b[c] ? a[c] : b[c]; }); break;
        case Op::max: each([&](int c) { return a[c] >= b[c] ? a[c] : b[c]; }); break;
        case Op::slt: each([&](int c) { return a[c] < b[c] ? 1.0f : 0.0f; }); break;
        case Op::sge: each([&](int c) { return a[c] >= b[c] ? 1.0f : 0.0f; }); break;
        case Op::rcp: fill(rcp(a[3])); break;
        case Op::rsq: fill(rsq(a[3])); break;
        case Op::exp: fill(std::exp2(a[3])); break;
        case Op::expp: expp(a[3], t); break;
        case Op::log: fill(log_full(a[3])); break;
        case Op::logp: logp(a[3], t); break;
        case Op::lit: lit(a, t); break;
        case Op::dst:
            t[0] = 1.0f, t[1] = a[1] * b[1], t[2] = a[2], t[3] = b[3];
            break;
        case Op::frc: each([&](int c) { return a[c] - std::floor(a[c]); }); break;
        }
        float* d = target(ins.dst);
        if (!d) return;
        for (int c = 0; c < 4; ++c)
            if (ins.dst.mask & 1 << c) d[c] = t[c];
    }
};

} // namespace

void execute(const Vs_program& program, const float (&constants)[CONSTANT_COUNT][4],
             const float (&inputs)[INPUT_COUNT][4], Vs_outputs& out) {
    Machine m;
    std::memcpy(m.k, constants, sizeof m.k);
    for (const Vs_def& d : program.defs)
        if (d.index < CONSTANT_COUNT) std::memcpy(m.k[d.index], d.value, sizeof d.value);
    m.v = inputs;
    for (int slot = 0; slot < OUTPUT_SLOTS; ++slot) output_default(slot, m.o[slot]);
    for (const Vs_instruction& ins : program.code) m.run(ins);

    std::memcpy(out.pos, m.o[0], sizeof out.pos);
    std::memcpy(out.color, m.o[1], sizeof out.color);
    std::memcpy(out.texcoord, m.o[3], sizeof out.texcoord);
    out.fog = m.o[11][0];
    out.pts = m.o[12][0];
}

} // namespace qv::vs
