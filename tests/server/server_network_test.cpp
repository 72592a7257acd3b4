// The server's transport over loopback: the room limit and its refusal, broadcasts by
// state, frame batches, the give-up of a client that stops reading, and what the
// server refuses to take from clients.
#include "server_test_util.h"

#include "net/compressed_batch.h"
#include "net/frame_batch.h"
#include "net/messages.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace server_test;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- the room -------------------------------------------------------------------------

// "サーバの接続人数オーバーです" in CP932, as the refused newcomer reads it.
const Bytes ROOM_FULL_TEXT = {0x83, 0x54, 0x81, 0x5b, 0x83, 0x6f, 0x82, 0xcc, 0x90, 0xda, 0x91, 0xb1, 0x90, 0x6c,
                              0x90, 0x94, 0x83, 0x49, 0x81, 0x5b, 0x83, 0x6f, 0x81, 0x5b, 0x82, 0xc5, 0x82, 0xb7};

Bytes room_full_message() {
    Bytes m(152, 0);
    const uint8_t header[20] = {0xaa, 0xaa, 0xaa, 0xaa, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 132, 0, 0, 0};
    std::copy(header, header + 20, m.begin());
    std::copy(ROOM_FULL_TEXT.begin(), ROOM_FULL_TEXT.end(), m.begin() + 20);
    const uint8_t tail[4] = {0x55, 0x55, 0x55, 0x55};
    std::copy(tail, tail + 4, m.begin() + 148);
    return m;
}

// The text of a PACKET_TYPE_ERROR message (CP932, up to its terminator).
std::string text_in_message(const Bytes& m) {
    if (message_type(m) != PACKET_TYPE_ERROR || m.size() < 20 + 128) return "<no text message>";
    const char* at = reinterpret_cast<const char*>(m.data() + 20);
    return std::string(at, strnlen(at, 128));
}

using ServerRoom = Server_fixture;

TEST_F(ServerRoom, TwelveClientsAreAdmittedTheThirteenthReadsTheRefusalThenTheEnd) {
    std::vector<Client> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(connect_client());
        ASSERT_NE(clients.back().conn, 0u) << "client " << i;
        net->set_admitted(clients.back().conn);  // its hello was accepted
    }
    EXPECT_EQ(net->connection_count(), 12);
    testing::internal::CaptureStdout();
    const uint64_t t0 = qv::monotonic_ms();
    qv::Socket thirteenth = net_test::raw_connect(server->port());
    ASSERT_NE(thirteenth, qv::NO_SOCKET);
    EXPECT_EQ(read_message(thirteenth), room_full_message());
    EXPECT_TRUE(reaches_end(thirteenth));
    // The transport's clock is this one and its second counts from the accept, after t0:
    // the close cannot come sooner, however late this process sees it (50 ms for the
    // clock's rounding).
    EXPECT_GE(qv::monotonic_ms() - t0, Network::REFUSAL_CLOSE_MS - 50);
    qv::socket_close(thirteenth);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "サーバの接続人数オーバーです\n"), 1u) << out;
    EXPECT_TRUE(queues.empty(0)) << "no connection event for the refused newcomer";
    EXPECT_EQ(net->refused_connections(), 1u);
    EXPECT_EQ(net->connection_count(), 12);

    // One leaves; the next newcomer takes its place.
    qv::socket_close(clients[0].fd);
    forget(clients[0].fd);
    uint32_t type = 0, conn = 0;
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);
    EXPECT_EQ(conn, clients[0].conn);
    const Client next = connect_client();
    ASSERT_NE(next.conn, 0u);
    PacketData left;
    make_player_left(left, 5);
    ASSERT_TRUE(server->send_packet(next.conn, left));
    EXPECT_EQ(message_type(read_message(next.fd)), PACKET_TYPE_SERVER_LEAVE);
    EXPECT_EQ(net->refused_connections(), 1u);
}

// The room is served while a refused newcomer waits for its close: the wait stretched far
// beyond the test, so the order of what happens does not depend on how busy the machine is.
TEST_F(ServerRoom, TheRoomIsServedWhileARefusedNewcomerWaitsForItsClose) {
    net->set_refusal_close_ms(600000);
    std::vector<Client> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(connect_client());
        net->set_admitted(clients.back().conn);
    }
    testing::internal::CaptureStdout();
    qv::Socket thirteenth = net_test::raw_connect(server->port());
    ASSERT_NE(thirteenth, qv::NO_SOCKET);
    EXPECT_EQ(read_message(thirteenth), room_full_message());
    PacketData ping;
    make_ping(ping, 77);
    ASSERT_TRUE(qv::socket_send_all(clients[3].fd, ping.wire, ping.wire_size));
    PacketData* got = net_test::pop_within(queues, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(packet_type(*got), PACKET_TYPE_PING);
    EXPECT_EQ(got->socket, clients[3].conn);
    release_packet(got);
    // A client leaves and the next newcomer is admitted, all before the refused one's end.
    qv::socket_close(clients[0].fd);
    forget(clients[0].fd);
    uint32_t type = 0, conn = 0;
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);
    const Client next = connect_client();
    EXPECT_NE(next.conn, 0u);
    net->set_admitted(next.conn);
    EXPECT_FALSE(reaches_end(thirteenth, 50)) << "the refused newcomer is still waiting";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(net->refused_connections(), 1u);
    qv::socket_close(thirteenth);
}

