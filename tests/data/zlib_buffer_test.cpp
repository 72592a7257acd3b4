/*
 * Tests zlib compression and decompression through two layers: the Zlib_buffer functions, which
 * own their output and print a line on failure, and the qv functions, which write into the
 * caller's memory and report by return value. Predictable sample data goes through a round trip or
 * is compared with zlib's own one-call result. Damaged streams and wrong sizes must fail and leave
 * no output buffer behind. The later tests mix failing and good calls, and run two threads at
 * once, to show that a reused stream carries nothing from one call into the next.
 */
#include "data/zlib_buffer.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using data_test::console_of;
using data_test::line_count;

namespace {

// Repeatable data that compresses well but is not one plain repetition.
std::vector<uint8_t> sample(size_t n) {
    std::vector<uint8_t> v(n);
    // The text has 14 characters, so i % 14 never reaches the terminator. Every 97 bytes the
    // characters shift by 0, 1 or 2: byte 97 is the space at index 13 plus 1, an exclamation mark.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>("quorvane text "[i % 14] + (i / 97) % 3);
    return v;
}

// The level-1 stream of data, through compress_buffer.
std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& data) {
    Zlib_buffer c;
    uint32_t size = 0;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(compress_buffer(c, data.data(), static_cast<uint32_t>(data.size()), size));
    // Copies the bytes out, so the result does not depend on c after the return.
    return {c.output, c.output + size};
}

} // namespace

TEST(ZlibBuffer, RoundTrip) {
    const auto in = sample(10000);
    Zlib_buffer c;
    uint32_t size = 0;
    ASSERT_TRUE(compress_buffer(c, in.data(), static_cast<uint32_t>(in.size()), size));
    EXPECT_EQ(size, c.output_size);
    EXPECT_LT(size, in.size());
    EXPECT_EQ(c.output[0], 0x78);  // a zlib header

    Zlib_buffer u;
    // The caller must know the exact unpacked size; the tests below show that one byte less or
    // more is refused.
    ASSERT_TRUE(uncompress_buffer(u, static_cast<uint32_t>(in.size()), c.output, size));
    ASSERT_EQ(u.output_size, in.size());
    EXPECT_EQ(std::vector<uint8_t>(u.output, u.output + u.output_size), in);
}

