// The interface kit's logic: the pointer, window-frame tiles, the markers' blink,
// the backdrop's motion, the dialogs, the back button, the replay-save prompt and
// the radio menu. Screen 800 x 600, so the centre is (400, 300).
#include "ui_test_util.h"

#include "client/ui/ui_backdrop.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_radio.h"
#include "client/ui/ui_replay_prompt.h"
#include "client/ui/ui_window_frame.h"


#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float CX = 400.0f, CY = 300.0f;

TEST(UiPointer, MovesByTheViewAndStaysOnTheScreenWithBothEdgesAllowed) {
    struct Case {
        int32_t x, y, vx, vy, ex, ey;
    };
    const Case cases[] = {
        {100, 100, 10, 5, 110, 95},       // view y up moves the pointer up
        {795, 5, 10, -10, 800, 15},       // the right edge itself is allowed
        {3, 598, -10, -10, 0, 600},       // clamped at 0 and at the height
        {0, 0, INT32_MAX, INT32_MIN, 800, 600},  // extreme motion saturates, no overflow
    };
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y;
        ui_cursor_clamp(x, y, c.vx, c.vy, 800, 600);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
    }
}

// A panel keeps its place while it fits and moves the least that brings it in: the
// connect screen's and the rule pages' button pair (256 wide from cx + 208) at the
// 800 x 600 default, at the width where it just fits, and on a wider screen.
TEST(UiFit, PanelsMoveTheLeastThatKeepsThemOnTheScreen) {
    EXPECT_EQ(ui_fit_move(464, 400), -64);
    EXPECT_EQ(ui_fit_move(464, 464), 0);
    EXPECT_EQ(ui_fit_move(464, 512), 0);
    EXPECT_EQ(ui_fit_move(304, 300), -4);
    EXPECT_EQ(ui_button_pair_x(400), 544.0f);
    EXPECT_EQ(ui_button_pair_x(463), 670.0f);  // its right edge on the screen's, 926
    EXPECT_EQ(ui_button_pair_x(464), 672.0f);
    EXPECT_EQ(ui_button_pair_x(512), 720.0f);
}

