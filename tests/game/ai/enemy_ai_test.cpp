// The enemy AI's decisions: level gates, node conditions, action lengths and waits,
// the jump rule, targets and the input record it writes. Every random draw is
// scripted, so each expectation follows from the values handed in.
#include "game/ai/enemy_ai.h"
#include "data/math/angles.h"
#include "game/core/random_source.h"
#include "game/player/player_data.h"
#include "tests/data/data_test_util.h"
#include "tests/game/scripted_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Gives a target-list entry at a position with full armour (255) and whatever init() sets for the
// rest. Tests needing a guard state, a yaw, a radio call or less armour change the returned copy
// before adding it, because the list is then searched as it stands.
_TARGET entry(int32_t id, int16_t team, Vec3 eye) {
    _TARGET t;
    t.init();
    t.id = id;
    t.team = team;
    t.eye = eye;
    t.armour = 255;
    return t;
}

// Fixture shared by the decision tests. The random source is reached through a global pointer, so
// it is installed before each test and taken out afterwards. Targets and the input record live as
// long as one test, so a test that loops over cases has to clear them itself.
class EnemyAi : public ::testing::Test {
protected:
    void SetUp() override {
        set_simulation_random(&random_);
        input_.init();
    }
    // random_ dies with the fixture, so the global pointer is reset first; left in place it would
    // dangle into the next test.
    void TearDown() override { set_simulation_random(nullptr); }

    // An AI of id 1 (slot 0) without a script, at a level, whose node 0 holds one
    // action of weight 100.
    _ENEMYAI make(int32_t level, _AIACTION action = {100, 0, 0, 300, 0}) {
        _ENEMYAI ai;
        // Fills the object with a non-zero pattern so that a field create() forgets to set shows
        // up as garbage rather than as a lucky zero. It has to come before create().
        std::memset(static_cast<void*>(&ai), 0xCD, sizeof ai);
        ai.create(1, 0, 0, "", "", level);
        // The action and the ranges go in after create(), which sets up the config itself (its
        // wait, for one) and would otherwise meet the 0xCD pattern. The initialiser order is
        // weight, move flags, attack flags, T1, T2.
        ai.config.nodes[0].actions[0] = action;
        // These limits give the bands used throughout: below 300 close, 300 up to 1000 middle,
        // 1000 up to 3000 far, and from 3000 on no attack band at all.
        ai.config.close_range = 300.0f;
        ai.config.middle_range = 1000.0f;
        ai.config.far_range = 3000.0f;
        return ai;
    }
    // Appends without looking for an older entry of the same id, so loops clear targets_ before
    // they build the next case.
    void add(const _TARGET& t) { target_list_add(targets_, t); }
    // Own machine at the origin (team 0) and one opponent (id 2, team 1).
    void two_machines(Vec3 opponent) {
        add(entry(1, 0, {0.0f, 0.0f, 0.0f}));
        add(entry(2, 1, opponent));
    }
    // Replaces the scripted values. A decision uses them in a fixed order: the action pick, the
    // strafe side if the action strafes, then the four level gates. One value too many or too few
    // shifts every later meaning.
    void draws(std::initializer_list<uint32_t> v) { random_.values.assign(v.begin(), v.end()); }
    // Runs one frame. The default counter of 36000 is 600 seconds at 60 frames each, which matters
    // just to nodes with a time condition.
    void think(_ENEMYAI& ai, int32_t time_counter = 36000) { ai.think(targets_, time_counter, input_); }

    // Reads the hold count rather than a pressed flag, so it is true on every frame of a hold, not
    // just the first.
    bool held(int button) const { return input_.buttons[button].frames_held > 0; }

    Scripted_random random_;
    Target_list targets_;
    // Carried from one think to the next, so button holds build up over frames as they would in
    // play.
    _INPUTDATA input_;
};

TEST_F(EnemyAi, CreateSetsTheStartingValues) {
    _ENEMYAI ai = make(7);
    EXPECT_EQ(ai.own_id, 1);
    // The AI's own id stands for "no target"; the same value comes back whenever it returns to
    // deciding.
    EXPECT_EQ(ai.target_id, 1);
    EXPECT_EQ(ai.slot, 0);
    EXPECT_EQ(ai.enabled, 0);
    EXPECT_EQ(ai.state, 0);
    EXPECT_EQ(ai.counter, 0);
    EXPECT_EQ(ai.attack_flags, 0);
    EXPECT_EQ(ai.level, 7);
    // The wait shrinks by 5 frames a level: 50 - 5 x 7 = 15, which also fits the 50 of level 0 and
    // the 0 of level 10.
    EXPECT_EQ(ai.config.wait, 15);
    EXPECT_EQ(ai.distance, 200000.0f);
}

