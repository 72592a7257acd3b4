/*
 * Draws screen-space vertices and shader-driven models through OpenGL 3.3, following Direct3D's
 * conventions. A draw first frees released textures, then uploads the target and bound textures,
 * binds the target and turns the recorded state into GL calls and uniforms. Textures get their GL
 * objects at first use, and their last release only queues them for the next draw or clear, so
 * neither creating nor releasing one calls GL. Vertex shaders differ: they are built on creation
 * and deleted on release, so both need the GL context current. Bindings and the target are bare
 * pointers, cleared when their texture is freed.
 */
#include "platform/gfx/device.h"

#include "platform/gfx/gl_program.h"
#include "platform/gfx/mesh_buffers.h"
#include "platform/gfx/vertex_layout.h"
#include "platform/gfx/video.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <epoxy/gl.h>

namespace qv::gfx {

namespace {

// Screen pixels to clip space. Pixel centres are at integer screen coordinates, GL's
// at half-integers, hence the half-pixel shift. An edge through a pixel centre covers
// the pixel when it is a left or top edge: the shift is short by 1/128 pixel so that
// no edge lies on a sample point and the rasteriser's own tie rule never decides.
// Depth 0..1 becomes -1..1. On the back buffer the top screen row is GL's last row
// (it is read back and shown flipped); in a render-target texture it is row 0, so
// that v = 0 samples the top row.
const char* const VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_diffuse;
layout(location = 2) in vec4 a_specular;
layout(location = 3) in vec2 a_uv;
uniform vec2 u_viewport;
uniform float u_flip;
out vec4 v_diffuse;
out vec4 v_specular;
out vec2 v_uv;
void main() {
    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;
    const float shift = 0.5 - 1.0 / 128.0;
    float x = (a_position.x + shift) / u_viewport.x * 2.0 - 1.0;
    float y = (1.0 - (a_position.y + shift) / u_viewport.y * 2.0) * u_flip;
    float z = a_position.z * 2.0 - 1.0;
    gl_Position = vec4(x * w, y * w, z * w, w);
    v_diffuse = a_diffuse;
    v_specular = a_specular;
    v_uv = a_uv;
}
)";

// Two texture stages. Operations: 0 disable, 1 first argument, 2 second argument,
// 3 product, 4 saturated sum. Arguments: 0 texture, 1 diffuse, 2 specular,
// 3 texture factor, 4 current (the previous stage's result; diffuse at stage 0).
// A stage without a texture reads opaque white. Alpha test: function -1 is off,
// otherwise the compare functions in order never .. always on the 0..255 alpha.
const char* const FRAGMENT_SHADER = R"(#version 330 core
in vec4 v_diffuse;
in vec4 v_specular;
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;
uniform int u_has_tex0;
uniform int u_has_tex1;
uniform ivec3 u_color0;
uniform ivec3 u_alpha0;
uniform ivec3 u_color1;
uniform ivec3 u_alpha1;
uniform vec4 u_tfactor;
uniform int u_alpha_func;
uniform float u_alpha_ref;

vec4 arg(int which, vec4 tex, vec4 current) {
    if (which == 0) return tex;
    if (which == 1) return v_diffuse;
    if (which == 2) return v_specular;
    if (which == 3) return u_tfactor;
    return current;
}
vec4 op(int kind, vec4 a, vec4 b) {
    if (kind == 1) return a;
    if (kind == 2) return b;
    if (kind == 3) return a * b;
    return min(a + b, vec4(1.0));
}
bool passes(int func, float a, float ref) {
    if (func == 0) return false;
    if (func == 1) return a < ref;
    if (func == 2) return a == ref;
    if (func == 3) return a <= ref;
    if (func == 4) return a > ref;
    if (func == 5) return a != ref;
    if (func == 6) return a >= ref;
    return true;
}
void main() {
    vec4 tex0 = u_has_tex0 != 0 ? texture(u_tex0, v_uv) : vec4(1.0);
    vec4 current = v_diffuse;
    vec4 result = current;
    if (u_color0.x != 0) {
        result.rgb = op(u_color0.x, arg(u_color0.y, tex0, current), arg(u_color0.z, tex0, current)).rgb;
        result.a = u_alpha0.x != 0 ? op(u_alpha0.x, arg(u_alpha0.y, tex0, current), arg(u_alpha0.z, tex0, current)).a
                                   : current.a;
        current = result;
        if (u_color1.x != 0) {
            vec4 tex1 = u_has_tex1 != 0 ? texture(u_tex1, v_uv) : vec4(1.0);
            result.rgb = op(u_color1.x, arg(u_color1.y, tex1, current), arg(u_color1.z, tex1, current)).rgb;
            if (u_alpha1.x != 0) result.a = op(u_alpha1.x, arg(u_alpha1.y, tex1, current), arg(u_alpha1.z, tex1, current)).a;
        }
    }
    if (u_alpha_func >= 0 && !passes(u_alpha_func, floor(result.a * 255.0 + 0.5), u_alpha_ref)) discard;
    o_color = result;
}
)";

