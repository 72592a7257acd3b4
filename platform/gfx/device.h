#pragma once
// The drawing device: the subset of a fixed-function 3D device that the client's 2D
// drawing uses, on the window's OpenGL 3.3 core context.
//
// Game code keeps its own conventions and this layer converts them at the GL
// boundary: screen positions of pre-transformed vertices are pixels with the origin
// at the top-left and pixel centres at integer coordinates, depth runs 0..1, colours
// are 32-bit ARGB, texture coordinates have v = 0 at the image's top row, triangles
// wound clockwise on screen are the ones "cull clockwise" removes, and matrices are
// row-vector (p x M) and left-handed.
//
// Two texture stages are emulated in one fragment shader: each stage has a colour and
// an alpha operation on two arguments, as a table of uniforms.
//
// Model drawing runs vertex shaders (translated vertex-shader assembly, reading
// "uniform vec4 c[256]") over the 76-byte model vertex, from a mesh buffer or from
// vertices in memory; the device keeps the 256 constant registers and uploads them
// with each draw. The shaders' clip space is Direct3D's (y up, depth 0..w, pixel
// centres at integer screen coordinates); the device moves it half a pixel and
// turns it over for texture targets, as it does for pre-transformed vertices.
//
// Threads: the device's GL work happens on the thread that owns the context (the
// main thread). create_texture, create_render_target and Texture::release may be
// called from any thread (the scene's loader thread makes and frees textures): they
// keep pixel data on the CPU side, and the GL objects are made at first use and
// deleted at the next draw on the main thread.
#include "platform/gfx/vertex_layout.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::gfx {

class Window;
class Device;
class Mesh_buffer;

// A pre-transformed vertex: screen x, y in pixels, depth z (0..1), reciprocal w,
// diffuse and specular ARGB colours, texture coordinates. 32 bytes.
struct Tl_vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(Tl_vertex) == 32);

enum class Blend : uint8_t { zero, one, src_alpha, inv_src_alpha, dest_alpha, inv_dest_alpha, src_color, inv_src_color };
enum class Stage_op : uint8_t { disable, select_arg1, select_arg2, modulate, add };
enum class Stage_arg : uint8_t { texture, diffuse, specular, tfactor, current };
enum class Filter : uint8_t { point, linear };
enum class Compare : uint8_t { never, less, equal, less_equal, greater, not_equal, greater_equal, always };
enum class Cull : uint8_t { none, cw, ccw };
enum class Primitive : uint8_t { triangle_list, triangle_strip, triangle_fan };

struct Stage_state {
    Stage_op color_op = Stage_op::disable;
    Stage_arg color_arg1 = Stage_arg::texture;
    Stage_arg color_arg2 = Stage_arg::current;
    Stage_op alpha_op = Stage_op::disable;
    Stage_arg alpha_arg1 = Stage_arg::texture;
    Stage_arg alpha_arg2 = Stage_arg::current;
};

struct Sampler_state {
    Filter min_filter = Filter::point;
    Filter mag_filter = Filter::point;
    bool clamp_u = false;   // false: wrap
    bool clamp_v = false;
};

// Every state the device's pipeline reads. The defaults are the device's own after
// creation: stage 0 modulates texture and diffuse, stage 1 is off.
struct Render_state {
    bool z_enable = true;
    bool z_write = true;
    Compare z_func = Compare::less_equal;
    Cull cull = Cull::ccw;
    bool alpha_test = false;
    uint8_t alpha_ref = 0;
    Compare alpha_func = Compare::always;
    bool alpha_blend = false;
    Blend src_blend = Blend::one;
    Blend dest_blend = Blend::zero;
    uint32_t texture_factor = 0xFFFFFFFFu;
    Stage_state stage[2] = {
        {Stage_op::modulate, Stage_arg::texture, Stage_arg::current, Stage_op::select_arg1, Stage_arg::texture,
         Stage_arg::current},
        {},
    };
    Sampler_state sampler[2] = {};
};

// A texture (an image or a render target). Made by the device; handed back with
// release(), which may be called from any thread. Surfaces of a texture hold it.
class Texture {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    bool render_target() const { return render_target_; }
    // Gives up this reference; the last one frees the texture (its GL objects on the
    // main thread at the device's next draw).
    void release();

private:
    friend class Device;
    Texture() = default;
    ~Texture() = default;

    Device* device_ = nullptr;         // null once the device is gone
    int width_ = 0, height_ = 0;
    bool render_target_ = false;
    std::atomic<int> refs_{1};
    // CPU copy waiting for upload (RGBA rows, top row first); emptied once uploaded
    // unless the texture is updated in place (font atlases).
    std::vector<uint8_t> pixels_;
    bool keep_pixels_ = false;
    int dirty_top_ = 0, dirty_bottom_ = 0;   // rows to upload again: [top, bottom)
    unsigned gl_texture_ = 0, gl_fbo_ = 0, gl_depth_ = 0;
};

// A render-target surface: the back buffer, or level 0 of a render-target texture
// (which it holds until released).
class Surface {
public:
    Texture* texture() const { return texture_; }
    void release();

private:
    friend class Device;
    Surface() = default;
    ~Surface() = default;
    Texture* texture_ = nullptr;        // null: the back buffer
};

// A vertex shader linked with the device's texture-stage emulation. Made and
// released on the drawing thread (Device::create_vertex_shader / release); one
// outliving its device keeps no program and is only freed by its release.
class Vertex_shader {
public:
    void release();

private:
    friend class Device;
    Vertex_shader() = default;
    ~Vertex_shader() = default;
    Device* device_ = nullptr;
    unsigned program_ = 0;
    int uniform_[16] = {};
    int constants_ = -1;
};

