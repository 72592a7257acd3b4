// Escape from the pause menu's key configuration: the shell's Escape closes every
// dialog and restores the keys as they were when the page opened.
#include "tests/client/shell/shell_test_util.h"

#include "client/config/game_cfg.h"
#include "client/ui/ui_dialog.h"

#include <gtest/gtest.h>

namespace {

TEST(UiEscape, EscapeLeavesTheKeyConfigurationOfThePauseMenuWithoutKeepingChanges) {
    Headless_shell h("ui_esc");
    ASSERT_TRUE(h.shell->start_up());
    qv::Win_message esc;
    esc.type = qv::Msg::keydown;
    esc.vk = qv::VK_ESCAPE;
    h.shell->window_proc(esc);
    ASSERT_EQ(dialog_kind, DIALOG_KIND_PAUSE);
    const uint8_t jump = h.shell->rt.live_keys.key_jump;

    // Escape put the pointer on the second item, the key configuration: decide there.
    _INPUTDATA in{};
    in.init();
    in.buttons[BUTTON_OK].frames_held = 1;
    EXPECT_EQ(ui_dialog_step(dialog_kind, h.scene, in, 400.0f, 300.0f), DIALOG_OPEN);
    EXPECT_EQ(h.scene.dialog_cursor, 1);
    ASSERT_EQ(dialog_kind, DIALOG_KIND_KEYCONFIG);

    h.shell->rt.live_keys.key_jump = static_cast<uint8_t>(jump + 1);
    h.shell->window_proc(esc);
    EXPECT_EQ(dialog_kind, DIALOG_KIND_NONE);
    EXPECT_EQ(h.shell->rt.live_keys.key_jump, jump);
    EXPECT_EQ(h.scene.key_capture_mode, 0);
    EXPECT_FALSE(h.scene.key_config_backup);
    h.shell->shutdown(1);
}

} // namespace
