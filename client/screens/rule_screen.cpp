/*
 * Draws the rule pages of two screens, the offline one from the scene's free rules and the network
 * one from a rule passed in. Each entry function picks its page by menu_cursor, and draw_rule_page
 * draws the window and hands back the corner that the page's rows, highlight and preview are
 * measured from. Page functions turn rule values into short texts and pair them by index with a
 * label table. The order is window, rows, highlight, preview and then buttons, so that later
 * drawing lies over earlier. A menu_cursor that names no page draws nothing.
 */
#include "client/screens/rule_screen.h"

#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/screens/free_rules.h"
#include "client/screens/lobby_rule_panel.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"
#include "data/chara/machine_names.h"
#include "game/records/game_type.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int SYSTEX_ICONS = 7;
// Shared by draw_rule_row and draw_rule_highlight, so the arrow and its bar stay together. It is
// also where the value span ends: 176 + 208 by default and 208 + 176 on the machines page both
// give 384.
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
// Indexed directly by game_type, so the order is part of the rule's meaning. The longest text
// takes 23 bytes, which fits a Value_text.
constexpr const char* GAME_TYPES[GAME_TYPE_RULE_LAST + 1] = {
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
// Used as the format of Value_text::number, so it must keep exactly one %d.
constexpr char SECONDS_FORMAT[] = "%d\x95""b";  // %d秒

// Page 3's labels.
constexpr const char* PAGE3_LABELS[5] = {
    "\x83L\x83\x83\x83\x89\x83N\x83\x5E\x81\x5B",  // キャラクター
    "\x83\x5E\x83\x43\x83v",                      // タイプ
    "\x83J\x83\x89\x81\x5B",                        // カラー
    "\x83\x8C\x83x\x83\x8B",                        // レベル
    "\x83\x60\x81\x5B\x83\x80",                     // チーム
};
constexpr const char* TYPE_NAMES[3] = {"TypeA", "TypeB", "TypeC"};

// Content texts: the titles of the twelve stage themes (as the starter music files
// carry them). Machines are named from the one table of display names.
constexpr const char* THEME_TITLES[12] = {"Iron Meadow", "Rust Canyon",  "Cold Foundry", "Glass Harbour",
                                          "Ember Yard",  "Slate Ridge",  "Hollow Dock",  "Signal Tower",
                                          "Cinder Lane", "Pale Reactor", "Last Hangar",  "Zero Orbit"};

// The network pages' own texts.
constexpr char TITLE_RULES_3[] = "\x83Q\x81\x5B\x83\x80\x83\x8B\x81\x5B\x83\x8B\x91I\x91\xF0\x82R";  // ゲームルール選択３
constexpr char TITLE_MACHINES[] = "\x91I\x91\xF0\x89\xC2\x94\x5C\x83L\x83\x83\x83\x89";  // 選択可能キャラ
// The music modes of a network rule: 0 none, 1 the tracks in turn, 13 a random track,
// 32 the participants' machines' own.
constexpr char MUSIC_NONE[] = "\x96\xB3\x82\xB5";                              // 無し
constexpr char MUSIC_IN_TURN[] = "\x8F\x87\x94\xD4\x82\xC9\x89\x89\x91t";      // 順番に演奏
constexpr char MUSIC_RANDOM[] = "\x83\x89\x83\x93\x83_\x83\x80";                // ランダム
constexpr char MUSIC_MACHINES[] =
    "\x93o\x8F\xEA\x83L\x83\x83\x83\x89\x82\xC9\x82\xA0\x82\xED\x82\xB9\x82\xE9";  // 登場キャラにあわせる
// In the order of the values in net_page_teams. Labels go straight to draw_rule_row, so the
// 31-byte limit of Value_text does not bind them; the last one is 32 bytes long.
constexpr const char* PAGE3_NET_LABELS[6] = {
    "\x83`\x81[\x83\x80\x91I\x91\xF0\x83\x89\x83\x93\x83_\x83\x80",                        // チーム選択ランダム
    "\x83`\x81[\x83\x80\x90l\x90\x94\x82\xF0\x8B\xCF\x93\x99\x82\xC9\x82\xB7\x82\xE9",    // チーム人数を均等にする
    "\x90l\x90\x94\x95s\x91\xAB\x82\xCC\x8F\xEA\x8D\x87\x82\xCD""CPU\x82\xF0\x8EQ\x90\xED\x82\xB3\x82\xB9"
    "\x82\xE9",                                                                      // 人数不足の場合はCPUを参戦させる
    "\x82""b\x82o\x82t\x82k\x82u",                                                 // ＣＰＵＬＶ
    "\x92\xCA\x90M\x83X\x83L\x83""b\x83v",                                          // 通信スキップ
    "\x83L\x83\x83\x83\x89\x83N\x83^\x81[\x83Z\x83\x8C\x83N\x83g\x83V\x81[\x83N\x83\x8C\x83""b\x83g",  // キャラクターセレクトシークレット
};
constexpr char NO_SKIP[] = "\x83X\x83L\x83""b\x83v\x82\xC8\x82\xB5";  // スキップなし
// The machines page: its left arrow and value stand further right.
constexpr Rule_arrows MACHINE_ARROWS{192, 208, 176};
// Serves both as the loop bound over game_usechara and as the row count that limits the highlight,
// so the two cannot drift apart.
constexpr int MACHINE_ROWS = 9;

constexpr char RANDOM_TEXT[] = "random";
// One past the twelve theme numbers 1 to 12. Both music_text and net_music_text treat it as the
// random choice.
constexpr int BGM_RANDOM = 13;

// Only 0 is red; any other value reads as blue.
const char* team_name(uint8_t team) { return team == 0 ? "RED TEAM" : "BLUE TEAM"; }

// A value text as the rows show it, formatted into a 32-byte buffer.
struct Value_text {
    // Zeroed, so a default Value_text is an empty string and its row shows no value.
    char text[32] = {};
    Value_text() = default;
    // snprintf cuts at 31 bytes and still terminates. The cut counts bytes, so a longer CP932 text
    // could lose half of a two-byte character; keep texts within 31 bytes.
    explicit Value_text(const char* s) { std::snprintf(text, sizeof text, "%s", s); }
    // The format must take exactly one int, since nothing checks it against the argument.
    static Value_text number(const char* format, int32_t value) {
        Value_text v;
        std::snprintf(v.text, sizeof v.text, format, value);
        return v;
    }
};

// Here 1 to 12 name single themes, unlike net_music_text, where 1 means all tracks in turn.
Value_text music_text(int32_t bgm) {
    if (bgm == 0) return Value_text("no bgm");
    if (bgm == BGM_RANDOM) return Value_text(RANDOM_TEXT);
    // Guards the table lookup below; a number outside the themes leaves the value blank.
    if (bgm < 1 || bgm > 12) return Value_text();
    Value_text v;
    // Themes count from 1 and the table from 0: bgm 3 reads entry 2 and gives the note sign
    // followed by "Cold Foundry".
    std::snprintf(v.text, sizeof v.text, "%s%s", NOTE_PREFIX, THEME_TITLES[bgm - 1]);
    return v;
}

// The match rules page: both screens show the same rows and differ only in their
// music and map texts.
void rows_match_rules(const Game_Scene& s, const Rule_page& page, const _GAMERULE& r, const Value_text& music,
                      const Value_text& map) {
    // Same order as PAGE0_LABELS. The array owns its texts, so the pointers handed to
    // draw_rule_row stay valid through the loop.
    const Value_text values[9] = {
        Value_text(r.game_type >= 0 && r.game_type <= GAME_TYPE_RULE_LAST ? GAME_TYPES[r.game_type] : ""),
        Value_text::number("%d", r.game_player_num),
        Value_text::number("%d", r.game_time),
        Value_text::number("%d", r.game_win),
        Value_text::number("%d %%", r.game_hp),
        Value_text::number("%d %%", r.game_dash),
        Value_text::number("%d %%", r.game_shot),
        music,
        map,
    };
    // The ninth row lands at y0 + 80 + 32 * 8 = y0 + 336, which leaves the space from y0 + 368 for
    // the map preview.
    for (int i = 0; i < 9; ++i) draw_rule_row(s, page, i, false, PAGE0_LABELS[i], values[i].text);
}

// A map equal to map_count, one past the last map index, stands for a random map. Others are
// padded to two digits, so 7 shows as "map07".
void page_rules(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    rows_match_rules(s, page, v.rule, music_text(v.rule.game_bgm),
                     v.map == s.map_count ? Value_text(RANDOM_TEXT) : Value_text::number("map%02d", v.map));
}

// Callers may pass a masked bit as it is: any nonzero result converts to true.
const char* on_off(bool on) { return on ? "ON" : "OFF"; }

// The options page of both screens: two rule bits, two item bits and the interval.
void rows_options(const Game_Scene& s, const Rule_page& page, int32_t game_flg, uint8_t item_flags,
                  int32_t item_interval) {
    // In the order of the first four PAGE1_LABELS. The first pair comes from the rule's bits and
    // the second from the item bits, two separate fields.
    const bool flags[4] = {(game_flg & GAME_FLG_FRIENDLY_FIRE) != 0, (game_flg & GAME_FLG_OWN_GOAL) != 0,
                           (item_flags & FREE_ITEM_DROP) != 0, (item_flags & FREE_ITEM_TIMED) != 0};
    for (int i = 0; i < 4; ++i) draw_rule_row(s, page, i, true, PAGE1_LABELS[i], on_off(flags[i]));
    draw_rule_row(s, page, 4, true, PAGE1_LABELS[4], Value_text::number(SECONDS_FORMAT, item_interval).text);
}

// The item settings come from the view itself, not from its rule; the network screen passes the
// item fields of its _GAMERULE instead.
void page_options(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    rows_options(s, page, v.rule.game_flg, v.item_flags, v.item_interval);
}

// The four known modes get a text and any other number a blank value, so a theme number such as 5
// shows nothing here.
Value_text net_music_text(int32_t bgm) {
    switch (bgm) {
    case 0: return Value_text(MUSIC_NONE);
    case 1: return Value_text(MUSIC_IN_TURN);
    case BGM_RANDOM: return Value_text(MUSIC_RANDOM);
    case 32: return Value_text(MUSIC_MACHINES);
    default: return Value_text();
    }
}

// The network screen's third page: teams, computer players, network skip, secret selection.
void net_page_teams(const Game_Scene& s, const Rule_page& page, const _GAMERULE& r) {
    // In the order of PAGE3_NET_LABELS. A key_rate of 0 is shown as words rather than as a number.
    const Value_text values[6] = {
        Value_text(on_off(r.game_flg & GAME_FLG_RANDOM_TEAM)),
        Value_text(on_off(r.game_flg & GAME_FLG_BALANCE_TEAM)),
        Value_text(on_off(r.game_flg & GAME_FLG_CPU_FILL)),
        Value_text::number("%d", r.game_cpulv),
        r.key_rate == 0 ? Value_text(NO_SKIP) : Value_text::number("%d", r.key_rate),
        Value_text(on_off(r.game_flg & GAME_FLG_HIDDEN_MACHINES)),
    };
    for (int i = 0; i < 6; ++i) draw_rule_row(s, page, i, true, PAGE3_NET_LABELS[i], values[i].text);
}

// The machines that may be chosen, by menu index, each named as the selection names it.
void net_page_machines(const Game_Scene& s, const Rule_page& page, const _GAMERULE& r) {
    // The index into game_usechara is the menu index, and only the name goes through
    // machine_of_menu_index. Exactly 1 reads as ON, any other value as OFF.
    for (int i = 0; i < MACHINE_ROWS; ++i)
        draw_rule_row(s, page, i, false, machine_display_name(machine_of_menu_index(i)), on_off(r.game_usechara[i] == 1),
                      MACHINE_ARROWS);
}

// A slot's machine icon and type badge (or "  ?  " for a value that names no machine).
void draw_slot_machine(const Game_Scene& s, const _PLAYERSLOT& slot, int32_t machines, int x, int y) {
    // The unsigned cast folds two tests into one: -1 becomes 4294967295 and fails the same
    // comparison as a number that is too large.
    if (static_cast<uint32_t>(slot.character) >= static_cast<uint32_t>(machines)) {
        draw_text(s.font_large, "  ?  ", x, y);
        return;
    }
    // The slot stores a menu position, while the icon sheet is laid out by machine id, so it must
    // be translated first.
    const int id = machine_of_menu_index(slot.character);
    // Icons sit in a grid of four columns, each cell a quarter of the texture: id 6 is column 2,
    // row 1, so u = 0.5 and v = 0.25.
    const float u = 0.25f * static_cast<float>(id % 4), v = 0.25f * static_cast<float>(id / 4);
    // Starting 16 above the text line, the 48-pixel icon ends at y + 32, just where the next row's
    // icon begins.
    ui_image(s, SYSTEX_ICONS, static_cast<float>(x), static_cast<float>(y - 16), 48, 48, u, v, u + 0.25f, v + 0.25f);
    // A type outside 0 to 2 keeps the icon and only drops the badge; the cast catches negative
    // values too.
    if (static_cast<uint32_t>(slot.type) >= 3) return;
    // Badges are a quarter wide and an eighth high, two to a line: types 0 and 1 share v = 0.75,
    // and type 2 starts the next line at u = 0.5, v = 0.875.
    const float tu = 0.5f + 0.25f * static_cast<float>(slot.type % 2), tv = 0.75f + 0.125f * static_cast<float>(slot.type / 2);
    ui_image(s, SYSTEX_ICONS, static_cast<float>(x + 10), static_cast<float>(y + 18), 48, 24, tu, tv, tu + 0.25f,
             tv + 0.125f);
}

void page_participants(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    const int32_t machines = free_rule_machine_count(s.save_records.save_flags);
    // Bounds the reads of rule.slots below, so it must not exceed that array's length.
    const int rows = free_rule_players(v);
    for (int i = 0; i < rows; ++i) {
        const _PLAYERSLOT& slot = v.rule.slots[i];
        const int y = page.y0 + 80 + 48 * i;
        // One byte longer than the field and zeroed, so a name that fills the whole field still
        // ends in a terminator.
        char name[sizeof slot.name + 1] = {};
        std::memcpy(name, slot.name, sizeof slot.name);
        draw_text(s.font_large, name, page.x0 + 26, y);
        draw_slot_machine(s, slot, machines, page.x0 + 170, y);
        draw_text(s.font_large, Value_text::number("LV %02d", slot.slot).text, page.x0 + 240, y);
        if (rule_team_game(v.rule)) draw_text(s.font_large, team_name(slot.team), page.x0 + 320, y);
    }
    // This page marks a row by its name alone, a bar of 128 x 16, in place of draw_rule_highlight.
    // A menu item outside the listed rows gets no bar.
    if (s.menu_item >= 0 && s.menu_item < rows) {
        const float y = static_cast<float>(page.y0 + 80 + 48 * s.menu_item);
        fill_rect(ui_device(s), UI_HIGHLIGHT, static_cast<float>(page.x0 + 26), y, static_cast<float>(page.x0 + 154),
                  y + 16);
    }
}

// The value equal to the machine count is the random choice: with 7 machines, 7 reads "random" and
// 6 is still named. The range test also keeps bad indices out of machine_of_menu_index.
Value_text machine_text(int32_t c, int32_t machines) {
    if (c < 0 || c > 8 || c == machines) return Value_text(RANDOM_TEXT);
    return Value_text(machine_display_name(machine_of_menu_index(c)));
}

void page_slot(const Game_Scene& s, const Rule_page& page, const Free_rule_view& v) {
    // The page shows the slot being edited, not one in v.rule.slots; the view is needed only to
    // tell whether the rule has teams.
    const _PLAYERSLOT& slot = s.slot_edit;
    const Value_text values[5] = {
        machine_text(slot.character, free_rule_machine_count(s.save_records.save_flags)),
        Value_text(slot.type >= 0 && slot.type < 3 ? TYPE_NAMES[slot.type] : RANDOM_TEXT),
        slot.colour >= 0 && slot.colour < 4 ? Value_text::number("%d", slot.colour) : Value_text(RANDOM_TEXT),
        Value_text::number("%d", slot.slot),
        Value_text(team_name(slot.team)),
    };
    // The team is the last row, so leaving it out moves no other row.
    const int rows = rule_team_game(v.rule) ? 5 : 4;
    for (int i = 0; i < rows; ++i) draw_rule_row(s, page, i, false, PAGE3_LABELS[i], values[i].text);
}

} // namespace

