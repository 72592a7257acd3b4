// Every screen a player meets in the default 800 x 600 window keeps its controls and
// its texts on the screen, and each text inside the frame it is written in, with the
// longest texts the starter data holds: the lobby's entry menu (with the rule notice
// beside it), roster, team, confirm and watch panels and back button; the selection
// with each machine's description and its confirmation; the ranking tables; the
// battle HUD's name plate under a name of the longest length; the connect form and
// the server list, the free battle's rule pages, the solo menu's difficulty list, the
// title menu, the key configuration and the pause menu. Drawn through the whole
// client with the starter data and checked call by call through the draw recorder;
// the controls are also pointed at (the lobby's pressed) where they are drawn, and
// the screens are compared with their reference pictures. At 800 x 600 and at
// 1024 x 768: a full lobby (eight players of the longest names and a chat log, each
// row hovered), the clear and ending banners, and the solo name entry with forty
// letters typed.
#include "client/battle/battle_panels.h"
#include "client/scene/net_session.h"
#include "client/scene/scene.h"
#include "client/scene/select_window.h"
#include "client/screens/connect_screen.h"
#include "client/screens/lobby_screen.h"
#include "client/screens/menu_input.h"
#include "client/screens/rule_editing.h"
#include "client/screens/solo_menu.h"
#include "client/shell/draw_recorder.h"
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_dialog.h"
#include "net/player_manager.h"
#include "platform/gfx/messages.h"
#include "tests/client/battle_flow_util.h"
#include "tests/client/net_join_util.h"
#include "tests/client/scene_harness.h"
#include "tests/client/solo_road_util.h"
#include "tests/client/ui_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float W = 800.0f, H = 600.0f;
constexpr int CX = 400, CY = 300;
// The roster cells' plates keep to the left 160 of their 256 drawn pixels (the two
// columns overlap by design); the rest of a cell's image is clear.
constexpr float ROSTER_PLATE_WIDTH = 160.0f;
// The longest name a player can type: 16 bytes, of the widest single-byte width.
const std::string LONG_NAME(16, 'W');

struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

bool box_inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool boxes_overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

constexpr Box SCREEN{0.0f, 0.0f, W, H};

bool texture_is(const Draw_record& r, const char* name) { return r.texture.find(name) != std::string::npos; }

// A roster cell: the left half of one of the two roster sheets.
bool roster_cell(const Draw_record& r) {
    return (texture_is(r, "system08") || texture_is(r, "system06")) && r.uv[0] == 0.0f && r.uv[2] == 0.5f;
}

// What a sprite shows: its rectangle, for a roster cell only its plate.
Box sprite_box(const Draw_record& r) {
    Box b{r.x + r.corners[0], r.y + r.corners[1], r.x + r.corners[2], r.y + r.corners[3]};
    if (roster_cell(r)) b.right = b.left + ROSTER_PLATE_WIDTH;
    return b;
}

int font_height(Draw_font f) {
    switch (f) {
    case Draw_font::small: return 12;
    case Draw_font::title: return 24;
    default: return 16;
    }
}

// Where a text stands: its widest line at the font's fixed widths, one font height a line.
Box text_box(const Draw_record& r) {
    const int h = font_height(r.font);
    int widest = 0, lines = 0;
    std::stringstream in(r.text);
    for (std::string line; std::getline(in, line);) {
        widest = std::max(widest, text_width_for_font(line.c_str(), h));
        ++lines;
    }
    return {r.x, r.y, r.x + static_cast<float>(widest), r.y + static_cast<float>(h * std::max(lines, 1))};
}

// Where a text puts ink: its box without the leading and trailing blanks of its lines
// (an empty box for a text of blanks only). A label's closing full-width colon or
// blank inks at most the left half of its cell.
Box ink_box(const Draw_record& r) {
    const int h = font_height(r.font);
    const int blank = h / 2 + 1;
    Box b{r.x, r.y, r.x, r.y};
    bool any = false;
    int line_no = 0;
    std::stringstream in(r.text);
    for (std::string line; std::getline(in, line); ++line_no) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const size_t last = line.find_last_not_of(' ');
        std::string inked = line.substr(first, last - first + 1);
        int half_cell = 0;
        if (inked.size() >= 2 && inked[inked.size() - 2] == '\x81' &&
            (inked.back() == '\x46' || inked.back() == '\x40')) {
            inked.resize(inked.size() - 2);
            half_cell = (h + 1) / 2;
        }
        const float left = r.x + static_cast<float>(blank * static_cast<int>(first));
        const float right = left + static_cast<float>(text_width_for_font(inked.c_str(), h) + half_cell);
        const float top = r.y + static_cast<float>(h * line_no);
        if (!any) b = {left, top, right, top + static_cast<float>(h)};
        b = {std::min(b.left, left), std::min(b.top, top), std::max(b.right, right),
             std::max(b.bottom, top + static_cast<float>(h))};
        any = true;
    }
    return b;
}

Box digits_box(const Draw_record& r) {
    const float n = static_cast<float>(r.text.size());
    return {r.x, r.y, r.x + r.advance * std::max(0.0f, n - 1.0f) + r.glyph_width, r.y + r.glyph_height};
}

// The window frames of a frame's calls: runs of 16 x 16 frame tiles, each run begun by
// a tile that binds its texture.
struct Frame {
    size_t first_call;
    Box box;
};

std::vector<Frame> frames_of(const std::vector<Draw_record>& records) {
    std::vector<Frame> frames;
    bool open = false;
    for (size_t i = 0; i < records.size(); ++i) {
        const Draw_record& r = records[i];
        const bool tile = r.kind == Draw_kind::sprite && (texture_is(r, "system05") || texture_is(r, "system12"));
        if (!tile) {
            open = false;
            continue;
        }
        const Box b = sprite_box(r);
        if (!open || r.bound == 0) {
            frames.push_back({i, b});
            open = true;
            continue;
        }
        Box& f = frames.back().box;
        f = {std::min(f.left, b.left), std::min(f.top, b.top), std::max(f.right, b.right), std::max(f.bottom, b.bottom)};
    }
    return frames;
}

// The selection window's controls: the menu and button sheet, the roster cells, the
// team buttons (the right half of "system06.png" from v 0.5 to 0.75).
bool control(const Draw_record& r) {
    if (r.kind != Draw_kind::sprite) return false;
    const bool team = texture_is(r, "system06") && r.uv[0] == 0.5f && r.uv[1] >= 0.5f && r.uv[3] <= 0.75f;
    return texture_is(r, "system04") || roster_cell(r) || team;
}

// What must stand on the screen besides: the title bar and banners, icons and badges,
// the name plates, the banners of the match phases.
bool shown_art(const Draw_record& r) {
    return r.kind == Draw_kind::sprite &&
           (texture_is(r, "system03") || texture_is(r, "system06") || texture_is(r, "system07") ||
            texture_is(r, "system08") || texture_is(r, "tag3.") || texture_is(r, "tag4.") || texture_is(r, "tag5.") ||
            texture_is(r, "tag9."));
}

// A screen's title or banner: a whole row of a banner sheet.
bool title_art(const Draw_record& r) {
    return r.kind == Draw_kind::sprite && r.uv[0] == 0.0f && r.uv[2] == 1.0f && r.uv[3] - r.uv[1] == 0.125f &&
           (texture_is(r, "system03") || texture_is(r, "system09") || texture_is(r, "tag3.") || texture_is(r, "tag4.") ||
            texture_is(r, "tag5.") || texture_is(r, "tag9."));
}

