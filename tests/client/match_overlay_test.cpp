// The match-phase overlay through the draw-call recorder on an 800 x 600 screen:
// where the sliding banners stand at chosen frames, the digits of the round start
// and the continue countdown, the stage-clear tally's lines and the clear screens.
// Every expected position and text is worked out by hand from the layout rules
// (cx = 400, cy = 300; a banner at x stands at x - 256 + slide).
#include "client/battle/battle_panels.h"
#include "client/battle/match_overlay.h"
#include "tests/client/battle_draw_util.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {

class Match_overlay_test : public ::testing::Test {
protected:
    void SetUp() override {
        add_hand_player(match_, 0, 1, "ACE", 1234567);
        add_hand_player(match_, 1, 2, "RIVAL", 777);
        match_.local_player = 0;
    }

    void draw(int32_t phase, uint32_t frame) {
        match_.phase = phase;
        match_.frame_counter = frame;
        recorder_.clear();
        Scoped_draw_recording on(recorder_);
        draw_match_overlay(match_, nullptr, Hud_screen{800, 600, nullptr});
    }
    std::vector<Draw_record> sprites(const std::string& texture) const { return sprites_of(recorder_, texture); }
    std::vector<Draw_record> of(Draw_kind kind) const { return recorder_.of_kind(kind); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Draw_record& r : of(Draw_kind::text)) out.push_back(r.text);
        return out;
    }
    const Draw_record* text_at(int x, int y) const {
        for (const Draw_record& r : recorder_.records)
            if (r.kind == Draw_kind::text && r.x == static_cast<float>(x) && r.y == static_cast<float>(y)) return &r;
        return nullptr;
    }
    bool dimmed() const {
        for (const Draw_record& r : of(Draw_kind::rect))
            if (r.colour == 0x80000000u && r.corners == std::array<float, 4>{-10.0f, -10.0f, 810.0f, 610.0f})
                return true;
        return false;
    }

    _MATCH match_;
    Draw_recorder recorder_;
};

TEST(BannerSlide, EntryDriftAndExitAcrossAnEightHundredPixelScreen) {
    struct Case {
        int64_t t;
        float slide;
    };
    // Entry 80 a frame, then 400 + 1 a frame, then 480 + 80 a frame.
    const Case cases[] = {{0, 0.0f},     {1, 80.0f},    {4, 320.0f},   {5, 400.0f},   {45, 440.0f},
                          {84, 479.0f},  {85, 480.0f},  {86, 560.0f},  {90, 880.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(banner_slide(c.t, 800.0f), c.slide) << "t " << c.t;
    // The slide scales with the screen width: 1024 wide, centred from frame 5 on.
    EXPECT_FLOAT_EQ(banner_slide(5, 1024.0f), 512.0f);
    EXPECT_FLOAT_EQ(banner_slide(2, 1024.0f), 204.8f);
}

TEST_F(Match_overlay_test, ARoundStartBannerFromFrameThirtySlidesInDriftsAndLeaves) {
    match_.mode = 0;
    // The "ready" banner of a free battle starts at frame 30 (row 0 of sheet 3, at
    // y = cy - 156); the "go" banner at frame 90.
    struct Case {
        uint32_t frame;
        int banners;
        float ready_x;
    };
    const Case cases[] = {
        {0, 0, 0.0f},       {29, 0, 0.0f},       // not yet
        {30, 1, -256.0f},   {32, 1, -96.0f},     // fast entry
        {35, 1, 144.0f},    {75, 1, 184.0f},     // centred, drifting
        {114, 2, 223.0f},   {115, 2, 224.0f},    // the end of the drift
        {120, 2, 624.0f},                        // leaving to the right
    };
    for (const Case& c : cases) {
        draw(1, c.frame);
        const std::vector<Draw_record> tag3 = sprites("tag3.png");
        ASSERT_EQ(static_cast<int>(tag3.size()), c.banners) << "frame " << c.frame;
        if (c.banners == 0) continue;
        const Draw_record& ready = tag3[0];
        EXPECT_FLOAT_EQ(ready.x, c.ready_x) << "frame " << c.frame;
        EXPECT_EQ(ready.y, 144.0f);
        EXPECT_EQ(ready.corners, (std::array<float, 4>{0.0f, 0.0f, 512.0f, 64.0f}));
        EXPECT_EQ(ready.uv, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.125f}));
        EXPECT_EQ(ready.flags, 0u);
        EXPECT_EQ(ready.colour, 0xFFFFFFFFu);
    }
    // The "go" banner at frame 114 has run 24 frames: 400 + 19 - 256.
    draw(1, 114);
    const Draw_record go = sprites("tag3.png")[1];
    EXPECT_FLOAT_EQ(go.x, 163.0f);
    EXPECT_EQ(go.y, 208.0f);
    EXPECT_EQ(go.uv, (std::array<float, 4>{0.0f, 0.125f, 1.0f, 0.25f}));
}

