// The replay screens through the scene harness: a replay saved by a scripted free
// battle, played by qv_match and by the replay list to its end and back; the demo
// cycling three saved replays; damaged files refused with their message on the list;
// the list's layout and picture.
#include "client/screens/replay_screens.h"
#include "client/ui/ui_backdrop.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_replay_prompt.h"
#include "game/replay/replay.h"
#include "tests/client/battle_flow_util.h"
#include "tests/client/scene_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using battle_test::answer;

constexpr int CX = 400, CY = 300;
// The list's first row: cy - 176, the list page moved up 4 so that its window (to
// cy + 304) stays on the 600-pixel screen.
constexpr int LIST_TOP = CY - 176 - 4;

// A replay the starter data plays: two machines, 40 frames.
const fs::path CORPUS_REPLAY = fs::path(QV_SOURCE_DIR) / "fuzz/corpus/fuzz_replay_reader/two_machines_40_frames.dgl";

std::vector<uint8_t> bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The corpus replay read, changed, and written under name into the harness's "log".
template <class Change>
void write_changed_replay(Scene_harness& h, const std::string& name, Change change) {
    _REPLAY r;
    ASSERT_EQ(replay_read_file(CORPUS_REPLAY.string(), r), REPLAY_READ_OK);
    change(r);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(replay_file_bytes(r, bytes));
    write_bytes(h.folder / "log" / name, bytes);
}

// The first frames of a replay only: its later chunks dropped.
void keep_frames(_REPLAY& r, int32_t frames) {
    r.snapshots.chunks.resize(static_cast<size_t>(frames));
    while (!r.statuses.chunks.empty() && r.statuses.chunks.back().frame > frames) r.statuses.chunks.pop_back();
}

// The pointer onto list entry i, then decide.
void choose_file(Scene_harness& h, int i) {
    const int left = CX - 312 + 160 * (i / 18), top = LIST_TOP + 24 * (i % 18);
    h.pointer_to(left + 80, top + 8);
    h.step();
    h.input.decide();
    h.step();
}

#ifdef QV_MATCH_TOOL
// qv_match's last line playing the file, and its exit code.
int play_with_tool(const std::string& file, std::string& last_line) {
    std::string command = QV_MATCH_TOOL;
    command.append(" --play ").append(file);
    std::FILE* tool = ::popen(command.c_str(), "r");
    if (!tool) return -1;
    char line[256];
    while (std::fgets(line, sizeof line, tool)) last_line = line;
    return ::pclose(tool);
}
#endif

