// The per-channel receive queues.
#include "net/receive_queue.h"
#include "net/packet_types.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class ReceiveQueues : public net_test::Pool_checked {
protected:
    // A block marked with a number (in its socket field) on a channel.
    void push(uint32_t channel, uint32_t mark) {
        PacketData* p = alloc_packet();
        ASSERT_NE(p, nullptr);
        p->socket = mark;
        q.push(channel, p);
    }
    uint32_t pop_mark(uint32_t channel) {
        PacketData* p = q.pop(channel);
        if (!p) return 0;
        uint32_t m = p->socket;
        release_packet(p);
        return m;
    }
    Receive_queues q;
};

TEST_F(ReceiveQueues, EachChannelIsFirstInFirstOut) {
    push(5, 1);
    push(0, 2);
    push(5, 3);
    push(5, 4);
    EXPECT_EQ(q.size(5), 3u);
    EXPECT_EQ(pop_mark(5), 1u);
    EXPECT_EQ(pop_mark(5), 3u);
    EXPECT_EQ(pop_mark(0), 2u);
    EXPECT_EQ(pop_mark(5), 4u);
    EXPECT_EQ(pop_mark(5), 0u);
}

TEST_F(ReceiveQueues, AChannelExistsOnlyWhileItHoldsMessages) {
    EXPECT_EQ(q.pop(9), nullptr);
    EXPECT_TRUE(q.empty(9));
    EXPECT_EQ(q.channel_count(), 0u) << "a pop on a channel never used leaves nothing behind";
    push(9, 1);
    push(10, 2);
    EXPECT_EQ(q.channel_count(), 2u);
    EXPECT_FALSE(q.empty(9));
    EXPECT_EQ(pop_mark(9), 1u);
    EXPECT_TRUE(q.empty(9));
    EXPECT_EQ(q.channel_count(), 1u) << "the emptied channel is removed";
    q.clear(10);
    EXPECT_EQ(q.channel_count(), 0u);
}

// With a limit of 3, one connection holds at most three blocks on the frame channels
// together; channel 0 and the other connections are not touched by it, and a block
// that leaves (popped or cleared) makes room again.
TEST_F(ReceiveQueues, AConnectionHoldsAtMostTheLimitOfFrameBlocks) {
    q.limit_frame_blocks_per_connection(3);
    const size_t base = packet_pool().used();
    testing::internal::CaptureStdout();
    for (uint32_t channel = 5; channel <= 8; ++channel) push(channel, 9);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(q.frame_blocks_of(9), 3u);
    EXPECT_TRUE(q.empty(8)) << "the fourth was refused";
    EXPECT_EQ(q.refused(), 1u);
    EXPECT_EQ(packet_pool().used(), base + 3) << "the refused block went back to the pool";
    EXPECT_EQ(line, "drop channel=8 sock=9: too many frame messages waiting\n");
    for (int i = 0; i < 5; ++i) push(0, 9);
    push(8, 10);
    EXPECT_EQ(q.size(0), 5u);
    EXPECT_EQ(q.frame_blocks_of(10), 1u);
    EXPECT_EQ(pop_mark(5), 9u);
    push(8, 9);
    EXPECT_EQ(q.size(8), 2u);
    q.clear_frames_below(7);
    EXPECT_EQ(q.frame_blocks_of(9), 2u);
    q.clear(8);
    EXPECT_EQ(q.frame_blocks_of(9), 1u);
    EXPECT_EQ(q.frame_blocks_of(10), 0u);
    q.clear_all();
    EXPECT_EQ(q.frame_blocks_of(9), 0u);
    EXPECT_EQ(packet_pool().used(), base);
}

// With a hold of 3, a connection with three or more blocks on the frame channels is
// held back (its reader waits) but nothing it sends is refused; it has room again, and
// the room is announced once, as its count drops below the hold. Channel 0 is not
// counted, and a connection held back for both kinds is listed once.
TEST_F(ReceiveQueues, AConnectionAtItsFrameHoldIsHeldBackAndNothingIsRefused) {
    q.hold_frame_blocks_per_connection(3);
    int rooms = 0;
    q.set_on_room([&] { ++rooms; });
    for (int i = 0; i < 4; ++i) push(0, 9);
    EXPECT_TRUE(q.held_back_connections().empty()) << "channel 0 does not count";
    push(5, 9);
    push(6, 9);
    EXPECT_TRUE(q.held_back_connections().empty());
    push(6, 9);
    push(7, 9);
    push(8, 10);
    EXPECT_EQ(q.held_back_connections(), std::vector<uint32_t>{9});
    EXPECT_EQ(q.refused(), 0u) << "held back, never refused";
    EXPECT_EQ(q.frame_blocks_of(9), 4u);
    EXPECT_EQ(pop_mark(5), 9u);
    EXPECT_EQ(rooms, 0) << "still at the hold";
    EXPECT_EQ(q.held_back_connections(), std::vector<uint32_t>{9});
    EXPECT_EQ(pop_mark(6), 9u);
    EXPECT_EQ(rooms, 1);
    EXPECT_TRUE(q.held_back_connections().empty());
    q.clear(6);
    q.clear(7);
    EXPECT_EQ(rooms, 1);
    // At both limits at once: listed once.
    q.limit_system_blocks_per_connection(2);
    for (uint32_t channel = 20; channel < 23; ++channel) push(channel, 11);
    push(0, 11);
    push(0, 11);
    EXPECT_EQ(q.held_back_connections(), (std::vector<uint32_t>{9, 11}));
    q.set_on_room(nullptr);
    q.clear_all();
}

