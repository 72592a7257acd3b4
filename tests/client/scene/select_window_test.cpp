// The selection window on its own: roster length and cells, which cells can be
// chosen, key and pointer navigation, the choices and their result codes, the
// countdown, the back button, the team choice and the lobby menu; then the preview's
// camera, colour set and turn, and the random choice made concrete.
#include "client/scene/chara_preview.h"
#include "client/shell/render_device.h"
#include "client/screens/chara_select.h"
#include "client/scene/select_window.h"
#include "data/chara/machine_names.h"
#include "data/model/model.h"
#include "game/event/event_player.h"
#include "game/core/random_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t CX = 400, CY = 300;

struct Window_fixture {
    _SELECTWINDOW w;
    Select_context c;
    uint8_t usechara[SELECT_MACHINES] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<std::pair<int32_t, float>> effects;
    int32_t px = 0, py = 0;

    explicit Window_fixture(int32_t solo, uint32_t flags = 0) {
        select_window_open(w, nullptr, nullptr, solo, CHARASELECT_STATE_PLAYER_SELECTED);
        c.save_flags = flags;
        c.usechara = usechara;
        c.cx = CX;
        c.cy = CY;
        c.effect = [this](int32_t id, float volume) { effects.emplace_back(id, volume); };
    }
    // One update with the pointer at (x, y) and, optionally, OK or cancel pressed.
    int8_t at(int32_t x, int32_t y, int button = -1) {
        px = x;
        py = y;
        _INPUTDATA in{};
        if (button >= 0) in.buttons[button].frames_held = 1;
        return select_window_update(w, in, px, py, false, c);
    }
    // One update with a direction pressed for the first frame, the pointer away from
    // every item (where the key move leaves it can be read after).
    int8_t key(uint8_t direction) {
        px = py = 0;
        _INPUTDATA in{};
        in.direction = direction;
        return select_window_update(w, in, px, py, true, c);
    }
};

// Each panel keeps its centred place while it fits and moves left or up by the least
// that brings it in otherwise.
TEST(SelectWindow, PanelsMoveTheLeastThatKeepsThemOnTheScreen) {
    const struct {
        int32_t cx, cy;
        Select_layout expected;
    } cases[] = {
        {512, 384, {0, 0, 0, 0, 0, 0, 0}},           // 1024 x 768: every panel in its place
        {400, 300, {0, 0, -32, -64, -4, -4, -4}},    // 800 x 600
        {432, 304, {0, 0, 0, -32, 0, 0, 0}},         // the roster and back button just fit
        {320, 240, {-64, 0, -112, -144, -84, -64, -64}},  // 640 x 480
    };
    for (const auto& k : cases) {
        const Select_layout l = select_layout(k.cx, k.cy);
        EXPECT_EQ(l.menu_dx, k.expected.menu_dx) << k.cx;
        EXPECT_EQ(l.menu_dy, k.expected.menu_dy) << k.cy;
        EXPECT_EQ(l.roster_dx, k.expected.roster_dx) << k.cx;
        EXPECT_EQ(l.choice_dx, k.expected.choice_dx) << k.cx;
        EXPECT_EQ(l.back_dx, k.expected.back_dx) << k.cx;
        EXPECT_EQ(l.back_dy, k.expected.back_dy) << k.cy;
        EXPECT_EQ(l.name_plate_dy, k.expected.name_plate_dy) << k.cy;
    }
    // The hit rectangles move with their panels: the right column's last cell ends on
    // the screen's right edge at 800 x 600.
    const Select_rect r = select_cell_rect(9, 400, 300);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.left, 640);
}

