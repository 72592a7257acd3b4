// The scene object: its construction, the fades and the loader thread, the per-update
// frame and the loader's builds, run headless (no window, no device) in a folder of
// its own with a seeded random source.
#include "client/scene/net_session.h"
#include "client/scene/scene.h"

#include "data/pack.h"
#include "game/core/random_source.h"
#include "game/replay/replay.h"
#include "net/lobby_identity.h"
#include "tests/net/net_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the code under test prints, from construction to the first text() call.
class Stdout_capture {
public:
    // GoogleTest allows one stdout capture at a time and aborts on a second, so two of these
    // objects must never be alive together.
    Stdout_capture() { testing::internal::CaptureStdout(); }
    // Ends a capture that a test never read, for example after a failed ASSERT. Without this the
    // output would stay redirected and the next capture would abort.
    ~Stdout_capture() { text(); }
    const std::string& text() {
        // GetCapturedStdout also ends the capture and may be called once per capture. The flag
        // lets text() be called again, by a test or by the destructor, and return the same string.
        // Output printed after the first call is not in it.
        if (!done_) {
            out_ = testing::internal::GetCapturedStdout();
            done_ = true;
        }
        return out_;
    }

private:
    bool done_ = false;
    std::string out_;
};

_INPUTDATA neutral() {
    _INPUTDATA in;
    in.init();
    return in;
}

// Each test gets a new scene and a new empty folder, which becomes the working directory because
// stage, map and replay files are looked up by relative path. Fades run on a second thread while
// the test body plays the main thread through update().
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string, and it
        // holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "qv_scene_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        // The dialog byte is a global that outlives the scene, so a value left by an earlier test
        // has to be cleared here.
        dialog_kind = 0;
        host_.map_load_wait_ms = 0;
        // The host keeps pointers to random_ and savelog_, so the scene must be gone before these
        // fixture members are.
        host_.random = &random_;
        host_.savelog = &savelog_;
        host_.base_folder = dir_.string();
        scene_ = std::make_unique<Game_Scene>();
        // Setting the host directly, without start(), leaves the scene in its boot state with no
        // loader running. Tests that need the real start call it themselves.
        scene_->host = host_;
        scene_->trace = [this](const Scene_trace_row& r) { trace_.push_back(r); };
    }
    void TearDown() override {
        // The scene goes first: destroying it joins a loader that may still be running, and only
        // then can the packs and the folder be taken away.
        scene_.reset();
        pack_registry_delete();
        // Leave the folder before deleting it; otherwise the process would stand in a removed
        // directory and the next current_path() would throw.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

    // Updates with neutral input until the scene leaves the fade states (60 s is only the
    // deadline of a loader that never ends).
    void run_fade() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The body runs at least once, so a fade that needs a single poll ends here without a
        // sleep.
        do {
            scene_->update(neutral());
            // Returns on the very update that left the fade, with no further one, so callers can
            // count frames from the entry into the new state.
            if (scene_->state != SCENE_FADE_LOAD && scene_->state != SCENE_NET_LOAD) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        // FAIL returns from this helper only. The calling test goes on, so it still has to check
        // the state it expects.
        FAIL() << "the fade did not end";
    }

    // A screen state reached without a transition.
    void put_in(int32_t s) {
        // Writing the state by hand leaves previous_state and target_state as they were. The
        // update that follows latches the state and runs its handler once, and clearing the trace
        // makes the first row kept belong to the test's own steps.
        scene_->state = s;
        scene_->update(neutral());
        trace_.clear();
    }

    // Writes the record as the raw bytes of the struct, so the file matches the memory layout of
    // this build. The name begins with "easy" whatever the difficulty, and the stage tests find
    // the record at each difficulty they try.
    void write_stage(const _STAGEDATA& stage, int number) {
        fs::create_directories("trchara_d");
        std::ofstream out("trchara_d/easy_st" + std::to_string(number) + ".dop", std::ios::binary);
        out.write(reinterpret_cast<const char*>(&stage), sizeof stage);
    }

    fs::path old_, dir_;
    // A fixed seed, started afresh for each test, so the random draws are the same in every run.
    Seeded_random random_{1234};
    uint8_t savelog_ = 0;
    Scene_host host_;
    std::unique_ptr<Game_Scene> scene_;
    std::vector<Scene_trace_row> trace_;
};

// --- Construction --------------------------------------------------------------------------

TEST_F(SceneTest, ConstructionDefaults) {
    Game_Scene& s = *scene_;
    EXPECT_EQ(s.state, SCENE_BOOT);
    EXPECT_EQ(s.target_state, SCENE_BOOT);
    EXPECT_EQ(s.latched_state.load(), SCENE_BOOT);
    EXPECT_EQ(s.server_port, 15000);
    EXPECT_EQ(s.input_delay, 3);
    EXPECT_EQ(s.preview_camera[0], -10.0f);
    EXPECT_EQ(s.preview_camera[1], 150.0f);
    EXPECT_EQ(s.preview_camera[2], 150.0f);
    EXPECT_EQ(s.slot_edit.armour_tenths, 10);
    EXPECT_STREQ(s.slot_edit.name, "");
    EXPECT_EQ(s.map_count, 32) << "a random map never draws over 0 maps";
    EXPECT_STREQ(s.save_records.player_name, "player");
    // ASSERT and not EXPECT: the first byte that differs ends the test and does not print one
    // failure for each byte of the array.
    for (uint8_t b : s.battle_records) ASSERT_EQ(b, 0);
    // The free battle's rules are the default rules, byte for byte.
    _GAMERULE rule;
    rule.set_defaults();
    // The length comes from free_rule, so _GAMERULE must be at least that large or the comparison
    // would read past the local rule.
    EXPECT_EQ(std::memcmp(s.free_rule.data(), &rule, s.free_rule.size()), 0);
    EXPECT_EQ(s.net_input.trailer, INPUT_TRAILER);
    EXPECT_EQ(s.own_slot_index, 0);
    EXPECT_EQ(s.replay, nullptr);
    EXPECT_TRUE(s.replay_file_name.empty());
}

