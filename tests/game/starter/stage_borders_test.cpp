// The starter stages keep their machines: the border walls stand higher than any
// starter machine climbs, a machine that climbs and dashes into a wall stays inside,
// and one that is outside the walls or under the stage all the same falls onto the
// kill floor and is lost instead of falling for ever. Inside, a machine is lost only
// where it sees a hazard: every floor that is drawn holds it, and the hazards (map00's
// water pit, map01's abyss) stand behind see-through fences that hold back a machine
// running, dashing or floating at them (computer players steer by their targets and
// would otherwise fall in again and again), while shots and sight cross them.
#include "data/math/angles.h"
#include "data/model/stage_import.h"
#include "game/player/line_of_sight.h"
#include "game/player/movement.h"
#include "game/player/player_motion.h"
#include "game/player/player_update.h"
#include "game/records/received_input.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/scripted_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using player_test::Scripted_match;

// The machine with the highest climb (the largest gauge, the cheapest and fastest air
// dash); its numbers are checked against the others' below.
constexpr int32_t HIGH_CLIMBER = 2;

// How high a machine gets above the floor it jumps from on one full boost gauge, by
// the movement's rules, rounded up: the held jump (rising faster by jump_acc a frame up
// to jump_speed), its float (slowing by the float's sink a frame), then an air dash
// straight up at f_dash_speed for as many frames as the whole gauge pays (the first is
// free) and the coast while gravity takes the speed away. Counting the gauge for both
// the jump and the dash overstates the climb, which is the safe side.
double climb_of(const _PLAYERSTATUS& s) {
    const double jump = s.jump_speed * s.jump_speed / (2.0 * s.jump_acc) + s.jump_speed +
                        s.jump_speed * s.jump_speed / (2.0 * FLOAT_SINK);
    const double dash_frames = static_cast<double>(s.dash_energy / s.dash_energy_use) + 1.0;
    const double dash = dash_frames * s.f_dash_speed + s.f_dash_speed * s.f_dash_speed / (2.0 * AIR_GRAVITY);
    return jump + dash;
}

// Puts machine 0 of s in play, then at `at` in the air, falling straight down.
void drop_from(Scripted_match& s, Vec3 at) {
    _PLAYERDATA& machine = s.machine(0);
    s.place(0, {-600, 0, -600}, 0.0f);
    machine.position = at;
    machine.velocity = {0, -1, 0};
    machine.grounded = 0;
    machine.match.air_flag = AIR_FALL;
}

class StageBorders : public data_test::Bin_folder_test {
protected:
    _PLAYERDATA& p() { return m.machine(0); }
    _INPUTDATA& in() { return m.input(0).input; }
    const Floor_grid& grid() { return m.match().map.grid; }

    // One frame with the given pad direction and buttons held.
    void step(uint8_t direction, bool jump, bool dash) {
        in().direction = direction;
        update_button_state(in().buttons[BUTTON_JUMP], jump);
        update_button_state(in().buttons[BUTTON_DASH], dash);
        m.step();
    }

    Scripted_match m;
};

