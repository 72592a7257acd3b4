/*
 * Runs the machine selection window as a state machine stepped once per frame. select_window_open
 * picks the first mode; select_window_update then counts the frame and hands it to the handler of
 * window.mode, which may change the mode, the slot's choice and the cursor, and returns a code for
 * the caller. Pointer and keys share one cursor: hovering an item sets it, and a key move puts the
 * pointer on the new item, since OK acts only on what lies under the pointer. Hit boxes and
 * pointer positions both build on select_layout, so they must stay in step.
 */
#include "client/scene/select_window.h"

#include "client/shell/render_device.h"
#include "client/scene/scene_records.h"
#include "client/ui/ui_common.h"
#include "data/chara/machine_names.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

// Machine of each roster cell before the random one.
constexpr int32_t CELL_MACHINE[SELECT_MACHINES] = {0, 1, 2, 3, 4, 8, 5, 6, 7};

// The description of each machine below its name line (UTF-8 here, CP932 in the
// window); empty for the machines without one. Below the name line: four lines of
// prose, "[TypeA]" and the type's main, close-range and sub weapons, nine lines in all,
// each of them within the info box's 280 pixels.
constexpr const char* DESCRIPTIONS_UTF8[SELECT_MACHINES] = {
    "万能型の標準機。\n"
    "射撃と格闘の釣り合いがよく、\n"
    "どの距離でも戦える。\n"
    "初めての操縦者向け。\n"
    "[TypeA]\n"
    "メイン：ビームガン\n"
    "近距離：ブレード\n"
    "サブ　：ミサイル",
    "厚い装甲の重量機。\n"
    "動きは遅いが打たれ強く、\n"
    "炸裂するバズーカと\n"
    "正面の盾で前線を守る。\n"
    "[TypeA]\n"
    "メイン：バズーカ\n"
    "近距離：ブレード\n"
    "サブ　：シールド",
    "細身で素早い高機動機。\n"
    "床を走る旋風で相手を追い、\n"
    "足止めの場を張って\n"
    "間合いを支配する。\n"
    "[TypeA]\n"
    "メイン：トルネード\n"
    "近距離：ブレード\n"
    "サブ　：重力場",
    "装甲と火力を兼ねた支援機。\n"
    "追尾する光弾を放ち、\n"
    "固定砲台を置いて\n"
    "戦場を制圧する。\n"
    "[TypeA]\n"
    "メイン：エネルギー弾\n"
    "近距離：ブレード\n"
    "サブ　：砲台",
    "長距離戦の狙撃機。\n"
    "遠くの敵を正確に撃ち抜くが、\n"
    "近づかれると脆い。\n"
    "位置取りが勝負を分ける。\n"
    "[TypeA]\n"
    "メイン：ロングライフル\n"
    "近距離：ナイフ\n"
    "サブ　：地雷",
    "突撃専用の格闘機。\n"
    "高速の突進で距離を詰め、\n"
    "重い一撃で装甲を砕く。\n"
    "射撃は牽制程度。\n"
    "[TypeA]\n"
    "メイン：ショットガン\n"
    "近距離：ハンマー\n"
    "サブ　：ブースター",
    "",
    "",
    "試作の実験機。\n"
    "あらゆる武装を試すために\n"
    "造られた万能の機体で、\n"
    "扱いには熟練が要る。\n"
    "[TypeA]\n"
    "メイン：プラズマガン\n"
    "近距離：ブレード\n"
    "サブ　：誘導弾",
};

// The descriptions in CP932, converted once.
const std::array<std::string, SELECT_MACHINES>& descriptions() {
    // Built on the first call and kept from then on, so the references handed out stay valid.
    static const std::array<std::string, SELECT_MACHINES> table = [] {
        std::array<std::string, SELECT_MACHINES> out;
        for (int m = 0; m < SELECT_MACHINES; ++m) {
            // A machine without a description keeps an empty string, without even the name line.
            if (DESCRIPTIONS_UTF8[m][0] == 0) continue;
            // The first line is the machine's display name in square brackets.
            const std::string text = std::string("[") + machine_display_name(m) + "]\n" + DESCRIPTIONS_UTF8[m];
            // A failed conversion leaves the entry empty, not half converted.
            if (!qv::utf8_to_cp932(text, out[static_cast<size_t>(m)])) out[static_cast<size_t>(m)].clear();
        }
        return out;
    }();
    return table;
}

