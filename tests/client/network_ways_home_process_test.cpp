// The client program sent home from a network match by what its server does: a server
// that stops answering mid-match, one that never begins the match the client loaded,
// and one killed while the client loads it. Each time the program is back on the title
// with the line that says why, and still answers: SIGTERM ends it in order.
#include "tests/client/client_process_util.h"
#include "tests/client/loopback_varnhost.h"
#include "tests/client/network_play_script.h"
#include "tests/net/net_test_util.h"
#include "tests/net/qv_bots_process.h"
#include "tests/net/starter_data_links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace client_process;
using namespace network_play;

// The program's waits at a tenth of their length: 9 s from the match start for the
// match to begin (less than the load takes).
const std::string CLIENT_WAITS_SHORT = "QVN_CUT_TIME_PERCENT=10";
// At their whole length: 90 s for the match to begin (past the longest load of a slow
// machine), and 10 s for a frame past frame 500.
const std::string CLIENT_WAITS_WHOLE = "QVN_CUT_TIME_PERCENT=100";

// A match the program can start alone: computer players fill the room.
const std::string FILLED_MATCH = "        game_time        60\n"
                                 "        game_flg         16384\n";

// The program alone in the room selects at once after joining.
constexpr int ALONE_OK_STEP = LOBBY_STEP + 200;

// The lines the title shows, as the program says them on its console (UTF-8).
const std::string TIMED_OUT_LINE = "The title says: 接続がタイムアウトしました\n";
const std::string NOT_BEGUN_LINE = "The title says: 試合が始まりませんでした\n";
const std::string CUT_LINE = "The title says: 接続が切断されました\n";

// The program, back on the title, ends in order at SIGTERM.
void expect_stops_in_order(Child& client, const Program_folder& f) {
    kill(client.pid, SIGTERM);
    ASSERT_TRUE(client.wait(60.0)) << client.output();
    EXPECT_TRUE(WIFEXITED(client.status)) << client.output();
    EXPECT_EQ(WEXITSTATUS(client.status), 0) << client.output();
    expect_whole_shutdown(client.output(), f.dir);
}

// A server whose room fills matches with computer players, and the program in a folder
// of its own with the starter data, not started yet.
struct Room {
    explicit Room(const std::string& name) : f(name) {}
    Loopback_varnhost server{"", FILLED_MATCH, true};
    Program_folder f;
    Child client;
};

void open_room(Room& r) {
    ASSERT_TRUE(r.server.start()) << r.server.console();
    net_test::link_starter_data(QV_BIN_DIR, r.f.dir);
}

// The program in the room with its waits shortened, choosing its machine at ok_step.
void into_the_room(Room& r, int ok_step, const std::string& waits) {
    ASSERT_NO_FATAL_FAILURE(open_room(r));
    ASSERT_NO_FATAL_FAILURE(start_to_lobby(r.client, r.f, r.server, join_and_select_script(r.server.port, ok_step),
                                           {"QVN_NET_HASHES=1", waits}));
}

// The program alone in the room, in the match's load (past its start).
void alone_into_the_match(Room& r, const std::string& waits) {
    ASSERT_NO_FATAL_FAILURE(into_the_room(r, ALONE_OK_STEP, waits));
    ASSERT_TRUE(wait_for_text(r.client, "The match starts: loading it.\n", 240.0)) << r.client.output()
                                                                                   << r.server.console();
}

// The program's silence watch at a quarter of its length (8 s): a server that answers
// nothing, not even a ping, for 2 s is given up. The line must come within about ten
// seconds of the server's last word at the watch's whole length, so here well within.
const std::string SILENCE_SHORT = "QVN_CUT_TIME_PERCENT=25";
constexpr double HOME_WITHIN_S = 10.0;

// The form filled early and the lobby reached at step 800 (the logo skipped at once).
constexpr int QUICK_FORM_STEP = 600;
constexpr int QUICK_LOBBY_STEP = 800;

