// The socket layer over loopback: what one read or write reports, the wake-up event,
// a refused connect, and sends to a vanished peer that must not raise SIGPIPE (this
// binary never ignores the signal, so a raised one would end the test program).
#include "platform/os/socket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// How long a test waits for what must arrive on the loopback: only a deadline, long
// enough for a busy machine; a passing test never waits it out.
constexpr int ARRIVAL_MS = 30000;

// A connected loopback pair made on one thread. The constructor reports no failure: server simply
// stays NO_SOCKET, so each test asserts on it first. The struct owns all three sockets and closes
// them at the end; a test that ends one itself must set the member to NO_SOCKET.
struct Pair {
    qv::Socket listener = qv::NO_SOCKET, client = qv::NO_SOCKET, server = qv::NO_SOCKET;
    Pair() {
        int err = 0;
        // Port 0 lets the system pick a free port, read back below for the connect, so parallel
        // runs do not collide.
        listener = qv::tcp_listen(qv::ipv4_loopback(), 0, 4, err);
        client = qv::tcp_socket(err);
        // The listener's backlog completes the connect before anyone accepts, which is why one
        // thread can do both in turn.
        if (qv::socket_connect(client, qv::ipv4_loopback(), qv::socket_local_port(listener), err) ==
            qv::Connect_status::done)
            server = qv::tcp_accept(listener, err);
    }
    ~Pair() {
        qv::socket_close(client);
        qv::socket_close(server);
        qv::socket_close(listener);
    }
};

TEST(Socket, OneReadReportsDataNothingYetOrTheEnd) {
    Pair p;
    ASSERT_NE(p.server, qv::NO_SOCKET);
    uint8_t buf[16];
    // Nothing has been sent yet: the read must return at once instead of waiting.
    EXPECT_EQ(qv::socket_recv(p.server, buf, sizeof buf).kind, qv::Io_result::would_block);
    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(qv::socket_send_all(p.client, hello, sizeof hello));
    qv::Poll_item item{p.server, qv::POLL_READ, 0};
    ASSERT_EQ(qv::poll_wait(&item, 1, ARRIVAL_MS), 1);
    EXPECT_EQ(item.got & qv::POLL_READ, qv::POLL_READ);
    // Takes 3 of the 5 bytes, leaving 2 for the exact read below. That one asks for 8 and returns
    // 2 because the client has ended its sending side.
    qv::Io_result r = qv::socket_recv(p.server, buf, 3);
    EXPECT_EQ(r.kind, qv::Io_result::data);
    EXPECT_EQ(r.bytes, 3u);
    qv::socket_shutdown_send(p.client);
    EXPECT_EQ(qv::socket_recv_exact(p.server, buf, 8, 2000), 2u) << "the rest, then the end";
    EXPECT_EQ(qv::socket_recv(p.server, buf, sizeof buf).kind, qv::Io_result::closed);
}

TEST(Socket, SendsToAResetPeerFailWithoutSigpipe) {
    Pair p;
    ASSERT_NE(p.server, qv::NO_SOCKET);
    qv::socket_abort(p.client);
    // The socket is gone after the abort; without this the destructor would close it a second
    // time.
    p.client = qv::NO_SOCKET;
    std::vector<uint8_t> data(4096, 7);
    qv::Io_result r;
    r.kind = qv::Io_result::data;
    // The first sends may still succeed before the reset is noticed, so it tries up to 50 times
    // and stops at the first error.
    for (int i = 0; i < 50 && r.kind != qv::Io_result::error; ++i) r = qv::socket_send(p.server, data.data(), data.size());
    EXPECT_EQ(r.kind, qv::Io_result::error);
    EXPECT_NE(r.err, 0);
    EXPECT_FALSE(qv::socket_send_all(p.server, data.data(), data.size()));
}

TEST(Socket, ANonBlockingConnectToNobodyEndsInAPendingError) {
    uint16_t port;
    {
        // Borrows a port from the system and closes the listener, leaving a port where nobody
        // listens.
        int err = 0;
        qv::Socket gone = qv::tcp_listen(qv::ipv4_loopback(), 0, 1, err);
        port = qv::socket_local_port(gone);
        qv::socket_close(gone);
    }
    int err = 0;
    qv::Socket s = qv::tcp_socket(err);
    ASSERT_TRUE(qv::socket_set_nonblocking(s, true));
    const qv::Connect_status st = qv::socket_connect(s, qv::ipv4_loopback(), port, err);
    // Loopback may refuse at once or only after the call returns; both are correct, and each has
    // its own way to show the error.
    if (st == qv::Connect_status::in_progress) {
        qv::Poll_item item{s, qv::POLL_WRITE, 0};
        ASSERT_EQ(qv::poll_wait(&item, 1, ARRIVAL_MS), 1);
        // Only writing was asked for; the error and hang-up bits are reported regardless.
        EXPECT_NE(item.got & (qv::POLL_ERROR | qv::POLL_HANGUP), 0);
        EXPECT_NE(qv::socket_pending_error(s), 0);
    } else {
        EXPECT_EQ(st, qv::Connect_status::failed);
        EXPECT_NE(err, 0);
    }
    qv::socket_close(s);
}

TEST(Socket, TheWakeEventKeepsASignalUntilDrained) {
    qv::Wake_event wake;
    ASSERT_TRUE(wake.valid());
    qv::Poll_item item{wake.fd(), qv::POLL_READ, 0};
    // A timeout of 0 only looks at the present state: a new event must not be readable.
    EXPECT_EQ(qv::poll_wait(&item, 1, 0), 0);
    wake.signal();
    wake.signal();
    EXPECT_EQ(qv::poll_wait(&item, 1, ARRIVAL_MS), 1);
    wake.drain();
    EXPECT_EQ(qv::poll_wait(&item, 1, 0), 0) << "one drain takes every signal";
}

TEST(Socket, AddressesFromDottedTextAndNames) {
    uint32_t a = 0;
    ASSERT_TRUE(qv::resolve_ipv4("127.0.0.1", a));
    EXPECT_EQ(a, qv::ipv4_loopback());
    // Reads the address as it lies in memory, so the check holds whatever the host's byte order.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&a);
    EXPECT_EQ(bytes[0], 127) << "network byte order";
    EXPECT_EQ(bytes[3], 1);
    // Empty and null names must fail, not turn into some default address.
    EXPECT_FALSE(qv::resolve_ipv4("", a));
    EXPECT_FALSE(qv::resolve_ipv4(nullptr, a));
}

} // namespace
