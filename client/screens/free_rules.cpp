/*
 * Edits the free battle's rules held in the save block. Each update unpacks the block into a view,
 * lets the current page change that view and packs it back, so the pages work on the view and not
 * on the block. The pages of values are driven by tables of rows, each with a reader, a writer and
 * a range, and one stepping routine serves them all. A participant's slot is edited in a copy,
 * slot_edit, which reaches the view when OK is pressed. free_rules_enter has to run first: it
 * supplies the map count and the loaded variants that the ranges and choices depend on.
 */
#include "client/screens/free_rules.h"

#include "client/scene/scene.h"
#include "client/screens/menu_input.h"
#include "client/screens/rule_screen.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_pointer.h"
#include "client/shell/text_draw.h"
#include "game/core/random_source.h"
#include "game/records/game_type.h"
#include "data/pack.h"
#include "game/core/sound_output.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Caps the scan for maps, which also keeps a counted map number, and the count itself as the
// random map, within the single byte the save block has for it.
constexpr int MAX_MAPS = 100;
// The value stored in a slot for a random machine. The editor's own index for random is the
// machine count, which moves with the progress flags: a stored 6 would name a machine once the
// count is 7.
constexpr int32_t SLOT_RANDOM_MACHINE = CHARACTER_RANDOM;

// The upper bound of a row that depends on the scene rather than being fixed.
constexpr int32_t HI_MAP_COUNT = -1;
// Both markers are negative and stand in a row's hi; upper_bound turns them into the real limit at
// each step, so code must not use hi directly.
constexpr int32_t HI_MACHINES = -2;

// The slot editor's random type, and the variants (A to C) its type row and the
// build's random draw choose from.
constexpr int32_t TYPE_RANDOM = 3;
// Bit n stands for type n, so the mask covers types 0 to 2 and TYPE_RANDOM is the first value past
// it.
constexpr uint8_t CHOOSABLE_VARIANTS = 0x07;

// Which values of a row can be chosen (null: every value of its range).
using Offered = bool (*)(const Game_Scene& s, const _PLAYERSLOT& slot, int32_t value);

// One editable row: how its value is read and stored, its range, whether a held
// button repeats it and which of its values are offered.
struct Rule_row {
    // Both functions take the view and the slot, so one row type serves the rule pages, which
    // ignore the slot, and the slot page, which ignores the view.
    int32_t (*get)(const Free_rule_view& v, const _PLAYERSLOT& slot);
    void (*set)(Free_rule_view& v, _PLAYERSLOT& slot, int32_t value);
    // Both ends are included. hi may be one of the negative markers.
    int32_t lo, hi;
    bool repeating;
    Offered offered = nullptr;
};

// The variants A to C of the machine at a menu index, or of every machine the row
// offers for the random index k and any other value.
uint8_t choosable_variants(int32_t index, int32_t k, const Machine_variants& loaded) {
    // Menu indices below this name a machine; the cap holds even if the caller's count is larger
    // than the number of playable machines.
    const int32_t last = std::min<int32_t>(k, PLAYABLE_MACHINES);
    if (index >= 0 && index < last) {
        const int32_t machine = machine_of_menu_index(index);
        // The table is indexed by machine id, not by menu index, so the index is mapped first. An
        // id outside the table yields no variants.
        return machine >= 0 && machine < PLAYABLE_MACHINES ? loaded[static_cast<size_t>(machine)] & CHOOSABLE_VARIANTS
                                                           : 0;
    }
    // The union over the machines, one level of recursion deep because each c is below last. Masks
    // 001 and 100 give 101: types 0 and 2 can be had from some machine, type 1 from none.
    uint8_t all = 0;
    for (int32_t c = 0; c < last; ++c) all |= choosable_variants(c, k, loaded);
    return all;
}

int32_t machine_count(const Game_Scene& s) { return free_rule_machine_count(s.save_records.save_flags); }

// The slot's current type plays no part here; change_value repairs the type after the machine has
// been stepped.
bool machine_row_offers(const Game_Scene& s, const _PLAYERSLOT&, int32_t index) {
    return free_rule_machine_offered(index, machine_count(s), s.free_rule_machines);
}
bool type_row_offers(const Game_Scene& s, const _PLAYERSLOT& slot, int32_t type) {
    return free_rule_type_offered(type, slot.character, machine_count(s), s.free_rule_machines);
}

