#pragma once
// The fixed-step clock and the choice of which steps are drawn.
#include <cstdint>

enum : uint8_t { FRAME_RATE_60 = 1, FRAME_RATE_30 = 2, FRAME_RATE_20 = 3 };

constexpr double STEP_MS = 16.6666;
constexpr double STALL_MS = 33.3333;

// The step clock: a step is due once step_ms (16.6666 ms) have passed since the last
// one; after a stall of more than two steps (33.3333 ms) the clock jumps to now
// instead of running a burst of steps to catch up.
struct Step_clock {
    double clock_ms = 0.0;
    double step_ms = STEP_MS;

    void reset(uint64_t now_ms) { clock_ms = static_cast<double>(now_ms); }
    bool due(uint64_t now_ms) const { return static_cast<double>(now_ms) - clock_ms >= step_ms; }
    // Advance for a step taken at now_ms (call only when due).
    void advance(uint64_t now_ms) {
        if (static_cast<double>(now_ms) - clock_ms > step_ms * (STALL_MS / STEP_MS))
            clock_ms = static_cast<double>(now_ms);
        else
            clock_ms += step_ms;
    }
    // The first whole millisecond at which the next step is due.
    uint64_t next_due_ms() const;
};

// The draw phase after this step's decision: 1 means the step is drawn. The network
// frame skip applies only while the scene is in its network battle.
uint8_t next_draw_phase(uint8_t frame_rate_mode, bool in_net_battle, uint8_t net_frame_skip, uint8_t draw_phase);
