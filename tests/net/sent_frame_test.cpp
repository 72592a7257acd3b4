// The client's sent-frame records and the skip they give under the key rate.
#include "net/sent_frame.h"

#include <gtest/gtest.h>

namespace {

// Exercises a first-in, first-out queue of sent frames, reached through first, last and count, and
// the skip worked out from it. A record goes in with a sent mark, a frame number, a view and a
// time, and the skip sets the oldest record's time against the present one. Each case starts from
// a fresh queue, so nothing carries over.
constexpr float VIEW[4] = {1.5f, -2.0f, 0.25f, 0.0f};

TEST(SentFrames, PoppingAnEmptyQueueChangesNothing) {
    Sent_frame_queue q;
    sent_frame_pop(q);
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(q.first, nullptr);
    EXPECT_EQ(q.last, nullptr);
}

TEST(SentFrames, PushPushPopLeavesTheSecond) {
    Sent_frame_queue q;
    sent_frame_push_at(q, 1, 10, VIEW, 100);
    sent_frame_push_at(q, 0, 11, VIEW, 116);
    sent_frame_pop(q);
    ASSERT_EQ(q.count, 1);
    ASSERT_NE(q.first, nullptr);
    EXPECT_EQ(q.first, q.last);
    EXPECT_EQ(q.first->frame, 11);
    EXPECT_EQ(q.first->sent, 0);
    EXPECT_EQ(q.first->time_stamp, 116u);
    EXPECT_FLOAT_EQ(q.first->view[0], 1.5f);
    EXPECT_FLOAT_EQ(q.first->view[1], -2.0f);
    // Removing the only record must reset both ends, or last would still point at it.
    sent_frame_pop(q);
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(q.first, nullptr);
    EXPECT_EQ(q.last, nullptr);
}

TEST(SentFrames, ClearEmptiesAnyLength) {
    for (int n : {0, 1, 5}) {
        Sent_frame_queue q;
        for (int i = 0; i < n; ++i) sent_frame_push(q, 1, i, VIEW);
        sent_frame_clear(q);
        EXPECT_EQ(q.count, 0);
        EXPECT_EQ(q.first, nullptr);
        EXPECT_EQ(q.last, nullptr);
        sent_frame_push(q, 1, 99, VIEW);  // usable again
        EXPECT_EQ(q.first->frame, 99);
    }
}

// Rates 0 to 2 are themselves the skip, even with an empty queue. For 3 and 4 it is the elapsed
// time divided by 16 times the delay, with a cap: 1000 / 80 gives 12, which comes out as 3.
TEST(SentFrames, SkipFollowsTheKeyRate) {
    struct Case {
        uint32_t key_rate;
        int32_t delay;
        bool empty;
        uint32_t oldest, now, skip;
    } cases[] = {
        {0, 5, false, 0, 1000, 0},
        {1, 5, false, 0, 1000, 1},
        {2, 5, true, 0, 1000, 2},
        {3, 5, false, 1000, 1079, 0},    // 79 / 80
        {3, 5, false, 1000, 1080, 1},
        {3, 5, false, 1000, 1239, 2},    // 239 / 80
        {3, 5, false, 1000, 2000, 3},    // capped
        {4, 1, false, 1000, 1064, 4},    // 64 / 16
        {3, 0, false, 0, 5000, 0},       // delay below 1
        {3, -2, false, 0, 5000, 0},
        {3, 5, true, 0, 5000, 0},        // nothing sent yet
        {3, 1, false, 0xfffffff0u, 0x10u, 2},  // the clock wrapped: 32 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key_rate << " " << c.delay << " " << c.now);
        Sent_frame_queue q;
        if (!c.empty) {
            sent_frame_push_at(q, 1, 1, VIEW, c.oldest);
            // This newer record carries the present time, so measuring from it instead of the
            // oldest would give 0.
            sent_frame_push_at(q, 1, 2, VIEW, c.now);
        }
        EXPECT_EQ(sent_frame_skip(q, c.key_rate, c.delay, c.now), c.skip);
    }
}

} // namespace
