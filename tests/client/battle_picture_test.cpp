// A battle frame drawn on the offscreen GL device and compared with its reference
// picture: the starter stage and two machines from the match camera after a few
// drawn steps of the battle phase, with the HUD of the watched machine and a lock
// ring on its rival. Set QV_WRITE_REFERENCE=1 to write the reference anew (the
// test then fails, so a rewritten picture is never taken as a pass).
#include "client/battle/match_view.h"
#include "game/records/game_type.h"
#include "tests/client/battle_picture_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using Battle_picture_test = Battle_picture_base;

TEST_F(Battle_picture_test, ABattleFrameWithItsHudAndALockRingMatchesItsReference) {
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

    {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        window_->clear(0xFF304050u, 1.0f);
        draw_match_view(match_, record_->gfx(), 1, nullptr, nullptr, Hud_screen{W, H, record_->font(FONT_16_BOLD)});
    }
    expect_matches_reference("battle_hud", Picture_tolerance{12, 0.01});
}

} // namespace
