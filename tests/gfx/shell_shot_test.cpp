// Pictures of the drawn frame: the input script's shot lines saved by the shell, the
// names it refuses, and the draw-call log naming a texture by the file it came from.
#include "client/shell/draw_recorder.h"
#include "client/shell/screenshot.h"
#include "data/file_io.h"
#include "data/image.h"
#include "platform/gfx/events.h"
#include "tests/client/shell/shell_test_util.h"
#include "tests/gfx/gfx_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gfx_test::hex;

void copy_starter_archive(const fs::path& to) {
    fs::copy_file(fs::path(QV_BIN_DIR) / "trchara", to / "trchara", fs::copy_options::overwrite_existing);
}

// A script that does not parse fails the test here with its reason, but the helper still returns
// what it has: EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::vector<qv::gfx::Scripted_event> script(const std::string& text) {
    std::vector<qv::gfx::Scripted_event> events;
    std::string why;
    EXPECT_TRUE(qv::gfx::parse_input_script(text, events, why)) << why;
    return events;
}

// False covers both a file that cannot be read and bytes that do not decode. The read limit is 16
// MiB (16u << 20), ample for an 800 x 600 frame, which is 1,920,000 bytes even as raw RGBA.
bool read_png(const fs::path& p, qv::Image_rgba& image) {
    std::vector<uint8_t> bytes;
    bool too_large = false;
    return qv::read_small_file(p.string(), 16u << 20, bytes, too_large) &&
           qv::decode_image(bytes.data(), bytes.size(), image);
}

// Packs a pixel as 0xAARRGGBB, the order the window's read_pixel values are compared in, from
// bytes stored R, G, B, A with no padding between rows. At width 800 the pixel (791, 2) starts at
// byte (2 * 800 + 791) * 4 = 9564. The point must lie inside the image.
uint32_t argb_at(const qv::Image_rgba& image, int x, int y) {
    const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 4;
    return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// The PNG files in a folder, by name.
std::vector<std::string> png_files(const fs::path& dir) {
    std::vector<std::string> out;
    // directory_iterator throws on a folder that does not exist, so a missing one counts as empty.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets the result be compared with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ShellShot, AShotLineSavesTheFrameDrawnAtItsStepAndBadNamesAreRefused) {
    fs::path shots;
    Headless_shell h("shot", [&](Shell_options& o) {
        o.open_window = true;
        shots = fs::path(o.lock_dir) / "shots";  // not there yet: the first shot makes it
        o.screenshot_dir = shots.string();
    });
    // The archive must be in place before start_up, which loads the digit font from it.
    copy_starter_archive(h.dir);
    ASSERT_TRUE(h.shell->start_up());
    // Both bad names come a step after the good one, so the same run shows that a refusal does not
    // disturb the shot already saved.
    h.shell->pump.set_script(script("0 shot first\n1 shot ../escaped\n1 shot a/b\n"));
    // The frame counter shows 8: its top bar is white in the last cell of the top row.
    h.shell->fps_shown = 8;
    // Output is captured around the loop alone, so the start-up's own lines stay out of the text
    // searched below.
    testing::internal::CaptureStdout();
    while (h.shell->steps < 3 && !h.shell->quit) h.shell->loop_pass();
    const std::string out = testing::internal::GetCapturedStdout();

    qv::Image_rgba image;
    ASSERT_TRUE(read_png(shots / "first.png", image));
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
    EXPECT_EQ(argb_at(image, 800 - 16 + 7, 2), 0xFFFFFFFFu) << hex(argb_at(image, 800 - 16 + 7, 2));
    // The cell to the left, at x = 775, only has to be not white: one digit is shown, and the
    // scene's backdrop may lie behind it.
    EXPECT_NE(argb_at(image, 800 - 32 + 7, 2), 0xFFFFFFFFu) << hex(argb_at(image, 800 - 32 + 7, 2));
    // Under the counter the scene's own frame (the loading screen's backdrop) is in
    // the shot, not the cleared black.
    EXPECT_NE(argb_at(image, 400, 300), 0xFF000000u);

    // The refused names wrote nothing, anywhere, and each said so in one line.
    EXPECT_EQ(png_files(shots), std::vector<std::string>{"first.png"});
    // A name with ".." could leave the shots folder, so the shell's own folder is looked at too.
    // The listing does not go into subfolders.
    EXPECT_EQ(png_files(h.dir), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(shots / "a"));
    EXPECT_NE(out.find("shot: refused \"../escaped\""), std::string::npos) << out;
    EXPECT_NE(out.find("shot: refused \"a/b\""), std::string::npos) << out;
    h.shell->shutdown(1);
}

TEST(ShellShot, WithoutAFolderAShotLineSaysSoInOneLineAndSavesNothing) {
    // No screenshot_dir is set here, which is the case under test.
    Headless_shell h("shot_off", [](Shell_options& o) { o.open_window = true; });
    ASSERT_TRUE(h.shell->start_up());
    h.shell->pump.set_script(script("0 shot lost\n"));
    testing::internal::CaptureStdout();
    while (h.shell->steps < 2 && !h.shell->quit) h.shell->loop_pass();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("shot lost: QVN_SCREENSHOTS is not set, nothing saved\n"), std::string::npos) << out;
    EXPECT_EQ(png_files(h.dir), std::vector<std::string>{});
    h.shell->shutdown(1);
}

TEST(ShellShot, AShotLineNeedsOneName) {
    std::vector<qv::gfx::Scripted_event> events;
    std::string why;
    EXPECT_FALSE(qv::gfx::parse_input_script("0 key F2\n5 shot\n", events, why));
    EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    ASSERT_TRUE(qv::gfx::parse_input_script("7 shot Shift+title_1\n", events, why)) << why;
    // Exactly one event: the key line of the script refused above is not carried over into this
    // result.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, "Shift+title_1") << "a shot's name is taken as it stands";
    EXPECT_FALSE(events[0].shift);
}

TEST(ShellShot, ShotNamesMustBePlainFileNames) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"title", true},    {"lobby-2_b.v1", true}, {"", false},      {"a/b", false}, {"/tmp/x", false},
                 {"..", false},      {"x..y", false},        {"a\\b", false},  {"tab\there", false}};
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(screenshot_name_ok(c.name, why), c.ok) << c.name;
        // The reason is filled in exactly when the name is refused.
        EXPECT_EQ(why.empty(), c.ok) << c.name << ": " << why;
    }
}

using Recorded_texture_test = gfx_test::Bin_folder_device_test;

TEST_F(Recorded_texture_test, ALoadedTextureIsLoggedByItsFileNameUntilReleased) {
    Texture_holder digits;
    ASSERT_TRUE(load_texture_from_pack(digits, dev(), "trchara", "000.png"));
    EXPECT_EQ(digits.name, "000.png");
    Draw_recorder recorder;
    {
        // Recording lasts as long as this object, so the block's end stops it before the records
        // are read.
        Scoped_draw_recording on(recorder);
        EXPECT_EQ(draw_digits(dev(), 0, digits, "42", 16.0f, 16.0f, 16.0f, 0xFFFFFFFFu, 8.0f, 8.0f), 2);
    }
    // Two digits were drawn but one record is expected: they share a single draw call.
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].texture, "000.png");
    // A failed load leaves the holder as it was.
    EXPECT_FALSE(load_texture_from_pack(digits, dev(), "trchara", "missing.png"));
    EXPECT_EQ(digits.name, "000.png");
    digits.release();
    EXPECT_EQ(digits.name, "");
}

} // namespace
