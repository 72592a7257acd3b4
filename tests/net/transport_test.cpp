// The transport over loopback: connection events, the client's connection, pause,
// stop, and hostile peers driven through raw sockets.
#include "net/network.h"
#include "net/packet_types.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace net_test;

constexpr uint32_t TYPE_CHAT = 0xff020003u;
constexpr uint32_t TYPE_INPUT = 0xff000002u;

// The ids of the process's threads as the kernel lists them. A joined thread may stay
// listed a moment after its join returned (the joiner is woken before the thread is
// taken off the list), so the thread checks compare sets and wait, within a bound, for
// the threads a stop ended to leave the list.
std::set<std::string> thread_ids() {
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(e.path().filename());
    return ids;
}
// The list to compare with later, taken after a thread was started and joined, so a
// runtime that adds a helper thread of its own at the first thread start (ThreadSanitizer
// does) has done so already.
std::set<std::string> thread_ids_before() {
    std::thread([] {}).join();
    return thread_ids();
}
// The threads listed now that were not listed in `before`.
std::set<std::string> threads_since(const std::set<std::string>& before) {
    std::set<std::string> fresh;
    for (const std::string& id : thread_ids())
        if (!before.count(id)) fresh.insert(id);
    return fresh;
}
constexpr uint32_t THREAD_EXIT_MS = 5000;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- connection events and the client's connection --------------------------------------

TEST_F(Transport_test, AnAdoptedConnectionIsAnnouncedThenItsMessagesArriveInOrder) {
    Peer a = add_peer();
    ASSERT_NE(a.id, 0u);
    ASSERT_TRUE(net->start());
    uint32_t type = 0, conn = 0;
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_CONNECT);
    EXPECT_EQ(conn, a.id);

    for (uint32_t seq = 1; seq <= 50; ++seq) {
        auto bytes = numbered_frame(TYPE_INPUT, 1000 + seq % 3, seq, 292);
        ASSERT_TRUE(qv::socket_send_all(a.raw, bytes.data(), bytes.size()));
    }
    // Channel 1000 + seq mod 3: channel 1000 carries 3, 6, ...; 1001 carries 1, 4, ...; 1002 carries 2, 5, ...
    uint32_t next[3] = {3, 1, 2};
    for (int got = 0; got < 50; ++got) {
        PacketData* p = nullptr;
        ASSERT_TRUE(wait_until([&] {
            for (uint32_t ch = 1000; ch < 1003 && !p; ++ch) p = queues.pop(ch);
            return p != nullptr;
        }));
        Held h(p);
        const uint32_t k = packet_channel(*p) - 1000;
        EXPECT_EQ(payload_seq(*p), next[k]) << "channel " << packet_channel(*p);
        next[k] += 3;
        EXPECT_EQ(p->socket, a.id);
        EXPECT_EQ(p->wire_size, 316u);
    }
}

TEST_F(Transport_test, TheClientConnectsSendsReceivesAndSeesTheLastMessageBeforeTheDisconnect) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(net->open("127.0.0.1", listener.port));
    ASSERT_TRUE(net->start());
    qv::Socket server = listener.accept();
    ASSERT_NE(server, qv::NO_SOCKET);
    uint32_t type = 0, conn = 0;
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_CONNECT);
    EXPECT_EQ(conn, net->socket_table_socket_at(0));
    EXPECT_EQ(net->connection_count(), 1);

    // Our message reaches the server byte for byte.
    Frame_spec hello;
    hello.type = 0xff000001u;
    hello.payload.assign(108, 0);
    hello.payload[0] = 'B';
    const auto sent = frame_bytes(hello);
    PacketData block = block_of(sent);
    ASSERT_TRUE(net->send_packet(conn, block));
    std::vector<uint8_t> got(sent.size());
    ASSERT_EQ(qv::socket_recv_exact(server, got.data(), got.size(), DEADLINE_MS), sent.size());
    EXPECT_EQ(got, sent);

    // The server answers and closes at once: the answer, then the disconnect.
    auto reply = numbered_frame(0xff010001u, 0, 77, 1116);
    ASSERT_TRUE(qv::socket_send_all(server, reply.data(), reply.size()));
    qv::socket_close(server);
    PacketData* r = pop_within(queues, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(packet_type(*r), 0xff010001u);
    EXPECT_EQ(payload_seq(*r), 77u);
    release_packet(r);
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);

    // With its only connection gone the client's event thread ends by itself.
    EXPECT_TRUE(wait_until([&] { return !net->event_thread_active(); }));
    EXPECT_EQ(net->connection_count(), 0);
    EXPECT_TRUE(net->stop()) << "both threads joined";
    EXPECT_FALSE(net->event_thread_active());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("connect enter\nconnect leave\n"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "thread end\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "0 DISC\n"), 1u) << out;
}

