/*
 * Brings the back buffer, graphics device, fonts and model shaders up and down together, and draws
 * 2D shapes, sprites and digit rows as fans of screen-space vertices. Sprites and digits meet in
 * draw_sprite_quad; recording is done by the public drawing functions, before the check for a
 * device, so it works without one. The drawing calls change the shared device->state() and leave
 * most of it changed, so a draw that depends on a state has to set it. The projection functions
 * work from file-level sizes that create fills in.
 */
#include "client/shell/render_device.h"

#include "client/shell/draw_recorder.h"
#include "client/shell/model_draw.h"
#include "client/shell/model_vertex_layout.h"
#include "data/image.h"
#include "data/pack.h"
#include "platform/os/console.h"

#include <cmath>
#include <cstdlib>
#include <string>

using qv::gfx::Blend;
using qv::gfx::Device;
using qv::gfx::Filter;
using qv::gfx::Primitive;
using qv::gfx::Stage_arg;
using qv::gfx::Stage_op;
using qv::gfx::Tl_vertex;

Matrix4 current_projection = matrix_identity();
float ui_scale = 1.0f;

// A view point (x, y, z, 1) gets w = z through m[2][3], and the later division by w makes the
// perspective. With near 3 and far 15000, z = 3 gives depth 0 and z = 15000 gives 15000 / 15000 =
// 1. For a rectangle centred on the axis, l + r and t + b are 0, so both offsets in row 2 vanish.
Matrix4 perspective_off_center_lh(float l, float r, float b, float t, float zn, float zf) {
    Matrix4 m;
    m.m[0][0] = 2.0f * zn / (r - l);
    m.m[1][1] = 2.0f * zn / (t - b);
    m.m[2][0] = (l + r) / (l - r);
    m.m[2][1] = (t + b) / (b - t);
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.0f;
    m.m[3][2] = zn * zf / (zn - zf);
    return m;
}

namespace {

// The back-buffer size set_projection works with, kept when the device is made.
int32_t projection_width = 800;
int32_t projection_height = 600;

constexpr int RENDER_TARGET_SIZE = 512;

// The chosen back-buffer format: 32-bit ARGB, which every GL device offers.
constexpr int32_t FORMAT_A8R8G8B8 = 21;

// Changes the colour half of a stage only; its alpha operation stays as the last set_stage_alpha
// left it.
void set_stage(qv::gfx::Stage_state& st, Stage_op color_op, Stage_arg c1, Stage_arg c2) {
    st.color_op = color_op;
    st.color_arg1 = c1;
    st.color_arg2 = c2;
}

void set_stage_alpha(qv::gfx::Stage_state& st, Stage_op alpha_op, Stage_arg a1, Stage_arg a2) {
    st.alpha_op = alpha_op;
    st.alpha_arg1 = a1;
    st.alpha_arg2 = a2;
}

// The four corners of a screen rectangle as a fan: bottom-left, bottom-right,
// top-right, top-left.
void rect_fan(Tl_vertex v[4], float left, float top, float right, float bottom, float depth, uint32_t diffuse,
              uint32_t specular) {
    // Texture coordinates start at 0; draw_sprite_quad fills them in afterwards by index, so it
    // depends on this corner order.
    v[0] = {left, bottom, depth, 1.0f, diffuse, specular, 0.0f, 0.0f};
    v[1] = {right, bottom, depth, 1.0f, diffuse, specular, 0.0f, 0.0f};
    v[2] = {right, top, depth, 1.0f, diffuse, specular, 0.0f, 0.0f};
    v[3] = {left, top, depth, 1.0f, diffuse, specular, 0.0f, 0.0f};
}

// Untextured drawing takes colour and alpha from the diffuse colour; stage 0's
// alpha goes back to texture x texture factor afterwards.
void draw_untextured(Device* device, unsigned primitives, const Tl_vertex* v) {
    auto& st = device->state().stage[0];
    // select_arg2 reads only the second argument, so the first is passed back as it was.
    set_stage(st, Stage_op::select_arg2, st.color_arg1, Stage_arg::diffuse);
    set_stage_alpha(st, Stage_op::select_arg2, st.alpha_arg1, Stage_arg::diffuse);
    device->draw_primitive_up(Primitive::triangle_fan, primitives, v);
    // The sprite functions set only stage 0's colour. Without this line the next sprite would take
    // its alpha from the diffuse colour alone and lose the transparency of its texture.
    set_stage_alpha(st, Stage_op::modulate, Stage_arg::texture, Stage_arg::tfactor);
}

} // namespace

