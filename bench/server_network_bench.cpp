// The server's broadcast of one match frame against plain sockets: the frame's batch
// (twelve snapshots, deflated into its fragments ahead of time) queued through the
// server's transport to twelve loopback clients in the match, and the same fragment
// bytes written to twelve loopback sockets with blocking sends. Each iteration ends
// when every client has read the whole frame. The goal is within 2x.
#include "game/records/snapshot_records.h"
#include "net/compressed_batch.h"
#include "net/frame_batch.h"
#include "net/packet_pool.h"
#include "net/network.h"
#include "net/player_manager.h"
#include "net/receive_queue.h"
#include "platform/os/socket.h"
#include "server/input_collector.h"
#include "server/server_network.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Measures how long one prepared frame takes to reach twelve loopback clients, once through the
// server's transport and once through bare sockets. Both benchmarks build the same deflated
// fragments, connect a set of reader sockets, start a thread on each and then loop: send the
// fragments, raise the expected byte total, and sleep until the readers have counted that many.
// The readers' count is never reset, so the expected total must grow by a whole frame for each
// iteration. Connections must be accepted before the timed loop starts, and the sending side must
// close before the readers are joined.
constexpr int kClients = 12;

// A frame of twelve snapshots with some varied bytes in each, as a busy match sends.
bool make_frame(COMPRESSED_PACKET_MAKER& maker) {
    // The random generator starts from a constant and runs on from one snapshot to the next, so
    // each snapshot gets different bytes while every run deflates the same input. Only bytes 16 to
    // 215 vary, 200 per snapshot, and the rest stay mostly zero and compress well.
    _PLAYERSNAPSHOT snaps[kClients];
    std::memset(static_cast<void*>(snaps), 0, sizeof snaps);
    uint32_t x = 12345;
    for (int i = 0; i < kClients; ++i) {
        snaps[i].player_index = i;
        auto* bytes = reinterpret_cast<uint8_t*>(&snaps[i]);
        for (size_t b = 16; b < 216; ++b) {
            x = x * 1103515245u + 12345u;
            // Takes bits 16 to 23 because the low bits of a generator modulo 2^32 repeat after
            // short periods, which deflate could exploit.
            bytes[b] = static_cast<uint8_t>(x >> 16);
        }
    }
    return batch_append_frame(maker, 42, nullptr, snaps, kClients) && maker.make();
}

// Twelve connected loopback sockets, each read by a thread that counts the bytes.
struct Readers {
    std::vector<qv::Socket> fds;
    std::vector<std::thread> threads;
    std::atomic<uint64_t> received{0};
    // A reader thread returns only when its stream ends, so the join relies on the other side
    // having closed its connections. The sockets are closed after the join, so no thread is left
    // reading a descriptor that has gone.
    ~Readers() {
        for (qv::Socket s : fds) qv::socket_shutdown_send(s);
        for (std::thread& t : threads) t.join();
        for (qv::Socket s : fds) qv::socket_close(s);
    }
    // On failure the sockets connected so far stay in the list, and the destructor closes them; no
    // thread exists yet, so its join loop is empty.
    bool connect(uint16_t port) {
        for (int i = 0; i < kClients; ++i) {
            int err = 0;
            qv::Socket s = qv::tcp_socket(err);
            if (s == qv::NO_SOCKET) return false;
            qv::socket_set_nodelay(s, true);
            if (qv::socket_connect(s, qv::ipv4_loopback(), port, err) != qv::Connect_status::done) {
                qv::socket_close(s);
                return false;
            }
            fds.push_back(s);
        }
        return true;
    }
    void start() {
        for (qv::Socket s : fds)
            threads.emplace_back([this, s] {
                std::vector<uint8_t> buf(65536);
                for (;;) {
                    // Waits for one byte, then takes whatever else one read gives, up to 64 KiB.
                    // The first byte is counted even if the second read brings nothing; zero here
                    // ends the thread.
                    const size_t got = qv::socket_recv_exact(s, buf.data(), 1, -1);
                    if (got == 0) return;
                    size_t more = 0;
                    const qv::Io_result r = qv::socket_recv(s, buf.data(), buf.size());
                    if (r.kind == qv::Io_result::data) more = r.bytes;
                    received.fetch_add(1 + more);
                    received.notify_all();
                }
            });
    }
    // Sleeps while waiting, so the threads that do the work have the processor.
    void wait_for(uint64_t total) const {
        // The wait returns at once if the count has already moved on from the value just loaded,
        // so a notification between the load and the wait is not lost.
        for (uint64_t now = received.load(); now < total; now = received.load()) received.wait(now);
    }
};

