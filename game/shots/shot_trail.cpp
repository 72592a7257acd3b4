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
    std::copy_backward(p, p + (entries - 1) * points, p + entries * points);
    for (int32_t i = 0; i < points; ++i) p[i] = shot.position + rotate_xy_deg(pitch, yaw, local[i]);
    shot.trail_entries = std::min(shot.trail_entries + 1, entries);
}

float shot_ribbon_u_twice(int32_t i, int32_t n) {
    const float u = 2.0f - static_cast<float>(i) * 2.0f / static_cast<float>(n - 1);
    return u > 1.0f ? u - 1.0f : u;
}

void shot_trail_two_ribbon_points(float w, float d, Vec3 (&out)[4]) {
    const Vec3 depth{0.0f, 0.0f, d};
    out[0] = rotate_z_deg(90.0f, {w, 0.0f, 0.0f}) + depth;
    out[1] = rotate_z_deg(90.0f, {-w, 0.0f, 0.0f}) + depth;
    out[2] = {w, 0.0f, d};
    out[3] = {-w, 0.0f, d};
}

namespace {

// The scratch item, started as a strip at position with the identity matrix.
_DRAWITEM& strip_item(uint32_t flags, int8_t model_index, Vec3 position, int32_t count) {
    _DRAWITEM& item = ribbon_item();
    item.init();
    item.set(flags, model_index, 0, position, matrix_identity());
    item.strip_count = count;
    return item;
}

void write_vertex(Skin_vertex& v, Vec3 p, float u, float tv) {
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.normal[0] = 0.0f;
    v.normal[1] = 0.0f;
    v.normal[2] = -1.0f;
    v.diffuse = DRAW_COLOUR_OPAQUE;
    v.uv[0] = u;
    v.uv[1] = tv;
}

// A ribbon through the newest n written entries; uv(i, n, side) gives each vertex's texture point.
template <class Uv>
void queue_ribbon(_DRAWLIST& list, const _PLSHOT& shot, int32_t points, int32_t first, int32_t n, Uv uv,
                  uint32_t flags, int8_t model_index) {
    if (!shot.trail_points || first < 0 || first + 1 >= points) return;
    n = std::min({n, shot.trail_entries, DRAW_STRIP_VERTICES / 2});
    if (n < 2) return;
    _DRAWITEM& item = strip_item(flags, model_index, shot.position, 2 * n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t side = 0; side < 2; ++side) {
            const Ribbon_uv t = uv(i, n, side);
            write_vertex(item.strip[2 * i + side], shot.trail_points[i * points + first + side], t.u, t.v);
        }
    list.add(item);
}

}  // namespace

void shot_trail_ribbon(_DRAWLIST& list, const _PLSHOT& shot, int32_t points, int32_t first, int32_t n, Ribbon_u u,
                       uint32_t flags, int8_t model_index) {
    queue_ribbon(
        list, shot, points, first, n,
        [u](int32_t i, int32_t count, int32_t side) { return Ribbon_uv{u(i, count), static_cast<float>(side)}; },
        flags, model_index);
}

void shot_trail_ribbon_uv(_DRAWLIST& list, const _PLSHOT& shot, int32_t points, int32_t first, int32_t n,
                          Ribbon_pair_uv uv, uint32_t flags, int8_t model_index) {
    queue_ribbon(
        list, shot, points, first, n, [uv](int32_t i, int32_t count, int32_t) { return uv(i, count); }, flags,
        model_index);
}

void shot_strip_item(_DRAWLIST& list, uint32_t flags, int8_t model_index, Vec3 position, const Strip_point* points,
                     int32_t count) {
    count = std::min(count, DRAW_STRIP_VERTICES);
    if (count <= 0) return;
    _DRAWITEM& item = strip_item(flags, model_index, position, count);
    for (int32_t i = 0; i < count; ++i) write_vertex(item.strip[i], points[i].at, points[i].u, points[i].v);
    list.add(item);
}
