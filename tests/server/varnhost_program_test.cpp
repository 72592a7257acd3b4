// The varnhost program itself, run in a folder of its own on a loopback port: start-up,
// peers that join, chat, change the rule and select, hostile peers, and the shutdown.
#include "varnhost_process.h"
#include "tests/net/qv_bots_process.h"

#include "net/messages.h"
#include "game/replay/replay.h"
#include "server/server_cfg.h"
#include "server/server_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace server_test;
namespace fs = std::filesystem;

const std::string WRONG_PASSWORD = "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7";
const std::string TOO_MANY = "\x8e\x51\x90\xed\x90\x94\x83\x49\x81\x5b\x83\x6f\x81\x5b\x82\xc5\x82\xb7";
const std::string ROOM_FULL = "\x83\x54\x81\x5b\x83\x6f\x82\xcc\x90\xda\x91\xb1\x90\x6c\x90\x94\x83\x49\x81\x5b\x83"
                              "\x6f\x81\x5b\x82\xc5\x82\xb7";

std::string text_in(const Bytes& m) {
    if (message_type(m) != PACKET_TYPE_ERROR || m.size() < 20 + 128) return "<no text message>";
    const char* at = reinterpret_cast<const char*>(m.data() + 20);
    return std::string(at, strnlen(at, 128));
}

PacketData chat(const char* name, const char* text) {
    _CHATDATA c{};
    std::snprintf(c.name, sizeof c.name, "%s", name);
    std::snprintf(c.text, sizeof c.text, "%s", text);
    PacketData p;
    make_chat_data(p, c);
    return p;
}

// The default rule with a few fields changed.
PacketData rule_message(void (*change)(_GAMERULE&)) {
    _GAMERULE rule;
    rule.set_defaults();
    change(rule);
    PacketData p;
    make_game_rule(p, rule);
    return p;
}

