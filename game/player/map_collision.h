#pragma once
// The collision cage a machine presents to the stage's walls: 18 points and 32
// triangles around its body, rebuilt from its position and yaw on every test. The
// machine's own routines (_PLAYERDATA::collide_with_map and follow_floor) are
// declared with the player record.
#include "data/math/matrix.h"
#include "data/math/vector.h"

#include <cstdint>

class Floor_grid;
struct _PLAYERDATA;

constexpr int CAGE_POINTS = 18;
constexpr int CAGE_TRIANGLES = 32;
// Triangles 0..15 close the half facing the direction of motion (bottom fan, top fan,
// side band); 16..31 the rear half. A moving machine is tested with the front half only.
constexpr int CAGE_FRONT_TRIANGLES = 16;

// Ring points, as angles from the yaw: points 1..5 in front, 12..14 behind. Point 0 is
// the position; 6..11 are points 0..5 raised by the body height, 15..17 points 12..14.
constexpr float CAGE_FRONT_ANGLES[5] = {-90.0f, -45.0f, 0.0f, 45.0f, 90.0f};
constexpr float CAGE_REAR_ANGLES[3] = {-135.0f, -180.0f, 135.0f};

// Corner points of each triangle, in test order; each plane is made from its corners
// in this order.
constexpr uint8_t CAGE_TRIANGLE_CORNERS[CAGE_TRIANGLES][3] = {
    {0, 1, 2},   {0, 2, 3},   {0, 3, 4},    {0, 4, 5},    {6, 7, 8},    {6, 8, 9},    {6, 9, 10},  {6, 10, 11},
    {1, 2, 7},   {2, 7, 8},   {2, 3, 8},    {3, 8, 9},    {3, 4, 9},    {4, 9, 10},   {4, 5, 10},  {5, 10, 11},
    {0, 1, 12},  {0, 12, 13}, {0, 13, 14},  {0, 14, 5},   {6, 7, 15},   {6, 15, 16},  {6, 16, 17}, {6, 17, 11},
    {1, 12, 7},  {12, 7, 15}, {12, 13, 15}, {13, 15, 16}, {13, 14, 16}, {14, 16, 17}, {14, 5, 17}, {5, 17, 11},
};

struct Collision_cage {
    Vec3 points[CAGE_POINTS];
    Vec3 corners[CAGE_TRIANGLES][3];
    Plane planes[CAGE_TRIANGLES];
};

// The cage of a body standing at position, facing yaw (degrees), with ring radius and
// height: ring point at angle a = position + rotate_xy_deg(0, yaw + a, (0, 0, radius)).
void collision_cage_make(Collision_cage& cage, Vec3 position, float yaw, float radius, float height);

// Moves the machine by its velocity and holds it against the stage's walls. A move
// that reaches farther across the floor than the body radius is taken in equal steps
// no longer than the radius, each followed by _PLAYERDATA::collide_with_map, so that no
// wall or fence lies unseen between two tests; a shorter move is one step, as it always
// was. The result is collide_with_map's: 3 as soon as a step meets a kill zone (the
// machine stays where that step left it), otherwise the last wall flag touched.
int move_against_map(_PLAYERDATA& machine, const Floor_grid& grid);

// Moves the machine by offset, held by the walls as its own move is: the shove of a
// push volume, which carries the body aside within the frame. Its velocity, direction
// and speed are the machine's again afterwards; a kill zone the shove meets is left for
// the frame's own move to report.
void shove_against_map(_PLAYERDATA& machine, const Floor_grid& grid, Vec3 offset);