// Interface effects as the window names them.
constexpr int32_t EFFECT_MOVE = 0;
constexpr int32_t EFFECT_DECIDE = 2;
constexpr int32_t EFFECT_BACK = 4;
constexpr float EFFECT_VOLUME_SCALED = -1.0f;
constexpr float EFFECT_VOLUME_WATCH = 40.0f;

// The callback is optional: without one the window works the same, only silently.
void effect(const Select_context& c, int32_t id, float fixed = EFFECT_VOLUME_SCALED) {
    if (c.effect) c.effect(id, fixed);
}

// True only in the first frame of a press, so an OK that changes the mode does not act again in
// the next mode while the button is still held.
bool pressed(const _INPUTDATA& in, int button) { return in.buttons[button].frames_held == 1; }
bool ok_pressed(const _INPUTDATA& in) { return pressed(in, BUTTON_OK); }
bool cancel_pressed(const _INPUTDATA& in) { return pressed(in, BUTTON_CANCEL); }

bool inside(int32_t x, int32_t y, const Select_rect& r) { return point_in_rect(x, y, r.left, r.top, r.right, r.bottom); }

// The key of this frame: down, up, left, right (the first held in that order), or 0.
uint8_t direction_key(const _INPUTDATA& in, bool first_press) {
    // While first_press is false a held direction does nothing. With down and right both set, the
    // loop below returns down alone.
    if (!first_press) return 0;
    for (uint8_t bit : {INPUT_DIR_DOWN, INPUT_DIR_UP, INPUT_DIR_LEFT, INPUT_DIR_RIGHT})
        if (in.direction & bit) return bit;
    return 0;
}

void pointer_on_back(const _SELECTWINDOW& w, int32_t& px, int32_t& py, int32_t cx, int32_t cy) {
    const Select_rect r = select_back_rect(w, cx, cy);
    // 110 and 32 are half of the button's 220 by 64, so the pointer lands on its centre.
    px = r.left + 110;
    py = r.top + 32;
}
// Team, confirm and watch items are stacked 64 apart from y = cy - 96.
void pointer_on_choice(int32_t& px, int32_t& py, int32_t cursor, int32_t cx, int32_t cy) {
    px = cx + 288 + select_layout(cx, cy).choice_dx;
    // The centre of choice_rect's box for the same index: item 1 spans cy - 32 to cy + 32, so y is
    // cy. A change to either function needs the same change in the other.
    py = cy + 64 * cursor - 64;
}
Select_rect choice_rect(int32_t i, int32_t cx, int32_t cy) {
    const int32_t dx = select_layout(cx, cy).choice_dx;
    return {cx + 208 + dx, cy - 96 + 64 * i, cx + 368 + dx, cy - 32 + 64 * i};
}
Select_rect menu_rect(int32_t i, int32_t cx, int32_t cy) {
    const Select_layout l = select_layout(cx, cy);
    // Each item is 256 by 64; update_menu adds 128 and 32 to reach the centre.
    return {cx + 128 + l.menu_dx, cy - 80 + 64 * i + l.menu_dy, cx + 384 + l.menu_dx, cy - 16 + 64 * i + l.menu_dy};
}

void pointer_on_cell(const _SELECTWINDOW& w, int32_t& px, int32_t& py, int32_t cell, int32_t n, int32_t cx,
                     int32_t cy) {
    // The index just past the last cell, n, stands for the back button, which has its own box.
    if (cell >= n) {
        pointer_on_back(w, px, py, cx, cy);
        return;
    }
    const Select_rect r = select_cell_rect(cell, cx, cy);
    px = (r.left + r.right) / 2;
    py = (r.top + r.bottom) / 2;
}

// The description of the cursor cell after a key move: empty on the random cell and
// the back button.
void describe_cell(_SELECTWINDOW& w, int32_t cell, int32_t n) {
    select_window_set_description(w, cell >= n - 1 ? -1 : select_cell_machine(cell, n));
}

// Back to the roster, or to the team choice in team games when a machine (not the
// random choice) was chosen.
int32_t mode_before_confirm(const _SELECTWINDOW& w, const Select_context& c) {
    return c.team_game == 1 && w.slot.character != SELECT_MACHINE_RANDOM ? SELECTWIN_TEAM : SELECTWIN_ROSTER;
}

