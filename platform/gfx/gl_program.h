#pragma once
// One GL program from a vertex and a fragment shader source (GLSL 3.30 core).
#include <string>
#include <vector>

namespace qv::gfx {

// The linked program's name, or 0 with the compiler's or linker's message in why.
unsigned build_gl_program(const char* vertex_source, const char* fragment_source, std::string& why);

// A program of a vertex shader alone whose outputs, named in order (array elements
// as "name[i]"), are captured interleaved by transform feedback; 0 with the reason.
unsigned build_feedback_program(const char* vertex_source, const std::vector<std::string>& outputs, std::string& why);

} // namespace qv::gfx
