// The battle HUD through the draw-call recorder: a two-machine match of the starter
// data built without a device, its watched machine set up by hand, and the calls of
// one drawn frame checked at their places, formats and textures.
#include "client/battle/match_view.h"
#include "client/shell/draw_recorder.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "tests/client/starter_match.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr float W = 800.0f, H = 600.0f;

// The absolute rectangle of a sprite: its position plus its corner offsets.
std::array<float, 4> rect_of(const Draw_record& r) {
    return {r.x + r.corners[0], r.y + r.corners[1], r.x + r.corners[2], r.y + r.corners[3]};
}

bool all_finite(const Draw_record& r) {
    auto ok = [](float v) { return std::isfinite(v); };
    for (float v : r.corners) if (!ok(v)) return false;
    for (float v : r.uv) if (!ok(v)) return false;
    for (float v : r.points) if (!ok(v)) return false;
    return ok(r.x) && ok(r.y) && ok(r.advance) && ok(r.glyph_width) && ok(r.glyph_height);
}

class Hud_test : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        set_simulation_random(&random_);
        _GAMERULE rule;
        rule.init();
        ASSERT_TRUE(build_starter_match(match_, {match_test::entry(0, 0), match_test::entry(1, 1)}, rule));
        match_.phase = 2;
        match_.watched_player = 0;
        match_.spectator_mode = 0;
        // Camera at the origin looking down +z: the view is the identity.
        match_.camera_position = Vec3{0.0f, 0.0f, 0.0f};
        match_.camera_target = Vec3{0.0f, 0.0f, 1.0f};
        match_.time_counter = 5432;   // 90 seconds and a bit
        p().match.score = 1234;
        p().hp = 850;
        p().match.hp_gauge = 255;
        p().match.hp_gauge_trail = 255;
        p().match.display_state = 0;
        p().match.guard_state = 0;
        p().match.hit_flash = 0;
        p().match.status_bits = 0;
        p().match.boost_energy = p().match.boost_max;
        p().status.lockon_length = 600.0f;
        p().yaw = 0.0f;
        p().lock = Player_lock_state{};
        for (Threat_marker& m : p().threat_markers) m = Threat_marker{};
        std::snprintf(p().name, sizeof p().name, "%s", "pilot");
        // Weapons: no close weapon; sub 35 of 100 energy, batches of 2 shots at 10 each;
        // main a close-range weapon with icon 40.
        p().attack.close_weapon = weapon(31, 0, 0, 0, 0, 0, 0);
        p().attack.sub_weapon = weapon(5, 1, 7, 35, 100, 10, 2);
        p().attack.main_weapon = weapon(40, 0, 0, 0, 0, 0, 1);
        p().clear_lock();
    }
    void TearDown() override {
        match_.destroy();
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    static _WEAPONDATA weapon(int32_t name, int32_t flg, int32_t shots, int32_t energy, int32_t max_energy,
                              int32_t use_energy, int32_t min_nam) {
        _WEAPONDATA w{};
        w.name = name;
        w.flg = flg;
        w.shots = shots;
        w.energy = energy;
        w.max_energy = max_energy;
        w.use_energy = use_energy;
        w.min_nam = min_nam;
        return w;
    }

    _PLAYERDATA& p() { return *match_.player(0); }

    // One frame through the match view.
    void draw_view(uint8_t score_flag = 1) {
        recorder_.clear();
        Scoped_draw_recording on(recorder_);
        draw_match_view(match_, nullptr, score_flag, icons_.data(), system_.data(), Hud_screen{800, 600, nullptr});
    }
    // The HUD alone at scale 1.
    void draw_hud_only() {
        recorder_.clear();
        Scoped_draw_recording on(recorder_);
        draw_hud(match_, nullptr, p(), 1, 1.0f, match_view_matrix(match_), icons_.data(), system_.data(),
                 Hud_screen{800, 600, nullptr});
    }

    std::optional<Draw_record> digits_at(float x, float y) const {
        for (const Draw_record& r : recorder_.records)
            if (r.kind == Draw_kind::digits && r.x == x && r.y == y) return r;
        return std::nullopt;
    }
    std::vector<Draw_record> sprites_at(std::array<float, 4> rect) const {
        std::vector<Draw_record> out;
        for (const Draw_record& r : recorder_.records)
            if (r.kind == Draw_kind::sprite && rect_of(r) == rect) out.push_back(r);
        return out;
    }
    bool has_rect(uint32_t colour, std::array<float, 4> corners) const {
        for (const Draw_record& r : recorder_.records)
            if (r.kind == Draw_kind::rect && r.colour == colour && r.corners == corners) return true;
        return false;
    }
    bool has_rect_near(uint32_t colour, std::array<float, 4> corners) const {
        for (const Draw_record& r : recorder_.records) {
            if (r.kind != Draw_kind::rect || r.colour != colour) continue;
            bool near = true;
            for (int i = 0; i < 4; ++i) near = near && std::fabs(r.corners[i] - corners[i]) < 0.01f;
            if (near) return true;
        }
        return false;
    }
    void add_target(int32_t id, int16_t team, Vec3 eye, float head, bool in_cone) {
        _TARGET t{};
        t.id = id;
        t.team = team;
        t.eye = eye;
        t.hit_head = head;
        t.armour = 200;
        t.armour_trail = 240;
        std::snprintf(t.name, sizeof t.name, "%s", "rival");
        p().add_seen_target(t, in_cone);
    }

    Seeded_random random_{7};
    _MATCH match_;
    Draw_recorder recorder_;
    std::array<Texture_holder, 10> icons_{};
    std::array<Texture_holder, 13> system_{};
};

