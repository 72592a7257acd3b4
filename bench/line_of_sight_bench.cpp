// The lock-on's line of sight over map00 for 2000 random lines between eye-height
// points up to the lock range apart: the search through the trace index against the
// full march it replaces (the same answers, checked by the line-of-sight tests).
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/player/line_of_sight.h"
#include "game/records/game_type.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct Sight_fixture {
    // One query with its direction and length worked out in advance, so the timed loop runs
    // nothing but the search.
    struct Line {
        Vec3 from, to, unit;
        float distance;
    };
    _MATCH match;
    std::vector<Line> lines;
    // Stays false when the program folder or the match setup fails; the benchmarks then stop with
    // an error.
    bool ready = false;

    Sight_fixture() {
        if (!qv::chdir_to_program_folder()) return;
        Seeded_random random(1);
        set_simulation_random(&random);
        Match_services services;
        services.map_load_wait_ms = 0;
        match.construct(services);
        load_all_resources(match);
        _GAMERULE rule;
        rule.init();
        std::vector<_LOBBYENTRY> table(1);
        table[0].init();
        table[0].extra = SLOT_VALUE_IN_PLAY;
        ready = match.setup(0, table.data(), 1, 0, rule, 0);
        // `random` is local to this constructor, so the simulation must let go of it before it
        // goes out of scope.
        set_simulation_random(nullptr);
        const Floor_grid& grid = match.map.grid;
        // A generator of its own with a fixed seed: the lines do not depend on how many numbers
        // the setup drew.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> x(grid.minimum.x, grid.maximum.x), y(0, 900),
            z(grid.minimum.z, grid.maximum.z), unit(-1, 1), length(100, 2500);
        for (int i = 0; i < 2000; ++i) {
            const Vec3 from{x(rng), y(rng), z(rng)};
            // Scaling the vertical part before normalizing keeps most lines fairly flat: (1, 1, 0)
            // becomes (1, 0.3, 0), about 17 degrees up. Only the start is held inside the grid's
            // bounds; the end may lie beyond them.
            const Vec3 to = from + vec3_normalize({unit(rng), unit(rng) * 0.3f, unit(rng)}) * length(rng);
            // Direction and length are taken from the rounded end points, not from the drawn
            // values, so all four fields agree.
            const Vec3 v = to - from;
            const float distance = vec3_length(v);
            lines.push_back({from, to, {v.x / distance, v.y / distance, v.z / distance}, distance});
        }
    }
};

Sight_fixture& fixture() {
    static Sight_fixture f;
    return f;
}

// The search is a template argument, so both versions run through the same loop over the same
// lines.
template <bool (*Sight)(const Floor_grid&, Vec3, Vec3, Vec3, float)>
void run_lines(benchmark::State& state) {
    Sight_fixture& f = fixture();
    if (!f.ready) return state.SkipWithError("no starter match");
    for (auto _ : state) {
        int clear = 0;
        // Adds 1 for each call that returns true; using the sum keeps the calls from being
        // optimized away.
        for (const Sight_fixture::Line& l : f.lines) clear += Sight(f.match.map.grid, l.from, l.to, l.unit, l.distance);
        benchmark::DoNotOptimize(clear);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.lines.size()));
}

void BM_LineOfSight(benchmark::State& state) { run_lines<line_of_sight>(state); }
BENCHMARK(BM_LineOfSight)->Unit(benchmark::kMicrosecond);

// Baseline: the full march, every triangle of every cell reached.
void BM_LineOfSightMarched(benchmark::State& state) { run_lines<line_of_sight_marched>(state); }
BENCHMARK(BM_LineOfSightMarched)->Unit(benchmark::kMicrosecond);

}  // namespace
