// The versus-CPU AI: target strategies, bands and manoeuvres, the wait, view steering,
// the pad encoding and the preset table's scaling by level.
#include "game/ai/cpu_ai.h"

#include "game/core/random_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>

namespace {

// Gives the values it was loaded with and counts every draw (0 once it runs dry).
class Scripted_random final : public Random_source {
public:
    std::deque<uint32_t> values;
    int draws = 0;
    uint32_t next() override {
        ++draws;
        if (values.empty()) return 0;
        const uint32_t v = values.front();
        values.pop_front();
        return v;
    }
};

// A machine's entry: its id is its slot number; nobody attacked it yet.
_TARGET machine(int32_t id, int16_t team, Vec3 eye, int32_t armour = 100) {
    _TARGET t;
    t.init();
    t.id = id;
    t.slot = id;
    t.team = team;
    t.eye = eye;
    t.armour = armour;
    t.last_attacker = 255;
    t.present = 1;
    return t;
}

// A targetable shot standing for machine `owner`.
_TARGET shot_of(int32_t id, int32_t owner, int16_t team, Vec3 eye) {
    _TARGET t = machine(owner, team, eye);
    t.id = id;
    return t;
}

bool held(const _INPUTDATA& in, int button) { return in.buttons[button].frames_held > 0; }

constexpr float NEAR = 300.0f, FAR = 1000.0f, THIRD = 1500.0f;

class CpuAi : public ::testing::Test {
protected:
    void SetUp() override {
        set_simulation_random(&random_);
        std::memset(&preset_, 0, sizeof preset_);
        _CPUAI::preset_defaults(preset_);
        for (auto& band : preset_.weights)
            for (int8_t& w : band) w = 10;
        preset_.near_distance = NEAR;
        preset_.far_distance = FAR;
        preset_.third_distance = THIRD;
        preset_.wait = 50.0f;
        restart();
        input_.init();
    }
    void TearDown() override { set_simulation_random(nullptr); }

    // The AI as the scene creates it: own id 1 in slot 0, enabled.
    void restart() { ASSERT_TRUE(ai_.init(1, 0, 0, preset_)); }
    void add(const _TARGET& t) { ASSERT_TRUE(target_list_add(list_, t)); }
    // The AI (id 1, team 0) at the origin facing +z, level with its camera.
    void add_self(float yaw = 0.0f) {
        _TARGET own = machine(1, 0, {0, 0, 0});
        own.yaw = yaw;
        add(own);
    }
    void think() { ai_.think(list_, input_); }
    // Hold target `id` in manoeuvre `state` at `counter`.
    void hold(int32_t id, int32_t state, int32_t counter) {
        ai_.target_id = id;
        ai_.state = state;
        ai_.counter = counter;
    }