TEST_F(StageBorders, TheBorderWallsStandHigherThanAnyStarterMachineClimbs) {
    ASSERT_TRUE(m.start({{0, 0}}));
    const Character_roster& roster = m.match().resources.roster;
    double highest_climb = 0.0;
    int32_t climber = -1;
    for (int32_t c = 0; c < CHARACTER_SLOTS; ++c)
        for (int32_t v = 0; v < STATUS_VARIANTS; ++v)
            if (const _PLAYERSTATUS* s = roster.status(c, v); s && climb_of(*s) > highest_climb) {
                highest_climb = climb_of(*s);
                climber = c;
            }
    // Machine 02: a gauge of 700 at 3 a frame is 234 frames of 14 up (3276), a coast of
    // 196, a jump of 84.5 + 13 and a float of 169.
    EXPECT_EQ(climber, HIGH_CLIMBER);
    EXPECT_NEAR(highest_climb, 3738.5, 0.01);

    for (const char* stage : {"map00.mqo", "map01.mqo"}) {
        SCOPED_TRACE(stage);
        Scripted_match s;
        ASSERT_TRUE(s.start({{0, 0}}, stage));
        const Floor_grid& g = s.match().map.grid;
        // The highest floor, and the extent and middle of the stage's floor.
        float highest_floor = -1e9f, low_x = 1e9f, high_x = -1e9f, low_z = 1e9f, high_z = -1e9f;
        for (const _FLOORTRIANGLE& t : g.triangles) {
            if (t.plane.b == 0.0f || t.centre.y < 0.0f) continue;   // walls, and the kill floor
            for (const Vec3& c : t.corners) {
                highest_floor = std::max(highest_floor, c.y);
                low_x = std::min(low_x, c.x);
                high_x = std::max(high_x, c.x);
                low_z = std::min(low_z, c.z);
                high_z = std::max(high_z, c.z);
            }
        }
        const float middle_x = (low_x + high_x) / 2, middle_z = (low_z + high_z) / 2;
        // Every wall on the stage's edge facing in reaches past the climb from the highest floor.
        int border_walls = 0;
        for (const _FLOORTRIANGLE& t : g.triangles) {
            if (t.plane.b != 0.0f || t.blocking <= 0) continue;
            const bool on_edge = std::all_of(std::begin(t.corners), std::end(t.corners), [&](const Vec3& c) {
                return c.x == low_x || c.x == high_x || c.z == low_z || c.z == high_z;
            });
            const bool facing_in = t.plane.a * (middle_x - t.centre.x) + t.plane.c * (middle_z - t.centre.z) > 0.0f;
            if (!on_edge || !facing_in) continue;
            ++border_walls;
            float top = -1e9f;
            for (const Vec3& c : t.corners) top = std::max(top, c.y);
            EXPECT_GT(top - highest_floor, highest_climb) << t.centre.x << " " << t.centre.z;
        }
        EXPECT_GT(border_walls, 0);
    }
}

TEST_F(StageBorders, AMachineClimbingIntoTheWallWithAFullGaugeStaysInside) {
    ASSERT_TRUE(m.start({{HIGH_CLIMBER, 0}}));
    // On the deck, the highest floor, beside the east wall and facing it.
    m.place(0, {1100, 500, 1600}, 90.0f);
    step(0, false, false);
    ASSERT_EQ(p().grounded, 1);
    ASSERT_EQ(p().position.y, 500.0f);
    const int32_t gauge = p().match.boost_energy;
    ASSERT_GT(gauge, 0);

    float highest = p().position.y, eastmost = p().position.x;
    int frame = 0;
    // The held jump, then an air dash forward with the view raised as far as it goes,
    // until the gauge is spent.
    for (; frame < 20; ++frame) {
        step(0, true, false);
        highest = std::max(highest, p().position.y);
    }
    for (; frame < 2000 && p().match.boost_energy > 0; ++frame) {
        p().pitch = VIEW_PITCH_MIN;
        step(INPUT_DIR_UP, false, true);
        highest = std::max(highest, p().position.y);
        eastmost = std::max(eastmost, p().position.x);
    }
    // Then the fall back, pressing on toward the wall.
    for (; frame < 4000 && !p().grounded; ++frame) {
        step(INPUT_DIR_UP, false, false);
        highest = std::max(highest, p().position.y);
        eastmost = std::max(eastmost, p().position.x);
    }
    EXPECT_GT(highest, 500.0f + 2500.0f) << "the climb would clear a wall of ordinary height";
    EXPECT_LT(highest, 500.0f + 4000.0f);
    EXPECT_LT(eastmost, 1200.0f) << "never through the wall";
    EXPECT_EQ(p().grounded, 1);
    EXPECT_EQ(p().position.y, 500.0f) << "back on the deck";
    EXPECT_EQ(p().match.life_state, 0);
}

