#pragma once
// Pauses of the machine, seen from inside it. A virtual machine's processors can be
// taken away by its host for tens of milliseconds at a time, all of them at once;
// every program inside then stands still, and anything it times on the wall clock
// grows by the pause. A watch keeps one thread on each chosen processor (bound to
// it, at real-time priority when the process may ask for it) that sleeps 1 ms at a
// time and notes every wake-up that comes more than a threshold late, as the span
// between falling asleep and waking. A program that measures its own delays can then
// tell the spans in which the machine stood still from delays of its own.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

// A span of steady-clock microseconds in which a watcher could not run.
struct Pause_span {
    int64_t from_us = 0;
    int64_t to_us = 0;
};

// Microseconds on the steady clock, the clock of the spans.
int64_t steady_us();

// Whether any of the spans (ordered by start and apart, as Pause_watch::spans gives
// them) overlaps [from_us, to_us], both ends included in both.
bool pause_overlaps(const std::vector<Pause_span>& spans, int64_t from_us, int64_t to_us);

class Pause_watch {
public:
    static constexpr uint32_t SLEEP_US = 1000;
    // The most spans kept; later ones are dropped.
    static constexpr size_t MAX_SPANS = 1000000;

    Pause_watch() = default;
    ~Pause_watch();
    Pause_watch(const Pause_watch&) = delete;
    Pause_watch& operator=(const Pause_watch&) = delete;

    // One watcher per processor of cpus; a wake-up more than threshold_us after its
    // due time is a pause. False, with nothing left running and no spans, when a
    // processor is not one the system offers or a thread cannot be made.
    bool start(const std::vector<int>& cpus, uint32_t threshold_us);
    // Ends and joins the watchers (within about a millisecond); the spans stay.
    void stop();
    // Every watcher runs at real-time priority: the spans are then pauses of the
    // machine, not turns the watcher waited for behind other programs.
    bool realtime() const { return realtime_; }
    // The spans noted so far, ordered by start; spans that overlap (one pause seen by
    // several watchers) are merged into one.
    std::vector<Pause_span> spans() const;

private:
    void watch();
    // A start that cannot go on: the watchers ended and joined, their spans dropped.
    void refuse();

    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    bool realtime_ = false;
    uint32_t threshold_us_ = 0;
    mutable std::mutex lock_;
    std::vector<Pause_span> spans_;
};

} // namespace qv