TEST_F(EnemyAi, LevelsOutsideTheRangeAreClamped) {
    const struct {
        int32_t given;
        uint8_t level;
        int32_t wait;
        bool line;
    } cases[] = {{10, 10, 0, false}, {0, 0, 50, false}, {11, 10, 0, true}, {255, 10, 0, true}, {-3, 0, 50, true}};
    // The level arrives as a 32-bit value and must be clamped before it is stored in a byte: -3
    // cut to a byte would be 253 and end up as level 10 instead of 0. The limits 0 and 10
    // themselves must pass without a console line.
    for (const auto& c : cases) {
        _ENEMYAI ai;
        const std::string out = data_test::console_of([&] { ai.create(1, 0, 0, "", "", c.given); });
        EXPECT_EQ(ai.level, c.level) << c.given;
        EXPECT_EQ(ai.config.wait, c.wait) << c.given;
        EXPECT_EQ(!out.empty(), c.line) << c.given << ": " << out;
    }
}

// The first think decides: r for the action, then the four gates in the order dash,
// jump, main and close, sub (one draw each).
TEST_F(EnemyAi, LevelGatesKeepOrDropEachFlag) {
    const uint16_t all_moves = AI_MOVE_CHASE | AI_MOVE_DASH | AI_MOVE_JAMP;
    // One flag from each range band, while the opponent stands at 500, in the middle one. The
    // gates therefore have to filter the flags of all bands, not just those of the current band.
    const uint16_t all_attacks = AI_ATTACK_MAIN_C | AI_ATTACK_CLOSE_M | AI_ATTACK_SUB_L;
    const struct {
        int32_t level;
        uint32_t r;
        bool dash, jump, main_close, sub;
    } cases[] = {
        // Level 10: everything always (r <= 100, 100, 100, 100).
        {10, 99, true, true, true, true},
        // Level 0: dash only for r = 0, jump up to 50, main and close up to 70, sub never.
        {0, 0, true, true, true, false},
        {0, 1, false, true, true, false},
        {0, 50, false, true, true, false},
        {0, 51, false, false, true, false},
        {0, 70, false, false, true, false},
        {0, 71, false, false, false, false},
        // Level 5: 50, 75, 85, 65.
        {5, 50, true, true, true, true},
        {5, 51, false, true, true, true},
        {5, 65, false, true, true, true},
        {5, 66, false, true, true, false},
        {5, 86, false, false, false, false},
        // Sub from level 4 on: 7 x 4 + 30 = 58.
        {3, 0, true, true, true, false},
        {4, 58, false, true, true, true},
        {4, 59, false, true, true, false},
    };
    // The thresholds in the table fit 10 x level for dash, 5 x level + 50 for jump, 3 x level + 70
    // for main and close, and 7 x level + 30 for sub, each inclusive. At level 5 a draw of 66 thus
    // passes jump (75) and main (85) but fails sub (65).
    for (const auto& c : cases) {
        _ENEMYAI ai = make(c.level, {100, all_moves, all_attacks, 300, 0});
        targets_.clear();
        two_machines({0.0f, 0.0f, 500.0f});
        // The leading 0 picks the action; the same r then goes to all four gates, so one row shows
        // which thresholds it passes.
        draws({0, c.r, c.r, c.r, c.r});
        think(ai);
        // Chasing has no gate and stays in every row. After a decision the state is the set of
        // move flags itself, so the gates' effect can be read straight from it.
        uint16_t state = AI_MOVE_CHASE;
        if (c.dash) state |= AI_MOVE_DASH;
        if (c.jump) state |= AI_MOVE_JAMP;
        uint16_t attacks = 0;
        if (c.main_close) attacks |= AI_ATTACK_MAIN_C | AI_ATTACK_CLOSE_M;
        if (c.sub) attacks |= AI_ATTACK_SUB_L;
        EXPECT_EQ(ai.state, state) << "level " << c.level << " r " << c.r;
        EXPECT_EQ(ai.attack_flags, attacks) << "level " << c.level << " r " << c.r;
        EXPECT_EQ(ai.target_id, 2);
        EXPECT_EQ(ai.distance, 500.0f);
    }
}

TEST_F(EnemyAi, StrafeSideIsDrawnBeforeTheGates) {
    for (uint32_t side : {0u, 1u}) {
        _ENEMYAI ai = make(5, {100, AI_MOVE_AROUND, 0, 300, 0});
        targets_.clear();
        two_machines({0.0f, 0.0f, 500.0f});
        // The side comes second, right after the action pick. If a gate were drawn first, it would
        // swallow the 1 and the strafe would go right in both rounds.
        draws({0, side, 0, 0, 0, 0});
        think(ai);
        // The generic strafe flag is replaced by a definite side in the state, so the side holds
        // for the whole action instead of being drawn again each frame.
        EXPECT_EQ(ai.state, side ? AI_STRAFE_LEFT : AI_STRAFE_RIGHT);
        think(ai);
        EXPECT_EQ(input_.direction, side ? INPUT_DIR_LEFT : INPUT_DIR_RIGHT);
    }
}