constexpr int VERTEX_SHADER_CONSTANTS = 256;

// What one draw used, for a draw observer (tests record draws with it).
struct Draw_info {
    Primitive type;
    unsigned primitive_count;
    const Vertex_shader* shader;       // null: pre-transformed vertices
    const Texture* texture0;
    const Render_state* state;
    const float (*constants)[4];       // the 256 constant registers
};

class Device {
public:
    // Made on the thread that owns the window's context, after its back buffer.
    // ok() is false when the shader pipeline cannot be built.
    explicit Device(Window& window);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    bool ok() const { return program_ != 0; }

    // States are plain values: change them in place, they apply at the next draw.
    Render_state& state() { return state_; }
    const Render_state& state() const { return state_; }

    void set_texture(int stage, Texture* texture);
    Texture* texture(int stage) const;

    // Draws primitive_count primitives from the vertices (list: 3 per triangle,
    // strip and fan: count + 2 vertices).
    void draw_primitive_up(Primitive type, unsigned primitive_count, const Tl_vertex* vertices);

    // Model drawing. The shader must be set (set_vertex_shader) for these draws;
    // vertices are model vertices as the model vertex layout describes them (no layout
    // set: model draws draw nothing). From a mesh buffer
    // starting at vertex `first`; or from memory (vertex count from the primitive
    // count, as for draw_primitive_up).
    void draw_primitive(Primitive type, Mesh_buffer* buffer, unsigned first, unsigned primitive_count);
    void draw_model_primitive_up(Primitive type, unsigned primitive_count, const void* vertices);
    // The record of the vertices that model draws read.
    void set_model_vertex_layout(Vertex_layout layout) { model_layout_ = std::move(layout); }
    const Vertex_layout& model_vertex_layout() const { return model_layout_; }

    // Vertex shaders from GLSL (the translator's output); null with the compiler's or
    // linker's message in why.
    Vertex_shader* create_vertex_shader(const std::string& glsl, std::string& why);
    // Null: draws of pre-transformed vertices only.
    void set_vertex_shader(Vertex_shader* shader) { shader_ = shader; }
    Vertex_shader* vertex_shader() const { return shader_; }
    // Writes count rows (4 floats each) from register start; rows outside 0..255 are
    // dropped.
    void set_vertex_shader_constants(int start, const float* rows, int count);
    // The current value of one register ((0, 0, 0, 0) outside 0..255).
    void get_vertex_shader_constant(int reg, float out[4]) const;

    // Called after every draw with what it used (null: none).
    void set_draw_observer(std::function<void(const Draw_info&)> observer) { observer_ = std::move(observer); }

    // The projection transform, row-vector layout m[row][col]; kept for the 3D code.
    void set_projection(const float m[4][4]);
    const float (&projection() const)[4][4] { return projection_; }

    // Any thread. RGBA pixels, top row first; width and height 1..4096.
    Texture* create_texture(int width, int height, std::vector<uint8_t> rgba);
    // A texture updated in place after creation (update_texture); any thread.
    Texture* create_dynamic_texture(int width, int height);
    // Replaces a rectangle of a dynamic texture's pixels (uploaded at next use).
    void update_texture(Texture* texture, int x, int y, int width, int height, const uint8_t* rgba);
    // A texture that can be drawn into (set_render_target with its surface); any thread.
    Texture* create_render_target(int width, int height);

    // Render targets. get_render_target gives a new reference to the current one.
    Surface* get_render_target();
    // Level 0 of a render-target texture; null for an image texture.
    Surface* get_surface_level(Texture* texture);
    void set_render_target(Surface* surface);
    // Clears the current render target's colour (ARGB) and depth.
    void clear(uint32_t argb, float depth);

    // Main thread: frees what other threads released (also done before each draw).
    void collect_released();
    // Textures alive (made and not yet freed), for tests and leak reports.
    int live_textures() const;
    // Number of draw calls since the device was made (tests).
    uint64_t draw_calls() const { return draw_calls_; }

private:
    friend class Texture;
    friend class Vertex_shader;
    Texture* register_texture(Texture* t);
    void queue_free(Texture* t);
    void free_now(Texture* t);
    bool upload(Texture* t);
    void bind_target();
    void apply_state(const int* uniform, int target_height);
    void begin_draw(const int* uniform);
    void model_draw(Primitive type, unsigned primitive_count, unsigned vbo, unsigned first, const void* bytes);
    void observe(Primitive type, unsigned primitive_count, const Vertex_shader* shader);

    Window& window_;
    Render_state state_;
    Texture* bound_[2] = {nullptr, nullptr};
    Texture* target_ = nullptr;     // null: the back buffer
    float projection_[4][4] = {};
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, samplers_[2] = {0, 0};
    int uniform_[32] = {};
    uint64_t draw_calls_ = 0;
    Vertex_shader* shader_ = nullptr;
    std::vector<Vertex_shader*> shaders_;   // made and not yet released
    unsigned model_vao_ = 0, model_vbo_ = 0;
    Vertex_layout model_layout_;
    float constants_[VERTEX_SHADER_CONSTANTS][4] = {};
    std::function<void(const Draw_info&)> observer_;

    mutable std::mutex table_mutex_;    // guards live_ and released_
    std::vector<Texture*> live_;
    std::vector<Texture*> released_;
    std::atomic<bool> has_released_{false};
};

} // namespace qv::gfx
