#pragma once
// Scripted offline battles through the scene harness, shared by the battle flow tests
// and the replay screen tests.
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

// The pointer into the yes (0) or no (1) box of a question and decide pressed.
inline void answer(Scene_harness& h, int item) {
    const int cx = 400, cy = 300;
    h.pointer_to(cx, cy + 32 + 64 * item);
    h.step();
    h.input.decide();
    h.step();
}

} // namespace battle_test