std::recursive_mutex& shared_device_lock() {
    // Built on the first call, and only once even if two threads make that call together.
    static std::recursive_mutex lock;
    return lock;
}

void Texture_holder::release() {
    if (texture) texture->release();
    if (second) second->release();
    // std::free accepts null, so only the two device objects need a test.
    std::free(buffer);
    name.clear();
    texture = nullptr;
    second = nullptr;
    buffer = nullptr;
}

void release_texture_holder(Texture_holder& holder) { holder.release(); }

bool Render_device::create(qv::gfx::Window& target, int32_t w, int32_t h) {
    width = w;
    height = h;
    // set_projection is a free function and reads these copies instead of the record. They must be
    // set before set_default_states below, which computes the aspect ratio from them.
    projection_width = w;
    projection_height = h;
    if (!target.exists()) {
        qv::console_write("Direct3DCreate9失敗\n");
        return false;
    }
    window = &target;
    back_buffer_format = FORMAT_A8R8G8B8;
    if (full_screen) target.set_fullscreen(true);
    if (!target.create_back_buffer(w, h)) {
        qv::console_write("CreateDevice失敗\n");
        // Each failure after the window is stored clears it again, so reset and toggle_fullscreen
        // do not work on a window whose device was never made.
        window = nullptr;
        return false;
    }
    device = std::make_unique<Device>(target);
    if (!device->ok()) {
        device.reset();
        window = nullptr;
        qv::console_write("CreateDevice失敗\n");
        return false;
    }
    device->set_model_vertex_layout(qv::gfx::skin_vertex_layout());
    create_fonts();
    // A device without model shaders still draws 2D: the failure is reported only.
    if (!create_vertex_shaders(device.get())) qv::console_write("InitVertexShader失敗\n");
    set_default_states();
    return true;
}

void Render_device::release() {
    // Fonts and shaders were made from the device, so they go before it. The destructor runs this
    // again after an explicit release and then finds the members already cleared.
    release_fonts();
    release_vertex_shaders();
    device.reset();
    window = nullptr;
}

void Render_device::create_fonts() {
    if (!device) return;
    struct Font_kind {
        int height;
        bool bold;
        bool antialiased;
    };
    // The row order is the meaning of FONT_16_BOLD, FONT_12_BOLD and FONT_24 (0, 1, 2); the number
    // of rows must match the size of the fonts array.
    static constexpr Font_kind kinds[3] = {{16, true, false}, {12, true, false}, {24, false, true}};
    for (size_t i = 0; i < fonts.size(); ++i) {
        std::string why;
        fonts[i] = qv::gfx::Font::create(*device, kinds[i].height, kinds[i].bold, kinds[i].antialiased, why);
        // A missing font leaves the game without text, not without a device.
        if (!fonts[i]) qv::console_printf("font %d: %s\n", kinds[i].height, why.c_str());
    }
}

void Render_device::release_fonts() {
    for (auto& f : fonts) f.reset();
}

int Render_device::toggle_fullscreen() {
    full_screen = full_screen ? 0 : 1;
    // create_vertex_shaders makes only the missing handles, so the old ones have to be released
    // here for the call below to make new ones.
    release_vertex_shaders();
    release_fonts();
    if (window) {
        window->set_fullscreen(full_screen != 0);
        // A failure is only printed; the fonts, states and shaders below are still restored.
        if (!window->create_back_buffer(width, height)) qv::console_write("D3DERR_OUTOFVIDEOMEMORY _c\n");
        if (!full_screen) {
            window->set_client_size(width, height);
            window->keep_inside_work_area();
        }
    }
    create_fonts();
    if (device) {
        set_default_states();
        create_vertex_shaders(device.get());
    }
    return 1;
}

