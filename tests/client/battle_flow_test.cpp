// The offline battles through the scene harness on the starter data: a solo stage
// played by script to its end, the stage-clear cases, a continue, the ranking entry,
// the free battle with its retry prompt, replay recording and the per-frame state
// hash of the same scripted battle run twice.
#include "client/battle/battle_update.h"
#include "game/match/match_hash.h"
#include "game/core/sound_output.h"
#include "game/player/player_motion.h"
#include "game/player/player_update.h"
#include "game/shots/shot.h"
#include "tests/client/battle_flow_util.h"
#include "tests/client/scene_harness.h"
#include "tests/client/solo_road_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using battle_test::answer;
using battle_test::enter_free;

namespace fs = std::filesystem;
using solo_road::run_to_phase;

constexpr float W = 800.0f;

// The first stage of a run on the starter data: "easy_st1.dop", a duel of two minutes and ten seconds.
constexpr int32_t FIRST_STAGE_SECONDS = 130;

// Into a solo run's first stage from the title, with replay saving as given.
void enter_solo(Scene_harness& h, uint8_t difficulty, bool savelog) {
    h.run(3);
    ASSERT_EQ(h.scene().state, SCENE_TITLE);
    Game_Scene& s = h.scene();
    h.shell().rt.savelog = savelog ? 1 : 0;
    s.difficulty = difficulty;
    s.stage_number = 1;
    s.start_stage = 1;
    std::strcpy(s.save_records.player_name, "ACE");
    s.select_window.slot.set(0, 0, "", 0, 0, 1, 0, 0, 0, 10);
    h.trace.clear();
    ASSERT_TRUE(h.enter_state(SCENE_SOLO_BATTLE, 20));
    ASSERT_TRUE(s.match.battle_ready);
}

TEST(BattleFlow, AScriptedSoloStageRunsToItsResultRankingAndTheTitle) {
    Scene_harness h("solo_run");
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 0, false);
    Game_Scene& s = h.scene();
    EXPECT_EQ(s.match.player_count, 2) << "the stage's opponent takes part";
    EXPECT_EQ(s.cpu_ais.size(), 1u);
    EXPECT_EQ(s.match.time_limit, FIRST_STAGE_SECONDS);

    h.draw_frames = false;
    h.input.decide();  // the intro is skipped
    h.step();
    EXPECT_EQ(s.match.phase, 1);
    ASSERT_TRUE(run_to_phase(h, 2, 400));
    // The battle runs out (time up, or the opponent's goal first): the result, the
    // continue prompt (a solo stage offers one), left to run out, then game over and
    // the score screen.
    ASSERT_TRUE(run_to_phase(h, 7, 3 * FIRST_STAGE_SECONDS * 60 + 800))
        << "phase " << s.match.phase << " at " << s.match.time_counter << " frames left, the player's deaths " << int{s.match.player(0)->match.death_count}
        << ", the rival's " << int{s.match.player(1)->match.death_count};
    ASSERT_TRUE(run_to_phase(h, 16, 1000));
    EXPECT_EQ(s.match_over, 1);
    EXPECT_EQ(s.match.current_music, 0xFF) << "the score music";
    EXPECT_EQ(s.state, SCENE_SOLO_BATTLE);
    h.run(5);
    EXPECT_EQ(s.match.phase, 16) << "the score stays until a key";
    h.input.decide();
    h.step();
    EXPECT_EQ(s.state, SCENE_FADE_LOAD);
    EXPECT_EQ(s.target_state, SCENE_TITLE);
    h.run(3);
    EXPECT_EQ(s.state, SCENE_TITLE);
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_SOLO_BATTLE, SCENE_FADE_LOAD, SCENE_TITLE}));
    EXPECT_EQ(s.match.player_count, 0) << "the loader tore the battle down";
    EXPECT_TRUE(s.cpu_ais.empty());
}