TEST_F(Transport_test, ARefusedConnectReportsConnectThenDisconnectAndEndsTheEventThread) {
    uint16_t dead_port;
    {
        Loopback_listener gone;  // a port that was free a moment ago and has no listener now
        dead_port = gone.port;
    }
    ASSERT_TRUE(net->open("127.0.0.1", dead_port));
    ASSERT_TRUE(net->start());
    // The refusal alone ends the connection and then, its table empty, the client's event
    // thread (a run that never reports it fails at the waits' deadline).
    uint32_t type = 0, conn = 0, type2 = 0, conn2 = 0;
    ASSERT_TRUE(next_event(type, conn));
    ASSERT_TRUE(next_event(type2, conn2));
    EXPECT_EQ(type, PACKET_TYPE_CONNECT);
    EXPECT_EQ(type2, PACKET_TYPE_DISCONNECT);
    EXPECT_EQ(conn, conn2);
    EXPECT_EQ(net->connection_count(), 0);
    EXPECT_TRUE(wait_until([&] { return !net->event_thread_active(); }));
    EXPECT_TRUE(queues.empty(0)) << "one connect and one disconnect, nothing more";
}

TEST_F(Transport_test, OpenRefusesAHostWithoutAddressAndWhileRunning) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(net->open(nullptr, 15000));
    EXPECT_FALSE(net->open("", 15000));
    EXPECT_EQ(net->connection_count(), 0);
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    EXPECT_FALSE(net->open("127.0.0.1", listener.port));
    EXPECT_TRUE(net->has_connection(a.id)) << "a refused open leaves the table alone";
    net->stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("host not found: \n"), std::string::npos) << out;
    EXPECT_NE(out.find("open: the network threads are running\n"), std::string::npos) << out;
}

TEST_F(Transport_test, StartingTwiceStartsOnePairOfThreads) {
    add_peer();  // the table is not empty, so the event thread stays
    const auto before = thread_ids_before();
    ASSERT_TRUE(net->start());
    const auto started = threads_since(before);
    EXPECT_EQ(started.size(), 2u);
    ASSERT_TRUE(net->start());
    EXPECT_EQ(threads_since(before), started) << "the second start starts no thread";
    EXPECT_TRUE(net->stop()) << "both threads joined";
    EXPECT_TRUE(wait_until([&] { return threads_since(before).empty(); }, THREAD_EXIT_MS))
        << threads_since(before).size() << " thread(s) still running after stop()";
}

// ---- identity and closing --------------------------------------------------------------

TEST_F(Transport_test, IdsAreNeverReusedSoALateSendCannotReachANewPeer) {
    Peer keeper = add_peer();  // the table never empties, so the event thread stays
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    ASSERT_TRUE(next_event(type, conn));
    net->close_connection(a.id);
    ASSERT_TRUE(wait_until([&] { return !net->has_connection(a.id); }));
    uint8_t byte;
    EXPECT_EQ(qv::socket_recv_exact(a.raw, &byte, 1, 2000), 0u) << "the closed peer sees the end of stream";

    // The new connection very likely gets the descriptor number the old one had.
    Peer b = add_peer();
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(conn, b.id);
    EXPECT_NE(b.id, a.id);
    const auto for_a = numbered_frame(TYPE_CHAT, 0, 1, 133);
    const auto for_b = numbered_frame(TYPE_CHAT, 0, 2, 133);
    ASSERT_TRUE(net->send_packet(a.id, block_of(for_a)));
    ASSERT_TRUE(net->send_packet(b.id, block_of(for_b)));
    std::vector<uint8_t> got(for_b.size());
    ASSERT_EQ(qv::socket_recv_exact(b.raw, got.data(), got.size(), DEADLINE_MS), got.size());
    EXPECT_EQ(got, for_b) << "only b's own message reaches b";
    EXPECT_EQ(qv::socket_recv_exact(b.raw, got.data(), 1, 200), 0u);
    // Our own close queues no disconnect.
    EXPECT_TRUE(queues.empty(0));
    EXPECT_TRUE(net->has_connection(keeper.id));
}

