#include "platform/os/pause_watch.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <system_error>

#include <pthread.h>
#include <sched.h>

namespace qv {

int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool pause_overlaps(const std::vector<Pause_span>& spans, int64_t from_us, int64_t to_us) {
    // The last span that starts before the window ends is the only one that may reach
    // into it: the spans are apart, so every earlier one ends before it starts.
    const auto after = std::upper_bound(spans.begin(), spans.end(), to_us,
                                        [](int64_t t, const Pause_span& s) { return t < s.from_us; });
    return after != spans.begin() && std::prev(after)->to_us >= from_us;
}

Pause_watch::~Pause_watch() { stop(); }

bool Pause_watch::start(const std::vector<int>& cpus, uint32_t threshold_us) {
    stop();
    if (cpus.empty()) return false;
    for (const int cpu : cpus)
        if (cpu < 0 || cpu >= CPU_SETSIZE) return false;

    stopping_.store(false);
    threshold_us_ = threshold_us;
    {
        std::lock_guard<std::mutex> hold(lock_);
        spans_.clear();
    }
    realtime_ = true;
    for (const int cpu : cpus) {
        try {
            threads_.emplace_back(&Pause_watch::watch, this);
        } catch (const std::system_error&) {
            refuse();
            return false;
        }
        const pthread_t handle = threads_.back().native_handle();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        // A processor the system does not offer, or one outside what the process may
        // run on (a container's processor set), is refused here.
        if (pthread_setaffinity_np(handle, sizeof one, &one) != 0) {
            refuse();
            return false;
        }
        // The lowest real-time priority is above every ordinary thread; a process that
        // may not ask for it watches at ordinary priority (realtime() says so).
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        if (pthread_setschedparam(handle, SCHED_FIFO, &param) != 0) realtime_ = false;
    }
    return true;
}

void Pause_watch::refuse() {
    stop();
    // The watchers already started may have noted a wake-up before the refusal (a busy
    // machine's): a start that is refused leaves no spans behind.
    std::lock_guard<std::mutex> hold(lock_);
    spans_.clear();
}

void Pause_watch::stop() {
    stopping_.store(true);
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

std::vector<Pause_span> Pause_watch::spans() const {
    std::vector<Pause_span> out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        out = spans_;
    }
    std::sort(out.begin(), out.end(), [](const Pause_span& a, const Pause_span& b) { return a.from_us < b.from_us; });
    // A pause of the whole machine is seen by every watcher: overlapping spans become one.
    std::vector<Pause_span> merged;
    for (const Pause_span& s : out) {
        if (!merged.empty() && s.from_us <= merged.back().to_us)
            merged.back().to_us = std::max(merged.back().to_us, s.to_us);
        else
            merged.push_back(s);
    }
    return merged;
}

void Pause_watch::watch() {
    while (!stopping_.load()) {
        const int64_t before = steady_us();
        std::this_thread::sleep_for(std::chrono::microseconds(SLEEP_US));
        const int64_t after = steady_us();
        if (after - before <= static_cast<int64_t>(SLEEP_US + threshold_us_)) continue;
        std::lock_guard<std::mutex> hold(lock_);
        if (spans_.size() < MAX_SPANS) spans_.push_back({before, after});
    }
}

} // namespace qv
