// The client program itself, driven by an input script, against the server program and
// two test clients: it connects from the title, joins the lobby, chooses a machine (or
// watches), plays (or watches) a whole network match with them, comes back to the
// lobby and shuts down in order while still connected.
#include "tests/client/client_process_util.h"
#include "tests/client/loopback_varnhost.h"
#include "tests/client/network_play_script.h"
#include "tests/net/qv_bots_process.h"
#include "tests/net/qv_match_snaps.h"
#include "tests/net/starter_data_links.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <algorithm>
#include <chrono>
#include <thread>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace client_process;
using namespace network_play;

// "net frame F snap S phase P:C" lines of the program, in the order printed.
struct Net_frame_line {
    int32_t frame = 0;
    uint64_t snap = 0;
    int32_t phase = -1;
    uint32_t phase_frames = 0;
};
std::vector<Net_frame_line> net_frame_lines(const std::string& out) {
    std::vector<Net_frame_line> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        Net_frame_line f;
        unsigned long long snap = 0;
        if (std::sscanf(line.c_str(), "net frame %d snap %llx phase %d:%u", &f.frame, &snap, &f.phase,
                        &f.phase_frames) >= 2) {
            f.snap = snap;
            found.push_back(f);
        }
    }
    return found;
}
std::vector<std::pair<int32_t, uint64_t>> net_frames(const std::string& out) {
    std::vector<std::pair<int32_t, uint64_t>> found;
    for (const Net_frame_line& f : net_frame_lines(out)) found.emplace_back(f.frame, f.snap);
    return found;
}

// The server's lines of a match that lasts `seconds` and ends at time up (no kill goal
// it can reach), kept in its match log.
std::string logged_time_up_match(int seconds) {
    return "        game_time        " + std::to_string(seconds) +
           "\n"
           "        game_win         255\n"
           "        log_enable       1\n";
}

// A password server.cfg holds in UTF-8 (as an editor here writes it) is the one the
// players type: the program typing it in its connect form enters the room, and so does
// a test client given it on its command line. Letters the form cannot send ("ä") are
// refused where they are typed and leave the password as typed.
TEST(NetworkPlayProcess, AUTF8PasswordOfServerCfgLetsInTheProgramAndTheTestClientTypingIt) {
    const std::string password = "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89";  // パスワード
    Loopback_varnhost server(password, "", true);
    ASSERT_TRUE(server.start()) << server.console();
    Program_folder f("utf8_password");
    f.add_starter_archive();
    Script s;
    to_lobby(s, server.port, password + "\xC3\xA4");
    std::ofstream(f.dir / "script.txt") << s.str();
    Child client;
    client.start(f,
                 {"QVN_INPUT_SCRIPT=" + (f.dir / "script.txt").string(), "QVN_FORCE_ACTIVE=1",
                  "QVN_STEPS_WAIT_FOR_LOADS=1"},
                 "client.txt");
    EXPECT_TRUE(net_test::wait_until([&] { return server.console().find("id=0\n") != std::string::npos; }, 240000))
        << server.console() << client.output();
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(launch_bots(bots, server, {"--count", "1", "--password", password, "--until-joined", "--seconds", "60"}));
    std::string out;
    EXPECT_EQ(bots.finish(out, 70000), 0) << out << server.console();
    EXPECT_NE(out.find("bot 1 joined id="), std::string::npos) << out;
    EXPECT_EQ(out.find("refused"), std::string::npos) << out;
    kill(client.pid, SIGTERM);
    ASSERT_TRUE(client.wait(30.0)) << client.output();
}

