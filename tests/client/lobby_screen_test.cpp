// The network lobby driven through the whole client: chat and whispers through a
// loopback varnhost with the test's own clients in the room, a machine chosen through
// the selection window, leaving from the window, the lobby's pings, a match start;
// the participant list through the draw recorder and the lobby's picture.
#include "client/shell/draw_recorder.h"
#include "client/scene/net_session.h"
#include "client/scene/scene.h"
#include "client/screens/connect_screen.h"
#include "client/screens/lobby_list.h"
#include "client/screens/lobby_screen.h"
#include "client/screens/rule_editing.h"
#include "client/scene/select_window.h"
#include "net/messages.h"
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "net/receive_queue.h"
#include "tests/client/loopback_varnhost.h"
#include "tests/client/net_join_util.h"
#include "tests/client/scene_harness.h"
#include "client/screens/title_screen.h"
#include "tests/net/lobby_test_server.h"
#include "tests/net/net_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// How many times a text stands in the server's console so far.
size_t console_count(const Loopback_varnhost& server, const std::string& text) {
    const std::string all = server.console();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
    return n;
}

// A lobby client of the test's own, with its own transport and room mirror, joined to
// the server under a name.
struct Lobby_peer {
    Lobby_peer(const std::string& name, uint16_t port) {
        rule.set_defaults();
        queues.accept_window(0, 0);
        _NETCONFIG cfg;
        cfg.set_defaults();
        std::snprintf(cfg.ip_addr, sizeof cfg.ip_addr, "127.0.0.1");
        std::snprintf(cfg.name, sizeof cfg.name, "%s", name.c_str());
        cfg.port = port;
        lobby_store_settings(client, qv::make_guid(), cfg);
    }
    ~Lobby_peer() {
        if (net.running()) net.stop();
    }
    // Connects and runs the handshake (bounded); true once joined.
    bool join() {
        if (lobby_connect(client) != LOBBY_CONNECT_STARTED) return false;
        return net_test::wait_until([&] { return lobby_join_step(client) == LOBBY_JOIN_JOINED; }, net_test::DEADLINE_MS);
    }
    // Takes the queued lobby messages.
    void poll() {
        while (lobby_poll(client) != LOBBY_POLL_NOTHING) {
        }
    }
    // Polls until the condition holds (bounded); true when it did.
    bool poll_until(const std::function<bool()>& cond, uint32_t timeout_ms = net_test::DEADLINE_MS) {
        return net_test::wait_until([&] {
            poll();
            return cond();
        }, timeout_ms);
    }
    // The entry this peer's mirror holds for a player id (state 0 when none).
    _PLAYERSLOT_EX entry_of(int32_t id) {
        _PLAYERSLOT_EX e{};
        std::lock_guard<std::recursive_mutex> hold(room.lock);
        if (const Player* p = room.find(static_cast<uint32_t>(id))) e = p->entry;
        return e;
    }

    Receive_queues queues;
    Network net{queues};
    Player_Manager room;
    _GAMERULE rule;
    Lobby_client client{net, room, rule};
};

bool has_line(const std::vector<_CHATDATA>& log, const std::string& text, uint8_t scope = 0xff) {
    for (const _CHATDATA& c : log)
        if (text == c.text && (scope == 0xff || c.scope == scope)) return true;
    return false;
}

// Steps the scene with a millisecond for the network between steps, without drawing,
// until the condition holds (at most n steps).
bool step_until(Scene_harness& h, const std::function<bool()>& cond, int n = 2000) {
    const bool draw = h.draw_frames;
    h.draw_frames = false;
    bool held = cond();
    for (int i = 0; i < n && !held; ++i) {
        h.step();
        usleep(1000);
        held = cond();
    }
    h.draw_frames = draw;
    return held;
}

// A peer's selection as its client sends it.
void peer_selects(Lobby_peer& peer, int32_t state, int32_t machine) {
    _PLAYERSLOT_EX e;
    ASSERT_TRUE(lobby_own_entry(peer.client, e));
    e.slot.state = state;
    e.slot.character = machine;
    e.slot.type = 0;
    e.slot.colour = 0;
    PacketData p;
    make_select_state(p, e);
    ASSERT_TRUE(lobby_send(peer.client, p));
}

class Lobby_screen_test : public ::testing::Test {
protected:
    int cx = 0, cy = 0;
    // The whole way from the title into the lobby of the server under a name.
    void join_lobby(Scene_harness& h, const Loopback_varnhost& server, const char* name) {
        net_join::Centre c;
        net_join::reach_form(h, c);
        if (HasFatalFailure()) return;
        cx = c.cx;
        cy = c.cy;
        net_join::set_host(h.scene(), "127.0.0.1", server.port, name, "");
        net_join::press_connect(h, c);
        net_join::run_join(h);
        ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60)) << server.console();
        ASSERT_TRUE(h.scene().net);
    }
    // One pointer move onto (x, y) with decide, then a step with nothing pressed.
    void click(Scene_harness& h, int x, int y) {
        h.pointer_to(x, y);
        h.input.decide();
        h.step();
        h.step();
    }
    // Enter the roster from the window's entry menu (item 0, join the next battle).
    void join_next_battle(Scene_harness& h) { click(h, cx + 256, cy - 48); }
};

