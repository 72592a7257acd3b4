// The GLSL writer. Every instruction becomes one assignment to a vec4 t followed by
// the masked copy into its destination, with the operations written in the order
// the interpreter (vs_interpreter.cpp) computes them. Defined constants are written
// as their exact bit patterns. Relative constant reads go through qv_rc, which gives
// (0, 0, 0, 0) outside c0-c255 where a GLSL array index would be undefined.
//
// The vertex colour reaches the shader already in (r, g, b, a) order: the device's
// attribute format reads the D3DCOLOR word's bytes as BGRA, so nothing here swizzles.
#include "data/shader/vs_local.h"

#include <cstdio>
#include <cstring>

namespace qv::vs {

namespace {

// Gives the float as the hex of its bits, so the GLSL compiler rebuilds exactly the same value:
// decimal text could round, and infinity and NaN have no GLSL literal. 1.0f becomes
// uintBitsToFloat(0x3F800000u), 28 characters, which fits the buffer with its terminator.
std::string float_text(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    char buf[32];
    std::snprintf(buf, sizeof buf, "uintBitsToFloat(0x%08Xu)", bits);
    return buf;
}

std::string vector_text(const float (&v)[4]) {
    uint32_t bits[4];
    std::memcpy(bits, v, sizeof bits);
    char buf[96];
    std::snprintf(buf, sizeof buf, "uintBitsToFloat(uvec4(0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu))", bits[0], bits[1],
                  bits[2], bits[3]);
    return buf;
}

// Indexed by the slot numbers of output_slot, so both must keep one order: oT0 at 3 and oFog at
// 11, for example. The probe code also relies on the first eleven being oPos to oT7.
const char* const OUTPUT_NAMES[OUTPUT_SLOTS] = {"oPos", "oD0", "oD1", "oT0", "oT1", "oT2", "oT3",
                                                "oT4",  "oT5", "oT6", "oT7", "oFog", "oPts"};

// Turns a write mask into a GLSL component list in rising order: 0b0101 gives "xz". The same text
// goes on both sides of the masked copy, so component k of t lands in component k of the register.
std::string components(uint8_t mask) {
    std::string s;
    for (int k = 0; k < 4; ++k)
        if (mask & 1 << k) s += "xyzw"[k];
    return s;
}

// Builds a source operand as register, then swizzle, then sign, the order in which the
// interpreter's read applies them. A negated c[a0.x + 5] with swizzle wwww gives (-qv_rc(a0 +
// 5).wwww); the parentheses keep the minus from running into the operator in front of it.
std::string source_text(const Vs_program& program, const Vs_src& s) {
    std::string base;
    switch (s.reg) {
    case Reg::temp: base = "r" + std::to_string(s.index); break;
    case Reg::input: base = "v" + std::to_string(s.index); break;
    case Reg::constant:
        if (s.relative) {
            base = "qv_rc(a0 + " + std::to_string(s.index) + ")";
        } else if (const Vs_def* d = find_def(program, s.index)) {
            // A defined constant is written in place as its value, because the shader's uniform c
            // is never changed by a definition.
            base = vector_text(d->value);
        } else {
            base = "c[" + std::to_string(s.index) + "]";
        }
        break;
    // Registers that cannot be read as a source give zero, as the interpreter's read does.
    default: base = "vec4(0.0)"; break;
    }
    if (s.swizzle[0] != 0 || s.swizzle[1] != 1 || s.swizzle[2] != 2 || s.swizzle[3] != 3) {
        base += '.';
        for (uint8_t c : s.swizzle) base += "xyzw"[c & 3];
    }
    return s.negate ? "(-" + base + ")" : base;
}

// The value t of one instruction, from its sources s0, s1 and s2.
const char* operation_text(Op op) {
    switch (op) {
    case Op::mov: return "s0";
    case Op::add: return "s0 + s1";
    case Op::sub: return "s0 - s1";
    case Op::mul: return "s0 * s1";
    case Op::mad: return "s0 * s1 + s2";
    case Op::dp3: return "vec4(s0.x * s1.x + s0.y * s1.y + s0.z * s1.z)";
    case Op::dp4: return "vec4(s0.x * s1.x + s0.y * s1.y + s0.z * s1.z + s0.w * s1.w)";
    // mix with a boolean vector picks its second argument where the condition is true, so this is
    // s0 where s0 < s1 and s1 elsewhere. With NaN in either operand the comparison is false and s1
    // is taken, the same choice the interpreter makes; GLSL's own min leaves that case open.
    case Op::min: return "mix(s1, s0, lessThan(s0, s1))";
    case Op::max: return "mix(s1, s0, greaterThanEqual(s0, s1))";
    case Op::slt: return "vec4(lessThan(s0, s1))";
    case Op::sge: return "vec4(greaterThanEqual(s0, s1))";
    // The swizzle is already applied when s0 is assigned, so .w is the component the swizzle put
    // last.
    case Op::rcp: return "vec4(qv_rcp(s0.w))";
    case Op::rsq: return "vec4(qv_rsq(s0.w))";
    case Op::exp: return "vec4(exp2(s0.w))";
    case Op::expp: return "qv_expp(s0.w)";
    case Op::log: return "vec4(qv_log(s0.w))";
    case Op::logp: return "qv_logp(s0.w)";
    case Op::lit: return "qv_lit(s0)";
    case Op::dst: return "vec4(1.0, s0.y * s1.y, s0.z, s1.w)";
    case Op::frc: return "s0 - floor(s0)";
    }
    return "s0";
}

// Helpers of the operations with special cases; each mirrors its interpreter twin.
const char* const HELPERS = R"(float qv_inf() { return uintBitsToFloat(0x7F800000u); }
float qv_rcp(float x) { return x == 0.0 ? qv_inf() : 1.0 / x; }
float qv_rsq(float x) { float v = abs(x); return v == 0.0 ? qv_inf() : 1.0 / sqrt(v); }
float qv_log(float x) { float v = abs(x); return v == 0.0 ? -qv_inf() : log2(v); }
vec4 qv_expp(float x) { float w = floor(x); return vec4(exp2(w), x - w, exp2(x), 1.0); }
vec4 qv_logp(float x) {
    float v = abs(x);
    if (v == 0.0) return vec4(-qv_inf(), 1.0, -qv_inf(), 1.0);
    uint bits = floatBitsToUint(v);
    return vec4(float(int(bits >> 23) - 127), uintBitsToFloat((bits & 0x7FFFFFu) | 0x3F800000u), log2(v), 1.0);
}
)";

} // namespace

