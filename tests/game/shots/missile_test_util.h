#pragma once
// Helpers of the trail missile tests: ribbon items read back from the effect list and
// the angles a burst of a reversed flight carries.
#include "tests/game/shots/shot_fixture.h"

#include "data/math/angles.h"

#include <optional>
#include <vector>

namespace missile_test {

// The strip items of the effect list, first to last.
inline std::vector<const _DRAWITEM*> strips(const _DRAWLIST& list) {
    std::vector<const _DRAWITEM*> out;
    for (const _DRAWITEM* item = list.first(); item; item = item->next)
        if (item->flags & DRAW_STRIP) out.push_back(item);
    return out;
}

// Items of the effect list that are not strips, of the model index (and flags, when given).
inline int count_models(const _DRAWLIST& list, int8_t model, std::optional<uint32_t> flags = std::nullopt) {
    int n = 0;
    for (const _DRAWITEM* item = list.first(); item; item = item->next)
        if (!(item->flags & DRAW_STRIP) && item->model_index == model && (!flags || item->flags == *flags)) ++n;
    return n;
}

// Vertex pairs of the first ribbon drawn this frame (0 when none).
inline int32_t ribbon_pairs(const _DRAWLIST& list) {
    const auto items = strips(list);
    return items.empty() ? 0 : items.front()->strip_count / 2;
}

// The burst angles of a missile flying along direction that is touched: the reverse of
// the flight's angles.
inline void reversed_angles(Vec3 direction, float& pitch, float& yaw) {
    direction_to_angles(direction, yaw, pitch);
    reverse_angles(yaw, pitch);
}

// The burst a missile asks for where it meets triangle `triangle` of the stage: at the
// contact point, facing along the triangle's normal, harmless, scale 1.
inline _SHOTREQUEST wall_burst(const shot_test::World& world, size_t triangle, int32_t kind, Vec3 contact,
                               float size, uint8_t sound) {
    const Plane& plane = world.grid.triangles[triangle].plane;
    float yaw, pitch;
    direction_to_angles({plane.a, plane.b, plane.c}, yaw, pitch);
    return shot_test::expected_request(kind, 1, 1, contact, {}, 0, 0, pitch, yaw, size, 1.0f, sound);
}

}  // namespace missile_test
