// The machines' bodies: the body hit volumes of eight posed starter machines rebuilt
// from their hit models, against posing the same eight machines (the pose is what
// every machine computes every frame before its body is rebuilt).
#include "bench/bench_match.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/player/player_data.h"
#include "platform/os/console.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int MACHINES = 8;

// A headless match of eight starter machines, each placed, playing its walk and bent
// at the chest, posed once.
struct Eight_machines {
    Seeded_random random{3};
    _MATCH match;
    std::vector<_HITLIST> lists;
    bool ready = false;

    Eight_machines() {
        if (!qv::chdir_to_program_folder()) return;
        set_simulation_random(&random);
        Match_services services;
        services.map_load_wait_ms = 0;
        match.construct(services);
        load_all_resources(match);
        const std::vector<_LOBBYENTRY> table = bench_start_table(MACHINES);
        _GAMERULE rule;
        rule.init();
        if (!match.setup(0, table.data(), MACHINES, 0, rule, 0)) return;
        match.place_players(false);
        lists.resize(MACHINES);
        for (int i = 0; i < MACHINES; ++i) {
            _PLAYERDATA& p = *match.player(i);
            p.pose.chest_pitch = 10.0f + static_cast<float>(i);
            p.set_motion_by_name(0, "walk", 0, 30.0f * static_cast<float>(i));
            p.pose_body(hit_model(p), lists[static_cast<size_t>(i)], nullptr);
        }
        ready = true;
    }
    ~Eight_machines() { set_simulation_random(nullptr); }

    const _HITBOXLIST* hit_model(const _PLAYERDATA& p) const { return &match.resources.hit_models[p.character]; }
};

void BM_BuildBodyHits8(benchmark::State& state) {
    auto world = std::make_unique<Eight_machines>();
    if (!world->ready) return state.SkipWithError("no starter data beside the program");
    for (auto _ : state) {
        for (int i = 0; i < MACHINES; ++i) {
            _PLAYERDATA& p = *world->match.player(i);
            _HITLIST& list = world->lists[static_cast<size_t>(i)];
            list.init();
            p.build_body_hits(world->hit_model(p), list);
            benchmark::DoNotOptimize(p.hit.bound_radius);
        }
    }
    state.counters["boxes"] = world->match.player(0)->hit.shapes->count;
}
BENCHMARK(BM_BuildBodyHits8)->Unit(benchmark::kMicrosecond);

// Baseline: the pose of the same eight machines (both layers sampled, bones twisted).
void BM_PoseCharacter8(benchmark::State& state) {
    auto world = std::make_unique<Eight_machines>();
    if (!world->ready) return state.SkipWithError("no starter data beside the program");
    for (auto _ : state) {
        for (int i = 0; i < MACHINES; ++i) {
            _PLAYERDATA& p = *world->match.player(i);
            p.twist_bones();
            p.model->compute_pose_without_keys(p.model_pose, false);
            benchmark::DoNotOptimize(p.model_pose.skinning.data());
        }
    }
    state.counters["bones"] = world->match.player(0)->model->bone_count;
}
BENCHMARK(BM_PoseCharacter8)->Unit(benchmark::kMicrosecond);

} // namespace