TEST(ReplayScreens, AFreeBattlesSavedReplayIsListedAndPlayedToItsEndAndBack) {
    // The free rules edited by keys to a one-second duel, replay saving on.
    Scene_harness h("replay_free");
    battle_test::save_a_three_second_rule(h);
    battle_test::enter_rules(h);
    if (HasFatalFailure()) return;
    h.shell().rt.savelog = 1;
    battle_test::edit_rules_to_a_one_second_duel(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    ASSERT_TRUE(s.match.battle_ready);
    ASSERT_EQ(s.match.player_count, 2);
    ASSERT_TRUE(s.replay);
    h.draw_frames = false;
    // The result: decide opens the save question, yes keeps the replay for saving.
    for (int i = 0; i < 600 && !replay_prompt_phase(s.match.phase); ++i) h.step();
    ASSERT_TRUE(replay_prompt_phase(s.match.phase));
    h.input.decide();
    h.step();
    ASSERT_EQ(s.replay_save_state, 1);
    answer(h, 0);
    ASSERT_EQ(s.replay_save_state, 2);
    ASSERT_TRUE(h.run_until_state(SCENE_RETRY_PROMPT, 1200));
    const int32_t recorded = s.replay->snapshot_count();
    ASSERT_GT(recorded, 60);
    // No: the battle is left, and its replay saved on the way.
    answer(h, 1);
    h.run(2);
    ASSERT_EQ(s.state, SCENE_FREE_RULES);
    std::vector<std::string> files;
    ASSERT_TRUE(list_replay_files(files, (h.folder / "log").string()));
    ASSERT_EQ(files.size(), 1u);
    const fs::path saved = h.folder / "log" / files[0];

#ifdef QV_MATCH_TOOL
    std::string last;
    EXPECT_EQ(play_with_tool(saved.string(), last), 0) << last;
    EXPECT_EQ(last, "played frames=" + std::to_string(recorded) + " of " + std::to_string(recorded) + "\n");
#endif

    // The list, filled when it is entered.
    s.replay_files.clear();
    ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT));
    ASSERT_EQ(s.replay_files, files);
    EXPECT_EQ(s.menu_item, REPLAY_ITEM_LIST);
    choose_file(h, 0);
    EXPECT_EQ(s.menu_item, REPLAY_ITEM_QUESTION);
    EXPECT_EQ(s.replay_file_name, files[0]);
    h.trace.clear();
    answer(h, 0);
    ASSERT_TRUE(h.run_until_state(SCENE_REPLAY_PLAY, 5));
    EXPECT_EQ(s.match.local_player, -1) << "nobody is controlled";
    EXPECT_EQ(s.match.player_count, 2);
    // Played to its end, then back to the list.
    ASSERT_TRUE(h.run_until_state(SCENE_FADE_LOAD, recorded + 10));
    EXPECT_EQ(s.replay_frame, static_cast<uint32_t>(recorded) + 1) << "every recorded frame applied once";
    EXPECT_EQ(s.frame_applied, 1);
    h.run(2);
    EXPECT_EQ(s.state, SCENE_REPLAY_SELECT);
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_REPLAY_SELECT, SCENE_FADE_LOAD, SCENE_REPLAY_PLAY,
                                                    SCENE_FADE_LOAD, SCENE_REPLAY_SELECT}));
    EXPECT_FALSE(s.replay) << "the container went with the playback";
    EXPECT_EQ(s.match.player_count, 0) << "the match was torn down";
    EXPECT_EQ(s.replay_files, files) << "the list is filled again";
}

TEST(ReplayScreens, EscapeDuringPlaybackAsksAndYesGoesBackToTheList) {
    Scene_harness h("replay_escape");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    fs::create_directories(h.folder / "log");
    fs::copy_file(CORPUS_REPLAY, h.folder / "log" / "a.dgl");
    Game_Scene& s = h.scene();
    ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT));
    choose_file(h, 0);
    answer(h, 0);
    ASSERT_TRUE(h.run_until_state(SCENE_REPLAY_PLAY, 5));
    h.run(5);
    const uint32_t frame = s.replay_frame;
    dialog_kind = 1;  // Escape
    answer(h, 1);     // no: the playback goes on
    EXPECT_EQ(dialog_kind, 0);
    EXPECT_EQ(s.state, SCENE_REPLAY_PLAY);
    EXPECT_EQ(s.replay_frame, frame) << "no frame is played while the question is open";
    h.step();
    EXPECT_EQ(s.replay_frame, frame + 1);
    dialog_kind = 1;
    const uint8_t quit = h.step();
    EXPECT_EQ(quit, 0);
    answer(h, 0);
    EXPECT_EQ(dialog_kind, 0);
    EXPECT_EQ(s.state, SCENE_FADE_LOAD);
    EXPECT_EQ(s.target_state, SCENE_REPLAY_SELECT);
    h.run(2);
    EXPECT_EQ(s.state, SCENE_REPLAY_SELECT);
}