PacketData selection(int32_t state, int32_t id = 0, int32_t slot = 0, int32_t score = 0) {
    _PLAYERSLOT_EX e;
    e.init();
    e.slot.state = state;
    e.slot.id = id;
    e.slot.slot = slot;
    e.slot.score = score;
    PacketData p;
    make_select_state(p, e);
    return p;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A connection event as only the server's own event thread makes it, sent over the wire.
PacketData connection_event(uint32_t type) {
    PacketData p{};
    packet_frame(p, type, 0, 0);
    return p;
}

std::vector<uint8_t> bytes_of(std::initializer_list<PacketData> messages) {
    std::vector<uint8_t> bytes;
    for (const PacketData& m : messages) bytes.insert(bytes.end(), m.wire, m.wire + m.wire_size);
    return bytes;
}

std::string event_line(uint32_t type) {
    char line[48];
    std::snprintf(line, sizeof line, "connection event type=%x from sock=", type);
    return line;
}

TEST(VarnhostProgram, StartsJoinsChatsChangesTheRuleSelectsAndEndsOnSigterm) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    EXPECT_NE(server.console().find("Server start\n"), std::string::npos);

    Peer a = join(server, 1, "alice", "pw");
    ASSERT_GE(a.id, 0) << server.console();

    Peer wrong = connect_to(server);
    ASSERT_TRUE(send_block(wrong, hello(2, "eve", "PW")));
    EXPECT_EQ(text_in(read_message(wrong.fd)), WRONG_PASSWORD);
    EXPECT_TRUE(reaches_end(wrong.fd, 5000));

    Peer twin = connect_to(server);
    ASSERT_TRUE(send_block(twin, hello(1, "alice2", "pw")));
    EXPECT_EQ(text_in(read_message(twin.fd)), WRONG_PASSWORD);
    EXPECT_TRUE(server.wait_for("same client!!\n"));

    Peer b = join(server, 3, "bob", "pw");
    ASSERT_GE(b.id, 0);
    const Bytes joined = next_of(a, PACKET_TYPE_SERVER_JOIN);
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(static_cast<int32_t>(le32(joined.data() + 24)), b.id);

    ASSERT_TRUE(send_block(a, chat("alice", "good luck")));
    for (const Peer* p : {&a, &b}) {
        const Bytes m = next_of(*p, PACKET_TYPE_CHAT_DATA);
        ASSERT_FALSE(m.empty());
        EXPECT_STREQ(reinterpret_cast<const char*>(m.data() + 20 + 22), "good luck");
    }

    ASSERT_TRUE(send_block(b, rule_message([](_GAMERULE& r) { r.game_time = 300; })));
    for (const Peer* p : {&a, &b}) {
        const Bytes m = next_of(*p, PACKET_TYPE_GAME_RULE);
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(le32(m.data() + 20 + 4), 300u);
    }

    ASSERT_TRUE(send_block(b, selection(CHARASELECT_STATE_PLAYER_SELECTING)));
    for (const Peer* p : {&a, &b}) {
        const Bytes m = next_of(*p, PACKET_TYPE_SERVER_PLAYER_ENTRY);
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(static_cast<int32_t>(le32(m.data() + 24)), b.id);
        EXPECT_EQ(le32(m.data() + 20 + 48), 1u);
    }

    // Lobby clients of the client's own code join beside them and select.
    const std::string bots = std::string(QV_BOTS) + " --host 127.0.0.1 --port " + std::to_string(server.port) +
                             " --password pw --count 2 --select --seconds 3 2>&1";
    std::FILE* run = popen(bots.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string bot_lines;
    char line[512];
    while (std::fgets(line, sizeof line, run)) bot_lines += line;
    EXPECT_EQ(pclose(run), 0) << bot_lines;
    EXPECT_NE(bot_lines.find("bot 1 joined"), std::string::npos) << bot_lines;
    EXPECT_NE(bot_lines.find("bot 2 selected machine=0"), std::string::npos) << bot_lines;
    EXPECT_TRUE(answers_ping(a));

    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
    const std::string out = server.console();
    EXPECT_NE(out.find("END\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(server.folder() / "server.cfg"));
}

TEST(VarnhostProgram, SigintEndsItTheSameWay) {
    Varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Peer a = join(server, 1, "alice", "");
    ASSERT_GE(a.id, 0);
    EXPECT_EQ(server.stop(SIGINT), 0);
    const std::string out = server.console();
    EXPECT_NE(out.find("END\n"), std::string::npos) << out;
    // Everything after "END" would be a thread still talking.
    EXPECT_EQ(out.substr(out.rfind("END\n")), "END\n");
    EXPECT_TRUE(reaches_end(a.fd, 5000));
}

TEST(VarnhostProgram, HostilePeersAreRefusedOrSurviveWhileTheWellBehavedAreServed) {
    Varnhost server("", "QVN_HELLO_TIMEOUT_MS=1500");
    ASSERT_TRUE(server.start()) << server.console();
    Peer good = join(server, 1, "good", "");
    ASSERT_GE(good.id, 0);
    Peer other = join(server, 2, "other", "");
    ASSERT_GE(other.id, 0);
    ASSERT_EQ(message_type(read_message(good.fd)), PACKET_TYPE_SERVER_JOIN);

    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"chat and rule before a hello are dropped, then the idle connection is closed",
         [&] {
             Peer s = connect_to(server);
             ASSERT_TRUE(send_block(s, chat("x", "nobody asked")));
             ASSERT_TRUE(send_block(s, rule_message([](_GAMERULE& r) { r.game_time = 5; })));
             EXPECT_TRUE(reaches_end(s.fd, 30000));
             EXPECT_TRUE(server.wait_for("closed sock="));
             // Nothing reached the room: the next message good sees is its ping's reply.
             PacketData ping;
             make_ping(ping, 1);
             ASSERT_TRUE(send_block(good, ping));
             EXPECT_EQ(message_type(read_message(good.fd)), PACKET_TYPE_PING_REPLY);
         }},
        {"a forged id, slot and score in a selection stay the server's",
         [&] {
             ASSERT_TRUE(send_block(other, selection(CHARASELECT_STATE_PLAYER_SELECTING, 55, 7, 999)));
             const Bytes m = next_of(good, PACKET_TYPE_SERVER_PLAYER_ENTRY);
             ASSERT_FALSE(m.empty());
             EXPECT_EQ(static_cast<int32_t>(le32(m.data() + 20 + 0)), -1);        // slot
             EXPECT_EQ(static_cast<int32_t>(le32(m.data() + 20 + 4)), other.id);  // id
             EXPECT_EQ(le32(m.data() + 20 + 44), 0u);                             // score
             ASSERT_TRUE(send_block(other, selection(CHARASELECT_STATE_PLAYER_WATCHING)));
             EXPECT_FALSE(next_of(good, PACKET_TYPE_SERVER_PLAYER_ENTRY).empty());
         }},
        {"state 5 asked for in the lobby is refused",
         [&] {
             ASSERT_TRUE(send_block(other, selection(CHARASELECT_STATE_PLAYER_PLAYING, 0, 3)));
             EXPECT_TRUE(server.wait_for("selection refused"));
             EXPECT_TRUE(answers_ping(other));
         }},
        {"a rule with no machine allowed is refused and the sender gets the rule that stands",
         [&] {
             ASSERT_TRUE(send_block(
                 other, rule_message([](_GAMERULE& r) { std::memset(r.game_usechara, 0, sizeof r.game_usechara); })));
             const Bytes back = next_of(other, PACKET_TYPE_GAME_RULE);
             ASSERT_FALSE(back.empty());
             EXPECT_EQ(back[20 + offsetof(_GAMERULE, game_usechara)], 1);
             EXPECT_TRUE(server.wait_for("rule refused"));
             PacketData ping;
             make_ping(ping, 2);
             ASSERT_TRUE(send_block(good, ping));
             EXPECT_EQ(message_type(read_message(good.fd)), PACKET_TYPE_PING_REPLY);  // no rule broadcast
         }},
        {"hellos at line rate: a few refusals, then the connection is closed",
         [&] {
             Peer s = connect_to(server);
             for (int i = 0; i < 200; ++i) send_block(s, hello(1, "good", ""));  // good's key: refused
             int refusals = 0;
             for (Bytes m = read_message(s.fd, 5000); !m.empty(); m = read_message(s.fd, 5000)) ++refusals;
             EXPECT_GE(refusals, 1);
             EXPECT_LE(refusals, 5);
             EXPECT_TRUE(server.wait_for("dropped"));
         }},
        // Connection events are the server's own: one sent over the wire closes the
        // connection at once, before or after its hello, and nothing after it is read,
        // so the connection's deadline and budgets stay as they were.
        {"a connection event before a hello closes the connection at once",
         [&] {
             for (const uint32_t type : {PACKET_TYPE_CONNECT, PACKET_TYPE_DISCONNECT}) {
                 SCOPED_TRACE(type);
                 const size_t before = occurrences(server.console(), event_line(type));
                 Peer s = connect_to(server);
                 PacketData ping;
                 make_ping(ping, 3);
                 const std::vector<uint8_t> bytes = bytes_of({connection_event(type), ping});
                 ASSERT_TRUE(qv::socket_send_all(s.fd, bytes.data(), bytes.size()));
                 EXPECT_TRUE(reaches_end(s.fd, 30000)) << "the ping behind the event is never answered";
                 EXPECT_TRUE(net_test::wait_until(
                     [&] { return occurrences(server.console(), event_line(type)) == before + 1; }, 30000))
                     << server.console();
             }
         }},
        {"wrong hellos with a CONNECT after every three: three refusals at most, then the end",
         [&] {
             std::vector<uint8_t> bytes;
             for (int round = 0; round < 20; ++round) {
                 // good's key: refused as the same client.
                 const std::vector<uint8_t> three = bytes_of({hello(1, "good", ""), hello(1, "good", ""),
                                                              hello(1, "good", ""), connection_event(PACKET_TYPE_CONNECT)});
                 bytes.insert(bytes.end(), three.begin(), three.end());
             }
             Peer s = connect_to(server);
             ASSERT_TRUE(qv::socket_send_all(s.fd, bytes.data(), bytes.size()));
             // The first three may still be answered before the close; nothing after it is.
             int refusals = 0;
             for (Bytes m = read_message(s.fd, 5000); !m.empty(); m = read_message(s.fd, 5000)) {
                 EXPECT_EQ(text_in(m), WRONG_PASSWORD);
                 ++refusals;
             }
             EXPECT_LE(refusals, 3);
             EXPECT_TRUE(reaches_end(s.fd, 5000));
         }},
        {"a player's chat bursts with a CONNECT between them: the others get the first burst, then its leave",
         [&] {
             Peer burst = join(server, 5, "burst", "");
             ASSERT_GE(burst.id, 0);
             std::vector<uint8_t> ten;
             for (int i = 0; i < 10; ++i) {
                 const std::vector<uint8_t> one = bytes_of({chat("burst", "one of ten")});
                 ten.insert(ten.end(), one.begin(), one.end());
             }
             // A budget renewed by the event would let the second ten through.
             std::vector<uint8_t> bytes = ten;
             const std::vector<uint8_t> event = bytes_of({connection_event(PACKET_TYPE_CONNECT)});
             bytes.insert(bytes.end(), event.begin(), event.end());
             bytes.insert(bytes.end(), ten.begin(), ten.end());
             ASSERT_TRUE(qv::socket_send_all(burst.fd, bytes.data(), bytes.size()));
             EXPECT_TRUE(drains_to_end(burst.fd, 30000));
             int chats = 0;
             for (Bytes m = read_message(good.fd, 30000); !m.empty(); m = read_message(good.fd, 30000)) {
                 if (message_type(m) == PACKET_TYPE_CHAT_DATA) ++chats;
                 if (message_type(m) == PACKET_TYPE_SERVER_LEAVE) {
                     EXPECT_EQ(static_cast<int32_t>(le32(m.data() + 20)), burst.id);
                     break;
                 }
             }
             EXPECT_EQ(chats, 10);
         }},
        {"a player's DISCONNECT over the wire: its connection is closed and it leaves once",
         [&] {
             Peer forger = join(server, 6, "forger", "");
             ASSERT_GE(forger.id, 0);
             PacketData ping;
             make_ping(ping, 4);
             const std::vector<uint8_t> bytes = bytes_of({connection_event(PACKET_TYPE_DISCONNECT), ping});
             ASSERT_TRUE(qv::socket_send_all(forger.fd, bytes.data(), bytes.size()));
             EXPECT_TRUE(reaches_end(forger.fd, 30000)) << "the ping behind the event is never answered";
             // good sees it join and leave, once each, and nothing else of it.
             make_ping(ping, 5);
             ASSERT_TRUE(send_block(good, ping));
             int joins = 0, leaves = 0;
             for (Bytes m = read_message(good.fd); !m.empty(); m = read_message(good.fd)) {
                 if (message_type(m) == PACKET_TYPE_PING_REPLY) break;
                 joins += message_type(m) == PACKET_TYPE_SERVER_JOIN;
                 if (message_type(m) == PACKET_TYPE_SERVER_LEAVE) {
                     EXPECT_EQ(static_cast<int32_t>(le32(m.data() + 20)), forger.id);
                     ++leaves;
                 }
             }
             EXPECT_EQ(joins, 1);
             EXPECT_EQ(leaves, 1);
         }},
        // Connections that never say hello take no place of the room, and one host may
        // hold twelve of them: a thirteenth from that host takes the place of the oldest
        // of them (it is told nothing and closed at its own hello time), a player from
        // another host joins meanwhile, and the twelve are closed when their hello time
        // runs out.
        {"twelve idle connections from one host keep no player out until their hello time runs out",
         [&] {
             std::vector<Peer> idle;
             for (int i = 0; i < 12; ++i) idle.push_back(connect_to(server));
             Peer thirteenth = connect_to(server);
             EXPECT_TRUE(reaches_end(idle[0].fd, 30000));
             Peer elsewhere = join(server, 8, "elsewhere", "", 0, net_test::loopback_host(2));
             EXPECT_GE(elsewhere.id, 0) << server.console();
             EXPECT_TRUE(reaches_end(thirteenth.fd, 30000)) << "the thirteenth was refused";
             for (size_t i = 1; i < idle.size(); ++i) EXPECT_TRUE(reaches_end(idle[i].fd, 30000)) << i;
             Peer late = join(server, 9, "late", "");
             EXPECT_GE(late.id, 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.run();
        EXPECT_TRUE(answers_ping(good));
    }

    // Twelve clients take part at once: the participant limit (8) holds.
    std::vector<Peer> crowd;
    crowd.push_back(std::move(good));
    crowd.push_back(std::move(other));
    for (uint8_t k = 20; crowd.size() < 12; ++k) {
        crowd.push_back(join(server, k, "crowd", ""));
        ASSERT_GE(crowd.back().id, 0) << server.console();
    }
    PacketData ping;
    make_ping(ping, 9);
    // One of them keeps selecting, so the selection is never complete; the other eleven
    // ask for "selected" at once.
    ASSERT_TRUE(send_block(crowd[0], selection(CHARASELECT_STATE_PLAYER_SELECTING)));
    for (const Peer& p : crowd) {
        if (&p != &crowd[0]) {
            ASSERT_TRUE(send_block(p, selection(CHARASELECT_STATE_PLAYER_SELECTED)));
        }
        ASSERT_TRUE(send_block(p, ping));
    }
    // A refused client reads the text before its ping's reply.
    int over = 0;
    for (const Peer& p : crowd) {
        for (Bytes m = read_message(p.fd, 5000); !m.empty(); m = read_message(p.fd, 5000)) {
            if (message_type(m) == PACKET_TYPE_PING_REPLY) break;
            if (text_in(m) == TOO_MANY) ++over;
        }
    }
    EXPECT_EQ(over, 4);
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

// Twelve connections from one host guess the password for ten seconds, three hellos on
// each connection and a new connection whenever one is closed: after three refusals the
// host's hellos wait five seconds, so a few refusals a second come back at most; a
// player with the password joins from another host meanwhile, and one from the
// guessing host once the guessing has ended.
TEST(VarnhostProgram, TwelveConnectionsGuessingThePasswordGetAFewRefusalsASecondAndKeepNoPlayerOut) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    constexpr uint64_t GUESS_MS = 10000;
    std::atomic<bool> stop{false};
    std::atomic<int> refusals{0}, connections{0};
    std::vector<std::thread> guessers;
    const uint64_t start = qv::monotonic_ms();
    for (int g = 0; g < 12; ++g) {
        guessers.emplace_back([&, g] {
            int guess = 0;
            while (!stop) {
                Peer p = connect_to(server);
                if (p.fd == qv::NO_SOCKET) {
                    qv::sleep_ms(10);
                    continue;
                }
                ++connections;
                for (int i = 0; i < 3; ++i) {
                    const std::string password = "g" + std::to_string(g) + "-" + std::to_string(guess++);
                    send_block(p, hello(static_cast<uint8_t>(100 + g), "guess", password.c_str()));
                }
                // Every answer is read, until the server ends the connection.
                while (!stop) {
                    qv::Poll_item item{p.fd, qv::POLL_READ, 0};
                    if (qv::poll_wait(&item, 1, 50) <= 0) continue;
                    const Bytes m = read_message(p.fd, 5000);
                    if (m.empty()) break;
                    if (text_in(m) == WRONG_PASSWORD) ++refusals;
                }
            }
        });
    }
    qv::sleep_ms(2000);
    const Peer player = join(server, 1, "player", "pw", 0, net_test::loopback_host(2));
    EXPECT_GE(player.id, 0) << server.console();
    while (qv::monotonic_ms() - start < GUESS_MS) qv::sleep_ms(50);
    stop = true;
    for (std::thread& t : guessers) t.join();
    const double seconds = static_cast<double>(qv::monotonic_ms() - start) / 1000.0;
    std::printf("%d refusals over %d connections in %.1f s\n", refusals.load(), connections.load(), seconds);
    EXPECT_GE(refusals.load(), 3) << "the guesses were answered";
    EXPECT_LE(refusals.load(), static_cast<int>(4 * seconds)) << server.console();
    EXPECT_TRUE(answers_ping(player));

    // The guessing host's connections are closed on this side; once the server has seen
    // them go, a player with the password from that host joins (after the wait at most).
    int32_t local_id = -1;
    for (int attempt = 0; attempt < 10 && local_id < 0; ++attempt) {
        if (attempt) qv::sleep_ms(500);
        local_id = join(server, 2, "local", "pw").id;
    }
    EXPECT_GE(local_id, 0) << server.console();
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

TEST(VarnhostProgram, ACompleteSelectionStartsTheMatchOneSecondAfterTheStartTable) {
    Varnhost server("", "", true);
    ASSERT_TRUE(server.start()) << server.console();
    Peer a = join(server, 1, "alice", "");
    ASSERT_GE(a.id, 0);
    Peer b = join(server, 2, "bob", "");
    ASSERT_GE(b.id, 0);
    // The program's clock is this one (the machine's monotonic clock): the switch it
    // defers by 1 s from a moment after this selection was sent comes 1 s after it at
    // the earliest, however late this process reads what came.
    const uint64_t selected_at = qv::monotonic_ms();
    ASSERT_TRUE(send_block(a, selection(CHARASELECT_STATE_PLAYER_SELECTED)));  // b watches
    const Bytes table = next_of(a, PACKET_TYPE_START_TABLE);
    ASSERT_FALSE(table.empty()) << server.console();
    // A message sent meanwhile waits for the switch, as it would behind the wait.
    ASSERT_TRUE(send_block(b, selection(CHARASELECT_STATE_PLAYER_SELECTED)));
    const Bytes change = next_of(a, PACKET_TYPE_STATE_CHANGE, 5000);
    ASSERT_FALSE(change.empty()) << server.console();
    EXPECT_GE(qv::monotonic_ms() - selected_at, 1000u);
    EXPECT_EQ(le32(change.data() + 20), 1u);
    EXPECT_TRUE(server.wait_for("ゲームモードに移行\n"));
    // b's selection came after the switch: b is told its place in the match (it
    // watches), and no error text.
    bool told = false;
    for (Bytes m = read_message(b.fd, 5000); !m.empty() && !told; m = read_message(b.fd, 5000)) {
        EXPECT_NE(message_type(m), PACKET_TYPE_ERROR) << text_in(m);
        if (message_type(m) != PACKET_TYPE_SERVER_PLAYER_ENTRY || m.size() < 20 + sizeof(_PLAYERSLOT_EX)) continue;
        _PLAYERSLOT_EX e;
        std::memcpy(&e, m.data() + 20, sizeof e);
        if (e.slot.id != b.id) continue;
        EXPECT_EQ(e.slot.state, CHARASELECT_STATE_PLAYER_SPECTATING);
        told = true;
    }
    EXPECT_TRUE(told) << server.console();

    // A newcomer now watches the running match: join kind 1, no rule.
    Peer late = connect_to(server);
    ASSERT_TRUE(send_block(late, hello(3, "late", "")));
    const Bytes reply = read_message(late.fd);
    ASSERT_EQ(message_type(reply), PACKET_TYPE_SERVER_HELLO);
    EXPECT_EQ(le32(reply.data() + 20 + SERVER_HELLO_OFS_JOIN_KIND), 1u);
    EXPECT_TRUE(server.wait_for("client_hello3 init:gameid(41424142)"));
    EXPECT_TRUE(answers_ping(late));
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// "alice" joins and selects: the match starts; the peer once the switch to the game came
// (id -1 when something on the way failed).
Peer playing_alice(const Varnhost& server) {
    Peer a = join(server, 1, "alice", "");
    if (a.id < 0 || !send_block(a, selection(CHARASELECT_STATE_PLAYER_SELECTED)) ||
        next_of(a, PACKET_TYPE_STATE_CHANGE, 5000).empty())
        a.id = -1;
    return a;
}

// The match runs as passes of the program's loop: inputs become frame batches, a client
// that falls silent is cut (its bound shortened by QVN_CUT_TIME_PERCENT), and with no
// human left everyone is back in the lobby.
TEST(VarnhostProgram, AMatchRunsFramesCutsASilentClientAndGoesBackToTheLobby) {
    Varnhost server("", "QVN_CUT_TIME_PERCENT=1", true);
    ASSERT_TRUE(server.start()) << server.console();
    Peer b = join(server, 2, "bob", "");
    ASSERT_GE(b.id, 0);
    Peer a = playing_alice(server);
    ASSERT_GE(a.id, 0) << server.console();
    ASSERT_FALSE(next_of(b, PACKET_TYPE_STATE_CHANGE, 5000).empty()) << server.console();
    PacketData ready;
    make_client_ready(ready);
    ASSERT_TRUE(send_block(b, ready));  // b watches the match
    ASSERT_TRUE(send_block(a, ready));
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        _INPUTDATA_EX in;
        in.init();
        PacketData p;
        make_client_input(p, frame, 0, in);
        ASSERT_TRUE(send_block(a, p));
    }
    int batches = 0;
    for (Bytes m = read_message(a.fd, 3000); !m.empty() && batches < 5; m = read_message(a.fd, 3000))
        batches += message_type(m) == PACKET_TYPE_SERVER_COMPRESSED;
    EXPECT_GE(batches, 5) << server.console();
    // a falls silent: cut after 1% of the 30 s of the first frames, then nobody plays.
    EXPECT_TRUE(server.wait_for("低速クライアントを切断しましたID=0\n", 30000)) << server.console();
    EXPECT_TRUE(server.wait_for("プレイヤーがいないので待機モードに移行戻る\n", 30000)) << server.console();
    const Bytes lobby = next_of(b, PACKET_TYPE_STATE_CHANGE, 5000);
    ASSERT_FALSE(lobby.empty());
    EXPECT_EQ(le32(lobby.data() + 20), static_cast<uint32_t>(SERVER_STATE_LOBBY));
    EXPECT_FALSE(next_of(b, PACKET_TYPE_GAME_RULE, 5000).empty());
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

TEST(VarnhostProgram, AClientThatNeverSaysItIsReadyIsCutByTheShortenedBound) {
    Varnhost server("", "QVN_CUT_TIME_PERCENT=1", true);
    ASSERT_TRUE(server.start()) << server.console();
    Peer a = playing_alice(server);
    ASSERT_GE(a.id, 0) << server.console();
    EXPECT_TRUE(server.wait_for("反応のないクライアントを切断しました ID=0 \n", 30000)) << server.console();
    EXPECT_TRUE(reaches_end(a.fd, 30000) || drains_to_end(a.fd, 30000));
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// The loop keeps serving the program's duties while a match waits for its inputs: a ping
// is answered and SIGTERM ends the program at once.
TEST(VarnhostProgram, DuringAMatchPingsAreAnsweredAndSigtermEndsTheProgram) {
    Varnhost server("", "", true);
    ASSERT_TRUE(server.start()) << server.console();
    Peer a = playing_alice(server);
    ASSERT_GE(a.id, 0) << server.console();
    PacketData ready;
    make_client_ready(ready);
    ASSERT_TRUE(send_block(a, ready));
    EXPECT_TRUE(answers_ping(a));
    // a sends no input, so the match waits for it: a loop held by that wait would end
    // only once a was cut (30 s), long after stop() gives up waiting (15 s).
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
    EXPECT_NE(server.console().find("END\n"), std::string::npos);
    EXPECT_EQ(server.console().find("低速クライアントを切断しました"), std::string::npos) << server.console();
}

// "bot I frame F snap S" lines of one qv_bots run, by client, in the order printed.
std::map<int, std::vector<std::pair<int32_t, uint64_t>>> bot_snaps(const std::string& out) {
    std::map<int, std::vector<std::pair<int32_t, uint64_t>>> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int bot = 0;
        int32_t frame = 0;
        uint64_t snap = 0;
        if (std::sscanf(line.c_str(), "bot %d frame %d snap %" SCNx64, &bot, &frame, &snap) == 3)
            found[bot].emplace_back(frame, snap);
    }
    return found;
}

// Every client 1 .. clients of a qv_bots run printed every frame of the server's log,
// in order, each with the server's hash, and no other frame.
void expect_server_frames(const std::string& out, int clients, const std::vector<uint64_t>& server_snaps,
                          const char* who, int first = 1) {
    const auto snaps = bot_snaps(out);
    for (int bot = first; bot <= clients; ++bot) {
        SCOPED_TRACE(std::string(who) + " " + std::to_string(bot));
        const auto it = snaps.find(bot);
        ASSERT_NE(it, snaps.end()) << out;
        const auto& got = it->second;
        ASSERT_EQ(got.size(), server_snaps.size()) << "every frame of the log, and no other";
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].first, static_cast<int32_t>(i) + 1) << "frames in order, none missing";
            ASSERT_EQ(got[i].second, server_snaps[i]) << "frame " << i + 1;
        }
    }
}

// The server's records of every frame of the one match log in the program's folder.
void logged_snaps(const Varnhost& server, std::vector<uint64_t>& snaps, std::string& log) {
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(server.folder() / "log")) logs.push_back(e.path());
    ASSERT_EQ(logs.size(), 1u) << server.console();
    log = logs[0].string();
    ASSERT_TRUE(played_snaps(log, snaps));
}

// The program's match log holds a whole match (the intro, the battle and its end), and
// clients 1 .. clients of the qv_bots run applied every frame of it with the server's hash.
void expect_clients_played_the_logged_match(const Varnhost& server, const std::string& out, int clients) {
    std::vector<uint64_t> server_snaps;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps, log));
    ASSERT_GT(server_snaps.size(), 1000u) << "the intro, the battle and its end were played";
    expect_server_frames(out, clients, server_snaps, "client");
}

