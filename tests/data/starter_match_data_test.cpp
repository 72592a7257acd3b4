// The starter data a match loads besides the rules: four machines with their models,
// hit models and two variants each, the 73 shot models, the overlay textures, and
// the two stages with spawn points for every group a match takes from, walls and
// kill zones.
#include "data/chara/character_roster.h"
#include "data/hit/hitbox_list.h"
#include "data/image.h"
#include "data/model/model_manager.h"
#include "data/model/mqo.h"
#include "data/pack.h"

#include "starter_roster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using data_test::STARTER_MACHINES;

class StarterMatchData : public data_test::Starter_roster_test {};

TEST_F(StarterMatchData, FourMachinesWithTheirModelsAndTwoVariantsEach) {
    EXPECT_EQ(loaded_, STARTER_MACHINES);
    EXPECT_TRUE(out_.empty()) << out_;
    Model_manager models(Model_variant::client);
    std::set<std::string> model_files;
    for (int c = 0; c < STARTER_MACHINES; ++c) {
        const Character_entry* entry = roster_.character(c);
        ASSERT_NE(entry, nullptr) << c;
        EXPECT_GE(roster_.variant_count(c), 2) << c;
        for (int v = 0; v < 2; ++v) {
            const _PLAYERSTATUS* s = roster_.status(c, v);
            ASSERT_NE(s, nullptr) << c << "/" << v;
            EXPECT_GT(s->max_hp, 0) << c << "/" << v;
        }
        const std::string console = data_test::console_of([&] { EXPECT_TRUE(models.load_character(entry->definition)) << c; });
        EXPECT_TRUE(console.empty()) << console;
        const Model_slot& slot = models.characters[static_cast<size_t>(c)];
        for (Model_detail d : {MODEL_MAIN, MODEL_MIDDLE, MODEL_FAR}) {
            ASSERT_NE(slot.get(d), nullptr) << c << " detail " << int(d);
            EXPECT_FALSE(slot.get(d)->meshes.empty()) << c << " detail " << int(d);
        }
        EXPECT_EQ(slot.main()->bone_count, 21u) << c;   // the 12 of the body and the weapons' named mounts
        EXPECT_FALSE(slot.main()->motions.motions.empty()) << c;
        _HITBOXLIST hits;
        EXPECT_TRUE(load_hitboxes(CHARACTER_ARCHIVE, entry->definition.hit.file, hits));
        EXPECT_EQ(hits.count, 7) << c;   // one box per bone that can be hit
        hitbox_list_clear(hits);
        model_files.insert(entry->definition.mqo.file);
    }
    EXPECT_EQ(model_files.size(), static_cast<size_t>(STARTER_MACHINES)) << "every machine wears its own model";
}

TEST_F(StarterMatchData, AllShotModelsParseAndTheFieldIsItsFullSize) {
    for (int n = 0; n < SHOT_MODEL_SLOTS; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "shot%03d.mqo", n);
        mqo document;
        ASSERT_TRUE(load_mqo(document, "trchara", name)) << name;
        ASSERT_EQ(document.objects.count("shot"), 1u) << name;
        EXPECT_GE(document.objects.at("shot").faces.size(), 2u) << name;
        ASSERT_EQ(document.materials.size(), 1u) << name;
    }
    // The slowing field is drawn as model 63 scaled by its size factor over a sphere
    // of radius 64: the model is that sphere.
    mqo field;
    ASSERT_TRUE(load_mqo(field, "trchara", "shot063.mqo"));
    float reach = 0.0f;
    for (const Vec3& p : field.objects.at("shot").vertices) reach = std::max(reach, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    EXPECT_NEAR(reach, 64.0f, 0.01f);
}

TEST_F(StarterMatchData, OverlayTexturesDecode) {
    std::vector<std::string> names;
    for (int n = 0; n <= 13; ++n) names.push_back("tag" + std::to_string(n) + ".png");
    names.push_back("shot063.png");
    for (const std::string& name : names) {
        Pack_data h;
        ASSERT_TRUE(pack_registry().load("trchara", name, h)) << name;
        qv::Image_rgba image;
        ASSERT_TRUE(qv::decode_image(h.data, h.size, image)) << name;
        EXPECT_EQ(image.width, image.height) << name;
        EXPECT_EQ(image.width & (image.width - 1), 0) << name << ": a power of two";
    }
}

