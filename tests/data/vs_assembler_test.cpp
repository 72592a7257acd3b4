// The vertex-shader assembler and interpreter: every instruction on a fixed vertex,
// the checks that refuse bad text, the matrix macros, relative addressing, and the
// three shaders of the starter data.
#include "data/model/model.h"
#include "data/pack.h"
#include "data/shader/vs_assembler.h"
#include "data/shader/vs_vertex.h"

#include "data_test_util.h"
#include "vs_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace qv::vs;

namespace {

// Floats equal to within two units in the last place; infinities and zeros of
// either sign exactly.
bool close(float got, float want) {
    // The comparison with == takes 0 and -0 as equal, but a tiny value in place of zero still
    // fails, however few steps away it is.
    if (std::isinf(want) || want == 0.0f) return got == want;
    // The signs must agree before the bits are subtracted: two patterns of the same sign cannot
    // overflow the difference, while patterns of opposite sign could.
    if (std::isnan(got) || std::signbit(got) != std::signbit(want)) return false;
    int32_t a, b;
    std::memcpy(&a, &got, sizeof a);
    std::memcpy(&b, &want, sizeof b);
    // Neighbouring floats of one sign have neighbouring bit patterns, so the difference counts the
    // steps between them: 1.0f is 0x3F800000 and the next float is 0x3F800001, one step away.
    return std::abs(a - b) <= 2;
}

// The registers for one execution. The outputs are left unset on purpose of the layout: nothing in
// out may be read before execute has run.
struct Vertex_run {
    float constants[CONSTANT_COUNT][4];
    float inputs[INPUT_COUNT][4];
    Vs_outputs out;
    Vertex_run() {
        vs_cases::fill_constants(constants);
        vs_cases::fill_inputs(inputs);
    }
};

// A refusal is recorded as a failure but does not end the test. The caller then gets the program
// as the assembler left it, which after a refusal is empty, so callers that index into code check
// its size first.
Vs_program assembled(const std::string& text) {
    Vs_program p;
    std::string error;
    EXPECT_TRUE(assemble(text, p, error)) << error << "\n" << text;
    return p;
}

} // namespace

// Each case is turned into a whole shader text, run on the same registers, and read back through
// the output slot it names, so one failing case does not hide the others.
TEST(VsInterpreter, EveryInstructionCaseGivesItsValue) {
    for (const vs_cases::Case& c : vs_cases::CASES) {
        SCOPED_TRACE(c.name);
        const Vs_program p = assembled(vs_cases::program_text(c));
        Vertex_run run;
        execute(p, run.constants, run.inputs, run.out);
        float got[4];
        vs_cases::probe_slot(run.out, c.slot, got);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(close(got[k], c.expected[k])) << "component " << k << ": " << got[k] << ", want " << c.expected[k];
    }
}

TEST(VsInterpreter, UnwrittenOutputsKeepTheirDefaults) {
    const Vs_program p = assembled("vs.1.1\ndcl_position v0\nmov oPos, v0\n");
    Vertex_run run;
    // Bytes of 0x7F make every float about 3.39e38, which is no default. A slot that execute
    // forgot to reset would show up, where zeroed memory could pass by chance.
    std::memset(&run.out, 0x7F, sizeof run.out);
    execute(p, run.constants, run.inputs, run.out);
    // Slot 0 is the position, which the shader does write, so the defaults are checked from slot 1
    // on.
    for (int slot = 1; slot < 12; ++slot) {
        float v[4];
        vs_cases::probe_slot(run.out, slot, v);
        // The first colour defaults to all ones and a texture coordinate to (0, 0, 0, 1); the
        // other slots default to zeros.
        const bool texcoord = slot >= vs_cases::T0 && slot <= vs_cases::T7;
        const float want[4] = {slot == vs_cases::D0 ? 1.0f : 0.0f, slot == vs_cases::D0 ? 1.0f : 0.0f,
                               slot == vs_cases::D0 ? 1.0f : 0.0f, slot == vs_cases::D0 || texcoord ? 1.0f : 0.0f};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], want[k]) << "slot " << slot << " component " << k;
    }
}

