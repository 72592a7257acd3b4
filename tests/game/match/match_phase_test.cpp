// The round's phases and the result pass, on a headless world of the starter data.
#include "tests/game/match/headless_match.h"
#include "game/records/game_type.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using match_test::entry;

// Drives a match's phase machine call by call and checks the phases, event codes, clocks, winners,
// result poses and scores it gives. start picks the teams, start_teams sets the match up, and
// run_until_phase_changes then counts the calls of update_phase a phase takes. Many tests skip the
// earlier phases by writing phase, frame_counter, time_counter or team_scores straight into match_
// between setup and the call under test. A test that starts more than one match tears the last one
// down first, since they share match_.
class MatchPhases : public match_test::Headless_match_test {
protected:
    MatchPhases() : Headless_match_test(5) {}
    // Two against two, team game, goal 3, 600 s.
    void start(int32_t game_type = 0, int32_t goal = 3, int32_t count = 4, bool server = false) {
        // A team game deals the teams out in turn, a free-for-all gives each machine its own: four
        // machines get 0, 1, 0, 1 or 0, 1, 2, 3.
        std::vector<uint8_t> teams;
        for (int i = 0; i < count; ++i)
            teams.push_back(static_cast<uint8_t>(game_type_free_for_all(game_type) ? i : i % 2));
        start_teams(game_type, goal, teams, server);
    }
    // Machines 0, 1, 0, 1 ... on the teams given.
    void start_teams(int32_t game_type, int32_t goal, const std::vector<uint8_t>& teams, bool server = false) {
        _GAMERULE rule;
        rule.init();
        rule.game_type = game_type;
        rule.game_win = goal;
        std::vector<_LOBBYENTRY> t;
        for (size_t i = 0; i < teams.size(); ++i) t.push_back(entry(static_cast<int32_t>(i % 2), teams[i]));
        // Written for both kinds of match, so that a client match started after a server one in
        // the same test does not keep the server's flag.
        match_.server_build = server ? 1 : 0;
        // A failed ASSERT here leaves only this helper; the test that called it runs on unless it
        // asks HasFatalFailure.
        ASSERT_TRUE(match_.setup(0, t.data(), static_cast<int32_t>(t.size()), 0, rule, 0));
    }
    // Runs the phase machine until it leaves the phase; returns the calls it took.
    int run_until_phase_changes(int limit = 100000) {
        // The phase is read on entry, so a test may write match_.phase first and measure from
        // there.
        const int32_t from = match_.phase;
        for (int n = 1; n <= limit; ++n) {
            // Only this loop fills last_event_; a test that calls update_phase itself must check
            // the returned value instead.
            last_event_ = match_.update_phase(false, false);
            // The call that makes the change is counted too: a result of 301 means 300 calls
            // stayed in the phase and the next one left it.
            if (match_.phase != from) return n;
        }
        // A phase that does not end within the limit gives -1, which no expected length matches,
        // so a stuck phase fails the test rather than hanging it.
        return -1;
    }

    int last_event_ = 0;
};