TEST_F(Transport_test, SendingToAPeerThatResetDoesNotRaiseSigpipe) {
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    qv::socket_abort(a.raw);
    const auto m = numbered_frame(TYPE_CHAT, 0, 1, 133);
    for (int i = 0; i < 200; ++i) net->send_packet(a.id, block_of(m));
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);
    EXPECT_EQ(conn, a.id);
    // Still alive to say so; and the send thread dropped what it could not send.
    EXPECT_TRUE(wait_until([&] { return packet_pool().used() == pool_baseline_; }));
}

// ---- hostile frames ------------------------------------------------------------------

TEST_F(Transport_test, AFrameWrittenOneByteAtATimeGivesExactlyOneMessage) {
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    const auto bytes = numbered_frame(TYPE_CHAT, 3, 99, 40);
    for (uint8_t b : bytes) {
        ASSERT_TRUE(qv::socket_send_all(a.raw, &b, 1));
        qv::sleep_ms(1);
    }
    PacketData* p = pop_within(queues, 3);
    ASSERT_NE(p, nullptr);
    Held h(p);
    EXPECT_EQ(p->wire_size, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), p->wire));
    qv::sleep_ms(50);
    EXPECT_TRUE(queues.empty(3));
    EXPECT_TRUE(queues.empty(0));
    EXPECT_TRUE(net->has_connection(a.id));
}

