#pragma once
// A small stage for shot tests: a floor at y 0 over x and z -2000..2000, a wall of
// flag 0 at z 1000 facing -z, one of flag 1 at x 1000 facing -x and one of flag 2 at
// x -1000 facing +x (each y 0..1000, 3000 wide), a grid of 400-unit cells over
// -2000..2000 x -400..1200 x -2000..2000; an owner machine (slot 0, id 1) and a
// target machine (slot 1, id 2), and the lists an update writes into (the owner's hit
// list and the shared one).
#include "data/floor/floor_grid.h"
#include "data/floor/floor_terrain.h"
#include "game/core/random_source.h"
#include "game/draw/draw_list.h"
#include "game/player/player_data.h"
#include "game/shots/shot.h"
#include "game/shots/shot_frame.h"
#include "game/shots/shot_kinds.h"
#include "data/model/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace shot_test {

// Two triangles over the rectangle a-b-c-d (in order round it), turned so that their
// plane normal points along facing.
inline void add_quad(Floor_grid& grid, Vec3 a, Vec3 b, Vec3 c, Vec3 d, int8_t flag, Vec3 facing) {
    for (auto [p, q, r] : {std::tuple{a, b, c}, std::tuple{a, c, d}}) {
        _FLOORTRIANGLE t = floor_triangle_make(p, q, r, flag);
        if (vec3_dot({t.plane.a, t.plane.b, t.plane.c}, facing) < 0.0f) t = floor_triangle_make(p, r, q, flag);
        grid.triangles.push_back(t);
    }
}

// Link the stage's triangles that share an edge (both corners at the same points), as a
// stage import does: a mover on the floor then walks across the diagonal of a quad
// instead of stepping off the floor there. The stage of World leaves them open.
inline void link_shared_edges(Floor_grid& grid) {
    std::vector<Vec3> points;
    std::vector<std::array<int32_t, 3>> faces;
    for (const _FLOORTRIANGLE& t : grid.triangles) {
        std::array<int32_t, 3> face{};
        for (int k = 0; k < 3; ++k) {
            const auto found = std::find(points.begin(), points.end(), t.corners[k]);
            face[static_cast<size_t>(k)] = static_cast<int32_t>(found - points.begin());
            if (found == points.end()) points.push_back(t.corners[k]);
        }
        faces.push_back(face);
    }
    floor_link_neighbours(faces, grid.triangles);
}

inline void make_stage(Floor_grid& grid) {
    grid.minimum = {-2000, -400, -2000};
    grid.maximum = {2000, 1200, 2000};
    add_quad(grid, {-2000, 0, -2000}, {2000, 0, -2000}, {2000, 0, 2000}, {-2000, 0, 2000}, 0, {0, 1, 0});
    add_quad(grid, {-1500, 0, 1000}, {1500, 0, 1000}, {1500, 1000, 1000}, {-1500, 1000, 1000}, 0, {0, 0, -1});
    add_quad(grid, {1000, 0, -1500}, {1000, 0, 1500}, {1000, 1000, 1500}, {1000, 1000, -1500}, 1, {-1, 0, 0});
    add_quad(grid, {-1000, 0, -1500}, {-1000, 0, 1500}, {-1000, 1000, 1500}, {-1000, 1000, -1500}, 2, {1, 0, 0});
    grid.build();
}

struct World {
    Floor_grid grid;
    _PLAYERDATA owner, target;
    _PLAYERDATA* players[2] = {&owner, &target};
    _HITLIST owner_hits;
    _HITLIST shared_hits;
    Shot_request_queue requests;
    _DRAWLIST effects;
    Shot_list shots;
    Seeded_random random{5};

    World() {
        make_stage(grid);
        owner.id = 1;
        target.id = 2;
        owner.match.eye = {0, -5000, 0};
        target.match.eye = {0, -5000, 0};
        effects.camera_position = {0, 20000, 0};
        set_simulation_random(&random);
    }
    ~World() { set_simulation_random(nullptr); }

