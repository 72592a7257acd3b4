// The server's announcement on the public list: what is announced, the forms, and the
// worker that posts them to a loopback HTTP stub (at start, after joins and leaves, on
// the timer and at exit), also with a list host that never answers.
#include "server/regist_server.h"

#include "platform/os/clock.h"
#include "server/server_cfg.h"
#include "tests/net/http_stub.h"
#include "varnhost_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace server_test;

Server_Item item_with(const char* name, const char* comment, const char* password, uint8_t regist = 1) {
    Server_Item item;
    std::snprintf(item.server_name, sizeof item.server_name, "%s", name);
    std::snprintf(item.comment, sizeof item.comment, "%s", comment);
    std::snprintf(item.server_password, sizeof item.server_password, "%s", password);
    item.game_port = 15000;
    item.regist_server = regist;
    return item;
}

Regist_Server loaded(const Server_Item& item) {
    Regist_Server r;
    EXPECT_TRUE(r.load_settings(item));
    return r;
}

TEST(RegistServer, NameAndCommentLoseTheCharactersThatWouldBreakTheList) {
    const Regist_Server r = loaded(item_with("Big & <Bad> Arena", "line one\r\nline\ttwo", "secret"));
    EXPECT_TRUE(r.regist_server);
    EXPECT_EQ(r.server_name, "Big  Bad Arena");
    EXPECT_EQ(r.comment, "line onelinetwo");
    EXPECT_EQ(r.port, 15000);
    EXPECT_EQ(r.password_length, 6);
}

TEST(RegistServer, WithTheSwitchOffNothingIsTaken) {
    const Regist_Server r = loaded(item_with("Arena", "c", "pw", 0));
    EXPECT_FALSE(r.regist_server);
    EXPECT_EQ(r.server_name, "");
    EXPECT_EQ(r.port, 0);
}

TEST(RegistServer, FormsCarryEveryValueEncoded) {
    struct Case {
        const char* name;
        const char* comment;
        const char* password;
        uint32_t players;
        const char* register_form;
        const char* farewell_form;
    } cases[] = {
        {"Arena", "all welcome", "", 0, "port=15000&name=Arena&comment=all%20welcome&player=0&pass=0",
         "port=15000&name=Arena&comment=all%20welcome&player=0&pass=32"},
        {"x=1", "100%+", "abcdef", 3, "port=15000&name=x%3D1&comment=100%25%2B&player=3&pass=6",
         "port=15000&name=x%3D1&comment=100%25%2B&player=3&pass=32"},
        // '&' is removed before encoding: "a&pass=9" cannot add a field.
        {"a&pass=9", "\x83\x41", "pw", 1, "port=15000&name=apass%3D9&comment=%83A&player=1&pass=2",
         "port=15000&name=apass%3D9&comment=%83A&player=1&pass=32"},
    };
    for (const Case& c : cases) {
        const Regist_Server r = loaded(item_with(c.name, c.comment, c.password));
        EXPECT_EQ(r.register_form(c.players), c.register_form) << c.name;
        EXPECT_EQ(r.farewell_form(c.players), c.farewell_form) << c.name;
    }
}

// The worker against a stub, with a player count the test sets.
struct Worker_run {
    http_stub::Http_stub stub;
    std::atomic<uint8_t> refresh{0};
    std::atomic<uint32_t> players{0};
    Regist_worker worker;

    Worker_run(const Server_Item& item, Regist_timing timing, bool hang = false)
        : stub("ok", hang),
          worker(loaded(item), "http://" + stub.host(), refresh, [this] { return players.load(); }, timing) {}
};

// Two requests per announcement: the register page, then the listing page, same body.
void expect_pair(const std::vector<http_stub::Request>& r, size_t first, const std::string& body) {
    ASSERT_GE(r.size(), first + 2);
    EXPECT_EQ(r[first].method, "POST");
    EXPECT_EQ(r[first].path, "/quorvane_srv/reg1.php");
    EXPECT_EQ(r[first].body, body);
    EXPECT_EQ(r[first + 1].method, "POST");
    EXPECT_EQ(r[first + 1].path, "/quorvane_srv/enum.php");
    EXPECT_EQ(r[first + 1].body, body);
}

const char* const BODY_0 = "port=15000&name=Arena&comment=hi&player=0&pass=0";
const char* const BODY_3 = "port=15000&name=Arena&comment=hi&player=3&pass=0";
const char* const FAREWELL_3 = "port=15000&name=Arena&comment=hi&player=3&pass=32";

TEST(RegistWorker, RegistersAtStartOnceAfterSeveralJoinsAndSaysFarewellAtStop) {
    Worker_run run(item_with("Arena", "hi", ""), {600000, 2000, 100});
    run.worker.start();
    ASSERT_TRUE(run.stub.wait_for_requests(2));
    expect_pair(run.stub.requests(), 0, BODY_0);

    // Three joins in a row: one announcement with the count after them.
    run.players = 3;
    for (int i = 0; i < 3; ++i) run.refresh = 1;
    ASSERT_TRUE(run.stub.wait_for_requests(4));
    qv::sleep_ms(300);
    EXPECT_EQ(run.stub.requests().size(), 4u);
    expect_pair(run.stub.requests(), 2, BODY_3);
    EXPECT_EQ(run.refresh.load(), 0);

    run.worker.stop_with_farewell();
    ASSERT_EQ(run.stub.requests().size(), 6u);
    expect_pair(run.stub.requests(), 4, FAREWELL_3);
}

