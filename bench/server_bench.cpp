// The match server's frame: an eight-machine match through the server's world, each
// frame the computer players' inputs, the step, the frame's status and snapshots and
// its compressed batch, as the tick does it; beside it the same frame's step alone.
// Every figure measures the same frames on every run, whatever the iteration count.
#include "bench/bench_match.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match_hash.h"
#include "game/replay/replay.h"
#include "net/compressed_batch.h"
#include "platform/os/paths.h"
#include "server/match_start.h"
#include "server/server_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// One iteration plays one span of a match: eight computer players on map00 under their
// enemy-AI scripts at level 5, with no time limit and a goal out of reach, from battle
// frame WARM_FRAMES to WARM_FRAMES + SPAN_FRAMES, shots in the air. The match is set up
// again and played to the span's first frame with the timers paused, and its state hash at
// the span's end must be the one the first iteration saw (else the benchmark stops with
// an error), so every run measures the same frames.
constexpr int WARM_FRAMES = 600;
constexpr int SPAN_FRAMES = 600;
constexpr uint64_t SEED = 7;

struct Server_match {
    Seeded_random random{SEED};
    Server_world world{0};
    std::vector<_INPUTDATA_EX> slots = std::vector<_INPUTDATA_EX>(8);
    std::vector<_ENEMYAI> ais;
    COMPRESSED_PACKET_MAKER maker;
    uint32_t frame = 0;
    bool loaded = false;
    uint64_t end_hash = 0;  // the state at the span's end...
    bool seen = false;      // ... once it has been played

    Server_match() {
        if (!qv::chdir_to_program_folder()) return;
        set_simulation_random(&random);
        loaded = world.load_data() != 0;
    }
    ~Server_match() { set_simulation_random(nullptr); }

    // The match set up again and played to the span's first frame; false when it cannot be.
    bool start() {
        if (!loaded) return false;
        random = Seeded_random(SEED);
        frame = 0;
        _PLAYERTABLE table;
        table.init();
        table.count = 8;
        table.cpu_count = 8;
        const std::vector<_LOBBYENTRY> entries = bench_start_table(8);
        std::copy(entries.begin(), entries.end(), table.entries);
        if (world.setup(bench_endless_rule(), table) != Server_setup_result::started) return false;
        for (_INPUTDATA_EX& s : slots) s.init();
        ais = bench_enemy_ais(world.match(), 8);
        while (world.match().phase != 2) server_frame();
        for (int battle = 0; battle < WARM_FRAMES; ++battle) server_frame();
        return world.match().phase == 2;
    }
    // The span's end: false when it is not the state seen before.
    bool finish() {
        const uint64_t hash = match_state_hash(world.match());
        const bool same = !seen || end_hash == hash;
        end_hash = hash;
        seen = true;
        world.teardown();
        return same;
    }

    void think() {
        bench_ais_think(ais, world.match(), slots);
    }
    // The tick's work for one frame: inputs, step, records, batch.
    bool server_frame() {
        think();
        world.step(slots.data(), 8);
        return world.make_batch(++frame, maker);
    }
};

// Runs `frame` over the span each iteration, `begin` (untimed) after each start; the
// figures per frame: frame_time (seconds of the measured time a frame).
template <class Begin, class Frame>
void run_spans(benchmark::State& state, Server_match& m, Begin begin, Frame frame) {
    for (auto _ : state) {
        state.PauseTiming();
        const bool started = m.start();
        if (started) begin();
        state.ResumeTiming();
        if (!started) return state.SkipWithError("no server match on the starter data");
        for (int i = 0; i < SPAN_FRAMES; ++i) frame();
        state.PauseTiming();
        const bool same = m.finish();
        state.ResumeTiming();
        if (!same) return state.SkipWithError("a span played other frames than before");
    }
    state.counters["frames"] = SPAN_FRAMES;
    state.counters["frame_time"] = benchmark::Counter(SPAN_FRAMES, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}

// Battle frames through the server's builds plus their records and compressed batches.
// Goal: at most 2% of a 16.67 ms frame (frame_time 333 us).
void BM_ServerMatchFrame8(benchmark::State& state) {
    Server_match m;
    run_spans(state, m, [] {}, [&] { benchmark::DoNotOptimize(m.server_frame()); });
    state.counters["batch_bytes"] = m.maker.compressed_size();
}
BENCHMARK(BM_ServerMatchFrame8)->Unit(benchmark::kMillisecond);

// The same frames with the match log on, as the tick runs it: each frame's records kept
// as compressed chunks of the log (a status when it changed, the snapshots every frame).
// Goal: the same 333 us.
void BM_ServerMatchFrame8_Logged(benchmark::State& state) {
    Server_match m;
    Server_match_log log;
    log.logging = true;
    _PLAYERTABLE table;
    table.init();
    run_spans(state, m, [&] { log.start(bench_endless_rule(), table); },
              [&] {
                  benchmark::DoNotOptimize(m.server_frame());
                  log.record_frame(static_cast<int32_t>(m.frame), m.world.frame());
              });
    if (log.current)
        state.counters["log_bytes_per_frame"] = benchmark::Counter(
            static_cast<double>(log.current->snapshots.packed.size() + log.current->statuses.packed.size()) /
            static_cast<double>(std::max<int32_t>(log.current->snapshot_count(), 1)));
}
BENCHMARK(BM_ServerMatchFrame8_Logged)->Unit(benchmark::kMillisecond);

// Baseline: the same frames without the records and the batch (the computer players'
// inputs and the step only).
void BM_ServerMatchFrame8_StepOnly(benchmark::State& state) {
    Server_match m;
    run_spans(state, m, [] {}, [&] {
        m.think();
        benchmark::DoNotOptimize(m.world.match().step(m.slots.data(), nullptr));
    });
}
BENCHMARK(BM_ServerMatchFrame8_StepOnly)->Unit(benchmark::kMillisecond);

} // namespace