// Gives 0 or 1 rather than the bit's own value, so a flag fits a row with the range 0..1:
// FREE_ITEM_DROP set in the byte reads as 1, not 4.
template <uint32_t Bit>
int32_t flag_of(int32_t word) { return (word & static_cast<int32_t>(Bit)) ? 1 : 0; }
// The other bits of the word stay as they are, so several rows can share one word.
template <uint32_t Bit>
int32_t with_flag(int32_t word, int32_t on) { return on ? (word | static_cast<int32_t>(Bit)) : (word & ~static_cast<int32_t>(Bit)); }

// Page 0: the match rules.
constexpr Rule_row PAGE0_ROWS[] = {
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return v.rule.game_type; },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_type = x; }, 0, GAME_TYPE_RULE_LAST,
     false},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return static_cast<int32_t>(v.rule.game_player_num); },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_player_num = static_cast<uint8_t>(x); }, 1,
     RULE_SLOTS, false},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return v.rule.game_time; },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_time = x; }, 0, 9999, true},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return v.rule.game_win; },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_win = x; }, 1, RULE_GOAL_MAX, true},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return v.rule.game_hp; },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_hp = x; }, 1, 999, true},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return v.rule.game_dash; },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_dash = x; }, 1, 999, true},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return v.rule.game_shot; },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_shot = x; }, 1, 999, true},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return v.rule.game_bgm; },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_bgm = x; }, 1, 13, true},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return static_cast<int32_t>(v.map); },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.map = static_cast<uint8_t>(x); }, 0, HI_MAP_COUNT, true},
};
// Position of the map entry in PAGE0_ROWS, counted from 0. It has to follow the table when rows
// are inserted or moved, or the preview would react to another row.
constexpr int MAP_ROW = 8;

// Page 1: the options.
constexpr Rule_row PAGE1_ROWS[] = {
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return flag_of<GAME_FLG_FRIENDLY_FIRE>(v.rule.game_flg); },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_flg = with_flag<GAME_FLG_FRIENDLY_FIRE>(v.rule.game_flg, x); },
     0, 1, false},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return flag_of<GAME_FLG_OWN_GOAL>(v.rule.game_flg); },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.rule.game_flg = with_flag<GAME_FLG_OWN_GOAL>(v.rule.game_flg, x); },
     0, 1, false},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return flag_of<FREE_ITEM_DROP>(v.item_flags); },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) {
         v.item_flags = static_cast<uint8_t>(with_flag<FREE_ITEM_DROP>(v.item_flags, x));
     },
     0, 1, false},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return flag_of<FREE_ITEM_TIMED>(v.item_flags); },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) {
         v.item_flags = static_cast<uint8_t>(with_flag<FREE_ITEM_TIMED>(v.item_flags, x));
     },
     0, 1, false},
    {[](const Free_rule_view& v, const _PLAYERSLOT&) { return static_cast<int32_t>(v.item_interval); },
     [](Free_rule_view& v, _PLAYERSLOT&, int32_t x) { v.item_interval = static_cast<uint8_t>(x); }, 1, 255, true},
};

// Page 3: the slot being edited.
constexpr Rule_row PAGE3_ROWS[] = {
    {[](const Free_rule_view&, const _PLAYERSLOT& s) { return s.character; },
     [](Free_rule_view&, _PLAYERSLOT& s, int32_t x) { s.character = x; }, 0, HI_MACHINES, false, machine_row_offers},
    {[](const Free_rule_view&, const _PLAYERSLOT& s) { return s.type; },
     [](Free_rule_view&, _PLAYERSLOT& s, int32_t x) { s.type = x; }, 0, TYPE_RANDOM, false, type_row_offers},
    {[](const Free_rule_view&, const _PLAYERSLOT& s) { return s.colour; },
     [](Free_rule_view&, _PLAYERSLOT& s, int32_t x) { s.colour = x; }, 0, 4, false},
    {[](const Free_rule_view&, const _PLAYERSLOT& s) { return s.slot; },
     [](Free_rule_view&, _PLAYERSLOT& s, int32_t x) { s.slot = x; }, 0, 10, false},
    {[](const Free_rule_view&, const _PLAYERSLOT& s) { return static_cast<int32_t>(s.team); },
     [](Free_rule_view&, _PLAYERSLOT& s, int32_t x) { s.team = static_cast<uint8_t>(x); }, 0, 1, false},
};