TEST(VsInterpreter, LitClampsItsPower) {
    // 2^200 would overflow; the power stops at 127.9961.
    const Vs_program p = assembled("vs.1.1\ndcl_position v0\ndef c30, 1, 2, 0, 200\ndef c31, 1, 0.5, 0, 200\n"
                                   "mov oPos, v0\nlit oT0, c30\nlit oT1, c31\n");
    Vertex_run run;
    execute(p, run.constants, run.inputs, run.out);
    EXPECT_TRUE(std::isfinite(run.out.texcoord[0][2]));
    // 2 to the power 127.9961 is about 3.394e38, just under the largest float, so the lower bound
    // also catches a power cut off too early.
    EXPECT_GT(run.out.texcoord[0][2], 3.38e38f);
    // 0.5 to the same power is about 2.95e-39. Unclamped it would be 2^-200, which a float rounds
    // to zero. The value is subnormal, so the lower bound below also fails if subnormals are
    // flushed to zero.
    EXPECT_LT(run.out.texcoord[1][2], 3.0e-39f);
    EXPECT_GT(run.out.texcoord[1][2], 2.9e-39f);
}

// The first digit of a macro's name picks dp4 or dp3 and the second gives the number of rows: m4x3
// becomes three dp4 instructions.
TEST(VsAssembler, MacrosExpandIntoRowsOverSuccessiveRegisters) {
    const struct {
        const char* text;
        Op row_op;
        int rows;
    } macros[] = {{"m4x4 oT0, v0, c20", Op::dp4, 4}, {"m4x3 oT0, v0, c20", Op::dp4, 3}, {"m3x4 oT0, v0, c20", Op::dp3, 4},
                  {"m3x3 oT0.xyz, v0, c20", Op::dp3, 3}, {"m3x2 oT0.xy, v0, c20", Op::dp3, 2}};
    for (const auto& m : macros) {
        SCOPED_TRACE(m.text);
        const Vs_program p = assembled(std::string("vs.1.1\ndcl_position v0\nmov oPos, v0\n") + m.text + "\n");
        // The mov to oPos comes first, so the rows start at index 1.
        ASSERT_EQ(p.code.size(), static_cast<size_t>(1 + m.rows));
        EXPECT_EQ(p.slots, 1 + m.rows);
        for (int row = 0; row < m.rows; ++row) {
            const Vs_instruction& ins = p.code[static_cast<size_t>(1 + row)];
            EXPECT_EQ(ins.op, m.row_op);
            // All the rows keep the line of the macro they came from, so later messages can point
            // at the text as written.
            EXPECT_EQ(ins.line, 4);
            EXPECT_EQ(ins.dst.reg, Reg::texcoord);
            // Row 0 writes x, row 1 y, and so on, one component each. The m4x3 text gives no mask
            // and still ends after z, because the rows decide what is written.
            EXPECT_EQ(ins.dst.mask, 1 << row);
            EXPECT_EQ(ins.src[0].reg, Reg::input);
            EXPECT_EQ(ins.src[1].reg, Reg::constant);
            // The matrix operand moves on by one register a row, c20, c21 and up, while the vector
            // operand stays the same.
            EXPECT_EQ(ins.src[1].index, 20 + row);
        }
    }
}

// A slot count is not a count of instructions: exp and log cost 10 and frc 3, though the cheap
// expp costs 1. A macro costs one slot for each row.
TEST(VsAssembler, CountsInstructionSlots) {
    const struct {
        const char* line;
        int slots;
    } ops[] = {{"exp r0, v0.x", 10}, {"log r0, v0.x", 10}, {"frc r0.xy, v0", 3}, {"expp r0, v0.x", 1},
               {"nop", 1},           {"lit r0, v0", 1},    {"m4x4 r0, v0, c0", 4}};
    for (const auto& op : ops) {
        const Vs_program p = assembled(std::string("vs.1.1\ndcl_position v0\nmov oPos, v0\n") + op.line + "\n");
        // The 1 is the mov to oPos that every one of these programs contains.
        EXPECT_EQ(p.slots, 1 + op.slots) << op.line;
    }
    // 128 slots fit, 129 do not; the refusal names the line that overflows.
    std::string text = "vs.1.1\ndcl_position v0\nmov oPos, v0\n";
    for (int i = 0; i < 12; ++i) text += "exp r0, v0.x\n";   // 121 slots, lines 4 to 15
    for (int i = 0; i < 7; ++i) text += "nop\n";             // 128, lines 16 to 22
    const Vs_program full = assembled(text);
    EXPECT_EQ(full.slots, MAX_SLOTS);
    Vs_program p;
    std::string error;
    EXPECT_FALSE(assemble(text + "nop\n", p, error));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the line number.
    EXPECT_EQ(error.rfind("(line 23): ", 0), 0u) << error;
    EXPECT_TRUE(p.code.empty());
}

