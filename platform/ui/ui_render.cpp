/*
 * Draws the widget library's triangle lists with one shader program, one vertex array and a pair
 * of stream buffers. create must succeed before render draws, and upload_font gives the atlas the
 * texture name that draw commands later hand back to render. Each list is uploaded whole, then
 * drawn command by command under its own scissor rectangle. render brackets its work with a save
 * and restore of the state it touches, so the surrounding GL code finds its bindings unchanged.
 * All of it needs the GL context to be current.
 */
#include "platform/ui/ui_local.h"

#include "platform/gfx/gl_program.h"

#include <cstddef>
#include <epoxy/gl.h>

namespace qv::ui {

namespace {

// The attribute locations 0, 1 and 2 must match the ones create sets up. Positions arrive in
// display pixels, and the projection takes them to clip space.
const char* const VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
uniform mat4 projection;
out vec2 frag_uv;
out vec4 frag_colour;
void main() {
    frag_uv = uv;
    frag_colour = colour;
    gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

// The atlas holds coverage in its one channel; untextured shapes sample its solid texel.
const char* const FRAGMENT_SHADER = R"(#version 330 core
in vec2 frag_uv;
in vec4 frag_colour;
uniform sampler2D atlas;
out vec4 out_colour;
void main() {
    out_colour = vec4(frag_colour.rgb, frag_colour.a * texture(atlas, frag_uv).r);
}
)";

// The GL state the renderer changes, kept to be put back.
struct Saved_state {
    GLint program, texture, active_texture, array_buffer, vertex_array;
    GLint blend_src_rgb, blend_dst_rgb, blend_src_alpha, blend_dst_alpha, blend_eq_rgb, blend_eq_alpha;
    GLint viewport[4], scissor_box[4];
    GLboolean blend, cull, depth, scissor, stencil;

    // Order matters: the active unit is read before switching to unit 0, because the 2D texture
    // binding belongs to a unit and unit 0 is the one render binds to. Unit 0 stays active
    // afterwards.
    void save() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_alpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_alpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_eq_rgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_eq_alpha);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor_box);
        blend = glIsEnabled(GL_BLEND);
        cull = glIsEnabled(GL_CULL_FACE);
        depth = glIsEnabled(GL_DEPTH_TEST);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
    }
    static void set(GLenum cap, GLboolean on) {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    // Expects unit 0 to be active still, so the old texture goes back there before the old unit is
    // selected. The element buffer needs no field of its own: that binding is part of the vertex
    // array and returns with it, while the array buffer binding is not and is restored separately.
    void restore() const {
        glUseProgram(static_cast<GLuint>(program));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(active_texture));
        glBindVertexArray(static_cast<GLuint>(vertex_array));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
        glBlendEquationSeparate(static_cast<GLenum>(blend_eq_rgb), static_cast<GLenum>(blend_eq_alpha));
        glBlendFuncSeparate(static_cast<GLenum>(blend_src_rgb), static_cast<GLenum>(blend_dst_rgb),
                            static_cast<GLenum>(blend_src_alpha), static_cast<GLenum>(blend_dst_alpha));
        set(GL_BLEND, blend);
        set(GL_CULL_FACE, cull);
        set(GL_DEPTH_TEST, depth);
        set(GL_SCISSOR_TEST, scissor);
        set(GL_STENCIL_TEST, stencil);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissor_box[0], scissor_box[1], scissor_box[2], scissor_box[3]);
    }
};

} // namespace

bool Gl_renderer::create(std::string& why) {
    program_ = gfx::build_gl_program(VERTEX_SHADER, FRAGMENT_SHADER, why);
    if (!program_) {
        // The prefix tells the caller which shader failed. program_ is 0 here, so render returns
        // at once.
        why = "dialog shader: " + why;
        return false;
    }
    projection_location_ = glGetUniformLocation(program_, "projection");
    texture_location_ = glGetUniformLocation(program_, "atlas");

    GLint old_vao = 0, old_buffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &old_buffer);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Bound while vao_ is current, so the vertex array records it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const GLsizei stride = sizeof(ImDrawVert);
    // Each pointer call also records the buffer bound to GL_ARRAY_BUFFER, so vbo_ has to be bound
    // by now.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // The colour is four bytes, and GL_TRUE scales them from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    // The vertex array is switched away first; unbinding the element buffer while vao_ was current
    // would have removed it from vao_.
    glBindVertexArray(static_cast<GLuint>(old_vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(old_buffer));
    return true;
}

