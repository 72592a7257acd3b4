#include "platform/os/pause_watch.h"
#include "tests/platform/processor_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(PauseWatch, AWindowOverlapsASpanWhenTheyShareAMoment) {
    const std::vector<qv::Pause_span> spans = {{10, 20}, {30, 40}, {50, 60}};
    struct Case {
        int64_t from, to;
        bool overlaps;
    };
    for (const Case c : {Case{0, 9, false}, Case{0, 10, true}, Case{20, 29, true}, Case{21, 29, false},
                         Case{35, 36, true}, Case{25, 45, true}, Case{41, 49, false}, Case{55, 55, true},
                         Case{61, 100, false}, Case{0, 100, true}}) {
        EXPECT_EQ(qv::pause_overlaps(spans, c.from, c.to), c.overlaps) << c.from << ".." << c.to;
    }
    EXPECT_FALSE(qv::pause_overlaps({}, 0, 100));
}

TEST(PauseWatch, AProcessorTheSystemDoesNotOfferIsRefused) {
    qv::Pause_watch watch;
    EXPECT_FALSE(watch.start({}, 2000));
    EXPECT_FALSE(watch.start({-1}, 2000));
    EXPECT_FALSE(watch.start({0, 5000}, 2000));
    EXPECT_FALSE(watch.start({1023}, 2000)) << "no machine this runs on has 1,024 processors";
    EXPECT_TRUE(watch.spans().empty());
}

TEST(PauseWatch, EveryLateWakeUpIsNotedAndOverlappingSpansAreMerged) {
    // With no slack allowed every wake-up of a 1 ms sleep is late (a sleep never ends
    // early), so each turn of each watcher leaves a span of more than 1 ms; the two
    // watchers' spans overlap and come out merged, ordered and apart.
    qv::Pause_watch watch;
    const int cpu = platform_test::first_allowed_processor();
    ASSERT_TRUE(watch.start({cpu, cpu}, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto before_stop = std::chrono::steady_clock::now();
    watch.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before_stop, std::chrono::milliseconds(500));
    const std::vector<qv::Pause_span> spans = watch.spans();
    ASSERT_FALSE(spans.empty());
    int64_t covered = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_GT(spans[i].to_us - spans[i].from_us, static_cast<int64_t>(qv::Pause_watch::SLEEP_US)) << i;
        covered += spans[i].to_us - spans[i].from_us;
        if (i > 0) {
            EXPECT_LT(spans[i - 1].to_us, spans[i].from_us) << i;
        }
    }
    EXPECT_GE(covered, 20000) << "the watchers slept through most of the 30 ms";
    // Stopped: nothing more is noted.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(watch.spans().size(), spans.size());
}

} // namespace