// Beyond the hold, a connection's frame messages are kept as copies of their wire bytes
// (the blocks go back to the pool at once) until the kept bytes reach their bound: only
// then is its reader held back. Every message comes back whole, in order, in a block of
// its own; the room is announced once the kept bytes drop below the bound again.
TEST_F(ReceiveQueues, BeyondTheHoldFramesAreKeptOutsideThePoolUpToTheirBound) {
    const size_t base = packet_pool().used();
    q.hold_frame_blocks_per_connection(2);
    q.keep_frame_bytes_per_connection(3 * 100);
    int rooms = 0;
    q.set_on_room([&] { ++rooms; });
    // Messages of 100 wire bytes, each marked in its payload.
    const auto put = [&](uint32_t channel, uint8_t mark) {
        PacketData* p = alloc_packet();
        ASSERT_NE(p, nullptr);
        packet_frame(*p, PACKET_TYPE_SERVER_FRAME_END, channel, 76);
        packet_payload(*p)[0] = mark;
        p->socket = 9;
        q.push(channel, p);
    };
    const auto take = [&](uint32_t channel) -> int {
        PacketData* p = q.pop(channel);
        if (!p) return -1;
        EXPECT_EQ(p->wire_size, 100u);
        EXPECT_EQ(p->socket, 9u);
        EXPECT_EQ(packet_channel(*p), channel);
        const int mark = packet_payload(*p)[0];
        release_packet(p);
        return mark;
    };
    for (uint8_t m = 1; m <= 4; ++m) put(1 + (m - 1) / 2, m);  // frames 1 and 2, two messages each
    EXPECT_EQ(q.frame_blocks_of(9), 2u) << "two held in blocks";
    EXPECT_EQ(q.kept_frame_bytes_of(9), 200u) << "two kept";
    EXPECT_EQ(packet_pool().used(), base + 2) << "the kept ones hold no block";
    EXPECT_TRUE(q.held_back_connections().empty()) << "below the bound: still read";
    put(3, 5);
    EXPECT_EQ(q.held_back_connections(), std::vector<uint32_t>{9}) << "at the bound";
    EXPECT_EQ(q.refused(), 0u);
    EXPECT_EQ(take(1), 1);
    EXPECT_EQ(rooms, 1) << "a block is free again: the next message takes it";
    EXPECT_TRUE(q.held_back_connections().empty());
    put(3, 6);
    EXPECT_EQ(q.frame_blocks_of(9), 2u);
    EXPECT_EQ(q.kept_frame_bytes_of(9), 300u);
    EXPECT_EQ(q.held_back_connections(), std::vector<uint32_t>{9});
    EXPECT_EQ(take(2), 3) << "a kept one: the blocks stay at the hold";
    EXPECT_EQ(rooms, 2) << "the kept bytes dropped below their bound";
    EXPECT_TRUE(q.held_back_connections().empty());
    EXPECT_EQ(take(1), 2);
    EXPECT_EQ(take(2), 4);
    EXPECT_EQ(take(3), 5);
    EXPECT_EQ(take(3), 6);
    EXPECT_EQ(take(3), -1);
    EXPECT_EQ(q.kept_frame_bytes_of(9), 0u);
    // Without a bound nothing is kept: the hold holds the reader back as before.
    q.keep_frame_bytes_per_connection(0);
    for (uint8_t m = 1; m <= 3; ++m) put(4, m);
    EXPECT_EQ(q.kept_frame_bytes_of(9), 0u);
    EXPECT_EQ(q.held_back_connections(), std::vector<uint32_t>{9});
    q.clear_all();
    q.set_on_room(nullptr);
    EXPECT_EQ(packet_pool().used(), base);
}