void Gl_renderer::destroy() {
    if (font_texture_) glDeleteTextures(1, &font_texture_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
    // With the names at 0, a second call deletes nothing and render returns early.
    font_texture_ = vbo_ = ebo_ = vao_ = program_ = 0;
}

bool Gl_renderer::upload_font(ImFontAtlas& atlas, std::string& why) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
    if (!pixels || w <= 0 || h <= 0) {
        why = "dialog font: the glyph atlas could not be built";
        return false;
    }
    GLint old_texture = 0, old_alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_alignment);
    glGenTextures(1, &font_texture_);
    glBindTexture(GL_TEXTURE_2D, font_texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Atlas rows are packed without padding. With the usual alignment of 4, a 510-byte row would
    // be read as if it took 512 bytes, and the glyphs would come out slanted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, old_alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old_texture));
    // Draw commands that use the font carry this id, and render casts it back to a texture name.
    // It has to be set before such commands are drawn.
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(font_texture_)));
    // The pixels live on in the texture only.
    atlas.ClearTexData();
    return true;
}

void Gl_renderer::render(const ImDrawData& data, int fb_w, int fb_h) {
    // A window without area has nothing to draw into, and program_ is 0 before create succeeds and
    // after destroy.
    if (fb_w <= 0 || fb_h <= 0 || !program_) return;
    Saved_state saved;
    saved.save();

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour blends by source alpha, while alpha itself uses a source factor of one, so coverage
    // builds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fb_w, fb_h);

    // Pixels with y down onto the framebuffer.
    const float l = data.DisplayPos.x, r = data.DisplayPos.x + data.DisplaySize.x;
    const float t = data.DisplayPos.y, b = data.DisplayPos.y + data.DisplaySize.y;
    // Column by column, as GL reads it. For a display of 800 by 600 at (0, 0), x = 0 gives -1 and
    // x = 800 gives 1; y = 0 gives 1 and y = 600 gives -1, which puts the first row at the top.
    const float projection[16] = {
        2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1.0f, 0, (r + l) / (l - r), (t + b) / (b - t), 0, 1.0f,
    };
    glUseProgram(program_);
    glUniformMatrix4fv(projection_location_, 1, GL_FALSE, projection);
    glUniform1i(texture_location_, 0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glActiveTexture(GL_TEXTURE0);

    // Clip rectangles are in display units but glScissor takes framebuffer pixels; a 1600-pixel
    // framebuffer for an 800-unit display gives a scale of 2.
    const float scale_x = static_cast<float>(fb_w) / data.DisplaySize.x;
    const float scale_y = static_cast<float>(fb_h) / data.DisplaySize.y;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        // Replaces the storage for each list. Draws already issued from the previous list keep
        // their data, as GL orders the two.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            const float x1 = (cmd.ClipRect.x - l) * scale_x, y1 = (cmd.ClipRect.y - t) * scale_y;
            const float x2 = (cmd.ClipRect.z - l) * scale_x, y2 = (cmd.ClipRect.w - t) * scale_y;
            // An empty rectangle shows nothing, and a negative width or height would be a GL error
            // in glScissor.
            if (x2 <= x1 || y2 <= y1) continue;
            // GL counts scissor rows from the bottom, so the lower edge y2 gives the origin. At
            // scale 1 and a height of 600, a clip from (100, 50) to (300, 150) becomes x 100, y
            // 450, width 200, height 100.
            glScissor(static_cast<GLint>(x1), static_cast<GLint>(static_cast<float>(fb_h) - y2),
                      static_cast<GLsizei>(x2 - x1), static_cast<GLsizei>(y2 - y1));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<uintptr_t>(cmd.GetTexID())));
            // IdxOffset counts indices, so it is turned into bytes: 300 two-byte indices make 600.
            // VtxOffset is added to each index after it is read, so 16-bit indices can reach past
            // vertex 65535: index 5 with offset 70000 reads vertex 70005.
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                     reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)),
                                     static_cast<GLint>(cmd.VtxOffset));
        }
    }
    saved.restore();
}

} // namespace qv::ui