Rule_page_frame rule_page_frame(float cx, float cy) { return {cx - 368, cy - 236, cx + 64, cy + 244}; }

Rule_page draw_rule_page(const Game_Scene& s, float cx, float cy, const char* title) {
    const Rule_page_frame f = rule_page_frame(cx, cy);
    draw_window_frame(s, f.left, f.top, f.right, f.bottom);
    // The cast drops the fraction for text and rows, while the window frame keeps it: a left edge
    // of 32.5 gives x0 = 32.
    const Rule_page page{static_cast<int>(f.left), static_cast<int>(f.top)};
    draw_rule_label(s, title, page.x0 + 42, page.y0 + 32);
    return page;
}

// Rows and highlight both take their y from here, so a change of spacing moves them together. Row
// 2 is at y0 + 144 on one line, or at y0 + 240 with two.
int rule_line_y(const Rule_page& page, int row, bool two_line) {
    return two_line ? page.y0 + 112 + 64 * row : page.y0 + 80 + 32 * row;
}

void draw_rule_label(const Game_Scene& s, const char* text, int x, int y) {
    draw_text_rgba(s.font_large, text, x, y, UI_OLIVE.r, UI_OLIVE.g, UI_OLIVE.b, UI_OLIVE.a, 1, 1, 1, 1);
}