// Wraps a translated vertex shader (whose clip space is Direct3D's, depth already
// turned to GL's) in the device's screen conventions: Direct3D puts pixel centres
// at integer screen coordinates, GL at half-integers, so the picture moves half a
// pixel right and down; a texture target holds it upside down.
const char* const MODEL_SHADER_TAIL = R"(
uniform vec2 u_viewport;
uniform float u_flip;
void main() {
    qv_translated_main();
    vec4 p = gl_Position;
    gl_Position = vec4(p.x + p.w / u_viewport.x, (p.y - p.w / u_viewport.y) * u_flip, p.z, p.w);
}
)";

// Indexes UNIFORM_NAMES and the location arrays that find_uniforms fills, so a new slot needs its
// name at the same place in that table, and U_COUNT must stay last.
enum Uniform_slot {
    U_VIEWPORT,
    U_FLIP,
    U_TEX0,
    U_TEX1,
    U_HAS_TEX0,
    U_HAS_TEX1,
    U_COLOR0,
    U_ALPHA0,
    U_COLOR1,
    U_ALPHA1,
    U_TFACTOR,
    U_ALPHA_FUNC,
    U_ALPHA_REF,
    U_COUNT,
};
const char* const UNIFORM_NAMES[U_COUNT] = {
    "u_viewport", "u_flip",   "u_tex0",    "u_tex1",    "u_has_tex0",   "u_has_tex1",   "u_color0",
    "u_alpha0",   "u_color1", "u_alpha1", "u_tfactor", "u_alpha_func", "u_alpha_ref",
};

GLenum gl_blend(Blend b) {
    switch (b) {
    case Blend::zero: return GL_ZERO;
    case Blend::one: return GL_ONE;
    case Blend::src_alpha: return GL_SRC_ALPHA;
    case Blend::inv_src_alpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::dest_alpha: return GL_DST_ALPHA;
    case Blend::inv_dest_alpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::src_color: return GL_SRC_COLOR;
    case Blend::inv_src_color: return GL_ONE_MINUS_SRC_COLOR;
    }
    // Reached only by a value outside the enum.
    return GL_ONE;
}

// GL numbers its compare functions consecutively from GL_NEVER: never, less, equal, less-or-equal,
// greater, not-equal, greater-or-equal, always. Compare must keep that order from 0; passes() in
// the fragment shader relies on the same numbers.
GLenum gl_compare(Compare c) { return GL_NEVER + static_cast<GLenum>(c); }