TEST_F(Match_overlay_test, TheStageNumberOfATrialRunInBigDigits) {
    struct Case {
        uint16_t mode;
        std::vector<std::array<float, 3>> digits;   // x, u, v of each digit cell
    };
    // At frame 40 the stage banner has run 10 frames: slide 405, so x - 256 + 405.
    const Case cases[] = {
        {7, {{469.0f, 0.375f, 0.875f}}},                                 // 7: column 2, second row
        {12, {{469.0f, 0.1875f, 0.75f}, {533.0f, 0.375f, 0.75f}}},       // "1" at 320, "2" at 384
        {90, {{469.0f, 0.75f, 0.875f}, {533.0f, 0.0f, 0.75f}}},
    };
    for (const Case& c : cases) {
        match_.mode = c.mode;
        draw(1, 40);
        const std::vector<Draw_record> stage = sprites("tag4.png");
        ASSERT_EQ(stage.size(), 1u);
        EXPECT_FLOAT_EQ(stage[0].x, 149.0f);
        EXPECT_EQ(stage[0].y, 176.0f);
        EXPECT_EQ(stage[0].uv, (std::array<float, 4>{0.0f, 0.125f, 1.0f, 0.25f}));
        const std::vector<Draw_record> digits = sprites("tag3.png");   // ready and go wait for 120 and 180
        ASSERT_EQ(digits.size(), c.digits.size()) << c.mode;
        for (size_t i = 0; i < digits.size(); ++i) {
            EXPECT_FLOAT_EQ(digits[i].x, c.digits[i][0]) << c.mode;
            EXPECT_EQ(digits[i].y, 176.0f);
            EXPECT_EQ(digits[i].corners, (std::array<float, 4>{0.0f, 0.0f, 96.0f, 64.0f}));
            EXPECT_FLOAT_EQ(digits[i].uv[0], c.digits[i][1]) << c.mode;
            EXPECT_FLOAT_EQ(digits[i].uv[1], c.digits[i][2]) << c.mode;
            EXPECT_FLOAT_EQ(digits[i].uv[2], c.digits[i][1] + 0.1875f) << c.mode;
            EXPECT_FLOAT_EQ(digits[i].uv[3], c.digits[i][2] + 0.125f) << c.mode;
        }
    }
    // A stage number past 99 has a tens value with no digit cell: only its units digit
    // is drawn, never a cell from outside the digit block.
    match_.mode = 123;
    draw(1, 40);
    const std::vector<Draw_record> digits = sprites("tag3.png");
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_FLOAT_EQ(digits[0].x, 533.0f);
    EXPECT_FLOAT_EQ(digits[0].uv[0], 0.5625f);
}

TEST_F(Match_overlay_test, TheContinueCountdownRunsFromNineToZero) {
    struct Case {
        uint32_t frame;
        int digit;   // -1: no digit
    };
    const Case cases[] = {{0, -1}, {1, 9}, {60, 9}, {61, 8}, {300, 5}, {541, 0}, {600, 0}, {601, -1}};
    for (const Case& c : cases) {
        draw(7, c.frame);
        EXPECT_TRUE(dimmed());
        const std::vector<Draw_record> tag3 = sprites("tag3.png");
        ASSERT_GE(tag3.size(), 1u);
        // The "continue?" plate stands still at (cx - 256, cy - 128).
        EXPECT_EQ(tag3[0].x, 144.0f);
        EXPECT_EQ(tag3[0].y, 172.0f);
        EXPECT_EQ(tag3[0].uv, (std::array<float, 4>{0.0f, 0.625f, 1.0f, 0.75f}));
        ASSERT_EQ(tag3.size(), c.digit < 0 ? 1u : 2u) << "frame " << c.frame;
        if (c.digit < 0) continue;
        EXPECT_EQ(tag3[1].x, 352.0f);
        EXPECT_EQ(tag3[1].y, 364.0f);
        EXPECT_FLOAT_EQ(tag3[1].uv[0], 0.1875f * static_cast<float>(c.digit % 5)) << "frame " << c.frame;
        EXPECT_FLOAT_EQ(tag3[1].uv[1], c.digit < 5 ? 0.75f : 0.875f) << "frame " << c.frame;
    }
}