TEST_F(StageBorders, AMachineOutsideTheWallsOrUnderTheStageFallsOntoTheKillFloorAndIsLost) {
    struct Case {
        const char* what;
        const char* stage;
        Vec3 at;
    };
    const Case cases[] = {
        {"beyond map00's east wall", "map00.mqo", {1500, 300, 0}},
        {"beyond map00's south wall, below the floor", "map00.mqo", {0, -100, -1600}},
        {"far under map00's kill floor, beside the stage", "map00.mqo", {1500, -3000, 0}},
        {"beyond map01's north wall", "map01.mqo", {0, 200, 1500}},
        {"in map01's abyss", "map01.mqo", {0, -100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted_match s;
        ASSERT_TRUE(s.start({{0, 0}}, c.stage));
        _PLAYERDATA& machine = s.machine(0);
        drop_from(s, c.at);
        int frames = 0;
        while (machine.match.life_state == 0 && frames < 600) {
            s.step();
            ++frames;
        }
        ASSERT_EQ(machine.match.life_state, 1) << "still in play at y " << machine.position.y;
        EXPECT_EQ(machine.match.display_state, DISPLAY_FELL_OUT);
        EXPECT_EQ(machine.hp, 0);
        // Lost at the kill floor, 250 below the lowest floor.
        EXPECT_NEAR(machine.position.y, -250.0f, 60.0f);
    }
}

// Dropped onto a floor that the stage draws (the cells of the lower floor, the deck,
// the pillars' tops), a machine lands and stands there.
TEST_F(StageBorders, EveryDrawnFloorHoldsAMachineDroppedOntoIt) {
    struct Case {
        const char* what;
        const char* stage;
        Vec3 at;   // on the floor
    };
    const Case cases[] = {
        {"map00's lower floor by the west wall", "map00.mqo", {-1000, 0, 200}},
        {"map00's lower floor beside the pit", "map00.mqo", {600, 0, -1000}},
        {"map00's deck", "map00.mqo", {-1000, 500, 1800}},
        {"map00's pillar top", "map00.mqo", {1000, 600, 200}},
        {"map01's yard", "map01.mqo", {-1000, 0, 1000}},
        {"map01's west pillar top", "map01.mqo", {-600, 450, 200}},
        {"map01's east pillar top", "map01.mqo", {600, 450, -200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted_match s;
        ASSERT_TRUE(s.start({{0, 0}}, c.stage));
        _PLAYERDATA& machine = s.machine(0);
        drop_from(s, c.at + Vec3{0, 150, 0});
        for (int frame = 0; frame < 300 && !machine.grounded && machine.match.life_state == 0; ++frame) s.step();
        EXPECT_EQ(machine.match.life_state, 0);
        EXPECT_EQ(machine.grounded, 1) << "at y " << machine.position.y;
        EXPECT_NEAR(machine.position.y, c.at.y, 0.01f);
    }
}

// A machine steering straight at a hazard (walking, dashing, or jumping and floating
// over it) is held at the fence and stays in play; one landing right beside the rim,
// its body reaching over the hazard, lands on the floor.
TEST_F(StageBorders, AMachineHeadingIntoAHazardIsHeldAtItsFence) {
    struct Case {
        const char* what;
        const char* stage;
        Vec3 from;
        float yaw;
        bool dash, jump;
        // The hazard's side that the machine must stay behind: x or z (axis 0 or 2) below edge.
        int axis;
        float edge;
    };
    const Case cases[] = {
        {"walking east at map00's pit", "map00.mqo", {600, 0, -1000}, 90.0f, false, false, 0, 800},
        {"dashing east at map00's pit", "map00.mqo", {400, 0, -1000}, 90.0f, true, false, 0, 800},
        {"floating east over map00's pit", "map00.mqo", {600, 0, -1000}, 90.0f, false, true, 0, 800},
        {"walking north at map01's abyss", "map01.mqo", {0, 0, -900}, 0.0f, false, false, 2, -400},
        {"dashing north at map01's abyss", "map01.mqo", {200, 0, -1000}, 0.0f, true, false, 2, -400},
        {"floating north over map01's abyss", "map01.mqo", {0, 0, -700}, 0.0f, false, true, 2, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted_match s;
        ASSERT_TRUE(s.start({{HIGH_CLIMBER, 0}}, c.stage));
        _PLAYERDATA& machine = s.machine(0);
        _INPUTDATA& input = s.input(0).input;
        s.place(0, c.from, c.yaw);
        float furthest = -1e9f;
        for (int frame = 0; frame < 360; ++frame) {
            machine.yaw = c.yaw;
            input.direction = INPUT_DIR_UP;
            update_button_state(input.buttons[BUTTON_DASH], c.dash);
            update_button_state(input.buttons[BUTTON_JUMP], c.jump);
            s.step();
            const float along = c.axis == 0 ? machine.position.x : machine.position.z;
            furthest = std::max(furthest, along);
            ASSERT_EQ(machine.match.life_state, 0) << "lost on frame " << frame << " at " << machine.position.x << " "
                                                   << machine.position.y << " " << machine.position.z;
        }
        EXPECT_LT(furthest, c.edge) << "never over the hazard";
        EXPECT_GT(furthest, c.edge - 60.0f) << "it went all the way to the fence";
    }

    // Landing beside the pit, 10 from its rim: the body reaches over the water, the
    // machine stands on the floor.
    Scripted_match s;
    ASSERT_TRUE(s.start({{0, 0}}, "map00.mqo"));
    _PLAYERDATA& machine = s.machine(0);
    drop_from(s, {790, 300, -1000});
    ASSERT_GT(machine.voice.hit_range, 10.0f);
    for (int frame = 0; frame < 300 && !machine.grounded && machine.match.life_state == 0; ++frame) s.step();
    EXPECT_EQ(machine.match.life_state, 0);
    EXPECT_EQ(machine.grounded, 1);
}

// The machine of the roster with the narrowest body (the smallest cage radius): the one
// a fast move carries farthest in body radii.
int32_t narrowest_machine(Scripted_match& m) {
    const Character_roster& roster = m.match().resources.roster;
    int32_t narrowest = -1;
    float radius = 1e9f;
    for (int32_t c = 0; c < CHARACTER_SLOTS; ++c)
        if (const _PLAYERSTATUS* s = roster.status(c, 0); s && s->hit_range < radius) {
            radius = s->hit_range;
            narrowest = c;
        }
    return narrowest;
}

// A machine flung at a hazard's fence (a stagger slides it 25 a frame, a push or a
// throw may carry it farther) is held there at any speed up to 60 a frame, whatever
// share of a frame's move is left when it meets the fence: it slides on the floor into
// the fence (stiff, with no braking) and never gets past it into the hazard.
TEST_F(StageBorders, AMachineSlidingIntoAFenceIsHeldAtEverySpeed) {
    ASSERT_TRUE(m.start({{0, 0}}));
    const int32_t narrow = narrowest_machine(m);
    ASSERT_GE(narrow, 0);
    for (const char* stage : {"map00.mqo", "map01.mqo"}) {
        SCOPED_TRACE(stage);
        Scripted_match s;
        ASSERT_TRUE(s.start({{narrow, 0}}, stage));
        _PLAYERDATA& machine = s.machine(0);
        // Each fence edge once: its middle on the floor and its normal, which faces away
        // from the hazard. The two triangles of an edge span it alike in x and z.
        struct Edge {
            Vec3 middle, out;
        };
        std::vector<Edge> edges;
        for (const _FLOORTRIANGLE& t : s.match().map.grid.triangles) {
            if (t.blocking != FLOOR_KIND_REGION) continue;
            float low_x = 1e9f, high_x = -1e9f, low_z = 1e9f, high_z = -1e9f;
            for (const Vec3& c : t.corners) {
                low_x = std::min(low_x, c.x), high_x = std::max(high_x, c.x);
                low_z = std::min(low_z, c.z), high_z = std::max(high_z, c.z);
            }
            const Vec3 middle{(low_x + high_x) / 2, 0.0f, (low_z + high_z) / 2};
            const Vec3 out = vec3_normalize({t.plane.a, 0.0f, t.plane.c});
            const bool seen = std::any_of(edges.begin(), edges.end(), [&](const Edge& e) {
                return vec3_length(e.middle - middle) < 1.0f && vec3_dot(e.out, out) > 0.99f;
            });
            if (!seen) edges.push_back({middle, out});
        }
        EXPECT_EQ(edges.size(), std::string(stage) == "map00.mqo" ? 2u : 8u);
        for (const Edge& e : edges) {
            for (int speed = 1; speed <= 60; ++speed) {
                for (int phase = 0; phase < 2; ++phase) {
                    const float range = machine.voice.hit_range;
                    const float away = range + 2.0f + 2.0f * static_cast<float>(speed) +
                                       static_cast<float>(phase * speed) / 2.0f;
                    const Vec3 heading = e.out * -1.0f;
                    const float yaw = std::atan2(heading.x, heading.z) * 57.29578f;
                    s.place(0, e.middle + e.out * away, yaw);
                    s.step();
                    s.step();
                    ASSERT_EQ(machine.grounded, 1);
                    machine.match.stiffness = 1000;
                    machine.status.move_dec = 0.0f;
                    machine.direction = heading;
                    machine.speed = static_cast<float>(speed);
                    machine.velocity = heading * machine.speed;
                    float nearest = 1e9f;
                    for (int frame = 0; frame < 6; ++frame) {
                        s.step();
                        nearest = std::min(nearest, vec3_dot(machine.position - e.middle, e.out));
                        ASSERT_EQ(machine.match.life_state, 0) << "lost at speed " << speed;
                    }
                    ASSERT_GT(nearest, 0.0f) << "past the fence at " << e.middle.x << " " << e.middle.z
                                             << " at speed " << speed << ", phase " << phase;
                }
            }
        }
    }
}

// Every upright panel of a stage that holds machines back: the border walls, the
// hazards' fences and the blocks' sides (map00's deck and pillar, map01's pillars), each
// once, with the floor in front of its middle. A panel with no floor in front (a pillar's
// side over map01's abyss) is left out.
struct Panel {
    Vec3 middle;   // the middle of its foot, on the floor in front
    float top;
    Vec3 out;      // its horizontal normal, away from the solid
    Vec3 along;    // horizontal, along it
    float half;    // half its length
    int8_t kind;
};

// The highest floor of the stage at (x, z) below height `below`; below -1e8 for none.
float floor_under(const Floor_grid& g, float x, float z, float below) {
    float floor = -1e9f;
    for (const _FLOORTRIANGLE& f : g.triangles)
        if (f.blocking <= 0 && f.plane.b > 0.0f && floor_edge_test(f, x, z) == -1) {
            const float h = -(f.plane.a * x + f.plane.c * z + f.plane.d) / f.plane.b;
            if (h < below && h > floor) floor = h;
        }
    return floor;
}

std::vector<Panel> upright_panels(const Floor_grid& g) {
    std::vector<Panel> panels;
    for (const _FLOORTRIANGLE& t : g.triangles) {
        if (t.blocking <= 0 || t.blocking == FLOOR_KIND_DEAD || round_to_1e4(t.plane.b) != 0.0f) continue;
        float low_x = 1e9f, high_x = -1e9f, low_z = 1e9f, high_z = -1e9f, top = -1e9f;
        for (const Vec3& c : t.corners) {
            low_x = std::min(low_x, c.x), high_x = std::max(high_x, c.x);
            low_z = std::min(low_z, c.z), high_z = std::max(high_z, c.z);
            top = std::max(top, c.y);
        }
        const Vec3 out = vec3_normalize({t.plane.a, 0.0f, t.plane.c});
        Vec3 middle{(low_x + high_x) / 2, 0.0f, (low_z + high_z) / 2};
        const bool seen = std::any_of(panels.begin(), panels.end(), [&](const Panel& p) {
            return std::fabs(p.middle.x - middle.x) < 1.0f && std::fabs(p.middle.z - middle.z) < 1.0f &&
                   vec3_dot(p.out, out) > 0.99f;
        });
        if (seen) continue;
        // The highest floor below the panel's top, 40 in front of it.
        const Vec3 probe = middle + out * 40.0f;
        const float floor = floor_under(g, probe.x, probe.z, top);
        if (floor < -100.0f) continue;   // no floor in front, or only the kill floor
        middle.y = floor;
        const float half = std::max(high_x - low_x, high_z - low_z) / 2;
        panels.push_back({middle, top, out, {-out.z, 0.0f, out.x}, half, t.blocking});
    }
    return panels;
}

// Two machines at a panel, the rear one's body overlapping the front one's from the side
// away from the panel: every frame the bodies' push shoves the front machine one body
// radius towards the panel. Standing, walking into the panel, sliding into it in a
// stagger and sliding along it, the front machine is held in front of the panel every
// frame, stays in play, and stays on the floor it stood on (never lifted onto a block's
// top, never through a fence into a hazard or out through a border wall).
TEST_F(StageBorders, AMachineShovedByAnotherIsHeldAtEveryPanel) {
    enum Mode { STANDING, WALKING, STAGGER_SLIDE, SLIDING_ALONG };
    const char* names[] = {"standing", "walking into it", "sliding into it in a stagger", "sliding along it"};
    for (const char* stage : {"map00.mqo", "map01.mqo"}) {
        SCOPED_TRACE(stage);
        Scripted_match s;
        ASSERT_TRUE(s.start({{0, 0}, {0, 1}}, stage));
        _PLAYERDATA& front = s.machine(0);
        _PLAYERDATA& rear = s.machine(1);
        const std::vector<Panel> panels = upright_panels(s.match().map.grid);
        // The border's cell edges (map00 6 x 8 cells, map01 6 x 6), the fences' (2 and
        // 8) and the pillars' sides, less those with no floor in front.
        const size_t fences = static_cast<size_t>(std::count_if(
            panels.begin(), panels.end(), [](const Panel& p) { return p.kind == FLOOR_KIND_REGION; }));
        EXPECT_EQ(fences, std::string(stage) == "map00.mqo" ? 2u : 8u);
        EXPECT_GE(panels.size() - fences, std::string(stage) == "map00.mqo" ? 29u : 30u);
        for (const Panel& panel : panels) {
            for (const Mode mode : {STANDING, WALKING, STAGGER_SLIDE, SLIDING_ALONG}) {
                SCOPED_TRACE(std::string(names[mode]) + " at " + std::to_string(panel.middle.x) + " " +
                             std::to_string(panel.middle.z));
                const Vec3 heading = panel.out * -1.0f;
                const float yaw = std::atan2(heading.x, heading.z) * 57.29578f;
                const float r0 = front.voice.hit_range, r1 = rear.voice.hit_range;
                // Sliding along, the pair starts near one end and slides towards the other.
                const Vec3 start = panel.middle + (mode == SLIDING_ALONG ? panel.along * (panel.half * -0.75f) : Vec3{});
                const Floor_grid& g = s.match().map.grid;
                auto on_floor = [&](Vec3 p) { return Vec3{p.x, floor_under(g, p.x, p.z, panel.top), p.z}; };
                const Vec3 at_front = on_floor(start + panel.out * (r0 + 1.0f));
                s.place(0, at_front, yaw);
                s.place(1, on_floor(at_front + panel.out * ((r0 + r1) * 0.6f)), yaw);
                s.step();
                for (_PLAYERDATA* p : {&front, &rear}) {
                    p->hp = p->max_hp;
                    p->match.invulnerable = 0;
                    p->match.stiffness = 0;
                    p->attack.down_state = 0;
                    p->force_motion(0);
                }
                int shoves = 0;
                for (int frame = 0; frame < 60; ++frame) {
                    for (int i = 0; i < 2; ++i) {
                        _PLAYERDATA& p = s.machine(i);
                        _INPUTDATA& in = s.input(i).input;
                        p.yaw = yaw;
                        // The rear machine presses on at the front one as it can.
                        in.direction = i == 1 || mode == WALKING ? INPUT_DIR_UP : 0;
                        if (mode == STAGGER_SLIDE || mode == SLIDING_ALONG) {
                            const Vec3 v = mode == STAGGER_SLIDE ? heading * 25.0f : panel.along * 4.0f + heading * 3.0f;
                            p.match.stiffness = 1000;
                            p.status.move_dec = 0.0f;
                            p.direction = vec3_normalize(v);
                            p.speed = vec3_length(v);
                            p.velocity = v;
                        }
                    }
                    s.step();
                    s.match().collision_pass();
                    shoves += (front.hit.hit_by & 1) != 0;
                    const float clear = vec3_dot(front.position - panel.middle, panel.out);
                    const float along = vec3_dot(front.position - panel.middle, panel.along);
                    ASSERT_LT(std::fabs(along), panel.half) << "it left the panel's span";
                    ASSERT_GT(clear, 0.0f) << "past the panel on frame " << frame;
                    ASSERT_EQ(front.match.life_state, 0) << "lost on frame " << frame;
                    const float floor = floor_under(g, front.position.x, front.position.z, panel.top);
                    ASSERT_NEAR(front.position.y, floor, 1.0f) << "off its floor on frame " << frame;
                }
                EXPECT_GE(shoves, 3) << "the rear machine kept pushing";
            }
        }
    }
}

// On a pillar's top at its rim over map01's abyss, a machine that stands, walks away from
// the rim or creeps away from it stays on the top: the pillar's side below its feet
// never drags it over the rim.
TEST_F(StageBorders, AMachineOnAPillarTopMovingAwayFromTheAbyssStaysOnIt) {
    struct Case {
        const char* what;
        Vec3 at;          // on the top, 1 from the rim
        float away_yaw;   // facing away from the rim
    };
    const Case cases[] = {
        {"west pillar", {-401, 450, 200}, -90.0f},
        {"east pillar", {401, 450, -200}, 90.0f},
    };
    enum Mode { STANDING, WALKING, CREEPING };
    for (const Case& c : cases) {
        for (const Mode mode : {STANDING, WALKING, CREEPING}) {
            SCOPED_TRACE(std::string(c.what) + (mode == STANDING ? ", standing" : mode == WALKING ? ", walking" : ", creeping"));
            Scripted_match s;
            ASSERT_TRUE(s.start({{0, 0}}, "map01.mqo"));
            _PLAYERDATA& machine = s.machine(0);
            _INPUTDATA& input = s.input(0).input;
            s.place(0, c.at, c.away_yaw);
            const float away = c.away_yaw < 0.0f ? -1.0f : 1.0f;   // along x
            float x = machine.position.x;
            for (int frame = 0; frame < 60; ++frame) {
                machine.yaw = c.away_yaw;
                input.direction = mode == WALKING ? INPUT_DIR_UP : 0;
                if (mode == CREEPING) {
                    machine.match.stiffness = 1000;
                    machine.status.move_dec = 0.0f;
                    machine.direction = {away, 0, 0};
                    machine.speed = 0.15f;
                    machine.velocity = machine.direction * machine.speed;
                }
                s.step();
                ASSERT_EQ(machine.match.life_state, 0) << "lost on frame " << frame;
                ASSERT_EQ(machine.grounded, 1) << "off the top on frame " << frame;
                ASSERT_EQ(machine.position.y, 450.0f);
                ASSERT_GE((machine.position.x - x) * away, 0.0f) << "dragged towards the rim on frame " << frame;
                x = machine.position.x;
            }
            if (mode != STANDING) {
                EXPECT_GT((x - c.at.x) * away, 5.0f) << "it moved away";
            }
        }
    }
}

// A machine dropping into map01's abyss right beside a pillar's foot, its body within
// the triangle test's reach of the block under the pillar, falls on every frame and is
// lost on the kill floor: it never hangs at the rim's height.
TEST_F(StageBorders, AMachineDroppingPastAPillarsFootFallsWithoutAHang) {
    ASSERT_TRUE(m.start({{0, 0}}, "map01.mqo"));
    _PLAYERDATA& machine = p();
    // 1.7 beyond the west pillar's side (x = -400, its block under it at the yard's
    // height), over the abyss.
    drop_from(m, {-400.0f + machine.voice.hit_range + 1.7f, 60.0f, 138.5f});
    float y = machine.position.y;
    int frame = 0;
    for (; frame < 120 && machine.match.life_state == 0; ++frame) {
        m.step();
        if (machine.match.life_state != 0) break;
        ASSERT_LT(machine.position.y, y) << "held at " << machine.position.y << " on frame " << frame;
        y = machine.position.y;
    }
    EXPECT_EQ(machine.match.life_state, 1);
    EXPECT_LT(frame, 60) << "a fall of 310 with gravity 0.5 a frame takes 35 frames";
}

// A machine that has left the stage's box (beside it, below it, or both), alive and
// falling or destroyed and flung outward, is brought back into the box and, within a
// few frames, lost on the kill floor or back on a floor of the stage: it never stays
// out of play for good, which would keep a survival match from its end.
TEST_F(StageBorders, AMachineOutsideTheStageBoxIsLostOrBackWithinAFewFrames) {
    struct Case {
        const char* what;
        Vec3 outside;   // from the box's middle, in shares of its half size (1 is its side)
        Vec3 velocity;
    };
    const Case cases[] = {
        {"east of the box, sliding east", {1.3f, 0.0f, 0.0f}, {15, 0, 0}},
        {"west of the box, sliding west", {-1.3f, 0.0f, 0.0f}, {-15, 0, 0}},
        {"north of the box, sliding north", {0.0f, 0.0f, 2.0f}, {0, -2, 15}},
        {"south of the box, falling", {0.0f, 0.0f, -1.1f}, {0, -5, 0}},
        {"below the box", {0.2f, -1.5f, 0.3f}, {0, -20, 0}},
        {"below a corner, flung out", {1.2f, -1.3f, -1.2f}, {15, -10, -15}},
    };
    for (const char* stage : {"map00.mqo", "map01.mqo"}) {
        for (const bool destroyed : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(stage) + ": " + c.what + (destroyed ? ", destroyed in the air" : ""));
                Scripted_match s;
                ASSERT_TRUE(s.start({{0, 0}}, stage));
                _PLAYERDATA& machine = s.machine(0);
                const Floor_grid& g = s.match().map.grid;
                const Vec3 middle = (g.minimum + g.maximum) * 0.5f, half = (g.maximum - g.minimum) * 0.5f;
                drop_from(s, middle + Vec3{half.x * c.outside.x, half.y * c.outside.y, half.z * c.outside.z});
                machine.velocity = c.velocity;
                machine.match.eye = machine.position + Vec3{0, machine.voice.mid_hight, 0};
                ASSERT_FALSE(g.contains(machine.match.eye));
                if (destroyed) {
                    // Armour gone in the air: it falls first and is counted where it lands.
                    machine.hp = 0;
                    machine.attack.down_state = DOWN_FALLING_FACE_UP;
                    machine.force_motion(M_DROP);
                }
                // Lost, or back on a floor of the stage.
                auto settled = [&] {
                    return machine.match.life_state != 0 || (machine.grounded == 1 && g.contains(machine.position));
                };
                int frames = 0;
                while (!settled() && frames < 300) {
                    s.step();
                    ++frames;
                }
                ASSERT_TRUE(settled()) << "still out of play at " << machine.position.x << " " << machine.position.y
                                       << " " << machine.position.z;
                // A wreck: lost on the kill floor, or destroyed before and counted where it landed.
                if (machine.match.life_state != 0) {
                    EXPECT_EQ(machine.hp, 0);
                }
                // Within the box's sides, over the kill floor or on the floor.
                EXPECT_GE(machine.position.x, g.minimum.x);
                EXPECT_LE(machine.position.x, g.maximum.x);
                EXPECT_GE(machine.position.z, g.minimum.z);
                EXPECT_LE(machine.position.z, g.maximum.z);
            }
        }
    }
}

// The fences are see-through regions: the lock-on sees across the hazards.
TEST_F(StageBorders, TheHazardFencesAreSeeThroughRegions) {
    struct Case {
        const char* stage;
        Vec3 from, to;
    };
    const Case cases[] = {
        {"map00.mqo", {600, 60, -1000}, {1150, 60, -1000}},    // into the pit's corner
        {"map00.mqo", {1000, 60, -600}, {1000, 60, -1150}},
        {"map01.mqo", {0, 60, -900}, {0, 60, 900}},            // across the abyss
        {"map01.mqo", {200, 60, -900}, {200, 60, 900}},
    };
    for (const Case& c : cases) {
        Scripted_match s;
        ASSERT_TRUE(s.start({{0, 0}}, c.stage));
        const Floor_grid& g = s.match().map.grid;
        int fences = 0;
        for (const _FLOORTRIANGLE& t : g.triangles) fences += t.blocking == FLOOR_KIND_REGION;
        EXPECT_GT(fences, 0) << c.stage;
        const Vec3 d = c.to - c.from;
        const float length = vec3_length(d);
        EXPECT_TRUE(line_of_sight(g, c.from, c.to, d * (1.0f / length), length))
            << c.stage << " " << c.to.x << " " << c.to.z;
    }
}

} // namespace