struct Page_rows {
    const Rule_row* rows;
    int count;
};

// Page 2 has no value rows and gets an empty table, as does an unknown page.
Page_rows rows_of(const Game_Scene& s, const Free_rule_view& v) {
    switch (s.menu_cursor) {
    case 0: return {PAGE0_ROWS, static_cast<int>(std::size(PAGE0_ROWS))};
    case 1: return {PAGE1_ROWS, static_cast<int>(std::size(PAGE1_ROWS))};
    // The team row is last in the table, so outside team games it is dropped by shortening the
    // count. The slot's team value is left untouched then.
    case 3: return {PAGE3_ROWS, rule_team_game(v.rule) ? 5 : 4};
    default: return {nullptr, 0};
    }
}

// The map row's limit is the count itself, not the last map: with 12 maps the values 0 to 11 name
// maps and 12 is the random one. The machine row works the same way with its count.
int32_t upper_bound(const Game_Scene& s, const Rule_row& row) {
    if (row.hi == HI_MAP_COUNT) return s.map_count;
    if (row.hi == HI_MACHINES) return free_rule_machine_count(s.save_records.save_flags);
    return row.hi;
}

// Page 1's rows are two lines high.
Menu_box whole_row_box(int page, int row, float cx, float cy) {
    const float top = rule_line_top(cy, row, page == 1);
    return {cx - 208, top, cx + 32, top + 16};
}
Menu_box participant_box(int row, float cx, float cy) {
    // Rows are 48 pixels apart: row 2 starts at cy - 60.
    const float top = cy - 156 + 48 * static_cast<float>(row);
    return {cx - 342, top, cx - 214, top + 16};
}

// The free battle's preview: none for the random map (map_count).
void show_map_preview(Game_Scene& s, int32_t map) {
    if (map < 0 || map >= s.map_count) {
        // The old picture is dropped as well as the loaded mark, so a map shown earlier does not
        // stay up beside the random choice.
        s.map_preview.release();
        s.map_preview_loaded = 0;
        return;
    }
    load_map_preview(s, map);
}

// The value a row steps to from `value` by delta (-1 or 1): the first offered value
// that way within lo..hi (a value out of range is first brought into it). Nothing
// offered that way keeps an offered value, and moves a value that is not offered to
// the nearest offered one the other way; a row that offers nothing keeps its value.
int32_t step_offered(const Game_Scene& s, const Rule_row& row, int32_t value, int delta, int32_t hi) {
    // Calls the row's function without a null test; change_value comes here only for rows that
    // have one.
    const auto offered = [&](int32_t x) { return row.offered(s, s.slot_edit, x); };
    // With 0, 2 and 3 offered, a step up from 0 passes 1 and returns 2. At an end the clamp gives
    // the old value back, as in 3 + 1 with a limit of 3, and the test against value keeps that
    // from counting as a step.
    for (int32_t x = std::clamp(value + delta, row.lo, hi); x >= row.lo && x <= hi; x += delta)
        if (x != value && offered(x)) return x;
    if (value >= row.lo && value <= hi && offered(value)) return value;
    // Reached when the old value cannot stay. With types 1 and 3 offered and value 0 stepped down,
    // the first loop finds nothing and this one walks up to 1.
    for (int32_t x = std::clamp(value, row.lo, hi); x >= row.lo && x <= hi; x -= delta)
        if (offered(x)) return x;
    return value;
}

// A machine whose variants leave out the slot's type takes its first variant that
// can be built (random when only that remains).
void fit_type_to_machine(Game_Scene& s) {
    _PLAYERSLOT& slot = s.slot_edit;
    // A type the new machine also has is kept, so stepping through machines does not reset it
    // needlessly.
    if (type_row_offers(s, slot, slot.type)) return;
    // Ascending order puts random last. If the machine offers no type at all, the loop ends
    // without a change.
    for (int32_t t = 0; t <= TYPE_RANDOM; ++t)
        if (type_row_offers(s, slot, t)) {
            slot.type = t;
            return;
        }
}

