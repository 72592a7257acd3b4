#include "data/zlib_buffer.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using data_test::console_of;
using data_test::line_count;

namespace {

std::vector<uint8_t> sample(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>("quorvane text "[i % 14] + (i / 97) % 3);
    return v;
}

// The level-1 stream of data, through compress_buffer.
std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& data) {
    Zlib_buffer c;
    uint32_t size = 0;
    EXPECT_TRUE(compress_buffer(c, data.data(), static_cast<uint32_t>(data.size()), size));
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
    ASSERT_TRUE(uncompress_buffer(u, static_cast<uint32_t>(in.size()), c.output, size));
    ASSERT_EQ(u.output_size, in.size());
    EXPECT_EQ(std::vector<uint8_t>(u.output, u.output + u.output_size), in);
}

TEST(ZlibBuffer, ShortInputsThatDoNotShrinkFail) {
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    Zlib_buffer c;
    uint32_t size = 99;
    std::string out = console_of([&] { EXPECT_FALSE(compress_buffer(c, seven, 7, size)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(c.output, nullptr);
    EXPECT_EQ(size, 0u);
    out = console_of([&] { EXPECT_FALSE(compress_buffer(c, seven, 0, size)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(c.output, nullptr);
}

TEST(ZlibBuffer, QuietCompressionReportsFitOrNot) {
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t out[64];
    EXPECT_EQ(qv::zlib_compress_into(seven, 7, out, 6), 0u);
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
    EXPECT_EQ(out, "Z FAIL -5　???\n");
    EXPECT_EQ(u.output, nullptr);
    EXPECT_EQ(u.output_size, 0u);
}

TEST(ZlibBuffer, FullSizeLargerThanTheDataFails) {
    // Declaring one byte more than the stream holds must not hand out a byte
    // nobody wrote.
    const auto z = zlib_of(sample(1000));
    Zlib_buffer u;
    std::string out = console_of([&] { EXPECT_FALSE(uncompress_buffer(u, 1001, z.data(), z.size())); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(u.output, nullptr);
}

TEST(ZlibBuffer, TruncatedAndGarbageStreamsFail) {
    const auto z = zlib_of(sample(1000));
    Zlib_buffer u;
    std::string out = console_of([&] { EXPECT_FALSE(uncompress_buffer(u, 1000, z.data(), z.size() / 2)); });
    EXPECT_EQ(line_count(out), 1) << out;
    const uint8_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    out = console_of([&] { EXPECT_FALSE(uncompress_buffer(u, 1000, garbage, 8)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(u.output, nullptr);
}

TEST(ZlibBuffer, TakeOutputHandsTheBufferOver) {
    const auto in = sample(100);
    Zlib_buffer c;
    uint32_t size;
    ASSERT_TRUE(compress_buffer(c, in.data(), 100, size));
    uint8_t* p = c.take_output();
    EXPECT_EQ(c.output, nullptr);
    EXPECT_EQ(c.output_size, 0u);
    std::free(p);
}
