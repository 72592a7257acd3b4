/*
 * Turns a table of short instruction snippets into complete vertex programs with known inputs and
 * known results. A caller picks a row, builds its source with program_text, loads the input and
 * constant arrays with the fill functions, runs the program, and uses probe_slot to pull out the
 * four floats to hold against the row's expected values. Those numbers hold only for these exact
 * inputs and constants, so changing a fill value means working out again the rows that read it.
 * The helpers keep no state between calls and write only into arrays the caller owns.
 */
#pragma once
// Instruction cases of the vertex-shader tests: each is a program body run after a
// common prologue on one fixed vertex and constant set, with the expected value of
// one output register. The interpreter test checks the values; the GPU test runs
// the translated GLSL of the same cases and holds it against the interpreter.
#include "data/shader/vs_assembler.h"

#include <cstring>
#include <limits>
#include <string>

namespace vs_cases {

// Declares v0, v1, v3 and v4 (locations 0, 1, 3 and 4: plain float attributes).
inline const char* const PROLOGUE =
    "vs.1.1\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_texcoord v3\n"
    "dcl_blendweight v4\n";

// Must agree with the dcl lines of PROLOGUE, and its order pairs with the rows in fill_inputs:
// entry 2 is location 3, so the third row lands in v3. Location 2 is skipped.
inline constexpr int DECLARED_INPUTS[] = {0, 1, 3, 4};

// Output registers in probe order: oPos, oD0, oD1, oT0-oT7, (oFog, oPts, 0, 0).
enum Slot { POS = 0, D0 = 1, D1 = 2, T0 = 3, T7 = 10, FOG_PTS = 11 };

// Expected where an operation meets zero, with a minus sign for the logarithms. rcp of negated
// zero also expects +INF, where a plain IEEE 1 / -0 would give -INF. A comparison by difference
// alone cannot accept these values, since INF - INF is NaN; equality has to be tested as well.
constexpr float INF = std::numeric_limits<float>::infinity();

// The table fills this by position, so reordering the fields would break its rows.
struct Case {
    const char* name;
    // Instructions separated by newlines; the last needs none. A definition has to start its line
    // with lowercase "def " for program_text to move it ahead of the code.
    const char* body;
    // The register looked at, which need not be one the body writes: diffuse_default writes oT0
    // but probes D0, to see what an untouched colour holds.
    int slot;
    // Components that a write mask leaves out are expected at the register's default: 0, 0, 0, 1
    // for a texture coordinate and all ones for D0. So "mov oT0.xz, v1" expects 0.5 and 4 from v1,
    // with 0 in y and 1 in w.
    float expected[4];
};

// The fixed vertex: v0 = (1, 2, 3, 1), v1 = (0.5, -2, 4, -0.25),
// v3 = (2.5, -1.5, 0.75, 8), v4 = (0.25, 3, -6, 0).
// Constants: c10 = (2, -3, 0.5, 4), c11 = (1, 1, 1, 1), c12-c15 the rows
// (1 2 3 4) (0 1 0 0) (0 0 2 0) (-1 0 0 1), c20 = (-1, 0, 2, 0.5),
// c50 = (99, 99, 99, 99) (defined over by some cases), every other register
// (n, -n, 0.5 n, 1).
inline void fill_inputs(float (&v)[qv::vs::INPUT_COUNT][4]) {
    // The parameter is a reference to the whole array, so sizeof v covers every input, not a
    // pointer. Inputs outside DECLARED_INPUTS stay zero.
    std::memset(v, 0, sizeof v);
    const float rows[4][4] = {{1, 2, 3, 1}, {0.5f, -2, 4, -0.25f}, {2.5f, -1.5f, 0.75f, 8}, {0.25f, 3, -6, 0}};
    // The bound 4 has to match both the number of rows and the length of DECLARED_INPUTS.
    for (int i = 0; i < 4; ++i) std::memcpy(v[DECLARED_INPUTS[i]], rows[i], sizeof rows[i]);
}

// Writes every component of the table, so the caller need not clear it first. CONSTANT_COUNT must
// be above 50, because the fixed overrides reach c50 without a range check.
inline void fill_constants(float (&c)[qv::vs::CONSTANT_COUNT][4]) {
    for (int n = 0; n < qv::vs::CONSTANT_COUNT; ++n) {
        const float f = static_cast<float>(n);
        // The value depends on the register number, so a read at a wrong index shows. For
        // relative_top, a0.x is 8 and 8 + 247 = 255, which gives (255, -255, 127.5, 1).
        c[n][0] = f, c[n][1] = -f, c[n][2] = 0.5f * f, c[n][3] = 1.0f;
    }
    // The matrix rows c12-c15 give simple products: with v0 = (1, 2, 3, 1), m4x4 yields 1+4+9+4 =
    // 18, then 2, 6 and -1+1 = 0. The 99s in c50 would show up in the def cases if the table won
    // over a definition.
    const struct {
        int reg;
        float v[4];
    } set[] = {{10, {2, -3, 0.5f, 4}},  {11, {1, 1, 1, 1}}, {12, {1, 2, 3, 4}},     {13, {0, 1, 0, 0}},
               {14, {0, 0, 2, 0}},      {15, {-1, 0, 0, 1}}, {20, {-1, 0, 2, 0.5f}}, {50, {99, 99, 99, 99}}};
    // Has to follow the loop above, which would otherwise overwrite these registers with the
    // general pattern.
    for (const auto& s : set) std::memcpy(c[s.reg], s.v, sizeof s.v);
}

// The prologue, the body's definitions, "mov oPos, v0" (every program writes oPos),
// then the body's instructions.
inline std::string program_text(const Case& c) {
    // Definitions and instructions are gathered apart, each in their original order. That order
    // matters for def_last_wins, where the second def of c50 must stay second.
    std::string defs, code;
    const std::string body = c.body;
    size_t start = 0;
    // With <=, a body that is empty or ends in a newline gives one more, blank line. The loop
    // still ends, because start moves past the end once no newline is left: an 11-character single
    // line sets it to 12.
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        // The newline is put back because the search cut it off, and the last line gains one too.
        // In the next line, rfind with position 0 can match only at the very start, so an indented
        // or uppercase definition would be treated as code.
        const std::string line = body.substr(start, end - start) + "\n";
        (line.rfind("def ", 0) == 0 ? defs : code) += line;
        start = end + 1;
    }
    // The oPos move comes before the body's code so that the body can still overwrite it. In the
    // "pos" case oPos first takes (1, 2, 3, 1), then "mov oPos.y, v1.x" changes only y, giving (1,
    // 0.5, 3, 1).
    return std::string(PROLOGUE) + defs + "mov oPos, v0\n" + code;
}

