/*
 * Runs a game scene step by step for tests, in a private folder and on a simulated clock. The
 * constructor prepares the folder, makes it the working folder, then builds the scene and the
 * shell around it; the destructor takes these down in an order that respects who uses whom. A step
 * moves the clock, updates the scene, lets a running loader end and then draws, while the scene's
 * trace callback gathers rows in the harness. Helpers on top repeat steps, feed input, or read the
 * picture back under the shell's device lock.
 */
#include "tests/client/scene_harness.h"

#include "client/shell/screenshot.h"
#include "platform/gfx/events.h"
#include "platform/os/env.h"

#include <SDL.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

Scene_harness::Scene_harness(const std::string& name, uint64_t seed, Harness_folder use, std::pair<int, int> screen)
    : random_(seed) {
    folder = fs::temp_directory_path() / ("qv_scene_" + name + "_" + std::to_string(::getpid()));
    // A reused folder that does not exist is filled like a fresh one. The process id in its name
    // means reuse works only within one test process.
    if (use == Harness_folder::fresh || !fs::is_directory(folder)) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        fill_folder();
        if (screen.first > 0)
            std::ofstream(folder / "game.cfg") << "\n\n\nGameConfig {\n\t\tscreen_width " << screen.first
                                               << "\n\t\tscreen_height " << screen.second << "\n}\nEof\n";
    }
    // The program reads its data from its working folder.
    old_cwd_ = fs::current_path();
    fs::current_path(folder);
    // Set before the scene is built and reset after it is gone, so the scene's whole life falls
    // inside the scope.
    random_scope_.emplace(random_);

    dialog_kind = 0;  // process-wide: no dialog left open by an earlier test
    scene_ = std::make_unique<Game_Scene>();
    scene_->trace = [this](const Scene_trace_row& row) { trace.push_back(row); };
    Shell_options o;
    o.open_window = true;
    o.change_folder = false;
    o.autostart = true;
    o.lock_dir = folder.string();
    o.config_path = (folder / "game.cfg").string();
    shots_folder_ = qv::env_settings().screenshot_dir.empty() ? (folder / "shots").string()
                                                              : qv::env_settings().screenshot_dir;
    o.screenshot_dir = shots_folder_;
    shell_ = std::make_unique<Client_shell>(*scene_, clock_, o);
    started_ = shell_->start_up();
    if (!started_) error_ = "the shell did not start (exit code " + std::to_string(shell_->exit_code) + ")";
    // Step times count from the end of start-up.
    step_clock_.reset(clock_.now_ms());
}

// The shell holds a reference to the scene, so it goes first. The working folder is restored
// before the private one is removed.
Scene_harness::~Scene_harness() {
    if (started_) shell_->shutdown(1);
    shell_.reset();
    scene_.reset();
    random_scope_.reset();
    fs::current_path(old_cwd_);
    if (!keep_folder) fs::remove_all(folder);
}