// The password field keeps the fifteen bytes a join carries, never half a double-byte
// letter: the program typing sixteen bytes into it joins the room whose password is
// what the field kept (fifteen letters; seven double-byte ones of eight typed). Both
// rooms at once, each with its own program.
TEST(NetworkPlayProcess, ASixteenBytePasswordTypedJoinsTheRoomOfWhatTheFieldKept) {
    const std::string wide = "\xE3\x83\x91";  // パ: two bytes in CP932
    std::string seven_wide, eight_wide;
    for (int i = 0; i < 7; ++i) seven_wide += wide;
    eight_wide = seven_wide + wide;
    const struct {
        const char* folder;
        std::string room, typed;
    } cases[] = {{"password15", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOP"}, {"password14", seven_wide, eight_wide}};
    std::vector<std::unique_ptr<Loopback_varnhost>> servers;
    std::vector<std::unique_ptr<Program_folder>> folders;
    std::vector<std::unique_ptr<Child>> clients;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<Loopback_varnhost>(c.room));
        ASSERT_TRUE(servers.back()->start()) << servers.back()->console();
        folders.push_back(std::make_unique<Program_folder>(c.folder));
        folders.back()->add_starter_archive();
        Script s;
        to_lobby(s, servers.back()->port, c.typed);
        std::ofstream(folders.back()->dir / "script.txt") << s.str();
        clients.push_back(std::make_unique<Child>());
        clients.back()->start(*folders.back(),
                              {"QVN_INPUT_SCRIPT=" + (folders.back()->dir / "script.txt").string(),
                               "QVN_FORCE_ACTIVE=1", "QVN_STEPS_WAIT_FOR_LOADS=1"},
                              "client.txt");
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        SCOPED_TRACE(cases[i].folder);
        EXPECT_TRUE(net_test::wait_until([&] { return servers[i]->console().find("id=0\n") != std::string::npos; },
                                         240000))
            << servers[i]->console() << clients[i]->output();
        kill(clients[i]->pid, SIGTERM);
        EXPECT_TRUE(clients[i]->wait(30.0)) << clients[i]->output();
    }
}

// The server's match log (the one log of its folder) as the hash of every frame.
void logged_snaps(const Loopback_varnhost& server, std::vector<uint64_t>& snaps) {
    std::vector<std::filesystem::path> logs;
    for (const auto& e : std::filesystem::directory_iterator(server.folder() / "log")) logs.push_back(e.path());
    ASSERT_EQ(logs.size(), 1u) << server.console();
    ASSERT_TRUE(net_test::played_snaps(logs[0].string(), snaps));
}

// Waits (up to `seconds`) until the program, watching a match, is back in the lobby, and
// says how far behind the match it began: from the server's switch to the match to the
// program's first frame applied (its load, the match going on meanwhile). False when it
// did not come back.
bool watch_to_the_lobby(const Child& client, const Loopback_varnhost& server, int seconds) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> switched, first_frame;
    const Clock::time_point give_up_at = Clock::now() + std::chrono::seconds(seconds);
    bool back = false;
    while (!back && Clock::now() < give_up_at) {
        if (!switched && server.console().find("ゲームモードに移行") != std::string::npos) switched = Clock::now();
        if (!first_frame && client.output().find("net frame 1 ") != std::string::npos) first_frame = Clock::now();
        back = client.output().find("GAME END goto CHR SELECT\n") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (switched && first_frame) {
        const double behind_s = std::chrono::duration<double>(*first_frame - *switched).count();
        std::printf("the watcher applied its first frame %.1f s after the switch to the match: about %d frames behind\n",
                    behind_s, static_cast<int>(behind_s * 60.0));
    }
    return back;
}

// Back in the lobby after its match the program still answers: stopped by SIGTERM it
// shuts down in order, and its connection ends then, not before.
void expect_stops_in_order_still_connected(Child& client, const Loopback_varnhost& server, const Program_folder& f) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const size_t leaves_before = count_of(server.console(), "Proc:DISCONNECT");
    kill(client.pid, SIGTERM);
    ASSERT_TRUE(client.wait(30.0)) << client.output();
    EXPECT_TRUE(WIFEXITED(client.status)) << client.output();
    EXPECT_EQ(WEXITSTATUS(client.status), 0) << client.output();
    expect_whole_shutdown(client.output(), f.dir);
    EXPECT_TRUE(net_test::wait_until(
        [&] { return count_of(server.console(), "Proc:DISCONNECT") > leaves_before; }))
        << server.console();
}

