#include "platform/gfx/video.h"

#include "platform/os/message_box.h"
#include "platform/os/signals.h"

#include <algorithm>
#include <SDL.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <epoxy/gl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::gfx {

namespace {

bool g_headless = false;

bool driver_is_headless(const char* name) {
    return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// The processes the thread tid has started that are still running or not yet waited for.
std::vector<pid_t> children_of_thread(pid_t tid) {
    std::vector<pid_t> children;
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/children");
    for (pid_t pid = 0; in >> pid;) children.push_back(pid);
    return children;
}

// SIGINT and SIGTERM end an open box, so that the program goes on to its orderly
// shutdown instead of waiting for a click. The window system's box runs in a process
// of its own, started by the showing thread and waited for there; a watcher ends that
// process once a quit signal has come, and the box returns as if it had been closed.
void sdl_message_box(std::string_view caption, std::string_view text) {
    if (g_headless) return;
    // Quitting already: the console line is said, and nobody waits for a box.
    if (quit_signal_received()) return;
    std::string c(caption), t(text);
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    const std::vector<pid_t> before = children_of_thread(tid);
    std::mutex lock;
    std::condition_variable closed_cv;
    bool closed = false;
    std::thread watcher([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!closed) {
            closed_cv.wait_for(hold, std::chrono::milliseconds(50));
            if (closed || !quit_signal_received()) continue;
            for (pid_t child : children_of_thread(tid))
                if (std::find(before.begin(), before.end(), child) == before.end()) kill(child, SIGKILL);
        }
    });
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), t.c_str(), nullptr);
    {
        std::lock_guard<std::mutex> hold(lock);
        closed = true;
    }
    closed_cv.notify_all();
    watcher.join();
}

// Whether a Wayland display could be reached at all: through a socket handed over, an
// absolute display path, or a display name under an absolute runtime folder.
bool wayland_reachable() {
    if (std::getenv("WAYLAND_SOCKET")) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display && display[0] == '/') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/';
}

// When no driver is asked for and Wayland cannot be reached, the drivers are tried
// without it: its library would only print an error of its own about the runtime
// folder beside the one line this program gives when no display is found.
void leave_out_unreachable_wayland(const char* asked) {
    if ((asked && *asked) || wayland_reachable()) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "wayland") == 0) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

} // namespace

bool video_init(std::string& why) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // The game draws the composition string itself (text entry), so the input method
    // shows no window of its own.
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
    leave_out_unreachable_wayland(asked);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        why = std::string("no display available (") + SDL_GetError() + ")";
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    g_headless = driver_is_headless(driver);
    if (g_headless && !driver_is_headless(asked)) {
        // SDL fell back to a headless driver on its own: there is no display here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        why = "no display available (set SDL_VIDEODRIVER=offscreen to run headless)";
        return false;
    }
    // Text input starts closed: an open input method would take the game's keys.
    // Text entry opens it while a text is typed.
    SDL_StopTextInput();
    return true;
}

void video_quit() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

bool video_headless() { return g_headless; }

void install_graphical_message_boxes() { set_message_box_handler(&sdl_message_box); }

std::vector<Display_mode_info> query_display_modes() {
    std::vector<Display_mode_info> out;
    auto add = [&](const SDL_DisplayMode& m) {
        Display_mode_info d;
        d.width = m.w;
        d.height = m.h;
        d.bytes_per_pixel = static_cast<int>(SDL_BYTESPERPIXEL(m.format));
        d.refresh = m.refresh_rate;
        out.push_back(d);
    };
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0) add(m);
    }
    bool usable = false;
    for (const auto& d : out) usable = usable || (d.width > 0 && d.height > 0 && d.bytes_per_pixel > 0);
    if (!usable) {
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) add(m);
    }
    return out;
}

void desktop_size(int& width, int& height) {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
        width = m.w;
        height = m.h;
    } else {
        width = 1024;
        height = 768;
    }
}

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint fbo = 0, color = 0, depth = 0;
    int bb_width = 0, bb_height = 0;
    bool fullscreen = false;
    int lost_checks = 0;       // injected: cooperative-level checks still reporting a lost device
    bool fail_next_present = false;
    bool pointer_captured = false;
    bool ime_open = false;

    void release_back_buffer() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
    }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() { destroy(); }

bool Window::create(const std::string& title_utf8, int width, int height, std::string& why) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    impl_->window = SDL_CreateWindow(title_utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!impl_->window) {
        why = std::string("window: ") + SDL_GetError();
        return false;
    }
    impl_->context = SDL_GL_CreateContext(impl_->window);
    if (!impl_->context) {
        why = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(impl_->window);
        impl_->window = nullptr;
        return false;
    }
    SDL_GL_SetSwapInterval(0);  // no vertical sync: the step loop keeps time
    return true;
}

void Window::destroy() {
    if (!impl_) return;
    if (impl_->context) {
        SDL_GL_MakeCurrent(impl_->window, impl_->context);
        impl_->release_back_buffer();
        SDL_GL_DeleteContext(impl_->context);
        impl_->context = nullptr;
    }
    if (impl_->window) {
        SDL_DestroyWindow(impl_->window);
        impl_->window = nullptr;
    }
}