TEST(VsAssembler, AcceptsTheWholeGrammar) {
    // Between them the texts cover both spellings of the version, any letter case, both line
    // endings, both comment signs and a last line without an end. They also show that the limit of
    // one constant or input register counts different registers, not reads: mad may read c[a0.x +
    // 3] twice and add may read v15 twice. The address register may stand before or after the
    // offset.
    const char* const texts[] = {
        "vs_1_1\ndcl_position v0\nmov oPos, v0",
        "  VS.1.1   ; version\r\nDCL_POSITION V0\r\nMOV OPOS, V0\r\n",
        "vs.1.1\ndcl_position0 v15\ndcl_texcoord7 v14.xyzw\nadd oPos, v15, v15\nmov oT7, v14",
        "vs.1.1\ndcl_position v0\nmov oPos, v0\nmov a0.x, v0.x\nadd r11, v0, c[ a0.x+255 ]\nmov oD1.rgba, r11.abgr",
        "vs.1.1\ndcl_position v0\nmov oPos, v0\nmov a0.x, c1.y\nmad r0, c[3+a0.x], v0, c[3 + a0.x]\nmov oFog.x, r0",
        ("vs.1.1\ndcl_position v0\ndcl_tangent v1\ndcl_binormal v2\ndcl_psize v3\ndcl_fog v4\ndcl_depth v5\n"
         "dcl_sample v6\ndcl_color1 v7\nmov oPos, v0\nmov oPts, v1.w\n"),  // one text on two lines
        "vs.1.1\n// the version may be followed by comments only\ndcl_position v0\nmov oPos, v0 // done",
    };
    for (const char* t : texts) assembled(t);
}

