#include "platform/gfx/gl_program.h"

#include <epoxy/gl.h>

namespace qv::gfx {

namespace {

GLuint compile(GLenum kind, const char* source, std::string& why) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        why = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

unsigned build_gl_program(const char* vertex_source, const char* fragment_source, std::string& why) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_source, why);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment_source, why) : 0;
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[1024] = {};
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            why = std::string("the program does not link: ") + log;
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return program;
}

} // namespace qv::gfx
