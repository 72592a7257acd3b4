// The generated starter machine and stage load into models in both variants: golden
// summaries of what the imports build, the stage's markers against the floor grid,
// and a pose sequence whose hash is the same in every build and in both variants.
#include "data/chara/chara_file.h"
#include "data/model/model_manager.h"

#include "data_test_util.h"
#include "model_test_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

using data_test::console_of;
using model_test::Recording_device;

namespace {

std::string hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", v);
    return buffer;
}

// What a model holds, one line per fact: bones with their parents, objects with
// their index, visibility and parts (material: vertices, first colour, the blend
// indices used), groups with their variants.
std::string summary(const Model& model) {
    std::ostringstream out;
    out << "bones " << model.bone_count << ":";
    for (uint32_t i = 0; i < model.bone_count; ++i) {
        const _BONESTATE* b = model.bone_at(i);
        out << " " << b->name << (b->parent ? "<" + b->parent->name : "");
    }
    out << "\n";
    for (const auto& [name, index] : model.object_indices) {
        out << "object " << index << " " << name << " visible " << int(model.visibility.at(index));
        const auto parts = model.meshes.find(name);
        if (parts != model.meshes.end()) {
            for (const auto& [material, part] : parts->second) {
                std::set<int> blend;
                for (const Skin_vertex& v : part.vertices)
                    for (int k = 0; k < 8; ++k)
                        if (v.weights[k] != 0.0f) blend.insert(v.indices[k]);
                out << " | m" << material << " " << part.vertex_count << " " << hex(part.vertices.at(0).diffuse) << " [";
                for (int b : blend) out << " " << b;
                out << " ]";
            }
        }
        out << "\n";
    }
    for (const auto& [group, g] : model.groups) {
        out << "group " << group << ":";
        for (const auto& [variant, index] : g.variants) out << " " << variant << "=" << index;
        out << "\n";
    }
    return out.str();
}

class StarterModels : public data_test::Bin_folder_test {
protected:
    void load(Model_manager& manager) {
        Chara_file reader;
        _CHARFILE_DATA definition;
        definition.clear();
        const std::string out = console_of([&] {
            ASSERT_TRUE(reader.load("filelist_00.txt", definition));
            ASSERT_TRUE(manager.load_character(definition));
        });
        EXPECT_EQ(out, "") << "the starter machine loads without a diagnostic";
    }
};

const char* const MACHINE_SUMMARY =
    "bones 21: kosi mune<kosi face<mune arm_r<mune gun<hand_r hand_r<arm_r arm_l<mune hand_l<arm_l leg_r<kosi "
    "foot_r<leg_r leg_l<kosi foot_l<leg_l rootbone<kosi blade_tip<hand_r canon3[L]<mune canon3[R]<mune "
    "deadman<hand_l fannel1[R]<mune fannel1[L]<mune fannel2[R]<mune fannel2[L]<mune\n"
    "object 0 bdef:arms visible 1 | m0 72 FFB2B7C6 [ 9 18 ] | m1 72 FF3F424C [ 15 21 ]\n"
    "object 1 bdef:blade-1|weapon visible 1 | m0 36 FFB2B7C6 [ 15 ]\n"
    "object 2 body visible 1 | m0 36 FFB2B7C6 [ 0 3 ] | m1 36 FF3F424C [ 0 ]\n"
    "object 3 crest|emblem visible 1 | m3 36 FF4CCCFF [ 6 ]\n"
    "object 4 gun|weapon visible 1 | m1 36 FF3F424C [ 12 ]\n"
    "object 5 head visible 1 | m2 36 FF203040 [ 6 ]\n"
    "object 6 legs visible 1 | m0 72 FFB2B7C6 [ 27 33 ] | m1 72 FF3F424C [ 24 30 ]\n"
    "object 7 sdef:cannon|weapon visible 1 | m1 36 FF3F424C [ 3 ]\n"
    "object 8 select:emblem visible 1 | m0 36 FFB2B7C6 [ 3 ]\n"
    "object 9 select:weapon visible 1 | m1 36 FF3F424C [ 15 ]\n"
    "object 10 thruster visible 1 | m3 36 FF4CCCFF [ 3 ]\n"
    "group emblem: crest=3 default=8\n"
    "group weapon: blade-1=1 cannon=7 default=9 gun=4\n";

