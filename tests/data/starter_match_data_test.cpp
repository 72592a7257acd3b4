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

TEST_F(StarterStages, Map00HasRoomForEightInEveryStartGroupAndAKillZoneBesideTheFloor) {
    Map_data map;
    load("map00", map);
    const std::vector<int> groups = groups_of(map);
    for (int g : {0, 1, 2}) EXPECT_GE(groups[g], 8) << "group " << g;
    for (int g : {4, 6, 7}) EXPECT_GE(groups[g], 1) << "group " << g;
    // The dead water pit is flush with the floor: a walkable triangle borders it.
    ASSERT_GT(count_kind(map, FLOOR_KIND_DEAD), 0);
    bool bordered = false;
    for (const _FLOORTRIANGLE& t : map.grid.triangles)
        if (t.blocking == FLOOR_KIND_GROUND)
            for (int32_t n : t.neighbours)
                if (n >= 0 && map.grid.triangles[static_cast<size_t>(n)].blocking == FLOOR_KIND_DEAD) bordered = true;
    EXPECT_TRUE(bordered);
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

    // 32 floor cells of two triangles, the dead floor's two and 64 wall triangles
    // (24 panels round the yard, 4 on each of two pillars).
    ASSERT_EQ(map.grid.triangles.size(), 130u);
    EXPECT_EQ(count_kind(map, FLOOR_KIND_GROUND), 60);
    EXPECT_EQ(count_kind(map, FLOOR_KIND_DEAD), 2);
    int walls = 0;
    const Vec3 pillars[2] = {{-600, 0, 200}, {600, 0, -200}};
    for (const _FLOORTRIANGLE& t : map.grid.triangles) {
        if (t.plane.b != 0.0f) continue;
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

        // Each floor edge along a side of the extent: a wall standing on both its ends
        // whose plane faces the middle of the stage. The walled lengths add up to each
        // side's whole length.
        const float middle_x = (c.low_x + c.high_x) / 2, middle_z = (c.low_z + c.high_z) / 2;
        float walled[4] = {};   // west, east, south, north
        for (const _FLOORTRIANGLE* t : floor)
            for (int k = 0; k < 3; ++k) {
                const Vec3 a = t->corners[k], b = t->corners[(k + 1) % 3];
                int side = -1;
                if (a.x == c.low_x && b.x == c.low_x) side = 0;
                if (a.x == c.high_x && b.x == c.high_x) side = 1;
                if (a.z == c.low_z && b.z == c.low_z) side = 2;
                if (a.z == c.high_z && b.z == c.high_z) side = 3;
                if (side < 0) continue;
                bool found = false;
                for (const _FLOORTRIANGLE& w : triangles) {
                    if (!upright(w) || w.blocking != FLOOR_KIND_SOLID) continue;
                    const bool on_a = std::count(std::begin(w.corners), std::end(w.corners), a) > 0;
                    const bool on_b = std::count(std::begin(w.corners), std::end(w.corners), b) > 0;
                    const float facing = w.plane.a * (middle_x - a.x) + w.plane.c * (middle_z - a.z);
                    if (on_a && on_b && facing > 0.0f) found = true;
                }
                EXPECT_TRUE(found) << "no wall over the edge " << a.x << " " << a.z << " to " << b.x << " " << b.z;
                if (found) walled[side] += std::hypot(b.x - a.x, b.z - a.z);   // along the ground
            }
        EXPECT_EQ(walled[0], c.high_z - c.low_z);
        EXPECT_EQ(walled[1], c.high_z - c.low_z);
        EXPECT_EQ(walled[2], c.high_x - c.low_x);
        EXPECT_EQ(walled[3], c.high_x - c.low_x);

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