TEST(ReplayScreens, TheDemoCyclesTheSavedReplaysInTurnAndLeavesOnAButton) {
    Scene_harness h("replay_demo");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    // Three replays told apart by their length.
    write_changed_replay(h, "a.dgl", [](_REPLAY& r) { keep_frames(r, 40); });
    write_changed_replay(h, "b.dgl", [](_REPLAY& r) { keep_frames(r, 30); });
    write_changed_replay(h, "c.dgl", [](_REPLAY& r) { keep_frames(r, 20); });
    Game_Scene& s = h.scene();
    h.draw_frames = false;
    ASSERT_TRUE(h.enter_state(SCENE_DEMO_PLAY));
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"a.dgl", 40}, {"b.dgl", 30}, {"c.dgl", 20},
                                                                    {"a.dgl", 40}};
    for (const auto& [name, frames] : expected) {
        ASSERT_EQ(s.state, SCENE_DEMO_PLAY);
        EXPECT_EQ(s.replay_file_name, name);
        ASSERT_TRUE(h.run_until_state(SCENE_FADE_LOAD, 60)) << name;
        EXPECT_EQ(s.replay_frame, frames + 1) << name;
        EXPECT_EQ(s.target_state, SCENE_DEMO_PLAY);
        ASSERT_TRUE(h.run_until_state(SCENE_DEMO_PLAY, 5)) << name;
    }
    // A held button leaves for the title.
    h.run(3);
    h.input.hold_button(BUTTON_JUMP);
    h.step();
    h.input.release_button(BUTTON_JUMP);
    EXPECT_EQ(s.state, SCENE_FADE_LOAD);
    EXPECT_EQ(s.target_state, SCENE_TITLE);
    h.run(2);
    EXPECT_EQ(s.state, SCENE_TITLE);
    EXPECT_FALSE(s.replay);
}

TEST(ReplayScreens, TheDemoWithoutReplaysGoesToTheTitle) {
    Scene_harness h("replay_demo_none");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    h.scene().debug_enter(SCENE_DEMO_PLAY);
    h.run(3);
    EXPECT_EQ(h.scene().state, SCENE_TITLE);
}

// Each damaged file is its message on the list: never the playback, never a crash.
TEST(ReplayScreens, DamagedReplaysShowTheirMessageAndAreNeverPlayed) {
    Scene_harness h("replay_damaged");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    Game_Scene& s = h.scene();
    const std::vector<uint8_t> sound = bytes_of(CORPUS_REPLAY);
    ASSERT_GT(sound.size(), 200u);
    auto with_bytes = [&](auto damage) {
        return [=](Scene_harness& hh) {
            std::vector<uint8_t> f = sound;
            damage(f);
            write_bytes(hh.folder / "log" / "x.dgl", f);
        };
    };
    auto with_replay = [&](auto change) {
        return [=](Scene_harness& hh) { write_changed_replay(hh, "x.dgl", change); };
    };
    // A machine this build has not loaded, when there is one.
    int32_t missing_machine = -1;
    for (int32_t c = 0; c < 9 && missing_machine < 0; ++c)
        if (s.match.resources.roster.variant_count(c) == 0) missing_machine = c;

    struct Case {
        const char* name;
        std::function<void(Scene_harness&)> make;
        int8_t item;
    };
    std::vector<Case> cases = {
        {"empty file", with_bytes([](auto& f) { f.clear(); }), REPLAY_ITEM_NOT_A_REPLAY},
        {"bad magic", with_bytes([](auto& f) { f[1] = 'Q'; }), REPLAY_ITEM_NOT_A_REPLAY},
        {"no signature", with_bytes([](auto& f) { f[32] = 'Z'; }), REPLAY_ITEM_NOT_A_REPLAY_2},
        {"old format date", with_bytes([](auto& f) { f[36] = f[37] = f[38] = f[39] = 0; }),
         REPLAY_ITEM_OTHER_VERSION},
        {"cut inside a chunk", with_bytes([](auto& f) { f.resize(f.size() - 7); }), REPLAY_ITEM_NOT_A_REPLAY},
        {"chunk count beyond the file", with_bytes([](auto& f) { f[124] = 0xFF; f[125] = 0xFF; }),
         REPLAY_ITEM_NOT_A_REPLAY},
        {"settings stream broken", with_bytes([](auto& f) { f[140] ^= 0x5A; f[150] ^= 0xA5; }),
         REPLAY_ITEM_NOT_A_REPLAY},
        {"ten players", with_replay([](_REPLAY& r) { r.table.count = 10; }), REPLAY_ITEM_NOT_A_REPLAY},
        {"more computer players than players", with_replay([](_REPLAY& r) { r.table.cpu_count = 3; }),
         REPLAY_ITEM_NOT_A_REPLAY},
        {"machine id beyond the roster", with_replay([](_REPLAY& r) { r.table.entries[1].slot.character = 77; }),
         REPLAY_ITEM_NOT_A_REPLAY},
        {"level beyond ten", with_replay([](_REPLAY& r) { r.level = 200; }), REPLAY_ITEM_NOT_A_REPLAY},
        {"no victory goal in the rule", with_replay([](_REPLAY& r) { r.rule.game_win = 0; }),
         REPLAY_ITEM_NOT_A_REPLAY},
        {"map outside the map folder",
         with_replay([](_REPLAY& r) { std::snprintf(r.rule.mapname, sizeof r.rule.mapname, "..\\..\\x.mqo"); }),
         REPLAY_ITEM_NOT_A_REPLAY},
        {"gone before it was chosen", [](Scene_harness& hh) { fs::remove(hh.folder / "log" / "x.dgl"); },
         REPLAY_ITEM_CANNOT_OPEN},
    };
    if (missing_machine >= 0)
        cases.push_back({"a machine that is not loaded", with_replay([=](_REPLAY& r) {
                             r.table.entries[0].slot.character = missing_machine;
                         }),
                         REPLAY_ITEM_OTHER_VERSION});
    for (const Case& c : cases) {
        fs::remove_all(h.folder / "log");
        write_bytes(h.folder / "log" / "x.dgl", sound);
        ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT)) << c.name;
        ASSERT_EQ(s.replay_files.size(), 1u) << c.name;
        c.make(h);
        choose_file(h, 0);
        ASSERT_EQ(s.menu_item, REPLAY_ITEM_QUESTION) << c.name;
        answer(h, 0);
        EXPECT_EQ(s.menu_item, c.item) << c.name;
        EXPECT_EQ(s.state, SCENE_REPLAY_SELECT) << c.name;
        EXPECT_FALSE(s.replay) << c.name;
        h.run(3);
        EXPECT_EQ(s.state, SCENE_REPLAY_SELECT) << c.name << ": never played";
        // Decide takes the message away.
        h.input.decide();
        h.step();
        EXPECT_EQ(s.menu_item, REPLAY_ITEM_LIST) << c.name;
    }
}