// A zlib stream spends 6 bytes on its header and checksum alone, so seven distinct bytes cannot
// come out shorter than they went in.
TEST(ZlibBuffer, ShortInputsThatDoNotShrinkFail) {
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    Zlib_buffer c;
    // Starts at a nonzero value so that the 0 checked below proves the failing call wrote it.
    uint32_t size = 99;
    std::string out = console_of([&] { EXPECT_FALSE(compress_buffer(c, seven, 7, size)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(c.output, nullptr);
    EXPECT_EQ(size, 0u);
    // Empty input takes the same path: one console line and no buffer.
    out = console_of([&] { EXPECT_FALSE(compress_buffer(c, seven, 0, size)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(c.output, nullptr);
}

TEST(ZlibBuffer, QuietCompressionReportsFitOrNot) {
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t out[64];
    // Room for the header and checksum but no data, so the call returns 0 for "does not fit".
    EXPECT_EQ(qv::zlib_compress_into(seven, 7, out, 6), 0u);
    // Here a stream longer than its input is accepted, unlike in compress_buffer; only the room
    // given decides.
    const uint32_t used = qv::zlib_compress_into(seven, 7, out, sizeof out);
    ASSERT_GT(used, 0u);
    Zlib_buffer u;
    ASSERT_TRUE(uncompress_buffer(u, 7, out, used));
    EXPECT_EQ(std::vector<uint8_t>(u.output, u.output + 7), std::vector<uint8_t>(seven, seven + 7));
}

TEST(ZlibBuffer, FullSizeSmallerThanTheDataFails) {
    const auto z = zlib_of(sample(1000));
    Zlib_buffer u;
    std::string out = console_of([&] { EXPECT_FALSE(uncompress_buffer(u, 999, z.data(), z.size())); });
    // The whole message is compared, so rewording it breaks this test. -5 is zlib's Z_BUF_ERROR.
    EXPECT_EQ(out, "Z FAIL -5　???\n");
    EXPECT_EQ(u.output, nullptr);
    EXPECT_EQ(u.output_size, 0u);
}

TEST(ZlibBuffer, FullSizeLargerThanTheDataFails) {
    // Declaring one byte more than the stream holds must not hand out a byte
    // nobody wrote.
    const auto z = zlib_of(sample(1000));
    Zlib_buffer u;
    // The stream is intact and ends properly after 1000 bytes, so the failure has to come from
    // comparing the byte count with the declared size.
    std::string out = console_of([&] { EXPECT_FALSE(uncompress_buffer(u, 1001, z.data(), z.size())); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(u.output, nullptr);
}

TEST(ZlibBuffer, TruncatedAndGarbageStreamsFail) {
    const auto z = zlib_of(sample(1000));
    Zlib_buffer u;
    // Half a stream has a valid header but stops before its end and checksum.
    std::string out = console_of([&] { EXPECT_FALSE(uncompress_buffer(u, 1000, z.data(), z.size() / 2)); });
    EXPECT_EQ(line_count(out), 1) << out;
    const uint8_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // This fails at the header: the low four bits of the first byte are 1, where zlib needs 8 for
    // deflate.
    out = console_of([&] { EXPECT_FALSE(uncompress_buffer(u, 1000, garbage, 8)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(u.output, nullptr);
}

TEST(ZlibBuffer, TakeOutputHandsTheBufferOver) {
    const auto in = sample(100);
    Zlib_buffer c;
    uint32_t size;
    ASSERT_TRUE(compress_buffer(c, in.data(), 100, size));
    // Ownership moves to the caller, and c forgets both pointer and size. The caller releases the
    // memory with std::free, so the buffer has to come from the malloc family.
    uint8_t* p = c.take_output();
    EXPECT_EQ(c.output, nullptr);
    EXPECT_EQ(c.output_size, 0u);
    std::free(p);
}

namespace {

// zlib's own one-call level-1 compression: the bytes a stream set up from scratch gives.
std::vector<uint8_t> reference_level1(const std::vector<uint8_t>& data) {
    // compressBound gives the worst case, so compress2 cannot run out of room. size goes in as the
    // capacity and comes back as the bytes used, hence the resize below.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 1), Z_OK);
    out.resize(size);
    return out;
}

// Returns an empty vector when the stream does not fit, because the call then reports 0 bytes
// used.
std::vector<uint8_t> compressed_into(const std::vector<uint8_t>& data, uint32_t capacity) {
    std::vector<uint8_t> out(capacity);
    const uint32_t used = qv::zlib_compress_into(data.data(), static_cast<uint32_t>(data.size()), out.data(), capacity);
    out.resize(used);
    return out;
}

} // namespace

// The stream is kept from call to call: every call, after a failed one too, gives the
// bytes of a new stream, and a larger input after a smaller one carries nothing over.
TEST(ZlibBuffer, CallAfterCallGivesTheBytesOfANewStream) {
    // Sizes go down and up, so leftovers from a longer input could show in a shorter one and the
    // other way round. The second round also runs the first input after the one-byte one.
    const std::vector<uint8_t> inputs[] = {sample(10000), sample(37), sample(20000), sample(1)};
    for (int round = 0; round < 2; ++round) {
        for (const auto& in : inputs) {
            const auto reference = reference_level1(in);
            EXPECT_EQ(compressed_into(in, qv::zlib_compress_bound(static_cast<uint32_t>(in.size()))), reference);
            // Too little room: nothing, and the next call is whole again.
            EXPECT_TRUE(compressed_into(in, static_cast<uint32_t>(reference.size()) - 1).empty());
        }
    }
}

TEST(ZlibBuffer, InflateAfterAFailedOneIsWhole) {
    const auto in = sample(5000);
    const auto z = reference_level1(in);
    std::vector<uint8_t> out(in.size());
    const uint8_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const uint8_t* bytes;
        uint32_t size;
        uint32_t out_size;
        bool whole;
    };
    // The order is the test: a good stream follows the garbage, and the last good one follows two
    // different failures in a row.
    const Case cases[] = {
        {z.data(), static_cast<uint32_t>(z.size()), 5000, true},
        {garbage, 8, 5000, false},
        {z.data(), static_cast<uint32_t>(z.size()), 5000, true},
        {z.data(), static_cast<uint32_t>(z.size() / 2), 5000, false},   // cut short
        {z.data(), static_cast<uint32_t>(z.size()), 4999, false},       // more data than room
        {z.data(), static_cast<uint32_t>(z.size()), 5000, true},
    };
    for (const Case& c : cases) {
        // Clears the result of the previous case, so old correct bytes cannot pass for new ones.
        std::fill(out.begin(), out.end(), 0);
        EXPECT_EQ(qv::zlib_uncompress_into(c.bytes, c.size, out.data(), c.out_size), c.whole);
        // After a failure the contents are not checked, since part of the data may already have
        // been written.
        if (c.whole) {
            EXPECT_EQ(out, in);
        }
    }
}

// Each thread has a stream of its own: threads compressing at once get whole streams.
TEST(ZlibBuffer, ThreadsCompressAtOnce) {
    const auto a = sample(30000);
    auto b = sample(30000);
    // Same length but different bytes, so output mixed up between the threads would not match its
    // reference.
    std::reverse(b.begin(), b.end());
    const auto ref_a = reference_level1(a), ref_b = reference_level1(b);
    // Each thread writes only its own element, and the main thread reads them after both joins, so
    // no lock is needed.
    bool ok[2] = {true, true};
    auto run = [](const std::vector<uint8_t>& in, const std::vector<uint8_t>& ref, bool& good) {
        for (int i = 0; i < 50; ++i) {
            std::vector<uint8_t> back(in.size());
            const auto z = compressed_into(in, qv::zlib_compress_bound(static_cast<uint32_t>(in.size())));
            // Once good is false the && chain skips the unpacking, but the loop keeps compressing
            // so the other thread still has company.
            good = good && z == ref &&
                   qv::zlib_uncompress_into(z.data(), static_cast<uint32_t>(z.size()), back.data(),
                                            static_cast<uint32_t>(back.size())) &&
                   back == in;
        }
    };
    // std::thread copies its arguments, so the wrappers are needed to pass references. The vectors
    // and flags must outlive the threads, which the joins below ensure.
    std::thread ta(run, std::cref(a), std::cref(ref_a), std::ref(ok[0]));
    std::thread tb(run, std::cref(b), std::cref(ref_b), std::ref(ok[1]));
    ta.join();
    tb.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}
