#pragma once
// Saving the drawn frame as a PNG file: the input script's "shot NAME" lines and the
// scene tests' pictures. The frame is read back from the window's back buffer.
#include "platform/gfx/video.h"

#include <string>
#include <string_view>

// A shot's name must be a plain file name: not empty, no '/', no '\', no "..", no
// control character. False with a one-line reason otherwise.
bool screenshot_name_ok(std::string_view name, std::string& why);

// Reads the back buffer and writes it as "<folder>/<name>.png" (the folder is made
// when missing; its parent must exist). False with a one-line reason when the name
// is refused, the window has no back buffer or the file cannot be written.
bool save_screenshot(qv::gfx::Window& window, const std::string& folder, std::string_view name, std::string& why);
