// The interface kit and the scene frame as drawn: every 2D call logged by the draw
// recorder and compared with the positions, sizes, texture rectangles, colours and
// texts worked out by hand for an 800 x 600 screen (centre 400, 300).
#include "ui_test_util.h"

#include "client/shell/draw_recorder.h"
#include "client/scene/scene_draw.h"
#include "client/scene/scene_records.h"
#include "client/ui/ui_backdrop.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_radio.h"
#include "client/ui/ui_replay_prompt.h"
#include "client/ui/ui_window_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds lists of expected draw records by hand and compares them with what the drawing functions
// log into a recorder. The small helpers make the expected sprites and pick texts or textures out
// of a log, and the scene fixture keeps a recording open for as long as a test runs. A test sets
// the scene state, calls one draw function and compares the records in call order, clearing the
// log before the next case where counts would add up. The dialog kind, the backdrop counter and
// the screen hooks live outside the scene, so tests set the ones they use, and the counter and
// hooks are put back afterwards.
constexpr float CX = 400.0f, CY = 300.0f;

// The corners are left, top, right and bottom offsets from (x, y), and the texture rectangle has
// the same order. The defaults describe the plain case, unturned and white with no flags, so a
// test spells out only what differs.
Draw_record sprite(const char* tex, float x, float y, std::array<float, 4> corners, std::array<float, 4> uv,
                   uint32_t flags = 0, uint32_t colour = 0xFFFFFFFFu, uint8_t bound = 0, float angle = 0.0f) {
    Draw_record r;
    r.kind = Draw_kind::sprite;
    r.texture = tex;
    r.flags = flags;
    r.bound = bound;
    r.corners = corners;
    r.uv = uv;
    r.angle = angle;
    r.x = x;
    r.y = y;
    r.specular = 0xFFFFFFFFu;
    r.colour = colour;
    return r;
}

// A w x h image with its top-left at (x, y).
Draw_record image(const char* tex, float x, float y, float w, float h, std::array<float, 4> uv, uint32_t flags = 0,
                  uint32_t colour = 0xFFFFFFFFu, uint8_t bound = 0) {
    // Offsets start at zero, so w and h double as the right and bottom corners; a sprite that
    // turns about its middle needs negative offsets and goes through sprite() instead.
    return sprite(tex, x, y, {0.0f, 0.0f, w, h}, uv, flags, colour, bound);
}

// Bit k of the mask stands for the marker 8 pixels further right than the one before. With x = 288
// and mask 0b100 only k = 2 is made, at 288 + 16 + 16 = 320.
std::vector<Draw_record> markers(float x, float y, uint8_t mask) {
    std::vector<Draw_record> out;
    // The first marker made has bound 0 and the later ones 1, whichever bits are set. A group
    // starts again at 0 even right after an image of the same texture.
    uint8_t bound = 0;
    for (int k = 0; k < 3; ++k) {
        if (!(mask & (1 << k))) continue;
        out.push_back(sprite("system04.png", x + 16.0f + 8.0f * k, y, {0.0f, -8.0f, 16.0f, 8.0f},
                             {0.96875f, 0.96875f, 1.0f, 1.0f}, 0, 0xFFFFFFFFu, bound));
        bound = 1;
    }
    return out;
}

// Text records: the position and bytes (the fonts are not made in these tests).
struct Text_at {
    std::string text;
    float x, y;
};
std::vector<Text_at> texts(const Draw_recorder& r) {
    std::vector<Text_at> out;
    for (const Draw_record& d : r.of_kind(Draw_kind::text)) out.push_back({d.text, d.x, d.y});
    return out;
}
// Order counts as well as content, and the positions are compared exactly, without tolerance.
void expect_texts(const Draw_recorder& r, const std::vector<Text_at>& want) {
    const std::vector<Text_at> got = texts(r);
    // The fatal check leaves this helper on a size mismatch, so the loop cannot index past the
    // shorter list. It does not end the calling test, which goes on with its next statement.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
    }
}

