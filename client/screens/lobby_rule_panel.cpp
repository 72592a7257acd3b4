#include "client/screens/lobby_rule_panel.h"

#include "client/scene/scene.h"
#include "client/screens/rule_editing.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "game/records/game_type.h"
#include "game/records/rule_records.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int FIRST_PAGE = 1;
constexpr int LAST_PAGE = 4;
constexpr int MACHINE_ROWS = 9;  // menu indexes 0..8 on the last page
constexpr int32_t SOUND_MOVE = 0;    // the keys moved the selection
constexpr int32_t SOUND_CHANGE = 1;  // a value is pressed

// Where a change comes from: the arrows (pointer and decide) or the left/right keys.
enum class Source { pointer, keys };

// How a row's value changes.
enum class Row_kind {
    number,   // steps by one within lo..hi (hi_keys with the keys); repeats while held if `repeating`
    flag,     // either direction flips it, once per press
    music,    // walks the four music modes, repeats while held
    map,      // steps to the next installed map within 0..map_count, repeats while held
    machine,  // flips a machine's selectable byte; held arrows repeat, held keys do not
};

struct Panel_row {
    Row_kind kind;
    int32_t (*get)(const _GAMERULE& rule);
    void (*set)(_GAMERULE& rule, int32_t value);
    int32_t lo = 0, hi = 0, hi_keys = 0;
    bool repeating = false;
};

template <int32_t Bit>
constexpr Panel_row game_flag_row() {
    return {Row_kind::flag, [](const _GAMERULE& r) { return (r.game_flg & Bit) ? 1 : 0; },
            [](_GAMERULE& r, int32_t on) { r.game_flg = on ? (r.game_flg | Bit) : (r.game_flg & ~Bit); }};
}
template <uint8_t Bit>
constexpr Panel_row item_flag_row() {
    return {Row_kind::flag, [](const _GAMERULE& r) { return (r.item_flg & Bit) ? 1 : 0; },
            [](_GAMERULE& r, int32_t on) {
                r.item_flg = static_cast<uint8_t>(on ? (r.item_flg | Bit) : (r.item_flg & ~Bit));
            }};
}
// Row n of the last page: menu index n's selectable byte, 1 meaning selectable.
template <int N>
constexpr Panel_row machine_row() {
    return {Row_kind::machine, [](const _GAMERULE& r) { return r.game_usechara[N] == 1 ? 1 : 0; },
            [](_GAMERULE& r, int32_t on) { r.game_usechara[N] = on ? 1 : 0; }};
}
constexpr Panel_row number_row(int32_t (*get)(const _GAMERULE&), void (*set)(_GAMERULE&, int32_t), int32_t lo,
                               int32_t hi) {
    return {Row_kind::number, get, set, lo, hi, hi, true};
}

// Page 1: the match rules.
constexpr Panel_row PAGE1_ROWS[] = {
    {Row_kind::number, [](const _GAMERULE& r) { return r.game_type; }, [](_GAMERULE& r, int32_t v) { r.game_type = v; },
     0, GAME_TYPE_RULE_LAST, GAME_TYPE_RULE_LAST, false},
    {Row_kind::number, [](const _GAMERULE& r) { return static_cast<int32_t>(r.game_player_num); },
     [](_GAMERULE& r, int32_t v) { r.game_player_num = static_cast<uint8_t>(v); }, 1, RULE_SLOTS, RULE_SLOTS,
     false},
    number_row([](const _GAMERULE& r) { return r.game_time; }, [](_GAMERULE& r, int32_t v) { r.game_time = v; }, 0,
               9999),
    number_row([](const _GAMERULE& r) { return r.game_win; }, [](_GAMERULE& r, int32_t v) { r.game_win = v; }, 1,
               RULE_GOAL_MAX),
    number_row([](const _GAMERULE& r) { return r.game_hp; }, [](_GAMERULE& r, int32_t v) { r.game_hp = v; }, 1, 999),
    number_row([](const _GAMERULE& r) { return r.game_dash; }, [](_GAMERULE& r, int32_t v) { r.game_dash = v; }, 1,
               999),
    number_row([](const _GAMERULE& r) { return r.game_shot; }, [](_GAMERULE& r, int32_t v) { r.game_shot = v; }, 1,
               999),
    {Row_kind::music, [](const _GAMERULE& r) { return r.game_bgm; }, [](_GAMERULE& r, int32_t v) { r.game_bgm = v; }},
    {Row_kind::map, [](const _GAMERULE& r) { return r.map_number; }, [](_GAMERULE& r, int32_t v) { r.map_number = v; }},
};
// Page 2: the options. The item interval stops at 255 with the arrows, 999 with the keys.
constexpr Panel_row PAGE2_ROWS[] = {
    game_flag_row<GAME_FLG_FRIENDLY_FIRE>(),
    game_flag_row<GAME_FLG_OWN_GOAL>(),
    item_flag_row<0x04>(),
    item_flag_row<0x01>(),
    {Row_kind::number, [](const _GAMERULE& r) { return static_cast<int32_t>(r.item_time); },
     [](_GAMERULE& r, int32_t v) { r.item_time = static_cast<uint16_t>(v); }, 1, 255, 999, true},
};
// Page 3: teams, computer players, network skip and secret selection.
constexpr Panel_row PAGE3_ROWS[] = {
    game_flag_row<GAME_FLG_RANDOM_TEAM>(),
    game_flag_row<GAME_FLG_BALANCE_TEAM>(),
    game_flag_row<GAME_FLG_CPU_FILL>(),
    number_row([](const _GAMERULE& r) { return r.game_cpulv; }, [](_GAMERULE& r, int32_t v) { r.game_cpulv = v; }, 1,
               10),
    number_row([](const _GAMERULE& r) { return static_cast<int32_t>(r.key_rate); },
               [](_GAMERULE& r, int32_t v) { r.key_rate = static_cast<uint8_t>(v); }, 0, 10),
    game_flag_row<GAME_FLG_HIDDEN_MACHINES>(),
};
// Page 4: the machines that may be chosen.
constexpr Panel_row PAGE4_ROWS[MACHINE_ROWS] = {
    machine_row<0>(), machine_row<1>(), machine_row<2>(), machine_row<3>(), machine_row<4>(),
    machine_row<5>(), machine_row<6>(), machine_row<7>(), machine_row<8>(),
};
static_assert(MACHINE_ROWS <= SELECTABLE_MACHINES);

