// A phase banner drawn on the offscreen GL device from the starter data's banner
// sheets and compared with its reference picture: the stage banner of a trial run's
// round start with its stage number, centred and drifting 25 frames after it came in.
#include "client/battle/battle_panels.h"
#include "tests/client/battle_picture_util.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using Overlay_picture_test = Battle_picture_base;

TEST_F(Overlay_picture_test, TheStageBannerWithItsNumberMatchesItsReference) {
    match_.phase = 1;
    match_.mode = 7;
    match_.frame_counter = 60;   // the banner has run 30 frames; "ready" waits for 120
    {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        window_->clear(0xFF304050u, 1.0f);
        draw_match_overlay(match_, record_->gfx(), Hud_screen{W, H, record_->font(FONT_16_BOLD)});
    }
    expect_matches_reference("phase_banner", Picture_tolerance{12, 0.01});
}

} // namespace
