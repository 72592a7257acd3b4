// A machine's camera, view and lock-on: camera sets and the wall pull-in, the scan
// with its cone, range, vanish guard and line of sight, the lock button, the aim's
// turn toward a locked target, the reported view, the viewer's turn, the lock sounds
// and the HUD's walk of the seen list.
#include "data/floor/floor_grid.h"
#include "game/core/sound_output.h"
#include "game/player/player_data.h"
#include "game/player/player_view.h"
#include "game/records/input_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An upright wall of two triangles over the segment (x0, z0)-(x1, z1) up to height,
// wound so that its plane faces along facing (horizontal).
void add_wall(Floor_grid& grid, Vec3 a, Vec3 b, float height, Vec3 facing, int8_t kind) {
    // Only the height is replaced for the top corners, so the wall stands straight above a-b. The
    // two triangles share the diagonal from a to tb.
    const Vec3 ta{a.x, height, a.z}, tb{b.x, height, b.z};
    for (const auto& c : {std::array<Vec3, 3>{a, b, tb}, std::array<Vec3, 3>{a, tb, ta}}) {
        _FLOORTRIANGLE t = floor_triangle_make(c[0], c[1], c[2], kind);
        // Swapping the last two corners reverses the winding and with it the plane's normal. Only
        // the sign of the dot product counts, so facing gives a side and need not be exact: a
        // normal along +x with facing (-1, 0, 0) gives a negative product and the triangle is made
        // again the other way round.
        if (vec3_dot({t.plane.a, t.plane.b, t.plane.c}, facing) < 0.0f) t = floor_triangle_make(c[0], c[2], c[1], kind);
        grid.triangles.push_back(t);
    }
}

// A floor 6000 square at height 0; a solid wall across +x at x = 1000 (facing -x),
// a see-through region across -x at x = -1000, and a wall behind the origin at
// z = -40 facing +z (between a machine at the origin and its camera).
struct Arena {
    Floor_grid grid;
    Arena() {
        // Both floor triangles run the same way round and share the diagonal from (-3000, -3000)
        // to (3000, 3000), so the square has no gap and one facing.
        grid.triangles.push_back(floor_triangle_make({-3000, 0, -3000}, {-3000, 0, 3000}, {3000, 0, 3000}, 0));
        grid.triangles.push_back(floor_triangle_make({-3000, 0, -3000}, {3000, 0, 3000}, {3000, 0, -3000}, 0));
        add_wall(grid, {1000, 0, -300}, {1000, 0, 300}, 400, {-1, 0, 0}, 1);
        add_wall(grid, {-1000, 0, -300}, {-1000, 0, 300}, 400, {1, 0, 0}, 2);
        add_wall(grid, {-100, 0, -40}, {100, 0, -40}, 400, {0, 0, 1}, 1);
        // The bounds are filled in by hand before build. They enclose the floor and the walls of
        // height 400 with room to spare above and below.
        grid.minimum = {-3000, -200, -3000};
        grid.maximum = {3000, 800, 3000};
        // A constructor cannot hold a fatal gtest assertion, which returns from its function, so a
        // failed build is reported here and the test runs on.
        EXPECT_TRUE(grid.build());
    }
};

// Makes an enemy or team mate that passes the scan's filters unless a test changes a field. The
// slot equals the id, so the entry belongs to nobody else, and the kind is 100 + id because an
// entry of kind 100 itself is skipped. The hit range of 40 is what gives a candidate half radius
// of 20.
_TARGET target(int32_t id, int16_t team, Vec3 eye) {
    _TARGET t;
    t.init();
    t.id = id;
    t.slot = id;
    t.team = team;
    t.kind = 100 + id;
    t.eye = eye;
    t.velocity = {1, 2, 3};
    t.hit_range = 40.0f;
    t.grounded = 1;
    std::snprintf(t.name, sizeof t.name, "target%d", id);
    return t;
}