// A match log kept, and a one-second battle: the match ends after about 1,150 frames.
void one_second_logged_battle(Server_cfg& cfg) {
    cfg.item.rule.log_enable = 1;
    cfg.item.rule.game_time = 1;
    cfg.item.rule.game_win = 255;
}

// qv_bots' clients (the arguments say how many, and how many watch) join the running
// program, say they are selecting before any selects, play one match on the shortened
// tick printing every frame's hash, and end with code 0; out: what they printed.
void bots_play_one_match(const Varnhost& server, std::vector<std::string> args, std::string& out) {
    net_test::Qv_bots_process bots;
    bots.add_env(net_test::FAST_TICK);
    args.insert(args.end(), {"--name", "p", "--select-together", "--hash-every", "1", "--seconds", "240"});
    ASSERT_TRUE(bots.launch(server.port, args));
    ASSERT_EQ(bots.finish(out, 240000), 0) << out << server.console();
}

// Eight playing and four watching clients of qv_bots play a whole match against the
// program; its match log, played back by qv_match, gives the server's records of every
// frame, and every client applied every one of them, the last included, with the
// server's hash (the clients take the server's result, they never decide it). The
// clients run in one process on the shortened tick: the watchers, which the match does
// not wait for, are set up by the same loop that sends the players' inputs, so the
// match cannot run ahead of them however the machine shares its time.
TEST(VarnhostProgram, EightPlayersAndFourWatchersApplyEveryFrameWithTheServersHash) {
    Varnhost server("", "", true, one_second_logged_battle);
    ASSERT_TRUE(server.start()) << server.console();
    // The players say they are selecting before any selects, and wait for the watchers
    // to have joined, so one match starts with all eight and all four watching.
    std::string out;
    ASSERT_NO_FATAL_FAILURE(bots_play_one_match(server, {"--count", "12", "--watch", "4"}, out));

    // The server's records of every frame, from its log.
    std::vector<uint64_t> server_snaps;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps, log));
    const auto frames = static_cast<int32_t>(server_snaps.size());
    ASSERT_GT(frames, 1000) << "the intro, the battle and its end were played";

    // The log's last status change is the time-up: frames after it were played too.
    _REPLAY replay;
    ASSERT_EQ(replay_read_file(log, replay), REPLAY_READ_OK);
    ASSERT_FALSE(replay.statuses.chunks.empty());
    ASSERT_LT(replay.statuses.chunks.back().frame, frames);
    // The last four watched (slot -1), the others played.
    EXPECT_EQ(occurrences(out, "battle slot=-1"), 4u) << out;
    for (int bot = 9; bot <= 12; ++bot)
        EXPECT_NE(out.find("bot " + std::to_string(bot) + " battle slot=-1"), std::string::npos) << out;
    expect_server_frames(out, 12, server_snaps, "client");
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}


// Matches back to back, each with fewer players than the one before (five, two, one,
// each side filled up by computer players: eight machines, four, two): every client
// takes every status of every match it plays and applies every frame of it, from the
// first, with the server's records, and every match log plays back to its end: the
// server, its log and the clients start each match from nothing of the last. The
// battles are short and the machines' armour a hundredth of its own, so a hit is a
// kill: the first match's last victim is most often a machine the second match does
// not have (the clients' timing decides which kill comes last).
void short_logged_battles_with_kills(Server_cfg& cfg) {
    cfg.item.rule.log_enable = 1;
    cfg.item.rule.game_type = 0;
    cfg.item.rule.game_time = 10;
    cfg.item.rule.game_win = 255;
    cfg.item.rule.game_hp = 1;
    cfg.item.rule.game_shot = 1000;
    // The players stay on team 0 and computer players on team 1 even the sides (at most
    // eight machines in all).
    cfg.item.rule.game_flg = GAME_FLG_CPU_FILL;
    cfg.item.rule.game_player_num = 1;
}

TEST(VarnhostProgram, MatchesBackToBackWithFewerMachinesEachTimeAreTakenWholeByEveryClient) {
    Varnhost server("", "QVN_SEED=85", true, short_logged_battles_with_kills);
    ASSERT_TRUE(server.start()) << server.console();
    std::string out;
    ASSERT_NO_FATAL_FAILURE(bots_play_one_match(server, {"--count", "5", "--matches", "3,2,1,1,1"}, out));
    EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
    for (int bot = 3; bot <= 5; ++bot)
        EXPECT_NE(out.find("bot " + std::to_string(bot) + " left after 1 matches"), std::string::npos) << out;
    EXPECT_NE(out.find("bot 2 left after 2 matches"), std::string::npos) << out;

    // The logs in the order they were written (named by the time of their match's end).
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(server.folder() / "log")) logs.push_back(e.path());
    std::sort(logs.begin(), logs.end());
    ASSERT_EQ(logs.size(), 3u) << server.console();
    const int32_t players[3] = {8, 4, 2};
    std::vector<std::vector<uint64_t>> logged(3);
    for (size_t m = 0; m < 3; ++m) {
        SCOPED_TRACE("match " + std::to_string(m + 1));
        _REPLAY replay;
        ASSERT_EQ(replay_read_file(logs[m].string(), replay), REPLAY_READ_OK);
        EXPECT_EQ(replay.table.count, players[m]);
        ASSERT_TRUE(played_snaps(logs[m].string(), logged[m])) << "played back to its end";
        ASSERT_GT(logged[m].size(), 1000u) << "the intro, the battle and its end were played";
    }

    // Client I printed, match after match, every frame of each match it played.
    const auto snaps = bot_snaps(out);
    for (int bot = 1; bot <= 5; ++bot) {
        SCOPED_TRACE("client " + std::to_string(bot));
        const auto it = snaps.find(bot);
        ASSERT_NE(it, snaps.end()) << out;
        const size_t matches = bot == 1 ? 3 : bot == 2 ? 2 : 1;
        size_t at = 0;
        for (size_t m = 0; m < matches; ++m) {
            SCOPED_TRACE("match " + std::to_string(m + 1));
            for (size_t f = 0; f < logged[m].size(); ++f, ++at) {
                ASSERT_LT(at, it->second.size()) << "every frame of the log";
                ASSERT_EQ(it->second[at].first, static_cast<int32_t>(f) + 1) << "frames in order, none missing";
                ASSERT_EQ(it->second[at].second, logged[m][f]) << "frame " << f + 1;
            }
        }
        EXPECT_EQ(at, it->second.size()) << "no other frame";
    }
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// Under key rate 1 and 2 the playing clients send an input for every second or third
// frame only, and the server steps the frames between with their last input repeated.
// Every client, the players and a watcher, still applies every frame of the match with
// the server's records: its hash that of the match log played back.
TEST(VarnhostProgram, UnderKeyRatesOneAndTwoPlayersAndAWatcherApplyEveryFrameWithTheServersHash) {
    for (const uint8_t key_rate : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE("key rate " + std::to_string(key_rate));
        Varnhost server("", "", true, one_second_logged_battle);
        server.cfg.item.rule.key_rate = key_rate;
        server.write_cfg();
        ASSERT_TRUE(server.start()) << server.console();
        std::string out;
        ASSERT_NO_FATAL_FAILURE(bots_play_one_match(server, {"--count", "3", "--watch", "1"}, out));
        // Each client took the room's key rate; the third watched.
        EXPECT_EQ(occurrences(out, " key_rate=" + std::to_string(key_rate) + "\n"), 3u) << out;
        EXPECT_NE(out.find("bot 3 battle slot=-1"), std::string::npos) << out;

        expect_clients_played_the_logged_match(server, out, 3);
        EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
    }
}