bool Render_device::reset() {
    release_vertex_shaders();
    release_fonts();
    // Without a window this is false and reset_device is not called. The restore below runs either
    // way, and the result does not cover fonts or shaders.
    bool ok = window && window->reset_device();
    create_fonts();
    if (device) {
        set_default_states();
        create_vertex_shaders(device.get());
    }
    return ok;
}

void Render_device::set_default_states() {
    if (!device) return;
    auto& s = device->state();
    s.z_enable = true;
    s.cull = qv::gfx::Cull::cw;
    // With reference 1 and greater-or-equal, a pixel of alpha 0 fails the test and writes neither
    // colour nor depth.
    s.alpha_ref = 1;
    s.alpha_test = true;
    s.alpha_func = qv::gfx::Compare::greater_equal;
    s.alpha_blend = true;
    s.src_blend = Blend::src_alpha;
    s.dest_blend = Blend::inv_src_alpha;
    set_stage_alpha(s.stage[0], Stage_op::modulate, Stage_arg::texture, Stage_arg::tfactor);
    set_stage(s.stage[0], Stage_op::modulate, Stage_arg::texture, Stage_arg::diffuse);
    // Stage 1 multiplies stage 0's result, so the colour becomes texture x diffuse x texture
    // factor, while stage 0's alpha is texture x texture factor.
    set_stage(s.stage[1], Stage_op::modulate, Stage_arg::current, Stage_arg::tfactor);
    s.sampler[0] = {Filter::point, Filter::point, true, true};
    set_projection(device.get(), 1.5f);
}

// For 800 x 600 and h = 1.5 the aspect is 1.333, so the near rectangle reaches from -2 to 2 across
// and -1.5 to 1.5 up. The matrix and the scale are stored even when the device is null.
void set_projection(Device* device, float h) {
    const float aspect = static_cast<float>(projection_width) / static_cast<float>(projection_height);
    current_projection = perspective_off_center_lh(-h * aspect, h * aspect, -h, h, 3.0f, 15000.0f);
    if (device) device->set_projection(current_projection.m);
    // The factor is 1 / 600: a height of 600 gives scale 1, a height of 1200 gives 2.
    ui_scale = static_cast<float>(projection_height) * 0.0016666667f;
}

void fill_rect(Device* device, uint32_t colour, float left, float top, float right, float bottom) {
    if (g_draw_recorder) draw_recording::rect(colour, left, top, right, bottom);
    if (!device) return;
    auto& s = device->state();
    // Filter and blend factors are set here because an earlier sprite may have left linear
    // filtering or additive blending behind.
    s.sampler[0].min_filter = s.sampler[0].mag_filter = Filter::point;
    s.src_blend = Blend::src_alpha;
    s.dest_blend = Blend::inv_src_alpha;
    Tl_vertex v[4];
    rect_fan(v, left, top, right, bottom, 0.0f, colour, colour);
    draw_untextured(device, 2, v);
}

void fill_triangle(Device* device, float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour) {
    if (g_draw_recorder) draw_recording::triangle(colour, x0, y0, x1, y1, x2, y2);
    if (!device) return;
    const Tl_vertex v[3] = {{x0, y0, 0.0f, 1.0f, colour, colour, 0.0f, 0.0f},
                            {x1, y1, 0.0f, 1.0f, colour, colour, 0.0f, 0.0f},
                            {x2, y2, 0.0f, 1.0f, colour, colour, 0.0f, 0.0f}};
    // Blend factors and filter are those of the previous draw; fill_rect, by contrast, sets its
    // own.
    draw_untextured(device, 1, v);
}

