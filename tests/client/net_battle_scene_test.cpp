// The network battle through the whole client against a loopback varnhost: joined
// through the connect screen, the match's load with the network threads running, the
// ready handshake, every frame the server sent applied with the server's own records,
// the battle's end with its replay question, and a server killed or stalled mid-match.
#include "client/battle/net_battle_update.h"
#include "client/scene/net_session.h"
#include "client/scene/scene.h"
#include "client/scene/scene_records.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_common.h"
#include "game/replay/replay.h"
#include "net/match_wait.h"
#include "net/messages.h"
#include "net/net_battle.h"
#include "net/player_manager.h"
#include "tests/client/loopback_varnhost.h"
#include "tests/client/net_join_util.h"
#include "tests/client/scene_harness.h"
#include "tests/net/lobby_test_server.h"
#include "tests/net/qv_match_snaps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The server's rule for these matches: a short battle, computer players fill the
// room, the match log kept; its random draws seeded so the match is the same each run.
// A whole match is played on a short step (the match's tick shortened): the client
// waits for the server's frames, so the match runs at the pace the server answers.
constexpr int MATCH_STEP_MS = 2;
// The most steps a whole match is given (far more time than it takes).
constexpr int MATCH_STEPS = 24000;
const std::string SHORT_MATCH = "        game_time        3\n"
                                "        game_win         255\n"
                                "        game_flg         16384\n"
                                "        log_enable       1\n";

struct Applied {
    int32_t frame;
    uint64_t snap;
    int32_t phase;
};

class Net_battle_scene : public ::testing::Test {
protected:
    // The server started, the client joined through the connect screen and in the lobby.
    void join(Scene_harness& h, Loopback_varnhost& server, const char* name) {
        server.add_env("QVN_SEED=7");
        ASSERT_TRUE(server.start()) << server.console();
        net_join::Centre c;
        net_join::reach_form(h, c);
        if (HasFatalFailure()) return;
        Game_Scene& s = h.scene();
        net_join::set_host(s, "127.0.0.1", server.port, name, "");
        net_join::press_connect(h, c);
        net_join::run_join(h);
        ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60)) << server.console();
        h.draw_frames = false;
        s.net_frame_observer = [this, &s](const Net_battle_frame& f) {
            applied.push_back({f.frame, f.snap, s.match.phase});
        };
    }
    // The client's machine chosen, as the lobby's selection sends it.
    void select(Game_Scene& s) {
        _PLAYERSLOT_EX e;
        ASSERT_TRUE(lobby_own_entry(s.net->lobby, e));
        e.slot.state = CHARASELECT_STATE_PLAYER_SELECTED;
        e.slot.character = 0;
        e.slot.type = 0;
        e.slot.colour = 0;
        PacketData p;
        make_select_state(p, e);
        ASSERT_TRUE(lobby_send(s.net->lobby, p));
    }
    // One update, taking at least step_ms of real time (the server plays in real time).
    void paced_step(Scene_harness& h, int step_ms = 8) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms);
        h.step();
        std::this_thread::sleep_until(until);
    }
    // Paced steps until the state is reached (at most n); true when it was.
    bool paced_until(Scene_harness& h, int32_t state, int n, int step_ms = 8) {
        for (int i = 0; i < n; ++i) {
            if (h.scene().state == state) return true;
            paced_step(h, step_ms);
        }
        return h.scene().state == state;
    }
    // From the lobby into the running battle (state 64), checking the load's handshakes.
    void reach_battle(Scene_harness& h, Loopback_varnhost& server) {
        Game_Scene& s = h.scene();
        select(s);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(paced_until(h, SCENE_NET_LOAD, 600)) << server.console();
        EXPECT_EQ(s.transition_kind, -1);
        ASSERT_TRUE(s.start_table);
        // The splash's wait: the loader starts after 601 updates, the network threads
        // running all along (the server gives up a client that takes nothing).
        int waited = 0;
        while (s.state == SCENE_NET_LOAD && s.transition_kind < 0 && waited < 2000) {
            paced_step(h, 2);
            EXPECT_FALSE(s.net->network.paused());
            ++waited;
        }
        ASSERT_EQ(s.transition_kind, 0);
        EXPECT_GE(s.frames_in_state, NET_LOAD_MIN_FRAMES);
        // The loader builds the battle; the ready message goes out.
        for (int i = 0; i < 600 && s.transition_kind == 0; ++i) paced_step(h);
        ASSERT_GE(s.transition_kind, 1);
        EXPECT_FALSE(s.net->network.paused());
        ASSERT_TRUE(s.net_battle);
        EXPECT_EQ(s.own_slot_index, 0) << "the only human plays the first entry";
        ASSERT_TRUE(paced_until(h, SCENE_NET_BATTLE, 1200)) << server.console();
        EXPECT_NE(server.console().find("Proc:client_ready"), std::string::npos);
        EXPECT_NE(server.console().find("all ready !!!"), std::string::npos);
        EXPECT_TRUE(s.net_battle->running());
    }
    // A chat line typed in the battle, until the room's echo of it is in the log.
    void say(Scene_harness& h, const char* text) {
        Game_Scene& s = h.scene();
        s.text_entry_mode = 1;
        s.chat_scope = 0;
        begin_text_entry(s.text_entry, s.host.window);  // the entry turns the text input on, as the chat key does
        h.type_text(text);
        h.press_enter();
        paced_step(h);
        for (int i = 0; i < 300 && (s.chat_log.empty() || std::string(s.chat_log.back().text) != text); ++i)
            paced_step(h);
        ASSERT_FALSE(s.chat_log.empty());
        EXPECT_STREQ(s.chat_log.back().text, text);
    }
    // Joined and into the running battle.
    void enter_battle(Scene_harness& h, Loopback_varnhost& server) {
        join(h, server, "Pilot");
        if (HasFatalFailure()) return;
        reach_battle(h, server);
    }
    // Paced steps until the battle has applied the frame (fatal when it does not).
    void play_until_frame(Scene_harness& h, int32_t frame) {
        for (int i = 0; i < 3000 && (applied.empty() || applied.back().frame < frame); ++i) paced_step(h);
        ASSERT_FALSE(applied.empty());
        ASSERT_GE(applied.back().frame, frame);
    }
    // The server's records of every frame, from the one match log in its folder.
    void logged_snaps(const Loopback_varnhost& server, std::vector<uint64_t>& snaps) {
        std::vector<fs::path> logs;
        const fs::path folder = server.folder() / "log";
        ASSERT_TRUE(fs::is_directory(folder)) << server.console();
        for (const auto& e : fs::directory_iterator(folder)) logs.push_back(e.path());
        ASSERT_EQ(logs.size(), 1u) << server.console();
#ifdef QV_MATCH_TOOL
        ASSERT_TRUE(net_test::played_snaps(logs[0].string(), snaps));
#else
        GTEST_SKIP() << "no qv_match";
#endif
    }

    std::vector<Applied> applied;
};