TEST_F(Lobby_screen_test, ChatLineReachesTheRoomAndAWhisperOnlyTheNamedPlayer) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Lobby_peer alice("Alice", server.port), bob("Bob", server.port);
    ASSERT_TRUE(alice.join());
    ASSERT_TRUE(bob.join());
    Scene_harness h("lobby_chat");
    join_lobby(h, server, "Joiner");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();

    h.press_enter();  // the chat entry opens in the lobby
    ASSERT_EQ(s.text_entry_mode, 1);
    h.type_text("hello room");
    h.press_enter();
    h.step();
    EXPECT_EQ(s.text_entry_mode, 1) << "a sent line leaves the entry open";
    EXPECT_TRUE(alice.poll_until([&] { return has_line(alice.client.chat_log, "hello room", CHAT_SCOPE_ALL); }));
    EXPECT_TRUE(bob.poll_until([&] { return has_line(bob.client.chat_log, "hello room", CHAT_SCOPE_ALL); }));
    // The scene shows the room's lines in its own log (the one the tail draws).
    EXPECT_TRUE(step_until(h, [&] { return has_line(s.chat_log, "hello room"); }));
    EXPECT_GT(s.chat_timer, 0);

    h.type_text("@Bob secret");
    h.press_enter();
    h.step();
    h.type_text("after");
    h.press_enter();
    h.step();
    EXPECT_TRUE(bob.poll_until([&] { return has_line(bob.client.chat_log, "@Bob secret", CHAT_SCOPE_WHISPER); }));
    // Lines arrive in order: once Alice has the later line, the whisper did not reach her.
    EXPECT_TRUE(alice.poll_until([&] { return has_line(alice.client.chat_log, "after"); }));
    EXPECT_FALSE(has_line(alice.client.chat_log, "@Bob secret"));
    // The sender sees its own whisper.
    EXPECT_TRUE(step_until(h, [&] { return has_line(s.chat_log, "@Bob secret", CHAT_SCOPE_WHISPER); }));

    // Enter on an empty line closes the entry and sends nothing.
    h.press_enter();
    h.step();
    EXPECT_EQ(s.text_entry_mode, 0);
    EXPECT_EQ(console_count(server, "chat_data NAME:Joiner"), 3u);
}

TEST_F(Lobby_screen_test, MachineChosenInTheWindowIsSentOnceAndTheRoomSeesIt) {
    Loopback_varnhost server("", "", true);
    ASSERT_TRUE(server.start()) << server.console();
    Lobby_peer alice("Alice", server.port);
    ASSERT_TRUE(alice.join());
    // Alice selects too, so the room is not complete when the scene has chosen.
    peer_selects(alice, CHARASELECT_STATE_PLAYER_SELECTING, 1);
    Scene_harness h("lobby_select");
    join_lobby(h, server, "Joiner");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const int32_t me = s.own_player_id;
    ASSERT_EQ(s.select_window.mode, SELECTWIN_MENU);

    join_next_battle(h);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
    const Select_rect cell = select_cell_rect(0, cx, cy);
    click(h, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    if (s.select_window.mode == SELECTWIN_TEAM) click(h, cx + 288, cy - 64);  // red
    ASSERT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
    EXPECT_EQ(s.select_window.slot.character, 0);
    // The room sees the choice being made before the countdown.
    ASSERT_TRUE(alice.poll_until([&] {
        const _PLAYERSLOT_EX e = alice.entry_of(me);
        return e.slot.state == CHARASELECT_STATE_PLAYER_SELECTING && e.slot.character == 0;
    })) << server.console();
    h.pointer_to(cx + 288, cy - 64);  // OK
    h.input.decide();
    h.step();
    ASSERT_EQ(s.select_window.mode, SELECTWIN_COUNTDOWN);

    const size_t before = console_count(server, "Proc:character_select_state_change\n");
    h.draw_frames = false;
    h.run(SELECT_COUNTDOWN_FRAMES);
    h.draw_frames = true;
    ASSERT_TRUE(alice.poll_until([&] { return alice.entry_of(me).slot.state == CHARASELECT_STATE_PLAYER_SELECTED; }))
        << server.console();
    EXPECT_EQ(alice.entry_of(me).slot.character, 0);
    EXPECT_EQ(console_count(server, "Proc:character_select_state_change\n"), before + 1);
    // The own entry shows selected: the window waits in its ready mode.
    EXPECT_TRUE(step_until(h, [&] { return s.select_window.mode == SELECTWIN_READY; }, 50));

    // Alice selects as well: the server starts the match and the lobby leaves for the load.
    peer_selects(alice, CHARASELECT_STATE_PLAYER_SELECTED, 1);
    EXPECT_TRUE(step_until(h, [&] { return s.state == SCENE_NET_LOAD; })) << server.console();
    EXPECT_TRUE(s.start_table);
}

// A line the player sends reaches the room from every page of the lobby: from each of
// the rule panel's four pages (Enter, the line, Enter; Enter on the empty entry closes
// it and the panel goes on), and from the selection page once everyone is ready, when
// the selection takes the input and the entry closes after the line went.
TEST_F(Lobby_screen_test, ALineSentFromARulePageOrAReadyRoomReachesTheRoom) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Lobby_peer alice("Alice", server.port);
    ASSERT_TRUE(alice.join());
    Scene_harness h("lobby_rule_chat");
    join_lobby(h, server, "Talker");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    join_next_battle(h);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
    s.tab_held = 1;
    h.step();
    s.tab_held = 0;
    const Menu_box ok = rule_ok_box(static_cast<float>(cx), static_cast<float>(cy));
    for (int page = 1; page <= 4; ++page) {
        ASSERT_EQ(s.menu_cursor, page);
        const std::string line = "from page " + std::to_string(page);
        h.press_enter();
        ASSERT_EQ(s.text_entry_mode, 1);
        h.type_text(line);
        h.press_enter();
        h.step();
        h.press_enter();  // the empty entry closes
        h.step();
        EXPECT_EQ(s.text_entry_mode, 0);
        EXPECT_TRUE(alice.poll_until([&] { return has_line(alice.client.chat_log, line, CHAT_SCOPE_ALL); }))
            << server.console();
        click(h, static_cast<int>(ok.left + ok.right) / 2, static_cast<int>(ok.top + ok.bottom) / 2);
    }
    ASSERT_EQ(s.menu_cursor, 0);

    // Alice has chosen: one player still chooses, so the selection takes the input.
    peer_selects(alice, CHARASELECT_STATE_PLAYER_SELECTED, 0);
    ASSERT_TRUE(step_until(h, [&] {
        std::lock_guard<std::recursive_mutex> hold(s.net->lobby.players.lock);
        for (const auto& [key, player] : s.net->lobby.players.players)
            if (player && player->entry.slot.state == CHARASELECT_STATE_PLAYER_SELECTED) return true;
        return false;
    }));
    h.press_enter();
    h.type_text("all ready");
    h.press_enter();
    h.step();
    EXPECT_EQ(s.text_entry_mode, 0);
    EXPECT_TRUE(alice.poll_until([&] { return has_line(alice.client.chat_log, "all ready", CHAT_SCOPE_ALL); }))
        << server.console();
}