GLenum gl_primitive(Primitive p) {
    switch (p) {
    case Primitive::triangle_list: return GL_TRIANGLES;
    case Primitive::triangle_strip: return GL_TRIANGLE_STRIP;
    case Primitive::triangle_fan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// Triangles of a strip or fan share edges: 2 of them take 4 vertices, as a list 6. Zero primitives
// would still give 2 for a strip, so the draw methods return early on zero.
unsigned vertex_count(Primitive p, unsigned primitives) {
    return p == Primitive::triangle_list ? primitives * 3 : primitives + 2;
}

// The shader wants RGBA in 0..1: 0x80FF0000 becomes (1, 0, 0, 0.502).
void set_rgba_uniform(GLint where, uint32_t argb) {
    glUniform4f(where, ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                ((argb >> 24) & 0xFF) / 255.0f);
}

// Packs a stage as the shader's ivec3: operation in x, arguments in y and z. The enums' values
// must therefore match the numbers that op() and arg() compare with.
void set_stage_uniform(GLint where, Stage_op op, Stage_arg a1, Stage_arg a2) {
    glUniform3i(where, static_cast<int>(op), static_cast<int>(a1), static_cast<int>(a2));
}

// Also bounds the CPU copy of a texture: 4096 x 4096 x 4 bytes is 64 MiB.
constexpr int MAX_TEXTURE_SIZE = 4096;

// A name the linker dropped gets location -1, which glUniform calls ignore, so programs need not
// use every uniform. The sampler units are set once, as a program keeps its uniform values; that
// needs the program current, and it is left so.
void find_uniforms(unsigned program, int* uniform) {
    for (int i = 0; i < U_COUNT; ++i) uniform[i] = glGetUniformLocation(program, UNIFORM_NAMES[i]);
    glUseProgram(program);
    glUniform1i(uniform[U_TEX0], 0);
    glUniform1i(uniform[U_TEX1], 1);
}

} // namespace

void Texture::release() {
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (device_) {
        // Only queued, because deleting the GL objects needs the device's context, which may not
        // be current on the releasing thread.
        device_->queue_free(this);
    } else {
        delete this;  // the device is gone and took the GL objects with it
    }
}

// A surface has no count of its own: one release ends it and gives back the reference it took on
// its texture. One that stands for the back buffer has no texture.
void Surface::release() {
    if (texture_) texture_->release();
    delete this;
}

Device::Device(Window& window) : window_(window) {
    std::string why;
    program_ = build_gl_program(VERTEX_SHADER, FRAGMENT_SHADER, why);
    // The constructor stops here when the program fails to build; draw_primitive_up tests program_
    // and then draws nothing.
    if (!program_) {
        std::fprintf(stderr, "shader: %s\n", why.c_str());
        return;
    }
    find_uniforms(program_, uniform_);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // Each attribute pointer below records the buffer bound at that moment, so vbo_ must be bound
    // first. Draws refill this same buffer, which keeps the pointers valid.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(Tl_vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Tl_vertex, x)));
    // ARGB words in memory are B, G, R, A: read them as BGRA.
    glEnableVertexAttribArray(1);
    // GL takes GL_BGRA as a size only for normalized data, so GL_TRUE is required here.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(Tl_vertex, diffuse)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(Tl_vertex, specular)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Tl_vertex, u)));
    glGenSamplers(2, samplers_);

    // The model vertex array: its attributes point into whichever buffer a draw binds.
    glGenVertexArrays(1, &model_vao_);
    glGenBuffers(1, &model_vbo_);
    glBindVertexArray(0);

    for (int r = 0; r < 4; ++r) projection_[r][r] = 1.0f;
}

// Deletes GL objects, so the context must still be current: the device has to go before it does.
Device::~Device() {
    collect_released();
    std::vector<Texture*> left;
    {
        std::lock_guard<std::mutex> lock(table_mutex_);
        // Taken out under the lock, so the GL calls below run without it.
        left.swap(live_);
    }
    // Textures still held elsewhere lose their GL objects and are freed by their
    // last release.
    for (Texture* t : left) {
        if (t->gl_texture_) glDeleteTextures(1, &t->gl_texture_);
        if (t->gl_fbo_) glDeleteFramebuffers(1, &t->gl_fbo_);
        if (t->gl_depth_) glDeleteRenderbuffers(1, &t->gl_depth_);
        t->gl_texture_ = t->gl_fbo_ = t->gl_depth_ = 0;
        t->device_ = nullptr;
    }
    // Shaders still held elsewhere lose their programs and are freed by their release.
    for (Vertex_shader* shader : shaders_) {
        if (shader->program_) glDeleteProgram(shader->program_);
        shader->program_ = 0;
        // Tells a later release to delete just the object and leave the device's list alone.
        shader->device_ = nullptr;
    }
    if (samplers_[0]) glDeleteSamplers(2, samplers_);
    if (model_vbo_) glDeleteBuffers(1, &model_vbo_);
    if (model_vao_) glDeleteVertexArrays(1, &model_vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

// Keeps a bare pointer and takes no reference; free_now clears it when the texture goes. Null
// unbinds, and stages other than 0 and 1 are ignored.
void Device::set_texture(int stage, Texture* texture) {
    if (stage < 0 || stage > 1) return;
    bound_[stage] = texture;
}

Texture* Device::texture(int stage) const { return stage >= 0 && stage <= 1 ? bound_[stage] : nullptr; }

void Device::set_projection(const float m[4][4]) { std::memcpy(projection_, m, sizeof projection_); }

Texture* Device::register_texture(Texture* t) {
    t->device_ = this;
    // A release on another thread may be editing the table through queue_free.
    std::lock_guard<std::mutex> lock(table_mutex_);
    live_.push_back(t);
    return t;
}

Texture* Device::create_texture(int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIZE || height > MAX_TEXTURE_SIZE) return nullptr;
    // Exactly four bytes a pixel: 256 x 256 needs 262,144. With fewer, the later upload would read
    // past the end of the vector.
    if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return nullptr;
    Texture* t = new Texture;
    t->width_ = width;
    t->height_ = height;
    // Held until the first upload, which then frees them unless keep_pixels_ is set.
    t->pixels_ = std::move(rgba);
    return register_texture(t);
}

Texture* Device::create_dynamic_texture(int width, int height) {
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIZE || height > MAX_TEXTURE_SIZE) return nullptr;
    Texture* t = new Texture;
    t->width_ = width;
    t->height_ = height;
    t->pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // update_texture writes into the CPU copy and upload sends rows from it, so it has to outlast
    // the first upload.
    t->keep_pixels_ = true;
    return register_texture(t);
}

// Changes only the CPU copy and notes the dirty rows; the next upload sends them. A rectangle not
// wholly inside the texture is dropped whole, not clipped. rgba holds packed rows of width x 4
// bytes.
void Device::update_texture(Texture* t, int x, int y, int width, int height, const uint8_t* rgba) {
    if (!t || !t->keep_pixels_ || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > t->width_ ||
        y + height > t->height_)
        return;
    const size_t row = static_cast<size_t>(t->width_) * 4;
    for (int r = 0; r < height; ++r)
        std::memcpy(t->pixels_.data() + row * static_cast<size_t>(y + r) + static_cast<size_t>(x) * 4,
                    rgba + static_cast<size_t>(r) * static_cast<size_t>(width) * 4, static_cast<size_t>(width) * 4);
    // An empty range has bottom at or above top, so the first change sets it and later ones widen
    // it. Rows 10 to 20 and then 50 to 60 become 10 to 60, and the untouched rows between are sent
    // too.
    if (t->dirty_bottom_ <= t->dirty_top_) {
        t->dirty_top_ = y;
        t->dirty_bottom_ = y + height;
    } else {
        t->dirty_top_ = std::min(t->dirty_top_, y);
        t->dirty_bottom_ = std::max(t->dirty_bottom_, y + height);
    }
}

// Allocates nothing in GL yet, so a target GL refuses shows up only when upload first runs for it.
Texture* Device::create_render_target(int width, int height) {
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIZE || height > MAX_TEXTURE_SIZE) return nullptr;
    Texture* t = new Texture;
    t->width_ = width;
    t->height_ = height;
    t->render_target_ = true;
    return register_texture(t);
}