int8_t update_menu(_SELECTWINDOW& w, const _INPUTDATA& in, int32_t& px, int32_t& py, bool first,
                   const Select_context& c) {
    for (int32_t i = 0; i < 3; ++i) {
        // While a match runs, the first two items ignore the pointer and OK. The keys can still
        // step onto them, but nothing can be chosen there.
        if (i < 2 && w.match_running != 0) continue;
        if (!inside(px, py, menu_rect(i, c.cx, c.cy))) continue;
        if (w.cursor != i) effect(c, EFFECT_MOVE);
        w.cursor = i;
        if (!ok_pressed(in)) break;
        switch (i) {
        case 0:
            w.mode = SELECTWIN_ROSTER;
            w.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
            w.count = 0;
            effect(c, EFFECT_DECIDE);
            return 1;
        case 1:
            w.mode = SELECTWIN_WATCH;
            w.slot.state = CHARASELECT_STATE_PLAYER_WATCHING;
            // The watch mode's single item has index 1, so the cursor starts on it and the first
            // hover makes no sound.
            w.cursor = 1;
            effect(c, EFFECT_DECIDE, EFFECT_VOLUME_WATCH);
            return 1;
        default:
            effect(c, EFFECT_DECIDE);
            return -1;
        }
    }
    const uint8_t key = direction_key(in, first);
    if (key == INPUT_DIR_DOWN || key == INPUT_DIR_UP) {
        // Adding 2 modulo 3 steps back by one without going negative: up from 0 gives 2.
        w.cursor = key == INPUT_DIR_DOWN ? (w.cursor + 1) % 3 : (w.cursor + 2) % 3;
        effect(c, EFFECT_MOVE);
        const Select_rect item = menu_rect(w.cursor, c.cx, c.cy);
        // The centre of the item. Were the pointer left on the old item, the hover test would pull
        // the cursor back in the next frame.
        px = item.left + 128;
        py = item.top + 32;
    }
    return 0;
}

int8_t update_roster(_SELECTWINDOW& w, const _INPUTDATA& in, int32_t& px, int32_t& py, bool first,
                     const Select_context& c) {
    const int32_t n = select_roster_length(c.save_flags);
    for (int32_t k = 0; k < SELECT_ROSTER_CELLS; ++k) {
        // Cells past the roster's end get 0 here as well, so the loop can run over the full grid
        // whatever n is.
        const uint8_t availability = select_cell_availability(w, k, c);
        if (availability == 0 || !inside(px, py, select_cell_rect(k, c.cx, c.cy))) continue;
        if (k != w.cursor) {
            w.count = 0;
            select_window_set_description(w, availability == 2 ? -1 : select_cell_machine(k, n));
            w.cursor = k;
            effect(c, EFFECT_MOVE);
        }
        if (!ok_pressed(in)) continue;
        // The last cell is the random choice, cell 6 in a roster of 7. It has its own type and
        // colour values, while a machine starts with type 0 and colour 0.
        if (k == n - 1) {
            w.slot.character = SELECT_MACHINE_RANDOM;
            w.slot.type = SELECT_RANDOM_TYPE;
            w.slot.colour = SELECT_RANDOM_COLOUR;
        } else {
            w.slot.character = select_cell_machine(k, n);
            w.slot.type = 0;
            w.slot.colour = 0;
        }
        w.mode = c.team_game == 1 ? SELECTWIN_TEAM : SELECTWIN_CONFIRM;
        // The next mode reads the cursor as an index into its own items, so the roster's cell
        // number must not carry over.
        w.cursor = 0;
        w.count = 0;
        effect(c, EFFECT_DECIDE);
        return 1;
    }
    if (select_back_button_hit(w, in, px, py, c)) {
        effect(c, EFFECT_BACK);
        // Solo play opens directly at the roster and has no menu to return to: the mode stays and
        // the caller gets -1.
        if (w.solo != 0) return -1;
        w.mode = SELECTWIN_MENU;
        w.cursor = 0;
        w.slot.state = CHARASELECT_STATE_PLAYER_WATCHING;
        return 1;
    }
    const uint8_t key = direction_key(in, first);
    int32_t cursor = w.cursor;
    switch (key) {
    case INPUT_DIR_DOWN:
        // Down moves one row, which is two cells, but does not jump over the back button. With n =
        // 7, cell 4 goes to 6, cells 5 and 6 go to 7 (the button), and 7 wraps to 0.
        cursor += n - cursor >= 2 ? 2 : 1;
        if (cursor > n) cursor = 0;
        break;
    case INPUT_DIR_UP:
        // Up goes from the button to the last cell, from either top cell to the button, and
        // otherwise one row back. With n = 7, 7 gives 6, 1 gives 7 and 6 gives 4.
        cursor = cursor == n ? n - 1 : cursor <= 1 ? n : cursor - 2;
        break;
    case INPUT_DIR_LEFT:
        if (cursor % 2 == 1) --cursor;
        break;
    case INPUT_DIR_RIGHT:
        // Right moves only from an even index, and a step that reaches n wraps to the first cell:
        // with n = 7, cell 6 goes to 0 and not to the button.
        if (cursor % 2 == 0 && ++cursor >= n) cursor = 0;
        break;
    default:
        break;
    }
    // The keys do not test availability, so the cursor may rest on a cell that cannot be chosen.
    // The pointer loop above skips such a cell, so OK has no effect there.
    if (cursor != w.cursor) {
        w.cursor = cursor;
        effect(c, EFFECT_MOVE);
        w.count = 0;
        describe_cell(w, cursor, n);
    }
    // A direction key always ends with the pointer on the current item, also when the
    // cursor could not move that way (the pointer may have been elsewhere).
    if (key != 0) pointer_on_cell(w, px, py, w.cursor, n, c.cx, c.cy);
    // Needed in every frame the cursor stays on the button, because select_back_button_hit has
    // just set back_hover from the pointer alone.
    if (w.cursor == n) {
        w.back_hover = 1;
        w.count = 0;
        select_window_set_description(w, -1);
    }
    return 0;
}

