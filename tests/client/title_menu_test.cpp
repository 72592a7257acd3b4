// The title's update and timing, and the solo menu's name entry and difficulty list.
#include "client/config/game_cfg.h"
#include "client/scene/scene.h"
#include "client/screens/key_config_screen.h"
#include "client/screens/solo_menu.h"
#include "client/screens/title_screen.h"
#include "client/shell/text_entry.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Steps the title and the solo menu one update at a time with made-up input and checks the scene
// fields they change. Each fixture puts the scene in a known state; its helpers then build a fresh
// input record, with a button on its first held frame or a direction, and pass it to title_update
// or solo_menu_update. Pointer and keys share menu_cursor, so tests of the keys park the pointer
// at (2, 2), outside the items. A direction also needs direction_hold set to 1 on the scene. Some
// screens open by changing state at once, others by setting target_state for a fade.
constexpr float CX = 400, CY = 300;

TEST(Title_timing, LogoBrightnessRisesHoldsAndFalls) {
    // The values rise by 2 a frame, stop at 255 from frame 128, hold to 480, then fall by 2: frame
    // 607 gives 255 - 2 * 127 = 1, and 608 would give -1 but is held at 0.
    const struct {
        uint32_t f;
        int v;
    } cases[] = {{0, 0}, {1, 2}, {127, 254}, {128, 255}, {480, 255}, {481, 253}, {600, 15}, {607, 1}, {608, 0}};
    for (const auto& c : cases) EXPECT_EQ(title_logo_brightness(c.f), c.v) << c.f;
}

TEST(Title_timing, MenuFadesInFromBlack) {
    // Expected alpha is 255 - 2 * (f - 600), never below 0: 720 gives 255 - 240 = 15, and 728
    // would give -1, so 0.
    const struct {
        uint32_t f;
        int a;
    } cases[] = {{601, 253}, {720, 15}, {727, 1}, {728, 0}, {729, 0}, {5000, 0}};
    for (const auto& c : cases) EXPECT_EQ(title_fade_alpha(c.f), c.a) << c.f;
}

class Title_menu_test : public ::testing::Test {
protected:
    // Must stay declared before keys and scene: members are initialised in declaration order, and
    // both refer into it.
    Ui_scene ui;
    _KEYCONFIG& keys = ui.keys;
    Game_Scene* scene = ui.scene.get();

    // Frame 800 is past the logo and the fade, so a press acts on the chosen item instead of
    // skipping ahead.
    void SetUp() override {
        default_key_config(keys);
        scene->state = SCENE_TITLE;
        scene->frames_in_state = 800;
        scene->menu_cursor = 1;
        scene->cursor_x = 2;
        scene->cursor_y = 2;
    }
    // dialog_kind is a global that opening the key configuration sets to 1; left set, it would
    // carry over into the next test.
    void TearDown() override { dialog_kind = 0; }

    uint8_t step(const _INPUTDATA& in) { return title_update(*scene, in, CX, CY); }
    // A count of 1 marks the first frame of a press. Each call makes a new input record, so two
    // calls in a row are two presses. The result is title_update's: 1 ends the program, 0 goes on.
    uint8_t decide() {
        _INPUTDATA in = no_input();
        in.buttons[BUTTON_OK].frames_held = 1;
        return step(in);
    }
    // The update moves the cursor only while direction_hold is 1, so it is set for this one step
    // and put back to 0, or later steps would start with it still set.
    void direction(uint8_t bits) {
        scene->direction_hold = 1;
        _INPUTDATA in = no_input();
        in.direction = bits;
        step(in);
        scene->direction_hold = 0;
    }
};

TEST_F(Title_menu_test, DecideDuringTheLogoShowsTheMenuAtOnce) {
    for (uint32_t f : {5u, 600u}) {
        scene->frames_in_state = f;
        // The cursor is on the quit item, so the 0 expected from decide shows that the press was
        // spent on the skip.
        scene->menu_cursor = 6;
        EXPECT_EQ(decide(), 0);
        EXPECT_EQ(scene->frames_in_state, TITLE_SKIP_TO) << f;
    }
    EXPECT_EQ(ui.sounds.ui, (std::vector<int32_t>{1, 1}));
}

