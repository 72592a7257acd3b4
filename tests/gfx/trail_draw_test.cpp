// A machine's ribbon trail and guard shield drawn from the effect list with the
// starter shot models, read back from the window: each covers the pixels where its
// geometry projects and leaves the rest of the picture alone.
#include "client/shell/model_device.h"
#include "client/shell/model_draw.h"
#include "data/model/model_manager.h"
#include "game/draw/draw_list.h"
#include "game/player/player_data.h"

#include "gfx_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

constexpr uint32_t BACKGROUND = 0xFF203040u;

class Trail_draw_test : public gfx_test::Bin_folder_device_test {
protected:
    void SetUp() override {
        Bin_folder_device_test::SetUp();
        ASSERT_TRUE(create_vertex_shaders(dev()));
        device_ = std::make_unique<Client_model_device>(dev(), shared_device_lock());
        manager_ = std::make_unique<Model_manager>(Model_variant::client, device_.get());
        ASSERT_EQ(manager_->load_shot_models("trchara", "trchara"), SHOT_MODEL_SLOTS);
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        ASSERT_TRUE(manager_->create_device_objects());

        // A machine of two bones: "base" at its feet, "tip" 10 above.
        for (uint32_t i = 0; i < 2; ++i) {
            _BONESTATE& b = bones_.bones[i == 0 ? "base" : "tip"];
            b.index = i;
            b.name = i == 0 ? "base" : "tip";
            b.local_offset = matrix_translation(0.0f, 10.0f * static_cast<float>(i), 0.0f);
        }
        bones_.bone_count = 2;
        p_.model = &bones_;
        p_.model_pose.bind(bones_);
        p_.model_pose.layers.resize(2);
        p_.voice.world_matrix = matrix_identity();
        effects_.unsorted = 1;
    }
    void TearDown() override {
        {
            std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
            manager_->release_device_objects();
        }
        manager_.reset();
        device_->collect_released();
        device_.reset();
        Bin_folder_device_test::TearDown();
    }

    // The effect list of one drawn frame of the machine, drawn over the background.
    void picture() {
        effects_.clear();
        p_.update_trails(effects_, EYE);
        window_->clear(BACKGROUND, 1.0f);
        draw_model_list(effects_, dev(), manager_->shots.data(), SHOT_MODEL_SLOTS, view_projection());
    }
    Matrix4 view_projection() const { return matrix_multiply(gfx_test::look_at_lh(EYE, AT), current_projection); }
    bool background_at(Vec3 world) {
        const gfx_test::Screen_point s = gfx_test::project(world, view_projection(), W, H);
        EXPECT_TRUE(s.x >= 0 && s.x < W && s.y >= 0 && s.y < H) << s.x << " " << s.y;
        return gfx_test::near_rgb(pixel(s.x, s.y), BACKGROUND, 8);
    }

    static constexpr Vec3 EYE{0.0f, 20.0f, -100.0f};
    static constexpr Vec3 AT{0.0f, 20.0f, 0.0f};
    std::unique_ptr<Client_model_device> device_;
    std::unique_ptr<Model_manager> manager_;
    Model bones_{Model_variant::server};
    _PLAYERDATA p_;
    _DRAWLIST effects_;
};

TEST_F(Trail_draw_test, ARibbonCoversTheWayItsBonesSweptAndNothingAbove) {
    Weapon_trail& t = p_.weapon_trails[0];
    t.flg = 2;
    t.model1 = 35;   // a ribbon texture
    std::snprintf(t.point_bone, sizeof t.point_bone, "base");
    std::snprintf(t.vector_bone, sizeof t.vector_bone, "tip");
    p_.attack.motion_value_a = 1;
    p_.attack.attack_phase = 1;
    // Five samples from x = -30 to x = 30: the ribbon spans the sweep, 10 units tall.
    for (int f = 0; f < 5; ++f) {
        p_.position = {-30.0f + 15.0f * static_cast<float>(f), 0.0f, 0.0f};
        picture();
    }
    ASSERT_EQ(t.count, 5);
    for (float x : {-20.0f, -5.0f, 5.0f, 20.0f}) EXPECT_FALSE(background_at({x, 5.0f, 0.0f})) << "on the ribbon at " << x;
    EXPECT_TRUE(background_at({0.0f, 30.0f, 0.0f})) << "above the ribbon";
    EXPECT_TRUE(background_at({-45.0f, 5.0f, 0.0f})) << "before the sweep began";

    // Out of the firing phase it fades sample by sample: at one sample nothing is drawn.
    p_.attack.attack_phase = 0;
    for (int f = 0; f < 4; ++f) picture();
    EXPECT_EQ(t.count, 1);
    EXPECT_TRUE(background_at({20.0f, 5.0f, 0.0f}));
}

TEST_F(Trail_draw_test, TheShieldStandsBetweenTheMachineAndTheViewInGuardFourOnly) {
    p_.match.eye = {0.0f, 20.0f, 0.0f};
    p_.yaw = 180.0f;   // facing the camera: the shield 20 units toward it
    // The flat model stood up hangs from the point ahead of the eye (32 units tall at
    // scale 2); the middle of the panel and a point well clear of it.
    const Vec3 on_panel{0.0f, 4.0f, -20.0f};
    const Vec3 beside{40.0f, 4.0f, -20.0f};
    for (uint8_t guard : {0, 3, 4, 5}) {
        p_.match.guard_state = guard;
        picture();
        EXPECT_EQ(background_at(on_panel), guard != 4) << int(guard);
        EXPECT_TRUE(background_at(beside)) << int(guard);
    }
}

} // namespace