TEST_F(SceneTest, WithoutADeviceNoTextureIsLoadedAndNothingIsSaid) {
    Stdout_capture capture;
    EXPECT_EQ(scene_->load_system_textures(nullptr), 1);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(scene_->preview_target.texture, nullptr);
}

TEST_F(SceneTest, NetworkSettingsBecomeTheIdentity) {
    _NETCONFIG entry{};
    std::strcpy(entry.ip_addr, "10.0.0.7");
    // Port 15123 and delay 4 differ from the constructed defaults of 15000 and 3, so a value that
    // was not carried over would show.
    entry.port = 15123;
    std::strcpy(entry.password, "pw");
    std::strcpy(entry.name, "pilot");
    entry.delay = 4;
    entry.keyrate = 2;
    qv::Guid key{};
    key.bytes[0] = 0x5A;
    scene_->store_network_settings(key, entry);
    EXPECT_EQ(scene_->network_ready, 1);
    const _NETIDENTITY id = scene_->network_identity();
    EXPECT_STREQ(id.server_address, "10.0.0.7");
    EXPECT_EQ(id.port, 15123);
    EXPECT_STREQ(id.password, "pw");
    EXPECT_STREQ(id.player_name, "pilot");
    EXPECT_EQ(id.delay, 4);
    EXPECT_EQ(id.key_rate, 2);
    EXPECT_EQ(id.client_key.bytes[0], 0x5A);
    EXPECT_EQ(id.set, 1);
}

// --- Start, fades and the loader -----------------------------------------------------------

TEST_F(SceneTest, StartReachesTheTitleThroughTheLoaderWithOneResourceLoad) {
    host_.screen_width = 1024;
    host_.screen_height = 768;
    scene_->start(host_);
    EXPECT_EQ(scene_->state, SCENE_FADE_LOAD);
    EXPECT_EQ(scene_->previous_state, SCENE_BOOT);
    EXPECT_EQ(scene_->target_state, SCENE_TITLE);
    EXPECT_EQ(scene_->latched_state.load(), SCENE_BOOT) << "nothing is latched before the first update";
    // Half of 1024 x 768: the cursor starts in the middle of the screen size given by the host.
    EXPECT_EQ(scene_->cursor_x, 512);
    EXPECT_EQ(scene_->cursor_y, 384);
    run_fade();
    ASSERT_EQ(scene_->state, SCENE_TITLE);
    // run_fade stopped on the update that entered the title. One more gives the trace a row of the
    // title after its entry, which the frame count of 2 below relies on.
    scene_->update(neutral());
    // The latched states seen by the draw and the loader: 0 before, then 128, then 16.
    std::vector<int32_t> latched;
    // Keeps a latched state only when it differs from the last one kept, so 128, 128, 128, 16
    // becomes 128, 16 and the result does not depend on how many updates the loader took.
    for (const Scene_trace_row& r : trace_)
        if (latched.empty() || latched.back() != r.latched_state) latched.push_back(r.latched_state);
    EXPECT_EQ(latched, (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_TITLE}));
    EXPECT_EQ(trace_.front().state, SCENE_FADE_LOAD);
    EXPECT_EQ(scene_->resource_loads.load(), 1);
    // The title build: cursor on item 1, page 0, counted from 0 again during the fade:
    // the update that enters the title counts 1, the one after it 2.
    EXPECT_EQ(scene_->menu_cursor, 1);
    EXPECT_EQ(scene_->menu_page, 0);
    EXPECT_EQ(trace_.back().frames_in_state, 2u);
    // The thread has been joined by the time the title is shown. This matters for the next fade,
    // since start_loader() refuses while a loader is still held.
    EXPECT_FALSE(scene_->loader_thread.joinable());
}

TEST_F(SceneTest, AFadeWithoutALoaderEntersItsTargetAtTheFirstPoll) {
    // Both pairs are transitions for which fade_to() starts no loader thread, so there is nothing
    // to wait for and one update completes them.
    for (const auto& [from, to] : std::vector<std::pair<int32_t, int32_t>>{{SCENE_TITLE, SCENE_NET_CONNECT},
                                                                         {SCENE_SOLO_MENU, SCENE_CHARA_SELECT}}) {
        put_in(from);
        // 5 is a marker: the title build, for one, sets the cursor to 1, so a build that ran by
        // mistake would be likely to overwrite it.
        scene_->menu_cursor = 5;
        ASSERT_TRUE(scene_->fade_to(to));
        EXPECT_EQ(scene_->state, SCENE_FADE_LOAD);
        EXPECT_EQ(scene_->previous_state, from);
        scene_->update(neutral());
        EXPECT_EQ(scene_->state, to);
        EXPECT_EQ(scene_->menu_cursor, 5) << "no loader ran, so no build reset the screen";
    }
}