// The caller owns the result and must release it. For the back buffer it has no texture, and
// handing it to set_render_target selects the back buffer again, which allows saving and restoring
// the target.
Surface* Device::get_render_target() {
    Surface* s = new Surface;
    s->texture_ = target_;
    if (target_) target_->refs_.fetch_add(1, std::memory_order_relaxed);
    return s;
}

Surface* Device::get_surface_level(Texture* texture) {
    if (!texture || !texture->render_target_) return nullptr;
    Surface* s = new Surface;
    s->texture_ = texture;
    texture->refs_.fetch_add(1, std::memory_order_relaxed);
    return s;
}

// Uploading first shows whether GL accepts the target; if not, the former one stays set. No
// reference is taken: the caller may release the surface, but the texture must be held elsewhere,
// or free_now returns drawing to the back buffer.
void Device::set_render_target(Surface* surface) {
    Texture* t = surface ? surface->texture_ : nullptr;
    if (t && !upload(t)) return;
    target_ = t;
}

// Makes no GL call, so it can run on any thread. The texture moves between the lists under one
// lock, so live_textures counts it until it is collected.
void Device::queue_free(Texture* t) {
    std::lock_guard<std::mutex> lock(table_mutex_);
    auto it = std::find(live_.begin(), live_.end(), t);
    if (it != live_.end()) live_.erase(it);
    released_.push_back(t);
    // Set under the lock that guards the push, so collect_released cannot clear the flag and miss
    // this entry.
    has_released_.store(true, std::memory_order_release);
}