TEST_F(Title_menu_test, KeysWalkTheSevenRowsWithWrapAndMoveThePointer) {
    // The last two cases start outside 0 to 6: going down from -5 lands on row 0 and going up from
    // 17 on row 6, so a stray cursor comes back into range with one key press.
    const struct {
        int8_t from;
        uint8_t dir;
        int8_t to;
    } cases[] = {{1, INPUT_DIR_DOWN, 2}, {6, INPUT_DIR_DOWN, 0}, {0, INPUT_DIR_UP, 6}, {3, INPUT_DIR_UP, 2},
                 {-5, INPUT_DIR_DOWN, 0}, {17, INPUT_DIR_UP, 6}};
    for (const auto& c : cases) {
        scene->menu_cursor = c.from;
        scene->cursor_x = 2;
        scene->cursor_y = 2;
        direction(c.dir);
        EXPECT_EQ(scene->menu_cursor, c.to) << int(c.from);
        // Item k's box: (cx + 16, cy - 28 + 32k)-(cx + 272, cy + 4 + 32k).
        EXPECT_EQ(scene->cursor_x, 544);
        // The pointer goes to the middle of the new row, so that the next update does not select
        // another one. Row 2 spans 336 to 368, which gives 288 + 64 = 352.
        EXPECT_EQ(scene->cursor_y, 288 + 32 * c.to);
    }
    EXPECT_EQ(ui.sounds.ui, std::vector<int32_t>(6, 0));
}

TEST_F(Title_menu_test, HeldDirectionMovesNothingAfterItsFirstFrame) {
    // 2 stands for a direction already held for a frame; the move belongs to the frame where the
    // count is 1.
    scene->direction_hold = 2;
    _INPUTDATA in = no_input();
    in.direction = INPUT_DIR_DOWN;
    step(in);
    EXPECT_EQ(scene->menu_cursor, 1);
}

TEST_F(Title_menu_test, ThePointerSelectsItemsOneToSixStrictlyInside) {
    scene->cursor_x = 417;
    scene->cursor_y = 337;  // item 2: (416, 336)-(672, 368)
    step(no_input());
    EXPECT_EQ(scene->menu_cursor, 2);
    scene->cursor_y = 368;  // the edge between 2 and 3: inside neither
    // Row 5 is neither neighbour of the edge, so a wrong hit on 2 or 3 would show as a changed
    // cursor.
    scene->menu_cursor = 5;
    step(no_input());
    EXPECT_EQ(scene->menu_cursor, 5);
    scene->cursor_y = 290;  // item 0's box: the pointer does not select it
    step(no_input());
    EXPECT_EQ(scene->menu_cursor, 5);
}

// Each row answers where it is drawn, to the right end of its 256-pixel image: a
// click there selects that row and acts on it (the quit row ends the program rather
// than starting the row selected before).
TEST_F(Title_menu_test, AClickAtTheRightEndOfEachRowActsOnThatRow) {
    for (int8_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(int(k));
        // Earlier passes open other screens, so everything they may have changed is set back
        // before each row.
        scene->state = SCENE_TITLE;
        scene->target_state = 0;
        scene->key_capture_mode = 0;
        scene->frames_in_state = 800;
        // Starts on a different row from the one under test, so the pointer has to make the
        // selection.
        scene->menu_cursor = k == 3 ? 1 : 3;
        scene->cursor_x = 400 + 16 + 256 - 4;  // the drawn row's right end
        scene->cursor_y = 300 - 28 + 32 * k + 16;
        step(no_input());
        EXPECT_EQ(scene->menu_cursor, k) << "the row under the pointer is chosen";
        EXPECT_EQ(decide(), k == 6 ? 1 : 0);
        EXPECT_EQ(scene->state == SCENE_SOLO_MENU, k == 1);
        EXPECT_EQ(scene->target_state == SCENE_NET_CONNECT, k == 3);
        EXPECT_EQ(scene->key_capture_mode, k == 5 ? 1 : 0);
        // Row 5 opened the key configuration; its backup and dialog flag are dropped so that row 6
        // starts from the plain menu.
        scene->key_config_backup.reset();
        dialog_kind = 0;
    }
}

