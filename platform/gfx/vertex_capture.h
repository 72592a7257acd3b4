#pragma once
// Runs a vertex shader on the GPU over a list of vertices with the rasterizer off and
// captures its outputs by transform feedback: how a shader is held against a CPU
// reference of it.
#include "platform/gfx/vertex_layout.h"

#include <string>
#include <vector>

namespace qv::gfx {

struct Vertex_capture {
    std::string vertex_source;
    std::vector<std::string> outputs;   // float or vector outputs, array elements as "name[i]"
    const float* constants = nullptr;   // vec4 values for the shader's "uniform vec4 c[]"
    int constant_count = 0;
    const void* vertices = nullptr;
    size_t vertex_count = 0;
    int stride = 0;
    std::vector<Vertex_attribute> attributes;
};

// values: the outputs' floats in order, vertex after vertex. False with the
// reason when the shader does not build or the capture fails. Needs a current GL
// context; the program, vertex array and buffer bindings are left as they were.
bool capture_vertex_outputs(const Vertex_capture& job, std::vector<float>& values, std::string& why);

} // namespace qv::gfx
