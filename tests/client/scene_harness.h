#pragma once
// The scene stepped headless for tests: the client shell's own start-up opens an
// offscreen window with its GL 3.3 context and device, in a private folder holding
// the starter data; the scene (on the heap) runs on a simulated clock with a seeded
// random source. Each step is one update with scripted input and one drawn frame.
// After every update a trace row (frame, state, latched state, target state,
// frames in state) is kept; draw calls can be logged for chosen steps; the frame
// can be saved as a picture or compared with a reference picture.
#include "client/shell/draw_recorder.h"
#include "client/scene/scene.h"
#include "client/shell/shell.h"
#include "game/core/random_source.h"
#include "platform/os/clock.h"
#include "tests/client/picture_compare.h"
#include "tests/client/scene_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a harness does with its private folder when it starts: a fresh folder is
// emptied and filled with the starter data; a reused one is taken as an earlier
// harness of the same name left it (its qvn.dat and game.cfg included), as a client
// started again in its own folder finds it.
enum class Harness_folder { fresh, reuse };

class Scene_harness {
public:
    // name: the private folder's name (unique per test); seed: the random source's.
    // screen: a window size written into a fresh folder's game.cfg (0 x 0: none, the
    // default 800 x 600).
    explicit Scene_harness(const std::string& name, uint64_t seed = 1, Harness_folder use = Harness_folder::fresh,
                           std::pair<int, int> screen = {0, 0});
    ~Scene_harness();
    Scene_harness(const Scene_harness&) = delete;
    Scene_harness& operator=(const Scene_harness&) = delete;

    // True once the shell started: window, device, data and the scene's start.
    bool started() const { return started_; }
    const std::string& error() const { return error_; }

    Game_Scene& scene() { return *scene_; }
    Client_shell& shell() { return *shell_; }
    qv::Fake_clock& clock() { return clock_; }

    // One step: the clock moves to the step's time, the scene updates with the input
    // record, the trace row is kept, and the frame is drawn (logged while recording).
    // Returns the update's result (1: the program would quit).
    uint8_t step(const _INPUTDATA& input);
    // One step with the next record of the input builder.
    uint8_t step() { return step(input.next()); }
    // n steps with the input builder; stops early when an update asks to quit.
    // Returns the last update's result.
    uint8_t run(int n);
    // Steps until the state is `state` (the update's state after it ran), at most
    // max_steps; true when it was reached.
    bool run_until_state(int32_t state, int max_steps);

    // With this on (the default) a step that leaves a fade latched waits until the
    // fade's loader has ended (at most 60 s), so traces do not depend on how fast the
    // loader runs: it ends between the update that latched the fade and the next.
    bool settle_loader = true;

    // With this off, steps are not drawn (and the scene is told so): long scripted
    // battles run at the speed of their updates.
    bool draw_frames = true;

    // Test-only way into any state: the scene's fade toward it with the loader,
    // then steps until it is the state (at most max_steps); true when it was reached.
    bool enter_state(int32_t target, int max_steps = 10);

    // The pointer motion that takes the scene's pointer to (x, y) on the next step.
    void pointer_to(int x, int y);
    // Text typed into the scene's open text entry (UTF-8, given to the entry as
    // CP932 through the shell's window messages), and Enter. As from a keyboard, the
    // text arrives only while the window system's text input is on.
    void type_text(const std::string& utf8);
    void press_enter();

    // The draw calls of the steps taken while recording is on, in order.
    void record(bool on) { recording_ = on; }
    Draw_recorder recorder;

    // Every update's trace row, in order.
    std::vector<Scene_trace_row> trace;
    // The states the trace passed through, each change once: e.g. {0, 128, 16}.
    std::vector<int32_t> state_path() const;

    // The frame last drawn, as RGBA top row first.
    qv::Image_rgba frame();
    // Saves the frame last drawn as <folder>/<name>.png: the folder QVN_SCREENSHOTS
    // names, else "shots" in the private folder. False with the reason in error().
    bool screenshot(const std::string& name);
    const std::string& shots_folder() const { return shots_folder_; }
    // The frame against a reference picture in memory, or against
    // tests/client/reference/<name>.png; when that one does not match (or is
    // missing), the frame is written beside it as <name>.actual.png.
    testing::AssertionResult frame_matches(const qv::Image_rgba& reference, Picture_tolerance t = {});
    testing::AssertionResult frame_matches_reference(const std::string& name, Picture_tolerance t = {});

    Scene_input input;
    std::filesystem::path folder;
    // With this on, the folder outlives the harness, for a later one that reuses it;
    // left off (the default), the folder is removed with the harness.
    bool keep_folder = false;

private:
    void fill_folder();
    void wait_for_loader();

    qv::Fake_clock clock_{1000};
    Seeded_random random_;
    std::optional<Simulation_random_scope> random_scope_;
    std::unique_ptr<Game_Scene> scene_;
    std::unique_ptr<Client_shell> shell_;
    Step_clock step_clock_;
    std::filesystem::path old_cwd_;
    bool started_ = false;
    bool recording_ = false;
    std::string shots_folder_;
    std::string error_;
};