TEST_F(Lobby_screen_test, TheRuleConfirmedOnThePanelsLastPageReachesTheRoomOnce) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Lobby_peer alice("Alice", server.port);
    ASSERT_TRUE(alice.join());
    Scene_harness h("lobby_rule_send");
    join_lobby(h, server, "Ruler");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    join_next_battle(h);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
    s.tab_held = 1;
    h.step();
    s.tab_held = 0;
    ASSERT_EQ(s.menu_cursor, 1);
    const int32_t old_time = s.lobby_rule.game_time;
    const int32_t new_time = old_time == 120 ? 150 : 120;
    s.lobby_rule.game_time = new_time;  // an edit on the first page
    const size_t before = console_count(server, "Proc:game rule\n");
    // OK on each of the four pages: the last one sends the rule and closes the panel.
    const Menu_box ok = rule_ok_box(static_cast<float>(cx), static_cast<float>(cy));
    for (int page = 1; page <= 4; ++page) {
        ASSERT_EQ(s.menu_cursor, page);
        click(h, static_cast<int>(ok.left + ok.right) / 2, static_cast<int>(ok.top + ok.bottom) / 2);
    }
    EXPECT_EQ(s.menu_cursor, 0);
    EXPECT_EQ(s.menu_page, -1);
    // The server adopts it and sends it to the room.
    ASSERT_TRUE(alice.poll_until([&] { return alice.rule.game_time == new_time; })) << server.console();
    EXPECT_TRUE(step_until(h, [&] { return s.net_rule.game_time == new_time; }, 200));
    h.run(30);
    EXPECT_EQ(console_count(server, "Proc:game rule\n"), before + 1) << server.console();
}

TEST_F(Lobby_screen_test, BackFromTheWindowSendsOneDisconnectAndEndsOnTheTitle) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Scene_harness h("lobby_leave");
    join_lobby(h, server, "Leaver");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    _CHATDATA line{};
    std::strcpy(line.name, "Leaver");
    std::strcpy(line.text, "bye");
    s.chat_log.push_back(line);
    s.chat_timer = 3000;
    h.pointer_to(cx + 256, cy + 80);  // the entry menu's leave item
    h.input.decide();
    h.step();
    EXPECT_EQ(s.state, SCENE_DISCONNECT);
    EXPECT_EQ(player_manager().count(), 0u);
    ASSERT_TRUE(step_until(h, [&] { return s.state != SCENE_DISCONNECT; }, DISCONNECT_TIMEOUT_FRAMES + 10));
    EXPECT_TRUE(h.run_until_state(SCENE_TITLE, 60));
    EXPECT_EQ(console_count(server, "client DISCONNECT"), 1u) << server.console();
    // The server's answer ended the wait, not its time bound.
    size_t waited = 0;
    for (const Scene_trace_row& row : h.trace) waited += row.state == SCENE_DISCONNECT ? 1 : 0;
    EXPECT_LT(waited, static_cast<size_t>(DISCONNECT_TIMEOUT_FRAMES));
    EXPECT_FALSE(s.net);
    EXPECT_TRUE(s.chat_log.empty()) << "the room's chat is not shown on the title";
    EXPECT_EQ(s.chat_timer, 0);
}

// The server goes away while the client is in its room (its operator stopped it): the
// client is on the title, which says in one line that the connection was cut, and the
// room's chat, a whisper among it, is gone with the room.
TEST_F(Lobby_screen_test, AServerThatGoesAwayLeavesTheTitleSayingSoWithoutTheRoomsChat) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Scene_harness h("lobby_server_gone");
    join_lobby(h, server, "Joiner");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    h.press_enter();
    ASSERT_EQ(s.text_entry_mode, 1);
    h.type_text("@Joiner note to self");
    h.press_enter();
    h.step();
    h.press_enter();  // closes the entry
    h.step();
    ASSERT_TRUE(step_until(h, [&] { return has_line(s.chat_log, "@Joiner note to self", CHAT_SCOPE_WHISPER); }));
    EXPECT_TRUE(s.connect_message.empty());

    server.signal(SIGKILL);
    ASSERT_TRUE(step_until(h, [&] { return s.state != SCENE_LOBBY; }, 3000));
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 60));
    EXPECT_TRUE(s.chat_log.empty());
    EXPECT_EQ(s.chat_timer, 0);
    EXPECT_EQ(s.connect_message, CONNECTION_CUT_TEXT);
    // The title's menu shows the line, once.
    h.input.decide();  // past the logo
    h.step();
    h.run(30);
    h.recorder.clear();
    h.record(true);
    h.step();
    h.record(false);
    size_t shown = 0;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text)) {
        shown += r.text == CONNECTION_CUT_TEXT;
        EXPECT_EQ(r.text.find("note to self"), std::string::npos) << "the room's chat on the title";
    }
    EXPECT_EQ(shown, 1u);
}

