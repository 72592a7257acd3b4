// The connect screen driven through the whole client: the address form edited by
// script, joins to a loopback varnhost (accepted, refused for its password), servers
// that are not there or never answer, and the form's picture.
#include "client/shell/draw_recorder.h"
#include "client/scene/net_session.h"
#include "client/scene/scene.h"
#include "client/screens/connect_screen.h"
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_backdrop.h"
#include "client/ui/ui_common.h"
#include "net/messages.h"
#include "net/player_manager.h"
#include "platform/os/clock.h"
#include "tests/client/loopback_varnhost.h"
#include "tests/client/net_join_util.h"
#include "tests/client/scene_harness.h"
#include "tests/net/http_stub.h"
#include "tests/net/net_test_util.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The screen centre of the scene's layout (set once the harness started).
int CX = 0, CY = 0;

// The middle of a form field's line (items 0..3).
int field_y(int item) { return CY - 138 + 24 * item + 12; }

TEST(Connect_port_text, OnlyANumberFrom1To65535IsTaken) {
    struct Case {
        const char* text;
        bool taken;
        uint16_t port;  // the port afterwards (it starts at 15000)
    };
    const Case cases[] = {
        {"1", true, 1},         {"8080", true, 8080},    {"65535", true, 65535}, {"0", false, 15000},
        {"65536", false, 15000}, {"70000", false, 15000}, {"", false, 15000},     {"80a", false, 15000},
        {"-1", false, 15000},   {" 80", false, 15000},   {"99999999999", false, 15000},
    };
    for (const Case& c : cases) {
        uint16_t port = 15000;
        EXPECT_EQ(parse_port_text(c.text, port), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(port, c.port) << '"' << c.text << '"';
    }
}

class Connect_screen_test : public ::testing::Test {
protected:
    // From the title's connect item to the form (no loader runs on this fade).
    void reach_form(Scene_harness& h) {
        net_join::Centre c;
        net_join::reach_form(h, c);
        CX = c.cx;
        CY = c.cy;
    }
    // Opens a form field with the pointer and decide, types the text over what it held
    // and takes it with Enter.
    void edit_field(Scene_harness& h, int item, const std::string& text) {
        h.pointer_to(CX - 100, field_y(item));
        h.input.decide();
        h.step();
        ASSERT_EQ(h.scene().text_entry_mode, 2);
        ASSERT_EQ(h.scene().menu_item, item);
        set_text_entry("", h.scene().text_entry, 0);
        h.type_text(text);
        h.press_enter();
        h.step();
        ASSERT_EQ(h.scene().text_entry_mode, 0);
    }
    void set_host(Game_Scene& s, const char* host, uint16_t port, const char* name, const char* password) {
        net_join::set_host(s, host, port, name, password);
    }
    void press_connect(Scene_harness& h) { net_join::press_connect(h, net_join::Centre{CX, CY}); }
    void run_join(Scene_harness& h) { net_join::run_join(h); }
};

// A field that keeps fewer bytes than an entry takes stops taking letters where it
// stops keeping them: twenty letters typed into the name show sixteen while typed and
// keep the same sixteen; into the password the fifteen bytes a join carries (eight
// double-byte letters: seven of them, never half of the eighth); seventy into the
// address keep 63.
TEST_F(Connect_screen_test, FieldsTakeNoMoreThanTheyKeep) {
    Scene_harness h("connect_form_limits");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST", seventy(70, 'h');
    std::string eight_wide, seven_wide;  // full-width W: UTF-8 typed, CP932 kept
    for (int i = 0; i < 8; ++i) eight_wide += "\xEF\xBC\xB7";
    for (int i = 0; i < 7; ++i) seven_wide += "\x82\x76";
    const struct {
        int item;
        std::string typed;
        std::string kept;
        const char* field;
    } cases[] = {
        {CONNECT_ITEM_NAME, twenty, twenty.substr(0, 16), s.player_name_net},
        {CONNECT_ITEM_PASSWORD, twenty, twenty.substr(0, 15), s.server_password},
        {CONNECT_ITEM_PASSWORD, eight_wide, seven_wide, s.server_password},
        {CONNECT_ITEM_ADDRESS, seventy, seventy.substr(0, 63), s.server_host},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        h.pointer_to(CX - 100, field_y(c.item));
        h.input.decide();
        h.step();
        ASSERT_EQ(s.text_entry_mode, 2);
        set_text_entry("", s.text_entry, 0);
        h.type_text(c.typed);
        h.step();
        EXPECT_EQ(std::string(s.text_entry.display), c.kept) << "what the field shows";
        h.press_enter();
        h.step();
        ASSERT_EQ(s.text_entry_mode, 0);
        EXPECT_EQ(std::string(c.field), c.kept) << "what the field keeps";
    }
}

// Enter on an emptied field ends the field together with its text input (the field
// then holds nothing); opening it again, what is typed is heard and kept. No field is
// ever left open with its text input off.
TEST_F(Connect_screen_test, EnterOnAnEmptyFieldEndsItAndTheNextOpeningHearsTyping) {
    Scene_harness h("connect_form_enter");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    for (const int item : {CONNECT_ITEM_ADDRESS, CONNECT_ITEM_NAME, CONNECT_ITEM_PASSWORD}) {
        SCOPED_TRACE(item);
        h.pointer_to(CX - 100, field_y(item));
        h.input.decide();
        h.step();
        ASSERT_EQ(s.text_entry_mode, 2);
        set_text_entry("", s.text_entry, 0);
        h.press_enter();
        h.step();
        EXPECT_EQ(s.text_entry_mode, 0);
        EXPECT_FALSE(SDL_IsTextInputActive());
        h.input.decide();
        h.step();
        ASSERT_EQ(s.text_entry_mode, 2);
        EXPECT_TRUE(SDL_IsTextInputActive());
        h.type_text("abc");
        h.press_enter();
        h.step();
        EXPECT_EQ(s.text_entry_mode, 0);
    }
    EXPECT_STREQ(s.server_host, "abc");
    EXPECT_STREQ(s.player_name_net, "abc");
    EXPECT_STREQ(s.server_password, "abc");
}

TEST_F(Connect_screen_test, FormEditedByScriptRefusesABadPort) {
    Scene_harness h("connect_form_edit");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    edit_field(h, CONNECT_ITEM_ADDRESS, "127.0.0.1");
    EXPECT_STREQ(s.server_host, "127.0.0.1");

    edit_field(h, CONNECT_ITEM_PORT, "16001");
    EXPECT_EQ(s.server_port, 16001);
    EXPECT_TRUE(s.connect_message.empty());
    // Out of range, not a number: refused where typed, the port stays, one line says so.
    for (const char* bad : {"70000", "0", "15x"}) {
        edit_field(h, CONNECT_ITEM_PORT, bad);
        EXPECT_EQ(s.server_port, 16001) << bad;
        EXPECT_EQ(s.connect_message, "\x83|\x81[\x83g\x94\xD4\x8D\x86\x82\xCD" "1\x81`65535\x82\xC5\x82\xB7") << bad;
    }

    edit_field(h, CONNECT_ITEM_NAME, "Pilot");
    EXPECT_STREQ(s.player_name_net, "Pilot");
    EXPECT_TRUE(s.connect_message.empty());  // opening a field clears the old line

    // Down from the name steps to the password, then wraps from back (6) to the address.
    h.input.press(INPUT_DIR_DOWN);
    h.step();
    EXPECT_EQ(s.menu_item, CONNECT_ITEM_PASSWORD);
    h.pointer_to(CX + 304, CY);  // over back (6)
    h.step();
    EXPECT_EQ(s.menu_item, CONNECT_ITEM_BACK);
    h.input.press(INPUT_DIR_DOWN);
    h.step();
    EXPECT_EQ(s.menu_item, CONNECT_ITEM_ADDRESS);

    // Cancel goes back to the title.
    h.input.cancel();
    h.step();
    EXPECT_TRUE(h.run_until_state(SCENE_TITLE, 60));
    EXPECT_FALSE(s.net);
}

TEST_F(Connect_screen_test, JoinsALoopbackServerAndReachesTheLobby) {
    Loopback_varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    Scene_harness h("connect_join");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_host(s, "localhost", server.port, "Joiner", "pw");  // a name: looked up off the main thread
    press_connect(h);
    EXPECT_EQ(s.join_step, 4);
    run_join(h);
    EXPECT_TRUE(h.run_until_state(SCENE_LOBBY, 60)) << "join_step " << int(s.join_step) << "\n" << server.console();
    ASSERT_TRUE(s.net);
    EXPECT_GE(s.own_player_id, 0);
    EXPECT_STREQ(s.select_window.slot.name, "Joiner");
    EXPECT_EQ(player_manager().count(), 1u);
    EXPECT_NE(server.console().find("Joiner"), std::string::npos);
}

TEST_F(Connect_screen_test, WrongPasswordShowsTheServersText) {
    Loopback_varnhost server("right");
    ASSERT_TRUE(server.start()) << server.console();
    Scene_harness h("connect_refused");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_host(s, "127.0.0.1", server.port, "Joiner", "wrong");
    press_connect(h);
    run_join(h);
    ASSERT_EQ(s.join_step, 16) << server.console();
    // パスワードが違います
    const std::string wrong_password = "\x83p\x83X\x83\x8F\x81[\x83h\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7";
    EXPECT_EQ(s.refusal_text, wrong_password);
    // The text is what the progress window shows.
    h.record(true);
    h.step();
    h.record(false);
    bool drawn = false;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text))
        if (r.text == wrong_password) drawn = true;
    EXPECT_TRUE(drawn);
    // Decide takes the form back, the connection gone.
    h.input.decide();
    h.step();
    EXPECT_EQ(s.join_step, 0);
    EXPECT_EQ(s.refusal_shown, 0);
    EXPECT_FALSE(s.net->network.running());
}

