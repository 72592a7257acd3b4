// A battle frame drawn on the offscreen GL device and compared with its reference
// picture: the starter stage and two machines from the match camera after a few
// drawn steps of the battle phase, with the HUD of the watched machine and a lock
// ring on its rival. Set QV_WRITE_REFERENCE=1 to write the reference anew (the
// test then fails, so a rewritten picture is never taken as a pass).
#include "client/battle/match_view.h"
#include "client/model_device.h"
#include "client/render_device.h"
#include "client/screenshot.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "platform/gfx/video.h"
#include "tests/client/picture_compare.h"
#include "tests/client/starter_match.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int W = 800, H = 600;

class Battle_picture_test : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        std::string why;
        ASSERT_TRUE(qv::gfx::video_init(why)) << why;
        window_ = std::make_unique<qv::gfx::Window>();
        ASSERT_TRUE(window_->create("battle picture", W, H, why)) << why;
        record_ = std::make_unique<Render_device>();
        ASSERT_TRUE(record_->create(*window_, W, H));
        models_ = std::make_unique<Client_model_device>(record_->gfx(), shared_device_lock());
        set_simulation_random(&random_);
    }
    void TearDown() override {
        {
            std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
            match_.destroy();
            if (models_) models_->collect_released();
        }
        set_simulation_random(nullptr);
        models_.reset();
        record_.reset();
        window_.reset();
        qv::gfx::video_quit();
        Bin_folder_test::TearDown();
    }

    Seeded_random random_{11};
    std::unique_ptr<qv::gfx::Window> window_;
    std::unique_ptr<Render_device> record_;
    std::unique_ptr<Client_model_device> models_;
    _MATCH match_;
};

TEST_F(Battle_picture_test, ABattleFrameWithItsHudAndALockRingMatchesItsReference) {
    _GAMERULE rule;
    rule.init();
    Match_services services;
    services.device = models_.get();
    ASSERT_TRUE(build_starter_match(match_, {match_test::entry(0, 0), match_test::entry(1, 1)}, rule, services));
    match_.phase = 2;
    match_.watched_player = 0;

    std::array<_INPUTDATA_EX, 2> inputs;
    for (_INPUTDATA_EX& in : inputs) in.init();
    Match_step_view view;
    view.drawn_frame = true;
    for (int frame = 0; frame < 30; ++frame) match_.step(inputs.data(), &view);

    // The rival in the watched machine's seen list as its lock candidate, straight
    // ahead of the camera.
    _PLAYERDATA& own = *match_.player(0);
    const Vec3 ahead = match_.camera_target - match_.camera_position;
    _TARGET t{};
    t.id = match_.player(1)->id;
    t.team = 1;
    t.eye = match_.camera_position + ahead * 3.0f;
    t.hit_head = 10.0f;
    t.armour = 180;
    t.armour_trail = 220;
    std::snprintf(t.name, sizeof t.name, "%s", "rival");
    own.clear_lock();
    own.add_seen_target(t, true);
    own.lock.candidate = static_cast<uint8_t>(t.id);
    own.status.lockon_length = 4.0f * std::sqrt(vec3_dot(ahead, ahead)) + 1.0f;
    own.match.score = 4200;

    qv::Image_rgba actual;
    {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        window_->clear(0xFF304050u, 1.0f);
        draw_match_view(match_, record_->gfx(), 1, nullptr, nullptr, Hud_screen{W, H, record_->font(FONT_16_BOLD)});
        actual.width = W;
        actual.height = H;
        window_->read_pixels(actual.pixels);
    }
    ASSERT_EQ(actual.pixels.size(), static_cast<size_t>(W * H * 4));

    EXPECT_TRUE(matches_reference_picture(*window_, actual, "battle_hud", Picture_tolerance{12, 0.01}));
}

} // namespace