// Only sprites are counted; digit rows carry a texture name too but are a different kind of
// record.
size_t count_texture(const Draw_recorder& r, const std::string& tex) {
    size_t n = 0;
    for (const Draw_record& d : r.records)
        if (d.kind == Draw_kind::sprite && d.texture == tex) ++n;
    return n;
}

// The recorder must stay declared before the recording that refers to it: members are built in
// this order and destroyed in reverse, so the recording ends while its recorder still exists.
struct Recorded_scene : Ui_scene {
    Draw_recorder rec;
    Scoped_draw_recording recording{rec};
    Recorded_scene() { name_textures(); }
};

TEST(UiDraw, WindowFrameOfFortyPixelsIsTwoByTwoTiles) {
    Recorded_scene s;
    // 50 - 10 = 40 pixels hold two whole 16-pixel tiles each way, and the remaining 8 pixels stay
    // undrawn. The bottom row reuses the top corners with the vertical texture coordinates
    // swapped, 0.5 to 0.0, which mirrors them.
    draw_window_frame(*s, 10.0f, 20.0f, 50.0f, 60.0f);
    const std::vector<Draw_record> want = {
        image("system05.png", 10, 20, 16, 16, {0.0f, 0.0f, 0.5f, 0.5f}),
        image("system05.png", 26, 20, 16, 16, {0.5f, 0.0f, 1.0f, 0.5f}, 0, 0xFFFFFFFFu, 1),
        image("system05.png", 10, 36, 16, 16, {0.0f, 0.5f, 0.5f, 0.0f}, 0, 0xFFFFFFFFu, 1),
        image("system05.png", 26, 36, 16, 16, {0.5f, 0.5f, 1.0f, 0.0f}, 0, 0xFFFFFFFFu, 1),
    };
    EXPECT_EQ(s.rec.records, want);

    s.rec.clear();
    draw_window_frame_b(*s, 0.0f, 0.0f, 47.0f, 15.0f);  // under one tile high: nothing
    EXPECT_TRUE(s.rec.records.empty());
    draw_window_frame_b(*s, 0.0f, 0.0f, 47.0f, 16.0f);  // 2 whole tiles across, style B
    ASSERT_EQ(s.rec.records.size(), 2u);
    EXPECT_EQ(s.rec.records[0].texture, "system12.png");
}

TEST(UiDraw, AMissingSystemImageDrawsNothing) {
    Recorded_scene s;
    // The array index matches the number in the image's name: 5 is the frame's image and 2 the
    // pointer's, so both calls below find an empty holder.
    s->system_textures[5] = Texture_holder{};
    s->system_textures[2] = Texture_holder{};
    draw_window_frame(*s, 0.0f, 0.0f, 64.0f, 64.0f);
    draw_cursor(*s, 10.0f, 10.0f);
    EXPECT_TRUE(s.rec.records.empty());
    // The other images still draw.
    draw_window_frame_b(*s, 0.0f, 0.0f, 16.0f, 16.0f);
    EXPECT_EQ(s.rec.records.size(), 1u);
}

