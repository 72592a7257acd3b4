#pragma once
// Internals of the dialog layer: the GL renderer of the widget library's draw lists,
// the queue that turns pumped events into the library's input, and the font's
// character ranges.
#include "platform/ui/ui.h"

#include <imgui.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

union SDL_Event;

namespace qv::ui {

// Draws the library's draw lists into the framebuffer bound for drawing.
class Gl_renderer {
public:
    bool create(std::string& why);
    void destroy();
    // The font atlas as a one-channel texture.
    bool upload_font(ImFontAtlas& atlas, std::string& why);
    // Renders with the GL state it changes put back afterwards.
    void render(const ImDrawData& data, int framebuffer_width, int framebuffer_height);

private:
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, font_texture_ = 0;
    int projection_location_ = -1, texture_location_ = -1;
};

// Pumped events, queued until the next frame. A button or key that goes down and up
// before one frame is seen keeps its release for the following frame, so a quick
// click still registers as a click.
class Input_queue {
public:
    void take(const SDL_Event& event);
    // Apply what the coming frame may see to the library's input state.
    void apply(ImGuiIO& io);
    void clear();

private:
    enum class Kind : uint8_t { pointer, button, wheel, key, text };
    struct Pending {
        Kind kind;
        int a = 0;          // x, button, wheel steps, scan code
        int b = 0;          // y, down flag
        uint16_t modifiers = 0;
        std::string text;
    };
    std::deque<Pending> queue_;
};

// The library's key map over the window system's scan codes.
void install_key_map(ImGuiIO& io);

// The Unicode ranges (pairs, zero-terminated) of every character code page 932 holds.
std::vector<ImWchar> cp932_glyph_ranges();

// Window-local pixel position of a widget placed at (x, y) of the client area.
ImVec2 client_pos(float x, float y);

} // namespace qv::ui
