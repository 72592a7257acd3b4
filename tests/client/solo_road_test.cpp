// The player's whole solo road in one scripted run through the client: the title,
// the solo menu (difficulty and name), the choice of a machine and its countdown,
// the run's first stage fought by script against the computer machine, the continue
// prompt left to run out, game over, the run's ranking with its blinking row, and
// back to the title; the ranking kept in qvn.dat and shown again by a client started
// anew in the same folder; the same road twice with one seed hashing alike every
// frame of its battle; and a picture of the selection's countdown.
#include "client/shell/draw_recorder.h"
#include "client/scene/scene.h"
#include "client/shell/text_entry.h"
#include "data/save_file.h"
#include "game/match/match_hash.h"
#include "tests/client/scene_harness.h"
#include "tests/client/solo_road_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace solo_road;

constexpr uint8_t EASY = 0;
constexpr int32_t MACHINE = 2;  // the roster's third cell: machine 2 of the starter data

// The run's first stage on the starter data is a duel of two minutes and ten seconds.
constexpr int32_t FIRST_STAGE_SECONDS = 130;

// Match phases the road passes through.
constexpr int32_t PHASE_BATTLE = 2;
constexpr int32_t PHASE_CONTINUE = 7;
constexpr int32_t PHASE_GAME_OVER = 8;
constexpr int32_t PHASE_SCORE = 16;
constexpr int32_t PHASE_STAGE_CLEAR = 11;

// The colours of a ranking row's text: white, and red while the entered rank blinks.
constexpr uint32_t ROW_TEXT = 0xFFFFFFFFu;
constexpr uint32_t BLINK_TEXT = 0xFFED4747u;

// What one scripted road left behind.
struct Road {
    // The match's phases from the battle's first frame on, each change once.
    std::vector<int32_t> phases;
    // The match's state hash after every update from the battle's first frame to the
    // one that entered the score phase.
    std::vector<uint64_t> hashes;
};

void keep_phase(Road& road, int32_t phase) {
    if (road.phases.empty() || road.phases.back() != phase) road.phases.push_back(phase);
}

// The road from the start of the client to the score phase of the run's first
// stage. The player picks Easy in the solo menu, names itself "ACE", chooses machine
// 2, skips the stage's intro, walks at its opponent with the aim held, firing every
// third of a second for ten seconds, and then lets go of the keys; the computer machine fights on until the time is up or its goal is
// reached. The continue prompt runs out by itself.
void play_road(Scene_harness& h, Road& road) {
    reach_solo_menu(h);
    if (testing::Test::HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    // The title opens the name page on Normal: back to the list, and Easy.
    press_at(h, NAME_BACK);
    ASSERT_EQ(s.menu_page, 0);
    press_at(h, difficulty_item(EASY));
    ASSERT_EQ(s.menu_page, 1);
    ASSERT_EQ(s.difficulty, EASY);
    set_text_entry("", s.text_entry, 0);
    h.type_text("ACE");
    h.step();
    accept_name(h);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_STREQ(s.save_records.player_name, "ACE");

    choose_cell(h, MACHINE);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
    confirm(h);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_COUNTDOWN);
    ASSERT_TRUE(h.run_until_state(SCENE_SOLO_BATTLE, 200));
    ASSERT_TRUE(s.match.battle_ready);

    // The battle, undrawn: it runs at the speed of its updates.
    h.draw_frames = false;
    auto step = [&] {
        h.step();
        road.hashes.push_back(match_state_hash(s.match));
        keep_phase(road, s.match.phase);
    };
    keep_phase(road, s.match.phase);
    h.input.decide();  // the intro is skipped
    step();
    while (s.match.phase != PHASE_BATTLE && road.hashes.size() < 400) step();
    ASSERT_EQ(s.match.phase, PHASE_BATTLE);
    h.input.hold(INPUT_DIR_UP).hold_button(BUTTON_AUTOAIM);
    for (int i = 0; i < 600; ++i) {
        if (i % 20 == 0) h.input.press_button(BUTTON_ATTACK1);
        step();
    }
    h.input.release(INPUT_DIR_UP).release_button(BUTTON_AUTOAIM);
    const size_t limit = road.hashes.size() + FIRST_STAGE_SECONDS * 60 + 2000;
    while (s.match.phase != PHASE_SCORE && s.state == SCENE_SOLO_BATTLE && road.hashes.size() < limit) step();
    h.draw_frames = true;
}

