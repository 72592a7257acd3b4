// The text boards laid over the menus and battles: the player box of the
// single-player selection, the goal panel, the network rule notice, the story status
// board and the two player tables with their team totals and results. They only read
// the match world, its players, the scene and the received rule, and draw.
//
// Everything they read may come from the network (names, counters, kinds, teams,
// the player count), so each value is checked before it picks a texture cell, an
// array entry or a player: a kind or type with no cell on the icon sheet shows no
// icon or badge, a missing team counter reads 0, names are read only within their
// fields, and players are taken only from the world's own table.
#include "client/battle/battle_panels.h"

#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"
#include "game/match/match.h"
#include "game/records/game_type.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// CP932 texts of the boards.
constexpr char NAME_LINE[] = "\x96\xBC\x91O:%s";                                             // 名前:%s
constexpr char GOAL_LABEL[] = "\x8F\x9F\x97\x98\x8F\xF0\x8C\x8F";                             // 勝利条件
constexpr char GOAL_DEFEAT_N[] = "\x93G\x82\xF0%d\x91\xCC\x93|\x82\xB9\x81I";                 // 敵を%d体倒せ！
constexpr char GOAL_DEFEAT_ALL[] = "\x93G\x82\xF0\x9Fr\x96\xC5\x82\xB9\x82\xE6\x81I";          // 敵を殲滅せよ！
constexpr char GOAL_TARGETS_N[] =
    "\x83^\x81[\x83Q\x83\x62\x83g\x82\xF0%d\x91\xCC\x93|\x82\xB9\x81I";                        // ターゲットを%d体倒せ！
constexpr char GOAL_TARGETS_ALL[] =
    "\x83^\x81[\x83Q\x83\x62\x83g\x82\xF0\x9Fr\x96\xC5\x82\xB9\x82\xE6\x81I";                   // ターゲットを殲滅せよ！
constexpr char MATCH_RUNNING[] = "\x8C\xBB\x8D\xDD\x91\xCE\x90\xED\x92\x86\x82\xC5\x82\xB7";  // 現在対戦中です
constexpr char PLEASE_WAIT[] =
    "\x82\xB5\x82\xCE\x82\xE7\x82\xAD\x82\xA8\x91\xD2\x82\xBF\x82\xAD\x82\xBE\x82\xB3\x82\xA2"; // しばらくお待ちください
constexpr char RULE_LABEL[] = "\x83\x8B\x81[\x83\x8B";                                         // ルール
constexpr char TEAM_DEATHMATCH[] = "\x83`\x81[\x83\x80\x83\x66\x83X\x83}\x83\x62\x83`";         // チームデスマッチ
constexpr char DEATHMATCH[] = "\x83\x66\x83X\x83}\x83\x62\x83`";                              // デスマッチ

constexpr const char* LEVEL_NAMES[] = {"Level Easy", "Level Normal", "Level Hard", "Level VeryHard",
                                       "Level Nightmare"};

constexpr int SYSTEX_ICONS = 7;                 // machine icons and type badges
constexpr uint32_t ICON_GREYED = 0xff404040u;   // a downed player's icon
constexpr int ICON_CELLS = 16;                  // 4 x 4 cells on the sheet
constexpr int BADGE_TYPES = 4;                  // 2 x 2 cells in its lower right quarter
constexpr int FIRST_BADGELESS_KIND = 13;        // large machines carry no type badge
constexpr int TARGET_CORE_KIND = 13;            // the target core of the target rules
constexpr int32_t OUT_OF_PLAY_MOTION = 0x1000;

enum class Style { plain, lime, olive, red, blue };

void text_at(const Game_Scene& s, Style style, float x, float y, const char* text) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (style == Style::plain) {
        draw_text(s.font_large, text, ix, iy);
        return;
    }
    const Ui_rgba& sh = style == Style::lime    ? UI_LIME
                        : style == Style::olive ? UI_OLIVE
                        : style == Style::red   ? UI_RED
                                                : UI_BLUE;
    draw_text_rgba(s.font_large, text, ix, iy, sh.r, sh.g, sh.b, sh.a, UI_WHITE.r, UI_WHITE.g, UI_WHITE.b,
                   UI_WHITE.a);
}

[[gnu::format(printf, 5, 6)]] void text_format(const Game_Scene& s, Style style, float x, float y, const char* format,
                                               ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text_at(s, style, x, y, line);
}