// Cursor 0 and 1 are the teams, 2 is the back button. Moving the pointer onto another team writes
// it to the slot at once and yields 3, so the slot's team can change before OK is pressed.
int8_t update_team(_SELECTWINDOW& w, const _INPUTDATA& in, int32_t& px, int32_t& py, bool first,
                   const Select_context& c) {
    int8_t result = 0;
    for (int32_t i = 0; i < 2; ++i) {
        if (!inside(px, py, choice_rect(i, c.cx, c.cy))) continue;
        if (i != w.cursor) {
            w.cursor = i;
            w.slot.team = static_cast<uint8_t>(i);
            effect(c, EFFECT_MOVE);
            result = 3;
        }
        if (ok_pressed(in)) {
            // Written here too because a key move changes the cursor first: the hover branch above
            // then sees no difference and leaves the team alone.
            w.slot.team = static_cast<uint8_t>(i);
            w.mode = SELECTWIN_CONFIRM;
            w.cursor = 0;
            w.count = 0;
            effect(c, EFFECT_DECIDE);
            return 1;
        }
    }
    const uint8_t key = direction_key(in, first);
    if (key == INPUT_DIR_DOWN || key == INPUT_DIR_UP) {
        w.cursor = key == INPUT_DIR_DOWN ? (w.cursor + 1) % 3 : (w.cursor + 2) % 3;
        effect(c, EFFECT_MOVE);
        if (w.cursor == 2)
            pointer_on_back(w, px, py, c.cx, c.cy);
        else
            pointer_on_choice(px, py, w.cursor, c.cx, c.cy);
    }
    if (select_back_button_hit(w, in, px, py, c)) {
        effect(c, EFFECT_BACK);
        w.mode = SELECTWIN_ROSTER;
        w.cursor = 0;
        return result;
    }
    // The back button is lit while it is the current item, as under the pointer.
    if (w.cursor == 2) w.back_hover = 1;
    return result;
}