// Replay saving is on: at the match's end the question "save the replay?" is up (the
// server is back in its lobby meanwhile), and the player's "yes" (a click on it, a click
// every second from the match's load on; in the battle a click only fires) leads to the
// lobby and saves the replay into "log": every frame of the server's match log, played
// back by qv_match with the server's own records.
TEST(NetworkPlayProcess, TheScriptedClientPlaysAWholeMatchWithTwoTestClientsAndComesBackToTheLobby) {
    Loopback_varnhost server("", "        game_time        10\n        log_enable       1\n", true);
    ASSERT_TRUE(server.start()) << server.console();

    Program_folder f("network_play");
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    std::ofstream(f.dir / "game.cfg") << "\n\n\nGameConfig {\n\t\tsavelog 1\n}\nEof\n";
    Script yes;
    for (int step = OK_STEP + 600; step < OK_STEP + 9000; step += 60) yes.click(step, CX, CY + 32);
    Child client;
    // The match itself on the shortened tick: the program and the test clients play
    // it as fast as the server steps it. The program has joined and is choosing: the
    // room sees its first selection state.
    ASSERT_NO_FATAL_FAILURE(
        start_to_lobby(client, f, server, join_and_select_script(server.port) + yes.str(), {net_test::FAST_TICK}));

    // Two test clients join and choose at once; the match waits for the program's OK.
    net_test::Qv_bots_process bots;
    bots.add_env(net_test::FAST_TICK);
    // The test clients end when their match is over; 240 s is only the deadline of a run
    // whose match never ends (inside the test's own time limit).
    ASSERT_TRUE(launch_bots(bots, server, {"--count", "2", "--select", "--matches", "1", "--seconds", "240"}));

    std::string bots_out;
    const int bots_code = bots.finish(bots_out, 250000);
    EXPECT_EQ(bots_code, 0) << bots_out << server.console();
    // The match had three players: the program and the two test clients.
    EXPECT_NE(bots_out.find("bot 1 start table count=3"), std::string::npos) << bots_out;
    EXPECT_NE(bots_out.find("bot 1 match over"), std::string::npos) << bots_out;

    // The program played it and went back to the lobby when the server did.
    ASSERT_TRUE(wait_for_text(client, "GAME END goto CHR SELECT\n", 30.0)) << client.output() << server.console();
    EXPECT_EQ(client.output().find("切断された"), std::string::npos) << client.output();
    // The question, answered: the replay is in "log" and plays back as the server logged it.
    auto replays = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(f.dir / "log", ec))
            if (e.path().extension() == ".dgl") found.push_back(e.path());
        return found;
    };
    EXPECT_TRUE(net_test::wait_until([&] { return !replays().empty(); }, 60000)) << client.output();
    const std::vector<std::filesystem::path> saved = replays();
    ASSERT_EQ(saved.size(), 1u) << client.output();
    std::vector<uint64_t> server_snaps, replayed;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps));
    ASSERT_TRUE(net_test::played_snaps(saved[0].string(), replayed)) << saved[0];
    EXPECT_EQ(replayed, server_snaps) << "every frame, with the server's records";
    expect_stops_in_order_still_connected(client, server, f);
}

// The program watches a match of two test clients. The server does not wait for a
// watcher: while the program loads the match, the match runs on, so the program starts
// hundreds of frames behind. It keeps every frame and plays them behind its five-frame
// buffer, several a step while it is far behind, the rest once the match is over, each
// with the hash the server's match log gives that frame, and comes back to the
// lobby still connected. The test clients play on the real tick, so that the match
// lasts well beyond the program's load.
TEST(NetworkPlayProcess, TheScriptedClientWatchesAMatchOfTestClientsFrameByFrameAsTheServerPlayedIt) {
    Loopback_varnhost server("", logged_time_up_match(1), true);
    ASSERT_TRUE(server.start()) << server.console();

    Program_folder f("network_watch");
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    Child client;
    // The program has joined and said it watches.
    ASSERT_NO_FATAL_FAILURE(start_to_lobby(client, f, server, watch_script(server.port), {"QVN_NET_HASHES=1"}));

    net_test::Qv_bots_process bots;
    ASSERT_TRUE(launch_bots(bots, server, {"--count", "2", "--select-together", "--matches", "1", "--seconds", "240"}));
    const bool back = watch_to_the_lobby(client, server, 300);
    std::string bots_out;
    const int bots_code = bots.finish(bots_out, 60000);
    EXPECT_EQ(bots_code, 0) << bots_out << server.console();
    EXPECT_NE(bots_out.find("bot 1 start table count=2"), std::string::npos) << "the program only watches\n" << bots_out;

    ASSERT_TRUE(back) << client.output() << server.console();
    // The server's records of every frame, from its log, against the frames the program
    // played: every one, in order, with the server's hash.
    std::vector<uint64_t> server_snaps;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps));
    ASSERT_GT(server_snaps.size(), 1000u) << "the intro, the battle and its end";
    const std::string out = client.output();
    const auto played = net_frames(out);
    ASSERT_EQ(played.size(), server_snaps.size()) << "every frame of the log, and no other\n" << out;
    for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_EQ(played[i].first, static_cast<int32_t>(i) + 1) << "in order, none missing";
        ASSERT_EQ(played[i].second, server_snaps[i]) << "frame " << i + 1;
    }
    EXPECT_EQ(out.find("drop channel="), std::string::npos) << out;
    EXPECT_EQ(out.find("切断された"), std::string::npos) << out;
    EXPECT_EQ(out.find("back to the title"), std::string::npos) << out;

    expect_stops_in_order_still_connected(client, server, f);
}