// Steps the selected row's value by delta within its range (among the values it
// offers, for the slot's machine and type).
void change_value(Game_Scene& s, Free_rule_view& v, const Rule_row& row, int row_index, int delta) {
    // The sound comes with each step, even one that ends on the same value at the end of a range.
    ui_sound(s, 1);
    const int32_t old = row.get(v, s.slot_edit);
    const int32_t hi = upper_bound(s, row);
    // Plain rows stop at their ends and do not wrap: 999 + 1 stays 999. A stored value outside the
    // range is pulled inside by the first step.
    const int32_t value = row.offered ? step_offered(s, row, old, delta, hi) : std::clamp(old + delta, row.lo, hi);
    row.set(v, s.slot_edit, value);
    // The test for a real change avoids loading the same preview again while a button is held at
    // the end of the range.
    if (s.menu_cursor == 0 && row_index == MAP_ROW && value != old) show_map_preview(s, value);
    // The machine row is recognised by its function pointer. Its type has to be fitted now, since
    // the slot could otherwise keep a variant the new machine lacks.
    if (row.offered == machine_row_offers) fit_type_to_machine(s);
}

// Resets the page to the first one and moves the scene state on. The loader starts only if fade_to
// reports true.
void to_title(Game_Scene& s) {
    s.free_rules_message.clear();
    s.menu_cursor = 0;
    s.state = SCENE_TITLE;
    if (s.fade_to(SCENE_TITLE)) s.start_loader();
}

// OK or back on a page.
void page_button(Game_Scene& s, Free_rule_view& v, bool ok) {
    // OK walks pages 0, 1, 2 and then into the battle; back walks the other way and from page 0 to
    // the title. Page 3 is a side step that returns to page 2 either way.
    switch (s.menu_cursor) {
    case 0:
        if (ok) s.menu_cursor = 1;
        else to_title(s);
        break;
    case 1:
        s.menu_cursor = ok ? 2 : 0;
        break;
    case 2:
        if (!ok) {
            s.menu_cursor = 1;
        } else {
            s.difficulty = 10;
            // A message left by an earlier failed start must not outlive the new attempt.
            s.free_rules_message.clear();
            if (s.fade_to(SCENE_FREE_BATTLE)) s.start_loader();
        }
        break;
    case 3:
        if (ok) {
            // The index one past the machines is the editor's random choice and is swapped for the
            // fixed stored value before the slot is copied.
            if (s.slot_edit.character == free_rule_machine_count(s.save_records.save_flags))
                s.slot_edit.character = SLOT_RANDOM_MACHINE;
            // menu_page was set when page 2 opened the slot. The check guards the array write, and
            // leaving by back skips this block, so the edit in slot_edit is dropped.
            if (s.menu_page >= 0 && s.menu_page < RULE_SLOTS)
                v.rule.slots[s.menu_page] = s.slot_edit;
            else
                qv::console_printf("Slot %d is not one of the rule's %d slots; the edit is dropped.\n", s.menu_page,
                                   RULE_SLOTS);
        }
        s.menu_cursor = 2;
        break;
    default:
        break;
    }
}

void pointer_to(Game_Scene& s, int x, int y) {
    s.cursor_x = x;
    s.cursor_y = y;
}

