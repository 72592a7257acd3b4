// The match server's frame: an eight-machine match through the server's world, each
// frame the computer players' inputs, the step, the frame's status and snapshots and
// its compressed batch, as the tick does it; beside it the same frame's step alone.
#include "bench/bench_match.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/replay/replay.h"
#include "net/compressed_batch.h"
#include "platform/os/paths.h"
#include "server/match_start.h"
#include "server/server_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Eight computer players on map00 under their enemy-AI scripts at level 5, with no
// time limit and a goal out of reach, 600 frames into the battle.
struct Server_match {
    Seeded_random random{7};
    Server_world world{0};
    std::vector<_INPUTDATA_EX> slots = std::vector<_INPUTDATA_EX>(8);
    std::vector<_ENEMYAI> ais = std::vector<_ENEMYAI>(8);
    COMPRESSED_PACKET_MAKER maker;
    uint32_t frame = 0;
    bool ready = false;

    Server_match() {
        if (!qv::chdir_to_program_folder()) return;
        set_simulation_random(&random);
        if (world.load_data() == 0) return;
        _PLAYERTABLE table;
        table.init();
        table.count = 8;
        table.cpu_count = 8;
        const std::vector<_LOBBYENTRY> entries = bench_start_table(8);
        std::copy(entries.begin(), entries.end(), table.entries);
        if (world.setup(bench_endless_rule(), table) != Server_setup_result::started) return;
        for (_INPUTDATA_EX& s : slots) s.init();
        for (int32_t i = 0; i < 8; ++i) {
            const _PLAYERDATA& p = *world.match().player(i);
            ais[static_cast<size_t>(i)].create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant),
                                               ENEMY_AI_FOLDER, 5);
        }
        while (world.match().phase != 2) server_frame();
        for (int battle = 0; battle < 600; ++battle) server_frame();
        ready = world.match().phase == 2;
    }
    ~Server_match() { set_simulation_random(nullptr); }

    void think() {
        for (_ENEMYAI& ai : ais)
            ai.think(world.match().targets, world.match().time_counter, slots[static_cast<size_t>(ai.slot)].input);
    }
    // The tick's work for one frame: inputs, step, records, batch.
    bool server_frame() {
        think();
        world.step(slots.data(), 8);
        return world.make_batch(++frame, maker);
    }
};

// One battle frame through the server's builds plus its records and compressed batch.
// Goal: at most 2% of a 16.67 ms frame (333 us).
void BM_ServerMatchFrame8(benchmark::State& state) {
    Server_match m;
    if (!m.ready) return state.SkipWithError("no server match on the starter data");
    for (auto _ : state) benchmark::DoNotOptimize(m.server_frame());
    state.counters["batch_bytes"] = m.maker.compressed_size();
}
BENCHMARK(BM_ServerMatchFrame8)->Unit(benchmark::kMicrosecond);

// The same frame with the match log on, as the tick runs it: the frame's records kept as
// compressed chunks of the log (a status when it changed, the snapshots every frame).
// Goal: the same 333 us.
void BM_ServerMatchFrame8_Logged(benchmark::State& state) {
    Server_match m;
    if (!m.ready) return state.SkipWithError("no server match on the starter data");
    Server_match_log log;
    log.logging = true;
    _PLAYERTABLE table;
    table.init();
    log.start(bench_endless_rule(), table);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.server_frame());
        log.record_frame(static_cast<int32_t>(m.frame), m.world.frame());
    }
    state.counters["log_bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(log.current->snapshots.packed.size() + log.current->statuses.packed.size()) /
                           static_cast<double>(std::max<int32_t>(log.current->snapshot_count(), 1)));
}
BENCHMARK(BM_ServerMatchFrame8_Logged)->Unit(benchmark::kMicrosecond);

// Baseline: the same match's frame without the records and the batch (the computer
// players' inputs and the step only).
void BM_ServerMatchFrame8_StepOnly(benchmark::State& state) {
    Server_match m;
    if (!m.ready) return state.SkipWithError("no server match on the starter data");
    for (auto _ : state) {
        m.think();
        benchmark::DoNotOptimize(m.world.match().step(m.slots.data(), nullptr));
    }
}
BENCHMARK(BM_ServerMatchFrame8_StepOnly)->Unit(benchmark::kMicrosecond);

} // namespace