TEST(BattleFlow, StageClearBonusesUnlocksAndWhereTheRunGoes) {
    Scene_harness h("solo_clear");
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 0, false);
    Game_Scene& s = h.scene();
    struct Case {
        uint8_t difficulty;
        uint16_t stage;
        uint8_t continues;
        int32_t score_after;   // from 1000
        uint32_t flags;
        int32_t phase;         // the ending's phase; 0: the run goes on to the next stage
    };
    const Case cases[] = {
        {0, 8, 0, 1000 + 500000 + 1000000, 0x1 | 0x1000, 18},
        {0, 8, 1, 1000 + 500000, 0x1 | 0x1000, 18},
        {1, 10, 0, 1000 + 500000 + 1000000, 0x2 | 0x1000, 19},
        {2, 12, 2, 1000 + 500000, 0x4 | 0x1000, 19},
        {3, 16, 0, 1000, 0x8, 0},
        {4, 17, 0, 1000, 0x10, 0},
        {4, 16, 0, 1000, 0, 0},
        {0, 3, 0, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = "difficulty " + std::to_string(c.difficulty) + " stage " + std::to_string(c.stage);
        ASSERT_EQ(s.state, SCENE_SOLO_BATTLE) << what;
        s.difficulty = c.difficulty;
        s.stage_number = c.stage;
        s.match.continue_byte = c.continues;
        s.save_records.save_flags = 0;
        s.match.player(0)->match.score = 1000;
        s.match_over = 0;
        solo_battle_result(s, BATTLE_RESULT_STAGE_CLEAR);
        EXPECT_EQ(s.match.player(0)->match.score, c.score_after) << what;
        EXPECT_EQ(s.own_slot.score, c.score_after) << what;
        EXPECT_EQ(s.save_records.save_flags, c.flags) << what;
        EXPECT_EQ(s.match_over, 1) << what;
        if (c.phase != 0) {
            EXPECT_EQ(s.match.phase, c.phase) << what;
            EXPECT_EQ(s.match.frame_counter, 0u) << what;
            EXPECT_EQ(s.state, SCENE_SOLO_BATTLE) << what;
            if (c.phase == 19) {
                EXPECT_EQ(s.match.current_music, 0xFE) << what;
                // The starter machines are 0 to 3: none is the ending's, so the player's
                // own machine is shown, at the origin in its held victory pose (its
                // model has no ending animation); every other machine leaves play.
                ASSERT_GE(s.match.player_count, 2) << what;
                const _PLAYERDATA& own = *s.match.player(0);
                EXPECT_EQ(own.match.motion, 0x9FF) << what;
                EXPECT_EQ(own.match.life_state, 0) << what;
                EXPECT_FLOAT_EQ(own.position.x, 0.0f) << what;
                EXPECT_FLOAT_EQ(own.position.z, 0.0f) << what;
                ASSERT_FALSE(own.model_pose.layers.empty()) << what;
                EXPECT_EQ(own.model_pose.layers[0].motion, "win") << what;
                for (int32_t i = 1; i < s.match.player_count; ++i)
                    EXPECT_EQ(s.match.player(i)->match.motion, MOTION_OUT_OF_PLAY) << what;
                // A few frames of the ending later the machine is still there.
                h.run(30);
                EXPECT_EQ(s.match.phase, 19) << what;
                EXPECT_EQ(own.match.motion, 0x9FF) << what;
            }
        } else {
            // Started outside an update, the next stage's loader still waits for an
            // update to latch its fade before it tears the battle down.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(s.loader_done.load()) << what;
            EXPECT_TRUE(s.match.battle_ready) << what;
            EXPECT_GT(s.match.player_count, 0) << what;
            EXPECT_EQ(s.stage_number, c.stage + 1) << what;
            EXPECT_EQ(s.state, SCENE_FADE_LOAD) << what;
            EXPECT_EQ(s.target_state, SCENE_SOLO_BATTLE) << what;
            ASSERT_TRUE(h.run_until_state(SCENE_SOLO_BATTLE, 10)) << what;
            ASSERT_TRUE(s.match.battle_ready) << what;
        }
    }
}

