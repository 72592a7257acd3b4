/*
 * Builds a program from a vertex shader, draws the given vertices as points with rasterization
 * off, and reads the recorded outputs back as floats. The linked program is asked for the size of
 * each output first, because that sets how large the recording buffer must be. A query then counts
 * what was written, and the buffer is read only if that count matches the vertices sent.
 */
#include "platform/gfx/vertex_capture.h"

#include "platform/gfx/gl_program.h"

#include <epoxy/gl.h>

namespace qv::gfx {

bool capture_vertex_outputs(const Vertex_capture& job, std::vector<float>& values, std::string& why) {
    values.clear();
    if (job.vertex_count == 0 || job.outputs.empty() || !job.vertices || job.stride <= 0) {
        why = "nothing to capture";
        return false;
    }
    // Errors left by earlier GL calls are drained, so the check at the end sees only those raised
    // from here on. The limit of 16 ends the loop even if glGetError never comes back clean.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    const GLuint program = build_feedback_program(job.vertex_source.c_str(), job.outputs, why);
    if (!program) return false;
    // Floats per vertex: the captured outputs' sizes.
    size_t per_vertex = 0;
    for (GLuint i = 0; i < job.outputs.size(); ++i) {
        GLsizei length = 0, size = 0;
        GLenum type = GL_NONE;
        char name[64];
        glGetTransformFeedbackVarying(program, i, sizeof name, &length, &size, &type, name);
        const size_t components = type == GL_FLOAT ? 1 : type == GL_FLOAT_VEC2 ? 2 : type == GL_FLOAT_VEC3 ? 3
                                : type == GL_FLOAT_VEC4 ? 4 : 0;
        if (components == 0) {
            glDeleteProgram(program);
            why = "the output " + job.outputs[i] + " is not a float vector";
            return false;
        }
        // size is 1 for a plain output and the element count for an array. A vec4 and a vec2 make
        // 6 floats per vertex, so 10 vertices need 60 floats, or 240 bytes.
        per_vertex += components * static_cast<size_t>(size);
    }

    GLint old_program = 0, old_array = 0, old_buffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &old_program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_array);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &old_buffer);

    GLuint array = 0, buffers[2] = {};
    glGenVertexArrays(1, &array);
    glGenBuffers(2, buffers);
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(job.vertex_count * static_cast<size_t>(job.stride)),
                 job.vertices, GL_STATIC_DRAW);
    set_vertex_attributes(job.attributes, job.stride);

    glUseProgram(program);
    const GLint c = glGetUniformLocation(program, "c");
    // The location is -1 when the linked shader has no active uniform c, and the constants are
    // then skipped.
    if (c >= 0 && job.constants) glUniform4fv(c, job.constant_count, job.constants);

    const size_t count = job.vertex_count * per_vertex;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(count * sizeof(float));
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, bytes, nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
    GLuint query = 0;
    glGenQueries(1, &query);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    // Points give one primitive per vertex, so the outputs come back in input order and the
    // primitive count can be compared with vertex_count.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(job.vertex_count));
    glEndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glDisable(GL_RASTERIZER_DISCARD);
    GLuint written = 0;
    // Asking for the result waits until the GPU has finished the draw.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &written);
    bool ok = written == job.vertex_count;
    if (ok) {
        values.resize(count);
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, values.data());
    } else {
        why = "the capture wrote " + std::to_string(written) + " of " + std::to_string(job.vertex_count) + " vertices";
    }

    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glDeleteQueries(1, &query);
    glUseProgram(static_cast<GLuint>(old_program));
    glBindVertexArray(static_cast<GLuint>(old_array));
    // The array buffer binding is not part of the vertex array's state, so it has to be restored
    // separately.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(old_buffer));
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
    // An error here turns a good capture into a failure, even though values is already filled. An
    // earlier reason in why is kept.
    if (glGetError() != GL_NO_ERROR && ok) {
        why = "GL reported an error during the capture";
        ok = false;
    }
    return ok;
}

} // namespace qv::gfx
