#pragma once
// The rule screens' drawing: what every rule page shares (its window and title, rows
// with a label and "<<" value ">>" arrows, the red highlight of the selected row or
// arrow, the map preview and the OK/back page buttons), and the free battle's four
// pages. Positions are offsets from the page's top-left corner (x0, y0) =
// (cx - 368, cy - 236).
#include "game/records/game_type.h"
#include "game/records/rule_records.h"

#include <cstdint>

class Game_Scene;

// Team rule types are the even ones (bit 0 clear).
inline bool rule_team_game(const _GAMERULE& rule) { return game_type_team(rule.game_type); }

// The page's corner, truncated to pixels.
struct Rule_page {
    int x0 = 0, y0 = 0;
};

// Where a row's arrows and value go, as offsets from x0: the left arrow, and the
// span the value is centred in. The right arrow is always at 384.
struct Rule_arrows {
    int left_arrow = 160;
    int value_left = 176;
    int value_span = 208;
};

// The page's window: 432 x 480 from (cx - 368, cy - 236).
struct Rule_page_frame {
    float left = 0, top = 0, right = 0, bottom = 0;
};
Rule_page_frame rule_page_frame(float cx, float cy);

// The window frame and the page title.
Rule_page draw_rule_page(const Game_Scene& scene, float cx, float cy, const char* title);
// The y of row i's arrow line: one-line rows at y0 + 80 + 32i, two-line rows with
// their label at y0 + 80 + 64i and the arrows 32 lower.
int rule_line_y(const Rule_page& page, int row, bool two_line);
// A label in the labels' colours.
void draw_rule_label(const Game_Scene& scene, const char* text, int x, int y);
// A row: its label, the arrows and its value centred between them.
void draw_rule_row(const Game_Scene& scene, const Rule_page& page, int row, bool two_line, const char* label,
                   const char* value, const Rule_arrows& arrows = {});
// The highlight of the selected row (item 0..15): the left arrow (side 0), the right
// arrow (1) or the whole arrow line (2).
void draw_rule_highlight(const Game_Scene& scene, const Rule_page& page, int item, int side, bool two_line,
                         const Rule_arrows& arrows = {});
// The map preview when one is loaded: 192 x 96 at (x0 + 184, y0 + 368).
void draw_rule_map_preview(const Game_Scene& scene, const Rule_page& page);
// The OK and back buttons, dimmed, the selected one (item 16 or 17) lit and marked.
void draw_rule_page_buttons(const Game_Scene& scene, int item, float cx, float cy);

// The free battle's rule pages (menu_cursor 0..3) from the scene's free rules.
void draw_offline_rule_screen(Game_Scene& scene, float cx, float cy);
