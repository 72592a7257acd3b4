#pragma once
// Small fixtures of the player logic's tests: a standing machine with round numbers,
// the requests it queued, and a random source that counts its draws.
#include "data/floor/floor_grid.h"
#include "game/core/random_source.h"
#include "game/player/player_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace player_test {

// A living machine of character 0 on the floor, id 1 of team 0, 1000 armour, weight
// 1.0, body radius 25, eye 55 above its feet at the origin, facing +z.
inline void make_standing(_PLAYERDATA& p) {
    p.id = 1;
    p.character = 0;
    p.match.team = 0;
    p.hp = p.max_hp = 1000;
    p.grounded = 1;
    p.match.life_state = 0;
    p.match.motion = p.match.requested_motion = 0;
    p.voice.hit_weight = 1.0f;
    p.voice.hit_range = 25.0f;
    p.voice.mid_hight = 55.0f;
    p.voice.hit_head = 55.0f;
    p.status.stop_wait = 0.8f;
    p.match.eye = {0.0f, 55.0f, 0.0f};
    p.match.view_dir = {0.0f, 0.0f, 1.0f};
    p.match.last_attacker = p.match.prev_attacker = NO_PLAYER;
}

// A flat floor: two triangles making the square -1000..1000 at height 0.
struct Flat_floor {
    Floor_grid grid;
    Flat_floor() {
        grid.triangles.push_back(floor_triangle_make({-1000, 0, -1000}, {-1000, 0, 1000}, {1000, 0, 1000}, 0));
        grid.triangles.push_back(floor_triangle_make({-1000, 0, -1000}, {1000, 0, 1000}, {1000, 0, -1000}, 0));
        grid.minimum = {-1000, -200, -1000};
        grid.maximum = {1000, 600, 1000};
        EXPECT_TRUE(grid.build());
    }
};

// The requests in the machine's queue, oldest first.
inline std::vector<_SHOTREQUEST> requests_of(const _PLAYERDATA& p) {
    std::vector<_SHOTREQUEST> out;
    p.requests.for_each([&out](const _SHOTREQUEST& r) { out.push_back(r); });
    return out;
}

// A seeded source that counts its draws, installed for the test's lifetime.
class Counting_random final : public Random_source {
public:
    explicit Counting_random(uint64_t seed = 5) : inner_(seed) { set_simulation_random(this); }
    ~Counting_random() override { set_simulation_random(nullptr); }
    uint32_t next() override {
        ++draws;
        return inner_.next();
    }
    int draws = 0;

private:
    Seeded_random inner_;
};

} // namespace player_test