TEST(VsAssembler, RefusesBadTextWithTheLineOfTheFault) {
    const std::string head = "vs.1.1\ndcl_position v0\nmov oPos, v0\n";  // lines 1 to 3
    // Each row gives the text, the start of the message with its line, and a piece of its wording.
    // Temporaries are tracked by component: after mov r0.xy a dp3 lacks only r0.z, since it does
    // not read w. A macro may not write a register its rows read, because the first row would
    // change what the next one reads. Its rows must also fit: m4x4 from c253 would need c256, and
    // from r9 it would need r12.
    const struct {
        std::string text;
        const char* prefix;
        const char* says;
    } bad[] = {
        {"", "(line 1): ", "no version"},
        {"; only a comment\n\n", "(line 1): ", "no version"},
        {"mov oPos, v0", "(line 1): ", "begin with the version"},
        {"\n\nvs.2.0", "(line 3): ", "begin with the version"},
        {"vs.1.1 r0", "(line 1): ", "no operands"},
        {"vs.1.1\nvs_1_1", "(line 2): ", "second version"},
        {head + "foo r0, v0", "(line 4): ", "unknown instruction 'foo'"},
        {head + "mov r12, v0", "(line 4): ", "'r12' is out of range"},
        {head + "mov oPos, c256", "(line 4): ", "out of range"},
        {head + "mov oT8, v0", "(line 4): ", "out of range"},
        {head + "mov oD2, v0", "(line 4): ", "out of range"},
        {head + "mov r0000, v0", "(line 4): ", "out of range"},
        {head + "mov r0, c99999999999999", "(line 4): ", "out of range"},
        {"vs.1.1\ndcl_position v16", "(line 2): ", "out of range"},
        {head + "mov x0, v0", "(line 4): ", "unknown register"},
        {head + "mov r0, v0x", "(line 4): ", "unknown register"},
        {head + "mov r0, v0\x01", "(line 4): ", "'v0?'"},
        {head + "mov v0, c0", "(line 4): ", "read-only"},
        {head + "mov c0, v0", "(line 4): ", "read-only"},
        {head + "mov r0, oPos", "(line 4): ", "cannot be read"},
        {head + "mov r0, oT0.x", "(line 4): ", "cannot be read"},
        {head + "mov r0, v1", "(line 4): ", "v1 is read but not declared"},
        {head + "mov oT0, r0", "(line 4): ", "r0.xyzw is read before it is written"},
        {head + "mov r0.xy, v0\nmov oT0, r0.xyzx", "(line 5): ", "r0.z is read"},
        {head + "mov r0.xy, v0\ndp3 oT0, r0, c0", "(line 5): ", "r0.z is read"},
        {head + "mov r0.xyw, v0\nrcp oT0, r0.z", "(line 5): ", "r0.z is read"},
        {head + "add r0, c0, c1", "(line 4): ", "one constant register"},
        {head + "mov a0.x, v0.x\nmad r0, c[a0.x + 1], v0, c1", "(line 5): ", "one constant register"},
        {"vs.1.1\ndcl_position v0\ndcl_normal v1\nadd oPos, v0, v1", "(line 4): ", "one input register"},
        {head + "mov r0, c[a0.x + 1]", "(line 4): ", "before mov a0.x"},
        {head + "mov a0.x, c[a0.x + 1]", "(line 4): ", "before mov a0.x"},
        {head + "mov a0.x, v0.x\nmov r0, c[a0.y + 1]", "(line 5): ", "c[a0.x + n]"},
        {head + "mov a0.x, v0.x\nmov r0, c[a0.x - 1]", "(line 5): ", "c[a0.x + n]"},
        {head + "mov a0.x, v0.x\nmov r0, c[r0.x + 1]", "(line 5): ", "c[a0.x + n]"},
        {head + "mov a0.x, v0.x\nmov r0, c[a0.x + 256]", "(line 5): ", "offset 256 is out of range"},
        {head + "mov a0.x, v0.x\nmov r0, c[a0.x + 1", "(line 5): ", "missing ']'"},
        {head + "add a0.x, v0, v0", "(line 4): ", "only by mov a0.x"},
        {head + "mov a0, v0", "(line 4): ", "only by mov a0.x"},
        {head + "mov a0.y, v0", "(line 4): ", "only by mov a0.x"},
        {head + "mov a0.x, v0\nmov r0, a0.x", "(line 5): ", "constant index"},
        {head + "mov r0.yx, v0", "(line 4): ", "bad write mask"},
        {head + "mov r0.xx, v0", "(line 4): ", "bad write mask"},
        {head + "mov r0.xg, v0", "(line 4): ", "bad write mask"},
        {head + "mov r0., v0", "(line 4): ", "bad write mask"},
        {head + "mov r0.q, v0", "(line 4): ", "bad write mask"},
        {head + "mov oFog.y, v0", "(line 4): ", "scalar register"},
        {head + "mov r0, v0.xyzwx", "(line 4): ", "bad swizzle"},
        {head + "mov r0, v0.", "(line 4): ", "bad swizzle"},
        {head + "mov r0, v0.xg", "(line 4): ", "bad swizzle"},
        {head + "mov r0, v0.q", "(line 4): ", "bad swizzle"},
        {head + "mov -r0, v0", "(line 4): ", "cannot be negated"},
        {head + "mov r0", "(line 4): ", "mov takes 2 operands, not 1"},
        {head + "mad r0, v0, c0", "(line 4): ", "mad takes 4 operands, not 3"},
        {head + "rcp r0, v0, c0", "(line 4): ", "rcp takes 2 operands, not 3"},
        {head + "mov r0,, v0", "(line 4): ", "missing"},
        {head + "mov r0, v0,", "(line 4): ", "missing"},
        {head + "nop r0", "(line 4): ", "nop takes no operands"},
        {head + "frc r0, v0", "(line 4): ", ".y or .xy"},
        {head + "frc r0.x, v0", "(line 4): ", ".y or .xy"},
        {"vs.1.1\ndef c0, 1, 2, 3", "(line 2): ", "four numbers"},
        {"vs.1.1\ndef r0, 1, 2, 3, 4", "(line 2): ", "plain constant register"},
        {"vs.1.1\ndef c0.x, 1, 2, 3, 4", "(line 2): ", "plain constant register"},
        {"vs.1.1\ndef c256, 1, 2, 3, 4", "(line 2): ", "out of range"},
        {"vs.1.1\ndef c0, 1, 2, x, 4", "(line 2): ", "bad number 'x'"},
        {"vs.1.1\ndef c0, 1, 2, 1.0f, 4", "(line 2): ", "bad number"},
        {"vs.1.1\ndef c0, 1, 2, 1e50, 4", "(line 2): ", "bad number"},
        {"vs.1.1\ndef c0, 1, 2, inf, 4", "(line 2): ", "bad number"},
        {"vs.1.1\ndef c0, 1, 2, nan, 4", "(line 2): ", "bad number"},
        {"vs.1.1\ndef c0, 1, 2, 0x10, 4", "(line 2): ", "bad number"},
        {head + "def c0, 1, 2, 3, 4", "(line 4): ", "before the first instruction"},
        {head + "dcl_normal v1", "(line 4): ", "before the first instruction"},
        {"vs.1.1\ndcl_foo v0", "(line 2): ", "unknown declaration usage 'foo'"},
        {"vs.1.1\ndcl v0", "(line 2): ", "unknown instruction"},
        {"vs.1.1\ndcl_texcoord16 v0", "(line 2): ", "out of range 0 to 15"},
        {"vs.1.1\ndcl_texcoord0000 v0", "(line 2): ", "out of range 0 to 15"},
        {"vs.1.1\ndcl_position r0", "(line 2): ", "only input registers"},
        {"vs.1.1\ndcl_position", "(line 2): ", "one input register"},
        {"vs.1.1\ndcl_position v0, v1", "(line 2): ", "one input register"},
        {"vs.1.1\ndcl_position v0.qq", "(line 2): ", "bad write mask"},
        {"vs.1.1\ndcl_position v0.", "(line 2): ", "bad write mask"},
        {"vs.1.1\ndcl_position v0\ndcl_position v1", "(line 3): ", "declared twice"},
        {"vs.1.1\ndcl_position v0\ndcl_normal v0", "(line 3): ", "v0 is declared twice"},
        {head + "m4x4 r0, v0, c253", "(line 4): ", "run past the last register"},
        {head + "mov a0.x, v0.x\nm4x4 r0, v0, c[a0.x + 253]", "(line 5): ", "run past the last register"},
        {head + "m4x4 r0, v0, r9", "(line 4): ", "run past the last register"},
        {head + "m4x4 r0.xyz, v0, c0", "(line 4): ", "writes exactly xyzw"},
        {head + "m3x2 r0.xyz, v0, c0", "(line 4): ", "writes exactly xy"},
        {head + "mov r0, v0\nm3x3 r0.xyz, r0, c0", "(line 5): ", "own sources"},
        {head + "mov r4, c0\nmov r5, c1\nmov r6, c2\nm3x3 r5.xyz, v0, r4", "(line 7): ", "own sources"},
        {head + "m4x4 r0, v0, c0.x", "(line 4): ", "no swizzle"},
        {head + "m4x4 r0, v0, -c0", "(line 4): ", "no swizzle"},
        {head + "m4x4 r0, c0, v0", "(line 4): ", "constant or temporary"},
        {head + "m4x4 a0.x, v0, c0", "(line 4): ", "cannot write"},
        {head + "m4x4 r0, v0, c0, c4", "(line 4): ", "3 operands"},
        {head + "m4x4 r0, c4, c0", "(line 4): ", "one constant register"},
        {"vs.1.1\ndcl_position v0\nmov oPos.xyz, v0\n; comment", "(line 3): ", "oPos is not written in full"},
        {"vs.1.1\r\n\r\nbad r0\r\n", "(line 3): ", "unknown instruction 'bad'"},
        {std::string(MAX_TEXT + 1, ' '), "(line 1): ", "more than 65536"},
    };
    for (const auto& b : bad) {
        // The last text is one character over the size limit, so the trace shows only its start.
        SCOPED_TRACE(b.text.substr(0, 200));
        Vs_program p;
        // A value from before the call shows that a refusal also resets a program that was already
        // in use.
        p.slots = 77;
        std::string error;
        EXPECT_FALSE(assemble(b.text, p, error));
        EXPECT_EQ(error.rfind(b.prefix, 0), 0u) << error;
        // The line alone would not do: a text could be refused on the right line for the wrong
        // reason.
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        // After a refusal nothing half-built remains, so a caller that ignores the result holds an
        // empty program, not part of one.
        EXPECT_TRUE(p.code.empty() && p.defs.empty() && p.inputs.empty() && p.slots == 0);
    }
}