// Steps while the condition holds, at most n; the steps taken.
template <typename Condition>
int steps_while(Scene_harness& h, Condition holds, int n) {
    int steps = 0;
    while (holds() && steps < n) {
        h.step();
        ++steps;
    }
    return steps;
}

// The scene's session holds a connection to a listener that never answers (the
// kernel completes it; nothing is ever read or sent back), as a server that stays
// silent through a match's start.
void hold_silent_connection(Game_Scene& s, const net_test::Loopback_listener& silent) {
    s.net = std::make_unique<Net_session>(s.net_rule);
    Net_session& n = *s.net;
    ASSERT_TRUE(n.network.open("127.0.0.1", silent.port));
    n.lobby.server_conn = n.network.socket_table_socket_at(0);
    ASSERT_TRUE(n.network.start());
}

// A harness on the title, not drawing.
void start_on_title(Scene_harness& h) {
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    h.draw_frames = false;
}

TEST(Net_battle_values, TheFrameTimeOutIsTenSecondsPastFrame500AndLongerBefore) {
    const struct {
        int32_t applied_frame;
        uint64_t ms;
        bool out;
    } cases[] = {
        {1, 10001, false},   {200, 30001, false}, {500, 59999, false}, {500, 60001, true},
        {501, 10000, false}, {501, 10001, true},  {5000, 10001, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net_frame_timed_out(c.applied_frame, c.ms), c.out) << c.applied_frame << " " << c.ms;
}

// Tests shorten the frame time-outs with the server's waits: at 10 percent, 1 s past
// frame 500 and 6 s before; out-of-range percents are kept to 1 to 100.
TEST(Net_battle_values, TheFrameTimeOutsShortenWithTheCutTimePercent) {
    const struct {
        int32_t applied_frame;
        uint64_t ms;
        uint32_t percent;
        bool out;
    } cases[] = {
        {501, 1000, 10, false}, {501, 1001, 10, true},  {500, 6000, 10, false}, {500, 6001, 10, true},
        {501, 100, 0, false},   {501, 101, 0, true},    {501, 10001, 250, true}, {501, 10000, 250, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net_frame_timed_out(c.applied_frame, c.ms, c.percent), c.out)
            << c.applied_frame << " " << c.ms << " at " << c.percent << "%";
}

TEST(Net_battle_values, BattleRecordIndexStaysInsideTheRecord) {
    struct Case {
        int32_t type, character, index;
    };
    const Case cases[] = {{0, 0, 0},   {3, 0, 3},   {1, 2, 9},    {3, 9, 39},  {0, 10, -1},
                          {4, 0, -1},  {-1, 0, -1}, {0, -1, -1},  {2, 13, -1}, {3, 1000000, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(net_battle_record_index(c.type, c.character), c.index) << c.type << " " << c.character;
}

// A whole match: every frame the server logged is applied in order with the server's
// own records, the battle's end asks for the replay, the record counts the match once
// and the saved replay plays back to the same records.
TEST_F(Net_battle_scene, PlaysAWholeMatchWithTheServersFramesThenSavesItsReplay) {
    Loopback_varnhost server("", SHORT_MATCH, true);
    Scene_harness h("net_battle_match");
    h.shell().rt.savelog = 1;
    join(h, server, "Pilot");
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const std::array<uint8_t, SAVE_BLOCK3_SIZE> records_before = s.battle_records;
    reach_battle(h, server);
    if (HasFatalFailure()) return;
    ASSERT_GE(s.own_slot_index, 0);

    // The battle, until the server is back in its lobby. Along the way: the client is
    // never more than 19 frames ahead, and one picture is taken in the battle's phase.
    bool pictured = false;
    int ahead_max = 0;
    for (int i = 0; i < MATCH_STEPS && s.state == SCENE_NET_BATTLE; ++i) {
        paced_step(h, MATCH_STEP_MS);
        if (s.net_battle && s.net_battle->running())
            ahead_max = std::max(ahead_max, s.net_battle->next_send_frame() - s.net_battle->applied_frame());
        if (!pictured && !applied.empty() && applied.back().frame == 560) {
            EXPECT_EQ(applied.back().phase, 2) << "the battle runs, with its HUD";
            h.shell().rt.draw_phase = 1;
            h.shell().render_frame();
            EXPECT_TRUE(h.frame_matches_reference("net_battle_hud", Picture_tolerance{}));
            pictured = true;
        }
    }
    EXPECT_TRUE(pictured);
    EXPECT_LE(ahead_max, NET_BATTLE_MAX_AHEAD - 1);
    ASSERT_EQ(s.state, SCENE_NET_BATTLE_END) << server.console();
    EXPECT_EQ(s.replay_save_state, 1) << "the question is open";

    // Every frame of the log, in order, with the server's hash.
    std::vector<uint64_t> server_snaps;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps));
    ASSERT_GT(server_snaps.size(), 200u);
    ASSERT_EQ(applied.size(), server_snaps.size()) << "every frame of the log, and no other";
    for (size_t i = 0; i < applied.size(); ++i) {
        ASSERT_EQ(applied[i].frame, static_cast<int32_t>(i) + 1);
        ASSERT_EQ(applied[i].snap, server_snaps[i]) << "frame " << i + 1;
    }

    // The record of the machine played: one match more, won or lost.
    const int32_t index = net_battle_record_index(0, 0);
    Battle_record_entry before{};
    std::memcpy(&before, records_before.data() + index * sizeof before, sizeof before);
    const Battle_record_entry& after = s.battle_record_entries()[index];
    EXPECT_EQ(after.used, before.used + 1);
    EXPECT_EQ(after.wins + after.losses, before.wins + before.losses + 1);

    // Yes: the lobby follows and the replay is saved once, holding every frame.
    const Ui_centre c = ui_centre(s);
    h.pointer_to(static_cast<int>(c.cx), static_cast<int>(c.cy) + 32);  // the first answer
    h.input.decide();
    h.step();
    EXPECT_EQ(s.replay_save_state, 2);
    ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60));
    EXPECT_EQ(s.battle_record_entries()[index].used, before.used + 1) << "counted once";
    std::vector<std::string> files;
    ASSERT_TRUE(list_replay_files(files, replay_folder_under(s.host.base_folder)));
    ASSERT_EQ(files.size(), 1u);
#ifdef QV_MATCH_TOOL
    std::vector<uint64_t> replayed;
    ASSERT_TRUE(net_test::played_snaps(replay_folder_under(s.host.base_folder) + "/" + files[0], replayed));
    EXPECT_EQ(replayed, server_snaps);
#endif
    EXPECT_FALSE(s.net_battle);
    EXPECT_TRUE(s.net->network.running()) << "still in the room";
}