TEST_F(Lobby_screen_test, LobbyPingsEvery600Updates) {
    Loopback_varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Scene_harness h("lobby_ping");
    join_lobby(h, server, "Pinger");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    int replies = 0;
    s.net->lobby.on_message = [&](const PacketData& p, int) { replies += packet_type(p) == PACKET_TYPE_PING_REPLY; };
    // Half-way between two pings, with earlier replies taken.
    ASSERT_TRUE(step_until(h, [&] { return s.frame_counter % LOBBY_PING_FRAMES == LOBBY_PING_FRAMES / 2; }, 700));
    replies = 0;
    h.draw_frames = false;
    // Two multiples of 600 pass: the lobby's own pings go out at each of them and at no
    // other update (the pings of the silence watch, which asks a quiet server whether
    // it is still there, are not the lobby's).
    std::vector<uint32_t> pinged_at;
    uint64_t pinged = s.net->lobby_ping_ms;
    for (int i = 0; i < static_cast<int>(2 * LOBBY_PING_FRAMES); ++i) {
        h.step();
        if (s.net->lobby_ping_ms != pinged) {
            pinged = s.net->lobby_ping_ms;
            pinged_at.push_back(s.frame_counter);
        }
    }
    ASSERT_EQ(pinged_at.size(), 2u);
    EXPECT_EQ(pinged_at[0] % LOBBY_PING_FRAMES, 0u);
    EXPECT_EQ(pinged_at[1], pinged_at[0] + LOBBY_PING_FRAMES);
    EXPECT_TRUE(step_until(h, [&] { return replies >= 2; }, 200));
    EXPECT_GE(s.ping_ms, 0);
}

// The scene in the lobby without a server: the room mirror filled by the test.
class Lobby_offline_test : public ::testing::Test {
protected:
    void enter(Scene_harness& h) {
        backdrop_counter = 0;
        ASSERT_TRUE(h.started()) << h.error();
        ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
        Game_Scene& s = h.scene();
        s.net = std::make_unique<Net_session>(s.net_rule, Lobby_chat_storage{&s.chat_log, &s.chat_timer});
        ASSERT_TRUE(h.enter_state(SCENE_LOBBY, 20));
        add(1, "Alice", CHARASELECT_STATE_PLAYER_SELECTING, 2, 1, 0, 35, {0, 0, 0, 0, 0});
        add(2, "Bob", CHARASELECT_STATE_PLAYER_WATCHING, 0, 0, 0, 12, {0, 0, 0, 0, 0});
        add(3, "Cara", CHARASELECT_STATE_PLAYER_SELECTED, CHARACTER_RANDOM, 3, 1, 8, {0, 0, 0, 0, 0});
        add(4, "Dan", CHARASELECT_STATE_PLAYER_PLAYING, 4, 2, 1, 20, {30, 12, 3, 7, 2});
        s.own_player_id = 1;
    }
    void TearDown() override { player_manager().clear(); }
    static void add(uint32_t id, const char* name, int32_t state, int32_t machine, int32_t type, uint8_t team,
                    int32_t ping, std::array<int32_t, 5> totals) {
        Player_Manager& m = player_manager();
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        Player& p = m.add(id);
        p.entry.init();
        p.entry.slot.set(0, static_cast<int32_t>(id), name, team, 0, state, machine, type, 0, 0);
        for (int i = 0; i < 5; ++i) p.entry.battle_totals[i] = totals[static_cast<size_t>(i)];
        p.entry.ping = ping;
    }
    // A line from Alice in the room's chat, shown for the given updates.
    static void add_chat(Game_Scene& s, const char* text, int32_t timer) {
        _CHATDATA line{};
        std::strcpy(line.name, "Alice");
        std::strcpy(line.text, text);
        s.chat_log.push_back(line);
        s.chat_timer = timer;
    }
    // The texts of one drawn step.
    static std::vector<Draw_record> texts_of_step(Scene_harness& h) {
        h.recorder.clear();
        h.record(true);
        h.step();
        h.record(false);
        return h.recorder.of_kind(Draw_kind::text);
    }
    static bool text_at(const std::vector<Draw_record>& texts, const std::string& text, float x, float y) {
        for (const Draw_record& r : texts)
            if (r.text == text && r.x == x && r.y == y) return true;
        return false;
    }
    static bool text_anywhere(const std::vector<Draw_record>& texts, const std::string& text) {
        for (const Draw_record& r : texts)
            if (r.text == text) return true;
        return false;
    }
};

// LEAVE from the entry menu, with the room's chat on show: the title that follows
// (its logo, then its menu) is drawn without the chat log's window or lines.
TEST_F(Lobby_offline_test, LeavingTakesTheChatLogAwayFromTheTitle) {
    Scene_harness h("lobby_leave_chat");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    add_chat(s, "see you on the title", 3000);
    ASSERT_TRUE(text_anywhere(texts_of_step(h), "see you on the title"));
    h.pointer_to(400 + 256, 300 + 80);  // the entry menu's leave item
    h.input.decide();
    h.step();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 60));
    const auto chat_drawn = [&](const std::vector<Draw_record>& records) {
        for (const Draw_record& r : records)
            if (r.text == "see you on the title" || r.text == "Alice") return true;
        return false;
    };
    EXPECT_FALSE(chat_drawn(texts_of_step(h))) << "over the logo";
    h.input.decide();  // past the logo
    h.step();
    h.run(30);
    h.recorder.clear();
    h.record(true);
    h.step();
    h.record(false);
    EXPECT_FALSE(chat_drawn(h.recorder.records)) << "over the menu";
    // No window frame stands where the chat log's was.
    for (const Draw_record& r : h.recorder.records)
        EXPECT_FALSE(r.kind == Draw_kind::sprite && r.texture.find("system05") != std::string::npos &&
                     r.x == 32.0f && r.y == 600.0f - 256.0f)
            << "the chat log's frame";
}