TEST(ReplayScreens, AReplayWhoseMapIsNotPresentComesBackToTheListWithTheVersionMessage) {
    Scene_harness h("replay_no_map");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    write_changed_replay(h, "x.dgl",
                         [](_REPLAY& r) { std::snprintf(r.rule.mapname, sizeof r.rule.mapname, "map31.mqo"); });
    Game_Scene& s = h.scene();
    ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT));
    choose_file(h, 0);
    h.trace.clear();
    answer(h, 0);
    h.run(3);
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_REPLAY_SELECT, SCENE_FADE_LOAD, SCENE_REPLAY_SELECT}));
    EXPECT_EQ(s.menu_item, REPLAY_ITEM_OTHER_VERSION);
    EXPECT_FALSE(s.replay);
    EXPECT_FALSE(s.match.battle_ready);
}

TEST(ReplayScreens, FortyFilesFillThreeColumnsAndTheCursorsBarFollowsIt) {
    Scene_harness h("replay_columns");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02d.dgl", i);
        write_bytes(h.folder / "log" / name, {});
    }
    Game_Scene& s = h.scene();
    ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT));
    ASSERT_EQ(s.replay_files.size(), 40u);
    // Down from the first file to the nineteenth: the top of the second column.
    h.pointer_to(CX, CY + 200);
    h.step();
    for (int i = 0; i < 18; ++i) {
        h.input.press(INPUT_DIR_DOWN);
        h.step();
        h.input.release(INPUT_DIR_DOWN);
        h.step();
    }
    EXPECT_EQ(s.menu_cursor, 18);
    EXPECT_EQ(s.cursor_x, CX - 152 + 80);
    EXPECT_EQ(s.cursor_y, LIST_TOP + 8);
    h.recorder.clear();
    h.record(true);
    h.step();
    h.record(false);
    struct Where {
        int x, y;
    };
    std::vector<std::pair<std::string, Where>> names;
    std::vector<Draw_record> bars;
    for (const Draw_record& c : h.recorder.records) {
        if (c.kind == Draw_kind::text && c.text.size() == 7 && c.text[0] == 'f')
            names.push_back({c.text, {static_cast<int>(c.x), static_cast<int>(c.y)}});
        if (c.kind == Draw_kind::rect && c.colour == UI_HIGHLIGHT) bars.push_back(c);
    }
    ASSERT_EQ(names.size(), 40u);
    // Column 0 holds 18, column 1 holds 18, column 2 the last 4.
    const std::vector<std::pair<int, Where>> probes = {{0, {CX - 312, LIST_TOP}},  {17, {CX - 312, LIST_TOP + 24 * 17}},
                                                       {18, {CX - 152, LIST_TOP}}, {35, {CX - 152, LIST_TOP + 24 * 17}},
                                                       {36, {CX + 8, LIST_TOP}},   {39, {CX + 8, LIST_TOP + 24 * 3}}};
    for (const auto& [k, at] : probes) {
        EXPECT_EQ(names[static_cast<size_t>(k)].second.x, at.x) << k;
        EXPECT_EQ(names[static_cast<size_t>(k)].second.y, at.y) << k;
    }
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].corners, (std::array<float, 4>{CX - 152, LIST_TOP, CX + 8, LIST_TOP + 16}));
    // Over the back button the bar is hidden.
    h.pointer_to(CX + 250, CY + 270);
    h.step();
    EXPECT_EQ(s.button_hover, 1);
    h.recorder.clear();
    h.record(true);
    h.step();
    h.record(false);
    for (const Draw_record& c : h.recorder.records) EXPECT_FALSE(c.kind == Draw_kind::rect && c.colour == UI_HIGHLIGHT);
    // The back button leaves for the title and lets the list go.
    h.input.decide();
    h.step();
    EXPECT_EQ(s.state, SCENE_FADE_LOAD);
    EXPECT_EQ(s.previous_state, SCENE_TITLE);
    EXPECT_EQ(s.target_state, SCENE_TITLE);
    EXPECT_TRUE(s.replay_files.empty());
    EXPECT_EQ(s.menu_cursor, 1);
}

