// The death pass: hit bonuses, kills and team scores on the client and on the server,
// assists, returns to play, and the target list it rebuilds.
#include "data/voice/cv_file.h"
#include "data/voice/voice_player.h"
#include "game/records/game_type.h"
#include "tests/game/match/headless_match.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class MatchDeaths : public match_test::Headless_match_test {
protected:
    MatchDeaths() : Headless_match_test(11) {}
    // Four machines, teams 0 1 0 1, placed and in battle; humans are the first `humans`.
    void start(bool server, int32_t game_type = 0, int32_t humans = 4) {
        _GAMERULE rule;
        rule.init();
        rule.game_type = game_type;
        rule.game_win = 5;
        std::vector<_LOBBYENTRY> t(4);
        for (int i = 0; i < 4; ++i) {
            t[i].init();
            t[i].slot.character = i % 2;
            t[i].slot.team = static_cast<uint8_t>(game_type_free_for_all(game_type) ? i : i % 2);
            t[i].extra = SLOT_VALUE_IN_PLAY;
        }
        match_.server_build = server ? 1 : 0;
        ASSERT_TRUE(match_.setup(0, t.data(), 4, 0, rule, 4 - humans));
        match_.place_players(false);
        match_.phase = 2;
        inputs_.assign(4, _INPUTDATA_EX{});
        for (_INPUTDATA_EX& in : inputs_) in.init();
    }
    // Player victim becomes a wreck this frame, last hit by killer (and earlier by prev).
    void wreck(int victim, int killer, int prev = -1) {
        _PLAYERDATA& v = *match_.player(victim);
        v.match.life_state = 1;
        v.age = 1;
        v.hp = 0;
        v.match.last_attacker = static_cast<uint8_t>(match_.player(killer)->id);
        v.match.prev_attacker = prev >= 0 ? static_cast<uint8_t>(match_.player(prev)->id) : NO_PLAYER;
    }
    int pass() { return match_.update_deaths(inputs_.data()); }

    std::vector<_INPUTDATA_EX> inputs_;
};

TEST_F(MatchDeaths, ClientKillScoresTheKillerAndItsTeam) {
    start(false);
    wreck(1, 0);
    EXPECT_EQ(pass(), 2);
    const _PLAYERDATA& k = *match_.player(0);
    EXPECT_EQ(k.match.kill_count, 1);
    EXPECT_EQ(k.match.score, 1000);
    EXPECT_EQ(k.match.kill_combo, 1);
    EXPECT_EQ(k.match.kill_combo_timer, 60);
    EXPECT_EQ(match_.team_scores[0], 1);
    EXPECT_EQ(match_.last_victim, 1);
    EXPECT_EQ(match_.last_killer, 0);
    // The next frame the victim is no longer new: nothing more is scored.
    match_.player(1)->age = 2;
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(match_.team_scores[0], 1);
}

// The kinds of death a victim (player 1, team 1) can meet, and what each gives in every
// game type: the team scores, the killer's points, the winner and whether the machine
// leaves play once its wreck is gone. Four machines, goal 5; the team games have teams
// 0 1 0 1, the free-for-alls one team per machine.
enum class Death { by_enemy, by_team_mate, by_itself, core_in_mode_0, worth_half, marked, own_goal };

struct Death_case {
    int32_t game_type;
    Death death;
    std::vector<int32_t> scores;   // every team's score after the kill
    int32_t killer_points;
    int8_t winner;
    bool leaves_play;
};

