// The translated GLSL of vertex-shader assembly, run on the GPU with transform
// feedback and held against the CPU interpreter: every instruction case over a set
// of vertices, the starter data's shaders on real model vertices (colour swizzle
// and blend indices through the model vertex layout), and the depth conversion and
// colour clamping of the plain outputs.
#include "data/model/model.h"
#include "data/pack.h"
#include "data/shader/vs_assembler.h"
#include "data/shader/vs_vertex.h"
#include "client/shell/model_vertex_layout.h"
#include "platform/gfx/vertex_capture.h"
#include "platform/gfx/video.h"
#include "tests/data/vs_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::vs;

namespace {

// Within 1e-5 of the reference, relative to it (absolute below 1); infinities and
// NaNs must match in kind.
bool agrees(float gpu, float cpu) {
    // NaN has to be handled first: a comparison with NaN is false, so the tolerance test below
    // would reject two matching NaNs.
    if (std::isnan(cpu)) return std::isnan(gpu);
    // Infinity minus infinity is NaN, so infinities are compared directly, which also makes the
    // sign count.
    if (std::isinf(cpu)) return gpu == cpu;
    // A reference of 200 allows a difference of 0.002, and one of 0.01 still allows 1e-5. A NaN
    // from the GPU against a finite reference fails here, because the comparison is false.
    return std::fabs(gpu - cpu) <= 1e-5f * std::fmax(1.0f, std::fabs(cpu));
}

// Each array element is named separately, in slot order. Twelve elements of four floats make the
// 48 floats per vertex by which compare() indexes the capture.
std::vector<std::string> probe_outputs() {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("qv_probe[" + std::to_string(i) + "]");
    return names;
}

// One window serves the whole suite, so the tests share its state and differ only in the capture
// jobs they submit.
class VsOnGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(qv::gfx::video_init(why)) << why;
        window_ = new qv::gfx::Window;
        ASSERT_TRUE(window_->create("vs tests", 64, 64, why)) << why;
    }
    static void TearDownTestSuite() {
        // The window goes before the video layer it was created on; deleting a null pointer is
        // harmless if set-up stopped early.
        delete window_;
        window_ = nullptr;
        qv::gfx::video_quit();
    }
    // A fatal assertion in the suite's set-up returns only from that function. If video_init
    // failed there, the pointer is still null and the test stops here.
    void SetUp() override { ASSERT_NE(window_, nullptr); }

    // Runs the probe shader of the program and checks every probe register of every
    // vertex against the interpreter given each vertex's input registers.
    void compare(const Vs_program& program, const float (&constants)[CONSTANT_COUNT][4], const void* vertices,
                 size_t count, int stride, const std::vector<qv::gfx::Vertex_attribute>& attributes,
                 const std::vector<std::vector<float>>& inputs_of_vertex) {
        // The job stores plain pointers to the caller's constants and vertices, so those arrays
        // must stay alive until the capture has run. A fatal assertion in this helper ends only
        // the helper; the calling test goes on.
        qv::gfx::Vertex_capture job;
        job.vertex_source = translate_to_glsl(program, true);
        job.outputs = probe_outputs();
        job.constants = &constants[0][0];
        job.constant_count = CONSTANT_COUNT;
        job.vertices = vertices;
        job.vertex_count = count;
        job.stride = stride;
        job.attributes = attributes;
        std::vector<float> gpu;
        std::string why;
        ASSERT_TRUE(qv::gfx::capture_vertex_outputs(job, gpu, why)) << why << "\n" << job.vertex_source;
        ASSERT_EQ(gpu.size(), count * 48);
        for (size_t v = 0; v < count; ++v) {
            float inputs[INPUT_COUNT][4];
            // Copies a full register file, so each entry of inputs_of_vertex must hold INPUT_COUNT
            // * 4 floats, including registers the program does not declare.
            std::memcpy(inputs, inputs_of_vertex[v].data(), sizeof inputs);
            Vs_outputs out;
            execute(program, constants, inputs, out);
            for (int slot = 0; slot < 12; ++slot) {
                float cpu[4];
                vs_cases::probe_slot(out, slot, cpu);
                for (int k = 0; k < 4; ++k) {
                    // Captured floats are packed by vertex, then slot, then component: vertex 2,
                    // slot 3, component 1 is at 2 * 48 + 13 = 109.
                    const float g = gpu[v * 48 + static_cast<size_t>(slot * 4 + k)];
                    EXPECT_TRUE(agrees(g, cpu[k]))
                        << "vertex " << v << " slot " << slot << " component " << k << ": gpu " << g << ", cpu " << cpu[k];
                }
            }
        }
    }

    static qv::gfx::Window* window_;
};

qv::gfx::Window* VsOnGpu::window_ = nullptr;

} // namespace