// Level 10: the attacks of the close band are held while T2 < counter < T2 + 100;
// the counter of the acting frames runs 1, 2, ... after the deciding frame.
TEST_F(EnemyAi, LevelTenAttackWindow) {
    // T2 is 5, so the window is 5 < counter < 105. T1 is 300, well past the 120 frames watched, so
    // the end of the presses comes from the window and not from the end of the action.
    _ENEMYAI ai = make(10, {100, 0, AI_ATTACK_MAIN_C | AI_ATTACK_SUB_C | AI_ATTACK_CLOSE_C, 300, 5});
    two_machines({0.0f, 0.0f, 100.0f});
    // At level 10 each gate accepts up to 100, so 99 keeps all three attack flags.
    draws({0, 99, 99, 99, 99});
    think(ai);                             // decides
    std::vector<int> main_frames;
    for (int counter = 1; counter <= 120; ++counter) {
        think(ai);
        const bool main = held(BUTTON_ATTACK1);
        EXPECT_EQ(main, held(BUTTON_ATTACK3)) << counter;
        EXPECT_EQ(main, held(BUTTON_ATTACK2)) << counter;
        if (main) main_frames.push_back(counter);
    }
    // Both ends are exclusive: counters 6 to 104 make 99 frames, not 100.
    ASSERT_EQ(main_frames.size(), 99u);
    EXPECT_EQ(main_frames.front(), 6);
    EXPECT_EQ(main_frames.back(), 104);
}

TEST_F(EnemyAi, RangeBandsChooseTheFlags) {
    // Each weapon is allowed in a different band, so the button that goes down names the band:
    // main for close, sub for middle, close weapon for far. Note that sub is BUTTON_ATTACK3 and
    // the close weapon BUTTON_ATTACK2.
    const uint16_t flags = AI_ATTACK_MAIN_C | AI_ATTACK_SUB_M | AI_ATTACK_CLOSE_L;
    const struct {
        float distance;
        int button;   // -1: none
    } cases[] = {{299.0f, BUTTON_ATTACK1}, {300.0f, BUTTON_ATTACK3}, {999.0f, BUTTON_ATTACK3},
                 {1000.0f, BUTTON_ATTACK2}, {2999.0f, BUTTON_ATTACK2}, {3000.0f, -1}};
    for (const auto& c : cases) {
        _ENEMYAI ai = make(10, {100, 0, flags, 300, 0});
        targets_.clear();
        two_machines({0.0f, 0.0f, c.distance});
        // Drops the button held in the previous case; each row must start without a hold.
        input_.init();
        draws({0, 0, 0, 0, 0});
        think(ai);
        think(ai);   // counter 1: inside the window
        for (int b : {BUTTON_ATTACK1, BUTTON_ATTACK2, BUTTON_ATTACK3})
            EXPECT_EQ(held(b), b == c.button) << "distance " << c.distance << " button " << b;
    }
}

// Level 0: wait 50 frames after an action; T1 frames of acting before it.
TEST_F(EnemyAi, ActionLastsT1ThenTheWaitThenADecision) {
    _ENEMYAI ai = make(0, {100, AI_MOVE_CHASE, 0, 20, 0});
    two_machines({0.0f, 0.0f, 500.0f});
    // The first 99 still picks the action, whose weight is 100; the other four fail every gate of
    // level 0, leaving plain chasing.
    draws({0, 99, 99, 99, 99});
    think(ai);
    ASSERT_EQ(ai.state, AI_MOVE_CHASE);
    int acting = 0;
    while (ai.state == AI_MOVE_CHASE) {
        think(ai);
        ++acting;
        // Ends the test with a failure rather than an endless loop if the state never changes.
        ASSERT_LT(acting, 1000);
    }
    // Counters 1 to 21 move; on 21 (above T1) the wait begins.
    EXPECT_EQ(acting, 21);
    EXPECT_EQ(ai.state, AI_STATE_WAIT);
    int waiting = 0;
    while (ai.state == AI_STATE_WAIT) {
        think(ai);
        ++waiting;
        // Holds for the last waiting frame too, on which the state already turns to deciding: no
        // movement slips out before the new decision.
        EXPECT_EQ(input_.direction, 0);
        ASSERT_LT(waiting, 1000);
    }
    // Counters 1 to 51: the wait ends when the counter passes 50.
    EXPECT_EQ(waiting, 51);
    EXPECT_EQ(ai.state, AI_STATE_DECIDE);
    // The target is given up along with the action, so the next decision searches the list afresh.
    EXPECT_EQ(ai.target_id, 1);
    // The second decision makes its own draws, so the script is filled again.
    draws({0, 99, 99, 99, 99});
    think(ai);
    EXPECT_EQ(ai.state, AI_MOVE_CHASE);
    EXPECT_EQ(ai.target_id, 2);
}

TEST_F(EnemyAi, LevelTenWaitsNoFrame) {
    _ENEMYAI ai = make(10, {100, AI_MOVE_CHASE, 0, 3, 0});
    two_machines({0.0f, 0.0f, 500.0f});
    think(ai);
    // T1 is 3, and the action ends on the first counter above it, 4. The counter then starts over
    // for the wait.
    for (int i = 0; i < 4; ++i) think(ai);   // counters 1 to 4: the wait starts on 4
    EXPECT_EQ(ai.state, AI_STATE_WAIT);
    think(ai);                               // counter 1 passes the wait of 0
    EXPECT_EQ(ai.state, AI_STATE_DECIDE);
}

