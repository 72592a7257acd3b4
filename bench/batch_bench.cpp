// A battle frame of eight machines as a compressed batch: the server's maker (append
// the status, eight snapshots and the end, deflate, cut into fragments) against only
// copying the same messages into blocks; the client's reassembly (check, inflate,
// walk, queue, drain) against the same messages queued and drained as if each had
// arrived alone; the batch's deflate through the kept stream against a new stream
// for every call.
#include "bench/bench_match.h"
#include "data/zlib_buffer.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/match/match_snapshot.h"
#include "net/compressed_batch.h"
#include "net/frame_batch.h"
#include "net/packet_pool.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SERVER = 5;

// A server's match of eight machines under their enemy-AI scripts, 600 frames into
// the battle; that frame's records and its messages kept.
struct Battle_frame {
    Seeded_random random{21};
    _MATCH match;
    _MATCHSTATUS status{};
    _PLAYERSNAPSHOT snapshots[MATCH_MAX_MACHINES]{};
    uint32_t frame = 0;
    std::vector<PacketData> messages;  // the frame's messages in their blocks
    bool ready = false;

    Battle_frame() {
        if (!qv::chdir_to_program_folder()) return;
        set_simulation_random(&random);
        const std::vector<_LOBBYENTRY> table = bench_start_table(8);
        const _GAMERULE rule = bench_endless_rule();
        Match_services services;
        services.map_load_wait_ms = 0;
        match.construct(services);
        load_all_resources(match);
        if (!match.setup(0, table.data(), 8, 0, rule, 0)) return;
        std::vector<_INPUTDATA_EX> inputs(8);
        for (_INPUTDATA_EX& in : inputs) in.init();
        std::vector<_ENEMYAI> ais = bench_enemy_ais(match, 8);
        for (int battle = 0; battle < 600;) {
            bench_ais_think(ais, match, inputs);
            match.step(inputs.data(), nullptr);
            ++frame;
            if (match.phase == 2) ++battle;
        }
        match_build_frame_records(match, status, snapshots);
        COMPRESSED_PACKET_MAKER maker;
        if (!batch_append_frame(maker, frame, &status, snapshots, 8)) return;
        for (uint32_t at = 0; at < maker.batch_size();) {
            PacketData p{};
            const uint32_t wire = wire_u32(maker.batch() + at + PACKET_OFS_LENGTH) + PACKET_HEADER_SIZE;
            std::memcpy(p.wire, maker.batch() + at, wire);
            p.wire_size = wire;
            messages.push_back(p);
            at += wire;
        }
        set_simulation_random(nullptr);
        ready = true;
    }
};

Battle_frame& battle() {
    static Battle_frame* made = nullptr;
    if (!made) made = new Battle_frame();  // kept for the whole run: loading the world takes a while
    return *made;
}

void BM_BatchMake8(benchmark::State& state) {
    Battle_frame& b = battle();
    if (!b.ready) return state.SkipWithError("no starter data");
    COMPRESSED_PACKET_MAKER maker;
    uint32_t compressed = 0, fragments = 0;
    for (auto _ : state) {
        batch_append_frame(maker, b.frame, &b.status, b.snapshots, 8);
        if (!maker.make()) return state.SkipWithError("make failed");
        compressed = maker.compressed_size();
        fragments = static_cast<uint32_t>(maker.fragments().size());
        maker.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (108 + 8 * 1104 + 24));
    state.counters["raw"] = 108 + 8 * 1104 + 24;
    state.counters["compressed"] = compressed;
    state.counters["fragments"] = fragments;
}
BENCHMARK(BM_BatchMake8)->Unit(benchmark::kMicrosecond);

