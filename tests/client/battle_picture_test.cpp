// Battle frames drawn on the offscreen GL device: the starter stage and two machines
// from the match camera after a few drawn steps of the battle phase, with the HUD of
// the watched machine. Three are compared with reference pictures (the HUD with a
// lock ring on the rival, a lock with its brackets in close range, the scope); one
// checks that the HUD leaves the middle of the screen to the 3D view. Set
// QV_WRITE_REFERENCE=1 to write the references anew (the tests then fail, so a
// rewritten picture is never taken as a pass).
#include "client/battle/match_view.h"
#include "game/records/game_type.h"
#include "tests/client/battle_picture_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

class Battle_picture_test : public Battle_picture_base {
protected:
    // Two machines of two teams in the battle phase, 30 steps in.
    void start_battle() {
        _GAMERULE rule;
        rule.init();
        std::vector<_LOBBYENTRY> table(2);
        for (int i = 0; i < 2; ++i) {
            table[i].init();
            table[i].slot.character = i;
            table[i].slot.team = static_cast<uint8_t>(i);
            table[i].extra = SLOT_VALUE_IN_PLAY;
        }
        bool made = false;
        data_test::console_of([&] { made = match_.setup(0, table.data(), 2, 0, rule, 0); });
        ASSERT_TRUE(made);
        match_.place_players(false);
        match_.phase = 2;
        match_.watched_player = 0;

        std::array<_INPUTDATA_EX, 2> inputs;
        for (_INPUTDATA_EX& in : inputs) in.init();
        Match_step_view view;
        view.drawn_frame = true;
        for (int frame = 0; frame < 30; ++frame) match_.step(inputs.data(), &view);
    }

    // The rival in the watched machine's seen list, straight ahead of the camera at
    // `distance` times the camera's distance to its target, inside the lock cone.
    _PLAYERDATA& see_rival(float distance) {
        _PLAYERDATA& own = *match_.player(0);
        const Vec3 ahead = match_.camera_target - match_.camera_position;
        _TARGET t{};
        t.id = match_.player(1)->id;
        t.team = 1;
        t.eye = match_.camera_position + ahead * distance;
        t.hit_head = 10.0f;
        t.armour = 180;
        t.armour_trail = 220;
        std::snprintf(t.name, sizeof t.name, "%s", "rival");
        own.clear_lock();
        own.add_seen_target(t, true);
        own.status.lockon_length = 4.0f * std::sqrt(vec3_dot(ahead, ahead)) + 1.0f;
        own.match.score = 4200;
        return own;
    }

    void draw() {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        window_->clear(0xFF304050u, 1.0f);
        draw_match_view(match_, record_->gfx(), 1, nullptr, nullptr, Hud_screen{W, H, record_->font(FONT_16_BOLD)});
    }

    qv::Image_rgba picture() {
        qv::Image_rgba out;
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        out.width = W;
        out.height = H;
        window_->read_pixels(out.pixels);
        return out;
    }
};

TEST_F(Battle_picture_test, ABattleFrameWithItsHudAndALockRingMatchesItsReference) {
    start_battle();
    _PLAYERDATA& own = see_rival(3.0f);
    own.lock.candidate = static_cast<uint8_t>(match_.player(1)->id);
    draw();
    expect_matches_reference("battle_hud", Picture_tolerance{12, 0.01});
}

TEST_F(Battle_picture_test, ALockInCloseRangeShowsItsBracketsAndRing) {
    start_battle();
    _PLAYERDATA& own = see_rival(1.5f);
    own.lock.lock_state = 25;   // the brackets at their innermost place
    own.lock.lock_target = static_cast<uint8_t>(match_.player(1)->id);
    own.lock.in_close = 1;
    draw();
    expect_matches_reference("lock_on", Picture_tolerance{12, 0.01});
}

TEST_F(Battle_picture_test, TheScopeShowsTheViewThroughItsRound) {
    start_battle();
    _PLAYERDATA& own = see_rival(3.0f);
    own.match.guard_state = 3;
    draw();
    expect_matches_reference("scope", Picture_tolerance{12, 0.01});
}

// The HUD over a battle with nothing locked covers at most a third of the middle of
// the screen (W/4, H/4)-(3W/4, 3H/4): the same frame is drawn without the HUD (no
// watched machine) and with it, and the pixels the HUD changes there are counted.
TEST_F(Battle_picture_test, TheHudLeavesTwoThirdsOfTheMiddleToTheView) {
    start_battle();
    see_rival(3.0f);
    match_.watched_player = -1;
    draw();
    const qv::Image_rgba bare = picture();
    match_.watched_player = 0;
    draw();
    const qv::Image_rgba hud = picture();
    ASSERT_EQ(bare.pixels.size(), hud.pixels.size());

    int changed = 0, total = 0;
    for (int y = H / 4; y < 3 * H / 4; ++y)
        for (int x = W / 4; x < 3 * W / 4; ++x) {
            const size_t at = static_cast<size_t>(y * W + x) * 4;
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs |= std::abs(bare.pixels[at + c] - hud.pixels[at + c]) > 8;
            changed += differs;
            ++total;
        }
    EXPECT_GT(changed, 0) << "the HUD draws nothing in the middle (no reticle, no centre mark)";
    EXPECT_LE(changed * 3, total) << changed << " of " << total << " middle pixels changed by the HUD";
}

} // namespace