TEST(UiDraw, PointerAndBackdrop) {
    Recorded_scene s;
    draw_cursor(*s, 123.0f, 45.0f);
    // Drawing advances the counter first, so 359 is drawn as step 360. With a period of 2880 steps
    // that is 360 x 360 / 2880 = 45 degrees.
    backdrop_counter = 359;
    draw_backdrop(*s);
    ASSERT_EQ(s.rec.records.size(), 5u);
    EXPECT_EQ(s.rec.records[0], image("system02.png", 123, 45, 32, 32, {0.0f, 0.0f, 0.5f, 0.5f}));
    for (int k = 0; k < 4; ++k) {
        // Four copies share one pivot, each with its bottom-right corner on it and turned 90
        // degrees from the last, so together they surround the pivot.
        const Draw_record& d = s.rec.records[1 + k];
        EXPECT_EQ(d.texture, "system01.png");
        EXPECT_EQ(d.corners, (std::array<float, 4>{-1024.0f, -1024.0f, 0.0f, 0.0f}));
        EXPECT_EQ(d.uv, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
        EXPECT_FLOAT_EQ(d.angle, 45.0f + 90.0f * k);  // step 360
        // At step 360 the sideways swing has made a quarter turn and its cosine is only nearly
        // zero, hence the tolerance.
        EXPECT_NEAR(d.x, 400.0f, 0.01f);
        EXPECT_EQ(d.bound, k == 0 ? 0 : 1);
    }
    // The counter outlives the scene, so it goes back to zero for the tests that follow.
    backdrop_counter = 0;
}

TEST(UiDraw, PauseMenuWithTheSecondItemChosen) {
    Recorded_scene s;
    dialog_kind = DIALOG_KIND_PAUSE;
    s->dialog_cursor = 1;
    // The markers change every 10 frames over a cycle of 60; frame 20 falls in phase 2, mask
    // 0b111.
    s->frames_in_state = 20;  // all three markers
    // The items are first drawn dimmed with 0xff404040, then the chosen one again over them in
    // full colour. Item 1 lies at 300 + 64 = 364, and its texture rectangle is the lower half of
    // the 128-high image that covers items 0 and 1.
    draw_menu_dialog(*s, CX, CY);
    std::vector<Draw_record> want = {
        image("system03.png", 144, 172, 512, 64, {0.0f, 0.625f, 1.0f, 0.75f}, 0x100),
        image("system04.png", 288, 300, 256, 128, {0.5f, 0.375f, 1.0f, 0.625f}, 0x100, 0xff404040u),
        image("system04.png", 288, 428, 256, 64, {0.5f, 0.75f, 1.0f, 0.875f}, 0x100, 0xff404040u, 1),
        image("system04.png", 288, 364, 256, 64, {0.5f, 0.5f, 1.0f, 0.625f}, 0, 0xFFFFFFFFu, 1),
    };
    for (const Draw_record& m : markers(288, 364, 0b111)) want.push_back(m);
    EXPECT_EQ(s.rec.records, want);
}

TEST(UiDraw, PauseMenuThirdItemAndQuitQuestion) {
    Recorded_scene s;
    dialog_kind = DIALOG_KIND_PAUSE;
    s->dialog_cursor = 2;
    // Frame 50 is in phase 5, where the mask is empty, so the log ends with the chosen item at 300
    // + 2 x 64 = 428.
    s->frames_in_state = 50;  // no marker in the last phase
    draw_menu_dialog(*s, CX, CY);
    ASSERT_EQ(s.rec.records.size(), 4u);
    EXPECT_EQ(s.rec.records[3], image("system04.png", 288, 428, 256, 64, {0.5f, 0.75f, 1.0f, 0.875f}, 0,
                                      0xFFFFFFFFu, 1));

    s.rec.clear();
    dialog_kind = DIALOG_KIND_QUIT;
    s->dialog_cursor = 1;
    // Frame 40 is in phase 4, mask 0b100. The quit question has no heading image and dims both
    // answers with a single 256 x 128 image.
    s->frames_in_state = 40;  // the third marker only
    draw_menu_dialog(*s, CX, CY);
    std::vector<Draw_record> want = {
        image("system04.png", 288, 300, 256, 128, {0.5f, 0.625f, 1.0f, 0.875f}, 0x100, 0xff404040u),
        image("system04.png", 288, 364, 256, 64, {0.5f, 0.75f, 1.0f, 0.875f}, 0, 0xFFFFFFFFu, 1),
    };
    for (const Draw_record& m : markers(288, 364, 0b100)) want.push_back(m);
    EXPECT_EQ(s.rec.records, want);

    // No dialog, or an unknown kind: nothing.
    for (uint8_t kind : {0, 4, 9}) {
        s.rec.clear();
        dialog_kind = kind;
        draw_menu_dialog(*s, CX, CY);
        EXPECT_TRUE(s.rec.records.empty()) << int(kind);
    }
}

TEST(UiDraw, KeyConfigurationPageDrawsThroughItsScreen) {
    Recorded_scene s;
    // The counter is static so that a lambda without captures can reach it; the assignment below
    // resets it if the test runs again in the same process.
    static int drawn = 0;
    drawn = 0;
    set_key_config_screen({nullptr, [](Game_Scene&, float cx, float cy) {
                               EXPECT_EQ(cx, 400.0f);
                               EXPECT_EQ(cy, 300.0f);
                               ++drawn;
                           }});
    dialog_kind = DIALOG_KIND_KEYCONFIG;
    draw_menu_dialog(*s, CX, CY);
    EXPECT_EQ(drawn, 1);
    // An empty screen replaces the hook so that later tests do not call this lambda.
    set_key_config_screen({});
}

TEST(UiDraw, ReplaySavePromptByStateAndPhase) {
    Recorded_scene s;
    // The prompt needs a replay container as well as the saving setting; without one it would draw
    // nothing even in a result phase.
    s->replay = std::make_unique<_REPLAY>();
    s->match.phase = 4;
    s->replay_save_state = 1;
    s.point(10, 20);
    // The result tells whether the question is open, not whether something was drawn: states 0 and
    // 2 below return false and still draw their notice.
    EXPECT_TRUE(draw_replay_save_prompt(*s, CX, CY));
    // Frame 320 x 64: 20 x 4 tiles from (240, 108); the question; the yes/no
    // buttons; the pointer.
    EXPECT_EQ(count_texture(s.rec, "system05.png"), 80u);
    EXPECT_EQ(s.rec.records[0], image("system05.png", 240, 108, 16, 16, {0.0f, 0.0f, 0.5f, 0.5f}));
    expect_texts(s.rec, {{cp932("リプレイファイルを保存しますか？"), 252, 114}});
    // The pointer is the last record, so it lies over the buttons.
    EXPECT_EQ(s.rec.records.back(), image("system02.png", 10, 20, 32, 32, {0.0f, 0.0f, 0.5f, 0.5f}));

    s.rec.clear();
    s->replay_save_state = 0;
    EXPECT_FALSE(draw_replay_save_prompt(*s, CX, CY));
    EXPECT_EQ(s.rec.records[0], image("system05.png", 240, 504, 16, 16, {0.0f, 0.0f, 0.5f, 0.5f}));
    expect_texts(s.rec, {{cp932("リプレイファイルを保存する場合は"), 256, 516},
                         {cp932("決定ボタンを押してください"), 256, 532}});

    s.rec.clear();
    s->replay_save_state = 2;
    EXPECT_FALSE(draw_replay_save_prompt(*s, CX, CY));
    expect_texts(s.rec, {{cp932("リプレイファイルを保存します"), 256, 516}});

    // Outside the result phases only the question itself shows.
    s.rec.clear();
    // Phase 2 is not one of the result phases, so the invitation of state 0 disappears.
    s->match.phase = 2;
    s->replay_save_state = 0;
    EXPECT_FALSE(draw_replay_save_prompt(*s, CX, CY));
    EXPECT_TRUE(s.rec.records.empty());

    // Replay saving off: nothing in any state.
    s.savelog = 0;
    for (uint8_t state : {0, 1, 2}) {
        s->replay_save_state = state;
        // The phase returns to 4, where each state drew something above, so only the saving
        // setting can account for the empty log.
        s->match.phase = 4;
        EXPECT_FALSE(draw_replay_save_prompt(*s, CX, CY));
    }
    EXPECT_TRUE(s.rec.records.empty());
}

TEST(UiDraw, RadioWindowPhrasesAndHighlight) {
    Recorded_scene s;
    // Cells run left to right in two columns, 128 pixels apart, with rows 32 apart. Cell 5 is row
    // 5 / 2 = 2, column 1, so its bar starts at 272 + 128 = 400 across and 192 + 64 = 256 down,
    // and measures 120 x 24.
    draw_radio_chat_window(*s, 5, CX, CY);
    EXPECT_EQ(count_texture(s.rec, "system05.png"), 20u * 15u);  // 320 x 240
    const std::vector<Text_at> got = texts(s.rec);
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[0].text, cp932("こんにちは"));
    EXPECT_EQ(got[0].x, 272);
    EXPECT_EQ(got[0].y, 192);
    // The last cell, 13, is row 6, column 1: 192 + 6 x 32 = 384.
    EXPECT_EQ(got[13].text, cp932("キャンセル"));
    EXPECT_EQ(got[13].x, 400);
    EXPECT_EQ(got[13].y, 384);
    const std::vector<Draw_record> bars = s.rec.of_kind(Draw_kind::rect);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].colour, 0x80ff0000u);
    EXPECT_EQ(bars[0].corners, (std::array<float, 4>{400.0f, 256.0f, 520.0f, 280.0f}));
}

