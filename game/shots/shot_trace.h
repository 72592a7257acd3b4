#pragma once
// The trace of a shot's movement against the stage triangles.
//
// A segment from start to end, widened by a width, is tested against every stage
// triangle that can stop a shot: blocking flag below 2 and at least the bounce
// argument, facing the shot (the facing direction has a negative dot product with the
// triangle's plane normal), and crossed by the segment (segment_triangle_hit). Of all
// triangles hit, the one whose contact point lies nearest to the start along the
// segment wins; equal distances go to the lower triangle index.
//
// map_trace walks only the cells the segment crosses (and, for a width beyond the
// cells' listing pad, their neighbours), clipped to the grid, nearest cell first, and
// stops once no unvisited cell can hold a nearer hit; the walk has a hard bound of one
// step per cell along each axis. It walks the shots' own index of the stage
// (Floor_grid::trace_cells, tight lists in small cells); a stage without that index,
// or a width that would need more than two neighbour cells either side, walks the
// floor grid's cells instead. map_trace_exhaustive tests every triangle and is the
// reference both walks must agree with.
#include "data/floor/floor_grid.h"

#include <vector>

struct Map_trace_hit {
    int result = 0;                   // 0 no hit; else 1 + the triangle's blocking flag
    int32_t triangle = -1;            // index of the triangle hit
    Vec3 contact;                     // the contact point
    float distance = 0.0f;            // of the contact from the start, along the segment
};

Map_trace_hit map_trace(const Floor_grid& grid, Vec3 start, Vec3 end, float width, Vec3 facing, int bounce);
Map_trace_hit map_trace_exhaustive(const std::vector<_FLOORTRIANGLE>& triangles, Vec3 start, Vec3 end, float width,
                                   Vec3 facing, int bounce);