    Scripted_random random_;
    Cpu_ai_preset preset_;
    _CPUAI ai_;
    Target_list list_;
    _INPUTDATA input_;
};

TEST_F(CpuAi, InitHoldsNoTarget) {
    _CPUAI ai;
    std::memset(&ai, 0x5C, sizeof ai);
    EXPECT_TRUE(ai.init(4, 2, 3, preset_));
    EXPECT_EQ(ai.own_id, 4);
    EXPECT_EQ(ai.target_id, 4);
    EXPECT_EQ(ai.enabled, 2);
    EXPECT_EQ(ai.slot, 3);
    EXPECT_EQ(ai.state, 0);
    EXPECT_EQ(ai.counter, 0);
    EXPECT_EQ(ai.best_distance, 200000.0f);
    EXPECT_EQ(std::memcmp(&ai.preset, &preset_, sizeof preset_), 0);
    const int8_t defaults[4] = {45, 20, 10, 25};
    EXPECT_EQ(std::memcmp(ai.preset.strategy, defaults, 4), 0);
}

// Strategy weights 45, 20, 10, 25. Opponents in list order: A nearest, B weakest, C,
// and D the AI's last attacker; the random pick's draw is 2 (C).
TEST_F(CpuAi, StrategyWeightsChooseTheTarget) {
    const struct {
        uint32_t r;
        int32_t target;
    } cases[] = {
        {0, 2}, {44, 2},            // nearest below 45
        {45, 3}, {64, 3},           // weakest below 45 + 20
        {65, 4}, {70, 4}, {74, 4},  // random below 75: 45 + 20 = 65 <= 70 < 75
        {75, 5}, {99, 5},           // last attacker
        {170, 4},                   // the draw is taken mod 100
    };
    for (const auto& c : cases) {
        target_list_clear(list_);
        _TARGET own = machine(1, 0, {0, 0, 0});
        own.last_attacker = 5;
        add(own);
        add(machine(2, 1, {0, 0, 400}, 80));
        add(machine(3, 1, {0, 0, 1200}, 20));
        add(machine(4, 1, {0, 0, 800}, 60));
        add(machine(5, 1, {0, 0, 2000}, 90));
        restart();
        const bool random_pick = c.r % 100 >= 65 && c.r % 100 < 75;
        random_.values = {c.r};
        if (random_pick) random_.values.push_back(2);
        random_.values.push_back(25);  // band: k 2, stand and fire (no side draw)
        think();
        EXPECT_EQ(ai_.target_id, c.target) << "r " << c.r;
        EXPECT_EQ(ai_.state, 5) << "r " << c.r;
        EXPECT_TRUE(random_.values.empty()) << "r " << c.r;
    }
}

TEST_F(CpuAi, WeightsBelowTheDrawTakeTheLastAttacker) {
    preset_.strategy[0] = preset_.strategy[1] = preset_.strategy[2] = preset_.strategy[3] = 10;
    _TARGET own = machine(1, 0, {0, 0, 0});
    own.last_attacker = 3;
    add(own);
    add(machine(2, 1, {0, 0, 400}));
    add(machine(3, 1, {0, 0, 900}));
    restart();
    random_.values = {50, 25};
    think();
    EXPECT_EQ(ai_.target_id, 3);
}

TEST_F(CpuAi, AnUnknownLastAttackerDecidesAgainNextFrame) {
    add_self();  // last attacker 255: none
    add(machine(2, 1, {0, 0, 400}));
    random_.values = {80};
    think();
    EXPECT_EQ(ai_.target_id, 1);
    EXPECT_EQ(ai_.state, 0);
    EXPECT_EQ(random_.draws, 1);
    random_.values = {0, 25};
    think();
    EXPECT_EQ(ai_.target_id, 2);
    EXPECT_EQ(ai_.state, 5);
}

TEST_F(CpuAi, NearestAndWeakestKeepTheFirstOfATie) {
    add_self();
    add(machine(2, 1, {0, 0, -500}, 50));
    add(machine(3, 1, {500, 0, 0}, 50));
    random_.values = {0, 25};
    think();
    EXPECT_EQ(ai_.target_id, 2);
    restart();
    random_.values = {50, 25};
    think();
    EXPECT_EQ(ai_.target_id, 2);
}

TEST(CpuAiChoice, ABandSummingTo60GivesNineFrom60Up) {
    const int8_t band[10] = {10, 10, 10, 10, 10, 5, 5, 0, 0, 0};
    const struct {
        int32_t r, k;
    } cases[] = {{0, 0}, {9, 0}, {10, 1}, {49, 4}, {50, 5}, {54, 5}, {55, 6}, {59, 6}, {60, 9}, {75, 9}, {99, 9}};
    for (const auto& c : cases) EXPECT_EQ(cpu_ai_weighted_choice(band, 10, c.r), c.k) << "r " << c.r;
}

// Every band choice k and the manoeuvre it starts; pairs are split by one more draw.
TEST_F(CpuAi, BandChoiceStartsItsManoeuvre) {
    const struct {
        int32_t k;
        bool pair;
        int32_t first, second;
    } cases[] = {
        {0, true, 1, 2},    {1, true, 3, 4},    {2, false, 5, 5},  {3, false, 5, 5},  {4, false, 7, 7},
        {5, true, 8, 9},    {6, false, 10, 10}, {7, false, 11, 11}, {8, false, 12, 12}, {9, true, 13, 14},
    };
    for (const auto& c : cases) {
        for (uint32_t side : {0u, 1u}) {
            target_list_clear(list_);
            add_self();
            add(machine(2, 1, {0, 0, 600}));
            restart();
            random_.values = {0, static_cast<uint32_t>(c.k * 10 + 5), side, 77};
            think();
            EXPECT_EQ(ai_.state, side ? c.second : c.first) << "k " << c.k;
            // The side draw is made only for the pairs.
            EXPECT_EQ(random_.values.size(), c.pair ? 1u : 2u) << "k " << c.k;
        }
    }
}

TEST_F(CpuAi, TheDistanceToTheChosenTargetPicksTheBand) {
    // Near: all on k 2 (stand and fire); middle: k 4 (charge); far: k 8 (jump and dash).
    std::memset(preset_.weights, 0, sizeof preset_.weights);
    preset_.weights[0][2] = 100;
    preset_.weights[1][4] = 100;
    preset_.weights[2][8] = 100;
    preset_.strategy[0] = 100;
    const struct {
        float distance;
        int32_t state;
    } cases[] = {{200, 5}, {299, 5}, {300, 7}, {999, 7}, {1000, 12}, {5000, 12}};
    for (const auto& c : cases) {
        target_list_clear(list_);
        add_self();
        add(machine(2, 1, {0, 0, c.distance}));
        restart();
        random_.values = {0, 0};
        think();
        EXPECT_EQ(ai_.state, c.state) << c.distance;
    }
}

TEST_F(CpuAi, NoOpponentsDecidesNothing) {
    add_self();
    add(machine(2, 0, {0, 0, 400}));            // a team mate
    _TARGET guarded = machine(3, 1, {0, 0, 500});
    guarded.guard_state = 2;                    // out of reach
    add(guarded);
    for (int frame = 0; frame < 3; ++frame) think();
    EXPECT_EQ(random_.draws, 0);
    EXPECT_EQ(ai_.state, 0);
    EXPECT_EQ(ai_.target_id, 1);
    EXPECT_EQ(ai_.counter, 3);
    EXPECT_EQ(input_.direction, 0);
}

TEST_F(CpuAi, TheOpponentTableKeepsEveryMachineAndEightEntries) {
    add_self();
    // Ten shots of machine 2 listed before the machines themselves.
    for (int32_t i = 0; i < 10; ++i) add(shot_of(20 + i, 2, 1, {0, 0, 100.0f + static_cast<float>(i)}));
    add(machine(2, 1, {0, 0, 3000}));
    add(machine(3, 1, {0, 0, 2500}));
    add(machine(4, 1, {0, 0, 90}));             // the nearest entry of all, listed last
    preset_.strategy[0] = 100;
    restart();
    random_.values = {0, 0};
    think();
    EXPECT_EQ(ai_.target_id, 4);

    // The random pick draws among eight: the three machines, then the first five shots.
    preset_.strategy[0] = preset_.strategy[1] = preset_.strategy[3] = 0;
    preset_.strategy[2] = 100;
    const struct {
        uint32_t draw;
        int32_t target;
    } cases[] = {{0, 2}, {2, 4}, {3, 20}, {7, 24}, {8, 2}, {11, 20}};
    for (const auto& c : cases) {
        restart();
        random_.values = {0, c.draw, 0};
        think();
        EXPECT_EQ(ai_.target_id, c.target) << "draw " << c.draw;
    }
}

TEST_F(CpuAi, ALostTargetIsLetGoAndReplacedAtOnce) {
    add_self();
    add(machine(3, 1, {0, 0, 500}));
    hold(2, 7, 50);  // machine 2 is gone from the list
    random_.values = {0, 25};
    think();
    EXPECT_EQ(ai_.target_id, 3);
    EXPECT_EQ(ai_.state, 5);
    EXPECT_EQ(ai_.counter, 51);  // the counter runs on into the new manoeuvre
    EXPECT_EQ(input_.view_x, 0);

    // A target that guards out of reach is let go too; no other opponent: no decision.
    target_list_clear(list_);
    add_self();
    _TARGET guarded = machine(3, 1, {0, 0, 500});
    guarded.guard_state = 2;
    add(guarded);
    think();
    EXPECT_EQ(ai_.target_id, 1);
    EXPECT_EQ(ai_.state, 0);
}

TEST_F(CpuAi, WithoutItsOwnEntryTheRecordIsNeutral) {
    add(machine(2, 1, {0, 0, 500}));
    hold(2, 5, 10);
    input_.direction = INPUT_DIR_UP;
    input_.view_x = 9;
    input_.buttons[BUTTON_ATTACK1] = {4, 0, 0, 0};
    think();
    EXPECT_EQ(input_.direction, 0);
    EXPECT_EQ(input_.view_x, 0);
    EXPECT_EQ(input_.buttons[BUTTON_ATTACK1].frames_released, 1);
    EXPECT_EQ(input_.buttons[BUTTON_ATTACK1].hold_length, 4);
    EXPECT_EQ(ai_.state, 5);
    EXPECT_EQ(ai_.counter, 11);
    EXPECT_EQ(random_.draws, 0);
}

TEST_F(CpuAi, ADisabledAiWritesNothing) {
    add_self();
    add(machine(2, 1, {0, 0, 500}));
    ASSERT_TRUE(ai_.init(1, -1, 0, preset_));
    input_.view_x = 9;
    input_.buttons[BUTTON_JUMP] = {2, 0, 0, 0};
    _INPUTDATA before = input_;
    think();
    EXPECT_EQ(std::memcmp(&before, &input_, sizeof input_), 0);
    EXPECT_EQ(ai_.counter, 0);
    EXPECT_EQ(random_.draws, 0);
}

// Each manoeuvre runs while its counter is at most its length and ends, into the
// wait with the counter at 0 (1 after the frame), on the frame it passes it.
TEST_F(CpuAi, ManoeuvresEndWhenTheCounterPassesTheirLength) {
    const struct {
        int32_t state, length;
    } cases[] = {{1, 240},  {2, 240},  {3, 240},  {4, 240},  {5, 120},  {7, 240},  {8, 240},
                 {9, 240},  {10, 40},  {11, 40},  {12, 120}, {13, 120}, {14, 120}};
    add_self();
    add(machine(2, 1, {0, 0, 500}));
    for (const auto& c : cases) {
        hold(2, c.state, c.length);
        think();
        EXPECT_EQ(ai_.state, c.state);
        EXPECT_EQ(ai_.counter, c.length + 1);
        think();
        EXPECT_EQ(ai_.state, 15) << c.state;
        EXPECT_EQ(ai_.counter, 1) << c.state;
        EXPECT_EQ(ai_.target_id, 2);
    }
    EXPECT_EQ(random_.draws, 0);
}

TEST_F(CpuAi, AStateThatIsNoManoeuvreEndsAtOnce) {
    add_self();
    add(machine(2, 1, {0, 0, 500}));
    for (int32_t state : {6, 16, -3}) {
        hold(2, state, 3);
        think();
        EXPECT_EQ(ai_.state, 15) << state;
        EXPECT_EQ(ai_.counter, 1) << state;
        EXPECT_EQ(input_.direction, 0);
        EXPECT_FALSE(held(input_, BUTTON_ATTACK1));
    }
}

TEST_F(CpuAi, TheWaitLastsUntilTheCounterPasses60LessP) {
    const struct {
        float p;
        int32_t last;  // the last counter that still waits
    } cases[] = {{50, 30}, {0, 60}, {100, 0}, {70, 18}};
    add_self();
    add(machine(2, 1, {0, 0, 500}));
    for (const auto& c : cases) {
        preset_.wait = c.p;
        restart();
        hold(2, 15, c.last);
        think();
        EXPECT_EQ(ai_.state, 15) << c.p;
        EXPECT_EQ(ai_.target_id, 2);
        think();
        EXPECT_EQ(ai_.state, 0) << c.p;
        EXPECT_EQ(ai_.target_id, 1) << c.p;
        EXPECT_EQ(ai_.counter, 1) << c.p;
        EXPECT_EQ(random_.draws, 0);
    }
}

// The jump button by manoeuvre, the target's height above the AI and the counter.
TEST_F(CpuAi, JumpsByHeightAndCounter) {
    const struct {
        int32_t state;
        float height;
        int32_t counter;
        bool jump;
    } cases[] = {
        {5, 150, 1, true},     {5, 150, 10, false},  {5, 150, 21, true},   {5, 150, 30, false},
        {5, 150, 31, true},    {5, 100, 1, false},   {1, 121, 7, true},    {7, 150, 40, false},
        {10, 150, 3, true},    {11, 150, 3, true},   {8, 150, 200, false}, {9, 150, 201, true},
        {3, 0, 1, true},       {3, 0, 10, false},    {4, -350, 10, true},  {4, -300, 10, false},
        {12, 150, 1, true},    {12, 150, 20, false}, {12, 300, 1, false},  {12, -800, 3, true},
        {13, 150, 1, false},   {14, 500, 3, false},
    };
    for (const auto& c : cases) {
        target_list_clear(list_);
        add_self();
        add(machine(2, 1, {0, c.height, 600}));
        input_.init();
        hold(2, c.state, c.counter);
        think();
        EXPECT_EQ(held(input_, BUTTON_JUMP), c.jump) << "state " << c.state << " height " << c.height << " counter "
                                                     << c.counter;
    }
}

TEST_F(CpuAi, A150HigherTargetJumpsExceptEveryTenthFrame) {
    add_self();
    add(machine(2, 1, {0, 150, 600}));
    hold(2, 5, 1);
    for (int32_t counter = 1; counter <= 60; ++counter) {
        think();
        EXPECT_EQ(held(input_, BUTTON_JUMP), counter % 10 != 0) << counter;
    }
}

// Direction bits and attacks by manoeuvre, distance and the target's facing (yaw 180
// faces the AI, which looks along +z; yaw 0 turns its back).
TEST_F(CpuAi, ManoeuvreMovesAndAttacks) {
    enum { MAIN = 1, SUB = 2, CLOSE = 4, DASH = 8 };
    const struct {
        int32_t state;
        float distance, target_yaw;
        uint8_t direction;
        int buttons;
    } cases[] = {
        {1, 1001, 180, 16 | 2, 0},   {2, 1500, 0, 16 | 1, 0},      {1, 1000, 180, 2, MAIN},
        {2, 500, 180, 1, MAIN},      {1, 500, 100, 16, DASH},      {1, 299, 0, 16, DASH | CLOSE},
        {1, 500, 135, 2, MAIN},      {1, 500, -130, 16, DASH},     {3, 1500, 0, 16 | 2, 0},
        {4, 1500, 0, 16 | 1, 0},     {3, 299, 0, 0, CLOSE},        {4, 300, 0, 1, MAIN},
        {5, 299, 0, 0, CLOSE},       {5, 300, 0, 0, MAIN},         {7, 299, 0, 0, CLOSE},
        {7, 300, 0, 16, DASH},       {8, 500, 0, 16 | 2, DASH},    {9, 500, 0, 16 | 1, DASH},
        {9, 200, 0, 0, CLOSE},       {10, 1500, 0, 0, SUB},        {10, 1499, 0, 16, 0},
        {11, 1000, 0, 0, SUB},       {11, 999, 0, 16, 0},          {12, 200, 0, 16, DASH},
        {13, 999, 0, 2 | 32, 0},     {14, 500, 0, 1 | 32, 0},      {13, 1000, 0, 2, 0},
    };
    for (const auto& c : cases) {
        target_list_clear(list_);
        add_self();
        _TARGET t = machine(2, 1, {0, 0, c.distance});
        t.yaw = c.target_yaw;
        add(t);
        input_.init();
        hold(2, c.state, 5);
        think();
        const bool sub = c.buttons & SUB;
        EXPECT_EQ(input_.direction, c.direction) << "state " << c.state << " distance " << c.distance;
        EXPECT_EQ(held(input_, BUTTON_ATTACK1), (c.buttons & MAIN) || sub) << "state " << c.state;
        EXPECT_EQ(held(input_, BUTTON_ATTACK2), (c.buttons & CLOSE) || sub) << "state " << c.state;
        EXPECT_EQ(held(input_, BUTTON_DASH), (c.buttons & DASH) != 0) << "state " << c.state;
        EXPECT_EQ(input_.view_x, 0);
        EXPECT_EQ(input_.view_y, 0);
    }
}

// The view turns toward the target the short way round; a line shorter than 200 is
// taken as level; the camera's own pitch is allowed for.
TEST_F(CpuAi, ViewSteersTowardTheTarget) {
    const struct {
        float own_yaw, own_pitch, camera_pitch;
        Vec3 target;
        int32_t view_x, view_y;
    } cases[] = {
        {0, 0, 0, {1000, 0, 0}, 360, 0},        // yaw difference 0 - 90
        {0, 0, 0, {-1000, 0, 0}, -360, 0},
        {-170, 0, 0, {0, 0, -1000}, -40, 0},    // -170 - 180 = -350: 10 the short way
        {170, 0, 0, {0, 0, -1000}, 40, 0},
        {0, 10, 4, {0, 0, 1000}, 0, 56},        // 10 - (0 - 4) = 14
        {0, 10, 4, {0, 100, 100}, 0, 56},       // 141 away: taken as level
        {0, -2.7f, 0, {0, 0, 800}, 0, -10},     // trunc(-10.8)
    };
    for (const auto& c : cases) {
        target_list_clear(list_);
        _TARGET own = machine(1, 0, {0, 0, 0});
        own.yaw = c.own_yaw;
        own.pitch = c.own_pitch;
        own.camera_pitch = c.camera_pitch;
        add(own);
        add(machine(2, 1, c.target));
        hold(2, 15, 0);
        think();
        EXPECT_EQ(input_.view_x, c.view_x) << c.own_yaw << " " << c.target.x << "," << c.target.z;
        EXPECT_EQ(input_.view_y, c.view_y) << c.own_pitch;
    }
}

TEST(CpuAiPad, EncodesBitsViewsAndFourButtons) {
    enum { MAIN = 1, SUB = 2, CLOSE = 4, DASH = 8, JUMP = 16 };
    const struct {
        int32_t horizontal, vertical;
        float yaw, pitch;
        int pressed;
        uint8_t direction;
        int32_t view_x, view_y;
        bool attack1, attack2;
    } cases[] = {
        {-1, 0, 0, 0, 0, 1, 0, 0, false, false},
        {3, 0, 0, 0, MAIN, 2, 0, 0, true, false},
        {0, -1, 0, 0, CLOSE, 32, 0, 0, false, true},
        {0, 7, 0, 0, SUB, 16, 0, 0, true, true},
        {-2, 1, 2.7f, 2.7f, MAIN | CLOSE, 17, -10, 10, true, true},
        {1, -1, -2.7f, -2.7f, DASH | JUMP, 34, 10, -10, false, false},
        {0, 0, 90.0f, -0.2f, 0, 0, -360, 0, false, false},
    };
    for (const auto& c : cases) {
        _INPUTDATA in;
        in.init();
        in.mouse_flag = 1;
        in.view_options = 0x83;
        in.radio_phrase = 4;
        in.buttons[BUTTON_ATTACK3] = {6, 0, 0, 2};
        in.buttons[BUTTON_AUTOAIM] = {0, 9, 1, 0};
        in.buttons[BUTTON_ATTACK1] = {3, 0, 0, 0};
        const _INPUTDATA before = in;
        _CPUAI::encode_pad(c.horizontal, c.vertical, c.yaw, c.pitch, c.pressed & DASH, c.pressed & JUMP,
                           c.pressed & MAIN, c.pressed & SUB, c.pressed & CLOSE, in);
        EXPECT_EQ(in.direction, c.direction);
        EXPECT_EQ(in.view_x, c.view_x);
        EXPECT_EQ(in.view_y, c.view_y);
        // attack1 was held for 3 frames: a fourth, or its first released frame.
        EXPECT_EQ(int{in.buttons[BUTTON_ATTACK1].frames_held}, c.attack1 ? 4 : 0);
        EXPECT_EQ(int{in.buttons[BUTTON_ATTACK1].hold_length}, c.attack1 ? 0 : 3);
        EXPECT_EQ(int{in.buttons[BUTTON_ATTACK2].frames_held}, c.attack2 ? 1 : 0);
        EXPECT_EQ(int{in.buttons[BUTTON_ATTACK2].frames_released}, c.attack2 ? 0 : 1);
        EXPECT_EQ(int{in.buttons[BUTTON_DASH].frames_held}, (c.pressed & DASH) ? 1 : 0);
        EXPECT_EQ(int{in.buttons[BUTTON_JUMP].frames_held}, (c.pressed & JUMP) ? 1 : 0);
        // Everything else as it was.
        _INPUTDATA rest = in;
        rest.direction = before.direction;
        rest.view_x = before.view_x;
        rest.view_y = before.view_y;
        for (int b : {BUTTON_ATTACK1, BUTTON_ATTACK2, BUTTON_JUMP, BUTTON_DASH}) rest.buttons[b] = before.buttons[b];
        EXPECT_EQ(std::memcmp(&rest, &before, sizeof rest), 0);
    }
}

TEST(CpuAiPad, ViewValuesStayInRange) {
    _INPUTDATA in;
    in.init();
    _CPUAI::encode_pad(0, 0, -1.0e12f, std::nanf(""), false, false, false, false, false, in);
    EXPECT_EQ(in.view_x, INT32_MAX);
    EXPECT_EQ(in.view_y, 0);
}

// Every weight is scaled by 0.5 + 0.05 x level and truncated toward zero; the wait
// becomes level x 10. Machine 20 has no preset, so the weights it scales are the ones
// set here, and its distances and strategy stay.
TEST(CpuAiPreset, LevelScalesEveryWeight) {
    const int8_t given[10] = {15, -15, 100, 127, 0, 1, 3, 7, 9, 55};
    const struct {
        int32_t level;
        float wait;
        int8_t expected[10];
    } cases[] = {
        {0, 0.0f, {7, -7, 50, 63, 0, 0, 1, 3, 4, 27}},             // x 0.5
        {3, 30.0f, {9, -9, 65, 82, 0, 0, 1, 4, 5, 35}},            // x 0.65: 127 -> 82.55, 55 -> 35.75
        {5, 50.0f, {11, -11, 75, 95, 0, 0, 2, 5, 6, 41}},          // x 0.75
        {10, 100.0f, {15, -15, 100, 127, 0, 1, 3, 7, 9, 55}},      // x 1
        {20, 200.0f, {22, -22, 127, 127, 0, 1, 4, 10, 13, 82}},    // x 1.5, held in a signed byte
    };
    for (const auto& c : cases) {
        Cpu_ai_preset p;
        std::memset(&p, 0, sizeof p);
        const int8_t strategy[4] = {1, 2, 3, 4};
        std::memcpy(p.strategy, strategy, 4);
        for (auto& band : p.weights) std::memcpy(band, given, 10);
        p.near_distance = 11.0f;
        p.far_distance = 22.0f;
        p.third_distance = 33.0f;
        _CPUAI::set_preset(p, 20, 0, c.level);
        for (const auto& band : p.weights)
            for (int i = 0; i < 10; ++i) EXPECT_EQ(band[i], c.expected[i]) << "level " << c.level << " weight " << i;
        EXPECT_EQ(p.wait, c.wait);
        EXPECT_EQ(std::memcmp(p.strategy, strategy, 4), 0);
        EXPECT_EQ(p.near_distance, 11.0f);
        EXPECT_EQ(p.far_distance, 22.0f);
        EXPECT_EQ(p.third_distance, 33.0f);
    }
}

// Products that land exactly on a whole number stay whole (20 x 0.65 is 13, 60 x 0.55
// is 33, 40 x 0.85 is 34), the others are cut toward zero (19 x 0.65 is 12.35).
TEST(CpuAiPreset, ExactProductsAreNotCutShort) {
    const struct {
        int8_t weight;
        int32_t level;
        int8_t expected;
    } cases[] = {{20, 3, 13}, {60, 1, 33}, {40, 7, 34}, {100, 9, 95}, {-20, 3, -13}, {19, 3, 12}};
    for (const auto& c : cases) {
        Cpu_ai_preset p;
        std::memset(&p, 0, sizeof p);
        p.weights[1][4] = c.weight;
        _CPUAI::set_preset(p, 11, 0, c.level);
        EXPECT_EQ(p.weights[1][4], c.expected) << int(c.weight) << " at level " << c.level;
    }
}

// Outside machines 0 to 10 and kinds 0 to 2 the preset's distances and weights are its
// own; only the level scaling applies.
TEST(CpuAiPreset, MachinesAndKindsOutsideTheTableKeepTheirValues) {
    const struct {
        int32_t machine, kind;
    } cases[] = {{11, 0}, {3, 3}, {0, -1}, {-1, 0}, {9, 3}, {10, 7}, {255, 1}};
    for (const auto& c : cases) {
        Cpu_ai_preset p;
        std::memset(&p, 0, sizeof p);
        for (auto& band : p.weights)
            for (int8_t& w : band) w = 40;
        p.near_distance = 1.0f;
        p.far_distance = 2.0f;
        p.third_distance = 3.0f;
        _CPUAI::set_preset(p, c.machine, c.kind, 10);
        EXPECT_EQ(p.near_distance, 1.0f) << c.machine << " kind " << c.kind;
        EXPECT_EQ(p.far_distance, 2.0f);
        EXPECT_EQ(p.third_distance, 3.0f);
        EXPECT_EQ(p.wait, 100.0f);
        for (const auto& band : p.weights)
            for (int8_t w : band) EXPECT_EQ(w, 40);
    }
}

// The distances of every machine of the table, for each kind.
TEST(CpuAiPreset, DistancesByMachine) {
    const struct {
        int32_t machine;
        float near_distance, far_distance, third_distance;
    } cases[] = {
        {0, 120.0f, 600.0f, 1000.0f}, {1, 120.0f, 500.0f, 800.0f},  {2, 80.0f, 450.0f, 800.0f},
        {3, 150.0f, 600.0f, 1000.0f}, {4, 180.0f, 500.0f, 1000.0f}, {5, 120.0f, 600.0f, 1000.0f},
        {6, 120.0f, 600.0f, 1000.0f}, {7, 120.0f, 500.0f, 800.0f},  {8, 120.0f, 600.0f, 1000.0f},
        {9, 120.0f, 600.0f, 1000.0f}, {10, 120.0f, 600.0f, 1000.0f},
    };
    for (const auto& c : cases)
        for (int32_t kind = 0; kind < 3; ++kind) {
            Cpu_ai_preset p;
            std::memset(&p, 0, sizeof p);
            _CPUAI::set_preset(p, c.machine, kind, 4);
            EXPECT_EQ(p.near_distance, c.near_distance) << "machine " << c.machine << " kind " << kind;
            EXPECT_EQ(p.far_distance, c.far_distance) << "machine " << c.machine << " kind " << kind;
            EXPECT_EQ(p.third_distance, c.third_distance) << "machine " << c.machine << " kind " << kind;
            EXPECT_EQ(p.wait, 40.0f);
        }
}

// Machine 9: all thirty weights 0 but record byte 33 (the far band's tenth), 100 at full
// level and halved at level 0, for every kind.
TEST(CpuAiPreset, MachineNineWeighsOnlyByteThirtyThree) {
    for (int32_t kind = 0; kind < 3; ++kind)
        for (const auto& [level, tenth] : {std::pair{10, 100}, std::pair{0, 50}, std::pair{3, 65}}) {
            Cpu_ai_preset p;
            std::memset(&p, 0x11, sizeof p);
            _CPUAI::set_preset(p, 9, kind, level);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
            for (size_t at = 4; at <= 33; ++at)
                EXPECT_EQ(bytes[at], at == 33 ? tenth : 0) << "kind " << kind << " level " << level << " byte " << at;
        }
}

// Kinds 1 and 2 share their values; kind 0 differs from them only in its weights (the
// distances are one row per machine). At full level every band of every other machine
// makes 100, and level 0 halves each weight (truncated).
TEST(CpuAiPreset, KindsOneAndTwoShareTheirValues) {
    for (int32_t machine = 0; machine <= 10; ++machine) {
        Cpu_ai_preset kind0, kind1, kind2, low;
        std::memset(&kind0, 0, sizeof kind0);
        std::memset(&kind1, 0, sizeof kind1);
        std::memset(&kind2, 0, sizeof kind2);
        std::memset(&low, 0, sizeof low);
        _CPUAI::set_preset(kind0, machine, 0, 10);
        _CPUAI::set_preset(kind1, machine, 1, 10);
        _CPUAI::set_preset(kind2, machine, 2, 10);
        _CPUAI::set_preset(low, machine, 1, 0);
        EXPECT_EQ(std::memcmp(&kind1, &kind2, sizeof kind1), 0) << "machine " << machine;
        EXPECT_EQ(kind0.near_distance, kind1.near_distance);
        EXPECT_EQ(kind0.far_distance, kind1.far_distance);
        EXPECT_EQ(kind0.third_distance, kind1.third_distance);
        if (machine == 9) continue;
        EXPECT_NE(std::memcmp(kind0.weights, kind1.weights, sizeof kind0.weights), 0) << "machine " << machine;
        for (int b = 0; b < 3; ++b) {
            int sum0 = 0, sum1 = 0;
            for (int i = 0; i < 10; ++i) {
                sum0 += kind0.weights[b][i];
                sum1 += kind1.weights[b][i];
                EXPECT_EQ(low.weights[b][i], kind1.weights[b][i] / 2);
            }
            EXPECT_EQ(sum0, 100) << "machine " << machine << " band " << b;
            EXPECT_EQ(sum1, 100) << "machine " << machine << " band " << b;
        }
    }
}

} // namespace
