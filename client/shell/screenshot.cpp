/*
 * Saves the window's back buffer as a PNG file under a name given by the caller. save_screenshot
 * has screenshot_name_ok check the name, then reads and encodes the pixels, makes the folder if
 * one was given and writes the file. Every failure returns false with its reason in why, which
 * success leaves untouched.
 */
#include "client/shell/screenshot.h"

#include "data/file_io.h"
#include "data/image.h"

#include <cstdint>
#include <vector>

bool screenshot_name_ok(std::string_view name, std::string& why) {
    const std::string shown(name);
    if (name.empty()) {
        why = "shot: no name given";
        return false;
    }
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up, as in UTF-8 names, would be negative without
        // the cast and be refused as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            why = "shot: refused \"" + shown + "\": a plain file name is needed (no '/', '\\' or control characters)";
            return false;
        }
    }
    if (name.find("..") != std::string_view::npos) {
        why = "shot: refused \"" + shown + "\": a plain file name is needed (no \"..\")";
        return false;
    }
    return true;
}

bool save_screenshot(qv::gfx::Window& window, const std::string& folder, std::string_view name, std::string& why) {
    if (!screenshot_name_ok(name, why)) return false;
    const int w = window.exists() ? window.back_buffer_width() : 0;
    const int h = window.exists() ? window.back_buffer_height() : 0;
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + std::string(name) + ".png";
    if (w <= 0 || h <= 0) {
        why = "shot: no frame to save for " + path;
        return false;
    }
    std::vector<uint8_t> rgba;
    window.read_pixels(rgba);
    const std::vector<uint8_t> png = qv::encode_png_rgba(w, h, rgba.data());
    std::string error;
    // An empty folder stands for the current directory, which needs no making.
    if (!folder.empty() && !qv::make_folder(folder, error)) {
        why = "shot: cannot make the folder " + folder + ": " + error;
        return false;
    }
    if (!qv::write_file_replacing(path, png.data(), png.size(), error)) {
        why = "shot: cannot write " + path + ": " + error;
        return false;
    }
    return true;
}