bool Window::exists() const { return impl_->window != nullptr; }

void Window::set_client_size(int width, int height) {
    if (impl_->window) SDL_SetWindowSize(impl_->window, width, height);
}

void Window::center_on_desktop() {
    if (impl_->window) SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void Window::keep_inside_work_area() {
    if (!impl_->window) return;
    SDL_Rect area;
    int display = SDL_GetWindowDisplayIndex(impl_->window);
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area) != 0) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(impl_->window, &x, &y);
    int nx = x < area.x ? area.x : x;
    int ny = y < area.y ? area.y : y;
    if (nx != x || ny != y) SDL_SetWindowPosition(impl_->window, nx, ny);
}

void Window::client_size(int& width, int& height) const {
    width = height = 0;
    if (impl_->window) SDL_GetWindowSize(impl_->window, &width, &height);
}

bool Window::set_fullscreen(bool on) {
    if (!impl_->window) return false;
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    impl_->fullscreen = on;
    return true;
}

bool Window::fullscreen() const { return impl_->fullscreen; }

bool Window::create_back_buffer(int width, int height) {
    auto& d = *impl_;
    if (!d.context || width <= 0 || height <= 0) return false;
    d.release_back_buffer();
    glGenFramebuffers(1, &d.fbo);
    glGenRenderbuffers(1, &d.color);
    glGenRenderbuffers(1, &d.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, d.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, d.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d.depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) {
        d.release_back_buffer();
        return false;
    }
    d.bb_width = width;
    d.bb_height = height;
    glViewport(0, 0, width, height);
    return true;
}

int Window::back_buffer_width() const { return impl_->bb_width; }
int Window::back_buffer_height() const { return impl_->bb_height; }

void Window::bind_back_buffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    glViewport(0, 0, impl_->bb_width, impl_->bb_height);
}

void clear_bound_target(uint32_t argb, float depth) {
    glDepthMask(GL_TRUE);
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 ((argb >> 24) & 0xFF) / 255.0f);
    glClearDepth(depth);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Window::clear(uint32_t argb, float depth) {
    bind_back_buffer();
    clear_bound_target(argb, depth);
}

Present_result Window::present() {
    auto& d = *impl_;
    if (d.fail_next_present) {
        d.fail_next_present = false;
        return Present_result::device_lost;
    }
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(d.window, &ww, &wh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, d.bb_width, d.bb_height, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(d.window);
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    return Present_result::ok;
}

uint32_t Window::read_pixel(int x, int y) {
    auto& d = *impl_;
    if (x < 0 || y < 0 || x >= d.bb_width || y >= d.bb_height) return 0;
    unsigned char px[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    // GL rows run bottom-up; the game's y runs top-down.
    glReadPixels(x, d.bb_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    return (uint32_t(px[3]) << 24) | (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
}

void Window::read_pixels(std::vector<uint8_t>& rgba) {
    auto& d = *impl_;
    const size_t row = static_cast<size_t>(d.bb_width) * 4;
    std::vector<uint8_t> gl_rows(row * static_cast<size_t>(d.bb_height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!gl_rows.empty()) glReadPixels(0, 0, d.bb_width, d.bb_height, GL_RGBA, GL_UNSIGNED_BYTE, gl_rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    // GL rows run bottom-up; the game's run top-down.
    rgba.resize(gl_rows.size());
    for (int y = 0; y < d.bb_height; ++y)
        std::copy_n(gl_rows.data() + row * static_cast<size_t>(d.bb_height - 1 - y), row,
                    rgba.data() + row * static_cast<size_t>(y));
}

void Window::inject_device_loss(int lost_checks) {
    impl_->fail_next_present = true;
    impl_->lost_checks = lost_checks < 0 ? 0 : lost_checks;
}

Present_result Window::test_cooperative_level() {
    auto& d = *impl_;
    if (d.lost_checks > 0) {
        --d.lost_checks;
        return Present_result::device_lost;
    }
    return Present_result::device_not_reset;
}

bool Window::reset_device() { return create_back_buffer(impl_->bb_width, impl_->bb_height); }

void Window::set_pointer_captured(bool captured) {
    auto& d = *impl_;
    if (d.pointer_captured == captured || !d.window) return;
    d.pointer_captured = captured;
    // Relative mode keeps motion events coming when the hidden pointer would sit at
    // a window edge, so mouse look turns on without limit. A driver without it (the
    // headless ones) still gets the hidden pointer held inside the window.
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(captured ? SDL_DISABLE : SDL_ENABLE);
    SDL_SetWindowGrab(d.window, captured ? SDL_TRUE : SDL_FALSE);
}

void Window::set_ime_open(bool open) {
    impl_->ime_open = open;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (open) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

bool Window::ime_open() const { return impl_->ime_open; }

} // namespace qv::gfx