// Machine 1 of team 0 standing at the origin, looking along +z from its eye.
class LockOn : public ::testing::Test {
protected:
    // These numbers are the base of the limits tested below: nothing at 2500 or beyond is seen,
    // and 300 plus the target's half radius is the close range on the floor. The eye must be set
    // before look, which copies it.
    void SetUp() override {
        p.id = 1;
        p.match.team = 0;
        p.status.lockon_length = 2500.0f;
        p.status.close_l_range = 300.0f;
        p.grounded = 1;
        p.match.eye = {0, 50, 0};
        look({0, 0, 1});
    }
    // Puts the view at the machine's own eye, with no camera offset, so that the tests' distances
    // and cosines count from (0, 50, 0). The direction is stored as given; callers pass unit
    // vectors.
    void look(Vec3 direction) {
        p.match.view_eye = p.match.eye;
        p.match.view_dir = direction;
    }
    void scan() { p.scan_lock_targets(list, arena.grid); }
    // Replaces the whole world list but leaves the machine's lock and seen list as they were. They
    // change at the next scan, which is how the tests let a target move or vanish between two
    // frames.
    void set_targets(const std::vector<_TARGET>& entries) {
        list.clear();
        for (const _TARGET& t : entries) target_list_add(list, t);
    }
    // Looks in the machine's own seen list, not in the world list. in_cone is written only when
    // the id is found, so a caller has to set a starting value and check the result first.
    bool seen(int32_t id, uint8_t* in_cone = nullptr) {
        bool found = false;
        p.targets.for_each([&](const _TARGET& t) {
            if (t.id == id) {
                found = true;
                if (in_cone) *in_cone = t.in_cone;
            }
        });
        return found;
    }

    // gtest makes a new fixture for each test, so the stage, list and machine start fresh every
    // time; within one test their state carries over from scan to scan.
    Arena arena;
    Target_list list;
    _PLAYERDATA p;
};

// A point 1000 from the eye whose cosine from +z is c (x = sqrt(1 - c^2) x 1000).
Vec3 at_cosine(float c) { return Vec3{std::sqrt(1.0f - c * c) * 1000.0f, 50.0f, c * 1000.0f}; }

// Being seen and being in the cone are separate results: the target is in the seen list in all
// three cases, but it becomes the candidate only where in_cone is 1. The same cosine, 0.9284, is
// refused without manual mode and taken with it.
TEST_F(LockOn, TheConeHoldsCosine09285AndOnlyTheManualModeTakes09284) {
    struct Case {
        float cosine;
        uint8_t manual;
        uint8_t in_cone;
    };
    const Case cases[] = {{0.9285f, 0, 1}, {0.9284f, 0, 0}, {0.9284f, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cosine);
        // Without this the candidate of the case before would still be held when the next scan
        // starts.
        p.clear_lock();
        p.voice.manual_lock = c.manual;
        set_targets({target(2, 1, at_cosine(c.cosine))});
        scan();
        // 9 is neither answer, so a flag that was not written cannot pass for one.
        uint8_t in_cone = 9;
        ASSERT_TRUE(seen(2, &in_cone));
        EXPECT_EQ(in_cone, c.in_cone);
        EXPECT_EQ(p.lock.has_candidate, c.in_cone);
        if (c.in_cone) {
            EXPECT_EQ(p.lock.candidate, 2);
        }
    }
}

// The range test is strict: a distance of 2500 against a lock range of 2500 fails, 2499 passes.
// The candidate's half radius is half the entry's hit range, 40 / 2 = 20.
TEST_F(LockOn, ATargetExactlyAtTheLockRangeIsOutOfRangeAndOneUnitNearerIsSeen) {
    set_targets({target(2, 1, {0, 50, 2500})});
    scan();
    EXPECT_FALSE(seen(2));
    EXPECT_EQ(p.lock.has_candidate, 0);
    set_targets({target(2, 1, {0, 50, 2499})});
    scan();
    EXPECT_TRUE(seen(2));
    EXPECT_EQ(p.lock.candidate, 2);
    EXPECT_EQ(p.lock.new_target, 1);
    EXPECT_FLOAT_EQ(p.lock.candidate_distance, 2499.0f);
    EXPECT_EQ(p.lock.candidate_half_radius, 20.0f);
}

