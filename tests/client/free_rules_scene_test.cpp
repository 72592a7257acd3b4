// The free rules and the ranking table through the whole client (offscreen window,
// starter data, scripted input): the rules edited by keys up to the free battle's
// load, and reference pictures of the rules' first page and of the ranking table.
#include "client/scene/scene.h"
#include "client/screens/free_rules.h"
#include "client/ui/ui_backdrop.h"
#include "data/chara/machine_names.h"
#include "platform/os/cp932.h"
#include "tests/client/battle_flow_util.h"
#include "tests/client/scene_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using battle_test::enter_rules;
using battle_test::tap;
using battle_test::tap_button;

TEST(FreeRulesScene, RulesEditedByKeysStartTheFreeBattleWithThem) {
    Scene_harness h("free_rules_edit");
    // A saved rule with a short time: the keys take it down to one second.
    battle_test::save_a_three_second_rule(h);
    enter_rules(h);
    EXPECT_EQ(h.scene().map_count, 2) << "the starter data's two maps are counted on entry";
    battle_test::edit_rules_to_a_one_second_duel(h);
    if (HasFatalFailure()) return;
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_FREE_BATTLE}));
    EXPECT_EQ(h.scene().difficulty, 10);

    // The loader built the match from the edited rules.
    const Game_Scene& s = h.scene();
    EXPECT_EQ(s.built_rule.game_time, 1);
    EXPECT_EQ(s.built_rule.game_player_num, 2);
    EXPECT_EQ(s.built_entries.size(), 2u);
    EXPECT_STREQ(s.built_rule.mapname, "map00.mqo");
}

TEST(FreeRulesScene, BackOnTheFirstPageFadesToTheTitle) {
    Scene_harness h("free_rules_back");
    enter_rules(h);
    tap(h, INPUT_DIR_UP);  // from the first row up to back
    ASSERT_EQ(h.scene().menu_item, RULE_ITEM_BACK);
    h.trace.clear();
    h.input.decide();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_TITLE}));
    EXPECT_EQ(h.scene().menu_cursor, 1);
}

TEST(FreeRulesScene, SavedRulesOutOfReachAreClampedOnEntry) {
    Scene_harness h("free_rules_clamp");
    h.scene().free_rule[600] = 40;   // participants
    h.scene().free_rule[FREE_RULE_MAP] = 7;
    enter_rules(h);
    const Free_rule_view v = read_free_rule(h.scene().free_rule);
    EXPECT_EQ(v.rule.game_player_num, 8);
    EXPECT_EQ(v.map, 2) << "a map that is not present becomes the random map";
    // The participants page draws its eight rows.
    h.scene().menu_cursor = 2;
    h.record(true);
    h.step();
    int lv_rows = 0;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text)) lv_rows += r.text.rfind("LV ", 0) == 0;
    EXPECT_EQ(lv_rows, 8);
}

// A saved rule whose participant names a machine the roster cannot build (a save file
// from a larger data set): the battle's build is refused, the fade comes back to the
// editor, and the editor says why under its page until the next start.
TEST(FreeRulesScene, AParticipantTheRosterCannotBuildIsRefusedOnScreen) {
    Scene_harness h("free_rules_refused");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    // The first menu index (of all nine) whose machine lacks a variant the slot asks for.
    const Machine_variants loaded = h.scene().match.resources.roster.playable_variants();
    int32_t index = -1, type = 0;
    for (int32_t t = 0; t < 3 && index < 0; ++t)
        for (int32_t c = 0; c < 9 && index < 0; ++c)
            if (!((loaded[static_cast<size_t>(machine_of_menu_index(c))] >> t) & 1)) index = c, type = t;
    if (index < 0) GTEST_SKIP() << "the roster builds every machine and variant";
    h.scene().save_records.save_flags |= 0x4000;   // all nine machines offered
    Free_rule_view saved = read_free_rule(h.scene().free_rule);
    saved.rule.game_player_num = 2;
    saved.rule.slots[1].character = index;
    saved.rule.slots[1].type = type;
    std::snprintf(saved.rule.slots[1].name, sizeof saved.rule.slots[1].name, "RIVAL");
    write_free_rule(saved, h.scene().free_rule);
    enter_rules(h);
    h.scene().menu_cursor = 2;
    h.pointer_to(700, 236);   // the OK box of the participants page
    h.step();
    h.trace.clear();
    h.input.decide();
    h.step();
    ASSERT_TRUE(h.run_until_state(SCENE_FREE_RULES, 20));
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_FREE_RULES}));
    EXPECT_EQ(h.scene().menu_cursor, 2);

    std::string want;
    ASSERT_TRUE(qv::utf8_to_cp932("対戦を開始できませんでした。", want));
    h.record(true);
    h.step();
    std::vector<std::string> lines;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text))
        if (r.y >= 552.0f) lines.push_back(r.text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], want);
    const std::string machine = machine_display_name(machine_of_menu_index(index));
    EXPECT_EQ(lines[1].rfind("RIVAL\x81\x46" + machine + " Type" + std::string(1, static_cast<char>('A' + type)), 0), 0u)
        << lines[1];
}

TEST(FreeRulesScene, FirstPagePicture) {
    Scene_harness h("free_rules_picture");
    enter_rules(h);
    // The map row to map01: its preview is loaded and shown.
    for (int i = 0; i < 8; ++i) tap(h, INPUT_DIR_DOWN);
    tap_button(h, BUTTON_RIGHT);
    ASSERT_EQ(h.scene().map_preview_loaded, 1);
    h.run(2);
    EXPECT_TRUE(h.frame_matches_reference("free_rules"));
}

TEST(RankingScene, RankingTablePicture) {
    Scene_harness h("ranking_picture");
    backdrop_counter = 0;
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    _RANKENTRY (&table)[RANK_ENTRIES] = h.scene().save_records.ranking[1];
    const struct {
        const char* name;
        uint8_t machine, type;
        uint32_t score;
        uint16_t stage;
    } rows[] = {{"ACE", 2, 1, 2450000, 10}, {"NOVA", 0, 0, 1200500, 7}, {"RIVET", 4, 2, 880000, 5}};
    for (const auto& r : rows) {
        _RANKENTRY e;
        e.init();
        std::strncpy(e.name, r.name, sizeof e.name - 1);
        e.machine = r.machine;
        e.type = r.type;
        e.score = r.score;
        e.play_time = 3600 * 12;
        e.stage = r.stage;
        insert_high_score(e, table);
    }
    ASSERT_TRUE(h.enter_state(SCENE_SOLO_MENU));
    h.scene().menu_page = 0;
    h.scene().menu_cursor = 1;
    h.run(2);
    EXPECT_TRUE(h.frame_matches_reference("ranking_table"));
}

} // namespace
