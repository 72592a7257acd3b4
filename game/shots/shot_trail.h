#pragma once
// Trail history and ribbons of the shots that leave a trail (client only, visual).
//
// The history is E entries of P points, entry 0 the newest, kept in the shot's
// trail_points buffer; a ribbon is a triangle strip through two points of each of the
// newest n entries, queued as one draw item. Nothing here is read by the simulation:
// on the server (no effect list) the buffers are never made.
#include "game/shots/shot.h"

struct _DRAWLIST;

// The buffer for entries x points, made on first use; false when it cannot be had.
bool shot_trail_reserve(_PLSHOT& shot, int32_t entries, int32_t points);
// Shift the entries one place toward the tail (the last is dropped) and store the
// new entry 0: position + rotate_xy_deg(pitch, yaw, local[i]) for each local point.
void shot_trail_push(_PLSHOT& shot, int32_t entries, int32_t points, const Vec3* local, float pitch, float yaw);
// The four local points of a two-ribbon trail of half-width w at depth d:
// rotate_z_deg(90) of (w, 0, 0) and (-w, 0, 0), each plus (0, 0, d), then (w, 0, d)
// and (-w, 0, d).
void shot_trail_two_ribbon_points(float w, float d, Vec3 (&out)[4]);

// Texture u of strip pair i of n.
using Ribbon_u = float (*)(int32_t i, int32_t n);
// Queue one ribbon: for i < n (capped at the entries written and the strip's room)
// the pair (point first of entry i, v 0) and (point first + 1, v 1), normal (0, 0, -1),
// opaque white, as a strip item with the flags and model index at position with the
// identity matrix. Nothing when fewer than two pairs.
void shot_trail_ribbon(_DRAWLIST& list, const _PLSHOT& shot, int32_t points, int32_t first, int32_t n, Ribbon_u u,
                       uint32_t flags, int8_t model_index);