// Pages 0, 1 and 3: rows with two arrows.
void value_page(Game_Scene& s, Free_rule_view& v, const _INPUTDATA& in, float cx, float cy) {
    // The page and its rows are taken once, so the rest of the update works with them even if a
    // button changes menu_cursor below.
    const Page_rows page = rows_of(s, v);
    const int p = s.menu_cursor;
    // The pointer selects a row together with one of its arrows. When it is over nothing, the
    // earlier selection stays, unlike on page 2.
    for (int i = 0; i < page.count; ++i)
        for (int side = RULE_SIDE_LEFT; side <= RULE_SIDE_RIGHT; ++side)
            if (menu_pointer_in(s, rule_arrow_box(cx, cy, i, p == 1, side))) {
                s.menu_item = static_cast<int8_t>(i);
                s.menu_side = static_cast<int8_t>(side);
            }
    if (menu_pointer_in(s, rule_ok_box(cx, cy))) s.menu_item = RULE_ITEM_OK;
    if (menu_pointer_in(s, rule_back_box(cx, cy))) s.menu_item = RULE_ITEM_BACK;

    // Runs after the pointer tests so that a key step wins within the same update. The side
    // becomes RULE_SIDE_KEYS, which hands the value over to the left and right buttons.
    if (const int step = menu_key_step(s, in); step != 0) {
        s.menu_item = static_cast<int8_t>(rule_next_item(s.menu_item, step, page.count));
        s.menu_side = RULE_SIDE_KEYS;
        const int item = s.menu_item;
        menu_pointer_to(s, item == RULE_ITEM_OK     ? rule_ok_box(cx, cy)
                           : item == RULE_ITEM_BACK ? rule_back_box(cx, cy)
                                                    : whole_row_box(p, item, cx, cy));
    }

    const int item = s.menu_item;
    if (item >= 0 && item < page.count) {
        const Rule_row& row = page.rows[item];
        int delta = 0;
        // A row chosen by keys is changed with left and right; a row chosen by an arrow is changed
        // with OK, in the arrow's direction.
        if (s.menu_side == RULE_SIDE_KEYS) {
            if (rule_button_steps(in.buttons[BUTTON_LEFT], row.repeating)) delta = -1;
            else if (rule_button_steps(in.buttons[BUTTON_RIGHT], row.repeating)) delta = 1;
        } else if (rule_button_steps(in.buttons[BUTTON_OK], row.repeating)) {
            delta = s.menu_side == RULE_SIDE_LEFT ? -1 : 1;
        }
        if (delta != 0) change_value(s, v, row, item, delta);
    } else if ((item == RULE_ITEM_OK || item == RULE_ITEM_BACK) && ui_decide_pressed(in)) {
        page_button(s, v, item == RULE_ITEM_OK);
        // Without this return the same press could also be tested against the back button below,
        // as p still holds the old page.
        return;
    }
    // The screen's back button (and cancel) leaves the first page for the title.
    if (p == 0 && s.state == SCENE_FREE_RULES && ui_button_hit(s, in, s.cursor_x, s.cursor_y, cx, cy)) to_title(s);
}

// Page 2: the participants, chosen by the pointer (keys move the pointer).
void participant_page(Game_Scene& s, Free_rule_view& v, const _INPUTDATA& in, float cx, float cy) {
    // No slot is being edited on this page. The selection is cleared too and found again from the
    // pointer in each update, so a key step has to move the pointer or its choice would be lost in
    // the next one.
    s.menu_page = -1;
    s.menu_item = -1;
    const int rows = free_rule_players(v);
    for (int i = 0; i < rows; ++i)
        if (menu_pointer_in(s, participant_box(i, cx, cy))) s.menu_item = static_cast<int8_t>(i);
    if (menu_pointer_in(s, rule_ok_box(cx, cy))) s.menu_item = RULE_ITEM_OK;
    if (menu_pointer_in(s, rule_back_box(cx, cy))) s.menu_item = RULE_ITEM_BACK;

    if (const int step = menu_key_step(s, in); step != 0) {
        const int item = rule_next_item(s.menu_item, step, rows);
        s.menu_item = static_cast<int8_t>(item);
        // The pointer goes to the middle of the target. For a participant that is cx - 278,
        // halfway between -342 and -214, and 8 pixels below the row's top at -156.
        if (item == RULE_ITEM_OK) menu_pointer_to(s, rule_ok_box(cx, cy));
        else if (item == RULE_ITEM_BACK) menu_pointer_to(s, rule_back_box(cx, cy));
        else pointer_to(s, static_cast<int>(cx) - 278, static_cast<int>(cy) - 148 + 48 * item);
    }
    if (!ui_decide_pressed(in)) return;
    const int item = s.menu_item;
    if (item >= 0 && item < rows) {
        // Page 3 works on this copy. menu_page remembers where it goes back to, so both have to be
        // set before the page changes.
        s.slot_edit = v.rule.slots[item];
        s.menu_page = static_cast<int8_t>(item);
        s.menu_cursor = 3;
    } else if (item == RULE_ITEM_OK || item == RULE_ITEM_BACK) {
        page_button(s, v, item == RULE_ITEM_OK);
    }
}

} // namespace