TEST_F(MatchDeaths, EveryKindOfDeathInEveryGameType) {
    using D = Death;
    const Death_case cases[] = {
        // 0, team deathmatch: the killer's team scores; an own goal scores for the other team.
        {0, D::by_enemy, {1, 0}, 1000, -1, false},
        {0, D::by_team_mate, {1, 0}, 0, -1, false},
        {0, D::by_itself, {1, 0}, 0, -1, false},
        {0, D::core_in_mode_0, {5, 0}, 2000, -1, false},
        {0, D::worth_half, {0, 0}, 500, -1, false},
        {0, D::marked, {1, 0}, 1000, -1, false},
        {0, D::own_goal, {0, 1}, 0, -1, false},            // 0x800: the own team loses a point
        // 1, deathmatch: a machine destroyed by itself gives every other machine a point.
        {1, D::by_enemy, {1, 0, 0, 0}, 1000, -1, false},
        {1, D::by_team_mate, {0, 0, 0, 1}, 1000, -1, false},  // player 3 is an enemy here
        {1, D::by_itself, {1, 0, 1, 1}, 0, -1, false},
        {1, D::core_in_mode_0, {5, 0, 0, 0}, 2000, -1, false},
        {1, D::worth_half, {0, 0, 0, 0}, 500, -1, false},
        {1, D::marked, {1, 0, 0, 0}, 1000, -1, false},
        {1, D::own_goal, {0, 1, 0, 0}, 0, -1, false},          // the machine's own point
        // 2, team survival: the destroyed leave play (unless 0x10); goals are the enemies.
        {2, D::by_enemy, {1, 0}, 1000, -1, true},
        {2, D::by_team_mate, {1, 0}, 0, -1, true},
        {2, D::by_itself, {1, 0}, 0, -1, true},
        {2, D::core_in_mode_0, {2, 0}, 2000, 0, true},
        {2, D::worth_half, {0, 0}, 500, -1, false},
        {2, D::marked, {1, 0}, 1000, -1, true},
        {2, D::own_goal, {1, 2}, 0, -1, true},
        // 3, survival: one count of the fallen, whoever they were.
        {3, D::by_enemy, {1, 0, 0, 0}, 1000, -1, true},
        {3, D::by_team_mate, {1, 0, 0, 0}, 1000, -1, true},
        {3, D::by_itself, {1, 0, 0, 0}, 0, -1, true},
        {3, D::core_in_mode_0, {3, 0, 0, 0}, 2000, 0, true},
        {3, D::worth_half, {1, 0, 0, 0}, 500, -1, false},
        {3, D::marked, {1, 0, 0, 0}, 1000, -1, true},
        {3, D::own_goal, {1, 2, 0, 0}, 0, -1, true},
        // 4 and 5, the leader rule: only a marked machine (0x40) scores.
        {4, D::by_enemy, {0, 0}, 1000, -1, false},
        {4, D::by_team_mate, {0, 0}, 0, -1, false},
        {4, D::by_itself, {0, 0}, 0, -1, false},
        {4, D::core_in_mode_0, {5, 0}, 2000, -1, false},
        {4, D::worth_half, {0, 0}, 500, -1, false},
        {4, D::marked, {1, 0}, 1000, -1, false},
        {4, D::own_goal, {0, 2}, 0, -1, false},
        {5, D::by_enemy, {0, 0, 0, 0}, 1000, -1, false},
        {5, D::by_itself, {0, 0, 0, 0}, 0, -1, false},
        {5, D::core_in_mode_0, {5, 0, 0, 0}, 2000, -1, false},
        {5, D::marked, {1, 0, 0, 0}, 1000, -1, false},
        {5, D::own_goal, {0, 2, 0, 0}, 0, -1, false},
        // 6, team leader kill: survival's rules come first.
        {6, D::by_enemy, {1, 0}, 1000, -1, true},
        {6, D::by_itself, {1, 0}, 0, -1, true},
        {6, D::core_in_mode_0, {2, 0}, 2000, 0, true},
        {6, D::worth_half, {0, 0}, 500, -1, false},
        {6, D::marked, {1, 0}, 1000, -1, true},
        {6, D::own_goal, {1, 2}, 0, -1, true},
    };
    for (const Death_case& c : cases) {
        SCOPED_TRACE("game type " + std::to_string(c.game_type) + ", death " +
                     std::to_string(static_cast<int>(c.death)));
        start(false, c.game_type);
        _PLAYERDATA& victim = *match_.player(1);
        int killer = 0;
        switch (c.death) {
        case D::by_enemy: break;
        case D::by_team_mate: killer = 3; break;
        case D::by_itself: killer = 1; break;
        case D::core_in_mode_0: victim.character = 13; break;
        case D::worth_half: victim.match.player_flags |= 0x10; break;
        case D::marked: victim.match.player_flags |= 0x40; break;
        case D::own_goal:
            killer = 1;
            victim.match.player_flags |= 0x800;
            match_.team_scores[1] = 2;
            break;
        }
        wreck(1, killer);
        const int32_t before = match_.player(killer)->match.score;
        EXPECT_EQ(pass(), 2);
        EXPECT_EQ(match_.team_scores, c.scores);
        EXPECT_EQ(match_.player(killer)->match.score - before, c.killer_points);
        EXPECT_EQ(match_.winner, c.winner);
        // The wreck is gone 180 frames on: back in play, or out for the rest of the match.
        victim.age = 181;
        pass();
        EXPECT_EQ(victim.match.motion == MOTION_OUT_OF_PLAY, c.leaves_play);
        EXPECT_EQ(victim.match.life_state == 0, !c.leaves_play);
        victim.age = 400;
        pass();
        EXPECT_EQ(victim.match.motion == MOTION_OUT_OF_PLAY, c.leaves_play) << "it stays where it went";
        match_.teardown();
    }
}

