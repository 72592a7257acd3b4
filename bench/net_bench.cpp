// The transport against plain sockets: one 1,132-byte message out and back over
// loopback through the transport (send thread, event thread, receive queue) and the
// same bytes with blocking send and receive on a raw socket; the goal is within 3x.
// Framing from memory against memcpy of the same bytes.
#include "net/frame_reader.h"
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "platform/os/socket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMessageWire = 1132;

std::vector<uint8_t> message_bytes(uint32_t type, uint32_t channel, size_t wire) {
    PacketData p{};
    packet_frame(p, type, channel, static_cast<uint32_t>(wire - PACKET_HEADER_SIZE - PACKET_TAIL_SIZE));
    for (size_t i = PACKET_HEADER_SIZE; i + PACKET_TAIL_SIZE < wire; ++i) p.wire[i] = static_cast<uint8_t>(i * 13);
    return std::vector<uint8_t>(p.wire, p.wire + p.wire_size);
}

// A peer on loopback that sends every 1,132 bytes it receives straight back, with
// blocking calls, until the other side closes.
struct Echo_peer {
    qv::Socket listener = qv::NO_SOCKET;
    uint16_t port = 0;
    std::atomic<bool> accepted{false};
    std::thread thread;

    Echo_peer() {
        int err = 0;
        listener = qv::tcp_listen(qv::ipv4_loopback(), 0, 4, err);
        port = qv::socket_local_port(listener);
        thread = std::thread([this] {
            int e = 0;
            qv::Socket s = qv::tcp_accept(listener, e);
            accepted = true;
            if (s == qv::NO_SOCKET) return;
            qv::socket_set_nodelay(s, true);
            std::vector<uint8_t> buf(kMessageWire);
            while (qv::socket_recv_exact(s, buf.data(), buf.size(), -1) == buf.size())
                if (!qv::socket_send_all(s, buf.data(), buf.size())) break;
            qv::socket_close(s);
        });
    }
    ~Echo_peer() {
        if (!accepted) {
            // Nobody connected (the benchmark could not start): a connection that
            // closes at once lets the peer's accept return and its loop end.
            int err = 0;
            qv::Socket poke = qv::tcp_socket(err);
            qv::socket_connect(poke, qv::ipv4_loopback(), port, err);
            qv::socket_close(poke);
        }
        thread.join();
        qv::socket_close(listener);
    }
};

void BM_LoopbackRoundTrip(benchmark::State& state) {
    Echo_peer echo;
    Receive_queues queues;
    Network net(queues);
    if (!net.open("127.0.0.1", echo.port) || !net.start()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    PacketData* connected = nullptr;
    while (!(connected = queues.pop(0))) std::this_thread::yield();
    const uint32_t conn = connected->socket;
    const bool ok = packet_type(*connected) == PACKET_TYPE_CONNECT;
    release_packet(connected);
    if (!ok) {
        state.SkipWithError("connection refused");
        return;
    }
    const std::vector<uint8_t> bytes = message_bytes(0xff000002u, 1, kMessageWire);
    PacketData block{};
    std::memcpy(block.wire, bytes.data(), bytes.size());
    block.wire_size = static_cast<uint32_t>(bytes.size());
    for (auto _ : state) {
        net.send_packet(conn, block);
        PacketData* back;
        while (!(back = queues.pop(1))) std::this_thread::yield();
        release_packet(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessageWire * 2));
    net.stop();  // closes the connection: the echo peer ends
}
BENCHMARK(BM_LoopbackRoundTrip)->UseRealTime();

void BM_RawSocketRoundTrip(benchmark::State& state) {
    Echo_peer echo;
    int err = 0;
    qv::Socket s = qv::tcp_socket(err);
    qv::socket_set_nodelay(s, true);
    if (qv::socket_connect(s, qv::ipv4_loopback(), echo.port, err) != qv::Connect_status::done) {
        qv::socket_close(s);
        state.SkipWithError("no loopback connection");
        return;
    }
    const std::vector<uint8_t> bytes = message_bytes(0xff000002u, 1, kMessageWire);
    std::vector<uint8_t> back(kMessageWire);
    for (auto _ : state) {
        qv::socket_send_all(s, bytes.data(), bytes.size());
        qv::socket_recv_exact(s, back.data(), back.size(), -1);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessageWire * 2));
    qv::socket_close(s);
}
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime();

// 1 MiB of whole messages in the sizes a match sends most: an input, a frame's
// player snapshot, a status and a frame end, over and over.
std::vector<uint8_t> one_mebibyte_of_messages() {
    const size_t sizes[] = {316, 1104, 108, 24};
    std::vector<uint8_t> out;
    for (size_t i = 0;; ++i) {
        const size_t wire = sizes[i % 4];
        if (out.size() + wire > (1u << 20)) break;
        const auto m = message_bytes(0xff010007u, static_cast<uint32_t>(i / 4), wire);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

struct Memory_source {
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
    static qv::Io_result read(void* self, void* buffer, size_t want) {
        auto& s = *static_cast<Memory_source*>(self);
        qv::Io_result r;
        if (s.at == s.size) {
            r.kind = qv::Io_result::would_block;  // nothing more yet: no end-of-stream line
            return r;
        }
        const size_t n = std::min(want, s.size - s.at);
        std::memcpy(buffer, s.bytes + s.at, n);
        s.at += n;
        r.kind = qv::Io_result::data;
        r.bytes = n;
        return r;
    }
};

void BM_FrameParse(benchmark::State& state) {
    const std::vector<uint8_t> stream = one_mebibyte_of_messages();
    size_t messages = 0;
    for (auto _ : state) {
        Memory_source src{stream.data(), stream.size()};
        PacketData* block = alloc_packet();
        for (;;) {
            const Receive_step step = receive_step(*block, 1, Memory_source::read, &src);
            if (step == Receive_step::message) {
                ++messages;
                benchmark::DoNotOptimize(block->wire);
                release_packet(block);
                block = alloc_packet();
            } else if (step != Receive_step::partial || src.at == src.size) {
                break;
            }
        }
        release_packet(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["messages"] = benchmark::Counter(static_cast<double>(messages) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameParse);

void BM_FrameMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> stream = one_mebibyte_of_messages();
    std::vector<uint8_t> copy(stream.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_FrameMemcpy);

} // namespace
