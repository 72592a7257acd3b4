// While the scene's text entry is open the window's messages reach it first: typed
// text is entered, Enter finishes the line without opening another chat, and keys
// the entry does not use still work as hot keys.
#include "tests/client/shell/shell_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

qv::Win_message message(qv::Msg type, int vk = qv::VK_NONE, uint32_t wparam = 0) {
    qv::Win_message m;
    m.type = type;
    m.vk = vk;
    m.wparam = wparam;
    return m;
}

TEST(ShellTextEntry, ChatIsTypedThroughTheWindowMessages) {
    Headless_shell h("textentry");
    h.shell->make_rules_records();
    h.scene.state = SCENE_LOBBY;
    std::strcpy(h.scene.text_entry.entered, "stale");
    h.shell->window_proc(message(qv::Msg::keydown, qv::VK_RETURN));
    ASSERT_EQ(h.scene.text_entry_mode, 1);
    EXPECT_STREQ(h.scene.text_entry.entered, "");  // a new entry starts empty

    for (char c : std::string("gg")) h.shell->window_proc(message(qv::Msg::char_input, qv::VK_NONE, static_cast<uint8_t>(c)));
    qv::Win_message result = message(qv::Msg::ime_composition);
    result.lparam = qv::GCS_RESULTSTR;
    result.text = "\x82\xA0";
    EXPECT_EQ(h.shell->window_proc(result), 0);
    EXPECT_STREQ(h.scene.text_entry.entered, "gg\x82\xA0");

    // A key the entry leaves alone still reaches the hot keys.
    const uint8_t mode = h.shell->rt.frame_rate_mode;
    h.shell->window_proc(message(qv::Msg::keydown, qv::VK_F2));
    EXPECT_NE(h.shell->rt.frame_rate_mode, mode);

    // Enter finishes the line; it is used up by the entry and opens no new chat.
    h.scene.chat_scope = 7;
    EXPECT_EQ(h.shell->window_proc(message(qv::Msg::keydown, qv::VK_RETURN)), 0);
    EXPECT_EQ(h.scene.text_entry.done, 1);
    EXPECT_EQ(h.scene.chat_scope, 7);
    char line[32];
    EXPECT_EQ(take_text_entry(h.scene.text_entry, line, sizeof line), 1);
    EXPECT_STREQ(line, "gg\x82\xA0");
}

} // namespace