TEST_F(VsOnGpu, EveryInstructionCaseAgreesWithTheInterpreter) {
    // The cases' fixed vertex, then vertices of a fixed pseudo-random sequence with
    // components in -4..4 on a grid of 1/64.
    constexpr size_t COUNT = 8;
    // The same values are kept in two forms: data packs only the declared registers for the GPU,
    // while inputs holds the whole register file for the interpreter.
    std::vector<float> data;
    std::vector<std::vector<float>> inputs(COUNT);
    // The fixed seed gives the same vertices on each run, so a failure can be repeated.
    uint32_t x = 0x2545F491u;
    for (size_t v = 0; v < COUNT; ++v) {
        float regs[INPUT_COUNT][4];
        vs_cases::fill_inputs(regs);
        for (int reg : vs_cases::DECLARED_INPUTS) {
            // The v > 0 condition leaves vertex 0 with the values from fill_inputs.
            for (int k = 0; k < 4 && v > 0; ++k) {
                x = x * 1664525u + 1013904223u;
                // The top nine bits give 0..511, so the result runs from -256 / 64 = -4 to 255 /
                // 64 = 3.984375. The cast to int comes before the subtraction, which would
                // otherwise wrap as unsigned.
                regs[reg][k] = static_cast<float>(static_cast<int>(x >> 23) - 256) / 64.0f;
            }
            data.insert(data.end(), regs[reg], regs[reg] + 4);
        }
        inputs[v].assign(&regs[0][0], &regs[0][0] + INPUT_COUNT * 4);
    }
    std::vector<qv::gfx::Vertex_attribute> attributes;
    // Offsets follow the order in which data was filled, 16 bytes per register; four registers
    // give the stride of 64 passed to compare().
    for (uint32_t i = 0; i < 4; ++i)
        attributes.push_back({static_cast<unsigned>(vs_cases::DECLARED_INPUTS[i]), qv::gfx::Attribute_format::float4, i * 16});
    float constants[CONSTANT_COUNT][4];
    vs_cases::fill_constants(constants);

    for (const vs_cases::Case& c : vs_cases::CASES) {
        SCOPED_TRACE(c.name);
        Vs_program p;
        std::string error;
        ASSERT_TRUE(assemble(vs_cases::program_text(c), p, error)) << error;
        compare(p, constants, data.data(), COUNT, 64, attributes, inputs);
    }
}

TEST_F(VsOnGpu, StarterShadersAgreeOnModelVertices) {
    // The starter data lies in the programs' folder; the archives close and the
    // folder is restored however the test ends.
    struct In_bin_folder {
        // This initialiser runs before the constructor body changes the folder, so it holds the
        // folder to return to.
        std::filesystem::path old = std::filesystem::current_path();
        In_bin_folder() { std::filesystem::current_path(QV_BIN_DIR); }
        ~In_bin_folder() {
            pack_registry_delete();
            std::filesystem::current_path(old);
        }
    } in_bin_folder;
    // A perspective-like transform in c0-c3, the drawing's c6 to c8, an attach
    // matrix in c9-c13 and bones from c10 on with turns and moves of their own.
    float constants[CONSTANT_COUNT][4];
    // Fills every register with varied values first, so that a read from a wrong register is
    // likely to show; the fixed rows below then overwrite their own.
    for (int n = 0; n < CONSTANT_COUNT; ++n)
        for (int k = 0; k < 4; ++k) constants[n][k] = std::sin(static_cast<float>(n * 4 + k)) * 0.5f;
    const float rows[4][4] = {{1.2f, 0, 0.1f, -3}, {0, 1.6f, 0, 2}, {0, 0.2f, 1.001f, -0.5f}, {0, 0, 1, 4}};
    std::memcpy(constants, rows, sizeof rows);
    const float c6[4] = {1, 1, 0.3f, 0}, c7[4] = {0.125f, -0.375f, 1, 0}, c8[4] = {1.5f, 0.75f, 2, 0};
    std::memcpy(constants[6], c6, sizeof c6);
    std::memcpy(constants[7], c7, sizeof c7);
    std::memcpy(constants[8], c8, sizeof c8);

    std::vector<Skin_vertex> vertices(6);
    for (size_t i = 0; i < vertices.size(); ++i) {
        Skin_vertex& v = vertices[i];
        const float f = static_cast<float>(i);
        v.position[0] = f - 2.5f, v.position[1] = 0.5f * f, v.position[2] = 3 - f;
        v.normal[0] = 0, v.normal[1] = 1, v.normal[2] = 0;
        // The bytes of a colour differ, so a swapped channel shows: vertex 0 gets 0x10203040 +
        // 0x0F00FF00 = 0x1F212F40.
        v.diffuse = 0x10203040u * static_cast<uint32_t>(i + 1) + 0x0F00FF00u;
        v.uv[0] = 0.1f * f, v.uv[1] = 1 - 0.2f * f;
        for (int k = 0; k < 8; ++k) {
            // One weight of 0.5 and seven of 0.5 / 7 add up to 1; the heavy one moves along with
            // the vertex number.
            v.weights[k] = k == static_cast<int>(i) ? 0.5f : 0.5f / 7;
            // Indices are multiples of 3 up to 3 * 79 = 237, which fits a byte. Vertex 1, k = 2
            // gives 3 * (27 % 80) = 81.
            v.indices[k] = static_cast<uint8_t>(3 * ((i * 5 + static_cast<size_t>(k) * 11) % 80));
        }
    }

    for (const char* name : {"vs.vsh", "vs_attach.vsh", "vsskin.vsh"}) {
        SCOPED_TRACE(name);
        Pack_data h;
        ASSERT_TRUE(pack_registry().load("trchara", name, h));
        Vs_program p;
        std::string error;
        ASSERT_TRUE(assemble({reinterpret_cast<const char*>(h.data), h.size}, p, error)) << error;
        // Rebuilt for each shader, because skin_vertex_inputs takes the assembled program as well
        // as the vertex.
        std::vector<std::vector<float>> inputs;
        for (const Skin_vertex& v : vertices) {
            float regs[INPUT_COUNT][4];
            skin_vertex_inputs(p, v, regs);
            inputs.emplace_back(&regs[0][0], &regs[0][0] + INPUT_COUNT * 4);
        }
        // The GPU reads the raw Skin_vertex bytes through the layout while the interpreter gets
        // the converted registers, so a disagreement between the two conversions fails here.
        compare(p, constants, vertices.data(), vertices.size(), sizeof(Skin_vertex), qv::gfx::skin_vertex_layout().attributes,
                inputs);
    }
}