// Item 0 accepts and starts the countdown with code 4; item 1 goes back through
// mode_before_confirm. Both ways back return 0, so the caller can see them only in window.mode.
int8_t update_confirm(_SELECTWINDOW& w, const _INPUTDATA& in, int32_t& px, int32_t& py, bool first,
                      const Select_context& c) {
    if (inside(px, py, choice_rect(0, c.cx, c.cy))) {
        if (w.cursor != 0) effect(c, EFFECT_MOVE);
        w.cursor = 0;
        if (ok_pressed(in)) {
            w.mode = SELECTWIN_COUNTDOWN;
            w.cursor = 0;
            // update_countdown tests this count for equality, so it has to start from 0.
            w.count = 0;
            effect(c, EFFECT_DECIDE);
            return 4;
        }
    } else if (inside(px, py, choice_rect(1, c.cx, c.cy))) {
        if (w.cursor != 1) effect(c, EFFECT_MOVE);
        w.cursor = 1;
        if (ok_pressed(in)) {
            effect(c, EFFECT_BACK);
            w.cursor = 0;
            w.mode = mode_before_confirm(w, c);
            return 0;
        }
    }
    // Unlike item 1, the cancel button leads to the roster in team games too.
    if (cancel_pressed(in)) {
        effect(c, EFFECT_BACK);
        w.cursor = 0;
        w.mode = SELECTWIN_ROSTER;
        return 0;
    }
    const uint8_t key = direction_key(in, first);
    if (key == INPUT_DIR_DOWN || key == INPUT_DIR_UP) {
        w.cursor = w.cursor == 0 ? 1 : 0;
        effect(c, EFFECT_MOVE);
        pointer_on_choice(px, py, w.cursor, c.cx, c.cy);
    }
    return 0;
}

// OK on the item or cancel returns to the menu with the cursor on 1, the item that led here. The
// slot is not touched, as update_menu already set it to watching.
int8_t update_watch(_SELECTWINDOW& w, const _INPUTDATA& in, int32_t& px, int32_t& py, bool first,
                    const Select_context& c) {
    const bool hovered = inside(px, py, choice_rect(1, c.cx, c.cy));
    if (hovered) {
        if (w.cursor != 1) effect(c, EFFECT_MOVE);
        w.cursor = 1;
    }
    if ((hovered && ok_pressed(in)) || cancel_pressed(in)) {
        effect(c, EFFECT_BACK);
        w.cursor = 1;
        w.mode = SELECTWIN_MENU;
        return 0;
    }
    const uint8_t key = direction_key(in, first);
    if (key == INPUT_DIR_DOWN || key == INPUT_DIR_UP) {
        pointer_on_choice(px, py, 1, c.cx, c.cy);
    }
    return 0;
}

int8_t update_countdown(_SELECTWINDOW& w) {
    // The count rises before each call, so equality holds in a single frame and the caller gets
    // the result once, even if the mode stays as it is.
    if (w.count != SELECT_COUNTDOWN_FRAMES) return 0;
    w.slot.state = CHARASELECT_STATE_PLAYER_SELECTED;
    // Solo 0 gives 1 and solo 1 gives 2.
    return static_cast<int8_t>(w.solo + 1);
}

int8_t update_ready(_SELECTWINDOW& w, const _INPUTDATA& in, const Select_context& c) {
    // Outside solo play cancel withdraws a finished selection: the slot goes back to selecting and
    // the window to the team choice or the roster. In solo play the choice is final here.
    if (w.solo != 0 || !cancel_pressed(in)) return 0;
    w.cursor = 0;
    w.mode = mode_before_confirm(w, c);
    w.count = 0;
    w.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    return 1;
}

} // namespace

// The slot's machine, type, colour and team are not reset here. Solo play, or a previous state of
// selected, starts at the roster; otherwise the window starts at the menu with the slot watching.
void select_window_open(_SELECTWINDOW& window, const Texture_holder* system_textures,
                        const Texture_holder* machine_icons, int32_t solo, int32_t previous_state) {
    window.system_textures = system_textures;
    window.machine_icons = machine_icons;
    window.count = 0;
    // Machine 0 is what cell 0 holds, so the text matches the cursor set below.
    select_window_set_description(window, 0);
    window.solo = solo;
    window.cursor = 0;
    window.back_shift_x = 0;
    window.back_shift_y = 0;
    if (solo != 0 || previous_state == CHARASELECT_STATE_PLAYER_SELECTED) {
        window.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
        window.mode = SELECTWIN_ROSTER;
    } else {
        window.mode = SELECTWIN_MENU;
        window.slot.state = CHARASELECT_STATE_PLAYER_WATCHING;
    }
}

void select_window_set_description(_SELECTWINDOW& window, int32_t machine) {
    // Clearing the full buffer removes the tail of a longer earlier text and supplies the
    // terminator, since the copy below is limited to one byte less than the buffer.
    std::memset(window.description, 0, sizeof window.description);
    // Callers pass -1 to show no text.
    if (machine < 0 || machine >= SELECT_MACHINES) return;
    const std::string& text = descriptions()[static_cast<size_t>(machine)];
    std::memcpy(window.description, text.data(), qv::cp932_cut_length(text, sizeof window.description - 1));
}