// One output register in probe order.
inline void probe_slot(const qv::vs::Vs_outputs& o, int slot, float (&v)[4]) {
    // The tests run in ascending slot order, and each relies on the ones before having failed.
    // Slot 2 picks color[1], slot 10 picks texcoord[7], and anything above T7 leaves a null
    // pointer that selects the fog and point size branch. Slots must not be negative.
    const float* src = slot == POS ? o.pos : slot <= D1 ? o.color[slot - D0] : slot <= T7 ? o.texcoord[slot - T0] : nullptr;
    if (src) {
        std::memcpy(v, src, sizeof v);
    } else {
        // Fog and point size are single floats, so they share one probe and zeros fill the rest.
        // fog_and_points writes v1.z and v1.y and so expects (4, -2, 0, 0).
        v[0] = o.fog, v[1] = o.pts, v[2] = 0.0f, v[3] = 0.0f;
    }
}

// clang-format off
inline const Case CASES[] = {
    // Moves, masks, swizzles, negation.
    {"mov",                "mov oT0, v1",                       T0, {0.5f, -2, 4, -0.25f}},
    {"mov_mask",           "mov oT0.xz, v1",                    T0, {0.5f, 0, 4, 1}},
    {"mov_negated_swizzle","mov oT0, -v1.wzyx",                 T0, {0.25f, -4, 2, -0.5f}},
    {"mov_rgba_swizzle",   "mov oT0, v1.abgr",                  T0, {-0.25f, 4, -2, 0.5f}},
    {"mov_replicate",      "mov oT0, v1.y",                     T0, {-2, -2, -2, -2}},
    {"mov_short_swizzle",  "mov oT0, v1.xy",                    T0, {0.5f, -2, -2, -2}},
    {"mov_any_case",       "MOV oT0.XW, V1.ZY",                 T0, {4, 0, 0, -2}},
    {"temp_masks",         "mov r0, c10\nmov r0.yw, v1\nmov oT0, r0", T0, {2, -2, 0.5f, -0.25f}},
    // Arithmetic.
    {"add",                "add oT0, v1, c10",                  T0, {2.5f, -5, 4.5f, 3.75f}},
    {"sub",                "sub oT0, v1, c10",                  T0, {-1.5f, 1, 3.5f, -4.25f}},
    {"mul",                "mul oT0, v1, c10",                  T0, {1, 6, 2, -1}},
    {"mad",                "mov r0, c20\nmad oT0, v1, c10, r0", T0, {0, 6, 4, -0.5f}},
    {"dp3",                "dp3 oT0, v1, c10",                  T0, {9, 9, 9, 9}},
    {"dp4",                "dp4 oT0, v1, c10",                  T0, {8, 8, 8, 8}},
    {"dp4_masked",         "dp4 oT0.y, v1, c10",                T0, {0, 8, 0, 1}},
    {"min",                "min oT0, v1, c10",                  T0, {0.5f, -3, 0.5f, -0.25f}},
    {"max",                "max oT0, v1, c10",                  T0, {2, -2, 4, 4}},
    {"slt",                "slt oT0, v1, c10",                  T0, {1, 0, 0, 1}},
    {"sge",                "sge oT0, v1, c10",                  T0, {0, 1, 1, 0}},
    {"slt_equal",          "slt oT0, v1, v1.x",                 T0, {0, 1, 0, 1}},
    {"sge_equal",          "sge oT0, v1, v1.x",                 T0, {1, 0, 1, 0}},
    {"dst",                "dst oT0, v1, c10",                  T0, {1, 6, 4, 4}},
    {"frc",                "frc oT0.xy, v3",                    T0, {0.5f, 0.5f, 0, 1}},
    {"frc_y",              "frc oT0.y, -v3.z",                  T0, {0, 0.25f, 0, 1}},
    // Scalar operations read the last swizzle component (w without one).
    {"rcp_w",              "rcp oT0, v1",                       T0, {-4, -4, -4, -4}},
    {"rcp_x",              "rcp oT0.zw, v1.x",                  T0, {0, 0, 2, 2}},
    {"rcp_zero",           "rcp oT0, c20.y",                    T0, {INF, INF, INF, INF}},
    {"rcp_negative_zero",  "rcp oT0, -c20.y",                   T0, {INF, INF, INF, INF}},
    {"rsq",                "rsq oT0, v1.z",                     T0, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"rsq_absolute",       "rsq oT0, v1",                       T0, {2, 2, 2, 2}},
    {"rsq_zero",           "rsq oT0, c20.y",                    T0, {INF, INF, INF, INF}},
    {"exp",                "exp oT0, c10.w",                    T0, {16, 16, 16, 16}},
    {"exp_negative",       "exp oT0, v1.y",                     T0, {0.25f, 0.25f, 0.25f, 0.25f}},
    {"exp_fraction",       "exp oT0, v1.w",                     T0, {0.8408964f, 0.8408964f, 0.8408964f, 0.8408964f}},
    {"expp",               "expp oT0, v3.x",                    T0, {4, 0.5f, 5.65685425f, 1}},
    {"expp_negative",      "expp oT0, -v3.x",                   T0, {0.125f, 0.5f, 0.17677669f, 1}},
    {"log",                "log oT0, c10.w",                    T0, {2, 2, 2, 2}},
    {"log_absolute",       "log oT0, -v3.w",                    T0, {3, 3, 3, 3}},
    {"log_zero",           "log oT0, c20.y",                    T0, {-INF, -INF, -INF, -INF}},
    {"logp",               "logp oT0, v3.z",                    T0, {-1, 1.5f, -0.4150375f, 1}},
    {"logp_absolute",      "logp oT0, -v4.y",                   T0, {1, 1.5f, 1.5849625f, 1}},
    {"logp_zero",          "logp oT0, c20.y",                   T0, {-INF, 1, -INF, 1}},
    // lit: (1, x, y^power, 1) where x > 0 and y > 0.
    {"lit",                "def c30, 0.5, 0.25, 7, 2\nmov r0, c30\nlit oT0, r0", T0, {1, 0.5f, 0.0625f, 1}},
    {"lit_x_negative",     "def c30, -0.5, 0.25, 7, 2\nlit oT0, c30",            T0, {1, 0, 0, 1}},
    {"lit_y_zero",         "def c30, 0.5, 0, 7, 2\nlit oT0, c30",                T0, {1, 0.5f, 0, 1}},
    {"lit_swizzle",        "def c30, 0.25, 7, 2, 0.5\nlit oT0, c30.wxyz",        T0, {1, 0.5f, 0.0625f, 1}},
    // Matrix macros: dp rows over successive registers.
    {"m4x4",               "m4x4 oT0, v0, c12",                 T0, {18, 2, 6, 0}},
    {"m4x3",               "m4x3 oT0.xyz, v0, c12",             T0, {18, 2, 6, 1}},
    {"m3x4",               "m3x4 oT0, v0, c12",                 T0, {14, 2, 6, -1}},
    {"m3x3",               "m3x3 oT0.xyz, v1, c12",             T0, {8.5f, -2, 8, 1}},
    {"m3x2",               "m3x2 oT0.xy, v0, c12",              T0, {14, 2, 0, 1}},
    {"m4x4_temp_rows",     "mov r4, c12\nmov r5, c13\nmov r6, c14\nmov r7, c15\nm4x4 r0, v0, r4\nmov oT0, r0",
                                                                T0, {18, 2, 6, 0}},
    // Defined constants win over the constant table.
    {"def",                "def c50, 1, 2, 3, 4\nmov oT0, c50", T0, {1, 2, 3, 4}},
    {"def_last_wins",      "def c50, 1, 2, 3, 4\ndef c50, -1e-3, 2.5e2, .5, -0\nmov oT0, -c50.w", T0, {0, 0, 0, 0}},
    {"def_exponent",       "def c50, -1e-3, 2.5e2, .5, 7\nmov oT0, c50", T0, {-0.001f, 250, 0.5f, 7}},
    // Relative addressing: a0.x = floor(s + 0.5); outside c0-c255 reads zero.
    {"relative",           "mov a0.x, c20.z\nmov oT0, c[a0.x + 10]", T0, {1, 2, 3, 4}},
    {"relative_offset_first","mov a0.x, c20.z\nmov oT0, c[11 + a0.x]", T0, {0, 1, 0, 0}},
    {"relative_round_up",  "mov a0.x, v3.x\nmov oT0, c[a0.x + 10]", T0, {0, 1, 0, 0}},
    {"relative_round_negative","mov a0.x, v3.y\nmov oT0, c[a0.x + 11]", T0, {2, -3, 0.5f, 4}},
    {"relative_top",       "mov a0.x, v3.w\nmov oT0, c[a0.x + 247]", T0, {255, -255, 127.5f, 1}},
    {"relative_past_top",  "mov a0.x, v3.w\nmov oT0, c[a0.x + 248]", T0, {0, 0, 0, 0}},
    {"relative_below_zero","mov a0.x, -v3.w\nmov oT0, c[a0.x + 7]", T0, {0, 0, 0, 0}},
    {"relative_huge",      "def c31, 1e30, 0, 0, 0\nmov a0.x, c31.x\nmov oT0, c[a0.x]", T0, {0, 0, 0, 0}},
    {"relative_reads_def", "def c40, 5, 6, 7, 8\nmov a0.x, c20.z\nmov oT0, c[a0.x + 38]", T0, {5, 6, 7, 8}},
    {"relative_matrix",    "mov a0.x, c20.z\nm4x4 oT0, v0, c[a0.x + 10]", T0, {18, 2, 6, 0}},
    // The other outputs and their defaults.
    {"pos",                "mov oPos.y, v1.x",                  POS, {1, 0.5f, 3, 1}},
    {"diffuse_default",    "mov oT0, v1",                       D0, {1, 1, 1, 1}},
    {"diffuse_unclamped",  "mov oD0.xw, v1",                    D0, {0.5f, 1, 1, -0.25f}},
    {"specular",           "mov oD1, v1",                       D1, {0.5f, -2, 4, -0.25f}},
    {"texcoord_default",   "mov oT0, v1",                       T7, {0, 0, 0, 1}},
    {"texcoord7",          "mov oT7.w, v1.x",                   T7, {0, 0, 0, 0.5f}},
    {"fog_and_points",     "mov oFog, v1.z\nmov oPts.x, v1.y",  FOG_PTS, {4, -2, 0, 0}},
    {"comments_and_nop",   "nop ; nothing\n// a line comment\n  mov oT0, c11 ; ones", T0, {1, 1, 1, 1}},
};
// clang-format on

} // namespace vs_cases