// Needs the GL context. The device's own pointers are cleared before the delete, or the next draw
// would use freed memory.
void Device::free_now(Texture* t) {
    for (auto& b : bound_)
        if (b == t) b = nullptr;
    if (target_ == t) target_ = nullptr;
    if (t->gl_texture_) glDeleteTextures(1, &t->gl_texture_);
    if (t->gl_fbo_) glDeleteFramebuffers(1, &t->gl_fbo_);
    if (t->gl_depth_) glDeleteRenderbuffers(1, &t->gl_depth_);
    delete t;
}

void Device::collect_released() {
    // A test without the lock, since each draw and clear passes here and there is usually nothing
    // to free.
    if (!has_released_.load(std::memory_order_acquire)) return;
    std::vector<Texture*> list;
    {
        std::lock_guard<std::mutex> lock(table_mutex_);
        // Swapping the list out keeps the lock short: other threads can queue textures while
        // free_now runs its GL calls.
        list.swap(released_);
        has_released_.store(false, std::memory_order_release);
    }
    for (Texture* t : list) free_now(t);
}

int Device::live_textures() const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    return static_cast<int>(live_.size() + released_.size());
}

// Brings the GL side up to date: the first call makes the objects, later ones send the dirty rows
// or nothing. False only when a render target's framebuffer is incomplete. It changes the texture
// binding of the active unit.
bool Device::upload(Texture* t) {
    if (!t->gl_texture_) {
        glGenTextures(1, &t->gl_texture_);
        glBindTexture(GL_TEXTURE_2D, t->gl_texture_);
        // Declares level 0 the only one, so the texture is complete without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // Pixels of 4 bytes make each row a multiple of 4, so this alignment adds no padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (t->render_target_) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width_, t->height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenRenderbuffers(1, &t->gl_depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, t->gl_depth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->width_, t->height_);
            glGenFramebuffers(1, &t->gl_fbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, t->gl_fbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->gl_texture_, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->gl_depth_);
            const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            if (complete) {
                // A new target starts transparent black with the far depth.
                glViewport(0, 0, t->width_, t->height_);
                clear_bound_target(0, 1.0f);
            }
            // Building the framebuffer replaced the bound one and the clear changed the viewport,
            // so the current target is put back, on failure too.
            bind_target();
            if (!complete) {
                glDeleteFramebuffers(1, &t->gl_fbo_);
                glDeleteRenderbuffers(1, &t->gl_depth_);
                glDeleteTextures(1, &t->gl_texture_);
                // With the names back at 0, a later upload starts again from nothing.
                t->gl_fbo_ = t->gl_depth_ = t->gl_texture_ = 0;
                return false;
            }
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width_, t->height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         t->pixels_.data());
            // Swapping with an empty vector frees the memory; clear() would keep the capacity.
            if (!t->keep_pixels_) std::vector<uint8_t>().swap(t->pixels_);
        }
        // The whole image has just been sent, including rows changed before the first use.
        t->dirty_top_ = t->dirty_bottom_ = 0;
        return true;
    }
    if (t->dirty_bottom_ > t->dirty_top_) {
        glBindTexture(GL_TEXTURE_2D, t->gl_texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const size_t row = static_cast<size_t>(t->width_) * 4;
        // Whole rows are sent even when the change was narrower: they lie back to back in pixels_,
        // so GL needs no row length.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, t->dirty_top_, t->width_, t->dirty_bottom_ - t->dirty_top_, GL_RGBA,
                        GL_UNSIGNED_BYTE, t->pixels_.data() + row * static_cast<size_t>(t->dirty_top_));
        t->dirty_top_ = t->dirty_bottom_ = 0;
    }
    return true;
}