// More replays than the list holds: the list shows the newest 127, the saves of one
// second past its 99th ("_100" on) after the 99th, and the last one saved reachable.
TEST(ReplayScreens, MoreReplaysThanTheListHoldsListTheNewest) {
    Scene_harness h("replay_newest");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    write_bytes(h.folder / "log" / "260102093000.dgl", {});
    for (int n = 2; n <= 130; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "260102093000_%02d.dgl", n);
        write_bytes(h.folder / "log" / name, {});
    }
    write_bytes(h.folder / "log" / "260102093001.dgl", {});
    Game_Scene& s = h.scene();
    ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT));
    ASSERT_EQ(s.replay_files.size(), static_cast<size_t>(REPLAY_LIST_MAX));
    // 131 of them: the first four saved are the ones left out.
    EXPECT_EQ(s.replay_files.front(), "260102093000_05.dgl");
    EXPECT_EQ(s.replay_files[94], "260102093000_99.dgl");
    EXPECT_EQ(s.replay_files[95], "260102093000_100.dgl");
    EXPECT_EQ(s.replay_files[125], "260102093000_130.dgl");
    EXPECT_EQ(s.replay_files.back(), "260102093001.dgl");
}

TEST(ReplayScreens, ReplayListPicture) {
    backdrop_counter = 0;  // process-wide: the backdrop's turn starts from its first step
    Scene_harness h("replay_picture");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    for (const char* name : {"110620090503.dgl", "110620090503_02.dgl", "110621213015.dgl"})
        write_bytes(h.folder / "log" / name, {});
    ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT));
    h.pointer_to(CX - 312 + 80, LIST_TOP + 24 + 8);  // over the second file
    h.run(30);
    EXPECT_EQ(h.scene().menu_cursor, 1);
    EXPECT_TRUE(h.frame_matches_reference("replay_list"));
}

} // namespace
