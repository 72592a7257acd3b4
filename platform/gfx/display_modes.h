#pragma once
// Full-screen sizes the settings offer: 4 bytes per pixel, 60 Hz, at least the
// smallest size the caller's screens can use, each width and height pair once in
// first-seen order.
#include <cstdint>
#include <utility>
#include <vector>

namespace qv::gfx {

struct Display_mode_info {
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;
    int refresh = 0;      // Hz; 0 when the driver does not know (treated as acceptable)
    uint32_t flags = 0;
};

struct Display_mode_filter_result {
    std::vector<Display_mode_info> accepted;     // every accepted mode, duplicates included
    std::vector<std::pair<int, int>> sizes;      // distinct sizes in first-seen order
};

Display_mode_filter_result filter_display_modes(const std::vector<Display_mode_info>& modes, int min_width,
                                                int min_height);

} // namespace qv::gfx
