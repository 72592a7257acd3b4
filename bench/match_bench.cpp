// The match world: loading the resources headless and building a match on them.
#include "bench/bench_match.h"
#include "data/chara/character_roster.h"
#include "data/pack.h"
#include "data/voice/voice_player.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/match/match_hash.h"
#include "game/records/game_type.h"
#include "game/replay/replay_match.h"
#include "platform/os/console.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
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
        rule.game_time = 0;   // no time limit and no goal within reach
        rule.game_win = 255;
        const auto table = start_table(8);
        match.setup(0, table.data(), 8, 0, rule, 0);
        for (_INPUTDATA_EX& in : inputs) in.init();
        ais = bench_enemy_ais(match, 8);
        while (match.phase != 2) match.step(inputs.data(), nullptr);
        for (int frame = 0; frame < 600; ++frame) frame_step();
    }
    ~Ai_match() { set_simulation_random(nullptr); }

    void think() {
        bench_ais_think(ais, match, inputs);
    }
    int frame_step() {
        think();
        return match.step(inputs.data(), nullptr);
    }
};

// ---- A fixed span of matches -------------------------------------------------------------
//
// The frame figures measure the same frames on every run, whatever the iteration count:
// one iteration plays the opening of three eight-machine matches on map00 that differ only
// in their seed, each from GO (the first battle frame) to battle frame SPAN_FRAMES, every
// machine driven by its enemy-AI script at level 5. Each match is set up and stepped to GO
// again with the timers paused, and its state hash at the end of the span must be the one
// the first iteration saw (else the benchmark stops with an error).

constexpr int SPAN_FRAMES = 1200;                       // 20 s of battle from GO
constexpr uint64_t SPAN_SEEDS[] = {3, 5, 7};
constexpr int SPAN_SEED_COUNT = static_cast<int>(std::size(SPAN_SEEDS));
constexpr double FRAME_SECONDS = 16.6667e-3;            // a frame of real time

struct Span_matches {
    Seeded_random random{SPAN_SEEDS[0]};
    _MATCH match;
    _GAMERULE rule;
    std::vector<_LOBBYENTRY> table = start_table(8);
    std::vector<_INPUTDATA_EX> inputs = std::vector<_INPUTDATA_EX>(8);
    std::vector<_ENEMYAI> ais;
    uint64_t end_hash[SPAN_SEED_COUNT] = {};  // the state at the end of each span...
    bool seen[SPAN_SEED_COUNT] = {};          // ... once it has been played
    int64_t shots_fired = 0;                   // in the spans of the last iteration

    Span_matches() {
        set_simulation_random(&random);
        match.construct(headless());
        match.server_build = 0;
        match.spawn_visuals = 1;
        load_all_resources(match);
        rule.init();
        rule.game_time = 0;   // no time limit and no goal within reach: the span decides
        rule.game_win = 255;
    }
    ~Span_matches() { set_simulation_random(nullptr); }

    // The match of seed number `k`, set up and stepped to GO with fresh computer players.
    void start(int k) {
        random = Seeded_random(SPAN_SEEDS[k]);
        match.setup(0, table.data(), 8, 0, rule, 0);
        for (_INPUTDATA_EX& in : inputs) in.init();
        ais = bench_enemy_ais(match, 8);
        while (match.phase != 2) match.step(inputs.data(), nullptr);
    }
    void think() {
        bench_ais_think(ais, match, inputs);
    }
    int step() { return match.step(inputs.data(), nullptr); }
    // The end of the span of seed number `k`: false when it is not the state seen before.
    bool finish(int k) {
        if (k == 0) shots_fired = 0;
        shots_fired += match.next_shot_id - 1 - match.player_count;
        const uint64_t hash = match_state_hash(match);
        const bool same = !seen[k] || end_hash[k] == hash;
        end_hash[k] = hash;
        seen[k] = true;
        match.teardown();
        return same;
    }
};

void report_span(benchmark::State& state, const Span_matches& m) {
    const double frames = double{SPAN_FRAMES} * SPAN_SEED_COUNT;
    state.counters["frames"] = frames;
    state.counters["shots_fired"] = static_cast<double>(m.shots_fired);
    // Seconds of the measured time per frame, and seconds of play per second measured.
    state.counters["frame_time"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    state.counters["x_real_time"] =
        benchmark::Counter(frames * FRAME_SECONDS, benchmark::Counter::kIsIterationInvariantRate);
}

// Every frame of the spans: the eight AIs think, then the step. Against real time: a
// frame must take well under 16.67 ms (x_real_time: seconds of play per second of CPU
// time, the set-ups left out).
void BM_MatchFrame8(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    Span_matches m;
    for (auto _ : state) {
        for (int k = 0; k < SPAN_SEED_COUNT; ++k) {
            state.PauseTiming();
            m.start(k);
            state.ResumeTiming();
            for (int frame = 0; frame < SPAN_FRAMES; ++frame) {
                m.think();
                benchmark::DoNotOptimize(m.step());
            }
            state.PauseTiming();
            const bool same = m.finish(k);
            state.ResumeTiming();
            if (!same) return state.SkipWithError("a span played other frames than before");
        }
    }
    report_span(state, m);
}
BENCHMARK(BM_MatchFrame8)->Unit(benchmark::kMillisecond);

// Beside it: the eight AIs' thinking alone in the same frames, the share of the frame
// that the computer players take. Their thinking is far shorter than pausing the timers
// around every step would cost, so each frame's thinking is timed on the steady clock
// (two reads of it a frame are in the figure) and the sum is the iteration's time. The
// steps cost a hundred times the timed part, so one iteration (3,600 frames) is enough.
void BM_MatchFrame8_AiThinkOnly(benchmark::State& state) {
    if (!in_program_folder()) return state.SkipWithError("no program folder");
    using Clock = std::chrono::steady_clock;
    Span_matches m;
    for (auto _ : state) {
        Clock::duration thinking{};
        for (int k = 0; k < SPAN_SEED_COUNT; ++k) {
            m.start(k);
            for (int frame = 0; frame < SPAN_FRAMES; ++frame) {
                const Clock::time_point begin = Clock::now();
                m.think();
                benchmark::DoNotOptimize(m.inputs.data());
                thinking += Clock::now() - begin;
                m.step();
            }
            if (!m.finish(k)) return state.SkipWithError("a span played other frames than before");
        }
        state.SetIterationTime(std::chrono::duration<double>(thinking).count());
    }
    report_span(state, m);
}
BENCHMARK(BM_MatchFrame8_AiThinkOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
