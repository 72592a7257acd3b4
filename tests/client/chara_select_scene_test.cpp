// The single-player character selection driven through the whole client (offscreen
// window, starter data, scripted input): the way in from the title and the solo menu,
// choosing by pointer and by keys with the preview following, locked machines, the
// countdown into the solo battle, back to the title, the random choice made concrete,
// and a reference picture of the window with its preview.
#include "client/battle/battle_panels.h"
#include "client/shell/draw_recorder.h"
#include "client/scene/scene.h"
#include "client/scene/select_window.h"
#include "client/ui/ui_backdrop.h"
#include "tests/client/scene_harness.h"
#include "tests/client/solo_road_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

namespace {

using namespace solo_road;

class Chara_select_test : public ::testing::Test {
protected:
    static std::string preview_motion(Game_Scene& s) {
        return s.preview_motion && !s.preview_motion->layers.empty() ? s.preview_motion->layers[0].motion : "";
    }
};

TEST_F(Chara_select_test, ChooseConfirmCountdownAndFadeToTheSoloBattle) {
    Scene_harness h("select_road");
    reach_selection(h);
    Game_Scene& s = h.scene();
    EXPECT_EQ(s.select_window.solo, 1);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
    // Opening the selection loaded the first machine's preview.
    EXPECT_EQ(s.preview_slot, 0);
    EXPECT_EQ(preview_motion(s), "stand_A");

    choose_cell(h, 1);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
    EXPECT_EQ(s.select_window.slot.character, 1);
    EXPECT_EQ(s.preview_slot, 1) << "the choice reloaded the preview";
    EXPECT_EQ(preview_motion(s), "stand_A");

    // A type-C choice: the confirmation reloads the preview with its pose.
    s.select_window.slot.type = 2;
    confirm(h);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_COUNTDOWN);
    EXPECT_EQ(preview_motion(s), "stand_C");
    s.select_window.slot.type = 0;

    h.trace.clear();
    h.run(178);
    EXPECT_EQ(s.state, SCENE_CHARA_SELECT) << "the countdown is still running";
    ASSERT_TRUE(h.run_until_state(SCENE_SOLO_BATTLE, 10));
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_CHARA_SELECT, SCENE_FADE_LOAD, SCENE_SOLO_BATTLE}));
    EXPECT_EQ(s.own_slot.character, 1);
    EXPECT_EQ(s.select_window.slot.state, CHARASELECT_STATE_PLAYER_SELECTED);
}

TEST_F(Chara_select_test, KeysMoveOverTheRosterAndLockedMachinesCannotBeChosen) {
    Scene_harness h("select_keys");
    reach_selection(h);
    Game_Scene& s = h.scene();
    // Right, then down: cell 1, then cell 3 (machine 3); the pointer follows.
    h.input.press(INPUT_DIR_RIGHT);
    h.step();
    h.step();
    h.input.press(INPUT_DIR_DOWN);
    h.step();
    EXPECT_EQ(s.select_window.cursor, 3);
    EXPECT_EQ(std::pair(s.cursor_x, s.cursor_y), cell_centre(3));
    EXPECT_EQ(std::string(s.select_window.description, 7), "[MK-04]");

    // The starter data has no machine 4 (cell 4) and no machine 8 (cell 5): the keys
    // pass over them, but neither can be pointed at or chosen.
    h.step();
    h.input.press(INPUT_DIR_LEFT);
    h.step();
    h.step();
    h.input.press(INPUT_DIR_DOWN);
    h.step();
    EXPECT_EQ(s.select_window.cursor, 4);
    h.input.decide();
    h.step();
    EXPECT_EQ(s.select_window.mode, SELECTWIN_ROSTER) << "a machine without data is not chosen";
    choose_cell(h, 5);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
    EXPECT_EQ(s.select_window.cursor, 4) << "the pointer cannot take a locked cell";

    // Unlocked roster length: ten cells with the records block's bit.
    s.save_records.save_flags |= SELECT_FLAG_ROSTER_10;
    choose_cell(h, 9);
    EXPECT_EQ(s.select_window.slot.character, SELECT_MACHINE_RANDOM);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
}