TEST_F(StarterModels, MachineGoldenSummary) {
    Model_manager manager(Model_variant::client);
    load(manager);
    const Model* main = manager.characters[0].main();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(summary(*main), MACHINE_SUMMARY);
    EXPECT_EQ(main->motion_index.loaded, 1);
    for (const char* motion : {"stand", "walk", "dash", "jump", "attack1", "damage", "win"})
        EXPECT_NE(main->motions.find(motion), nullptr) << motion;
}

TEST_F(StarterModels, LighterModelsForDistantViews) {
    Model_manager manager(Model_variant::client);
    load(manager);
    const Model* middle = manager.characters[0].get(MODEL_MIDDLE);
    const Model* far = manager.characters[0].get(MODEL_FAR);
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(middle->bone_count, 21u);
    EXPECT_EQ(middle->object_indices.size(), 9u);
    EXPECT_FALSE(middle->groups.contains("emblem"));
    EXPECT_TRUE(middle->groups.contains("weapon"));
    EXPECT_EQ(far->object_indices.size(), 4u);
    EXPECT_TRUE(far->groups.empty());
    EXPECT_TRUE(middle->motions.motions.empty());
}

TEST_F(StarterModels, ServerKeepsWhatPosingNeedsAndNoMesh) {
    Model_manager client(Model_variant::client), server(Model_variant::server);
    load(client);
    load(server);
    const Model& c = *client.characters[0].main();
    const Model& s = *server.characters[0].main();
    ASSERT_EQ(s.bone_count, c.bone_count);
    for (const auto& [name, bone] : c.bones) {
        const _BONESTATE& other = s.bones.at(name);
        EXPECT_EQ(other.index, bone.index) << name;
        EXPECT_EQ(other.local_offset, bone.local_offset) << name;
        EXPECT_EQ(other.inverse_bind, bone.inverse_bind) << name;
    }
    EXPECT_EQ(s.object_indices, c.object_indices);
    EXPECT_EQ(s.visibility, c.visibility);
    EXPECT_EQ(s.motions.motions.size(), c.motions.motions.size());
    EXPECT_EQ(s.motion_index.loaded, 1);
    EXPECT_TRUE(s.meshes.empty());
    EXPECT_TRUE(s.groups.empty());
    EXPECT_TRUE(s.material_textures.empty());
    EXPECT_EQ(server.characters[0].get(MODEL_MIDDLE), nullptr);
    EXPECT_EQ(server.characters[0].get(MODEL_FAR), nullptr);
}

// ---- the pose sequence ------------------------------------------------------------------

void hash_bytes(uint64_t& h, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
}

// 120 poses of the starter machine: standing, walking, an attack on the upper body,
// a delayed damage motion held at its end, an arm view and a turned chest. Each
// frame's skinning matrices, root position and frame counters go into the hash.
uint64_t pose_sequence_hash(Model& model, bool client) {
    Motion_state state;
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&] {
        for (const Matrix4& m : state.skinning) hash_bytes(h, m.m, sizeof m.m);
        hash_bytes(h, &state.root_position, sizeof state.root_position);
        for (const Motion_layer& layer : state.layers) hash_bytes(h, &layer.frame, sizeof layer.frame);
    };
    model.start_motion("stand", state);
    add();
    for (int frame = 1; frame < 120; ++frame) {
        if (frame == 30) state.layers[0] = {0.0f, "walk"};
        if (frame == 50) state.layers[1] = {0.0f, "attack1"};
        if (frame == 80) state.layers[0] = {-5.0f, "damage"};
        if (frame == 100) state.overrides[model.bones.at("mune").index] = {1, {0.0f, 0.25881904f, 0.0f, 0.9659258f}};
        const bool hold = frame >= 80;
        if (client) {
            model.compute_pose_layered(state, hold, frame >= 60 && frame < 70);
        } else {
            model.compute_pose_without_keys(state, hold);
        }
        add();
    }
    return h;
}

// The same value in the normal and the sanitizer builds, and for client and server.
constexpr uint64_t POSE_SEQUENCE_HASH = 0xe1ec2fd6f62baae0ull;

TEST_F(StarterModels, PoseSequenceIsTheSameInEveryBuildAndVariant) {
    Model_manager client(Model_variant::client), server(Model_variant::server);
    load(client);
    load(server);
    const uint64_t client_hash = pose_sequence_hash(*client.characters[0].main(), true);
    const uint64_t server_hash = pose_sequence_hash(*server.characters[0].main(), false);
    EXPECT_EQ(client_hash, server_hash);
    EXPECT_EQ(client_hash, POSE_SEQUENCE_HASH) << std::hex << client_hash;
}