// One client's share of a frame; the callers multiply it by the number of clients.
uint64_t fragment_bytes(const std::vector<PacketData*>& fragments) {
    uint64_t n = 0;
    for (const PacketData* f : fragments) n += f->wire_size;
    return n;
}

void BM_ServerBroadcast12(benchmark::State& state) {
    COMPRESSED_PACKET_MAKER maker;
    if (!make_frame(maker)) {
        state.SkipWithError("no batch");
        return;
    }
    Receive_queues queues;
    Network net(queues);
    Player_Manager registry;
    INPUT_PACKET_MANAGER collector;
    Server_network server(net, registry, collector);
    if (!server.open_listen_socket(0, true) || !server.start()) {
        state.SkipWithError("no listening socket");
        return;
    }
    Readers readers;
    if (!readers.connect(server.port())) {
        state.SkipWithError("no loopback connection");
        return;
    }
    // Only a connect packet advances the count, so the loop ends once all twelve clients are
    // registered as playing. Every packet popped is released, whatever its type.
    for (int i = 0; i < kClients;) {
        PacketData* p = queues.pop(0);
        if (!p) {
            std::this_thread::yield();
            continue;
        }
        if (packet_type(*p) == PACKET_TYPE_CONNECT) {
            registry.add(p->socket).set_authority(i, i, CHARASELECT_STATE_PLAYER_PLAYING, 0);
            ++i;
        }
        release_packet(p);
    }
    readers.start();
    const uint64_t per_frame = fragment_bytes(maker.fragments()) * kClients;
    uint64_t expected = 0;
    for (auto _ : state) {
        server.queue_fragments(maker.fragments());
        expected += per_frame;
        readers.wait_for(expected);
    }
    // Counts the bytes of all twelve copies, so the rate is the total delivered and not one
    // client's.
    state.SetBytesProcessed(static_cast<int64_t>(expected));
    state.counters["fragments"] = static_cast<double>(maker.fragments().size());
    server.stop();
}
// Wall-clock time is needed because the sending and reading happen largely on other threads, which
// the main thread's processor time would leave out.
BENCHMARK(BM_ServerBroadcast12)->UseRealTime();

void BM_RawSocketBroadcast12(benchmark::State& state) {
    COMPRESSED_PACKET_MAKER maker;
    if (!make_frame(maker)) {
        state.SkipWithError("no batch");
        return;
    }
    int err = 0;
    // All twelve connects finish before the first accept on this same thread, so the backlog of 16
    // has to hold them all.
    qv::Socket listener = qv::tcp_listen(qv::ipv4_loopback(), 0, 16, err);
    Readers readers;
    if (listener == qv::NO_SOCKET || !readers.connect(qv::socket_local_port(listener))) {
        qv::socket_close(listener);
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<qv::Socket> ours;
    for (int i = 0; i < kClients; ++i) {
        qv::Socket s = qv::tcp_accept(listener, err);
        qv::socket_set_nodelay(s, true);
        ours.push_back(s);
    }
    readers.start();
    const uint64_t per_frame = fragment_bytes(maker.fragments()) * kClients;
    uint64_t expected = 0;
    for (auto _ : state) {
        // Each fragment goes to all the clients before the next one is sent, so no client gets its
        // whole frame ahead of the others.
        for (const PacketData* f : maker.fragments())
            for (qv::Socket s : ours) qv::socket_send_all(s, f->wire, f->wire_size);
        expected += per_frame;
        readers.wait_for(expected);
    }
    state.SetBytesProcessed(static_cast<int64_t>(expected));
    state.counters["fragments"] = static_cast<double>(maker.fragments().size());
    // Ends the readers' streams, which lets their destructor join the threads when the function
    // returns.
    for (qv::Socket s : ours) qv::socket_close(s);
    qv::socket_close(listener);
}
BENCHMARK(BM_RawSocketBroadcast12)->UseRealTime();

} // namespace
