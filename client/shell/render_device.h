#pragma once
// The client's render device record and its 2D drawing: solid rectangles and
// triangles, textured sprites with rotation, rows of digits from a glyph texture,
// raw textured quads, textures loaded from the archives, and the 512 x 512
// render-target set of the scene. Every 2D operation draws pre-transformed vertices
// in screen pixels (pixel centres at integer coordinates, ARGB colours).
//
// Every use of the device happens under the device lock. load_texture_from_pack
// takes the lock itself, so the scene's loader thread may call it; it makes no GL
// call (the texture is uploaded when it is first drawn).
#include "data/math/matrix.h"
#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "platform/gfx/video.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The device lock: guards every use of the device by the main thread and the loader
// thread. Re-entered by the device reset inside the frame renderer.
std::recursive_mutex& shared_device_lock();

// Sprite blend flags.
inline constexpr uint32_t SPRITE_ADDITIVE = 0x2;       // source alpha onto destination (else inverse source alpha)
inline constexpr uint32_t SPRITE_LINEAR = 0x4;         // linear texture filtering (else point)
inline constexpr uint32_t SPRITE_TFACTOR = 0x100;      // set_sprite_states: texture x texture factor
inline constexpr uint32_t SPRITE_ADD_DIFFUSE = 0x200;  // draw_sprite: texture + diffuse; set_sprite_states: specular

// Fonts of the device record, in this order.
inline constexpr int FONT_16_BOLD = 0;
inline constexpr int FONT_12_BOLD = 1;
inline constexpr int FONT_24 = 2;

// A texture slot: the texture (null when empty), two values the drawing code does
// not use, a heap buffer (std::malloc) and a second device object. Releasing frees
// all of them and clears the slot, so releasing twice is harmless. The name is the
// file the texture was loaded from (empty when none), for the draw-call log.
struct Texture_holder {
    qv::gfx::Texture* texture = nullptr;
    int32_t reserved[2] = {0, 0};
    void* buffer = nullptr;
    qv::gfx::Texture* second = nullptr;
    std::string name;

    void release();
};
void release_texture_holder(Texture_holder& holder);

// The scene's render target: the texture, its level-0 surface and the render target
// that was current when the set was made (the back buffer).
struct Render_target_set {
    qv::gfx::Texture* texture = nullptr;
    qv::gfx::Surface* surface = nullptr;
    qv::gfx::Surface* saved = nullptr;
};

// One sprite's values after its texture, in the order draw_sprite takes them.
struct _SPRITEPARAM {
    uint32_t blend_flags;
    float depth;
    float left, top, right, bottom;      // corner offsets from the centre
    float u_left, v_top, u_right, v_bottom;
    float angle;                         // degrees
    float x, y;                          // centre
    uint32_t specular, diffuse;
};
static_assert(sizeof(_SPRITEPARAM) == 60);

// The render device record: one per process, made after the settings dialog.
struct Render_device {
    uint8_t full_screen = 0;
    int32_t width = 0;          // back-buffer size, the runtime screen size
    int32_t height = 0;
    int32_t back_buffer_format = 26;   // 21 (32-bit ARGB) once the device is made
    qv::gfx::Window* window = nullptr;
    std::unique_ptr<qv::gfx::Device> device;
    // 16 pixels bold, 12 pixels bold, 24 pixels regular antialiased; null when the
    // face could not be loaded (text is then not drawn).
    std::array<std::unique_ptr<qv::gfx::Font>, 3> fonts;

    ~Render_device() { release(); }

