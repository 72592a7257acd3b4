/*
 * Takes headless shells through start_up and shutdown and checks what they leave behind: printed
 * lines, the settings file game.cfg, the save file qvn.dat, the lock and the exit code. Files
 * carry state from one stage to the next: a test writes them before start_up reads them, or reads
 * back what shutdown wrote. Standard output is captured only around the call being checked, so
 * lines from other stages do not mix in. The argument of shutdown chooses where its sequence
 * begins, and 1 runs all of it.
 */
#include "tests/client/shell/shell_test_util.h"

#include "data/file_io.h"
#include "net/lobby_identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The array order is the order in which shutdown(1) must print the lines, and the tests use the
// same indexes for positions(). The text is compared byte for byte, so a change to the shell's
// wording or encoding must be made here too.
const char* const LINES[] = {"終了シーケンス開始\n", "クリティカルセッションを削除\n", "サウンドを削除\n", "全部開放？\n"};

// Where each line is found in out, or npos.
std::vector<size_t> positions(const std::string& out) {
    // Keeps one entry per element of LINES, even for a line that was not found, so that p[i]
    // belongs to LINES[i].
    std::vector<size_t> p;
    for (const char* l : LINES) p.push_back(out.find(l));
    return p;
}

TEST(ShellShutdown, EveryWayOutOfTheLoopPrintsFourLinesInOrderAndWritesBothFiles) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*leave)(Client_shell&);
    };
    const Case cases[] = {
        {"quit message", [](Client_shell& s) { s.window_proc({qv::Msg::quit}); }},
        {"window closed", [](Client_shell& s) { s.window_proc({qv::Msg::close}); }},
        {"Alt+F4", [](Client_shell& s) { s.window_proc({qv::Msg::syskeydown, qv::VK_F4}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Headless_shell h("shutdown");
        ASSERT_TRUE(h.shell->start_up());
        // Start-up made both rules records.
        ASSERT_TRUE(h.shell->game_rules && h.shell->stage_rules);
        EXPECT_EQ(h.shell->game_rules->game_player_num, 4);
        EXPECT_EQ(h.shell->game_rules->chat, 0);
        EXPECT_EQ(h.shell->stage_rules->game_time, 600);
        // Both files are written again at the end, whatever start-up left there.
        std::filesystem::remove(h.dir / "game.cfg");
        std::filesystem::remove(h.dir / "qvn.dat");
        h.run_for(100);
        // Makes sure that the quit seen later comes from c.leave and not from the steps just run.
        ASSERT_FALSE(h.shell->quit);
        h.shell->rt.backstop = 1;  // changed at run time: must reach the file
        c.leave(*h.shell);
        // The loop ends within a step (bounded, so a way out that is ignored fails here).
        for (int pass = 0; pass < 10 && !h.shell->quit; ++pass) h.shell->loop_pass();
        ASSERT_TRUE(h.shell->quit);
        // Capture starts after the loop has ended, so out holds only what shutdown prints.
        testing::internal::CaptureStdout();
        h.shell->shutdown(1);
        std::string out = testing::internal::GetCapturedStdout();
        // This value does not belong to h, so without the reset the next case would begin with
        // whatever this one left.
        dialog_kind = 0;
        auto p = positions(out);
        // Must come before the order checks: npos is the largest size_t, so a missing last line
        // would still pass as coming after the others.
        for (size_t i = 0; i < 4; ++i) ASSERT_NE(p[i], std::string::npos) << LINES[i];
        EXPECT_LT(p[0], p[1]);
        EXPECT_LT(p[1], p[2]);
        EXPECT_LT(p[2], p[3]);
        std::string cfg = read_file(h.dir / "game.cfg");
        EXPECT_NE(cfg.find("\t\tbackstop 1\n"), std::string::npos);
        ASSERT_TRUE(std::filesystem::exists(h.dir / "qvn.dat"));
        // The save file has a fixed size; a change to the layout of the saved records shows up
        // here.
        EXPECT_EQ(std::filesystem::file_size(h.dir / "qvn.dat"), 5628u);
        EXPECT_FALSE(h.shell->device);
        EXPECT_FALSE(h.shell->game_rules);
        EXPECT_FALSE(h.shell->stage_rules);
    }
}

// Starting at 3 leaves out the first line and starting at 5 the first two. The last two lines and
// both files are expected even so, and here even without a start_up before.
TEST(ShellShutdown, ShortPathsSkipTheirFirstLines) {
    struct Case {
        int from;
        bool first, second;
    };
    for (Case c : {Case{3, false, true}, Case{5, false, false}}) {
        Headless_shell h("shortpath");
        testing::internal::CaptureStdout();
        h.shell->shutdown(c.from);
        std::string out = testing::internal::GetCapturedStdout();
        auto p = positions(out);
        EXPECT_EQ(p[0] != std::string::npos, c.first) << c.from;
        EXPECT_EQ(p[1] != std::string::npos, c.second) << c.from;
        EXPECT_NE(p[2], std::string::npos);
        EXPECT_NE(p[3], std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(h.dir / "game.cfg")) << c.from;
        EXPECT_TRUE(std::filesystem::exists(h.dir / "qvn.dat")) << c.from;
    }
}

TEST(ShellShutdown, OutOfRangeSettingsFallBackWithOneLine) {
    Headless_shell h("range");
    // Sizes go to the nearest limit (0 to the minimum, 100000 to the maximum), while screen_fps is
    // a mode number with no nearest value to take, so 200 falls back to the 60-frame mode.
    h.shell->settings.screen_width = 0;
    h.shell->settings.screen_height = 100000;
    h.shell->settings.screen_fps = 200;
    // No file exists here, so the values stand as if read from one.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.shell->start_up());
    std::string out = testing::internal::GetCapturedStdout();
    // The nearest usable size: without a window no display bounds it below the largest.
    EXPECT_EQ(h.shell->rt.screen_width, SCREEN_WIDTH_MIN);
    EXPECT_EQ(h.shell->rt.screen_height, SCREEN_HEIGHT_MAX);
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_60);
    EXPECT_NE(out.find("screen size 0 x 100000 is out of range"), std::string::npos);
    EXPECT_NE(out.find("screen_fps 200 is out of range"), std::string::npos);
    h.shell->shutdown(1);
}

TEST(ShellStartUp, StoresTheNetworkIdentityAndAClientKey) {
    Headless_shell h("identity");
    // The name has 22 characters and the scene keeps the first 16, "pilot-with-a-lon". The copy
    // must still end in a null, as EXPECT_STREQ reads up to it.
    std::strcpy(h.shell->current_connection.name, "pilot-with-a-long-name");
    ASSERT_TRUE(h.shell->start_up());
    EXPECT_EQ(h.scene.network_ready, 1);
    EXPECT_STREQ(h.scene.server_host, "127.0.0.1");
    EXPECT_EQ(h.scene.server_port, 15000);
    EXPECT_STREQ(h.scene.player_name_net, "pilot-with-a-lon");
    EXPECT_EQ(h.scene.client_key.bytes, h.shell->client_key.bytes);
    // The record handed out for the network must agree with the scene's own fields checked above,
    // including the shortened name.
    const _NETIDENTITY id = h.scene.network_identity();
    EXPECT_EQ(id.set, 1);
    EXPECT_STREQ(id.server_address, "127.0.0.1");
    EXPECT_EQ(id.port, 15000);
    EXPECT_STREQ(id.player_name, "pilot-with-a-lon");
    EXPECT_EQ(id.client_key.bytes, h.shell->client_key.bytes);
    EXPECT_EQ(h.scene.state, SCENE_FADE_LOAD);
    h.shell->shutdown(1);
}

TEST(ShellStartUp, ReadsTheSaveFileAndTheSettingsFile) {
    Headless_shell h("readfiles");
    {
        // Writes the save file from a separate scene, so "ACE" can reach h.scene only by being
        // read from the file.
        Game_Scene other;
        std::strcpy(other.save_records.player_name, "ACE");
        other.save_records.version = SAVE_VERSION;
        ASSERT_EQ(save_file_write(other.save_records, other.free_rule, other.battle_records, other.story_records), 1);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before start_up reads it.
        std::ofstream(h.dir / "game.cfg") << "\nGameConfig {\n\t\tscreen_fps 2\n\t\tbackstop 1\n}\nEof\n";
    }
    ASSERT_TRUE(h.shell->start_up());
    EXPECT_STREQ(h.scene.save_records.player_name, "ACE");
    // The stored screen_fps is a mode number, not a rate: 2 means 30 frames a second.
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_30);
    EXPECT_EQ(h.shell->rt.backstop, 1);
    h.shell->shutdown(1);
}