TEST_F(Hud_test, TimeScoreAndArmourNumbersInTheirFormatsAndPlaces) {
    draw_view();
    auto time = digits_at(W * 0.5f - 48.0f, 16.0f);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text, "090");
    EXPECT_EQ(time->texture, "tag1.png");
    EXPECT_EQ(time->advance, 32.0f);
    EXPECT_EQ(time->glyph_width, 32.0f);
    auto score = digits_at(4.0f, 4.0f);
    ASSERT_TRUE(score);
    EXPECT_EQ(score->text, "00001234");
    EXPECT_EQ(score->texture, "tag2.png");
    EXPECT_EQ(score->advance, 24.0f);
    EXPECT_EQ(score->glyph_height, 28.0f);
    auto armour = digits_at(W - 108.0f, H - 54.0f);
    ASSERT_TRUE(armour);
    EXPECT_EQ(armour->text, "850");

    p().hp = 1250;   // four digits: no padding
    draw_view();
    EXPECT_EQ(digits_at(W - 108.0f, H - 54.0f)->text, "1250");
}

TEST_F(Hud_test, TheRetryPromptHidesTheScore) {
    draw_view(0);
    EXPECT_FALSE(digits_at(4.0f, 4.0f));
    EXPECT_TRUE(digits_at(W * 0.5f - 48.0f, 16.0f));
}

TEST_F(Hud_test, NoHudWithoutAWatchedMachineOrInASceneryPhase) {
    for (auto [watched, phase] : {std::pair{-1, 2}, std::pair{0, 11}, std::pair{0, 15}, std::pair{0, 26},
                                  std::pair{9, 2}}) {
        match_.watched_player = watched;
        match_.phase = phase;
        draw_view();
        EXPECT_TRUE(recorder_.records.empty()) << watched << " " << phase;
    }
}

TEST_F(Hud_test, ArmourBarAndBoostGaugeFromTheGauges) {
    p().match.hp_gauge = 51;          // 51 / 255 x 236 = 47.2 of the bar
    p().match.hp_gauge_trail = 102;   // 94.4
    p().match.boost_max = 1000;
    p().match.boost_energy = 250;
    draw_view();
    // 51 / 255 of 236 pixels is 47.2, 102 / 255 is 94.4, both from x = W - 10.
    EXPECT_TRUE(has_rect_near(0xC0FF0000u, {790.0f - 94.4f, H - 26.0f, 790.0f - 47.2f, H - 10.0f}));
    EXPECT_TRUE(has_rect_near(0xC0FFFF00u, {790.0f - 47.2f, H - 26.0f, 790.0f, H - 10.0f}));
    // Boost: frame at (cx - 100, H - 64), bar of a quarter of 172 pixels, colour byte 63.
    EXPECT_EQ(sprites_at({300.0f, 536.0f, 556.0f, 600.0f}).size(), 1u) << "gauge frame";
    auto label = sprites_at({300.0f, 568.0f, 428.0f, 600.0f});
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].texture, "tag13.png");
    EXPECT_TRUE(has_rect(0xC000FF3Fu, {316.0f, H - 50.0f, 316.0f + 43.0f, H - 34.0f}));

    // Full boost: no gauge.
    p().match.boost_energy = p().match.boost_max;
    draw_view();
    for (const Draw_record& r : recorder_.of_kind(Draw_kind::rect)) EXPECT_NE(r.corners[1], H - 50.0f);
}