std::vector<Draw_record> texts_of(const Draw_recorder& log) { return log.of_kind(Draw_kind::text); }

// The text line of a ranking row that starts with `start` in a step's draw calls, and
// the line after it (the row's score line); null when there is none.
std::pair<const Draw_record*, const Draw_record*> ranking_row(const std::vector<Draw_record>& texts,
                                                              const std::string& start) {
    for (size_t k = 0; k + 1 < texts.size(); ++k)
        if (texts[k].text == start) return {&texts[k], &texts[k + 1]};
    return {nullptr, nullptr};
}

TEST(SoloRoad, FromTheTitleThroughASoloRunToItsRankingKeptAcrossARestart) {
    namespace fs = std::filesystem;
    uint32_t score = 0;
    fs::path folder;
    {
        Scene_harness h("road_run");
        Road road;
        play_road(h, road);
        if (HasFatalFailure()) return;
        Game_Scene& s = h.scene();

        // The battle went from its intro through the fight to a lost round (time up,
        // or the opponent's goal and the decision), the continue offer, game over and
        // the run's score.
        ASSERT_EQ(s.match.phase, PHASE_SCORE) << "phases so far: " << testing::PrintToString(road.phases);
        const std::vector<int32_t> time_up{0, 1, 2, 3, PHASE_CONTINUE, PHASE_GAME_OVER, PHASE_SCORE};
        const std::vector<int32_t> beaten{0, 1, 2, 15, 5, PHASE_CONTINUE, PHASE_GAME_OVER, PHASE_SCORE};
        EXPECT_TRUE(road.phases == time_up || road.phases == beaten) << testing::PrintToString(road.phases);

        // The run's entry: the only score above the empty table's zeros, so rank 1.
        ASSERT_GT(s.own_slot.score, 0) << "the player's hits scored";
        score = static_cast<uint32_t>(s.own_slot.score);
        EXPECT_EQ(s.last_rank, 1);
        const _RANKENTRY& e = s.save_records.ranking[EASY][0];
        EXPECT_STREQ(e.name, "ACE");
        EXPECT_EQ(e.machine, MACHINE);
        EXPECT_EQ(e.type, 0);
        EXPECT_EQ(e.score, score);
        EXPECT_EQ(e.stage, 1);
        EXPECT_EQ(s.save_records.ranking[EASY][1].score, 0u) << "the rest of the table is as it was";
        {
            // Already in qvn.dat, before any shutdown.
            _SAVEDATA_A saved{};
            std::array<uint8_t, SAVE_BLOCK2_SIZE> b2{};
            std::array<uint8_t, SAVE_BLOCK3_SIZE> b3{};
            std::array<uint8_t, SAVE_BLOCK4_SIZE> b4{};
            save_file_read(SAVE_VERSION, saved, b2, b3, b4);
            EXPECT_STREQ(saved.ranking[EASY][0].name, "ACE");
            EXPECT_EQ(saved.ranking[EASY][0].score, score);
        }

        // The score phase draws the run's table with rank 1 blinking by the state's
        // frame count: red for 30 frames of every 60, white for the other 30.
        int shown = 0, hidden = 0;
        for (int i = 0; i < 64; ++i) {
            h.recorder.clear();
            h.record(true);
            h.step();
            h.record(false);
            const std::vector<Draw_record> texts = texts_of(h.recorder);
            const auto [name, line] = ranking_row(texts, " 1          ACE");
            ASSERT_NE(name, nullptr) << "frame " << i;
            EXPECT_NE(line->text.find(std::to_string(score) + "  Stage  1  Play Time"), std::string::npos)
                << line->text;
            const bool lit = s.frames_in_state % 60 < 30;
            EXPECT_EQ(name->colour, lit ? BLINK_TEXT : ROW_TEXT) << "frames in state " << s.frames_in_state;
            EXPECT_EQ(line->colour, lit ? BLINK_TEXT : ROW_TEXT) << "frames in state " << s.frames_in_state;
            ++(lit ? shown : hidden);
        }
        EXPECT_GT(shown, 0);
        EXPECT_GT(hidden, 0);
        EXPECT_EQ(s.match.phase, PHASE_SCORE) << "the score stays until a key";

        // Decide: back to the title, the battle torn down.
        h.input.decide();
        h.step();
        ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 5));
        EXPECT_EQ(h.state_path(),
                  (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_TITLE, SCENE_SOLO_MENU, SCENE_FADE_LOAD,
                                        SCENE_CHARA_SELECT, SCENE_FADE_LOAD, SCENE_SOLO_BATTLE, SCENE_FADE_LOAD,
                                        SCENE_TITLE}));
        EXPECT_EQ(s.match.player_count, 0);
        // The client shuts down here; its folder stays for the next start.
        folder = h.folder;
        h.keep_folder = true;
    }
    ASSERT_TRUE(fs::is_regular_file(folder / "qvn.dat")) << "the records were saved at shutdown";

    // A new start in the same folder reads qvn.dat: the entry, and the name, are back.
    Scene_harness h("road_run", 1, Harness_folder::reuse);
    ASSERT_TRUE(h.started()) << h.error();
    Game_Scene& s = h.scene();
    const _RANKENTRY& e = s.save_records.ranking[EASY][0];
    EXPECT_STREQ(e.name, "ACE");
    EXPECT_EQ(e.machine, MACHINE);
    EXPECT_EQ(e.score, score);
    EXPECT_EQ(e.stage, 1);
    EXPECT_STREQ(s.save_records.player_name, "ACE");

    // The solo menu shows it: back from the name page, the pointer on Easy.
    reach_solo_menu(h);
    if (HasFatalFailure()) return;
    press_at(h, NAME_BACK);
    ASSERT_EQ(s.menu_page, 0);
    h.pointer_to(difficulty_item(EASY).first, difficulty_item(EASY).second);
    h.recorder.clear();
    h.record(true);
    h.step();
    h.record(false);
    EXPECT_EQ(s.menu_cursor, EASY);
    const std::vector<Draw_record> texts = texts_of(h.recorder);
    bool titled = false;
    for (const Draw_record& r : texts) titled = titled || r.text == "Easy Mode Ranking";
    EXPECT_TRUE(titled);
    const auto [name, line] = ranking_row(texts, " 1          ACE");
    ASSERT_NE(name, nullptr);
    EXPECT_NE(line->text.find(std::to_string(score) + "  Stage  1"), std::string::npos) << line->text;
    EXPECT_EQ(line->text.find("Play Time"), std::string::npos) << "the menu's table has no play time";
    EXPECT_EQ(name->colour, ROW_TEXT) << "nothing blinks in the menu";
    // Rank 1's machine icon: machine 2's cell of the icon sheet at (L + 64, T + 60), the
    // window's top T moved 24 up (to 40) to keep its bottom on the 600-pixel screen.
    bool icon = false;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::sprite))
        if (r.texture == "system07.png" && r.x == 96 && r.y == 100 &&
            r.uv == (std::array<float, 4>{0.5f, 0, 0.75f, 0.25f}))
            icon = true;
    EXPECT_TRUE(icon);
}