TEST(VsAssembler, TextUpToTheLimitIsRead) {
    // The final semicolon opens a comment, so the filling added next has no effect on the program.
    std::string text = "vs.1.1\ndcl_position v0\nmov oPos, v0\n;";
    // The text is now exactly MAX_TEXT long, the longest allowed; the table of bad texts holds the
    // case one character longer.
    text.resize(MAX_TEXT, 'x');
    assembled(text);
}

// The usage and its index together choose the location: blendweight 0 and 1 have places of their
// own, 4 and 5, and index 2 has none.
TEST(VsAssembler, AttributeLocationsFollowTheModelVertex) {
    const struct {
        Usage usage;
        int index;
        int location;
    } table[] = {{Usage::position, 0, 0},    {Usage::normal, 0, 1},       {Usage::color, 0, 2},
                 {Usage::texcoord, 0, 3},    {Usage::blendweight, 0, 4},  {Usage::blendweight, 1, 5},
                 {Usage::blendindices, 0, 6}, {Usage::blendindices, 1, 7}, {Usage::position, 1, -1},
                 {Usage::color, 1, -1},      {Usage::texcoord, 1, -1},    {Usage::blendweight, 2, -1},
                 {Usage::tangent, 0, -1},    {Usage::psize, 0, -1}};
    // A result of -1 means the model vertex has no such data. The assembler still accepts the
    // declaration, and the translator has to supply a value for it.
    for (const auto& t : table) EXPECT_EQ(attribute_location(t.usage, t.index), t.location) << t.index;
}

