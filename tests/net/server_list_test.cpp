// The public server list: reading the list file, the list host setting, and fetching
// the file from a loopback HTTP stub on a thread of its own.
#include "net/server_list.h"

#include "platform/os/clock.h"
#include "tests/net/http_stub.h"
#include "tests/net/net_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Covers the path from a list host setting to a parsed list: the setting becomes a URL, a fetch
// gets the text while the caller polls done(), and take() hands over the entries. Parsing drops a
// bad line and carries on with the next, while a failed, timed-out or cancelled fetch gives an
// empty list. This sample serves both the parser and the fetch tests; it mixes line endings, has a
// blank line and a line one field short, and ends without a newline.
const char* const THREE_GOOD_ONE_SHORT =
    "10.0.0.1\t15000\tArena\tfriendly games\t3\t0\n"
    "host.example\t15001\tNight\tpw\t0\t6\r\n"
    "\n"
    "192.168.1.5\t15002\tCut\tno players\t2\n"
    "172.16.0.9\t16000\tLast\t\t8\t4";

void expect_three_good(const std::vector<_SERVERLISTENTRY>& list) {
    // A failed ASSERT leaves only this helper, not the test that called it; here it keeps the
    // indexing below from running past a shorter list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].address, "10.0.0.1");
    EXPECT_EQ(list[0].port, 15000);
    EXPECT_EQ(list[0].server_name, "Arena");
    EXPECT_EQ(list[0].comment, "friendly games");
    EXPECT_EQ(list[0].player_count, 3);
    EXPECT_EQ(list[0].password, 0);
    EXPECT_EQ(list[1].address, "host.example");
    EXPECT_EQ(list[1].port, 15001);
    EXPECT_EQ(list[1].comment, "pw");
    EXPECT_EQ(list[1].player_count, 0);
    EXPECT_EQ(list[1].password, 6);  // "\r\n" reads like "\n"
    EXPECT_EQ(list[2].address, "172.16.0.9");
    EXPECT_EQ(list[2].port, 16000);
    // Two tabs in a row enclose an empty field. Merging them would shift the player count into the
    // comment and leave the line a field short.
    EXPECT_EQ(list[2].comment, "");
    EXPECT_EQ(list[2].player_count, 8);
    EXPECT_EQ(list[2].password, 4);
}

TEST(ServerList, ThreeCompleteLinesInFileOrderAndTheFiveFieldLineSkipped) {
    expect_three_good(parse_server_list(THREE_GOOD_ONE_SHORT));
}

TEST(ServerList, LinesWithBadNumbersAreSkipped) {
    struct Case {
        const char* line;
        bool kept;
    } cases[] = {
        {"a\t1\tn\tc\t0\t0", true},
        {"a\t65535\tn\tc\t65535\t65535", true},
        {"a\t0\tn\tc\t0\t0", false},      // port 0
        {"a\t65536\tn\tc\t0\t0", false},  // port past 16 bits
        {"a\t-1\tn\tc\t0\t0", false},
        {"a\tport\tn\tc\t0\t0", false},
        {"a\t15000\tn\tc\t65536\t0", false},  // players past 16 bits
        {"a\t15000\tn\tc\t0\tx", false},
        {"a\t15000\tn\tc\t", false},           // five fields and an empty sixth: no number
        {"a\t 15000x\tn\tc\t1\t2", true},      // a decimal scan: blanks before, text after
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_server_list(c.line).size(), c.kept ? 1u : 0u) << c.line;
    }
}

// The cuts fall one byte short of 64, 256 and 512. They shorten only the stored text: the player
// count after the long comment is still read from its own field.
TEST(ServerList, FieldsPastTheSixthAreIgnoredAndLongFieldsCut) {
    const std::string address(100, 'a');
    const std::string name(300, 'n');
    const std::string comment(600, 'c');
    const auto list = parse_server_list(address + "\t15000\t" + name + "\t" + comment + "\t2\t0\textra\tmore\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].address, std::string(63, 'a'));
    EXPECT_EQ(list[0].server_name, std::string(255, 'n'));
    EXPECT_EQ(list[0].comment, std::string(511, 'c'));
    EXPECT_EQ(list[0].player_count, 2);
}

TEST(ServerList, ACutNeverSplitsADoubleByteCharacter) {
    // 62 single bytes, then a two-byte character that would end at byte 64.
    std::string address(62, 'a');
    // The literal is split because a hex escape takes in every hex digit that follows, so the b
    // would otherwise become part of it. A plain cut at 63 bytes would keep the 62 letters and the
    // lead byte 0x83 without its second byte; the whole character is dropped instead, leaving 62.
    address.append("\x83\x41" "b");
    const auto list = parse_server_list(address + "\t15000\tn\tc\t0\t0");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].address, std::string(62, 'a'));
}

// Text counts in pieces of 1000 bytes, the last one possibly shorter, and a piece that would take
// the total past 4095 is dropped whole. So 4095 bytes all stay (four pieces and 95 bytes), but at
// 4096 the last 96 no longer fit and 4000 remain.
TEST(ServerList, ReplyBytesKeptInWholePiecesThatFitTheBuffer) {
    const std::pair<size_t, size_t> cases[] = {
        {0, 0}, {999, 999}, {1000, 1000}, {4095, 4095}, {4096, 4000}, {5000, 4000}, {100000, 4000},
    };
    for (const auto& [size, kept] : cases) EXPECT_EQ(server_list_kept_bytes(size), kept) << size;
}