// Sets framebuffer and viewport together, as their sizes must agree. A target without a
// framebuffer would select the back buffer, so callers upload it first.
void Device::bind_target() {
    if (target_ && target_->gl_fbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, target_->gl_fbo_);
        glViewport(0, 0, target_->width_, target_->height_);
    } else {
        window_.bind_back_buffer();
    }
}

void Device::clear(uint32_t argb, float depth) {
    collect_released();
    // When the target cannot be made, nothing is cleared; going on would wipe the back buffer
    // instead.
    if (target_ && !target_->gl_fbo_ && !upload(target_)) return;
    bind_target();
    clear_bound_target(argb, depth);
}

// Sends the whole recorded state on each draw without comparing it to the last, so settings left
// by other GL code do not matter. The uniforms go to the current program, so glUseProgram must
// come first.
void Device::apply_state(const int* uniform, int target_height) {
    const Render_state& s = state_;
    const bool texture_target = target_ != nullptr;
    glUniform2f(uniform[U_VIEWPORT], static_cast<float>(texture_target ? target_->width_ : window_.back_buffer_width()),
                static_cast<float>(target_height));
    glUniform1f(uniform[U_FLIP], texture_target ? -1.0f : 1.0f);

    if (s.z_enable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(gl_compare(s.z_func));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // GL writes depth only while the depth test is enabled, so z_write has no effect with z_enable
    // off.
    glDepthMask(s.z_write ? GL_TRUE : GL_FALSE);

    // Winding as seen on screen: the back buffer shows GL's picture as it is (only the
    // row order of its coordinates differs), so clockwise stays clockwise; a texture
    // target holds its picture upside down in GL's terms, which turns the winding over.
    if (s.cull == Cull::none) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // For Cull::cw on the back buffer, true != false makes counter-clockwise the front, and
        // clockwise triangles go. On a texture target, true != true makes clockwise the front, and
        // GL's counter-clockwise ones go, which are clockwise on screen.
        const bool remove_screen_cw = s.cull == Cull::cw;
        // GL removes back faces; the front is the winding named here, in GL's space.
        const bool front_is_gl_ccw = remove_screen_cw != texture_target;
        glFrontFace(front_is_gl_ccw ? GL_CCW : GL_CW);
    }

    if (s.alpha_blend) {
        glEnable(GL_BLEND);
        glBlendFunc(gl_blend(s.src_blend), gl_blend(s.dest_blend));
    } else {
        glDisable(GL_BLEND);
    }
    // The -1 turns the test off in the shader. The reference below stays on the 0..255 scale,
    // where the shader rounds an alpha of 0.5 to 128.
    glUniform1i(uniform[U_ALPHA_FUNC], s.alpha_test ? static_cast<int>(s.alpha_func) : -1);
    glUniform1f(uniform[U_ALPHA_REF], static_cast<float>(s.alpha_ref));
    set_rgba_uniform(uniform[U_TFACTOR], s.texture_factor);
    set_stage_uniform(uniform[U_COLOR0], s.stage[0].color_op, s.stage[0].color_arg1, s.stage[0].color_arg2);
    set_stage_uniform(uniform[U_ALPHA0], s.stage[0].alpha_op, s.stage[0].alpha_arg1, s.stage[0].alpha_arg2);
    set_stage_uniform(uniform[U_COLOR1], s.stage[1].color_op, s.stage[1].color_arg1, s.stage[1].color_arg2);
    set_stage_uniform(uniform[U_ALPHA1], s.stage[1].alpha_op, s.stage[1].alpha_arg1, s.stage[1].alpha_arg2);

    for (int i = 0; i < 2; ++i) {
        const Sampler_state& sm = s.sampler[i];
        // Filter and wrap live in sampler objects, which override a texture's own parameters, so
        // one texture can be drawn with different settings in each stage.
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, sm.min_filter == Filter::linear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, sm.mag_filter == Filter::linear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, sm.clamp_u ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, sm.clamp_v ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glBindSampler(static_cast<GLuint>(i), samplers_[i]);
    }
}