TEST(VsTranslator, WritesDefinedConstantsAndTheDepthConversion) {
    // The shader reads c5 once by name and once through a0.x, since the two ways lead to different
    // GLSL. The tangent is declared because the model vertex does not carry one.
    const Vs_program p = assembled("vs.1.1\ndcl_position v0\ndcl_tangent v1\ndef c5, 1.5, -2, 0, 0.1\n"
                                   "mov a0.x, v1.x\nadd oPos, v0, c5\nmov oT0, c[a0.x + 5]\n");
    const std::string glsl = translate_to_glsl(p);
    // GLSL allows nothing but white space and comments before the version directive, so it has to
    // open the text.
    EXPECT_EQ(glsl.rfind("#version 330 core\n", 0), 0u);
    EXPECT_NE(glsl.find("uniform vec4 c[256];"), std::string::npos);
    EXPECT_NE(glsl.find("layout(location = 0) in vec4 v0;"), std::string::npos);
    // An input without a location becomes a constant (0, 0, 0, 1) instead of an attribute nothing
    // would feed.
    EXPECT_NE(glsl.find("const vec4 v1 = vec4(0.0, 0.0, 0.0, 1.0);"), std::string::npos);
    // The exact bits of 1.5, -2, 0 and 0.1 wherever c5 is read, directly or relatively.
    const std::string bits = "uvec4(0x3FC00000u, 0xC0000000u, 0x00000000u, 0x3DCCCCCDu)";
    // Bit patterns avoid any rounding on the way through decimal text: 0.1 must arrive as
    // 0x3DCCCCCD.
    EXPECT_NE(glsl.find("s1 = uintBitsToFloat(" + bits + ")"), std::string::npos) << glsl;
    // With a relative index the register is known only while the shader runs, so the lookup has to
    // test for the defined number and return its value in place of the uniform.
    EXPECT_NE(glsl.find("if (i == 5) return uintBitsToFloat(" + bits + ")"), std::string::npos) << glsl;
    // Direct3D clips depth to 0..w and OpenGL to -w..w. With w = 1 a depth of 0 becomes -1, 0.25
    // becomes -0.5 and 1 stays 1.
    EXPECT_NE(glsl.find("gl_Position = vec4(oPos.xy, 2.0 * oPos.z - oPos.w, oPos.w);"), std::string::npos);
    EXPECT_NE(glsl.find("v_diffuse = clamp(oD0, 0.0, 1.0);"), std::string::npos);
    // The probe parts belong to the second form only; the shader used for drawing must not contain
    // them.
    EXPECT_EQ(glsl.find("qv_probe"), std::string::npos);
    const std::string probe = translate_to_glsl(p, true);
    // In the probe form the shader's own position goes out as data, so the point drawn needs a
    // position from a separate attribute.
    EXPECT_NE(probe.find("layout(location = 15) in vec4 qv_probe_position;"), std::string::npos);
    // Twelve vectors match the twelve output slots checked above, and flat keeps them from being
    // interpolated.
    EXPECT_NE(probe.find("flat out vec4 qv_probe[12];"), std::string::npos);
    EXPECT_NE(probe.find("gl_Position = qv_probe_position;"), std::string::npos);
}