// VeryHard and Nightmare runs never end: past stage 254 they play stage 255 again, so
// the next stage is never a story stage (whose rivals have no computer players).
TEST(BattleFlow, AVeryHardOrNightmareRunPastStage255StaysASoloRun) {
    Scene_harness h("solo_past_255");
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 3, false);
    Game_Scene& s = h.scene();
    const struct {
        uint8_t difficulty;
        uint16_t stage;
        uint16_t next;
    } cases[] = {{3, 254, 255}, {3, 255, 255}, {4, 255, 255}};
    for (const auto& c : cases) {
        const std::string what = "difficulty " + std::to_string(c.difficulty) + " stage " + std::to_string(c.stage);
        ASSERT_EQ(s.state, SCENE_SOLO_BATTLE) << what;
        s.difficulty = c.difficulty;
        s.stage_number = c.stage;
        s.match_over = 0;
        solo_battle_result(s, BATTLE_RESULT_STAGE_CLEAR);
        EXPECT_EQ(s.stage_number, c.next) << what;
        ASSERT_TRUE(h.run_until_state(SCENE_SOLO_BATTLE, 10)) << what;
        ASSERT_TRUE(s.match.battle_ready) << what;
        EXPECT_EQ(s.match.mode, c.next) << what;
        // Every rival is driven by its computer player, as on every solo stage.
        ASSERT_GE(s.match.player_count, 2) << what;
        EXPECT_EQ(s.cpu_ais.size(), static_cast<size_t>(s.match.player_count - 1)) << what;
        EXPECT_TRUE(s.enemy_ais.empty()) << what;
    }
}

// The end of the ending of a run's last stage: the run's entry, with the clear
// bonuses, goes into the difficulty's ranking and into qvn.dat at once, the score is
// shown, and its decide leads to the title; no next stage is loaded.
TEST(BattleFlow, TheEndingOfARunsLastStageShowsItsRankingThenTheTitle) {
    const struct {
        uint8_t difficulty;
        uint16_t stage;
        int32_t ending_phase;
    } cases[] = {{0, 8, 18}, {1, 10, 19}, {2, 12, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.difficulty));
        Scene_harness h("solo_run_end");
        ASSERT_TRUE(h.started()) << h.error();
        enter_solo(h, c.difficulty, false);
        Game_Scene& s = h.scene();
        s.stage_number = c.stage;
        s.frame_counter = 54321;
        s.match.player(0)->match.score = 1000;
        solo_battle_result(s, BATTLE_RESULT_STAGE_CLEAR);
        ASSERT_EQ(s.match.phase, c.ending_phase);
        // The ending runs to its end; decide shortens it.
        h.draw_frames = false;
        for (int i = 0; i < 1100 && s.match.phase == c.ending_phase; ++i) {
            if (i % 20 == 0) h.input.decide();
            h.step();
        }
        EXPECT_EQ(s.match.phase, 16);
        EXPECT_EQ(s.state, SCENE_SOLO_BATTLE);
        EXPECT_EQ(s.stage_number, c.stage);
        EXPECT_EQ(s.last_rank, 1);
        const _RANKENTRY& e = s.save_records.ranking[c.difficulty][0];
        EXPECT_STREQ(e.name, "ACE");
        EXPECT_EQ(e.score, 1000u + 500000u + 1000000u);
        EXPECT_EQ(e.stage, c.stage);
        EXPECT_GE(e.play_time, 54321u);
        // Written at once: the file holds the entry byte for byte.
        std::ifstream file(fs::current_path() / "qvn.dat", std::ios::binary);
        const std::string saved{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_EQ(saved.size(), 5628u);
        EXPECT_EQ(std::memcmp(saved.data() + 456 + 320 * c.difficulty, &e, sizeof e), 0);
        h.run(5);
        EXPECT_EQ(s.match.phase, 16) << "the score stays until a key";
        h.input.decide();
        h.step();
        EXPECT_EQ(s.state, SCENE_FADE_LOAD);
        EXPECT_EQ(s.target_state, SCENE_TITLE);
        ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
        EXPECT_EQ(s.match.player_count, 0) << "the loader tore the battle down";
    }
}

