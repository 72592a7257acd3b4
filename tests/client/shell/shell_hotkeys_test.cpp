/*
 * Feeds hand-built window messages to a headless shell's window_proc and checks what they change
 * in the runtime settings, the input record, the device or the scene. Where the effect is there as
 * soon as window_proc returns, a test can do without start_up. Tests that do call start_up end
 * with shutdown(1). Effects that arrive with a game step are reached by calling loop_pass until
 * the steps counter moves, because a pass may return without taking a step.
 */
#include "tests/client/shell/shell_test_util.h"

#include <gtest/gtest.h>

namespace {

// The defaults give a plain key-down, so a call names only what differs; fields not set here keep
// the defaults of Win_message.
qv::Win_message key(int vk, qv::Msg type = qv::Msg::keydown, bool shift = false) {
    qv::Win_message m;
    m.type = type;
    m.vk = vk;
    m.shift = shift;
    return m;
}

struct Volume_case {
    float start;
    int vk;
    float expected;
};

class BgmVolumeKeys : public ::testing::TestWithParam<Volume_case> {};

// The notice is expected in all cases, also when the volume already stands at a limit and the key
// changes nothing. Exact float comparison works because the values are small whole numbers.
TEST_P(BgmVolumeKeys, ClampAndShowTheNotice) {
    Headless_shell h("volume");
    h.shell->rt.bgm_volume = GetParam().start;
    h.shell->window_proc(key(GetParam().vk));
    EXPECT_EQ(h.shell->rt.bgm_volume, GetParam().expected);
    EXPECT_EQ(h.scene.music_state.notice_kind, 2);
    EXPECT_EQ(h.scene.music_state.notice_countdown, 60);
    EXPECT_EQ(h.scene.music_state.music_volume, GetParam().expected);
}

// One press moves the volume by 5 within 0 to 100: 98 + 5 = 103 is held at 100, and 3 - 5 = -2 at
// 0. The last two cases press against a limit already reached.
INSTANTIATE_TEST_SUITE_P(Keys, BgmVolumeKeys,
                         ::testing::Values(Volume_case{98, qv::VK_F8, 100}, Volume_case{3, qv::VK_F7, 0},
                                           Volume_case{50, qv::VK_F8, 55}, Volume_case{50, qv::VK_F7, 45},
                                           Volume_case{100, qv::VK_F8, 100}, Volume_case{0, qv::VK_F7, 0}));

TEST(ShellHotKeys, F4CyclesTheCameraIntoTheNextInputRecord) {
    Headless_shell h("f4");
    ASSERT_TRUE(h.shell->start_up());
    h.shell->input.view_options = 0x80 | 1;  // manual lock-on bit must survive
    // Three values in a ring; the fourth press shows that it goes round again.
    const uint8_t expected[] = {2, 0, 1, 2};
    for (uint8_t camera : expected) {
        h.shell->window_proc(key(qv::VK_F4));
        EXPECT_EQ(h.shell->rt.camera_mode, camera);
        // The key press sets rt.camera_mode at once, but the low four bits of view_options follow
        // only when a step builds the input record, so one step must pass before they are checked.
        uint64_t s = h.shell->steps;
        while (h.shell->steps == s) h.shell->loop_pass();
        EXPECT_EQ(h.shell->input.view_options & 0x0F, camera);
        EXPECT_EQ(h.shell->input.view_options & 0x80, 0x80);
    }
    h.shell->shutdown(1);
}

TEST(ShellHotKeys, AScriptedPointerPlacesTheGamesPointerInsideTheScreen) {
    Headless_shell h("pointer");
    // The position is held inside the screen on each axis by itself: 9000 becomes 800 while -1
    // becomes 0 in the same message.
    const struct {
        int32_t x, y, want_x, want_y;
    } cases[] = {{123, 456, 123, 456}, {-5, 20, 0, 20}, {9000, -1, 800, 0}};
    for (const auto& c : cases) {
        qv::Win_message m;
        m.type = qv::Msg::place_pointer;
        // A negative coordinate travels as a large unsigned number (-5 as 0xFFFFFFFB) and must be
        // read back as signed; otherwise it would end at the right edge instead of 0.
        m.wparam = static_cast<uint32_t>(c.x);
        m.lparam = static_cast<uint32_t>(c.y);
        EXPECT_EQ(h.shell->window_proc(m), 0);
        EXPECT_EQ(h.scene.cursor_x, c.want_x);
        EXPECT_EQ(h.scene.cursor_y, c.want_y);
    }
}

TEST(ShellHotKeys, EscapeOpensTheMenuThenClosesItAndCancelsKeyCapture) {
    Headless_shell h("esc");
    ASSERT_TRUE(h.shell->start_up());
    h.shell->window_proc(key(qv::VK_ESCAPE));
    // dialog_kind is not a member of h, so its value outlives this shell; the second Esc below
    // brings it back to 0.
    EXPECT_EQ(dialog_kind, 1);
    EXPECT_EQ(h.scene.cursor_x, 400);
    EXPECT_EQ(h.scene.cursor_y, 300 + 96);

    // A key capture in progress is undone by the second Esc.
    _KEYCONFIG before = h.shell->rt.live_keys;
    h.scene.begin_key_capture();
    // Stands for a binding changed halfway through the capture; cancelling must bring back the
    // value held before it.
    h.shell->rt.live_keys.key_jump = 0x10;
    h.shell->window_proc(key(qv::VK_ESCAPE));
    EXPECT_EQ(dialog_kind, 0);
    EXPECT_EQ(h.shell->rt.live_keys.key_jump, before.key_jump);
    EXPECT_EQ(h.scene.key_capture_mode, 0);
    h.shell->shutdown(1);
}

TEST(ShellHotKeys, TabShowsTheStatusOverlayWhileHeld) {
    Headless_shell h("tab");
    h.shell->window_proc(key(qv::VK_TAB));
    EXPECT_EQ(h.scene.tab_held, 1);
    h.shell->window_proc(key(qv::VK_TAB, qv::Msg::keyup));
    EXPECT_EQ(h.scene.tab_held, 0);
}

TEST(ShellHotKeys, GamepadTabHeldSendsOneDownAndOneUp) {
    Headless_shell h("padtab");
    ASSERT_TRUE(h.shell->start_up());
    // Runs passes until the step counter moves, since pad_tab is looked at by the loop and not by
    // window_proc.
    auto step = [&] {
        uint64_t s = h.shell->steps;
        while (h.shell->steps == s) h.shell->loop_pass();
    };
    // pad_tab is a held state, not an event: the shell has to turn its changes into one key-down
    // and one key-up.
    h.shell->pad_tab = true;
    step();
    EXPECT_EQ(h.scene.tab_held, 1);
    h.scene.tab_held = 7;  // a second key-down would overwrite this
    step();
    step();
    EXPECT_EQ(h.scene.tab_held, 7);
    h.shell->pad_tab = false;
    step();
    EXPECT_EQ(h.scene.tab_held, 0);
    // The handlers write 1 or 0, so a 7 that survives proves that no further message came while
    // the button stayed released.
    h.scene.tab_held = 7;
    step();
    EXPECT_EQ(h.scene.tab_held, 7);  // no second key-up
    h.shell->shutdown(1);
}

TEST(ShellHotKeys, F6TogglesBackstop) {
    Headless_shell h("f6");
    h.shell->window_proc(key(qv::VK_F6));
    EXPECT_EQ(h.shell->rt.backstop, 1);
    h.shell->window_proc(key(qv::VK_F6));
    EXPECT_EQ(h.shell->rt.backstop, 0);
}

TEST(ShellHotKeys, F5TogglesReplaySavingAndTheNoticeAndTheSettingReachesGameCfg) {
    Headless_shell h("f5");
    ASSERT_TRUE(h.shell->start_up());
    // Read after start_up, so the test holds whichever value the settings begin with; the file
    // must then contain the opposite one.
    const uint8_t before = h.shell->rt.savelog;
    h.shell->window_proc(key(qv::VK_F5));
    EXPECT_EQ(h.shell->rt.savelog, before ? 0 : 1);
    EXPECT_TRUE(h.scene.replay_save_notice_shown());
    h.shell->shutdown(1);
    EXPECT_NE(read_file(h.dir / "game.cfg").find(before ? "\t\tsavelog 0\n" : "\t\tsavelog 1\n"), std::string::npos);
}

TEST(ShellHotKeys, CloseAltF4AndQuitSetTheQuitFlag) {
    for (qv::Win_message m : {qv::Win_message{qv::Msg::close}, qv::Win_message{qv::Msg::destroy},
                              qv::Win_message{qv::Msg::quit}, key(qv::VK_F4, qv::Msg::syskeydown)}) {
        // A new shell for each message, because a quit flag set by one message would make the next
        // check pass by itself.
        Headless_shell h("close");
        h.shell->window_proc(m);
        EXPECT_TRUE(h.shell->quit);
    }
}

TEST(ShellHotKeys, AltKeysSwitchFullScreenBackToAWindowOnly) {
    Headless_shell h("alt");
    ASSERT_TRUE(h.shell->start_up());
    h.shell->window_proc(key(qv::VK_SPACE, qv::Msg::syskeydown));
    EXPECT_EQ(h.shell->device->full_screen, 0);  // in a window: nothing
    h.shell->window_proc(key(qv::VK_F1));
    EXPECT_EQ(h.shell->device->full_screen, 1);
    h.shell->window_proc(key(qv::VK_F10, qv::Msg::syskeydown));
    EXPECT_EQ(h.shell->device->full_screen, 1);  // F10 does nothing
    h.shell->window_proc(key(qv::VK_SPACE, qv::Msg::syskeydown));
    EXPECT_EQ(h.shell->device->full_screen, 0);
    // Sent while already in a window: a key that toggled would give 1 here.
    h.shell->window_proc(key(qv::VK_LWIN));
    EXPECT_EQ(h.shell->device->full_screen, 0);  // the Windows key only leaves full screen
    EXPECT_FALSE(h.shell->device_reset);
    h.shell->shutdown(1);
}

// Team chat needs everything at once: Shift, a net battle, game_type 0 and a local_player that
// points at a machine. If one is missing, an allowed chat opens with target 0. A nonzero chat_off
// stops chat altogether.
struct Chat_case {
    int32_t state;
    bool shift;
    uint8_t chat_off;
    uint8_t game_type;
    int8_t local_player;
    uint8_t expect_active;
    uint8_t expect_target;
};

class ChatKeys : public ::testing::TestWithParam<Chat_case> {};

TEST_P(ChatKeys, EnterOpensTheRightChat) {
    const Chat_case& c = GetParam();
    Headless_shell h("chat");
    // Without the rules records Enter opens no chat, so the cases that expect one depend on this
    // call.
    h.shell->make_rules_records();
    h.scene.net_rule.chat = c.chat_off;  // the room's switch, as the server sent it
    h.scene.state = c.state;
    // Two machines, the second on team 1.
    for (int i = 0; i < 2; ++i) {
        h.scene.match.players.push_back(std::make_unique<_PLAYERDATA>());
        // player_table holds plain pointers to objects owned by players. They stay valid when
        // players grows, since only the unique_ptrs move.
        h.scene.match.player_table.push_back(h.scene.match.players.back().get());
    }
    h.scene.match.player_table[1]->match.team = 1;
    h.scene.match.game_type = c.game_type;
    h.scene.own_slot_index = c.local_player;
    h.shell->window_proc(key(qv::VK_RETURN, qv::Msg::keydown, c.shift));
    EXPECT_EQ(h.scene.text_entry_mode, c.expect_active);
    EXPECT_EQ(h.scene.chat_scope, c.expect_target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatKeys,
    ::testing::Values(Chat_case{SCENE_LOBBY, true, 0, 0, 1, 1, 0},        // team chat is for battles only
                      Chat_case{SCENE_NET_BATTLE, true, 0, 0, 1, 1, 3},   // team 1 -> target 3
                      Chat_case{SCENE_NET_BATTLE, true, 0, 1, 1, 1, 0},   // free-for-all: all-chat
                      Chat_case{SCENE_NET_BATTLE, true, 0, 0, -1, 1, 0},  // no machine: all-chat
                      Chat_case{SCENE_NET_BATTLE, false, 0, 0, 1, 1, 0},
                      Chat_case{SCENE_NET_BATTLE, false, 1, 0, 1, 0, 0},  // chat off
                      Chat_case{SCENE_TITLE, false, 0, 0, 1, 0, 0}));

// The lobby accepts chat in the cases above, but there make_rules_records ran first. ChatKeys is
// only a suite name here; the parametrised tests run as Cases/ChatKeys.
TEST(ChatKeys, NoRulesRecordNoChat) {
    Headless_shell h("chatnorules");
    h.scene.state = SCENE_LOBBY;
    h.shell->window_proc(key(qv::VK_RETURN));
    EXPECT_EQ(h.scene.text_entry_mode, 0);
}

} // namespace
