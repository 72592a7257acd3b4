/*
 * Draws text with a drop shadow and measures, cuts and wraps it by fixed character widths. The
 * drawing functions all end in draw_shadowed, with their own shadow offset and colours. Measuring
 * walks the text character by character until cp932_char_bytes returns 0 and asks no font, so the
 * height passed in has to match the font used for drawing.
 */
#include "client/shell/text_draw.h"

#include "client/shell/draw_recorder.h"

#include "platform/os/cp932_chars.h"

#include <algorithm>

namespace {

uint8_t colour_byte(float v) {
    // Both ends are settled before the cast, since converting a float outside the byte's range is
    // undefined; in between, 0.5 gives 127.5 + 0.5 = 128.
    if (v >= 1.0f) return 255;
    if (v <= 0.0f) return 0;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Shadow first, then the text on top.
void draw_shadowed(qv::gfx::Font* font, const char* text, int x, int y, int shadow_offset, uint32_t shadow,
                   uint32_t colour) {
    // Recorded before the null check, so the recorder also gets calls that draw nothing.
    if (g_draw_recorder) draw_recording::text(font, text, x, y, shadow_offset, shadow, colour);
    if (!font || !text) return;
    font->draw(text, x + shadow_offset, y + shadow_offset, shadow);
    font->draw(text, x, y, colour);
}

int width_with(const char* text, int double_byte, int single_byte) {
    if (!text) return 0;
    int w = 0;
    for (size_t n; (n = qv::cp932_char_bytes(text)) != 0; text += n) w += n == 2 ? double_byte : single_byte;
    return w;
}

} // namespace

uint32_t colour_from_floats(float r, float g, float b, float a) {
    // Each byte is widened before its shift: a plain uint8_t would become a signed int, which
    // cannot hold 255 << 24.
    return uint32_t{colour_byte(a)} << 24 | uint32_t{colour_byte(r)} << 16 | uint32_t{colour_byte(g)} << 8 |
           colour_byte(b);
}

void draw_text(qv::gfx::Font* font, const char* text, int x, int y) {
    draw_shadowed(font, text, x, y, 1, TEXT_SHADOW_COLOUR, TEXT_COLOUR);
}

void draw_text_in_rect(qv::gfx::Font* font, const char* text, int left, int top, int, int) {
    draw_shadowed(font, text, left, top, 1, TEXT_SHADOW_COLOUR, TEXT_COLOUR);
}

void draw_text_in_rect_rgba(qv::gfx::Font* font, const char* text, int left, int top, int, int, float sr, float sg,
                            float sb, float sa, float tr, float tg, float tb, float ta) {
    draw_shadowed(font, text, left, top, 1, colour_from_floats(sr, sg, sb, sa), colour_from_floats(tr, tg, tb, ta));
}

void draw_text_rgba(qv::gfx::Font* font, const char* text, int x, int y, float sr, float sg, float sb, float sa,
                    float tr, float tg, float tb, float ta) {
    draw_shadowed(font, text, x, y, 1, colour_from_floats(sr, sg, sb, sa), colour_from_floats(tr, tg, tb, ta));
}

void draw_text_rgba_wide_shadow(qv::gfx::Font* font, const char* text, int x, int y, float sr, float sg, float sb,
                                float sa, float tr, float tg, float tb, float ta) {
    draw_shadowed(font, text, x, y, 3, colour_from_floats(sr, sg, sb, sa), colour_from_floats(tr, tg, tb, ta));
}

int text_width_small(const char* text) { return width_with(text, 13, 7); }

int text_width_large(const char* text) { return width_with(text, 17, 9); }

int text_width_for_font(const char* text, int height) { return width_with(text, height + 1, height / 2 + 1); }

int text_fit_bytes(const char* text, int& bytes, int max_width) { return text_fit_bytes_for_font(text, bytes, max_width, 12); }

int text_fit_bytes_for_font(const char* text, int& bytes, int max_width, int height) {
    bytes = 0;
    if (!text) return 0;
    int width = 0;
    for (size_t n; (n = qv::cp932_char_bytes(text + bytes)) != 0; bytes += static_cast<int>(n)) {
        const int w = n == 2 ? height + 1 : height / 2 + 1;
        // A character that would just reach the limit is left out: at height 12 and a limit of 27,
        // widths 13 + 7 make 20, and another 7 stops the walk.
        if (width + w >= max_width) break;
        width += w;
    }
    return width;
}

std::string text_cut_to_width(const std::string& text, int max_width, int height) {
    if (text_width_for_font(text.c_str(), height) < max_width) return text;
    constexpr char MARK[] = "..";
    int bytes = 0;
    // The mark's own width comes off first: at height 12 it is 14, so a limit of 50 leaves the
    // text less than 36.
    text_fit_bytes_for_font(text.c_str(), bytes, max_width - text_width_for_font(MARK, height), height);
    return text.substr(0, static_cast<size_t>(bytes)) + MARK;
}

std::vector<std::string> text_wrap_lines(const std::string& text, int max_width, int height, size_t max_lines) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <=, a text ending in a line break still gets its last, empty line, and an empty text
    // gives one empty line.
    while (lines.size() < max_lines && start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        const char* rest = paragraph.c_str();
        do {
            int bytes = 0;
            text_fit_bytes_for_font(rest, bytes, max_width, height);
            // Without this step rest would stay put and the loop would add empty lines up to
            // max_lines.
            if (bytes == 0 && *rest) bytes = static_cast<int>(qv::cp932_char_bytes(rest));  // one too wide character
            lines.emplace_back(rest, static_cast<size_t>(bytes));
            rest += bytes;
        } while (*rest && lines.size() < max_lines);
        start = end + 1;
    }
    return lines;
}