TEST(BattleFlow, AContinueRestartsTheRoundWithoutAFadeInAFreshReplay) {
    Scene_harness h("solo_continue");
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 1, true);
    Game_Scene& s = h.scene();
    ASSERT_TRUE(s.replay);
    h.draw_frames = false;
    h.run(4);
    EXPECT_EQ(s.replay->snapshot_count(), 4) << "one snapshot per step while recording";
    EXPECT_EQ(s.replay_frame, 5u);
    const _REPLAY* old = s.replay.get();
    s.replay_save_state = 2;  // its save was asked for
    s.match.player(0)->match.score = 700;
    // The continue countdown, answered with decide.
    s.match.phase = 7;
    s.match.frame_counter = 0;
    h.trace.clear();
    h.input.decide();
    h.step();
    EXPECT_EQ(s.state, SCENE_SOLO_BATTLE);
    for (const Scene_trace_row& r : h.trace) EXPECT_EQ(r.state, SCENE_SOLO_BATTLE) << "no fade";
    EXPECT_EQ(s.match.continue_byte, 1);
    EXPECT_EQ(s.match.player(0)->match.score, 701);
    EXPECT_EQ(s.own_slot.score, 701);
    EXPECT_EQ(s.match.phase, 0) << "the round starts again";
    ASSERT_TRUE(s.replay);
    EXPECT_NE(s.replay.get(), old);
    EXPECT_EQ(s.replay->mode, 1) << "the same stage";
    EXPECT_EQ(s.replay->level, 1) << "the same difficulty";
    EXPECT_EQ(s.replay_save_state, 0);
    EXPECT_EQ(s.replay_frame, 2u) << "restarted at 1, then this frame recorded";
    EXPECT_EQ(s.replay->snapshot_count(), 1);
    // The old container was saved once, into the folder "log".
    int files = 0;
    for (const auto& e : fs::directory_iterator(h.folder / "log"))
        if (e.path().extension() == ".dgl") ++files;
    EXPECT_EQ(files, 1);
}

// The replay question at a stage's end: opened by decide in the clear phase, it holds
// the stage (no step runs) however long the answer takes; the "yes", given late or at
// once, lets the stage end, and the next stage's loader saves the replay once. The
// answer's press is not seen by the next stage (its intro is not skipped).
TEST(BattleFlow, TheReplayQuestionAtAStagesEndHoldsTheStageUntilItsAnswerAndYesSavesIt) {
    for (int wait : {2000, 1}) {
        Scene_harness h("solo_question");
        ASSERT_TRUE(h.started()) << h.error();
        enter_solo(h, 0, true);
        Game_Scene& s = h.scene();
        ASSERT_TRUE(s.replay);
        h.draw_frames = false;
        h.run(3);
        s.match.phase = 9;  // the stage's clear, a few frames before the next stage
        s.match.frame_counter = 350;
        h.pointer_to(10, 10);  // on no answer
        h.input.decide();
        h.step();
        ASSERT_EQ(s.replay_save_state, 1);
        for (int i = 0; i < wait; ++i) h.step();
        EXPECT_EQ(s.match.phase, 9) << "the stage waits for the answer";
        EXPECT_EQ(s.match.frame_counter, 350u);
        EXPECT_EQ(s.replay_save_state, 1);
        EXPECT_EQ(s.state, SCENE_SOLO_BATTLE);
        const Ui_centre c = ui_centre(s);
        h.pointer_to(static_cast<int>(c.cx), static_cast<int>(c.cy) + 32);  // "yes"
        h.input.decide();
        h.step();
        EXPECT_EQ(s.replay_save_state, 2);
        EXPECT_EQ(s.stage_number, 1) << "the answer is not the stage's end";
        int steps = 0;
        while (!(s.state == SCENE_SOLO_BATTLE && s.stage_number == 2) && steps < 200) {
            h.step();
            ++steps;
        }
        ASSERT_EQ(s.stage_number, 2);
        ASSERT_EQ(s.state, SCENE_SOLO_BATTLE);
        EXPECT_EQ(s.match.phase, 0) << "the next stage's intro was not skipped";
        EXPECT_EQ(s.replay_save_state, 0);
        int files = 0;
        for (const auto& e : fs::directory_iterator(h.folder / "log"))
            if (e.path().extension() == ".dgl") ++files;
        EXPECT_EQ(files, 1) << wait;
    }
}

