// Texture images: what our PNG writer makes is read back the same, and hostile headers
// are refused from the header alone.
#include "data/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

std::vector<uint8_t> ramp(int32_t w, int32_t h) {
    std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + 11);
    return px;
}

// A PNG whose header claims width x height; its image data is that of a 1 x 1 image.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = qv::encode_png_rgba(1, 1, ramp(1, 1).data());
    // IHDR data starts after the signature (8), length (4) and type (4).
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST(Image, WrittenPngDecodesToTheSamePixels) {
    const auto px = ramp(5, 3);
    const auto png = qv::encode_png_rgba(5, 3, px.data());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(qv::image_check_header(png.data(), png.size(), w, h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    qv::Image_rgba img;
    ASSERT_TRUE(qv::decode_image(png.data(), png.size(), img));
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.pixels, px);
    EXPECT_TRUE(qv::encode_png_rgba(0, 3, px.data()).empty());
}

TEST(Image, HostileHeadersAreRefusedWithoutDecoding) {
    const auto good = qv::encode_png_rgba(2, 2, ramp(2, 2).data());
    std::vector<uint8_t> truncated(good.begin(), good.end() - 20);  // IDAT cut short
    std::vector<uint8_t> long_chunk = good;  // the IDAT chunk (after the 33 bytes of signature and IHDR) claims 2 GB
    long_chunk[33] = 0x7F;
    std::vector<uint8_t> bad_signature = good;
    bad_signature[1] = 'X';
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool header_ok;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"too short", {0x89, 'P', 'N', 'G'}, false},
        {"not an image", std::vector<uint8_t>(64, 0xEE), false},
        {"bad signature", bad_signature, false},
        {"65535 x 65535", png_claiming(65535, 65535), false},
        {"4097 wide", png_claiming(4097, 1), false},
        {"0 high", png_claiming(16, 0), false},
        {"2^31 wide", png_claiming(0x80000000u, 1), false},
        {"data cut short", truncated, false},
        {"chunk longer than the file", long_chunk, false},
    };
    for (const auto& c : cases) {
        int32_t w = -1, h = -1;
        EXPECT_EQ(qv::image_check_header(c.bytes.data(), c.bytes.size(), w, h), c.header_ok) << c.name;
        if (!c.header_ok) {
            EXPECT_EQ(w, 0) << c.name;
        }
        qv::Image_rgba img;
        img.width = 9;
        EXPECT_FALSE(qv::decode_image(c.bytes.data(), c.bytes.size(), img)) << c.name;
        EXPECT_EQ(img.width, 0) << c.name;
        EXPECT_TRUE(img.pixels.empty()) << c.name;
    }
}

TEST(Image, LargestAcceptedSizeIsTheCap) {
    int32_t w = 0, h = 0;
    const auto at_cap = png_claiming(4096, 4096);
    EXPECT_TRUE(qv::image_check_header(at_cap.data(), at_cap.size(), w, h));
    EXPECT_EQ(w, 4096);
    // The header passes but the data is that of a 1 x 1 image: decoding fails cleanly.
    qv::Image_rgba img;
    EXPECT_FALSE(qv::decode_image(at_cap.data(), at_cap.size(), img));
}

} // namespace