// What does not fit in one drawn frame, one line each: a control, a frame, an icon or
// a title off the screen; a control covered by a frame drawn after it, a title or
// banner under one; a text or a
// number off the screen, or out of the innermost frame its first line starts in; a
// text running over another text; a text under a frame drawn after it (a window
// allowed to lie over what is beneath it, such as a hovered row's comment, is named
// in `over_allowed` and left out of that check).
std::vector<std::string> misfits(const std::vector<Draw_record>& records, const std::vector<Box>& over_allowed = {},
                                  const Box& screen = SCREEN) {
    std::vector<std::string> out;
    const auto say = [&](const std::string& what, const Draw_record& r, const Box& b) {
        std::ostringstream line;
        line << what << ": " << r << " at " << b;
        out.push_back(line.str());
    };
    const std::vector<Frame> frames = frames_of(records);
    const auto allowed = [&](const Box& f) {
        return std::any_of(over_allowed.begin(), over_allowed.end(), [&](const Box& b) {
            return b.left == f.left && b.top == f.top && b.right == f.right && b.bottom == f.bottom;
        });
    };
    for (const Frame& f : frames)
        if (!box_inside(f.box, screen)) say("frame off the screen", records[f.first_call], f.box);
    for (size_t i = 0; i < records.size(); ++i) {
        const Draw_record& r = records[i];
        if (control(r) || shown_art(r)) {
            const Box b = sprite_box(r);
            if (!box_inside(b, screen)) say("off the screen", r, b);
            // A control is hidden when a frame drawn after it covers its middle, where
            // its caption is and where the pointer is put for it.
            const Box middle{(b.left + b.right) / 2 - 1, (b.top + b.bottom) / 2 - 1, (b.left + b.right) / 2 + 1,
                             (b.top + b.bottom) / 2 + 1};
            if (control(r))
                for (const Frame& f : frames)
                    if (f.first_call > i && boxes_overlap(f.box, middle)) say("covered by the frame at " + [&] {
                        std::ostringstream s;
                        s << f.box;
                        return s.str();
                    }(), r, b);
            if (title_art(r))
                for (const Frame& f : frames)
                    if (f.first_call > i && boxes_overlap(f.box, b)) say("under the frame at " + [&] {
                        std::ostringstream s;
                        s << f.box;
                        return s.str();
                    }(), r, b);
        }
        if (r.kind == Draw_kind::digits && !box_inside(digits_box(r), screen)) say("number off the screen", r, digits_box(r));
        if (r.kind != Draw_kind::text || r.text.empty()) continue;
        const Box t = text_box(r);
        if (!box_inside(t, screen)) say("text off the screen", r, t);
        const Frame* home = nullptr;
        for (const Frame& f : frames) {
            if (f.first_call > i) continue;  // a window drawn later is not where the text is written
            const bool starts_in = r.x > f.box.left && r.x < f.box.right && r.y > f.box.top && r.y < f.box.bottom;
            const auto area = [](const Box& b) { return (b.right - b.left) * (b.bottom - b.top); };
            if (starts_in && (!home || area(f.box) < area(home->box))) home = &f;
        }
        if (home && !box_inside(t, home->box)) {
            std::ostringstream s;
            s << "text out of its frame " << home->box;
            say(s.str(), r, t);
        }
        const Box ink = ink_box(r);
        // A text under an allowed window is hidden by it from the texts drawn after it.
        size_t hidden_from = records.size();
        for (const Frame& f : frames)
            if (f.first_call > i && boxes_overlap(ink, f.box) && allowed(f.box)) hidden_from = std::min(hidden_from, f.first_call);
        for (size_t j = i + 1; j < hidden_from; ++j) {
            const Draw_record& o = records[j];
            if (o.kind != Draw_kind::text || o.text.empty()) continue;
            const Box u = ink_box(o);
            if (!boxes_overlap(ink, u)) continue;
            std::ostringstream s;
            s << "text over the text \"" << o.text << "\" at " << u;
            say(s.str(), r, ink);
        }
        for (const Frame& f : frames) {
            if (f.first_call < i || !boxes_overlap(ink, f.box)) continue;
            if (allowed(f.box)) continue;
            std::ostringstream s;
            s << "text under the frame drawn later at " << f.box;
            say(s.str(), r, t);
        }
    }
    return out;
}

std::string lines(const std::vector<std::string>& list) {
    std::string all;
    for (const std::string& s : list) all += s + "\n";
    return all;
}

// One drawn step's calls.
std::vector<Draw_record> drawn_step(Scene_harness& h) {
    h.recorder.clear();
    h.record(true);
    h.step();
    h.record(false);
    return h.recorder.records;
}

// The centre of the sprites of a texture with the given texture rectangle (the first
// one drawn), or (-1, -1).
std::pair<int, int> centre_of(const std::vector<Draw_record>& records, const char* texture, float u0, float v0, float u1,
                              float v1) {
    for (const Draw_record& r : records)
        if (r.kind == Draw_kind::sprite && texture_is(r, texture) && r.uv[0] == u0 && r.uv[1] == v0 && r.uv[2] == u1 &&
            r.uv[3] == v1) {
            const Box b = sprite_box(r);
            return {static_cast<int>((b.left + b.right) / 2), static_cast<int>((b.top + b.bottom) / 2)};
        }
    return {-1, -1};
}

// The comment window of the server list's hovered row m, which lies over the rows
// beneath it: none when it was not drawn.
std::vector<Box> comment_window(const std::vector<Draw_record>& records, int m, int cx = CX, int cy = CY) {
    std::vector<Box> found;
    for (const Frame& f : frames_of(records))
        if (f.box.left == float(cx - 298) && f.box.top == float(cy - 208 + 24 * m)) found.push_back(f.box);
    return found;
}

// The pointer to (x, y), then decide there on the next step.
void press_at(Scene_harness& h, std::pair<int, int> at) {
    ASSERT_GE(at.first, 0) << "the control was not drawn";
    solo_road::press_at(h, at);
}

// One drawn step with the pointer at (x, y) (moved there a step before), checked.
std::vector<Draw_record> checked_step_at(Scene_harness& h, int x, int y, const std::string& what) {
    h.pointer_to(x, y);
    h.step();
    const std::vector<Draw_record> records = drawn_step(h);
    EXPECT_EQ(lines(misfits(records)), "") << what;
    return records;
}

// The OK / back pair of the connect screen and the rule pages: one grey 256 x 128
// image of the button sheet. The pointer on the middle of its upper, then its lower
// half, where it is drawn, selects the item of that half (read by `item`); each lit
// picture is checked.
template <class Item>
void point_at_button_pair(Scene_harness& h, const std::vector<Draw_record>& drawn, Item item, int ok, int back,
                          const std::string& what) {
    const std::pair<int, int> pair = centre_of(drawn, "system04", 0.5f, 0.625f, 1.0f, 0.875f);
    ASSERT_GE(pair.first, 0) << what << ": the button pair was not drawn";
    checked_step_at(h, pair.first, pair.second - 32, what + ", OK lit");
    EXPECT_EQ(item(), ok) << what;
    checked_step_at(h, pair.first, pair.second + 32, what + ", back lit");
    EXPECT_EQ(item(), back) << what;
}

class Screen_fit_test : public ::testing::Test {
protected:
    void TearDown() override { player_manager().clear(); }

    // The lobby without a server, its room filled by the test with players of the
    // longest names, the roster at its full ten cells.
    void enter_lobby(Scene_harness& h) {
        backdrop_counter = 0;
        ASSERT_TRUE(h.started()) << h.error();
        ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
        Game_Scene& s = h.scene();
        s.save_records.save_flags |= 0x4000;
        s.net = std::make_unique<Net_session>(s.net_rule, Lobby_chat_storage{&s.chat_log, &s.chat_timer});
        ASSERT_TRUE(h.enter_state(SCENE_LOBBY, 20));
        add(1, CHARASELECT_STATE_PLAYER_SELECTING, 2, 1, 0, 999);
        add(2, CHARASELECT_STATE_PLAYER_SELECTED, CHARACTER_RANDOM, 3, 1, 9999);
        add(3, CHARASELECT_STATE_PLAYER_SELECTING, 4, 2, 1, 20);  // someone still selects: the window runs
        s.own_player_id = 1;
        s.menu_page = -1;
    }
    static void add(uint32_t id, int32_t state, int32_t machine, int32_t type, uint8_t team, int32_t ping,
                    const std::string& name = LONG_NAME) {
        Player_Manager& m = player_manager();
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        Player& p = m.add(id);
        p.entry.init();
        p.entry.slot.set(0, static_cast<int32_t>(id), name.c_str(), team, 0, state, machine, type, 0, 0);
        for (int i = 0; i < 5; ++i) p.entry.battle_totals[i] = 999;
        p.entry.ping = ping;
    }
    // One drawn step of the lobby, checked; the participant list's row box stays
    // closed (the pointer is off the list). No window may lie over another's texts.
    std::vector<Draw_record> checked_lobby_step(Scene_harness& h, const char* what, const Box& screen = SCREEN) {
        h.pointer_to(static_cast<int>(screen.right) - 10, 10);
        h.step();
        const std::vector<Draw_record> records = drawn_step(h);
        EXPECT_EQ(lines(misfits(records, {}, screen)), "") << what;
        return records;
    }
};