TEST_F(SceneTest, OneTransitionPerUpdate) {
    put_in(SCENE_TITLE);
    ASSERT_TRUE(scene_->fade_to(SCENE_NET_CONNECT));
    // The first request wins. Later ones return false and must leave target_state and
    // previous_state alone; the network battle's own entry point obeys the same guard.
    EXPECT_FALSE(scene_->fade_to(SCENE_SOLO_MENU));
    EXPECT_FALSE(scene_->fade_to_net_battle());
    EXPECT_EQ(scene_->target_state, SCENE_NET_CONNECT);
    EXPECT_EQ(scene_->previous_state, SCENE_TITLE);
    scene_->update(neutral());
    EXPECT_EQ(scene_->state, SCENE_NET_CONNECT);
}

TEST_F(SceneTest, ShutdownDuringAFadeJoinsTheLoader) {
    scene_->start(host_);
    // The loader waits for the fade to be latched, and no update comes to latch it: only
    // the cancel can end that wait, so a join that returns shows it was cancelled (a
    // loader that missed it would keep the join, and the run, waiting).
    ASSERT_TRUE(scene_->loader_thread.joinable());
    scene_->shutdown();
    EXPECT_FALSE(scene_->loader_thread.joinable());
    // A cancelled loader still raises its done flag, so code that waits on that flag is not left
    // hanging.
    EXPECT_TRUE(scene_->loader_done.load());
    EXPECT_EQ(scene_->latched_state.load(), SCENE_BOOT) << "the fade was never latched";
    EXPECT_EQ(scene_->resource_loads.load(), 0) << "a cancelled loader builds nothing";
}

TEST_F(SceneTest, DestroyingTheSceneInAFadeJoinsTheLoader) {
    scene_->start(host_);
    // This update latches the fade, which lets the loader past its first wait. The scene may
    // therefore be destroyed in the middle of a build, unlike the shutdown case, where the loader
    // never gets that far.
    scene_->update(neutral());
    scene_.reset();  // a loader left running would end the program here
    SUCCEED();
}

TEST_F(SceneTest, ASecondLoaderIsNotStartedWhileOneIsHeld) {
    scene_->start(host_);
    Stdout_capture capture;
    EXPECT_FALSE(scene_->start_loader());
    // Reading the text ends the capture here, before the fade goes on. The refused call must not
    // disturb the loader already held, which still has to bring the scene to the title.
    EXPECT_NE(capture.text().find("no second loader"), std::string::npos);
    run_fade();
    EXPECT_EQ(scene_->state, SCENE_TITLE);
}

TEST_F(SceneTest, DebugEnterReachesAStateThroughAFade) {
    // Two maps installed: the lobby's rule panel offers those.
    for (const char* n : {"00", "01"}) {
        // Gives map/map00_d/map00.mqo and map/map01_d/map01.mqo. Their content is no real model,
        // yet both are counted: map_count goes from its default of 32 to 2.
        fs::create_directories(std::string("map/map") + n + "_d");
        std::ofstream(std::string("map/map") + n + "_d/map" + n + ".mqo") << "map";
    }
    put_in(SCENE_TITLE);
    scene_->debug_enter(SCENE_LOBBY);
    EXPECT_EQ(scene_->state, SCENE_FADE_LOAD);
    run_fade();
    EXPECT_EQ(scene_->state, SCENE_LOBBY);
    // The lobby build.
    EXPECT_EQ(scene_->menu_page, -1);
    EXPECT_EQ(scene_->map_count, 2);
    EXPECT_EQ(scene_->join_step, 12) << "network settings were not stored";
    EXPECT_EQ(scene_->select_window.mode, SELECTWIN_MENU);
    EXPECT_EQ(scene_->select_window.slot.state, CHARASELECT_STATE_PLAYER_WATCHING);
}

TEST_F(SceneTest, TheMainThreadResetsTheKillLogAndTheDialogWhenTheLoaderEnds) {
    put_in(SCENE_TITLE);
    scene_->kill_log.push_back(_KILLLINE{});
    // A line of life 150 lasts 151 updates, so after a fade shorter than that an empty log can
    // only come from the reset, not from ageing.
    scene_->kill_log.back().life = 150;
    dialog_kind = 2;
    // The target is the state the scene is already in; such a fade is still carried out in full,
    // loader included.
    scene_->debug_enter(SCENE_TITLE);
    scene_->update(neutral());
    // While the loader runs, the update keeps ageing the log.
    run_fade();
    EXPECT_TRUE(scene_->kill_log.empty());
    EXPECT_EQ(dialog_kind, 0);
}

// --- The update frame ----------------------------------------------------------------------