TEST_F(ServerRoom, AStormOfNewcomersWhileFullIsRefusedWithoutHoldingUpTheRoom) {
    std::vector<Client> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(connect_client());
        net->set_admitted(clients.back().conn);
    }
    testing::internal::CaptureStdout();
    std::vector<qv::Socket> newcomers;
    for (int i = 0; i < 40; ++i) newcomers.push_back(net_test::raw_connect(server->port()));
    for (qv::Socket s : newcomers) {
        EXPECT_EQ(read_message(s), room_full_message());
        EXPECT_TRUE(reaches_end(s));
        qv::socket_close(s);
    }
    // The refusal's line is printed once a second at most.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LE(count_of(out, "サーバの接続人数オーバーです\n"), 10u) << out;
    EXPECT_EQ(net->refused_connections(), 40u);
    EXPECT_EQ(net->connection_count(), 12);
    EXPECT_TRUE(queues.empty(0));
}

// Connections still to say hello take no place of the room, and one address holds at most
// twelve of them: a thirteenth from that address takes the place of its oldest, while
// twelve players from another host are admitted; with twelve admitted the room is full
// for every host.
TEST_F(ServerRoom, ConnectionsBeforeTheirHelloTakeNoPlaceAndOneAddressHoldsTwelve) {
    std::vector<Client> waiting;
    for (int i = 0; i < 12; ++i) {
        waiting.push_back(connect_client());
        ASSERT_NE(waiting.back().conn, 0u) << "client " << i;
        EXPECT_EQ(net->peer_address(waiting.back().conn), qv::ipv4_loopback());
    }
    testing::internal::CaptureStdout();
    const qv::Socket thirteenth = net_test::raw_connect(server->port());
    ASSERT_NE(thirteenth, qv::NO_SOCKET);
    uint32_t lost = 0;
    for (int k = 0; k < 2; ++k) {
        uint32_t t = 0, c = 0;
        ASSERT_TRUE(next_event(t, c));
        if (t == PACKET_TYPE_DISCONNECT) lost = c;
    }
    EXPECT_EQ(lost, waiting[0].conn);
    EXPECT_TRUE(reaches_end(waiting[0].fd));
    EXPECT_EQ(net->connection_count(), 12);

    const uint32_t other_host = net_test::loopback_host(2);
    std::vector<qv::Socket> players;
    for (int i = 0; i < 12; ++i) {
        players.push_back(net_test::raw_connect(server->port(), 0, other_host));
        ASSERT_NE(players.back(), qv::NO_SOCKET);
        uint32_t type = 0, conn = 0;
        ASSERT_TRUE(next_event(type, conn)) << "player " << i;
        EXPECT_EQ(type, PACKET_TYPE_CONNECT);
        EXPECT_EQ(net->peer_address(conn), other_host);
        net->set_admitted(conn);
    }
    EXPECT_EQ(net->connection_count(), 24);
    const qv::Socket third_host = net_test::raw_connect(server->port(), 0, net_test::loopback_host(3));
    ASSERT_NE(third_host, qv::NO_SOCKET);
    EXPECT_EQ(read_message(third_host), room_full_message());
    EXPECT_TRUE(net_test::wait_until([&] { return net->refused_connections() == 1u; }));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(queues.empty(0));
    qv::socket_close(third_host);
    for (qv::Socket s : players) qv::socket_close(s);
}

