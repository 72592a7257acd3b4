// The match world: loading the resources headless and building a match on them.
#include "data/chara/character_roster.h"
#include "data/pack.h"
#include "data/voice/voice_player.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "platform/os/console.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

bool in_program_folder() {
    static const bool ok = qv::chdir_to_program_folder();
    return ok;
}

Match_services headless() {
    Match_services s;
    s.map_load_wait_ms = 0;
    return s;
}

// The whole headless load: definitions, status blocks, skeletons, motions, motion
// indexes and hit models of the starter roster.
void BM_LoadAllResourcesHeadless(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    for (auto _ : state) {
        _MATCH match;
        match.construct(headless());
        load_all_resources(match);
        benchmark::DoNotOptimize(match.resources_loaded);
    }
}
BENCHMARK(BM_LoadAllResourcesHeadless)->Unit(benchmark::kMillisecond);

// Baseline: the definition and status text files alone (no models, no hit models).
void BM_LoadRosterFilesOnly(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    Null_voice_player silent;
    for (auto _ : state) {
        Character_roster roster;
        benchmark::DoNotOptimize(roster.load_all(silent));
        pack_registry_delete();
    }
}
BENCHMARK(BM_LoadRosterFilesOnly)->Unit(benchmark::kMillisecond);

std::vector<_LOBBYENTRY> start_table(int count) {
    std::vector<_LOBBYENTRY> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        table[static_cast<size_t>(i)].init();
        table[static_cast<size_t>(i)].slot.character = i % 2;
        table[static_cast<size_t>(i)].slot.team = static_cast<uint8_t>(i % 2);
        table[static_cast<size_t>(i)].extra = 8;
    }
    return table;
}

void match_setup(benchmark::State& state, int count) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    Seeded_random random(1);
    set_simulation_random(&random);
    _MATCH match;
    match.construct(headless());
    load_all_resources(match);
    _GAMERULE rule;
    rule.init();
    const auto table = start_table(count);
    for (auto _ : state) {
        match.setup(0, table.data(), count, 0, rule, 0);
        match.place_players(false);
        match.teardown();
    }
    set_simulation_random(nullptr);
}

// Setup, placement and teardown of an eight-machine match on map00 (no wait).
void BM_MatchSetup8(benchmark::State& state) { match_setup(state, 8); }
BENCHMARK(BM_MatchSetup8)->Unit(benchmark::kMillisecond);

// Baseline: the same with one machine, so the per-machine share shows beside the map's.
void BM_MatchSetup1(benchmark::State& state) { match_setup(state, 1); }
BENCHMARK(BM_MatchSetup1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// An eight-machine match on map00 in its battle phase with a computer player for
// every machine, each following its machine's enemy-AI script at level 5: built, and
// played 600 frames into the fight so that shots are in the air.
struct Ai_match {
    Seeded_random random{3};
    _MATCH match;
    std::vector<_INPUTDATA_EX> inputs = std::vector<_INPUTDATA_EX>(8);
    std::vector<_ENEMYAI> ais = std::vector<_ENEMYAI>(8);

    Ai_match() {
        set_simulation_random(&random);
        match.construct(headless());
        match.server_build = 0;
        match.spawn_visuals = 1;
        load_all_resources(match);
        _GAMERULE rule;
        rule.init();
        rule.game_time = 0;   // no time limit: the battle goes on as long as the benchmark
        rule.game_win = 255;
        const auto table = start_table(8);
        match.setup(0, table.data(), 8, 0, rule, 0);
        for (_INPUTDATA_EX& in : inputs) in.init();
        for (int32_t i = 0; i < 8; ++i) {
            const _PLAYERDATA& p = *match.player(i);
            ais[static_cast<size_t>(i)].create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant),
                                               ENEMY_AI_FOLDER, 5);
        }
        while (match.phase != 2) match.step(inputs.data(), nullptr);
        for (int frame = 0; frame < 600; ++frame) frame_step();
    }
    ~Ai_match() { set_simulation_random(nullptr); }

    void think() {
        for (_ENEMYAI& ai : ais) ai.think(match.targets, match.time_counter, inputs[static_cast<size_t>(ai.slot)].input);
    }
    int frame_step() {
        think();
        return match.step(inputs.data(), nullptr);
    }
};

// One frame of that match: the eight AIs think, then the step. Against real time: a
// frame must take well under 16.67 ms.
void BM_MatchFrame8(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    Ai_match m;
    for (auto _ : state) benchmark::DoNotOptimize(m.frame_step());
    int32_t shots = 0;
    for (int32_t i = 0; i < m.match.player_count; ++i) shots += m.match.shot_lists[static_cast<size_t>(i)].count;
    state.counters["shots_alive"] = shots;
    state.counters["x_real_time"] = benchmark::Counter(16.6667e-3, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatchFrame8)->Unit(benchmark::kMicrosecond);

// Beside it: the eight AIs' thinking alone on the same match, frozen at its 600th
// battle frame (the share of the frame that the computer players take).
void BM_MatchFrame8_AiThinkOnly(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    Ai_match m;
    for (auto _ : state) {
        m.think();
        benchmark::DoNotOptimize(m.inputs.data());
    }
}
BENCHMARK(BM_MatchFrame8_AiThinkOnly)->Unit(benchmark::kMicrosecond);

} // namespace
