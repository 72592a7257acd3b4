#pragma once
// Images for textures: decoded from memory (PNG, JPEG, BMP, TGA) into 32-bit RGBA,
// and PNG written by our own tools. Image bytes come from archives and loose files
// that anyone can edit, so the size is checked from the header before any pixel
// memory is taken: an image over the caps, or bytes that are no image we read, are
// refused.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Largest width or height accepted, the largest file, and the largest decoded image.
inline constexpr int32_t IMAGE_MAX_DIMENSION = 4096;
inline constexpr size_t IMAGE_MAX_FILE_BYTES = size_t{32} << 20;
inline constexpr size_t IMAGE_MAX_PIXEL_BYTES = size_t{64} << 20;

// Pixels top row first, four bytes a pixel in the order R, G, B, A.
struct Image_rgba {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Reads only the header: true with the size when the bytes start an image of a
// kind we read whose size is within the caps.
bool image_check_header(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

// Decodes a whole image. False (out emptied) when the header check fails or the
// image data is damaged. Images without alpha come out opaque.
bool decode_image(const uint8_t* data, size_t size, Image_rgba& out);

// A PNG file of the RGBA pixels (8 bits a channel, colour type 6, no interlace).
std::vector<uint8_t> encode_png_rgba(int32_t width, int32_t height, const uint8_t* rgba);

} // namespace qv