TEST(BattleFlow, TheRunsScoreEntersItsRankingTableInOrder) {
    Scene_harness h("solo_rank");
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 2, false);
    Game_Scene& s = h.scene();
    _RANKENTRY (&table)[RANK_ENTRIES] = s.save_records.ranking[2];
    const uint32_t scores[RANK_ENTRIES] = {900000, 500000, 100000, 90000, 80000, 70000, 60000, 50000, 40000, 30000};
    for (int i = 0; i < RANK_ENTRIES; ++i) table[i].score = scores[i];
    std::vector<uint8_t> other(sizeof s.save_records.ranking[1]);
    std::memcpy(other.data(), s.save_records.ranking[1], other.size());
    s.match.player(0)->match.score = 250000;
    s.stage_number = 3;
    s.frame_counter = 4321;
    solo_battle_result(s, BATTLE_RESULT_RUN_OVER);
    EXPECT_EQ(s.last_rank, 3);
    EXPECT_STREQ(table[2].name, "ACE");
    EXPECT_EQ(table[2].score, 250000u);
    EXPECT_EQ(table[2].stage, 3);
    EXPECT_EQ(table[2].play_time, 4321u);
    EXPECT_EQ(table[2].machine, 0);
    EXPECT_EQ(table[3].score, 100000u);
    EXPECT_EQ(table[9].score, 40000u) << "the last entry dropped out";
    EXPECT_EQ(s.match.phase, 16);
    EXPECT_EQ(s.match.current_music, 0xFF);
    EXPECT_EQ(s.match_over, 1);
    // Other tables are untouched.
    EXPECT_EQ(std::memcmp(other.data(), s.save_records.ranking[1], other.size()), 0);
}

TEST(BattleFlow, TheFreeBattlesResultGoesToTheRetryPromptWhoseYesRestartsAndNoLeaves) {
    Scene_harness h("free_retry");
    ASSERT_TRUE(h.started()) << h.error();
    enter_free(h, 3, false);
    Game_Scene& s = h.scene();
    EXPECT_EQ(s.enemy_ais.size(), 1u);
    h.draw_frames = false;
    h.input.decide();
    h.step();
    ASSERT_TRUE(h.run_until_state(SCENE_RETRY_PROMPT, 3 * 60 + 180 + 700));
    EXPECT_EQ(s.match_over, 1);
    EXPECT_EQ(s.menu_page, 1);
    EXPECT_EQ(s.match.phase, 6);
    h.run(3);
    EXPECT_EQ(s.state, SCENE_RETRY_PROMPT) << "the question waits";

    answer(h, 0);
    EXPECT_EQ(s.state, SCENE_FREE_BATTLE);
    EXPECT_EQ(s.match_over, 0);
    EXPECT_EQ(s.match.phase, 1) << "the round starts at its ready phase";
    EXPECT_EQ(s.match.time_counter, 3 * 60);
    ASSERT_TRUE(h.run_until_state(SCENE_RETRY_PROMPT, 3 * 60 + 180 + 700));

    h.trace.clear();
    answer(h, 1);
    EXPECT_EQ(s.state, SCENE_FADE_LOAD);
    EXPECT_EQ(s.previous_state, SCENE_FREE_BATTLE) << "freed as the battle";
    EXPECT_EQ(s.target_state, SCENE_FREE_RULES);
    EXPECT_EQ(s.menu_cursor, 0);
    h.run(2);
    EXPECT_EQ(s.state, SCENE_FREE_RULES);
    EXPECT_EQ(s.match.player_count, 0);
    EXPECT_TRUE(s.enemy_ais.empty());
}