// A slow machine: the program, its steps slowed to 60 ms while it loads and plays the
// network battle (about 17 a second instead of 60), watches a match of eight test
// clients. Its load lasts tens of seconds, while the server plays on without it: its
// network threads keep taking the frames meanwhile, so the server never gives it up,
// and once loaded it catches up (several frames a step) to play the match's end and
// its result board in the battle, as the server played them, before the lobby.
TEST(NetworkPlayProcess, ASlowWatcherSeesAnEightPlayerMatchToItsEndAndItsResultBeforeTheLobby) {
    Loopback_varnhost server("", logged_time_up_match(25), true);
    ASSERT_TRUE(server.start()) << server.console();

    Program_folder f("network_slow_watch");
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    Child client;
    ASSERT_NO_FATAL_FAILURE(
        start_to_lobby(client, f, server, watch_script(server.port), {"QVN_NET_HASHES=1", "QVN_NET_SLOW_STEP_MS=60"}));
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(launch_bots(bots, server, {"--count", "8", "--select-together", "--matches", "1", "--seconds", "300"}));

    const bool back = watch_to_the_lobby(client, server, 300);
    std::string bots_out;
    EXPECT_EQ(bots.finish(bots_out, 60000), 0) << bots_out << server.console();
    EXPECT_NE(bots_out.find("bot 1 start table count=8"), std::string::npos) << "eight players, the program watching\n"
                                                                            << bots_out;
    const std::string out = client.output();
    ASSERT_TRUE(back) << out << server.console();

    // Never given up, never disconnected.
    const std::string console = server.console();
    EXPECT_EQ(console.find("あきらめ"), std::string::npos) << console;
    EXPECT_EQ(console.find("反応のないクライアント"), std::string::npos) << console;
    EXPECT_EQ(out.find("切断された"), std::string::npos) << out;
    EXPECT_EQ(out.find("back to the title"), std::string::npos) << out;

    // Every frame of the server's log, in order, with its hash.
    std::vector<uint64_t> server_snaps;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps));
    const std::vector<Net_frame_line> played = net_frame_lines(out);
    ASSERT_EQ(played.size(), server_snaps.size()) << "every frame of the log, and no other\n" << out;
    for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_EQ(played[i].frame, static_cast<int32_t>(i) + 1) << "in order, none missing";
        ASSERT_EQ(played[i].snap, server_snaps[i]) << "frame " << i + 1;
    }
    // It had caught up: at the server's return to the lobby it held only the frames of
    // its last second or two, so the match's end and the result board (shown from the
    // 181st frame of the result phases) were played in the battle, not all at once.
    int played_out = -1;
    const size_t at = out.find("played out ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "played out %d frames", &played_out), 1);
    std::printf("at the server's return to its lobby it held %d frames still to play\n", played_out);
    EXPECT_LE(played_out, 120) << out.substr(at, 200);
    const size_t in_battle = played.size() - static_cast<size_t>(std::max(played_out, 0));
    const bool result_shown = std::any_of(played.begin(), played.begin() + static_cast<long>(in_battle), [](const Net_frame_line& l) {
        return (l.phase == 4 || l.phase == 5) && l.phase_frames > 180;
    });
    EXPECT_TRUE(result_shown) << "the result board was up in the battle";

    expect_stops_in_order_still_connected(client, server, f);
}