// Without replay saving the battle's end goes straight to the lobby.
TEST_F(Net_battle_scene, WithoutReplaySavingTheEndGoesStraightToTheLobby) {
    Loopback_varnhost server("", SHORT_MATCH, true);
    Scene_harness h("net_battle_nosave");
    h.shell().rt.savelog = 0;
    enter_battle(h, server);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    h.trace.clear();
    ASSERT_TRUE(paced_until(h, SCENE_LOBBY, MATCH_STEPS, MATCH_STEP_MS)) << server.console();
    for (const Scene_trace_row& r : h.trace) EXPECT_NE(r.state, SCENE_NET_BATTLE_END);
    EXPECT_FALSE(s.replay);
    std::vector<std::string> files;
    list_replay_files(files, replay_folder_under(s.host.base_folder));
    EXPECT_TRUE(files.empty());
}

// A server killed mid-match: its connection ends and the client is on the title
// soon after, without waiting for the frame time-out.
TEST_F(Net_battle_scene, AServerKilledMidMatchBringsTheTitle) {
    Loopback_varnhost server("", SHORT_MATCH, true);
    Scene_harness h("net_battle_killed");
    enter_battle(h, server);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    play_until_frame(h, 60);
    if (HasFatalFailure()) return;
    say(h, "before the end");
    if (HasFatalFailure()) return;
    h.press_enter();  // an empty line closes the entry
    paced_step(h);
    testing::internal::CaptureStdout();
    server.signal(SIGKILL);
    int steps = 0;
    while (s.state == SCENE_NET_BATTLE && steps < 3000) {
        paced_step(h, 4);
        ++steps;
    }
    const bool left = h.run_until_state(SCENE_TITLE, 60);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(left) << out;
    // The battle was left for the lost connection, not for the frame time-out.
    EXPECT_NE(out.find("切断された！？"), std::string::npos) << out;
    EXPECT_EQ(out.find("No frame came from the server"), std::string::npos) << out;
    EXPECT_FALSE(s.net);
    EXPECT_FALSE(s.net_battle);
    EXPECT_EQ(player_manager().count(), 0u);
    // The room's chat went with the room; the title says the connection was cut.
    EXPECT_TRUE(s.chat_log.empty());
    EXPECT_EQ(s.chat_timer, 0);
    EXPECT_EQ(s.connect_message, CONNECTION_CUT_TEXT);
}

