#pragma once
// Steps of the player's solo road through the scene harness, shared by the tests
// that walk it: from the title into the solo menu and on to the character
// selection, pointing at a roster cell, confirming the choice, and stepping a
// battle until its match reaches a phase. The screen is 800 x 600 (its centre is
// (CX, CY)) unless the steps are given another screen's centre.
#include "client/scene/scene.h"
#include "client/scene/select_window.h"
#include "client/ui/ui_backdrop.h"
#include "tests/client/scene_harness.h"

#include <gtest/gtest.h>

#include <utility>

namespace solo_road {

constexpr int CX = 400, CY = 300;

// The solo menu's buttons: the name page's OK and back, a difficulty of the list.
constexpr std::pair<int, int> NAME_OK{CX + 200, CY + 80};
constexpr std::pair<int, int> NAME_BACK{CX + 200, CY + 144};
constexpr std::pair<int, int> difficulty_item(int i) { return {CX + 200, CY - 112 + 64 * i}; }

// The pointer to (x, y), then decide there on the next step.
inline void press_at(Scene_harness& h, std::pair<int, int> at) {
    h.pointer_to(at.first, at.second);
    h.step();
    h.input.decide();
    h.step();
}

// Title, solo run: the solo menu is the state, on its name page.
inline void reach_solo_menu(Scene_harness& h, int cx = CX, int cy = CY) {
    backdrop_counter = 0;
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    h.input.decide();
    h.step();
    h.run(2);
    press_at(h, {cx + 80, cy - 12 + 32});  // the title's solo item
    ASSERT_EQ(h.scene().state, SCENE_SOLO_MENU);
    ASSERT_EQ(h.scene().menu_page, 1);
}

// OK on the name page: the selection fades in and is the state (latched).
inline void accept_name(Scene_harness& h, int cx = CX, int cy = CY) {
    press_at(h, {NAME_OK.first - CX + cx, NAME_OK.second - CY + cy});
    ASSERT_TRUE(h.run_until_state(SCENE_CHARA_SELECT, 5));
    h.step();  // latched
}

// Title, solo run, the name accepted: the selection is the state.
inline void reach_selection(Scene_harness& h, int cx = CX, int cy = CY) {
    reach_solo_menu(h, cx, cy);
    if (testing::Test::HasFatalFailure()) return;
    accept_name(h, cx, cy);
}

inline std::pair<int, int> cell_centre(int k, int cx = CX, int cy = CY) {
    const Select_rect r = select_cell_rect(k, cx, cy);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Points at cell k and presses OK there on the next step.
inline void choose_cell(Scene_harness& h, int k, int cx = CX, int cy = CY) { press_at(h, cell_centre(k, cx, cy)); }

// OK on the confirmation's OK item.
inline void confirm(Scene_harness& h, int cx = CX, int cy = CY) { press_at(h, {cx + 288, cy - 64}); }

// Steps until the match reaches a phase; true when it did.
inline bool run_to_phase(Scene_harness& h, int32_t phase, int max_steps) {
    for (int i = 0; i < max_steps; ++i) {
        if (h.scene().match.phase == phase) return true;
        h.step();
    }
    return h.scene().match.phase == phase;
}

} // namespace solo_road