// The road's battle hashes of one start of the client with seed 7.
std::vector<uint64_t> road_hashes(const std::string& name) {
    Scene_harness h(name, 7);
    Road road;
    play_road(h, road);
    // The road ends lost (the score) or won (the stage clear, on to the next stage).
    EXPECT_TRUE(h.scene().match.phase == PHASE_SCORE || h.scene().match.phase == PHASE_STAGE_CLEAR)
        << name << " " << h.scene().match.phase;
    return road.hashes;
}

TEST(SoloRoad, TheSameRoadTwiceWithOneSeedHashesAlikeEveryFrameOfItsBattle) {
    const std::vector<uint64_t> a = road_hashes("road_hash_a");
    const std::vector<uint64_t> b = road_hashes("road_hash_b");
    // From the battle's first frame to the score phase: the intro, three seconds to
    // ready, thirty of battle, the result, ten of continue and three of game over.
    ASSERT_GT(a.size(), size_t{(3 + 30 + 10 + 3) * 60});
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
    EXPECT_NE(a.front(), a.back()) << "the match moved";
}

TEST(SoloRoad, SelectionCountdownPicture) {
    Scene_harness h("road_countdown");
    reach_selection(h);
    if (HasFatalFailure()) return;
    choose_cell(h, MACHINE);
    confirm(h);
    ASSERT_EQ(h.scene().select_window.mode, SELECTWIN_COUNTDOWN);
    // Half-way through the countdown the preview has turned to face the player.
    h.run(SELECT_COUNTDOWN_FRAMES / 2);
    ASSERT_EQ(h.scene().state, SCENE_CHARA_SELECT);
    ASSERT_EQ(h.scene().select_window.mode, SELECTWIN_COUNTDOWN);
    EXPECT_TRUE(h.frame_matches_reference("chara_countdown"));
}

} // namespace