// ---- The scene frame ------------------------------------------------------------

TEST(SceneFrameDraw, LoadingScreenShowsProgressOnlyOnTheFirstLoad) {
    Recorded_scene s;
    s->latched_state = SCENE_FADE_LOAD;
    s->previous_state = 0;
    s->frames_in_state = 200;
    s->match.loading_progress = 7;
    backdrop_counter = 0;
    draw_scene_frame(*s);
    // Backdrop (4), the mark turned 2 x (200 mod 180) = 40 degrees, the banner, two digit rows.
    ASSERT_EQ(s.rec.records.size(), 8u);
    EXPECT_EQ(s.rec.records[4], sprite("system10.png", 360, 552, {-32.0f, -32.0f, 32.0f, 32.0f},
                                       {1.0f, 0.0f, 0.0f, 1.0f}, 0, 0xFFFFFFFFu, 0, 40.0f));
    EXPECT_EQ(s.rec.records[5], image("system03.png", 272, 520, 512, 64, {0.0f, 0.0f, 1.0f, 0.125f}));
    const std::vector<Draw_record> digits = s.rec.of_kind(Draw_kind::digits);
    ASSERT_EQ(digits.size(), 2u);
    // Progress 7 is padded to three digits. The row is drawn twice, first in black 2 pixels right
    // and down as a shadow, then in colour on top, so the order of the two records matters.
    EXPECT_EQ(digits[0].text, "007");
    EXPECT_EQ(digits[0].texture, "tag1.png");
    EXPECT_EQ(digits[0].colour, 0xff000000u);
    EXPECT_EQ(digits[0].x, 338.0f);
    EXPECT_EQ(digits[0].y, 546.0f);
    EXPECT_EQ(digits[0].advance, 16.0f);
    EXPECT_EQ(digits[1].colour, 0xff4ee0a6u);
    EXPECT_EQ(digits[1].x, 336.0f);
    EXPECT_EQ(digits[1].y, 544.0f);

    // A later fade, and the network load: no digits.
    for (auto [latched, previous] : {std::pair{SCENE_FADE_LOAD, SCENE_TITLE}, {SCENE_NET_LOAD, SCENE_BOOT}}) {
        s.rec.clear();
        // The first pair keeps the load state but comes from the title, the second changes the
        // load state itself; either is enough to drop the digits. Six records remain: four of the
        // backdrop, the mark and the banner.
        s->latched_state = latched;
        s->previous_state = previous;
        draw_scene_frame(*s);
        EXPECT_TRUE(s.rec.of_kind(Draw_kind::digits).empty()) << latched;
        EXPECT_EQ(s.rec.records.size(), 6u);
    }
    backdrop_counter = 0;
}