TEST_F(SceneTest, DuringADisplaySwitchOnlyTheCountersAndTheLatchChange) {
    put_in(SCENE_TITLE);
    bool switching = true;
    // The host holds a pointer to the flag, not a copy, so clearing the local variable further
    // down is seen by the next update.
    scene_->host.device_reset = &switching;
    scene_->kill_log.push_back(_KILLLINE{});
    scene_->kill_log.back().life = 3;
    scene_->chat_timer = 10;
    // Changed by hand, without a fade, so that the latch has a new value to pick up while
    // everything else stands still.
    scene_->state = SCENE_SOLO_MENU;
    const uint32_t frames = scene_->frames_in_state, counter = scene_->frame_counter;
    _INPUTDATA in = neutral();
    in.direction = INPUT_DIR_UP;
    EXPECT_EQ(scene_->update(in), 0);
    EXPECT_EQ(scene_->frames_in_state, frames + 1);
    EXPECT_EQ(scene_->frame_counter, counter + 1);
    EXPECT_EQ(scene_->latched_state.load(), SCENE_SOLO_MENU);
    // The press made during the switch is not counted, so the first update after it still sees a
    // new press: the hold goes 0, then 1.
    EXPECT_EQ(scene_->direction_hold, 0);
    EXPECT_EQ(scene_->kill_log.front().life, 3);
    EXPECT_EQ(scene_->chat_timer, 10);
    switching = false;
    scene_->update(in);
    EXPECT_EQ(scene_->direction_hold, 1);
    EXPECT_EQ(scene_->kill_log.front().life, 2);
    EXPECT_EQ(scene_->chat_timer, 9);
}

TEST_F(SceneTest, AHeldDirectionMarksOnlyItsFirstFrame) {
    put_in(SCENE_TITLE);
    _INPUTDATA held = neutral();
    held.direction = INPUT_DIR_LEFT;
    std::vector<int> firsts;
    // 300 updates go past 255. A hold counter that wrapped in a byte would come back to 1 at index
    // 256 and add a second entry to the list.
    for (int i = 0; i < 300; ++i) {
        scene_->update(held);
        if (scene_->direction_hold == 1) firsts.push_back(i);
    }
    EXPECT_EQ(firsts, std::vector<int>{0}) << "a long hold never counts as a new press";
    scene_->update(neutral());
    EXPECT_EQ(scene_->direction_hold, 0);
    // Directions are bits, so a diagonal is one value and counts as one press.
    held.direction = INPUT_DIR_DOWN | INPUT_DIR_RIGHT;
    scene_->update(held);
    EXPECT_EQ(scene_->direction_hold, 1);
}

TEST_F(SceneTest, AKillLineShowsForItsLifePlusOneFrameEvenInAnUnknownState) {
    put_in(5);  // no state has this number: no handler runs, the tail does
    scene_->kill_log.push_back(_KILLLINE{});
    scene_->kill_log.back().life = 150;
    int updates = 0;
    while (!scene_->kill_log.empty() && updates < 1000) {
        scene_->update(neutral());
        ++updates;
    }
    // Updates 1 to 150 take the life from 150 down to 0 and the line is still in the log at 0;
    // update 151 removes it.
    EXPECT_EQ(updates, 151);
    EXPECT_EQ(scene_->state, 5);
}

TEST_F(SceneTest, TheChatWindowCountsDownToZero) {
    put_in(SCENE_TITLE);
    scene_->chat_timer = 2;
    // Four updates on a timer of 2 give 1, 0, 0, 0: the last two show that it stops at zero and
    // does not turn negative.
    for (int i = 0; i < 4; ++i) scene_->update(neutral());
    EXPECT_EQ(scene_->chat_timer, 0);
}

TEST_F(SceneTest, TheTitlesLastItemQuits) {
    put_in(SCENE_TITLE);
    scene_->frames_in_state = 700;
    _INPUTDATA decide = neutral();
    decide.buttons[BUTTON_OK].frames_held = 1;
    // The same press on item 5 returns 0, which shows that the 1 further down comes from the item
    // and not from the press alone.
    scene_->menu_cursor = 5;
    EXPECT_EQ(scene_->update(decide), 0);
    scene_->menu_cursor = 6;
    decide.buttons[BUTTON_OK].frames_held = 2;
    EXPECT_EQ(scene_->update(decide), 0) << "held, not pressed";
    decide.buttons[BUTTON_OK].frames_held = 1;
    EXPECT_EQ(scene_->update(decide), 1);
    EXPECT_EQ(scene_->update(neutral()), 0) << "the quit result is cleared every update";
}

TEST_F(SceneTest, EscapesDialogByteNeverEndsTheProgramFromAMenuScreen) {
    // Escape sets the dialog byte on every screen; the menu screens draw nothing for it,
    // so a decide press there is the screen's own and never the program's end.
    for (int32_t s : {SCENE_TITLE, SCENE_SOLO_MENU, SCENE_CHARA_SELECT, SCENE_NET_CONNECT, SCENE_FREE_RULES}) {
        SCOPED_TRACE(s);
        put_in(s);
        if (s == SCENE_TITLE) {
            scene_->frames_in_state = 700;
            scene_->menu_cursor = 0;  // on no item
        }
        // Set after put_in(), whose own update would otherwise already run with the dialog byte
        // up; it is cleared again at the end of each round for the same reason.
        dialog_kind = 1;
        _INPUTDATA decide = neutral();
        decide.buttons[BUTTON_OK].frames_held = 1;
        EXPECT_EQ(scene_->update(decide), 0);
        dialog_kind = 0;
    }
}

TEST_F(SceneTest, EveryStateOfTheTableHasAHandlerThatKeepsTheState) {
    // The lobby, the network battle, the disconnect wait and the two playback states are left out
    // because without a connection or a replay their handlers leave at once. The tests below cover
    // them.
    for (int32_t s : {SCENE_NET_CONNECT, SCENE_TITLE, SCENE_SOLO_MENU, SCENE_REPLAY_SELECT, SCENE_FREE_RULES,
                      SCENE_SOLO_BATTLE, SCENE_RETRY_PROMPT, SCENE_FREE_BATTLE, SCENE_CHARA_SELECT, SCENE_NET_BATTLE_END}) {
        put_in(s);
        scene_->update(neutral());
        EXPECT_EQ(scene_->state, s);
        EXPECT_EQ(scene_->latched_state.load(), s);
    }
}

