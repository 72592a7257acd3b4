/*
 * Turns 2D draw calls into Draw_record entries and prints such entries as text. The functions in
 * draw_recording fill in the fields of their kind and hand the record to append, which pushes it
 * onto the recorder that g_draw_recorder points to. Scoped_draw_recording sets that pointer and
 * later puts the former one back, so scopes may nest but must end in reverse order. The appenders
 * do not test the pointer: the caller must have seen a recorder installed first.
 */
#include "client/shell/draw_recorder.h"

#include "platform/gfx/device.h"
#include "platform/gfx/font.h"

#include <cstdio>
#include <ostream>

// A plain pointer without a lock or ownership: the recorder must outlive the scope that installed
// it.
Draw_recorder* g_draw_recorder = nullptr;

namespace {

const char* kind_name(Draw_kind k) {
    switch (k) {
    case Draw_kind::sprite: return "sprite";
    case Draw_kind::textured_quad: return "textured_quad";
    case Draw_kind::rect: return "rect";
    case Draw_kind::triangle: return "triangle";
    case Draw_kind::digits: return "digits";
    case Draw_kind::text: return "text";
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets compilers
    // warn when a new kind has no case.
    return "?";
}

const char* font_name(Draw_font f) {
    switch (f) {
    case Draw_font::none: return "none";
    case Draw_font::large: return "large";
    case Draw_font::small: return "small";
    case Draw_font::title: return "title";
    case Draw_font::other: return "other";
    }
    return "?";
}

// Height alone decides, so two different fonts of height 16 both log as large.
Draw_font font_of(const qv::gfx::Font* font) {
    if (!font) return Draw_font::none;
    switch (font->height()) {
    case 16: return Draw_font::large;
    case 12: return Draw_font::small;
    case 24: return Draw_font::title;
    default: return Draw_font::other;
    }
}

std::string hex(uint32_t v) {
    // Eight digits and the terminator take 9 of the 12 bytes; 0xFF prints as 000000FF.
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// CP932 text with every byte outside printable ASCII as \xNN, so messages stay readable.
std::string escaped(const std::string& s) {
    std::string out;
    // The unsigned type matters: as a negative signed char, byte 0x82 would widen and print as
    // FFFFFF82 instead of 82.
    for (unsigned char c : s) {
        // The backslash is escaped too, as \x5C, so an escape in the output cannot be confused
        // with text that held those same characters.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

template <size_t N>
void floats(std::ostream& out, const char* name, const std::array<float, N>& v) {
    out << ' ' << name << '=';
    // The comma goes before every value but the first, so {1, 2} named uv prints as uv=1,2.
    for (size_t i = 0; i < N; ++i) out << (i ? "," : "") << v[i];
}

void append(Draw_record&& r) { g_draw_recorder->records.push_back(std::move(r)); }

} // namespace

std::ostream& operator<<(std::ostream& out, const Draw_record& r) {
    out << '{' << kind_name(r.kind);
    switch (r.kind) {
    case Draw_kind::sprite:
        // bound is a uint8_t, which a stream would print as a character; int{} makes it a number.
        out << " texture=\"" << r.texture << "\" flags=" << hex(r.flags) << " bound=" << int{r.bound}
            << " depth=" << r.depth;
        floats(out, "corners", r.corners);
        floats(out, "uv", r.uv);
        out << " angle=" << r.angle << " at=" << r.x << ',' << r.y << " specular=" << hex(r.specular)
            << " colour=" << hex(r.colour);
        break;
    case Draw_kind::textured_quad:
        out << " texture=\"" << r.texture << '"';
        for (const Draw_vertex& v : r.vertices)
            out << " [" << v.x << ',' << v.y << ',' << v.z << ',' << v.rhw << ' ' << hex(v.diffuse) << ' '
                << hex(v.specular) << ' ' << v.u << ',' << v.v << ']';
        break;
    case Draw_kind::rect:
        out << " colour=" << hex(r.colour);
        floats(out, "corners", r.corners);
        break;
    case Draw_kind::triangle:
        out << " colour=" << hex(r.colour);
        floats(out, "points", r.points);
        break;
    case Draw_kind::digits:
        out << " texture=\"" << r.texture << "\" bound=" << int{r.bound} << " text=\"" << escaped(r.text)
            << "\" advance=" << r.advance << " glyph=" << r.glyph_width << 'x' << r.glyph_height
            << " colour=" << hex(r.colour) << " at=" << r.x << ',' << r.y;
        break;
    case Draw_kind::text:
        out << " text=\"" << escaped(r.text) << "\" font=" << font_name(r.font) << " at=" << r.x << ',' << r.y
            << " shadow_offset=" << r.shadow_offset << " shadow=" << hex(r.shadow) << " colour=" << hex(r.colour);
        break;
    }
    return out << '}';
}

// Returns copies, so the result stays usable after clear() or further recording.
std::vector<Draw_record> Draw_recorder::of_kind(Draw_kind kind) const {
    std::vector<Draw_record> out;
    for (const Draw_record& r : records)
        if (r.kind == kind) out.push_back(r);
    return out;
}

// previous_ takes the old pointer in the initialiser, before the body overwrites it.
Scoped_draw_recording::Scoped_draw_recording(Draw_recorder& recorder) : previous_(g_draw_recorder) {
    g_draw_recorder = &recorder;
}

// Restoring the saved pointer instead of null lets an outer recording go on after an inner one
// ends.
Scoped_draw_recording::~Scoped_draw_recording() { g_draw_recorder = previous_; }

namespace draw_recording {

void sprite(const std::string& texture, uint32_t flags, float depth, float left, float top, float right,
            float bottom, float u_left, float v_top, float u_right, float v_bottom, float angle, float x, float y,
            uint32_t specular, uint32_t diffuse, uint8_t bound) {
    Draw_record r;
    r.kind = Draw_kind::sprite;
    r.texture = texture;
    r.flags = flags;
    r.bound = bound;
    r.depth = depth;
    r.corners = {left, top, right, bottom};
    r.uv = {u_left, v_top, u_right, v_bottom};
    r.angle = angle;
    r.x = x;
    r.y = y;
    r.specular = specular;
    // The sprite's diffuse colour shares the field that the other kinds use for their colour.
    r.colour = diffuse;
    append(std::move(r));
}

// vertices must point to at least four elements. They are copied by value, so the record does not
// depend on the caller's array afterwards.
void textured_quad(const std::string& texture, const qv::gfx::Tl_vertex vertices[4]) {
    Draw_record r;
    r.kind = Draw_kind::textured_quad;
    r.texture = texture;
    for (size_t i = 0; i < 4; ++i) {
        const qv::gfx::Tl_vertex& v = vertices[i];
        r.vertices[i] = {v.x, v.y, v.z, v.rhw, v.diffuse, v.specular, v.u, v.v};
    }
    append(std::move(r));
}

void rect(uint32_t colour, float left, float top, float right, float bottom) {
    Draw_record r;
    r.kind = Draw_kind::rect;
    r.colour = colour;
    r.corners = {left, top, right, bottom};
    append(std::move(r));
}

void triangle(uint32_t colour, float x0, float y0, float x1, float y1, float x2, float y2) {
    Draw_record r;
    r.kind = Draw_kind::triangle;
    r.colour = colour;
    r.points = {x0, y0, x1, y1, x2, y2};
    append(std::move(r));
}

void digits(const std::string& texture, uint8_t bound_base, const char* text, float advance, float glyph_width,
            float glyph_height, uint32_t colour, float x, float y) {
    Draw_record r;
    r.kind = Draw_kind::digits;
    r.texture = texture;
    r.bound = bound_base;
    // Building a std::string from a null pointer is undefined, so null is logged as empty text and
    // looks the same as "".
    r.text = text ? text : "";
    r.advance = advance;
    r.glyph_width = glyph_width;
    r.glyph_height = glyph_height;
    r.colour = colour;
    r.x = x;
    r.y = y;
    append(std::move(r));
}

void text(const qv::gfx::Font* font, const char* cp932, int x, int y, int shadow_offset, uint32_t shadow,
          uint32_t colour) {
    Draw_record r;
    r.kind = Draw_kind::text;
    r.text = cp932 ? cp932 : "";
    // Only the size class is kept, not the pointer, so the record stays valid after the font is
    // gone.
    r.font = font_of(font);
    // Text positions share the float fields of the other kinds; whole numbers up to 16777216
    // convert exactly.
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.shadow_offset = shadow_offset;
    r.shadow = shadow;
    r.colour = colour;
    append(std::move(r));
}

} // namespace draw_recording