TEST_F(Connect_screen_test, ServerNotThereBringsTheFormBackWithOneLine) {
    uint16_t closed_port = 0;
    {
        net_test::Loopback_listener probe;  // a port nobody listens on once it closes
        closed_port = probe.port;
    }
    Scene_harness h("connect_absent");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_host(s, "127.0.0.1", closed_port, "Joiner", "");
    press_connect(h);
    run_join(h);
    EXPECT_EQ(s.join_step, 0);
    // Nothing was cut: the line says the server could not be reached
    // (サーバに接続できませんでした), and the form shows it.
    EXPECT_EQ(s.connect_message, "\x83T\x81[\x83o\x82\xC9\x90\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD");
    EXPECT_NE(s.connect_message, CONNECTION_CUT_TEXT);
    EXPECT_EQ(s.menu_item, CONNECT_ITEM_CONNECT);
    EXPECT_FALSE(s.net->network.running());
    h.record(true);
    h.step();
    h.record(false);
    bool drawn = false;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text))
        if (r.text == s.connect_message) drawn = true;
    EXPECT_TRUE(drawn);
}

// The form's line after a connect that cannot start, in the screens' Japanese and
// inside the form's frame (x cx - 282 to cx + 64, its 16-pixel edge kept clear): a
// password longer than a join carries (as a game.cfg may hold it) and a host not found.
TEST_F(Connect_screen_test, AConnectThatCannotStartSaysWhyInsideTheForm) {
    Scene_harness h("connect_lines");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const struct {
        const char* host;
        const char* password;
        const char* line;
    } cases[] = {
        // パスワードは15バイトまでです
        {"127.0.0.1", "ABCDEFGHIJKLMNOP",
         "\x83p\x83X\x83\x8F\x81[\x83h\x82\xCD" "15" "\x83o\x83" "C\x83g\x82\xDC\x82\xC5\x82\xC5\x82\xB7"},
        // ホストが見つかりませんでした
        {"", "", "\x83z\x83X\x83g\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        set_host(s, c.host, 15000, "Joiner", c.password);
        press_connect(h);
        for (int i = 0; i < 300 && s.join_step != 0; ++i) {
            h.step();
            usleep(1000);
        }
        ASSERT_EQ(s.join_step, 0);
        EXPECT_EQ(s.connect_message, c.line);
        h.record(true);
        h.step();
        h.record(false);
        bool drawn = false;
        for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text)) {
            if (r.text != s.connect_message) continue;
            drawn = true;
            EXPECT_GE(r.x, CX - 282 + 16);
            EXPECT_LE(r.x + text_width_large(r.text.c_str()), CX + 64 - 16) << "inside the form";
        }
        EXPECT_TRUE(drawn);
    }
}