TEST_F(SceneTest, ALobbyOrNetworkBattleWithoutAConnectionLeavesForTheTitle) {
    for (int32_t s : {SCENE_LOBBY, SCENE_NET_BATTLE}) {
        // Not put_in(): its update would already start the fade, and its clearing of the trace is
        // not needed here.
        scene_->state = s;
        scene_->update(neutral());
        EXPECT_EQ(scene_->state, SCENE_FADE_LOAD) << s;
        EXPECT_EQ(scene_->previous_state, s);
        EXPECT_EQ(scene_->target_state, SCENE_TITLE) << s;
        // Ends whatever loader the fade started, so the next round of the loop can begin its own
        // transition from a settled scene.
        scene_->shutdown();
    }
}

TEST_F(SceneTest, ADisconnectWaitWithNoConnectionLeavesForTheTitle) {
    // Nothing can confirm the leaving: the wait ends at once.
    scene_->state = SCENE_DISCONNECT;
    scene_->update(neutral());
    EXPECT_EQ(scene_->state, SCENE_FADE_LOAD);
    EXPECT_EQ(scene_->previous_state, SCENE_DISCONNECT);
    EXPECT_EQ(scene_->target_state, SCENE_TITLE);
    scene_->shutdown();
}

TEST_F(SceneTest, APlaybackWithNoReplayToPlayLeavesAtOnce) {
    // Nothing to play is the end of the replay: the chosen replay goes back to the
    // list, the demo on to its next file.
    const std::pair<int32_t, int32_t> cases[] = {{SCENE_REPLAY_PLAY, SCENE_REPLAY_SELECT},
                                                 {SCENE_DEMO_PLAY, SCENE_DEMO_PLAY}};
    // For the demo the source and the target are the same state. Going through a fade to itself is
    // how it moves on to another file.
    for (const auto& [s, target] : cases) {
        scene_->state = s;
        scene_->update(neutral());
        EXPECT_EQ(scene_->state, SCENE_FADE_LOAD) << s;
        EXPECT_EQ(scene_->previous_state, s);
        EXPECT_EQ(scene_->target_state, target) << s;
        scene_->shutdown();
    }
}

// --- Random machines -----------------------------------------------------------------------

TEST(RemapTypeId, MapsTheDrawsOverTheSelectableMachines) {
    // Draws 5 and 6 both give machine 5, then 7 gives 6, 8 gives 7 and 9 stays 9. Machine 8 is
    // therefore never a result here.
    const int32_t expected[10] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 9};
    for (int32_t n = 0; n < 10; ++n) EXPECT_EQ(remap_type_id(n), expected[n]) << n;
}

TEST(RandomMachine, NeverDrawsFiveFromTheBaseMachinesAndDrawsEightInItsPlace) {
    Seeded_random source(77);
    // random_machine() takes no source, so the scope supplies it. It is declared after the source
    // and so ends before it.
    Simulation_random_scope scope(source);
    // The roster cells in order: machines 0 to 4, 8, then 5, 6 and 7 as they unlock.
    const std::vector<std::set<int32_t>> expected = {
        {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 8}, {0, 1, 2, 3, 4, 8, 5}, {0, 1, 2, 3, 4, 8, 5, 6},
        {0, 1, 2, 3, 4, 8, 5, 6, 7}};
    for (int32_t k = 5; k <= 9; ++k) {
        std::set<int32_t> seen;
        // With at most nine cells, 10000 draws leave practically no chance of missing one, so
        // comparing whole sets catches both a machine that never comes up and one that should not.
        for (int i = 0; i < 10000; ++i) seen.insert(random_machine(k));
        EXPECT_EQ(seen, expected[static_cast<size_t>(k - 5)]) << "over " << k;
    }
}

// --- Solo stage build ----------------------------------------------------------------------

_PLAYERSLOT opponent(int32_t state, int32_t machine, int32_t type, int32_t colour, uint8_t team, uint8_t level_byte,
                     int32_t level_word = 0) {
    _PLAYERSLOT s{};
    // The level byte is the last argument of set() and is read back as armour_tenths in the built
    // entries. No call here passes a level word, so that stays 0.
    s.set(level_word, 0, "CPU", team, 0, state, machine, type, colour, level_byte);
    return s;
}