TEST_F(Screen_fit_test, LobbyControlsStayOnTheScreenAndAnswerWhereTheyAreDrawn) {
    Scene_harness h("fit_lobby");
    enter_lobby(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    _SELECTWINDOW& w = s.select_window;
    ASSERT_EQ(w.mode, SELECTWIN_MENU);

    // The entry menu, the rule notice beside it: the notice covers none of the items.
    std::vector<Draw_record> drawn = checked_lobby_step(h, "entry menu");
    EXPECT_TRUE(h.frame_matches_reference("lobby_entry_menu"));
    // Watch, and back from watching.
    press_at(h, centre_of(drawn, "system04", 0.0f, 0.5f, 0.5f, 0.875f));  // the menu panel's middle: watch
    ASSERT_EQ(w.mode, SELECTWIN_WATCH);
    drawn = checked_lobby_step(h, "watch");
    press_at(h, centre_of(drawn, "system04", 0.5f, 0.75f, 1.0f, 0.875f));
    ASSERT_EQ(w.mode, SELECTWIN_MENU);
    // Leave is there to be pointed at: the pointer over it makes it the current item.
    drawn = checked_lobby_step(h, "entry menu again");
    const std::pair<int, int> watch = centre_of(drawn, "system04", 0.0f, 0.5f, 0.5f, 0.875f);
    h.pointer_to(watch.first, watch.second + 64);
    h.step();
    EXPECT_EQ(w.cursor, 2);

    // Join: the roster of ten cells, its back button.
    h.pointer_to(watch.first, watch.second - 64);
    h.step();
    h.input.decide();
    h.step();
    ASSERT_EQ(w.mode, SELECTWIN_ROSTER);
    ASSERT_EQ(select_roster_length(s.save_records.save_flags), 10);
    drawn = checked_lobby_step(h, "roster");
    int cells = 0;
    for (const Draw_record& r : drawn) cells += roster_cell(r);
    EXPECT_EQ(cells, 10);
    EXPECT_TRUE(h.frame_matches_reference("lobby_roster"));
    // Every cell's hit rectangle is on the screen and under its plate.
    for (int k = 0; k < 10; ++k) {
        const Select_rect r = select_cell_rect(k, CX, CY);
        EXPECT_TRUE(box_inside({float(r.left), float(r.top), float(r.right), float(r.bottom)}, SCREEN)) << "cell " << k;
    }
    // BACK goes back to the entry menu; join again.
    press_at(h, centre_of(drawn, "system04", 0.5f, 0.75f, 1.0f, 0.875f));
    ASSERT_EQ(w.mode, SELECTWIN_MENU);
    h.pointer_to(watch.first, watch.second - 64);
    h.step();
    h.input.decide();
    h.step();
    ASSERT_EQ(w.mode, SELECTWIN_ROSTER);

    // The random cell, the last of the right column, where it is drawn: the team choice.
    drawn = checked_lobby_step(h, "roster again");
    press_at(h, centre_of(drawn, "system08", 0.0f, 0.875f, 0.5f, 1.0f));
    ASSERT_EQ(w.mode, SELECTWIN_TEAM);
    drawn = checked_lobby_step(h, "team choice");
    EXPECT_TRUE(h.frame_matches_reference("lobby_team"));
    const std::pair<int, int> team_panel = centre_of(drawn, "system06", 0.5f, 0.5f, 1.0f, 0.75f);
    press_at(h, {team_panel.first, team_panel.second - 32});  // the panel's upper half: red
    ASSERT_EQ(w.mode, SELECTWIN_CONFIRM);
    EXPECT_EQ(w.slot.team, 0);

    // The confirmation, its back item, then the team choice again and blue.
    drawn = checked_lobby_step(h, "confirmation");
    const std::pair<int, int> panel = centre_of(drawn, "system04", 0.5f, 0.625f, 1.0f, 0.875f);
    press_at(h, {panel.first, panel.second + 32});  // back: the random choice goes back to the roster
    ASSERT_EQ(w.mode, SELECTWIN_ROSTER);
    drawn = checked_lobby_step(h, "roster after back");
    press_at(h, centre_of(drawn, "system08", 0.0f, 0.875f, 0.5f, 1.0f));
    ASSERT_EQ(w.mode, SELECTWIN_TEAM);
    drawn = checked_lobby_step(h, "team choice again");
    const std::pair<int, int> teams = centre_of(drawn, "system06", 0.5f, 0.5f, 1.0f, 0.75f);
    press_at(h, {teams.first, teams.second + 32});
    ASSERT_EQ(w.mode, SELECTWIN_CONFIRM);
    EXPECT_EQ(w.slot.team, 1);
    drawn = checked_lobby_step(h, "confirmation again");
    EXPECT_TRUE(h.frame_matches_reference("lobby_confirm"));
    const std::pair<int, int> ok = centre_of(drawn, "system04", 0.5f, 0.625f, 1.0f, 0.875f);
    press_at(h, {ok.first, ok.second - 32});
    EXPECT_EQ(w.mode, SELECTWIN_COUNTDOWN);
}

// The lobby's chat log with its longest lines: 110 bytes of the widest letters and
// of double-byte characters from a 16-letter sender, between short lines: every row
// inside the log's window, no line over another.
TEST_F(Screen_fit_test, ChatLogKeepsTheLongestLinesInItsWindow) {
    Scene_harness h("fit_chat");
    enter_lobby(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    std::string dbcs;
    while (dbcs.size() < 110) dbcs += "\x83\x41";
    const std::string texts[] = {"first", std::string(110, 'W'), dbcs, "last"};
    for (const std::string& text : texts) {
        _CHATDATA line{};
        std::memcpy(line.name, LONG_NAME.data(), LONG_NAME.size());
        std::memcpy(line.text, text.data(), std::min(text.size(), sizeof line.text - 1));
        s.chat_log.push_back(line);
    }
    s.chat_timer = 3000;
    const std::vector<Draw_record> drawn = checked_lobby_step(h, "chat log");
    std::string wide;
    for (const Draw_record& r : drawn)
        if (r.kind == Draw_kind::text && r.font == Draw_font::small && r.text.find_first_not_of('W') == std::string::npos &&
            r.text != LONG_NAME)
            wide += r.text;
    EXPECT_EQ(wide, std::string(110, 'W')) << "the long line is drawn whole";
}

TEST_F(Screen_fit_test, EveryDescriptionStaysInItsWindowAndTheConfirmationOnTheScreen) {
    Scene_harness h("fit_selection");
    solo_road::reach_selection(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    h.pointer_to(790, 10);
    h.step();
    for (int machine = 0; machine < SELECT_MACHINES; ++machine) {
        select_window_set_description(s.select_window, machine);
        const std::vector<Draw_record> drawn = drawn_step(h);
        EXPECT_EQ(lines(misfits(drawn)), "") << "machine " << machine;
        // The description is the name line, four lines of prose, [TypeA] and its weapons.
        if (s.select_window.description[0] != 0) {
            const std::string text = s.select_window.description;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << "machine " << machine;
            EXPECT_EQ(text.substr(text.find("[TypeA]")).find("[Type", 1), std::string::npos) << "machine " << machine;
        }
    }
    select_window_set_description(s.select_window, 4);
    h.run(12);  // the portrait has slid in
    EXPECT_TRUE(h.frame_matches_reference("chara_description"));

    solo_road::choose_cell(h, 0);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
    h.pointer_to(790, 10);
    h.step();
    EXPECT_EQ(lines(misfits(drawn_step(h))), "") << "confirmation";
}

TEST_F(Screen_fit_test, RankingTablesOfTheLongestEntriesStayOnTheScreen) {
    Scene_harness h("fit_ranking");
    solo_road::reach_solo_menu(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    for (int d = 0; d < RANK_DIFFICULTIES; ++d)
        for (int i = 0; i < RANK_ENTRIES; ++i) {
            _RANKENTRY& e = s.save_records.ranking[d][i];
            e.init();
            std::memcpy(e.name, LONG_NAME.data(), LONG_NAME.size());
            e.machine = static_cast<uint8_t>(i % 9);
            e.type = static_cast<uint8_t>(i % 4);
            e.score = 4000000000u;
            e.play_time = 999 * 3600 + 59 * 60;
            e.stage = 99;
        }
    h.pointer_to(790, 10);
    h.step();
    const std::vector<Draw_record> drawn = drawn_step(h);
    EXPECT_EQ(lines(misfits(drawn)), "") << "the name page's table";
    EXPECT_TRUE(h.frame_matches_reference("ranking_long"));
    // The result view after a run, wider, and the story table, drawn alone.
    for (int story = 0; story < 2; ++story) {
        Draw_recorder log;
        {
            Scoped_draw_recording on(log);
            if (story)
                draw_story_ranking(s, 0, 0, 1, static_cast<float>(CX), static_cast<float>(CY));
            else
                draw_trial_ranking(s, 0, 0, 1, 1, static_cast<float>(CX), static_cast<float>(CY));
        }
        EXPECT_EQ(lines(misfits(log.records)), "") << (story ? "story table" : "result view");
    }
}

TEST_F(Screen_fit_test, TheHudShowsTheLongestNameWholeOnItsPlate) {
    Scene_harness h("fit_hud");
    solo_road::reach_solo_menu(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    set_text_entry("", s.text_entry, 0);
    h.type_text(LONG_NAME);
    h.step();
    solo_road::accept_name(h);
    if (HasFatalFailure()) return;
    solo_road::choose_cell(h, 0);
    ASSERT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
    solo_road::confirm(h);
    ASSERT_TRUE(h.run_until_state(SCENE_SOLO_BATTLE, 200));
    h.draw_frames = false;
    h.input.decide();  // the intro is skipped
    h.step();
    ASSERT_TRUE(solo_road::run_to_phase(h, 2, 400));
    h.draw_frames = true;
    h.run(2);
    const std::vector<Draw_record> drawn = drawn_step(h);
    EXPECT_EQ(lines(misfits(drawn)), "");
    // The name on its plate, whole; the type emblem is drawn after it over the plate's
    // right end.
    Box plate{}, emblem{};
    bool have_plate = false, have_emblem = false, named = false;
    for (const Draw_record& r : drawn) {
        if (r.kind == Draw_kind::sprite && texture_is(r, "system08") && r.uv[1] == 0.875f) {
            plate = sprite_box(r);
            have_plate = true;
        }
        if (r.kind == Draw_kind::sprite && texture_is(r, "system07") && r.uv[1] >= 0.75f && r.uv[3] - r.uv[1] == 0.125f) {
            emblem = sprite_box(r);
            have_emblem = true;
        }
        if (r.kind == Draw_kind::text && r.text == LONG_NAME) {
            ASSERT_TRUE(have_plate) << "the name comes after its plate";
            EXPECT_TRUE(box_inside(text_box(r), plate)) << text_box(r) << " on " << plate;
            named = true;
        }
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(have_emblem);
    EXPECT_TRUE(box_inside(emblem, SCREEN));
    EXPECT_TRUE(h.frame_matches_reference("battle_name_plate", Picture_tolerance{12, 0.01}));
}

TEST_F(Screen_fit_test, ConnectButtonsStayOnTheScreenAndAnswerWhereTheyAreDrawn) {
    Scene_harness h("fit_connect");
    net_join::Centre c;
    net_join::reach_form(h, c);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    net_join::set_host(s, "255.255.255.255", 65535, LONG_NAME.c_str(), LONG_NAME.c_str());
    // The form: off every item, then OK and back pointed at where they are drawn.
    const std::vector<Draw_record> form = checked_step_at(h, 10, 590, "connect form");
    point_at_button_pair(h, form, [&] { return int(s.menu_item); }, CONNECT_ITEM_CONNECT, CONNECT_ITEM_BACK,
                         "connect form");

    // The server list of a few servers (no fetch runs): its back button.
    for (int i = 0; i < 3; ++i) {
        _SERVERLISTENTRY e;
        e.address = "10.0.0." + std::to_string(i + 1);
        e.port = 15000;
        e.server_name = "Arena " + std::to_string(i + 1);
        e.player_count = 8;
        s.server_list.push_back(e);
    }
    s.join_step = JOIN_STEP_SERVER_LIST;
    s.menu_item = 0;
    h.pointer_to(10, 590);
    h.step();
    const std::vector<Draw_record> list = drawn_step(h);
    ASSERT_EQ(comment_window(list, 0).size(), 1u);
    EXPECT_EQ(lines(misfits(list, comment_window(list, 0))), "") << "server list";
    ASSERT_EQ(s.join_step, JOIN_STEP_SERVER_LIST);
    const std::pair<int, int> back = centre_of(list, "system04", 0.5f, 0.75f, 1.0f, 0.875f);
    ASSERT_GE(back.first, 0) << "the list's back button was not drawn";
    checked_step_at(h, back.first, back.second, "server list, back lit");
    EXPECT_EQ(s.menu_item, CONNECT_LIST_BACK);
}

// The texts a player can make longest on the connect screens: a 63-byte host on the
// form (typed and after Return) and in the progress window, server names of 255 bytes
// (single- and double-byte) and 511-byte comments in the list. The columns after a
// name stay inside the list; a hovered comment wraps inside its window, which lies
// over the rows beneath it by design; names are cut between characters.
TEST_F(Screen_fit_test, ConnectScreensKeepTheLongestTextsInTheirColumns) {
    Scene_harness h("fit_connect_long");
    net_join::Centre c;
    net_join::reach_form(h, c);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const std::string host(63, 'w');
    net_join::set_host(s, host.c_str(), 65535, LONG_NAME.c_str(), LONG_NAME.c_str());
    checked_step_at(h, 10, 590, "connect form, a 63-byte host");
    // The host field typed into: its end in view, on its own line.
    h.pointer_to(c.cx - 100, c.cy - 126);
    h.step();
    ASSERT_EQ(s.menu_item, CONNECT_ITEM_ADDRESS);
    h.input.decide();
    h.step();
    ASSERT_EQ(s.text_entry_mode, 2);
    const std::vector<Draw_record> typed = checked_step_at(h, c.cx - 100, c.cy - 126, "connect form, the host typed");
    bool end_shown = false;
    for (const Draw_record& r : typed)
        end_shown |= r.kind == Draw_kind::text && r.text.size() > 8 && host.compare(host.size() - r.text.size(), r.text.size(), r.text) == 0;
    EXPECT_TRUE(end_shown) << "the typed host's end is shown";
    h.press_enter();
    h.step();
    ASSERT_EQ(s.text_entry_mode, 0);
    EXPECT_EQ(std::string(s.server_host), host);
    checked_step_at(h, 10, 590, "connect form, after Return");
    // The progress window while connecting to it (drawn alone: no attempt is made).
    s.join_step = 4;
    {
        Draw_recorder log;
        {
            Scoped_draw_recording on(log);
            draw_connect_screen(s, static_cast<float>(c.cx), static_cast<float>(c.cy));
        }
        EXPECT_EQ(lines(misfits(log.records)), "") << "connecting";
    }
    s.join_step = 0;

    // The list: a 255-byte name of the widest letters, one of double-byte characters,
    // 511-byte comments (one with line breaks), the largest player count.
    const std::string kana = "\x83\x41";  // a double-byte character
    std::string dbcs_name;
    while (dbcs_name.size() + 2 <= 254) dbcs_name += kana;
    dbcs_name += "x";
    std::string comment;
    while (comment.size() < 511) comment += comment.size() % 120 == 0 && !comment.empty() ? "\n" : "Wide";
    comment.resize(511);
    std::string dbcs_comment;
    while (dbcs_comment.size() + 2 <= 511) dbcs_comment += kana;
    const std::string names[] = {std::string(255, 'W'), dbcs_name, "Arena"};
    const std::string comments[] = {comment, dbcs_comment, "short"};
    s.server_list.clear();
    for (int i = 0; i < 3; ++i) {
        _SERVERLISTENTRY e;
        e.address = "10.0.0." + std::to_string(i + 1);
        e.port = 15000;
        e.server_name = names[i];
        e.comment = comments[i];
        e.password = static_cast<uint16_t>(i);
        e.player_count = 65535;
        s.server_list.push_back(e);
    }
    s.join_step = JOIN_STEP_SERVER_LIST;
    for (int row = 0; row < 3; ++row) {
        const std::string what = "server list, row " + std::to_string(row) + " hovered";
        h.pointer_to(c.cx - 200, c.cy - 212 + 24 * row);
        h.step();
        ASSERT_EQ(s.menu_item, row) << what;
        const std::vector<Draw_record> list = drawn_step(h);
        ASSERT_EQ(comment_window(list, row).size(), 1u) << what;
        EXPECT_EQ(lines(misfits(list, comment_window(list, row))), "") << what;
        int passwords = 0, counts = 0;
        std::string comment_drawn;
        for (const Draw_record& r : list) {
            if (r.kind != Draw_kind::text) continue;
            passwords += r.text == "\x83p\x83X\x81\x46";  // パス：
            counts += r.text == "65535";
            if (r.text == dbcs_name.substr(0, r.text.size() - 2) + "..") {
                EXPECT_EQ((r.text.size() - 2) % 2, 0u) << "cut inside a character";
            }
            if (r.x == c.cx - 282 && r.text.find_first_not_of("Wide") == std::string::npos) comment_drawn += r.text;
        }
        EXPECT_EQ(passwords, 3) << what;
        EXPECT_EQ(counts, 3) << what;
        if (row == 0) {
            EXPECT_GT(comment_drawn.size(), 300u) << "the comment wraps rather than stopping at a line";
        }
    }
}

// The Tab boards with two players of 16-letter names that differ only in their last
// letter, on one side: each name keeps clear of the numbers and both last letters
// are drawn.
TEST_F(Screen_fit_test, TabBoardsKeepLongNamesClearOfTheNumbers) {
    Scene_harness h("fit_tab_board");
    ASSERT_TRUE(h.started()) << h.error();
    battle_test::enter_free(h, 60, false);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    const std::string names[] = {std::string(15, 'W') + "A", std::string(15, 'W') + "B"};
    for (int i = 0; i < 2; ++i) {
        _PLAYERDATA& p = *s.match.player(i);
        std::memset(p.name, 0, sizeof p.name);
        std::memcpy(p.name, names[i].data(), names[i].size());
        p.match.team = 0;
        p.match.motion = 0;  // in play: the story board lists it too
        p.match.kill_count = 99;
        p.match.death_count = 99;
        p.match.assist_count = 99;
        p.match.score = 99999999;
    }
    for (int board = 0; board < 4; ++board) {
        Draw_recorder log;
        {
            Scoped_draw_recording on(log);
            if (board < 2) draw_team_result_board(s, board);
            else if (board == 2) draw_team_status_board(s);
            else draw_story_board(s, static_cast<float>(CX), static_cast<float>(CY));
        }
        EXPECT_EQ(lines(misfits(log.records)), "") << "board " << board;
        bool last_a = false, last_b = false;
        for (const Draw_record& r : log.records) {
            if (r.kind != Draw_kind::text || r.text.empty() || r.text.find_first_not_of("WAB ") != std::string::npos) continue;
            last_a |= r.text.back() == 'A';
            last_b |= r.text.back() == 'B';
        }
        EXPECT_TRUE(last_a && last_b) << "board " << board << ": the two names are told apart";
    }
}

TEST_F(Screen_fit_test, RulePageButtonsStayOnTheScreenAndAnswerWhereTheyAreDrawn) {
    Scene_harness h("fit_rules");
    battle_test::enter_rules(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    for (int page = 0; page < 4; ++page) {
        s.menu_cursor = static_cast<int8_t>(page);
        s.menu_item = -1;
        const std::string what = "rule page " + std::to_string(page);
        const std::vector<Draw_record> drawn = checked_step_at(h, 10, 590, what);
        point_at_button_pair(h, drawn, [&] { return int(s.menu_item); }, RULE_ITEM_OK, RULE_ITEM_BACK, what);
        ASSERT_EQ(s.menu_cursor, page) << "pointing changed the page";
    }
}

TEST_F(Screen_fit_test, DifficultyListBackItemStaysOnTheScreen) {
    Scene_harness h("fit_difficulty");
    solo_road::reach_solo_menu(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    s.text_entry_mode = 0;
    s.menu_page = 0;
    s.menu_cursor = 0;
    // Every difficulty offered: the list at its longest.
    s.save_records.save_flags |= SAVE_FLAG_VERY_HARD | SAVE_FLAG_NIGHTMARE;
    const std::vector<Draw_record> drawn = checked_step_at(h, 10, 10, "difficulty list");
    const std::pair<int, int> back = centre_of(drawn, "system04", 0.5f, 0.75f, 1.0f, 0.875f);
    ASSERT_GE(back.first, 0) << "the back item was not drawn";
    checked_step_at(h, back.first, back.second, "difficulty list, back lit");
    EXPECT_EQ(s.menu_cursor, SOLO_BACK_ITEM);
    EXPECT_EQ(s.menu_page, 0);
}

TEST_F(Screen_fit_test, TitleKeyConfigurationAndPauseMenuStayOnTheScreen) {
    Scene_harness h("fit_title");
    backdrop_counter = 0;
    ASSERT_TRUE(h.started()) << h.error();
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    h.input.decide();  // past the logo
    h.step();
    h.run(60);
    for (int item = 1; item <= 6; ++item)
        checked_step_at(h, CX + 80, CY - 12 + 32 * item, "title item " + std::to_string(item));
    // Each row answers the pointer across the whole width it is drawn: the panel's
    // rows, 32 pixels each, from its left to its right end.
    const std::vector<Draw_record> menu = checked_step_at(h, 10, 10, "title menu");
    Box panel{};
    for (const Draw_record& r : menu)
        if (r.kind == Draw_kind::sprite && texture_is(r, "system04") && r.uv[0] == 0.0f && r.uv[1] == 0.0f &&
            r.uv[2] == 0.5f && r.uv[3] == 0.5f)
            panel = sprite_box(r);
    ASSERT_GT(panel.right, panel.left) << "the menu panel was not drawn";
    for (int item = 1; item <= 6; ++item)
        for (const int x : {static_cast<int>(panel.right) - 4, static_cast<int>(panel.left) + 4}) {
            checked_step_at(h, x, static_cast<int>(panel.top) + 32 * item + 16, "title item " + std::to_string(item));
            EXPECT_EQ(h.scene().menu_cursor, item) << "a hit box narrower than its row: item " << item << " at x " << x;
        }
    h.pointer_to(CX + 80, CY - 12 + 32 * 5);  // the key configuration
    h.step();
    h.input.decide();
    h.step();
    ASSERT_EQ(h.scene().key_capture_mode, 1);
    checked_step_at(h, 10, 10, "key configuration");

    Game_Scene& s = h.scene();
    for (int8_t cursor = 0; cursor < 3; ++cursor) {
        s.dialog_cursor = cursor;
        const uint8_t kind = dialog_kind;
        dialog_kind = 1;
        Draw_recorder log;
        {
            Scoped_draw_recording on(log);
            draw_menu_dialog(s, static_cast<float>(CX), static_cast<float>(CY));
        }
        dialog_kind = kind;
        EXPECT_EQ(lines(misfits(log.records)), "") << "pause menu, item " << int(cursor);
    }
}

TEST_F(Screen_fit_test, ReplayListStaysOnTheScreenAndAnswersWhereItIsDrawn) {
    Scene_harness h("fit_replays");
    backdrop_counter = 0;
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    const char* names[] = {"110620090503.dgl", "110620090503_02.dgl", "110621213015.dgl"};
    std::filesystem::create_directories(h.folder / "log");
    for (const char* name : names) std::ofstream(h.folder / "log" / name, std::ios::binary);
    ASSERT_TRUE(h.enter_state(SCENE_REPLAY_SELECT));
    const std::vector<Draw_record> drawn = checked_step_at(h, 10, 590, "replay list");
    // The pointer on the second name where it is drawn chooses it.
    for (const Draw_record& r : drawn)
        if (r.kind == Draw_kind::text && r.text.find("_02") != std::string::npos) {
            checked_step_at(h, static_cast<int>(r.x) + 40, static_cast<int>(r.y) + 8, "replay list, second file lit");
            EXPECT_EQ(h.scene().menu_cursor, 1);
            return;
        }
    ADD_FAILURE() << "the second file's name was not drawn";
}

// The screens a player meets at the smallest usable window and at a larger one.
class Screen_fit_size_test : public Screen_fit_test, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    Box screen() const { return {0.0f, 0.0f, float(GetParam().first), float(GetParam().second)}; }
    int cx() const { return GetParam().first / 2; }
    int cy() const { return GetParam().second / 2; }
    std::string tag() const { return std::to_string(GetParam().first) + "x" + std::to_string(GetParam().second); }
    // One drawn step, checked against this screen, nothing allowed over anything.
    std::vector<Draw_record> checked_at(Scene_harness& h, int x, int y, const std::string& what) {
        h.pointer_to(x, y);
        h.step();
        const std::vector<Draw_record> records = drawn_step(h);
        EXPECT_EQ(lines(misfits(records, {}, screen())), "") << tag() << ", " << what;
        return records;
    }
};

// The longest names a player can have: sixteen bytes of the widest single-byte
// letter, or eight of the widest double-byte characters.
const std::string LONG_DBCS_NAME = [] {
    std::string name;
    for (int i = 0; i < 8; ++i) name += "\x82\x76";  // a full-width W
    return name;
}();

// The lobby's info panel as one frame of calls shows it: its window (the description's
// or the preview's) and what is drawn over the panel after it. Empty lines when the
// panel stands clear; a line for each thing over it, and one when its window is missing.
std::vector<std::string> over_the_info_panel(const std::vector<Draw_record>& records, const Lobby_panel& panel,
                                             bool preview) {
    std::vector<std::string> out;
    const Select_info_place& p = panel.place;
    const Box window = preview ? Box{p.preview_x, p.preview_y, p.preview_x + p.preview_side, p.preview_y + p.preview_side}
                               : Box{p.text_left, p.text_top, p.text_right, p.text_bottom};
    const Box whole{std::min(p.text_left, p.plate_x), std::min(p.text_top, p.preview_y),
                    std::max(p.text_right, p.plate_x + 256.0f), std::max(p.text_bottom, p.plate_y + 64.0f)};
    size_t first = records.size();
    const std::vector<Frame> frames = frames_of(records);
    for (const Frame& f : frames)
        if (f.box.left == window.left && f.box.top == window.top && f.box.right == window.right &&
            f.box.bottom == window.bottom)
            first = std::min(first, f.first_call);
    if (first == records.size()) {
        std::ostringstream line;
        line << "the info panel's window " << window << " was not drawn; frames:";
        for (const Frame& f : frames) line << " " << f.box;
        out.push_back(line.str());
        return out;
    }
    for (const Frame& f : frames)
        if (f.first_call > first && boxes_overlap(f.box, whole)) {
            std::ostringstream line;
            line << "a frame over the info panel at " << f.box;
            out.push_back(line.str());
        }
    for (size_t i = first + 1; i < records.size(); ++i) {
        const Draw_record& r = records[i];
        const bool description = r.kind == Draw_kind::text && r.x == p.text_left + 8 && r.y == p.text_top + 16;
        if (description || r.kind == Draw_kind::textured_quad) continue;
        const bool over = (r.kind == Draw_kind::text && !r.text.empty() && boxes_overlap(ink_box(r), whole)) ||
                          ((control(r) || shown_art(r)) && boxes_overlap(sprite_box(r), whole));
        if (over) {
            std::ostringstream line;
            line << "over the info panel: " << r;
            out.push_back(line.str());
        }
    }
    return out;
}

// A full room: eight players of the longest names with a chat log of the longest
// lines, through the entry menu, the roster with each row hovered (its record box
// open), the team choice and the confirmation. No window lies over another's texts
// or a control; every name is drawn once.
TEST_P(Screen_fit_size_test, AFullLobbyShowsEachThingOnceInItsPlace) {
    Scene_harness h("fit_full_lobby_" + tag(), 1, Harness_folder::fresh, GetParam());
    enter_lobby(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    ASSERT_EQ(s.host.screen_width, GetParam().first);
    ASSERT_EQ(s.host.screen_height, GetParam().second);
    player_manager().clear();
    const int32_t states[8] = {CHARASELECT_STATE_PLAYER_SELECTING, CHARASELECT_STATE_PLAYER_SELECTED,
                               CHARASELECT_STATE_PLAYER_SELECTING, CHARASELECT_STATE_PLAYER_PLAYING,
                               CHARASELECT_STATE_PLAYER_SELECTED,  CHARASELECT_STATE_PLAYER_SELECTING,
                               CHARASELECT_STATE_PLAYER_SELECTED,  CHARASELECT_STATE_PLAYER_SELECTING};
    std::vector<std::string> names;
    for (uint32_t id = 1; id <= 8; ++id) {
        const std::string base = id % 2 ? LONG_NAME : LONG_DBCS_NAME;
        // Told apart in their last character, each as long as its kind allows.
        std::string name = base.substr(0, base.size() - (id % 2 ? 1 : 2)) + (id % 2 ? std::string(1, char('A' + id)) : std::string("\x82") + char(0x60 + id));
        names.push_back(name);
        add(id, states[id - 1], id == 2 ? CHARACTER_RANDOM : static_cast<int32_t>(id % 9 == 6 ? 0 : id % 9),
            static_cast<int32_t>(id % 4), static_cast<uint8_t>(id % 2), 9999, name);
    }
    // The own entry (player 1) takes the window's slot, name included, once it joins.
    std::memset(s.select_window.slot.name, 0, sizeof s.select_window.slot.name);
    std::memcpy(s.select_window.slot.name, names[0].data(), names[0].size());
    std::string dbcs;
    while (dbcs.size() < 110) dbcs += "\x83\x41";
    for (const std::string& text : {std::string("first"), std::string(110, 'W'), dbcs, std::string("last")}) {
        _CHATDATA line{};
        std::memcpy(line.name, LONG_NAME.data(), LONG_NAME.size());
        std::memcpy(line.text, text.data(), std::min(text.size(), sizeof line.text - 1));
        s.chat_log.push_back(line);
    }
    s.chat_timer = 30000;
    // The names as the room holds them (the own entry takes the window's once it joins).
    const auto room_names = [] {
        std::vector<std::string> out;
        Player_Manager& m = player_manager();
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        for (const auto& [key, player] : m.players)
            if (player) out.emplace_back(player->entry.slot.name, strnlen(player->entry.slot.name, sizeof player->entry.slot.name));
        return out;
    };
    const auto names_drawn_once = [&](const std::vector<Draw_record>& drawn, const std::string& what) {
        names = room_names();
        ASSERT_EQ(names.size(), 8u) << what;
        for (const std::string& name : names) {
            int seen = 0;
            for (const Draw_record& r : drawn)
                seen += r.kind == Draw_kind::text && r.text.size() >= name.size() &&
                        r.text.compare(r.text.size() - name.size(), name.size(), name) == 0 && r.font != Draw_font::small;
            EXPECT_EQ(seen, 1) << tag() << ", " << what << ": " << name;
        }
    };
    const int off_x = GetParam().first - 10;
    // The info panel: beside the list and the roster where the screen has room for it
    // (1024 x 768), left out at 800 x 600. Its window is drawn, nothing over it.
    const Lobby_panel panel = lobby_panel(s, GetParam().first, GetParam().second);
    EXPECT_EQ(panel.shown, GetParam().first >= 1024) << tag();
    const auto panel_clear = [&](const std::vector<Draw_record>& drawn, bool preview, const std::string& what) {
        if (!panel.shown) return;
        EXPECT_EQ(lines(over_the_info_panel(drawn, panel, preview)), "") << tag() << ", " << what;
    };
    const auto description_drawn = [&](const std::vector<Draw_record>& drawn) {
        for (const Draw_record& r : drawn)
            if (r.kind == Draw_kind::text && r.text.find("[TypeA]") != std::string::npos) return true;
        return false;
    };
    std::vector<Draw_record> drawn = checked_at(h, off_x, 10, "entry menu");
    names_drawn_once(drawn, "entry menu");
    // Join: the roster.
    const std::pair<int, int> watch = centre_of(drawn, "system04", 0.0f, 0.5f, 0.5f, 0.875f);
    ASSERT_GE(watch.first, 0);
    press_at(h, {watch.first, watch.second - 64});
    ASSERT_EQ(s.select_window.mode, SELECTWIN_ROSTER);
    drawn = checked_at(h, off_x, 10, "roster");
    names_drawn_once(drawn, "roster");
    EXPECT_EQ(description_drawn(drawn), panel.shown) << tag() << ": the machine's description";
    panel_clear(drawn, false, "roster");
    if (panel.shown) {
        // The back button answers where it is drawn (moved beside the panel).
        const std::pair<int, int> back = centre_of(drawn, "system04", 0.5f, 0.75f, 1.0f, 0.875f);
        ASSERT_GE(back.first, 0);
        const Select_rect hit = select_back_rect(s.select_window, cx(), cy());
        h.pointer_to((hit.left + hit.right) / 2, (hit.top + hit.bottom) / 2);
        h.step();
        EXPECT_EQ(s.select_window.back_hover, 1) << tag();
        EXPECT_GE(back.first, hit.left) << tag() << ": the button's image begins where its hit box does";
        EXPECT_EQ(lines(over_the_info_panel(drawn_step(h), panel, false)), "") << tag() << ", back lit";
        if (GetParam().first == 1024) {
            h.pointer_to(off_x, 10);
            h.step();
            EXPECT_TRUE(h.frame_matches_reference("lobby_panel_roster"));
        }
    }
    // Each row hovered where it is drawn: its record box, over nothing but its rows'
    // status column, and never over the rule notice.
    for (int row = 0; row < 8; ++row) {
        int name_y = -1;
        for (const Draw_record& r : drawn)
            if (r.kind == Draw_kind::text && r.text.size() > names[row].size() &&
                r.text.compare(r.text.size() - names[row].size(), names[row].size(), names[row]) == 0)
                name_y = static_cast<int>(r.y);
        ASSERT_GE(name_y, 0) << "row " << row;
        const std::string what = "row " + std::to_string(row) + " hovered";
        const std::vector<Draw_record> hovered = checked_at(h, 200, name_y + 8, what);
        EXPECT_EQ(s.menu_page, row) << tag() << ", " << what;
        panel_clear(hovered, false, what);
        bool record = false;
        for (const Draw_record& r : hovered) record |= r.kind == Draw_kind::text && r.text.rfind("\x8F\x9F\x94s", 0) == 0;
        EXPECT_TRUE(record) << tag() << ", " << what << ": the record box";
        names_drawn_once(hovered, what);
        if (row == 7 && GetParam().first == 800) {
            EXPECT_TRUE(h.frame_matches_reference("lobby_full"));
        }
    }
    // The random cell: the team choice, then red and the confirmation.
    drawn = checked_at(h, off_x, 10, "roster again");
    press_at(h, centre_of(drawn, "system08", 0.0f, 0.875f, 0.5f, 1.0f));
    ASSERT_EQ(s.select_window.mode, SELECTWIN_TEAM);
    drawn = checked_at(h, off_x, 10, "team choice");
    panel_clear(drawn, false, "team choice (the random choice: no preview)");
    const std::pair<int, int> team_panel = centre_of(drawn, "system06", 0.5f, 0.5f, 1.0f, 0.75f);
    press_at(h, {team_panel.first, team_panel.second - 32});
    ASSERT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
    checked_at(h, off_x, 10, "confirmation");
    // A machine chosen: its turning preview in the panel.
    s.select_window.slot.character = 1;
    s.select_window.slot.type = 0;
    s.select_window.slot.colour = 0;
    s.load_preview_model(1, "stand_A");
    h.run(12);  // the portrait has slid in
    drawn = checked_at(h, off_x, 10, "confirmation of a machine");
    panel_clear(drawn, true, "confirmation of a machine");
    if (panel.shown && GetParam().first == 1024) {
        EXPECT_TRUE(h.frame_matches_reference("lobby_panel_preview", Picture_tolerance{12, 0.01}));
    }
    // The chat entry open over the log.
    s.text_entry_mode = 1;
    checked_at(h, off_x, 10, "chat entry");
    s.text_entry_mode = 0;
}

// The lobby's rule pages (Tab) beside a full chat log of the longest lines and the chat
// hint: no rule row, label or value under the chat windows, the chat's lines drawn
// inside their window and the page's buttons answering where they are drawn.
TEST_P(Screen_fit_size_test, LobbyRulePagesStandBesideAFullChatLog) {
    Scene_harness h("fit_rules_chat_" + tag(), 1, Harness_folder::fresh, GetParam());
    enter_lobby(h);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    std::string dbcs;
    while (dbcs.size() < 110) dbcs += "\x83\x41";
    for (int i = 0; i < 12; ++i) {
        _CHATDATA line{};
        std::memcpy(line.name, LONG_NAME.data(), LONG_NAME.size());
        const std::string text = i % 3 == 0 ? std::string(110, 'W') : i % 3 == 1 ? dbcs : "line " + std::to_string(i);
        std::memcpy(line.text, text.data(), std::min(text.size(), sizeof line.text - 1));
        s.chat_log.push_back(line);
    }
    const int off_x = GetParam().first - 10;
    for (int page = 1; page <= 4; ++page) {
        s.menu_cursor = static_cast<int8_t>(page);
        s.menu_item = -1;
        s.chat_timer = 30000;
        const std::string what = "rule page " + std::to_string(page);
        const std::vector<Draw_record> drawn = checked_at(h, off_x, GetParam().second - 10, what);
        int chat_lines = 0;
        for (const Draw_record& r : drawn) chat_lines += r.kind == Draw_kind::text && r.text == LONG_NAME;
        EXPECT_GE(chat_lines, 1) << tag() << ", " << what << ": the chat log is drawn";
        if (page == 1 && GetParam().first == 800) {
            EXPECT_TRUE(h.frame_matches_reference("lobby_rules_chat"));
        }
        const std::pair<int, int> pair = centre_of(drawn, "system04", 0.5f, 0.625f, 1.0f, 0.875f);
        ASSERT_GE(pair.first, 0) << tag() << ", " << what << ": the button pair was not drawn";
        checked_at(h, pair.first, pair.second - 32, what + ", OK lit");
        EXPECT_EQ(s.menu_item, RULE_ITEM_OK) << tag() << ", " << what;
        checked_at(h, pair.first, pair.second + 32, what + ", back lit");
        EXPECT_EQ(s.menu_item, RULE_ITEM_BACK) << tag() << ", " << what;
        ASSERT_EQ(s.menu_cursor, page) << "pointing changed the page";
    }
    // The chat entry open on a rule page: its window beside the page too.
    s.menu_item = -1;
    s.text_entry_mode = 1;
    checked_at(h, off_x, GetParam().second - 10, "rule page 4, the chat entry open");
    s.text_entry_mode = 0;
}

// A server list of sixteen servers (ten or more fill the rows the back button used to
// stand over), names of the widest letters at the longest the column shows, password
// flags and four-digit player counts: the back button covers no text of any row, no
// text stands over another, and the button answers where it is drawn.
TEST_P(Screen_fit_size_test, AServerListOfSixteenLeavesEveryRowUncovered) {
    Scene_harness h("fit_server_list_" + tag(), 1, Harness_folder::fresh, GetParam());
    net_join::Centre c;
    net_join::reach_form(h, c);
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    for (int i = 0; i < 16; ++i) {
        _SERVERLISTENTRY e;
        e.address = "10.0.0." + std::to_string(i + 1);
        e.port = 15000;
        e.server_name = std::string(40, 'W') + std::to_string(i);
        e.comment = "room " + std::to_string(i);
        e.password = static_cast<uint16_t>(i % 2);
        e.player_count = 1000 + i;
        s.server_list.push_back(e);
    }
    s.join_step = JOIN_STEP_SERVER_LIST;
    s.menu_item = CONNECT_LIST_BACK;
    const std::vector<Draw_record> list = checked_at(h, 10, GetParam().second - 10, "server list of sixteen");
    ASSERT_EQ(s.join_step, JOIN_STEP_SERVER_LIST);
    Box back{};
    bool have_back = false;
    for (const Draw_record& r : list)
        if (r.kind == Draw_kind::sprite && texture_is(r, "system04") && r.uv[0] == 0.5f && r.uv[1] == 0.75f &&
            r.uv[2] == 1.0f && r.uv[3] == 0.875f) {
            back = sprite_box(r);
            have_back = true;
        }
    ASSERT_TRUE(have_back) << tag() << ": the list's back button was not drawn";
    EXPECT_TRUE(box_inside(back, screen())) << tag() << ": " << back;
    int counts = 0;
    for (const Draw_record& r : list) {
        if (r.kind != Draw_kind::text || r.text.empty()) continue;
        counts += r.text.size() == 4 && r.text.rfind("10", 0) == 0;
        EXPECT_FALSE(boxes_overlap(ink_box(r), back)) << tag() << ": the back button covers " << r;
    }
    EXPECT_EQ(counts, 16) << tag() << ": every row's player count";
    // Each row hovered: its comment window over the rows beneath it, never over the button.
    for (int row : {0, 9, 15}) {
        h.pointer_to(cx() - 200, cy() - 212 + 24 * row);
        h.step();
        ASSERT_EQ(s.menu_item, row) << tag();
        const std::vector<Draw_record> hovered = drawn_step(h);
        const std::vector<Box> comment = comment_window(hovered, row, cx(), cy());
        ASSERT_EQ(comment.size(), 1u) << tag() << ", row " << row;
        EXPECT_EQ(lines(misfits(hovered, comment, screen())), "") << tag() << ", row " << row;
        EXPECT_FALSE(boxes_overlap(comment[0], back)) << tag() << ", row " << row << ": the comment over the button";
    }
    const std::pair<int, int> centre = centre_of(list, "system04", 0.5f, 0.75f, 1.0f, 0.875f);
    checked_at(h, centre.first, centre.second, "server list, back lit");
    EXPECT_EQ(s.menu_item, CONNECT_LIST_BACK) << tag();
    if (GetParam().first == 800) {
        EXPECT_TRUE(h.frame_matches_reference("server_list_full"));
    }
    h.input.decide();
    h.step();
    EXPECT_EQ(s.join_step, JOIN_STEP_IDLE) << tag() << ": back on the form";
}

// The clear screens of the solo runs (the arcade clear, the story clear and the true
// end) drawn by the battle screen with the phase set, the player's name at its
// longest: the banners on the screen, none over another, the texts on the screen.
TEST_P(Screen_fit_size_test, ClearAndEndingBannersStayOnTheScreenClearOfEachOther) {
    Scene_harness h("fit_clear_" + tag(), 1, Harness_folder::fresh, GetParam());
    solo_road::reach_selection(h, cx(), cy());
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    solo_road::choose_cell(h, 0, cx(), cy());
    ASSERT_EQ(s.select_window.mode, SELECTWIN_CONFIRM);
    solo_road::confirm(h, cx(), cy());
    ASSERT_TRUE(h.run_until_state(SCENE_SOLO_BATTLE, 200));
    h.draw_frames = false;
    h.input.decide();  // the intro is skipped
    h.step();
    for (int i = 0; i < 100 && !s.match.battle_ready; ++i) h.step();
    ASSERT_TRUE(s.match.battle_ready);
    _PLAYERDATA* me = s.match.player(s.match.local_player);
    ASSERT_NE(me, nullptr);
    std::memset(me->name, 0, sizeof me->name);
    std::memcpy(me->name, LONG_NAME.data(), LONG_NAME.size());
    me->match.score = 99999999;
    struct Screen {
        int32_t phase;
        uint32_t frame;
    };
    for (const Screen c : {Screen{18, 0}, Screen{19, 1001}, Screen{24, 0}, Screen{25, 2401}}) {
        const std::string what = tag() + ", phase " + std::to_string(c.phase);
        s.match.phase = c.phase;
        s.match.frame_counter = c.frame;
        s.match.continue_byte = 0;
        h.recorder.clear();
        h.shell().rt.draw_phase = 1;
        {
            Scoped_draw_recording on(h.recorder);
            h.shell().render_frame();
        }
        const std::vector<Draw_record>& drawn = h.recorder.records;
        EXPECT_EQ(lines(misfits(drawn, {}, screen())), "") << what;
        std::vector<Box> banners;
        bool total = false;
        for (const Draw_record& r : drawn) {
            if (title_art(r) && (texture_is(r, "tag9.") || texture_is(r, "tag5."))) banners.push_back(sprite_box(r));
            total |= r.kind == Draw_kind::text && r.text.rfind("TOTAL SCORE", 0) == 0;
        }
        EXPECT_TRUE(total) << what << ": the clear screen was drawn";
        ASSERT_EQ(banners.size(), 3u) << what;
        for (size_t i = 0; i < banners.size(); ++i) {
            EXPECT_TRUE(box_inside(banners[i], screen())) << what << ": banner " << i << " at " << banners[i];
            for (size_t j = i + 1; j < banners.size(); ++j)
                EXPECT_FALSE(boxes_overlap(banners[i], banners[j])) << what << ": " << banners[i] << " and " << banners[j];
        }
        if (c.phase == 18 && GetParam().first == 800) {
            EXPECT_TRUE(h.frame_matches_reference("arcade_clear"));
        }
    }
}

// The solo menu's pages: the difficulty list beside its ranking window under the
// banner, and the name entry with forty letters typed, at once and one by one, in
// single-byte letters of the widest width and in double-byte ones: the entry stops
// taking letters at the sixteen bytes the name keeps (never half a character), the
// whole of what it took is drawn inside the entry's window, and OK keeps exactly
// what was drawn; the banner stays clear of the ranking window.
TEST_P(Screen_fit_size_test, SoloMenuKeepsTheBannerAndTheTypedNameInTheirPlaces) {
    Scene_harness h("fit_solo_" + tag(), 1, Harness_folder::fresh, GetParam());
    solo_road::reach_solo_menu(h, cx(), cy());
    if (HasFatalFailure()) return;
    Game_Scene& s = h.scene();
    // The entry's window, inside its edge tiles (16 pixels each; the label stands in the
    // top row): where the name is written, clear of the frame.
    const Box name_inside{float(cx() + 128), float(cy() - 16), float(cx() + 288), float(cy() + 16)};
    // The entry's texts as drawn: its lines, in order, inside the entry's window.
    const auto shown_name = [&](const std::vector<Draw_record>& drawn) {
        std::string shown;
        for (const Draw_record& r : drawn)
            if (r.kind == Draw_kind::text && r.x == float(cx() + 128) && r.y >= float(cy()) && r.y < float(cy() + 32)) {
                EXPECT_TRUE(box_inside(text_box(r), name_inside)) << tag() << ": " << r;
                shown += r.text;
            }
        return shown;
    };
    struct Case {
        const char* what;
        std::string typed;   // UTF-8
        std::string kept;    // CP932
        bool one_by_one;
    };
    std::string dbcs_typed, dbcs_kept;  // full-width W (2 bytes each), a letter, then one that would split
    for (int i = 0; i < 7; ++i) dbcs_typed += "\xEF\xBC\xB7", dbcs_kept += "\x82\x76";
    dbcs_typed += "a\xEF\xBC\xB7zz";
    dbcs_kept += "a";
    const Case cases[] = {
        {"40 letters at once", std::string(15, 'W') + "Z" + std::string(24, 'X'), std::string(15, 'W') + "Z", false},
        {"40 letters one by one", std::string(15, 'W') + "Z" + std::string(24, 'X'), std::string(15, 'W') + "Z", true},
        {"double-byte letters", dbcs_typed, dbcs_kept, false},
    };
    for (const Case& c : cases) {
        open_name_entry(s);
        set_text_entry("", s.text_entry, 0);
        if (c.one_by_one) {
            for (const char letter : c.typed) {
                qv::Win_message m;
                m.type = qv::Msg::char_input;
                m.wparam = static_cast<uint8_t>(letter);
                h.shell().window_proc(m);
            }
        } else {
            h.type_text(c.typed);
        }
        h.step();
        EXPECT_EQ(std::string(s.text_entry.entered), c.kept) << tag() << ", " << c.what;
        const std::vector<Draw_record> drawn = checked_at(h, 10, 10, std::string("name entry, ") + c.what);
        EXPECT_EQ(shown_name(drawn), c.kept) << tag() << ", " << c.what << ": what is shown is what is kept";
    }
    if (GetParam().first == 800) {
        EXPECT_TRUE(h.frame_matches_reference("solo_name_long"));
    }
    solo_road::accept_name(h, cx(), cy());
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::string(s.save_records.player_name), dbcs_kept) << tag();

    // Back in the solo menu, the difficulty list with every difficulty offered.
    Scene_harness again("fit_solo_list_" + tag(), 1, Harness_folder::fresh, GetParam());
    solo_road::reach_solo_menu(again, cx(), cy());
    if (HasFatalFailure()) return;
    Game_Scene& t = again.scene();
    t.text_entry_mode = 0;
    t.menu_page = 0;
    t.menu_cursor = 0;
    t.save_records.save_flags |= SAVE_FLAG_VERY_HARD | SAVE_FLAG_NIGHTMARE;
    const std::vector<Draw_record> list = checked_at(again, 10, 10, "difficulty list");
    int banners = 0;
    for (const Draw_record& r : list) banners += title_art(r) && texture_is(r, "system03");
    EXPECT_EQ(banners, 1) << tag();
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screen_fit_size_test,
                         ::testing::Values(std::make_pair(800, 600), std::make_pair(1024, 768)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace
