/*
 * Lays the replay notices, the chat and the battle log over a frame whose screen is already drawn.
 * draw_scene_tail runs the notices first, then picks one set of columns that the chat entry and
 * the chat log share, and ends with the battle log, so later windows cover earlier ones. The log
 * texts take two steps: a layout function cuts, measures and places them as Tail_text pieces in a
 * fixed array, and draw_piece then puts each piece on screen.
 */
#include "client/scene/scene_draw_tail.h"

#include "client/scene/scene.h"
#include "client/scene/scene_records.h"
#include "client/screens/rule_screen.h"
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_window_frame.h"
#include "game/records/game_type.h"
#include "platform/os/cp932_chars.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

//  が 
constexpr char WORD_BY[] = " \x82\xAA ";
//  を撃破！ 
constexpr char WORD_DEFEATED[] = " \x82\xF0\x8C\x82\x94j\x81I ";
//  が自爆！
constexpr char WORD_SELF_DESTRUCT[] = " \x82\xAA\x8E\xA9\x94\x9A\x81I";
//  にリベンジ！ 
constexpr char WORD_REVENGE[] = " \x82\xC9\x83\x8A\x83x\x83\x93\x83W\x81I ";
constexpr char WORD_ASSIST_OPEN[] = " ( ";
//  がアシスト )
constexpr char WORD_ASSIST_CLOSE[] = " \x82\xAA\x83\x41\x83V\x83X\x83g )";

// Copies at most max bytes of a field that may lack its terminator, never ending
// inside a double-byte character, into a piece (always terminated).
void copy_text(Tail_text& piece, const char* field, size_t max) {
    size_t n = 0;
    while (n < max && field[n] != '\0') ++n;
    char bounded[sizeof piece.text];
    if (n > sizeof bounded - 1) n = sizeof bounded - 1;
    std::memcpy(bounded, field, n);
    bounded[n] = '\0';
    // The cut at 127 bytes, or at the field's own end, may split a double-byte character; the
    // prefix length leaves out a lone first half.
    const size_t cut = qv::cp932_prefix_bytes(bounded, n);
    std::memcpy(piece.text, bounded, cut);
    piece.text[cut] = '\0';
}

// Hands out the next piece, emptied and placed, for the caller to fill with text. When the array
// is full the last piece is reused, so an overflow replaces a text and never writes outside the
// array.
Tail_text& add_piece(Tail_text* pieces, int capacity, int& count, int x, int y, bool plain, Ui_rgba shadow) {
    Tail_text& p = pieces[count < capacity ? count++ : capacity - 1];
    p = Tail_text{};
    p.x = x, p.y = y, p.plain = plain, p.shadow = shadow;
    return p;
}

// The shadow of a chat line's text by its scope.
bool scope_shadow(uint8_t scope, Ui_rgba& shadow) {
    switch (scope) {
    case CHAT_SCOPE_TEAM1:
        shadow = UI_BLUE;
        return true;
    case CHAT_SCOPE_TEAM0:
        shadow = UI_RED;
        return true;
    case CHAT_SCOPE_WHISPER:
        shadow = UI_GREEN;
        return true;
    default:
        return false;
    }
}

void draw_piece(const Tail_text& p, qv::gfx::Font* font) {
    if (p.plain) {
        draw_text(font, p.text, p.x, p.y);
        return;
    }
    draw_text_rgba(font, p.text, p.x, p.y, p.shadow.r, p.shadow.g, p.shadow.b, p.shadow.a, UI_WHITE.r, UI_WHITE.g,
                   UI_WHITE.b, UI_WHITE.a);
}

void draw_chat_entry(Game_Scene& scene, int32_t h, const Chat_columns& cols) {
    const float fh = static_cast<float>(h);
    draw_window_frame(scene, static_cast<float>(cols.left), fh - 80.0f, static_cast<float>(cols.right), fh - 24.0f);
    const Ui_rgba shadow = scene.chat_scope == 3 ? UI_BLUE : scene.chat_scope == 2 ? UI_RED : UI_OLIVE;
    draw_text_entry(scene.font_small, ui_device(scene), scene.text_entry, cols.left + 8, h - 72,
                    static_cast<int>(scene.frames_in_state), cols.wrap_width(), 12, shadow.r, shadow.g, shadow.b,
                    shadow.a);
}

void draw_chat_log(Game_Scene& scene, int32_t h, const Chat_columns& cols) {
    const float fh = static_cast<float>(h);
    // Rows start at H - 136 and climb 12 pixels each, so the tenth stands at H - 244, inside the
    // window from H - 256 to H - 112.
    draw_window_frame(scene, static_cast<float>(cols.left), fh - static_cast<float>(CHAT_LOG_RISE),
                      static_cast<float>(cols.right), fh - 112.0f);
    Chat_layout layout;
    layout_chat_log(scene.chat_log.data(), scene.chat_log.size(), h, layout, cols);
    for (int i = 0; i < layout.count; ++i) draw_piece(layout.pieces[static_cast<size_t>(i)], scene.font_small);
}

