#pragma once
// A log of the 2D draw calls, for tests that check a screen call by call. While a
// recorder is installed every 2D call (sprite, textured quad, rectangle, triangle,
// digits, text) appends one record with its arguments as the caller passed them;
// the call still draws. Without a recorder (every normal run) the calls cost one
// test of a null pointer. Calls are recorded before the device is looked at, so a
// call with no device (or a text with no font) is still logged.
//
// Main thread only, like the drawing itself.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace qv::gfx {
class Font;
struct Tl_vertex;
} // namespace qv::gfx

enum class Draw_kind : uint8_t { sprite, textured_quad, rect, triangle, digits, text };

// The font of a text call, told apart by its pixel height: large 16, small 12,
// title 24; none when the call had no font, other for any other height.
enum class Draw_font : uint8_t { none, large, small, title, other };

// One pre-transformed vertex of a textured quad.
struct Draw_vertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    uint32_t diffuse = 0, specular = 0;
    float u = 0, v = 0;
    bool operator==(const Draw_vertex&) const = default;
};

// One call. Only the fields of its kind are set; the others keep their zero values.
//   sprite:        texture, flags (blend flags), bound (keep-texture flag), depth,
//                  corners (left, top, right, bottom offsets), uv (u left, v top,
//                  u right, v bottom), angle, x, y, specular, colour (diffuse)
//   textured_quad: texture, vertices
//   rect:          colour, corners (left, top, right, bottom)
//   triangle:      colour, points (x0, y0, x1, y1, x2, y2)
//   digits:        texture, bound (the base), text, advance, glyph_width,
//                  glyph_height, colour, x, y
//   text:          text (CP932 bytes), font, x, y, shadow_offset, shadow (colour),
//                  colour
struct Draw_record {
    Draw_kind kind = Draw_kind::sprite;
    std::string texture{};   // the file the texture was loaded from; empty when none
    uint32_t flags = 0;
    uint8_t bound = 0;
    float depth = 0;
    std::array<float, 4> corners{};
    std::array<float, 4> uv{};
    float angle = 0;
    float x = 0, y = 0;
    uint32_t specular = 0;
    uint32_t colour = 0;
    std::array<float, 6> points{};
    std::array<Draw_vertex, 4> vertices{};
    std::string text{};
    float advance = 0, glyph_width = 0, glyph_height = 0;
    Draw_font font = Draw_font::none;
    int shadow_offset = 0;
    uint32_t shadow = 0;

    bool operator==(const Draw_record&) const = default;
};

// Readable form of a record (its kind's fields only), for test messages.
std::ostream& operator<<(std::ostream& out, const Draw_record& r);

class Draw_recorder {
public:
    std::vector<Draw_record> records;

    // The records of one kind, in call order.
    std::vector<Draw_record> of_kind(Draw_kind kind) const;
    void clear() { records.clear(); }
};

// The installed recorder, null when none is.
extern Draw_recorder* g_draw_recorder;

// Installs a recorder for its lifetime; the one installed before comes back after.
class Scoped_draw_recording {
public:
    explicit Scoped_draw_recording(Draw_recorder& recorder);
    ~Scoped_draw_recording();
    Scoped_draw_recording(const Scoped_draw_recording&) = delete;
    Scoped_draw_recording& operator=(const Scoped_draw_recording&) = delete;

private:
    Draw_recorder* previous_;
};

// Appenders the drawing calls use once they have seen a recorder installed.
namespace draw_recording {
void sprite(const std::string& texture, uint32_t flags, float depth, float left, float top, float right,
            float bottom, float u_left, float v_top, float u_right, float v_bottom, float angle, float x, float y,
            uint32_t specular, uint32_t diffuse, uint8_t bound);
void textured_quad(const std::string& texture, const qv::gfx::Tl_vertex vertices[4]);
void rect(uint32_t colour, float left, float top, float right, float bottom);
void triangle(uint32_t colour, float x0, float y0, float x1, float y1, float x2, float y2);
void digits(const std::string& texture, uint8_t bound_base, const char* text, float advance, float glyph_width,
            float glyph_height, uint32_t colour, float x, float y);
void text(const qv::gfx::Font* font, const char* cp932, int x, int y, int shadow_offset, uint32_t shadow,
          uint32_t colour);
} // namespace draw_recording
