// The per-frame records of an eight-machine battle: the server building its eight
// snapshots, and a client applying them through the network update.
#include "bench/bench_match.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/match/match_snapshot.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A server's match of eight computer players on map00 and a client's copy of it fed
// its records, 600 frames into the battle and on to a frame with at least six shot
// events; that frame's records kept, with the events the server's queues held before
// its snapshots took them.
struct Record_pair {
    Seeded_random server_random{5}, client_random{6};
    _MATCH server, client;
    std::vector<_INPUTDATA_EX> inputs = std::vector<_INPUTDATA_EX>(8);
    std::vector<_ENEMYAI> ais = std::vector<_ENEMYAI>(8);
    _MATCHSTATUS status{};
    _PLAYERSNAPSHOT snapshots[MATCH_MAX_MACHINES]{};
    std::vector<std::vector<_SHOTSPAWN>> spawns = std::vector<std::vector<_SHOTSPAWN>>(8);
    std::vector<std::vector<_SHOTEND>> ends = std::vector<std::vector<_SHOTEND>>(8);
    bool ready = false;

    Record_pair() {
        if (!qv::chdir_to_program_folder()) return;
        const std::vector<_LOBBYENTRY> table = bench_start_table(8);
        const _GAMERULE rule = bench_endless_rule();
        Match_services services;
        services.map_load_wait_ms = 0;
        for (_MATCH* m : {&server, &client}) {
            set_simulation_random(m == &server ? &server_random : &client_random);
            m->construct(services);
            m->server_build = 0;
            m->spawn_visuals = 1;
            load_all_resources(*m);
            if (!m->setup(0, table.data(), 8, 0, rule, 0)) return;
        }
        for (_INPUTDATA_EX& in : inputs) in.init();
        ais = bench_enemy_ais(server, 8);
        for (int battle = 0; battle < 600;) {
            frame();
            if (server.phase == 2) ++battle;
        }
        // On to a frame with shots made and ended in it.
        for (int more = 0; more < 600 && events() < 6; ++more) frame();
        ready = true;
    }
    ~Record_pair() { set_simulation_random(nullptr); }

    void frame() {
        set_simulation_random(&server_random);
        bench_ais_think(ais, server, inputs);
        server.step(inputs.data(), nullptr);
        for (int32_t i = 0; i < 8; ++i) {
            const _PLAYERDATA& p = *server.player(i);
            spawns[static_cast<size_t>(i)].clear();
            ends[static_cast<size_t>(i)].clear();
            p.attack.spawn_events.for_each([&](const _SHOTSPAWN& s) { spawns[static_cast<size_t>(i)].push_back(s); });
            p.attack.end_events.for_each([&](const _SHOTEND& e) { ends[static_cast<size_t>(i)].push_back(e); });
        }
        match_build_frame_records(server, status, snapshots);
        set_simulation_random(&client_random);
        match_apply_remote_frame(client, &status, snapshots, 8, true, nullptr, nullptr);
        match_finish_remote_frame(client);
    }

    int events() const {
        int n = 0;
        for (int32_t i = 0; i < 8; ++i) n += snapshots[i].spawn_count + snapshots[i].end_count;
        return n;
    }

    // The server's queues as they were before the last frame's snapshots.
    void queue_events_again() {
        for (int32_t i = 0; i < 8; ++i) {
            _PLAYERDATA& p = *server.player(i);
            for (const _SHOTSPAWN& s : spawns[static_cast<size_t>(i)]) shot_spawn_push_bounded(p.attack.spawn_events, s);
            for (const _SHOTEND& e : ends[static_cast<size_t>(i)]) shot_end_push_bounded(p.attack.end_events, e);
        }
    }
};

Record_pair& pair() {
    static Record_pair* made = nullptr;
    if (!made) made = new Record_pair();   // kept for the whole run: loading both worlds takes a while
    return *made;
}

// The status and eight snapshots of a battle frame built from the server's world,
// taking the frame's shot events from its queues.
void BM_SnapshotBuild8(benchmark::State& state) {
    Record_pair& m = pair();
    if (!m.ready) return state.SkipWithError("no starter data");
    _MATCHSTATUS status;
    _PLAYERSNAPSHOT out[MATCH_MAX_MACHINES];
    for (auto _ : state) {
        m.queue_events_again();
        benchmark::DoNotOptimize(match_build_frame_records(m.server, status, out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t{84 + 8 * 1080});
    int events = 0;
    for (int32_t i = 0; i < 8; ++i) events += out[i].spawn_count + out[i].end_count;
    state.counters["events"] = events;
}
BENCHMARK(BM_SnapshotBuild8)->Unit(benchmark::kMicrosecond);

// Baseline: the same events queued again and taken off, and the nine records copied
// whole from ones built before (what the records cost beside building them).
void BM_SnapshotBuild8_CopyOnly(benchmark::State& state) {
    Record_pair& m = pair();
    if (!m.ready) return state.SkipWithError("no starter data");
    _MATCHSTATUS status;
    _PLAYERSNAPSHOT out[MATCH_MAX_MACHINES];
    for (auto _ : state) {
        m.queue_events_again();
        for (int32_t i = 0; i < 8; ++i) match_player_queues_clear(m.server, i);
        std::memcpy(&status, &m.status, sizeof status);
        std::memcpy(out, m.snapshots, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t{84 + 8 * 1080});
}
BENCHMARK(BM_SnapshotBuild8_CopyOnly)->Unit(benchmark::kMicrosecond);

// The client's update of all eight machines from a battle frame's snapshots: each
// checked, taken, and the machine bent, posed, its camera and lock-on refreshed (the
// events it queues are emptied again each time).
void BM_SnapshotApply8(benchmark::State& state) {
    Record_pair& m = pair();
    if (!m.ready) return state.SkipWithError("no starter data");
    set_simulation_random(&m.client_random);
    for (auto _ : state) {
        for (int32_t i = 0; i < 8; ++i) benchmark::DoNotOptimize(m.client.apply_player_snapshot(i, &m.snapshots[i], nullptr, nullptr));
        for (int32_t i = 0; i < 8; ++i) match_player_queues_clear(m.client, i);
    }
}
BENCHMARK(BM_SnapshotApply8)->Unit(benchmark::kMicrosecond);

// Baseline: the same eight machines carried forward one frame without a snapshot (the
// same pose, camera and lock-on, with the server's movement instead of the record).
void BM_SnapshotApply8_CarryForward(benchmark::State& state) {
    Record_pair& m = pair();
    if (!m.ready) return state.SkipWithError("no starter data");
    set_simulation_random(&m.client_random);
    for (auto _ : state) {
        for (int32_t i = 0; i < 8; ++i) benchmark::DoNotOptimize(m.client.apply_player_snapshot(i, nullptr, nullptr, nullptr));
        // Back where the server has them, so every pass starts from the same frame.
        for (int32_t i = 0; i < 8; ++i) m.client.player(i)->position = m.snapshots[i].position;
    }
}
BENCHMARK(BM_SnapshotApply8_CarryForward)->Unit(benchmark::kMicrosecond);

} // namespace
