#pragma once
// One GL program from a vertex and a fragment shader source (GLSL 3.30 core).
#include <string>

namespace qv::gfx {

// The linked program's name, or 0 with the compiler's or linker's message in why.
unsigned build_gl_program(const char* vertex_source, const char* fragment_source, std::string& why);

} // namespace qv::gfx