TEST_F(EnemyAi, JumpsTowardATargetAbove) {
    _ENEMYAI ai = make(5, {100, AI_MOVE_CHASE, 0, 60, 0});
    // The opponent is 150 higher, and the action carries no jump flag, so the jump seen here comes
    // from the height difference alone.
    two_machines({0.0f, 150.0f, 400.0f});
    think(ai);
    for (int counter = 1; counter <= 60; ++counter) {
        think(ai);
        // The button is let go for one frame at counters 10, 20 and 30 and held without a break
        // from 31 on. The loop stops at 60 because T1 is 60 and counter 61 would begin the wait.
        const bool expected = counter % 10 != 0 || counter > 30;
        EXPECT_EQ(held(BUTTON_JUMP), expected) << counter;
        EXPECT_EQ(input_.direction, INPUT_DIR_UP) << counter;
    }
    // 120 higher is not enough.
    _ENEMYAI level = make(5, {100, AI_MOVE_CHASE, 0, 60, 0});
    targets_.clear();
    two_machines({0.0f, 120.0f, 400.0f});
    think(level);
    // This frame must also release the jump that the first AI left held in the shared input
    // record.
    think(level);
    EXPECT_FALSE(held(BUTTON_JUMP));
}

TEST_F(EnemyAi, MoveBitsBecomeDirectionsAndButtons) {
    const struct {
        uint16_t move;
        uint8_t direction;
        bool dash, jump;
    } cases[] = {
        {AI_MOVE_CHASE, INPUT_DIR_UP, false, false},
        {AI_MOVE_AWAY, INPUT_DIR_DOWN, false, false},
        {AI_MOVE_CHASE | AI_MOVE_DASH, INPUT_DIR_UP, true, false},
        {AI_MOVE_AWAY | AI_MOVE_JAMP, INPUT_DIR_DOWN, false, true},
    };
    // Level 10 lets every flag through its gate, so what is seen is purely the translation of move
    // flags into direction and buttons.
    for (const auto& c : cases) {
        _ENEMYAI ai = make(10, {100, c.move, 0, 60, 0});
        targets_.clear();
        two_machines({0.0f, 0.0f, 400.0f});
        input_.init();
        think(ai);
        think(ai);
        EXPECT_EQ(input_.direction, c.direction) << c.move;
        EXPECT_EQ(held(BUTTON_DASH), c.dash) << c.move;
        EXPECT_EQ(held(BUTTON_JUMP), c.jump) << c.move;
    }
}

// The active node is the last one whose condition holds, else node 0. Each node's
// single action moves a different way, so the direction tells which node acted.
TEST_F(EnemyAi, ConditionsPickTheNode) {
    // One row sets up node 1's condition and the world it is tested against; node1 tells whether
    // the node should win over node 0. The bounds are inclusive and compared with whole numbers.
    struct Case {
        const char* what;
        int32_t condition, minimum, maximum;
        float distance;
        int32_t gauge;
        uint8_t guard;
        int32_t time_counter;
        bool node1;
    };
    // Times are the counter divided by 60 with the rest dropped: 659 gives 10, 660 gives 11. Taken
    // as unsigned, -1 is 4294967295, which gives 71582788. The guard rows have bounds 0..0, yet
    // guard state 3 holds, so that condition tests for non-zero and ignores the bounds.
    const Case cases[] = {
        {"distance 500.9 truncates into 0..500", CS_DIST, 0, 500, 500.9f, 255, 0, 600, true},
        {"distance 501 is outside", CS_DIST, 0, 500, 501.0f, 255, 0, 600, false},
        {"armour 80 inside 0..80", CS_HP, 0, 80, 900.0f, 80, 0, 600, true},
        {"armour 81", CS_HP, 0, 80, 900.0f, 81, 0, 600, false},
        {"659 frames are 10 seconds", CS_TIME, 0, 10, 900.0f, 255, 0, 659, true},
        {"660 frames are 11 seconds", CS_TIME, 0, 10, 900.0f, 255, 0, 660, false},
        {"a negative counter divides unsigned", CS_TIME, 71582788, 71582788, 900.0f, 255, 0, -1, true},
        {"a guard state", CS_CHGFLG, 0, 0, 900.0f, 255, 3, 600, true},
        {"no guard", CS_CHGFLG, 0, 0, 900.0f, 255, 0, 600, false},
        {"always", CS_DEFALT, 0, 0, 900.0f, 255, 0, 600, true},
        {"type 0 never", CS_NONE, -10, 10000, 900.0f, 255, 0, 600, false},
        {"only the low byte is read", 0x100 + CS_DEFALT, 0, 0, 900.0f, 255, 0, 600, true},
    };
    for (const Case& c : cases) {
        _ENEMYAI ai = make(10, {100, AI_MOVE_CHASE, 0, 60, 0});
        ai.config.nodes[1].condition = c.condition;
        ai.config.nodes[1].minimum = c.minimum;
        ai.config.nodes[1].maximum = c.maximum;
        // Node 0 chases (up) and node 1 retreats (down), so the direction alone reveals the
        // choice.
        ai.config.nodes[1].actions[0] = {100, AI_MOVE_AWAY, 0, 60, 0};
        targets_.clear();
        _TARGET own = entry(1, 0, {0.0f, 0.0f, 0.0f});
        own.armour = c.gauge;
        own.guard_state = c.guard;
        add(own);
        add(entry(2, 1, {0.0f, 0.0f, c.distance}));
        think(ai, c.time_counter);
        // The first call decides and this one acts, so the direction can be checked from here on.
        think(ai, c.time_counter);
        EXPECT_EQ(input_.direction, c.node1 ? INPUT_DIR_DOWN : INPUT_DIR_UP) << c.what;
    }
}