TEST_F(Lobby_offline_test, ParticipantListRowsSkipWatchersAndShowStatusAndRecord) {
    Scene_harness h("lobby_list");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.menu_page = 2;  // Dan's row: Bob watches and takes none
    const std::vector<Draw_record> texts = texts_of_step(h);
    struct Expected {
        std::string text;
        float x, y;
    };
    // The rows as they stand on this 600-high screen.
    const Lobby_rows l = lobby_rows(600);
    const auto row_y = [&](int i) { return static_cast<float>(l.top + l.step * i); };
    const Expected rows[] = {
        {"          Alice", 42, row_y(0)},
        {"ping 35", 320, row_y(0)},
        {"random", 42, row_y(1)},
        {"          Cara", 42, row_y(1)},
        {"          Dan", 42, row_y(2)},
        // 撃墜数   12   墜落数    3 / 勝敗数    7 勝    2 敗, in the box of row 2
        {"\x8C\x82\x92\xC4\x90\x94   12   \x92\xC4\x97\x8E\x90\x94    3", 312, row_y(2) - 16},
        {"\x8F\x9F\x94s\x90\x94    7 \x8F\x9F    2 \x94s", 312, row_y(2) + 8},
    };
    for (const Expected& e : rows) EXPECT_TRUE(text_at(texts, e.text, e.x, e.y)) << e.text << " at " << e.x << "," << e.y;
    // The record box stands over the status column of its row and, on the compact
    // list, of the rows beside it: those statuses are left out.
    EXPECT_FALSE(text_anywhere(texts, "READY"));
    EXPECT_FALSE(text_anywhere(texts, "\x91\xCE\x90\xED\x92\x86"));  // 対戦中
    s.menu_page = -1;
    const std::vector<Draw_record> plain = texts_of_step(h);
    EXPECT_TRUE(text_at(plain, "READY", 320, row_y(1)));
    EXPECT_TRUE(text_at(plain, "\x91\xCE\x90\xED\x92\x86", 320, row_y(2)));  // 対戦中
    EXPECT_FALSE(text_anywhere(texts, "          Bob"));
    EXPECT_FALSE(text_anywhere(texts, "ping 12"));
    // READY stands white on a red shadow.
    for (const Draw_record& r : texts)
        if (r.text == "READY") {
            EXPECT_EQ(r.colour, 0xffffffffu);
            EXPECT_EQ(r.shadow, 0xffe60000u);
        }
    // Team bars: team 0 red, the others blue, behind rows 0..2.
    std::vector<Draw_record> bars;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::rect))
        if (r.corners[0] == 112 && r.corners[2] == 304) bars.push_back(r);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].colour, 0x80ff0000u);
    EXPECT_EQ(bars[0].corners[1], row_y(0) - 2);
    EXPECT_EQ(bars[0].corners[3], row_y(0) + 26);
    EXPECT_EQ(bars[1].colour, 0x800000ffu);
    EXPECT_EQ(bars[2].colour, 0x800000ffu);
    EXPECT_EQ(bars[2].corners[1], row_y(2) - 2);
}

// Where the rows stand by the screen's height: as laid out (48 apart, the window to
// 480) while the chat log's window (its top at H - 256) stays below the list;
// shorter, the list ends on the chat log's top and its eight rows close up, never
// overlapping (a row's band is 28 high).
TEST(LobbyRows, CloseUpAboveTheChatLogOnShortScreens) {
    struct Case {
        int32_t height;
        int32_t step, window_bottom;
        bool compact;
    };
    const Case cases[] = {
        {768, 48, 480, false}, {736, 48, 480, false}, {1080, 48, 480, false},
        {735, 48, 479, true},  {700, 44, 444, true},  {600, 30, 344, true},
    };
    for (const Case& c : cases) {
        const Lobby_rows l = lobby_rows(c.height);
        EXPECT_EQ(l.top, 96) << c.height;
        EXPECT_EQ(l.step, c.step) << c.height;
        EXPECT_EQ(l.window_bottom, c.window_bottom) << c.height;
        EXPECT_EQ(l.compact, c.compact) << c.height;
        // The eighth row's band (to 26 below its line) ends inside the window.
        EXPECT_LE(l.top + l.step * (LOBBY_LIST_ROWS - 1) + 26, l.window_bottom - 8) << c.height;
        EXPECT_GE(l.step, 28) << c.height;
    }
}

TEST_F(Lobby_offline_test, OnlyWatchersLeaveTheListEmpty) {
    Scene_harness h("lobby_list_watchers");
    enter(h);
    if (HasFatalFailure()) return;
    for (uint32_t id : {1u, 3u, 4u}) {
        std::lock_guard<std::recursive_mutex> hold(player_manager().lock);
        player_manager().find(id)->entry.slot.state = id == 4 ? CHARASELECT_STATE_PLAYER_SPECTATING
                                                               : CHARASELECT_STATE_PLAYER_WATCHING;
    }
    const std::vector<Draw_record> texts = texts_of_step(h);
    for (const Draw_record& r : texts) {
        EXPECT_FALSE(r.x == 42 && r.y >= 96 && r.y < 480) << r;   // no name, machine or ?
        EXPECT_FALSE(r.x == 320 && r.y >= 96 && r.y < 480) << r;  // no status
    }
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::rect)) EXPECT_NE(r.corners[0], 112) << r;
}

TEST_F(Lobby_offline_test, SecretSelectionShowsQuestionMarksButKeepsTheStatus) {
    Scene_harness h("lobby_list_secret");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.net_rule.game_flg |= GAME_FLG_HIDDEN_MACHINES;
    const std::vector<Draw_record> texts = texts_of_step(h);
    const Lobby_rows l = lobby_rows(600);
    for (int i : {0, 1, 2}) EXPECT_TRUE(text_at(texts, "   ?", 42, static_cast<float>(l.top + l.step * i))) << i;
    EXPECT_FALSE(text_anywhere(texts, "random"));
    EXPECT_TRUE(text_at(texts, "ping 35", 320, static_cast<float>(l.top)));
    EXPECT_TRUE(text_at(texts, "READY", 320, static_cast<float>(l.top + l.step)));
    // No machine icon is drawn from the icon sheet.
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::sprite))
        EXPECT_EQ(r.texture.find("system07"), std::string::npos) << r;
}