// Connections still to say hello from many hosts: when they take every place, a newcomer
// takes the place of the oldest of them, whatever its host; a hello that failed keeps no
// place, a hello that passed and an admitted player keep theirs; a host whose connection
// was displaced takes the next place itself; places that have had their time are taken
// however many a host takes.
TEST_F(ServerRoom, WhenConnectionsStillToSayHelloTakeEveryPlaceANewcomerTakesTheOldestNeverAPassedHelloOrAPlayers) {
    testing::internal::CaptureStdout();
    net->set_displace_min_age_ms(0);  // every connection is old enough from the start
    std::map<uint32_t, uint32_t> host_of;  // connection id -> host number
    auto open_from = [&](uint8_t host, bool expect_event = true) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(host));
        EXPECT_NE(s, qv::NO_SOCKET);
        uint32_t conn = 0;
        if (expect_event) {
            uint32_t type = 0;
            EXPECT_TRUE(next_event(type, conn));
            EXPECT_EQ(type, PACKET_TYPE_CONNECT);
            host_of[conn] = host;
        }
        return std::pair<qv::Socket, uint32_t>(s, conn);
    };
    // A newcomer takes a place: the events of the exchange, one lost and one made; the id lost.
    auto displace_from = [&](uint8_t host) {
        auto [s, conn] = open_from(host, false);
        uint32_t type = 0, lost = 0, made = 0;
        for (int k = 0; k < 2; ++k) {
            uint32_t t = 0, c = 0;
            EXPECT_TRUE(next_event(t, c)) << "host " << int(host);
            (t == PACKET_TYPE_DISCONNECT ? lost : made) = c;
            type |= t == PACKET_TYPE_DISCONNECT ? 1u : 2u;
        }
        EXPECT_EQ(type, 3u) << "one lost, one made";
        host_of[made] = host;
        return std::pair<qv::Socket, uint32_t>(s, lost);
    };
    std::vector<qv::Socket> fds;
    // The room: eleven players from host 2 (a twelfth place is left for newcomers).
    std::vector<uint32_t> players;
    for (int i = 0; i + 1 < SERVER_ROOM_LIMIT; ++i) {
        auto [s, conn] = open_from(2);
        fds.push_back(s);
        net->set_admitted(conn);
        players.push_back(conn);
    }
    PacketData hi;
    const uint8_t key[16] = {7};
    ASSERT_TRUE(make_client_hello(hi, key, "player", "pw"));
    // A newcomer from host 3 whose hello passed (its answer waits), then one from host 4
    // whose hello failed: both said a whole hello.
    auto [passed_fd, passed_conn] = open_from(3);
    auto [failed_fd, failed_conn] = open_from(4);
    fds.push_back(passed_fd);
    fds.push_back(failed_fd);
    for (qv::Socket s : {passed_fd, failed_fd}) {
        ASSERT_TRUE(qv::socket_send_all(s, hi.wire, hi.wire_size));
        PacketData* said = net_test::pop_within(queues, 0);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(packet_type(*said), PACKET_TYPE_CLIENT_HELLO);
        release_packet(said);
    }
    net->set_hello_passed(passed_conn);
    net->set_hello_failed(failed_conn);
    // Silent connections take every other place: hosts 10 to 13 twelve each, host 14 two.
    std::vector<std::pair<qv::Socket, uint32_t>> silent;
    for (uint8_t host = 10; host <= 14; ++host)
        for (int i = 0; i < (host == 14 ? 2 : 12); ++i) silent.push_back(open_from(host));
    const int full = SERVER_ROOM_LIMIT - 1 + SERVER_PENDING_TOTAL;
    ASSERT_EQ(net->connection_count(), full);
    EXPECT_EQ(net->displaced_connections(), 0u);

    // Newcomers from hosts 20 to 23 take the places of the oldest: the failed hello's, then
    // host 10's first three; each one displaced is reported lost.
    const uint32_t expected[] = {failed_conn, silent[0].second, silent[1].second, silent[2].second};
    for (uint8_t host = 20; host <= 23; ++host) {
        auto [s, lost] = displace_from(host);
        fds.push_back(s);
        EXPECT_EQ(lost, expected[host - 20]) << "host " << int(host);
        EXPECT_EQ(net->connection_count(), full);
    }
    EXPECT_EQ(net->displaced_connections(), 4u);
    EXPECT_TRUE(reaches_end(failed_fd));
    EXPECT_TRUE(reaches_end(silent[0].first));
    EXPECT_FALSE(net->has_connection(silent[0].second));
    // The players and the connection whose hello passed keep their places.
    for (uint32_t p : players) EXPECT_TRUE(net->has_connection(p));
    EXPECT_TRUE(net->has_connection(passed_conn));
    // Host 10 lost connections to other hosts' newcomers; its own next newcomer is not
    // held against it.
    {
        auto [s, lost] = displace_from(10);
        fds.push_back(s);
        EXPECT_EQ(lost, silent[3].second);
    }

    // A host whose connections come back as soon as they close: every place it takes had
    // its time, so no budget holds it.
    int taken = 0;
    bool refused = false;
    for (int i = 0; i < 20 && !refused; ++i) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(30));
        ASSERT_NE(s, qv::NO_SOCKET);
        uint32_t t = 0, c = 0;
        if (next_event(t, c, 500)) {
            ++taken;
            next_event(t, c, 500);  // the other event of the exchange
            qv::socket_close(s);    // and it comes back at once
            ASSERT_TRUE(net_test::wait_until([&] { return net->connection_count() < full; }));
            ASSERT_TRUE(next_event(t, c));
            EXPECT_EQ(t, PACKET_TYPE_DISCONNECT);
            // Its place is taken again by the next silent connection.
            silent.push_back(open_from(static_cast<uint8_t>(15 + i / 8)));
        } else {
            EXPECT_EQ(read_message(s), room_full_message());
            refused = true;
            qv::socket_close(s);
        }
    }
    EXPECT_FALSE(refused) << "refused after " << taken << " places taken";
    EXPECT_EQ(taken, 20);
    for (uint32_t p : players) EXPECT_TRUE(net->has_connection(p));
    EXPECT_TRUE(net->has_connection(passed_conn));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("connections still to say hello closed to make room for newcomers"), std::string::npos)
        << console;
    for (auto& [s, conn] : silent) qv::socket_close(s);
    for (qv::Socket s : fds) qv::socket_close(s);
}

// A host at its bound of connections still to say hello: its next newcomer takes the
// place of its own oldest one (a player behind the address of a host that holds silent
// connections gets in), and the host does not rest for it.
TEST_F(ServerRoom, ANewcomerFromAHostAtItsBoundTakesThePlaceOfItsOwnOldestSilentConnection) {
    testing::internal::CaptureStdout();
    net->set_displace_min_age_ms(0);
    std::vector<std::pair<qv::Socket, uint32_t>> own;
    for (int i = 0; i < SERVER_PENDING_PER_ADDRESS; ++i) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(5));
        ASSERT_NE(s, qv::NO_SOCKET);
        uint32_t type = 0, conn = 0;
        ASSERT_TRUE(next_event(type, conn));
        own.emplace_back(s, conn);
    }
    const Client other = connect_client();  // 127.0.0.1, older than none of host 5's
    ASSERT_NE(other.conn, 0u);
    for (int round = 0; round < 2; ++round) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(5));
        ASSERT_NE(s, qv::NO_SOCKET);
        uint32_t lost = 0, made = 0;
        for (int k = 0; k < 2; ++k) {
            uint32_t t = 0, c = 0;
            ASSERT_TRUE(next_event(t, c)) << "round " << round;
            (t == PACKET_TYPE_DISCONNECT ? lost : made) = c;
        }
        EXPECT_EQ(lost, own[static_cast<size_t>(round)].second) << "its own oldest, round " << round;
        EXPECT_NE(made, 0u);
        own.emplace_back(s, made);
    }
    EXPECT_TRUE(net->has_connection(other.conn));
    EXPECT_EQ(net->displaced_connections(), 2u);
    testing::internal::GetCapturedStdout();
    for (auto& [s, conn] : own) qv::socket_close(s);
}