TEST(SceneFrameDraw, DisconnectWindowStandsOnFixedPixels) {
    Recorded_scene s;
    s->latched_state = SCENE_DISCONNECT;
    s.point(5, 5);
    draw_scene_frame(*s);
    EXPECT_EQ(count_texture(s.rec, "system05.png"), 20u * 6u);
    expect_texts(s.rec, {{cp932("接続を切断中"), 154, 138}});
    EXPECT_EQ(count_texture(s.rec, "system02.png"), 0u);  // no pointer on this screen
    backdrop_counter = 0;
}

TEST(SceneFrameDraw, TitleShowsItsMenuOrTheKeyConfigurationThenThePointer) {
    Recorded_scene s;
    // Static for the same reason as a plain counter would be: the hooks are lambdas without
    // captures. Neither hook draws, so the log holds only what the frame itself adds.
    static std::vector<std::string> calls;
    calls.clear();
    set_title_screen_draw([](Game_Scene&) { calls.push_back("title"); });
    set_key_config_screen({nullptr, [](Game_Scene&, float, float) { calls.push_back("keys"); }});
    s->latched_state = SCENE_TITLE;
    s.point(300, 200);
    draw_scene_frame(*s);
    s->key_capture_mode = 1;
    draw_scene_frame(*s);
    // Exactly one call per frame: key capture replaces the title menu rather than drawing over it.
    EXPECT_EQ(calls, (std::vector<std::string>{"title", "keys"}));
    EXPECT_EQ(s.rec.records.back(), image("system02.png", 300, 200, 32, 32, {0.0f, 0.0f, 0.5f, 0.5f}));
    // The hooks would otherwise stay set for later tests.
    set_title_screen_draw(nullptr);
    set_key_config_screen({});
    backdrop_counter = 0;
}

