// The camera pulled in front of the walls between it and the head, against the same
// pull testing every triangle of the camera's cell, on the starter stages.
#include "data/hit/shape_test.h"
#include "game/player/player_view.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/scripted_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Every triangle of the camera's cell near enough to it, in the list's order: each
// one the segment to the head passes moves the camera in front of it.
Vec3 pull_testing_every_triangle(const Floor_grid& grid, Vec3 camera, Vec3 head, bool skip_see_through) {
    const int32_t cell = grid.cell_index(camera.x, camera.y, camera.z);
    if (cell < 0 || static_cast<size_t>(cell) >= grid.cells.size()) return camera;
    for (const int32_t index : grid.cells[static_cast<size_t>(cell)]) {
        const _FLOORTRIANGLE* t = grid.triangle_at(index);
        if (!t || (skip_see_through && t->blocking >= 2)) continue;
        if (!(vec3_length(camera - t->centre) <= t->radius + 1.0f)) continue;
        Vec3 contact;
        if (!segment_triangle_hit(contact, t->corners, camera, head, 1.0f, t->plane)) continue;
        const Vec3 moved = contact + Vec3{t->plane.a, t->plane.b, t->plane.c} * 3.0f;
        if (std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z)) camera = moved;
    }
    return camera;
}

class CameraPull : public data_test::Bin_folder_test {};

TEST_F(CameraPull, SameCameraAsTestingEveryTriangleOnTheStarterStages) {
    player_test::on_starter_stages([](const Floor_grid& grid) {
        std::mt19937 rng(31);
        std::uniform_real_distribution<float> x(grid.minimum.x, grid.maximum.x), y(-100, 1500),
            z(grid.minimum.z, grid.maximum.z), off(-1, 1), length(20, 900);
        int pulled = 0;
        for (int i = 0; i < 20000; ++i) {
            const Vec3 head{x(rng), y(rng), z(rng)};
            const Vec3 camera = head + vec3_normalize({off(rng), off(rng) * 0.5f, off(rng)}) * length(rng);
            const bool skip = i % 2 == 1;
            const Vec3 expected = pull_testing_every_triangle(grid, camera, head, skip);
            const Vec3 got = pull_camera_in_front_of_walls(grid, camera, head, skip);
            ASSERT_EQ(got, expected) << "camera " << i;
            pulled += !(got == camera);
        }
        EXPECT_GT(pulled, 1000);  // many cameras meet a wall
    });
}

}  // namespace