TEST(ServerList, ListHostSettings) {
    const std::pair<const char*, const char*> good[] = {
        {"localhost", "http://localhost"},
        {"list.example.org", "http://list.example.org"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"h:65535", "http://h:65535"},
    };
    for (const auto& [setting, url] : good) {
        std::string out;
        EXPECT_TRUE(list_host_url(setting, out)) << setting;
        EXPECT_EQ(out, url);
    }
    for (const char* bad : {"", ":80", "h:0", "h:65536", "h:", "h:8x", "a/b", "h@evil", "http://h", "h:80:1"}) {
        // The preset text shows that a refused setting leaves the caller's string as it was,
        // rather than empty or half built.
        std::string out = "unchanged";
        EXPECT_FALSE(list_host_url(bad, out)) << bad;
        EXPECT_EQ(out, "unchanged");
    }
}

TEST(ServerListFetch, FetchesTheListFileFromTheHostOffTheCallersThread) {
    http_stub::Http_stub stub(THREE_GOOD_ONE_SHORT);
    Server_list_fetch fetch;
    fetch.start("http://" + stub.host());
    ASSERT_TRUE(net_test::wait_until([&] { return fetch.done(); }, net_test::DEADLINE_MS));
    expect_three_good(fetch.take());
    const auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/quorvane_srv/result.txt");
}

TEST(ServerListFetch, ALongReplyKeepsWholePiecesAndSkipsTheCutLastLine) {
    // 100 lines of 48 bytes: 4,800 bytes, of which 4,000 are kept: 83 whole lines and
    // 16 bytes of the 84th (two fields), which is skipped.
    std::string text;
    for (int i = 0; i < 100; ++i) {
        char line[64];
        // The padded numbers give every line the same length, on which the byte counts rest: 83
        // lines take 3984 bytes, and the 16 left of the 4000 hold only the next address and port.
        std::snprintf(line, sizeof line, "10.0.0.%03d\t%05d\tserver name\tcomment textxx\t1\t0\n", i, 15000 + i);
        ASSERT_EQ(std::strlen(line), 48u);
        text += line;
    }
    http_stub::Http_stub stub(text);
    ASSERT_EQ(http_get_text("http://" + stub.host() + SERVER_LIST_FILE_PATH, 5000).size(), 4000u);
    const auto list = parse_server_list(http_get_text("http://" + stub.host() + SERVER_LIST_FILE_PATH, 5000));
    ASSERT_EQ(list.size(), 83u);
    EXPECT_EQ(list.back().port, 15082);
}

TEST(ServerListFetch, AHangingHostEndsTheFetchAtItsTimeOutWithAnEmptyList) {
    http_stub::Http_stub stub("", true);
    Server_list_fetch fetch;
    const uint64_t start = qv::monotonic_ms();
    fetch.start("http://" + stub.host(), 300);
    EXPECT_FALSE(fetch.done());
    ASSERT_TRUE(net_test::wait_until([&] { return fetch.done(); }, 30000));
    // The lower bound shows that the fetch really waited for its 300 ms limit instead of failing
    // at once; the 50 ms of slack allow for coarse timing.
    EXPECT_GE(qv::monotonic_ms() - start, 250u);
    EXPECT_TRUE(fetch.take().empty());
    EXPECT_EQ(stub.requests().size(), 1u);
}

TEST(ServerListFetch, CancellingAHangingFetchReturnsPromptly) {
    http_stub::Http_stub stub("", true);
    Server_list_fetch fetch;
    fetch.start("http://" + stub.host(), 60000);
    // Waiting for the request to reach the stub makes sure the cancel meets a fetch already under
    // way, not one that has yet to connect.
    ASSERT_TRUE(stub.wait_for_requests(1));
    // A cancel that waited for the fetch would take its whole minute.
    const uint64_t start = qv::monotonic_ms();
    fetch.cancel();
    EXPECT_LT(qv::monotonic_ms() - start, 30000u);
    EXPECT_FALSE(fetch.running());
    EXPECT_TRUE(fetch.take().empty());
}

TEST(ServerListFetch, ARefusingHostGivesAnEmptyListAndTheListIsEmptiedFirst) {
    uint16_t closed_port = 0;
    {
        // The listener lives only in this block. Its port number outlasts it, giving an address
        // where the connection should be refused.
        net_test::Loopback_listener probe;
        closed_port = probe.port;
    }
    // The list starts with three entries, so finding it empty later proves that the call cleared
    // it.
    std::vector<_SERVERLISTENTRY> list = parse_server_list(THREE_GOOD_ONE_SHORT);
    Server_list_fetch fetch;
    fetch.start("http://127.0.0.1:" + std::to_string(closed_port));
    ASSERT_TRUE(net_test::wait_until([&] { return fetch.done(); }, net_test::DEADLINE_MS));
    EXPECT_TRUE(fetch.take().empty());
    fetch_server_list(list, fetch);
    // Checked straight after the call, without waiting for done(), so the clearing cannot depend
    // on a reply.
    EXPECT_TRUE(list.empty());
    fetch.cancel();
}

} // namespace