// A stalled server (stopped, its connection open) early in the match, where the
// server itself may wait long for a slow player: the client asks it with pings and,
// with no answer for the silence watch's bound (on the client's clock here), brings the
// title saying the connection timed out, far sooner than the frame time-out of the
// match's first frames.
TEST_F(Net_battle_scene, AStalledServerEarlyInTheMatchBringsTheTitleWhenItAnswersNoPing) {
    Loopback_varnhost server("", SHORT_MATCH, true);
    Scene_harness h("net_battle_stalled");
    enter_battle(h, server);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    play_until_frame(h, 30);
    if (HasFatalFailure()) return;
    s.net->silence_clock = [&h] { return h.clock().now_ms(); };
    const uint32_t limit = s.net->silence.limit_ms();
    testing::internal::CaptureStdout();
    server.signal(SIGSTOP);
    const size_t frames_then = applied.size();
    // Frames already on their way may still come, as late as the receiving thread gets
    // to them on a busy machine; the watch runs from the server's last word, so the
    // updates are counted from the last frame applied.
    size_t seen = applied.size();
    int since_last = 0;
    steps_while(h, [&] {
        if (applied.size() != seen) {
            seen = applied.size();
            since_last = 0;
        }
        if (s.state != SCENE_NET_BATTLE) return false;
        ++since_last;
        return true;
    }, 20000);
    const std::string out = testing::internal::GetCapturedStdout();
    const int per_second = 60;
    // The server's last word may come an update or two before the last frame applied.
    EXPECT_GE(since_last, static_cast<int>(limit) * per_second / 1000 * 95 / 100) << out;
    EXPECT_LE(since_last, 10 * per_second) << applied.size() - frames_then << " frames came after the stop";
    EXPECT_NE(out.find("The server said nothing"), std::string::npos) << out;
    EXPECT_EQ(out.find("No frame came from the server"), std::string::npos) << out;
    EXPECT_TRUE(h.run_until_state(SCENE_TITLE, 60));
    EXPECT_FALSE(s.net);
    // The title says why: the connection timed out (接続がタイムアウトしました).
    EXPECT_EQ(s.connect_message, CONNECTION_TIMED_OUT_TEXT);
    EXPECT_TRUE(s.chat_log.empty());
    server.signal(SIGCONT);
}