void draw_kill_log(Game_Scene& scene) {
    if (scene.kill_log.empty()) return;
    const bool ffa = game_type_free_for_all(scene.match.game_type);
    // The frame grows 12 pixels a line: three lines stand at 204, 216 and 228 in a frame that ends
    // at 260.
    draw_window_frame(scene, 32.0f, 192.0f, 432.0f, 224.0f + 12.0f * static_cast<float>(scene.kill_log.size()));
    Kill_line_layout layout;
    int i = 0;
    for (const _KILLLINE& line : scene.kill_log) {
        layout_kill_line(line, ffa, 204 + 12 * i, layout);
        for (int k = 0; k < layout.count; ++k) draw_piece(layout.pieces[static_cast<size_t>(k)], scene.font_small);
        // Counts lines of unknown kind too; such a line leaves an empty row, in step with the
        // frame height taken from the log's size.
        ++i;
    }
}

} // namespace

Chat_columns chat_columns(const Game_Scene& scene, const Ui_centre& c) {
    Chat_columns cols;
    if (scene.latched_state.load() != SCENE_LOBBY || scene.menu_cursor <= 0) return cols;
    const Rule_page_frame page = rule_page_frame(c.cx, c.cy);
    const float top = static_cast<float>(c.height - CHAT_LOG_RISE);
    const bool under = page.left < static_cast<float>(cols.right) && static_cast<float>(cols.left) < page.right &&
                       page.top < static_cast<float>(c.height) && top < page.bottom;
    if (!under) return cols;
    cols.left = static_cast<int>(page.right) + 8;
    // Keeps 8 pixels to the screen's right edge, up to the usual width of 448. With the page
    // ending at 600 on a screen 1024 wide, left is 608, right is 1016 and texts wrap at 392. On a
    // narrow screen the floor of 32 wins and keeps the wrap width at 16.
    cols.right = std::max(cols.left + 32, std::min(c.width - 8, cols.left + 448));
    return cols;
}

void layout_chat_log(const _CHATDATA* lines, size_t line_count, int32_t screen_height, Chat_layout& out,
                     const Chat_columns& cols) {
    out.count = 0;
    const int name_x = cols.left + 8, wrap = cols.wrap_width();
    const int capacity = static_cast<int>(out.pieces.size());
    auto row_y = [&](int k) { return screen_height - 136 - 12 * k; };
    int k = 0;
    for (size_t n = line_count; n-- > 0 && k < CHAT_SLOTS;) {
        const _CHATDATA& line = lines[n];
        Ui_rgba text_shadow{};
        const bool coloured = scope_shadow(line.scope, text_shadow);

        Tail_text name{};
        copy_text(name, line.name, sizeof line.name);
        Tail_text text{};
        copy_text(text, line.text, sizeof line.text);
        const int name_w = text_width_small(name.text);
        const int text_w = text_width_small(text.text);

        // The 8 covers the 4 pixel gap after the name and 4 to spare. At the default wrap of 432,
        // a name 60 wide leaves 364 for a text on the same row.
        if (name_w + text_w + 8 <= wrap) {
            std::memcpy(add_piece(out.pieces.data(), capacity, out.count, name_x, row_y(k), false, UI_OLIVE).text,
                        name.text, sizeof name.text);
            std::memcpy(add_piece(out.pieces.data(), capacity, out.count, name_x + 4 + name_w, row_y(k), !coloured,
                                  text_shadow)
                            .text,
                        text.text, sizeof text.text);
            ++k;
            continue;
        }
        // Two rows or more: the name and the first part on the upper one, the rest
        // below it, each row as much as fits the window from the name's x.
        int fit = 0;
        text_fit_bytes(text.text, fit, wrap - 6 - name_w);
        std::vector<int> rest_fits;
        for (const char* rest = text.text + fit; *rest;) {
            int n = 0;
            text_fit_bytes(rest, n, wrap - 6);
            // Not even one character fits; stopping drops the rest of the text, where going on
            // would loop for ever.
            if (n == 0) break;
            rest_fits.push_back(n);
            rest += n;
        }
        // Happens when the text misses the one-row test but still fits beside the name: with a
        // name 60 wide, a text of 365 exceeds 364 yet is within 366.
        if (rest_fits.empty()) rest_fits.push_back(0);  // a second row even when it stays empty
        // Rows are counted before anything is placed, and k moves to the line's top row. A line
        // with two rest rows that starts at k = 3 puts its name in row 5 and the rest in rows 4
        // and 3.
        k += static_cast<int>(rest_fits.size());
        // A line that would pass the tenth row is left out whole, and the older ones with it, so
        // no message loses its lower or upper part here.
        if (k >= CHAT_SLOTS) break;
        std::memcpy(add_piece(out.pieces.data(), capacity, out.count, name_x, row_y(k), false, UI_OLIVE).text,
                    name.text, sizeof name.text);
        Tail_text& first = add_piece(out.pieces.data(), capacity, out.count, name_x + 4 + name_w, row_y(k), !coloured,
                                     text_shadow);
        std::memcpy(first.text, text.text, static_cast<size_t>(fit));
        first.text[fit] = '\0';
        const char* rest = text.text + fit;
        for (size_t r = 0; r < rest_fits.size(); ++r) {
            Tail_text& row = add_piece(out.pieces.data(), capacity, out.count, name_x,
                                       row_y(k - 1 - static_cast<int>(r)), !coloured, text_shadow);
            std::memcpy(row.text, rest, static_cast<size_t>(rest_fits[r]));
            row.text[rest_fits[r]] = '\0';
            rest += rest_fits[r];
        }
        ++k;
    }
}