TEST_F(Chara_select_test, EnteredThroughTheLoaderTheWindowOpensOnTheRoster) {
    Scene_harness h("select_loader");
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    Game_Scene& s = h.scene();
    s.select_window.mode = SELECTWIN_MENU;
    s.select_window.cursor = 3;
    s.select_window.description[0] = 0;
    ASSERT_TRUE(h.enter_state(SCENE_CHARA_SELECT));
    EXPECT_EQ(s.select_window.solo, 1);
    EXPECT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
    EXPECT_EQ(s.select_window.cursor, 0);
    EXPECT_EQ(s.select_window.slot.state, CHARASELECT_STATE_PLAYER_SELECTING);
    EXPECT_EQ(std::string(s.select_window.description, 7), "[MK-01]");
    EXPECT_EQ(s.preview_slot, 0);
    EXPECT_EQ(preview_motion(s), "stand_A");
}

TEST_F(Chara_select_test, BackFadesToTheTitle) {
    Scene_harness h("select_back");
    reach_selection(h);
    h.trace.clear();
    h.pointer_to(CX + 258, CY + 272);
    h.step();
    EXPECT_EQ(h.scene().select_window.back_hover, 1);
    h.input.decide();
    h.step();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 10));
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_CHARA_SELECT, SCENE_FADE_LOAD, SCENE_TITLE}));
}

TEST_F(Chara_select_test, RandomChoiceIsResolvedBeforeTheBattleIsBuilt) {
    Scene_harness h("select_random", 5);
    reach_selection(h);
    Game_Scene& s = h.scene();
    choose_cell(h, 6);
    ASSERT_EQ(s.select_window.slot.character, SELECT_MACHINE_RANDOM);
    EXPECT_EQ(s.preview_slot, 0) << "no preview for the random choice";
    confirm(h);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_COUNTDOWN);
    ASSERT_TRUE(h.run_until_state(SCENE_SOLO_BATTLE, 200));
    // One of the starter machines (0..3), with type, colour and team 0.
    EXPECT_GE(s.own_slot.character, 0);
    EXPECT_LE(s.own_slot.character, 3);
    EXPECT_EQ(s.own_slot.type, 0);
    EXPECT_EQ(s.own_slot.colour, 0);
    EXPECT_EQ(s.own_slot.team, 0);
    EXPECT_EQ(s.match.resources.roster.variant_count(s.own_slot.character) > 0, true);
}

TEST_F(Chara_select_test, RosterDrawsEveryCellWithTheCursorLit) {
    Scene_harness h("select_draw");
    reach_selection(h);
    h.record(true);
    h.step();
    h.record(false);
    // The seven cells at their corners: cell 0 white (the cursor), the others grey.
    int cells = 0;
    for (const Draw_record& r : h.recorder.of_kind(Draw_kind::sprite)) {
        if (r.corners != std::array<float, 4>{0, 0, 256, 64} || r.uv[0] != 0.0f || r.uv[2] != 0.5f) continue;
        if (r.texture != "system08.png" && r.texture != "system06.png") continue;
        const Select_rect c = select_cell_rect(cells, CX, CY);
        EXPECT_EQ(r.x, static_cast<float>(c.left)) << cells;
        EXPECT_EQ(r.y, static_cast<float>(c.top)) << cells;
        EXPECT_EQ(r.colour, cells == 0 ? 0xffffffffu : 0xff404040u) << cells;
        ++cells;
    }
    EXPECT_EQ(cells, 7);
}

TEST_F(Chara_select_test, PreviewLoadsKeepOneStateAndAFailedLoadKeepsNone) {
    Scene_harness h("select_preview");
    reach_selection(h);
    Game_Scene& s = h.scene();
    s.load_preview_model(2, "stand_B");
    const Motion_state* first = s.preview_motion.get();
    ASSERT_NE(first, nullptr);
    s.load_preview_model(3, "stand_C");
    ASSERT_NE(s.preview_motion, nullptr);
    EXPECT_EQ(s.preview_slot, 3);
    EXPECT_EQ(preview_motion(s), "stand_C");
    // A motion the model lacks, a slot without a model, a slot past the table: no state.
    for (const auto& [slot, motion] : {std::pair<int32_t, const char*>{0, "no_such_motion"}, {4, "stand_A"},
                                       {200, "stand_A"}, {-1, "stand_A"}}) {
        s.load_preview_model(0, "stand_A");
        ASSERT_NE(s.preview_motion, nullptr);
        s.load_preview_model(slot, motion);
        EXPECT_EQ(s.preview_motion, nullptr) << slot << " " << motion;
    }
    // Drawing with no state draws nothing and does not fail.
    {
        std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
        draw_preview_model(s, 0);
        draw_preview_model_screen_aspect(s, 0);
    }
}

