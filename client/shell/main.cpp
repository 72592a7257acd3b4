// QUORVANE: the game client.
#include "client/scene/scene.h"
#include "client/shell/shell.h"
#include "net/match_wait.h"
#include "net/net_battle.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/env.h"

#include <cinttypes>

namespace {
// The one scene object, built before the program runs and destroyed after it.
Game_Scene g_scene;
} // namespace

int main() {
    const qv::Env_settings& env = qv::env_settings();
    Shell_options options;
    options.autostart = env.autostart;
    options.max_steps = env.max_steps;
    options.input_script = env.input_script;
    options.lock_dir = env.lock_dir;
    options.force_active = env.force_active;
    options.screenshot_dir = env.screenshot_dir;
    options.net_battle_step_ms = qv::tick_ms(STEP_MS);
    if (env.net_slow_step_ms) options.net_slow_step_ms = *env.net_slow_step_ms;
    // The simulated clock's steps always meet the same screens: its time does not pass
    // while a load runs on.
    options.steps_wait_for_loads = env.fake_clock || env.steps_wait_for_loads;
    // Tests shorten the server's waits at a match's start, and the client's with them.
    g_scene.net_begin_wait_ms = match_begin_wait_ms(env.cut_time_percent.value_or(100));
    g_scene.net_cut_time_percent = env.cut_time_percent.value_or(100);
    if (env.solo_start_stage) g_scene.solo_first_stage = *env.solo_start_stage;
    if (env.solo_autopilot) g_scene.solo_autopilot_level = *env.solo_autopilot;
    // Tests compare what the client applied with the server's match log, and see where
    // in the match each frame left it.
    if (env.net_hashes)
        g_scene.net_frame_observer = [](const Net_battle_frame& f) {
            qv::console_printf("net frame %d snap %016" PRIx64 " phase %d:%u\n", f.frame, f.snap,
                               static_cast<int>(g_scene.match.phase), static_cast<unsigned>(g_scene.match.frame_counter));
        };

    qv::Real_clock real_clock;
    qv::Fake_clock fake_clock;
    qv::Clock& clock = env.fake_clock ? static_cast<qv::Clock&>(fake_clock) : real_clock;

    Client_shell shell(g_scene, clock, options);
    return shell.win_main();
}