void draw_rule_row(const Game_Scene& s, const Rule_page& page, int row, bool two_line, const char* label,
                   const char* value, const Rule_arrows& arrows) {
    const int line = rule_line_y(page, row, two_line);
    // A two-line label goes back up by the 32 that rule_line_y added for the arrows.
    draw_rule_label(s, label, page.x0 + 26, two_line ? line - 32 : line);
    draw_text(s.font_large, "<<", page.x0 + arrows.left_arrow, line);
    draw_text(s.font_large, ">>", page.x0 + RIGHT_ARROW, line);
    // Half the spare width goes on each side: a 48-pixel value in the default span starts at 176 +
    // (208 - 48) / 2 = 256. A value wider than the span spills over both ends.
    draw_text(s.font_large, value, page.x0 + arrows.value_left + (arrows.value_span - text_width_large(value)) / 2,
              line);
}

void draw_rule_highlight(const Game_Scene& s, const Rule_page& page, int item, int side, bool two_line,
                         const Rule_arrows& arrows) {
    // Items above 15 are not rows: the page buttons are drawn by draw_rule_page_buttons.
    if (item < 0 || item > 15) return;
    const float y = static_cast<float>(rule_line_y(page, item, two_line));
    // The bar for the whole line, used for any side but 0 and 1. It ends at 400, the right arrow's
    // 384 plus its 16 pixels, and does not depend on the arrows argument.
    int left = page.x0 + 160, right = page.x0 + 400;
    if (side == 0) left = page.x0 + arrows.left_arrow, right = left + 16;
    else if (side == 1) left = page.x0 + RIGHT_ARROW, right = left + 16;
    fill_rect(ui_device(s), UI_HIGHLIGHT, static_cast<float>(left), y, static_cast<float>(right), y + 16);
}

