// One starter machine on map00 driven by a committed input script through the one
// per-frame update: its position, motion and queued requests, frame by frame, equal a
// committed trace. Set QV_UPDATE_GOLDEN=1 to write the trace anew (then review it).
#include "tests/data/data_test_util.h"
#include "tests/game/player/scripted_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace player_test;

const std::string DATA = std::string(QV_SOURCE_DIR) + "/tests/game/player/data/";

class GoldenTrace : public data_test::Bin_folder_test {};

std::string trace_line(uint32_t frame, const _PLAYERDATA& p) {
    char line[160];
    std::snprintf(line, sizeof line, "%u %.9g %.9g %.9g %x %d\n", frame, p.position.x, p.position.y, p.position.z,
                  p.match.motion, p.requests.count);
    return line;
}

TEST_F(GoldenTrace, AScriptedMachineOnMap00FollowsTheCommittedTrace) {
    Input_script script;
    std::string why;
    ASSERT_TRUE(script.parse(read_text(DATA + "move_script.txt"), why)) << why;
    ASSERT_EQ(script.frame_count(), 600u);

    Scripted_match m;
    ASSERT_TRUE(m.start({{0, 0}}));
    m.place(0, {300, 0, 200}, 90.0f);
    const _PLAYERDATA& p = m.machine(0);
    std::string trace;
    for (uint32_t frame = 0; frame < script.frame_count(); ++frame) {
        m.input(0) = scripted_input(script);
        m.step();
        trace += trace_line(frame, p);
    }

    const std::string golden_path = DATA + "golden_trace.txt";
    if (std::getenv("QV_UPDATE_GOLDEN")) {
        std::ofstream(golden_path, std::ios::binary) << trace;
        GTEST_SKIP() << "wrote " << golden_path;
    }
    const std::string golden = read_text(golden_path);
    ASSERT_FALSE(golden.empty()) << golden_path;
    // Compared line by line, so that a difference names its frame.
    std::istringstream got(trace), want(golden);
    std::string got_line, want_line;
    for (uint32_t frame = 0; std::getline(want, want_line); ++frame) {
        ASSERT_TRUE(std::getline(got, got_line)) << "the trace ends before frame " << frame;
        ASSERT_EQ(got_line, want_line) << "frame " << frame;
    }
    EXPECT_FALSE(std::getline(got, got_line)) << "the trace runs longer than the committed one";
}

} // namespace
