// A machine against the stage: the walls of its grid cell push it out and bounce it,
// kill zones report it, and the floor carries it.
#include "game/player/map_collision.h"

#include "data/hit/shape_test.h"
#include "data/math/angles.h"
#include "game/player/player_data.h"

#include <algorithm>
#include <cmath>

namespace {

// The blocking flag of a wall that takes the machine out of play.
constexpr int8_t KILL_ZONE = 3;

// The most steps one frame's move is cut into (a move of 64 body radii).
constexpr int MAX_MOVE_STEPS = 64;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A wall whose plane has no usable normal (corners in a line, or corners so far out
// that the normal overflowed) cannot say which way to push: it is left alone.
bool usable_normal(Vec3 n) { return finite(n) && !(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f); }

// A machine whose eye has left the grid is brought back into the grid's box on every
// axis found outside it (x, y below, y above, z) in the one call, and its motion out of
// the box on those axes stops: lifted out from below, its vertical velocity is 0; put
// back at a side, its velocity through that side is 0. The box then holds it as the
// stage's walls and floors would, and a stage with a kill floor under it takes it there,
// instead of gravity or its slide carrying it out again before every axis is mended.
// A coordinate that is not a number counts as below the box, so a corrupted position
// comes back into the box too instead of staying outside for ever.
void bring_back_into_box(Vec3& position, Vec3& velocity, Vec3 low, Vec3 high) {
    auto side = [](float& at, float& motion, float lowest, float highest) {
        if (!(at >= lowest)) {
            at = lowest;
            if (!(motion >= 0.0f)) motion = 0.0f;
        } else if (at > highest) {
            at = highest;
            if (!(motion <= 0.0f)) motion = 0.0f;
        }
    };
    side(position.x, velocity.x, low.x, high.x);
    if (!(position.y >= low.y)) {
        position.y = low.y;  // lifted out from below the stage: the fall ends
        velocity.y = 0.0f;
    } else if (position.y > high.y) {
        position.y = high.y;
    }
    side(position.z, velocity.z, low.z, high.z);
}

// How far past a triangle's edges the triangle test reaches: the edge radius of 1 on
// each of the two triangles.
constexpr float EDGE_REACH = 2.0f;

float top_of(const _FLOORTRIANGLE& t) { return std::max({t.corners[0].y, t.corners[1].y, t.corners[2].y}); }

// (x, z) lies over the triangle's floor plan, within a hundredth of a unit of its edges,
// whichever way its corners wind.
bool over_triangle(const _FLOORTRIANGLE& t, float x, float z) {
    bool left = true, right = true;
    for (const Floor_edge_line& e : t.edges) {
        const float v = e.a * x + e.b * z + e.c;
        const float slack = 0.01f * std::sqrt(e.a * e.a + e.b * e.b);
        left = left && v >= -slack;
        right = right && v <= slack;
    }
    return left || right;
}

}  // namespace

void collision_cage_make(Collision_cage& cage, Vec3 position, float yaw, float radius, float height) {
    const Vec3 up{0.0f, height, 0.0f};
    auto ring = [&](float angle) { return position + rotate_xy_deg(0.0f, yaw + angle, {0.0f, 0.0f, radius}); };
    Vec3* p = cage.points;
    p[0] = position;
    for (int i = 0; i < 5; ++i) p[1 + i] = ring(CAGE_FRONT_ANGLES[i]);
    for (int i = 0; i < 6; ++i) p[6 + i] = p[i] + up;
    for (int i = 0; i < 3; ++i) {
        p[12 + i] = ring(CAGE_REAR_ANGLES[i]);
        p[15 + i] = p[12 + i] + up;
    }
    for (int t = 0; t < CAGE_TRIANGLES; ++t) {
        Vec3(&c)[3] = cage.corners[t];
        for (int k = 0; k < 3; ++k) c[k] = p[CAGE_TRIANGLE_CORNERS[t][k]];
        cage.planes[t] = plane_from_points(c[0], c[1], c[2]);
    }
}

int _PLAYERDATA::collide_with_map(const Floor_grid& grid) { return collide_with_map(grid, prev_position); }

int _PLAYERDATA::collide_with_map(const Floor_grid& grid, Vec3 from) {
    // Without a stage (none loaded, or its bounds refused) there is nothing to hold the
    // machine in, and the grid's box means nothing.
    if (grid.cell_count <= 0 || grid.cells.size() != static_cast<size_t>(grid.cell_count)) return 0;
    const Vec3 eye = match.eye;
    const int32_t cell = grid.cell_index(eye.x, eye.y, eye.z);
    // A machine beside the box or below it would walk or fall away for ever: there it is
    // outside the grid, whatever cell the formula gives. Above the box (a jump over the
    // highest floor) the cell decides, as always.
    if (cell < 0 || !grid.contains(eye)) {
        bring_back_into_box(position, velocity, grid.minimum, grid.maximum);
        return 0;
    }

    const float range = voice.hit_range;
    // A machine that is not moving horizontally is tested all round.
    const bool standing = round_to_1e4(direction.x) == 0.0f && round_to_1e4(direction.z) == 0.0f;
    const int cage_size = standing ? CAGE_TRIANGLES : CAGE_FRONT_TRIANGLES;
    Collision_cage cage;
    bool cage_made = false;  // made at the first wall worth testing
    Vec3 cage_middle;        // the middle of the body where the cage was made
    // The triangles' boxes of the trace index, when it was made for these triangles.
    const Trace_grid& index_boxes = grid.trace_cells;
    const bool boxes = index_boxes.ready(grid.triangles.size()) && index_boxes.boxes.size() == grid.triangles.size();

    int result = 0;
    Vec3 recorded_sum;
    bool recorded = false;
    auto record = [&](Vec3 v) {
        recorded_sum += v;
        recorded = true;
    };

    // The cage lies within a sphere around the middle of the body, and the triangle test
    // reaches 2 units past a triangle's edges (its edge radius on each side): a wall
    // farther than the sphere's radius + 2 (and one unit spare for rounding) from that
    // middle cannot touch any cage triangle, and is not tested.
    const float height = voice.mid_hight + voice.hit_head;
    const float reach = std::sqrt(range * range + height * height * 0.25f) + 3.0f;
    const Vec3 from_middle{from.x, from.y + height * 0.5f, from.z};
    for (const int32_t index : grid.cells[static_cast<size_t>(cell)]) {
        const _FLOORTRIANGLE* wall = grid.triangle_at(index);
        if (!wall || wall->blocking <= 0) continue;
        const Vec3 middle{position.x, position.y + height * 0.5f, position.z};
        // The cage stays where it was made while the pushes move the machine: a wall
        // whose corners' box lies farther than the reach (and the rounding share of the
        // coordinates) from the cage's middle along any axis is passed over first.
        if (boxes) {
            const Vec3 m = cage_made ? cage_middle : middle;
            const Triangle_box& box = index_boxes.boxes[static_cast<size_t>(index)];
            const Vec3 ends[1] = {m};
            if (boxes_apart(box, m, m, reach + 1e-5f * std::max(box.magnitude, largest_magnitude(ends, 1)))) continue;
        }
        if (!(vec3_length(eye - wall->centre) <= wall->radius + range)) continue;
        const Vec3 normal{wall->plane.a, wall->plane.b, wall->plane.c};
        if (!usable_normal(normal)) continue;
        const float slope = round_to_1e4(normal.y);
        const float normal_length = vec3_length(normal);
        // Walls the machine moves into count as they meet it.
        const bool moving_into = vec3_dot(direction, normal) < 0.0f;
        // An upright wall holds the body on the side of it where the body was at the
        // start of the move, whichever way it moves now: in front of it, or behind it
        // when it was behind (outside a border wall it stays outside). A body standing on
        // the wall's top edge or above it (on a pillar's top at its rim) is not in the
        // wall: the wall holds it nowhere, and never pushes it over the open edge.
        float side = 1.0f;
        if (slope == 0.0f) {
            if (top_of(*wall) <= position.y + EDGE_REACH) continue;
            if ((vec3_dot(normal, from_middle) + wall->plane.d) / normal_length < 0.0f) side = -1.0f;
        } else if (!moving_into) {
            continue;
        }
        // A wall whose plane passes farther than the reach from the middle is not tested.
        const float distance = (vec3_dot(normal, middle) + wall->plane.d) / normal_length;
        if (std::fabs(distance) > reach) continue;
        // A wall met from its front as the machine moves into it is tested with the
        // cage's half that leads (all of it when standing). Any other upright wall is
        // tested only when the body reaches it or its middle has passed it, all round.
        const bool met_ahead = moving_into && side > 0.0f;
        if (!met_ahead && side * distance > range + EDGE_REACH) continue;
        if (!cage_made) {
            float yaw_now, pitch_now;
            direction_to_angles(direction, yaw_now, pitch_now);
            collision_cage_make(cage, position, yaw_now, range, height);
            cage_middle = middle;
            cage_made = true;
        }
        const float horizontal = std::sqrt(normal.x * normal.x + normal.z * normal.z);
        const Vec3 outward = horizontal == 0.0f ? Vec3{} : Vec3{normal.x / horizontal, 0.0f, normal.z / horizontal};
        // The way the wall pushes: out of it, towards the body's side.
        const Vec3 away = outward * side;
        // The velocity bounces only off a wall it carries the body into.
        const bool bounces = met_ahead || vec3_dot(direction, away) < 0.0f;
        const int tests = met_ahead ? cage_size : CAGE_TRIANGLES;

        // An upright wall that the body's middle has passed through since the start of
        // the move (a body already reaching into it carried on, or a shove from beside
        // it): the body goes back to the side it came from, clear of the wall, before
        // its cage is tried against the wall (whose contacts then lie beyond its reach).
        if (slope == 0.0f && side * distance < 0.0f) {
            Vec3 crossing;
            if (segment_triangle_hit(crossing, wall->corners, from_middle, middle, 1.0f, wall->plane) &&
                vec3_length(crossing - middle) <= range + EDGE_REACH) {
                result = wall->blocking;
                if (result == KILL_ZONE) return KILL_ZONE;
                position += outward * (side * (range + 1.0f) - distance);
                if (bounces) record(away);
            }
        }

        for (int t = 0; t < tests; ++t) {
            Vec3 contact;
            if (!triangle_triangle_hit(contact, wall->corners, cage.corners[t], wall->plane, cage.planes[t])) continue;
            if (!finite(contact)) continue;  // a crossing at no point in space pushes nowhere
            result = wall->blocking;
            if (result == KILL_ZONE) return KILL_ZONE;

            // How far the body reaches past the contact, plus one unit so that the
            // push clears it; the later contacts of this wall then push no further.
            const float dx = contact.x - position.x;
            const float dz = contact.z - position.z;
            float depth = range - std::sqrt(dx * dx + dz * dz) + 1.0f;
            if (!(depth > 0.0f)) depth = 0.0f;
            Vec3 push = away;
            float lift = 0.0f;
            if (slope < 0.0f) {
                // A ceiling: pushed along its normal and down out of it.
                push = normal;
                lift = -std::fabs(contact.y - (eye.y + voice.hit_head));
                record(normal);
            } else if (slope > 0.0f) {
                // A slope rising ahead: climbed when it is met above the feet, on the
                // slope itself. Met only within the test's reach past its edge (a body
                // dropping past the foot of a pillar beside the block under it), it
                // lifts nothing.
                if (contact.y > position.y && depth > 0.0f && over_triangle(*wall, contact.x, contact.z)) {
                    lift = contact.y - position.y;
                    record(outward);
                }
            } else if (bounces) {
                record(away);
            }
            position += Vec3{push.x * depth, lift, push.z * depth};
        }

    }

    if (recorded) {
        Vec3 m = vec3_normalize(recorded_sum);
        m = {round_to_1e4(m.x), round_to_1e4(m.y), round_to_1e4(m.z)};
        if (m.y < 0.0f) {
            // A ceiling dominates: the whole direction bounces.
            direction = reflect_vector(direction, m);
            velocity = direction * speed;
        } else {
            // Walls bounce only the horizontal motion.
            const float k = -2.0f * (direction.x * m.x + direction.z * m.z);
            velocity.x = (direction.x + k * m.x) * speed;
            velocity.z = (direction.z + k * m.z) * speed;
        }
    }
    return result;
}

int move_against_map(_PLAYERDATA& machine, const Floor_grid& grid) {
    Vec3& velocity = machine.velocity;
    const float across = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    const float range = machine.voice.hit_range;
    if (!(across > range) || !(range > 0.0f)) {
        const Vec3 from = machine.position;
        machine.position += velocity;
        return machine.collide_with_map(grid, from);
    }
    // Steps no longer than the radius: a wall ahead is then always met by the cage's
    // front half before the body passes it. A move beyond any real speed (a corrupted
    // velocity) is cut into the most steps allowed and no more, so that the frame's work
    // stays bounded.
    const float wanted = std::ceil(across / range);
    const int steps = wanted < static_cast<float>(MAX_MOVE_STEPS) ? static_cast<int>(wanted) : MAX_MOVE_STEPS;
    const float share = 1.0f / static_cast<float>(steps);
    // Each step's wall test looks from the eye where the step began, as the frame's test
    // looks from the eye of the frame before; the frame's own eye is set later, after the
    // floor following, and is left as it was.
    const Vec3 frame_eye = machine.match.eye;
    // Until a step meets something, each step ends at its share of the whole move from
    // the start, and the last at start + velocity: a move that meets nothing ends
    // exactly where one step would have put it.
    const Vec3 start = machine.position;
    bool untouched = true;
    int result = 0;
    for (int step = 0; step < steps; ++step) {
        if (step > 0) machine.match.eye = machine.position + Vec3{0.0f, machine.voice.mid_hight, 0.0f};
        const Vec3 from = machine.position;
        if (!untouched)
            machine.position += velocity * share;  // the velocity a wall bounced carries the rest
        else if (step + 1 < steps)
            machine.position = start + velocity * (static_cast<float>(step + 1) * share);
        else
            machine.position = start + velocity;
        const Vec3 position_before = machine.position, velocity_before = velocity;
        const int touched = machine.collide_with_map(grid, from);
        if (touched != 0) result = touched;
        if (touched == KILL_ZONE) break;
        untouched = untouched && touched == 0 && machine.position == position_before && velocity == velocity_before;
    }
    machine.match.eye = frame_eye;
    return result;
}

void shove_against_map(_PLAYERDATA& machine, const Floor_grid& grid, Vec3 offset) {
    const Vec3 velocity = machine.velocity, direction = machine.direction;
    const float speed = machine.speed;
    const float length = vec3_length(offset);
    machine.velocity = offset;
    machine.speed = length;
    machine.direction = length > 0.0f ? offset * (1.0f / length) : Vec3{};
    move_against_map(machine, grid);
    machine.velocity = velocity;
    machine.direction = direction;
    machine.speed = speed;
}

void _PLAYERDATA::follow_floor(const Floor_grid& grid) {
    // The floor's normal is not needed here; reacting to a landing is the caller's part.
    Vec3 floor_normal;
    snap_to_floor(grid, floor_normal);
}
