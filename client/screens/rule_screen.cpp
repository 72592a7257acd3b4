#include "client/screens/rule_screen.h"

#include "client/render_device.h"
#include "client/scene.h"
#include "client/screens/free_rules.h"
#include "client/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int SYSTEX_ICONS = 7;
constexpr int RIGHT_ARROW = 384;

// Page titles, CP932.
constexpr char TITLE_RULES_1[] = "\x83Q\x81\x5B\x83\x80\x83\x8B\x81\x5B\x83\x8B\x91I\x91\xF0\x82P";  // ゲームルール選択１
constexpr char TITLE_RULES_2[] = "\x83Q\x81\x5B\x83\x80\x83\x8B\x81\x5B\x83\x8B\x91I\x91\xF0\x82Q";  // ゲームルール選択２
constexpr char TITLE_CHARACTERS[] = "\x83L\x83\x83\x83\x89\x83N\x83\x5E\x81\x5B\x90\xDD\x92\xE8";  // キャラクター設定

// Page 0's labels.
constexpr const char* PAGE0_LABELS[9] = {
    "\x83Q\x81\x5B\x83\x80\x83\x8B\x81\x5B\x83\x8B",                    // ゲームルール
    "\x8EQ\x90\xED\x90\x94",                                             // 参戦数
    "\x90\xA7\x8C\xC0\x8E\x9E\x8A\xD4",                                  // 制限時間
    "\x8F\x9F\x97\x98\x83\x7C\x83""C\x83\x93\x83g",                     // 勝利ポイント
    "\x83""A\x81\x5B\x83\x7D\x81\x5B",                                   // アーマー
    "\x83u\x81\x5B\x83X\x83g",                                           // ブースト
    "\x8E""c\x92""e\x90\x94",                                            // 残弾数
    "BGM",
    "\x83\x7D\x83""b\x83v",                                              // マップ
};
constexpr const char* GAME_TYPES[4] = {
    "\x83\x60\x81\x5B\x83\x80\x83""f\x83X\x83\x7D\x83""b\x83\x60",                          // チームデスマッチ
    "\x83""f\x83X\x83\x7D\x83""b\x83\x60",                                                  // デスマッチ
    "\x83\x60\x81\x5B\x83\x80\x83""f\x83X\x83\x7D\x83""b\x83\x60 \x90\xB6\x8E""c\x82\xE8",  // チームデスマッチ 生残り
    "\x83""f\x83X\x83\x7D\x83""b\x83\x60 \x90\xB6\x8E""c\x82\xE8",                          // デスマッチ 生残り
};
constexpr char NOTE_PREFIX[] = "\x81\xF4 ";  // ♪ and a space

// Page 1's labels.
constexpr const char* PAGE1_LABELS[5] = {
    "\x83t\x83\x8C\x83\x93\x83h\x83\x8A\x81\x5B\x83t\x83\x40\x83""C\x83""A",                      // フレンドリーファイア
    "\x8E\xA9\x94\x9A\x82\xCD\x83\x7C\x83""C\x83\x93\x83g\x83\x7D\x83""C\x83i\x83X",              // 自爆はポイントマイナス
    "\x93G\x82\xF0\x93\x7C\x82\xB7\x82\xC6\x89\xF1\x95\x9C\x83""A\x83""C\x83""e\x83\x80\x82\xF0"
    "\x97\x8E\x82\xC6\x82\xB7",                                                                   // 敵を倒すと回復アイテムを落とす
    "\x88\xEA\x92\xE8\x8A\xD4\x8Au\x82\xC5\x83""A\x83""C\x83""e\x83\x80\x82\xF0\x8Fo\x8C\xBB\x82\xB3"
    "\x82\xB9\x82\xE9",                                                                           // 一定間隔でアイテムを出現させる
    "\x83""A\x83""C\x83""e\x83\x80\x8Fo\x8C\xBB\x8A\xD4\x8Au",                                    // アイテム出現間隔
};
constexpr char SECONDS_FORMAT[] = "%d\x95""b";  // %d秒

