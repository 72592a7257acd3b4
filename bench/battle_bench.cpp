// One drawn battle frame at 800 x 600 in a headless window (offscreen video driver,
// software rasterizer): the starter stage, eight machines posed by a few stepped
// frames, 200 effect models from the sorted effect list and the watched machine's
// HUD with the phase overlay. Its baseline is BM_ClearFrame (title_bench.cpp), a
// frame that is only cleared and presented, in the same run. Each frame ends with
// one pixel read back, so the software rasterizer has finished it inside the timing.
#include "bench_match.h"
#include "bench_window.h"

#include "client/battle/battle_panels.h"
#include "client/battle/match_view.h"
#include "client/shell/model_device.h"
#include "game/core/random_source.h"
#include "game/draw/draw_list.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int MACHINES = 8;
constexpr int EFFECTS = 200;

struct Battle_bench_setup {
    qv::gfx::Window window;
    Render_device record;
    std::unique_ptr<Client_model_device> models;
    Seeded_random random{2026};
    _MATCH match;
    std::vector<int8_t> effect_models;   // shot model slots that hold a model
    bool ok = false;

    Battle_bench_setup() {
        if (!open_bench_window(window, record, "battle bench", WIDTH, HEIGHT)) return;
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        models = std::make_unique<Client_model_device>(record.gfx(), shared_device_lock());
        set_simulation_random(&random);
        Match_services services;
        services.device = models.get();
        services.map_load_wait_ms = 0;
        match.construct(services);
        load_all_resources(match);
        const std::vector<_LOBBYENTRY> table = bench_start_table(MACHINES);
        if (!match.setup(0, table.data(), MACHINES, 0, bench_endless_rule(), 0)) return;
        match.place_players(false);
        match.phase = 2;
        match.watched_player = 0;
        // A few drawn steps: every machine posed, the camera behind the watched one.
        std::array<_INPUTDATA_EX, MACHINES> inputs;
        for (_INPUTDATA_EX& in : inputs) in.init();
        Match_step_view view;
        view.drawn_frame = true;
        for (int frame = 0; frame < 30; ++frame) match.step(inputs.data(), &view);
        for (int i = 0; i < SHOT_MODEL_SLOTS; ++i)
            if (match.resources.models->shots[static_cast<size_t>(i)].main()) effect_models.push_back(static_cast<int8_t>(i));
        if (effect_models.empty()) return;
        queue_effects();
        ok = true;
    }
    ~Battle_bench_setup() {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        match.destroy();
        if (models) models->collect_released();
        set_simulation_random(nullptr);
    }

    // 200 effects on a ring around the watched machine, in front of the camera.
    void queue_effects() {
        const Vec3 centre = match.player(0)->position;
        for (int i = 0; i < EFFECTS; ++i) {
            const float a = static_cast<float>(i) * 0.0314159f;
            const float r = 60.0f + static_cast<float>(i % 10) * 25.0f;
            const Vec3 at{centre.x + r * std::cos(a), centre.y + 20.0f + static_cast<float>(i % 7) * 10.0f,
                          centre.z + r * std::sin(a)};
            queue_effect_item(match.effect_draws, 0, at, {1.0f, 1.0f, 1.0f}, {0.0f, static_cast<float>(i * 7), 0.0f},
                              effect_models[static_cast<size_t>(i) % effect_models.size()], 0);
        }
    }
};

Battle_bench_setup& setup() {
    static Battle_bench_setup s;
    return s;
}

void BM_BattleFrame8(benchmark::State& state) {
    Battle_bench_setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no offscreen window or no starter battle");
        return;
    }
    const Hud_screen screen{WIDTH, HEIGHT, s.record.font(FONT_16_BOLD)};
    uint32_t pixel = 0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        s.window.clear(0xFF000000u, 1.0f);
        draw_match_view(s.match, s.record.gfx(), 1, nullptr, nullptr, screen);
        draw_match_overlay(s.match, s.record.gfx(), screen);
        s.window.present();
        pixel += s.window.read_pixel(0, 0);
    }
    benchmark::DoNotOptimize(pixel);
    state.counters["machines"] = static_cast<double>(s.match.player_count);
    state.counters["model_items"] = static_cast<double>(s.match.model_draws.count());
    state.counters["effect_items"] = static_cast<double>(s.match.effect_draws.count());
}
BENCHMARK(BM_BattleFrame8)->Unit(benchmark::kMillisecond);

} // namespace
