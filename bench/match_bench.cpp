// The match world: loading the resources headless and building a match on them.
#include "data/chara/character_roster.h"
#include "data/pack.h"
#include "data/voice/voice_player.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/records/game_type.h"
#include "game/replay/replay_match.h"
#include "platform/os/console.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
        table[static_cast<size_t>(i)].extra = SLOT_VALUE_IN_PLAY;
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

// ==== Replay recording =====================================================================

namespace {

// The records of 600 frames of that match's battle, as the server builds them after
// each step: the input every recording benchmark compresses, frame after frame.
const std::vector<Replay_frame_records>& battle_frames() {
    static const std::vector<Replay_frame_records> frames = [] {
        std::vector<Replay_frame_records> out(600);
        Ai_match m;
        for (Replay_frame_records& f : out) {
            m.frame_step();
            replay_build_frame(m.match, f);
        }
        return out;
    }();
    return frames;
}

// One frame into a replay: the status and the eight snapshots, each compressed on its
// own (zlib level 1) and appended to its chunk list. The counters give the bytes a
// minute (3,600 frames) of this battle takes in a replay and as raw records.
void BM_ReplayRecordFrame(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    const auto& frames = battle_frames();
    Replay_recording recording;
    _PLAYERTABLE table;
    table.init();
    _GAMERULE rule;
    rule.init();
    size_t i = 0;
    uint64_t file_bytes = 0, frames_kept = 0;
    // What the frames recorded so far take in a file: packed bytes and chunk headers.
    const auto count_recording = [&] {
        const _REPLAY& r = recording.replay();
        file_bytes += r.statuses.packed.size() + r.snapshots.packed.size() +
                      REPLAY_CHUNK_HEADER_SIZE * static_cast<uint64_t>(r.status_count() + r.snapshot_count());
        frames_kept += static_cast<uint64_t>(recording.frames());
    };
    for (auto _ : state) {
        if (i == frames.size()) {
            count_recording();
            i = 0;
        }
        if (i == 0) recording.start(rule, table, 0, REPLAY_DEFAULT_LEVEL);
        benchmark::DoNotOptimize(recording.record_frame(frames[i++]));
    }
    count_recording();
    const uint64_t packed = file_bytes;
    const double per_frame = frames_kept ? static_cast<double>(packed) / static_cast<double>(frames_kept) : 0.0;
    state.counters["replay_bytes_per_min"] = per_frame * 3600.0;
    state.counters["record_bytes_per_min"] = (sizeof(_FRAMESTATUS) + sizeof(_SNAPSHOT)) * 3600.0;
    state.counters["sent_bytes_per_min"] = (sizeof(_MATCHSTATUS) + 8 * sizeof(_PLAYERSNAPSHOT)) * 3600.0;
}
BENCHMARK(BM_ReplayRecordFrame)->Unit(benchmark::kMicrosecond);

// Baseline: the same frames kept raw, the status and snapshot records copied as they
// are into one growing store (what recording costs without compression).
void BM_ReplayRecordFrame_RawCopy(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    const auto& frames = battle_frames();
    std::vector<uint8_t> store;
    size_t i = 0;
    for (auto _ : state) {
        if (i == frames.size()) i = 0;
        if (i == 0) store.clear();
        _FRAMESTATUS status{frames[i].status, static_cast<int32_t>(i + 1), 0, 0};
        _SNAPSHOT snapshot;
        snapshot.init();
        snapshot.frame = static_cast<int32_t>(i + 1);
        std::copy_n(frames[i].snapshots, frames[i].count, snapshot.players);
        const auto* s = reinterpret_cast<const uint8_t*>(&status);
        const auto* p = reinterpret_cast<const uint8_t*>(&snapshot);
        store.insert(store.end(), s, s + sizeof status);
        store.insert(store.end(), p, p + sizeof snapshot);
        benchmark::DoNotOptimize(store.data());
        ++i;
    }
}
BENCHMARK(BM_ReplayRecordFrame_RawCopy)->Unit(benchmark::kMicrosecond);

} // namespace
// ==== end of replay recording ==============================================================