TEST_F(Lobby_offline_test, NamesFromTheServerAreBoundedBeforeDrawing) {
    Scene_harness h("lobby_list_names");
    enter(h);
    if (HasFatalFailure()) return;
    {
        Player_Manager& m = player_manager();
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        Player* alice = m.find(1);
        ASSERT_NE(alice, nullptr);
        std::memset(alice->entry.slot.name, 'A', sizeof alice->entry.slot.name);  // no terminator
    }
    const std::vector<Draw_record> texts = texts_of_step(h);
    EXPECT_TRUE(text_at(texts, "          " + std::string(32, 'A'), 42, 96));
}

// A text from the server (the participant limit, say) puts the window back on its
// entry menu with the player watching, shown until decide.
TEST_F(Lobby_offline_test, RefusalTextPutsTheWindowBackAsAWatcherUntilDismissed) {
    Scene_harness h("lobby_refusal");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.select_window.mode = SELECTWIN_ROSTER;
    s.select_window.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    const std::string text = "too many players";
    PacketData* block = alloc_packet();
    ASSERT_NE(block, nullptr);
    make_text_message(*block, text);
    ASSERT_TRUE(receive_queues().push(0, block));
    const std::vector<Draw_record> first = texts_of_step(h);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_MENU);
    EXPECT_EQ(s.select_window.slot.state, CHARASELECT_STATE_PLAYER_WATCHING);
    {
        std::lock_guard<std::recursive_mutex> hold(player_manager().lock);
        ASSERT_NE(player_manager().find(1), nullptr);
        EXPECT_EQ(player_manager().find(1)->entry.slot.state, CHARASELECT_STATE_PLAYER_WATCHING);
    }
    EXPECT_EQ(s.refusal_shown, 1);
    EXPECT_EQ(s.refusal_text, text);
    // Drawn from the next frame on (the frame draws the state the update left).
    EXPECT_TRUE(text_at(texts_of_step(h), text, 154, 138));
    h.input.decide();
    h.step();
    EXPECT_EQ(s.refusal_shown, 0);
    EXPECT_FALSE(text_anywhere(texts_of_step(h), text));
}

TEST_F(Lobby_offline_test, TabOpensTheRulePanelOnTheRoomsRuleOnlyFromTheRoster) {
    Scene_harness h("lobby_tab");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    // The room's rule as the server sent it: its item settings are not in the
    // client's own copy of the rule, but the panel shows and sends them.
    _GAMERULE room = s.net->lobby.received_rule;
    room.game_time = 7;
    room.item_time = 77;
    PacketData* message = alloc_packet();
    ASSERT_NE(message, nullptr);
    make_game_rule(*message, room);
    ASSERT_TRUE(s.net->network.queues().push(0, message));
    s.lobby_rule.game_time = 3;
    s.tab_held = 1;
    h.step();  // the entry menu: Tab does nothing (the rule is taken)
    EXPECT_EQ(s.menu_cursor, 0);
    EXPECT_EQ(s.lobby_rule.game_time, 3);
    ASSERT_EQ(s.net_rule.game_time, 7);
    s.select_window.mode = SELECTWIN_ROSTER;
    h.step();
    EXPECT_EQ(s.menu_cursor, 1);
    EXPECT_EQ(s.lobby_rule.game_time, 7);
    EXPECT_EQ(s.lobby_rule.item_time, 77) << "the room's item interval, not the default";
}

TEST_F(Lobby_offline_test, ParticipantRowsFollowThePointerAndTheKeys) {
    Scene_harness h("lobby_rows");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const int cx = static_cast<int>(ui_centre(s).cx), cy = static_cast<int>(ui_centre(s).cy);
    s.select_window.mode = SELECTWIN_ROSTER;
    s.select_window.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    const Lobby_rows l = lobby_rows(600);
    h.pointer_to(200, l.top + l.step + 10);  // over row 1
    h.step();
    EXPECT_EQ(s.menu_page, 1);
    EXPECT_EQ(s.cursor_x, 260);
    EXPECT_EQ(s.cursor_y, l.top + l.step + 24);
    // Down and up wrap through the four rows of the room (all of its players).
    struct Key {
        uint8_t direction;
        int8_t page;
    };
    for (const Key k : {Key{INPUT_DIR_DOWN, 2}, Key{INPUT_DIR_DOWN, 3}, Key{INPUT_DIR_DOWN, 0}, Key{INPUT_DIR_UP, 3}}) {
        h.input.press(k.direction);
        h.step();
        EXPECT_EQ(s.menu_page, k.page);
        EXPECT_EQ(s.cursor_y, l.top + l.step * k.page + 24);
        h.step();  // released: the pointer keeps the row
        EXPECT_EQ(s.menu_page, k.page);
    }
    // Right gives the focus back to the window: the pointer on its current cell.
    h.input.press(INPUT_DIR_RIGHT);
    h.step();
    EXPECT_EQ(s.menu_page, -1);
    const Select_rect cell = select_cell_rect(s.select_window.cursor, cx, cy);
    EXPECT_EQ(s.cursor_x, (cell.left + cell.right) / 2);
    EXPECT_EQ(s.cursor_y, (cell.top + cell.bottom) / 2);
    h.step();
    // Left from the window's left column enters the list at its first row.
    ASSERT_EQ(s.select_window.cursor % 2, 0);
    h.input.press(INPUT_DIR_LEFT);
    h.step();
    EXPECT_EQ(s.menu_page, 0);
}