// In the battle: a chat line typed goes to the room and comes back into the log shown;
// the pause menu's quit question, answered yes, leaves the server for the title.
TEST_F(Net_battle_scene, ChatGoesOutAndThePauseMenuLeavesForTheTitle) {
    Loopback_varnhost server("", SHORT_MATCH, true);
    Scene_harness h("net_battle_chat_pause");
    enter_battle(h, server);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();

    say(h, "good game");
    if (HasFatalFailure()) return;
    EXPECT_GT(s.chat_timer, 0);
    EXPECT_EQ(s.text_entry_mode, 1) << "the entry stays open for the next line";
    h.press_enter();  // an empty line closes it
    paced_step(h);
    EXPECT_EQ(s.text_entry_mode, 0);

    const Ui_centre c = ui_centre(s);
    dialog_kind = 1;
    h.pointer_to(static_cast<int>(c.cx), static_cast<int>(c.cy) + 32);  // the first item: quit
    paced_step(h);
    EXPECT_EQ(s.state, SCENE_NET_BATTLE);
    h.input.decide();
    paced_step(h);
    EXPECT_EQ(dialog_kind, 2) << "the quit question";
    EXPECT_EQ(s.state, SCENE_NET_BATTLE);
    paced_step(h);
    h.input.decide();
    const uint8_t quit = h.step();
    EXPECT_EQ(quit, 0) << "the program goes on";
    EXPECT_EQ(dialog_kind, 0);
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 60));
    EXPECT_FALSE(s.net);
    EXPECT_FALSE(s.net_battle);
    // Left by choice: the room's chat is gone, and the title has no line to say.
    EXPECT_TRUE(s.chat_log.empty());
    EXPECT_EQ(s.chat_timer, 0);
    EXPECT_TRUE(s.connect_message.empty());
}

// A match announced without a start table is never entered: the load goes back to
// the lobby once the loader has refused it.
TEST(Net_battle_load, NoStartTableNeverEntersTheBattle) {
    Scene_harness h("net_battle_no_table");
    start_on_title(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    net_test::Loopback_listener silent;
    hold_silent_connection(s, silent);
    if (HasFatalFailure()) return;
    s.start_table.reset();
    s.state = SCENE_LOBBY;
    h.run(2);
    h.trace.clear();
    ASSERT_TRUE(s.fade_to_net_battle());
    const int steps = steps_while(h, [&] { return s.state != SCENE_LOBBY; }, 2000);
    EXPECT_EQ(s.state, SCENE_LOBBY);
    EXPECT_GE(steps, static_cast<int>(NET_LOAD_MIN_FRAMES)) << "the splash's wait";
    for (const Scene_trace_row& r : h.trace) EXPECT_NE(r.state, SCENE_NET_BATTLE);
    EXPECT_FALSE(s.net_battle);
    EXPECT_TRUE(s.loader_failed.load());
}

} // namespace

