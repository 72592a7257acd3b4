/*
 * Compiles GLSL sources and links them into programs, either with a vertex and fragment stage or
 * with a vertex stage whose outputs are captured. Both builders go through the same compile and
 * link helpers, where a shader or program name of 0 stands for failure. The message in why comes
 * from the step that failed, and shaders are deleted once linking is over.
 */
#include "platform/gfx/gl_program.h"

#include <epoxy/gl.h>

namespace qv::gfx {

namespace {

// The null length array makes GL read the source up to its terminating zero. why is written only
// on failure, with the log cut to 1023 characters.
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

// Links the compiled shaders (0 entries are skipped), after naming the captured
// outputs when there are any; the shaders are deleted either way.
GLuint link(GLuint vs, GLuint fs, const std::vector<std::string>& outputs, std::string& why) {
    GLuint program = 0;
    if (vs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        if (fs) glAttachShader(program, fs);
        if (!outputs.empty()) {
            std::vector<const char*> names;
            for (const std::string& o : outputs) names.push_back(o.c_str());
            // The captured outputs take effect at the next link, so they must be named before
            // glLinkProgram.
            glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
        }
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
    // A shader still attached is only marked for deletion; GL frees it when the program goes.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return program;
}

} // namespace

unsigned build_gl_program(const char* vertex_source, const char* fragment_source, std::string& why) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_source, why);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment_source, why) : 0;
    // link() skips a missing fragment shader, so without this exit a failed one would still yield
    // a program.
    if (vs && !fs) {
        glDeleteShader(vs);
        return 0;
    }
    return link(vs, fs, {}, why);
}

unsigned build_feedback_program(const char* vertex_source, const std::vector<std::string>& outputs, std::string& why) {
    // If compilation fails, link() receives 0, returns 0 and leaves the compiler's message in why.
    return link(compile(GL_VERTEX_SHADER, vertex_source, why), 0, outputs, why);
}

} // namespace qv::gfx