// Page 3's labels.
constexpr const char* PAGE3_LABELS[5] = {
    "\x83L\x83\x83\x83\x89\x83N\x83\x5E\x81\x5B",  // キャラクター
    "\x83\x5E\x83""C\x83v",                        // タイプ
    "\x83J\x83\x89\x81\x5B",                        // カラー
    "\x83\x8C\x83x\x83\x8B",                        // レベル
    "\x83\x60\x81\x5B\x83\x80",                     // チーム
};
constexpr const char* TYPE_NAMES[3] = {"TypeA", "TypeB", "TypeC"};

// Content texts: the machines' display names by machine id, and the titles of the
// twelve stage themes (as the starter music files carry them).
constexpr const char* MACHINE_NAMES[9] = {"Vanguard", "Harrier", "Bastion", "Lancer", "Wraith",
                                          "Corsair", "Halberd", "Mistral", "Paladin"};
constexpr const char* THEME_TITLES[12] = {"Iron Meadow", "Rust Canyon",  "Cold Foundry", "Glass Harbour",
                                          "Ember Yard",  "Slate Ridge",  "Hollow Dock",  "Signal Tower",
                                          "Cinder Lane", "Pale Reactor", "Last Hangar",  "Zero Orbit"};

constexpr char RANDOM_TEXT[] = "random";
constexpr int BGM_RANDOM = 13;

const char* team_name(uint8_t team) { return team == 0 ? "RED TEAM" : "BLUE TEAM"; }

// A value text as the rows show it, formatted into a 32-byte buffer.
struct Value_text {
    char text[32] = {};
    Value_text() = default;
    explicit Value_text(const char* s) { std::snprintf(text, sizeof text, "%s", s); }
    static Value_text number(const char* format, int32_t value) {
        Value_text v;
        std::snprintf(v.text, sizeof v.text, format, value);
        return v;
    }
};

Value_text music_text(int32_t bgm) {
    if (bgm == 0) return Value_text("no bgm");
    if (bgm == BGM_RANDOM) return Value_text(RANDOM_TEXT);
    if (bgm < 1 || bgm > 12) return Value_text();
    Value_text v;
    std::snprintf(v.text, sizeof v.text, "%s%s", NOTE_PREFIX, THEME_TITLES[bgm - 1]);
    return v;
}

void page_rules(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    const _GAMERULE& r = v.rule;
    const Value_text values[9] = {
        Value_text(r.game_type >= 0 && r.game_type < 4 ? GAME_TYPES[r.game_type] : ""),
        Value_text::number("%d", r.game_player_num),
        Value_text::number("%d", r.game_time),
        Value_text::number("%d", r.game_win),
        Value_text::number("%d %%", r.game_hp),
        Value_text::number("%d %%", r.game_dash),
        Value_text::number("%d %%", r.game_shot),
        music_text(r.game_bgm),
        v.map == s.map_count ? Value_text(RANDOM_TEXT) : Value_text::number("map%02d", v.map),
    };
    for (int i = 0; i < 9; ++i) draw_rule_row(s, page, i, false, PAGE0_LABELS[i], values[i].text);
}

void page_options(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    const bool flags[4] = {(v.rule.game_flg & GAME_FLG_FRIENDLY_FIRE) != 0, (v.rule.game_flg & GAME_FLG_OWN_GOAL) != 0,
                           (v.item_flags & FREE_ITEM_DROP) != 0, (v.item_flags & FREE_ITEM_TIMED) != 0};
    for (int i = 0; i < 4; ++i) draw_rule_row(s, page, i, true, PAGE1_LABELS[i], flags[i] ? "ON" : "OFF");
    draw_rule_row(s, page, 4, true, PAGE1_LABELS[4], Value_text::number(SECONDS_FORMAT, v.item_interval).text);
}

