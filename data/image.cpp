#include "data/image.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

// The decoder is compiled here once, for the formats textures come in, and only
// from memory. Its own dimension limit is set to ours as a second guard.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 4096
// The decoder copies zero bytes from a null pointer on some damaged files; the copy is
// routed through a function that skips empty copies (the C library's memcpy must not
// be given a null pointer even for zero bytes).
static void* image_copy(void* to, const void* from, size_t n) { return n ? std::memcpy(to, from, n) : to; }
#define memcpy image_copy

// Every block the decoder asks for is refused above this size: the largest image
// at 16 bits a channel, with room for its row filters.
static constexpr size_t IMAGE_MAX_BLOCK = 2 * qv::IMAGE_MAX_PIXEL_BYTES + (size_t{1} << 20);
static void* image_malloc(size_t n) { return n > IMAGE_MAX_BLOCK ? nullptr : std::malloc(n); }
static void* image_realloc(void* p, size_t n) { return n > IMAGE_MAX_BLOCK ? nullptr : std::realloc(p, n); }
#define STBI_MALLOC image_malloc
#define STBI_REALLOC image_realloc
#define STBI_FREE std::free
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#undef memcpy

namespace qv {

static_assert(STBI_MAX_DIMENSIONS == IMAGE_MAX_DIMENSION);

namespace {

uint32_t big_endian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A PNG's chunks (length, type, data, CRC) must each lie inside the file up to IEND:
// the decoder would otherwise take a chunk's length on trust and reserve memory for
// data that is not there.
bool png_chunks_fit(const uint8_t* data, size_t size) {
    static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof SIGNATURE || std::memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0) return true;  // not a PNG
    size_t at = sizeof SIGNATURE;
    while (size - at >= 12) {
        const uint32_t length = big_endian32(data + at);
        if (length > size - at - 12) return false;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + static_cast<size_t>(length);
        if (end) return true;
    }
    return false;  // ends inside a chunk, or without IEND
}

} // namespace

bool image_check_header(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
    width = height = 0;
    if (!data || size == 0 || size > IMAGE_MAX_FILE_BYTES) return false;
    if (!png_chunks_fit(data, size)) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > IMAGE_MAX_DIMENSION || h > IMAGE_MAX_DIMENSION) return false;
    if (static_cast<size_t>(w) * static_cast<size_t>(h) * 4 > IMAGE_MAX_PIXEL_BYTES) return false;
    width = w;
    height = h;
    return true;
}

bool decode_image(const uint8_t* data, size_t size, Image_rgba& out) {
    out = Image_rgba{};
    int32_t w = 0, h = 0;
    if (!image_check_header(data, size, w, h)) return false;
    int dw = 0, dh = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &dw, &dh, &channels, 4);
    if (!pixels) return false;
    // The decoder must agree with the header it was checked by.
    if (dw != w || dh != h) {
        stbi_image_free(pixels);
        return false;
    }
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    out.width = w;
    out.height = h;
    out.pixels.assign(pixels, pixels + bytes);
    stbi_image_free(pixels);
    return true;
}

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Length, type, data and the CRC over type and data.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    put_u32(out, static_cast<uint32_t>(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<uint32_t>(crc));
}

} // namespace

std::vector<uint8_t> encode_png_rgba(int32_t width, int32_t height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return {};
    const size_t row = static_cast<size_t>(width) * 4;
    // Each row starts with filter type 0 (none).
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const uint8_t* src = rgba + row * static_cast<size_t>(y);
        raw.insert(raw.end(), src, src + row);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packed_size);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter set 0, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

} // namespace qv
