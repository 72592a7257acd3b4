#pragma once
// Monotonic time for the game and the step loop, and an injectable clock so that
// tests and QVN_FAKE_CLOCK runs can drive the loop without waiting for real time.
#include <cstdint>

namespace qv {

// Milliseconds since boot as an unsigned 32-bit value (wraps about every 49.7 days).
// Game code uses it where a millisecond timestamp is asked for (random choice, sound rules).
uint32_t time_get_time();

// Milliseconds since boot as a 64-bit value; never wraps in practice. The step loop uses it.
uint64_t monotonic_ms();

// Sleep for a number of milliseconds (0 yields).
void sleep_ms(uint32_t ms);

// The wall-clock date and time in the local time zone, as file names and saved
// records give it: year (four digits), month 1-12, day of week 0 (Sunday) to 6, day
// 1-31, hour, minute, second and millisecond.
struct Local_time {
    int32_t year = 0, month = 0, day_of_week = 0, day = 0;
    int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};
Local_time local_time_now();

// A clock the step loop can be driven by.
class Clock {
public:
    virtual ~Clock() = default;
    // Current time in milliseconds (monotonic, 64-bit).
    virtual uint64_t now_ms() = 0;
    // Block until now_ms() >= target_ms (returns at once if already there).
    virtual void sleep_until_ms(uint64_t target_ms) = 0;
};

// The real monotonic clock.
class Real_clock final : public Clock {
public:
    uint64_t now_ms() override;
    void sleep_until_ms(uint64_t target_ms) override;
};

// A simulated clock: time moves only when the owner advances it or someone sleeps,
// and a sleep jumps straight to its target.
class Fake_clock final : public Clock {
public:
    explicit Fake_clock(uint64_t start_ms = 1000) : now_(start_ms) {}
    uint64_t now_ms() override { return now_; }
    void sleep_until_ms(uint64_t target_ms) override {
        if (target_ms > now_) now_ = target_ms;
    }
    void advance(uint64_t ms) { now_ += ms; }
private:
    uint64_t now_;
};

} // namespace qv