TEST_F(Chara_select_test, PreviewKeepsTheSimulationsPaceAtEveryDrawRate) {
    Scene_harness h("select_pace");
    reach_selection(h);
    Game_Scene& s = h.scene();
    uint8_t rate = 1;
    s.host.frame_rate_mode = &rate;
    for (const auto& [mode, frames] : {std::pair<uint8_t, float>{1, 1}, {2, 2}, {3, 3}}) {
        rate = mode;
        s.load_preview_model(0, "stand_A");
        ASSERT_NE(s.preview_motion, nullptr);
        const float before = s.preview_motion->layers[0].frame;
        {
            std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
            draw_preview_model(s, 7);  // a colour past the model's sets wears the first
        }
        EXPECT_EQ(s.preview_motion->layers[0].frame - before, frames) << int(mode);
    }
}

// The rows and columns of a drawn preview that hold anything: the preview target is
// cleared to transparent black, so a machine pixel is any pixel that is not.
struct Drawn_extent {
    int top = -1, left = -1, right = -1;
};

// The preview target put on a black screen one pixel for one at the top-left corner,
// read back: the extent of what the preview drew inside its 512 x 512 square.
Drawn_extent preview_target_extent(Scene_harness& h) {
    constexpr int SIDE = 512;
    Game_Scene& s = h.scene();
    {
        std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
        s.device->clear(0xff000000u, 1.0f);
        Texture_holder holder;
        holder.texture = s.preview_target.texture;
        holder.name = "preview";
        constexpr uint32_t WHITE = 0xffffffffu;
        constexpr float L = -0.5f, T = -0.5f, R = SIDE - 0.5f, B = SIDE - 0.5f;
        const qv::gfx::Tl_vertex v[4] = {
            {L, T, 0.0f, 1.0f, WHITE, WHITE, 0.0f, 0.0f},
            {L, B, 0.0f, 1.0f, WHITE, WHITE, 0.0f, 1.0f},
            {R, B, 0.0f, 1.0f, WHITE, WHITE, 1.0f, 1.0f},
            {R, T, 0.0f, 1.0f, WHITE, WHITE, 1.0f, 0.0f},
        };
        draw_textured_quad(s.device, holder, v);
    }
    const qv::Image_rgba frame = h.frame();
    Drawn_extent e;
    for (int y = 0; y < SIDE && y < frame.height; ++y)
        for (int x = 0; x < SIDE && x < frame.width; ++x) {
            const uint8_t* p = &frame.pixels[static_cast<size_t>((y * frame.width + x) * 4)];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            if (e.top < 0) e.top = y;
            e.left = e.left < 0 ? x : std::min(e.left, x);
            e.right = std::max(e.right, x);
        }
    return e;
}

// Every starter machine, in every type's idle pose, seen from every side the
// selection turns it to, stands whole inside the preview's square: its head, arms and
// weapons stay a margin clear of the top and side edges. (The camera looks down on the
// machine with the floor it stands on at the square's lower edge, so the feet stand
// on that edge.)
TEST_F(Chara_select_test, EveryStarterMachineStandsWholeInsideThePreview) {
    Scene_harness h("select_preview_fit");
    reach_selection(h);
    Game_Scene& s = h.scene();
    constexpr int MARGIN = 8;   // pixels of the 512 square
    constexpr int SIDE = 512;
    for (int32_t machine = 0; machine < 4; ++machine)
        for (const char* motion : {"stand_A", "stand_B", "stand_C", "stand_D"}) {
            s.load_preview_model(machine, motion);
            ASSERT_NE(s.preview_motion, nullptr) << machine << " " << motion;
            for (float turn = 0.0f; turn < 360.0f; turn += 30.0f) {
                s.preview_camera[1] = turn;
                {
                    std::lock_guard<std::recursive_mutex> lock(h.shell().device_lock);
                    draw_preview_model(s, 0);
                }
                const Drawn_extent e = preview_target_extent(h);
                const std::string where =
                    "machine " + std::to_string(machine) + " " + motion + " turn " + std::to_string(int(turn));
                ASSERT_GE(e.top, 0) << "nothing drawn: " << where;
                EXPECT_GE(e.top, MARGIN) << "the head is cut: " << where;
                EXPECT_GE(e.left, MARGIN) << where;
                EXPECT_LE(e.right, SIDE - 1 - MARGIN) << where;
            }
        }
}

TEST_F(Chara_select_test, SelectionWithThePreviewPicture) {
    Scene_harness h("select_picture");
    reach_selection(h);
    choose_cell(h, 0);
    ASSERT_EQ(h.scene().select_window.mode, SELECTWIN_CONFIRM);
    h.run(40);
    EXPECT_TRUE(h.frame_matches_reference("chara_select"));
}

} // namespace