// Shared by both kinds of draw. The program that the locations in uniform belong to must already
// be current.
void Device::begin_draw(const int* uniform) {
    collect_released();
    // A target GL refuses is dropped, and the draw goes to the back buffer.
    if (target_ && !target_->gl_fbo_ && !upload(target_)) target_ = nullptr;
    int has[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        Texture* t = bound_[i];
        if (t && upload(t)) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, t->gl_texture_);
            has[i] = 1;
        }
    }
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(uniform[U_HAS_TEX0], has[0]);
    glUniform1i(uniform[U_HAS_TEX1], has[1]);

    // Bound once target_ is settled, so the viewport and the size given to apply_state describe
    // the same target.
    bind_target();
    apply_state(uniform, target_ ? target_->height_ : window_.back_buffer_height());
}

// Runs after the GL call, so draws refused early are not counted. The observer gets a pointer to
// the live state_, which later changes overwrite: it must copy what it wants to keep. shader is
// null for screen-space draws.
void Device::observe(Primitive type, unsigned primitive_count, const Vertex_shader* shader) {
    ++draw_calls_;
    if (observer_) observer_(Draw_info{type, primitive_count, shader, bound_[0], &state_, constants_});
}

void Device::draw_primitive_up(Primitive type, unsigned primitive_count, const Tl_vertex* vertices) {
    if (!program_ || primitive_count == 0 || !vertices) return;
    glUseProgram(program_);
    begin_draw(uniform_);

    const unsigned n = vertex_count(type, primitive_count);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Replacing the whole store lets the driver give out fresh memory instead of waiting for an
    // earlier draw that still reads it. GL copies the vertices here, so the caller may reuse its
    // array at once.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(Tl_vertex)), vertices, GL_STREAM_DRAW);
    glDrawArrays(gl_primitive(type), 0, static_cast<GLsizei>(n));
    observe(type, primitive_count, nullptr);
}

Vertex_shader* Device::create_vertex_shader(const std::string& glsl, std::string& why) {
    // The translated main() becomes a function the device's own main() calls.
    const std::string entry = "void main()";
    const size_t at = glsl.find(entry);
    // The search is plain text: an entry point written with a space between the brackets counts as
    // missing, and a second match, even in a comment, is refused too.
    if (at == std::string::npos || glsl.find(entry, at + 1) != std::string::npos) {
        why = "the vertex shader has no single main()";
        return nullptr;
    }
    std::string source = glsl;
    source.replace(at, entry.size(), "void qv_translated_main()");
    // Appended after the renamed function, so the new main() can call it without a declaration.
    source += MODEL_SHADER_TAIL;
    const unsigned program = build_gl_program(source.c_str(), FRAGMENT_SHADER, why);
    if (!program) return nullptr;
    auto* shader = new Vertex_shader;
    shader->device_ = this;
    shader->program_ = program;
    find_uniforms(program, shader->uniform_);
    // This is -1 when the shader uses no such uniform, and model_draw then skips the constants.
    shader->constants_ = glGetUniformLocation(program, "c");
    shaders_.push_back(shader);
    return shader;
}