TEST_F(SceneTest, SoloStageBuildFillsItsEntriesFromTheStageRecord) {
    _STAGEDATA stage;
    stage.init();
    stage.game_team = 2;
    stage.game_bgm = 4;
    // The player takes entry 0 and this slot is skipped, so record slot i ends up as entry i for
    // the other four: five entries in all.
    stage.slots[0] = opponent(0, 1, 0, 0, 1, 10);      // bit 0 clear: not taken
    stage.slots[1] = opponent(1, 20, 21, 21, 1, 0);    // the player's machine, other type, next colour
    stage.slots[2] = opponent(3, 25, 26, 26, 7, 4);    // the previous entry's; team drawn below 2
    stage.slots[3] = opponent(1, 30, 9, 9, 0, 2);      // random machine over 5, random type and colour
    stage.slots[4] = opponent(1, 3, 2, 1, 1, 6);       // kept; type 2 becomes 0
    write_stage(stage, 1);

    // The low byte is 1 in each word, which is the state given to the player's slot below. The
    // byte above it follows the difficulty: 3, 1, 2, and then 0 for both 3 and 4.
    for (const auto& [difficulty, word] : std::vector<std::pair<uint8_t, int32_t>>{
             {0, 0x301}, {1, 0x101}, {2, 0x201}, {3, 1}, {4, 1}}) {
        put_in(SCENE_CHARA_SELECT);
        scene_->difficulty = difficulty;
        scene_->stage_number = 1;
        scene_->start_stage = 1;
        std::strcpy(scene_->save_records.player_name, "ACE");
        // State 1, machine 2, type 0, colour 3 and level 10. Colour 3 is the last of four, so the
        // next colour for the first opponent has to wrap to 0.
        scene_->select_window.slot.set(0, 0, "", 0, 0, 1, 2, 0, 3, 10);
        Stdout_capture capture;
        scene_->debug_enter(SCENE_SOLO_BATTLE);
        run_fade();
        const std::vector<_LOBBYENTRY>& e = scene_->built_entries;
        ASSERT_EQ(e.size(), 5u);
        EXPECT_EQ(e[0].slot.state, word) << int(difficulty);
        EXPECT_STREQ(e[0].slot.name, "ACE");
        for (const _LOBBYENTRY& x : e) EXPECT_EQ(x.extra, 0x11FF);
        // Slot 1: machine 2 as the player's, type 1 (the other of 0/1), colour (3 + 1) mod 4.
        EXPECT_EQ(e[1].slot.character, 2);
        EXPECT_EQ(e[1].slot.type, 1);
        EXPECT_EQ(e[1].slot.colour, 0);
        EXPECT_EQ(e[1].slot.team, 1);
        EXPECT_EQ(e[1].slot.armour_tenths, 10) << "a level byte of 0 becomes 10";
        // Slot 2: the previous entry's machine, the other type than 1 (0), its colour + 1.
        EXPECT_EQ(e[2].slot.state, 3);
        EXPECT_EQ(e[2].slot.character, 2);
        EXPECT_EQ(e[2].slot.type, 0);
        EXPECT_EQ(e[2].slot.colour, 1);
        // Team 7 in the record is not below game_team, which is 2, so a team is drawn. Only its
        // bound can be checked.
        EXPECT_LT(e[2].slot.team, 2);
        EXPECT_EQ(e[2].slot.armour_tenths, 4) << "first loop: no level added";
        EXPECT_LT(e[3].slot.character, 5);
        EXPECT_LT(e[3].slot.type, 2) << "a drawn type 2 becomes 0";
        EXPECT_LT(e[3].slot.colour, 4);
        EXPECT_EQ(e[4].slot.character, 3);
        EXPECT_EQ(e[4].slot.type, 0);
        // Starts at 1 because the handicaps of 100 are checked for the opponents only, not for the
        // player's entry.
        for (size_t i = 1; i < e.size(); ++i) {
            EXPECT_EQ(e[i].boost_handicap, 100);
            EXPECT_EQ(e[i].weapon_handicap, 100);
            EXPECT_EQ(e[i].armour_handicap, 100);
        }
        EXPECT_EQ(scene_->cpu_ais.size(), 0u) << "the match could not be set up here: nothing is kept";
        EXPECT_EQ(scene_->built_rule.game_bgm, 4);
        // The three numbers are machine, type and colour of entry 1, the first opponent. The
        // player's own would read 2 0 3.
        EXPECT_NE(capture.text().find("1P 2 1 0 \n"), std::string::npos) << capture.text();
        // Without match resources the setup is refused: the fade goes back to the selection.
        EXPECT_EQ(scene_->state, SCENE_CHARA_SELECT);
        EXPECT_EQ(scene_->match.loop_flag, 1);
    }
}

TEST_F(SceneTest, SoloStagePastTheFirstLoopRaisesTheOpponentsLevels) {
    _STAGEDATA stage;
    stage.init();
    stage.game_team = 2;
    stage.slots[1] = opponent(1, 1, 0, 0, 1, 4);   // team 1: 4 + 9 / 5 = 5
    stage.slots[2] = opponent(1, 1, 0, 0, 0, 4);   // team 0 keeps its level
    stage.slots[3] = opponent(1, 1, 0, 0, 1, 0);   // 0 becomes 10, nothing added
    write_stage(stage, 1);
    put_in(SCENE_CHARA_SELECT);
    scene_->stage_number = 1;
    scene_->start_stage = 9;  // 9 AND 7 = 1, past the first loop of eight
    scene_->debug_enter(SCENE_SOLO_BATTLE);
    run_fade();
    const std::vector<_LOBBYENTRY>& e = scene_->built_entries;
    ASSERT_EQ(e.size(), 4u);
    // The build replaces the stage_number of 1 set above with start_stage. The reduced number 1
    // only selects the record, which is why the file written for stage 1 is found.
    EXPECT_EQ(scene_->stage_number, 9);
    EXPECT_EQ(scene_->match.loop_flag, 0);
    EXPECT_EQ(e[1].slot.armour_tenths, 5);
    EXPECT_EQ(e[2].slot.armour_tenths, 4);
    EXPECT_EQ(e[3].slot.armour_tenths, 10);
}