// The server list says what it holds when it shows no server: that it could not be
// read and why (its host, which did not answer), or that it holds none.
TEST_F(Connect_screen_test, AnEmptyServerListSaysWhy) {
    uint16_t closed_port = 0;
    {
        net_test::Loopback_listener probe;
        closed_port = probe.port;
    }
    http_stub::Http_stub empty_list("");
    const std::string closed_host = "127.0.0.1:" + std::to_string(closed_port);
    // サーバリストを読めませんでした / リストのホスト HOST から応答がありません; 公開中のサーバはありません
    const std::string unread = "\x83T\x81[\x83o\x83\x8A\x83X\x83g\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
    const std::string no_answer = "\x83\x8A\x83X\x83g\x82\xCC\x83z\x83X\x83g " + closed_host +
                                  " \x82\xA9\x82\xE7\x89\x9E\x93\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
    const std::string none = "\x8C\xF6\x8AJ\x92\x86\x82\xCC\x83T\x81[\x83o\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
    const struct {
        std::string host;
        std::vector<std::string> lines;
    } cases[] = {{closed_host, {unread, no_answer}}, {empty_list.host(), {none}}};
    Scene_harness h("connect_list_empty");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.net = std::make_unique<Net_session>(s.net_rule);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        s.net->list_base_url = "http://" + c.host;
        s.menu_item = CONNECT_ITEM_LIST;
        s.cursor_x = 0;
        s.cursor_y = 0;
        h.input.decide();
        h.step();
        ASSERT_EQ(s.join_step, JOIN_STEP_SERVER_LIST);
        for (int i = 0; i < 2000 && s.net->list_pending; ++i) {
            h.step();
            usleep(1000);
        }
        ASSERT_FALSE(s.net->list_pending);
        h.recorder.clear();
        h.record(true);
        h.step();
        h.record(false);
        std::vector<std::string> drawn;
        for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text)) {
            drawn.push_back(r.text);
            EXPECT_LE(r.x + text_width_large(r.text.c_str()), CX + 320 - 16) << r.text << ": inside the list";
        }
        EXPECT_EQ(drawn, c.lines);
        h.input.cancel();
        h.step();
        ASSERT_EQ(s.join_step, 0);
    }
}

