/*
 * Keeps a short history of points per shot, newest entry first in one flat array, and builds
 * triangle strips from it for the draw list. Reserving must succeed before a push stores anything,
 * and two pushes are needed before a ribbon appears. The buffer records no stride, so reserve,
 * push and ribbon must be given the same number of points per entry.
 */
#include "game/shots/shot_trail.h"

#include "data/math/angles.h"
#include "game/draw/draw_list.h"

#include <algorithm>
#include <new>

namespace {

// Scratch item the ribbons are built in before the list copies them (the item is large).
_DRAWITEM& ribbon_item() {
    thread_local _DRAWITEM item;
    return item;
}

}  // namespace

bool shot_trail_reserve(_PLSHOT& shot, int32_t entries, int32_t points) {
    const int32_t needed = entries * points;
    // A buffer that is already large enough keeps its history; growing starts again with no
    // entries.
    if (shot.trail_points && shot.trail_capacity >= needed) return true;
    delete[] shot.trail_points;
    shot.trail_points = new (std::nothrow) Vec3[static_cast<size_t>(needed)]();
    shot.trail_capacity = shot.trail_points ? needed : 0;
    shot.trail_entries = 0;
    return shot.trail_points != nullptr;
}

void shot_trail_push(_PLSHOT& shot, int32_t entries, int32_t points, const Vec3* local, float pitch, float yaw) {
    if (!shot.trail_points || shot.trail_capacity < entries * points || entries <= 0) return;
    Vec3* p = shot.trail_points;
    // The ranges overlap, hence the copy from the back. With 3 entries of 2 points, elements 0 to
    // 3 move to 2 to 5 and the oldest pair is overwritten.
    std::copy_backward(p, p + (entries - 1) * points, p + entries * points);
    for (int32_t i = 0; i < points; ++i) p[i] = shot.position + rotate_xy_deg(pitch, yaw, local[i]);
    shot.trail_entries = std::min(shot.trail_entries + 1, entries);
}

void shot_trail_two_ribbon_points(float w, float d, Vec3 (&out)[4]) {
    const Vec3 depth{0.0f, 0.0f, d};
    // This pair lies along the y axis and the next along x, so the ribbons cross; first = 0 or 2
    // selects one.
    out[0] = rotate_z_deg(90.0f, {w, 0.0f, 0.0f}) + depth;
    out[1] = rotate_z_deg(90.0f, {-w, 0.0f, 0.0f}) + depth;
    out[2] = {w, 0.0f, d};
    out[3] = {-w, 0.0f, d};
}

void shot_trail_ribbon(_DRAWLIST& list, const _PLSHOT& shot, int32_t points, int32_t first, int32_t n, Ribbon_u u,
                       uint32_t flags, int8_t model_index) {
    if (!shot.trail_points || first < 0 || first + 1 >= points) return;
    n = std::min({n, shot.trail_entries, DRAW_STRIP_VERTICES / 2});
    if (n < 2) return;
    _DRAWITEM& item = ribbon_item();
    item.init();
    item.set(flags, model_index, 0, shot.position, matrix_identity());
    item.strip_count = 2 * n;
    for (int32_t i = 0; i < n; ++i) {
        const float tu = u(i, n);
        for (int32_t side = 0; side < 2; ++side) {
            Skin_vertex& v = item.strip[2 * i + side];
            const Vec3 p = shot.trail_points[i * points + first + side];
            v.position[0] = p.x;
            v.position[1] = p.y;
            v.position[2] = p.z;
            v.normal[0] = 0.0f;
            v.normal[1] = 0.0f;
            v.normal[2] = -1.0f;
            v.diffuse = DRAW_COLOUR_OPAQUE;
            v.uv[0] = tu;
            v.uv[1] = static_cast<float>(side);
        }
    }
    list.add(item);
}