TEST(UiFrame, TilesAreWholeSixteenthsAndCornersMirrorAtTheBottom) {
    EXPECT_EQ(frame_tile_count(40.0f), 2);
    EXPECT_EQ(frame_tile_count(15.9f), 0);
    EXPECT_EQ(frame_tile_count(-64.0f), 0);
    EXPECT_EQ(frame_tile_count(320.0f), 20);
    // A 3 x 3 frame: each place and its texture rectangle.
    EXPECT_EQ(frame_tile_uv(0, 0, 3, 3), (Ui_uv{0.0f, 0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(frame_tile_uv(0, 2, 3, 3), (Ui_uv{0.5f, 0.0f, 1.0f, 0.5f}));
    EXPECT_EQ(frame_tile_uv(2, 0, 3, 3), (Ui_uv{0.0f, 0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(frame_tile_uv(2, 2, 3, 3), (Ui_uv{0.5f, 0.5f, 1.0f, 0.0f}));
    for (auto [i, j] : {std::pair{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}})
        EXPECT_EQ(frame_tile_uv(i, j, 3, 3), (Ui_uv{0.5f, 0.5f, 1.0f, 1.0f})) << i << "," << j;
    // One row: the top corners win.
    EXPECT_EQ(frame_tile_uv(0, 0, 1, 2), (Ui_uv{0.0f, 0.0f, 0.5f, 0.5f}));
}

TEST(UiMarkers, ThreeMarksBlinkInSixPhasesOfTenFrames) {
    struct Case {
        uint32_t frames;
        uint8_t mask;
    };
    const Case cases[] = {{0, 0b001}, {9, 0b001}, {10, 0b011}, {20, 0b111}, {30, 0b110},
                          {40, 0b100}, {50, 0b000}, {59, 0b000}, {60, 0b001}, {145, 0b111}};
    for (const Case& c : cases) EXPECT_EQ(ui_marker_mask(c.frames), c.mask) << c.frames;
}

TEST(UiBackdrop, PivotSwingsAroundTheScreenAndTurnsOncePerPeriod) {
    Backdrop_pose p = backdrop_pose(0);
    EXPECT_FLOAT_EQ(p.pivot_x, 912.0f);
    EXPECT_FLOAT_EQ(p.pivot_y, 300.0f);
    EXPECT_FLOAT_EQ(p.angle, 0.0f);
    p = backdrop_pose(360);  // a quarter turn of the x swing, an eighth of the y swing
    EXPECT_NEAR(p.pivot_x, 400.0f, 0.01f);
    EXPECT_NEAR(p.pivot_y, 300.0f + 512.0f * std::sqrt(0.5f), 0.01f);
    EXPECT_FLOAT_EQ(p.angle, 45.0f);
    EXPECT_EQ(backdrop_advance(2878, false), 2879u);
    EXPECT_EQ(backdrop_advance(2879, false), 0u);
    EXPECT_EQ(backdrop_advance(1234, true), 1234u);
}

TEST(UiBackdrop, StopsWhileBackstopIsOnAndResumesFromTheSameStep) {
    Ui_scene s;
    backdrop_counter = 100;
    s.backstop = 1;
    draw_backdrop(*s);
    draw_backdrop(*s);
    EXPECT_EQ(backdrop_counter, 100u);
    s.backstop = 0;
    draw_backdrop(*s);
    EXPECT_EQ(backdrop_counter, 101u);
    backdrop_counter = 0;
}

// ---- Dialogs -------------------------------------------------------------------

TEST(UiDialog, KindsOutsideOneToFourAreNotDialogs) {
    Ui_scene s;
    EXPECT_EQ(ui_dialog_step(0, *s, decide(), CX, CY), DIALOG_NONE);
    EXPECT_EQ(ui_dialog_step(5, *s, decide(), CX, CY), DIALOG_NONE);
    EXPECT_TRUE(s.sounds.ui.empty());
}

TEST(UiDialog, PauseMenuToQuitQuestionToQuit) {
    Ui_scene s;
    dialog_kind = DIALOG_KIND_PAUSE;
    s.point(400, 332);  // inside item 0 (y 300..364)
    EXPECT_EQ(ui_dialog_step(dialog_kind, *s, decide(), CX, CY), DIALOG_OPEN);
    EXPECT_EQ(dialog_kind, DIALOG_KIND_QUIT);
    EXPECT_EQ(s->dialog_cursor, 0);
    EXPECT_EQ(ui_dialog_step(dialog_kind, *s, decide(), CX, CY), DIALOG_YES);
    EXPECT_EQ(s.sounds.ui, (std::vector<int32_t>{UI_SOUND_DECIDE, UI_SOUND_DECIDE}));
}

TEST(UiDialog, QuitQuestionNoAndCancelGoBackToThePauseMenu) {
    for (bool by_cancel : {false, true}) {
        Ui_scene s;
        dialog_kind = DIALOG_KIND_QUIT;
        s.point(by_cancel ? 10 : 400, by_cancel ? 10 : 396);  // item 1 is y 364..428
        const uint8_t r = ui_dialog_step(dialog_kind, *s, by_cancel ? cancel() : decide(), CX, CY);
        EXPECT_EQ(r, DIALOG_OPEN);
        EXPECT_EQ(dialog_kind, DIALOG_KIND_PAUSE);
        EXPECT_EQ(s.sounds.ui.back(), UI_SOUND_BACK);
    }
}

TEST(UiDialog, PauseMenuThirdItemAndCancelLeaveIt) {
    Ui_scene s;
    dialog_kind = DIALOG_KIND_PAUSE;
    s.point(400, 300 + 171);  // the third box is only 44 high: 428..472
    EXPECT_EQ(ui_dialog_step(dialog_kind, *s, decide(), CX, CY), DIALOG_NO);
    EXPECT_EQ(s->dialog_cursor, 2);
    EXPECT_EQ(s.sounds.ui, (std::vector<int32_t>{UI_SOUND_MOVE, UI_SOUND_BACK}));

    s.point(10, 10);
    s.sounds.ui.clear();
    EXPECT_EQ(ui_dialog_step(dialog_kind, *s, cancel(), CX, CY), DIALOG_NO);
    EXPECT_EQ(s.sounds.ui, (std::vector<int32_t>{UI_SOUND_BACK}));
}

TEST(UiDialog, PointerOnAnEdgeSelectsNothing) {
    struct Case {
        int32_t x, y;
    };
    // Left and right edges of the boxes, the line between items 0 and 1, the third
    // box's bottom edge.
    for (Case c : {Case{288, 332}, Case{512, 332}, Case{400, 364}, Case{400, 472}, Case{400, 300}}) {
        Ui_scene s;
        dialog_kind = DIALOG_KIND_PAUSE;
        s->dialog_cursor = 1;
        s.point(c.x, c.y);
        EXPECT_EQ(ui_dialog_step(dialog_kind, *s, decide(), CX, CY), DIALOG_OPEN) << c.x << "," << c.y;
        EXPECT_EQ(s->dialog_cursor, 1);
        EXPECT_EQ(dialog_kind, DIALOG_KIND_PAUSE);
        EXPECT_TRUE(s.sounds.ui.empty());
    }
}

TEST(UiDialog, DirectionsMoveOncePerPressAndPutThePointerOnTheBox) {
    struct Case {
        uint8_t kind;
        int8_t from;
        uint8_t bits;
        int8_t to;
        int32_t pointer_y;
    };
    const Case cases[] = {
        {DIALOG_KIND_PAUSE, 0, INPUT_DIR_DOWN, 1, 396},
        {DIALOG_KIND_PAUSE, 2, INPUT_DIR_DOWN, 0, 332},
        {DIALOG_KIND_PAUSE, 0, INPUT_DIR_UP, 2, 450},                   // the 44-high box's middle
        {DIALOG_KIND_PAUSE, 1, INPUT_DIR_UP | INPUT_DIR_DOWN, 1, 396},  // both: down then up
        {DIALOG_KIND_QUIT, 0, INPUT_DIR_UP, 1, 396},
        {DIALOG_KIND_QUESTION, 1, INPUT_DIR_DOWN, 0, 332},
    };
    for (const Case& c : cases) {
        Ui_scene s;
        s.point(10, 10);
        s->dialog_cursor = c.from;
        s->direction_hold = 1;
        EXPECT_EQ(ui_dialog_step(c.kind, *s, direction(c.bits), CX, CY), DIALOG_OPEN);
        EXPECT_EQ(s->dialog_cursor, c.to) << int(c.kind) << " from " << int(c.from);
        EXPECT_EQ(s->cursor_x, 400);
        EXPECT_EQ(s->cursor_y, c.pointer_y);
        EXPECT_EQ(s.sounds.ui, (std::vector<int32_t>{UI_SOUND_MOVE}));

        // Held on: no further step.
        s->direction_hold = 2;
        s.point(10, 10);
        ui_dialog_step(c.kind, *s, direction(c.bits), CX, CY);
        EXPECT_EQ(s->dialog_cursor, c.to);
    }
}

TEST(UiDialog, YesNoQuestionAnswers) {
    struct Case {
        int32_t y;
        bool cancel;
        uint8_t result;
        int32_t sound;
    };
    for (Case c : {Case{332, false, DIALOG_YES, UI_SOUND_DECIDE}, Case{396, false, DIALOG_NO, UI_SOUND_BACK},
                   Case{10, true, DIALOG_NO, UI_SOUND_BACK}}) {
        Ui_scene s;
        s.point(c.cancel ? 10 : 400, c.y);
        EXPECT_EQ(ui_dialog_step(DIALOG_KIND_QUESTION, *s, c.cancel ? cancel() : decide(), CX, CY), c.result);
        EXPECT_EQ(s.sounds.ui.back(), c.sound);
    }
}

TEST(UiDialog, KeyConfigurationFromThePauseMenuAndBackWithTheBackupRestored) {
    Ui_scene s;
    s.keys.key_jump = 0x39;
    dialog_kind = DIALOG_KIND_PAUSE;
    s.point(400, 396);
    EXPECT_EQ(ui_dialog_step(dialog_kind, *s, decide(), CX, CY), DIALOG_OPEN);
    EXPECT_EQ(dialog_kind, DIALOG_KIND_KEYCONFIG);
    EXPECT_EQ(s->key_capture_mode, 1);
    EXPECT_EQ(s->menu_cursor, 1);
    ASSERT_TRUE(s->key_config_backup);
    EXPECT_EQ(s->key_config_backup->key_jump, 0x39);
    EXPECT_EQ(s.sounds.ui.back(), UI_SOUND_KEYCONFIG);

    // The screen edits the live keys, then is cancelled (result 2).
    static uint8_t answer = 0;
    set_key_config_screen({[](Game_Scene&, const _INPUTDATA&, float, float) -> uint8_t { return answer; }, nullptr});
    s.keys.key_jump = 0x10;
    answer = 0;
    EXPECT_EQ(ui_dialog_step(dialog_kind, *s, no_input(), CX, CY), DIALOG_OPEN);
    EXPECT_EQ(dialog_kind, DIALOG_KIND_KEYCONFIG);
    answer = 2;
    EXPECT_EQ(ui_dialog_step(dialog_kind, *s, no_input(), CX, CY), DIALOG_OPEN);
    EXPECT_EQ(dialog_kind, DIALOG_KIND_PAUSE);
    EXPECT_EQ(s.keys.key_jump, 0x39);
    EXPECT_FALSE(s->key_config_backup);
    EXPECT_EQ(s->key_capture_mode, 0);
    EXPECT_EQ(s->menu_cursor, 2);

    // Kept changes (result 1) stay.
    ui_dialog_step(DIALOG_KIND_PAUSE, *s, decide(), CX, CY);
    s.keys.key_jump = 0x22;
    answer = 1;
    ui_dialog_step(dialog_kind, *s, no_input(), CX, CY);
    EXPECT_EQ(s.keys.key_jump, 0x22);
    EXPECT_EQ(dialog_kind, DIALOG_KIND_PAUSE);
    set_key_config_screen({});
}

TEST(UiDialog, EffectsOffPlayNothing) {
    Ui_scene s;
    s.se = 0;
    s.point(400, 332);
    EXPECT_EQ(ui_dialog_step(DIALOG_KIND_QUESTION, *s, decide(), CX, CY), DIALOG_YES);
    EXPECT_TRUE(s.sounds.ui.empty());
}

TEST(UiBackButton, DecideInsideOrCancelAnywhere) {
    struct Case {
        int32_t x, y;
        bool decide, cancel;
        bool fired;
        uint8_t hover;
    };
    const Case cases[] = {
        {600, 570, true, false, true, 1},   // inside (548..768, 540..604)
        {600, 570, false, true, false, 1},  // cancel inside does nothing
        {100, 100, false, true, true, 0},   // cancel outside still goes back
        {100, 100, true, false, false, 0},
        {548, 570, true, false, false, 0},  // on the left edge: outside
        {600, 604, false, true, true, 0},   // on the bottom edge: outside, cancel counts
    };
    for (const Case& c : cases) {
        Ui_scene s;
        s->button_hover = 7;
        _INPUTDATA in = no_input();
        if (c.decide) in.buttons[BUTTON_OK].frames_held = 1;
        if (c.cancel) in.buttons[BUTTON_CANCEL].frames_held = 1;
        EXPECT_EQ(ui_button_hit(*s, in, c.x, c.y, CX, CY), c.fired) << c.x << "," << c.y;
        EXPECT_EQ(s->button_hover, c.hover);
        EXPECT_EQ(s.sounds.ui, c.fired ? std::vector<int32_t>{UI_SOUND_DECIDE} : std::vector<int32_t>{});
    }
}

// ---- Replay-save prompt ----------------------------------------------------------

TEST(UiReplayPrompt, DecideInAResultPhaseOpensTheQuestion) {
    for (int32_t phase : {0, 1, 2, 3, 4, 5, 6, 9, 17, 25}) {
        Ui_scene s;
        s->replay = std::make_unique<_REPLAY>();
        s->match.phase = phase;
        const bool opens = phase == 3 || phase == 4 || phase == 5 || phase == 9 || phase == 17;
        EXPECT_EQ(replay_save_prompt_step(*s, decide(), CX, CY), opens ? 1 : 0) << phase;
        EXPECT_EQ(s->replay_save_state, opens ? 1 : 0);
        // Without decide nothing opens.
        s->replay_save_state = 0;
        EXPECT_EQ(replay_save_prompt_step(*s, no_input(), CX, CY), 0);
    }
}

TEST(UiReplayPrompt, AnswersOfTheQuestion) {
    struct Case {
        int32_t y;
        bool cancel;
        uint8_t state;
    };
    for (Case c : {Case{332, false, 2}, Case{396, false, 0}, Case{10, true, 0}, Case{10, false, 1}}) {
        Ui_scene s;
        s->replay = std::make_unique<_REPLAY>();
        s->match.phase = 4;
        s->replay_save_state = 1;
        s.point(c.cancel ? 10 : 400, c.y);
        EXPECT_EQ(replay_save_prompt_step(*s, c.cancel ? cancel() : decide(), CX, CY), 1);
        EXPECT_EQ(s->replay_save_state, c.state) << c.y;
    }
}

TEST(UiReplayPrompt, NeverAsksWithSavingOffOrABattleNotRecorded) {
    // Saving off (with a container); saving switched on during a battle that began
    // with it off (no container): a "yes" could save nothing, so nothing is asked.
    for (bool saving : {false, true}) {
        Ui_scene s;
        s.savelog = saving ? 1 : 0;
        if (!saving) s->replay = std::make_unique<_REPLAY>();
        s->match.phase = 4;
        EXPECT_EQ(replay_save_prompt_step(*s, decide(), CX, CY), 0) << saving;
        EXPECT_EQ(s->replay_save_state, 0);
        s->replay_save_state = 1;
        EXPECT_EQ(replay_save_prompt_step(*s, decide(), CX, CY), 0);
        EXPECT_FALSE(draw_replay_save_prompt(*s, CX, CY));
    }
}

// ---- Radio menu ----------------------------------------------------------------

// The centre of cell (row, column): inside its box.
void point_cell(Ui_scene& s, int row, int column) { s.point(400 - 64 + 128 * column, 300 - 96 + 32 * row); }

TEST(UiRadio, PointerChoosesTheCellUnderIt) {
    Ui_scene s;
    s.point(10, 10);
    EXPECT_EQ(radio_menu_step(*s, no_input(), CX, CY), 0);  // none under it: the first phrase
    point_cell(s, 3, 1);
    EXPECT_EQ(radio_menu_step(*s, no_input(), CX, CY), 7);
    s.point(400, 204);  // the line between the columns: on an edge, outside both
    EXPECT_EQ(radio_menu_step(*s, no_input(), CX, CY), 0);
}

TEST(UiRadio, DirectionsStepWithWrapsAndStops) {
    struct Case {
        int from;
        uint8_t bits;
        int to;
    };
    const Case cases[] = {
        {13, INPUT_DIR_RIGHT, 13},  // the last cell stays
        {0, INPUT_DIR_LEFT, 0},     // the first cell stays
        {12, INPUT_DIR_DOWN, 0},    // row 6 down to row 0, same column
        {13, INPUT_DIR_DOWN, 1},
        {1, INPUT_DIR_UP, 13},
        {4, INPUT_DIR_RIGHT, 5},
        {5, INPUT_DIR_RIGHT, 6},    // to the next row's first column
        {6, INPUT_DIR_LEFT, 5},     // to the previous row's second column
        {2, INPUT_DIR_DOWN | INPUT_DIR_RIGHT, 5},
    };
    for (const Case& c : cases) {
        Ui_scene s;
        point_cell(s, c.from / 2, c.from % 2);
        s->direction_hold = 1;
        EXPECT_EQ(radio_menu_step(*s, direction(c.bits), CX, CY), c.to) << c.from;
        EXPECT_EQ(s->cursor_x, 336 + 128 * (c.to % 2));
        EXPECT_EQ(s->cursor_y, 204 + 32 * (c.to / 2));
    }
}

TEST(UiRadio, PhrasesAreTheFourteenSetTexts) {
    const char* utf8[RADIO_PHRASE_COUNT] = {"こんにちは", "さようなら", "はい",       "いいえ",     "受諾",
                                            "拒絶",       "はぐらかす", "くだらない", "笑い（白）", "笑い（黒）",
                                            "特殊１",     "特殊２",     "特殊３",     "キャンセル"};
    for (int i = 0; i < RADIO_PHRASE_COUNT; ++i) EXPECT_EQ(radio_phrase(i), cp932(utf8[i])) << i;
    EXPECT_EQ(radio_phrase(14), nullptr);
    EXPECT_EQ(radio_phrase(-1), nullptr);
}

} // namespace
