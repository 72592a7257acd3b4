// The title, the solo menu and the key configuration driven through the whole client
// (offscreen window, starter data, scripted input), with reference pictures.
#include "client/config/game_cfg.h"
#include "client/scene/scene.h"
#include "client/shell/render_device.h"
#include "client/screens/key_config_screen.h"
#include "client/ui/ui_backdrop.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "platform/gfx/messages.h"
#include "tests/client/scene_harness.h"
#include "tests/client/solo_road_util.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace {

class Title_scene_test : public ::testing::Test {
protected:
    void reach_title(Scene_harness& h) {
        // The backdrop turns with every frame drawn in the process: pictures start it from 0.
        backdrop_counter = 0;
        ASSERT_TRUE(h.started()) << h.error();
        ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    }
    void escape(Scene_harness& h) {
        qv::Win_message m;
        m.type = qv::Msg::keydown;
        m.vk = qv::VK_ESCAPE;
        h.shell().window_proc(m);
    }
};

TEST_F(Title_scene_test, DecideSkipsTheLogoAndTheMenuMovesOncePerPress) {
    Scene_harness h("title_skip");
    reach_title(h);
    h.run(5);
    h.input.decide();
    h.step();
    EXPECT_EQ(h.scene().frames_in_state, 720u);
    EXPECT_EQ(h.trace.back().frames_in_state, 720u);
    h.run(10);  // the menu shows (frame 730: fully faded in)
    const int8_t first = h.scene().menu_cursor;
    h.input.hold(INPUT_DIR_DOWN);
    h.run(20);
    EXPECT_EQ(h.scene().menu_cursor, first + 1) << "held for 20 steps, moved once";
    h.input.release(INPUT_DIR_DOWN);
    h.step();
    h.input.press(INPUT_DIR_DOWN);
    h.step();
    EXPECT_EQ(h.scene().menu_cursor, first + 2);
}

TEST_F(Title_scene_test, QuitItemEndsTheProgram) {
    Scene_harness h("title_quit");
    reach_title(h);
    h.input.decide();
    h.step();
    h.run(2);
    h.pointer_to(480, 300 - 12 + 32 * 6);  // the middle of item 6
    h.step();
    EXPECT_EQ(h.scene().menu_cursor, 6);
    h.input.decide();
    EXPECT_EQ(h.step(), 1);
}

TEST_F(Title_scene_test, KeyConfigurationThenEscapeRestoresTheKeys) {
    Scene_harness h("title_keys");
    reach_title(h);
    ASSERT_TRUE(h.scene().host.live_keys);
    _KEYCONFIG& keys = *h.scene().host.live_keys;
    const _KEYCONFIG before = keys;
    h.input.decide();
    h.step();
    h.pointer_to(480, 300 - 12 + 32 * 5);
    h.step();
    h.input.decide();
    h.step();
    ASSERT_EQ(h.scene().key_capture_mode, 1);
    EXPECT_EQ(dialog_kind, 1);
    // "Restore the defaults" changes the sensitivity and inversion; then the value row.
    keys.mouse_sensitivity = 150;
    keys.invert_y = 1;
    h.pointer_to(32 + 400, 64 + 428);  // inside the defaults row (x0 + 326.., y0 + 416..440)
    h.step();
    h.input.decide();
    EXPECT_EQ(h.step(), 0) << "a decide press inside the key configuration does not end the program";
    EXPECT_EQ(keys.mouse_sensitivity, 100);
    keys.key_jump = 0x1C;
    EXPECT_TRUE(h.frame_matches_reference("key_config"));

    escape(h);
    h.step();
    EXPECT_EQ(std::memcmp(&keys, &before, sizeof keys), 0);
    EXPECT_EQ(h.scene().key_capture_mode, 0);
    EXPECT_FALSE(h.scene().key_config_backup);
    EXPECT_EQ(dialog_kind, 0);
    EXPECT_GT(h.scene().frames_in_state, 600u);  // back on the menu, not the logo
    h.step();
    EXPECT_EQ(h.scene().state, SCENE_TITLE);
}

TEST_F(Title_scene_test, TitlePicture) {
    Scene_harness h("title_picture");
    reach_title(h);
    h.input.decide();
    h.step();
    h.run(60);  // past the fade-in; the pointer stays where it started
    EXPECT_TRUE(h.frame_matches_reference("title"));
}