// Joins and leaves at line rate (the flag set every millisecond for two seconds): one
// renewal per refresh gap (500 ms here) at most, each the gap after the announcement
// before it.
TEST(RegistWorker, RenewalsAskedForAtLineRateComeOncePerRefreshGap) {
    constexpr uint32_t GAP_MS = 500;
    Worker_run run(item_with("Arena", "hi", ""), {600000, 2000, GAP_MS});
    run.worker.start();
    ASSERT_TRUE(run.stub.wait_for_requests(2));
    const uint64_t start = qv::monotonic_ms();
    while (qv::monotonic_ms() - start < 2000) {
        run.refresh = 1;
        qv::sleep_ms(1);
    }
    run.worker.stop_with_farewell();
    const auto requests = run.stub.requests();
    // The start, at most five renewals (2,000 ms over 500, one more for where the first
    // falls), the farewell.
    EXPECT_LE(requests.size(), 2u * (1 + 5 + 1));
    EXPECT_GE(requests.size(), 2u * (1 + 2 + 1)) << "renewed nonetheless";
    // The stub's clock is the worker's; 50 ms are left for the worker's own poll.
    for (size_t i = 2; i + 2 < requests.size(); i += 2) {
        EXPECT_EQ(requests[i].path, "/quorvane_srv/reg1.php");
        EXPECT_GE(requests[i].at_ms + 50, requests[i - 1].at_ms + GAP_MS) << "renewal " << i / 2;
    }
}

TEST(RegistWorker, RenewsOnTheIntervalWithoutAnyJoin) {
    Worker_run run(item_with("Arena", "hi", ""), {300, 2000});
    const uint64_t start = qv::monotonic_ms();
    run.worker.start();
    ASSERT_TRUE(run.stub.wait_for_requests(6));
    EXPECT_GE(qv::monotonic_ms() - start, 550u);  // two intervals after the first announcement
    expect_pair(run.stub.requests(), 2, BODY_0);
    expect_pair(run.stub.requests(), 4, BODY_0);
}

TEST(RegistWorker, WithTheSwitchOffNothingIsEverSent) {
    Worker_run run(item_with("Arena", "hi", "", 0), {100, 2000});
    run.worker.start();
    run.refresh = 1;
    qv::sleep_ms(400);
    run.worker.stop_with_farewell();
    EXPECT_TRUE(run.stub.requests().empty());
    EXPECT_EQ(run.refresh.load(), 1);
}

TEST(RegistWorker, AHangingHostHoldsNeitherTheCallerNorTheStop) {
    // The host never answers the registration (it answers the farewell), and the worker
    // waits a minute for a reply: a start that waited for the registration, or a stop
    // that waited for it before its farewell, would take that minute. Half of it is the
    // deadline, far beyond what a loaded machine adds to a start or a stop that does not.
    Worker_run run(item_with("Arena", "hi", ""), {600000, 60000}, true);
    run.stub.hang_only_first(1);
    const uint64_t start = qv::monotonic_ms();
    run.worker.start();
    EXPECT_LT(qv::monotonic_ms() - start, 30000u);
    ASSERT_TRUE(run.stub.wait_for_requests(1));
    const uint64_t stop = qv::monotonic_ms();
    run.worker.stop_with_farewell();
    EXPECT_LT(qv::monotonic_ms() - stop, 30000u);
    const auto requests = run.stub.requests();
    ASSERT_EQ(requests.size(), 3u);
    expect_pair(requests, 1, "port=15000&name=Arena&comment=hi&player=0&pass=32");
}

TEST(RegistWorker, AFarewellToAHangingHostEndsAtItsTimeOut) {
    Worker_run run(item_with("Arena", "hi", ""), {600000, 300}, true);
    run.worker.start();
    ASSERT_TRUE(run.stub.wait_for_requests(1));
    // Neither the registration nor the farewell is answered: the stop returns once the
    // farewell's one time-out has passed, and no listing post follows it.
    const uint64_t stop = qv::monotonic_ms();
    run.worker.stop_with_farewell();
    EXPECT_GE(qv::monotonic_ms() - stop, 300u - 50u) << "the farewell waited for its reply";
    const auto requests = run.stub.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/quorvane_srv/reg1.php");
    EXPECT_EQ(requests[1].body, "port=15000&name=Arena&comment=hi&player=0&pass=32");
}

// The program itself: regist_server on, the list host a stub.
struct Listed_varnhost {
    http_stub::Http_stub stub;
    Varnhost server;