TEST_F(Connect_screen_test, ServerThatNeverAnswersTimesOutToTheForm) {
    net_test::Loopback_listener silent;  // connections queue in its backlog, nothing answers
    Scene_harness h("connect_silent");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_host(s, "127.0.0.1", silent.port, "Joiner", "");
    press_connect(h);
    h.draw_frames = false;
    int steps = 0;
    while (s.join_step != 0 && steps < JOIN_TIMEOUT_FRAMES + 10) {
        h.step();
        ++steps;
    }
    h.draw_frames = true;
    // The step that made the count reach the bound ended the attempt.
    EXPECT_EQ(steps, JOIN_TIMEOUT_FRAMES);
    // 接続がタイムアウトしました
    EXPECT_EQ(s.connect_message,
              "\x90\xDA\x91\xB1\x82\xAA\x83^\x83" "C\x83\x80\x83" "A\x83" "E\x83g\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
    EXPECT_FALSE(s.net->network.running());
    EXPECT_EQ(player_manager().count(), 0u);
}

TEST_F(Connect_screen_test, ConnectFormPicture) {
    Scene_harness h("connect_picture");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_host(s, "192.168.0.10", 15000, "Pilot", "");
    s.menu_item = CONNECT_ITEM_CONNECT;
    s.cursor_x = CX + 300;
    s.cursor_y = CY - 64;
    h.run(2);
    EXPECT_TRUE(h.frame_matches_reference("connect_form"));
}

// A list of 20 servers, the first the real one: 16 rows are offered; choosing row 0
// and then connect joins that address and port.
TEST_F(Connect_screen_test, ServerListRowThenConnectJoinsThatServer) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    std::string list = "127.0.0.1\t" + std::to_string(server.port) + "\tArena\tWelcome to all\t1\t0\n";
    for (int i = 1; i < 20; ++i) list += "10.0.0." + std::to_string(i) + "\t15000\tS" + std::to_string(i) + "\t\t0\t4\n";
    http_stub::Http_stub stub(list);
    Scene_harness h("connect_list");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_host(s, "192.168.0.99", 1, "Lister", "");
    s.net = std::make_unique<Net_session>(s.net_rule);
    s.net->list_base_url = "http://" + stub.host();
    h.pointer_to(CX - 100, CY + 96);  // the server-list box
    h.input.decide();
    h.step();
    ASSERT_EQ(s.join_step, JOIN_STEP_SERVER_LIST);
    EXPECT_EQ(s.menu_item, CONNECT_LIST_BACK);
    h.pointer_to(0, 0);  // off the rows: the keys choose
    for (int i = 0; i < 500 && s.server_list.empty(); ++i) {
        h.step();
        usleep(2000);
    }
    ASSERT_EQ(s.server_list.size(), 20u);
    EXPECT_EQ(s.menu_item, CONNECT_LIST_BACK);
    // Up from back goes to the last row shown (15), down from there back to back.
    h.input.press(INPUT_DIR_UP);
    h.step();
    EXPECT_EQ(s.menu_item, 15);
    h.step();
    h.input.press(INPUT_DIR_DOWN);
    h.step();
    EXPECT_EQ(s.menu_item, CONNECT_LIST_BACK);
    h.step();
    h.input.press(INPUT_DIR_DOWN);
    h.step();
    EXPECT_EQ(s.menu_item, 0);
    h.input.decide();
    h.step();
    EXPECT_EQ(s.join_step, 0);
    EXPECT_EQ(s.menu_item, CONNECT_ITEM_CONNECT);
    EXPECT_STREQ(s.server_host, "127.0.0.1");
    EXPECT_EQ(s.server_port, server.port);
    h.step();  // decide released
    h.input.decide();  // connect, the selected item
    h.step();
    run_join(h);
    EXPECT_TRUE(h.run_until_state(SCENE_LOBBY, 60)) << "join_step " << int(s.join_step);
}