// When every connection still to say hello is younger than the bound: a newcomer takes
// the place of one whose hello failed first (its address's budget untouched), then of
// the oldest that has sent nothing, then of the oldest whose bytes have come; never of a
// young one of its own address unless it is at its bound. An address that has
// taken its burst of young places is refused for its address, with that text; one at its
// bound takes its own young ones that sent nothing, within a burst of its own.
TEST_F(ServerRoom, WhenEveryWaitingConnectionIsJustMadeANewcomerTakesAFailedThenASilentOneThenOneThatSpoke) {
    testing::internal::CaptureStdout();
    // An age no slow machine reaches while this test runs; and no moments of grace after
    // acceptance, so a silent connection ranks as silent at once.
    net->set_displace_min_age_ms(600000);
    net->set_first_bytes_grace_ms(0);
    const int places = SOCKET_TABLE_SIZE - SERVER_ROOM_LIMIT;
    std::vector<qv::Socket> fds;
    std::vector<uint32_t> conns;  // in the order they were made
    std::map<uint32_t, int> host_of;
    auto open_from = [&](int host) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(static_cast<uint8_t>(host)));
        EXPECT_NE(s, qv::NO_SOCKET);
        fds.push_back(s);
        uint32_t type = 0, conn = 0;
        EXPECT_TRUE(next_event(type, conn));
        EXPECT_EQ(type, PACKET_TYPE_CONNECT);
        conns.push_back(conn);
        host_of[conn] = host;
        return std::pair<qv::Socket, uint32_t>(s, conn);
    };
    // A newcomer that takes a place: the id it displaced.
    auto displace_from = [&](int host) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(static_cast<uint8_t>(host)));
        EXPECT_NE(s, qv::NO_SOCKET);
        fds.push_back(s);
        uint32_t lost = 0, made = 0;
        for (int k = 0; k < 2; ++k) {
            uint32_t t = 0, c = 0;
            EXPECT_TRUE(next_event(t, c)) << "host " << host;
            (t == PACKET_TYPE_DISCONNECT ? lost : made) = c;
        }
        host_of[made] = host;
        conns.push_back(made);
        return lost;
    };
    PacketData hi;
    const uint8_t key[16] = {9};
    ASSERT_TRUE(make_client_hello(hi, key, "p", ""));
    // Host 10: twelve that said a hello (not answered yet); then hosts 11 .. 50 one silent
    // connection each.
    for (int i = 0; i < 12; ++i) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(10));
        ASSERT_NE(s, qv::NO_SOCKET);
        fds.push_back(s);
        ASSERT_TRUE(qv::socket_send_all(s, hi.wire, hi.wire_size));
    }
    for (int hellos = 0; hellos < 12 || conns.size() < 12;) {
        PacketData* p = net_test::pop_within(queues, 0);
        ASSERT_NE(p, nullptr) << hellos << " hellos";
        if (packet_type(*p) == PACKET_TYPE_CONNECT) {
            conns.push_back(p->socket);
            host_of[p->socket] = 10;
        }
        hellos += packet_type(*p) == PACKET_TYPE_CLIENT_HELLO;
        release_packet(p);
    }
    std::sort(conns.begin(), conns.end());  // in the order they were made
    for (int host = 11; conns.size() < static_cast<size_t>(places); ++host) open_from(host);
    ASSERT_EQ(net->connection_count(), places);

    // One of host 10's hellos failed: its place goes first, and takes none of the budget.
    net->set_hello_failed(conns[5]);
    EXPECT_EQ(displace_from(60), conns[5]);
    // Then the silent ones, the oldest first (host 11's), never the newcomer's own: host
    // 12's newcomer takes host 13's.
    EXPECT_EQ(displace_from(70), conns[12]);
    EXPECT_EQ(displace_from(12), conns[14]);
    EXPECT_EQ(net->displaced_connections(), 3u);

    // Host 80 takes young places until its burst is spent (the silent ones first, then
    // those that spoke), then it is refused for its address.
    int taken = 0;
    uint32_t last = 0;
    for (; taken < 40; ++taken) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(80));
        ASSERT_NE(s, qv::NO_SOCKET);
        fds.push_back(s);
        uint32_t t = 0, c = 0;
        if (!next_event(t, c, 500)) {
            EXPECT_EQ(text_in_message(read_message(s)), std::string(text_of(TEXT_ADDRESS_BUSY)));
            break;
        }
        uint32_t other = 0;
        ASSERT_TRUE(next_event(t, other));
        last = t == PACKET_TYPE_DISCONNECT ? other : c;
        EXPECT_NE(host_of[last], 80) << "never its own";
    }
    EXPECT_GE(taken, static_cast<int>(Network::NEWCOMERS_BURST));
    EXPECT_LT(taken, 40) << "refused once its burst is spent";
    EXPECT_EQ(net->refused_for_address(), 1u);
    // Hosts 11 .. 50's silent connections went before any of host 10's that spoke.
    for (size_t i = 0; i < 12; ++i) {
        if (i == 5) continue;
        EXPECT_TRUE(net->has_connection(conns[i])) << "host 10's hello " << i;
    }

    // Host 10 (eleven left, all of which spoke): its first newcomer takes another host's
    // place; then it is at its bound, and each next newcomer takes its own silent one
    // (the newcomer before it), never one that spoke, until its burst is spent and it is
    // refused for its address.
    uint32_t previous = 0;
    int own_taken = 0;
    bool address_refused = false;
    for (int k = 0; k < 40 && !address_refused; ++k) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(10));
        ASSERT_NE(s, qv::NO_SOCKET);
        fds.push_back(s);
        uint32_t t = 0, c = 0;
        if (!next_event(t, c, 500)) {
            EXPECT_EQ(text_in_message(read_message(s)), std::string(text_of(TEXT_ADDRESS_BUSY)));
            address_refused = true;
            break;
        }
        uint32_t other = 0;
        ASSERT_TRUE(next_event(t, other));
        const uint32_t lost = t == PACKET_TYPE_DISCONNECT ? other : c;
        const uint32_t made = t == PACKET_TYPE_DISCONNECT ? c : other;
        if (k == 0) {
            EXPECT_NE(host_of[lost], 10);
        } else {
            EXPECT_EQ(lost, previous) << "its own newest, which sent nothing";
            ++own_taken;
        }
        previous = made;
    }
    EXPECT_TRUE(address_refused);
    EXPECT_GE(own_taken, static_cast<int>(Network::NEWCOMERS_BURST));
    EXPECT_EQ(net->refused_for_address(), 2u);
    for (size_t i = 0; i < 12; ++i) {
        if (i == 5) continue;
        EXPECT_TRUE(net->has_connection(conns[i])) << "host 10's hello " << i;
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("同じアドレスからの接続が多すぎます。 しばらくしてから接続してください。\n"), std::string::npos)
        << console;
    for (qv::Socket s : fds) qv::socket_close(s);
}