// A kept message waits while the pool has no block to give it back in.
TEST_F(ReceiveQueues, AKeptFrameWaitsForAFreeBlock) {
    q.hold_frame_blocks_per_connection(1);
    q.keep_frame_bytes_per_connection(1 << 20);
    push(1, 7);
    push(1, 7);
    std::vector<PacketData*> taken;
    for (PacketData* p = alloc_packet(); p; p = alloc_packet()) taken.push_back(p);
    PacketData* first = q.pop(1);
    ASSERT_NE(first, nullptr) << "the first was in a block";
    EXPECT_EQ(q.pop(1), nullptr) << "no block for the kept one";
    EXPECT_FALSE(q.empty(1));
    release_packet(first);
    PacketData* second = q.pop(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->socket, 7u);
    release_packet(second);
    for (PacketData* p : taken) release_packet(p);
}

TEST_F(ReceiveQueues, ClearsReleaseTheirBlocks) {
    const size_t base = packet_pool().used();
    push(0, 1);
    push(0, 2);
    push(3, 3);
    push(4, 4);
    push(4, 5);
    q.clear(4);
    EXPECT_EQ(packet_pool().used(), base + 3);
    EXPECT_EQ(q.size(3), 1u);

    push(7, 6);
    q.clear_frames();
    EXPECT_EQ(q.channel_count(), 1u);
    EXPECT_EQ(q.size(0), 2u) << "channel 0 and its messages stay";
    EXPECT_EQ(pop_mark(0), 1u);
    EXPECT_EQ(packet_pool().used(), base + 1);

    // Frames already past go; channel 0, the frame given and later ones stay.
    push(2, 8);
    push(5, 9);
    push(6, 10);
    push(9, 11);
    q.clear_frames_below(6);
    EXPECT_EQ(q.channel_count(), 3u);
    EXPECT_TRUE(q.empty(2));
    EXPECT_TRUE(q.empty(5));
    EXPECT_EQ(pop_mark(6), 10u);
    EXPECT_EQ(pop_mark(9), 11u);
    EXPECT_EQ(q.size(0), 1u);
    EXPECT_EQ(packet_pool().used(), base + 1);

    push(8, 7);
    q.clear_all();
    EXPECT_EQ(q.channel_count(), 0u);
    EXPECT_EQ(packet_pool().used(), base);
}

TEST_F(ReceiveQueues, AWindowRefusesOtherChannelsOnArrival) {
    q.accept_window(100, 4);  // channels 100..103 and channel 0
    const size_t base = packet_pool().used();
    testing::internal::CaptureStdout();
    struct Case {
        uint32_t channel;
        bool kept;
    };
    for (Case c : {Case{0, true}, Case{99, false}, Case{100, true}, Case{103, true}, Case{104, false},
                   Case{0xFFFFFFFFu, false}, Case{1, false}}) {
        PacketData* p = alloc_packet();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(q.push(c.channel, p), c.kept) << c.channel;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(q.refused(), 4u);
    EXPECT_EQ(packet_pool().used(), base + 3) << "refused blocks go back to the pool at once";
    EXPECT_EQ(q.channel_count(), 3u);
    // One line for the burst of refusals, not one per message.
    EXPECT_EQ(out, "drop channel=63 sock=0\n");

    // A window that wraps past the largest channel number.
    q.accept_window(0xFFFFFFFEu, 4);
    PacketData* p = alloc_packet();
    EXPECT_TRUE(q.push(1, p));
    q.accept_every_channel();
    EXPECT_TRUE(q.push(5000, alloc_packet()));
    q.clear_all();
}

} // namespace

namespace {

// A polling loop may wait for the next arrival: it wakes as soon as a block is taken
// into a channel, and only then; a refused block (outside the window) wakes nobody.
TEST_F(ReceiveQueues, AWaitEndsWithTheNextArrivalAndNotBefore) {
    const uint64_t seen = q.arrivals();
    EXPECT_FALSE(q.wait_for_arrival(seen, 5));  // nothing came: the bound ends the wait

    q.accept_window(10, 2);
    push(50, 1);  // outside the window: released on arrival
    EXPECT_EQ(q.arrivals(), seen);
    EXPECT_FALSE(q.wait_for_arrival(seen, 5));

    std::thread producer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        push(10, 2);
    });
    EXPECT_TRUE(q.wait_for_arrival(seen, net_test::DEADLINE_MS));
    producer.join();
    EXPECT_EQ(q.arrivals(), seen + 1);
    EXPECT_TRUE(q.wait_for_arrival(seen, 0));  // an arrival already noted ends it at once
    EXPECT_EQ(pop_mark(10), 2u);
}

} // namespace