TEST_F(Hud_test, WeaponPanelsStackFromTheLowerRightSkippingAMissingWeapon) {
    draw_view();
    // The sub weapon takes the lowest place, (W - 128, H - 128); icon 5 of "tag6.png".
    auto sub = sprites_at({672.0f, 472.0f, 800.0f, 536.0f});
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].texture, "tag6.png");
    EXPECT_EQ(sub[0].uv, (std::array<float, 4>{0.25f, 0.125f, 0.5f, 0.25f}));
    EXPECT_TRUE(has_rect(0xFF404040u, {686.0f, 528.0f, 786.0f, 532.0f}));
    EXPECT_TRUE(has_rect(0xFFFFFFFFu, {686.0f, 528.0f, 761.0f, 532.0f})) << "35 mod 20 of 20: 75 %";
    auto count = digits_at(736.0f, 504.0f);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text, "03");
    EXPECT_EQ(count->colour, 0xFFFFFFFFu);
    // The main weapon 50 pixels higher: icon 40 is cell 8 of "tag11.png", a close
    // weapon with the count 0 and a full gauge.
    auto main = sprites_at({672.0f, 422.0f, 800.0f, 486.0f});
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].texture, "tag11.png");
    EXPECT_EQ(main[0].uv, (std::array<float, 4>{0.0f, 0.25f, 0.25f, 0.375f}));
    EXPECT_TRUE(has_rect(0xFFFFFFFFu, {686.0f, 478.0f, 786.0f, 482.0f}));
    EXPECT_EQ(digits_at(736.0f, 454.0f)->text, "00");
}

TEST_F(Hud_test, WeaponCountsAndGauges) {
    struct Case {
        _WEAPONDATA w;
        uint32_t count;
        bool grey;
        float gauge;
    };
    const Case cases[] = {
        {weapon(1, 1, 1, 10, 100, 10, 2), 0, true, 50.0f},     // below one batch: grey
        {weapon(1, 1, 250, 40, 100, 10, 2), 125, false, 0.0f},  // 40 mod 20 = 0
        {weapon(1, 2, 9, 100, 100, 10, 3), 3, false, 100.0f},  // full energy
        {weapon(1, 0, 9, 10, 100, 10, 3), 0, false, 33.333336f},  // close range: no count
        {weapon(1, 1, 9, 12, 100, 5, 0), 9, false, 100.0f},    // min_nam 0: each shot a batch
        {weapon(1, 1, 4, 12, 100, 0, 2), 2, false, 100.0f},    // no energy cost
    };
    for (const Case& c : cases) {
        const Weapon_count n = weapon_count(c.w);
        EXPECT_EQ(n.count, c.count) << c.w.shots << " " << c.w.min_nam;
        EXPECT_EQ(n.grey, c.grey) << c.w.shots << " " << c.w.min_nam;
        EXPECT_FLOAT_EQ(gauge_percent(c.w), c.gauge) << c.w.energy << " " << c.w.min_nam;
    }
}

TEST_F(Hud_test, AWeaponOfNoBatchSizeAndNoLockRangeDrawWithoutNaN) {
    p().attack.sub_weapon = weapon(5, 1, 9, 12, 100, 5, 0);
    p().status.lockon_length = 0.0f;
    p().match.boost_max = 0;
    p().match.boost_energy = 5;
    p().action.guard_ratio = -1;      // read unsigned: far past full
    p().match.guard_state = 1;
    add_target(2, 1, {0.0f, 0.0f, 300.0f}, 10.0f, true);
    p().lock.candidate = 2;
    draw_view();
    ASSERT_FALSE(recorder_.records.empty());
    for (const Draw_record& r : recorder_.records) EXPECT_TRUE(all_finite(r)) << r;
    EXPECT_EQ(digits_at(736.0f, 504.0f)->text, "09");
    // The guard bar stays inside its frame: at most 172 pixels, colour byte 255.
    EXPECT_TRUE(has_rect(0xC000FFFFu, {316.0f, H - 114.0f, 488.0f, H - 98.0f}));
    // No radar icon without a range to scale by (its cells lie at v 0.875 and below).
    for (const Draw_record& r : recorder_.of_kind(Draw_kind::sprite)) EXPECT_NE(rect_of(r)[2] - rect_of(r)[0], 16.0f) << r;
}

TEST_F(Hud_test, TeamCountersOfATeamBattle) {
    match_.game_type = 0;
    match_.team_scores = {3, 7};
    match_.goals = {10, 10};
    p().match.team = 1;
    draw_view();
    // Own team 1: its digits in "tag8.png", the other team's in "tag12.png".
    auto own = digits_at(16.0f, H - 52.0f);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->text, "07");
    EXPECT_EQ(own->texture, "tag8.png");
    auto goal = digits_at(80.0f, H - 46.0f);
    ASSERT_TRUE(goal);
    EXPECT_EQ(goal->text, "/10");
    EXPECT_EQ(goal->bound, 1);
    auto other = digits_at(200.0f, H - 46.0f);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->text, "03");
    EXPECT_EQ(other->texture, "tag12.png");
    // A team byte past the counters reads 0 rather than outside them.
    p().match.team = 5;
    draw_view();
    EXPECT_EQ(digits_at(16.0f, H - 52.0f)->text, "00");
}