// The free battle's computer players: slot i's AI is machine i + 1 (the match's ids
// run 1, 2, ... in entry order) and is enabled by the slot's machine number; a slot of
// computer level 0 gets an idle one. In the battle each AI drives its own machine
// toward another, while the player's machine (no input) and the level-0 slot's stand
// where they were placed unless something hit them.
TEST(BattleFlow, EachFreeBattleComputerPlayerDrivesItsOwnMachineAndALevelZeroSlotStandsIdle) {
    Scene_harness h("free_ais");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    Game_Scene& s = h.scene();
    _GAMERULE rule;
    std::memcpy(&rule, s.free_rule.data(), sizeof rule);
    rule.game_time = 30;
    rule.game_player_num = 4;
    const int32_t levels[4] = {0, 6, 6, 0};
    for (int32_t i = 0; i < 4; ++i) rule.slots[i].slot = levels[i];
    std::memcpy(s.free_rule.data(), &rule, s.free_rule.size());
    s.free_rule[632] = 0;  // map00
    ASSERT_TRUE(h.enter_state(SCENE_FREE_BATTLE, 20));
    ASSERT_TRUE(s.match.battle_ready);
    ASSERT_EQ(s.match.player_count, 4);
    ASSERT_EQ(s.enemy_ais.size(), 3u);
    for (int32_t i = 1; i < 4; ++i) {
        const _ENEMYAI& ai = *s.enemy_ais[static_cast<size_t>(i - 1)];
        EXPECT_EQ(ai.slot, i);
        EXPECT_EQ(ai.own_id, s.match.player(i)->id) << "slot " << i;
        EXPECT_EQ(ai.enabled, levels[i] != 0 ? s.built_entries[static_cast<size_t>(i)].slot.character : -1)
            << "slot " << i;
        EXPECT_EQ(ai.level, levels[i]) << "slot " << i;
    }

    h.draw_frames = false;
    for (int i = 0; i < 800 && s.match.phase != 2; ++i) h.step();
    ASSERT_EQ(s.match.phase, 2);
    std::vector<Vec3> placed;
    std::vector<float> facing;
    for (int32_t i = 0; i < 4; ++i) {
        placed.push_back(s.match.player(i)->position);
        facing.push_back(s.match.player(i)->yaw);
    }
    h.run(240);
    ASSERT_EQ(s.match.phase, 2);
    for (int32_t i = 0; i < 4; ++i) {
        const _PLAYERDATA& p = *s.match.player(i);
        const bool moved = p.position.x != placed[static_cast<size_t>(i)].x ||
                           p.position.z != placed[static_cast<size_t>(i)].z || p.yaw != facing[static_cast<size_t>(i)];
        if (levels[i] != 0) {
            EXPECT_TRUE(moved) << "slot " << i << " is driven by its AI";
            const _ENEMYAI& ai = *s.enemy_ais[static_cast<size_t>(i - 1)];
            EXPECT_NE(ai.target_id, ai.own_id) << "slot " << i << " found an opponent, not itself";
        } else if (p.match.hits_taken == 0 && p.match.death_count == 0) {
            EXPECT_FALSE(moved) << "slot " << i << " stands idle";
        }
    }
}

// Past the opening of a solo run's first stage into its battle phase, undrawn.
void enter_solo_battle_phase(Scene_harness& h) {
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 0, false);
    if (::testing::Test::HasFatalFailure()) return;
    h.input.decide();
    h.step();
    h.draw_frames = false;
    ASSERT_TRUE(run_to_phase(h, 2, 400));
}

TEST(BattleFlow, TheHudShowsTimeAndScoreInTheBattlePhase) {
    Scene_harness h("solo_hud");
    enter_solo_battle_phase(h);
    if (::testing::Test::HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    // 61 battle frames gone of the first stage's 7800: 7739 left, 128 whole seconds.
    h.run(60);
    h.draw_frames = true;
    s.match.player(0)->match.score = 4321;
    h.record(true);
    h.step();
    h.record(false);
    EXPECT_EQ(s.match.time_counter, FIRST_STAGE_SECONDS * 60 - 61);
    const Draw_record* time = nullptr;
    const Draw_record* score = nullptr;
    for (const Draw_record& r : h.recorder.records) {
        if (r.kind != Draw_kind::digits) continue;
        if (r.x == W * 0.5f - 48.0f && r.y == 16.0f) time = &r;
        if (r.x == 4.0f && r.y == 4.0f) score = &r;
    }
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text, "128");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->text, "00004321");
}