// A press meant to skip the logo that lands just after the logo ended on its own,
// while the menu is still under near-black, only shows the menu: the highlighted item
// is not started, nor the one under the pointer.
TEST_F(Title_menu_test, APressSkippingTheLogoDoesNotReachTheMenu) {
    // These frames have fade alphas of 253, 155 and 17: the menu is being drawn but is still
    // partly or almost wholly covered.
    for (uint32_t f : {601u, 650u, 719u}) {
        SCOPED_TRACE(f);
        scene->frames_in_state = f;
        scene->menu_cursor = 3;
        scene->cursor_x = 600;
        scene->cursor_y = 300 - 28 + 32 * 6 + 16;  // on the quit row
        EXPECT_EQ(decide(), 0);
        EXPECT_EQ(scene->frames_in_state, TITLE_SKIP_TO);
        EXPECT_NE(scene->target_state, SCENE_NET_CONNECT) << "the connect screen was not started";
        // Still 3 although the pointer is on row 6: in this span the update does not let the
        // pointer select either.
        EXPECT_EQ(scene->menu_cursor, 3);
    }
    // From the skip on, the menu answers.
    scene->frames_in_state = TITLE_SKIP_TO + 1;
    // The pointer has stayed on the quit row, so this single update both selects row 6 and acts on
    // it.
    EXPECT_EQ(decide(), 1);
}

TEST_F(Title_menu_test, QuitItemEndsTheProgram) {
    scene->menu_cursor = 6;
    EXPECT_EQ(decide(), 1);
}

TEST_F(Title_menu_test, ItemsWithoutActionDoNothing) {
    for (int8_t k : {0, 2, 4}) {
        scene->menu_cursor = k;
        EXPECT_EQ(decide(), 0);
        EXPECT_EQ(scene->state, SCENE_TITLE);
        EXPECT_EQ(scene->key_capture_mode, 0);
    }
}

TEST_F(Title_menu_test, SoloItemOpensTheNameEntryOnThePlayersName) {
    std::strcpy(scene->save_records.player_name, "pilot");
    scene->menu_cursor = 1;
    decide();
    // The solo menu is entered within the same update, while the connect item only sets
    // target_state and leaves by a fade.
    EXPECT_EQ(scene->state, SCENE_SOLO_MENU);
    EXPECT_EQ(scene->menu_page, 1);
    EXPECT_EQ(scene->menu_cursor, 0);
    EXPECT_EQ(scene->difficulty, 1);
    EXPECT_EQ(scene->start_stage, 1);
    EXPECT_EQ(scene->text_entry_mode, 2);
    EXPECT_STREQ(scene->text_entry.entered, "pilot");
}

TEST_F(Title_menu_test, ConnectItemFadesWithoutTheLoader) {
    scene->menu_cursor = 3;
    decide();
    EXPECT_EQ(scene->target_state, SCENE_NET_CONNECT);
    EXPECT_EQ(scene->menu_item, 4);
    EXPECT_TRUE(scene->loader_finished());
}