// The length includes the random cell, so 7 means six machines and the random choice. When several
// flags are set the longest roster wins, because it is tested first.
int32_t select_roster_length(uint32_t save_flags) {
    if (save_flags & SELECT_FLAG_ROSTER_10) return 10;
    if (save_flags & SELECT_FLAG_ROSTER_9) return 9;
    if (save_flags & SELECT_FLAG_ROSTER_8) return 8;
    return 7;
}

int32_t select_cell_machine(int32_t cell, int32_t roster_length) {
    // The last test keeps the table lookup below within bounds if a caller passes too long a
    // roster.
    if (cell < 0 || cell >= roster_length || roster_length > SELECT_ROSTER_CELLS) return -1;
    if (cell == roster_length - 1) return SELECT_MACHINE_RANDOM;
    // Cell 5 holds machine 8 at each roster length, while cell 6 holds machine 5 from length 8 on
    // but is the random choice at length 7.
    return CELL_MACHINE[cell];
}

uint8_t select_cell_availability(const _SELECTWINDOW& window, int32_t cell, const Select_context& context) {
    const int32_t n = select_roster_length(context.save_flags);
    const int32_t machine = select_cell_machine(cell, n);
    if (machine < 0) return 0;
    // Returned before the tables are read, so the random cell stays open whatever they contain.
    if (machine == SELECT_MACHINE_RANDOM) return 2;
    // usechara is indexed by cell but variant_counts by machine, and the two numbers differ from
    // cell 5 on. Without a usechara table only solo play opens the machine cells.
    uint8_t byte = context.usechara ? context.usechara[cell] : 0;
    if (window.solo != 0) byte |= 1;
    // Tested after the solo bit is set, so a machine with no variants is refused in solo play as
    // well.
    if (context.variant_counts && context.variant_counts[machine] == 0) return 0;
    return byte;
}

// Computes the shift of each block from the window centre. Among the extents passed, 384 and 112
// are the menu's right and bottom edges, 432 is the roster's right edge and 304 the back button's
// bottom edge, so moving a box means changing its extent here too.
Select_layout select_layout(int32_t cx, int32_t cy) {
    const auto fit = ui_fit_move;
    Select_layout l;
    l.menu_dx = fit(384, cx);
    l.menu_dy = fit(112, cy);
    l.roster_dx = fit(432, cx);
    l.choice_dx = fit(464, cx);
    l.back_dx = fit(404, cx);
    l.back_dy = fit(304, cy);
    l.name_plate_dy = fit(304, cy);
    return l;
}

Select_rect select_back_rect(const _SELECTWINDOW& w, int32_t cx, int32_t cy) {
    const Select_layout l = select_layout(cx, cy);
    // The window's own shift moves the hit box and the pointer target together, since
    // pointer_on_back starts from this box.
    const int32_t x = cx + 148 + l.back_dx + w.back_shift_x, y = cy + 240 + l.back_dy + w.back_shift_y;
    return {x, y, x + 220, y + 64};
}

Select_rect select_cell_rect(int32_t cell, int32_t cx, int32_t cy) {
    // Cells fill two columns row by row, the right one 16 lower. Cell 5 has c = 1 and r = 2, so
    // before the roster shift its box runs from (cx + 272, cy - 80) to (cx + 432, cy - 16).
    const int32_t c = cell % 2, r = cell / 2;
    const int32_t dx = select_layout(cx, cy).roster_dx;
    return {cx + 128 + 144 * c + dx, cy - 224 + 64 * r + 16 * c, cx + 288 + 144 * c + dx, cy - 160 + 64 * r + 16 * c};
}

// OK counts on the button, cancel while the pointer is off it. back_hover is overwritten on each
// call, so a caller that lights the button for the key cursor must do so afterwards.
bool select_back_button_hit(_SELECTWINDOW& window, const _INPUTDATA& input, int32_t x, int32_t y,
                            const Select_context& context) {
    const bool over = inside(x, y, select_back_rect(window, context.cx, context.cy));
    window.back_hover = over ? 1 : 0;
    if ((over && ok_pressed(input)) || (!over && cancel_pressed(input))) {
        effect(context, EFFECT_DECIDE);
        return true;
    }
    return false;
}

