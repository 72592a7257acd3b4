#pragma once
// The window and its OpenGL 3.3 core context. The game draws into an offscreen
// framebuffer of the chosen back-buffer size; present() blits it to the window.
// This keeps pixel read-back possible everywhere and the size independent of the
// window system's own surface (a headless pbuffer cannot be resized).
#include "platform/gfx/display_modes.h"
#include "platform/gfx/messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::gfx {

// Start the video subsystem. False, with the reason, when there is no display; a
// headless driver counts as a display only when it was asked for by name
// (SDL_VIDEODRIVER=offscreen), so a machine without a display is told so.
bool video_init(std::string& why);
void video_quit();
bool video_headless();

// The display modes the window system offers (all of them, unfiltered). Where the
// list holds no usable mode the desktop mode is added, so a headless driver offers one.
std::vector<Display_mode_info> query_display_modes();

// Desktop size of the first display.
void desktop_size(int& width, int& height);

// Results of present(), after the Direct3D codes the shell reports.
enum class Present_result { ok, device_lost, device_not_reset };

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Make the window (drawing area width x height) and its GL 3.3 core context.
    bool create(const std::string& title_utf8, int width, int height, std::string& why);
    void destroy();
    bool exists() const;

    void set_client_size(int width, int height);
    void center_on_desktop();
    // Moves the window so that its left and top edges lie inside the desktop's work
    // area (the part not taken by panels).
    void keep_inside_work_area();
    // The window's drawing-area size.
    void client_size(int& width, int& height) const;
    bool set_fullscreen(bool on);
    bool fullscreen() const;

    // The back buffer: an offscreen framebuffer with a depth buffer.
    bool create_back_buffer(int width, int height);
    int back_buffer_width() const;
    int back_buffer_height() const;

    // Make the back buffer the GL drawing target, with a viewport over all of it.
    void bind_back_buffer();
    // Clear colour target and depth (ARGB colour, depth 0..1), bound for drawing.
    void clear(uint32_t argb, float depth);
    // Blit the back buffer to the window and swap.
    Present_result present();
    // Read one back-buffer pixel as ARGB; (0, 0) is the top-left pixel, as the game sees it.
    uint32_t read_pixel(int x, int y);
    // The whole back buffer: R, G, B, A bytes, top row first.
    void read_pixels(std::vector<uint8_t>& rgba);

    // Test hook: the next present() reports a lost device; cooperative-level checks
    // then report lost `lost_checks` more times before the device may be reset.
    void inject_device_loss(int lost_checks);
    Present_result test_cooperative_level();
    // Bring the device back after a loss (rebuilds the back buffer).
    bool reset_device();

    // Hide the pointer (idempotent) and keep it within the window while active, in
    // relative mode where the driver has it: motion is then reported past the edges.
    void set_pointer_captured(bool captured);

    // The input method of the window: open, text typed arrives as text and
    // composition messages; closed, only keys arrive. Without a video subsystem (tests)
    // only the state is kept.
    void set_ime_open(bool open);
    bool ime_open() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Clears colour (ARGB), depth and stencil of the framebuffer bound for drawing.
void clear_bound_target(uint32_t argb, float depth);

// Install the graphical message-box handler (used once video is up).
void install_graphical_message_boxes();

} // namespace qv::gfx
