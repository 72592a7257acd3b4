#pragma once
// A headless window with the client's render device, cleared before each test, and
// helpers to make textures and read pixels back with a tolerance.
#include "client/shell/render_device.h"
#include "data/math/matrix.h"
#include "data/math/vector.h"
#include "data/pack.h"
#include "platform/gfx/video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace gfx_test {

inline int channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Colour channels (not alpha) within tol of each other.
inline bool near_rgb(uint32_t a, uint32_t b, int tol = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = channel(a, shift) - channel(b, shift);
        if (d > tol || d < -tol) return false;
    }
    return true;
}

inline std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// A left-handed view matrix (row vectors) from the eye toward a point, +y up.
inline Matrix4 look_at_lh(Vec3 eye, Vec3 at) { return matrix_look_at_lh(eye, at); }

// The pixel (column, row from the top) a world point lands on in a window of w x h.
struct Screen_point {
    int x, y;
};
inline Screen_point project(Vec3 p, const Matrix4& view_projection, int w, int h) {
    const Vec4 c = vec3_transform(p, view_projection);
    return {static_cast<int>((c.x / c.w + 1.0f) * 0.5f * static_cast<float>(w)),
            static_cast<int>((1.0f - c.y / c.w) * 0.5f * static_cast<float>(h))};
}

class Device_test : public ::testing::Test {
protected:
    static constexpr int W = 320;
    static constexpr int H = 240;

    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(qv::gfx::video_init(why)) << why;
        window_ = new qv::gfx::Window;
        ASSERT_TRUE(window_->create("gfx tests", W, H, why)) << why;
        record_ = new Render_device;
        ASSERT_TRUE(record_->create(*window_, W, H));
    }
    static void TearDownTestSuite() {
        delete record_;
        record_ = nullptr;
        delete window_;
        window_ = nullptr;
        qv::gfx::video_quit();
    }
    void SetUp() override {
        ASSERT_NE(record_, nullptr);
        record_->device->set_render_target(nullptr);
        record_->device->set_texture(0, nullptr);
        record_->device->state() = qv::gfx::Render_state{};
        record_->set_default_states();
        window_->clear(0xFF000000u, 1.0f);
    }
    void TearDown() override {
        for (auto& h : holders_) h.release();
        holders_.clear();
        record_->device->collect_released();
    }

    qv::gfx::Device* dev() { return record_->device.get(); }
    uint32_t pixel(int x, int y) { return window_->read_pixel(x, y); }

    // A texture from ARGB texels, rows top first; released after the test.
    const Texture_holder& texture(int w, int h, const std::vector<uint32_t>& argb) {
        std::vector<uint8_t> rgba;
        for (uint32_t c : argb) {
            rgba.push_back(static_cast<uint8_t>(c >> 16));
            rgba.push_back(static_cast<uint8_t>(c >> 8));
            rgba.push_back(static_cast<uint8_t>(c));
            rgba.push_back(static_cast<uint8_t>(c >> 24));
        }
        holders_.emplace_back();
        holders_.back().texture = dev()->create_texture(w, h, std::move(rgba));
        EXPECT_NE(holders_.back().texture, nullptr);
        return holders_.back();
    }

    static qv::gfx::Window* window_;
    static Render_device* record_;
    std::deque<Texture_holder> holders_;  // stable addresses
};

inline qv::gfx::Window* Device_test::window_ = nullptr;
inline Render_device* Device_test::record_ = nullptr;

// A device test run in the program folder, where the starter data lies; the archives
// it opened are closed and the working folder restored afterwards.
class Bin_folder_device_test : public Device_test {
protected:
    void SetUp() override {
        Device_test::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(QV_BIN_DIR);
    }
    void TearDown() override {
        pack_registry_delete();
        std::filesystem::current_path(old_);
        Device_test::TearDown();
    }

private:
    std::filesystem::path old_;
};

} // namespace gfx_test