// ---- the stages -----------------------------------------------------------------------

class StarterStages : public data_test::Bin_folder_test {
protected:
    void load(const char* stem, Map_data& map) {
        map.reset();
        const std::string file = std::string(stem) + ".mqo";
        // Only success is checked here: the import may note the upright walls in a line.
        data_test::console_of([&] {
            ASSERT_TRUE(models_.create_map_model(models_.stage, models_.stage_textures, std::string("map\\") + stem, file, map));
        });
        ASSERT_TRUE(map.grid.build());
    }
    // Spawn points per group; every point stands on walkable floor at its height.
    static std::vector<int> groups_of(const Map_data& map) {
        std::vector<int> count(SPAWN_GROUP_COUNT);
        for (const _SPAWNPOINT& p : map.spawn_points) {
            ++count[p.group];
            int32_t cached = -1;
            const int32_t floor = map.grid.find_floor(cached, p.position + Vec3{0, 1, 0});
            EXPECT_GE(floor, 0) << p.position.x << " " << p.position.z;
            if (floor >= 0) {
                EXPECT_NEAR(map.grid.height_at(floor, p.position.x, p.position.z), p.position.y, 0.01f);
            }
        }
        return count;
    }
    static int count_kind(const Map_data& map, int8_t kind) {
        int n = 0;
        for (const _FLOORTRIANGLE& t : map.grid.triangles) n += t.blocking == kind;
        return n;
    }

    Model_manager models_{Model_variant::server};
};

TEST_F(StarterStages, Map00HasRoomForEightInEveryStartGroupAndAFencedPit) {
    Map_data map;
    load("map00", map);
    const std::vector<int> groups = groups_of(map);
    for (int g : {0, 1, 2}) EXPECT_GE(groups[g], 8) << "group " << g;
    for (int g : {4, 6, 7}) EXPECT_GE(groups[g], 1) << "group " << g;
    // The water pit (x 800..1200, z -1200..-800) has no floor; its dead floor lies under
    // the water, 120 below the floor beside it, out of reach of a machine standing or
    // landing by the rim; over the rim's two inner edges stands a see-through fence
    // facing out of the pit, as high as the border walls.
    int sunk = 0, fence = 0;
    for (const _FLOORTRIANGLE& t : map.grid.triangles) {
        if (t.blocking == FLOOR_KIND_DEAD && t.centre.y > -200.0f) {
            ++sunk;
            for (const Vec3& c : t.corners) EXPECT_EQ(c.y, -120.0f);
            EXPECT_GE(t.centre.x, 800.0f);
            EXPECT_LE(t.centre.z, -800.0f);
        }
        if (t.blocking == FLOOR_KIND_REGION) {
            ++fence;
            EXPECT_EQ(t.plane.b, 0.0f) << "the fence stands upright";
            const float out = t.plane.a * (t.centre.x - 1000.0f) + t.plane.c * (t.centre.z + 1000.0f);
            EXPECT_GT(out, 0.0f) << "it faces out of the pit";
            float top = -1e9f;
            for (const Vec3& c : t.corners) top = std::max(top, c.y);
            EXPECT_EQ(top, 4600.0f);   // 4000 above the highest floor, the pillar's top
        }
    }
    EXPECT_EQ(sunk, 2);
    EXPECT_EQ(fence, 4);
    for (const Vec3 pit : {Vec3{850, 50, -850}, Vec3{1000, 50, -1000}, Vec3{1150, 50, -1150}}) {
        int32_t cached = -1;
        EXPECT_EQ(map.grid.find_floor(cached, pit), -1) << pit.x << " " << pit.z;
    }
}