// The centre of roster cell k (800 x 600 screen).
std::pair<int32_t, int32_t> cell_centre(int32_t k) {
    const Select_rect r = select_cell_rect(k, CX, CY);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(SelectWindow, RosterLengthFollowsTheHighestProgressBit) {
    struct Case {
        uint32_t flags;
        int32_t n;
    };
    for (const Case& k : {Case{0, 7}, Case{0x1000, 8}, Case{0x2000, 9}, Case{0x4000, 10}, Case{0x1000 | 0x4000, 10},
                          Case{0x3000, 9}, Case{0x8000, 7}})
        EXPECT_EQ(select_roster_length(k.flags), k.n) << std::hex << k.flags;
}

TEST(SelectWindow, CellsMapToMachinesWithTheLastCellRandom) {
    // Seven cells: 0..4, 8, random.
    const int32_t seven[] = {0, 1, 2, 3, 4, 8, 9};
    for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(select_cell_machine(k, 7), seven[k]) << k;
    EXPECT_EQ(select_cell_machine(7, 7), -1);
    // Ten cells: cells 6..8 are machines 5..7, cell 9 random.
    const int32_t ten[] = {0, 1, 2, 3, 4, 8, 5, 6, 7, 9};
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(select_cell_machine(k, 10), ten[k]) << k;
    EXPECT_EQ(select_cell_machine(-1, 10), -1);
    EXPECT_EQ(select_cell_machine(3, 11), -1) << "no roster is longer than ten cells";
}

TEST(SelectWindow, AvailabilityByRuleSoloRandomAndLoadedMachines) {
    Window_fixture lobby(0);
    lobby.usechara[2] = 0;
    EXPECT_EQ(select_cell_availability(lobby.w, 2, lobby.c), 0) << "the rule leaves machine 2 out";
    EXPECT_EQ(select_cell_availability(lobby.w, 1, lobby.c), 1);
    EXPECT_EQ(select_cell_availability(lobby.w, 6, lobby.c), 2) << "the random cell";
    EXPECT_EQ(select_cell_availability(lobby.w, 7, lobby.c), 0) << "past the roster";
    lobby.c.usechara = nullptr;
    EXPECT_EQ(select_cell_availability(lobby.w, 1, lobby.c), 0) << "no rule bytes: nothing enabled";

    Window_fixture solo(1);
    solo.usechara[2] = 0;
    EXPECT_EQ(select_cell_availability(solo.w, 2, solo.c), 1) << "every cell can be chosen alone";
    // A machine with no loaded variant cannot be chosen, in either screen.
    const uint8_t variants[SELECT_MACHINES] = {2, 2, 2, 2, 0, 2, 2, 2, 0};
    solo.c.variant_counts = variants;
    EXPECT_EQ(select_cell_availability(solo.w, 4, solo.c), 0);
    EXPECT_EQ(select_cell_availability(solo.w, 5, solo.c), 0) << "cell 5 is machine 8";
    EXPECT_EQ(select_cell_availability(solo.w, 3, solo.c), 1);
}

TEST(SelectWindow, RosterKeysStepThroughCellsAndTheBackButton) {
    struct Case {
        uint32_t flags;
        int32_t from;
        uint8_t key;
        int32_t to;
    };
    const Case cases[] = {
        {0, 0, INPUT_DIR_DOWN, 2},   {0, 5, INPUT_DIR_DOWN, 7},  // n - 2 steps by 2 onto the back button
        {0, 6, INPUT_DIR_DOWN, 7},                               // n - 1 steps by 1
        {0, 7, INPUT_DIR_DOWN, 0},                               // the back button wraps
        {0, 0, INPUT_DIR_UP, 7},     {0, 1, INPUT_DIR_UP, 7},   {0, 7, INPUT_DIR_UP, 6},
        {0, 4, INPUT_DIR_UP, 2},     {0, 6, INPUT_DIR_RIGHT, 0},  // last cell of an odd count wraps
        {0, 2, INPUT_DIR_RIGHT, 3},  {0, 3, INPUT_DIR_RIGHT, 3},  // right only from an even cell
        {0, 3, INPUT_DIR_LEFT, 2},   {0, 2, INPUT_DIR_LEFT, 2},
        {0, 7, INPUT_DIR_LEFT, 6},                               // n odd: left from the back button
        {0x1000, 8, INPUT_DIR_LEFT, 8},                          // n even: it does nothing
        {0x4000, 8, INPUT_DIR_DOWN, 10}, {0x4000, 9, INPUT_DIR_RIGHT, 9},
    };
    for (const Case& k : cases) {
        Window_fixture f(1, k.flags);
        f.w.cursor = k.from;
        f.key(k.key);
        EXPECT_EQ(f.w.cursor, k.to) << "flags " << k.flags << " from " << k.from << " key " << int(k.key);
        EXPECT_EQ(f.effects.size(), k.to != k.from ? 1u : 0u);
    }
}

TEST(SelectWindow, KeyMovesPutThePointerOnTheItemAndTheDescriptionFollows) {
    Window_fixture f(1);
    // At 800 x 600 the roster stands 32 pixels left of its centred place.
    f.key(INPUT_DIR_DOWN);  // cell 2: x 496..656, y 140..204
    EXPECT_EQ(f.px, 576);
    EXPECT_EQ(f.py, 172);
    EXPECT_EQ(std::strncmp(f.w.description, "[MK-03]", 7), 0);
    f.key(INPUT_DIR_RIGHT);  // cell 3 (right column: 144 right, 16 down)
    EXPECT_EQ(f.px, 720);
    EXPECT_EQ(f.py, 188);
    // A key the cursor cannot follow (right from the right column) still brings the
    // pointer back onto the current cell, without a sound.
    const size_t sounds = f.effects.size();
    f.key(INPUT_DIR_RIGHT);
    EXPECT_EQ(f.w.cursor, 3);
    EXPECT_EQ(f.px, 720);
    EXPECT_EQ(f.py, 188);
    EXPECT_EQ(f.effects.size(), sounds);
    f.w.cursor = 6;
    f.key(INPUT_DIR_DOWN);  // the back button, 4 left and 4 up at 800 x 600
    EXPECT_EQ(f.px, CX + 254);
    EXPECT_EQ(f.py, CY + 268);
    EXPECT_EQ(f.w.back_hover, 1);
    EXPECT_EQ(f.w.description[0], '\0');
}

TEST(SelectWindow, PointerChoosesAMachineAndConfirmStartsTheCountdown) {
    Window_fixture f(1);
    const auto [x, y] = cell_centre(1);
    EXPECT_EQ(f.at(x, y), 0);
    EXPECT_EQ(f.w.cursor, 1);
    EXPECT_EQ(std::strncmp(f.w.description, "[MK-02]", 7), 0);
    EXPECT_EQ(f.at(x, y, BUTTON_OK), 1);
    EXPECT_EQ(f.w.slot.character, 1);
    EXPECT_EQ(f.w.slot.type, 0);
    EXPECT_EQ(f.w.slot.colour, 0);
    EXPECT_EQ(f.w.mode, SELECTWIN_CONFIRM);
    // OK at (cx + 288, cy - 64): confirmed.
    EXPECT_EQ(f.at(CX + 288, CY - 64, BUTTON_OK), 4);
    EXPECT_EQ(f.w.mode, SELECTWIN_COUNTDOWN);
    // The countdown ends exactly once, on the 180th update after the confirmation.
    std::vector<int> results;
    for (int i = 1; i <= 200; ++i)
        if (const int8_t r = f.at(0, 0); r != 0) results.push_back(i * 10 + r);
    EXPECT_EQ(results, std::vector<int>{1802});
    EXPECT_EQ(f.w.slot.state, CHARASELECT_STATE_PLAYER_SELECTED);
}

TEST(SelectWindow, LobbyCountdownEndsWithResultOneAndTeamGamesAskForTheTeam) {
    Window_fixture f(0);
    f.c.team_game = 1;
    const auto [x, y] = cell_centre(0);
    EXPECT_EQ(f.at(x, y, BUTTON_OK), 1);
    ASSERT_EQ(f.w.mode, SELECTWIN_TEAM);
    EXPECT_EQ(f.at(CX + 288, CY), 3) << "the second team hovered";
    EXPECT_EQ(f.w.slot.team, 1);
    EXPECT_EQ(f.at(CX + 288, CY), 0) << "no change, no result";
    EXPECT_EQ(f.at(CX + 288, CY, BUTTON_OK), 1);
    EXPECT_EQ(f.w.mode, SELECTWIN_CONFIRM);
    // Back from the confirmation goes to the team choice for a machine.
    EXPECT_EQ(f.at(CX + 288, CY, BUTTON_OK), 0);
    EXPECT_EQ(f.w.mode, SELECTWIN_TEAM);
    f.at(CX + 288, CY - 64, BUTTON_OK);
    f.at(CX + 288, CY - 64, BUTTON_OK);
    ASSERT_EQ(f.w.mode, SELECTWIN_COUNTDOWN);
    int8_t last = 0;
    for (int i = 0; i < 180; ++i) last = f.at(0, 0);
    EXPECT_EQ(last, 1);
}

TEST(SelectWindow, RandomCellStoresTheRandomChoice) {
    Window_fixture f(1);
    const auto [x, y] = cell_centre(6);
    EXPECT_EQ(f.at(x, y), 0);
    EXPECT_EQ(f.w.description[0], '\0') << "the random cell has no description";
    EXPECT_EQ(f.at(x, y, BUTTON_OK), 1);
    EXPECT_EQ(f.w.slot.character, 9);
    EXPECT_EQ(f.w.slot.type, 3);
    EXPECT_EQ(f.w.slot.colour, 4);
}

TEST(SelectWindow, LockedCellCannotBePointedAtOrChosen) {
    Window_fixture f(0);
    f.usechara[3] = 0;
    const auto [x, y] = cell_centre(3);
    EXPECT_EQ(f.at(x, y, BUTTON_OK), 0);
    EXPECT_EQ(f.w.cursor, 0);
    EXPECT_EQ(f.w.mode, SELECTWIN_ROSTER);
    EXPECT_TRUE(f.effects.empty());
}

TEST(SelectWindow, BackButtonLeavesTheSoloSelectionButCancelOverItDoesNothing) {
    Window_fixture f(1);
    EXPECT_EQ(f.at(CX + 258, CY + 272, BUTTON_CANCEL), 0);
    EXPECT_EQ(f.w.back_hover, 1);
    EXPECT_EQ(f.at(CX + 258, CY + 272, BUTTON_OK), -1);
    EXPECT_EQ(f.effects, (std::vector<std::pair<int32_t, float>>{{2, -1.0f}, {4, -1.0f}}));
    Window_fixture g(1);
    EXPECT_EQ(g.at(10, 10, BUTTON_CANCEL), -1) << "cancel away from the button goes back";
    // In the lobby the roster's back goes to the entry menu, watching.
    Window_fixture lobby(0);
    EXPECT_EQ(lobby.at(CX + 258, CY + 272, BUTTON_OK), 1);
    EXPECT_EQ(lobby.w.mode, SELECTWIN_MENU);
    EXPECT_EQ(lobby.w.slot.state, CHARASELECT_STATE_PLAYER_WATCHING);
}

TEST(SelectWindow, ConfirmCancelReturnsToTheRoster) {
    Window_fixture f(1);
    const auto [x, y] = cell_centre(2);
    f.at(x, y, BUTTON_OK);
    ASSERT_EQ(f.w.mode, SELECTWIN_CONFIRM);
    f.key(INPUT_DIR_DOWN);
    EXPECT_EQ(f.w.cursor, 1);
    EXPECT_EQ(f.px, CX + 224);  // the confirmation stands 64 left at 800 x 600
    EXPECT_EQ(f.py, CY);
    EXPECT_EQ(f.at(0, 0, BUTTON_CANCEL), 0);
    EXPECT_EQ(f.w.mode, SELECTWIN_ROSTER);
    EXPECT_EQ(f.w.cursor, 0);
}

TEST(SelectWindow, LobbyMenuOffersOnlyLeaveWhileAMatchRuns) {
    Window_fixture f(0, 0);
    select_window_open(f.w, nullptr, nullptr, 0, CHARASELECT_STATE_PLAYER_WATCHING);
    ASSERT_EQ(f.w.mode, SELECTWIN_MENU);
    f.w.match_running = 1;
    EXPECT_EQ(f.at(CX + 256, CY - 48, BUTTON_OK), 0) << "join is blocked";
    EXPECT_EQ(f.w.mode, SELECTWIN_MENU);
    EXPECT_EQ(f.at(CX + 256, CY + 80, BUTTON_OK), -1) << "leave";
    f.w.match_running = 0;
    EXPECT_EQ(f.at(CX + 256, CY + 16, BUTTON_OK), 1);
    EXPECT_EQ(f.w.mode, SELECTWIN_WATCH);
    EXPECT_EQ(f.effects.back(), (std::pair<int32_t, float>{2, 40.0f})) << "watching plays at a fixed volume";
    EXPECT_EQ(f.at(0, 0, BUTTON_CANCEL), 0);
    EXPECT_EQ(f.w.mode, SELECTWIN_MENU);
}

TEST(SelectWindow, DescriptionsAreCp932WithTheWeaponLines) {
    _SELECTWINDOW w;
    select_window_set_description(w, 0);
    EXPECT_EQ(std::strncmp(w.description, "[MK-01]\n", 8), 0);
    // "メイン：" in CP932.
    EXPECT_NE(std::strstr(w.description, "\x83\x81\x83\x43\x83\x93\x81\x46"), nullptr);
    EXPECT_NE(std::strstr(w.description, "[TypeA]"), nullptr);
    for (int32_t machine : {6, 7, 9, -1, 100}) {
        select_window_set_description(w, machine);
        EXPECT_EQ(w.description[0], '\0') << machine;
    }
}

// One name per machine: the selection's description, the event's speaker list and the
// rule screens all take it from the one table.
TEST(SelectWindow, EveryDescribedMachineIsNamedFromTheOneTable) {
    _SELECTWINDOW w;
    for (int32_t machine : {0, 1, 2, 3, 4, 5, 8}) {
        select_window_set_description(w, machine);
        const std::string first_line = std::string("[") + machine_display_name(machine) + "]\n";
        EXPECT_EQ(std::string(w.description, first_line.size()), first_line) << machine;
        EXPECT_EQ(event_speaker_portrait(machine_display_name(machine)), machine) << machine;
    }
    EXPECT_STREQ(machine_display_name(0), "MK-01");
    EXPECT_STREQ(machine_display_name(8), "MK-09");
    EXPECT_STREQ(machine_display_name(9), "");
    EXPECT_STREQ(machine_display_name(-1), "");
}

TEST(SelectWindow, PortraitFollowsTheCursorOrTheChoice) {
    _SELECTWINDOW w;
    w.mode = SELECTWIN_ROSTER;
    const int32_t by_cursor[] = {0, 1, 2, 3, 4, 8, -1, -1};
    for (int32_t k = 0; k < 8; ++k) {
        w.cursor = k;
        EXPECT_EQ(select_portrait_machine(w), by_cursor[k]) << k;
    }
    w.mode = SELECTWIN_CONFIRM;
    w.slot.character = 7;
    EXPECT_EQ(select_portrait_machine(w), 7);
    w.slot.character = 9;
    EXPECT_EQ(select_portrait_machine(w), -1);
    w.slot.character = 7;
    w.mode = SELECTWIN_WATCH;
    EXPECT_EQ(select_portrait_machine(w), -1);
}

TEST(SelectPreview, CountdownTurnEndsOnExactlyOneTurn) {
    float a = 300.0f;
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) seen.push_back(a = select_preview_turn(a, SELECTWIN_COUNTDOWN, 0));
    EXPECT_EQ(seen, (std::vector<float>{330, 340, 350, 360, 360, 360}));
    EXPECT_EQ(select_preview_turn(355.0f, SELECTWIN_COUNTDOWN, 0), 360.0f);
    EXPECT_EQ(select_preview_turn(12.0f, SELECTWIN_CONFIRM, 725), 5.0f);
}