// The three shaders of the starter data.
class StarterShaders : public data_test::Bin_folder_test {
protected:
    // The checks are EXPECT because ASSERT returns without a value and cannot be used in a
    // function that returns one. The text is passed with its size, so it need not end in a zero
    // byte.
    Vs_program load(const char* name) {
        Pack_data h;
        EXPECT_TRUE(pack_registry().load("trchara", name, h)) << name;
        Vs_program p;
        std::string error;
        EXPECT_TRUE(assemble({reinterpret_cast<const char*>(h.data), h.size}, p, error)) << name << ": " << error;
        return p;
    }

    // c0-c3: the transpose of a translation by (100, 200, 300), c6 and c8 as the
    // drawing sets them, every other register filled with noise.
    void set_constants(const float (&scale)[3]) {
        // The noise gives whole numbers from -11 to 11, so a shader that reads a register the test
        // did not set is likely to give a wrong result. It covers the whole array, so this must
        // run before a test sets registers of its own.
        for (int n = 0; n < CONSTANT_COUNT; ++n)
            for (int k = 0; k < 4; ++k) c_[n][k] = static_cast<float>((n * 7 + k * 13) % 23) - 11.0f;
        // Each row is multiplied with the position as a dot product, so the move stands in the
        // fourth column: x = 1 gives 1 + 100 = 101.
        const float rows[4][4] = {{1, 0, 0, 100}, {0, 1, 0, 200}, {0, 0, 1, 300}, {0, 0, 0, 1}};
        std::memcpy(c_, rows, sizeof rows);
        const float c6[4] = {1, 1, 0.3f, 0};
        std::memcpy(c_[6], c6, sizeof c6);
        const float c8[4] = {scale[0], scale[1], scale[2], 0};
        std::memcpy(c_[8], c8, sizeof c8);
    }

    // The program is needed to fill the inputs, since its declarations say which register takes
    // which part of the vertex. Constants stay as they are between runs, so a test can change one
    // register and run again.
    void run(const Vs_program& p, const Skin_vertex& v) {
        skin_vertex_inputs(p, v, inputs_);
        execute(p, c_, inputs_, out_);
    }

    // All bone indices and weights start at zero, so a test sets only those it needs.
    static Skin_vertex vertex() {
        Skin_vertex v{};
        v.position[0] = 1, v.position[1] = 2, v.position[2] = 3;
        v.diffuse = 0x80FF4000u;
        v.uv[0] = 0.25f, v.uv[1] = 0.75f;
        return v;
    }

    void expect_position(float x, float y, float z) {
        EXPECT_FLOAT_EQ(out_.pos[0], x);
        EXPECT_FLOAT_EQ(out_.pos[1], y);
        EXPECT_FLOAT_EQ(out_.pos[2], z);
        EXPECT_FLOAT_EQ(out_.pos[3], 1.0f);
    }

    float c_[CONSTANT_COUNT][4];
    float inputs_[INPUT_COUNT][4];
    Vs_outputs out_;
};