TEST_F(SceneTest, AMissingStageRecordGoesBackToThePreviousScreenWithOneLine) {
    put_in(SCENE_CHARA_SELECT);
    scene_->stage_number = 1;
    scene_->start_stage = 3;
    Stdout_capture capture;
    scene_->debug_enter(SCENE_SOLO_BATTLE);
    run_fade();
    // The battle state must not show up even for one update: the failed read is known before the
    // fade ends, and the scene goes straight back.
    for (const Scene_trace_row& r : trace_) EXPECT_NE(r.state, SCENE_SOLO_BATTLE);
    EXPECT_EQ(scene_->state, SCENE_CHARA_SELECT);
    // Compares the whole output, so any other line printed during the fade would fail here too.
    EXPECT_EQ(capture.text(), "!: Stage Data Load Err\n");
    EXPECT_TRUE(scene_->built_entries.empty());
}

// --- Free battle build ---------------------------------------------------------------------

TEST_F(SceneTest, FreeBattleDrawsARandomMapWhenItsMapByteIsTheMapCount) {
    _GAMERULE rule;
    rule.set_defaults();
    rule.game_player_num = 4;
    rule.game_bgm = 13;
    // These are roster cells, not machine numbers: in the order 0 to 4, 8, 5, 6, 7, cell 5 is
    // machine 8, cell 6 is machine 5 and cell 8 is machine 7. Cell 12 is past the roster and gives
    // a random machine, as type 7 and colour 9 give random ones.
    rule.slots[0].character = 5;
    rule.slots[1].character = 6;
    rule.slots[2].character = 8;
    rule.slots[3].character = 12;
    rule.slots[3].type = 7;
    rule.slots[3].colour = 9;
    std::memcpy(scene_->free_rule.data(), &rule, scene_->free_rule.size());
    // Must follow the memcpy, which would overwrite it. Maps count from 0, so 32 is one past the
    // last of the 32 maps.
    scene_->free_rule[632] = 32;  // the map byte: random
    std::set<int32_t> maps;
    for (int i = 0; i < 6; ++i) {
        put_in(SCENE_FREE_RULES);
        scene_->debug_enter(SCENE_FREE_BATTLE);
        run_fade();
        const _GAMERULE& r = scene_->built_rule;
        ASSERT_GE(r.map_number, 0);
        ASSERT_LT(r.map_number, 32);
        char name[32];
        std::snprintf(name, sizeof name, "map%02d.mqo", r.map_number);
        EXPECT_STREQ(r.mapname, name);
        maps.insert(r.map_number);
        EXPECT_GE(r.game_bgm, 1);
        // The rule's track 13 is not kept: it is replaced by a drawn one from 1 to 12.
        EXPECT_LE(r.game_bgm, 12);
        const std::vector<_LOBBYENTRY>& e = scene_->built_entries;
        // Maps 20 and 22 add a core after the players.
        const bool core = r.map_number == 20 || r.map_number == 22;
        ASSERT_EQ(e.size(), core ? 5u : 4u);
        if (core) {
            EXPECT_STREQ(e[4].slot.name, "CORE");
            EXPECT_EQ(e[4].slot.character, 13);
            EXPECT_EQ(e[4].slot.team, r.map_number == 20 ? 0 : 1);
        }
        EXPECT_EQ(e[0].slot.character, 8);
        EXPECT_EQ(e[1].slot.character, 5);
        EXPECT_EQ(e[2].slot.character, 7);
        EXPECT_NE(e[3].slot.character, 5);
        EXPECT_LT(e[3].slot.character, 9);
        EXPECT_LT(e[3].slot.type, 3);
        EXPECT_LT(e[3].slot.colour, 4);
        EXPECT_EQ(scene_->state, SCENE_FREE_RULES) << "no resources: back to the rules";
    }
    // Six rounds gave more than one map, so the random choice is made anew for each battle and
    // does not stick in the stored rule after the first.
    EXPECT_GT(maps.size(), 1u);
}

TEST_F(SceneTest, FreeBattleWithAMapCountOfZeroStillDrawsAMap) {
    _GAMERULE rule;
    rule.set_defaults();
    std::memcpy(scene_->free_rule.data(), &rule, scene_->free_rule.size());
    // The map byte equals the map count of 0, which alone would mean a random map. The count is
    // first raised to 32, so the byte then names the ordinary map 0.
    scene_->free_rule[632] = 0;
    scene_->map_count = 0;
    put_in(SCENE_FREE_RULES);
    scene_->debug_enter(SCENE_FREE_BATTLE);
    run_fade();
    EXPECT_EQ(scene_->map_count, 32);
    EXPECT_EQ(scene_->built_rule.map_number, 0);
}

TEST_F(SceneTest, FreeBattleKeepsAtMostEightPlayers) {
    _GAMERULE rule;
    rule.set_defaults();
    rule.game_player_num = 200;
    std::memcpy(scene_->free_rule.data(), &rule, scene_->free_rule.size());
    put_in(SCENE_FREE_RULES);
    Stdout_capture capture;
    scene_->debug_enter(SCENE_FREE_BATTLE);
    run_fade();
    EXPECT_EQ(scene_->built_entries.size(), 8u);
    // The message gives the number found in the rule, 200, while the entries stop at 8.
    EXPECT_NE(capture.text().find("names 200 players"), std::string::npos);
}

// --- Network battle and demo -----------------------------------------------------------------