namespace {

// A start table of two computer players: a client with no slot in it watches.
std::unique_ptr<_PLAYERTABLE> two_computer_players() {
    auto table = std::make_unique<_PLAYERTABLE>();
    table->init();
    table->count = 2;
    table->cpu_count = 2;
    for (int32_t i = 0; i < 2; ++i) {
        _LOBBYENTRY& e = table->entries[i];
        e.slot.slot = 100 + i;
        e.slot.id = 100 + i;
        e.slot.character = i;
        e.slot.team = static_cast<uint8_t>(i);
        e.extra = 4607;
    }
    return table;
}

// The server's ready message never comes: the loaded client waits while the match is
// still starting, through the server's own bound on a slow player's load (counted from
// the match start, as the server counts it), and is back on the title only past the
// client's longer bound.
TEST(Net_battle_load, ALoadedClientWaitsPastTheServersReadyBoundThenLeaves) {
    Scene_harness h("net_battle_no_ready");
    start_on_title(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    net_test::Loopback_listener silent;  // connected, and nothing ever answers
    hold_silent_connection(s, silent);
    if (HasFatalFailure()) return;
    s.start_table = two_computer_players();
    s.state = SCENE_LOBBY;
    h.run(2);
    ASSERT_TRUE(s.fade_to_net_battle());
    const uint64_t start = s.clock_ms();
    steps_while(h, [&] { return s.state == SCENE_NET_LOAD && s.transition_kind < 1; }, 2000);
    // The update that finds the loader done begins the handshake: count 1, the first send.
    ASSERT_EQ(s.transition_kind, 2) << "the battle was built";
    ASSERT_TRUE(s.net_battle);
    EXPECT_TRUE(s.net_battle->watching());
    const auto waited = [&] { return s.clock_ms() - start; };
    steps_while(h, [&] { return s.state == SCENE_NET_LOAD && waited() <= match_ready_ms() + 1000; }, 100000);
    EXPECT_EQ(s.state, SCENE_NET_LOAD) << "still waiting a second past the server's bound";
    steps_while(h, [&] { return s.state == SCENE_NET_LOAD; }, 100000);
    EXPECT_GT(waited(), match_begin_wait_ms());
    EXPECT_LE(waited(), match_begin_wait_ms() + 100);
    EXPECT_TRUE(h.run_until_state(SCENE_TITLE, 60));
    EXPECT_FALSE(s.net);
    EXPECT_FALSE(s.net_battle);
    // The title says why: the match never began (試合が始まりませんでした).
    EXPECT_EQ(s.connect_message, MATCH_NOT_BEGUN_TEXT);
}

// A server lost while the match loads is noticed in each part of the load: during the
// splash (before its 601 updates are over, so the loader never runs) and while the
// loader builds the battle (as soon as it has ended), with the line of a cut
// connection on the title. The connection is held by a listener that the test closes
// with every connection it holds, as a killed server's do.
TEST(Net_battle_load, AServerLostDuringTheSplashOrTheLoaderBringsTheTitleWithItsLine) {
    for (const bool in_loader : {false, true}) {
        const std::string what = in_loader ? "in the loader" : "in the splash";
        Scene_harness h(in_loader ? "net_load_lost_loader" : "net_load_lost_splash");
        start_on_title(h);
        if (HasFatalFailure()) return;
        Game_Scene& s = h.scene();
        auto server = std::make_unique<net_test::Loopback_listener>();
        hold_silent_connection(s, *server);
        if (HasFatalFailure()) return;
        const qv::Socket accepted = server->accept();
        ASSERT_NE(accepted, qv::NO_SOCKET) << what;
        s.start_table = two_computer_players();
        s.state = SCENE_LOBBY;
        h.run(2);
        ASSERT_TRUE(s.fade_to_net_battle()) << what;
        h.step();
        ASSERT_EQ(s.state, SCENE_NET_LOAD) << what;
        if (in_loader) {
            steps_while(h, [&] { return s.state == SCENE_NET_LOAD && s.transition_kind < 0; }, 2000);
            ASSERT_EQ(s.transition_kind, 0) << what;
        } else {
            h.run(30);
        }
        testing::internal::CaptureStdout();
        qv::socket_close(accepted);
        server.reset();
        // The transport sees the end on its own thread: the updates go on meanwhile,
        // each at least 5 ms apart.
        int updates = 0;
        while (s.state == SCENE_NET_LOAD && updates < 5000) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
            h.step();
            std::this_thread::sleep_until(until);
            ++updates;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(s.state, SCENE_NET_LOAD) << what;
        // Seen by the transport, or by the message of the end when the loader had
        // already ended and the wait for the others took it.
        const bool seen = out.find("The connection to the server ended during the load") != std::string::npos ||
                          (in_loader && out.find("切断された！？") != std::string::npos);
        EXPECT_TRUE(seen) << what << out;
        EXPECT_EQ(out.find("did not begin"), std::string::npos) << what << out;
        if (!in_loader) {
            // Left in the splash: its wait was not over, and no loader was started.
            EXPECT_LT(s.frames_in_state, NET_LOAD_MIN_FRAMES) << what;
            EXPECT_EQ(out.find("Loaded: waiting"), std::string::npos) << what << out;
        }
        EXPECT_TRUE(h.run_until_state(SCENE_TITLE, 60)) << what;
        EXPECT_FALSE(s.net) << what;
        EXPECT_FALSE(s.net_battle) << what;
        EXPECT_EQ(s.connect_message, CONNECTION_CUT_TEXT) << what;
    }
}

// On a slow machine (here a tenth of a second between updates) the load's waits go by
// the clock: the splash ends ten seconds after the match start, long before its 601
// updates, and the loaded client says it is ready again every ten seconds, so that it
// stays well inside the server's bound on its load.
TEST(Net_battle_load, OnASlowMachineTheSplashAndTheReadyMessagesGoByTheClock) {
    Scene_harness h("net_load_slow_machine");
    start_on_title(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    net_test::Loopback_listener silent;
    hold_silent_connection(s, silent);
    if (HasFatalFailure()) return;
    s.start_table = two_computer_players();
    s.state = SCENE_LOBBY;
    h.run(2);
    ASSERT_TRUE(s.fade_to_net_battle());
    const uint64_t start = s.clock_ms();
    const auto slow_step = [&](uint64_t ms) {
        h.clock().advance(ms);
        h.step();
    };
    int updates = 0;
    while (s.state == SCENE_NET_LOAD && s.transition_kind < 0 && updates < 1000) {
        slow_step(100);
        ++updates;
    }
    ASSERT_EQ(s.transition_kind, 0) << "the loader runs";
    EXPECT_GE(s.clock_ms() - start, NET_LOAD_SPLASH_MS);
    EXPECT_LE(s.clock_ms() - start, NET_LOAD_SPLASH_MS + 100);
    EXPECT_LT(updates, static_cast<int>(NET_LOAD_MIN_FRAMES) / 5);
    steps_while(h, [&] { return s.state == SCENE_NET_LOAD && s.transition_kind < 1; }, 2000);
    ASSERT_GE(s.transition_kind, 1) << "the battle was built";
    // The ready message at once (by the update that found the loader done), then every
    // ten seconds of the clock.
    ASSERT_GE(s.net_ready_sent_ms, start + NET_LOAD_SPLASH_MS);
    std::vector<uint64_t> sent{s.net_ready_sent_ms};
    uint64_t last = s.net_ready_sent_ms;
    for (int i = 0; i < 25 && s.state == SCENE_NET_LOAD; ++i) {
        slow_step(1000);
        if (s.net_ready_sent_ms != last) sent.push_back(last = s.net_ready_sent_ms);
    }
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1] - sent[0], NET_READY_RESEND_MS);
    EXPECT_EQ(sent[2] - sent[1], NET_READY_RESEND_MS);
    EXPECT_EQ(s.state, SCENE_NET_LOAD) << "still waiting for the match to begin";
}

// The client's wait for the match to begin lies well past the server's bound on a
// player's load, at every time scale the tests use.
TEST(Net_battle_values, TheClientsWaitForTheBeginOutlastsTheServersReadyBound) {
    EXPECT_EQ(match_ready_ms(), 60000u);
    EXPECT_EQ(match_begin_wait_ms(), 90000u);
    for (uint32_t percent : {0u, 1u, 10u, 33u, 90u, 100u, 250u}) {
        const uint32_t ready = match_ready_ms(percent);
        EXPECT_GE(match_begin_wait_ms(percent), ready + ready / 2) << percent;
        EXPECT_GT(ready, 0u) << percent;
        EXPECT_LE(match_begin_wait_ms(percent), 90000u) << percent;
    }
}

// The battle's end as a match leaves it: the question open over a recorded battle.
void at_the_battles_end(Scene_harness& h) {
    start_on_title(h);
    if (::testing::Test::HasFatalFailure()) return;
    h.shell().rt.savelog = 1;
    Game_Scene& s = h.scene();
    s.replay = std::make_unique<_REPLAY>();
    s.replay_save_state = 1;
    s.state = SCENE_NET_BATTLE_END;
    s.frames_in_state = 0;
    h.trace.clear();
}

// The replay files of the harness's "log" folder.
std::vector<std::string> saved_replays(const Game_Scene& s) {
    std::vector<std::string> files;
    list_replay_files(files, replay_folder_under(s.host.base_folder));
    return files;
}

// The battle's end: the question waits for its answer however long it takes (well past
// the bound that ends the state when no question is up), and a "yes" given then, late,
// or at once, leaves through one fade that frees the battle and saves the replay. The
// answer's click is not seen again by the lobby that follows.
TEST(Net_battle_end, TheQuestionWaitsForItsAnswerAndAYesLateOrAtOnceSavesTheReplay) {
    for (int wait : {static_cast<int>(NET_BATTLE_END_FRAMES) * 3, 1}) {
        Scene_harness h("net_battle_end_wait");
        at_the_battles_end(h);
        if (HasFatalFailure()) return;
        Game_Scene& s = h.scene();
        EXPECT_EQ(steps_while(h, [&] { return s.state == SCENE_NET_BATTLE_END; }, wait), wait)
            << "still asking after " << wait << " updates";
        EXPECT_EQ(s.replay_save_state, 1);
        const Ui_centre c = ui_centre(s);
        h.pointer_to(static_cast<int>(c.cx), static_cast<int>(c.cy) + 32);  // "yes"
        h.input.decide();
        h.step();
        EXPECT_EQ(s.state, SCENE_FADE_LOAD) << wait;
        EXPECT_EQ(s.previous_state, SCENE_NET_BATTLE) << "the loader frees the battle";
        EXPECT_EQ(s.target_state, SCENE_LOBBY);
        ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60));
        EXPECT_FALSE(s.replay);
        EXPECT_EQ(s.replay_save_state, 0);
        EXPECT_EQ(saved_replays(s).size(), 1u) << wait;
        // The lobby entered afresh: nothing chosen by the answer's press.
        EXPECT_EQ(s.select_window.cursor, 0) << wait;
        EXPECT_EQ(s.replay_failed_timer, -1) << "the save was written";
    }
}