TEST_F(Match_overlay_test, WinAndLossBannersByResultKind) {
    struct Case {
        int32_t phase;
        uint16_t mode;
        int16_t kind;
        uint32_t frame;
        std::vector<std::pair<std::string, std::array<float, 4>>> expected;   // texture and uv in call order
    };
    const std::array<float, 4> team_win{0.0f, 0.0f, 0.5f, 0.125f}, team_loss{0.5f, 0.0f, 1.0f, 0.125f};
    const Case cases[] = {
        {4, 0, 2, 100, {{"tag3.png", {0.0f, 0.25f, 1.0f, 0.375f}}}},
        {4, 0, 3, 200, {{"tag3.png", {0.0f, 0.25f, 1.0f, 0.375f}}, {"tag4.png", {0.0f, 0.375f, 1.0f, 0.5f}}}},
        {4, 0, 18, 100, {{"tag4.png", {0.0f, 0.625f, 1.0f, 0.75f}}, {"tag5.png", team_win}}},
        {4, 0, 34, 100, {{"tag4.png", {0.0f, 0.75f, 1.0f, 0.875f}}, {"tag5.png", team_win}}},
        {4, 0, 6, 100, {}},
        {4, 5, 2, 100, {{"tag5.png", {0.0f, 0.125f, 1.0f, 0.25f}}, {"tag5.png", {0.0f, 0.25f, 1.0f, 0.375f}}}},
        {4, 0x312, 2, 100, {{"tag5.png", {0.0f, 0.5f, 1.0f, 0.625f}}, {"tag5.png", {0.0f, 0.625f, 1.0f, 0.75f}}}},
        {5, 0, 4, 100, {{"tag3.png", {0.0f, 0.375f, 1.0f, 0.5f}}}},
        {5, 0, 20, 100, {{"tag4.png", {0.0f, 0.625f, 1.0f, 0.75f}}, {"tag5.png", team_loss}}},
        {5, 0, 37, 100, {{"tag4.png", {0.0f, 0.75f, 1.0f, 0.875f}}, {"tag5.png", team_loss}}},
        {5, 0, 2, 100, {}},
        {5, 0x312, 4, 100, {{"tag9.png", {0.0f, 0.375f, 1.0f, 0.5f}}, {"tag9.png", {0.0f, 0.5f, 1.0f, 0.625f}}}},
        {3, 0, 0, 100, {{"tag3.png", {0.0f, 0.5f, 1.0f, 0.625f}}}},
        {3, 0, 0, 59, {}},
    };
    for (const Case& c : cases) {
        match_.mode = c.mode;
        match_.result_kind = c.kind;
        draw(c.phase, c.frame);
        const std::vector<Draw_record> all = of(Draw_kind::sprite);
        ASSERT_EQ(all.size(), c.expected.size()) << "phase " << c.phase << " kind " << c.kind;
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].texture, c.expected[i].first) << "phase " << c.phase << " kind " << c.kind;
            EXPECT_EQ(all[i].uv, c.expected[i].second) << "phase " << c.phase << " kind " << c.kind;
        }
    }
    // The half-width team banner: 256 wide under the 512-wide one, at y = cy - 92.
    match_.mode = 0;
    match_.result_kind = 18;
    draw(4, 65);   // 5 frames after its start: slide 400
    const std::vector<Draw_record> team = sprites("tag5.png");
    ASSERT_EQ(team.size(), 1u);
    EXPECT_EQ(team[0].corners, (std::array<float, 4>{0.0f, 0.0f, 256.0f, 64.0f}));
    EXPECT_FLOAT_EQ(team[0].x, 144.0f);
    EXPECT_EQ(team[0].y, 208.0f);
}