TEST_F(EnemyAi, ALaterTrueNodeOverridesAnEarlierOne) {
    _ENEMYAI ai = make(10, {100, AI_MOVE_CHASE, 0, 60, 0});
    // Copying node 0 first gives the new node a complete action list; after that just the
    // condition, its upper bound and the move are changed.
    ai.config.nodes[1] = ai.config.nodes[0];
    ai.config.nodes[1].condition = CS_DIST;
    ai.config.nodes[1].maximum = 500;
    ai.config.nodes[1].actions[0].move = AI_MOVE_AWAY;
    // Node 2 is left as create() made it. The search has to go on past a node that does not hold
    // to reach node 3.
    ai.config.nodes[3] = ai.config.nodes[0];
    ai.config.nodes[3].condition = CS_HP;
    ai.config.nodes[3].maximum = 100;
    ai.config.nodes[3].actions[0].move = AI_MOVE_AROUND;
    // With the opponent at 200, node 1 holds in both rounds. Armour 100 also satisfies node 3,
    // whose strafe wins with side 0, to the right; at 101 node 3 drops out and node 1's retreat
    // remains.
    for (int32_t gauge : {100, 101}) {
        targets_.clear();
        _TARGET own = entry(1, 0, {0.0f, 0.0f, 0.0f});
        own.armour = gauge;
        add(own);
        add(entry(2, 1, {0.0f, 0.0f, 200.0f}));
        // The same AI is used twice, so it is put back to deciding; otherwise it would go on with
        // the first round's action.
        ai.state = AI_STATE_DECIDE;
        draws({0, 0, 0, 0, 0, 0});
        think(ai);
        think(ai);
        EXPECT_EQ(input_.direction, gauge == 100 ? INPUT_DIR_RIGHT : INPUT_DIR_DOWN) << gauge;
    }
}

// Weights summing to 50: r = 49 takes the second action, r = 50 nothing (no flags,
// the counter and T1 left as they were).
TEST_F(EnemyAi, WeightsBelowAHundredLeaveSomeDecisionsEmpty) {
    _ENEMYAI ai = make(10);
    ai.config.nodes[0].actions[0] = {30, AI_MOVE_CHASE, 0, 60, 0};
    // Weights are added up in order: r from 0 to 29 takes the first action, 30 to 49 the second,
    // and from 50 on none is left.
    ai.config.nodes[0].actions[1] = {20, AI_MOVE_AWAY, AI_ATTACK_MAIN_C, 70, 0};
    two_machines({0.0f, 0.0f, 100.0f});
    draws({49, 0, 0, 0, 0});
    think(ai);
    EXPECT_EQ(ai.state, AI_MOVE_AWAY);
    EXPECT_EQ(ai.attack_flags, AI_ATTACK_MAIN_C);
    EXPECT_EQ(ai.t1, 70);

    ai.state = AI_STATE_DECIDE;
    // An arbitrary value in mid-count, to tell "left alone" from "set to 0". The 34 expected below
    // is this 33 plus the one step each enabled think takes.
    ai.counter = 33;
    draws({50, 0, 0, 0, 0});
    think(ai);
    EXPECT_EQ(ai.state, 0);
    EXPECT_EQ(ai.attack_flags, 0);
    EXPECT_EQ(ai.t1, 70);
    EXPECT_EQ(ai.counter, 34);
    think(ai);
    EXPECT_EQ(input_.direction, 0);
    EXPECT_FALSE(held(BUTTON_ATTACK1));
}