TEST_F(StarterShaders, PlainShaderScalesPlacesAndScrollsOnlyMovingMaterials) {
    const Vs_program p = load("vs.vsh");
    set_constants({2, 1, 0.5f});
    const float c7[4] = {0.125f, -0.5f, 1, 0};
    std::memcpy(c_[7], c7, sizeof c7);
    run(p, vertex());
    // Scaling comes before the move: 1 * 2 + 100, 2 * 1 + 200 and 3 * 0.5 + 300.
    expect_position(102, 202, 301.5f);
    // Colour 0x80FF4000: red 1, green 0x40, blue 0, alpha 0x80.
    EXPECT_FLOAT_EQ(out_.color[0][0], 1.0f);
    EXPECT_FLOAT_EQ(out_.color[0][1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(out_.color[0][2], 0.0f);
    EXPECT_FLOAT_EQ(out_.color[0][3], 128.0f / 255.0f);
    // The scroll is added to the uv: 0.25 + 0.125 = 0.375, and 0.75 - 0.5 = 0.25 below.
    EXPECT_FLOAT_EQ(out_.texcoord[0][0], 0.375f);
    EXPECT_FLOAT_EQ(out_.texcoord[0][1], 0.25f);
    // A material that does not scroll (c7.z = 0) keeps its uv whatever c7.xy holds.
    c_[7][2] = 0.0f;
    run(p, vertex());
    EXPECT_FLOAT_EQ(out_.texcoord[0][0], 0.25f);
    EXPECT_FLOAT_EQ(out_.texcoord[0][1], 0.75f);
}

TEST_F(StarterShaders, AttachShaderMovesByTheVectorThenTheMatrix) {
    const Vs_program p = load("vs_attach.vsh");
    set_constants({1, 1, 1});
    // Attach matrix (row vectors): a quarter turn about z, x to y, then a move by (10, 20, 30).
    const float m[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}};
    // The four rows fill c10 to c13, and the vector added before the turn goes into c9.
    std::memcpy(c_[10], m, sizeof m);
    const float attach[4] = {1, 1, 1, 0};
    std::memcpy(c_[9], attach, sizeof attach);
    // The noise leaves -5 in c7.z, which would count as a scrolling material, so it is cleared for
    // the uv check at the end.
    c_[7][2] = 0.0f;
    run(p, vertex());
    // (1, 2, 3) + (1, 1, 1) = (2, 3, 4) turned to (-3, 2, 4), moved to (7, 22, 34).
    expect_position(107, 222, 334);
    EXPECT_FLOAT_EQ(out_.texcoord[0][0], 0.25f);
}

TEST_F(StarterShaders, SkinShaderReadsEachBoneAtItsThreeRows) {
    const Vs_program p = load("vsskin.vsh");
    EXPECT_LE(p.slots, MAX_SLOTS);
    set_constants({1, 1, 1});
    // Bone b moves by (b, 10 b, 100 b): rows (1 0 0 b) (0 1 0 10b) (0 0 1 100b) at c[10 + 3b].
    for (int b = 0; b < 82; ++b) {
        // 82 bones are as many as fit: the last one, bone 81, starts at 10 + 3 * 81 = 253 and ends
        // at c255, the last register.
        const float f = static_cast<float>(b);
        const float rows[3][4] = {{1, 0, 0, f}, {0, 1, 0, 10 * f}, {0, 0, 1, 100 * f}};
        std::memcpy(c_[10 + 3 * b], rows, sizeof rows);
    }
    Skin_vertex v = vertex();
    // The vertex stores three times the bone number, so the shader needs only to add 10 to reach
    // the first row: 15 + 10 = 25.
    v.indices[0] = 3 * 5;   // fully on bone 5: rows c25 to c27
    v.weights[0] = 1.0f;
    run(p, v);
    // Without bones the vertex would land at (101, 202, 303); bone 5 adds (5, 50, 500).
    expect_position(106, 252, 803);

    // A quarter on bone 2 (first set), three quarters on bone 7 (second set, slot 6).
    v = vertex();
    // The fresh vertex above drops the weight on bone 5; otherwise the weights would add up to 2.
    v.indices[0] = 3 * 2, v.weights[0] = 0.25f;
    v.indices[6] = 3 * 7, v.weights[6] = 0.75f;
    run(p, v);
    // The weights add up to 1, so the two moves blend to 0.5 + 5.25 = 5.75, and the point lands at
    // (106.75, 259.5, 878).
    const float moved = 0.25f * 2 + 0.75f * 7;
    expect_position(101 + moved, 202 + 10 * moved, 303 + 100 * moved);
    EXPECT_FLOAT_EQ(out_.color[0][0], 1.0f);
    // c7 still holds noise in this test, so the expected uv also shows that this shader does not
    // scroll.
    EXPECT_FLOAT_EQ(out_.texcoord[0][1], 0.75f);
}