TEST_F(StarterModels, WalkingMovesTheLegsAndTheRoot) {
    Model_manager manager(Model_variant::client);
    load(manager);
    Model& model = *manager.characters[0].main();
    Motion_state state;
    model.start_motion("walk", state);
    const Matrix4 leg_start = state.skinning[model.bones.at("leg_r").index];
    const Matrix4 arm_start = state.skinning[model.bones.at("arm_r").index];
    for (int i = 0; i < 10; ++i) model.compute_pose_layered(state, false, false);
    EXPECT_NE(state.skinning[model.bones.at("leg_r").index], leg_start);
    EXPECT_NE(state.skinning[model.bones.at("arm_r").index], arm_start);
    EXPECT_EQ(state.layers[0].frame, 11.0f);
    EXPECT_EQ(state.layers[1].frame, 11.0f);   // with a motion index both layers advance
    EXPECT_LT(state.root_position.y, 50.0f);   // the stride dips toward 48 at frame 10
    // The weapon group shows the gun; the emblem its default.
    EXPECT_EQ(state.visibility[model.object_indices.at("gun|weapon")], 1);
    EXPECT_EQ(state.visibility[model.object_indices.at("bdef:blade-1|weapon")], 0);
    EXPECT_EQ(state.visibility[model.object_indices.at("crest|emblem")], 0);
}

// ---- the stage ------------------------------------------------------------------------

class StarterStage : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        map_.reset();
        const std::string out = console_of([this] {
            ASSERT_TRUE(manager_.create_map_model(manager_.stage, manager_.stage_textures, "map\\map00", "map00.mqo", map_));
        });
        EXPECT_EQ(out, "") << "the starter stage loads without a diagnostic";
        ASSERT_TRUE(map_.grid.build());
    }
    void TearDown() override {
        manager_.free_stage(map_);
        Bin_folder_test::TearDown();
    }

    Recording_device device_;
    Model_manager manager_{Model_variant::client, &device_};
    Map_data map_;
};

TEST_F(StarterStage, MarkersFloorKindsAndBounds) {
    const auto& triangles = map_.grid.triangles;
    // The sheet of 6 x 8 cells but the pit's (94 triangles), the pit's sunk dead floor
    // (2), the pillar's four sides (8) and its top (2), the pit's fence over its two
    // inner edges (4), the border walls over the sheet's 28 outer cell edges (56) and the
    // kill floor under it (2).
    ASSERT_EQ(triangles.size(), 168u);
    int kinds[4] = {};
    int open_edges = 0, upright = 0;
    for (const _FLOORTRIANGLE& t : triangles) {
        ASSERT_GE(t.blocking, 0);
        ASSERT_LE(t.blocking, 3);
        ++kinds[t.blocking];
        for (int32_t n : t.neighbours) {
            EXPECT_LT(n, 168);
            open_edges += n == -1;
        }
        EXPECT_GE(t.radius, 100.0f);
        if (t.plane.b == 0.0f) {
            ++upright;
            EXPECT_TRUE(t.blocking == FLOOR_KIND_SOLID || t.blocking == FLOOR_KIND_REGION)
                << "an upright triangle is a wall or the pit's see-through fence";
        }
    }
    EXPECT_EQ(upright, 8 + 4 + 56);
    EXPECT_EQ(kinds[FLOOR_KIND_GROUND], 92 + 2);   // the sheet but the pillar's cell, the pillar's top
    EXPECT_EQ(kinds[FLOOR_KIND_SOLID], 10 + 56);
    EXPECT_EQ(kinds[FLOOR_KIND_REGION], 4);        // the pit's fence
    EXPECT_EQ(kinds[FLOOR_KIND_DEAD], 2 + 2);      // the water pit and the kill floor
    // Every outer edge of the sheet has a wall standing on it, and every edge of the
    // floor toward the pit its fence. Each wall panel (4 of the pillar, 2 of the fence,
    // 28 round the border) leaves its two upright edges and its top edge open (3 x 34),
    // and the two border panels of the pit's cell their foot as well (2); the kill
    // floor, the pit's dead floor and the pillar's top are rectangles of two triangles
    // meeting only along their diagonal (3 x 4).
    EXPECT_EQ(open_edges, 3 * 34 + 2 + 3 * 4);
    // The kill floor 250 below the lower floor and 800 past the sheet; the walls' tops
    // 4000 above the highest floor, the pillar's top.
    EXPECT_EQ(map_.grid.minimum, (Vec3{-2000, -250, -2000}));
    EXPECT_EQ(map_.grid.maximum, (Vec3{2000, 4600, 2800}));
    EXPECT_GT(map_.grid.nx, 1);
    EXPECT_GT(map_.grid.ny, 1);
    EXPECT_GT(map_.grid.nz, 1);
    EXPECT_NEAR(map_.start_point.x, 0.0f, 1e-3);
    EXPECT_NEAR(map_.start_point.y, 600.0f, 1e-3);
    EXPECT_NEAR(map_.start_point.z, -1800.0f, 1e-3);

    int groups[SPAWN_GROUP_COUNT] = {};
    for (const _SPAWNPOINT& p : map_.spawn_points) ++groups[p.group];
    // Eight free starts and eight for each team: room for a match of eight machines.
    const int expect[SPAWN_GROUP_COUNT] = {8, 8, 8, 1, 4, 1, 1, 1};
    for (int g = 0; g < SPAWN_GROUP_COUNT; ++g) EXPECT_EQ(groups[g], expect[g]) << "group " << g;
}