TEST_F(EnemyAi, ViewTurnsTowardTheTarget) {
    struct Case {
        Vec3 target;
        float own_yaw, own_pitch, camera_pitch;
        int32_t view_x, view_y;
    };
    // View input is four units per degree with the fraction cut off: 60 degrees give 240, 36.87
    // give 147. Pitch counts positive downwards, and view_y is the own pitch minus the wanted one,
    // hence -147 for a target below. With the camera's 6.5 removed, 30.37 degrees remain, giving
    // -121. In the near case the wanted pitch is 0, so an own pitch of 10 gives 40.
    const Case cases[] = {
        // Straight along +x: yaw 90; from yaw 30 that is 60 to the right.
        {{400.0f, 0.0f, 0.0f}, 30.0f, 0.0f, 0.0f, 240, 0},
        // 300 below at 400 across: pitch 36.87 down.
        {{400.0f, -300.0f, 0.0f}, 90.0f, 0.0f, 0.0f, 0, -147},
        // The camera's own pitch is taken off the line's.
        {{400.0f, -300.0f, 0.0f}, 90.0f, 0.0f, 6.5f, 0, -121},
        // Nearer than 200: met level whatever the height.
        {{100.0f, -150.0f, 0.0f}, 90.0f, 10.0f, 0.0f, 0, 40},
    };
    for (const Case& c : cases) {
        _ENEMYAI ai = make(10, {100, 0, 0, 60, 0});
        targets_.clear();
        _TARGET own = entry(1, 0, {0.0f, 0.0f, 0.0f});
        own.yaw = c.own_yaw;
        own.pitch = c.own_pitch;
        own.camera_pitch = c.camera_pitch;
        add(own);
        add(entry(2, 1, c.target));
        think(ai);   // decides: no target yet, no steering
        // Also shows that the deciding frame overwrites the view left by the previous case.
        EXPECT_EQ(input_.view_x, 0);
        think(ai);
        EXPECT_EQ(input_.view_x, c.view_x) << c.target.x << " " << c.target.y;
        EXPECT_EQ(input_.view_y, c.view_y) << c.target.x << " " << c.target.y;
    }
}

// The AI's view input turns a real machine (a free view: yaw += view x * angle_dy,
// kept in -180..180) frame after frame. With angle_dy 0.3 one frame turns 1.2 times the
// difference, so an unwrapped difference across the -180/180 seam overshoots and can
// settle 60 degrees off; the short way round it closes on the target's line.
TEST_F(EnemyAi, TurningAcrossTheSeamReachesTheTargetsLine) {
    const struct {
        float start_yaw, line_yaw;
    } cases[] = {{170.0f, -170.0f}, {-170.0f, 170.0f}, {179.0f, -100.0f}, {10.0f, 60.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start_yaw);
        _ENEMYAI ai = make(10, {100, 0, 0, 300, 0});
        _PLAYERDATA machine;
        machine.status.angle_dy = 0.3f;   // the turn rate of the starter machine 2
        machine.status.angle_dx = 0.3f;
        machine.yaw = c.start_yaw;
        const float r = c.line_yaw * 0.017453292f;
        // Yaw 0 looks along +z and 90 along +x, hence sine for x and cosine for z.
        const Vec3 opponent{500.0f * std::sin(r), 0.0f, 500.0f * std::cos(r)};
        float off = 0.0f;
        for (int frame = 0; frame < 30; ++frame) {
            // The list holds copies of the machine's values, so it is rebuilt each frame to carry
            // the new yaw.
            targets_.clear();
            _TARGET own = entry(1, 0, {0.0f, 0.0f, 0.0f});
            own.yaw = machine.yaw;
            add(own);
            add(entry(2, 1, opponent));
            think(ai);
            machine.track_lock_target(input_);
            // Wrapped as well, because a yaw of 179.9 is just 0.2 away from -179.9, not 359.8.
            off = wrap_degrees(machine.yaw - c.line_yaw);
        }
        // Differences under a quarter of a degree are cut to a view input of 0, so the yaw need
        // not land exactly; half a degree leaves room for that.
        EXPECT_LT(std::fabs(off), 0.5f) << "settled at yaw " << machine.yaw;
    }
}

TEST_F(EnemyAi, LosingTheTargetDecidesAgain) {
    _ENEMYAI ai = make(10, {100, AI_MOVE_CHASE, 0, 300, 0});
    two_machines({0.0f, 0.0f, 500.0f});
    think(ai);
    think(ai);
    ASSERT_EQ(ai.state, AI_MOVE_CHASE);
    targets_.clear();
    // The own entry stays, so this is a lost target and not a missing machine.
    add(entry(1, 0, {0.0f, 0.0f, 0.0f}));
    think(ai);
    // The frame that notices the loss steers nowhere; choosing a new target is left to the next
    // decision.
    EXPECT_EQ(ai.state, AI_STATE_DECIDE);
    EXPECT_EQ(ai.target_id, 1);
    EXPECT_EQ(input_.direction, 0);
    EXPECT_EQ(input_.view_x, 0);
}

// Guard state 2 hides a machine; team mates are no opponents.
TEST_F(EnemyAi, HiddenMachinesAndTeamMatesAreNotTargets) {
    _ENEMYAI ai = make(10);
    add(entry(1, 0, {0.0f, 0.0f, 0.0f}));
    // The mate at 50 and the hidden machine at 60 are both nearer than the valid opponent at 900,
    // so failing to skip either would change the result.
    add(entry(3, 0, {0.0f, 0.0f, 50.0f}));
    _TARGET hidden = entry(4, 1, {0.0f, 0.0f, 60.0f});
    hidden.guard_state = 2;
    add(hidden);
    add(entry(5, 1, {0.0f, 0.0f, 900.0f}));
    think(ai);
    EXPECT_EQ(ai.target_id, 5);
    EXPECT_EQ(ai.distance, 900.0f);
}