TEST(ShellStartUp, AGarbageSettingsFileIsKeptBesideTheNewOne) {
    Headless_shell h("garbagecfg");
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one.
    const char bytes[] = "\x7f" "ELF\x02\x01\x01\0 not settings {\n}}}\n";
    // The length is given explicitly because the bytes contain a null, where a plain C string
    // would end; the - 1 drops the terminator.
    const std::string garbage(bytes, sizeof bytes - 1);
    std::ofstream(h.dir / "game.cfg", std::ios::binary) << garbage;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.shell->start_up());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string cfg = (h.dir / "game.cfg").string();
    // Compares the whole output, so an extra line fails as well as a wrong one.
    EXPECT_EQ(out, cfg + " holds no settings: the defaults are used; the file is kept as " + cfg + ".bad\n");
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_60);
    h.shell->shutdown(1);
    // The damaged file is kept whole; game.cfg is a new, complete settings file.
    EXPECT_EQ(read_file(h.dir / "game.cfg.bad"), garbage);
    _GAMECONFIG read_back;
    Game_cfg again;
    ASSERT_TRUE(again.load(read_back, cfg.c_str()));
    EXPECT_EQ(again.file_state, Cfg_file_state::read);
}

TEST(ShellStartUp, ADamagedSettingsFileThatCannotBeKeptIsNeverReplaced) {
    Headless_shell h("keptcfg");
    const std::string cfg = (h.dir / "game.cfg").string();
    // Takes every name a kept copy could get, from 1 to KEPT_COPY_LAST, so the damaged file has
    // nowhere to go.
    for (int n = 1; n <= qv::KEPT_COPY_LAST; ++n) std::ofstream(qv::kept_copy_name(cfg, n)) << "older copy";
    std::ofstream(cfg) << "\nGameConfig {\n\t\tscreen_fps 2\n";   // cut short
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.shell->start_up());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("so the file stays as it is and the settings are not saved"), std::string::npos) << out;
    EXPECT_EQ(h.shell->rt.frame_rate_mode, FRAME_RATE_30);   // what the file holds is still used
    h.shell->shutdown(1);
    // shutdown(1) normally writes game.cfg; here the file must stay byte for byte as it was, since
    // it is the only copy.
    EXPECT_EQ(read_file(cfg), "\nGameConfig {\n\t\tscreen_fps 2\n");
}