// The server waits for a player that never says it has loaded the match (a test client
// stuck loading) until its ready bound, then cuts it and begins with the others. The
// program, once as a player and once as a watcher (two of it in the same room), has
// loaded long before: it waits for the match to begin as long as the server keeps it
// and the match is still starting, then plays or watches the whole match, every frame
// as the server logged it, and is back in the lobby. The server's bound is at 90% of
// its length here (54 s): a client that gave up on its own, 30 s after its load, would
// be on the title by then.
TEST(NetworkPlayProcess, PlayerAndWatcherWaitThroughTheServersCutOfAPlayerThatNeverGetsReady) {
    const std::string cut_time = "QVN_CUT_TIME_PERCENT=90";
    Loopback_varnhost server("", logged_time_up_match(5), true);
    server.add_env(cut_time);
    ASSERT_TRUE(server.start()) << server.console();

    Program_folder player_folder("network_wait_player"), watcher_folder("network_wait_watcher");
    net_test::link_starter_data(QV_BIN_DIR, player_folder.dir);
    net_test::link_starter_data(QV_BIN_DIR, watcher_folder.dir);
    Child player, watcher;
    const std::vector<std::string> variables = {"QVN_NET_HASHES=1", net_test::FAST_TICK, cut_time};
    // Both started at once, until both have joined: the watcher watches, the player is
    // choosing.
    ASSERT_NO_FATAL_FAILURE(start_to_lobby(watcher, watcher_folder, server, watch_script(server.port), variables, 0));
    ASSERT_NO_FATAL_FAILURE(
        start_to_lobby(player, player_folder, server, join_and_select_script(server.port), variables, 2));

    // Two test clients select at once; the first never says it is ready. The match
    // starts at the program's OK.
    net_test::Qv_bots_process bots;
    bots.add_env(net_test::FAST_TICK);
    ASSERT_TRUE(launch_bots(bots, server, {"--count", "2", "--select", "--never-ready", "1", "--matches", "1",
                                           "--seconds", "240"}));
    std::string bots_out;
    EXPECT_EQ(bots.finish(bots_out, 250000), 0) << bots_out << server.console();
    EXPECT_NE(bots_out.find("bot 2 start table count=3"), std::string::npos) << "the program and two test clients\n"
                                                                            << bots_out;
    EXPECT_NE(bots_out.find("bot 1 cut by the server while never ready"), std::string::npos) << bots_out;
    EXPECT_NE(bots_out.find("bot 2 match over"), std::string::npos) << bots_out;
    const std::string console = server.console();
    EXPECT_NE(console.find("反応のないクライアントを切断しました ID="), std::string::npos) << console;

    std::vector<uint64_t> server_snaps;
    for (Child* client : {&player, &watcher}) {
        ASSERT_TRUE(wait_for_text(*client, "GAME END goto CHR SELECT\n", 60.0)) << client->output() << console;
        const std::string out = client->output();
        EXPECT_NE(out.find("Loaded: waiting for the other players.\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("切断された"), std::string::npos) << out;
        EXPECT_EQ(out.find("back to the title"), std::string::npos) << out;
        if (server_snaps.empty()) {
            ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps));
            ASSERT_GT(server_snaps.size(), 500u) << "the intro, the battle and its end";
        }
        const auto played = net_frames(out);
        ASSERT_EQ(played.size(), server_snaps.size()) << "every frame of the log, and no other\n" << out;
        for (size_t i = 0; i < played.size(); ++i) {
            ASSERT_EQ(played[i].first, static_cast<int32_t>(i) + 1) << "in order, none missing";
            ASSERT_EQ(played[i].second, server_snaps[i]) << "frame " << i + 1;
        }
    }
    expect_stops_in_order_still_connected(player, server, player_folder);
    expect_stops_in_order_still_connected(watcher, server, watcher_folder);
}

}  // namespace