// The phrase window opened by holding the help key (Z) in a battle: a phrase key
// pressed while it is open (the key 3, phrase 3 by the default key configuration)
// is the phrase said, and the window closes on it.
TEST(BattleFlow, APhraseKeyChoosesInTheOpenPhraseWindow) {
    Scene_harness h("solo_radio");
    enter_solo_battle_phase(h);
    if (::testing::Test::HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const _PLAYERDATA& own = *s.match.player(0);
    h.input.hold_button(BUTTON_HELP);
    for (int i = 0; i < 30 && own.voice.chat_state != CHAT_WINDOW_OPEN; ++i) h.step();
    ASSERT_EQ(own.voice.chat_state, CHAT_WINDOW_OPEN) << "holding the help key opens the window";
    h.step();
    ASSERT_EQ(own.voice.chat_state, CHAT_WINDOW_OPEN) << "the window stays open without a choice";
    _INPUTDATA key = h.input.next();
    key.radio_phrase = 3;  // what the input poll gives for the key 3
    h.step(key);
    EXPECT_EQ(own.voice.chat_state, 3) << "the phrase of the key is said";
    h.step();
    EXPECT_EQ(own.voice.chat_state, 0) << "said once, the window closed";
}

TEST(BattleFlow, ComputerPlayersWriteOnlyTheirOwnRecordsAndABadIndexIsRefused) {
    Scene_harness h("solo_inputs");
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 0, false);
    Game_Scene& s = h.scene();
    _INPUTDATA in;
    in.init();
    in.view_y = 7;
    in.buttons[BUTTON_JUMP].frames_held = 3;
    h.shell().rt.live_keys.invert_y = 1;
    std::vector<_INPUTDATA_EX> out;
    s.cpu_ais.clear();
    battle_inputs(s, in, true, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].input.view_y, -7) << "invert-Y turns the local vertical view";
    EXPECT_EQ(out[0].input.buttons[BUTTON_JUMP].frames_held, 3);
    _INPUTDATA_EX idle;
    idle.init();
    EXPECT_EQ(std::memcmp(&out[1], &idle, sizeof idle), 0) << "no AI: the default record";

    auto stray = std::make_unique<_CPUAI>();
    Cpu_ai_preset preset{};
    _CPUAI::preset_defaults(preset);
    stray->init(1, 1, 5, preset);
    s.cpu_ais.push_back(std::move(stray));
    testing::internal::CaptureStdout();
    battle_inputs(s, in, true, out);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("drives player 5 of a match of 2"), std::string::npos) << said;
    EXPECT_EQ(std::memcmp(&out[1], &idle, sizeof idle), 0);
}

TEST(BattleFlow, SavingTurnedOnDuringABattleBegunWithoutItRecordsNothing) {
    Scene_harness h("solo_hotkey");
    ASSERT_TRUE(h.started()) << h.error();
    enter_solo(h, 0, false);
    Game_Scene& s = h.scene();
    ASSERT_FALSE(s.replay);
    h.shell().rt.savelog = 1;  // the hot key
    h.draw_frames = false;
    h.run(5);
    s.match.phase = 3;  // a result phase, where decide would open the question
    s.match.frame_counter = 0;
    h.input.decide();
    h.step();
    EXPECT_FALSE(s.replay);
    EXPECT_EQ(s.replay_save_state, 0) << "no question about a replay that is not recorded";
    EXPECT_EQ(s.replay_frame, 0u);
    EXPECT_EQ(s.state, SCENE_SOLO_BATTLE);
}