// Twenty opponents: only the first sixteen in list order are considered, so the
// nearest of all (the 18th) is never taken.
TEST_F(EnemyAi, TheOpponentTableIsNeverOverrun) {
    _ENEMYAI ai = make(10);
    add(entry(1, 0, {0.0f, 0.0f, 0.0f}));
    for (int32_t i = 0; i < 20; ++i) {
        // Index 9 is the nearest within the first sixteen, at 400; index 17 is nearer still, at
        // 100, but lies past the limit. The others start at 1000.
        const float z = i == 17 ? 100.0f : i == 9 ? 400.0f : 1000.0f + 10.0f * static_cast<float>(i);
        add(entry(100 + i, 1, {0.0f, 0.0f, z}));
    }
    think(ai);
    EXPECT_EQ(ai.target_id, 109);
    EXPECT_EQ(ai.distance, 400.0f);
}

// A team mate calling on the radio sends the AI to the opponent nearest the mate.
TEST_F(EnemyAi, ARadioCallSendsItToTheCallersOpponent) {
    _ENEMYAI ai = make(10, {100, AI_MOVE_CHASE, 0, 300, 0});
    add(entry(1, 0, {0.0f, 0.0f, 0.0f}));
    // The mate is 5000 away, so opponent 4 is the nearest to the AI and opponent 5 the nearest to
    // the mate.
    _TARGET mate = entry(3, 0, {5000.0f, 0.0f, 0.0f});
    add(mate);
    add(entry(4, 1, {0.0f, 0.0f, 100.0f}));
    add(entry(5, 1, {5000.0f, 0.0f, 300.0f}));
    think(ai);
    EXPECT_EQ(ai.target_id, 4);
    think(ai);
    EXPECT_EQ(ai.state, AI_MOVE_CHASE);

    targets_.clear();
    add(entry(1, 0, {0.0f, 0.0f, 0.0f}));
    // The call arrives while the AI is still chasing 4; its target has to change all the same.
    mate.radio = 1;
    add(mate);
    add(entry(4, 1, {0.0f, 0.0f, 100.0f}));
    add(entry(5, 1, {5000.0f, 0.0f, 300.0f}));
    think(ai);
    EXPECT_EQ(ai.target_id, 5);
    // The distance is measured from the caller: 300 from the mate, although the AI itself is about
    // 5009 away.
    EXPECT_EQ(ai.distance, 300.0f);
}

TEST_F(EnemyAi, ADisabledAiWritesNothing) {
    _ENEMYAI ai = make(10, {100, AI_MOVE_CHASE, 0, 300, 0});
    ai.enabled = -1;
    two_machines({0.0f, 0.0f, 100.0f});
    // A marker that even a neutral write would reset to 0.
    input_.view_x = 77;
    const _INPUTDATA before = input_;
    think(ai, 1200);
    EXPECT_EQ(std::memcmp(&before, &input_, sizeof input_), 0);
    // The time is taken over before the AI stops for being disabled: 1200 / 60 = 20 seconds. The
    // counter stands still.
    EXPECT_EQ(ai.time, 20);
    EXPECT_EQ(ai.counter, 0);
}

TEST_F(EnemyAi, WithoutItsOwnEntryTheRecordIsNeutral) {
    _ENEMYAI ai = make(10, {100, AI_MOVE_CHASE, 0, 300, 0});
    add(entry(2, 1, {0.0f, 0.0f, 100.0f}));
    input_.direction = INPUT_DIR_UP;
    input_.view_x = 40;
    // Starts a hold of one frame, so that the neutral record has to release it properly and keep
    // its length.
    update_button_state(input_.buttons[BUTTON_ATTACK1], true);
    think(ai);
    EXPECT_EQ(input_.direction, 0);
    EXPECT_EQ(input_.view_x, 0);
    EXPECT_EQ(input_.buttons[BUTTON_ATTACK1].frames_held, 0);
    EXPECT_EQ(input_.buttons[BUTTON_ATTACK1].hold_length, 1);
    // Unlike a disabled AI, one without an entry keeps counting frames.
    EXPECT_EQ(ai.counter, 1);
}

