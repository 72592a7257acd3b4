#pragma once
// Comparing a drawn frame with a reference picture. Pictures of the same screen
// drawn by two machines differ a little (font hinting, filtering, rounding at the
// edges), so a pixel counts as different only beyond a per-channel tolerance, and
// a picture matches while no more than a share of its pixels differ.
#include "data/image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace qv::gfx {
class Window;
}

struct Picture_tolerance {
    int channel = 8;              // largest difference of one channel (R, G, B or A) that still matches
    double differing_share = 0.002;  // largest share of differing pixels (0.002 = 0.2 %)
};

struct Picture_difference {
    bool same_size = false;
    size_t differing = 0;         // pixels with a channel beyond the tolerance
    size_t total = 0;
    int largest = 0;              // the largest channel difference seen
    int first_x = -1, first_y = -1;  // the first differing pixel (top row first)

    bool within(const Picture_tolerance& t) const;
    // One line: sizes, count and share of differing pixels, the first and the largest.
    std::string describe() const;
};

Picture_difference compare_pictures(const qv::Image_rgba& reference, const qv::Image_rgba& actual, int channel);

// Reads a PNG (or any image we decode) from a file; false when it cannot.
bool read_picture(const std::string& path, qv::Image_rgba& out);

// The window's frame (already read into actual) against the reference picture
// tests/client/reference/<name>.png. With QV_WRITE_REFERENCE=1 the frame is written
// as the reference instead and the result is a failure, so a rewritten picture is
// never taken as a pass. On a mismatch the frame is saved beside the reference as
// <name>.actual.png for a look.
testing::AssertionResult matches_reference_picture(qv::gfx::Window& window, const qv::Image_rgba& actual,
                                                   const std::string& name, Picture_tolerance tolerance);