TEST_F(MatchPhases, TheIntroLasts301FramesAndPlacesTheMachines) {
    start();
    EXPECT_EQ(run_until_phase_changes(), 301);
    EXPECT_EQ(match_.phase, 1);
    EXPECT_EQ(last_event_, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(match_.player(i)->match.life_state, 0) << i;
    EXPECT_EQ(run_until_phase_changes(), 181) << "ready lasts 181 frames in a free battle";
    EXPECT_EQ(match_.phase, 2);
    // The frame counter starts again from zero with the battle, so the frames of the ready phase
    // are not carried into it.
    EXPECT_EQ(match_.frame_counter, 0u);
}

TEST_F(MatchPhases, OkSkipsTheIntroAtOnceButNotOnTheServer) {
    start();
    // Confirm gives the same event 2 and the same next phase as the intro running its full length.
    EXPECT_EQ(match_.update_phase(true, false), 2);
    EXPECT_EQ(match_.phase, 1);
    match_.teardown();
    start(0, 3, 4, true);
    EXPECT_EQ(match_.update_phase(true, false), 0);
    EXPECT_EQ(match_.phase, 0) << "the server has no keys";
}

TEST_F(MatchPhases, AGoalReachedAsTimeRunsOutWinsTheDecision) {
    start();
    match_.phase = 2;
    match_.watched_player = 0;
    // One frame is left and team 1 already has its goal of 3, so both endings fall on the same
    // call. The goal must be looked at first: phase 15 follows, not the time-up phase 3.
    match_.time_counter = 1;
    match_.team_scores[1] = 3;
    EXPECT_EQ(match_.update_phase(false, false), 2);
    EXPECT_EQ(match_.phase, 15);
    EXPECT_EQ(match_.winner, 1);
    // After the decision's 180 frames the result pass runs: player 0 (team 0) lost.
    EXPECT_EQ(run_until_phase_changes(), 181);
    EXPECT_EQ(match_.phase, 5);
    EXPECT_EQ(match_.result_kind, 4 + 16) << "lost, watched player on team 0";
    EXPECT_EQ(match_.current_music, MUSIC_LOSE);
    EXPECT_EQ(match_.player(1)->attack.result_pose, 4) << "team 1 untouched, team 0 scored nothing";
    EXPECT_EQ(match_.player(0)->attack.result_pose, 1 + 16) << "loser, watched";
    EXPECT_EQ(run_until_phase_changes(), 601);
    EXPECT_EQ(match_.phase, 6);
    EXPECT_EQ(last_event_, 1) << "the match is over";
}

TEST_F(MatchPhases, TimeUpWithoutAGoal) {
    start();
    match_.phase = 2;
    // update_phase takes a frame off the clock itself: the first call goes from 2 to 1 and reports
    // nothing, the second reaches 0 and ends the battle.
    match_.time_counter = 2;
    EXPECT_EQ(match_.update_phase(false, false), 0);
    EXPECT_EQ(match_.update_phase(false, false), 2);
    EXPECT_EQ(match_.phase, 3);
    EXPECT_EQ(match_.result_kind, 8);
    // Time up has no winning side, so even a machine that was never hit gets the loser's pose 1.
    EXPECT_EQ(match_.player(2)->attack.result_pose, 1);
}

TEST_F(MatchPhases, ResultPoseCodes) {
    // One row is one winner's record and the pose it earns. Rows that expect 2 or 3 have a hit
    // taken, as an untouched winner with nothing against it gets 4. Low armour means strictly
    // under a fifth: 199 of 1000 gives 3, 200 gives 2. "One short" is 2 against a goal of 3.
    struct Case {
        const char* what;
        int32_t game_type, goal;
        int32_t hits_taken, deaths, hp_of_1000, other_score;
        uint8_t code;
    } cases[] = {
        {"team deathmatch, untouched, opponents nil", 0, 3, 0, 0, 1000, 0, 4},
        {"team deathmatch, opponents one short", 0, 3, 1, 0, 1000, 2, 3},
        {"team deathmatch, opponents far", 0, 3, 1, 0, 1000, 1, 2},
        {"team deathmatch goal 1, low armour", 0, 1, 1, 0, 199, 0, 3},
        {"team deathmatch goal 1, a fifth exactly", 0, 1, 1, 0, 200, 0, 2},
        {"team survival, untouched, opponents nil", 2, 3, 0, 0, 1000, 0, 4},
        {"team survival, low armour", 2, 3, 1, 0, 150, 1, 3},
        {"team survival, opponents one short: no narrow win", 2, 3, 1, 0, 1000, 2, 2},
        {"deathmatch, untouched and never destroyed", 1, 3, 0, 0, 1000, 0, 4},
        {"deathmatch goal 1, low armour", 1, 1, 1, 0, 100, 0, 3},
        {"deathmatch goal 3, deaths one short", 1, 3, 1, 2, 1000, 0, 3},
        {"deathmatch goal 3, low armour counts for nothing", 1, 3, 1, 0, 100, 0, 2},
        {"survival free-for-all, untouched", 3, 3, 0, 0, 1000, 0, 4},
        {"survival free-for-all, low armour", 3, 3, 1, 1, 100, 0, 3},
        {"survival free-for-all, hit", 3, 3, 1, 0, 1000, 0, 2},
        {"leader rule, team: as team deathmatch", 4, 3, 1, 0, 1000, 2, 3},
        {"leader rule, free-for-all: as deathmatch", 5, 3, 1, 2, 1000, 0, 3},
        {"team leader kill: as team survival", 6, 3, 1, 0, 150, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two machines are enough: player 0 is the winner under test and player 1 the opponent, on
        // teams 0 and 1 in either sort of game.
        start(c.game_type, c.goal, 2);
        _PLAYERDATA& p = *match_.player(0);
        p.max_hp = 1000;
        p.hp = c.hp_of_1000;
        p.match.hits_taken = c.hits_taken;
        p.match.death_count = static_cast<uint8_t>(c.deaths);
        match_.winner = static_cast<int8_t>(p.match.team);
        const size_t other = static_cast<size_t>((p.match.team + 1) % 2);
        // The opponent's score is written only if the match keeps a slot for that team, so the row
        // cannot write past the end of team_scores.
        if (other < match_.team_scores.size()) match_.team_scores[other] = c.other_score;
        // The other machine is the watched one, so player 0's code is compared without the 16 that
        // marks a watched machine.
        match_.watched_player = 1;
        match_.set_result_states(true);
        EXPECT_EQ(match_.player(0)->attack.result_pose, c.code);
        match_.teardown();
    }
}

TEST_F(MatchPhases, StageTallyBonuses) {
    // The bonus is 100 for each whole second left plus 3000 for each kill above the deaths: with 7
    // kills and 2 deaths, 45 * 100 + 5 * 3000 = 19500. More deaths than kills count as zero, so 1
    // against 3 takes nothing away.
    struct Case {
        int32_t phase, kills, deaths;
        int16_t result_kind;
        int32_t bonus;
    } cases[] = {
        {9, 7, 2, 2, 4500 + 15000},
        {9, 7, 0, 2, 4500 + 21000 + 50000},
        {14, 7, 0, 2, 4500 + 21000},          // no no-miss bonus in the second tally
        {9, 1, 3, 3, 4500 + 100000},          // a perfect win; no negative points
    };
    for (const Case& c : cases) {
        start();
        match_.phase = c.phase;
        match_.frame_counter = 360;
        // 59 frames beyond 45 seconds, one short of the 46th: the part of a second must be
        // dropped, or the time bonus would not be 4500.
        match_.time_counter = 45 * 60 + 59;
        match_.result_kind = c.result_kind;
        _PLAYERDATA& p0 = *match_.player(0);
        // A score that is not zero shows that the tally adds to it and does not replace it.
        p0.match.score = 10;
        p0.match.kill_count = static_cast<uint8_t>(c.kills);
        p0.match.death_count = static_cast<uint8_t>(c.deaths);
        EXPECT_EQ(match_.update_phase(false, false), 4);
        EXPECT_EQ(match_.phase, 11);
        EXPECT_EQ(p0.match.score, 10 + c.bonus) << c.phase << " " << c.kills << " " << c.deaths;
        match_.teardown();
    }
}

TEST_F(MatchPhases, NoWatchedPlayerEndsInPhase17ThenSix) {
    start();
    match_.phase = 15;
    match_.winner = 0;
    // Both the local and the watched player are cleared, so the decision has nobody to judge as
    // winner or loser and goes to phase 17 instead of 5.
    match_.local_player = -1;
    match_.watched_player = -1;
    EXPECT_EQ(run_until_phase_changes(), 181);
    EXPECT_EQ(match_.phase, 17);
    EXPECT_EQ(run_until_phase_changes(), 601);
    EXPECT_EQ(match_.phase, 6);
    EXPECT_EQ(last_event_, 1);
}

TEST_F(MatchPhases, TheServerRewardsTheWinners) {
    start(0, 3, 4, true);
    match_.winner = 1;
    match_.team_scores[0] = 0;
    match_.player(1)->match.hits_taken = 0;
    // Players 1 and 3 are both on the winning team and differ only in hits taken, so the gap
    // between 10000 and 5000 comes from that alone.
    match_.player(3)->match.hits_taken = 2;
    match_.set_result_states(true);
    EXPECT_EQ(match_.player(1)->match.score, 10000) << "never hit, opponents scored nothing";
    EXPECT_EQ(match_.player(3)->match.score, 5000);
    EXPECT_EQ(match_.player(0)->match.score, 0);
    // The client gives no such points.
    match_.teardown();
    start();
    match_.winner = 1;
    match_.set_result_states(true);
    EXPECT_EQ(match_.player(1)->match.score, 0);
}

TEST_F(MatchPhases, TickTimersCountsBattleTimeOnly) {
    start();
    match_.time_counter = 10;
    match_.tick_timers();
    EXPECT_EQ(match_.time_counter, 10) << "not in the intro";
    match_.phase = 2;
    match_.tick_timers();
    EXPECT_EQ(match_.time_counter, 9);
    // Two ticks, one in the intro and one in battle: the frame counter took both, the battle clock
    // only the second.
    EXPECT_EQ(match_.frame_counter, 2u);
}

TEST_F(MatchPhases, ContinuePromptAndSequences) {
    start();
    match_.phase = 7;
    EXPECT_EQ(match_.update_phase(true, false), 5) << "continue chosen";
    // A skipping call moves the counter by 61, its own frame and the 60 of the skip.
    match_.frame_counter = 500;
    match_.update_phase(false, true);   // skip adds 60: 561
    match_.update_phase(false, true);   // 622: past 600
    EXPECT_EQ(match_.phase, 8);
    match_.phase = 18;
    match_.frame_counter = 300;
    EXPECT_EQ(match_.update_phase(true, false), 7);
    match_.frame_counter = 100;
    EXPECT_EQ(match_.update_phase(true, false), 0) << "confirm counts only after 300";
}

TEST_F(MatchPhases, AStageResultGoesToTheContinuePromptOnlyWhenOneIsOffered) {
    // The continue counter of the run does not decide it: a run that used no continue
    // yet is offered one.
    struct Case {
        uint8_t offered, used;
        int32_t phase;
    };
    for (const Case c : {Case{1, 0, 7}, Case{1, 2, 7}, Case{0, 0, 8}, Case{0, 1, 8}}) {
        start();
        // In mode 3 the result phase ends at frame 180 with event 8, where the plain match above
        // stays in it for 601 calls and ends in phase 6.
        match_.mode = 3;
        match_.phase = 5;
        match_.frame_counter = 180;
        match_.continue_offered = c.offered;
        match_.continue_byte = c.used;
        EXPECT_EQ(match_.update_phase(false, false), 8);
        EXPECT_EQ(match_.phase, c.phase) << int(c.offered) << " " << int(c.used);
        match_.teardown();
    }
}

TEST_F(MatchPhases, SurvivalFreeForAllWithNobodyAliveHasNoWinner) {
    start(3, 3, 4);
    match_.phase = 2;
    // Team 0's score reaches its goal so that the battle is decided on this call, but the winner
    // is then looked for among the machines still alive, and there are none.
    match_.team_scores[0] = match_.goals[0];
    for (int i = 0; i < 4; ++i) match_.player(i)->match.life_state = 1;
    EXPECT_EQ(match_.update_phase(false, false), 2);
    EXPECT_EQ(match_.phase, 15);
    EXPECT_EQ(match_.winner, -1);
    // With one alive, its team wins.
    match_.teardown();
    start(3, 3, 4);
    match_.phase = 2;
    match_.team_scores[0] = match_.goals[0];
    // Player 2 alone is alive. It wins as team 2 although the score that ended the battle is team
    // 0's.
    for (int i = 0; i < 4; ++i) match_.player(i)->match.life_state = i == 2 ? 0 : 1;
    match_.update_phase(false, false);
    EXPECT_EQ(match_.winner, 2);
}

// A side with nobody to defeat has a goal of 0, which it has reached from the start:
// the battle is decided on its first frame, not at its time limit.
TEST_F(MatchPhases, AGoalOfZeroDecidesTheBattleOnItsFirstFrame) {
    // In a survival game a team's goal is the number of machines against it, not the 3 of the
    // rule: two machines on team 1 give team 0 a goal of 2 and team 1 a goal of 0. A goal1 of -1
    // means there is no second team to check.
    const struct {
        const char* what;
        int32_t game_type;
        std::vector<uint8_t> teams;
        int8_t winner;
        int32_t goal0, goal1;
    } cases[] = {
        {"team survival, everybody on team 0", 2, {0, 0, 0}, 0, 0, 3},
        {"team survival, everybody on team 1", 2, {1, 1}, 1, 2, 0},
        {"a one-machine survival", 3, {0}, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_teams(c.game_type, 3, c.teams);
        // The ASSERT in start_teams ends only that function, so the test has to stop itself before
        // it uses a match that was not set up.
        if (HasFatalFailure()) return;
        EXPECT_EQ(match_.goals[0], c.goal0);
        if (c.goal1 >= 0) {
            EXPECT_EQ(match_.goals[1], c.goal1);
        }
        ASSERT_GT(run_until_phase_changes(), 0);   // the intro
        ASSERT_GT(run_until_phase_changes(), 0);   // ready
        ASSERT_EQ(match_.phase, 2);
        EXPECT_EQ(match_.update_phase(false, false), 2);
        EXPECT_EQ(match_.phase, 15);
        EXPECT_EQ(match_.winner, c.winner);
        // Time is still on the clock, so it was the goal that ended the battle.
        EXPECT_GT(match_.time_counter, 0);
        match_.teardown();
    }
}

TEST_F(MatchPhases, EndPhasesReportTheirEventOnce) {
    start();
    match_.phase = 8;
    match_.frame_counter = 180;
    // The event comes on one call only, while the phase stays at 8; a caller that misses this
    // return value does not get it again.
    EXPECT_EQ(match_.update_phase(false, false), 3);
    EXPECT_EQ(match_.update_phase(false, false), 0);
    EXPECT_EQ(match_.phase, 8);
}

TEST_F(MatchPhases, AFreeForAllGivesEveryMachineItsOwnTeam) {
    start(1, 3, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(match_.player(i)->match.team, i);
    EXPECT_EQ(match_.team_count, 4);
}

} // namespace
