#pragma once
// The lock-on's line of sight through a stage: true when no triangle of the stage (but
// see-through regions, blocking 2) lies between two points.
//
// The line is marched LOCK_SIGHT_STEP units at a time from `from` along `unit` for
// `distance`; at every step that reaches a new cell of the floor grid, each triangle
// listed in that cell is tested (segment_triangle_hit, width 1) against the rest of the
// line, from the step's point to `to`. The line is blocked when any of those tests hits.
#include "data/floor/floor_grid.h"

// The answer above, looking only at the triangles that can stop the rest of the line at
// each step: those the stage's trace index lists along it (and those it lists nowhere).
// A stage without the index, or coordinates too large for its pad, is marched in full.
bool line_of_sight(const Floor_grid& grid, Vec3 from, Vec3 to, Vec3 unit, float distance);

// The answer above by testing every triangle of every cell reached: the reference the
// search above is checked against, and its path when the index cannot be used.
bool line_of_sight_marched(const Floor_grid& grid, Vec3 from, Vec3 to, Vec3 unit, float distance);