// A raw peer in a running match, served by a thread of its own: it reads everything the
// server sends (counting the frame batches that came whole), plays its slot when it has
// one (a neutral input for each frame, three frames ahead of the last batch, up to the
// frame it is allowed: the match waits for it there), and writes the bytes handed to
// it between its own messages, so no two writes interleave.
class Match_peer {
public:
    Match_peer(Peer&& peer, int32_t slot) : peer_(std::move(peer)), slot_(slot) {}
    ~Match_peer() { stop(); }
    Match_peer(const Match_peer&) = delete;
    Match_peer& operator=(const Match_peer&) = delete;

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void send(std::vector<uint8_t> bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        out_.push_back(std::move(bytes));
    }
    void send(const PacketData& p) { send(std::vector<uint8_t>(p.wire, p.wire + p.wire_size)); }
    int32_t frames() const { return frames_.load(); }
    // Inputs are sent up to this frame (the match stands still after it); bytes handed
    // over before go out first.
    void allow_inputs_to(int32_t frame) {
        std::lock_guard<std::mutex> hold(lock_);
        allowed_ = frame;
    }
    // The server has read everything this peer sent before: a ping sent behind it
    // came back (false when none came within timeout_ms).
    bool server_read_all(uint32_t timeout_ms = 30000) {
        const int32_t before = ping_replies_.load();
        PacketData ping;
        make_ping(ping, 5151);
        send(ping);
        return net_test::wait_until([&] { return ping_replies_.load() > before; }, timeout_ms);
    }
    // While held the peer reads nothing (a client whose network stalls).
    void hold(bool on) { held_ = on; }
    bool in_lobby() const { return lobby_.load(); }
    bool closed() const { return closed_.load(); }
    int32_t slot() const { return slot_; }
    Peer& peer() { return peer_; }

private:
    void run() {
        std::vector<uint8_t> in;
        uint8_t buffer[16384];
        int32_t sent = 0;
        while (!quit_) {
            bool busy = false;
            if (!closed_ && !held_) {
                const qv::Io_result r = qv::socket_recv(peer_.fd, buffer, sizeof buffer);
                if (r.kind == qv::Io_result::data) {
                    in.insert(in.end(), buffer, buffer + r.bytes);
                    busy = true;
                } else if (r.kind != qv::Io_result::would_block) {
                    closed_ = true;
                }
            }
            size_t at = 0;
            while (in.size() - at >= 20) {
                const uint8_t* m = in.data() + at;
                const uint32_t length = le32(m + 16);
                if (in.size() - at < 20 + size_t{length}) break;
                const uint32_t type = le32(m + 8);
                // A batch's last fragment: index + 1 = count.
                if (type == PACKET_TYPE_SERVER_COMPRESSED && length >= 12 && le32(m + 20) + 1 == le32(m + 24))
                    ++frames_;
                if (type == PACKET_TYPE_STATE_CHANGE && length >= 8 &&
                    le32(m + 20) == static_cast<uint32_t>(SERVER_STATE_LOBBY))
                    lobby_ = true;
                if (type == PACKET_TYPE_PING_REPLY) ++ping_replies_;
                at += 20 + size_t{length};
            }
            in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
            std::vector<std::vector<uint8_t>> out;
            int32_t allowed;
            {
                std::lock_guard<std::mutex> hold(lock_);
                out.swap(out_);
                allowed = allowed_;
            }
            for (const auto& bytes : out) qv::socket_send_all(peer_.fd, bytes.data(), bytes.size());
            while (slot_ >= 0 && !lobby_ && !closed_ && sent < frames_ + 3 && sent < allowed) {
                ++sent;
                _INPUTDATA_EX input;
                input.init();
                PacketData p;
                make_client_input(p, static_cast<uint32_t>(sent), static_cast<uint32_t>(slot_), input);
                qv::socket_send_all(peer_.fd, p.wire, p.wire_size);
                busy = true;
            }
            if (!busy) qv::sleep_ms(1);
        }
    }

    Peer peer_;
    int32_t slot_;
    std::thread thread_;
    std::atomic<bool> quit_{false}, lobby_{false}, closed_{false}, held_{false};
    std::atomic<int32_t> frames_{0}, ping_replies_{0};
    int32_t allowed_ = INT32_MAX;  // under lock_
    std::mutex lock_;
    std::vector<std::vector<uint8_t>> out_;
};

std::string read_file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> frame_of(uint32_t type, uint32_t channel, size_t payload, int64_t length = -1) {
    net_test::Frame_spec f;
    f.type = type;
    f.channel = channel;
    f.payload.assign(payload, 0x11);
    f.length = length;
    return net_test::frame_bytes(f);
}