TEST_F(MatchDeaths, GoalsOfEveryGameType) {
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {
        {0, {5, 5}}, {1, {5, 5, 5, 5}}, {2, {2, 2}}, {3, {3, 5, 5, 5}}, {4, {5, 5}}, {5, {5, 5, 5, 5}}, {6, {2, 2}},
    };
    for (const auto& [type, goals] : cases) {
        SCOPED_TRACE(type);
        start(false, type);
        EXPECT_EQ(match_.goals, goals);
        EXPECT_EQ(match_.team_count, goals.size());
        match_.teardown();
    }
}

TEST_F(MatchDeaths, AMachineDestroyedByItsOwnSideScoresForTheOther) {
    start(false);
    wreck(2, 2);   // fell out of the map: its own kill
    pass();
    EXPECT_EQ(match_.team_scores[1], 1);
    EXPECT_EQ(match_.player(2)->match.kill_count, 0);
    EXPECT_EQ(match_.player(2)->match.score, 0);
}

TEST_F(MatchDeaths, HitBonusForTheAttacker) {
    start(false);
    _PLAYERDATA& v = *match_.player(1);
    v.match.damage_readout = 50;
    v.match.last_attacker = static_cast<uint8_t>(match_.player(0)->id);
    pass();
    EXPECT_EQ(match_.player(0)->match.score, 40);   // 10 x trunc(10 x 50 x 0.0099999998)
    EXPECT_EQ(match_.player(0)->match.hit_combo, 1);
    EXPECT_EQ(match_.player(0)->match.hit_combo_timer, 120);
    EXPECT_EQ(v.match.damage_readout, 0);
    v.match.damage_readout = 50;
    pass();
    EXPECT_EQ(match_.player(0)->match.score, 40 + 50);   // trunc(11 x 50 x 0.0099999998) = 5
    // A team mate's hit earns nothing.
    v.match.damage_readout = 80;
    v.match.last_attacker = static_cast<uint8_t>(match_.player(3)->id);
    pass();
    EXPECT_EQ(match_.player(3)->match.score, 0);
}

TEST_F(MatchDeaths, ServerKillAward) {
    start(true);
    _PLAYERDATA& k = *match_.player(0);
    k.match.kill_count = 1;   // this kill makes two
    wreck(1, 0);
    EXPECT_EQ(pass(), 2);
    // No previous attacker: 1000 x 2; no deaths: trunc(14 x 0.1 x 2000) = 2800; no chain.
    EXPECT_EQ(k.match.score, 2800);
    EXPECT_EQ(k.match.kill_combo, 1);
    // A second kill within the chain window doubles the award: base 2000,
    // trunc(16 x 0.1 x 2000) = 3200, x (1 + 1).
    match_.player(1)->age = 2;
    wreck(3, 0);
    pass();
    EXPECT_EQ(k.match.score, 2800 + 6400);
}

TEST_F(MatchDeaths, ServerAssistsBeforeTheKillerOnly) {
    start(true);
    // Player 0 hit player 1 earlier; player 2 destroyed it. Player 0 stands before the
    // killer in the array and has never been destroyed: 490 points, one assist.
    wreck(1, 2, 0);
    pass();
    EXPECT_EQ(match_.player(0)->match.score, 490);
    EXPECT_EQ(match_.player(0)->match.assist_count, 1);
    // With a death of its own it gets nothing.
    match_.teardown();
    start(true);
    match_.player(0)->match.death_count = 1;
    wreck(1, 2, 0);
    pass();
    EXPECT_EQ(match_.player(0)->match.score, 0);
    EXPECT_EQ(match_.player(0)->match.assist_count, 0);
}