    // Makes the back buffer (in full screen first when the flag is set), the device,
    // the fonts, the model vertex shaders and the default states. Prints the failing
    // step and returns false; shaders that cannot be made are reported with
    // "InitVertexShader失敗" and the device stays made.
    bool create(qv::gfx::Window& target, int32_t w, int32_t h);
    // Fonts, model vertex shaders, device and window reference released, each cleared.
    void release();
    // Switches between full screen and a window: the vertex shaders and fonts are
    // released, the back buffer is made again, back in a window the drawing area is
    // width x height with its top-left corner inside the work area, then fonts,
    // default states and vertex shaders are made again. The caller holds the device lock and has released the scene's device
    // objects. Always 1.
    int toggle_fullscreen();
    // The same release and restore without switching, after a lost device. False
    // when the back buffer cannot be made again.
    bool reset();
    // Render, stage and sampler states and the projection the game starts from.
    void set_default_states();

    qv::gfx::Font* font(int index) const { return fonts[static_cast<size_t>(index)].get(); }
    qv::gfx::Device* gfx() const { return device.get(); }

private:
    void create_fonts();
    void release_fonts();
};

// The projection last set (row-vector, left-handed) and the 2D scale of the screen
// (height / 600); both kept by set_projection.
extern Matrix4 current_projection;
extern float ui_scale;

// Left-handed off-centre perspective (row vectors, depth 0..1) over the near plane's
// rectangle l..r x b..t.
Matrix4 perspective_off_center_lh(float l, float r, float b, float t, float zn, float zf);

// Left-handed off-centre perspective with half-height h (half-width h x width /
// height of the device record last made), near 3, far 15000.
void set_projection(qv::gfx::Device* device, float half_height);

// An untextured rectangle in the colour, alpha-blended.
void fill_rect(qv::gfx::Device* device, uint32_t colour, float left, float top, float right, float bottom);
// An untextured triangle (screen winding counts for culling).
void fill_triangle(qv::gfx::Device* device, float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour);
// Sampler, blend and stage-0 colour states for a sprite with these flags.
void set_sprite_states(qv::gfx::Device* device, uint32_t flags);
// One quad of a texture around (x, y), turned by angle degrees. With bound non-zero
// the texture bound by the previous draw is used. Returns 1.
int draw_sprite(qv::gfx::Device* device, const Texture_holder& holder, uint32_t flags, float depth, float left,
                float top, float right, float bottom, float u_left, float v_top, float u_right, float v_bottom,
                float angle, float x, float y, uint32_t specular, uint32_t diffuse, uint8_t bound);
int draw_sprite(qv::gfx::Device* device, const Texture_holder& holder, const _SPRITEPARAM& p, uint8_t bound);
// Flags 0, depth 0, opaque white colours and the given geometry.
void make_sprite_params(_SPRITEPARAM& out, float x, float y, float left, float top, float right, float bottom,
                        float angle, float u_left, float v_top, float u_right, float v_bottom);
// A row of glyphs from a 4 x 4 grid texture: '0'..'9' and '/'. Character i is drawn
// at x + i x advance; a character without a cell is skipped but keeps its place. At
// most 255 characters. With bound_base 0 the first glyph drawn binds the texture.
// Returns the number of glyphs drawn.
int draw_digits(qv::gfx::Device* device, uint8_t bound_base, const Texture_holder& holder, const char* text,
                float advance, float cell_width, float cell_height, uint32_t colour, float x, float y);
// The holder's texture on a fan of four caller-made vertices, modulated by diffuse.
void draw_textured_quad(qv::gfx::Device* device, const Texture_holder& holder, const qv::gfx::Tl_vertex vertices[4]);

// Reads the file from the archive (loose file as fallback), decodes it and makes a
// texture in the holder (a texture it held before is released). False when the file
// is missing, is no image we read, or is over the image caps.
bool load_texture_from_pack(Texture_holder& holder, qv::gfx::Device* device, std::string_view pack,
                            std::string_view file);

// Saves the current render target and makes a 512 x 512 render-target texture with
// its level-0 surface. On failure whatever was made is released and the set is empty.
bool create_render_target(Render_target_set& set, qv::gfx::Device* device);
// Releases the texture, the surface and the saved target, in that order.
void release_render_target(Render_target_set& set);