TEST_F(StarterStage, FloorGridAnswersAtEveryTriangleAndUnderEverySpawnPoint) {
    const Floor_grid& grid = map_.grid;
    for (int32_t i = 0; i < static_cast<int32_t>(grid.triangles.size()); ++i) {
        const _FLOORTRIANGLE& t = grid.triangles[static_cast<size_t>(i)];
        int32_t cached = -1;
        const int32_t found = grid.find_floor(cached, t.centre + Vec3{0, 1, 0});
        if (t.blocking == FLOOR_KIND_GROUND) {
            EXPECT_EQ(found, i) << "walkable triangle " << i;
            EXPECT_NEAR(grid.height_at(i, t.centre.x, t.centre.z), t.centre.y, 1e-3) << i;
        } else if (t.plane.b == 0.0f) {
            // A wall is never the floor: above its middle lies the floor beside it, or none.
            EXPECT_NE(found, i) << "wall " << i;
        } else if (t.centre.y < 0.0f && t.centre.y > -200.0f) {
            // The pit's dead floor under the water: no floor above it.
            EXPECT_EQ(found, -1) << "pit " << i;
        } else if (t.centre.y < 0.0f) {
            // The kill floor under the stage is never the floor: above its middle lies the
            // walkable floor of the arena.
            ASSERT_GE(found, 0) << "kill floor " << i;
            EXPECT_EQ(grid.triangles[static_cast<size_t>(found)].blocking, FLOOR_KIND_GROUND) << "kill floor " << i;
        } else if (found >= 0) {
            // Under the pillar: its top is the floor over the cell.
            EXPECT_EQ(grid.triangles[static_cast<size_t>(found)].centre.y, 600.0f) << "blocking triangle " << i;
        } else {
            EXPECT_EQ(found, -1) << "blocking triangle " << i;
        }
    }
    for (const _SPAWNPOINT& p : map_.spawn_points) {
        int32_t cached = -1;
        const int32_t found = grid.find_floor(cached, p.position + Vec3{0, 1, 0});
        ASSERT_GE(found, 0) << p.position.x << " " << p.position.z;
        EXPECT_NEAR(grid.height_at(found, p.position.x, p.position.z), p.position.y, 1e-2);
    }
}

