// The client's device for models: the starter stage, machine and shot models are
// loaded on another thread (as the scene's loader does) without any GL work there;
// the drawing thread uploads the buffers, which hold the model's vertices byte for
// byte, and releases from any thread are freed on the drawing thread.
#include "client/shell/model_device.h"
#include "data/chara/chara_file.h"
#include "data/model/model_manager.h"
#include "data/pack.h"

#include "gfx_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

class Model_device_test : public gfx_test::Bin_folder_device_test {
protected:
};

// Every part of the model has a buffer whose GL copy equals its vertices.
void expect_uploaded(const Model& model, const char* what) {
    int parts = 0;
    for (const auto& [object, by_material] : model.meshes) {
        for (const auto& [material, part] : by_material) {
            qv::gfx::Mesh_buffer* buffer = mesh_buffer_of(part.buffer);
            ASSERT_NE(buffer, nullptr) << what << " " << object;
            EXPECT_EQ(part.buffer->vertex_count(), part.vertex_count);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(buffer->read_back(bytes)) << what << " " << object;
            ASSERT_EQ(bytes.size(), part.vertices.size() * sizeof(Skin_vertex));
            EXPECT_EQ(std::memcmp(bytes.data(), part.vertices.data(), bytes.size()), 0) << what << " " << object;
            ++parts;
        }
    }
    EXPECT_GT(parts, 0) << what;
}

TEST_F(Model_device_test, ModelsLoadedOnAnotherThreadUploadOnTheDrawingThread) {
    Client_model_device device(dev(), shared_device_lock());
    const int textures_before = dev()->live_textures();
    {
        Model_manager manager(Model_variant::client, &device);
        Map_data map;
        bool stage_ok = false, machine_ok = false;
        int shots = 0;
        std::thread loader([&] {
            stage_ok = manager.create_map_model(manager.stage, manager.stage_textures, "map\\map00", "map00.mqo", map);
            Chara_file reader;
            _CHARFILE_DATA definition;
            definition.clear();
            machine_ok = reader.load("filelist_00.txt", definition) && manager.load_character(definition);
            shots = manager.load_shot_models("trchara", "trchara");
        });
        loader.join();
        ASSERT_TRUE(stage_ok);
        ASSERT_TRUE(machine_ok);
        EXPECT_EQ(shots, SHOT_MODEL_SLOTS);

        // The stage made its buffers at once, the rest wait for the binding pass; none
        // is on the GL side before the drawing thread uses it.
        const Model& stage = *manager.stage.main();
        for (const auto& [object, by_material] : stage.meshes)
            for (const auto& [material, part] : by_material) {
                ASSERT_NE(part.buffer, nullptr) << object;
                EXPECT_FALSE(mesh_buffer_of(part.buffer)->uploaded()) << object;
            }
        EXPECT_EQ(manager.characters[0].main()->meshes.begin()->second.begin()->second.buffer, nullptr);
        {
            std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
            EXPECT_TRUE(manager.create_device_objects());
        }
        expect_uploaded(stage, "stage");
        for (Model_detail d : {MODEL_MAIN, MODEL_MIDDLE, MODEL_FAR}) expect_uploaded(*manager.characters[0].get(d), "machine");
        for (int n = 0; n < 3; ++n) expect_uploaded(*manager.shots[static_cast<size_t>(n)].main(), "shot");

        // Textures are device textures of the image's size.
        qv::gfx::Texture* ground = texture_of(stage.material_textures[0]);
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(ground->width(), 64);
        EXPECT_GT(dev()->live_textures(), textures_before);

        // Released on another thread (the teardown runs on the loader), freed here.
        const int live = device.buffers().live();
        EXPECT_GT(live, 0);
        std::thread releaser([&] {
            manager.release_device_objects();
            manager.free_stage(map);
        });
        releaser.join();
        EXPECT_EQ(device.buffers().live(), live);
        device.collect_released();
        EXPECT_EQ(device.buffers().live(), 0);
    }
    dev()->collect_released();
    EXPECT_EQ(dev()->live_textures(), textures_before);
}

TEST_F(Model_device_test, RefusedImagesAndEmptyBuffersGiveNothing) {
    Client_model_device device(dev(), shared_device_lock());
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_EQ(device.create_texture(junk, sizeof junk), nullptr);
    EXPECT_EQ(device.create_vertex_buffer(nullptr, 3), nullptr);
    Skin_vertex v{};
    EXPECT_EQ(device.create_vertex_buffer(&v, 0), nullptr);
    EXPECT_EQ(mesh_buffer_of(nullptr), nullptr);
    EXPECT_EQ(texture_of(nullptr), nullptr);
    Device_vertex_buffer* one = device.create_vertex_buffer(&v, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->vertex_count(), 1u);
    one->release();
    device.collect_released();
    EXPECT_EQ(device.buffers().live(), 0);
}

} // namespace
