// The start-up dialog drawn on the headless window and driven by scripted pointer
// and text events: a tab change, a typed player name saved into a preset, a cleared
// check box, then "スタート". The game.cfg written at Start must match its golden file.
#include "client/dialogs/dialog_layout.h"
#include "client/dialogs/settings_pages.h"
#include "tests/client/shell/shell_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string click(int step, const qv::ui::Rect& r, bool box_at_left = false) {
    const layout::Point p = layout::screen_point(r, 800, 600, box_at_left);
    return std::to_string(step) + " click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

TEST(StartupDialogSmoke, ScriptedClicksAndTypingWriteTheGoldenSettingsFile) {
    const std::string script = click(2, layout::TABS[TAB_NETWORK]) +
                               click(4, layout::on_page(layout::NET_EDITS[3])) +   // the player name
                               "6 text パイロット\n" +
                               click(8, layout::on_page(layout::SAVE_PRESET)) +    // into preset #0
                               click(10, layout::TABS[TAB_SOUND]) +
                               click(12, layout::on_page(layout::volume_check(0)), true) +   // "BGM再生" off
                               click(14, layout::START);
    const std::filesystem::path script_file =
        std::filesystem::temp_directory_path() / ("qv_dialog_smoke_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(script_file) << script;
    Headless_shell h("dialog_smoke", [&](Shell_options& o) {
        o.open_window = true;
        o.autostart = false;
        o.input_script = script_file.string();
        o.max_steps = 600;   // the dialog ends by itself if a click misses
    });

    ASSERT_TRUE(h.shell->start_up());
    // The headless driver offers one full-screen size; the default 800 x 600 window is not
    // among the modes, so the display page keeps it and the file holds it unchanged.
    ASSERT_EQ(h.shell->display_modes, (std::vector<std::pair<int, int>>{{1024, 768}}));
    const std::string written = read_file(h.dir / "game.cfg");
    const std::string golden =
        read_file(std::filesystem::path(QV_SOURCE_DIR) / "tests/gfx/fixtures/startup_dialog_start.cfg");
    EXPECT_EQ(written, golden);
    // The network page was committed by the tab change: the connection entry has the name.
    EXPECT_STREQ(h.shell->current_connection.name, "\x83\x70\x83\x43\x83\x8D\x83\x62\x83\x67");
    EXPECT_EQ(h.shell->rt.bgm_enabled, 0);
    h.shell->shutdown(1);
    std::filesystem::remove(script_file);
}

} // namespace