// A name field's text up to its terminator, never past the field (a received name
// may fill it to the last byte).
template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

void draw_play_time(const Game_Scene& s, float x, float y) {
    const uint32_t f = s.frame_counter;
    text_format(s, Style::plain, x, y, "Play Time % 3d:%02d", static_cast<int>(f / 3600u),
                static_cast<int>(f % 3600u / 60u));
}

// The machine icon with its top-left corner at (x, y) and, for the small machines,
// the type badge 10 pixels right and down. A kind or type with no cell on the sheet
// draws nothing for it.
void draw_machine_icon(const Game_Scene& s, int32_t kind, int32_t type, float x, float y, uint32_t diffuse) {
    if (kind < 0 || kind >= ICON_CELLS) return;
    const float u = 0.25f * static_cast<float>(kind % 4), v = 0.25f * static_cast<float>(kind / 4);
    ui_sprite(s, SYSTEX_ICONS, x, y, 0.0f, 0.0f, 48.0f, 48.0f, u, v, u + 0.25f, v + 0.25f, 0.0f, 0, diffuse, false);
    if (kind >= FIRST_BADGELESS_KIND || type < 0 || type >= BADGE_TYPES) return;
    const float bu = 0.5f + 0.25f * static_cast<float>(type % 2), bv = 0.75f + 0.125f * static_cast<float>(type / 2);
    ui_sprite(s, SYSTEX_ICONS, x + 10.0f, y + 10.0f, 0.0f, 24.0f, 48.0f, 48.0f, bu, bv, bu + 0.25f, bv + 0.125f, 0.0f,
              0, diffuse, false);
}

// The players the world really holds: its count, bounded by its table.
int32_t board_player_count(const _MATCH& m) {
    return std::clamp(m.player_count, 0, static_cast<int32_t>(m.player_table.size()));
}

// A team counter, 0 when the world keeps none for that team.
int32_t team_value(const std::vector<int32_t>& values, size_t team) {
    return team < values.size() ? values[team] : 0;
}

// One side of a player table: its left edge and the next free row.
struct Board_side {
    float x0;
    int32_t row;
    float y() const { return 96.0f + 48.0f * static_cast<float>(row); }
};

// The icon, badge and name of a player row; returns the row's y. The name stands
// after ten spaces and ends before the row's first number at x0 + numbers_at: a
// longer name goes on in a second line 16 pixels lower (kept clear of the score
// below the numbers), so that names differing only in their last letters stay
// apart; what does not fit the two lines is left out.
float draw_row_head(const Game_Scene& s, const _PLAYERDATA& p, const Board_side& side, bool greyed, float numbers_at) {
    const float y = side.y();
    draw_machine_icon(s, p.character, p.variant, side.x0 + 64.0f, y - 20.0f, greyed ? ICON_GREYED : UI_OPAQUE);
    constexpr float NAME_AT = 42.0f, NAME_TEXT_AT = NAME_AT + 90.0f, SCORE_AT = 256.0f;
    const int width = static_cast<int>(std::min(numbers_at, SCORE_AT) - NAME_TEXT_AT) - 2;
    const std::vector<std::string> lines = text_wrap_lines(field_text(p.name), width, 16, 2);
    text_format(s, Style::plain, side.x0 + NAME_AT, y, "          %s", lines.empty() ? "" : lines[0].c_str());
    if (lines.size() > 1) text_at(s, Style::plain, side.x0 + NAME_TEXT_AT, y + 16.0f, lines[1].c_str());
    return y;
}

void draw_two_frames(const Game_Scene& s) {
    draw_window_frame(s, 32.0f, 64.0f, 368.0f, 576.0f);
    draw_window_frame(s, 432.0f, 64.0f, 768.0f, 576.0f);
}