TEST_F(SceneTest, ANetworkBattleWithoutAStartTableIsNotEntered) {
    // A session connected to a server that never answers, so no start table comes: the
    // lobby stays. (A session without a connection is a lost server: the title.)
    net_test::Loopback_listener silent;
    scene_->net = std::make_unique<Net_session>(scene_->net_rule);
    Net_session& n = *scene_->net;
    ASSERT_TRUE(n.network.open("127.0.0.1", silent.port));
    // open() fills the first place in the socket table, so this lookup has to come after it.
    n.lobby.server_conn = n.network.socket_table_socket_at(0);
    ASSERT_TRUE(n.network.start());
    put_in(SCENE_LOBBY);
    // put_in() has run an update of the lobby, which would have left for the title without a
    // connection. Staying here proves that the session counts as connected.
    ASSERT_EQ(scene_->state, SCENE_LOBBY);
    ASSERT_TRUE(scene_->fade_to_net_battle());
    EXPECT_EQ(scene_->state, SCENE_NET_LOAD);
    EXPECT_EQ(scene_->transition_kind, -1);
    EXPECT_EQ(scene_->target_state, SCENE_NET_BATTLE);
    Stdout_capture capture;
    run_fade();
    for (const Scene_trace_row& r : trace_) EXPECT_NE(r.state, SCENE_NET_BATTLE);
    EXPECT_EQ(scene_->state, SCENE_LOBBY);
    EXPECT_EQ(scene_->own_slot_index, 0) << "kept from launch";
    EXPECT_NE(capture.text().find("No start table"), std::string::npos);
}

} // namespace

namespace {

TEST_F(SceneTest, TheDemoPlaysTheSavedReplaysInTurn) {
    fs::create_directories(dir_ / "log");
    _REPLAY replay;
    replay.rule.set_defaults();
    replay.table.count = 2;
    replay.table.cpu_count = 1;
    replay.table.entries[1].slot.team = 1;
    replay.mode = 0;
    // The 9 is what the loop below expects in the scene's difficulty, so it shows that the value
    // came out of the replay file and was not left from before.
    replay.level = 9;
    const std::vector<std::string> names = {"260101120000.dgl", "260101120001.dgl", "260101120002.dgl"};
    // Written out of order: the list is sorted by name.
    for (const std::string& n : {names[2], names[0], names[1]})
        ASSERT_EQ(replay_write_file((dir_ / "log" / n).string(), replay), 1);
    // Lies in the same folder with another extension; it must not appear in replay_files.
    std::ofstream(dir_ / "log" / "notes.txt") << "not a replay";
    std::vector<std::string> played;
    // Four rounds over three files make the choice wrap: counts 0, 1, 2 and 3 give files 0, 1, 2
    // and 0. The counter itself is not wrapped and ends at 4.
    for (int i = 0; i < 4; ++i) {
        put_in(SCENE_TITLE);
        scene_->debug_enter(SCENE_DEMO_PLAY);
        run_fade();
        played.push_back(scene_->replay_file_name);
        EXPECT_EQ(scene_->difficulty, 9) << "the replay's mode";
    }
    EXPECT_EQ(played, (std::vector<std::string>{names[0], names[1], names[2], names[0]}));
    EXPECT_EQ(scene_->demo_counter, 4u);
    EXPECT_EQ(scene_->replay_files, names);
}

TEST_F(SceneTest, TheDemoWithoutReplaysGoesToTheTitle) {
    // With no replay to play, the update inside put_in() already starts a fade from the demo to
    // itself, so the demo is the target before debug_enter() is called.
    put_in(SCENE_DEMO_PLAY);
    scene_->debug_enter(SCENE_DEMO_PLAY);
    run_fade();
    EXPECT_EQ(scene_->state, SCENE_TITLE);
    EXPECT_EQ(scene_->menu_cursor, 1) << "built as the title";
    // The counter moves only when a replay is played, so an empty list leaves it at 0.
    EXPECT_EQ(scene_->demo_counter, 0u);
}

TEST_F(SceneTest, AnUnreadableDemoFileGoesToTheTitle) {
    fs::create_directories(dir_ / "log");
    // The extension puts the file on the list, so the failure comes from reading its content and
    // not from an empty list.
    std::ofstream(dir_ / "log" / "260101120000.dgl") << "OXEV but nothing after it";
    put_in(SCENE_DEMO_PLAY);
    Stdout_capture capture;
    scene_->debug_enter(SCENE_DEMO_PLAY);
    run_fade();
    EXPECT_EQ(scene_->state, SCENE_TITLE);
    // A file that fails to read leaves no replay object behind, so nothing half filled can be
    // played.
    EXPECT_EQ(scene_->replay, nullptr);
    EXPECT_NE(capture.text().find("cannot be played"), std::string::npos);
}

} // namespace

namespace {

TEST_F(SceneTest, WaitingWhileLoadingReturnsOnceTheLoaderHasEnded) {
    scene_->start(host_);
    // Has to return at once here. The loader waits for the fade to be latched, and only this
    // thread's update() does that, so blocking now would never end.
    scene_->wait_while_loading();  // not latched yet: the loader has touched nothing
    EXPECT_FALSE(scene_->loader_done.load());
    scene_->update(neutral());
    // The fade is latched now and the loader is free to work, so this call blocks until it has
    // ended. No polling is needed before the flag is read.
    scene_->wait_while_loading();
    EXPECT_TRUE(scene_->loader_done.load());
    EXPECT_EQ(scene_->resource_loads.load(), 1);
}

} // namespace
