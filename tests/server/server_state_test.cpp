/*
 * Checks the values a fresh Server_State holds, then takes one into a match and back to the lobby
 * to see what each switch resets.
 */
#include "server/server_state.h"

#include <gtest/gtest.h>

TEST(ServerState, StartsInTheLobbyRunningWithTheDefaultRule) {
    Server_State s;
    EXPECT_TRUE(s.in_lobby());
    EXPECT_FALSE(s.in_match());
    EXPECT_EQ(s.server_running.load(), 1);
    EXPECT_EQ(s.regist_refresh.load(), 0);
    EXPECT_EQ(s.map_index, 0u);
    EXPECT_EQ(s.running_rule.game_player_num, 4);
    EXPECT_STREQ(s.running_rule.mapname, "map00.mqo");
}

TEST(ServerState, MatchAndLobbyChangeStateFrameAndAiListTogether) {
    Server_State s;
    s.enter_match(12345);
    EXPECT_EQ(s.server_state, static_cast<int32_t>(SERVER_STATE_GAME));
    // A match counts its frames from 1, not 0.
    EXPECT_EQ(s.current_frame, 1);
    EXPECT_EQ(s.game_start_time, 12345u);
    EXPECT_TRUE(s.in_match());
    // An entry is put in first, so the empty list after enter_lobby proves that the call cleared
    // it.
    s.cpu_ai_list.push_back(Server_cpu_ai{});
    s.current_frame = 40;
    EXPECT_FALSE(s.in_lobby());
    s.enter_lobby();
    EXPECT_TRUE(s.in_lobby());
    EXPECT_TRUE(s.cpu_ai_list.empty());
}