TEST(ShellShutdown, TheFrameRateSetWithF2IsStored) {
    // From mode 1: one press gives 30 frames (2), two give 20 (3), three go back to 60 (1).
    for (int presses = 1; presses <= 3; ++presses) {
        // The expected numbers hold only for a shell that begins in mode 1; from a stored 2, one
        // press would give 3 instead of 2.
        Headless_shell h("f2stored");
        ASSERT_TRUE(h.shell->start_up());
        for (int i = 0; i < presses; ++i) h.shell->window_proc({qv::Msg::keydown, qv::VK_F2});
        h.shell->shutdown(1);
        _GAMECONFIG stored;
        ASSERT_TRUE(Game_cfg().load(stored, (h.dir / "game.cfg").string().c_str()));
        EXPECT_EQ(stored.screen_fps, presses == 3 ? 1 : presses + 1) << presses;
    }
}

// A run without a gamepad plays on the keyboard and mouse, but the gamepad layout the
// player stored (here 2, gamepad with mouse look) is written back at shutdown and is
// still there at the next start.
TEST(ShellShutdown, ARunWithoutAGamepadKeepsTheStoredGamepadLayout) {
    std::string stored_text;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Headless_shell h("padlayout");   // no window: no gamepad either
        const std::filesystem::path cfg = h.dir / "game.cfg";
        if (run == 1) {
            _GAMECONFIG settings;
            // Starts from the defaults so that the layout is the only setting that differs.
            Game_cfg_item::set_defaults(settings);
            settings.keyconfig.layout = 2;
            ASSERT_TRUE(Game_cfg().save(settings, cfg.string().c_str()));
        } else {
            // The second run starts from exactly the text that the first shutdown wrote, so a
            // layout lost in one round would show in the next.
            std::ofstream(cfg, std::ios::binary) << stored_text;
        }
        ASSERT_TRUE(h.shell->start_up());
        EXPECT_EQ(h.shell->rt.live_keys.layout, 0);   // this run: keyboard and mouse
        h.run_for(100);
        h.shell->shutdown(1);
        stored_text = read_file(cfg);
        // The layout is stored under the name joystick_on. It must be the stored 2 and not the 0
        // in live_keys, so shutdown cannot simply write back the live value.
        EXPECT_NE(stored_text.find("\t\t\t\tjoystick_on 2\n"), std::string::npos) << stored_text;
    }
}

TEST(ShellStartUp, SecondShellInTheSameLockFolderIsRefused) {
    Headless_shell first("lock");
    ASSERT_TRUE(first.shell->start_up());
    Game_Scene scene2;
    qv::Fake_clock clock2;
    Shell_options o;
    o.open_window = false;
    o.change_folder = false;
    // The lock folder is what the two shells share; scene, clock and settings path are separate.
    // Both live in one process, so the lock must also hold between two openings within the same
    // process.
    o.lock_dir = first.dir.string();
    o.config_path = (first.dir / "second.cfg").string();
    Client_shell second(scene2, clock2, o);
    EXPECT_FALSE(second.start_up());
    // Being refused because another shell runs is not an error, so the code is 0; a lock file that
    // cannot be opened gives 1.
    EXPECT_EQ(second.exit_code, 0);
    // The refusal must come before any settings are written; the separate path makes such a write
    // visible.
    EXPECT_FALSE(std::filesystem::exists(first.dir / "second.cfg"));
    first.shell->shutdown(1);
}

TEST(ShellStartUp, ALockFileThatCannotBeOpenedEndsWithOneLineAndCodeOne) {
    // Not "already running": the lock folder does not exist, so no lock can be taken.
    Headless_shell h("lockerror", [](Shell_options& o) { o.lock_dir += "/missing"; });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(h.shell->start_up());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.shell->exit_code, 1);
    // rfind with position 0 can match only at the start, so this tests the beginning of the output
    // and leaves the rest of the line open.
    EXPECT_EQ(out.rfind("QUORVANE cannot start: cannot open the lock file " + (h.dir / "missing").string(), 0), 0u)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_FALSE(std::filesystem::exists(h.dir / "game.cfg"));
}

} // namespace