// Young connections whose hello may be on its way: those of an address whose hello failed
// lately go first, however young; then the oldest of the others. A connection accepted
// only moments ago may not have had the time to send its hello: while its moments last it
// ranks with those whose bytes came, so a newcomer takes the older connection that spoke,
// not the player's just made. Once its moments are over, a silent one goes before any that
// spoke.
TEST_F(ServerRoom, YoungConnectionsOfAFailingAddressGoFirstAndOneJustAcceptedRanksWithThoseThatSpoke) {
    net->set_displace_min_age_ms(600000);
    net->set_first_bytes_grace_ms(600000);
    const int places = SOCKET_TABLE_SIZE - SERVER_ROOM_LIMIT;
    std::vector<qv::Socket> fds;
    auto connect_from = [&](int host) {
        const qv::Socket s = net_test::raw_connect(server->port(), 0, net_test::loopback_host(static_cast<uint8_t>(host)));
        EXPECT_NE(s, qv::NO_SOCKET);
        fds.push_back(s);
        return s;
    };
    // A connection that finds a free place: its id.
    auto open_from = [&](int host) {
        connect_from(host);
        uint32_t t = 0, c = 0;
        EXPECT_TRUE(next_event(t, c)) << "host " << host;
        EXPECT_EQ(t, PACKET_TYPE_CONNECT);
        return c;
    };
    // A newcomer that takes a place: the id it displaced.
    auto displace_from = [&](int host) {
        connect_from(host);
        uint32_t lost = 0;
        for (int k = 0; k < 2; ++k) {
            uint32_t t = 0, c = 0;
            EXPECT_TRUE(next_event(t, c)) << "host " << host;
            if (t == PACKET_TYPE_DISCONNECT) lost = c;
        }
        return lost;
    };
    // Host 10, then host 9: two connections each that sent part of a hello (bytes came, no
    // message yet).
    PacketData hi;
    const uint8_t key[16] = {9};
    ASSERT_TRUE(make_client_hello(hi, key, "p", ""));
    std::vector<uint32_t> spoke, failing;
    for (int i = 0; i < 4; ++i) {
        (i < 2 ? spoke : failing).push_back(open_from(i < 2 ? 10 : 9));
        ASSERT_TRUE(qv::socket_send_all(fds.back(), hi.wire, 10));
    }
    // Hosts 11 ..: silent ones until every place is taken.
    std::vector<uint32_t> silent;
    for (int host = 11; net->connection_count() < places; ++host) silent.push_back(open_from(host));
    ASSERT_EQ(net->connection_count(), places);
    qv::sleep_ms(200);  // the bytes are in
    // A hello of host 9 fails: that connection goes first, then host 9's other, younger
    // than host 10's.
    net->set_hello_failed(failing[0]);
    EXPECT_EQ(displace_from(60), failing[0]);
    EXPECT_EQ(displace_from(61), failing[1]);
    // In their moments every silent one ranks with host 10's: the oldest, host 10's first, goes.
    EXPECT_EQ(displace_from(62), spoke[0]);
    // Their moments over, the oldest silent one goes before the older one that spoke.
    net->set_first_bytes_grace_ms(0);
    EXPECT_EQ(displace_from(63), silent.front());
    EXPECT_TRUE(net->has_connection(spoke[1]));
    for (qv::Socket s : fds) qv::socket_close(s);
}

// Connections that arrive at once while nobody accepts them yet (the listener is open,
// its threads not started): the listener keeps every one of them, so none of them waits
// for a handshake the system dropped and the client retries a second or more later.
TEST(ServerListen, ABurstOfConnectsIsKeptWhileNoneIsAcceptedYet) {
    Receive_queues queues;
    Network net(queues);
    Player_Manager registry;
    INPUT_PACKET_MANAGER collector;
    Server_network server(net, registry, collector);
    ASSERT_TRUE(server.open_listen_socket(0, true));
    constexpr int BURST = 64;
    std::vector<qv::Socket> fds;
    for (int i = 0; i < BURST; ++i) {
        int err = 0;
        const qv::Socket s = qv::tcp_socket(err);
        ASSERT_NE(s, qv::NO_SOCKET);
        fds.push_back(s);
        qv::socket_set_nonblocking(s, true);
        ASSERT_NE(qv::socket_connect(s, qv::ipv4_loopback(), server.port(), err), qv::Connect_status::failed);
    }
    // A dropped handshake is tried again only after a second: half of that is plenty for
    // every kept one to complete on loopback.
    int established = 0;
    const uint64_t until = qv::monotonic_ms() + 500;
    std::vector<bool> done(BURST, false);
    while (established < BURST && qv::monotonic_ms() < until) {
        for (int i = 0; i < BURST; ++i) {
            if (done[static_cast<size_t>(i)]) continue;
            qv::Poll_item item{fds[static_cast<size_t>(i)], qv::POLL_WRITE, 0};
            if (qv::poll_wait(&item, 1, 0) > 0 && qv::socket_pending_error(fds[static_cast<size_t>(i)]) == 0) {
                done[static_cast<size_t>(i)] = true;
                ++established;
            }
        }
        qv::sleep_ms(5);
    }
    EXPECT_EQ(established, BURST);
    for (qv::Socket s : fds) qv::socket_close(s);
    server.stop();
}