TEST_F(Title_menu_test, KeyConfigurationOpensAndOkReturnsToItsItem) {
    scene->menu_cursor = 5;
    decide();
    EXPECT_EQ(scene->key_capture_mode, 1);
    EXPECT_EQ(dialog_kind, 1);
    EXPECT_EQ(scene->menu_cursor, KEY_SCREEN_BROWSE);
    // The backup is dereferenced next, so the test must stop here if it is empty.
    ASSERT_TRUE(scene->key_config_backup);
    EXPECT_EQ(std::memcmp(scene->key_config_backup.get(), &keys, sizeof keys), 0);

    keys.key_jump = 3;
    // The OK button's image starts at (320, 524) and is 256 by 64, so (400, 550) lies inside it.
    scene->cursor_x = 400;  // inside the OK button
    scene->cursor_y = 550;
    decide();
    EXPECT_EQ(scene->key_capture_mode, 0);
    EXPECT_EQ(scene->menu_cursor, 5);
    // Leaving by OK starts the frame count again from 0, whereas cancelling puts it at
    // TITLE_SKIP_TO or later.
    EXPECT_EQ(scene->frames_in_state, 0u);
    EXPECT_EQ(dialog_kind, 0);
    EXPECT_FALSE(scene->key_config_backup);
    EXPECT_EQ(keys.key_jump, 3);
}

TEST_F(Title_menu_test, EscapeFromTheKeyConfigurationRestoresEveryByte) {
    _KEYCONFIG before = keys;
    scene->menu_cursor = 5;
    decide();
    keys.key_jump = 3;
    keys.layout = 2;
    keys.analog_threshold = 77;
    dialog_kind = 0;  // what the window does on Escape, before it cancels
    scene->cancel_key_capture();
    EXPECT_EQ(std::memcmp(&keys, &before, sizeof keys), 0);
    EXPECT_EQ(scene->key_capture_mode, 0);
    // Back on the menu, on the key configuration's item, the menu answering at once.
    EXPECT_EQ(scene->menu_cursor, 5);
    EXPECT_GE(scene->frames_in_state, TITLE_SKIP_TO);
}

// After Escape from the key configuration, the first click on the menu acts: the
// pointer on the solo row and a press there open the name entry at once.
TEST_F(Title_menu_test, AClickRightAfterEscapeFromTheKeyConfigurationActs) {
    scene->menu_cursor = 5;
    decide();
    ASSERT_EQ(scene->key_capture_mode, 1);
    dialog_kind = 0;
    scene->cancel_key_capture();
    scene->cursor_x = static_cast<int32_t>(CX) + 80;
    scene->cursor_y = static_cast<int32_t>(CY) - 28 + 32 + 16;  // the solo row
    decide();
    EXPECT_EQ(scene->state, SCENE_SOLO_MENU);
    EXPECT_EQ(scene->text_entry_mode, 2);
}