void set_sprite_states(Device* device, uint32_t flags) {
    if (!device) return;
    auto& s = device->state();
    const Filter f = (flags & SPRITE_LINEAR) ? Filter::linear : Filter::point;
    s.sampler[0].min_filter = s.sampler[0].mag_filter = f;
    s.src_blend = Blend::src_alpha;
    s.dest_blend = (flags & SPRITE_ADDITIVE) ? Blend::one : Blend::inv_src_alpha;
    auto& st = s.stage[0];
    // SPRITE_ADD_DIFFUSE wins when both flags are given. draw_sprite_quad and draw_textured_quad
    // replace this colour choice straight after the call, so it counts only for callers that draw
    // by themselves.
    if (flags & SPRITE_ADD_DIFFUSE) {
        set_stage(st, Stage_op::select_arg2, st.color_arg1, Stage_arg::specular);
    } else if (flags & SPRITE_TFACTOR) {
        set_stage(st, Stage_op::modulate, Stage_arg::texture, Stage_arg::tfactor);
    } else {
        set_stage(st, Stage_op::select_arg1, Stage_arg::texture, st.color_arg2);
    }
}

namespace {

// The sprite itself, not recorded: the digit rows record themselves as one call.
void draw_sprite_quad(Device* device, const Texture_holder& holder, uint32_t flags, float depth, float left,
                      float top, float right, float bottom, float u_left, float v_top, float u_right, float v_bottom,
                      float angle, float x, float y, uint32_t specular, uint32_t diffuse, uint8_t bound) {
    if (!device) return;
    Tl_vertex v[4];
    rect_fan(v, left, top, right, bottom, depth, diffuse, specular);
    v[0].u = u_left, v[0].v = v_bottom;
    v[1].u = u_right, v[1].v = v_bottom;
    v[2].u = u_right, v[2].v = v_top;
    v[3].u = u_left, v[3].v = v_top;
    // The corners are offsets from the centre, so they are turned about the origin first and moved
    // to (x, y) last. At 90 degrees the offset (10, 0) becomes about (0, 10), which is below the
    // centre: positive angles turn clockwise on the screen.
    if (angle == 0.0f) {
        for (auto& p : v) p.x += x, p.y += y;
    } else {
        const double rad = static_cast<double>(angle) * 0.01745328;
        const double c = std::cos(rad), s = std::sin(rad);
        for (auto& p : v) {
            // Both old coordinates are kept because p.x is overwritten before p.y is computed from
            // it.
            const double ox = p.x, oy = p.y;
            p.x = static_cast<float>(c * ox - s * oy) + x;
            p.y = static_cast<float>(s * ox + c * oy) + y;
        }
    }
    set_sprite_states(device, flags);
    // Must follow set_sprite_states, which has just written its own colour operation to stage 0;
    // its filter and blend factors stay in force.
    set_stage(device->state().stage[0], (flags & SPRITE_ADD_DIFFUSE) ? Stage_op::add : Stage_op::modulate,
              Stage_arg::texture, Stage_arg::diffuse);
    if (!bound) device->set_texture(0, holder.texture);
    device->draw_primitive_up(Primitive::triangle_fan, 2, v);
}

} // namespace

int draw_sprite(Device* device, const Texture_holder& holder, uint32_t flags, float depth, float left, float top,
                float right, float bottom, float u_left, float v_top, float u_right, float v_bottom, float angle,
                float x, float y, uint32_t specular, uint32_t diffuse, uint8_t bound) {
    if (g_draw_recorder)
        draw_recording::sprite(holder.name, flags, depth, left, top, right, bottom, u_left, v_top, u_right, v_bottom,
                               angle, x, y, specular, diffuse, bound);
    draw_sprite_quad(device, holder, flags, depth, left, top, right, bottom, u_left, v_top, u_right, v_bottom, angle,
                     x, y, specular, diffuse, bound);
    return 1;
}

int draw_sprite(Device* device, const Texture_holder& holder, const _SPRITEPARAM& p, uint8_t bound) {
    // The overload called here does the recording, so the sprite is logged once.
    return draw_sprite(device, holder, p.blend_flags, p.depth, p.left, p.top, p.right, p.bottom, p.u_left, p.v_top,
                       p.u_right, p.v_bottom, p.angle, p.x, p.y, p.specular, p.diffuse, bound);
}

void make_sprite_params(_SPRITEPARAM& out, float x, float y, float left, float top, float right, float bottom,
                        float angle, float u_left, float v_top, float u_right, float v_bottom) {
    // The values are matched by position to the members of _SPRITEPARAM, so a change in their
    // order there has to be repeated here.
    out = {0, 0.0f, left, top, right, bottom, u_left, v_top, u_right, v_bottom, angle, x, y, 0xFFFFFFFFu, 0xFFFFFFFFu};
}

