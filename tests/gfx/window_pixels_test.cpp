// Drawing through the offscreen driver: the back buffer is read back.
#include "tests/client/shell/shell_test_util.h"

#include "platform/gfx/video.h"

#include <gtest/gtest.h>

namespace {

bool near(uint32_t a, uint32_t b, int tol = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (ca - cb > tol || cb - ca > tol) return false;
    }
    return true;
}

TEST(WindowPixels, ClearIsReadBackFromTheBackBuffer) {
    std::string why;
    ASSERT_TRUE(qv::gfx::video_init(why)) << why;
    qv::gfx::Window w;
    ASSERT_TRUE(w.create("pixels", 320, 240, why)) << why;
    ASSERT_TRUE(w.create_back_buffer(320, 240));
    w.clear(0xFF336699u, 1.0f);
    EXPECT_TRUE(near(w.read_pixel(0, 0), 0xFF336699u));
    EXPECT_TRUE(near(w.read_pixel(319, 239), 0xFF336699u));
    EXPECT_EQ(w.present(), qv::gfx::Present_result::ok);
    w.clear(0xFF000000u, 1.0f);
    EXPECT_TRUE(near(w.read_pixel(160, 120), 0xFF000000u));
    w.destroy();
    qv::gfx::video_quit();
}

TEST(WindowPixels, RenderFrameClearsToOpaqueBlackAndDeviceLossRecovers) {
    Headless_shell h("pixels", [](Shell_options& o) { o.open_window = true; });
    ASSERT_TRUE(h.shell->start_up());
    h.shell->window.clear(0xFFFFFFFFu, 1.0f);
    h.shell->render_frame();
    EXPECT_TRUE(near(h.shell->window.read_pixel(10, 10), 0xFF000000u));

    // A lost device: the loop keeps pumping and stalls without stepping, then resets.
    h.shell->window.inject_device_loss(3);
    testing::internal::CaptureStdout();
    h.shell->render_frame();
    EXPECT_TRUE(h.shell->device_lost);
    uint64_t steps = h.shell->steps;
    int passes = 0;
    while (h.shell->device_lost && passes < 100) {
        h.shell->loop_pass();
        ++passes;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(h.shell->device_lost);
    EXPECT_EQ(passes, 3);  // the renderer saw the first of three lost checks; the third pass resets
    EXPECT_EQ(h.shell->steps, steps);
    EXPECT_NE(out.find("D3DERR_DEVICELOST\n"), std::string::npos);
    h.shell->render_frame();
    EXPECT_TRUE(near(h.shell->window.read_pixel(10, 10), 0xFF000000u));
    EXPECT_EQ(h.shell->window.back_buffer_width(), 800);

    // A device that never comes back is given up on after the bound, not waited on for ever.
    h.shell->window.inject_device_loss(1 << 30);
    h.shell->render_frame();
    passes = 0;
    while (h.shell->device_lost && passes < 5000) {
        h.shell->loop_pass();
        ++passes;
    }
    EXPECT_FALSE(h.shell->device_lost);
    EXPECT_EQ(static_cast<uint32_t>(passes), Client_shell::DEVICE_LOST_CHECK_LIMIT);
    h.shell->shutdown(1);
}

} // namespace