TEST_F(Lobby_offline_test, TheRulePanelTakesThePointerWhateverTheRoomsSize) {
    // Four players in the room: their rows lie under the panel's arrows, but the panel
    // does not draw them, so they neither take the pointer nor hold a row.
    Scene_harness h("lobby_panel_pointer");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.select_window.mode = SELECTWIN_ROSTER;
    s.select_window.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    s.menu_cursor = 1;  // the panel's first page
    s.menu_item = -1;
    s.lobby_rule.game_time = 100;
    // The left arrow of the time row (the third row of the first page), over row 2 of the list.
    h.pointer_to(200, 216);
    h.step();
    EXPECT_EQ(s.menu_page, -1);
    EXPECT_EQ(s.cursor_x, 200);
    EXPECT_EQ(s.cursor_y, 216);
    h.input.decide();
    h.step();
    EXPECT_EQ(s.lobby_rule.game_time, 99);
    // A direction press belongs to the panel's rows too, not to the list.
    h.input.press(INPUT_DIR_LEFT);
    h.step();
    EXPECT_EQ(s.menu_page, -1);
}

TEST_F(Lobby_offline_test, TenSecondPingRunsOnlyPastTheEntryMenu) {
    Scene_harness h("lobby_ping_time");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    Net_session& n = *s.net;
    const auto step_off_frame_ping = [&] {
        if ((s.frame_counter + 1) % LOBBY_PING_FRAMES == 0) h.step();
        h.step();
    };
    const uint64_t before = h.clock().now_ms();
    n.lobby_ping_ms = before;
    h.clock().advance(LOBBY_PING_INTERVAL_MS);
    step_off_frame_ping();  // the entry menu: no time ping
    EXPECT_EQ(n.lobby_ping_ms, before);
    s.select_window.mode = SELECTWIN_ROSTER;
    step_off_frame_ping();
    EXPECT_EQ(n.lobby_ping_ms, h.clock().now_ms());
    const uint64_t pinged = n.lobby_ping_ms;
    h.clock().advance(LOBBY_PING_INTERVAL_MS - 1000);
    step_off_frame_ping();
    EXPECT_EQ(n.lobby_ping_ms, pinged) << "less than ten seconds later";
}

// Joined while a match runs: the entry menu offers only leaving until the room's next rule.
TEST_F(Lobby_offline_test, JoinedDuringAMatchTheMenuOffersOnlyLeaving) {
    Scene_harness h("lobby_watching");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const int cx = static_cast<int>(ui_centre(s).cx), cy = static_cast<int>(ui_centre(s).cy);
    s.net->lobby.watching = 1;
    h.pointer_to(cx + 256, cy - 48);  // join the next battle
    h.input.decide();
    h.step();
    EXPECT_EQ(s.select_window.match_running, 1);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_MENU);
    h.step();
    s.net->lobby.watching = 0;
    h.step();
    h.input.decide();
    h.step();
    EXPECT_EQ(s.select_window.match_running, 0);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
}

TEST_F(Lobby_offline_test, LobbyPicture) {
    Scene_harness h("lobby_picture");
    enter(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    add_chat(s, "good luck", 900);
    s.menu_page = 0;
    s.cursor_x = static_cast<int32_t>(ui_centre(s).cx) + 256;
    s.cursor_y = 300;
    h.run(2);
    EXPECT_TRUE(h.frame_matches_reference("lobby_room"));
}

// The lobby's info panel over the screen sizes a player may choose: left out at
// 800 x 600, drawn from 1024 x 768 on, on the screen and clear of the participant list,
// the title bar, the chat windows and every item of the selection window in any of
// its modes; the back button and a moved notice on the screen, clear of the panel and
// of each other.
TEST(Lobby_panel_layout, ThePanelStandsClearOfEverythingAtEverySize) {
    struct Box {
        float l, t, r, b;
    };
    const auto meet = [](const Box& a, const Box& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; };
    const auto inside = [](const Box& a, float w, float h) { return a.l >= 0 && a.t >= 0 && a.r <= w && a.b <= h; };
    const auto of = [](const Select_rect& r) { return Box{float(r.left), float(r.top), float(r.right), float(r.bottom)}; };
    Game_Scene scene;
    scene.save_records.save_flags |= SELECT_FLAG_ROSTER_10;
    const struct {
        int w, h;
        bool shown;
    } sizes[] = {{800, 600, false},  {1024, 768, true}, {1152, 864, true},  {1280, 720, true},  {1280, 800, true},
                 {1280, 1024, true}, {1366, 768, true}, {1600, 900, true},  {1920, 1080, true}, {2560, 1440, true}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const Lobby_panel panel = lobby_panel(scene, size.w, size.h);
        ASSERT_EQ(panel.shown, size.shown);
        const int cx = size.w / 2, cy = size.h / 2;
        const float W = float(size.w), H = float(size.h);
        _SELECTWINDOW window;
        window.back_shift_x = panel.back_shift_x;
        window.back_shift_y = panel.back_shift_y;
        const Select_rect hit = select_back_rect(window, cx, cy);
        const Box back{float(hit.left), float(hit.top), float(hit.left) + 256, float(hit.bottom)};
        EXPECT_TRUE(inside(back, W, H));
        if (!panel.shown) {
            EXPECT_EQ(panel.back_shift_x, 0);
            EXPECT_EQ(panel.back_shift_y, 0);
            continue;
        }
        const Select_info_place& p = panel.place;
        const Box text{p.text_left, p.text_top, p.text_right, p.text_bottom};
        const Box preview{p.preview_x, p.preview_y, p.preview_x + p.preview_side, p.preview_y + p.preview_side};
        const Box plate{p.plate_x, p.plate_y, p.plate_x + 256, p.plate_y + 64};
        EXPECT_GE(p.text_bottom - p.text_top, 176.0f) << "room for the description's nine lines";
        std::vector<Box> taken = {
            {0, 64, 496, float(lobby_rows(size.h).window_bottom)},  // the participant list
            {float(cx - 216), 0, float(cx + 296), 64},               // the title bar
            {32, H - 256, 480, H - 24},                              // the chat windows
            back,
        };
        const Select_layout l = select_layout(cx, cy);
        taken.push_back({float(cx + 128 + l.menu_dx), float(cy - 80 + l.menu_dy), float(cx + 384 + l.menu_dx),
                         float(cy + 112 + l.menu_dy)});
        taken.push_back({float(cx + 208 + l.choice_dx), float(cy - 96), float(cx + 464 + l.choice_dx), float(cy + 32)});
        for (int k = 0; k < SELECT_ROSTER_CELLS; ++k) taken.push_back(of(select_cell_rect(k, cx, cy)));
        const Box notice = panel.notice_moved ? Box{panel.notice_x, panel.notice_y, panel.notice_x + 256, panel.notice_y + 136}
                                              : Box{W - 320, 0, W - 64, H};
        taken.push_back(notice);
        for (const Box& part : {text, preview, plate}) {
            EXPECT_TRUE(inside(part, W, H)) << part.l << "," << part.t;
            for (size_t i = 0; i < taken.size(); ++i) EXPECT_FALSE(meet(part, taken[i])) << "thing " << i;
        }
        if (panel.notice_moved) {
            EXPECT_TRUE(inside(notice, W, H));
            EXPECT_FALSE(meet(notice, back));
            for (int k = 0; k < SELECT_ROSTER_CELLS; ++k) EXPECT_FALSE(meet(notice, of(select_cell_rect(k, cx, cy))));
        }
    }
}

}  // namespace

