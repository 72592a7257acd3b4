#pragma once
// Vertex-shader assembly text (version 1.1 instruction set) read from data files:
// the assembler checks it and turns it into a Vs_program; the translator writes the
// program as a GLSL 3.30 vertex shader that reads the same constant registers
// (uniform vec4 c[256]); the interpreter runs it on the CPU, for tests and as the
// reference the GLSL must agree with.
//
// The text is untrusted (it comes from archives): every fault is refused with an
// error text "(line N): message", nothing in here can crash on any input.
//
// Semantics kept by both the translator and the interpreter:
// - a constant register named by a "def" reads the defined value; a relative read
//   c[a0.x + n] outside 0..255 reads (0, 0, 0, 0);
// - "mov a0.x, s" stores floor(s + 0.5);
// - scalar instructions (rcp, rsq, exp, expp, log, logp) read the source component
//   its swizzle puts last (w without a swizzle);
// - rsq and log(p) use |x|; rcp(0) and rsq(0) give +infinity, log(0) -infinity;
// - lit clamps the power to +-127.9961;
// - outputs not written: oPos (0,0,0,0), oD0 (1,1,1,1), oD1 (0,0,0,0), oTn (0,0,0,1),
//   oFog and oPts 0; colours are clamped to 0..1 when they leave the shader;
// - exp and log give 2^x and log2|x| in all four components; expp gives
//   (2^floor(x), x - floor(x), 2^x, 1) and logp (exponent, mantissa in 1..2, log2|x|, 1)
//   of |x|, (-inf, 1, -inf, 1) for 0; lit's power term is 2^(power * log2 y);
// - a0.x beyond +-1024 (or NaN) makes every relative read out of range.
//
// Checks of the text beyond its grammar: the version line first; declarations and
// definitions before the first instruction; every input read declared, each register
// and usage once; temporaries read only in components written before; at most one
// constant and one input register per instruction (a register may be read twice);
// a0 written only by "mov a0.x" and read only as a constant index after that; frc
// writes .y or .xy; a matrix macro writes exactly its rows' components and not into
// its own sources; oPos written in full. Slots: exp and log 10, frc 3, a macro one per
// row, every other instruction (nop too) 1.
//
// The colour input reaches a shader as (r, g, b, a): the device reads the D3DCOLOR
// word's bytes as BGRA in its attribute format (client/shell/model_vertex_layout.h), so
// neither the GLSL nor the interpreter swizzles it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::vs {

constexpr int CONSTANT_COUNT = 256;
constexpr int TEMP_COUNT = 12;
constexpr int INPUT_COUNT = 16;
constexpr int TEXCOORD_COUNT = 8;
constexpr int MAX_SLOTS = 128;          // instruction slots, matrix macros counted expanded
constexpr size_t MAX_TEXT = 64 * 1024;  // longer text is refused before parsing

enum class Reg : uint8_t { temp, input, constant, address, pos, color, texcoord, fog, pts };

enum class Op : uint8_t {
    mov, add, sub, mul, mad, dp3, dp4, min, max, slt, sge, rcp, rsq, exp, expp, log, logp, lit, dst, frc
};

struct Vs_src {
    Reg reg = Reg::temp;
    int16_t index = 0;       // register number; for relative constants the offset
    bool relative = false;   // c[a0.x + index]
    bool negate = false;
    uint8_t swizzle[4] = {0, 1, 2, 3};
};

struct Vs_dst {
    Reg reg = Reg::temp;
    int16_t index = 0;
    uint8_t mask = 0xF;      // bit k: component k written
};

// One instruction; the matrix macros are stored expanded into dp3/dp4 rows.
struct Vs_instruction {
    Op op = Op::mov;
    Vs_dst dst;
    Vs_src src[3];
    uint8_t src_count = 0;
    uint16_t line = 0;
};

enum class Usage : uint8_t { position, normal, color, texcoord, blendweight, blendindices, psize, tangent, binormal, fog, depth, sample };

struct Vs_input {
    uint8_t reg = 0;
    Usage usage = Usage::position;
    uint8_t usage_index = 0;
};

struct Vs_def {
    uint16_t index = 0;
    float value[4] = {};
};

struct Vs_program {
    std::vector<Vs_instruction> code;
    std::vector<Vs_def> defs;       // last definition of a register wins
    std::vector<Vs_input> inputs;
    int slots = 0;
};

// Parses and checks the text. On failure the program is emptied and error holds
// the reason with its line.
bool assemble(std::string_view text, Vs_program& program, std::string& error);

// The vertex attribute location of a declared input in the model vertex layout
// (position 0, normal 1, colour 2, texture coordinate 3, blend weights 4 and 5,
// blend indices 6 and 7); -1 when the layout has no such element (it reads 0,0,0,1).
int attribute_location(Usage usage, int usage_index);

// GLSL 3.30 vertex shader. Outputs: gl_Position from oPos (depth turned from 0..1 to
// GL's -1..1), v_diffuse and v_specular (oD0, oD1 clamped), v_uv (oT0.xy), and the
// unclamped registers as flat qv_probe[12] when probe is set (oPos, oD0, oD1, oT0-7,
// then (oFog, oPts, 0, 0)); a probe shader takes its position from attribute 15.
std::string translate_to_glsl(const Vs_program& program, bool probe = false);

struct Vs_outputs {
    float pos[4];
    float color[2][4];            // unclamped
    float texcoord[TEXCOORD_COUNT][4];
    float fog;
    float pts;
};

// Runs the program once on one vertex: inputs by register number, constants c0-c255.
void execute(const Vs_program& program, const float (&constants)[CONSTANT_COUNT][4],
             const float (&inputs)[INPUT_COUNT][4], Vs_outputs& out);

} // namespace qv::vs
