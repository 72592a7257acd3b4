/*
 * Selects the display modes fit for full-screen use in one pass over the driver's list, building
 * the accepted modes and their distinct sizes together.
 */
#include "platform/gfx/display_modes.h"

#include <algorithm>

namespace qv::gfx {

Display_mode_filter_result filter_display_modes(const std::vector<Display_mode_info>& modes, int min_width,
                                                int min_height) {
    Display_mode_filter_result r;
    for (const auto& m : modes) {
        if (m.bytes_per_pixel != 4) continue;
        // Headless drivers report refresh 0: accepted so the list is not empty there.
        if (m.refresh != 0 && m.refresh != 60) continue;
        if (m.width < min_width || m.height < min_height) continue;
        r.accepted.push_back(m);
        auto same = [&](const std::pair<int, int>& s) { return s.first == m.width && s.second == m.height; };
        // 800x600 listed at 60 Hz and again at refresh 0 gives two accepted modes but one size.
        if (std::none_of(r.sizes.begin(), r.sizes.end(), same)) r.sizes.emplace_back(m.width, m.height);
    }
    return r;
}

} // namespace qv::gfx
