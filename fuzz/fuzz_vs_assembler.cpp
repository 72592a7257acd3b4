// Vertex-shader assembly text comes from archives: any bytes must be refused with a
// "(line N): " error of printable text, or give a program inside the register and
// slot limits that the translator writes and the interpreter runs without fault.
#include "data/shader/vs_assembler.h"

#include <cstdint>
#include <string>

using namespace qv::vs;

namespace {

bool printable(const std::string& s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

bool in_limits(const Vs_program& p) {
    if (p.slots > MAX_SLOTS || p.code.size() > static_cast<size_t>(MAX_SLOTS) || p.inputs.size() > INPUT_COUNT)
        return false;
    for (const Vs_instruction& ins : p.code) {
        if (ins.src_count > 3 || ins.dst.mask == 0 || ins.dst.mask > 0xF) return false;
        for (int i = 0; i < ins.src_count; ++i) {
            const Vs_src& s = ins.src[i];
            const int limit = s.reg == Reg::temp ? TEMP_COUNT : s.reg == Reg::input ? INPUT_COUNT : CONSTANT_COUNT;
            if (s.index < 0 || s.index >= limit) return false;
            for (uint8_t c : s.swizzle)
                if (c > 3) return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Vs_program program;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!assemble(text, program, error)) {
        if (error.rfind("(line ", 0) != 0 || !printable(error) || !program.code.empty()) __builtin_trap();
        return 0;
    }
    if (!error.empty() || !in_limits(program)) __builtin_trap();
    const std::string glsl = translate_to_glsl(program, size % 2 == 1);
    if (glsl.rfind("#version 330 core\n", 0) != 0) __builtin_trap();
    static const float constants[CONSTANT_COUNT][4] = {};
    static const float inputs[INPUT_COUNT][4] = {};
    Vs_outputs out;
    execute(program, constants, inputs, out);
    return 0;
}