TEST_F(StarterStages, Map01IsAWalledYardWithASunkenKillZone) {
    Map_data map;
    load("map01", map);
    const std::vector<int> groups = groups_of(map);
    for (int g : {0, 1, 2}) EXPECT_EQ(groups[g], 8) << "group " << g;
    EXPECT_EQ(groups[4], 4);
    EXPECT_EQ(groups[6], 1);
    EXPECT_EQ(groups[7], 1);
    EXPECT_EQ(groups[3] + groups[5], 0);

    // 32 floor cells of two triangles (two of them under the pillars), the pillars'
    // tops, the dead floor's two, 64 wall triangles (24 panels round the yard, 4 on each
    // of two pillars) and the abyss's fence of 8 see-through panels.
    ASSERT_EQ(map.grid.triangles.size(), 150u);
    EXPECT_EQ(count_kind(map, FLOOR_KIND_GROUND), 60 + 4);
    EXPECT_EQ(count_kind(map, FLOOR_KIND_DEAD), 2);
    EXPECT_EQ(count_kind(map, FLOOR_KIND_REGION), 16);
    int walls = 0;
    const Vec3 pillars[2] = {{-600, 0, 200}, {600, 0, -200}};
    for (const _FLOORTRIANGLE& t : map.grid.triangles) {
        if (t.plane.b != 0.0f) continue;
        if (t.blocking == FLOOR_KIND_REGION) {
            // The abyss's fence faces out of the abyss, on its rim, as high as the border walls.
            EXPECT_GT(t.plane.a * t.centre.x + t.plane.c * t.centre.z, 0.0f) << t.centre.x << " " << t.centre.z;
            EXPECT_NEAR(std::max(std::fabs(t.centre.x), std::fabs(t.centre.z)), 400.0f, 1.0f);
            continue;
        }
        ++walls;
        EXPECT_EQ(t.blocking, FLOOR_KIND_SOLID);
        const Vec3 n{t.plane.a, 0, t.plane.c};
        const Vec3 c = t.centre;
        // Walls round the yard face its middle; pillar walls face away from their pillar.
        Vec3 away{-c.x, 0, -c.z};
        if (std::fabs(c.x) < 1199.0f && std::fabs(c.z) < 1199.0f) {
            const Vec3& p = std::fabs(c.x - pillars[0].x) + std::fabs(c.z - pillars[0].z) <
                                    std::fabs(c.x - pillars[1].x) + std::fabs(c.z - pillars[1].z)
                                ? pillars[0]
                                : pillars[1];
            away = {c.x - p.x, 0, c.z - p.z};
        }
        EXPECT_GT(n.x * away.x + n.z * away.z, 0.0f) << c.x << " " << c.y << " " << c.z;
    }
    EXPECT_EQ(walls, 64);
    // The dead floor lies 250 below the yard, under all of it; under the abyss nothing
    // lies between it and the rim.
    for (const _FLOORTRIANGLE& t : map.grid.triangles) {
        if (t.blocking != FLOOR_KIND_DEAD) continue;
        EXPECT_NEAR(t.centre.y, -250.0f, 0.01f);
    }
    for (const Vec3 abyss : {Vec3{-350, 50, -350}, Vec3{0, 50, 0}, Vec3{350, 50, 350}}) {
        int32_t cached = -1;
        EXPECT_EQ(map.grid.find_floor(cached, abyss), -1) << abyss.x << " " << abyss.z;
    }
    int32_t w = 0, h = 0;
    EXPECT_TRUE(data_test::image_size("map\\map01", "map01.png", w, h)) << "the preview";
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
}