TEST_F(Transport_test, BrokenFramesCloseOnlyTheirConnectionWithOneLineAndQueueNothing) {
    struct Case {
        const char* name;
        Frame_spec frame;
        size_t cut;  // bytes sent before the peer ends its side (0: all)
        std::string line;
    };
    auto with = [](auto change) {
        Frame_spec f;
        f.type = TYPE_CHAT;
        f.channel = 5;
        f.payload.assign(133, 0x20);
        change(f);
        return f;
    };
    const Case cases[] = {
        {"head", with([](Frame_spec& f) { f.head = 0xaaaaaaab; }), 0, "illigal header=aaaaaaab\n"},
        {"tail", with([](Frame_spec& f) { f.tail = 0; }), 0, "ill tail sock=%x type=ff020003\n"},
        {"L=0", with([](Frame_spec& f) { f.length = 0; }), 0, "ill length sock=%x len=0\n"},
        {"L=3", with([](Frame_spec& f) { f.length = 3; }), 0, "ill length sock=%x len=3\n"},
        {"L=1381", with([](Frame_spec& f) { f.length = 1381; }), 0, "ill length sock=%x len=565\n"},
        {"L=0xFFFFFFFF", with([](Frame_spec& f) { f.length = 0xFFFFFFFFu; }), 0, "ill length sock=%x len=ffffffff\n"},
        {"end inside the body", with([](Frame_spec&) {}), 60, "recv error data part  sock=%x   err=0\n"},
    };
    Peer bystander = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    for (const Case& c : cases) {
        Peer p = add_peer();
        ASSERT_TRUE(next_event(type, conn));
        ASSERT_EQ(conn, p.id);
        char expected[96];
        std::snprintf(expected, sizeof expected, c.line.c_str(), p.id);

        testing::internal::CaptureStdout();
        auto bytes = frame_bytes(c.frame);
        if (c.cut) bytes.resize(c.cut);
        ASSERT_TRUE(qv::socket_send_all(p.raw, bytes.data(), bytes.size()));
        if (c.cut) qv::socket_shutdown_send(p.raw);
        ASSERT_TRUE(next_event(type, conn)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(type, PACKET_TYPE_DISCONNECT) << c.name;
        EXPECT_EQ(conn, p.id) << c.name;
        EXPECT_EQ(count_of(out, expected), 1u) << c.name << ": " << out;
        EXPECT_TRUE(queues.empty(5)) << c.name;
        uint8_t byte;
        EXPECT_EQ(qv::socket_recv_exact(p.raw, &byte, 1, 2000), 0u) << c.name << ": the peer is disconnected";
    }
    // The bystander was never touched and still gets through.
    EXPECT_TRUE(net->has_connection(bystander.id));
    const auto fine = numbered_frame(TYPE_CHAT, 5, 1, 133);
    ASSERT_TRUE(qv::socket_send_all(bystander.raw, fine.data(), fine.size()));
    PacketData* m = pop_within(queues, 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->socket, bystander.id);
    release_packet(m);
}

TEST_F(Transport_test, AnEmptyPoolMakesAConnectionWaitNeverDropsIt) {
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    // Every free block taken: the connection's receive block is the only one it has.
    std::vector<PacketData*> held;
    while (PacketData* p = alloc_packet()) held.push_back(p);
    testing::internal::CaptureStdout();
    for (uint32_t seq = 1; seq <= 3; ++seq) {
        auto bytes = numbered_frame(TYPE_CHAT, 2, seq, 133);
        ASSERT_TRUE(qv::socket_send_all(a.raw, bytes.data(), bytes.size()));
    }
    PacketData* first = pop_within(queues, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(payload_seq(*first), 1u);
    qv::sleep_ms(300);
    EXPECT_TRUE(queues.empty(2)) << "the rest waits in the socket";
    EXPECT_TRUE(net->has_connection(a.id));
    EXPECT_TRUE(queues.empty(0)) << "no disconnect";
    for (PacketData* p : held) release_packet(p);
    release_packet(first);
    for (uint32_t seq = 2; seq <= 3; ++seq) {
        PacketData* p = pop_within(queues, 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(payload_seq(*p), seq);
        release_packet(p);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "pp==0\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "DISC"), 0u) << out;
}

TEST_F(Transport_test, CompressedFragmentsGoToTheBatchSink) {
    std::vector<uint32_t> sunk;
    net->set_batch_sink([&](PacketData* p) {
        sunk.push_back(payload_seq(*p));
        EXPECT_NE(p->socket, 0u);
        release_packet(p);
    });
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    auto fragment = numbered_frame(PACKET_TYPE_SERVER_COMPRESSED, 0, 5, 40);
    auto chat = numbered_frame(TYPE_CHAT, 0, 6, 133);
    fragment.insert(fragment.end(), chat.begin(), chat.end());
    ASSERT_TRUE(qv::socket_send_all(a.raw, fragment.data(), fragment.size()));
    PacketData* p = pop_within(queues, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(payload_seq(*p), 6u) << "the fragment went to the sink, not to channel 0";
    release_packet(p);
    net->stop();
    EXPECT_EQ(sunk, std::vector<uint32_t>{5});
}

// What a peer may never send closes its connection at that message, what came before
// it kept, nothing after it read, and the other peers go on: a batch fragment to the
// server, which never reassembles, and a connection event, which only the event thread
// makes. The consumer sees the event thread's one disconnect of that peer.
TEST_F(Transport_test, APeerThatSendsAFragmentOrAConnectionEventIsClosedAtIt) {
    net->set_refuse_batches(true);
    bool sunk = false;
    net->set_batch_sink([&](PacketData* p) {
        sunk = true;
        release_packet(p);
    });
    Frame_spec connect_event, disconnect_event;
    connect_event.type = PACKET_TYPE_CONNECT;
    disconnect_event.type = PACKET_TYPE_DISCONNECT;
    const struct {
        const char* what;
        std::vector<uint8_t> middle;
        const char* line;
    } cases[] = {
        {"a batch fragment", numbered_frame(PACKET_TYPE_SERVER_COMPRESSED, 0, 5, 40), "batch from client sock=%x\n"},
        {"a CONNECT", frame_bytes(connect_event), "connection event type=3 from sock=%x\n"},
        {"a DISCONNECT", frame_bytes(disconnect_event), "connection event type=4 from sock=%x\n"},
    };
    Peer bystander = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Peer a = add_peer();
        ASSERT_TRUE(next_event(type, conn));
        ASSERT_EQ(conn, a.id);
        testing::internal::CaptureStdout();
        auto bytes = numbered_frame(TYPE_CHAT, 0, 1, 133);
        const auto after = numbered_frame(TYPE_CHAT, 0, 2, 133);
        bytes.insert(bytes.end(), c.middle.begin(), c.middle.end());
        bytes.insert(bytes.end(), after.begin(), after.end());
        ASSERT_TRUE(qv::socket_send_all(a.raw, bytes.data(), bytes.size()));
        PacketData* first = pop_within(queues, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(packet_type(*first), TYPE_CHAT);
        EXPECT_EQ(payload_seq(*first), 1u) << "what came before is kept";
        release_packet(first);
        ASSERT_TRUE(next_event(type, conn));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);
        EXPECT_EQ(conn, a.id);
        char line[64];
        std::snprintf(line, sizeof line, c.line, a.id);
        EXPECT_EQ(count_of(out, line), 1u) << out;
        qv::sleep_ms(50);
        EXPECT_TRUE(queues.empty(0)) << "neither it nor what followed it was queued";
        uint8_t byte;
        EXPECT_EQ(qv::socket_recv_exact(a.raw, &byte, 1, 2000), 0u) << "the peer is disconnected";
    }
    EXPECT_FALSE(sunk) << "the fragment never reaches the batch sink";
    EXPECT_TRUE(net->has_connection(bystander.id));
    const auto fine = numbered_frame(TYPE_CHAT, 0, 3, 133);
    ASSERT_TRUE(qv::socket_send_all(bystander.raw, fine.data(), fine.size()));
    PacketData* m = pop_within(queues, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->socket, bystander.id);
    release_packet(m);
}

// ---- peers that stop reading, floods -------------------------------------------------------

// Reads numbered 1,132-byte messages and checks their order.
struct Counting_reader {
    qv::Socket fd;
    uint32_t expect;
    std::atomic<uint32_t> received{0};
    std::atomic<bool> in_order{true};
    std::thread thread;
    Counting_reader(qv::Socket s, uint32_t count) : fd(s), expect(count) {
        thread = std::thread([this] {
            std::vector<uint8_t> m(1132);
            for (uint32_t i = 1; i <= expect; ++i) {
                if (qv::socket_recv_exact(fd, m.data(), m.size(), 30000) != m.size()) return;
                const uint32_t seq = m[20] | m[21] << 8 | m[22] << 16 | static_cast<uint32_t>(m[23]) << 24;
                if (seq != i) in_order = false;
                received = i;
            }
        });
    }
    ~Counting_reader() { thread.join(); }
};

TEST_F(Transport_test, APeerThatStopsReadingIsGivenUpWhileTheOthersGetEverything) {
    constexpr uint32_t kMessages = 10000;
    // Only the backlog bound (its bytes) can give a peer up here: the stall bound is far
    // beyond the test, so a loaded machine's pauses cannot decide the outcome, and a
    // disconnect of the stalled peer shows that its backlog passed the bound.
    net->set_send_limits(256 * 1024, 600000);
    Peer live1 = add_peer();
    Peer live2 = add_peer();
    Peer stalled = add_peer(4096, 8192);  // small windows, so its backlog shows soon
    ASSERT_TRUE(net->start());
    for (int i = 0; i < 3; ++i) {
        uint32_t type, conn;
        ASSERT_TRUE(next_event(type, conn));
    }
    testing::internal::CaptureStdout();
    Counting_reader r1(live1.raw, kMessages), r2(live2.raw, kMessages);
    const uint64_t t0 = qv::monotonic_ms();
    for (uint32_t seq = 1; seq <= kMessages; ++seq) {
        const PacketData m = block_of(numbered_frame(TYPE_CHAT, 0, seq, 1108));  // 1,132 wire bytes
        // Queued copies hold no block of the pool: queueing never waits or fails. The
        // producer keeps the live readers within 100 messages (well inside the bound).
        while (seq > 100 && std::min(r1.received.load(), r2.received.load()) < seq - 100) {
            ASSERT_LT(qv::monotonic_ms() - t0, 120000u) << "the live readers stopped";
            qv::sleep_ms(1);
        }
        for (const Peer* p : {&live1, &live2, &stalled}) ASSERT_TRUE(net->send_packet(p->id, m));
    }
    uint32_t type = 0, conn = 0;
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);
    EXPECT_EQ(conn, stalled.id);
    ASSERT_TRUE(wait_until([&] { return r1.received == kMessages && r2.received == kMessages; }, 120000))
        << r1.received << " " << r2.received;
    EXPECT_TRUE(r1.in_order);
    EXPECT_TRUE(r2.in_order);
    EXPECT_FALSE(net->has_connection(stalled.id));
    EXPECT_TRUE(net->has_connection(live1.id));
    EXPECT_TRUE(net->has_connection(live2.id));
    net->stop();
    const std::string out = testing::internal::GetCapturedStdout();
    char line[48];
    std::snprintf(line, sizeof line, "あきらめ sock=%x\n", stalled.id);
    EXPECT_EQ(count_of(out, line), 1u) << out;
}

TEST_F(Transport_test, APeerThatTakesNothingForTheStallBoundIsGivenUp) {
    net->set_send_limits(64u << 20, 300);  // only the time bound applies
    Peer stalled = add_peer(4096, 8192);
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    testing::internal::CaptureStdout();
    const PacketData m = block_of(numbered_frame(TYPE_CHAT, 0, 1, 1112));
    // More than the kernel buffers hold, so some of it must wait in the backlog.
    const uint64_t t0 = qv::monotonic_ms();
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(net->send_packet(stalled.id, m));
    // The backlog (under 0.5 MB) is far below its byte bound: only the time bound can
    // give the peer up.
    ASSERT_TRUE(next_event(type, conn));
    const uint64_t took = qv::monotonic_ms() - t0;
    net->stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(type, PACKET_TYPE_DISCONNECT);
    EXPECT_EQ(conn, stalled.id);
    // Not before the bound on the transport's clock (this one): a wait can only be longer.
    EXPECT_GE(took, 300u);
    char line[48];
    std::snprintf(line, sizeof line, "あきらめ sock=%x\n", stalled.id);
    EXPECT_EQ(count_of(out, line), 1u) << out;
}

TEST_F(Transport_test, AFloodOnRandomChannelsStaysBoundedAndTheOthersAreServedInTurn) {
    constexpr uint32_t kFlood = 100000, kEach = 1000;
    queues.accept_window(1, 16);  // channel 0 and frames 1..16, as a server would
    Peer flooder = add_peer();
    Peer b = add_peer();
    Peer c = add_peer();
    ASSERT_TRUE(net->start());
    for (int i = 0; i < 3; ++i) {
        uint32_t type, conn;
        ASSERT_TRUE(next_event(type, conn));
    }
    testing::internal::CaptureStdout();
    struct Joined {
        std::thread t;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    } flood;
    flood.t = std::thread([&] {
        std::mt19937 rng(26);
        std::vector<uint8_t> burst;
        for (uint32_t seq = 1; seq <= kFlood; ++seq) {
            // A quarter on channels the owner takes, the rest anywhere at all.
            const uint32_t r = rng();
            const uint32_t channel = r % 4 == 0 ? (r >> 2) % 17 : r;
            auto f = numbered_frame(TYPE_INPUT, channel, seq, 8);
            burst.insert(burst.end(), f.begin(), f.end());
            if (burst.size() > 60000 || seq == kFlood) {
                if (!qv::socket_send_all(flooder.raw, burst.data(), burst.size())) return;
                burst.clear();
            }
        }
    });

    uint32_t flood_seen = 0, next_b = 1, next_c = 1, flood_when_done = 0;
    std::vector<uint32_t> disconnects;
    bool in_order = true, started = false;
    size_t max_channels = 0, max_used = 0;
    const uint64_t t0 = qv::monotonic_ms();
    while (next_b <= kEach || next_c <= kEach) {
        ASSERT_LT(qv::monotonic_ms() - t0, 120000u) << next_b << " " << next_c << " " << flood_seen;
        if (!started && flood_seen >= 1000) {
            // The others start talking once the flood is under way.
            started = true;
            for (Peer* p : {&b, &c}) {
                std::vector<uint8_t> all;
                for (uint32_t seq = 1; seq <= kEach; ++seq) {
                    auto f = numbered_frame(TYPE_CHAT, 0, seq, 16);
                    all.insert(all.end(), f.begin(), f.end());
                }
                ASSERT_TRUE(qv::socket_send_all(p->raw, all.data(), all.size()));
            }
        }
        max_channels = std::max(max_channels, queues.channel_count());
        max_used = std::max(max_used, packet_pool().used());
        bool any = false;
        for (uint32_t ch = 0; ch <= 16; ++ch) {
            while (PacketData* p = queues.pop(ch)) {
                any = true;
                const uint32_t t = packet_type(*p);
                if (t == PACKET_TYPE_CONNECT || t == PACKET_TYPE_DISCONNECT) {
                    disconnects.push_back(p->socket);
                } else if (p->socket == flooder.id) {
                    ++flood_seen;
                } else if (p->socket == b.id || p->socket == c.id) {
                    uint32_t& next = p->socket == b.id ? next_b : next_c;
                    if (payload_seq(*p) != next) in_order = false;
                    ++next;
                }
                release_packet(p);
            }
        }
        if (!any) std::this_thread::yield();
    }
    flood_when_done = flood_seen;
    net->stop();  // the flooder's sends fail from here on, if it is not done
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(in_order);
    EXPECT_TRUE(disconnects.empty()) << "nobody was dropped";
    // One read per connection and turn: the others finished long before the flood did
    // (a quarter of its messages land on accepted channels).
    EXPECT_LT(flood_when_done, kFlood / 8) << "the busy connection was served ahead of the others";
    EXPECT_GT(queues.refused(), 0u);
    // Tens of thousands of distinct channels arrived; the map never held more than the
    // accepted ones, and the blocks never more than the pool.
    EXPECT_LE(max_channels, 17u);
    EXPECT_LE(max_used, packet_pool().capacity());
}

// A peer sends far more frame messages than its hold: the reader stops at the hold,
// the rest waits in the socket, and as the consumer takes them every one arrives, in
// order, none refused, the pool never near empty.
TEST_F(Transport_test, AConnectionAtItsFrameHoldWaitsInItsSocketAndLosesNothing) {
    constexpr uint32_t kHold = 16, kFrames = 3000;
    queues.hold_frame_blocks_per_connection(kHold);
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    std::vector<uint8_t> all;
    for (uint32_t seq = 1; seq <= kFrames; ++seq) {
        auto f = numbered_frame(TYPE_INPUT, seq, seq, 40);
        all.insert(all.end(), f.begin(), f.end());
    }
    const size_t base = packet_pool().used();
    // Should a check fail, the connection is ended so that the sender is not left
    // writing into a socket nobody reads.
    struct Sender {
        std::thread t;
        Network* net;
        ~Sender() {
            if (!t.joinable()) return;
            net->stop();
            t.join();
        }
    } sender{std::thread([&] { qv::socket_send_all(a.raw, all.data(), all.size()); }), net.get()};
    ASSERT_TRUE(wait_until([&] { return queues.frame_blocks_of(a.id) >= kHold; }));
    qv::sleep_ms(200);
    EXPECT_LE(queues.frame_blocks_of(a.id), kHold) << "the reader held back at the hold";
    size_t max_used = 0;
    for (uint32_t seq = 1; seq <= kFrames; ++seq) {
        PacketData* p = pop_within(queues, seq);
        ASSERT_NE(p, nullptr) << "frame " << seq;
        EXPECT_EQ(payload_seq(*p), seq);
        release_packet(p);
        max_used = std::max(max_used, packet_pool().used());
    }
    sender.t.join();
    EXPECT_EQ(queues.refused(), 0u);
    EXPECT_LE(max_used, base + kHold + 1) << "the frames waiting and the block being read into";
    EXPECT_TRUE(queues.empty(0)) << "no disconnect";
}

// ---- pause and stop ---------------------------------------------------------------------

TEST_F(Transport_test, PauseHoldsBothDirectionsUntilItIsCleared) {
    Peer a = add_peer();
    ASSERT_TRUE(net->start());
    uint32_t type, conn;
    ASSERT_TRUE(next_event(type, conn));
    net->set_pause(true);
    ASSERT_TRUE(wait_until([&] { return net->pause_acks() == 3; })) << "both threads idle";

    const auto in = numbered_frame(TYPE_CHAT, 0, 11, 133);
    const auto out = numbered_frame(TYPE_CHAT, 0, 12, 133);
    ASSERT_TRUE(qv::socket_send_all(a.raw, in.data(), in.size()));
    ASSERT_TRUE(net->send_packet(a.id, block_of(out)));
    std::vector<uint8_t> got(out.size());
    EXPECT_EQ(qv::socket_recv_exact(a.raw, got.data(), got.size(), 200), 0u) << "nothing sent while paused";
    EXPECT_TRUE(queues.empty(0)) << "nothing read while paused";
    EXPECT_EQ(net->pause_acks(), 3);

    net->set_pause(false);
    EXPECT_EQ(net->pause_acks(), 0);
    PacketData* p = pop_within(queues, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(payload_seq(*p), 11u);
    release_packet(p);
    ASSERT_EQ(qv::socket_recv_exact(a.raw, got.data(), got.size(), DEADLINE_MS), got.size());
    EXPECT_EQ(got, out);
}

TEST_F(Transport_test, StopWithThreeConnectionsJoinsClosesAndReleasesEverything) {
    const auto threads_before = thread_ids_before();
    Peer peers[3] = {add_peer(), add_peer(4096, 8192), add_peer()};
    ASSERT_TRUE(net->start());
    for (int i = 0; i < 3; ++i) {
        uint32_t type, conn;
        ASSERT_TRUE(next_event(type, conn));
    }
    // Traffic in both directions, some of it still queued: messages nobody popped and
    // sends to a peer that does not read.
    for (uint32_t seq = 1; seq <= 40; ++seq) {
        auto m = numbered_frame(TYPE_CHAT, seq % 4, seq, 133);
        ASSERT_TRUE(qv::socket_send_all(peers[0].raw, m.data(), m.size()));
        ASSERT_TRUE(net->send_packet(peers[1].id, block_of(numbered_frame(TYPE_CHAT, 0, seq, 1112))));
    }
    ASSERT_TRUE(wait_until([&] { return queues.size(0) + queues.size(1) + queues.size(2) + queues.size(3) == 40; }));
    testing::internal::CaptureStdout();
    // The peer that does not read holds no thread: both are joined (the result), every
    // connection closed and every block back, whatever was still queued.
    EXPECT_TRUE(net->stop());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(wait_until([&] { return threads_since(threads_before).empty(); }, THREAD_EXIT_MS))
        << threads_since(threads_before).size() << " thread(s) still running after stop()";
    EXPECT_FALSE(net->event_thread_active());
    EXPECT_EQ(net->connection_count(), 0);
    EXPECT_EQ(queues.channel_count(), 0u);
    EXPECT_EQ(packet_pool().used(), pool_baseline_);
    for (const Peer& p : peers) {
        uint8_t buf[2048];
        // Whatever was already on its way, then the end of the stream.
        while (qv::socket_recv_exact(p.raw, buf, sizeof buf, 2000) == sizeof buf) {
        }
        EXPECT_EQ(qv::socket_recv_exact(p.raw, buf, 1, 2000), 0u);
    }
}

} // namespace