// The two player tables shared by the result board (full: kills, downs, assists,
// score, and under free-for-all the Win/Lose marks of result 1) and the status board
// (kills and downs only).
void draw_player_tables(Game_Scene& s, int32_t result, bool full) {
    const _MATCH& m = s.match;
    const bool free_for_all = game_type_free_for_all(m.game_type);
    const bool survival = game_type_survival(m.game_type);
    Board_side sides[2] = {{0.0f, 1}, {400.0f, 1}};
    if (free_for_all) {
        draw_window_frame(s, 32.0f, 64.0f, 400.0f, 576.0f);
        sides[0].row = 0;
    } else {
        draw_two_frames(s);
        text_at(s, Style::red, 48.0f, 96.0f, "RED TEAM");
        text_at(s, Style::blue, 448.0f, 96.0f, "BLUE TEAM");
    }
    const int32_t count = board_player_count(m);
    for (int32_t i = 0; i < count; ++i) {
        const _PLAYERDATA* p = m.player(i);
        if (!p) continue;
        if (p->character == TARGET_CORE_KIND && m.mode == 0) continue;   // no row for a free battle's core
        Board_side& side = !free_for_all && p->match.team == 1 ? sides[1] : sides[0];
        const float x0 = side.x0;
        const float y = draw_row_head(s, *p, side, survival && p->match.life_state != 0, 260.0f);
        text_format(s, Style::blue, x0 + 260.0f, y, "% 2d", p->match.kill_count);
        text_format(s, Style::red, x0 + 284.0f, y, " % 2d", p->match.death_count);
        if (full) {
            text_format(s, Style::plain, x0 + 308.0f, y, " % 2d", p->match.assist_count);
            text_format(s, Style::plain, x0 + 256.0f, y + 24.0f, "%8d", p->match.score);
            if (free_for_all && result == 1) {
                if ((p->attack.result_pose & 0x0F) == 1) text_at(s, Style::blue, x0 + 356.0f, y, "Lose");
                else text_at(s, Style::red, x0 + 356.0f, y, "Win");
            }
        }
        ++side.row;
    }
    if (free_for_all) return;
    const float y_left = sides[0].y(), y_right = sides[1].y();
    if (full && result == 1) {
        constexpr char WIN[] = "                      Win";
        constexpr char LOSE[] = "                      Lose";
        // A side wins only when the match names it the winner and it had players: with
        // no winner (time up) both sides lost, as every player's banner and battle
        // record say, and a side without players never won.
        const bool red_won = m.winner == 0 && sides[0].row > 1;
        const bool blue_won = m.winner == 1 && sides[1].row > 1;
        text_at(s, red_won ? Style::red : Style::blue, 80.0f, y_left, red_won ? WIN : LOSE);
        text_at(s, blue_won ? Style::red : Style::blue, 480.0f, y_right, blue_won ? WIN : LOSE);
        return;
    }
    constexpr char TOTAL[] = "TOTAL POINT           % 2d/% 2d";
    text_format(s, Style::plain, 80.0f, y_left, TOTAL, team_value(m.team_scores, 0), team_value(m.goals, 0));
    text_format(s, Style::plain, 480.0f, y_right, TOTAL, team_value(m.team_scores, 1), team_value(m.goals, 1));
}

} // namespace

void draw_trial_name_line(Game_Scene& scene, int32_t machine, int32_t type, float x, float y) {
    draw_window_frame(scene, x, y, x + 240.0f, y + 128.0f);
    text_at(scene, Style::lime, x + 16.0f, y + 16.0f, "Trial Mode");
    text_format(scene, Style::lime, x + 16.0f, y + 40.0f, NAME_LINE, field_text(scene.save_records.player_name).c_str());
    if (machine == 9) {
        text_at(scene, Style::lime, x + 56.0f, y + 72.0f, "random");
        return;
    }
    draw_machine_icon(scene, machine, type, x + 56.0f, y + 62.0f, UI_OPAQUE);
}

void draw_trial_goal_panel(Game_Scene& scene, int32_t show_time, float x, float y) {
    const _MATCH& m = scene.match;
    draw_window_frame(scene, x, y, x + 320.0f, y + 136.0f);
    text_at(scene, Style::lime, x + 16.0f, y + 16.0f, "Trial Mode");
    if (m.mode != 0) text_format(scene, Style::plain, x + 16.0f, y + 40.0f, "STAGE %d", m.mode);
    text_at(scene, Style::olive, x + 16.0f, y + 64.0f, GOAL_LABEL);
    const float gx = x + 88.0f, gy = y + 64.0f;
    switch (m.game_type) {
    case 0: case 1: text_format(scene, Style::plain, gx, gy, GOAL_DEFEAT_N, m.goal); break;
    case 2: case 3: text_at(scene, Style::plain, gx, gy, GOAL_DEFEAT_ALL); break;
    case 4: text_format(scene, Style::plain, gx, gy, GOAL_TARGETS_N, m.goal); break;
    case 6: text_at(scene, Style::plain, gx, gy, GOAL_TARGETS_ALL); break;
    default: break;   // a type with no goal of its own: no goal text
    }
    if (show_time != 0) draw_play_time(scene, x + 16.0f, y + 92.0f);
}