// Every starter stage keeps its machines: each outer edge of its floor has a wall
// standing on it that faces the stage, with no gap along any side, and a kill floor
// facing up lies under all of the stage a little below its lowest floor.
TEST_F(StarterStages, EveryStageIsWalledAllRoundAndHasAKillFloorUnderIt) {
    struct Case {
        const char* stem;
        float low_x, high_x, low_z, high_z;   // the floor's extent
        float kill_y;                          // 250 below the lowest floor, at 0
    };
    const Case cases[] = {
        {"map00", -1200, 1200, -1200, 2000, -250},
        {"map01", -1200, 1200, -1200, 1200, -250},
    };
    auto upright = [](const _FLOORTRIANGLE& t) { return t.plane.b == 0.0f; };
    auto inside = [](const _FLOORTRIANGLE& t, float x, float z) {
        for (const Floor_edge_line& e : t.edges)
            if (e.a * x + e.b * z + e.c < 0.0f) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        Map_data map;
        load(c.stem, map);
        const auto& triangles = map.grid.triangles;

        std::vector<const _FLOORTRIANGLE*> floor, kill;
        for (const _FLOORTRIANGLE& t : triangles) {
            if (upright(t)) continue;
            if (t.centre.y < 0.0f && t.centre.y > c.kill_y) continue;   // a hazard's sunk dead floor
            (t.centre.y < 0.0f ? kill : floor).push_back(&t);
        }
        ASSERT_FALSE(floor.empty());
        ASSERT_FALSE(kill.empty());
        float low_x = 1e9f, high_x = -1e9f, low_z = 1e9f, high_z = -1e9f;
        for (const _FLOORTRIANGLE* t : floor)
            for (const Vec3& p : t->corners) {
                low_x = std::min(low_x, p.x);
                high_x = std::max(high_x, p.x);
                low_z = std::min(low_z, p.z);
                high_z = std::max(high_z, p.z);
            }
        EXPECT_EQ(low_x, c.low_x);
        EXPECT_EQ(high_x, c.high_x);
        EXPECT_EQ(low_z, c.low_z);
        EXPECT_EQ(high_z, c.high_z);

        // Each floor edge along a side of the extent (the pillar's top as well as the
        // floor at the walls' feet) has a wall whose face rises over both its ends and
        // faces the middle of the stage; and along every side, every point of its whole
        // length (the pit's cell too, which has no floor) has a wall over it.
        const float middle_x = (c.low_x + c.high_x) / 2, middle_z = (c.low_z + c.high_z) / 2;
        auto over = [&](const _FLOORTRIANGLE& w, float x, float z) {
            // w is an upright solid wall facing the middle whose face spans (x, z).
            if (!upright(w) || w.blocking != FLOOR_KIND_SOLID) return false;
            if (w.plane.a * (middle_x - x) + w.plane.c * (middle_z - z) <= 0.0f) return false;
            float lo_x = 1e9f, hi_x = -1e9f, lo_z = 1e9f, hi_z = -1e9f;
            for (const Vec3& p : w.corners) {
                lo_x = std::min(lo_x, p.x);
                hi_x = std::max(hi_x, p.x);
                lo_z = std::min(lo_z, p.z);
                hi_z = std::max(hi_z, p.z);
            }
            return x >= lo_x && x <= hi_x && z >= lo_z && z <= hi_z && std::fabs(w.plane.a * x + w.plane.c * z + w.plane.d) < 0.5f;
        };
        auto walled = [&](float x, float z) {
            return std::any_of(triangles.begin(), triangles.end(), [&](const _FLOORTRIANGLE& w) { return over(w, x, z); });
        };
        for (const _FLOORTRIANGLE* t : floor)
            for (int k = 0; k < 3; ++k) {
                const Vec3 a = t->corners[k], b = t->corners[(k + 1) % 3];
                const bool on_side = (a.x == b.x && (a.x == c.low_x || a.x == c.high_x)) ||
                                     (a.z == b.z && (a.z == c.low_z || a.z == c.high_z));
                if (!on_side) continue;
                EXPECT_TRUE(walled(a.x, a.z) && walled(b.x, b.z))
                    << "no wall over the edge " << a.x << " " << a.z << " to " << b.x << " " << b.z;
            }
        for (float x = c.low_x + 25; x < c.high_x; x += 50) {
            EXPECT_TRUE(walled(x, c.low_z)) << "a gap in the south side at " << x;
            EXPECT_TRUE(walled(x, c.high_z)) << "a gap in the north side at " << x;
        }
        for (float z = c.low_z + 25; z < c.high_z; z += 50) {
            EXPECT_TRUE(walled(c.low_x, z)) << "a gap in the west side at " << z;
            EXPECT_TRUE(walled(c.high_x, z)) << "a gap in the east side at " << z;
        }

        // The kill floor: dead, level at its height, facing up (a falling machine moves
        // into it), and under every point of the stage and a cell beyond its edge.
        for (const _FLOORTRIANGLE* t : kill) {
            EXPECT_EQ(t->blocking, FLOOR_KIND_DEAD);
            for (const Vec3& p : t->corners) EXPECT_EQ(p.y, c.kill_y);
            EXPECT_GT(t->plane.b, 0.0f);
        }
        for (float x = c.low_x - 400; x <= c.high_x + 400; x += 100)
            for (float z = c.low_z - 400; z <= c.high_z + 400; z += 100)
                EXPECT_TRUE(std::any_of(kill.begin(), kill.end(), [&](const _FLOORTRIANGLE* t) { return inside(*t, x, z); }))
                    << x << " " << z;
    }
}

} // namespace
