#include "tests/client/shell/shell_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <chrono>

#include <vector>

namespace {

// Steps run in exactly `ms` of simulated time after start-up.
struct Cadence_case {
    uint8_t mode;
    uint64_t draws;
};

class ShellCadence : public ::testing::TestWithParam<Cadence_case> {};

TEST_P(ShellCadence, SixHundredStepsInTenSecondsAndDrawsByMode) {
    Headless_shell h("cadence");
    ASSERT_TRUE(h.shell->start_up());
    h.shell->rt.frame_rate_mode = GetParam().mode;
    uint64_t start = h.clock.now_ms();
    while (h.clock.now_ms() - start < 10000) h.shell->loop_pass();
    EXPECT_EQ(h.shell->steps, 600u);
    EXPECT_EQ(h.shell->drawn_frames, GetParam().draws);
    h.shell->shutdown(1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShellCadence,
                         ::testing::Values(Cadence_case{FRAME_RATE_60, 600}, Cadence_case{FRAME_RATE_30, 300},
                                           Cadence_case{FRAME_RATE_20, 200}));

// The step clock at its own length and at a shortened one (the network battle's step
// under a test's tick): steps in 10 s of time taken as they fall due, and the jump
// after a stall of more than two steps.
TEST(StepClock, StepsAtItsLengthAndJumpsAfterAStallOfTwoSteps) {
    struct Case {
        double step_ms;
        uint64_t steps_in_10_s;
    };
    // A step shorter than the clock's millisecond comes once a millisecond: the step
    // after it is past the stall bound already.
    for (const Case c : {Case{STEP_MS, 600}, Case{STEP_MS / 4, 2400}, Case{STEP_MS / 100, 10000}}) {
        SCOPED_TRACE(c.step_ms);
        Step_clock clock;
        clock.step_ms = c.step_ms;
        clock.reset(1000);
        uint64_t steps = 0;
        for (uint64_t now = 1000; now <= 11000;) {
            if (!clock.due(now)) {
                now = clock.next_due_ms();
                ASSERT_TRUE(clock.due(now));
                continue;
            }
            if (now > 11000) break;
            clock.advance(now);
            ++steps;
        }
        EXPECT_NEAR(static_cast<double>(steps), static_cast<double>(c.steps_in_10_s), 1.0);
        // A stall of three steps: the next step is counted from the moment it was taken.
        clock.reset(0);
        const auto late = static_cast<uint64_t>(std::ceil(3 * c.step_ms));
        clock.advance(late);
        EXPECT_DOUBLE_EQ(clock.clock_ms, static_cast<double>(late));
    }
}

// The draw pattern of the steps after a key press, as a string of 1 (drawn) and 0.
std::string pattern_after(Headless_shell& h, int steps) {
    std::string out;
    for (int i = 0; i < steps; ++i) {
        uint64_t before = h.shell->drawn_frames;
        uint64_t s = h.shell->steps;
        while (h.shell->steps == s) h.shell->loop_pass();
        out += h.shell->drawn_frames > before ? '1' : '0';
    }
    return out;
}

TEST(ShellCadence, F2CyclesModesAndRestartsThePhase) {
    Headless_shell h("f2");
    ASSERT_TRUE(h.shell->start_up());
    EXPECT_EQ(pattern_after(h, 3), "111");
    h.shell->window_proc({qv::Msg::keydown, qv::VK_F2});
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_30);
    EXPECT_EQ(pattern_after(h, 6), "010101");
    h.shell->window_proc({qv::Msg::keydown, qv::VK_F2});
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_20);
    EXPECT_EQ(pattern_after(h, 6), "001001");
    h.shell->window_proc({qv::Msg::keydown, qv::VK_F2});
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_60);
    h.shell->window_proc({qv::Msg::keydown, qv::VK_F2});
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_30);
    h.shell->shutdown(1);
}

struct Skip_case {
    int32_t state;
    uint8_t mode;
    uint8_t skip;
    const char* pattern;  // from draw phase 1
};

class NetFrameSkip : public ::testing::TestWithParam<Skip_case> {};

