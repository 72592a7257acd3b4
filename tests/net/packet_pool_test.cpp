// The message block, its frame and the pool of blocks.
#include "net/packet.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using net_test::Pool_checked;

TEST(PacketFrame, GoldenBytesOfAMessageWithoutPayload) {
    PacketData p{};
    ASSERT_TRUE(packet_frame(p, PACKET_TYPE_DISCONNECT, 0, 0));
    const uint8_t expected[24] = {0xaa, 0xaa, 0xaa, 0xaa, 0, 0, 0, 0, 4, 0, 0, 0,
                                  0,    0,    0,    0,    4, 0, 0, 0, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(p.wire_size, 24u);
    EXPECT_EQ(std::memcmp(p.wire, expected, sizeof expected), 0);
}

TEST(PacketFrame, PayloadSizesAtTheBlockLimit) {
    PacketData p{};
    // The largest payload fills the block exactly: L = 1,380, wire size 1,400.
    ASSERT_TRUE(packet_frame(p, 0xff000009u, 0x01020304u, 1376));
    EXPECT_EQ(p.wire_size, 1400u);
    EXPECT_EQ(packet_length(p), 1380u);
    EXPECT_EQ(p.wire[12], 0x04);
    EXPECT_EQ(p.wire[15], 0x01);
    EXPECT_EQ(p.wire[1396], 0x55);
    EXPECT_EQ(p.wire[1399], 0x55);
    // One more byte does not fit and leaves the block alone.
    PacketData q{};
    EXPECT_FALSE(packet_frame(q, 1, 0, 1377));
    EXPECT_EQ(q.wire_size, 0u);
    EXPECT_EQ(q.wire[0], 0);
}

class PacketPool : public Pool_checked {};

TEST_F(PacketPool, TheBlockAfterTheLastFailsAtOnceAndSaysSoOncePerSecond) {
    EXPECT_EQ(packet_pool().capacity(), 1000u);
    std::vector<PacketData*> held;
    while (packet_pool().used() < packet_pool().capacity()) held.push_back(alloc_packet());
    ASSERT_EQ(packet_pool().used(), 1000u);
    const uint64_t failures = packet_pool().failures();

    testing::internal::CaptureStdout();
    const uint64_t t0 = qv::monotonic_ms();
    PacketData* over = alloc_packet();
    PacketData* again = alloc_packet();
    const uint64_t took = qv::monotonic_ms() - t0;
    const std::string out = testing::internal::GetCapturedStdout();

    // Nobody releases a block here, so a pool that waited for one would never return.
    EXPECT_EQ(over, nullptr);
    EXPECT_EQ(again, nullptr);
    // The pool's clock is this one: within its second the second failure prints nothing;
    // a machine that took a second between the two may print it again.
    if (took < 1000)
        EXPECT_EQ(out, "mempool_over!\n") << "the second failure within a second prints nothing";
    else
        EXPECT_TRUE(out == "mempool_over!\n" || out == "mempool_over!\nmempool_over!\n") << out;
    EXPECT_EQ(packet_pool().failures(), failures + 2);
    for (PacketData* p : held) EXPECT_TRUE(packet_pool().release(p));
}

TEST_F(PacketPool, ABlockComesBackZeroed) {
    PacketData* p = alloc_packet();
    ASSERT_NE(p, nullptr);
    std::memset(static_cast<void*>(p), 0xAB, sizeof *p);
    release_packet(p);
    // The free stack is last in, first out: the same block comes back, all zero.
    PacketData* q = alloc_packet();
    ASSERT_EQ(q, p);
    const std::vector<uint8_t> zero(sizeof *q, 0);
    EXPECT_EQ(std::memcmp(q, zero.data(), sizeof *q), 0);
    release_packet(q);
}

TEST_F(PacketPool, DoubleAndForeignReleasesAreRefused) {
    PacketData* p = alloc_packet();
    PacketData* other = alloc_packet();
    const size_t used = packet_pool().used();
    EXPECT_TRUE(packet_pool().release(p));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(packet_pool().release(p));            // already back
    PacketData mine{};
    EXPECT_FALSE(packet_pool().release(&mine));        // not a pool block
    auto* inside = reinterpret_cast<PacketData*>(reinterpret_cast<uint8_t*>(other) + 8);
    EXPECT_FALSE(packet_pool().release(inside));       // not a block's start
    EXPECT_TRUE(packet_pool().release(nullptr));       // ignored
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(packet_pool().used(), used - 1) << "refused releases leave the count alone";
    EXPECT_NE(out.find("is not out"), std::string::npos) << out;
    EXPECT_NE(out.find("not a block of the pool"), std::string::npos) << out;
    // The refused double release did not put the block on the free stack twice:
    // two allocations give two different blocks.
    PacketData* a = alloc_packet();
    PacketData* b = alloc_packet();
    EXPECT_NE(a, b);
    release_packet(a);
    release_packet(b);
    release_packet(other);
}

} // namespace