// While the question waits, the room's messages are read as they come: nothing piles
// up on the connection (a server gives up a client that takes nothing for long), the
// room follows its players and its chat, and a match the room started meanwhile, which
// this client could not load, leaves it watching in the lobby once the question is
// answered (as one that joined during a match, until the room's next rule).
TEST(Net_battle_end, WhileTheQuestionWaitsTheRoomIsReadAndTheLobbyActsOnWhatItSaid) {
    Scene_harness h("net_battle_end_reads");
    at_the_battles_end(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    net_test::Scripted_server server;
    s.net = std::make_unique<Net_session>(s.net_rule, Lobby_chat_storage{&s.chat_log, &s.chat_timer});
    Net_session& n = *s.net;
    ASSERT_TRUE(n.network.open("127.0.0.1", server.listener.port));
    n.lobby.server_conn = n.network.socket_table_socket_at(0);
    ASSERT_TRUE(n.network.start());
    ASSERT_TRUE(server.accept_client());
    // The question is up well past its old bound, while the room goes on.
    h.run(static_cast<int>(NET_BATTLE_END_FRAMES) + 10);
    ASSERT_EQ(s.state, SCENE_NET_BATTLE_END);
    ASSERT_TRUE(server.send(net_test::T_SERVER_JOIN, net_test::entry_bytes({7, "Cy"})));
    ASSERT_TRUE(server.send(net_test::T_CHAT, net_test::chat_payload("Cy", 0, "hello")));
    ASSERT_TRUE(server.send(net_test::T_STATE_CHANGE, net_test::u32_payload(1)));
    const auto room_has_cy = [] {
        std::lock_guard<std::recursive_mutex> hold(player_manager().lock);
        return player_manager().find(7) != nullptr;
    };
    const bool read = net_test::wait_until([&] {
        h.step();
        return room_has_cy() && !s.chat_log.empty() && n.network.queues().empty(0) && n.lobby.watching == 1;
    }, net_test::DEADLINE_MS);
    ASSERT_TRUE(read) << "the room's messages were read while the question waits";
    EXPECT_EQ(std::string(s.chat_log.back().text), "hello");
    EXPECT_EQ(s.state, SCENE_NET_BATTLE_END) << "the question still waits for its answer";
    const Ui_centre c = ui_centre(s);
    h.pointer_to(static_cast<int>(c.cx), static_cast<int>(c.cy) + 32);  // "yes"
    h.input.decide();
    h.step();
    ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60));
    h.step();
    EXPECT_EQ(s.state, SCENE_LOBBY);
    EXPECT_EQ(s.select_window.match_running, 1) << "the match the room started while the question waited";
    EXPECT_EQ(saved_replays(s).size(), 1u);
}