TEST_P(NetFrameSkip, Pattern) {
    const Skip_case& c = GetParam();
    uint8_t phase = 1;
    std::string out;
    for (int i = 0; i < 6; ++i) {
        phase = next_draw_phase(c.mode, c.state == SCENE_NET_BATTLE, c.skip, phase);
        out += phase == 1 ? '1' : '0';
    }
    EXPECT_EQ(out, c.pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NetFrameSkip,
    ::testing::Values(Skip_case{SCENE_NET_BATTLE, FRAME_RATE_20, 1, "010101"},   // skip 1 halves mode 3
                      Skip_case{SCENE_NET_BATTLE, FRAME_RATE_60, 1, "010101"},   // and mode 1
                      Skip_case{SCENE_NET_BATTLE, FRAME_RATE_60, 2, "111111"},   // mode 1 wins over skip 2
                      Skip_case{SCENE_NET_BATTLE, FRAME_RATE_30, 2, "010101"},
                      Skip_case{SCENE_LOBBY, FRAME_RATE_60, 1, "111111"},        // only in the net battle
                      Skip_case{SCENE_TITLE, FRAME_RATE_20, 2, "001001"}));

TEST(ShellCadence, NoCatchUpBurstAfterAStall) {
    Headless_shell h("stall");
    ASSERT_TRUE(h.shell->start_up());
    h.run_for(1000);
    uint64_t before = h.shell->steps;
    h.clock.advance(500);  // the machine froze for half a second
    EXPECT_TRUE(h.shell->loop_pass());
    EXPECT_EQ(h.shell->steps, before + 1);
    EXPECT_EQ(h.run_for(1000), 60u);
    h.shell->shutdown(1);
}

TEST(ShellCadence, ClockKeepsSteppingAcrossTheThirtyTwoBitWrap) {
    Headless_shell h("wrap");
    h.clock.advance(0xFFFFFFFFull - 2000);
    ASSERT_TRUE(h.shell->start_up());
    EXPECT_EQ(h.run_for(5000), 300u);
    h.shell->shutdown(1);
}

TEST(ShellLoop, MaxStepsQuitsThroughTheLoop) {
    Headless_shell h("maxsteps", [](Shell_options& o) { o.max_steps = 42; });
    ASSERT_TRUE(h.shell->start_up());
    h.shell->run_loop();
    EXPECT_EQ(h.shell->steps, 42u);
    h.shell->shutdown(1);
}

TEST(ShellLoop, SceneQuitEndsTheLoop) {
    Headless_shell h("scenequit");
    ASSERT_TRUE(h.shell->start_up());
    // Up to the title (the loader's first run ends on its own time), then its quit
    // item decided: the update returns 1 and that very pass ends the loop.
    for (int i = 0; i < 20000 && h.scene.state != SCENE_TITLE; ++i) {
        h.shell->loop_pass();
        if (h.scene.state != SCENE_TITLE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(h.scene.state, SCENE_TITLE);
    h.scene.frames_in_state = 800;  // past the logo and the menu's fade-in
    h.scene.menu_cursor = 6;
    h.shell->input.buttons[BUTTON_OK].frames_held = 1;
    const uint64_t s = h.shell->steps;
    for (int i = 0; i < 1000 && !h.shell->quit; ++i) h.shell->loop_pass();
    EXPECT_TRUE(h.shell->quit);
    EXPECT_EQ(h.shell->steps, s + 1);
    h.shell->shutdown(1);
}

// On the simulated clock a load the machine takes long over takes the same steps as a
// quick one: the steps wait for the loader, so a script's steps meet the same screens
// on a slow machine. The first load (to the title) is held as a slow machine's would
// last; without the wait the steps run on meanwhile.
TEST(ShellLoop, OnTheSimulatedClockALoadTakesTheSameStepsHoweverLongTheMachineTakes) {
    struct Case {
        bool wait_for_loads;
        int held_ms;
    };
    std::vector<uint64_t> steps_to_title;
    for (const Case c : {Case{true, 0}, Case{true, 500}, Case{false, 500}}) {
        SCOPED_TRACE(testing::Message() << c.wait_for_loads << " " << c.held_ms);
        Headless_shell h("load_wait", [&](Shell_options& o) { o.steps_wait_for_loads = c.wait_for_loads; });
        int loads = 0;
        h.scene.loader_work_observer = [&] {
            if (loads++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.held_ms));
        };
        ASSERT_TRUE(h.shell->start_up());
        for (int i = 0; i < 10000000 && h.scene.state != SCENE_TITLE; ++i) h.shell->loop_pass();
        EXPECT_EQ(h.scene.state, SCENE_TITLE);
        EXPECT_EQ(loads, 1);
        steps_to_title.push_back(h.shell->steps);
        h.shell->shutdown(1);
    }
    EXPECT_EQ(steps_to_title[0], steps_to_title[1]);
    EXPECT_LT(steps_to_title[1], 100u);
    // Without the wait, steps ran while the load was held.
    EXPECT_GT(steps_to_title[2], steps_to_title[1]);
}

} // namespace