    Listed_varnhost(bool hang, const char* time_percent) : stub("ok", hang), server("") {
        server.cfg.item.regist_server = 1;
        std::snprintf(server.cfg.item.server_name, sizeof server.cfg.item.server_name, "%s", "Test & Arena");
        std::snprintf(server.cfg.item.comment, sizeof server.cfg.item.comment, "%s", "come in");
        server.write_cfg();
        server.add_env("QVN_LIST_HOST=" + stub.host());
        server.add_env(std::string("QVN_LIST_TIME_PERCENT=") + time_percent);
    }
    std::string body(int players, int pass) const {
        return "port=" + std::to_string(server.port) + "&name=Test%20%20Arena&comment=come%20in&player=" +
               std::to_string(players) + "&pass=" + std::to_string(pass);
    }
};

TEST(RegistProgram, AnnouncesAtStartAfterAJoinOnTheTimerAndSaysFarewellAtExit) {
    // 2 percent: the 300 s interval is 6 s.
    constexpr uint64_t INTERVAL_MS = 6000;
    Listed_varnhost run(false, "2");
    ASSERT_TRUE(run.server.start()) << run.server.console();
    ASSERT_TRUE(run.stub.wait_for_requests(2));
    expect_pair(run.stub.requests(), 0, run.body(0, 0));

    Peer a = join(run.server, 1, "alice", "");
    ASSERT_GE(a.id, 0) << run.server.console();
    ASSERT_TRUE(run.stub.wait_for_requests(4));
    expect_pair(run.stub.requests(), 2, run.body(1, 0));
    // The timer counts its interval from the end of the first announcement (after the
    // stub had its first request, on the same clock): a pair before then came for the join.
    EXPECT_LT(run.stub.requests()[2].at_ms, run.stub.requests()[0].at_ms + INTERVAL_MS) << "announced for the join";

    ASSERT_TRUE(run.stub.wait_for_requests(6));
    expect_pair(run.stub.requests(), 4, run.body(1, 0));
    EXPECT_GE(run.stub.requests()[4].at_ms, run.stub.requests()[3].at_ms + INTERVAL_MS) << "renewed on the timer";

    EXPECT_EQ(run.server.stop(SIGTERM), 0);
    const auto requests = run.stub.requests();
    ASSERT_GE(requests.size(), 8u);
    expect_pair(requests, requests.size() - 2, run.body(1, 32));
    EXPECT_NE(run.server.console().find("END\n"), std::string::npos);
}

// A player that says it leaves at line rate for five seconds, with regist_server on: the
// list host gets a handful of posts, not one per message (each leave taken asks for a
// renewal; the leave messages have a budget, and a renewal comes once every 5 s at most).
TEST(RegistProgram, AFloodOfLeaveMessagesMakesAHandfulOfListPosts) {
    Listed_varnhost run(false, "100");
    ASSERT_TRUE(run.server.start()) << run.server.console();
    ASSERT_TRUE(run.stub.wait_for_requests(2));
    Peer a = join(run.server, 1, "alice", "");
    ASSERT_GE(a.id, 0) << run.server.console();
    PacketData leave{};
    packet_frame(leave, PACKET_TYPE_CLIENT_DISCONNECT, 0, 0);
    const uint64_t sent = flood_for(a.fd, std::vector<uint8_t>(leave.wire, leave.wire + leave.wire_size), 5000, 1);
    EXPECT_GE(sent, 500u) << "a flood";
    qv::sleep_ms(500);
    const size_t posts = run.stub.requests().size() / 2;
    std::printf("%llu leave messages, %zu announcements\n", static_cast<unsigned long long>(sent), posts);
    // The start, the join's, and one renewal for the leaves at most.
    EXPECT_LE(posts, 3u) << run.server.console();
    EXPECT_EQ(run.server.stop(SIGTERM), 0);
}

TEST(RegistProgram, AHangingListHostLeavesTheLobbyQuickAndTheShutdownBounded) {
    // 100 percent: the registration at start, never answered, waits its whole 20 s (two
    // requests of 10 s); the host answers what comes after it.
    Listed_varnhost run(true, "100");
    run.stub.hang_only_first(1);
    ASSERT_TRUE(run.server.start()) << run.server.console();
    ASSERT_TRUE(run.stub.wait_for_requests(1));
    Peer a = join(run.server, 1, "alice", "");
    ASSERT_GE(a.id, 0) << run.server.console();

    // Pings come back (spaced within the server's allowance of pings) while the
    // registration still waits on the host: its end would have let the join's
    // announcement out, a second request.
    for (int i = 0; i < 9; ++i) {
        qv::sleep_ms(100);
        ASSERT_TRUE(answers_ping(a)) << run.server.console();
    }
    EXPECT_EQ(run.stub.requests().size(), 1u) << "the lobby was held until the registration ended";

    // The registration in flight is abandoned and the farewell answered: a shutdown
    // that waited for the registration would take the rest of its 20 s (half of it is
    // left for a loaded machine).
    const uint64_t stop = qv::monotonic_ms();
    EXPECT_EQ(run.server.stop(SIGTERM), 0);
    EXPECT_LT(qv::monotonic_ms() - stop, 10000u);
    EXPECT_NE(run.server.console().find("END\n"), std::string::npos);
    const auto requests = run.stub.requests();
    ASSERT_EQ(requests.size(), 3u);
    expect_pair(requests, 1, run.body(1, 32));
}

} // namespace