TEST_F(Hud_test, ALockCandidateGetsItsRingMarkerNameAndRadarIcon) {
    add_target(2, 1, {0.0f, 0.0f, 300.0f}, 10.0f, true);
    p().lock.candidate = 2;
    draw_hud_only();
    // 300 ahead: k = 2, screen centre (400, 300), marker lifted 20.
    auto marker = sprites_at({384.0f, 248.0f, 416.0f, 280.0f});
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].uv, (std::array<float, 4>{0.25f, 0.0f, 0.375f, 0.125f})) << "team 1 coloured by team";
    // Ring: half the lock range away, size factor 0.75, 96 pixels across.
    auto ring = sprites_at({352.0f, 252.0f, 448.0f, 348.0f});
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].uv, (std::array<float, 4>{0.0f, 0.125f, 0.25f, 0.375f}));
    // Radar: 300 of 600 ahead is 50 pixels above the radar centre (W - 144, 144).
    auto icon = sprites_at({648.0f, 86.0f, 664.0f, 102.0f});
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].uv, (std::array<float, 4>{0.6875f, 0.90625f, 0.71875f, 0.9375f}));
    bool name = false;
    for (const Draw_record& r : recorder_.of_kind(Draw_kind::text))
        if (r.text == "rival" && r.x == 424.0f && r.y == 240.0f) name = true;
    EXPECT_TRUE(name);
}

TEST_F(Hud_test, ALockedTargetGetsBracketsThenTheRing) {
    add_target(2, 1, {0.0f, 0.0f, 300.0f}, 10.0f, true);
    p().lock.lock_state = 12;   // second third of the cycle: brackets 80 x f out
    p().lock.lock_target = 2;
    p().lock.in_close = 1;
    draw_hud_only();
    auto left = sprites_at({310.0f, 240.0f, 370.0f, 360.0f});
    auto right = sprites_at({430.0f, 240.0f, 490.0f, 360.0f});
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(left[0].uv, (std::array<float, 4>{0.875f, 0.1875f, 1.0f, 0.4375f}));
    EXPECT_EQ(right[0].uv, (std::array<float, 4>{1.0f, 0.1875f, 0.875f, 0.4375f}));
    auto ring = sprites_at({352.0f, 252.0f, 448.0f, 348.0f});
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].uv[0], 0.25f) << "close range ring";

    // An ally in the cone gets no lock graphics.
    p().clear_lock();
    add_target(3, 0, {0.0f, 0.0f, 300.0f}, 10.0f, true);
    p().lock.candidate = 3;
    draw_hud_only();
    EXPECT_TRUE(sprites_at({352.0f, 252.0f, 448.0f, 348.0f}).empty());
}

TEST_F(Hud_test, ALockAlertFanShowsItsArrowsByTheCounter) {
    struct Case {
        uint8_t counter;
        size_t triangles;
    };
    for (Case c : {Case{1, 1}, Case{5, 2}, Case{10, 3}, Case{15, 2}, Case{20, 1}, Case{25, 0}}) {
        p().threat_markers[3] = Threat_marker{c.counter, 1, 90.0f};
        draw_hud_only();
        const auto tris = recorder_.of_kind(Draw_kind::triangle);
        EXPECT_EQ(tris.size(), c.triangles) << int(c.counter);
        for (const Draw_record& t : tris) EXPECT_EQ(t.colour, 0xC0FFAA2Fu);
    }
    // Counter 1, direction 90 with yaw 0: straight right of the centre, outer radius.
    p().threat_markers[3] = Threat_marker{1, 0, 90.0f};
    draw_hud_only();
    const auto tris = recorder_.of_kind(Draw_kind::triangle);
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_FLOAT_EQ(tris[0].points[2], 640.0f + 16.0f);   // the tip, 16 beyond radius 240
    EXPECT_FLOAT_EQ(tris[0].points[3], 300.0f);
}

TEST_F(Hud_test, TheScopeBlacksOutAroundItsImageAndHidesReticleAndRadar) {
    p().match.guard_state = 3;
    draw_hud_only();
    auto scope = sprites_at({144.0f, 44.0f, 656.0f, 556.0f});
    ASSERT_EQ(scope.size(), 1u);
    EXPECT_EQ(scope[0].texture, "tag10.png");
    EXPECT_TRUE(has_rect(0xFF000000u, {-10.0f, -10.0f, 144.0f, H + 10.0f}));
    EXPECT_TRUE(has_rect(0xFF000000u, {656.0f, -10.0f, W + 10.0f, H + 10.0f}));
    EXPECT_TRUE(sprites_at({W - 272.0f, 16.0f, W - 144.0f, 272.0f}).empty()) << "no radar";
}
} // namespace