// The hostile peers of the lobby, now while two qv_bots clients play a whole match with
// a raw player beside them and a raw watcher: every hostile message is refused (a
// console line says so, or the connection is closed), and both clients still apply
// every frame of the match with the server's records.
TEST(VarnhostProgram, HostilePeersDuringAMatchAreRefusedAndTheOthersPlayEveryFrameAsTheServerDid) {
    Varnhost server("", "", true, [](Server_cfg& cfg) {
        cfg.item.rule.log_enable = 1;
        // Long enough for every case below to be sent during the match, in a sanitizer
        // build too.
        cfg.item.rule.game_time = 10;
        cfg.item.rule.game_win = 255;
    });
    ASSERT_TRUE(server.start()) << server.console();
    // The raw watcher stays in the lobby and so watches the match; the raw player says
    // it is selecting, so the match waits for it, and selects once both clients have.
    Peer watcher = join(server, 1, "watcher", "");
    ASSERT_GE(watcher.id, 0);
    Peer raw = join(server, 2, "raw", "");
    ASSERT_GE(raw.id, 0);
    ASSERT_TRUE(send_block(raw, selection(CHARASELECT_STATE_PLAYER_SELECTING)));
    net_test::Qv_bots_process bots;
    bots.add_env(net_test::FAST_TICK);
    ASSERT_TRUE(bots.launch(server.port, {"--count", "2", "--name", "p", "--select-together", "--hash-every", "1",
                                          "--seconds", "240"}));
    std::set<uint32_t> selected;
    while (selected.size() < 2) {
        const Bytes m = next_of(raw, PACKET_TYPE_SERVER_PLAYER_ENTRY, 30000);
        ASSERT_FALSE(m.empty()) << server.console();
        const uint32_t id = le32(m.data() + 24);
        if (static_cast<int32_t>(id) != raw.id && le32(m.data() + 20 + 48) == static_cast<uint32_t>(CHARASELECT_STATE_PLAYER_SELECTED))
            selected.insert(id);
    }
    ASSERT_TRUE(send_block(raw, selection(CHARASELECT_STATE_PLAYER_SELECTED)));
    const Bytes table_message = next_of(raw, PACKET_TYPE_START_TABLE, 20000);
    ASSERT_EQ(table_message.size(), 20 + sizeof(_PLAYERTABLE) + 4) << server.console();
    _PLAYERTABLE table;
    std::memcpy(&table, table_message.data() + 20, sizeof table);
    int32_t slot = -1;
    for (int32_t i = 0; i < table.count - table.cpu_count && i < TABLE_ENTRIES; ++i)
        if (table.entries[i].slot.id == raw.id) slot = i;
    ASSERT_GE(slot, 0);
    ASSERT_EQ(table.count - table.cpu_count, 3);
    ASSERT_FALSE(next_of(raw, PACKET_TYPE_STATE_CHANGE, 20000).empty());
    PacketData ready;
    make_client_ready(ready);
    ASSERT_TRUE(send_block(raw, ready));
    ASSERT_TRUE(send_block(watcher, ready));
    // The raw player paces the match: it runs to frame 30 and then moves on by a few
    // frames for each case, so every case happens during the match however long the
    // cases take (each one is far inside the bound after which a silent player is cut).
    Match_peer player(std::move(raw), slot), spectator(std::move(watcher), -1);
    int32_t held_at = 30;
    player.allow_inputs_to(held_at);
    player.start();
    spectator.start();
    ASSERT_TRUE(net_test::wait_until([&] { return player.frames() >= held_at; }, 60000)) << server.console();
    const uint32_t other_slot = slot == 0 ? 1 : 0;

    // Each case: what it sends, and the line that shows it refused (with the connection
    // given, that it was closed too).
    struct Case {
        const char* what;
        std::function<std::optional<Peer>()> run;  // a connection of its own, when it made one
        const char* line;
    };
    auto ahead = [&](int32_t frames) { return static_cast<uint32_t>(player.frames() + frames); };
    auto fresh = [&](const std::vector<uint8_t>& bytes) {
        Peer p = connect_to(server);
        qv::socket_send_all(p.fd, bytes.data(), bytes.size());
        return std::optional<Peer>(std::move(p));
    };
    _INPUTDATA_EX neutral;
    neutral.init();
    // A joined client's flood of one message, written in one go.
    auto flood = [&](const PacketData& one, int count) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), one.wire, one.wire + one.wire_size);
        spectator.send(std::move(bytes));
        return std::optional<Peer>();
    };
    PacketData ready_again;
    make_client_ready(ready_again);
    const Case cases[] = {
        {"a length field of 0 on a new connection", [&] { return fresh(frame_of(0xff00, 0, 8, 0)); }, "ill length"},
        {"a length field of 4,294,967,295 on a new connection",
         [&] { return fresh(frame_of(0xff00, 0, 8, 0xFFFFFFFFll)); }, "ill length"},
        {"a length field of 1,381 on a new connection", [&] { return fresh(frame_of(0xff00, 0, 8, 1381)); },
         "ill length"},
        {"a batch fragment claiming 4,294,967,295 fragments, from a new connection",
         [&] {
             std::vector<uint8_t> bytes = frame_of(PACKET_TYPE_SERVER_COMPRESSED, 0, 24 + 10);
             for (int i = 0; i < 4; ++i) bytes[20 + 4 + i] = 0xff;
             return fresh(bytes);
         },
         "batch from client"},
        {"a CONNECT sent over the wire on a new connection",
         [&] { return fresh(bytes_of({connection_event(PACKET_TYPE_CONNECT)})); }, "connection event type=3 from"},
        {"a DISCONNECT sent over the wire by a newcomer that joined as a watcher",
         [&] { return fresh(bytes_of({hello(9, "late", ""), connection_event(PACKET_TYPE_DISCONNECT)})); },
         "connection event type=4 from"},
        {"an unknown type on channel 0 from the watcher",
         [&] {
             spectator.send(frame_of(0xff00, 0, 16));
             return std::optional<Peer>();
         },
         "Unknown System Packet"},
        {"an unknown type on the frame channel from the player",
         [&] {
             player.send(frame_of(0xff01, ahead(2), 16));
             return std::optional<Peer>();
         },
         "message type ff01 dropped"},
        {"an input naming the other player's slot",
         [&] {
             PacketData p;
             make_client_input(p, ahead(2), other_slot, neutral);
             player.send(p);
             return std::optional<Peer>();
         },
         "input refused (slot)"},
        {"an input of the wrong length for the player's own slot",
         [&] {
             std::vector<uint8_t> bytes = frame_of(PACKET_TYPE_CLIENT_INPUT, ahead(2), 100);
             for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<uint8_t>(slot >> (8 * i));
             player.send(bytes);
             return std::optional<Peer>();
         },
         "input refused (length)"},
        {"an input from the watcher",
         [&] {
             PacketData p;
             make_client_input(p, ahead(2), 0, neutral);
             spectator.send(p);
             return std::optional<Peer>();
         },
         "input refused (not playing)"},
        {"an input from a connection that never said hello",
         [&] {
             PacketData p;
             make_client_input(p, ahead(2), 0, neutral);
             return fresh(std::vector<uint8_t>(p.wire, p.wire + p.wire_size));
         },
         "from connections that have not joined dropped"},
        {"1,500 messages on a frame channel 40 frames ahead, from a connection that never said hello",
         [&] {
             std::vector<uint8_t> flood;
             const uint32_t channel = ahead(40);
             for (int i = 0; i < 1500; ++i) {
                 const std::vector<uint8_t> one = frame_of(0xff02, channel, 8);
                 flood.insert(flood.end(), one.begin(), one.end());
             }
             return fresh(flood);
         },
         "from connections that have not joined dropped"},
        // Every message that reaches the other players, or asks for an answer, has a
        // budget per sender: the rest of a flood is dropped and counted, and the players
        // lose nothing of the match.
        {"2,000 ready messages from the watcher", [&] { return flood(ready_again, 2000); }, "last: ready from"},
        {"2,000 chat lines from the watcher", [&] { return flood(chat("watcher", "spam"), 2000); }, "last: chat from"},
        {"1,000 rules from the watcher", [&] { return flood(rule_message([](_GAMERULE&) {}), 1000); },
         "last: rule from"},
        {"2,000 selections from the watcher",
         [&] { return flood(selection(CHARASELECT_STATE_PLAYER_SELECTED), 2000); }, "last: selection from"},
        {"1,000 hellos from the watcher", [&] { return flood(hello(1, "watcher", ""), 1000); }, "last: hello from"},
        {"2,000 pings from the watcher",
         [&] {
             PacketData ping;
             make_ping(ping, 7);
             return flood(ping, 2000);
         },
         "last: ping from"},
    };
    std::vector<int32_t> sent_at;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refusal lines of one kind are printed once a second at most.
        qv::sleep_ms(1100);
        const size_t before = occurrences(server.console(), c.line);
        sent_at.push_back(player.frames());
        std::optional<Peer> own = c.run();
        const bool closes = std::string(c.line) == "ill length" || std::string(c.line) == "batch from client" ||
                            std::string(c.line).rfind("connection event", 0) == 0;
        // The server has read what the case sent (a ping behind it came back on each
        // connection that stays), so the match may move past the frames it was sent
        // for (two ahead) and wait again.
        if (own && !closes) {
            PacketData ping;
            make_ping(ping, 6161);
            ASSERT_TRUE(send_block(*own, ping));
            ASSERT_FALSE(next_of(*own, PACKET_TYPE_PING_REPLY, 30000).empty()) << server.console();
        }
        ASSERT_TRUE(player.server_read_all()) << server.console();
        // After a flood of pings the watcher's ping budget is spent: its read is shown by
        // the drop line instead (waited for below).
        if (std::string(c.line) != "last: ping from") {
            ASSERT_TRUE(spectator.server_read_all()) << server.console();
        }
        held_at += 5;
        player.allow_inputs_to(held_at);
        EXPECT_TRUE(net_test::wait_until([&] { return occurrences(server.console(), c.line) > before; }, 30000))
            << server.console();
        ASSERT_TRUE(net_test::wait_until([&] { return player.frames() >= held_at; }, 30000)) << server.console();
        // A connection of its own that sent a broken frame, a batch or a connection event is
        // closed at once.
        if (own && closes) {
            EXPECT_TRUE(drains_to_end(own->fd, 5000)) << "the connection is closed";
        }
    }
    // Last, the watcher ends its connection in the middle of a message.
    spectator.stop();
    const std::vector<uint8_t> cut = frame_of(0xff00, 0, 200);
    sent_at.push_back(player.frames());
    qv::socket_send_all(spectator.peer().fd, cut.data(), 60);
    // The end of stream right behind the cut message; the socket itself is closed only
    // once the server has read both (closing it with the frames it never read would
    // reset the connection, which may overtake the cut message).
    qv::socket_shutdown_send(spectator.peer().fd);
    EXPECT_TRUE(server.wait_for("recv error data part")) << server.console();
    qv::socket_close(spectator.peer().fd);
    spectator.peer().fd = qv::NO_SOCKET;
    player.allow_inputs_to(INT32_MAX);  // the rest of the match at the clients' pace

    std::string out;
    ASSERT_EQ(bots.finish(out, 240000), 0) << out << server.console();
    EXPECT_TRUE(net_test::wait_until([&] { return player.in_lobby(); }, 30000)) << "the raw player played to the end";
    player.stop();
    std::vector<uint64_t> server_snaps;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps, log));
    for (const int32_t frame : sent_at) EXPECT_LT(frame, static_cast<int32_t>(server_snaps.size())) << "during the match";
    expect_server_frames(out, 2, server_snaps, "client");
    // No message was lost for want of a block.
    EXPECT_EQ(server.console().find("mempool_over!"), std::string::npos) << server.console();
    EXPECT_EQ(server.console().find("pp==0"), std::string::npos) << server.console();
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// For five seconds of a match two qv_bots clients play, six peers flood the server with
// messages a correct client never sends, each as fast as the server reads: a chat of a
// wrong length from a connection that never said hello, and from players who joined
// and watch: text messages, inputs on channel 0, the server's own types with wrong
// lengths, types the protocol does not have, leave messages. The console grows by a few
// kilobytes, not megabytes, and both clients apply every frame of the match with the
// server's records.
TEST(VarnhostProgram, FloodsOfEveryUnbudgetedKindGrowTheConsoleByAFewKilobytesAndTheMatchGoesOn) {
    Varnhost server("", "", true, one_second_logged_battle);
    ASSERT_TRUE(server.start()) << server.console();
    auto framed = [](uint32_t type, uint32_t payload) {
        PacketData p{};
        packet_frame(p, type, 0, payload);
        return p;
    };
    PacketData text;
    make_text_message(text, "flood");
    _INPUTDATA_EX neutral;
    neutral.init();
    PacketData input;
    make_client_input(input, 0, 0, neutral);
    struct Flood {
        const char* what;
        std::vector<uint8_t> unit;
        size_t messages;
    };
    const Flood floods[] = {
        {"text messages", bytes_of({text}), 1},
        {"inputs on channel 0", bytes_of({input}), 1},
        {"the server's own types with wrong lengths",
         bytes_of({framed(PACKET_TYPE_START_TABLE, 8), framed(PACKET_TYPE_SERVER_HELLO, 8),
                   framed(PACKET_TYPE_PLAYER_LIST, 8), framed(PACKET_TYPE_STATE_CHANGE, 0)}),
         4},
        {"types the protocol does not have", bytes_of({framed(0xff00u, 16), framed(0x12345678u, 0)}), 2},
        {"leave messages", bytes_of({framed(PACKET_TYPE_CLIENT_DISCONNECT, 0)}), 1},
        {"chats of a wrong length before any hello", bytes_of({framed(PACKET_TYPE_CHAT_DATA, 50)}), 1},
    };
    std::vector<Peer> flooders;
    for (uint8_t k = 0; k + 1 < static_cast<uint8_t>(std::size(floods)); ++k) {
        flooders.push_back(join(server, static_cast<uint8_t>(10 + k), "flooder", ""));
        ASSERT_GE(flooders.back().id, 0) << server.console();
    }
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(bots.launch(server.port, {"--count", "2", "--name", "p", "--select-together", "--hash-every", "1",
                                          "--seconds", "240"}));
    ASSERT_FALSE(next_of(flooders[0], PACKET_TYPE_STATE_CHANGE, 60000).empty()) << server.console();
    flooders.push_back(connect_to(server));  // the one that never says hello

    const size_t before = server.console().size();
    std::vector<uint64_t> sent(std::size(floods));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(floods); ++i)
        threads.emplace_back([&, i] { sent[i] = flood_for(flooders[i].fd, floods[i].unit, 5000, floods[i].messages); });
    for (std::thread& t : threads) t.join();
    qv::sleep_ms(1500);  // the drop line that ends the floods
    const std::string console = server.console();
    const size_t grown = console.size() - before;
    for (size_t i = 0; i < std::size(floods); ++i) {
        std::printf("%s: %llu sent\n", floods[i].what, static_cast<unsigned long long>(sent[i]));
        EXPECT_GE(sent[i], 500u) << floods[i].what << ": a flood";
    }
    std::printf("the console grew by %zu bytes\n", grown);
    EXPECT_LE(grown, 32u * 1024u) << console.substr(before, 4000);
    flooders.clear();

    std::string out;
    ASSERT_EQ(bots.finish(out, 240000), 0) << out << server.console();
    std::vector<uint64_t> server_snaps;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps, log));
    expect_server_frames(out, 2, server_snaps, "client");
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// One qv_bots player stays stuck loading (it never says it is ready) while two others
// are ready and wait for it: the ready rule cuts the stuck one (its bound shortened by
// QVN_CUT_TIME_PERCENT), never the waiting ones as slow, and those two then play the
// whole match with every frame the server logged.
TEST(VarnhostProgram, PlayersWaitingForOneThatNeverGetsReadyPlayOnWithoutIt) {
    Varnhost server("", "QVN_CUT_TIME_PERCENT=10", true, [](Server_cfg& cfg) {
        cfg.item.rule.log_enable = 1;
        cfg.item.rule.game_time = 1;
        cfg.item.rule.game_win = 255;
    });
    ASSERT_TRUE(server.start()) << server.console();
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(bots.launch(server.port, {"--count", "3", "--name", "p", "--select-together", "--never-ready", "1",
                                          "--hash-every", "1", "--seconds", "240"}));
    std::string out;
    ASSERT_EQ(bots.finish(out, 240000), 0) << out << server.console();
    EXPECT_NE(out.find("bot 1 cut by the server while never ready"), std::string::npos) << out;
    EXPECT_NE(server.console().find("反応のないクライアントを切断しました ID="), std::string::npos) << server.console();
    EXPECT_EQ(server.console().find("低速クライアント"), std::string::npos) << server.console();
    std::vector<uint64_t> server_snaps;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(logged_snaps(server, server_snaps, log));
    ASSERT_GT(server_snaps.size(), 1000u);
    expect_server_frames(out, 3, server_snaps, "player", 2);
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// Two watchers of a match played by a qv_bots client stop reading (small receive
// windows, so what the server sends them waits in its backlog): one for 40% of the
// give-up bound (a brief network stall), then reads on and stays; the other until the
// server gives it up. The bound (10 s) is shortened to 5 s by QVN_CUT_TIME_PERCENT; the
// brief one has the other 3 s, on the server's clock, to take what waited for it.
TEST(VarnhostProgram, AWatcherThatStopsReadingBrieflyStaysAndOneThatStopsLongerIsGivenUp) {
    Varnhost server("", "QVN_CUT_TIME_PERCENT=50", true, [](Server_cfg& cfg) {
        cfg.item.rule.game_time = 600;
        cfg.item.rule.game_win = 255;
        // Computer players beside the one human: the frames of a full match.
        cfg.item.rule.game_player_num = 8;
        cfg.item.rule.game_type = 1;
        cfg.item.rule.game_flg |= GAME_FLG_CPU_FILL;
    });
    const uint32_t give_up_ms = Match_cut_limits::at_percent(50).give_up_ms;
    ASSERT_TRUE(server.start()) << server.console();
    Peer brief = join(server, 5, "brief", "", 4096);
    ASSERT_GE(brief.id, 0);
    Peer stalled = join(server, 6, "stalled", "", 4096);
    ASSERT_GE(stalled.id, 0);
    Match_peer a(std::move(brief), -1), b(std::move(stalled), -1);
    a.start();
    b.start();
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(bots.launch(server.port, {"--count", "1", "--name", "p", "--select", "--seconds", "120"}));
    ASSERT_TRUE(net_test::wait_until([&] { return a.frames() > 0 && b.frames() > 0; }, 30000)) << server.console();
    PacketData ready;
    make_client_ready(ready);
    a.send(ready);
    b.send(ready);
    ASSERT_TRUE(net_test::wait_until([&] { return a.frames() >= 60 && b.frames() >= 60; }, 30000)) << server.console();

    a.hold(true);
    b.hold(true);
    qv::sleep_ms(give_up_ms * 4 / 10);
    a.hold(false);
    EXPECT_TRUE(server.wait_for("あきらめ sock=", 60000)) << server.console();
    // Given up: its connection ends once it reads again.
    b.hold(false);
    EXPECT_TRUE(net_test::wait_until([&] { return b.closed(); }, net_test::DEADLINE_MS));
    // The brief one is still there and receives the frames that follow.
    const int32_t seen = a.frames();
    EXPECT_TRUE(net_test::wait_until([&] { return a.frames() >= seen + 60; }, 30000))
        << "brief " << a.frames() << " stalled " << b.frames() << "\n" << server.console();
    EXPECT_FALSE(a.closed());
    EXPECT_EQ(occurrences(server.console(), "あきらめ sock="), 1u) << server.console();
    a.stop();
    b.stop();
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
    std::string out;
    bots.finish(out, 20000);  // cut by the server's end
}

// A password longer than a client's hello can carry is kept, and no client enters:
// neither without a password, nor with its first 15 bytes, nor with all 16 bytes filling
// the hello's field.
TEST(VarnhostProgram, APasswordOfSixteenBytesLetsNoClientIn) {
    const std::string password = "0123456789abcdef";
    Varnhost server(password);
    ASSERT_TRUE(server.start()) << server.console();
    EXPECT_EQ(occurrences(server.console(), "server_password is 16 bytes long, a client's hello carries at most 15: "
                                            "every hello is refused\n"),
              1u)
        << server.console();
    const std::pair<const char*, std::string> given[] = {
        {"no password", ""}, {"the first 15 bytes", password.substr(0, 15)}, {"all 16 bytes", password}};
    uint8_t key = 1;
    for (const auto& [what, typed] : given) {
        SCOPED_TRACE(what);
        PacketData h = hello(key++, "guest", "");
        std::memcpy(packet_payload(h) + HELLO_OFS_PASSWORD, typed.data(), typed.size());
        Peer guest = connect_to(server);
        ASSERT_TRUE(send_block(guest, h));
        EXPECT_EQ(text_in(read_message(guest.fd)), WRONG_PASSWORD);
        EXPECT_TRUE(reaches_end(guest.fd, 5000));
    }
    EXPECT_TRUE(server.wait_for("serverpassword(" + password + ") sock="));
    // The settings written back keep it.
    const std::string written = read_file_text(server.folder() / "server.cfg");
    EXPECT_NE(written.find("server_password  \"" + password + "\"\n"), std::string::npos) << written;
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// A selection carries the client's battle record and ping: the other players see its
// entry whole, byte for byte, with the server's own id, slot, score and name over it.
TEST(VarnhostProgram, ASelectionsBattleRecordAndPingReachTheOthersWhole) {
    Varnhost server("");
    ASSERT_TRUE(server.start()) << server.console();
    Peer a = join(server, 1, "alice", "");
    ASSERT_GE(a.id, 0);
    Peer b = join(server, 2, "bob", "");
    ASSERT_GE(b.id, 0);
    const _PLAYERSLOT_EX e = selection_with_record();
    PacketData p;
    make_select_state(p, e);
    ASSERT_TRUE(send_block(a, p));
    const _PLAYERSLOT_EX expected = as_the_server_keeps(e, a.id, "alice");
    for (const Peer* seen_by : {&b, &a}) {
        const Bytes m = next_of(*seen_by, PACKET_TYPE_SERVER_PLAYER_ENTRY);
        ASSERT_EQ(m.size(), 20 + sizeof expected + 4) << server.console();
        EXPECT_EQ(std::memcmp(m.data() + 20, &expected, sizeof expected), 0);
        EXPECT_EQ(static_cast<int32_t>(le32(m.data() + 20 + 68 + 16)), 55);
        EXPECT_EQ(static_cast<int32_t>(le32(m.data() + 20 + 88)), 77);
    }
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// ---- crowds of hosts ------------------------------------------------------------------

// Hosts 127.0.0.first .. first+hosts-1, each holding `per_host` connections to the
// server that never say hello (silent) or send their hello one byte every half second
// (slow); a connection the server closes is opened again at once. One thread per host.
class Crowd {
public:
    enum class Kind : uint8_t { silent, slow, mixed };  // mixed: even hosts silent, odd slow

    Crowd(uint16_t port, uint8_t first, int hosts, int per_host, Kind kind) {
        for (int h = 0; h < hosts; ++h) {
            const bool slow = kind == Kind::slow || (kind == Kind::mixed && h % 2 == 1);
            threads_.emplace_back([this, port, host = static_cast<uint8_t>(first + h), per_host, slow] {
                hold(port, host, per_host, slow);
            });
        }
    }
    ~Crowd() { stop(); }
    void stop() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    uint64_t opened() const { return opened_.load(); }

private:
    void hold(uint16_t port, uint8_t host, int per_host, bool slow) {
        PacketData hi;
        const uint8_t key[16] = {host};
        make_client_hello(hi, key, "crowd", "wrong");
        struct Conn {
            qv::Socket fd = qv::NO_SOCKET;
            uint32_t sent = 0;
        };
        std::vector<Conn> conns(static_cast<size_t>(per_host));
        uint64_t next_byte = qv::monotonic_ms();
        while (!stop_) {
            for (Conn& c : conns) {
                if (c.fd != qv::NO_SOCKET || stop_) continue;
                c.fd = net_test::raw_connect(port, 0, net_test::loopback_host(host));
                c.sent = 0;
                if (c.fd != qv::NO_SOCKET) {
                    qv::socket_set_nonblocking(c.fd, true);
                    ++opened_;
                }
            }
            // Whatever the server sends is read away; a connection it ended is opened again.
            std::vector<qv::Poll_item> items;
            for (const Conn& c : conns)
                if (c.fd != qv::NO_SOCKET) items.push_back(qv::Poll_item{c.fd, qv::POLL_READ, 0});
            if (items.empty()) {
                qv::sleep_ms(10);
                continue;
            }
            qv::poll_wait(items.data(), items.size(), 50);
            for (Conn& c : conns) {
                if (c.fd == qv::NO_SOCKET) continue;
                uint8_t sink[2048];
                const qv::Io_result r = qv::socket_recv(c.fd, sink, sizeof sink);
                if (r.kind == qv::Io_result::data || r.kind == qv::Io_result::would_block) continue;
                qv::socket_close(c.fd);
                c.fd = qv::NO_SOCKET;
            }
            if (slow && qv::monotonic_ms() >= next_byte) {
                next_byte += 500;
                for (Conn& c : conns)
                    if (c.fd != qv::NO_SOCKET && c.sent < hi.wire_size &&
                        qv::socket_send(c.fd, hi.wire + c.sent, 1).kind == qv::Io_result::data)
                        ++c.sent;
            }
        }
        for (Conn& c : conns)
            if (c.fd != qv::NO_SOCKET) qv::socket_close(c.fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> opened_{0};
    std::vector<std::thread> threads_;
};

// Ten tries of a player with the password from 127.0.0.1, each a new connection that
// says hello and leaves again; the tries that were answered with the hello reply within
// 5 s. Each try's outcome is printed.
int joins_within_five_seconds(const Varnhost& server, const char* password) {
    int joined = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const uint64_t t0 = qv::monotonic_ms();
        Peer p = connect_to(server);
        Bytes reply;
        if (p.fd != qv::NO_SOCKET && send_block(p, hello(static_cast<uint8_t>(200 + attempt), "player", password)))
            reply = read_message(p.fd, 5000);
        const uint64_t took = qv::monotonic_ms() - t0;
        const bool ok = message_type(reply) == PACKET_TYPE_SERVER_HELLO && took <= 5000;
        std::printf("try %d: %s after %llu ms\n", attempt,
                    ok ? "joined" : message_type(reply) == PACKET_TYPE_ERROR ? "refused" : "no answer",
                    static_cast<unsigned long long>(took));
        joined += ok;
        qv::sleep_ms(300);
    }
    return joined;
}

// Connections that never say hello, or say it a byte every half second, from 30 hosts
// with 12 each (reopened as the server closes them): far more than the places the
// server keeps for connections still to say hello. A player with the password from
// another host still joins at once, first in the lobby against each kind, then while two
// qv_bots clients play a whole match against both kinds, which goes on to its end with
// every frame as the server played it.
TEST(VarnhostProgram, ThirtyHostsHoldingConnectionsThatNeverSayHelloKeepNoPlayerOutAndTheMatchGoesOn) {
    Varnhost server("pw", "", true, one_second_logged_battle);
    ASSERT_TRUE(server.start()) << server.console();
    for (const Crowd::Kind kind : {Crowd::Kind::silent, Crowd::Kind::slow}) {
        SCOPED_TRACE(kind == Crowd::Kind::silent ? "silent, in the lobby" : "slow hellos, in the lobby");
        Crowd crowd(server.port, 10, 30, 12, kind);
        qv::sleep_ms(1500);  // every place of a connection still to say hello taken
        EXPECT_EQ(joins_within_five_seconds(server, "pw"), 10) << server.console();
        crowd.stop();
        std::printf("the crowd opened %llu connections\n", static_cast<unsigned long long>(crowd.opened()));
        EXPECT_GT(crowd.opened(), static_cast<uint64_t>(SOCKET_TABLE_SIZE)) << "more than the server's table holds";
    }
    EXPECT_NE(server.console().find("connections still to say hello closed to make room for newcomers"),
              std::string::npos);

    net_test::Qv_bots_process bots;
    ASSERT_TRUE(bots.launch(server.port, {"--count", "2", "--password", "pw", "--name", "p", "--select-together",
                                          "--hash-every", "1", "--seconds", "240"}));
    ASSERT_TRUE(server.wait_for("all ready", 60000)) << server.console();
    {
        SCOPED_TRACE("both kinds, during the match");
        Crowd crowd(server.port, 10, 30, 12, Crowd::Kind::mixed);
        qv::sleep_ms(1500);
        EXPECT_EQ(joins_within_five_seconds(server, "pw"), 10) << server.console();
    }
    std::string out;
    ASSERT_EQ(bots.finish(out, 240000), 0) << out << server.console();
    expect_clients_played_the_logged_match(server, out, 2);
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// The program in an open room with a logged one-second battle, and `clients` qv_bots
// clients playing its match: started, and every client ready.
void bots_in_a_match(Varnhost& server, net_test::Qv_bots_process& bots, int clients) {
    ASSERT_TRUE(server.start()) << server.console();
    ASSERT_TRUE(bots.launch(server.port, {"--count", std::to_string(clients), "--name", "p", "--select-together",
                                          "--hash-every", "1", "--seconds", "240"}));
    ASSERT_TRUE(server.wait_for("all ready", 60000)) << server.console();
}

// After a flood that began when the console held `before` bytes: the console grew by a
// few tens of kilobytes at most, the clients played the match to its end with every frame
// the server logged, nobody was cut or given up, and no block was ever missing.
void expect_the_match_outlived_the_flood(Varnhost& server, net_test::Qv_bots_process& bots, int clients, size_t before) {
    qv::sleep_ms(1500);  // the count lines that end the flood
    const std::string console = server.console();
    const size_t grown = console.size() - before;
    std::printf("the console grew by %zu bytes\n", grown);
    EXPECT_LE(grown, 64u * 1024u) << console.substr(before, 4000);
    std::string out;
    ASSERT_EQ(bots.finish(out, 240000), 0) << out << server.console();
    const std::string all = server.console();
    for (const char* never : {"mempool_over", "pp==0", "could not be made", "could not be queued"}) {
        EXPECT_EQ(out.find(never), std::string::npos) << never << "\n" << out.substr(0, 4000);
        EXPECT_EQ(all.find(never), std::string::npos) << never << "\n" << all.substr(0, 4000);
    }
    EXPECT_EQ(all.find("低速クライアント"), std::string::npos) << "nobody cut as slow";
    EXPECT_EQ(all.find("反応のないクライアント"), std::string::npos) << "nobody cut as not ready";
    EXPECT_EQ(all.find("あきらめ"), std::string::npos) << "nobody given up";
    expect_clients_played_the_logged_match(server, out, clients);
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// For twelve seconds of a match that two qv_bots clients play in an open room, six hosts
// join and leave over and over (four threads each: connect, say hello, read a byte,
// close). The console grows by a few tens of kilobytes, nobody is cut, and both clients
// play the match to its end with every frame as the server played it.
TEST(VarnhostProgram, SixHostsJoiningAndLeavingDuringAMatchFloodNeitherTheConsoleNorThePlayers) {
    Varnhost server("", "", true, one_second_logged_battle);
    net_test::Qv_bots_process bots;
    ASSERT_NO_FATAL_FAILURE(bots_in_a_match(server, bots, 2));

    const size_t before = server.console().size();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> joins{0};
    std::vector<std::thread> churners;
    for (int t = 0; t < 24; ++t) {
        churners.emplace_back([&, t] {
            const uint32_t host = net_test::loopback_host(static_cast<uint8_t>(10 + t % 6));
            const PacketData hi = hello(static_cast<uint8_t>(t), "churn", "");
            while (!stop) {
                const qv::Socket fd = net_test::raw_connect(server.port, 0, host);
                if (fd == qv::NO_SOCKET) {
                    qv::sleep_ms(5);
                    continue;
                }
                uint8_t b;
                if (qv::socket_send_all(fd, hi.wire, hi.wire_size) && qv::socket_recv_exact(fd, &b, 1, 1000) == 1)
                    ++joins;
                qv::socket_close(fd);
            }
        });
    }
    qv::sleep_ms(12000);
    stop = true;
    for (std::thread& t : churners) t.join();
    std::printf("%llu joins in 12 s\n", static_cast<unsigned long long>(joins.load()));
    EXPECT_GE(joins.load(), 6u * 12u) << "the hosts joined over and over";
    expect_the_match_outlived_the_flood(server, bots, 2, before);
}

// ---- connections that never join ------------------------------------------------------

// Hosts 127.0.0.first .. first+hosts-1, each holding `per_host` connections to the server;
// `opened` (connection index, descriptor) runs on each new connection and `every_ms`
// (when not 0) runs again on each connection that often; a connection the server closes,
// or that `every_ms` returns false for, is opened again. Whatever the server sends is
// read away. One thread per host.
class Swarm {
public:
    using Action = std::function<bool(int index, qv::Socket fd)>;
    Swarm(uint16_t port, uint8_t first, int hosts, int per_host, Action opened, uint64_t every_ms = 0,
          Action every = nullptr) {
        for (int h = 0; h < hosts; ++h) {
            threads_.emplace_back([this, port, host = static_cast<uint8_t>(first + h), per_host, opened, every_ms, every] {
                run(port, host, per_host, opened, every_ms, every);
            });
        }
    }
    ~Swarm() { stop(); }
    void stop() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    uint64_t opened() const { return opened_.load(); }

private:
    void run(uint16_t port, uint8_t host, int per_host, const Action& opened, uint64_t every_ms, const Action& every) {
        struct Conn {
            qv::Socket fd = qv::NO_SOCKET;
            uint64_t next = 0;
        };
        std::vector<Conn> conns(static_cast<size_t>(per_host));
        auto drop = [](Conn& c) {
            qv::socket_close(c.fd);
            c.fd = qv::NO_SOCKET;
        };
        while (!stop_) {
            const uint64_t now = qv::monotonic_ms();
            for (size_t i = 0; i < conns.size() && !stop_; ++i) {
                Conn& c = conns[i];
                if (c.fd == qv::NO_SOCKET) {
                    c.fd = net_test::raw_connect(port, 0, net_test::loopback_host(host));
                    if (c.fd == qv::NO_SOCKET) continue;
                    ++opened_;
                    qv::socket_set_nonblocking(c.fd, true);
                    c.next = now + every_ms;
                    if (opened && !opened(static_cast<int>(i), c.fd)) drop(c);
                } else if (every && now >= c.next) {
                    c.next = now + every_ms;
                    if (!every(static_cast<int>(i), c.fd)) drop(c);
                }
            }
            std::vector<qv::Poll_item> items;
            for (const Conn& c : conns)
                if (c.fd != qv::NO_SOCKET) items.push_back(qv::Poll_item{c.fd, qv::POLL_READ, 0});
            if (items.empty()) {
                qv::sleep_ms(10);
                continue;
            }
            qv::poll_wait(items.data(), items.size(), every ? 5 : 50);
            for (Conn& c : conns) {
                if (c.fd == qv::NO_SOCKET) continue;
                uint8_t sink[4096];
                const qv::Io_result r = qv::socket_recv(c.fd, sink, sizeof sink);
                if (r.kind != qv::Io_result::data && r.kind != qv::Io_result::would_block) drop(c);
            }
        }
        for (Conn& c : conns)
            if (c.fd != qv::NO_SOCKET) qv::socket_close(c.fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> opened_{0};
    std::vector<std::thread> threads_;
};

bool send_all_now(qv::Socket fd, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const qv::Io_result r = qv::socket_send(fd, bytes.data() + at, bytes.size() - at);
        if (r.kind == qv::Io_result::would_block) return true;  // the rest is not needed
        if (r.kind != qv::Io_result::data) return false;
        at += r.bytes;
    }
    return true;
}

// Hellos that fail, from eight hosts with eleven connections each (more than the server
// keeps places for connections still to say hello): every other connection says a hello
// of the wrong length, the others one with a wrong password, and each is closed and
// opened again every 2.5 s. A failed hello keeps no place: a player with the password
// from another address joins within 5 s in every one of 10 tries.
TEST(VarnhostProgram, RotatingFailingHellosFromEightHostsKeepNoPlayerFromAFreshAddressOut) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    PacketData short_hello{};
    packet_frame(short_hello, PACKET_TYPE_CLIENT_HELLO, 0, 0);
    const std::vector<uint8_t> wrong_length(short_hello.wire, short_hello.wire + short_hello.wire_size);
    const PacketData guess = hello(90, "guess", "not-it");
    const std::vector<uint8_t> wrong_password(guess.wire, guess.wire + guess.wire_size);
    auto say = [&](int index, qv::Socket fd) { return send_all_now(fd, index % 2 ? wrong_password : wrong_length); };
    Swarm swarm(server.port, 40, 8, 11, say, 2500, [](int, qv::Socket) { return false; });
    qv::sleep_ms(3000);  // every place of a connection still to say hello taken, and turning over
    EXPECT_EQ(joins_within_five_seconds(server, "pw"), 10) << server.console();
    swarm.stop();
    std::printf("the swarm opened %llu connections\n", static_cast<unsigned long long>(swarm.opened()));
    EXPECT_GT(swarm.opened(), static_cast<uint64_t>(SOCKET_TABLE_SIZE)) << "more than the server's table holds";
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// While 80 hosts each hold a connection that never says hello (opened again as the
// server closes it), twelve players from one address join at once: all twelve are let in.
// Then a player that says its hello a second after connecting joins, three times over.
TEST(VarnhostProgram, TwelvePlayersFromOneAddressAndASlowHelloJoinWhileEightyHostsHoldSilentConnections) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    Crowd crowd(server.port, 50, 80, 1, Crowd::Kind::silent);
    // Every place of a connection still to say hello taken, and the first of them past the
    // age at which they may be displaced.
    qv::sleep_ms(3000);
    {
        std::vector<int32_t> ids(12, -1);
        std::vector<std::unique_ptr<Peer>> peers(12);
        std::atomic<int> at_start{0};
        std::vector<std::thread> players;
        for (int i = 0; i < 12; ++i) {
            players.emplace_back([&, i] {
                ++at_start;
                while (at_start.load() < 12) std::this_thread::yield();
                peers[static_cast<size_t>(i)] = std::make_unique<Peer>(join(server, static_cast<uint8_t>(20 + i), "player", "pw"));
                ids[static_cast<size_t>(i)] = peers[static_cast<size_t>(i)]->id;
            });
        }
        for (std::thread& t : players) t.join();
        for (int i = 0; i < 12; ++i) EXPECT_GE(ids[static_cast<size_t>(i)], 0) << "player " << i << "\n" << server.console();
    }
    // The twelve have left; a player from another address (127.0.0.1 has just used its
    // burst of newcomers) whose hello comes a second after its connection.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Bytes reply;
        bool early = false;
        // The room may still hold the players that have just left: the answer is then the
        // room-full text (at the connection or after the hello), and the try is made again.
        // A connection closed before its hello, without that text, is the fault.
        for (int again = 0; again < 50; ++again) {
            Peer p = connect_to(server, 0, net_test::loopback_host(2));
            ASSERT_NE(p.fd, qv::NO_SOCKET);
            qv::Poll_item item{p.fd, qv::POLL_READ, 0};
            early = qv::poll_wait(&item, 1, 1000) > 0;  // anything before the hello is a refusal or a close
            if (early && text_in(read_message(p.fd, 1000)) == ROOM_FULL) {
                early = false;
                qv::sleep_ms(100);
                continue;
            }
            if (early) break;
            ASSERT_TRUE(send_block(p, hello(static_cast<uint8_t>(40 + attempt), "slow", "pw")));
            reply = read_message(p.fd, 10000);
            if (text_in(reply) != ROOM_FULL) break;
            qv::sleep_ms(100);
        }
        EXPECT_FALSE(early) << "closed or refused before its hello, try " << attempt << "\n" << server.console();
        EXPECT_EQ(message_type(reply), PACKET_TYPE_SERVER_HELLO) << "try " << attempt << "\n" << server.console();
    }
    crowd.stop();
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// During a match that four qv_bots clients play, twenty connections from two hosts that
// never joined send 24-byte messages on frame channels around the match's frames, and
// some send connection events and batches (which end their connections; they come back).
// None of it holds the server's blocks: nobody is cut, the clients play the match to its
// end with every frame the server logged, and the console grows by a few kilobytes.
TEST(VarnhostProgram, FrameAndForgedMessagesFromConnectionsThatNeverJoinedCutNobodyFromAFourClientMatch) {
    Varnhost server("", "", true, one_second_logged_battle);
    net_test::Qv_bots_process bots;
    ASSERT_NO_FATAL_FAILURE(bots_in_a_match(server, bots, 4));
    const size_t before = server.console().size();

    // Channels 1 .. 1,500 over and over: the match's frames and those just ahead.
    std::vector<uint8_t> frames;
    for (uint32_t channel = 1; channel <= 1500; ++channel) {
        PacketData m{};
        packet_frame(m, PACKET_TYPE_CLIENT_INPUT, channel, 0);
        frames.insert(frames.end(), m.wire, m.wire + m.wire_size);
    }
    PacketData batch{};
    packet_frame(batch, PACKET_TYPE_SERVER_COMPRESSED, 0, 0);
    const std::vector<uint8_t> forged =
        bytes_of({connection_event(PACKET_TYPE_CONNECT), connection_event(PACKET_TYPE_DISCONNECT), batch});
    std::vector<size_t> at(20, 0);
    std::mutex at_lock;
    // Connections 0 .. 7 of each host send frame messages, 8 and 9 forged ones.
    auto send_some = [&](int index, qv::Socket fd) {
        if (index >= 8) return send_all_now(fd, forged);
        std::lock_guard<std::mutex> g(at_lock);
        size_t& from = at[static_cast<size_t>(index)];
        const size_t piece = std::min<size_t>(frames.size() - from, 24 * 64);
        const qv::Io_result r = qv::socket_send(fd, frames.data() + from, piece);
        if (r.kind == qv::Io_result::data) from = (from + r.bytes) % frames.size();
        return r.kind == qv::Io_result::data || r.kind == qv::Io_result::would_block;
    };
    {
        Swarm swarm(server.port, 60, 2, 10, send_some, 1, send_some);
        qv::sleep_ms(12000);
        swarm.stop();
        std::printf("the swarm opened %llu connections\n", static_cast<unsigned long long>(swarm.opened()));
    }
    expect_the_match_outlived_the_flood(server, bots, 4, before);
}

// A host guesses the password over eleven connections at once; a player with the password
// from the guesser's own address says its hello. Its hello waits for the wait the guesses
// started, no longer (a wait the guesses start meanwhile does not move it): the player
// joins, three times over, each before its connection's hello deadline.
TEST(VarnhostProgram, APlayerBesideAPasswordGuesserAtItsOwnAddressJoinsWhenTheWaitItMetIsOver) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    const uint32_t shared = net_test::loopback_host(70);
    std::atomic<bool> stop{false};
    std::vector<std::thread> guessers;
    for (int g = 0; g < 11; ++g) {
        guessers.emplace_back([&, g] {
            int n = 0;
            while (!stop) {
                Peer p = connect_to(server, 0, shared);
                if (p.fd == qv::NO_SOCKET) {
                    qv::sleep_ms(10);
                    continue;
                }
                for (int i = 0; i < 3; ++i) {
                    const std::string password = "g" + std::to_string(g) + "-" + std::to_string(n++);
                    send_block(p, hello(static_cast<uint8_t>(100 + g), "guess", password.c_str()));
                }
                while (!stop) {
                    qv::Poll_item item{p.fd, qv::POLL_READ, 0};
                    if (qv::poll_wait(&item, 1, 50) <= 0) continue;
                    if (read_message(p.fd, 5000).empty()) break;
                }
            }
        });
    }
    ASSERT_TRUE(server.wait_for("failed hellos from 127.0.0.70")) << server.console();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint64_t t0 = qv::monotonic_ms();
        Peer p = connect_to(server, 0, shared);
        ASSERT_NE(p.fd, qv::NO_SOCKET);
        ASSERT_TRUE(send_block(p, hello(static_cast<uint8_t>(60 + attempt), "player", "pw")));
        const Bytes reply = read_message(p.fd, 20000);
        std::printf("try %d: %s after %llu ms\n", attempt, message_type(reply) == PACKET_TYPE_SERVER_HELLO ? "joined" : "not let in",
                    static_cast<unsigned long long>(qv::monotonic_ms() - t0));
        EXPECT_EQ(message_type(reply), PACKET_TYPE_SERVER_HELLO) << "try " << attempt << "\n" << server.console();
    }
    stop = true;
    for (std::thread& t : guessers) t.join();
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}


// ---- crowds that churn, and hosts behind a player's own address -------------------------

// 127.0.1.n: addresses of their own for a large crowd, apart from the 127.0.0.n ones.
uint32_t crowd_host(int n) {
    uint32_t address = 0;
    qv::resolve_ipv4(("127.0.1." + std::to_string(n)).c_str(), address);
    return address;
}

// A connection started without waiting for the handshake (a crowd must not wait on the
// server's backlog); NO_SOCKET when it could not be started.
qv::Socket connect_soon(uint16_t port, uint32_t from) {
    int err = 0;
    qv::Socket s = qv::tcp_socket(err);
    if (s == qv::NO_SOCKET) return s;
    qv::socket_set_nonblocking(s, true);
    if (!qv::socket_bind_ipv4(s, from, 0) ||
        qv::socket_connect(s, qv::ipv4_loopback(), port, err) == qv::Connect_status::failed) {
        qv::socket_close(s);
        return qv::NO_SOCKET;
    }
    return s;
}

// Connections that never say anything from the given addresses, each closed and opened
// again every life_ms (and at once when the server ends it); one thread for all.
class Churn {
public:
    Churn(uint16_t port, std::vector<uint32_t> from, uint64_t life_ms) {
        thread_ = std::thread([this, port, from = std::move(from), life_ms] { run(port, from, life_ms); });
    }
    ~Churn() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    uint64_t opened() const { return opened_.load(); }

private:
    void run(uint16_t port, const std::vector<uint32_t>& from, uint64_t life_ms) {
        struct Conn {
            qv::Socket fd = qv::NO_SOCKET;
            uint64_t close_at = 0;
            bool first = true;
        };
        std::vector<Conn> conns(from.size());
        while (!stop_) {
            const uint64_t now = qv::monotonic_ms();
            for (size_t i = 0; i < conns.size(); ++i) {
                Conn& c = conns[i];
                if (c.fd != qv::NO_SOCKET && now >= c.close_at) {
                    qv::socket_close(c.fd);
                    c.fd = qv::NO_SOCKET;
                }
                if (c.fd == qv::NO_SOCKET) {
                    c.fd = connect_soon(port, from[i]);
                    // The first lives spread over the life, so the crowd comes and goes all the time.
                    c.close_at = now + (c.first ? life_ms * (i % 8 + 1) / 8 : life_ms);
                    c.first = false;
                    if (c.fd != qv::NO_SOCKET) ++opened_;
                }
            }
            std::vector<qv::Poll_item> items;
            std::vector<size_t> index;
            for (size_t i = 0; i < conns.size(); ++i) {
                if (conns[i].fd == qv::NO_SOCKET) continue;
                items.push_back(qv::Poll_item{conns[i].fd, qv::POLL_READ, 0});
                index.push_back(i);
            }
            qv::poll_wait(items.data(), items.size(), 10);
            for (size_t k = 0; k < items.size(); ++k) {
                if (items[k].got == 0) continue;
                Conn& c = conns[index[k]];
                uint8_t sink[2048];
                const qv::Io_result r = qv::socket_recv(c.fd, sink, sizeof sink);
                if (r.kind == qv::Io_result::data || r.kind == qv::Io_result::would_block) continue;
                qv::socket_close(c.fd);
                c.fd = qv::NO_SOCKET;
            }
        }
        for (Conn& c : conns)
            if (c.fd != qv::NO_SOCKET) qv::socket_close(c.fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> opened_{0};
    std::thread thread_;
};

// `players` players from one address connect at once; each says its hello 20 ms after
// its connection is made (a client answers its connection on its next frame) and waits
// for the answer. The milliseconds from the connect to the hello reply of each (-1: no
// reply within 5 s; -2: a text instead). They leave again at once.
std::vector<int64_t> players_arrive_together(const Varnhost& server, uint32_t from, int players, uint8_t key_base) {
    std::vector<int64_t> took(static_cast<size_t>(players), -1);
    std::atomic<int> at_start{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i) {
        threads.emplace_back([&, i] {
            ++at_start;
            while (at_start.load() < players) std::this_thread::yield();
            const uint64_t t0 = qv::monotonic_ms();
            Peer p = connect_to(server, 0, from);
            if (p.fd == qv::NO_SOCKET) return;
            qv::sleep_ms(20);
            if (!send_block(p, hello(static_cast<uint8_t>(key_base + i), "player", "pw"))) return;
            const int64_t left = 5000 - static_cast<int64_t>(qv::monotonic_ms() - t0);
            const Bytes reply = left > 0 ? read_message(p.fd, static_cast<int>(left)) : Bytes{};
            if (message_type(reply) == PACKET_TYPE_SERVER_HELLO)
                took[static_cast<size_t>(i)] = static_cast<int64_t>(qv::monotonic_ms() - t0);
            else if (message_type(reply) == PACKET_TYPE_ERROR)
                took[static_cast<size_t>(i)] = -2;
        });
    }
    for (std::thread& t : threads) t.join();
    return took;
}

// A crowd of 200 addresses whose connections never say anything, each closed and opened
// again every 300 ms, takes every place of the connections still to say hello over and
// over. Round after round, four players of one address arrive together (each round from
// an address of its own, so the address's joins are not what holds them): every one of
// them joins within 5 s.
TEST(VarnhostProgram, PlayersOfOneAddressArrivingTogetherUnderAChurningCrowdAllJoinWithinFiveSeconds) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    std::vector<uint32_t> from;
    for (int n = 1; n <= 200; ++n) from.push_back(crowd_host(n));
    Churn churn(server.port, from, 300);
    qv::sleep_ms(1000);  // every place taken, and turning over
    int joined = 0, tried = 0;
    for (int round = 0; round < 10; ++round) {
        const std::vector<int64_t> took =
            players_arrive_together(server, net_test::loopback_host(static_cast<uint8_t>(100 + round)), 4,
                                    static_cast<uint8_t>(round * 4));
        for (size_t i = 0; i < took.size(); ++i) {
            ++tried;
            joined += took[i] >= 0;
            EXPECT_GE(took[i], 0) << "round " << round << " player " << i
                                  << (took[i] == -2 ? ": refused" : ": no answer within 5 s");
        }
        qv::sleep_ms(100);
    }
    churn.stop();
    std::printf("%d of %d players joined; the crowd opened %llu connections\n", joined, tried,
                static_cast<unsigned long long>(churn.opened()));
    EXPECT_GT(churn.opened(), 2000u) << "the crowd churned";
    EXPECT_NE(server.console().find("connections still to say hello closed to make room for newcomers"),
              std::string::npos);
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

const std::string ADDRESS_BUSY(reinterpret_cast<const char*>(TEXT_ADDRESS_BUSY), sizeof TEXT_ADDRESS_BUSY);

// A host behind the players' own address (127.0.0.90, a shared NAT) holds twelve
// connections that never say hello and opens four more a second (each the server takes
// in the place of the host's oldest). Ten players of that address join one after another,
// every one of them. When the host then opens connections by the dozen, a player of that
// address refused meanwhile is told it is its address, not that the room is full.
TEST(VarnhostProgram, PlayersBehindAnAddressWithASilentReconnectingHolderJoinAndARefusedOneIsToldWhy) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    const uint32_t shared = net_test::loopback_host(90);
    std::atomic<bool> stop{false};
    std::atomic<int> burst{0};         // connections the holder opens at once, when set
    std::atomic<bool> refused{false};  // one of the holder's burst was refused for its address
    std::thread holder([&] {
        std::vector<qv::Socket> fds;
        uint64_t next = qv::monotonic_ms();
        while (!stop) {
            const uint64_t now = qv::monotonic_ms();
            int open = 0;
            if (fds.size() < 12) open = 1;
            else if (now >= next) open = 1;
            if (const int b = burst.exchange(0)) open = b;
            if (now >= next) next = now + 250;
            for (int k = 0; k < open; ++k) {
                const qv::Socket s = connect_soon(server.port, shared);
                if (s != qv::NO_SOCKET) fds.push_back(s);
            }
            std::vector<qv::Poll_item> items;
            for (qv::Socket s : fds) items.push_back(qv::Poll_item{s, qv::POLL_READ, 0});
            qv::poll_wait(items.data(), items.size(), 10);
            for (size_t k = 0; k < items.size(); ++k) {
                if (items[k].got == 0) continue;
                uint8_t sink[2048];
                const qv::Io_result r = qv::socket_recv(items[k].fd, sink, sizeof sink);
                if (r.kind == qv::Io_result::data) {
                    if (std::string(reinterpret_cast<const char*>(sink), r.bytes).find(ADDRESS_BUSY) != std::string::npos)
                        refused = true;
                    continue;
                }
                if (r.kind == qv::Io_result::would_block) continue;
                qv::socket_close(items[k].fd);
                std::erase(fds, items[k].fd);
            }
        }
        for (qv::Socket s : fds) qv::socket_close(s);
    });
    qv::sleep_ms(3000);  // the holder's twelve past the age at which they give up a place
    std::vector<Peer> players;
    for (int i = 0; i < 10; ++i) {
        players.push_back(join(server, static_cast<uint8_t>(120 + i), "player", "pw", 0, shared));
        EXPECT_GE(players.back().id, 0) << "player " << i << "\n" << server.console();
        qv::sleep_ms(200);
    }
    // The holder opens connections by the dozen: its places are all just made and its
    // burst is spent; a player of its address arriving then is refused, and told why.
    burst = 40;
    ASSERT_TRUE(net_test::wait_until([&] { return refused.load(); }, 5000)) << server.console();
    Peer late = connect_to(server, 0, shared);
    ASSERT_NE(late.fd, qv::NO_SOCKET);
    send_block(late, hello(130, "late", "pw"));  // a client key of its own
    const Bytes answer = read_message(late.fd, 5000);
    if (message_type(answer) == PACKET_TYPE_ERROR) EXPECT_EQ(text_in(answer), ADDRESS_BUSY);
    else EXPECT_EQ(message_type(answer), PACKET_TYPE_SERVER_HELLO) << "joined, or told why not";
    EXPECT_EQ(server.console().find("サーバの接続人数オーバーです"), std::string::npos) << server.console();
    stop = true;
    holder.join();
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

// Sixty hosts open connections that say a hello of a wrong length and close them again
// every 300 ms, for four seconds: the line that reports a wrong length is printed a few
// times per host and then counted, however many connections the hosts open.
TEST(VarnhostProgram, ConnectionsReopenedFromManyAddressesKeepTheConsoleWithinABound) {
    Varnhost server("pw");
    ASSERT_TRUE(server.start()) << server.console();
    const size_t before = server.console().size();
    PacketData short_hello{};
    packet_frame(short_hello, PACKET_TYPE_CLIENT_HELLO, 0, 0);
    const std::vector<uint8_t> wrong_length(short_hello.wire, short_hello.wire + short_hello.wire_size);
    constexpr int HOSTS = 60;
    {
        Swarm swarm(server.port, 150, HOSTS, 2, [&](int, qv::Socket fd) { return send_all_now(fd, wrong_length); }, 300,
                    [](int, qv::Socket) { return false; });
        qv::sleep_ms(4000);
        swarm.stop();
        std::printf("the swarm opened %llu connections\n", static_cast<unsigned long long>(swarm.opened()));
        EXPECT_GT(swarm.opened(), 10u * HOSTS) << "the hosts reopened their connections";
    }
    qv::sleep_ms(1200);  // the count lines that end it
    const std::string grown = server.console().substr(before);
    const size_t lines = occurrences(grown, "drop type=");
    std::printf("%zu wrong-length lines, the console grew by %zu bytes\n", lines, grown.size());
    // Three per host at once and one every five seconds after.
    EXPECT_LE(lines, static_cast<size_t>(HOSTS) * 5) << grown.substr(0, 4000);
    EXPECT_LE(grown.size(), 48u * 1024u) << grown.substr(0, 4000);
    EXPECT_NE(grown.find("wrong length"), std::string::npos) << "the count line";
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
}

} // namespace
