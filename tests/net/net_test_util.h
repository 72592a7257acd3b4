#pragma once
// Shared pieces of the transport tests: frames built byte by byte (not with the code
// under test), raw loopback peers through the platform's socket layer, waiting with
// a deadline, and a fixture that checks every block taken from the pool came back.
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/receive_queue.h"
#include "platform/os/clock.h"
#include "platform/os/socket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace net_test {

inline void put_le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A frame as a peer would write it: head magic, reserved, type, channel, length,
// payload, tail. The length field and the magics can be overridden to make faults.
struct Frame_spec {
    uint32_t type = 0x10000;
    uint32_t channel = 0;
    std::vector<uint8_t> payload;
    uint32_t head = 0xaaaaaaaau;
    uint32_t tail = 0x55555555u;
    int64_t length = -1;  // -1: payload size + 4
};
inline std::vector<uint8_t> frame_bytes(const Frame_spec& f) {
    std::vector<uint8_t> out;
    put_le(out, f.head);
    put_le(out, 0);
    put_le(out, f.type);
    put_le(out, f.channel);
    put_le(out, f.length < 0 ? static_cast<uint32_t>(f.payload.size() + 4) : static_cast<uint32_t>(f.length));
    out.insert(out.end(), f.payload.begin(), f.payload.end());
    put_le(out, f.tail);
    return out;
}
// A sound frame whose payload starts with a sequence number and is padded to size bytes.
inline std::vector<uint8_t> numbered_frame(uint32_t type, uint32_t channel, uint32_t seq, size_t payload_size) {
    Frame_spec f;
    f.type = type;
    f.channel = channel;
    put_le(f.payload, seq);
    while (f.payload.size() < payload_size) f.payload.push_back(static_cast<uint8_t>(f.payload.size() * 7 + seq));
    return frame_bytes(f);
}
inline uint32_t payload_seq(const PacketData& p) {
    return static_cast<uint32_t>(p.wire[20]) | static_cast<uint32_t>(p.wire[21]) << 8 |
           static_cast<uint32_t>(p.wire[22]) << 16 | static_cast<uint32_t>(p.wire[23]) << 24;
}
// A block holding the given wire bytes, as a builder would hand it to send_packet.
inline PacketData block_of(const std::vector<uint8_t>& bytes) {
    PacketData p{};
    std::copy(bytes.begin(), bytes.end(), p.wire);
    p.wire_size = static_cast<uint32_t>(bytes.size());
    return p;
}

// How long a test waits for something that must come before it fails instead of
// hanging: far beyond what a loaded machine delays it, and never waited out by a
// passing test. It is a deadline, not a claim about how soon the thing comes.
constexpr uint32_t DEADLINE_MS = 30000;

// Poll cond every millisecond until it holds or timeout_ms passes.
inline bool wait_until(const std::function<bool()>& cond, uint32_t timeout_ms = DEADLINE_MS) {
    const uint64_t end = qv::monotonic_ms() + timeout_ms;
    while (!cond()) {
        if (qv::monotonic_ms() > end) return false;
        qv::sleep_ms(1);
    }
    return true;
}

// The next block of a channel within the time limit; null when none came.
inline PacketData* pop_within(Receive_queues& q, uint32_t channel, uint32_t timeout_ms = DEADLINE_MS) {
    PacketData* p = nullptr;
    wait_until([&] { return (p = q.pop(channel)) != nullptr; }, timeout_ms);
    return p;
}

// A block released when it goes out of scope.
struct Held {
    PacketData* p;
    explicit Held(PacketData* block) : p(block) {}
    ~Held() { release_packet(p); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    PacketData* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A listening socket on 127.0.0.1 at a free port.
struct Loopback_listener {
    qv::Socket fd = qv::NO_SOCKET;
    uint16_t port = 0;
    Loopback_listener() {
        int err = 0;
        fd = qv::tcp_listen(qv::ipv4_loopback(), 0, 16, err);
        port = qv::socket_local_port(fd);
    }
    ~Loopback_listener() { qv::socket_close(fd); }
    qv::Socket accept() {
        int err = 0;
        return qv::tcp_accept(fd, err);
    }
};

// A blocking raw socket connected to 127.0.0.1:port; a receive buffer size other than
// 0 is set before connecting, so it shapes the window the peer offers. With a local
// address (another loopback address such as 127.0.0.2, network byte order) the
// connection comes from there, as from another host.
inline qv::Socket raw_connect(uint16_t port, int receive_buffer = 0, uint32_t local_address = 0) {
    int err = 0;
    qv::Socket s = qv::tcp_socket(err);
    if (s == qv::NO_SOCKET) return s;
    if (local_address != 0 && !qv::socket_bind_ipv4(s, local_address, 0)) {
        qv::socket_close(s);
        return qv::NO_SOCKET;
    }
    if (receive_buffer > 0) qv::socket_set_buffer_sizes(s, receive_buffer, 0);
    qv::socket_set_nodelay(s, true);
    if (qv::socket_connect(s, qv::ipv4_loopback(), port, err) != qv::Connect_status::done) {
        qv::socket_close(s);
        return qv::NO_SOCKET;
    }
    return s;
}

// 127.0.0.N (network byte order): a loopback address other than 127.0.0.1 stands for
// another host.
inline uint32_t loopback_host(uint8_t n) {
    uint32_t address = 0;
    qv::resolve_ipv4(("127.0.0." + std::to_string(n)).c_str(), address);
    return address;
}

// Every test leaves the pool as it found it.
class Pool_checked : public ::testing::Test {
protected:
    void SetUp() override { pool_baseline_ = packet_pool().used(); }
    void TearDown() override { EXPECT_EQ(packet_pool().used(), pool_baseline_) << "blocks not returned to the pool"; }
    size_t pool_baseline_ = 0;
};

// A transport with its own receive queues, and raw peers whose other ends it adopted.
class Transport_test : public Pool_checked {
protected:
    struct Peer {
        qv::Socket raw = qv::NO_SOCKET;  // the hostile (or friendly) side
        uint32_t id = 0;                 // the transport's connection id
    };

    // A raw peer: connect, accept, and hand the accepted end to the transport.
    // send_buffer other than 0 shrinks the transport side's kernel send buffer.
    Peer add_peer(int receive_buffer = 0, int send_buffer = 0) {
        Peer p;
        p.raw = raw_connect(listener.port, receive_buffer);
        qv::Socket ours = listener.accept();
        if (send_buffer > 0) qv::socket_set_buffer_sizes(ours, 0, send_buffer);
        p.id = net->adopt(ours);
        raws_.push_back(p.raw);
        return p;
    }

    // The next connection event on channel 0 (CONNECT or DISCONNECT): its type and id.
    bool next_event(uint32_t& type, uint32_t& conn, uint32_t timeout_ms = DEADLINE_MS) {
        PacketData* p = pop_within(queues, 0, timeout_ms);
        if (!p) return false;
        type = packet_type(*p);
        conn = p->socket;
        release_packet(p);
        return true;
    }

    void TearDown() override {
        net->stop();
        for (qv::Socket s : raws_) qv::socket_close(s);
        Pool_checked::TearDown();
    }

    Receive_queues queues;
    std::unique_ptr<Network> net = std::make_unique<Network>(queues);
    Loopback_listener listener;

private:
    std::vector<qv::Socket> raws_;
};

} // namespace net_test