TEST_F(StarterStage, AMoverWalksUpTheRampOntoTheDeckAndOffTheOpenBorder) {
    const Floor_grid& grid = map_.grid;
    Vec3 position{-100, 0, -600};
    int32_t cached = -1;
    ASSERT_GE(grid.find_floor(cached, position + Vec3{0, 1, 0}), 0);
    uint8_t on_floor = 1;
    for (float z = -600; z <= 1900; z += 20) {
        const Vec3 point{position.x, position.y, z};
        ASSERT_EQ(grid.follow_floor(position, on_floor, point, cached), 1) << z;
        position.z = z;
    }
    EXPECT_NEAR(position.y, 500.0f, 1e-3);
    // Past the deck's far edge the floor ends.
    int result = 1;
    for (float z = 1900; z <= 2100 && result == 1; z += 20) {
        const Vec3 point{position.x, position.y, z};
        result = grid.follow_floor(position, on_floor, point, cached);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(on_floor, 0);
}

TEST_F(StarterStage, GoldenSummary) {
    // Static meshes: no bones, no skin, the material colours (water 0.85 opaque).
    EXPECT_EQ(summary(*manager_.stage.main()),
              "bones 0:\n"
              "object 0 ground visible 1 | m0 282 FFFFFFFF [ ]\n"
              "object 1 kerb visible 1 | m2 72 FFFFFFFF [ ]\n"
              "object 2 lamp visible 1 | m3 36 FF303030 [ ]\n"
              "object 3 pillar visible 1 | m2 36 FFFFFFFF [ ]\n"
              "object 4 water visible 1 | m1 6 D8FFFFFF [ ]\n");
}

TEST_F(StarterStage, DrawnObjectsTexturesAndDeviceObjects) {
    const Model& stage = *manager_.stage.main();
    EXPECT_EQ(stage.object_indices, (std::map<std::string, uint32_t, std::less<>>{
                                        {"ground", 0}, {"kerb", 1}, {"lamp", 2}, {"pillar", 3}, {"water", 4}}));
    const auto part = [&](const char* object, int32_t material) -> const Mesh_part& {
        return stage.meshes.at(object).at(material);
    };
    EXPECT_EQ(part("ground", 0).vertex_count, 94u * 3);
    EXPECT_EQ(part("water", 1).vertex_count, 6u);
    EXPECT_EQ(part("pillar", 2).vertex_count, 36u);
    EXPECT_EQ(part("kerb", 2).vertex_count, 72u);   // two bars along the pit's inner edges
    EXPECT_EQ(part("lamp", 3).vertex_count, 36u);
    // The ground faces up; the lamp wears its corner colours.
    for (const Skin_vertex& v : part("ground", 0).vertices) EXPECT_GT(v.normal[1], 0.8f);
    std::set<uint32_t> lamp_colours;
    for (const Skin_vertex& v : part("lamp", 3).vertices) lamp_colours.insert(v.diffuse);
    EXPECT_EQ(lamp_colours, (std::set<uint32_t>{0xFF303030u, 0xFFFFE040u}));
    EXPECT_TRUE(stage.material_names[1].starts_with("moveUV"));
    // Ground and water from the archive, the rock from the loose folder.
    ASSERT_EQ(stage.material_textures.size(), 17u);
    ASSERT_NE(stage.material_textures[0], nullptr);
    ASSERT_NE(stage.material_textures[1], nullptr);
    ASSERT_NE(stage.material_textures[2], nullptr);
    EXPECT_EQ(stage.material_textures[2]->width(), 32);
    for (size_t m = 3; m < stage.material_textures.size(); ++m) EXPECT_EQ(stage.material_textures[m], nullptr) << m;
    EXPECT_EQ(manager_.stage_textures.entries.size(), 3u);
    EXPECT_EQ(device_.buffers_made, 5);

    // The preview sits in the stage's archive.
    int32_t w = 0, h = 0;
    EXPECT_TRUE(data_test::image_size("map\\map00", "map00.png", w, h));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
}

TEST_F(StarterStage, ServerReadsTheSameMarkers) {
    Model_manager server(Model_variant::server);
    Map_data map;
    ASSERT_TRUE(server.create_map_model(server.stage, server.stage_textures, "map\\map00", "map00.mqo", map));
    ASSERT_EQ(map.grid.triangles.size(), map_.grid.triangles.size());
    EXPECT_EQ(std::memcmp(map.grid.triangles.data(), map_.grid.triangles.data(),
                          map.grid.triangles.size() * sizeof(_FLOORTRIANGLE)),
              0);
    ASSERT_EQ(map.spawn_points.size(), map_.spawn_points.size());
    EXPECT_EQ(std::memcmp(map.spawn_points.data(), map_.spawn_points.data(),
                          map.spawn_points.size() * sizeof(_SPAWNPOINT)),
              0);
    EXPECT_EQ(map.start_point, map_.start_point);
    EXPECT_EQ(server.stage.main()->object_indices, manager_.stage.main()->object_indices);
    EXPECT_TRUE(server.stage.main()->meshes.empty());
}

TEST_F(StarterStage, ShotModelsWithTheirTextures) {
    EXPECT_EQ(manager_.load_shot_models("trchara", "trchara"), SHOT_MODEL_SLOTS);
    for (int n = 0; n < SHOT_MODEL_SLOTS; ++n) {
        const Model* shot = manager_.shots[static_cast<size_t>(n)].main();
        ASSERT_NE(shot, nullptr) << n;
        ASSERT_EQ(shot->material_textures.size(), 1u) << n;
        EXPECT_NE(shot->material_textures[0], nullptr) << n;
        EXPECT_FALSE(shot->meshes.at("shot").empty()) << n;
    }
    EXPECT_EQ(manager_.shots[2].main()->material_names[0], "moveUV_beam");
    EXPECT_EQ(manager_.textures.entries.size(), static_cast<size_t>(SHOT_MODEL_SLOTS));  // one texture each
}

} // namespace