struct Page {
    const Panel_row* rows = nullptr;
    int count = 0;
    bool two_line = false;  // rows 64 apart, the arrows on their second line
    int left_arrow = 160;   // the left arrow's offset from the page's left edge
};

Page page_of(int page) {
    switch (page) {
    case 1: return {PAGE1_ROWS, static_cast<int>(std::size(PAGE1_ROWS)), false, 160};
    case 2: return {PAGE2_ROWS, static_cast<int>(std::size(PAGE2_ROWS)), true, 160};
    case 3: return {PAGE3_ROWS, static_cast<int>(std::size(PAGE3_ROWS)), true, 160};
    case 4: return {PAGE4_ROWS, MACHINE_ROWS, false, 192};
    default: return {};
    }
}

bool repeats(const Panel_row& row, Source source) {
    switch (row.kind) {
    case Row_kind::number: return row.repeating;
    case Row_kind::music:
    case Row_kind::map: return true;
    case Row_kind::machine: return source == Source::pointer;
    case Row_kind::flag: return false;
    }
    return false;
}

// The four music modes in the order the left arrow walks them (the right arrow
// walks back). A value that is none of them stays.
constexpr int32_t MUSIC_MODES[] = {0, 1, 13, 32};

int32_t next_music(int32_t bgm, int delta) {
    constexpr int n = static_cast<int>(std::size(MUSIC_MODES));
    for (int i = 0; i < n; ++i)
        if (MUSIC_MODES[i] == bgm) return MUSIC_MODES[(i + (delta < 0 ? 1 : n - 1)) % n];
    return bgm;
}

// The next installed map from `map` in the direction of delta, within 0..map_count;
// the map itself when there is none (a number without a map file is never chosen).
// As with the numbers, a map out of the range comes back into it only by a step
// toward it.
int32_t next_map(int32_t map, int delta, int32_t map_count) {
    const int32_t hi = std::max(map_count, 0);
    if ((delta > 0 && map >= hi) || (delta < 0 && map <= 0)) return map;
    for (int32_t n = std::clamp(map + delta, 0, hi); n >= 0 && n <= hi; n += delta) {
        if (n == map) break;
        if (map_file_present(n)) return n;
    }
    return map;
}

void set_map(Game_Scene& s, _GAMERULE& rule, int32_t map) {
    rule.map_number = map;
    // The server checks the map's name against its number.
    std::snprintf(rule.mapname, sizeof rule.mapname, "map%02d.mqo", map);
    load_map_preview(s, map);
}

// Steps a row once: delta -1 for left, +1 for right.
void step_row(Game_Scene& s, _GAMERULE& rule, const Panel_row& row, int delta, Source source) {
    const int32_t value = row.get(rule);
    switch (row.kind) {
    case Row_kind::number: {
        // The result is kept in the range, so a value received out of it comes back
        // into it on a step toward the range; a step never moves a value against its
        // direction (right on a value above the range leaves it).
        const int32_t hi = source == Source::keys ? row.hi_keys : row.hi;
        if ((delta > 0 && value >= hi) || (delta < 0 && value <= row.lo)) break;
        const int64_t wanted = static_cast<int64_t>(value) + delta;
        row.set(rule, static_cast<int32_t>(std::clamp<int64_t>(wanted, row.lo, hi)));
        break;
    }
    case Row_kind::flag:
    case Row_kind::machine: row.set(rule, value ? 0 : 1); break;
    case Row_kind::music: row.set(rule, next_music(value, delta)); break;
    case Row_kind::map:
        if (const int32_t map = next_map(value, delta, s.map_count); map != value) set_map(s, rule, map);
        break;
    }
}

