#pragma once
// The headless window of the client's frame benchmarks: the offscreen video driver
// (software rasterizer), the programs' folder as working folder (the starter data
// lies there) and the render device record on a window of the given size.
#include "client/shell/render_device.h"
#include "platform/gfx/video.h"
#include "platform/os/paths.h"

#include <cstdlib>
#include <string>

inline bool open_bench_window(qv::gfx::Window& window, Render_device& record, const char* title, int width,
                              int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!qv::chdir_to_program_folder()) return false;
    std::string why;
    if (!qv::gfx::video_init(why) || !window.create(title, width, height, why)) return false;
    return record.create(window, width, height);
}