void Scene_harness::fill_folder() {
    // The starter data beside the built programs, linked rather than copied; the
    // programs themselves and the files a run writes stay out.
    const fs::path bin(QV_BIN_DIR);
    for (const auto& entry : fs::directory_iterator(bin)) {
        const fs::path& p = entry.path();
        const std::string file = p.filename().string();
        // A hard link shares its bytes with the original, so a file that a run rewrites in place
        // must be skipped here, or the run would change the starter data.
        if (file == "game.cfg" || file == "qvn.dat" || p.extension() == ".stamp" || p.extension() == ".so") continue;
        // Directories usually carry the execute bit too, hence the test for a regular file.
        if (entry.is_regular_file() && (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none)
            continue;
        std::error_code ec;
        fs::copy(p, folder / file, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        // Hard links cannot cross file systems; a temporary folder on another one gets copies.
        if (ec) fs::copy(p, folder / file, fs::copy_options::recursive, ec);
    }
}

uint8_t Scene_harness::step(const _INPUTDATA& input) {
    // The step's time, as the main loop keeps it.
    if (!step_clock_.due(clock_.now_ms())) clock_.sleep_until_ms(step_clock_.next_due_ms());
    step_clock_.advance(clock_.now_ms());
    ++shell_->steps;
    const uint8_t result = scene_->update(input);
    if (settle_loader) wait_for_loader();
    shell_->rt.draw_phase = draw_frames ? 1 : 0;
    if (!draw_frames) return result;
    if (recording_) {
        // The recording spans the render alone, after the update has returned.
        Scoped_draw_recording on(recorder);
        shell_->render_frame();
    } else {
        shell_->render_frame();
    }
    return result;
}

void Scene_harness::wait_for_loader() {
    // The loader works once the update has latched its fade; the trace only becomes
    // repeatable when it has ended before the next update polls it.
    const int32_t latched = scene_->latched_state.load();
    if (latched != SCENE_FADE_LOAD && latched != SCENE_NET_LOAD) return;
    // Real time, because the simulated clock does not advance while this loop waits for the
    // thread.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (scene_->loader_thread.joinable() && !scene_->loader_done.load() &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

uint8_t Scene_harness::run(int n) {
    uint8_t result = 0;
    for (int i = 0; i < n && result == 0; ++i) result = step();
    return result;
}

// At least one step is taken even if the scene is already in the state, and a step that asks to
// quit gives false even if it reached it.
bool Scene_harness::run_until_state(int32_t state, int max_steps) {
    for (int i = 0; i < max_steps; ++i) {
        if (step() != 0) return false;
        if (scene_->state == state) return true;
    }
    return false;
}

bool Scene_harness::enter_state(int32_t target, int max_steps) {
    scene_->debug_enter(target);
    return run_until_state(target, max_steps);
}

// The motion is worked out from the cursor's present place: from (300, 200) to (400, 160) the next
// record holds 100 and 40.
void Scene_harness::pointer_to(int x, int y) { input.pointer_to(scene_->cursor_x, scene_->cursor_y, x, y); }

void Scene_harness::type_text(const std::string& utf8) {
    if (!SDL_IsTextInputActive()) return;
    qv::Win_message m;
    m.type = qv::Msg::ime_composition;
    m.lparam = qv::GCS_RESULTSTR;
    m.text = qv::gfx::typed_text_to_cp932(utf8);
    shell_->window_proc(m);
}

void Scene_harness::press_enter() {
    qv::Win_message m;
    m.type = qv::Msg::keydown;
    m.vk = qv::VK_RETURN;
    shell_->window_proc(m);
}

std::vector<int32_t> Scene_harness::state_path() const {
    std::vector<int32_t> path;
    // Only neighbouring repeats are merged, so a state left and entered again is listed twice: 16,
    // 16, 128, 16 gives 16, 128, 16.
    for (const Scene_trace_row& row : trace)
        if (path.empty() || path.back() != row.state) path.push_back(row.state);
    return path;
}

qv::Image_rgba Scene_harness::frame() {
    qv::Image_rgba image;
    std::lock_guard<std::recursive_mutex> lock(shell_->device_lock);
    qv::gfx::Window& w = shell_->window;
    // Without a window the image stays empty.
    if (!w.exists()) return image;
    image.width = w.back_buffer_width();
    image.height = w.back_buffer_height();
    w.read_pixels(image.pixels);
    return image;
}

bool Scene_harness::screenshot(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(shell_->device_lock);
    return save_screenshot(shell_->window, shots_folder_, name, error_);
}

testing::AssertionResult Scene_harness::frame_matches(const qv::Image_rgba& reference, Picture_tolerance t) {
    const Picture_difference d = compare_pictures(reference, frame(), t.channel);
    if (d.within(t)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << d.describe();
}

testing::AssertionResult Scene_harness::frame_matches_reference(const std::string& name, Picture_tolerance t) {
    const qv::Image_rgba actual = frame();
    std::lock_guard<std::recursive_mutex> lock(shell_->device_lock);
    return matches_reference_picture(shell_->window, actual, name, t);
}
