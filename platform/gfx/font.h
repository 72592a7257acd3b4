#pragma once
// Fonts for the client's text: IPA Gothic rendered by FreeType into a glyph atlas
// (a texture of the device) and drawn as textured quads.
//
// Text is CP932. Characters advance by fixed widths, the same ones the game measures
// text with: height + 1 pixels for a double-byte character and height / 2 + 1 for a
// single-byte one. A character that cannot be shown (a lone lead byte, a code with no
// character) is drawn as one question mark of its own width.
#include "platform/gfx/device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::gfx {

// Where the face is looked for.
inline constexpr const char* FONT_FACE_PATH = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

class Font {
public:
    // A font of the given pixel height (the line height: ascent plus descent).
    // Bold fonts are emboldened by one pixel; the others are drawn antialiased or
    // with hard edges. Null, with the reason, when the face cannot be loaded.
    static std::unique_ptr<Font> create(Device& device, int height, bool bold, bool antialiased, std::string& why);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int height() const { return height_; }
    Device& device() const { return device_; }

    // Draws the text with its top-left at (x, y) in the ARGB colour, unclipped; a
    // line feed starts a new line one height lower. The device's states and texture
    // are left as they were. Main thread only.
    void draw(const char* cp932, int x, int y, uint32_t argb);

    // The character drawn for one CP932 character (1 or 2 bytes): its code point, or
    // the replacement mark. Exposed for tests.
    char32_t code_point(const char* cp932, size_t bytes);

private:
    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0;  // place in the atlas
        int left = 0, top = 0;                      // offset from the pen and the baseline
    };
    struct Face;

    Font(Device& device, int height, bool bold, bool antialiased);
    // The glyph, rendered into the atlas on first use; null with atlas_full set when
    // the atlas has no room left.
    const Glyph* glyph(char32_t cp, bool& atlas_full);
    void reset_atlas();

    Device& device_;
    int height_;
    bool bold_;
    bool antialiased_;
    int ascent_ = 0;
    std::unique_ptr<Face> face_;
    Texture* atlas_ = nullptr;
    int pen_x_ = 1, pen_y_ = 1, row_height_ = 0;   // next free place in the atlas
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::vector<Tl_vertex> batch_;   // the quads of the text being drawn (kept between draws)
    std::unordered_map<uint16_t, char32_t> decoded_;
};

} // namespace qv::gfx