int draw_digits(Device* device, uint8_t bound_base, const Texture_holder& holder, const char* text, float advance,
                float cell_width, float cell_height, uint32_t colour, float x, float y) {
    if (g_draw_recorder)
        draw_recording::digits(holder.name, bound_base, text, advance, cell_width, cell_height, colour, x, y);
    if (!text) return 0;
    int drawn = 0;
    for (int i = 0; i < 255 && text[i] != '\0'; ++i) {
        const char c = text[i];
        int column, row;
        if (c >= '0' && c <= '9') {
            // Four cells to a row: '7' gives column 3, row 1, so u = 0.75 and v = 0.25; '9' gives
            // column 1, row 2, and '/' sits two cells after it.
            column = (c - '0') % 4;
            row = (c - '0') / 4;
        } else if (c == '/') {
            column = 3;
            row = 2;
        } else {
            continue;  // no cell for it: its place stays empty
        }
        const float left = static_cast<float>(i) * advance;
        const float u = static_cast<float>(column) * 0.25f, v = static_cast<float>(row) * 0.25f;
        // The first glyph actually drawn binds the texture (with base 0).
        draw_sprite_quad(device, holder, 0, 0.0f, left, 0.0f, left + cell_width, cell_height, u, v, u + 0.25f,
                         v + 0.25f, 0.0f, x, y, 0xFFFFFFFFu, colour, static_cast<uint8_t>(bound_base + drawn));
        ++drawn;
    }
    // Without a device the quads are skipped but still counted.
    return drawn;
}

void draw_textured_quad(Device* device, const Texture_holder& holder, const Tl_vertex vertices[4]) {
    if (g_draw_recorder) draw_recording::textured_quad(holder.name, vertices);
    if (!device) return;
    device->set_texture(0, holder.texture);
    // Flags 0 bring back point filtering and ordinary alpha blending; the next line then replaces
    // the colour operation it chose.
    set_sprite_states(device, 0);
    set_stage(device->state().stage[0], Stage_op::modulate, Stage_arg::texture, Stage_arg::diffuse);
    device->draw_primitive_up(Primitive::triangle_fan, 2, vertices);
}

bool load_texture_from_pack(Texture_holder& holder, Device* device, std::string_view pack, std::string_view file) {
    Pack_data data;
    if (!pack_registry().load(pack, file, data)) {
        data.release();
        return false;
    }
    qv::Image_rgba image;
    const bool decoded = qv::decode_image(data.data, data.size, image);
    // The decoded image has its own pixels, so the archive bytes can go before the result is
    // checked.
    data.release();
    if (!decoded || !device) return false;
    // Reading and decoding are finished by now, so the loader thread holds the lock only while the
    // texture is made and swapped in.
    std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
    qv::gfx::Texture* t = device->create_texture(image.width, image.height, std::move(image.pixels));
    if (!t) return false;
    // The old texture goes only once the new one exists; a failure at an earlier step leaves the
    // holder as it was.
    if (holder.texture) holder.texture->release();
    holder.texture = t;
    holder.name = file;
    return true;
}

bool create_render_target(Render_target_set& set, Device* device) {
    // A set still holding objects gives them back first rather than losing them.
    release_render_target(set);
    if (!device) return false;
    set.saved = device->get_render_target();
    set.texture = device->create_render_target(RENDER_TARGET_SIZE, RENDER_TARGET_SIZE);
    if (set.texture) set.surface = device->get_surface_level(set.texture);
    // If one of the three is missing, the others are given back, so callers see either a full set
    // or an empty one.
    if (!set.saved || !set.texture || !set.surface) {
        release_render_target(set);
        return false;
    }
    return true;
}

// Each pointer is tested and then cleared, so an empty or half-made set is accepted;
// create_render_target relies on both.
void release_render_target(Render_target_set& set) {
    if (set.texture) set.texture->release();
    set.texture = nullptr;
    if (set.surface) set.surface->release();
    set.surface = nullptr;
    if (set.saved) set.saved->release();
    set.saved = nullptr;
}