TEST_F(Match_overlay_test, TheStoryStageStartShowsChapterDashStageAndBranch) {
    match_.mode = 0x312;   // chapter 3, branch 1 ("a"), stage 2
    draw(12, 35);          // slide 400: x - 256 + 400
    const std::vector<Draw_record> tag3 = sprites("tag3.png"), tag9 = sprites("tag9.png");
    ASSERT_EQ(tag3.size(), 2u);   // the two digits; ready and go come later
    EXPECT_FLOAT_EQ(tag3[0].x, 514.0f);
    EXPECT_FLOAT_EQ(tag3[0].uv[0], 0.5625f);   // 3
    EXPECT_FLOAT_EQ(tag3[1].x, 642.0f);
    EXPECT_FLOAT_EQ(tag3[1].uv[0], 0.375f);    // 2
    ASSERT_EQ(tag9.size(), 2u);
    EXPECT_FLOAT_EQ(tag9[0].x, 544.0f);
    EXPECT_EQ(tag9[0].uv, (std::array<float, 4>{0.0f, 0.25f, 0.1875f, 0.375f}));
    EXPECT_FLOAT_EQ(tag9[1].x, 736.0f);
    EXPECT_EQ(tag9[1].uv, (std::array<float, 4>{0.25f, 0.25f, 0.5f, 0.375f}));
    for (const Draw_record& r : of(Draw_kind::sprite)) EXPECT_EQ(r.y, 176.0f);
    match_.mode = 0x302;   // no branch mark
    draw(12, 35);
    EXPECT_EQ(sprites("tag9.png").size(), 1u);
}

TEST_F(Match_overlay_test, TheStageTallyLinesUpItsBonuses) {
    struct Case {
        uint8_t kills, deaths;
        int16_t kind;
        int32_t time_counter;
        std::vector<std::string> lines;
    };
    // Time bonus: whole seconds left x 100 (3725 frames: 62 s, 6200).
    const Case cases[] = {
        // 3 kills, 5 deaths: no point bonus, no no-miss line, total = time bonus.
        {3, 5, 4, 3725,
         {"TIME BONUS                  6200", "POINT BONUS                    0", "TOTAL                       6200"}},
        // No death, no perfect flag: the no-miss line adds 50000.
        {4, 0, 2, 3725,
         {"TIME BONUS                  6200", "POINT BONUS                12000", "NOMISS BONUS               50000",
          "TOTAL                      68200"}},
        // The perfect flag replaces the no-miss line.
        {2, 0, 3, 3725,
         {"TIME BONUS                  6200", "POINT BONUS                 6000", "PERFECT BONUS             100000",
          "TOTAL                     112200"}},
        // A time counter at the top of its range: the bonus passes 32 bits and stays right.
        {0, 1, 4, INT32_MAX,
         {"TIME BONUS                3579139400", "POINT BONUS                    0",
          "TOTAL                     3579139400"}},
    };
    for (const Case& c : cases) {
        _PLAYERDATA& p = *match_.player(0);
        p.match.kill_count = c.kills;
        p.match.death_count = c.deaths;
        match_.result_kind = c.kind;
        match_.time_counter = c.time_counter;
        draw(9, 10);
        EXPECT_TRUE(dimmed());
        EXPECT_EQ(texts(), c.lines);
    }
    // The lines stand at X = cx - 128 and Y - 128, - 96, - 64 and Y = cy.
    const Draw_record* time = text_at(272, 172);
    ASSERT_TRUE(time);
    EXPECT_EQ(std::string(time->text).substr(0, 10), "TIME BONUS");
    ASSERT_TRUE(text_at(272, 204));
    ASSERT_TRUE(text_at(272, 300));
    EXPECT_EQ(std::string(text_at(272, 300)->text).substr(0, 5), "TOTAL");

    // The tally is the local machine's; a watcher (no local machine) gets the dim only.
    match_.local_player = -1;
    draw(9, 10);
    EXPECT_TRUE(dimmed());
    EXPECT_TRUE(texts().empty());
}