namespace {

// The frames drawn from now until the first one of the title (the state an update
// latched is the one its frame draws): the texts of that first frame.
std::vector<Draw_record> first_title_frame(Scene_harness& h, int max_steps = 200) {
    const bool draw = h.draw_frames;
    h.draw_frames = true;
    std::vector<Draw_record> texts;
    for (int i = 0; i < max_steps; ++i) {
        h.recorder.clear();
        h.record(true);
        h.step();
        h.record(false);
        if (h.scene().latched_state.load() == SCENE_TITLE) {
            texts = h.recorder.of_kind(Draw_kind::text);
            break;
        }
    }
    h.draw_frames = draw;
    return texts;
}

bool text_drawn(const std::vector<Draw_record>& texts, const std::string& text) {
    for (const Draw_record& r : texts)
        if (r.text == text) return true;
    return false;
}

// The lobby's server takes the connection and then says nothing at all (a server
// stopped with its connection open): the lobby asks it with pings and, with no answer
// for the watch's bound, goes home, the title saying from its very first frame that the
// connection timed out, its menu answering without the logo. A server that answers
// its pings keeps the client in the room however quiet it is otherwise.
TEST(Lobby_silence, AServerThatAnswersNoPingSendsTheClientHomeAndOneThatAnswersKeepsIt) {
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "answers" : "silent");
        Scene_harness h(answers ? "lobby_silence_answered" : "lobby_silence_silent");
        ASSERT_TRUE(h.started()) << h.error();
        ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
        h.draw_frames = false;
        Game_Scene& s = h.scene();
        net_test::Scripted_server server;
        s.net = std::make_unique<Net_session>(s.net_rule, Lobby_chat_storage{&s.chat_log, &s.chat_timer});
        Net_session& n = *s.net;
        n.silence_clock = [&h] { return h.clock().now_ms(); };
        ASSERT_TRUE(n.network.open("127.0.0.1", server.listener.port));
        n.lobby.server_conn = n.network.socket_table_socket_at(0);
        ASSERT_TRUE(n.network.start());
        ASSERT_TRUE(server.accept_client());
        ASSERT_TRUE(h.enter_state(SCENE_LOBBY, 20));
        const uint64_t entered = h.clock().now_ms();
        const uint64_t limit = n.silence.limit_ms();
        int pings = 0;
        testing::internal::CaptureStdout();
        while (s.state == SCENE_LOBBY && h.clock().now_ms() - entered < 3 * limit) {
            h.step();
            usleep(1000);
            while (PacketData* p = server.queues.pop(0)) {
                net_test::Held held(p);
                if (packet_type(*p) != PACKET_TYPE_PING) continue;
                ++pings;
                std::vector<uint8_t> reply(packet_payload(*p), packet_payload(*p) + 8 + PING_FILL_BYTES);
                if (answers) {
                    EXPECT_TRUE(server.send(net_test::T_PING_REPLY, reply));
                }
            }
        }
        const uint64_t waited = h.clock().now_ms() - entered;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_GE(pings, 1);
        if (answers) {
            EXPECT_EQ(s.state, SCENE_LOBBY) << out;
            EXPECT_TRUE(s.connect_message.empty());
            continue;
        }
        ASSERT_NE(s.state, SCENE_LOBBY);
        EXPECT_GE(waited, limit);
        EXPECT_LE(waited, limit + 1000) << "the bound after the connection's last word";
        EXPECT_NE(out.find("The server said nothing"), std::string::npos) << out;
        EXPECT_EQ(s.connect_message, CONNECTION_TIMED_OUT_TEXT);
        EXPECT_FALSE(n.network.running()) << "the connection given up";
        const std::vector<Draw_record> texts = first_title_frame(h);
        EXPECT_TRUE(text_drawn(texts, CONNECTION_TIMED_OUT_TEXT)) << "on the title's first frame";
        EXPECT_GT(s.frames_in_state, TITLE_LOGO_FRAMES) << "no logo before the menu";
    }
}

}  // namespace
