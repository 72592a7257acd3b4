#pragma once
// The battle pictures' test base: an 800 x 600 window on the offscreen GL device,
// the render device record, the model device and a match world with every resource
// of the starter data loaded (from the programs' folder), and the comparison of the
// window's picture with a reference in tests/client/reference (QV_WRITE_REFERENCE=1
// writes it anew; see picture_compare.h).
#include "client/shell/model_device.h"
#include "client/shell/render_device.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "platform/gfx/video.h"
#include "tests/client/picture_compare.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

class Battle_picture_base : public data_test::Bin_folder_test {
protected:
    static constexpr int W = 800, H = 600;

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
        Match_services services;
        services.device = models_.get();
        services.map_load_wait_ms = 0;
        match_.construct(services);
        data_test::console_of([&] { load_all_resources(match_); });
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

    // The window's picture against the reference "<name>.png" within the tolerance
    // (matches_reference_picture).
    void expect_matches_reference(const std::string& name, const Picture_tolerance& tolerance) {
        qv::Image_rgba actual;
        {
            std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
            actual.width = W;
            actual.height = H;
            window_->read_pixels(actual.pixels);
        }
        ASSERT_EQ(actual.pixels.size(), static_cast<size_t>(W * H * 4));
        EXPECT_TRUE(matches_reference_picture(*window_, actual, name, tolerance));
    }

    Seeded_random random_{11};
    std::unique_ptr<qv::gfx::Window> window_;
    std::unique_ptr<Render_device> record_;
    std::unique_ptr<Client_model_device> models_;
    _MATCH match_;
};