// The panel closes (menu_cursor 0) or shows another page. A selected row the new
// page does not have is dropped.
void go_to_page(Game_Scene& s, int page) {
    s.menu_cursor = static_cast<int8_t>(page);
    if (page == 0) return;
    if (s.menu_item >= 0 && s.menu_item < RULE_ITEM_OK && s.menu_item >= page_of(page).count) s.menu_item = -1;
}

// OK or back on the current page; the panel's result.
int page_button(Game_Scene& s, bool ok) {
    const int page = s.menu_cursor;
    if (ok) {
        if (page == LAST_PAGE) {
            go_to_page(s, 0);
            return RULE_PANEL_SEND;
        }
        go_to_page(s, page + 1);
        return RULE_PANEL_EDITING;
    }
    if (page == FIRST_PAGE) {
        go_to_page(s, 0);
        return RULE_PANEL_CLOSED;
    }
    go_to_page(s, page - 1);
    return RULE_PANEL_EDITING;
}

// The band of a row the keys put the pointer on: from the labels to the right arrow.
Menu_box row_band(const Page& page, int row, float cx, float cy) {
    const float top = rule_line_top(cy, row, page.two_line);
    return {cx - 342, top, cx + 32, top + 16};
}

}  // namespace

int lobby_rule_panel_update(Game_Scene& s, const _INPUTDATA& in, _GAMERULE& rule, int32_t x, int32_t y) {
    if (s.menu_cursor < FIRST_PAGE || s.menu_cursor > LAST_PAGE) {
        go_to_page(s, 0);
        return RULE_PANEL_CLOSED;
    }
    const Page page = page_of(s.menu_cursor);
    const float cx = static_cast<float>(x), cy = static_cast<float>(y);

    // The pointer on an arrow selects it; decide on it steps the row (only while the
    // pointer is on that arrow: a click elsewhere changes nothing).
    bool on_arrow = false;
    for (int row = 0; row < page.count; ++row)
        for (int side = RULE_SIDE_LEFT; side <= RULE_SIDE_RIGHT; ++side)
            if (menu_pointer_in(s, rule_arrow_box(cx, cy, row, page.two_line, side, page.left_arrow))) {
                s.menu_item = static_cast<int8_t>(row);
                s.menu_side = static_cast<int8_t>(side);
                on_arrow = true;
            }
    if (on_arrow) {
        if (ui_decide_pressed(in)) ui_sound(s, SOUND_CHANGE);
        const Panel_row& row = page.rows[s.menu_item];
        if (rule_button_steps(in.buttons[BUTTON_OK], repeats(row, Source::pointer)))
            step_row(s, rule, row, s.menu_side == RULE_SIDE_LEFT ? -1 : 1, Source::pointer);
    }

    // Up and down walk the rows and the two buttons; the pointer follows.
    if (const int step = menu_key_step(s, in); step != 0) {
        const int item = rule_next_item(s.menu_item, step, page.count);
        s.menu_item = static_cast<int8_t>(item);
        s.menu_side = RULE_SIDE_KEYS;
        ui_sound(s, SOUND_MOVE);
        menu_pointer_to(s, item == RULE_ITEM_OK     ? rule_ok_box(cx, cy)
                           : item == RULE_ITEM_BACK ? rule_back_box(cx, cy)
                                                    : row_band(page, item, cx, cy));
    }

    // Left and right change the row the keys selected.
    if (s.menu_side == RULE_SIDE_KEYS && s.menu_item >= 0 && s.menu_item < page.count) {
        const Panel_row& row = page.rows[s.menu_item];
        const _BUTTONSTATE& left = in.buttons[BUTTON_LEFT];
        const _BUTTONSTATE& right = in.buttons[BUTTON_RIGHT];
        if (left.frames_held == 1 || right.frames_held == 1) ui_sound(s, SOUND_CHANGE);
        const bool repeating = repeats(row, Source::keys);
        if (rule_button_steps(left, repeating)) step_row(s, rule, row, -1, Source::keys);
        else if (rule_button_steps(right, repeating)) step_row(s, rule, row, 1, Source::keys);
    }

    // The page buttons, and the screen's own back control (which also takes cancel).
    bool ok = false, back = false;
    if (menu_pointer_in(s, rule_ok_box(cx, cy))) {
        s.menu_item = RULE_ITEM_OK;
        ok = ui_decide_pressed(in);
    }
    if (menu_pointer_in(s, rule_back_box(cx, cy))) {
        s.menu_item = RULE_ITEM_BACK;
        back = ui_decide_pressed(in);
    }
    if (ui_button_hit(s, in, s.cursor_x, s.cursor_y, cx, cy)) back = true;
    if (ok) return page_button(s, true);
    if (back) return page_button(s, false);
    return RULE_PANEL_EDITING;
}
