// Machines against the walls of the starter stages: the wall pass that skips walls by
// their boxes (the trace index's) pushes, bounces and reports exactly as the pass that
// has no boxes to skip by.
#include "game/player/map_collision.h"
#include "game/player/player_data.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/scripted_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

class MapCollisionStarter : public data_test::Bin_folder_test {};

TEST_F(MapCollisionStarter, SkippingWallsByBoxChangesNothing) {
    player_test::on_starter_stages([](const Floor_grid& with_boxes) {
        ASSERT_TRUE(with_boxes.trace_cells.ready(with_boxes.triangles.size()));
        Floor_grid without_boxes = with_boxes;
        without_boxes.trace_cells.clear();

        // Walls to stand beside: points on them, the machine placed within its reach.
        std::vector<const _FLOORTRIANGLE*> walls;
        for (const _FLOORTRIANGLE& t : with_boxes.triangles)
            if (t.blocking > 0) walls.push_back(&t);
        ASSERT_FALSE(walls.empty());
        std::mt19937 rng(37);
        std::uniform_int_distribution<size_t> pick(0, walls.size() - 1);
        std::uniform_real_distribution<float> share(0, 1), off(-90, 90), unit(-1, 1), size(15, 60);
        int pushed = 0;
        for (int i = 0; i < 6000; ++i) {
            const _FLOORTRIANGLE& w = *walls[pick(rng)];
            float a = share(rng), b = share(rng);
            if (a + b > 1) a = 1 - a, b = 1 - b;
            const Vec3 on = w.corners[0] + (w.corners[1] - w.corners[0]) * a + (w.corners[2] - w.corners[0]) * b;
            const Vec3 direction = vec3_normalize({unit(rng), i % 4 == 0 ? unit(rng) : 0.0f, unit(rng)});
            auto make = [&] {
                auto p = std::make_unique<_PLAYERDATA>();
                p->voice.hit_range = size(rng);
                p->voice.mid_hight = size(rng) * 2;
                p->voice.hit_head = size(rng);
                p->position = on + Vec3{off(rng), off(rng) - p->voice.mid_hight, off(rng)};
                p->match.eye = p->position + Vec3{0, p->voice.mid_hight, 0};
                p->direction = i % 7 == 0 ? Vec3{} : direction;
                p->speed = 12;
                p->velocity = p->direction * p->speed;
                return p;
            };
            const auto state = rng;
            auto boxed = make();
            rng = state;  // the same machine again
            auto plain = make();
            const int got = boxed->collide_with_map(with_boxes);
            const int want = plain->collide_with_map(without_boxes);
            ASSERT_EQ(got, want) << "machine " << i;
            ASSERT_EQ(boxed->position, plain->position) << "machine " << i;
            ASSERT_EQ(boxed->velocity, plain->velocity) << "machine " << i;
            ASSERT_EQ(boxed->direction, plain->direction) << "machine " << i;
            pushed += got != 0;
        }
        EXPECT_GT(pushed, 500);  // many machines meet a wall
    });
}

}  // namespace
