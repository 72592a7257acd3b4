/*
 * Judges a drawn frame against a stored PNG and reports the outcome as a gtest assertion result.
 * matches_reference_picture drives the rest: it decodes the reference, has compare_pictures gather
 * the pixel statistics, lets within decide, and puts describe's text in the failure. The channel
 * tolerance is applied while counting and the share only in within, so both must come from the
 * same Picture_tolerance.
 */
#include "tests/client/picture_compare.h"

#include "client/shell/screenshot.h"
#include "data/file_io.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

bool Picture_difference::within(const Picture_tolerance& t) const {
    // The bound is inclusive: at a share of 0.002, an 800 x 600 picture (480000 pixels) passes
    // with 960 differing pixels and fails with 961.
    return same_size && static_cast<double>(differing) <= t.differing_share * static_cast<double>(total);
}

std::string Picture_difference::describe() const {
    char line[200];
    if (!same_size) return "the pictures differ in size";
    std::snprintf(line, sizeof line, "%zu of %zu pixels differ (%.3f %%), the first at (%d, %d), largest channel difference %d",
                  differing, total, total ? 100.0 * static_cast<double>(differing) / static_cast<double>(total) : 0.0,
                  first_x, first_y, largest);
    return line;
}

Picture_difference compare_pictures(const qv::Image_rgba& reference, const qv::Image_rgba& actual, int channel) {
    Picture_difference d;
    const size_t pixels = static_cast<size_t>(reference.width) * static_cast<size_t>(reference.height);
    // The buffer lengths are checked too, because the loop indexes both pictures by the
    // reference's pixel count, four bytes a pixel.
    d.same_size = reference.width == actual.width && reference.height == actual.height &&
                  reference.pixels.size() == pixels * 4 && actual.pixels.size() == pixels * 4;
    if (!d.same_size) return d;
    d.total = pixels;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) {
            const int diff = std::abs(int{reference.pixels[i * 4 + c]} - int{actual.pixels[i * 4 + c]});
            if (diff > worst) worst = diff;
        }
        // Updated before the tolerance test, so largest also reports differences small enough to
        // match.
        if (worst > d.largest) d.largest = worst;
        if (worst <= channel) continue;
        // The old count is tested, so only the first differing pixel sets the position: at width
        // 800, index 1605 gives (5, 2).
        if (d.differing++ == 0) {
            d.first_x = static_cast<int>(i % static_cast<size_t>(reference.width));
            d.first_y = static_cast<int>(i / static_cast<size_t>(reference.width));
        }
    }
    return d;
}

bool read_picture(const std::string& path, qv::Image_rgba& out) {
    std::vector<uint8_t> bytes;
    bool too_large = false;
    return qv::read_small_file(path, 64u << 20, bytes, too_large) && qv::decode_image(bytes.data(), bytes.size(), out);
}

testing::AssertionResult matches_reference_picture(qv::gfx::Window& window, const qv::Image_rgba& actual,
                                                   const std::string& name, Picture_tolerance tolerance) {
    const std::string folder = std::string(QV_SOURCE_DIR) + "/tests/client/reference";
    std::string why;
    const char* write = std::getenv("QV_WRITE_REFERENCE");
    // Only the exact value "1" rewrites the reference; with any other value the comparison runs.
    if (write && std::string(write) == "1") {
        if (!save_screenshot(window, folder, name, why)) return testing::AssertionFailure() << why;
        return testing::AssertionFailure() << "reference written to " << folder << "/" << name
                                           << ".png; run again without QV_WRITE_REFERENCE";
    }
    qv::Image_rgba reference;
    if (!read_picture(folder + "/" + name + ".png", reference))
        return testing::AssertionFailure() << "no reference picture " << folder << "/" << name << ".png";
    const Picture_difference d = compare_pictures(reference, actual, tolerance.channel);
    if (d.within(tolerance)) return testing::AssertionSuccess();
    testing::AssertionResult result = testing::AssertionFailure() << d.describe();
    // If this save fails, the mismatch is still returned, just without the note on where the frame
    // is.
    if (save_screenshot(window, folder, name + ".actual", why))
        result << "; the frame drawn is in " << folder << "/" << name << ".actual.png";
    return result;
}