// Kinds 1 and 3 run killer, joining word, victim, closing word, plus three pieces for an assist:
// seven at most, the size of the layout's array. Kind 2 needs only the victim and one word.
void layout_kill_line(const _KILLLINE& line, bool free_for_all, int y, Kill_line_layout& out) {
    out.count = 0;
    if (line.kind != 1 && line.kind != 2 && line.kind != 3) return;
    const int capacity = static_cast<int>(out.pieces.size());
    int x = 40;
    auto put = [&](const char* field, size_t max, bool plain, Ui_rgba shadow) {
        Tail_text& p = add_piece(out.pieces.data(), capacity, out.count, x, y, plain, shadow);
        copy_text(p, field, max);
        x += text_width_small(p.text);
    };
    auto team_shadow = [](uint8_t team) { return team == 1 ? UI_BLUE : UI_RED; };
    auto name = [&](const char (&field)[17], uint8_t team, bool first_of_line, bool victim) {
        Ui_rgba shadow = team_shadow(team);
        // The free-for-all colours override the team's: red for the name that opens the line, teal
        // for the victim. The victim of a self-destruction opens its own line and stays red.
        if (free_for_all && first_of_line) shadow = UI_RED;
        if (free_for_all && victim && line.kind != 2) shadow = UI_TEAL;
        put(field, sizeof field, false, shadow);
    };
    auto word = [&](const char* text) { put(text, 127, true, UI_WHITE); };

    if (line.kind == 2) {
        name(line.victim, line.victim_team, true, true);
        word(WORD_SELF_DESTRUCT);
        return;
    }
    name(line.killer, line.killer_team, true, false);
    word(WORD_BY);
    name(line.victim, line.victim_team, false, true);
    word(line.kind == 1 ? WORD_DEFEATED : WORD_REVENGE);
    // The byte is read as signed: 0 to 127 name a team, while 0xFF turns into -1 and means that
    // there is no assist to show.
    if (static_cast<int8_t>(line.assist_team) >= 0) {
        word(WORD_ASSIST_OPEN);
        put(line.assist, sizeof line.assist, false, team_shadow(line.assist_team));
        word(WORD_ASSIST_CLOSE);
    }
}

void draw_replay_save_notice(Game_Scene& scene, float cx, float cy) {
    if (!scene.replay_save_notice_shown()) return;
    const char* text = ui_savelog(scene) ? "REPLAY SAVE ON" : "REPLAY SAVE OFF";
    draw_window_frame(scene, cx - 96.0f, cy - 24.0f, cx + 96.0f, cy + 24.0f);
    draw_text(scene.font_large, text, static_cast<int>(cx) - text_width_large(text) / 2, static_cast<int>(cy) - 8);
}

void draw_replay_failed_notice(Game_Scene& scene, const Ui_centre& c) {
    // A negative timer means nothing to report; at 0 the notice still shows.
    if (scene.replay_failed_timer < 0) return;
    // "リプレイファイルの保存に" / "失敗しました", where the battle said it would save.
    static constexpr char LINE_1[] = "\x83\x8A\x83\x76\x83\x8C\x83\x43\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x95\xDB\x91\xB6\x82\xC9";
    static constexpr char LINE_2[] = "\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
    const float h = static_cast<float>(c.height);
    draw_window_frame(scene, c.cx - 160.0f, h - 96.0f, c.cx + 160.0f, h - 32.0f);
    draw_text(scene.font_large, LINE_1, static_cast<int>(c.cx) - 144, c.height - 84);
    draw_text(scene.font_large, LINE_2, static_cast<int>(c.cx) - 144, c.height - 68);
}

void draw_scene_tail(Game_Scene& scene, const Ui_centre& c) {
    draw_replay_save_notice(scene, c.cx, c.cy);
    draw_replay_failed_notice(scene, c);
    const Chat_columns cols = chat_columns(scene, c);
    if (scene.text_entry_mode == 1) draw_chat_entry(scene, c.height, cols);
    // The log also shows while a message is being typed, even when its timer is at 0.
    if (scene.text_entry_mode == 1 || scene.chat_timer != 0) draw_chat_log(scene, c.height, cols);
    draw_kill_log(scene);
}