// The program into the room from the quick form, joining the next battle, the first
// machine, a team and OK at once (alone in the room, the match starts).
std::string quick_join_and_select(uint16_t port) {
    Script s;
    to_lobby(s, port, "", QUICK_FORM_STEP, QUICK_LOBBY_STEP);
    s.click(QUICK_LOBBY_STEP, CX + 256, CY - 48);
    s.click(QUICK_LOBBY_STEP + 40, CX + 208, CY - 192);
    s.click(QUICK_LOBBY_STEP + 80, CX + 288, CY - 64);
    s.click(QUICK_LOBBY_STEP + 200, CX + 288, CY - 64);
    return s.str();
}

// Seconds from now until the text stands in the program's console (a large number
// when it never comes within the deadline).
double seconds_until(const Child& c, const std::string& text, double deadline) {
    const auto from = std::chrono::steady_clock::now();
    if (!wait_for_text(c, text, deadline)) return 1e9;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Stopped (SIGSTOP) while the program waits in its lobby, the server says nothing more
// while its connection stays open: the program asks it with pings and, with no answer,
// goes home well within ten seconds, the title saying that the connection timed out.
TEST(NetworkWaysHome, AServerStoppedInTheLobbyBringsTheTitleWithItsLine) {
    Room r("ways_home_lobby_stopped");
    ASSERT_NO_FATAL_FAILURE(open_room(r));
    Script s;
    to_lobby(s, r.server.port, "", QUICK_FORM_STEP, QUICK_LOBBY_STEP);
    std::ofstream(r.f.dir / "script.txt") << s.str();
    r.client.start(r.f,
                   {"QVN_INPUT_SCRIPT=" + (r.f.dir / "script.txt").string(), "QVN_FORCE_ACTIVE=1",
                    "QVN_STEPS_WAIT_FOR_LOADS=1", SILENCE_SHORT},
                   "client.txt");
    // In the room: its rule came.
    ASSERT_TRUE(wait_for_text(r.client, "GAMERULE\n", 120.0)) << r.client.output() << r.server.console();
    // A while in the quiet room first: a server that answers keeps the program there.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(r.client.output().find("The title says: "), std::string::npos) << r.client.output();
    r.server.signal(SIGSTOP);
    const double took = seconds_until(r.client, "The title says: ", 60.0);
    r.server.signal(SIGCONT);
    const std::string out = r.client.output();
    EXPECT_LT(took, HOME_WITHIN_S) << out;
    EXPECT_NE(out.find("The server said nothing"), std::string::npos) << out;
    EXPECT_NE(out.find(TIMED_OUT_LINE), std::string::npos) << out;
    expect_stops_in_order(r.client, r.f);
}

// A slow machine (a twentieth of a second between its steps while the match loads and
// plays) starts its match: its load goes by the clock and says it is ready well inside
// the server's bound (shortened here to 21 s, less than the splash's 601 steps would
// take). Then the server stops in the match's first frames, where it may itself wait
// long for a slow player and sends no frame meanwhile: the program asks it with pings
// and, with no answer, goes home well within ten seconds, saying the connection timed
// out.
TEST(NetworkWaysHome, ASlowMachineStartsItsMatchAndAServerStoppedInItsFirstFramesBringsTheTitle) {
    Room r("ways_home_first_frames");
    r.server.add_env("QVN_CUT_TIME_PERCENT=35");
    ASSERT_NO_FATAL_FAILURE(open_room(r));
    ASSERT_NO_FATAL_FAILURE(start_to_lobby(r.client, r.f, r.server, quick_join_and_select(r.server.port),
                                           {"QVN_NET_HASHES=1", SILENCE_SHORT, "QVN_NET_SLOW_STEP_MS=50"}));
    Child& client = r.client;
    ASSERT_TRUE(wait_for_text(client, "The match starts: loading it.\n", 240.0)) << client.output()
                                                                                 << r.server.console();
    ASSERT_TRUE(wait_for_text(client, "net frame 30 ", 120.0)) << client.output() << r.server.console();
    EXPECT_EQ(r.server.console().find("反応のないクライアントを切断しました"), std::string::npos) << r.server.console();
    r.server.signal(SIGSTOP);
    const double took = seconds_until(client, "The title says: ", 120.0);
    r.server.signal(SIGCONT);
    const std::string out = client.output();
    EXPECT_LT(took, HOME_WITHIN_S) << out;
    EXPECT_NE(out.find("The server said nothing for 2 s in the match"), std::string::npos) << out;
    EXPECT_NE(out.find(TIMED_OUT_LINE), std::string::npos) << out;
    expect_stops_in_order(client, r.f);
}

// Stopped (SIGSTOP) mid-match, the server sends nothing more while its connection stays
// open: past the frame time-out the program goes home, saying the connection timed out.
TEST(NetworkWaysHome, AServerStoppedMidMatchBringsTheTitleWithItsLine) {
    Room r("ways_home_stopped");
    ASSERT_NO_FATAL_FAILURE(alone_into_the_match(r, CLIENT_WAITS_WHOLE));
    Loopback_varnhost& server = r.server;
    Child& client = r.client;
    ASSERT_TRUE(wait_for_text(client, "net frame 510 ", 240.0)) << client.output() << server.console();
    server.signal(SIGSTOP);
    const bool home = wait_for_text(client, "The title says: ", 120.0);
    server.signal(SIGCONT);
    ASSERT_TRUE(home) << client.output();
    const std::string out = client.output();
    EXPECT_NE(out.find("No frame came from the server"), std::string::npos) << out;
    EXPECT_NE(out.find(TIMED_OUT_LINE), std::string::npos) << out;
    expect_stops_in_order(client, r.f);
}

// The server holds the match for a test client that never says it has loaded (its own
// bound on that wait is a minute): the program, loaded, gives up at its shorter bound
// and goes home, saying the match did not begin.
TEST(NetworkWaysHome, AServerThatNeverBeginsTheMatchBringsTheTitleWithItsLine) {
    Room r("ways_home_not_begun");
    ASSERT_NO_FATAL_FAILURE(into_the_room(r, OK_STEP, CLIENT_WAITS_SHORT));
    Loopback_varnhost& server = r.server;
    Child& client = r.client;
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(launch_bots(bots, server, {"--count", "1", "--select", "--never-ready", "1", "--seconds", "240"}));
    ASSERT_TRUE(wait_for_text(client, "Loaded: waiting for the other players.\n", 240.0)) << client.output()
                                                                                          << server.console();
    ASSERT_TRUE(wait_for_text(client, "The title says: ", 120.0)) << client.output() << server.console();
    const std::string out = client.output();
    EXPECT_NE(out.find("The match did not begin"), std::string::npos) << out;
    EXPECT_NE(out.find(NOT_BEGUN_LINE), std::string::npos) << out;
    EXPECT_EQ(out.find("net frame 1 "), std::string::npos) << "the match never began\n" << out;
    expect_stops_in_order(client, r.f);
}

// Killed while the program shows the load's splash, the server is noticed at once:
// the program goes home before its loader has even begun, saying the connection was cut.
TEST(NetworkWaysHome, AServerKilledInTheLoadBringsTheTitleBeforeTheLoadEnds) {
    Room r("ways_home_killed");
    ASSERT_NO_FATAL_FAILURE(alone_into_the_match(r, CLIENT_WAITS_WHOLE));
    Child& client = r.client;
    r.server.signal(SIGKILL);
    ASSERT_TRUE(wait_for_text(client, "The title says: ", 120.0)) << client.output();
    const std::string out = client.output();
    EXPECT_NE(out.find("The connection to the server ended during the load"), std::string::npos) << out;
    EXPECT_NE(out.find(CUT_LINE), std::string::npos) << out;
    // The splash's ten seconds were not waited out: nothing was loaded.
    EXPECT_EQ(out.find("Loaded: waiting"), std::string::npos) << out;
    expect_stops_in_order(client, r.f);
}

}  // namespace
