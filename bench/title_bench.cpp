// One drawn title frame at 800 x 600 in a headless window (offscreen video driver,
// software rasterizer), against a frame that is only cleared and presented.
#include "bench_window.h"

#include "client/scene/scene.h"
#include "client/screens/title_screen.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// The window, the device and a scene on the title menu, made once for both benchmarks.
struct Title_bench_setup {
    qv::gfx::Window window;
    Render_device record;
    std::unique_ptr<Game_Scene> scene;
    bool ok = false;

    Title_bench_setup() {
        if (!open_bench_window(window, record, "title bench", WIDTH, HEIGHT)) return;
        scene = std::make_unique<Game_Scene>();
        scene->host.device = record.gfx();
        scene->host.screen_width = WIDTH;
        scene->host.screen_height = HEIGHT;
        scene->font_large = record.font(FONT_16_BOLD);
        scene->font_small = record.font(FONT_12_BOLD);
        scene->font_title = record.font(FONT_24);
        scene->load_system_textures(record.gfx());
        scene->frames_in_state = 800;  // the menu, fully faded in
        scene->menu_cursor = 1;
        ok = true;
    }
};

Title_bench_setup& setup() {
    static Title_bench_setup s;
    return s;
}

// Frames cleared and presented, with or without the title drawn between.
void run_frames(benchmark::State& state, bool draw_title) {
    Title_bench_setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no offscreen window");
        return;
    }
    for (auto _ : state) {
        s.window.clear(0xFF000000u, 1.0f);
        if (draw_title) draw_title_screen(*s.scene);
        s.window.present();
    }
}

void BM_ClearFrame(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_ClearFrame)->Unit(benchmark::kMicrosecond);

void BM_TitleFrame(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
