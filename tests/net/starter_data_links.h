#pragma once
// The starter data made beside the built programs, linked into a program's own test
// folder so that a program run there finds it.
#include <filesystem>

namespace net_test {

inline void link_starter_data(const std::filesystem::path& built, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    for (const char* name : {"map", "story", "trchara", "trchara_d"}) {
        if (!fs::exists(built / name)) continue;
        if (fs::is_directory(built / name)) fs::create_directory_symlink(built / name, folder / name);
        else fs::create_symlink(built / name, folder / name);
    }
}

} // namespace net_test