Free_rule_view read_free_rule(std::span<const uint8_t, SAVE_BLOCK2_SIZE> block) {
    Free_rule_view v;
    // The record sits at the start of the block in its memory layout, so it is copied as raw
    // bytes; the settings follow directly at 630, 631 and 632.
    std::memcpy(&v.rule, block.data(), FREE_RULE_RECORD_BYTES);
    v.item_interval = block[FREE_RULE_ITEM_INTERVAL];
    v.item_flags = block[FREE_RULE_ITEM_FLAGS];
    v.map = block[FREE_RULE_MAP];
    return v;
}

// Mirror of read_free_rule: a setting added to one has to be added to the other, or it is lost at
// the next update.
void write_free_rule(const Free_rule_view& v, std::span<uint8_t, SAVE_BLOCK2_SIZE> block) {
    std::memcpy(block.data(), &v.rule, FREE_RULE_RECORD_BYTES);
    block[FREE_RULE_ITEM_INTERVAL] = v.item_interval;
    block[FREE_RULE_ITEM_FLAGS] = v.item_flags;
    block[FREE_RULE_MAP] = v.map;
}

// The count comes from the save file, and the clamp keeps loops over the participants inside the
// rule's slots. Zero is let through here, while clamp_free_rule raises it to 1.
int32_t free_rule_players(const Free_rule_view& v) { return std::clamp<int32_t>(v.rule.game_player_num, 0, RULE_SLOTS); }

int32_t free_rule_machine_count(uint32_t flags) {
    // The bits need not build on each other: 0x4000 alone gives 9, and so does 0x5000.
    if (flags & 0x4000) return 9;
    if (flags & 0x2000) return 8;
    if (flags & 0x1000) return 7;
    return 6;
}

bool free_rule_machine_offered(int32_t index, int32_t k, const Machine_variants& loaded) {
    // The range test is needed besides the variant test, because choosable_variants reads an index
    // out of range as random and would accept it.
    return index >= 0 && index <= k && choosable_variants(index, k, loaded) != 0;
}

bool free_rule_type_offered(int32_t type, int32_t machine_index, int32_t k, const Machine_variants& loaded) {
    // No range test on the machine here: an index outside 0..k-1, such as a slot's stored random
    // value, means any machine.
    const uint8_t variants = choosable_variants(machine_index, k, loaded);
    if (type == TYPE_RANDOM) return variants != 0;
    // The range is tested before the shift, which a negative type would make undefined. Variants
    // 101 offer types 0 and 2 but not 1.
    return type >= 0 && type < TYPE_RANDOM && ((variants >> type) & 1) != 0;
}

int32_t free_rule_draw_machine(int32_t k, int32_t type, const Machine_variants& loaded) {
    // Type 1 asks for mask 010; random or any type out of range asks for 111, so one shared
    // variant is enough.
    const uint8_t wanted = type >= 0 && type < TYPE_RANDOM ? static_cast<uint8_t>(1u << type) : CHOOSABLE_VARIANTS;
    int32_t candidates[PLAYABLE_MACHINES];
    int32_t count = 0;
    // The loop's limit matches the size of candidates. Menu indices are tested, but machine ids
    // are collected and returned.
    for (int32_t c = 0; c < std::min<int32_t>(k, PLAYABLE_MACHINES); ++c)
        if (choosable_variants(c, k, loaded) & wanted) candidates[count++] = machine_of_menu_index(c);
    return count > 0 ? candidates[random_below(count)] : -1;
}