// The bound still ends the battle's end when no question is on screen: replay saving
// switched off (its hot key) while the question was asked hides it, and after the
// bound the lobby follows through one fade that frees the battle and saves nothing.
TEST(Net_battle_end, WithTheQuestionGoneTheEndLeavesForTheLobbyAfterItsBound) {
    Scene_harness h("net_battle_end_bound");
    at_the_battles_end(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    h.shell().rt.savelog = 0;
    const int steps = steps_while(h, [&] { return s.state == SCENE_NET_BATTLE_END; }, 1000);
    EXPECT_EQ(steps, static_cast<int>(NET_BATTLE_END_FRAMES) + 1);
    EXPECT_EQ(s.state, SCENE_FADE_LOAD);
    EXPECT_EQ(s.previous_state, SCENE_NET_BATTLE) << "the loader frees the battle";
    EXPECT_EQ(s.target_state, SCENE_LOBBY);
    h.step();
    EXPECT_FALSE(s.replay);
    EXPECT_TRUE(saved_replays(s).empty()) << "nothing was asked to be saved";
}

// A save that fails after the player said yes (here "log" is a file, so no folder can
// be made) is said on the next screen, in the frame where the battle said it would
// save, for a few seconds; the console has its line too.
TEST(Net_battle_end, AReplaySaveThatFailsIsSaidOnTheNextScreen) {
    Scene_harness h("net_battle_end_fails");
    at_the_battles_end(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    std::filesystem::remove_all(h.folder / "log");
    std::ofstream(h.folder / "log") << "not a folder";
    const Ui_centre c = ui_centre(s);
    h.pointer_to(static_cast<int>(c.cx), static_cast<int>(c.cy) + 32);
    h.input.decide();
    testing::internal::CaptureStdout();
    h.step();
    ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("replay"), std::string::npos) << said;
    h.step();
    EXPECT_GT(s.replay_failed_timer, 0) << "shown once the lobby is up";
    // The same state drawn with the notice and without it: they differ in the notice's
    // frame at the bottom of the screen, and nowhere else.
    h.shell().rt.backstop = 1;  // the backdrop stands still between the two
    const auto drawn = [&] {
        h.shell().rt.draw_phase = 1;
        h.shell().render_frame();
        return h.frame();
    };
    const int32_t left = s.replay_failed_timer;
    const qv::Image_rgba with_notice = drawn();
    s.replay_failed_timer = -1;
    const qv::Image_rgba without = drawn();
    s.replay_failed_timer = left;
    ASSERT_EQ(with_notice.pixels.size(), without.pixels.size());
    const int w = with_notice.width, height = with_notice.height;
    int inside = 0, outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            if (std::memcmp(&with_notice.pixels[at], &without.pixels[at], 3) == 0) continue;
            const bool in_frame = x >= c.cx - 160 && x < c.cx + 160 && y >= height - 96 && y < height - 32;
            ++(in_frame ? inside : outside);
        }
    EXPECT_GT(inside, 2000) << "the frame and its two lines";
    EXPECT_EQ(outside, 0);
    h.run(left + 1);
    EXPECT_EQ(s.replay_failed_timer, -1) << "and gone after its time";
    EXPECT_FALSE(s.replay_save_failed.load());
}

} // namespace