void draw_rule_map_preview(const Game_Scene& s, const Rule_page& page) {
    // A failed load may have left the holder empty with the flag set: nothing is drawn then.
    if (!s.map_preview_loaded || ui_holder_empty(s.map_preview)) return;
    // Covers y0 + 368 to y0 + 464, below the ninth one-line row and inside the 480-pixel window.
    draw_sprite(ui_device(s), s.map_preview, 0, 0.0f, 0.0f, 0.0f, 192.0f, 96.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                static_cast<float>(page.x0 + 184), static_cast<float>(page.y0 + 368), 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
}

void draw_rule_page_buttons(const Game_Scene& s, int item, float cx, float cy) {
    const float x = ui_button_pair_x(cx);
    // One image holds both buttons, so both are laid down dimmed first and the selected one is
    // drawn over its half.
    ui_image(s, SYSTEX_BUTTONS, x, cy - 96, 256, 128, 0.5f, 0.625f, 1.0f, 0.875f, UI_GREY_FLAGS, UI_GREY);
    if (item != RULE_ITEM_OK && item != RULE_ITEM_BACK) return;
    const bool ok = item == RULE_ITEM_OK;
    // The back button is 64 pixels lower on the screen and 0.125 lower in the texture, the same
    // half of the dimmed pair.
    const float top = ok ? cy - 96 : cy - 32, v = ok ? 0.625f : 0.75f;
    ui_image(s, SYSTEX_BUTTONS, x, top, 256, 64, 0.5f, v, 1.0f, v + 0.125f, 0, UI_OPAQUE, true);
    draw_markers(s, x, top);
}

void draw_offline_rule_screen(Game_Scene& s, float cx, float cy) {
    // Read once, so all parts of the page drawn in this call show the same rules.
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
        // The inner call runs before page_participants starts, so the window is drawn before the
        // rows. The row marking is done inside page_participants.
        page_participants(s, draw_rule_page(s, cx, cy, TITLE_CHARACTERS), v);
        break;
    case 3: {
        char title[128];
        // The extra zero byte ends a name that fills its field, which the %s below relies on.
        char name[sizeof s.slot_edit.name + 1] = {};
        std::memcpy(name, s.slot_edit.name, sizeof s.slot_edit.name);
        std::snprintf(title, sizeof title, "%s   %s", TITLE_CHARACTERS, name);
        const Rule_page page = draw_rule_page(s, cx, cy, title);
        page_slot(s, page, v);
        draw_rule_highlight(s, page, item, side, false);
        break;
    }
    default:
        // Leaves the function rather than the switch, so no buttons appear without a page.
        return;
    }
    draw_rule_page_buttons(s, item, cx, cy);
}