// A list host that never answers: the screen keeps stepping (the fetch has its own
// thread) and cancel leaves the list at once.
TEST_F(Connect_screen_test, HangingListHostNeverHoldsTheScreen) {
    http_stub::Http_stub stub("", true);
    Scene_harness h("connect_list_hang");
    reach_form(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.net = std::make_unique<Net_session>(s.net_rule);
    s.net->list_base_url = "http://" + stub.host();
    s.menu_item = CONNECT_ITEM_LIST;
    s.cursor_x = 0;
    s.cursor_y = 0;
    h.input.decide();
    h.step();
    ASSERT_EQ(s.join_step, JOIN_STEP_SERVER_LIST);
    ASSERT_TRUE(stub.wait_for_requests(1));
    // The host holds the request for the whole test; the fetch gives up only after its
    // own bound of 10 s. Steps that waited for it would come back with the fetch over:
    // these come back, and leave the list, while it still waits for the host.
    h.draw_frames = false;
    h.run(30);
    h.input.cancel();
    h.step();
    EXPECT_EQ(s.join_step, 0);
    EXPECT_TRUE(s.server_list.empty());
    EXPECT_FALSE(s.net->list_fetch.done()) << "the screen waited for the host";
    EXPECT_TRUE(s.net->list_pending) << "nothing came from the host, so nothing was taken";
}

// Leaving a joined server: the server's answer to the client's disconnect brings the
// title; a server that never answers is left after the disconnect wait's bound.
TEST_F(Connect_screen_test, DisconnectWaitEndsOnTheTitle) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    for (const bool send_leave : {true, false}) {
        Scene_harness h(send_leave ? "connect_leave" : "connect_leave_silent");
        reach_form(h);
        if (HasFatalFailure()) return;
        Game_Scene& s = h.scene();
        set_host(s, "127.0.0.1", server.port, send_leave ? "Leaver" : "Stayer", "");
        press_connect(h);
        run_join(h);
        ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60));
        if (send_leave) {
            PacketData leave;
            make_client_disconnect(leave, 0);
            ASSERT_TRUE(lobby_send(s.net->lobby, leave));
        }
        s.state = SCENE_DISCONNECT;
        h.draw_frames = false;
        int steps = 0;
        while (s.state == SCENE_DISCONNECT && steps < DISCONNECT_TIMEOUT_FRAMES + 10) {
            h.step();
            usleep(send_leave ? 2000 : 0);
            ++steps;
        }
        h.draw_frames = true;
        if (send_leave) EXPECT_LT(steps, DISCONNECT_TIMEOUT_FRAMES) << "the server's answer ends the wait";
        else EXPECT_EQ(steps, DISCONNECT_TIMEOUT_FRAMES);
        EXPECT_TRUE(h.run_until_state(SCENE_TITLE, 60));
        EXPECT_FALSE(s.net);
        EXPECT_EQ(player_manager().count(), 0u);
    }
}

} // namespace
