// One machine's per-frame update in a fight: two starter machines on map00 facing
// each other, one of them walking, dashing, jumping, locking on and firing in a loop.
#include "game/player/player_update.h"
#include "platform/os/paths.h"
#include "tests/game/player/scripted_machine.h"

#include <benchmark/benchmark.h>

namespace {

// Four seconds of a fight, played round and round.
constexpr const char* FIGHT = "0 down up\n"
                              "0 tap autoaim\n"
                              "20 down dash\n"
                              "50 up dash\n"
                              "60 tap attack1\n"
                              "90 tap jump\n"
                              "91 down jump\n"
                              "120 up jump\n"
                              "121 up up\n"
                              "121 down down\n"
                              "150 tap attack2\n"
                              "180 tap attack3\n"
                              "200 up down\n"
                              "239 end\n";

void BM_PlayerUpdate(benchmark::State& state) {
    static const bool in_folder = qv::chdir_to_program_folder();
    if (!in_folder) return state.SkipWithError("no program folder");
    player_test::Scripted_match m;
    if (!m.start({{0, 0}, {1, 1}})) return state.SkipWithError("no starter match");
    m.place(0, {-300, 0, -600}, 90.0f);
    m.place(1, {300, 0, -600}, -90.0f);
    m.step();
    Input_script fight;
    std::string why;
    if (!fight.parse(FIGHT, why)) return state.SkipWithError(why.c_str());

    _PLAYERDATA& p = m.machine(0);
    _HITLIST hits;
    Player_update_world world;
    world.grid = &m.match().map.grid;
    world.hit_model = &m.match().resources.hit_models[p.character];
    world.targets = &m.match().targets;
    world.hits = &hits;
    uint32_t frame = 0;
    for (auto _ : state) {
        if (frame++ % fight.frame_count() == 0) {
            // Each round of the fight starts from the same place, with armour and boost.
            state.PauseTiming();
            m.place(0, {-300, 0, -600}, 90.0f);
            fight.rewind();
            state.ResumeTiming();
        }
        const _INPUTDATA_EX input = player_test::scripted_input(fight);
        hits.init();
        p.update(input, world, nullptr);
        benchmark::DoNotOptimize(p.position);
    }
}
BENCHMARK(BM_PlayerUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