// Pages are numbered from 1 here, not from 0 as on the offline screen. Each case also records its
// row count, spacing and arrows, which the shared highlight call after the switch needs to match
// the rows just drawn.
void draw_net_rule_screen(Game_Scene& s, const _GAMERULE& rule, float cx, float cy) {
    Rule_page page;
    // Must equal the number of rows the chosen page draws: too large a count would let the
    // highlight fall on an empty line.
    int rows = 0;
    bool two_line = false;
    Rule_arrows arrows;
    switch (s.menu_cursor) {
    case 1:
        page = draw_rule_page(s, cx, cy, TITLE_RULES_1);
        // The map is shown by number without a random case, unlike page_rules.
        rows_match_rules(s, page, rule, net_music_text(rule.game_bgm), Value_text::number("map%02d", rule.map_number));
        rows = 9;
        break;
    case 2:
        page = draw_rule_page(s, cx, cy, TITLE_RULES_2);
        rows_options(s, page, rule.game_flg, rule.item_flg, rule.item_time);
        rows = 5;
        two_line = true;
        break;
    case 3:
        page = draw_rule_page(s, cx, cy, TITLE_RULES_3);
        net_page_teams(s, page, rule);
        rows = 6;
        two_line = true;
        break;
    case 4:
        page = draw_rule_page(s, cx, cy, TITLE_MACHINES);
        net_page_machines(s, page, rule);
        rows = MACHINE_ROWS;
        arrows = MACHINE_ARROWS;
        break;
    default:
        return;
    }
    // Only a row the page has is highlighted.
    if (s.menu_item < rows) draw_rule_highlight(s, page, s.menu_item, s.menu_side, two_line, arrows);
    // Only the first page has the map row and the free space beneath its rows that the preview
    // fills.
    if (s.menu_cursor == 1) draw_rule_map_preview(s, page);
    draw_rule_page_buttons(s, s.menu_item, cx, cy);
}
