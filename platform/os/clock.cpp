#include "platform/os/clock.h"

#include <cerrno>
#include <ctime>

namespace qv {

namespace {
uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
} // namespace

uint32_t time_get_time() { return static_cast<uint32_t>(monotonic_ns() / 1000000ull); }

uint64_t monotonic_ms() { return monotonic_ns() / 1000000ull; }

void sleep_ms(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

Local_time local_time_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t seconds = ts.tv_sec;
    tm parts{};
    localtime_r(&seconds, &parts);
    Local_time t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day_of_week = parts.tm_wday;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int32_t>(ts.tv_nsec / 1000000L);
    return t;
}

uint64_t Real_clock::now_ms() { return monotonic_ms(); }

void Real_clock::sleep_until_ms(uint64_t target_ms) {
    // Absolute sleep on the same clock that now_ms() reads, so the wake-up lands on
    // the first millisecond at or after the target and the step cadence stays exact.
    timespec ts{static_cast<time_t>(target_ms / 1000), static_cast<long>(target_ms % 1000) * 1000000L};
    int rc;
    do {
        rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    } while (rc == EINTR);
}

} // namespace qv