TEST(EnemyAiPad, EncodePad) {
    struct Case {
        int32_t h, v;
        float yaw, pitch;
        bool dash, jump, main, sub, close;
        uint8_t direction;
        int32_t view_x, view_y;
    };
    // Only the signs of h and v count, so 5 and -7 act like 1 and -1. Yaw is turned round and
    // pitch is not: 10.5 gives -42, -2.3 gives -9. Fractions are cut toward zero, so 0.2 gives 0.
    // NaN becomes 0 and an oversized value stops at INT32_MAX, since a plain conversion of either
    // to int is undefined.
    const Case cases[] = {
        {0, 0, 0.0f, 0.0f, false, false, false, false, false, 0, 0, 0},
        {-1, 1, 10.5f, -2.3f, true, false, true, false, false, INPUT_DIR_LEFT | INPUT_DIR_UP, -42, -9},
        {1, -1, -0.2f, 0.2f, false, true, false, true, true, INPUT_DIR_RIGHT | INPUT_DIR_DOWN, 0, 0},
        {5, -7, -179.9f, 60.0f, false, false, false, false, true, INPUT_DIR_RIGHT | INPUT_DIR_DOWN, 719, 240},
        {0, 0, std::numeric_limits<float>::quiet_NaN(), 1e30f, false, false, false, false, false, 0, 0, INT32_MAX},
    };
    for (const Case& c : cases) {
        _INPUTDATA in;
        in.init();
        in.mouse_flag = 1;
        in.radio_phrase = 3;
        // A hold already under way, to show that the encoder passes through the normal button
        // update rather than clearing the counts.
        in.buttons[BUTTON_HELP].frames_held = 4;
        _ENEMYAI::encode_pad(c.h, c.v, c.yaw, c.pitch, c.dash, c.jump, c.main, c.sub, c.close, in);
        EXPECT_EQ(in.direction, c.direction);
        EXPECT_EQ(in.view_x, c.view_x) << c.yaw;
        EXPECT_EQ(in.view_y, c.view_y) << c.pitch;
        EXPECT_EQ(in.buttons[BUTTON_ATTACK1].frames_held, c.main ? 1 : 0);
        // The parameters run main, sub, close, but close goes to ATTACK2 and sub to ATTACK3;
        // swapping them is an easy mistake here.
        EXPECT_EQ(in.buttons[BUTTON_ATTACK2].frames_held, c.close ? 1 : 0);
        EXPECT_EQ(in.buttons[BUTTON_ATTACK3].frames_held, c.sub ? 1 : 0);
        EXPECT_EQ(in.buttons[BUTTON_JUMP].frames_held, c.jump ? 1 : 0);
        EXPECT_EQ(in.buttons[BUTTON_DASH].frames_held, c.dash ? 1 : 0);
        // Auto-aim, radio and help are reported as not pressed on each call, so their release
        // counts advance.
        EXPECT_EQ(in.buttons[BUTTON_AUTOAIM].frames_released, 1);
        EXPECT_EQ(in.buttons[BUTTON_RADIOCHAT].frames_released, 1);
        // The help button's release: its hold ends and is remembered.
        EXPECT_EQ(in.buttons[BUTTON_HELP].frames_held, 0);
        EXPECT_EQ(in.buttons[BUTTON_HELP].frames_released, 1);
        EXPECT_EQ(in.buttons[BUTTON_HELP].hold_length, 4);
        // Untouched: the other buttons and fields.
        EXPECT_EQ(in.buttons[BUTTON_OK].frames_released, 0);
        EXPECT_EQ(in.mouse_flag, 1);
        EXPECT_EQ(in.radio_phrase, 3);
        // The trailer set by init() must survive, as the encoder fills an existing record instead
        // of building a new one.
        EXPECT_EQ(in.trailer, INPUT_TRAILER);
    }
}

// A script that cannot be read: one line, and the AI only turns toward its target.
class EnemyAiMissingScript : public data_test::Temp_folder_test {};

TEST_F(EnemyAiMissingScript, OnlyTurns) {
    Scripted_random random;
    // This fixture does not install a random source, so the test does it and must undo it at the
    // end.
    set_simulation_random(&random);
    _ENEMYAI ai;
    const std::string out =
        data_test::console_of([&] { ai.create(1, 3, 0, enemy_ai_file_name(3, 0), ENEMY_AI_FOLDER, 5); });
    EXPECT_EQ(out, "enemy AI: story\\enemy\\enemy03A.txt could not be read; machine 1 only turns toward its "
                   "target\n");
    Target_list targets;
    target_list_add(targets, entry(1, 0, {0.0f, 0.0f, 0.0f}));
    target_list_add(targets, entry(2, 1, {400.0f, 0.0f, 0.0f}));
    _INPUTDATA in;
    in.init();
    bool turned = false;
    for (int frame = 0; frame < 400; ++frame) {
        // Sweeps the action pick through 0 to 99 four times while the gates get 0, which level 5
        // accepts for every flag. Any move or attack left in the config would therefore come
        // through.
        random.values.assign({static_cast<uint32_t>(frame % 100), 0, 0, 0, 0});
        ai.think(targets, 36000, in);
        // Collected over the run, because the deciding frames write no view input; the opponent
        // stays 90 degrees to the side.
        turned |= in.view_x != 0;
        EXPECT_EQ(in.direction, 0);
        for (int b : {BUTTON_ATTACK1, BUTTON_ATTACK2, BUTTON_ATTACK3, BUTTON_JUMP, BUTTON_DASH})
            EXPECT_EQ(in.buttons[b].frames_held, 0) << frame;
    }
    EXPECT_TRUE(turned);
    // The source is a local variable, so the global pointer must be cleared before it goes out of
    // scope. The checks above are all EXPECTs, which do not return early and skip this line.
    set_simulation_random(nullptr);
}

} // namespace