// A slot's machine icon and type badge (or "  ?  " for a value that names no machine).
void draw_slot_machine(const Game_Scene& s, const _PLAYERSLOT& slot, int32_t machines, int x, int y) {
    if (static_cast<uint32_t>(slot.character) >= static_cast<uint32_t>(machines)) {
        draw_text(s.font_large, "  ?  ", x, y);
        return;
    }
    const int id = machine_of_menu_index(slot.character);
    const float u = 0.25f * static_cast<float>(id % 4), v = 0.25f * static_cast<float>(id / 4);
    ui_image(s, SYSTEX_ICONS, static_cast<float>(x), static_cast<float>(y - 16), 48, 48, u, v, u + 0.25f, v + 0.25f);
    if (static_cast<uint32_t>(slot.type) >= 3) return;
    const float tu = 0.5f + 0.25f * static_cast<float>(slot.type % 2), tv = 0.75f + 0.125f * static_cast<float>(slot.type / 2);
    ui_image(s, SYSTEX_ICONS, static_cast<float>(x + 10), static_cast<float>(y + 18), 48, 24, tu, tv, tu + 0.25f,
             tv + 0.125f);
}

void page_participants(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    const int32_t machines = free_rule_machine_count(s.save_records.save_flags);
    const int rows = free_rule_players(v);
    for (int i = 0; i < rows; ++i) {
        const _PLAYERSLOT& slot = v.rule.slots[i];
        const int y = page.y0 + 80 + 48 * i;
        char name[sizeof slot.name + 1] = {};
        std::memcpy(name, slot.name, sizeof slot.name);
        draw_text(s.font_large, name, page.x0 + 26, y);
        draw_slot_machine(s, slot, machines, page.x0 + 170, y);
        draw_text(s.font_large, Value_text::number("LV %02d", slot.slot).text, page.x0 + 240, y);
        if (rule_team_game(v.rule)) draw_text(s.font_large, team_name(slot.team), page.x0 + 320, y);
    }
    if (s.menu_item >= 0 && s.menu_item < rows) {
        const float y = static_cast<float>(page.y0 + 80 + 48 * s.menu_item);
        fill_rect(ui_device(s), UI_HIGHLIGHT, static_cast<float>(page.x0 + 26), y, static_cast<float>(page.x0 + 154),
                  y + 16);
    }
}

Value_text machine_text(int32_t c, int32_t machines) {
    if (c < 0 || c > 8 || c == machines) return Value_text(RANDOM_TEXT);
    return Value_text(MACHINE_NAMES[machine_of_menu_index(c)]);
}

void page_slot(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    const _PLAYERSLOT& slot = s.slot_edit;
    const Value_text values[5] = {
        machine_text(slot.character, free_rule_machine_count(s.save_records.save_flags)),
        Value_text(slot.type >= 0 && slot.type < 3 ? TYPE_NAMES[slot.type] : RANDOM_TEXT),
        slot.colour >= 0 && slot.colour < 4 ? Value_text::number("%d", slot.colour) : Value_text(RANDOM_TEXT),
        Value_text::number("%d", slot.slot),
        Value_text(team_name(slot.team)),
    };
    const int rows = rule_team_game(v.rule) ? 5 : 4;
    for (int i = 0; i < rows; ++i) draw_rule_row(s, page, i, false, PAGE3_LABELS[i], values[i].text);
}

} // namespace

Rule_page draw_rule_page(const Game_Scene& s, float cx, float cy, const char* title) {
    const float x0 = cx - 368, y0 = cy - 236;
    draw_window_frame(s, x0, y0, x0 + 432, y0 + 480);
    const Rule_page page{static_cast<int>(x0), static_cast<int>(y0)};
    draw_rule_label(s, title, page.x0 + 42, page.y0 + 32);
    return page;
}

int rule_line_y(const Rule_page& page, int row, bool two_line) {
    return two_line ? page.y0 + 112 + 64 * row : page.y0 + 80 + 32 * row;
}

void draw_rule_label(const Game_Scene& s, const char* text, int x, int y) {
    draw_text_rgba(s.font_large, text, x, y, UI_OLIVE.r, UI_OLIVE.g, UI_OLIVE.b, UI_OLIVE.a, 1, 1, 1, 1);
}