TEST(Solo_menu, DifficultyKeysSkipLockedEntries) {
    // With flags 0, entries 3 and 4 are locked, so a step from 2 goes to 5. Bit 0x100 opens entry
    // 3 and bit 0x200 entry 4. Steps wrap between 0 and 5, and a start outside that range enters
    // at the end the step leads to: 9 up gives 0, -3 down gives 5.
    const struct {
        uint32_t flags;
        int from, step, to;
    } cases[] = {
        {0, 0, 1, 1},       {0, 2, 1, 5},       {0, 5, 1, 0},       {0, 0, -1, 5},      {0, 5, -1, 2},
        {0x100, 2, 1, 3},   {0x100, 3, 1, 5},   {0x100, 5, -1, 3},  {0x300, 3, 1, 4},   {0x300, 5, -1, 4},
        {0x200, 2, 1, 4},   {0x200, 4, -1, 2},  {0, 9, 1, 0},       {0, -3, -1, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(difficulty_step(c.from, c.step, c.flags), c.to) << c.flags << " " << c.from << " " << c.step;
}

class Solo_menu_test : public ::testing::Test {
protected:
    Ui_scene ui;
    _KEYCONFIG& keys = ui.keys;
    Game_Scene* scene = ui.scene.get();

    // Starts on the name page, with difficulty 2 as the one chosen before it; going back is
    // expected to return to that entry.
    void SetUp() override {
        default_key_config(keys);
        scene->state = SCENE_SOLO_MENU;
        scene->menu_page = 1;
        scene->menu_cursor = 0;
        scene->difficulty = 2;
        scene->text_entry_mode = 2;
        scene->cursor_x = 2;
        scene->cursor_y = 2;
    }
    void press(int button) {
        _INPUTDATA in = no_input();
        in.buttons[button].frames_held = 1;
        solo_menu_update(*scene, in, CX, CY);
    }
};

TEST_F(Solo_menu_test, OkTakesTheTypedNameAndFadesToTheSelection) {
    set_text_entry("TEST", scene->text_entry, 4);
    press(BUTTON_OK);
    EXPECT_STREQ(scene->save_records.player_name, "TEST");
    EXPECT_EQ(scene->text_entry_mode, 0);
    EXPECT_EQ(scene->stage_number, 1);
    // Only target_state is checked: the scene changes when the fade has run, not in this update.
    EXPECT_EQ(scene->target_state, SCENE_CHARA_SELECT);
    EXPECT_TRUE(scene->loader_finished());
}

TEST_F(Solo_menu_test, LongNamesAreCutAt16BytesNeverInsideACharacter) {
    // The second: 15 single bytes and a double-byte character that would need bytes 16 and 17.
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {{"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"}, {"ABCDEFGHIJKLMNO\x96\xBC", "ABCDEFGHIJKLMNO"}};
    for (const auto& c : cases) {
        // The previous pass's OK ended the text entry, so the name page has to be set up again
        // before the next name.
        SetUp();
        set_text_entry(c.typed, scene->text_entry, static_cast<int>(std::strlen(c.typed)));
        press(BUTTON_OK);
        EXPECT_STREQ(scene->save_records.player_name, c.name);
    }
}

TEST_F(Solo_menu_test, CancelGoesBackToTheDifficultyUsed) {
    press(BUTTON_CANCEL);
    EXPECT_EQ(scene->menu_page, 0);
    // The cursor comes from difficulty, which SetUp made 2, not from the 0 it had on the name
    // page.
    EXPECT_EQ(scene->menu_cursor, 2);
    EXPECT_EQ(scene->text_entry_mode, 0);
    EXPECT_EQ(scene->state, SCENE_SOLO_MENU);
}

TEST_F(Solo_menu_test, BackButtonByKeysThenDecideLeavesTheNameEntry) {
    scene->direction_hold = 1;
    _INPUTDATA in = no_input();
    in.direction = INPUT_DIR_DOWN;
    solo_menu_update(*scene, in, CX, CY);
    EXPECT_EQ(scene->menu_cursor, 1);
    EXPECT_EQ(scene->cursor_x, 656);  // centre of (528, 412)-(784, 476)
    EXPECT_EQ(scene->cursor_y, 444);
    // Ends the direction before the press, so that the next update sees only the button. Cursor
    // and pointer are both on Back by now.
    scene->direction_hold = 0;
    press(BUTTON_OK);
    EXPECT_EQ(scene->menu_page, 0);
}

TEST_F(Solo_menu_test, DifficultyDecideOpensTheNameEntryAndCancelFadesToTheTitle) {
    scene->menu_page = 0;
    scene->menu_cursor = 2;
    press(BUTTON_OK);
    EXPECT_EQ(scene->difficulty, 2);
    EXPECT_EQ(scene->menu_page, 1);
    EXPECT_EQ(scene->menu_cursor, 0);
    EXPECT_EQ(scene->text_entry_mode, 2);

    // The decide above opened the name page, so the list has to be put back before the locked
    // entry is tried.
    scene->menu_page = 0;
    scene->menu_cursor = 3;  // VeryHard is locked: decide does nothing
    press(BUTTON_OK);
    EXPECT_EQ(scene->menu_page, 0);

    press(BUTTON_CANCEL);
    // Row 1 of the title is the solo item, so the player returns to the entry that led here.
    EXPECT_EQ(scene->menu_cursor, 1);
    EXPECT_EQ(scene->target_state, SCENE_TITLE);
}

} // namespace