// Of the handlers' codes, -1 comes from the menu's third item and from going back in a solo
// roster, 3 from a team hover and 4 from accepting. A 0 does not prove that the mode is unchanged:
// steps back from team, confirm and watch can return it too.
int8_t select_window_update(_SELECTWINDOW& window, const _INPUTDATA& input, int32_t& pointer_x, int32_t& pointer_y,
                            bool first_press, const Select_context& context) {
    // Counted before the handler runs, so after a reset to 0 the next frame's handler sees 1.
    ++window.count;
    switch (window.mode) {
    case SELECTWIN_MENU: return update_menu(window, input, pointer_x, pointer_y, first_press, context);
    case SELECTWIN_ROSTER: return update_roster(window, input, pointer_x, pointer_y, first_press, context);
    case SELECTWIN_TEAM: return update_team(window, input, pointer_x, pointer_y, first_press, context);
    case SELECTWIN_CONFIRM: return update_confirm(window, input, pointer_x, pointer_y, first_press, context);
    case SELECTWIN_WATCH: return update_watch(window, input, pointer_x, pointer_y, first_press, context);
    case SELECTWIN_COUNTDOWN: return update_countdown(window);
    case SELECTWIN_READY: return update_ready(window, input, context);
    default: return 0;
    }
}

// Puts the pointer on the cursor's item, because a pointer lying on another item would take the
// cursor over in the next update. Modes other than roster, team and confirm leave it where it is.
void select_window_place_pointer(uint32_t save_flags, int32_t& pointer_x, int32_t& pointer_y,
                                 const _SELECTWINDOW& window, int32_t cx, int32_t cy) {
    switch (window.mode) {
    case SELECTWIN_ROSTER:
        pointer_on_cell(window, pointer_x, pointer_y, window.cursor, select_roster_length(save_flags), cx, cy);
        break;
    case SELECTWIN_TEAM:
    case SELECTWIN_CONFIRM:
        // Index 2 is the back button only in the team choice; confirm has just two items.
        if (window.mode == SELECTWIN_TEAM && window.cursor == 2)
            pointer_on_back(window, pointer_x, pointer_y, cx, cy);
        else
            pointer_on_choice(pointer_x, pointer_y, window.cursor, cx, cy);
        break;
    default:
        break;
    }
}

// ---- sprite values ------------------------------------------------------------------------

void make_sprite_params_tinted(_SPRITEPARAM& out, uint32_t flags, float x, float y, float left, float top, float right,
                               float bottom, float u_left, float v_top, float u_right, float v_bottom, uint32_t diffuse) {
    // The general fill comes first, so that the flags and colour set below are the values that
    // remain.
    make_sprite_params(out, x, y, left, top, right, bottom, 0.0f, u_left, v_top, u_right, v_bottom);
    out.blend_flags = flags;
    out.diffuse = diffuse;
}

// A diffuse colour with all bytes at 255 is opaque white, which leaves the sprite untinted.
void make_sprite_params_flagged(_SPRITEPARAM& out, uint32_t flags, float x, float y, float left, float top, float right,
                                float bottom, float u_left, float v_top, float u_right, float v_bottom) {
    make_sprite_params_tinted(out, flags, x, y, left, top, right, bottom, u_left, v_top, u_right, v_bottom,
                              0xFFFFFFFFu);
}

int32_t select_portrait_machine(const _SELECTWINDOW& window) {
    switch (window.mode) {
    case SELECTWIN_ROSTER:
        // In the roster the portrait follows the cursor before anything is chosen. Cells 0 to 4
        // hold the machine of the same number and cell 5 holds 8, which repeats the start of
        // CELL_MACHINE, so a change to that table must be made here too. Later cells and the back
        // button give -1.
        if (window.cursor >= 0 && window.cursor <= 4) return window.cursor;
        return window.cursor == 5 ? 8 : -1;
    case SELECTWIN_MENU:
    case SELECTWIN_WATCH:
        return -1;
    default:
        // From the team choice on, the slot's machine decides. The range test means the result is
        // either -1 or a valid machine index.
        return window.slot.character >= 0 && window.slot.character < SELECT_MACHINES ? window.slot.character : -1;
    }
}
