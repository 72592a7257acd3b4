/*
 * Works out when the next step falls due and which steps are drawn.
 */
#include "client/shell/draw_cadence.h"

#include <cmath>

uint64_t Step_clock::next_due_ms() const {
    double due = clock_ms + step_ms;
    uint64_t ms = static_cast<uint64_t>(std::ceil(due));
    // Guard the rounding: the returned time must satisfy due().
    while (static_cast<double>(ms) - clock_ms < step_ms) ++ms;
    return ms;
}

uint8_t next_draw_phase(uint8_t mode, bool in_net_battle, uint8_t skip, uint8_t phase) {
    if (mode == FRAME_RATE_30 || (skip == 1 && in_net_battle)) return phase == 0 ? 1 : 0;
    if (mode == FRAME_RATE_60) return 1;
    if (mode == FRAME_RATE_20 || (skip == 2 && in_net_battle)) {
        // Phases run 0, 1, 2, 0, so one step in three lands on 1 and is drawn.
        uint8_t next = static_cast<uint8_t>(phase + 1);
        return next > 2 ? 0 : next;
    }
    return phase;
}