TEST(SceneFrameDraw, ChatWindowShowsWhileItsTimerRunsOrTheEntryIsOpen) {
    Recorded_scene s;
    s->latched_state = SCENE_BOOT;
    _CHATDATA line{};
    std::strcpy(line.name, "ann");
    std::strcpy(line.text, "hello");
    s->chat_log.push_back(line);

    // With the timer at zero and no entry open, a line in the log is not enough to show the
    // window, and the boot state draws nothing of its own.
    s->chat_timer = 0;
    draw_scene_frame(*s);
    EXPECT_TRUE(s.rec.records.empty());

    s->chat_timer = 1;
    draw_scene_frame(*s);
    // Frame (32, 344)-(480, 488): 28 x 9 tiles; name and text on the lowest slot.
    EXPECT_EQ(count_texture(s.rec, "system05.png"), 28u * 9u);
    EXPECT_EQ(s.rec.records[0], image("system05.png", 32, 344, 16, 16, {0.0f, 0.0f, 0.5f, 0.5f}));
    expect_texts(s.rec, {{"ann", 40, 464}, {"hello", 65, 464}});

    // The entry open with an empty log: the entry's frame and an empty log window.
    s.rec.clear();
    // The timer and the log are both cleared, so only the open entry can bring up the log window.
    // The entry's own frame, 3 tiles high at y 520, is drawn before it.
    s->chat_timer = 0;
    s->chat_log.clear();
    s->text_entry_mode = 1;
    draw_scene_frame(*s);
    EXPECT_EQ(count_texture(s.rec, "system05.png"), 28u * 3u + 28u * 9u);
    EXPECT_EQ(s.rec.records[0], image("system05.png", 32, 520, 16, 16, {0.0f, 0.0f, 0.5f, 0.5f}));
}

TEST(SceneFrameDraw, KillLogLinesKeepTheirRowsWhateverTheirKind) {
    Recorded_scene s;
    s->latched_state = SCENE_NET_BATTLE;
    s->match.game_type = 0;
    // Makes a line with no assisting team, so the expected texts name only the killer and the
    // victim.
    auto line = [](int32_t kind, const char* victim, const char* killer) {
        _KILLLINE k{};
        k.kind = kind;
        k.life = 150;
        std::strcpy(k.victim, victim);
        k.victim_team = 1;
        std::strcpy(k.killer, killer);
        k.killer_team = 0;
        k.assist_team = KILL_NO_TEAM;
        return k;
    };
    s->kill_log.push_back(line(1, "v1", "k1"));
    s->kill_log.push_back(line(9, "v2", "k2"));  // unknown: its row stays empty
    s->kill_log.push_back(line(2, "v3", ""));
    // Rows are 12 pixels apart from y 204. The unknown kind still uses up row 216, which puts the
    // third line at 228 rather than closing the gap.
    draw_scene_frame(*s);
    // Frame (32, 192)-(432, 260): 25 x 4 tiles.
    EXPECT_EQ(count_texture(s.rec, "system05.png"), 25u * 4u);
    // Each line is drawn in pieces, each starting where the one before ends: "k1" at 40 takes 14
    // pixels, so the next piece begins at 54. Kind 2 names only the victim, in the first place.
    expect_texts(s.rec, {{"k1", 40, 204},
                         {cp932(" が "), 54, 204},
                         {"v1", 81, 204},
                         {cp932(" を撃破！ "), 95, 204},
                         {"v3", 40, 228},
                         {cp932(" が自爆！"), 54, 228}});
}

} // namespace
