/*
 * Draws CP932 strings as textured quads from glyphs rasterised on demand. For a character, draw()
 * turns the bytes into a code point with code_point(), gets its place in the atlas from glyph(),
 * and adds two triangles to a batch that goes to the device in one call. Both lookups are cached,
 * but only the glyph cache depends on the atlas. When the atlas has no room, draw() must flush its
 * batch before reset_atlas(), because the gathered quads still refer to the old glyph positions.
 */
#include "platform/gfx/font.h"

#include "platform/gfx/device.h"
#include "platform/os/cp932.h"
#include "platform/os/cp932_chars.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <vector>

namespace qv::gfx {

namespace {

constexpr int ATLAS_SIZE = 512;
constexpr char32_t REPLACEMENT_NARROW = U'?';
constexpr char32_t REPLACEMENT_WIDE = U'\uFF1F';  // full-width question mark

// The one code point of a UTF-8 string, or 0 when it holds none or several.
char32_t single_code_point(const std::string& s) {
    if (s.empty()) return 0;
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    // The lead byte gives the sequence length; a stray continuation byte (0x80 to 0xBF) gives 0
    // and is refused. The size test then rejects both truncated sequences and strings of several
    // characters.
    size_t len = b(0) < 0x80 ? 1 : b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC0 ? 2 : 0;
    if (len == 0 || s.size() != len) return 0;
    if (len == 1) return b(0);
    // The mask keeps the payload bits of the lead byte. For E3 81 82 the length is 3, so E3 & 0x0F
    // = 3; adding 01 gives 0xC1, and adding 02 gives 0x3042.
    char32_t cp = b(0) & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    return cp;
}

} // namespace

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes before its library, since FT_Done_FreeType also destroys the faces the library
    // still owns. The null tests let a half-finished create() clean up through this destructor.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Font::Font(Device& device, int height, bool bold, bool antialiased)
    : device_(device), height_(height), bold_(bold), antialiased_(antialiased) {}

Font::~Font() {
    // atlas_ is still null when create() gave up before making the texture.
    if (atlas_) atlas_->release();
}

std::unique_ptr<Font> Font::create(Device& device, int height, bool bold, bool antialiased, std::string& why) {
    if (height < 4 || height > 256) {
        why = "font height out of range";
        return nullptr;
    }
    std::unique_ptr<Font> f(new Font(device, height, bold, antialiased));
    f->face_ = std::make_unique<Face>();
    if (FT_Init_FreeType(&f->face_->library) != 0) {
        why = "FreeType could not start";
        return nullptr;
    }
    if (FT_New_Face(f->face_->library, FONT_FACE_PATH, 0, &f->face_->face) != 0) {
        why = std::string("cannot load the font face ") + FONT_FACE_PATH;
        return nullptr;
    }
    // The height is the whole line: ascent plus descent.
    FT_Size_RequestRec request{};
    // REAL_DIM scales the face so that ascender minus descender equals the requested height.
    // FreeType takes the size in 26.6 fixed point, hence the factor 64: 16 pixels are passed as
    // 1024.
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(height) * 64;
    if (FT_Request_Size(f->face_->face, &request) != 0) {
        why = "the font face has no scalable size";
        return nullptr;
    }
    // Rounds the 26.6 ascender to whole pixels: 928 (14.5 pixels) plus 32 is 960, and 960 >> 6 is
    // 15. draw() uses it to place the baseline below the top of the line.
    f->ascent_ = static_cast<int>((f->face_->face->size->metrics.ascender + 32) >> 6);
    f->atlas_ = device.create_dynamic_texture(ATLAS_SIZE, ATLAS_SIZE);
    if (!f->atlas_) {
        why = "no texture for the glyph atlas";
        return nullptr;
    }
    return f;
}

char32_t Font::code_point(const char* cp932, size_t bytes) {
    const uint8_t first = static_cast<uint8_t>(cp932[0]);
    // The raw bytes form the cache key: 82 A0 becomes 0x82A0. CP932 lead bytes start at 0x81, so
    // two-byte keys lie above 0xFF and cannot collide with single-byte ones.
    const uint16_t key = bytes == 2 ? static_cast<uint16_t>(first << 8 | static_cast<uint8_t>(cp932[1])) : first;
    auto it = decoded_.find(key);
    if (it != decoded_.end()) return it->second;
    char32_t cp = single_code_point(cp932_to_utf8(std::string_view(cp932, bytes)));
    // The converter marks what it cannot convert with '?'.
    if (cp == 0 || (cp == U'?' && !(bytes == 1 && first == '?'))) cp = bytes == 2 ? REPLACEMENT_WIDE : REPLACEMENT_NARROW;
    decoded_.emplace(key, cp);
    return cp;
}

// Every pointer glyph() has returned becomes invalid here. decoded_ stays, as code points do not
// depend on atlas positions.
void Font::reset_atlas() {
    glyphs_.clear();
    // The pen starts at 1 so that a blank texel borders the first row and column too.
    pen_x_ = pen_y_ = 1;
    row_height_ = 0;
    // Clearing the texels keeps remains of old glyphs out of the gaps between the new ones.
    std::vector<uint8_t> clear(static_cast<size_t>(ATLAS_SIZE) * ATLAS_SIZE * 4, 0);
    device_.update_texture(atlas_, 0, 0, ATLAS_SIZE, ATLAS_SIZE, clear.data());
}

const Font::Glyph* Font::glyph(char32_t cp, bool& atlas_full) {
    atlas_full = false;
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return &it->second;

    FT_Face face = face_->face;
    FT_UInt index = FT_Get_Char_Index(face, cp);
    // Index 0 is the face's missing-glyph entry, so a question mark is rendered instead. The
    // result is still cached under the requested code point, and the face is not asked again.
    if (index == 0) index = FT_Get_Char_Index(face, cp >= 0x3000 ? REPLACEMENT_WIDE : REPLACEMENT_NARROW);
    // Embedded bitmaps are refused so that an outline is loaded, which emboldening needs. The
    // hinting target has to match the render mode chosen below.
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (antialiased_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    Glyph g;
    if (FT_Load_Glyph(face, index, load) == 0) {
        FT_GlyphSlot slot = face->glyph;
        // The strength is in 26.6 units, so 64 is one pixel. It must be applied before rendering,
        // while the slot still holds an outline.
        if (bold_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, 64);
        if (FT_Render_Glyph(slot, antialiased_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            g.width = static_cast<int>(bm.width);
            g.height = static_cast<int>(bm.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            // The largest accepted side is 509 texels, and 1 + 509 + 1 fits in 512. Any accepted
            // glyph therefore fits in an empty atlas, which is why one retry after reset_atlas()
            // is enough.
            if (g.width > 0 && g.height > 0 && g.width < ATLAS_SIZE - 2 && g.height < ATLAS_SIZE - 2) {
                // Glyphs fill rows from left to right with one texel between them. At pen 500 a
                // width of 11 still fits (512), while 12 gives 513 and starts a new row below the
                // tallest glyph of this one.
                if (pen_x_ + g.width + 1 > ATLAS_SIZE) {
                    pen_x_ = 1;
                    pen_y_ += row_height_ + 1;
                    row_height_ = 0;
                }
                if (pen_y_ + g.height + 1 > ATLAS_SIZE) {
                    // Full: the caller draws what it holds, empties the atlas and asks again.
                    atlas_full = true;
                    return nullptr;
                }
                std::vector<uint8_t> rgba(static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * 4);
                for (int r = 0; r < g.height; ++r) {
                    // pitch is the distance in bytes between rows and can exceed the bytes the
                    // pixels need, so rows are located by pitch and not by width.
                    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
                    for (int c = 0; c < g.width; ++c) {
                        uint8_t a;
                        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                            // Mono bitmaps pack eight pixels in a byte, leftmost in the highest
                            // bit: column 10 is byte 1, mask 0x20.
                            a = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                        } else {
                            a = row[c];
                        }
                        uint8_t* px = &rgba[(static_cast<size_t>(r) * static_cast<size_t>(g.width) + static_cast<size_t>(c)) * 4];
                        // The colour is white and the coverage goes in alpha, so modulating with
                        // the vertex colour tints the glyph and one atlas serves all colours.
                        px[0] = px[1] = px[2] = 255;
                        px[3] = a;
                    }
                }
                g.x = pen_x_;
                g.y = pen_y_;
                device_.update_texture(atlas_, g.x, g.y, g.width, g.height, rgba.data());
                pen_x_ += g.width + 1;
                if (g.height > row_height_) row_height_ = g.height;
            } else {
                g.width = g.height = 0;   // blank (space) or too large to keep
            }
        }
    }
    // A glyph that failed to load or render is stored with zero size, so it is not tried again.
    // References into an unordered_map survive later insertions, so the pointer holds until
    // reset_atlas().
    return &glyphs_.emplace(cp, g).first->second;
}

void Font::draw(const char* text, int x, int y, uint32_t argb) {
    if (!text || !atlas_) return;

    // The font's own states, put back afterwards.
    const Render_state saved = device_.state();
    // state() gives a reference to the live state, so the copy above must be taken before s
    // changes anything.
    Texture* saved_texture = device_.texture(0);
    Render_state& s = device_.state();
    s.z_enable = false;
    s.z_write = false;
    s.cull = Cull::none;
    s.alpha_blend = true;
    s.src_blend = Blend::src_alpha;
    s.dest_blend = Blend::inv_src_alpha;
    s.alpha_test = true;
    // With this reference, pixels whose final alpha is 0 fail the test and leave the target
    // untouched.
    s.alpha_ref = 1;
    s.alpha_func = Compare::greater_equal;
    s.stage[0] = {Stage_op::modulate, Stage_arg::texture, Stage_arg::diffuse,
                  Stage_op::modulate, Stage_arg::texture, Stage_arg::diffuse};
    s.stage[1].color_op = Stage_op::disable;
    s.stage[1].alpha_op = Stage_op::disable;
    s.sampler[0] = {Filter::point, Filter::point, true, true};
    device_.set_texture(0, atlas_);

    std::vector<Tl_vertex>& quads = batch_;
    quads.clear();
    const auto flush = [&] {
        if (!quads.empty()) device_.draw_primitive_up(Primitive::triangle_list, static_cast<unsigned>(quads.size() / 3), quads.data());
        quads.clear();
    };
    const float inv = 1.0f / ATLAS_SIZE;
    int pen_x = x, pen_y = y;
    for (const char* p = text; *p;) {
        const size_t n = cp932_char_bytes(p);
        const uint8_t b = static_cast<uint8_t>(*p);
        // For height 16 this moves the pen 17 pixels for a double-byte character and 9 for a
        // single-byte one, whatever the glyph's own width.
        const int advance = n == 2 ? height_ + 1 : height_ / 2 + 1;
        if (b == '\n') {
            pen_x = x;
            pen_y += height_;
        } else if (b == '\r') {
            // part of a line break
        } else if (b < 0x20) {
            pen_x += advance;   // other control characters show as blanks
        } else {
            const char32_t cp = code_point(p, n);
            bool full = false;
            const Glyph* g = glyph(cp, full);
            if (full) {
                // The quads gathered so far point into the atlas: draw them, then empty it.
                flush();
                reset_atlas();
                g = glyph(cp, full);
            }
            // A blank glyph adds no quad, but the pen still advances below.
            if (g && g->width > 0) {
                const float x0 = static_cast<float>(pen_x + g->left);
                // top is the distance from the baseline up to the bitmap's first row. With pen_y
                // 100, ascent 14 and top 12, the quad starts at y 102.
                const float y0 = static_cast<float>(pen_y + ascent_ - g->top);
                const float x1 = x0 + static_cast<float>(g->width), y1 = y0 + static_cast<float>(g->height);
                // Texel centres under pixel centres.
                const float u0 = (static_cast<float>(g->x) + 0.5f) * inv, v0 = (static_cast<float>(g->y) + 0.5f) * inv;
                const float u1 = u0 + static_cast<float>(g->width) * inv, v1 = v0 + static_cast<float>(g->height) * inv;
                const Tl_vertex tl{x0, y0, 0.0f, 1.0f, argb, 0, u0, v0}, tr{x1, y0, 0.0f, 1.0f, argb, 0, u1, v0},
                    br{x1, y1, 0.0f, 1.0f, argb, 0, u1, v1}, bl{x0, y1, 0.0f, 1.0f, argb, 0, u0, v1};
                // Two triangles share the diagonal from top left to bottom right. Six vertices per
                // glyph make the size / 3 in flush the triangle count.
                quads.insert(quads.end(), {tl, tr, br, tl, br, bl});
            }
            pen_x += advance;
        }
        p += n;
    }
    flush();

    device_.state() = saved;
    device_.set_texture(0, saved_texture);
}

} // namespace qv::gfx
