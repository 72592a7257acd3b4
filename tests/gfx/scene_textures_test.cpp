// The scene's system textures, player icons and preview target, made on a real device:
// from the starter data, and one line per file that is missing.
#include "client/scene/scene.h"

#include "data/pack.h"
#include "tests/gfx/gfx_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class SceneTexturesTest : public gfx_test::Bin_folder_device_test {};
class SceneTexturesMissingTest : public gfx_test::Device_test {};

TEST_F(SceneTexturesTest, TheStarterDataFillsEverySlotButTheLastSystemOne) {
    Game_Scene scene;
    testing::internal::CaptureStdout();
    EXPECT_EQ(scene.load_system_textures(dev()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(scene.device, dev());
    for (int i = 0; i < 12; ++i) EXPECT_NE(scene.system_textures[i].texture, nullptr) << i;
    EXPECT_EQ(scene.system_textures[12].texture, nullptr) << "slot 12 is never filled";
    for (int i = 0; i < 10; ++i) EXPECT_NE(scene.player_icons[i].texture, nullptr) << i;
    EXPECT_NE(scene.tag_texture.texture, nullptr);
    ASSERT_NE(scene.preview_target.texture, nullptr);
    EXPECT_EQ(scene.preview_target.texture->width(), 512);
    EXPECT_NE(scene.preview_target.surface, nullptr);
    scene.release_textures();
    EXPECT_EQ(scene.system_textures[0].texture, nullptr);
    EXPECT_EQ(scene.preview_target.texture, nullptr);
}

TEST_F(SceneTexturesMissingTest, MissingSystemTexturesAreOneLineEachAndLeaveTheirSlotsEmpty) {
    const std::filesystem::path old = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_scenetex_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::current_path(pattern);
    // Archives an earlier test opened elsewhere (the program folder, when the tests run
    // there) would still answer: the registry starts afresh in the empty folder.
    pack_registry_delete();
    {
        Game_Scene scene;
        testing::internal::CaptureStdout();
        EXPECT_EQ(scene.load_system_textures(dev()), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        // Slot 11 holds "system12.png"; icon 9 is "sys_player06c1.png".
        EXPECT_NE(out.find("\"system12.png\""), std::string::npos);
        EXPECT_EQ(out.find("\"system11.png\""), std::string::npos);
        EXPECT_NE(out.find("\"sys_player06c1.png\""), std::string::npos);
        EXPECT_EQ(out.find("\"sys_player09c0.png\""), std::string::npos);
        EXPECT_NE(out.find("\"tag1.png\""), std::string::npos);
        size_t lines = 0;
        for (char c : out) lines += c == '\n';
        EXPECT_EQ(lines, 12u + 10u + 1u);
        for (const Texture_holder& h : scene.system_textures) EXPECT_EQ(h.texture, nullptr);
        EXPECT_NE(scene.preview_target.texture, nullptr) << "the render target needs no file";
    }
    pack_registry_delete();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(pattern);
}

} // namespace

#include "client/shell/model_device.h"
#include "game/core/random_source.h"

#include <chrono>
#include <thread>

namespace {

// The first loader run loads every match resource on the loader thread with the real
// device: the device layer keeps what it makes on the CPU side, so nothing there needs
// the drawing thread's GL context.
TEST_F(SceneTexturesTest, TheFirstLoaderRunLoadsTheMatchResourcesOnItsOwnThread) {
    Client_model_device models(dev(), shared_device_lock());
    Seeded_random random(5);
    Game_Scene scene;
    Scene_host host;
    host.device = dev();
    host.model_device = &models;
    host.random = &random;
    host.map_load_wait_ms = 0;
    testing::internal::CaptureStdout();
    scene.start(host);
    _INPUTDATA in;
    in.init();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (scene.state != SCENE_TITLE && std::chrono::steady_clock::now() < end) {
        scene.update(in);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(scene.state, SCENE_TITLE) << out;
    EXPECT_EQ(scene.resource_loads.load(), 1);
    EXPECT_GT(scene.match.loading_progress, 0);
    EXPECT_GT(models.buffers().live(), 0) << "meshes were made, to be uploaded when drawn";
    scene.shutdown();
    scene.match.destroy();
    models.collect_released();
    scene.release_textures();
}

} // namespace