TEST(SelectPreview, CameraDistancesBySlot) {
    const Vec3 front = preview_eye(0, 0.0f, 180.0f);
    EXPECT_NEAR(front.x, 0.0f, 1e-4f);
    EXPECT_NEAR(front.y, 50.0f, 1e-4f);
    EXPECT_NEAR(front.z, 120.0f, 1e-4f);
    const Vec3 tall = preview_eye(11, 0.0f, 180.0f);
    EXPECT_NEAR(tall.y, 70.0f, 1e-4f);
    EXPECT_NEAR(tall.z, 200.0f, 1e-4f);
    const Vec3 far = preview_eye(13, 0.0f, 180.0f);
    EXPECT_NEAR(far.y, 0.0f, 1e-4f);
    EXPECT_NEAR(far.z, 550.0f, 1e-4f);
    // A quarter turn keeps the height and the distance from the axis.
    const Vec3 side = preview_eye(0, 0.0f, 270.0f);
    EXPECT_NEAR(side.y, 50.0f, 1e-4f);
    EXPECT_NEAR(std::abs(side.x), 120.0f, 1e-3f);
    EXPECT_NEAR(side.z, 0.0f, 1e-3f);
}

TEST(SelectPreview, ColourPastTheModelsSetsWearsTheFirst) {
    Model model;
    EXPECT_EQ(preview_colour_set(model, 0), nullptr) << "no sets";
    model.colour_sets.push_back(std::make_unique<Color_set>());
    model.colour_sets.push_back(std::make_unique<Color_set>());
    EXPECT_EQ(preview_colour_set(model, 1), model.colour_sets[1].get());
    EXPECT_EQ(preview_colour_set(model, 4), model.colour_sets[0].get()) << "the random choice's colour";
    EXPECT_EQ(preview_colour_set(model, -3), model.colour_sets[0].get());
}

TEST(SelectPreview, StandMotionByType) {
    const std::pair<int32_t, const char*> cases[] = {{0, "stand_A"}, {1, "stand_B"}, {2, "stand_C"},
                                                     {3, "stand_A"}, {-1, "stand_A"}};
    for (const auto& [type, name] : cases) EXPECT_STREQ(preview_stand_motion(type), name) << type;
}

TEST(SelectPreview, RandomChoiceIsResolvedAmongLoadedMachines) {
    const uint8_t variants[SELECT_MACHINES] = {2, 2, 2, 2, 0, 0, 0, 0, 0};
    Seeded_random source(7);
    Simulation_random_scope scope(source);
    bool seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        _PLAYERSLOT slot{};
        slot.character = 9;
        slot.type = 3;
        slot.colour = 4;
        slot.team = 1;
        resolve_random_machine(slot, variants);
        ASSERT_GE(slot.character, 0);
        ASSERT_LE(slot.character, 3) << "machine 4 has no data";
        seen[slot.character] = true;
        EXPECT_EQ(slot.type, 0);
        EXPECT_EQ(slot.colour, 0);
        EXPECT_EQ(slot.team, 0);
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

} // namespace