void draw_match_in_progress_notice(Game_Scene& scene, int32_t show_time, float x, float y) {
    draw_window_frame(scene, x, y, x + 256.0f, y + 136.0f);
    if (scene.select_window.match_running == 1) {
        text_at(scene, Style::olive, x + 16.0f, y + 24.0f, MATCH_RUNNING);
        text_at(scene, Style::olive, x + 16.0f, y + 48.0f, PLEASE_WAIT);
        return;
    }
    const _GAMERULE& rule = scene.net_rule;
    text_at(scene, Style::olive, x + 16.0f, y + 12.0f, RULE_LABEL);
    switch (rule.game_type) {
    case 0: case 2: text_at(scene, Style::plain, x + 88.0f, y + 12.0f, TEAM_DEATHMATCH); break;
    case 1: case 3: text_at(scene, Style::plain, x + 88.0f, y + 12.0f, DEATHMATCH); break;
    default: break;   // a rule with no name of its own
    }
    text_at(scene, Style::olive, x + 16.0f, y + 36.0f, GOAL_LABEL);
    switch (rule.game_type) {
    case 0: case 1: text_format(scene, Style::plain, x + 88.0f, y + 36.0f, GOAL_DEFEAT_N, rule.game_win); break;
    case 2: case 3: text_at(scene, Style::plain, x + 88.0f, y + 36.0f, GOAL_DEFEAT_ALL); break;
    default: break;
    }
    if (show_time != 0) {
        draw_play_time(scene, x + 16.0f, y + 80.0f);
    } else if (scene.map_preview_loaded && !ui_holder_empty(scene.map_preview)) {
        // the loaded flag alone does not prove a texture: the preview load may have failed
        draw_sprite(ui_device(scene), scene.map_preview, 0, 0.0f, 0.0f, 0.0f, 96.0f, 48.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                    0.0f, x + 32.0f, y + 64.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    }
}

void draw_story_board(Game_Scene& scene, float cx, float cy) {
    const _MATCH& m = scene.match;
    draw_two_frames(scene);
    text_at(scene, Style::red, 48.0f, 96.0f, "Player");
    text_at(scene, Style::blue, 448.0f, 96.0f, "Enemy");
    Board_side sides[2] = {{0.0f, 1}, {400.0f, 1}};
    const int32_t count = board_player_count(m);
    for (int32_t i = 0; i < count; ++i) {
        const _PLAYERDATA* p = m.player(i);
        if (!p || p->match.motion >= OUT_OF_PLAY_MOTION) continue;
        Board_side& side = p->match.team == 1 ? sides[1] : sides[0];
        const float y = draw_row_head(scene, *p, side, p->match.life_state != 0, 284.0f);
        text_format(scene, Style::plain, side.x0 + 284.0f, y, "% 2d", p->match.kill_count);
        text_format(scene, Style::red, side.x0 + 308.0f, y, " % 2d", p->match.death_count);
        ++side.row;
    }
    const float W = static_cast<float>(scene.host.screen_width);
    const float X = W * 0.25f + cx - 160.0f, x = X + 16.0f;
    draw_window_frame(scene, X, cy + 128.0f, X + 320.0f, cy + 264.0f);
    text_at(scene, Style::lime, x, cy + 144.0f, "Story Mode");
    if (scene.difficulty < std::size(LEVEL_NAMES))   // no level name beyond the five difficulties
        text_at(scene, Style::lime, x, cy + 168.0f, LEVEL_NAMES[scene.difficulty]);
    const int32_t branch = (m.mode >> 4) & 0xF;
    text_format(scene, Style::plain, x, cy + 192.0f, "MISSION %d-%d%s", (m.mode >> 8) & 0xF, m.mode & 0xF,
                branch == 1 ? "a" : branch == 2 ? "b" : "");
    draw_play_time(scene, x, cy + 220.0f);
}

void draw_team_result_board(Game_Scene& scene, int32_t result) { draw_player_tables(scene, result, true); }

void draw_team_status_board(Game_Scene& scene) { draw_player_tables(scene, 0, false); }
