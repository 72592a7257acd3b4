#pragma once
// A console line that a flood could repeat: printed at most once per interval.
#include <cstdint>

class Rate_limited_line {
public:
    explicit Rate_limited_line(uint64_t interval_ms = 1000) : interval_ms_(interval_ms) {}
    // True when the line may be printed now (and marks it printed). Not locked:
    // the owner calls it under its own lock.
    bool allow(uint64_t now_ms) {
        if (printed_ && now_ms - last_ms_ < interval_ms_) return false;
        printed_ = true;
        last_ms_ = now_ms;
        return true;
    }

private:
    uint64_t interval_ms_;
    uint64_t last_ms_ = 0;
    bool printed_ = false;
};