// Baseline: the same ten messages each copied into a block of its own, as sending
// them one by one would.
void BM_BatchMake8_CopyOnly(benchmark::State& state) {
    Battle_frame& b = battle();
    if (!b.ready) return state.SkipWithError("no starter data");
    std::vector<PacketData*> blocks;
    for (auto _ : state) {
        for (const PacketData& m : b.messages) {
            PacketData* p = alloc_packet();
            std::memcpy(p->wire, m.wire, m.wire_size);
            p->wire_size = m.wire_size;
            blocks.push_back(p);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (PacketData* p : blocks) release_packet(p);
        blocks.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (108 + 8 * 1104 + 24));
}
BENCHMARK(BM_BatchMake8_CopyOnly)->Unit(benchmark::kMicrosecond);

// Deflates one frame's batch with deflate_into (input, size, out, room; the stream's
// size or 0) for every iteration.
template <class Deflate>
void bench_batch_deflate(benchmark::State& state, Deflate deflate_into) {
    Battle_frame& b = battle();
    if (!b.ready) return state.SkipWithError("no starter data");
    COMPRESSED_PACKET_MAKER maker;
    batch_append_frame(maker, b.frame, &b.status, b.snapshots, 8);
    std::vector<uint8_t> out(qv::zlib_compress_bound(maker.batch_size()));
    uint32_t packed = 0;
    for (auto _ : state) {
        packed = deflate_into(maker.batch(), maker.batch_size(), out.data(), static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    if (packed == 0) return state.SkipWithError("deflate failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * maker.batch_size());
    state.counters["compressed"] = packed;
}

// The deflate of one frame's batch alone, through the per-thread stream that is set
// up once and reset for each call (what the maker and the match log use).
void BM_BatchDeflate8(benchmark::State& state) { bench_batch_deflate(state, qv::zlib_compress_into); }
BENCHMARK(BM_BatchDeflate8)->Unit(benchmark::kMicrosecond);

// Baseline: the same bytes deflated by a stream set up and ended for every call, as
// each frame's batch and log record were made before (about 270 KB allocated,
// cleared and freed each time).
void BM_BatchDeflate8_FreshStream(benchmark::State& state) {
    bench_batch_deflate(state, [](const uint8_t* in, uint32_t n, uint8_t* out, uint32_t room) -> uint32_t {
        z_stream s{};
        if (deflateInit(&s, 1) != Z_OK) return 0;
        s.next_in = const_cast<Bytef*>(in);
        s.avail_in = n;
        s.next_out = out;
        s.avail_out = room;
        const uint32_t packed = deflate(&s, Z_FINISH) == Z_STREAM_END ? room - s.avail_out : 0;
        deflateEnd(&s);
        return packed;
    });
}
BENCHMARK(BM_BatchDeflate8_FreshStream)->Unit(benchmark::kMicrosecond);

void BM_BatchReassemble8(benchmark::State& state) {
    Battle_frame& b = battle();
    if (!b.ready) return state.SkipWithError("no starter data");
    COMPRESSED_PACKET_MAKER maker;
    batch_append_frame(maker, b.frame, &b.status, b.snapshots, 8);
    if (!maker.make()) return state.SkipWithError("make failed");
    std::vector<PacketData> fragments;
    for (const PacketData* f : maker.fragments()) fragments.push_back(*f);
    maker.clear();
    Receive_queues queues;
    COMPRESSED_PACKET_QUEUE batches(queues);
    batches.set_server_connection(SERVER);
    for (auto _ : state) {
        for (const PacketData& f : fragments) {
            PacketData* p = alloc_packet();
            std::memcpy(p->wire, f.wire, f.wire_size);
            p->wire_size = f.wire_size;
            p->socket = SERVER;
            batches.push(p);
        }
        while (PacketData* p = queues.pop(b.frame)) release_packet(p);
    }
    if (batches.batches_dropped() != 0) state.SkipWithError("a batch was dropped");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (108 + 8 * 1104 + 24));
}
BENCHMARK(BM_BatchReassemble8)->Unit(benchmark::kMicrosecond);

// Baseline: the same ten messages arriving one by one, queued on their channel and drained.
void BM_BatchReassemble8_Uncompressed(benchmark::State& state) {
    Battle_frame& b = battle();
    if (!b.ready) return state.SkipWithError("no starter data");
    Receive_queues queues;
    for (auto _ : state) {
        for (const PacketData& m : b.messages) {
            PacketData* p = alloc_packet();
            std::memcpy(p->wire, m.wire, m.wire_size);
            p->wire_size = m.wire_size;
            p->socket = SERVER;
            queues.push(packet_channel(*p), p);
        }
        while (PacketData* p = queues.pop(b.frame)) release_packet(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (108 + 8 * 1104 + 24));
}
BENCHMARK(BM_BatchReassemble8_Uncompressed)->Unit(benchmark::kMicrosecond);

} // namespace