// The numbers returned here are also the case labels in skin_vertex_inputs, so a change has to be
// made in both. Only blend weights and blend indices accept usage index 1.
int attribute_location(Usage usage, int usage_index) {
    switch (usage) {
    case Usage::position: return usage_index == 0 ? 0 : -1;
    case Usage::normal: return usage_index == 0 ? 1 : -1;
    case Usage::color: return usage_index == 0 ? 2 : -1;
    case Usage::texcoord: return usage_index == 0 ? 3 : -1;
    case Usage::blendweight: return usage_index == 0 ? 4 : usage_index == 1 ? 5 : -1;
    case Usage::blendindices: return usage_index == 0 ? 6 : usage_index == 1 ? 7 : -1;
    default: return -1;
    }
}

std::string translate_to_glsl(const Vs_program& program, bool probe) {
    std::string g = "#version 330 core\n// Translated from vertex-shader assembly.\nuniform vec4 c[256];\n";
    for (const Vs_input& in : program.inputs) {
        // Both branches declare the same name, so source_text can write v and the register number
        // without knowing whether the layout supplies the input.
        const int location = attribute_location(in.usage, in.usage_index);
        const std::string name = "v" + std::to_string(in.reg);
        if (location >= 0)
            g += "layout(location = " + std::to_string(location) + ") in vec4 " + name + ";\n";
        else
            g += "const vec4 " + name + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    g += "out vec4 v_diffuse;\nout vec4 v_specular;\nout vec2 v_uv;\n";
    // flat turns interpolation off, so the probe values arrive as the vertex shader wrote them.
    if (probe) g += "layout(location = 15) in vec4 qv_probe_position;\nflat out vec4 qv_probe[12];\n";
    g += HELPERS;
    // Written here and not in HELPERS because the limit is printed from LIT_MAX_POWER, the same
    // float the interpreter clamps to. For s = (0.5, 0.25, 0, 2) the power term is exp2(2 * -2) =
    // 0.0625.
    g += "vec4 qv_lit(vec4 s) {\n"
         "    vec4 t = vec4(1.0, 0.0, 0.0, 1.0);\n"
         "    float p = clamp(s.w, -" + float_text(LIT_MAX_POWER) + ", " + float_text(LIT_MAX_POWER) + ");\n"
         "    if (s.x > 0.0) {\n"
         "        t.y = s.x;\n"
         "        if (s.y > 0.0) t.z = exp2(p * log2(s.y));\n"
         "    }\n"
         "    return t;\n"
         "}\n";
    // The range test has to come before c[i]. The definitions follow as a chain of comparisons,
    // since the index is known only at run time; the interpreter gets the same result by copying
    // them over its constants.
    g += "vec4 qv_rc(int i) {\n    if (i < 0 || i > 255) return vec4(0.0);\n";
    for (const Vs_def& d : program.defs)
        g += "    if (i == " + std::to_string(d.index) + ") return " + vector_text(d.value) + ";\n";
    g += "    return c[i];\n}\n";

    g += "void main() {\n";
    for (int i = 0; i < TEMP_COUNT; ++i) g += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    for (int slot = 0; slot < OUTPUT_SLOTS; ++slot) {
        float v[4];
        output_default(slot, v);
        char buf[96];
        // One decimal is enough: output_default yields only 0 and 1.
        std::snprintf(buf, sizeof buf, "    vec4 %s = vec4(%.1f, %.1f, %.1f, %.1f);\n", OUTPUT_NAMES[slot], v[0], v[1],
                      v[2], v[3]);
        g += buf;
    }
    g += "    int a0 = 0;\n    vec4 s0, s1, s2, t;\n";
    for (const Vs_instruction& ins : program.code) {
        g += "    // line " + std::to_string(ins.line) + ": " + op_info(ins.op).name + "\n";
        // All sources are copied before anything is written, so an instruction may write a
        // register it reads: "mov r0.xy, r0.yx" swaps the two components.
        for (int i = 0; i < ins.src_count && i < 3; ++i)
            g += "    s" + std::to_string(i) + " = " + source_text(program, ins.src[i]) + ";\n";
        if (ins.dst.reg == Reg::address) {
            // NaN fails the comparison and takes the -1024 branch too, so int() never sees a value
            // it cannot convert. 2.5 gives 3 and -2.5 gives -2.
            g += "    a0 = abs(s0.x) < " + float_text(A0_LIMIT) + " ? int(floor(s0.x + 0.5)) : -" +
                 std::to_string(static_cast<int>(A0_LIMIT)) + ";\n";
            continue;
        }
        g += std::string("    t = ") + operation_text(ins.op) + ";\n";
        std::string dst;
        if (ins.dst.reg == Reg::temp) {
            dst = "r" + std::to_string(ins.dst.index);
        } else {
            const int slot = output_slot(ins.dst.reg, ins.dst.index);
            // A destination that is no output register gets no copy, as when the interpreter's
            // target returns nullptr.
            if (slot < 0) continue;
            dst = OUTPUT_NAMES[slot];
        }
        if (ins.dst.mask == 0xF)
            g += "    " + dst + " = t;\n";
        else
            g += "    " + dst + "." + components(ins.dst.mask) + " = t." + components(ins.dst.mask) + ";\n";
    }
    g += "    v_diffuse = clamp(oD0, 0.0, 1.0);\n"
         "    v_specular = clamp(oD1, 0.0, 1.0);\n"
         "    v_uv = oT0.xy;\n";
    if (probe) {
        // Copies slots 0 to 10, the registers oPos to oT7; the last probe element packs the two
        // scalar outputs together.
        for (int slot = 0; slot < PROBE_COUNT - 1; ++slot)
            g += "    qv_probe[" + std::to_string(slot) + "] = " + OUTPUT_NAMES[slot] + ";\n";
        // The computed position is only recorded in qv_probe[0]; the point is drawn where
        // attribute 15 puts it. That location lies clear of 0 to 7, which the declared inputs use.
        g += "    qv_probe[11] = vec4(oFog.x, oPts.x, 0.0, 0.0);\n"
             "    gl_Position = qv_probe_position;\n";
    } else {
        // Depth from 0..w (Direct3D) to -w..w (GL).
        g += "    gl_Position = vec4(oPos.xy, 2.0 * oPos.z - oPos.w, oPos.w);\n";
    }
    g += "}\n";
    return g;
}

} // namespace qv::vs