TEST_F(MatchDeaths, ServerReturnsToPlay) {
    // Two humans and two computer players.
    start(true, 0, 2);
    for (int i : {1, 2}) match_.player(i)->force_motion(MOTION_OUT_OF_PLAY);
    pass();
    EXPECT_EQ(match_.player(2)->match.motion, 0) << "a computer player comes back at once";
    EXPECT_EQ(match_.player(2)->match.life_state, 0);
    EXPECT_EQ(match_.player(1)->match.motion, MOTION_OUT_OF_PLAY) << "a human waits for its request";
    inputs_[1].input.buttons[13].frames_held = 1;
    pass();
    EXPECT_EQ(match_.player(1)->match.motion, 0);
    // In survival nobody comes back.
    match_.teardown();
    start(true, 2, 2);
    match_.player(3)->force_motion(MOTION_OUT_OF_PLAY);
    pass();
    EXPECT_EQ(match_.player(3)->match.motion, MOTION_OUT_OF_PLAY);
}

TEST_F(MatchDeaths, AWreckOnTheServerLeavesPlayAfter180Frames) {
    start(true);
    _PLAYERDATA& v = *match_.player(1);
    v.match.life_state = 1;
    v.age = 180;
    pass();
    EXPECT_EQ(v.match.motion, 0);
    v.age = 181;
    pass();
    EXPECT_EQ(v.match.motion, MOTION_OUT_OF_PLAY);
}

TEST_F(MatchDeaths, AClientWreckComesBackAfter180Frames) {
    start(false);
    _PLAYERDATA& v = *match_.player(1);
    v.match.life_state = 1;
    v.hp = 0;
    v.age = 181;
    pass();
    EXPECT_EQ(v.match.life_state, 0);
    EXPECT_EQ(v.hp, v.max_hp);
    EXPECT_EQ(v.match.invulnerable, 180);
    EXPECT_EQ(v.attack.protection, 180);
}

TEST_F(MatchDeaths, TeamSurvivalRetiresTheWreckAndTheWatchedPlayerSpectates) {
    start(false, 2);
    _PLAYERDATA& v = *match_.player(0);
    v.match.life_state = 1;
    v.age = 181;
    pass();
    EXPECT_EQ(v.match.motion, MOTION_OUT_OF_PLAY);
    EXPECT_EQ(match_.spectator_mode, 1);
}

TEST_F(MatchDeaths, TargetsAreTheLivingMachines) {
    start(false);
    match_.player(2)->match.life_state = 1;
    match_.player(3)->force_motion(MOTION_OUT_OF_PLAY);
    match_.player(1)->voice.chat_state = 23;
    pass();
    ASSERT_EQ(match_.targets.count, 2);
    std::vector<int32_t> ids;
    for (const auto* n = match_.targets.first; n; n = n->newer) ids.push_back(n->record.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(match_.targets.last->record.radio, 3) << "a help call of 23 shows as 3";
    EXPECT_EQ(match_.targets.last->record.slot, 2);
    // Outside the ready and battle phases the list stays empty.
    match_.phase = 3;
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(match_.targets.count, 0);
}

TEST_F(MatchDeaths, KillVoiceOfTheWatchedPlayer) {
    cv_cfg voices;
    for (int32_t key : {0x1005, 0x1007, 0x1008, 0x1009, 0x100A}) {
        _VOICEENTRY e{};
        e.key = key;
        e.count = 1;
        e.ids[0] = key;
        voices.entries.push_back(e);
    }
    struct Case {
        int victim, killer;
        int32_t own_score, other_score;
        int32_t expected;
    } cases[] = {
        {2, 1, 0, 0, 0x1008},     // a team mate lost
        {2, 1, 0, 3, 0x1009},     // ... with the enemy one from its goal (5) after this kill
        {1, 0, 0, 0, 0x1005},     // the watched player's own kill
        {1, 0, 3, 0, 0x1007},     // ... reaching match point
        {1, 2, 0, 0, 0x100A},     // a team mate's kill
    };
    for (const Case& c : cases) {
        start(false);
        Recording_voice_player player;
        _PLAYERDATA& w = *match_.player(0);
        w.voice.voice_set = &voices;
        w.voices = &player;
        match_.watched_player = 0;
        match_.team_scores[0] = c.own_score;
        match_.team_scores[1] = c.other_score;
        wreck(c.victim, c.killer);
        pass();
        ASSERT_EQ(player.plays.size(), 1u) << c.victim << " by " << c.killer;
        EXPECT_EQ(player.plays[0].id, c.expected) << c.victim << " by " << c.killer;
        match_.teardown();
    }
}

} // namespace