TEST_F(Match_overlay_test, ClearScreensByPhaseAndFrame) {
    struct Case {
        int32_t phase;
        uint32_t frame;
        uint8_t continues;
        bool dim;
        std::vector<std::string> lines;   // empty: no clear screen
    };
    const std::vector<std::string> arcade{"NAME", "ACE", "ARCADEMODE CLEAR BONUS   500000",
                                          "NO CONTINUE BONUS       1000000", "TOTAL SCORE             1234567"};
    const std::vector<std::string> arcade_continued{"NAME", "ACE", "ARCADEMODE CLEAR BONUS   500000",
                                                    "TOTAL SCORE             1234567"};
    const std::vector<std::string> true_end{"NAME", "ACE", "STORYMODE CLEAR BONUS    500000",
                                            "TRUE END BONUS           500000", "NO CONTINUE BONUS       1000000",
                                            "TOTAL SCORE             1234567"};
    const Case cases[] = {
        {18, 0, 0, true, arcade},           {18, 5, 2, true, arcade_continued},
        {19, 1000, 0, true, {}},            {19, 1001, 0, true, arcade},
        {25, 2000, 0, false, {}},           {25, 2001, 0, true, {}},
        {25, 2400, 0, true, {}},            {25, 2401, 0, true, true_end},
        {25, 3399, 0, true, true_end},      {25, 3400, 0, true, {}},
    };
    for (const Case& c : cases) {
        match_.continue_byte = c.continues;
        draw(c.phase, c.frame);
        EXPECT_EQ(dimmed(), c.dim) << c.phase << " at " << c.frame;
        EXPECT_EQ(texts(), c.lines) << c.phase << " at " << c.frame;
        EXPECT_EQ(sprites("tag9.png").size(), c.lines.empty() ? 0u : 2u) << c.phase << " at " << c.frame;
    }
    // Places: the name line at (x0, y0 + 32) and (x0 + 200, y0 + 32), the total at y0 + 160.
    match_.continue_byte = 0;
    draw(18, 0);
    ASSERT_TRUE(text_at(400, 332));
    ASSERT_TRUE(text_at(600, 332));
    EXPECT_EQ(text_at(400, 396)->text, "NO CONTINUE BONUS       1000000");
    EXPECT_EQ(text_at(400, 460)->text, "TOTAL SCORE             1234567");
    const std::vector<Draw_record> tag9 = sprites("tag9.png");
    // The mode's banner, then "ALL CLEAR" and "CONGRATULATIONS" under it, stepped right.
    EXPECT_EQ(tag9[0].x, 80.0f);
    EXPECT_EQ(tag9[0].y, 108.0f);
    EXPECT_EQ(tag9[0].uv, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.125f}));
    EXPECT_EQ(tag9[1].x, 208.0f);
    EXPECT_EQ(tag9[1].y, 172.0f);
    ASSERT_EQ(sprites("tag5.png").size(), 1u);
    EXPECT_EQ(sprites("tag5.png")[0].x, 208.0f);
    EXPECT_EQ(sprites("tag5.png")[0].y, 236.0f);

    // The story clear names player 0 even when another machine is the local one.
    match_.local_player = 1;
    draw(24, 0);
    EXPECT_EQ(text_at(600, 332)->text, "ACE");
    EXPECT_EQ(text_at(400, 364)->text, "STORYMODE  CLEAR BONUS   500000");
    EXPECT_EQ(sprites("tag9.png")[0].uv, (std::array<float, 4>{0.0f, 0.625f, 1.0f, 0.75f}));
    draw(18, 0);
    EXPECT_EQ(text_at(600, 332)->text, "RIVAL");
}

TEST_F(Match_overlay_test, PhasesWithoutAnOverlayDrawNothing) {
    for (int32_t phase : {0, 2, 10, 11, 14, 15, 17, 20, 21, 22, 23, 27, 40, -1}) {
        draw(phase, 200);
        EXPECT_TRUE(recorder_.records.empty()) << "phase " << phase;
    }
    for (int32_t phase : {6, 16, 26}) {
        draw(phase, 200);
        EXPECT_TRUE(dimmed()) << "phase " << phase;
        EXPECT_EQ(recorder_.records.size(), 1u) << "phase " << phase;
    }
    draw(8, 3);   // game over: the plate still in the middle
    const std::vector<Draw_record> over = sprites("tag4.png");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].x, 144.0f);
    EXPECT_EQ(over[0].y, 268.0f);
}

TEST(Format1024, CutsALongLineInsideItsBuffer) {
    char buffer[1024];
    const std::string wide(1500, 'x');
    format_1024(buffer, "%s", wide.c_str());
    EXPECT_EQ(std::string(buffer), wide.substr(0, 1023));
    format_1024(buffer, "TOTAL % 7d", 42);
    EXPECT_EQ(std::string(buffer), "TOTAL      42");
}

} // namespace