    // Arguments of the match step on a client (visuals 1) or of the server (no draw list).
    Shot_update_args args(bool client = true) {
        Shot_update_args a;
        a.floor = &grid;
        a.owner_hits = &owner_hits;
        a.shared_hits = &shared_hits;
        a.player_count = 2;
        a.players = players;
        a.requests = &requests;
        a.effect_draws = client ? &effects : nullptr;
        a.spawn_visuals = client ? 1 : 0;
        return a;
    }

    // A shot of kind at position with velocity, damage 30, blow 6, owner id 1, team 1,
    // size 1, scale 1, owned by slot 0 (or -1 with slot 255).
    _PLSHOT* spawn(int32_t kind, Vec3 position, Vec3 velocity, float pitch = 0, float yaw = 0, uint8_t slot = 0,
                   float size = 1.0f) {
        _SHOTREQUEST r{};
        r.set_with_target(kind, slot, 1, 1, 30, 6, position, velocity, pitch, yaw, size, 1.0f, 2);
        return create_shot(shots, slot == 255 ? -1 : slot, 500, &grid, {}, {}, r);
    }

    std::vector<_SHOTREQUEST> take_requests() {
        std::vector<_SHOTREQUEST> out;
        _SHOTREQUEST r;
        while (requests.pop(r)) out.push_back(r);
        return out;
    }
};

// Updates until the shot ends; the number of the update that ended it (0: not within limit).
inline uint32_t run_to_end(_PLSHOT& shot, const Shot_update_args& args, uint32_t limit = 8000) {
    for (uint32_t n = 1; n <= limit; ++n) {
        if (shot.update(args)) return n;
        if (args.owner_hits) args.owner_hits->init();
        if (args.shared_hits) args.shared_hits->init();
    }
    return 0;
}

// A request as the match code should queue it, written field by field (owner slot
// 255, every padding byte and link 0).
inline _SHOTREQUEST expected_request(int32_t kind, int32_t owner, int32_t team, Vec3 position, Vec3 velocity,
                                     int32_t damage, int32_t blow, float pitch, float yaw, float size, float scale,
                                     uint8_t sound) {
    _SHOTREQUEST r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.kind = kind;
    r.owner_id = owner;
    r.team = team;
    r.owner_slot = 255;
    r.damage = damage;
    r.blow = blow;
    r.position = position;
    r.velocity = velocity;
    r.pitch = pitch;
    r.yaw = yaw;
    r.size = size;
    r.hit_scale = scale;
    r.sound = sound;
    return r;
}

// A value on the 0.0001 grid of the rotations: n steps.
inline float grid(int32_t n) { return static_cast<float>(n) * 0.0001f; }

// What a volume delivers and where it stands, for expect_volume.
struct Volume {
    uint8_t shape;
    int32_t hit_class;
    int32_t damage, blow;
    float radius, scale;
    int32_t group;
    Vec3 a, b;                        // its two points (a template's are zero)
};

// A volume of owner id 1, team 1, compared field by field (label names the case).
inline void expect_volume(const _HITDATA& h, const Volume& v, const std::string& label) {
    EXPECT_EQ(h.shape, v.shape) << label;
    EXPECT_EQ(h.hit_class, v.hit_class) << label;
    EXPECT_EQ(h.damage, v.damage) << label;
    EXPECT_EQ(h.blow, v.blow) << label;
    EXPECT_FLOAT_EQ(h.radius, v.radius) << label;
    EXPECT_EQ(h.scale, v.scale) << label;
    EXPECT_EQ(h.group, v.group) << label;
    EXPECT_EQ(h.point_a, v.a) << label;
    EXPECT_EQ(h.point_b, v.b) << label;
    EXPECT_EQ(h.owner_id, 1) << label;
    EXPECT_EQ(h.team, 1) << label;
}

// Each component within tolerance.
inline void expect_near(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline bool same_bytes(const _SHOTREQUEST& a, const _SHOTREQUEST& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace shot_test
