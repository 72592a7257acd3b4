// The match camera and the local view, on a headless world of the starter data with
// a small stage grid of the test's own.
#include "data/floor/floor_grid.h"
#include "game/match/match_snapshot.h"
#include "data/math/angles.h"
#include "game/player/player_motion.h"
#include "game/player/player_view.h"
#include "tests/game/match/headless_match.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using match_test::entry;

// Drives the camera of a headless match one frame at a time and compares the resulting position,
// target and orbit angles with values worked out by hand. A test calls start() for a known battle,
// overrides the few fields its case depends on, then calls update_camera with a made-up input. The
// phase, the spectator mode and the watched machine's display state together select the camera,
// and camera_byte remembers which framing has already begun. Camera state carries over between
// calls, so loops over cases reset what the previous case changed. NEAR is the absolute tolerance
// per axis, wide enough for expectations rounded to three decimals.
constexpr float NEAR = 2e-3f;

_INPUTDATA no_input() {
    _INPUTDATA in;
    in.init();
    return in;
}

// A count of 1 is the frame of the press itself. Tests for a held button use a larger count,
// because cycling reacts only to the press.
_INPUTDATA pressing(Input_button button) {
    _INPUTDATA in = no_input();
    in.buttons[button].frames_held = 1;
    return in;
}

// A wall square across x and y at z = 100, facing -z (towards the origin).
void add_wall(Floor_grid& grid, int8_t kind) {
    // Both triangles share the diagonal from a to c. Their corners are ordered so that (t1 - t0) x
    // (t2 - t0) points along -z, which the plane check below confirms; swapping two corners would
    // turn the wall to face away from the origin.
    const Vec3 a{-500, -500, 100}, b{500, -500, 100}, c{500, 500, 100}, d{-500, 500, 100};
    for (const auto& t : {std::array<Vec3, 3>{a, c, b}, std::array<Vec3, 3>{a, d, c}}) {
        grid.triangles.push_back(floor_triangle_make(t[0], t[1], t[2], kind));
        EXPECT_FLOAT_EQ(grid.triangles.back().plane.c, -1.0f);
    }
}

