// Shot traces and shot steps, headless.
//
// BM_TraceMapGrid against BM_TraceMapBrute: 100k random segments (20 to 800 units,
// width 4, either bounce) traced against the 20,000-triangle generated floor, once by
// the grid walk and once by testing every triangle. The trace tests check that both
// give the same answers; the sums reported here must match too.
// BM_ShotStep1000: one frame of 1,000 live bullets over that floor.
#include "data/floor/floor_terrain.h"
#include "game/shots/shot_kinds.h"
#include "game/shots/shot_trace.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times map traces and bullet steps over one generated floor. The fixture builds the floor, its
// grid and a fixed list of segments once, and the benchmarks share it read-only. The two trace
// benchmarks pass the same segments and width through one loop and differ only in the trace
// function, so their hit and distance counters can be compared directly. The shot benchmark uses
// only the grid, and puts its bullets back at their starting places before each timed step.
struct Segment {
    Vec3 start, end, facing;
    int bounce;
};

struct Trace_fixture {
    Floor_grid grid;
    std::vector<Segment> segments;
    // The seeds are fixed, so every run traces the same segments.
    Trace_fixture() {
        const Floor_terrain_params params = floor_benchmark_params();
        make_floor_terrain(params, grid);
        grid.build();
        const std::vector<Vec3> starts = floor_terrain_probe_points(params, 100000, 29);
        std::mt19937 rng(31);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), length(20.0f, 800.0f);
        for (size_t i = 0; i < starts.size(); ++i) {
            Vec3 d{unit(rng), unit(rng), unit(rng)};
            d = vec3_normalize(d);
            // A zero vector has no direction to normalize, so it is replaced by one pointing
            // straight down.
            if (d == Vec3{}) d = {0, -1, 0};
            // The bounce flag alternates with the index, so half of the 100,000 segments use each
            // setting. The facing is the unit direction from start to end.
            segments.push_back({starts[i], starts[i] + d * length(rng), d, static_cast<int>(i % 2)});
        }
    }
};

// Built on the first call. Callers fetch it before their timed loop, so the build is not measured.
const Trace_fixture& trace_fixture() {
    static const Trace_fixture f;
    return f;
}

template <class Trace>
void run_traces(benchmark::State& state, Trace trace) {
    const Trace_fixture& f = trace_fixture();
    int64_t hits = 0;
    double distance = 0;
    for (auto _ : state) {
        // Both sums restart on each pass, so the counters describe a single pass. Otherwise the
        // grid's many iterations could not be compared with the brute run's one.
        hits = 0;
        distance = 0;
        for (const Segment& s : f.segments) {
            const Map_trace_hit h = trace(f, s);
            hits += h.result != 0;
            distance += h.distance;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["distance_sum"] = distance;
    state.counters["triangles"] = static_cast<double>(f.grid.triangles.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.segments.size()));
}

void BM_TraceMapGrid(benchmark::State& state) {
    run_traces(state, [](const Trace_fixture& f, const Segment& s) {
        return map_trace(f.grid, s.start, s.end, 4.0f, s.facing, s.bounce);
    });
}
BENCHMARK(BM_TraceMapGrid)->Unit(benchmark::kMillisecond);

void BM_TraceMapBrute(benchmark::State& state) {
    run_traces(state, [](const Trace_fixture& f, const Segment& s) {
        return map_trace_exhaustive(f.grid.triangles, s.start, s.end, 4.0f, s.facing, s.bounce);
    });
}
// One pass is already about 100,000 x 20,000 = 2 billion triangle tests, so it runs once.
BENCHMARK(BM_TraceMapBrute)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShotStep1000(benchmark::State& state) {
    const Trace_fixture& f = trace_fixture();
    Shot_list list;
    std::mt19937 rng(37);
    std::uniform_real_distribution<float> x(100.0f, 9900.0f), z(100.0f, 9500.0f), unit(-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        _SHOTREQUEST r{};
        r.set(1, 1, 1, {x(rng), 300.0f, z(rng)}, {unit(rng) * 30.0f, 0.0f, unit(rng) * 30.0f}, 10, 2, 0, 0, 1, 1, 0);
        create_shot(list, 0, i + 1, &f.grid, {}, {}, r);
    }
    // Positions are recorded in list order, not creation order, so the reset below can pair them
    // by index. This holds while the list keeps its nodes and their order.
    std::vector<Vec3> starts;
    for (_PLSHOT* s = list.first; s; s = s->next) starts.push_back(s->position);
    _HITLIST hits;
    Shot_request_queue requests;
    Shot_update_args args;
    args.floor = &f.grid;
    args.owner_hits = &hits;
    args.requests = &requests;
    int64_t ended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        size_t i = 0;
        for (_PLSHOT* s = list.first; s; s = s->next, ++i) {
            s->age = 0;  // keep every bullet alive and in the air
            s->position = starts[i];
        }
        // Empties what the previous step may have left, so hits and requests do not pile up from
        // one iteration to the next.
        hits.init();
        requests.clear();
        state.ResumeTiming();
        // The return values are summed over all iterations, so this counter, unlike the trace
        // counters, covers the whole run.
        for (_PLSHOT* s = list.first; s; s = s->next) ended += s->update(args);
    }
    state.counters["ended"] = static_cast<double>(ended);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ShotStep1000)->Unit(benchmark::kMicrosecond);

}  // namespace