// Both entries carry the same guard state and both lie well inside the cone (the mate's cosine is
// about 0.995), so the team alone accounts for the different results.
TEST_F(LockOn, AnEnemyInTheVanishGuardIsNeverSeenATeamMateIs) {
    _TARGET enemy = target(2, 1, {0, 50, 500});
    _TARGET mate = target(3, 0, {50, 50, 500});
    enemy.guard_state = mate.guard_state = 2;
    set_targets({enemy, mate});
    scan();
    EXPECT_FALSE(seen(2));
    EXPECT_TRUE(seen(3));
    EXPECT_EQ(p.lock.has_candidate, 0) << "a team mate is never the candidate";
}

// The line to the team mate crosses the plane x = 1000 at z = 50, inside the wall's span of -300
// to 300, so the wall would hide the mate too if a line of sight were asked for.
TEST_F(LockOn, AWallHidesAnEnemyButNeitherATeamMateNorAnythingBehindARegion) {
    look({1, 0, 0});
    set_targets({target(2, 1, {2000, 50, 0}), target(3, 0, {2000, 50, 100})});
    scan();
    EXPECT_FALSE(seen(2)) << "behind the wall";
    EXPECT_TRUE(seen(3)) << "team mates need no line of sight";
    look({-1, 0, 0});
    set_targets({target(4, 1, {-2000, 50, 0})});
    scan();
    EXPECT_TRUE(seen(4)) << "a region (kind 2) does not hide";
    EXPECT_EQ(p.lock.candidate, 4);
}

// Each entry lies straight ahead, in range and in the open, so it can be missing for one reason
// only: the first has the machine's id, the second its number as slot, though its id and team
// differ, and the third has kind 100.
TEST_F(LockOn, OwnEntriesAndThingsThatAreNoMachineAreSkipped) {
    _TARGET own = target(1, 0, {0, 50, 500});
    _TARGET own_shot = target(40, 1, {0, 50, 600});
    own_shot.slot = 1;   // the owner number of a shot of machine 1
    _TARGET other = target(5, 1, {0, 50, 700});
    other.kind = 100;
    set_targets({own, own_shot, other});
    scan();
    EXPECT_EQ(p.targets.count, 0);
}

TEST_F(LockOn, TheBestEnemyByCosineBecomesTheCandidateUnlessTheCandidateIsAsGood) {
    set_targets({target(2, 1, at_cosine(0.95f)), target(3, 1, at_cosine(0.99f))});
    scan();
    EXPECT_EQ(p.lock.candidate, 3);
    EXPECT_EQ(p.lock.new_target, 1);
    // The same list again: the candidate stays, and new_target falls back to 0 because it marks
    // only the scan in which the candidate changes.
    scan();
    EXPECT_EQ(p.lock.candidate, 3);
    EXPECT_EQ(p.lock.new_target, 0);
    // The candidate leaves the cone: the better of the rest takes its place.
    set_targets({target(2, 1, at_cosine(0.95f)), target(3, 1, at_cosine(0.5f))});
    scan();
    EXPECT_EQ(p.lock.candidate, 2);
    EXPECT_EQ(p.lock.new_target, 1);
    // Nobody seen at all: everything is dropped.
    set_targets({});
    scan();
    EXPECT_EQ(p.lock.has_candidate, 0);
    EXPECT_EQ(p.lock.candidate, NO_PLAYER);
    EXPECT_EQ(p.targets.count, 0);
}