// The pause menu over a drawn frame, as the battles lay it: dim, then the dialog.
TEST_F(Title_scene_test, PauseMenuPicture) {
    Scene_harness h("title_pause");
    reach_title(h);
    h.input.decide();
    h.step();
    h.run(60);
    Game_Scene& s = h.scene();
    s.dialog_cursor = 1;
    dialog_kind = 1;
    {
        std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
        fill_rect(s.device, UI_DIM, -10, -10, 810, 610);
        draw_menu_dialog(s, 400, 300);
    }
    dialog_kind = 0;
    EXPECT_TRUE(h.frame_matches_reference("pause_menu"));
}

TEST_F(Title_scene_test, SoloMenuWithATypedName) {
    Scene_harness h("title_solo");
    solo_road::reach_solo_menu(h);  // item 1, the solo run: its name page
    if (HasFatalFailure()) return;
    // Empty the name the entry opened with, then type a new one.
    set_text_entry("", h.scene().text_entry, 0);
    h.type_text("ACE");
    h.run(2);
    EXPECT_TRUE(h.frame_matches_reference("solo_menu"));
    solo_road::press_at(h, solo_road::NAME_OK);
    EXPECT_STREQ(h.scene().save_records.player_name, "ACE");
    EXPECT_TRUE(h.run_until_state(SCENE_CHARA_SELECT, 5));
}

// Enter on an empty name stops the text input; the name page stays open and keeps
// listening: what is typed after it, with Enter between letters too, is the name OK keeps.
TEST_F(Title_scene_test, EnterOnAnEmptyNameLeavesTheNamePageListening) {
    Scene_harness h("title_solo_enter");
    solo_road::reach_solo_menu(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_text_entry("", s.text_entry, 0);
    h.press_enter();
    h.step();
    EXPECT_EQ(s.text_entry_mode, 2);
    EXPECT_TRUE(SDL_IsTextInputActive()) << "the page is open: its text input is on";
    h.type_text("AC");
    h.step();
    h.press_enter();  // Enter with text: the name stays as typed, the entry goes on
    h.step();
    h.type_text("E");
    h.step();
    EXPECT_STREQ(s.text_entry.entered, "ACE");
    solo_road::press_at(h, solo_road::NAME_OK);
    EXPECT_STREQ(s.save_records.player_name, "ACE");
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the page left: its text input is off";
}

// F5 switches replay saving; for one second (60 updates, whatever the frame rate)
// every frame ends with a notice of the new setting over the screen, then it goes.
TEST_F(Title_scene_test, F5SwitchesReplaySavingAndANoticeSaysSoForOneSecond) {
    Scene_harness h("replay_notice");
    reach_title(h);
    h.input.decide();
    h.step();
    h.run(60);
    // The notice's texts in the frame of the next step.
    auto notice_texts = [&h] {
        h.recorder.clear();
        h.record(true);
        h.step();
        h.record(false);
        std::vector<Draw_record> found;
        for (const Draw_record& r : h.recorder.of_kind(Draw_kind::text))
            if (r.text.rfind("REPLAY SAVE", 0) == 0) found.push_back(r);
        return found;
    };
    auto press_f5 = [&h] {
        qv::Win_message m;
        m.type = qv::Msg::keydown;
        m.vk = qv::VK_F5;
        h.shell().window_proc(m);
    };
    EXPECT_TRUE(notice_texts().empty());

    const uint8_t before = h.shell().rt.savelog;
    for (uint8_t pass = 0; pass < 2; ++pass) {
        press_f5();
        const bool on = (pass == 0) != (before != 0);
        ASSERT_EQ(h.shell().rt.savelog, on ? 1 : 0);
        const std::vector<Draw_record> first = notice_texts();
        ASSERT_EQ(first.size(), 1u);
        // Centred on the screen: 14 or 15 characters of 9 pixels around x 400.
        EXPECT_EQ(first[0].text, on ? "REPLAY SAVE ON" : "REPLAY SAVE OFF");
        EXPECT_EQ(first[0].font, Draw_font::large);
        EXPECT_EQ(first[0].x, on ? 400 - 63 : 400 - 67);
        EXPECT_EQ(first[0].y, 292);
        if (pass == 0) {
            EXPECT_TRUE(h.frame_matches_reference("replay_notice"));
        }
        // Shown in the frames of 60 updates, the first one included, then gone. The
        // second time 29 updates go undrawn (as at a lower frame rate): they count too.
        int updates = 1;
        if (pass == 1) {
            h.draw_frames = false;
            h.run(29);
            h.draw_frames = true;
            updates += 29;
        }
        while (updates < 100 && !notice_texts().empty()) ++updates;
        EXPECT_EQ(updates, Game_Scene::REPLAY_NOTICE_UPDATES);
        EXPECT_TRUE(notice_texts().empty());
    }
}

} // namespace
