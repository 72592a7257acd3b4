#pragma once
// Scripted offline battles through the scene harness, shared by the battle flow tests
// and the replay screen tests.
#include "client/screens/free_rules.h"
#include "client/ui/ui_backdrop.h"
#include "tests/client/scene_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace battle_test {

// Into a free battle of two machines for a few seconds.
inline void enter_free(Scene_harness& h, int32_t seconds, bool savelog) {
    h.run(3);
    Game_Scene& s = h.scene();
    h.shell().rt.savelog = savelog ? 1 : 0;
    _GAMERULE rule;
    std::memcpy(&rule, s.free_rule.data(), sizeof rule);
    rule.game_time = seconds;
    rule.game_player_num = 2;
    std::memcpy(s.free_rule.data(), &rule, s.free_rule.size());
    s.free_rule[632] = 0;  // map00
    h.trace.clear();
    ASSERT_TRUE(h.enter_state(SCENE_FREE_BATTLE, 20));
    ASSERT_TRUE(s.match.battle_ready);
}

// One press of a direction or a button, then a step with it released, so that the
// next press counts as a new one.
inline void tap(Scene_harness& h, uint8_t direction) {
    h.input.press(direction);
    h.step();
    h.step();
}
inline void tap_button(Scene_harness& h, int button) {
    h.input.press_button(button);
    h.step();
    h.step();
}

// The free-rule editor entered by the test-only way in, on its first page with the
// first row selected (as the retry prompt and the pause menu leave it).
inline void enter_rules(Scene_harness& h) {
    backdrop_counter = 0;
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    ASSERT_TRUE(h.enter_state(SCENE_FREE_RULES));
    h.scene().menu_cursor = 0;
    h.scene().menu_item = 0;
    h.scene().menu_side = 2;
}

// In the editor, from a saved rule of 3 s and 4 participants: the keys take the
// participants to 2 and the time to 1 s, then OK on the first three pages starts the
// free battle's load.
inline void edit_rules_to_a_one_second_duel(Scene_harness& h) {
    ASSERT_EQ(h.scene().state, SCENE_FREE_RULES);
    tap(h, INPUT_DIR_DOWN);  // participants
    ASSERT_EQ(h.scene().menu_item, 1);
    tap_button(h, BUTTON_LEFT);
    tap_button(h, BUTTON_LEFT);
    tap(h, INPUT_DIR_DOWN);  // time
    tap_button(h, BUTTON_LEFT);
    tap_button(h, BUTTON_LEFT);
    const Free_rule_view v = read_free_rule(h.scene().free_rule);
    EXPECT_EQ(v.rule.game_player_num, 2);
    EXPECT_EQ(v.rule.game_time, 1);

    for (int i = 0; i < 4; ++i) tap(h, INPUT_DIR_UP);  // 1, 0, back, OK
    ASSERT_EQ(h.scene().menu_item, RULE_ITEM_OK);
    h.input.decide();
    h.step();
    EXPECT_EQ(h.scene().menu_cursor, 1);
    h.step();
    h.input.decide();
    h.step();
    EXPECT_EQ(h.scene().menu_cursor, 2) << "the pointer stays on OK";
    h.step();
    h.trace.clear();
    h.input.decide();
    ASSERT_TRUE(h.run_until_state(SCENE_FREE_BATTLE, 20));
}

// A saved free rule of 3 s (the editor's keys then take it to 1 s).
inline void save_a_three_second_rule(Scene_harness& h) {
    Free_rule_view saved = read_free_rule(h.scene().free_rule);
    saved.rule.game_time = 3;
    write_free_rule(saved, h.scene().free_rule);
}

// The pointer into the yes (0) or no (1) box of a question and decide pressed.
inline void answer(Scene_harness& h, int item) {
    const int cx = 400, cy = 300;
    h.pointer_to(cx, cy + 32 + 64 * item);
    h.step();
    h.input.decide();
    h.step();
}

} // namespace battle_test