// Takes a machine id, not a menu index, so free_rule_draw_machine's result can be passed on
// directly; its -1 comes back as -1.
int32_t free_rule_draw_type(int32_t machine, const Machine_variants& loaded) {
    if (machine < 0 || machine >= PLAYABLE_MACHINES) return -1;
    int32_t candidates[TYPE_RANDOM];
    int32_t count = 0;
    for (int32_t t = 0; t < TYPE_RANDOM; ++t)
        if ((loaded[static_cast<size_t>(machine)] >> t) & 1) candidates[count++] = t;
    // random_below is asked only when there is a candidate. A mask of 110 draws type 1 or 2.
    return count > 0 ? candidates[random_below(count)] : -1;
}

int32_t count_maps_present() {
    int32_t n = 0;
    while (n < MAX_MAPS && map_file_present(n)) ++n;
    // The scan stops at the first gap, so 0..n-1 all exist: with maps 0, 1 and 3 present the
    // result is 2.
    return n;
}

bool clamp_free_rule(std::span<uint8_t, SAVE_BLOCK2_SIZE> block, int32_t map_count) {
    bool changed = false;
    // Works on the raw block. The record starts at byte 0, so the field's offset in the record is
    // also its offset in the block.
    uint8_t& players = block[offsetof(_GAMERULE, game_player_num)];
    if (players < 1 || players > RULE_SLOTS) {
        // A count of 0 becomes 1 and 200 becomes RULE_SLOTS.
        const uint8_t kept = static_cast<uint8_t>(std::clamp<int>(players, 1, RULE_SLOTS));
        qv::console_printf("The free battle's rules name %d participants; %d are kept.\n", players, kept);
        players = kept;
        changed = true;
    }
    uint8_t& map = block[FREE_RULE_MAP];
    // A map equal to map_count is valid, being the random map. With 5 maps, 9 becomes 5 and 5
    // stays; a negative map_count skips the check.
    if (map_count >= 0 && map > map_count) {
        qv::console_printf("The free battle's map %d is not one of the %d maps; a random map is played.\n", map,
                           map_count);
        map = static_cast<uint8_t>(std::min(map_count, 255));
        changed = true;
    }
    return changed;
}

void count_scene_maps(Game_Scene& s) {
    if (const int32_t maps = count_maps_present(); maps > 0) s.map_count = maps;
}

void free_rules_enter(Game_Scene& s) {
    // Counting comes first, because the clamp below measures the saved map against the new count.
    count_scene_maps(s);
    clamp_free_rule(s.free_rule, s.map_count);
    // Both the machine and the type row test against this table, so it has to be filled before the
    // first update.
    s.free_rule_machines = s.match.resources.roster.playable_variants();
}

void free_rules_update(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    sound_output().bgm_select_track(0);
    // The pointer is clamped before the pages test it against their boxes.
    ui_cursor_clamp(s, in.view_x, in.view_y);
    Free_rule_view v = read_free_rule(s.free_rule);
    if (s.menu_cursor == 2) participant_page(s, v, in, cx, cy);
    else if (s.menu_cursor >= 0 && s.menu_cursor <= 3) value_page(s, v, in, cx, cy);
    // Written back after whichever page ran, including the update in which a battle or the title
    // is chosen. A menu_cursor outside 0..3 runs no page.
    write_free_rule(v, s.free_rule);
}

bool Game_Scene::update_free_rules(const _INPUTDATA& in) {
    const Ui_centre c = ui_centre(*this);
    free_rules_update(*this, in, c.cx, c.cy);
    return true;
}

bool draw_free_rules_screen(Game_Scene& s, float cx, float cy) {
    ui_banner(s, SYSTEX_BANNER_A, 0, cx - 256, 32);
    draw_offline_rule_screen(s, cx, cy);
    // Why the last battle could not start, under the page's frame.
    int y = static_cast<int>(cy) + 252;
    // Draws the message line by line, 20 pixels apart. The last line has no newline, so find gives
    // npos and the minimum turns that into the text's end; from then lies past the end and the
    // loop stops. An empty line still takes its 20 pixels.
    size_t from = 0;
    while (from < s.free_rules_message.size()) {
        const size_t end = std::min(s.free_rules_message.find('\n', from), s.free_rules_message.size());
        draw_text(s.font_large, s.free_rules_message.substr(from, end - from).c_str(), static_cast<int>(cx) - 342, y);
        y += 20;
        from = end + 1;
    }
    return true;
}
