/*
 * Finds the program's folder through /proc and the runtime folder through the environment.
 */
#include "platform/os/paths.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace qv {

std::string program_folder() {
    // /proc/self/exe has no fixed length: grow the buffer until the link fits.
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts a long path without saying so: 256 bytes in a buffer of 256 may be
        // incomplete, so one byte must stay free.
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            auto slash = path.rfind('/');
            if (slash == std::string::npos) return {};
            // A program directly in the root has its only slash at 0, where substr would give an
            // empty string, which means failure here.
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buf.resize(buf.size() * 2);
    }
}

bool chdir_to_program_folder() {
    std::string folder = program_folder();
    return !folder.empty() && chdir(folder.c_str()) == 0;
}

std::string runtime_folder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg && access(xdg, W_OK) == 0) return xdg;
    return {};
}

} // namespace qv
