// The shell with a headless window: the frame counter drawn from the digit font, the
// fonts handed to the scene, and a full-screen toggle releasing and restoring the
// scene's device objects once each, in that order.
#include "tests/client/shell/shell_test_util.h"
#include "tests/gfx/gfx_test_util.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using gfx_test::hex;

// The starter archive with the digit font, copied into the shell's working folder.
void copy_starter_archive(const std::filesystem::path& to) {
    std::filesystem::copy_file(std::filesystem::path(QV_BIN_DIR) / "trchara", to / "trchara",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(ShellDevice, FrameCounterIsDrawnTopRightFromTheDigitFont) {
    Headless_shell h("counter", [](Shell_options& o) { o.open_window = true; });
    copy_starter_archive(h.dir);
    ASSERT_TRUE(h.shell->start_up());
    ASSERT_NE(h.shell->digit_font.texture, nullptr);
    h.shell->fps_shown = 8;
    h.shell->render_frame();
    auto& w = h.shell->window;
    // "8" in the last 16 pixels of the top row of cells: its top and middle bars are
    // white (the starter font draws them at rows 2 and 7 of the cell, columns 4..11).
    EXPECT_EQ(w.read_pixel(800 - 16 + 7, 2), 0xFFFFFFFFu) << hex(w.read_pixel(800 - 16 + 7, 2));
    EXPECT_EQ(w.read_pixel(800 - 16 + 7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(w.read_pixel(800 - 32 + 7, 2), 0xFF000000u);  // one digit only
    EXPECT_EQ(w.read_pixel(800 - 16 + 7, 16 + 2), 0xFF000000u);  // no network counter outside network battles

    // Four digits and more are not shown; in a network battle the second counter is at y = 16.
    h.shell->fps_shown = 1000;
    h.scene.state = SCENE_NET_BATTLE;
    h.shell->net_fps_shown = 1;
    h.shell->render_frame();
    EXPECT_EQ(w.read_pixel(800 - 16 + 7, 2), 0xFF000000u);
    EXPECT_EQ(w.read_pixel(800 - 16 + 11, 16 + 5), 0xFFFFFFFFu);  // the right bar of "1"
    h.shell->shutdown(1);
    EXPECT_EQ(h.shell->digit_font.texture, nullptr);
}

TEST(ShellDevice, FullScreenToggleReleasesThenRestoresTheSceneObjectsAndHandsNewFonts) {
    Headless_shell h("toggle", [](Shell_options& o) { o.open_window = true; });
    ASSERT_TRUE(h.shell->start_up());
    Render_device& d = *h.shell->device;
    ASSERT_NE(d.font(FONT_16_BOLD), nullptr);
    EXPECT_EQ(h.scene.font_large, d.font(FONT_16_BOLD));
    EXPECT_EQ(h.scene.hud_font, d.font(FONT_16_BOLD));
    EXPECT_EQ(h.scene.font_small, d.font(FONT_12_BOLD));
    EXPECT_EQ(h.scene.font_title, d.font(FONT_24));

    using E = Scene_device_event;
    h.shell->toggle_fullscreen();
    EXPECT_EQ(h.shell->scene_device_events, (std::vector<E>{E::released, E::restored}));
    EXPECT_EQ(d.full_screen, 1);
    EXPECT_FALSE(h.shell->device_reset);
    ASSERT_NE(h.scene.preview_target.texture, nullptr);
    EXPECT_NE(h.scene.preview_target.surface, nullptr);
    EXPECT_NE(h.scene.preview_target.saved, nullptr);
    EXPECT_EQ(h.scene.font_large, d.font(FONT_16_BOLD));
    EXPECT_NE(h.scene.font_large, nullptr);
    EXPECT_EQ(h.scene.font_small, d.font(FONT_12_BOLD));

    d.gfx()->collect_released();
    const int live = d.gfx()->live_textures();
    h.shell->toggle_fullscreen();
    EXPECT_EQ(h.shell->scene_device_events, (std::vector<E>{E::released, E::restored, E::released, E::restored}));
    EXPECT_EQ(d.full_screen, 0);
    int cw = 0, ch = 0;
    h.shell->window.client_size(cw, ch);
    EXPECT_EQ(cw, 800);
    EXPECT_EQ(ch, 600);
    EXPECT_EQ(h.shell->window.back_buffer_width(), 800);
    // The old target and fonts were given back: nothing piles up across toggles.
    d.gfx()->collect_released();
    EXPECT_EQ(d.gfx()->live_textures(), live);

    // Drawing still works on the new back buffer.
    fill_rect(d.gfx(), 0xFF00FF00u, 100, 100, 110, 110);
    EXPECT_EQ(h.shell->window.read_pixel(105, 105), 0xFF00FF00u);
    h.shell->shutdown(1);
    EXPECT_EQ(h.scene.preview_target.texture, nullptr);
}

} // namespace
