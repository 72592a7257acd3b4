#pragma once
// Console lines that a flood could repeat.
#include <algorithm>
#include <cstdint>

// One line printed at most once per interval.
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

// A budget of events: a burst of `burst`, refilled at `per_second`. Starts full.
struct Token_bucket {
    double tokens = -1;  // below 0: not started (full at the first use)
    uint64_t last_ms = 0;

    // Refill for the time since the last use, then take one token when there is one.
    bool take(double burst, double per_second, uint64_t now_ms) {
        refill(burst, per_second, now_ms);
        if (tokens < 1.0) return false;
        tokens -= 1.0;
        return true;
    }
    // True when the bucket is full again (nothing of it is left to remember).
    bool full(double burst, double per_second, uint64_t now_ms) const {
        if (tokens < 0) return true;
        const double elapsed = now_ms > last_ms ? static_cast<double>(now_ms - last_ms) : 0.0;
        return tokens + elapsed * per_second / 1000.0 >= burst;
    }
    // Milliseconds until the next token (0 when there is one now).
    uint64_t ms_to_token(double burst, double per_second, uint64_t now_ms) {
        refill(burst, per_second, now_ms);
        if (tokens >= 1.0 || per_second <= 0) return 0;
        return static_cast<uint64_t>((1.0 - tokens) * 1000.0 / per_second) + 1;
    }
    void refill(double burst, double per_second, uint64_t now_ms) {
        if (tokens < 0) {
            tokens = burst;
            last_ms = now_ms;
        }
        if (now_ms > last_ms) {
            tokens = std::min(burst, tokens + static_cast<double>(now_ms - last_ms) * per_second / 1000.0);
            last_ms = now_ms;
        }
    }
};

// Lines of one kind that come one per event (a connection made or lost, a join): a
// burst of them, then `per_second`; the others are left out and counted, and the count
// is handed out for one line at most once a second. Not locked: one owner thread.
class Line_budget {
public:
    Line_budget(double burst, double per_second) : burst_(burst), per_second_(per_second) {}

    // True when the event's lines are printed; false when they are left out (counted).
    bool allow(uint64_t now_ms) {
        if (bucket_.take(burst_, per_second_, now_ms)) return true;
        ++unsaid_;
        return false;
    }
    // The events left out since the last count line, when there are any and the
    // count line's second has passed (it is then marked printed); 0 otherwise.
    uint64_t take_unsaid(uint64_t now_ms) {
        if (unsaid_ == 0 || !count_line_.allow(now_ms)) return 0;
        const uint64_t n = unsaid_;
        unsaid_ = 0;
        return n;
    }

private:
    double burst_;
    double per_second_;
    Token_bucket bucket_;
    uint64_t unsaid_ = 0;
    Rate_limited_line count_line_;
};