// A connection that has not joined: its hello and its ping reach the server, nothing else
// it sends does (a frame input, a chat); it holds at most one message queued at a time.
// Once admitted, its messages are taken as a player's.
TEST_F(ServerRoom, AConnectionThatHasNotJoinedIsReadForItsHelloAndPingOnly) {
    const Client c = connect_client();
    ASSERT_NE(c.conn, 0u);
    _CHATDATA chat{};
    std::snprintf(chat.name, sizeof chat.name, "x");
    PacketData talk, input{}, hi, ping;
    make_chat_data(talk, chat);
    packet_frame(input, PACKET_TYPE_CLIENT_INPUT, 5, 4);
    const uint8_t key[16] = {3};
    ASSERT_TRUE(make_client_hello(hi, key, "p", ""));
    make_ping(ping, 77);
    std::vector<uint8_t> bytes;
    for (const PacketData* m : {&input, &talk, &hi, &input, &ping, &talk})
        bytes.insert(bytes.end(), m->wire, m->wire + m->wire_size);
    ASSERT_TRUE(qv::socket_send_all(c.fd, bytes.data(), bytes.size()));
    // The ping is not read while the hello waits on the queue.
    ASSERT_TRUE(net_test::wait_until([&] { return queues.size(0) == 1u && net->dropped_before_admission() >= 2u; }));
    EXPECT_EQ(queues.size(0), 1u);
    PacketData* first = net_test::pop_within(queues, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(packet_type(*first), PACKET_TYPE_CLIENT_HELLO);
    release_packet(first);
    PacketData* second = net_test::pop_within(queues, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(packet_type(*second), PACKET_TYPE_PING);
    release_packet(second);
    EXPECT_TRUE(net_test::wait_until([&] { return net->dropped_before_admission() == 4u; }));
    EXPECT_EQ(queues.channel_count(), 0u) << "nothing on a frame channel";

    net->set_admitted(c.conn);
    ASSERT_TRUE(qv::socket_send_all(c.fd, talk.wire, talk.wire_size));
    PacketData* taken = net_test::pop_within(queues, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(packet_type(*taken), PACKET_TYPE_CHAT_DATA);
    release_packet(taken);
    EXPECT_EQ(net->dropped_before_admission(), 4u);
}

// ---- broadcasts -----------------------------------------------------------------------

using ServerBroadcast = Server_fixture;

// A playing client whose input is being repeated (its lag mark set) is reached like
// the others: it rebuilds every frame from the server's records.
TEST_F(ServerBroadcast, EachFlagReachesExactlyItsStatesTheLaggingTooAndNeverTheLeftOut) {
    // One client per state 1 .. 5, and a playing client whose input is being repeated.
    std::vector<Client> c;
    for (int i = 0; i < 6; ++i) c.push_back(connect_client());
    for (int i = 0; i < 5; ++i) join(c[static_cast<size_t>(i)], i + 1);
    join(c[5], CHARASELECT_STATE_PLAYER_PLAYING).lag_mark = 1;
    const Client stranger = connect_client();  // connected, never registered

    struct Case {
        const char* name;
        int32_t flags;
        int left_out;           // index into c, or -1
        std::set<int> reached;  // indices into c
    };
    const Case cases[] = {
        {"lobby", BROADCAST_LOBBY, -1, {0, 1, 2}},
        {"match", BROADCAST_MATCH, -1, {3, 4, 5}},
        {"all", BROADCAST_ALL, -1, {0, 1, 2, 3, 4, 5}},
        {"all but the selecting one", BROADCAST_ALL, 0, {1, 2, 3, 4, 5}},
        {"match but the player", BROADCAST_MATCH, 4, {3, 5}},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& cs = cases[k];
        PacketData m;
        make_state_change(m, static_cast<uint32_t>(100 + k));
        const uint32_t left_out = cs.left_out < 0 ? 0 : c[static_cast<size_t>(cs.left_out)].conn;
        ASSERT_TRUE(server->queue_send(left_out, m, cs.flags)) << cs.name;
    }
    // A last message to each, sent singly: whatever a client read before it is all
    // the broadcasts it got.
    PacketData last;
    make_player_left(last, 999);
    for (const Client& x : c) ASSERT_TRUE(server->send_packet(x.conn, last));
    ASSERT_TRUE(server->send_packet(stranger.conn, last));
    for (size_t i = 0; i <= c.size(); ++i) {
        const qv::Socket fd = i < c.size() ? c[i].fd : stranger.fd;
        std::set<size_t> got;
        for (;;) {
            const Bytes m = read_message(fd);
            ASSERT_FALSE(m.empty()) << "client " << i;
            if (message_type(m) == PACKET_TYPE_SERVER_LEAVE) break;
            ASSERT_EQ(message_type(m), PACKET_TYPE_STATE_CHANGE);
            got.insert(le32(m.data() + 20) - 100);
        }
        for (size_t k = 0; k < std::size(cases); ++k)
            EXPECT_EQ(got.count(k) == 1, cases[k].reached.count(static_cast<int>(i)) == 1)
                << "client " << i << ", case " << cases[k].name;
    }
}

// Reads messages and counts whole batches: a batch is complete when the fragment with
// the last index arrives, and only when every index before it came in order. A state
// change ends the reading (the tests send one last).
struct Batch_reader {
    qv::Socket fd;
    std::atomic<uint32_t> batches{0};
    std::atomic<uint32_t> broken{0};
    std::atomic<int32_t> leave_id{-1};
    std::atomic<bool> done{false};
    std::atomic<bool> ended{false};  // the closing state change came
    uint32_t want;
    std::thread thread;
    Batch_reader(qv::Socket s, uint32_t want_batches, bool want_leave) : fd(s), want(want_batches) {
        thread = std::thread([this, want_leave] {
            uint32_t expect_index = 0;
            while (batches < want || (want_leave && leave_id < 0)) {
                const Bytes m = read_message(fd);
                if (m.empty()) break;
                if (message_type(m) == PACKET_TYPE_STATE_CHANGE) {
                    ended = true;
                    break;
                }
                if (message_type(m) == PACKET_TYPE_SERVER_LEAVE) {
                    leave_id = static_cast<int32_t>(le32(m.data() + 20));
                    continue;
                }
                if (message_type(m) != PACKET_TYPE_SERVER_COMPRESSED) {
                    ++broken;
                    continue;
                }
                const uint32_t index = le32(m.data() + 20), count = le32(m.data() + 24);
                if (index != expect_index) {
                    ++broken;
                    expect_index = 0;
                    continue;
                }
                expect_index = index + 1;
                if (expect_index == count) {
                    expect_index = 0;
                    ++batches;
                }
            }
            done = true;
        });
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~Batch_reader() { wait(); }
};

// A frame of twelve snapshots with some noise in each, so that it packs into a few
// fragments as a busy match does.
void append_frame(COMPRESSED_PACKET_MAKER& maker, uint32_t frame, std::mt19937& rng) {
    _PLAYERSNAPSHOT snaps[12];
    std::memset(static_cast<void*>(snaps), 0, sizeof snaps);
    for (int i = 0; i < 12; ++i) {
        snaps[i].player_index = i;
        auto* bytes = reinterpret_cast<uint8_t*>(&snaps[i]);
        for (size_t b = 16; b < 16 + 200; ++b) bytes[b] = static_cast<uint8_t>(rng());
    }
    ASSERT_TRUE(batch_append_frame(maker, frame, nullptr, snaps, 12));
}

TEST_F(ServerBroadcast, EveryFragmentOfABatchGoesToTheSameRecipientsWhileAPlayerLeavesAndRejoinsTheMatch) {
    std::vector<Client> c;
    for (int i = 0; i < 4; ++i) {
        c.push_back(connect_client());
        join(c.back(), CHARASELECT_STATE_PLAYER_PLAYING, i);
    }
    const Client watcher = connect_client();
    join(watcher, CHARASELECT_STATE_PLAYER_WATCHING);
    std::atomic<bool> stop{false};
    // Another thread moves one player out of the match's states and back all the while.
    std::thread marker([&] {
        while (!stop) {
            std::lock_guard<std::recursive_mutex> hold(registry.lock);
            Player* p = registry.find(c[0].conn);
            p->state = p->state == CHARASELECT_STATE_PLAYER_PLAYING ? CHARASELECT_STATE_PLAYER_SELECTING
                                                                    : CHARASELECT_STATE_PLAYER_PLAYING;
        }
    });
    COMPRESSED_PACKET_MAKER maker;
    std::mt19937 rng(7);
    constexpr uint32_t kBatches = 60;
    for (uint32_t f = 1; f <= kBatches; ++f) {
        append_frame(maker, f, rng);
        ASSERT_TRUE(server->queue_batch(maker));
        EXPECT_TRUE(maker.fragments().empty());
        EXPECT_EQ(maker.batch_size(), 0u);
    }
    stop = true;
    marker.join();
    registry.find(c[0].conn)->state = CHARASELECT_STATE_PLAYER_PLAYING;
    PacketData last;
    make_state_change(last, SERVER_STATE_LOBBY);
    for (const Client& x : c) ASSERT_TRUE(server->send_packet(x.conn, last));
    ASSERT_TRUE(server->send_packet(watcher.conn, last));
    {
        // The toggled client got some whole batches and never a part of one.
        Batch_reader r0(c[0].fd, kBatches + 1, false);
        Batch_reader r1(c[1].fd, kBatches + 1, false);
        Batch_reader rw(watcher.fd, 1, false);
        r0.wait();
        r1.wait();
        rw.wait();
        EXPECT_TRUE(r0.ended && r1.ended && rw.ended);
        EXPECT_EQ(r0.broken, 0u);
        EXPECT_LE(r0.batches, kBatches);
        EXPECT_EQ(r1.batches, kBatches);
        EXPECT_EQ(r1.broken, 0u);
        EXPECT_EQ(rw.batches, 0u) << "a lobby state is no recipient of a batch";
        EXPECT_EQ(rw.broken, 0u);
    }
}

// ---- a client that stops reading -------------------------------------------------------

TEST_F(ServerBroadcast, AClientThatStopsReadingIsGivenUpWhileElevenOthersKeepEveryFrame) {
    constexpr uint32_t kFrames = 360;  // six seconds of a match
    constexpr uint32_t kAhead = 8;     // frames the server may be ahead of the slowest live client
    std::vector<Client> c;
    for (int i = 0; i < 11; ++i) c.push_back(connect_client());
    const Client stalled = connect_client(4096);  // a small window that it never reads
    // The give-up bound shortened for the test: a frame not taken whole a second after
    // it was queued.
    net->set_send_limits(SERVER_SEND_BACKLOG_BYTES, 1000);
    std::vector<int32_t> ids;
    for (int i = 0; i < 11; ++i) ids.push_back(join(c[static_cast<size_t>(i)], CHARASELECT_STATE_PLAYER_PLAYING, i).id);
    const int32_t stalled_id = join(stalled, CHARASELECT_STATE_PLAYER_PLAYING, 11).id;
    collector.reset(12);
    testing::internal::CaptureStdout();

    std::vector<std::unique_ptr<Batch_reader>> readers;
    for (const Client& x : c) readers.push_back(std::make_unique<Batch_reader>(x.fd, kFrames, true));
    COMPRESSED_PACKET_MAKER maker;
    std::mt19937 rng(11);
    for (uint32_t f = 1; f <= kFrames; ++f) {
        // Each frame goes out once every live client has all but the last few: paced by
        // what they took, not by a clock, so a busy machine cannot leave one behind far
        // enough to be given up itself. A stalled client that held the others up would
        // stop them, and this wait would fail at its deadline.
        ASSERT_TRUE(net_test::wait_until([&] {
            return std::all_of(readers.begin(), readers.end(),
                               [&](const auto& r) { return r->batches.load() + kAhead >= f; });
        })) << "frame " << f << ": the live clients were held up";
        append_frame(maker, f, rng);
        ASSERT_TRUE(server->queue_batch(maker)) << "frame " << f;
    }
    for (auto& r : readers) r->wait();
    const std::string out = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(readers[i]->batches, kFrames) << "client " << i;
        EXPECT_EQ(readers[i]->broken, 0u) << "client " << i;
        EXPECT_EQ(readers[i]->leave_id, stalled_id) << "client " << i;
    }
    char line[48];
    std::snprintf(line, sizeof line, "あきらめ sock=%x\n", stalled.conn);
    EXPECT_EQ(count_of(out, line), 1u) << out;
    EXPECT_EQ(count_of(out, "release id=" + std::to_string(stalled_id) + "\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "mempool_over!"), 0u) << out;
    EXPECT_FALSE(registry.find(stalled.conn));
    EXPECT_FALSE(collector.active(11));
    EXPECT_EQ(collector.active_human_count(), 11);
    // The close is the event thread's, a moment after the give-up.
    EXPECT_TRUE(net_test::wait_until([&] { return !net->has_connection(stalled.conn); }));
    EXPECT_TRUE(drains_to_end(stalled.fd)) << "its connection is closed";
    // The registry and the collector are already up to date: no disconnect to handle.
    EXPECT_TRUE(queues.empty(0));
    // Its id is free for the next hello.
    EXPECT_EQ(registry.ids.get(), stalled_id);
}

// ---- what the server refuses from clients ----------------------------------------------

using ServerIntake = Server_fixture;

TEST_F(ServerIntake, AClientSendingABatchIsClosedAndNothingOfItIsTaken) {
    const Client c = connect_client();
    join(c, CHARASELECT_STATE_PLAYER_PLAYING, 0);
    std::vector<PacketData*> fragments;
    const uint8_t packed[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(compressed_fragments_make(packed, sizeof packed, 100, fragments));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(qv::socket_send_all(c.fd, fragments[0]->wire, fragments[0]->wire_size));
    for (PacketData* p : fragments) release_packet(p);
    uint32_t type = 0, conn = 0;
    ASSERT_TRUE(next_event(type, conn));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);
    EXPECT_EQ(conn, c.conn);
    EXPECT_NE(out.find("batch from client"), std::string::npos) << out;
    EXPECT_TRUE(reaches_end(c.fd));
    EXPECT_TRUE(queues.empty(0));
    EXPECT_EQ(queues.channel_count(), 0u);
}

TEST_F(ServerIntake, OnlyChannelZeroAndAWindowAheadOfTheCurrentFrameAreTaken) {
    const Client c = connect_client();
    net->set_admitted(c.conn);  // a player: a connection that has not joined sends no input at all
    _INPUTDATA_EX in;
    in.init();
    struct Send {
        uint32_t channel;
        bool taken;
    };
    auto run = [&](const std::vector<Send>& sends) {
        const uint64_t refused_before = queues.refused();
        PacketData m;
        uint32_t expect_taken = 0;
        for (const Send& s : sends) {
            make_client_input(m, s.channel, 0, in);
            ASSERT_TRUE(qv::socket_send_all(c.fd, m.wire, m.wire_size));
            expect_taken += s.taken && s.channel != 0;
        }
        // A last message on channel 0: everything before it has arrived or been dropped.
        make_client_ready(m);
        ASSERT_TRUE(qv::socket_send_all(c.fd, m.wire, m.wire_size));
        PacketData* ready = nullptr;
        ASSERT_TRUE(net_test::wait_until([&] {
            while (PacketData* p = queues.pop(0)) {
                if (packet_type(*p) == PACKET_TYPE_CLIENT_READY) ready = p;
                else release_packet(p);
            }
            return ready != nullptr;
        }, net_test::DEADLINE_MS));
        release_packet(ready);
        uint32_t taken = 0;
        for (const Send& s : sends)
            if (s.channel != 0) {
                if (PacketData* p = queues.pop(s.channel)) {
                    ++taken;
                    EXPECT_TRUE(s.taken) << "channel " << s.channel;
                    release_packet(p);
                }
            }
        EXPECT_EQ(taken, expect_taken);
        const auto dropped = std::count_if(sends.begin(), sends.end(), [](const Send& s) { return !s.taken; });
        EXPECT_EQ(queues.refused() - refused_before, static_cast<uint64_t>(dropped));
    };
    testing::internal::CaptureStdout();
    // The lobby: nothing but channel 0.
    run({{0, true}, {1, false}, {5, false}});
    // Frame 10 being collected: frames 10 .. 129.
    server->accept_frames(10);
    run({{9, false}, {10, true}, {129, true}, {130, false}, {0xffffffffu, false}, {0, true}});
    server->accept_frames(0);
    testing::internal::GetCapturedStdout();
}

} // namespace