// The sound output as game code sees it, keeping the placed effects it was asked for.
class Heard_sounds final : public Sound_output {
public:
    struct Placed {
        int32_t id;
        float volume;
        Vec3 source, direction, listener;
    };
    std::vector<Placed> placed;
    bool available() const override { return true; }
    bool load_sound_effect(int32_t, const char*, const char*, int32_t) override { return true; }
    bool play_sound_effect(int32_t, float, int32_t) override { return true; }
    void play_effect_ui(int32_t, float) override {}
    void play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 direction, Vec3 listener) override {
        placed.push_back({id, volume, source, direction, listener});
    }
    bool bgm_select_track(int32_t) override { return true; }
};

TEST(BattleFlow, AShotsSoundPlaysAtItsPlaceFromTheCameraAtTheEffectVolumeWhileEffectsAreOn) {
    Scene_harness h("shot_sound");
    ASSERT_TRUE(h.started()) << h.error();
    Heard_sounds heard;
    Sound_output& before = sound_output();
    set_sound_output(&heard);
    h.shell().rt.se_volume = 80.0f;
    _SHOTREQUEST r{};
    r.set(1, 0, 0, {10, 20, 30}, {0, 0, 4}, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    r.sound = 12;
    Shot_list list;
    create_shot(list, 0, 1, nullptr, {0, 100, -50}, {0, 100, 50}, r);
    h.shell().rt.se_enabled = 0;
    create_shot(list, 0, 2, nullptr, {0, 100, -50}, {0, 100, 50}, r);
    shot_list_clear(list);
    set_sound_output(&before);
    ASSERT_EQ(heard.placed.size(), 1u) << "effects off: silent";
    const Heard_sounds::Placed& p = heard.placed[0];
    EXPECT_EQ(p.id, 12);
    EXPECT_EQ(p.volume, 80.0f);
    EXPECT_EQ(p.source.x, 10.0f);
    EXPECT_EQ(p.source.z, 30.0f);
    EXPECT_EQ(p.direction.z, 100.0f) << "from the camera toward its target";
    EXPECT_EQ(p.direction.y, 0.0f);
    EXPECT_EQ(p.listener.z, -50.0f);
}

// The per-frame state hashes of a scripted solo stage: the intro skipped, then the
// player walks forward and fires while its opponent thinks.
std::vector<uint64_t> scripted_hashes(const std::string& name) {
    Scene_harness h(name, 99);
    EXPECT_TRUE(h.started()) << h.error();
    std::vector<uint64_t> hashes;
    if (!h.started()) return hashes;
    enter_solo(h, 0, false);
    h.draw_frames = false;
    h.input.decide();
    h.step();
    h.input.hold(INPUT_DIR_UP).hold_button(BUTTON_UP).hold_button(BUTTON_ATTACK1);
    for (int i = 0; i < 700; ++i) {
        h.step();
        hashes.push_back(match_state_hash(h.scene().match));
    }
    return hashes;
}

TEST(BattleFlow, TheSameScriptedBattleTwiceWithOneSeedHashesAlikeEveryFrame) {
    const std::vector<uint64_t> a = scripted_hashes("hash_a");
    const std::vector<uint64_t> b = scripted_hashes("hash_b");
    ASSERT_EQ(a.size(), 700u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
    EXPECT_NE(a.front(), a.back()) << "the match moved";
}

} // namespace

namespace {

TEST(BattleFlowPicture, ATeamMatchOpensWithTheVersusSplash) {
    Scene_harness h("versus_splash_picture");
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    Game_Scene& s = h.scene();
    _GAMERULE rule;
    std::memcpy(&rule, s.free_rule.data(), sizeof rule);
    ASSERT_EQ(rule.game_type & 1, 0) << "the starter free rule is a team match";
    rule.game_time = 30;
    rule.game_player_num = 4;
    std::memcpy(s.free_rule.data(), &rule, s.free_rule.size());
    s.free_rule[632] = 0;  // map00
    ASSERT_TRUE(h.enter_state(SCENE_FREE_BATTLE, 20));
    h.run(2);
    ASSERT_EQ(s.match.phase, 0);
    ASSERT_EQ(s.match.player_count, 4);
    EXPECT_TRUE(h.frame_matches_reference("versus_splash"));
}

}  // namespace
