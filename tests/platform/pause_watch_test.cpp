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
    // A watcher runs on the first processor before the second is refused; with no
    // slack allowed any wake-up of it is a span, and the refusal drops them all.
    const int cpu = platform_test::first_allowed_processor();
    EXPECT_FALSE(watch.start({cpu, cpu, 5000}, 0));
    EXPECT_TRUE(watch.spans().empty());
    EXPECT_FALSE(watch.start({1023}, 2000)) << "no machine this runs on has 1,024 processors";
    EXPECT_TRUE(watch.spans().empty());
}

TEST(PauseWatch, EveryLateWakeUpIsNotedAndOverlappingSpansAreMerged) {
    // With no slack allowed every wake-up of a 1 ms sleep is late (a sleep never ends
    // early), so each turn of each watcher leaves a span of more than 1 ms; the two
    // watchers' spans overlap and come out merged, ordered and apart. Stopped, they
    // note nothing more.
    qv::Pause_watch watch;
    const int cpu = platform_test::first_allowed_processor();
    ASSERT_TRUE(watch.start({cpu, cpu}, 0));
    // The watchers run until their own spans cover 20 ms (however long a busy machine
    // takes to give them their turns).
    auto covered = [](const std::vector<qv::Pause_span>& spans) {
        int64_t sum = 0;
        for (const qv::Pause_span& s : spans) sum += s.to_us - s.from_us;
        return sum;
    };
    for (int turn = 0; turn < 60000 && covered(watch.spans()) < 20000; ++turn)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    watch.stop();
    const std::vector<qv::Pause_span> spans = watch.spans();
    ASSERT_FALSE(spans.empty());
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_GT(spans[i].to_us - spans[i].from_us, static_cast<int64_t>(qv::Pause_watch::SLEEP_US)) << i;
        if (i > 0) {
            EXPECT_LT(spans[i - 1].to_us, spans[i].from_us) << i;
        }
    }
    EXPECT_GE(covered(spans), 20000) << "the watchers slept through 20 ms of their own clock";
    // Stopped: nothing more is noted.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(watch.spans().size(), spans.size());
}

} // namespace
