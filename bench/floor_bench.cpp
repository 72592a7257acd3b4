// Floor lookups for 100k random points over a generated 20,000-triangle floor: the
// grid against testing every floor triangle. Both give the same answers (checked by
// the floor tests on this same floor); the grid must be far faster.
#include "data/floor/floor_grid.h"
#include "data/floor/floor_terrain.h"

#include <benchmark/benchmark.h>

namespace {

struct Floor_fixture {
    Floor_terrain_params params = floor_benchmark_params();
    Floor_grid grid;
    std::vector<Vec3> points;
    Floor_fixture() {
        make_floor_terrain(params, grid);
        grid.build();
        points = floor_terrain_probe_points(params, 100000, 11);
    }
};

const Floor_fixture& fixture() {
    static const Floor_fixture f;
    return f;
}

void BM_FloorQueryGrid(benchmark::State& state) {
    const Floor_fixture& f = fixture();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const Vec3& p : f.points) {
            int32_t cached = -1;
            sum += f.grid.find_floor(cached, p);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triangles"] = static_cast<double>(f.grid.triangles.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.points.size()));
}
BENCHMARK(BM_FloorQueryGrid)->Unit(benchmark::kMillisecond);

void BM_FloorQueryBrute(benchmark::State& state) {
    const Floor_fixture& f = fixture();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const Vec3& p : f.points) sum += floor_find_exhaustive(f.grid.triangles, p);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triangles"] = static_cast<double>(f.grid.triangles.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.points.size()));
}
BENCHMARK(BM_FloorQueryBrute)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