// Leaving the floor widens the close range by a fifth, 320 x 1.2 = 384. So 380 is close for an
// airborne machine, and the result is 2 instead of 1 when the candidate is airborne as well; at
// 390 being airborne no longer helps.
TEST_F(LockOn, CloseRangeGrowsInTheAirAndTellsWhenBothAreAirborne) {
    struct Case {
        float distance;
        uint8_t grounded, candidate_grounded, in_close;
    };
    // Half radius 20 + close_l_range 300 = 320 on the floor, 384 in the air.
    const Case cases[] = {{319, 1, 1, 1}, {321, 1, 1, 0}, {380, 0, 1, 1}, {380, 0, 0, 2}, {390, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        p.clear_lock();
        p.grounded = c.grounded;
        _TARGET t = target(2, 1, {0, 50, c.distance});
        t.grounded = c.candidate_grounded;
        set_targets({t});
        scan();
        EXPECT_EQ(p.lock.in_close, c.in_close);
    }
}

// The argument is the number of frames the button has been held: 1 is the press itself and 0 means
// it is up. A lock starts at state 1 and outlives the release of the button; without manual mode
// it takes another press to end it.
TEST_F(LockOn, TheLockButtonLocksTheCandidateAndAHoldCountsRoundFrom31To2) {
    set_targets({target(2, 1, {0, 50, 800})});
    scan();
    p.handle_lock_button(1);
    EXPECT_EQ(p.lock.lock_state, 1);
    EXPECT_EQ(p.lock.lock_target, 2);
    EXPECT_EQ(p.lock.locked_position, (Vec3{0, 50, 800}));
    for (int32_t expect = 2; expect <= 31; ++expect) {
        p.handle_lock_button(expect);
        EXPECT_EQ(p.lock.lock_state, expect);
    }
    // The state after 31 is 2, even though the hold passed in is 40. It is not the hold reduced by
    // 30, which would give 10.
    p.handle_lock_button(40);
    EXPECT_EQ(p.lock.lock_state, 2);
    // A second press releases; the release runs out to 0.
    p.handle_lock_button(0);
    // The released state lasts until the next call, so that one frame can react to it, as the lock
    // sounds do.
    p.handle_lock_button(1);
    EXPECT_EQ(p.lock.lock_state, LOCK_STATE_RELEASED);
    EXPECT_EQ(p.lock.lock_target, NO_PLAYER);
    p.handle_lock_button(0);
    EXPECT_EQ(p.lock.lock_state, 0);
}

// In manual mode a second press changes the target instead of releasing it, so the release needs a
// hold: states up to 14 keep the lock and a hold of 15 ends it.
TEST_F(LockOn, InManualModeThe15thFrameOfAHoldReleasesAndAPressSwitchesToTheNearestOther) {
    p.voice.manual_lock = 1;
    set_targets({target(2, 1, {0, 50, 800}), target(3, 1, {100, 50, 600}), target(4, 0, {0, 50, 100})});
    scan();
    ASSERT_EQ(p.lock.candidate, 2);   // straight ahead: the best cosine
    p.handle_lock_button(1);
    EXPECT_EQ(p.lock.lock_target, 2);
    // The choice goes by distance, not by cosine. Target 3 is about 608 away; the mate at 100 is
    // nearer but does not count, and neither does target 2, which is already locked.
    p.handle_lock_button(1);   // switch: the nearest other enemy (4 is a team mate)
    EXPECT_EQ(p.lock.lock_target, 3);
    EXPECT_EQ(p.lock.locked_position, (Vec3{100, 50, 600}));
    EXPECT_EQ(p.lock.lock_state, 1);
    for (int32_t h = 2; h < 15; ++h) p.handle_lock_button(h);
    EXPECT_EQ(p.lock.lock_state, 14);
    p.handle_lock_button(15);
    EXPECT_EQ(p.lock.lock_state, LOCK_STATE_RELEASED);
}

// Guard state 3 is the scope. A press in it is ignored, and entering it with a lock held clears
// the lock straight to 0, without passing through the released state.
TEST_F(LockOn, TheScopeWithoutManualModeNeitherLocksNorKeepsALock) {
    set_targets({target(2, 1, {0, 50, 800})});
    scan();
    p.match.guard_state = 3;
    p.handle_lock_button(1);
    EXPECT_EQ(p.lock.lock_state, 0);
    p.match.guard_state = 0;
    p.handle_lock_button(1);
    ASSERT_EQ(p.lock.lock_state, 1);
    p.match.guard_state = 3;
    p.handle_lock_button(2);
    EXPECT_EQ(p.lock.lock_state, 0);
    EXPECT_EQ(p.lock.lock_target, NO_PLAYER);
}

// Losing the target takes three steps: the scan sets the lost state, the next button call turns it
// into released and the one after into 0. The button counts as held throughout, so the lock runs
// out without being let go.
TEST_F(LockOn, ALockedTargetLostFromSightBecomes254ThenRunsOutTo0) {
    set_targets({target(2, 1, {0, 50, 800})});
    scan();
    p.handle_lock_button(1);
    // A scan that still finds the target in the cone must leave the lock alone.
    scan();
    EXPECT_EQ(p.lock.lock_state, 1);
    set_targets({target(2, 1, at_cosine(0.5f))});   // seen, but out of the cone
    scan();
    EXPECT_EQ(p.lock.lock_state, LOCK_STATE_LOST);
    EXPECT_EQ(p.lock.has_candidate, 0);
    p.handle_lock_button(2);
    EXPECT_EQ(p.lock.lock_state, LOCK_STATE_RELEASED);
    p.handle_lock_button(3);
    EXPECT_EQ(p.lock.lock_state, 0);
}

// The target is still in plain view, so the knock-down alone empties the list. The lock goes
// directly to 0 here, not through the lost state.
TEST_F(LockOn, AKnockedDownMachineDropsEverything) {
    set_targets({target(2, 1, {0, 50, 800})});
    scan();
    p.handle_lock_button(1);
    p.attack.down_state = 1;
    scan();
    EXPECT_EQ(p.lock.lock_state, 0);
    EXPECT_EQ(p.lock.has_candidate, 0);
    EXPECT_EQ(p.targets.count, 0);
}

// frames starts at 0 in the scan that adds an entry and grows by one in each later scan that sees
// it, so three scans give 2. next_seen_target takes a position in the list, not an id, and returns
// false past the end.
TEST_F(LockOn, TheSeenListRefreshesCountsFramesAndDropsWhatWasNotSeen) {
    set_targets({target(2, 1, {0, 50, 800}), target(3, 0, {0, 50, 900})});
    scan();
    scan();
    scan();
    Seen_target_info info;
    ASSERT_TRUE(p.next_seen_target(0, info));
    // New nodes go to the front: 3 was added after 2.
    EXPECT_EQ(info.id, 3);
    EXPECT_EQ(info.frames, 2);
    EXPECT_EQ(info.z, 900.0f);
    EXPECT_STREQ(info.name, "target3");
    ASSERT_TRUE(p.next_seen_target(1, info));
    EXPECT_EQ(info.id, 2);
    EXPECT_EQ(info.in_cone, 1);
    EXPECT_FALSE(p.next_seen_target(2, info));
    // With target 3 gone from the world list, one scan removes its entry, and target 2 moves up to
    // position 0.
    set_targets({target(2, 1, {0, 50, 800})});
    scan();
    EXPECT_EQ(p.targets.count, 1);
    ASSERT_TRUE(p.next_seen_target(0, info));
    EXPECT_EQ(info.id, 2);
}

// ---- camera -------------------------------------------------------------------------------

class Camera : public LockOn {
protected:
    void SetUp() override {
        // The base fixture has to run first, since it places the eye and fills in the status that
        // the camera tests build on.
        LockOn::SetUp();
        p.voice.mid_hight = 50.0f;
        p.voice.hit_head = 50.0f;
        // Camera 1: the default set (view (0, 50, 150), position (0, 100, -75)); camera 2
        // looks from straight above.
        p.match.camera_sets[2] = {1, {}, {0.0f, 0.0f, 0.0f}, {0.0f, 300.0f, 0.0f}};
    }
};

// An empty grid that was never built is enough here, as there is nothing for the camera to hit.
// The camera line is the view target minus the view eye, (0, 50, 150) - (0, 100, -75) = (0, -50,
// 225).
TEST_F(Camera, CameraOneLooksFromBehindAndAboveTheEye) {
    Floor_grid open;   // no walls
    p.update_camera(1, open);
    EXPECT_EQ(p.voice.camera_index, 1);
    EXPECT_EQ(p.match.view_target, (Vec3{0, 50, 150}));
    EXPECT_EQ(p.match.view_eye, (Vec3{0, 100, -75}));
    EXPECT_EQ(p.match.camera_eye, p.match.view_eye);
    // The camera line (0, -50, 225) tips its pitch down by atan(50 / 225) = 12.5288.
    EXPECT_NEAR(p.match.camera_pitch, 12.5288f, 1e-3f);
    // Unlocked: the view direction is the unit camera line and the aim lies 2500 along it.
    const float length = std::sqrt(50.0f * 50.0f + 225.0f * 225.0f);
    // The line's length is about 230.49, which makes the direction's y about -0.217 and puts the
    // aim point's z near 2365.5.
    EXPECT_NEAR(p.match.view_dir.y, -50.0f / length, 1e-6f);
    EXPECT_NEAR(p.match.aim_point.z, -75.0f + 2500.0f * 225.0f / length, 1e-2f);
    EXPECT_EQ(p.match.aim_velocity, (Vec3{}));
    // Turned to yaw 90, the same camera stands behind along -x.
    p.yaw = 90.0f;
    p.update_camera(1, open);
    EXPECT_NEAR(p.match.view_eye.x, -75.0f, 1e-3f);
    EXPECT_NEAR(p.match.view_eye.z, 0.0f, 1e-3f);
}

// Camera 2 looks along (0, -300, 0), a line with no horizontal part, and its pitch must still come
// out as exactly 90. The argument carries the camera number together with option flags, so 15 with
// the manual flag has to give both the fallback to camera 1 and manual mode.
TEST_F(Camera, ACameraNumberBeyondTheThreeSetsIsCameraOne) {
    Floor_grid open;
    p.update_camera(2, open);
    EXPECT_EQ(p.voice.camera_index, 2);
    EXPECT_EQ(p.match.view_eye, (Vec3{0, 300, 0}));
    EXPECT_EQ(p.match.camera_pitch, 90.0f);
    p.update_camera(15 | VIEW_OPTIONS_MANUAL_LOCK, open);
    EXPECT_EQ(p.voice.camera_index, 1);
    EXPECT_EQ(p.voice.manual_lock, 1);
    EXPECT_EQ(p.match.view_eye, (Vec3{0, 100, -75}));
}

// The camera would stand at z = -75, behind the wall. It is moved to 3 units on the head's side of
// the hit, -40 + 3 = -37, and the view eye moves with it.
TEST_F(Camera, AWallBetweenTheCameraAndTheHeadPullsTheCameraInFrontOfIt) {
    p.update_camera(1, arena.grid);
    // The line from (0, 100, -75) to the head (0, 100, 0) meets the wall at z = -40.
    EXPECT_NEAR(p.match.camera_eye.z, -37.0f, 1e-3f);
    EXPECT_NEAR(p.match.camera_eye.y, 100.0f, 1e-3f);
    EXPECT_EQ(p.match.view_eye, p.match.camera_eye);
}

// The first update gives the camera that is to be kept. After the turn to yaw 90 an unframed
// machine would have its camera near (-75, 100, 0), so the unchanged eye shows that display state
// 4 holds it. The lock still replaces the aim point and its velocity.
TEST_F(Camera, AFramedMachineKeepsItsCameraAndALockedOneAimsAtItsTarget) {
    Floor_grid open;
    p.update_camera(1, open);
    p.match.display_state = 4;
    p.yaw = 90.0f;
    p.lock.lock_state = 5;
    p.lock.locked_position = {10, 20, 30};
    p.lock.locked_velocity = {1, 1, 1};
    p.update_camera(1, open);
    EXPECT_EQ(p.match.camera_eye, (Vec3{0, 100, -75}));
    EXPECT_EQ(p.match.aim_point, (Vec3{10, 20, 30}));
    EXPECT_EQ(p.match.aim_velocity, (Vec3{1, 1, 1}));
    EXPECT_EQ(p.match.view_dir, (Vec3{0, -50, 225})) << "locked: not normalised";
}

// ---- aim and view ---------------------------------------------------------------------------

class Aim : public LockOn {
protected:
    // angle_dy scales the yaw input and angle_dx the pitch input. Lock state 3 stands for a lock
    // already held for a few frames; tests of the free view set it back to 0.
    void SetUp() override {
        LockOn::SetUp();
        p.status.angle_dy = 0.5f;
        p.status.angle_dx = 0.25f;
        p.lock.lock_state = 3;
        in.init();
    }
    _INPUTDATA in;
};

// The pitch goes to 0 in a single call, not by the usual turn step, and the pitch rate is cleared
// with it. Both start above zero so that the reset shows.
TEST_F(Aim, ALockedTargetUnder300UnitsAwayOnTheFloorIsMetLevel) {
    p.pitch = 20.0f;
    p.voice.aim_pitch_rate = 3.0f;
    p.lock.locked_position = {0, 250, 200};   // 299.9 from the eye, high above
    p.match.display_state = 1;                // no view input this frame
    p.track_lock_target(in);
    EXPECT_EQ(p.pitch, 0.0f);
    EXPECT_EQ(p.voice.aim_pitch_rate, 0.0f);
}

// The step is a limit, not a fixed amount: from 88 a full step would reach 91, so the turn stops
// at 90. From -170 the way to 90 is 260 upward or 100 downward, so the yaw falls to -173.
TEST_F(Aim, TheAimTurnsByItsStepTowardAFarTarget) {
    struct Case {
        const char* what;
        uint8_t manual, guard;
        float yaw_before, yaw_after;
    };
    // The target lies at yaw 90 (+x).
    const Case cases[] = {
        {"3 a frame", 0, 0, 0.0f, 3.0f},
        {"10 in manual mode", 1, 0, 0.0f, 10.0f},
        {"0.2 in the scope", 0, 3, 0.0f, 0.2f},
        {"the last step lands on it", 0, 0, 88.0f, 90.0f},
        {"the short way round", 0, 0, -170.0f, -173.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.voice.manual_lock = c.manual;
        p.match.guard_state = c.guard;
        p.yaw = c.yaw_before;
        p.lock.locked_position = {1000, 50, 0};
        // Set again for every case, so that none depends on what the call before left in it.
        p.match.display_state = 1;
        p.track_lock_target(in);
        EXPECT_FLOAT_EQ(p.yaw, c.yaw_after);
    }
}

// Yaw wraps and pitch is clamped: 170 + 20 = 190 becomes -170, while 50 + 25 = 75 is held at 65. A
// negative view_y raises the pitch value, which means looking down. In the scope the same input
// gives 20 x 0.3 = 6 and 25 x 0.3 = 7.5.
TEST_F(Aim, TheViewInputTurnsAFreeViewWithinItsLimits) {
    p.lock.lock_state = 0;
    in.view_x = 40;    // x 0.5 = 20 degrees of yaw
    in.view_y = -100;  // x 0.25 = 25 degrees down
    p.yaw = 170.0f;
    p.pitch = 50.0f;
    p.track_lock_target(in);
    EXPECT_EQ(p.match.display_state, 0);
    EXPECT_FLOAT_EQ(p.yaw, -170.0f);
    EXPECT_EQ(p.pitch, 65.0f);
    p.match.guard_state = 3;   // the scope turns at 0.3
    p.yaw = 0.0f;
    p.pitch = 0.0f;
    p.track_lock_target(in);
    EXPECT_FLOAT_EQ(p.yaw, 6.0f);
    EXPECT_FLOAT_EQ(p.pitch, 7.5f);
}

// Mode 2 takes the first pair, pitch and yaw, and ignores the changes; mode 1 ignores that pair
// and adds the changes. So 10 + 100 is held at 65, and 20 + 350 = 370 wraps to 10. With a lock the
// turn of 3 toward the target comes first, and 3 + 1 = 4.
TEST_F(Aim, AReportedViewIsSetOrAddedAndAlwaysHeldInRange) {
    p.lock.lock_state = 0;
    p.steer_view(2, 10.0f, 20.0f, 5.0f, 5.0f);
    EXPECT_EQ(p.pitch, 10.0f);
    EXPECT_EQ(p.yaw, 20.0f);
    p.steer_view(1, 0.0f, 0.0f, 100.0f, 350.0f);
    EXPECT_EQ(p.pitch, 65.0f);
    EXPECT_EQ(p.yaw, 10.0f);
    // Locked: the lock's turn plus the reported change.
    p.lock.lock_state = 3;
    p.lock.locked_position = {1000, 50, 0};
    p.yaw = 0.0f;
    p.pitch = 0.0f;
    p.steer_view(1, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.yaw, 4.0f);
}

// The first sensitivity belongs to pitch and the second to yaw: 10 x 2 = 20 of yaw and 20 x 0.5 =
// 10 of pitch, with the sign turned. The angles add up over the calls, so the scope's 6 and -3
// lead to 26 and -13. The last call wraps 2026 to -134 and holds the pitch at -75.
TEST(ViewAngles, TheViewerTurnsAtItsSensitivitiesAndAtThreeTenthsInTheScope) {
    _VIEWANGLES view;
    view.init();
    _INPUTDATA in;
    in.init();
    in.view_x = 10;
    in.view_y = 20;
    turn_view_angles(view, in, 0, 0.5f, 2.0f);
    EXPECT_EQ(view.yaw_change, 20.0f);
    EXPECT_EQ(view.pitch_change, -10.0f);
    EXPECT_EQ(view.yaw, 20.0f);
    EXPECT_EQ(view.pitch, -10.0f);
    turn_view_angles(view, in, 3, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(view.yaw_change, 6.0f);
    EXPECT_FLOAT_EQ(view.pitch, -13.0f);
    in.view_x = 1000;
    in.view_y = 1000;
    turn_view_angles(view, in, 0, 0.5f, 2.0f);
    EXPECT_EQ(view.pitch, -75.0f);
    EXPECT_FLOAT_EQ(view.yaw, 26.0f + 2000.0f - 6.0f * 360.0f);
}

// ---- lock sounds ------------------------------------------------------------------------------

class Recording_sound final : public Sound_output {
public:
    bool on = true;
    // Holds the id and volume of each interface effect in the order played. The other play calls
    // record nothing, so a lock sound sent through one of them would be missing from the list.
    std::vector<std::pair<int32_t, float>> played;
    bool available() const override { return on; }
    bool load_sound_effect(int32_t, const char*, const char*, int32_t) override { return true; }
    bool play_sound_effect(int32_t, float, int32_t) override { return true; }
    void play_effect_ui(int32_t id, float volume) override { played.emplace_back(id, volume); }
    void play_effect_3d(int32_t, float, Vec3, Vec3, Vec3) override {}
    bool bgm_select_track(int32_t) override { return true; }
};

// Two warnings are set but the list has only three entries, so the warnings share one effect.
// Comparing whole vectors checks the order and the volume as well.
TEST(LockSounds, EachLockEventPlaysItsEffectAndAWarningPlaysOnce) {
    _PLAYERDATA p;
    Recording_sound sound;
    p.lock.new_target = 1;
    p.lock.lock_state = 1;
    p.lock.warnings[2].warned = 1;
    p.lock.warnings[5].warned = 1;
    p.play_lock_sounds(sound, 80.0f);
    const std::vector<std::pair<int32_t, float>> expect = {{5, 80.0f}, {72, 80.0f}, {74, 80.0f}};
    EXPECT_EQ(sound.played, expect);
    sound.played.clear();
    // Clearing the lock removes the new target and the warnings, which leaves the released state
    // as the only cause of effect 73.
    p.lock = {};
    p.lock.lock_state = LOCK_STATE_RELEASED;
    p.play_lock_sounds(sound, 80.0f);
    EXPECT_EQ(sound.played, (std::vector<std::pair<int32_t, float>>{{73, 80.0f}}));
    sound.played.clear();
    // The lock is still in the released state, which has just played its effect, so the silence
    // comes from display state 4 alone. That is undone before the device is switched off, so each
    // call tests one reason for silence.
    p.match.display_state = 4;   // framed: silent
    p.play_lock_sounds(sound, 80.0f);
    p.match.display_state = 0;
    sound.on = false;            // no sound device
    p.play_lock_sounds(sound, 80.0f);
    EXPECT_TRUE(sound.played.empty());
}

} // namespace