void draw_rule_row(const Game_Scene& s, const Rule_page& page, int row, bool two_line, const char* label,
                   const char* value, const Rule_arrows& arrows) {
    const int line = rule_line_y(page, row, two_line);
    draw_rule_label(s, label, page.x0 + 26, two_line ? line - 32 : line);
    draw_text(s.font_large, "<<", page.x0 + arrows.left_arrow, line);
    draw_text(s.font_large, ">>", page.x0 + RIGHT_ARROW, line);
    draw_text(s.font_large, value, page.x0 + arrows.value_left + (arrows.value_span - text_width_large(value)) / 2,
              line);
}

void draw_rule_highlight(const Game_Scene& s, const Rule_page& page, int item, int side, bool two_line,
                         const Rule_arrows& arrows) {
    if (item < 0 || item > 15) return;
    const float y = static_cast<float>(rule_line_y(page, item, two_line));
    int left = page.x0 + 160, right = page.x0 + 400;
    if (side == 0) left = page.x0 + arrows.left_arrow, right = left + 16;
    else if (side == 1) left = page.x0 + RIGHT_ARROW, right = left + 16;
    fill_rect(ui_device(s), UI_HIGHLIGHT, static_cast<float>(left), y, static_cast<float>(right), y + 16);
}

void draw_rule_map_preview(const Game_Scene& s, const Rule_page& page) {
    // A failed load may have left the holder empty with the flag set: nothing is drawn then.
    if (!s.map_preview_loaded || ui_holder_empty(s.map_preview)) return;
    draw_sprite(ui_device(s), s.map_preview, 0, 0.0f, 0.0f, 0.0f, 192.0f, 96.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                static_cast<float>(page.x0 + 184), static_cast<float>(page.y0 + 368), 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
}

void draw_rule_page_buttons(const Game_Scene& s, int item, float cx, float cy) {
    const float x = cx + 208;
    ui_image(s, SYSTEX_BUTTONS, x, cy - 96, 256, 128, 0.5f, 0.625f, 1.0f, 0.875f, UI_GREY_FLAGS, UI_GREY);
    if (item != RULE_ITEM_OK && item != RULE_ITEM_BACK) return;
    const bool ok = item == RULE_ITEM_OK;
    const float top = ok ? cy - 96 : cy - 32, v = ok ? 0.625f : 0.75f;
    ui_image(s, SYSTEX_BUTTONS, x, top, 256, 64, 0.5f, v, 1.0f, v + 0.125f, 0, UI_OPAQUE, true);
    draw_markers(s, x, top);
}

void draw_offline_rule_screen(Game_Scene& s, float cx, float cy) {
    const Free_rule_view v = read_free_rule(s.free_rule);
    const int item = s.menu_item, side = s.menu_side;
    switch (s.menu_cursor) {
    case 0: {
        const Rule_page page = draw_rule_page(s, cx, cy, TITLE_RULES_1);
        page_rules(s, page, v);
        draw_rule_highlight(s, page, item, side, false);
        draw_rule_map_preview(s, page);
        break;
    }
    case 1: {
        const Rule_page page = draw_rule_page(s, cx, cy, TITLE_RULES_2);
        page_options(s, page, v);
        draw_rule_highlight(s, page, item, side, true);
        break;
    }
    case 2:
        page_participants(s, draw_rule_page(s, cx, cy, TITLE_CHARACTERS), v);
        break;
    case 3: {
        char title[128];
        char name[sizeof s.slot_edit.name + 1] = {};
        std::memcpy(name, s.slot_edit.name, sizeof s.slot_edit.name);
        std::snprintf(title, sizeof title, "%s   %s", TITLE_CHARACTERS, name);
        const Rule_page page = draw_rule_page(s, cx, cy, title);
        page_slot(s, page, v);
        draw_rule_highlight(s, page, item, side, false);
        break;
    }
    default:
        return;
    }
    draw_rule_page_buttons(s, item, cx, cy);
}
