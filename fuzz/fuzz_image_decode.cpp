// Texture images come from archives and loose files anyone can edit: the decoder must
// refuse what is over the caps from the header alone and never read or write out of
// bounds on damaged data.
#include "data/image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t w = 0, h = 0;
    const bool header = qv::image_check_header(data, size, w, h);
    if (header && (w <= 0 || h <= 0 || w > qv::IMAGE_MAX_DIMENSION || h > qv::IMAGE_MAX_DIMENSION)) __builtin_trap();
    qv::Image_rgba img;
    if (qv::decode_image(data, size, img)) {
        if (!header || img.width != w || img.height != h) __builtin_trap();
        if (img.pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) __builtin_trap();
    } else if (img.width != 0 || !img.pixels.empty()) {
        __builtin_trap();
    }
    return 0;
}