// Not counted, unlike a texture: one call destroys the shader. It leaves the device's list and
// current slot first, so no pointer to it stays behind, and deletes the program at once, which
// needs the GL context current.
void Vertex_shader::release() {
    if (device_) {
        if (device_->shader_ == this) device_->shader_ = nullptr;
        auto& list = device_->shaders_;
        list.erase(std::find(list.begin(), list.end(), this));
        if (program_) glDeleteProgram(program_);
    }
    delete this;
}

// Takes rows of four floats and skips bad registers one by one: start -1 with count 3 writes rows
// 1 and 2 to registers 0 and 1. GL sees the values at the next model draw.
void Device::set_vertex_shader_constants(int start, const float* rows, int count) {
    if (!rows) return;
    for (int i = 0; i < count; ++i) {
        const int reg = start + i;
        if (reg < 0 || reg >= VERTEX_SHADER_CONSTANTS) continue;
        std::memcpy(constants_[reg], rows + static_cast<size_t>(i) * 4, sizeof constants_[reg]);
    }
}

void Device::get_vertex_shader_constant(int reg, float out[4]) const {
    if (reg < 0 || reg >= VERTEX_SHADER_CONSTANTS) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    std::memcpy(out, constants_[reg], sizeof constants_[reg]);
}

// The common end of both model draws, which have already checked shader_ and the stride. With
// bytes the vertices are copied into model_vbo_; without, they come from vbo, starting at vertex
// first.
void Device::model_draw(Primitive type, unsigned primitive_count, unsigned vbo, unsigned first, const void* bytes) {
    Vertex_shader* shader = shader_;
    glUseProgram(shader->program_);
    begin_draw(shader->uniform_);
    // Uniform values belong to one program, so the full set is sent on each draw; that also covers
    // a change of shader.
    if (shader->constants_ >= 0) glUniform4fv(shader->constants_, VERTEX_SHADER_CONSTANTS, &constants_[0][0]);

    const unsigned n = vertex_count(type, primitive_count);
    glBindVertexArray(model_vao_);
    if (bytes) {
        glBindBuffer(GL_ARRAY_BUFFER, model_vbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size_t{n} * static_cast<size_t>(model_layout_.stride)), bytes, GL_STREAM_DRAW);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
    }
    // GL ties an attribute to the buffer bound when its pointer is set, so this follows the bind
    // and is repeated for each draw, as buffer and layout may both have changed.
    set_vertex_attributes(model_layout_.attributes, model_layout_.stride);
    glDrawArrays(gl_primitive(type), static_cast<GLint>(first), static_cast<GLsizei>(n));
    glBindVertexArray(0);
    observe(type, primitive_count, shader);
}

void Device::draw_primitive(Primitive type, Mesh_buffer* buffer, unsigned first, unsigned primitive_count) {
    if (!shader_ || !buffer || primitive_count == 0 || model_layout_.stride <= 0) return;
    // Counts whole vertices: 100 bytes at a stride of 32 hold 3. One triangle from vertex 0 needs
    // 3 and is drawn; from vertex 1 it needs 4 and is not.
    const size_t vertices = buffer->size() / static_cast<size_t>(model_layout_.stride);
    const size_t needed = size_t{first} + vertex_count(type, primitive_count);
    if (needed > vertices) return;   // past the buffer's end: GL would read beyond it
    const unsigned vbo = buffer->gl_buffer();
    if (!vbo) return;
    model_draw(type, primitive_count, vbo, first, nullptr);
}

// No size is passed, so nothing here can check it: the caller must supply the full vertex count
// times the layout's stride in bytes.
void Device::draw_model_primitive_up(Primitive type, unsigned primitive_count, const void* vertices) {
    if (!shader_ || primitive_count == 0 || !vertices || model_layout_.stride <= 0) return;
    model_draw(type, primitive_count, 0, 0, vertices);
}

} // namespace qv::gfx
