// The starter machines that carry a frontal shield: their sub weapon raises guard
// state 4 in a headless match, the guard absorbs what hits it from ahead and runs
// out with its points, and the computer players raise it by themselves.
#include "game/ai/enemy_ai.h"
#include "game/player/player_update.h"
#include "game/records/input_record.h"
#include "tests/game/match/headless_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint8_t FRONTAL_GUARD = 4;

struct Shield_machine {
    int32_t character, variant;
};
constexpr Shield_machine SHIELD_MACHINES[] = {{1, 0}, {3, 1}};

class MatchGuard : public match_test::Headless_match_test {
protected:
    MatchGuard() : Headless_match_test(17) {}

    // A match of the given machines (character, variant), alternate teams, placed and
    // in battle under the client's rules.
    void start(const std::vector<Shield_machine>& machines) {
        std::vector<_LOBBYENTRY> table;
        for (size_t i = 0; i < machines.size(); ++i) {
            _LOBBYENTRY e = match_test::entry(machines[i].character, static_cast<uint8_t>(i % 2));
            e.slot.type = machines[i].variant;
            table.push_back(e);
        }
        match_.server_build = 0;
        _GAMERULE rule;
        rule.init();
        ASSERT_TRUE(match_.setup(0, table.data(), static_cast<int32_t>(table.size()), 0, rule, 0));
        match_.place_players(false);
        match_.phase = 2;
        inputs_.assign(table.size(), {});
        for (_INPUTDATA_EX& in : inputs_) in.init();
    }
    void step() { match_.step(inputs_.data(), nullptr); }

    std::vector<_INPUTDATA_EX> inputs_;
};

TEST_F(MatchGuard, TheShieldRaisesTheFrontalGuardForItsPointsAndRecharges) {
    for (const Shield_machine& m : SHIELD_MACHINES) {
        start({m, {0, 0}});
        _PLAYERDATA& p = *match_.player(0);
        ASSERT_EQ(p.character, m.character);
        ASSERT_EQ(p.variant, m.variant);
        const int32_t full = p.attack.sub_weapon.energy;
        ASSERT_GT(full, 0);
        // The sub-weapon button (attack3) on one frame; the shield's attack runs 24.
        int32_t raised_at = -1;
        for (int frame = 0; frame < 30; ++frame) {
            update_button_state(inputs_[0].input.buttons[BUTTON_ATTACK3], frame == 0);
            step();
            if (p.match.guard_state == FRONTAL_GUARD && raised_at < 0) raised_at = frame;
        }
        EXPECT_EQ(raised_at, 6) << m.character << ": on the attack's frame 6";
        ASSERT_EQ(p.match.guard_state, FRONTAL_GUARD);
        EXPECT_EQ(p.attack.attack, 0) << "the attack is over, the guard stays";
        EXPECT_EQ(p.match.guard_total, 240);
        EXPECT_EQ(p.match.guard_points, 240 - (29 - raised_at)) << "a point a frame";
        EXPECT_LT(p.attack.sub_weapon.energy, full) << "the shield's charge is spent";

        // A second press while the guard is up starts nothing.
        update_button_state(inputs_[0].input.buttons[BUTTON_ATTACK3], true);
        step();
        EXPECT_EQ(p.attack.attack, 0) << m.character;
        EXPECT_EQ(p.match.guard_total, 240) << "the guard is not raised again";

        // The guard ends when its points run out.
        update_button_state(inputs_[0].input.buttons[BUTTON_ATTACK3], false);
        int frames = 0;
        while (p.match.guard_state == FRONTAL_GUARD && frames < 400) {
            step();
            ++frames;
        }
        EXPECT_EQ(p.match.guard_state, 0);
        EXPECT_EQ(frames, 240 - (30 - raised_at)) << m.character;
        match_.teardown();
    }
}

TEST_F(MatchGuard, AHitFromAheadIsAbsorbedAndOneFromBehindIsTaken) {
    start({SHIELD_MACHINES[0], {0, 0}});
    _PLAYERDATA& p = *match_.player(0);
    update_button_state(inputs_[0].input.buttons[BUTTON_ATTACK3], true);
    // The shield's attack runs out (its motion would raise the damage), the guard stays.
    for (int frame = 0; frame < 30; ++frame) {
        step();
        update_button_state(inputs_[0].input.buttons[BUTTON_ATTACK3], false);
    }
    ASSERT_EQ(p.match.guard_state, FRONTAL_GUARD);
    ASSERT_EQ(p.attack.attack, 0);
    const int32_t hp = p.hp, points = p.match.guard_points;
    // A shot of 50 flying against the machine's view, then one flying along it (from
    // behind).
    const Vec3 ahead = p.match.view_dir;
    _HITDATA hit;
    hit.hit_by = 2;
    hit.received_damage = 50;
    hit.attacker_id = match_.player(1)->id;
    hit.attacker_team = 1;
    hit.hit_direction = ahead * -1.0f;
    EXPECT_EQ(p.take_damage(hit), 2) << "absorbed";
    EXPECT_EQ(p.hp, hp);
    EXPECT_EQ(p.match.guard_points, points - 50);
    p.match.invulnerable = 0;
    hit.hit_direction = ahead;
    EXPECT_EQ(p.take_damage(hit), 1) << "from behind the shield";
    EXPECT_EQ(p.hp, hp - 50);
}

// Computer players under the starter scripts raise their shields by themselves.
TEST_F(MatchGuard, ComputerPlayersRaiseTheirShieldsInAMatch) {
    start({SHIELD_MACHINES[0], {0, 0}, SHIELD_MACHINES[1], {2, 0}});
    std::vector<_ENEMYAI> ais(4);
    for (int32_t i = 0; i < 4; ++i) {
        const _PLAYERDATA& p = *match_.player(i);
        ais[static_cast<size_t>(i)].config.init();
        ais[static_cast<size_t>(i)].create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant),
                                           ENEMY_AI_FOLDER, 5);
    }
    int guarded_frames[4] = {}, raises[4] = {};
    bool was_up[4] = {};
    for (int frame = 0; frame < 3600; ++frame) {
        for (_ENEMYAI& ai : ais)
            ai.think(match_.targets, match_.time_counter, inputs_[static_cast<size_t>(ai.slot)].input);
        step();
        for (int i = 0; i < 4; ++i) {
            const bool up = match_.player(i)->match.guard_state == FRONTAL_GUARD;
            raises[i] += up && !was_up[i];
            was_up[i] = up;
            guarded_frames[i] += up;
        }
    }
    // Within a minute each shield machine raises its shield (how long it stays up
    // depends on the hits it takes: blasts break it); the others have none to raise.
    EXPECT_GE(raises[0], 1) << "machine 01 A";
    EXPECT_GE(raises[2], 1) << "machine 03 B";
    EXPECT_EQ(guarded_frames[1], 0) << "no shield on machine 00 A";
    EXPECT_EQ(guarded_frames[3], 0) << "no shield on machine 02 A";
}

} // namespace