// got lies within NEAR of want on every axis.
::testing::AssertionResult near(Vec3 got, Vec3 want) {
    // A NaN coordinate makes its comparison false, so it is reported as a failure and not passed
    // over.
    if (std::fabs(got.x - want.x) <= NEAR && std::fabs(got.y - want.y) <= NEAR && std::fabs(got.z - want.z) <= NEAR)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not near ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

class MatchCamera : public match_test::Headless_match_test {
protected:
    // The fixed seed makes the simulation's random draws repeat from run to run.
    MatchCamera() : Headless_match_test(11) {}
    // Four machines in battle, every one in play at rest; player 0 at the origin with
    // its eye point 20 up (E = (0, 20, 0)) and its head at (0, 30, 0). The stage grid
    // spans -2000..2000 across and -100..900 up, with no triangles unless given.
    void start(int8_t wall_kind = -1) {
        _GAMERULE rule;
        rule.init();
        std::vector<_LOBBYENTRY> t;
        for (int i = 0; i < 4; ++i) t.push_back(entry(i % 2, static_cast<uint8_t>(i % 2)));
        // A fatal assertion in a helper leaves only the helper, so a failed setup still lets the
        // calling test go on after start().
        ASSERT_TRUE(match_.setup(0, t.data(), 4, 0, rule, 0));
        // The battle state is written after setup, which builds the players that the loop below
        // adjusts.
        match_.phase = 2;
        match_.frame_counter = 10;
        for (int i = 0; i < 4; ++i) {
            _PLAYERDATA& p = *match_.player(i);
            p.match.motion = 0;
            p.match.display_state = 0;
            p.character = static_cast<uint8_t>(i % 2);
            p.position = {static_cast<float>(i) * 100.0f, 0.0f, 0.0f};
            p.yaw = 0.0f;
            // The two heights add up to the head point: 20 for the eye point and 10 more for the
            // head, giving y = 30. The eye written below must agree with mid_hight.
            p.voice.mid_hight = 20.0f;
            p.voice.hit_head = 10.0f;
            p.match.eye = p.position + Vec3{0.0f, 20.0f, 0.0f};
            // These are sensitivities named by axis of rotation: angle_dx scales view_y into pitch
            // and angle_dy scales view_x into yaw. A view_y of 4 therefore turns the pitch by 2
            // degrees and a view_x of 5 turns the yaw by 10.
            p.status.angle_dx = 0.5f;
            p.status.angle_dy = 2.0f;
            p.lock.candidate = NO_PLAYER;
        }
        Floor_grid grid;
        if (wall_kind >= 0) add_wall(grid, wall_kind);
        // The bounds are given by hand, so they exist even when the grid has no triangles. The
        // free camera is held inside them.
        grid.minimum = {-2000, -100, -2000};
        grid.maximum = {2000, 900, 2000};
        ASSERT_TRUE(grid.build());
        match_.map.grid = grid;
        match_.watched_player = 0;
    }
    // Returns player 0 whatever watched_player says, and looks it up on each call, so it can be
    // used again after a new start().
    _PLAYERDATA& w() { return *match_.player(0); }
};

TEST_F(MatchCamera, TheIntroPansFromTheStartPointAndStopsTheStep) {
    start();
    match_.phase = 0;
    match_.frame_counter = 180;
    match_.map.start_point = {10, 20, 30};
    // The false result distinguishes the intro from the other phases tested here, where
    // update_camera returns true.
    EXPECT_FALSE(match_.update_camera(no_input()));
    EXPECT_TRUE(near(match_.camera_position, {10, 20, 30}));
    // 30 degrees down, a quarter turn round: (cos 30, -sin 30, 0) from the start point.
    EXPECT_TRUE(near(match_.camera_target, {10.866f, 19.5f, 30.0f}));
    EXPECT_EQ(match_.watched_player, -1);
    // At frame 0 the pan looks along +z, and at frame 180 along +x: 180 frames make a quarter
    // turn.
    match_.frame_counter = 0;
    EXPECT_FALSE(match_.update_camera(no_input()));
    EXPECT_TRUE(near(match_.camera_target, {10.0f, 19.5f, 30.866f}));
}

TEST_F(MatchCamera, TheStorySequenceLooksAtARisingPoint) {
    start();
    match_.phase = 19;
    const struct {
        uint32_t frame;
        float height;
    } cases[] = {{0, 0.0f}, {400, 20.0f}, {999, 49.95f}, {1000, 50.0f}, {5000, 50.0f}};
    // The height is 0.05 per frame, capped at 50: frame 999 gives 49.95, and from frame 1000 on it
    // stays at 50.
    for (const auto& c : cases) {
        match_.frame_counter = c.frame;
        EXPECT_TRUE(match_.update_camera(no_input()));
        EXPECT_TRUE(near(match_.camera_position, {0, 50, 150}));
        EXPECT_TRUE(near(match_.camera_target, {0, c.height, 0}));
        EXPECT_EQ(match_.watched_player, -1);
    }
}

TEST_F(MatchCamera, FollowingHandsTheMachinesOwnCameraToBothDrawLists) {
    start();
    w().match.camera_eye = {1, 2, 3};
    w().match.camera_target = {4, 6, 8};
    EXPECT_TRUE(match_.update_camera(no_input()));
    EXPECT_TRUE(near(match_.camera_position, {1, 2, 3}));
    EXPECT_TRUE(near(match_.camera_target, {4, 6, 8}));
    for (const _DRAWLIST* list : {&match_.model_draws, &match_.effect_draws}) {
        EXPECT_TRUE(near(list->camera_position, {1, 2, 3}));
        // The direction is the plain difference of target and eye, (4, 6, 8) - (1, 2, 3), and is
        // not normalised.
        EXPECT_TRUE(near(list->view_direction, {3, 4, 5}));
    }
}

TEST_F(MatchCamera, NoLocalPlayerWatchesTheFirstMachine) {
    start();
    match_.local_player = -1;
    match_.watched_player = -1;
    match_.player(0)->match.camera_eye = {7, 7, 7};
    EXPECT_TRUE(match_.update_camera(no_input()));
    EXPECT_EQ(match_.watched_player, 0);
    EXPECT_TRUE(near(match_.camera_position, {7, 7, 7}));
}

TEST_F(MatchCamera, NothingToWatchLeavesTheCameraAlone) {
    start();
    match_.camera_position = {5, 5, 5};
    // A last victim that names no machine, in the decision and as a spectator.
    match_.phase = 15;
    // The table has four machines, so 9 names none. The camera must then keep its last position
    // while the call still returns true.
    match_.last_victim = 9;
    EXPECT_TRUE(match_.update_camera(no_input()));
    EXPECT_TRUE(near(match_.camera_position, {5, 5, 5}));
    match_.spectator_mode = 2;
    EXPECT_TRUE(match_.update_camera(pressing(BUTTON_CANCEL)));
    EXPECT_TRUE(near(match_.camera_position, {5, 5, 5}));
    // A watched index past the table, with and without a spectator's cycling.
    match_.phase = 2;
    // One past the last index. The press must neither move this index nor wrap it back into the
    // table.
    match_.watched_player = 4;
    EXPECT_TRUE(match_.update_camera(pressing(BUTTON_AUTOAIM)));
    EXPECT_EQ(match_.watched_player, 4);
    match_.spectator_mode = 0;
    EXPECT_TRUE(match_.update_camera(no_input()));
    EXPECT_TRUE(near(match_.camera_position, {5, 5, 5}));

    // A world without players.
    _MATCH empty;
    // Constructed but never set up, so its player table is empty and cycling has no machine to
    // step to. This world is outside the fixture and must be destroyed by the test.
    Match_services services;
    empty.construct(services);
    empty.phase = 2;
    empty.spectator_mode = 1;
    EXPECT_TRUE(empty.update_camera(pressing(BUTTON_AUTOAIM)));
    empty.spectator_mode = 0;
    EXPECT_TRUE(empty.update_camera(no_input()));
    empty.destroy();
}

TEST_F(MatchCamera, TheDecisionWatchesTheLastVictim) {
    start();
    match_.phase = 15;
    match_.last_victim = 2;
    match_.spectator_mode = 3;
    match_.player(2)->match.camera_eye = {9, 8, 7};
    EXPECT_TRUE(match_.update_camera(pressing(BUTTON_CANCEL)));
    // The mode was 3 beforehand. The decision forces the following camera, and the cancel press
    // does not advance it to 2.
    EXPECT_EQ(match_.spectator_mode, 1) << "the decision follows; cancel does nothing";
    EXPECT_TRUE(near(match_.camera_position, {9, 8, 7}));
    // The victim is only looked at: the camera uses machine 2 while the watched index stays as it
    // was.
    EXPECT_EQ(match_.watched_player, 0);
}

TEST_F(MatchCamera, ZoomStaysWithin80And200) {
    start();
    const struct {
        float from;
        uint8_t direction;
        float to;
    } cases[] = {
        {199.5f, INPUT_DIR_DOWN, 200.0f},
        {80.5f, INPUT_DIR_UP, 80.0f},
        {150.0f, INPUT_DIR_DOWN, 151.0f},
        {150.0f, INPUT_DIR_UP, 149.0f},
        {150.0f, INPUT_DIR_UP | INPUT_DIR_LEFT, 150.0f},
        {150.0f, INPUT_DIR_DOWN | INPUT_DIR_RIGHT, 150.0f},
    };
    // Zoom moves 1 per frame and is then clamped: 199.5 + 1 gives 200, and 80.5 - 1 gives 80. Up
    // or down must be pressed alone, as a diagonal leaves the distance unchanged.
    for (const auto& c : cases) {
        match_.camera_distance = c.from;
        _INPUTDATA in = no_input();
        in.direction = c.direction;
        match_.update_camera(in);
        EXPECT_FLOAT_EQ(match_.camera_distance, c.to) << int(c.direction) << " from " << c.from;
    }
    // The free camera and framings past 4 do not zoom.
    match_.camera_distance = 150.0f;
    _INPUTDATA back = no_input();
    back.direction = INPUT_DIR_DOWN;
    match_.spectator_mode = 4;
    match_.update_camera(back);
    EXPECT_FLOAT_EQ(match_.camera_distance, 150.0f);
    match_.spectator_mode = 0;
    w().match.display_state = 5;
    match_.update_camera(back);
    EXPECT_FLOAT_EQ(match_.camera_distance, 150.0f) << "5 starts a framing at 150, no zoom";
}

TEST_F(MatchCamera, SpectatorCyclingSkipsMachinesOutOfPlayAndLargeOnes) {
    start();
    match_.spectator_mode = 1;
    match_.watched_player = 2;
    // Cycling steps down through the indexes and wraps from 0 to the last. Machine 1 is skipped
    // for being out of play and machine 0 for its size.
    match_.player(1)->match.motion = MOTION_OUT_OF_PLAY;
    match_.player(0)->character = 13;
    EXPECT_TRUE(match_.update_camera(pressing(BUTTON_AUTOAIM)));
    EXPECT_EQ(match_.watched_player, 3) << "2 -> 1 (out) -> 0 (large) -> 3";

    _INPUTDATA held = pressing(BUTTON_AUTOAIM);
    held.buttons[BUTTON_AUTOAIM].frames_held = 2;
    match_.update_camera(held);
    EXPECT_EQ(match_.watched_player, 3) << "only the press cycles";

    match_.player(2)->match.motion = MOTION_OUT_OF_PLAY;
    match_.update_camera(pressing(BUTTON_AUTOAIM));
    EXPECT_EQ(match_.watched_player, 3) << "every other machine out: round to itself";
    // With no machine to find, the search must still end: from 3 it takes four steps, 2, 1, 0 and
    // 3, and stops where it began.
    match_.player(3)->match.motion = MOTION_OUT_OF_PLAY;
    match_.update_camera(pressing(BUTTON_AUTOAIM));
    EXPECT_EQ(match_.watched_player, 3) << "none in play: count steps come round";

    match_.watched_player = -1;
    // Stepping back from 0 wraps to 3, which is still out of play, and then reaches 2.
    match_.player(2)->match.motion = 0;
    match_.update_camera(pressing(BUTTON_AUTOAIM));
    EXPECT_EQ(match_.watched_player, 2) << "none watched starts from 0 and steps back";
}

TEST_F(MatchCamera, CancelCyclesTheSpectatorCamerasAndFacesTheMachine) {
    start();
    match_.spectator_mode = 1;
    w().yaw = 33.0f;
    const uint8_t expected[] = {2, 3, 4, 1};
    for (const uint8_t mode : expected) {
        // Values unlike the expected ones prove that each press sets the orbit again, and not just
        // the first.
        match_.orbit_pitch = 10.0f;
        match_.orbit_yaw = 10.0f;
        match_.update_camera(pressing(BUTTON_CANCEL));
        EXPECT_EQ(match_.spectator_mode, mode);
        EXPECT_FLOAT_EQ(match_.orbit_pitch, -45.0f);
        EXPECT_FLOAT_EQ(match_.orbit_yaw, 33.0f);
    }
    match_.update_camera(no_input());
    EXPECT_EQ(match_.spectator_mode, 1) << "no press, no change";
}

TEST_F(MatchCamera, FramingsStartOnceByDisplayState) {
    start();
    w().yaw = 30.0f;
    const struct {
        uint8_t display;
        float pitch, yaw;
    } cases[] = {{1, -45, -150}, {3, -45, 30}, {4, -10, 30}, {5, -45, 30}, {6, -45, 30}};
    for (const auto& c : cases) {
        // Clearing the byte makes the next framing count as new. The distance of 99 shows that
        // starting one sets it to 150.
        match_.camera_byte = 0;
        match_.camera_distance = 99.0f;
        w().match.display_state = c.display;
        match_.update_camera(no_input());
        EXPECT_EQ(match_.camera_byte, c.display);
        EXPECT_FLOAT_EQ(match_.orbit_pitch, c.pitch) << int(c.display);
        EXPECT_FLOAT_EQ(match_.orbit_yaw, c.yaw) << int(c.display);
        EXPECT_FLOAT_EQ(match_.camera_distance, 150.0f) << int(c.display);
    }
    // Started once: a later frame only turns it.
    w().yaw = 100.0f;
    _INPUTDATA turn = no_input();
    turn.view_x = 5;
    turn.view_y = 4;
    match_.update_camera(turn);
    EXPECT_FLOAT_EQ(match_.orbit_yaw, 40.0f) << "30 + 5 x 2";
    EXPECT_FLOAT_EQ(match_.orbit_pitch, -47.0f) << "-45 - 4 x 0.5";
    // 7 keeps the camera where it is, looking at the machine.
    match_.camera_byte = 0;
    match_.camera_position = {55, 66, 77};
    w().match.display_state = 7;
    match_.update_camera(no_input());
    EXPECT_EQ(match_.camera_byte, 7);
    // State 7 sets the distance but takes no angles from the machine, so the yaw is still the 40
    // left by the turn above.
    EXPECT_FLOAT_EQ(match_.orbit_yaw, 40.0f);
    EXPECT_FLOAT_EQ(match_.camera_distance, 150.0f);
    EXPECT_TRUE(near(match_.camera_position, {55, 66, 77}));
    EXPECT_TRUE(near(match_.camera_target, {0, 20, 0}));
    // Back to 0: follow again; a spectator's orbit starts no framing.
    w().match.display_state = 0;
    match_.update_camera(no_input());
    EXPECT_EQ(match_.camera_byte, 0);
    // The byte staying 0 shows that the orbiting spectator ignores the machine's display state.
    match_.spectator_mode = 2;
    w().match.display_state = 4;
    match_.update_camera(no_input());
    EXPECT_EQ(match_.camera_byte, 0);
}

// In the game flow's own sequences (phases 20 and 23) the framing the game flow set
// holds whatever the watched machine's display state: a story event's camera (byte 1,
// its pitch and yaw, distance 150) stays on a machine standing free (0) or held in a
// pose (4). In the battle the same settings give way to the machine's own state.
TEST_F(MatchCamera, TheGameFlowsSequencesKeepTheFramingItSets) {
    start();
    w().yaw = 30.0f;
    struct Case {
        int32_t phase;
        uint8_t display;
        uint8_t byte_after;
        float pitch_after, yaw_after;
    };
    // In the battle, display state 0 only clears the byte and leaves the angles alone, while state
    // 4 starts its own framing with pitch -10 and the machine's yaw of 30.
    const Case cases[] = {
        {20, 0, 1, -12.0f, 75.0f}, {20, 4, 1, -12.0f, 75.0f}, {23, 4, 1, -12.0f, 75.0f},
        {2, 0, 0, -12.0f, 75.0f},  {2, 4, 4, -10.0f, 30.0f},
    };
    for (const Case& c : cases) {
        match_.phase = c.phase;
        w().match.display_state = c.display;
        // The settings are written before each of two frames, so the framing must also hold on a
        // frame that follows an earlier update.
        for (int frame = 0; frame < 2; ++frame) {
            match_.camera_byte = 1;
            match_.orbit_pitch = -12.0f;
            match_.orbit_yaw = 75.0f;
            match_.camera_distance = 150.0f;
            match_.update_camera(no_input());
        }
        EXPECT_EQ(match_.camera_byte, c.byte_after) << c.phase << " " << int(c.display);
        EXPECT_FLOAT_EQ(match_.orbit_pitch, c.pitch_after) << c.phase << " " << int(c.display);
        EXPECT_FLOAT_EQ(match_.orbit_yaw, c.yaw_after) << c.phase << " " << int(c.display);
        if (c.byte_after == 1) {
            // Orbiting E = (0, 20, 0) at 150.
            EXPECT_TRUE(near(match_.camera_target, {0, 20, 0}));
            EXPECT_TRUE(near(match_.camera_position,
                             Vec3{0, 20, 0} + rotate_xy_deg(-12.0f, 75.0f, Vec3{0.0f, 0.0f, 150.0f})));
        }
    }
}

TEST_F(MatchCamera, TheOrbitPitchStaysWithinItsRange) {
    start();
    match_.spectator_mode = 2;
    match_.orbit_pitch = 0.0f;
    _INPUTDATA in = no_input();
    // Far beyond the range on purpose: 0 - 1000 x 0.5 is -500 and stops at -60. The opposite input
    // then gives -60 + 500, which stops at 90.
    in.view_y = 1000;
    match_.update_camera(in);
    EXPECT_FLOAT_EQ(match_.orbit_pitch, -60.0f);
    in.view_y = -1000;
    match_.update_camera(in);
    EXPECT_FLOAT_EQ(match_.orbit_pitch, 90.0f);
}

TEST_F(MatchCamera, OrbitsAndPairFramings) {
    start();
    // The machine's eye point E is (0, 20, 0); the candidate stands 300 away at
    // (300, 20, 0), so the pair framing widens by (300 - 100) x 0.1 = 20. The orbit
    // looks level from +x (pitch 0, yaw 90): the camera lies r along x from E.
    const struct {
        const char* what;
        uint8_t spectator, camera_byte, character, candidate;
        float distance;
        float at_x;
        Vec3 target;
    } cases[] = {
        {"spectator pair", 3, 0, 1, 5, 0, 320, {150, 20, 0}},
        {"spectator pair, large", 3, 0, 13, 5, 0, 1020, {150, 20, 0}},
        {"spectator pair without candidate", 3, 0, 1, NO_PLAYER, 0, 300, {0, 20, 0}},
        {"spectator orbit", 2, 0, 1, 5, 0, 300, {0, 20, 0}},
        {"spectator orbit, large", 2, 0, 13, 5, 0, 1000, {0, 20, 0}},
        {"pair display", 1, 2, 1, 5, 0, 170, {150, 20, 0}},
        {"pair display, large", 0, 2, 13, 5, 0, 1020, {150, 20, 0}},
        {"framing", 0, 4, 1, 5, 120, 120, {0, 20, 0}},
        {"framing, large", 0, 4, 13, 5, 120, 1000, {0, 0, 0}},
    };
    // The expected distances are a base plus the pair's 20. The base is 300 for a spectator, 150
    // for the pair display and 1000 for a large machine; a plain framing uses camera_distance
    // itself. A pair looks at the midpoint between E and the candidate, x = 150.
    for (const auto& c : cases) {
        match_.spectator_mode = c.spectator;
        match_.camera_byte = c.camera_byte;
        match_.camera_distance = c.distance;
        match_.orbit_pitch = 0.0f;
        match_.orbit_yaw = 90.0f;
        // Matching the display state to the byte marks the framing as already begun. Otherwise the
        // update would start it and overwrite the angles and distance set above.
        w().match.display_state = c.camera_byte;
        w().character = c.character;
        // Index 5 is past the four machines, so the pair framing can only be working from
        // candidate_position.
        w().lock.candidate = c.candidate;
        w().lock.candidate_position = {300, 20, 0};
        match_.update_camera(no_input());
        EXPECT_TRUE(near(match_.camera_position, {c.at_x, 20, 0})) << c.what;
        EXPECT_TRUE(near(match_.camera_target, {c.target.x, c.target.y, c.target.z})) << c.what;
    }
}

TEST_F(MatchCamera, ALargeMachineInAFramingIsOrbitedAt1000) {
    start();
    w().character = 13;
    w().match.display_state = 4;
    match_.phase = 5;
    match_.update_camera(no_input());
    // Pitch -10, yaw 0: 1000 sin 10 = 173.648 up, 1000 cos 10 = 984.808 back.
    EXPECT_TRUE(near(match_.camera_position, {0, 193.648f, 984.808f}));
    // The orbit is centred on the eye point, yet a large machine is looked at by its position, 20
    // lower.
    EXPECT_TRUE(near(match_.camera_target, {0, 0, 0}));
}

TEST_F(MatchCamera, TheFreeCameraMovesInItsOwnFrame) {
    start();
    match_.spectator_mode = 4;
    // A diagonal keeps the speed of a straight move: 5 / sqrt 2 = 3.5355, and with dash 25 / sqrt
    // 2 = 17.6777.
    const float t = 3.5355f, td = 17.6777f;
    const struct {
        uint8_t direction;
        bool dash, jump;
        Vec3 step;
    } cases[] = {
        {INPUT_DIR_LEFT, false, false, {5, 0, 0}},
        {INPUT_DIR_RIGHT, true, false, {-25, 0, 0}},
        {INPUT_DIR_UP, false, false, {0, 0, -5}},
        {INPUT_DIR_DOWN, false, false, {0, 0, 5}},
        {INPUT_DIR_UP | INPUT_DIR_LEFT, false, false, {t, 0, -t}},
        {INPUT_DIR_UP | INPUT_DIR_RIGHT, false, false, {-t, 0, -t}},
        {INPUT_DIR_DOWN | INPUT_DIR_RIGHT, true, false, {-td, 0, td}},
        {INPUT_DIR_LEFT | INPUT_DIR_RIGHT, false, false, {0, 0, 0}},
        {0, false, true, {0, 5, 0}},
        {INPUT_DIR_LEFT, true, true, {25, 25, 0}},
    };
    for (const auto& c : cases) {
        match_.camera_position = {0, 0, 0};
        match_.orbit_pitch = 0.0f;
        match_.orbit_yaw = 0.0f;
        _INPUTDATA in = no_input();
        in.direction = c.direction;
        // A count of 3 stands for a button held down, since dash and jump act for as long as they
        // are held. Dash makes the step five times as long, the rise from jump included.
        in.buttons[BUTTON_DASH].frames_held = c.dash ? 3 : 0;
        in.buttons[BUTTON_JUMP].frames_held = c.jump ? 3 : 0;
        match_.update_camera(in);
        EXPECT_TRUE(near(match_.camera_position, {c.step.x, c.step.y, c.step.z})) << int(c.direction);
        // The target is 100 ahead of the moved camera, along -z at yaw 0.
        EXPECT_TRUE(near(match_.camera_target, {c.step.x, c.step.y, c.step.z - 100.0f})) << int(c.direction);
    }
    // Turned a quarter round, forward runs along -x.
    match_.camera_position = {0, 0, 0};
    match_.orbit_yaw = 90.0f;
    _INPUTDATA forward = no_input();
    forward.direction = INPUT_DIR_UP;
    match_.update_camera(forward);
    EXPECT_TRUE(near(match_.camera_position, {-5, 0, 0}));
}

TEST_F(MatchCamera, TheFreeCameraIsBroughtBackOneAxisAFrame) {
    start();
    match_.spectator_mode = 4;
    match_.orbit_pitch = 0.0f;
    match_.orbit_yaw = 0.0f;
    match_.camera_position = {1998, 0, -1998};
    _INPUTDATA in = no_input();
    in.direction = INPUT_DIR_UP | INPUT_DIR_LEFT;  // +x and -z by 2.5 sqrt 2
    match_.update_camera(in);
    EXPECT_FLOAT_EQ(match_.camera_position.x, 2000.0f);
    EXPECT_NEAR(match_.camera_position.z, -2001.5355f, NEAR) << "z waits for the next frame";
    // No movement is needed for the correction: x is already inside, so this frame gets to z.
    match_.update_camera(no_input());
    EXPECT_FLOAT_EQ(match_.camera_position.x, 2000.0f);
    EXPECT_FLOAT_EQ(match_.camera_position.z, -2000.0f);
    // Below the floor of the bounds: y, before z.
    match_.camera_position = {0, -150, -2100};
    match_.update_camera(no_input());
    EXPECT_FLOAT_EQ(match_.camera_position.y, -100.0f);
    EXPECT_FLOAT_EQ(match_.camera_position.z, -2100.0f);
}

TEST_F(MatchCamera, AWallBetweenCameraAndHeadPullsTheCameraInFrontOfIt) {
    // The framing of display state 4 puts the camera at E + (0, 150 sin 10, 150 cos 10)
    // = (0, 46.047, 147.721); the wall at z = 100 stands between it and the head at
    // (0, 30, 0). The line crosses the wall 47.721 / 147.721 of the way along, at
    // y = 46.047 - 16.047 x 0.32305 = 40.863; the camera goes 3 units in front of it.
    const struct {
        int8_t kind;
        Vec3 at;
    } cases[] = {{1, {0, 40.863f, 97}}, {0, {0, 40.863f, 97}}, {2, {0, 46.047f, 147.721f}}};
    for (const auto& c : cases) {
        // Each case sets up the match again because the wall's kind is built into the grid; the
        // teardown at the end of the loop makes room for the next setup.
        start(c.kind);
        w().match.display_state = 4;
        match_.update_camera(no_input());
        // Kinds 0 and 1 stop the camera at z = 100 - 3 = 97. Kind 2 does not block the view, so
        // the camera stays at its full orbit distance behind the wall.
        EXPECT_TRUE(near(match_.camera_position, {c.at.x, c.at.y, c.at.z})) << int(c.kind);
        // The draw list must receive the pulled-in position, so the wall check has to come before
        // the camera is handed over.
        EXPECT_TRUE(near(match_.model_draws.camera_position, {c.at.x, c.at.y, c.at.z})) << int(c.kind);
        match_.teardown();
    }
}

TEST_F(MatchCamera, ThePairDisplaysRandomTurnComesFromTheCamerasOwnSource) {
    start();
    w().yaw = 100.0f;
    w().match.display_state = 2;
    // Copies taken before the update serve as references: an untouched source goes on to give the
    // same next value as its copy.
    Seeded_random simulation_before = random_;
    Seeded_random camera_before = match_.camera_random;
    match_.update_camera(no_input());
    EXPECT_EQ(match_.camera_byte, 2);
    EXPECT_FLOAT_EQ(match_.orbit_pitch, -30.0f);
    // 100 + [0, 180) + 90, folded once: [-170, 10).
    EXPECT_GE(match_.orbit_yaw, -170.0f);
    EXPECT_LT(match_.orbit_yaw, 10.0f);
    EXPECT_EQ(random_.next(), simulation_before.next()) << "the simulation's source was not drawn";
    // Skipping one value in the copy brings the two level only if the update drew exactly once.
    camera_before.next();
    EXPECT_EQ(match_.camera_random.next(), camera_before.next()) << "the camera's source gave one draw";
}

TEST_F(MatchCamera, TheCamerasSourceRestartsWithEachRound) {
    start();
    const uint32_t first = match_.camera_random.next();
    // Moves the source further on, so the match below can come only from a restart and not from a
    // source left in place.
    match_.camera_random.next();
    match_.teardown();
    start();
    EXPECT_EQ(match_.camera_random.next(), first);
}

TEST_F(MatchCamera, TheViewTurnsAtTheWatchedMachinesSensitivities) {
    start();
    _VIEWANGLES view;
    view.init();
    match_.update_view(nullptr, no_input());  // nothing to turn
    _INPUTDATA in = no_input();
    in.view_x = 10;
    in.view_y = 4;
    const struct {
        const char* what;
        int32_t watched;
        uint8_t guard;
        float pitch_from, yaw_from, pitch, yaw, pitch_change, yaw_change;
    } cases[] = {
        {"watched", 0, 0, 0, 0, -2, 20, -2, 20},
        {"watched in its scope", 0, 3, 0, 0, -0.6f, 6, -0.6f, 6},
        {"none watched: held in range", -1, 0, 80, 190, 65, -170, 0, 0},
        {"none watched: below", -1, 0, -90, -200, -75, 160, 0, 0},
        {"past the table", 7, 0, 10, 20, 10, 20, 0, 0},
    };
    // The plain turn is -4 x 0.5 = -2 in pitch and 10 x 2 = 20 in yaw, and guard state 3 scales
    // both by 0.3. With no machine watched the input is ignored, but the pitch is held within -75
    // to 65 and the yaw is folded, 190 becoming -170.
    for (const auto& c : cases) {
        match_.watched_player = c.watched;
        w().match.guard_state = c.guard;
        view.pitch = c.pitch_from;
        view.yaw = c.yaw_from;
        // The 9s prove that both changes are written on each call, even when nothing turns.
        view.pitch_change = view.yaw_change = 9.0f;
        match_.update_view(&view, in);
        EXPECT_NEAR(view.pitch, c.pitch, 1e-4f) << c.what;
        EXPECT_NEAR(view.yaw, c.yaw, 1e-4f) << c.what;
        EXPECT_NEAR(view.pitch_change, c.pitch_change, 1e-4f) << c.what;
        EXPECT_NEAR(view.yaw_change, c.yaw_change, 1e-4f) << c.what;
    }
}

TEST_F(MatchCamera, TheCameraLeavesTheMachinesAsTheyWere) {
    start();
    w().lock.candidate = 2;
    std::vector<uint64_t> before;
    for (int i = 0; i < 4; ++i) before.push_back(player_state_hash(*match_.player(i)));
    match_.spectator_mode = 3;
    _INPUTDATA in = pressing(BUTTON_CANCEL);
    in.view_x = 3;
    for (int frame = 0; frame < 6; ++frame) {
        match_.update_camera(in);
        // The presses alternate, cancel on even frames and auto-aim on odd ones. The run thus
        // passes through modes 4, 1 and 2 and cycles the watched machine between them, comparing
        // the hashes only at the end.
        in.buttons[BUTTON_CANCEL].frames_held = static_cast<int16_t>(frame % 2);
        in.buttons[BUTTON_AUTOAIM].frames_held = static_cast<int16_t>((frame + 1) % 2);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(player_state_hash(*match_.player(i)), before[static_cast<size_t>(i)]) << i;
}

// The view a viewed machine turns to as it gets up: from behind the match camera,
// pitch -15 and the orbit yaw turned round into -180 .. 180.
TEST(MatchViewBehind, PitchDownAndTheCamerasYawTurnedRound) {
    _MATCH m;
    const struct {
        float orbit_yaw, yaw;
    } cases[] = {{0.0f, -180.0f}, {180.0f, 0.0f}, {90.0f, -90.0f}, {-90.0f, 90.0f}, {-170.0f, 10.0f}, {540.0f, 0.0f},
                 {NAN, 0.0f}};
    // The yaw is the orbit yaw less 180, folded into range: 540 - 180 = 360 becomes 0, and -170 -
    // 180 = -350 becomes 10. A NaN orbit yaw gives 0, so it does not reach the machine's view.
    for (const auto& c : cases) {
        m.orbit_yaw = c.orbit_yaw;
        // Starting values that differ from the results show that both outputs are written.
        float pitch = 0.0f, yaw = 123.0f;
        match_view_behind_camera(m, pitch, yaw);
        EXPECT_EQ(pitch, -15.0f);
        EXPECT_FLOAT_EQ(yaw, c.yaw) << c.orbit_yaw;
    }
}

} // namespace