TEST_F(VsOnGpu, PlainOutputsTurnDepthAndClampColours) {
    Vs_program p;
    std::string error;
    ASSERT_TRUE(assemble("vs.1.1\ndcl_position v0\ndcl_normal v1\nmov oPos, v0\nmov oD0, v1\nmul oD1, v1, c0\n"
                         "mov r0, v1\nadd oT0, v0, r0\n",
                         p, error))
        << error;
    // Each row is v0 followed by v1, four floats each, hence the stride of 32 and the second
    // attribute at offset 16.
    const float data[2][8] = {{1, -2, 0.25f, 2, 1.5f, -0.5f, 0.5f, 1}, {0, 0, 1, 1, 0, 1, 0.999f, 2}};
    float constants[CONSTANT_COUNT][4] = {};
    constants[0][0] = 2, constants[0][1] = 0.5f, constants[0][2] = -1, constants[0][3] = 0.25f;
    qv::gfx::Vertex_capture job;
    job.vertex_source = translate_to_glsl(p);
    // Three outputs of four floats and one of two make 14 floats per vertex: position at 0,
    // diffuse at 4, specular at 8 and texture coordinates at 12.
    job.outputs = {"gl_Position", "v_diffuse", "v_specular", "v_uv"};
    job.constants = &constants[0][0];
    job.constant_count = CONSTANT_COUNT;
    job.vertices = data;
    job.vertex_count = 2;
    job.stride = 32;
    job.attributes = {{0, qv::gfx::Attribute_format::float4, 0}, {1, qv::gfx::Attribute_format::float4, 16}};
    std::vector<float> gpu;
    ASSERT_TRUE(qv::gfx::capture_vertex_outputs(job, gpu, error)) << error;
    ASSERT_EQ(gpu.size(), 2u * 14);
    for (size_t v = 0; v < 2; ++v) {
        float inputs[INPUT_COUNT][4] = {};
        std::memcpy(inputs[0], data[v], 16);
        std::memcpy(inputs[1], data[v] + 4, 16);
        Vs_outputs out;
        execute(p, constants, inputs, out);
        const float* g = &gpu[v * 14];
        // Depth in 0..w is mapped to -w..w as 2z - w. The second vertex, with z = w = 1, stays at
        // 1.
        const float want_pos[4] = {out.pos[0], out.pos[1], 2 * out.pos[2] - out.pos[3], out.pos[3]};
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(agrees(g[k], want_pos[k])) << v << " position " << k;
            EXPECT_TRUE(agrees(g[4 + k], std::fmin(1.0f, std::fmax(0.0f, out.color[0][k])))) << v << " diffuse " << k;
            // For the first vertex v1 * c0 is 3, -0.25, -0.5, 0.25, which clamps to 1, 0, 0, 0.25.
            EXPECT_TRUE(agrees(g[8 + k], std::fmin(1.0f, std::fmax(0.0f, out.color[1][k])))) << v << " specular " << k;
        }
        // Texture coordinates are compared unclamped: the first vertex gives 1 + 1.5 = 2.5 and -2
        // - 0.5 = -2.5.
        EXPECT_TRUE(agrees(g[12], out.texcoord[0][0]));
        EXPECT_TRUE(agrees(g[13], out.texcoord[0][1]));
    }
    // The first vertex: depth 0.25 of w 2 becomes -1.5; diffuse -0.5 and 1.5 clamp.
    EXPECT_FLOAT_EQ(gpu[2], -1.5f);
    // Literal expectations do not depend on the interpreter, so an error shared by both sides
    // would still show.
    EXPECT_FLOAT_EQ(gpu[4], 1.0f);
    EXPECT_FLOAT_EQ(gpu[5], 0.0f);
}
