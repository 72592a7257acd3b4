#include "client/screens/lobby_list.h"

#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/scene/scene_draw_tail.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"
#include "net/player_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Texts of the list (CP932).
constexpr char HIDDEN_MACHINE[] = "   ?";
constexpr char RANDOM_MACHINE[] = "random";
constexpr char READY[] = "READY";
// '対戦中'
constexpr char IN_MATCH[] = "\x91\xCE\x90\xED\x92\x86";
// '撃墜数  % 3d   墜落数  % 3d'
constexpr char KILLS_LINE[] = "\x8C\x82\x92\xC4\x90\x94  % 3d   \x92\xC4\x97\x8E\x90\x94  % 3d";
// '勝敗数  % 3d 勝  % 3d 敗'
constexpr char WINS_LINE[] = "\x8F\x9F\x94s\x90\x94  % 3d \x8F\x9F  % 3d \x94s";

constexpr int ICON_SHEET = 7;           // system07.png: machine icons and type badges
constexpr int32_t ICON_MACHINES = 16;   // the sheet's 4 x 4 machine cells
constexpr int32_t TYPED_MACHINES = 13;  // machines below this show a type badge
constexpr int32_t SHEET_TYPES = 4;
constexpr uint32_t TEAM0_BAR = 0x80ff0000u;
constexpr uint32_t OTHER_TEAM_BAR = 0x800000ffu;
// A row's band (the team bar) reaches this far below the row's line; the window's
// frame keeps this margin under the last band.
constexpr int32_t ROW_BAND_BELOW = 26;
constexpr int32_t LIST_MARGIN = 8;
// The compact list's machine icon: inside the row's band, left of the name.
constexpr float COMPACT_ICON_HALF = 13.0f;

// One row as drawn: the mirror's fields copied out under the lock, the name
// terminated inside its field whatever the server sent.
struct Row {
    _PLAYERSLOT_EX entry;
    char name[sizeof(_PLAYERSLOT::name) + 1];
};

void draw_machine(Game_Scene& s, const _PLAYERSLOT& slot, uint32_t flags, int y, bool compact) {
    const float fy = static_cast<float>(y);
    if (flags & LOBBY_LIST_HIDE_MACHINES) {
        draw_text(s.font_large, HIDDEN_MACHINE, 42, y);
        return;
    }
    if (slot.character == CHARACTER_RANDOM) {
        draw_text(s.font_large, RANDOM_MACHINE, 42, y);
        return;
    }
    // A machine the sheet has no cell for (an entry from a newer or broken server)
    // shows no icon rather than a piece of another image.
    if (slot.character < 0 || slot.character >= ICON_MACHINES) return;
    const float u = 0.25f * static_cast<float>(slot.character % 4), v = 0.25f * static_cast<float>(slot.character / 4);
    // The full icon stands above the row's line; the compact one inside its band.
    const float half = compact ? COMPACT_ICON_HALF : 24.0f;
    const float icon_y = compact ? fy + 12.0f : fy - 20.0f;
    ui_sprite(s, ICON_SHEET, 64.0f, icon_y, -half, -half, half, half, u, v, u + 0.25f, v + 0.25f, 0.0f, 0, UI_OPAQUE,
              false);
    if (slot.character >= TYPED_MACHINES || slot.type < 0 || slot.type >= SHEET_TYPES) return;
    const float tu = 0.5f + 0.25f * static_cast<float>(slot.type % 2);
    const float tv = 0.75f + 0.125f * static_cast<float>(slot.type / 2);
    ui_sprite(s, ICON_SHEET, 74.0f, compact ? fy + 14.0f : fy - 10.0f, 0.0f, 0.0f, 24.0f, 12.0f, tu, tv, tu + 0.25f,
              tv + 0.125f, 0.0f, 0, UI_OPAQUE, true);
}

void draw_status(Game_Scene& s, const _PLAYERSLOT_EX& e, int y) {
    if (e.slot.state == CHARASELECT_STATE_PLAYER_SELECTED) {
        draw_text_rgba(s.font_large, READY, 320, y, UI_RED.r, UI_RED.g, UI_RED.b, UI_RED.a, UI_WHITE.r, UI_WHITE.g,
                       UI_WHITE.b, UI_WHITE.a);
    } else if (e.slot.state == CHARASELECT_STATE_PLAYER_PLAYING) {
        draw_text(s.font_large, IN_MATCH, 320, y);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "ping %d", static_cast<int>(e.ping));
        draw_text(s.font_large, text, 320, y);
    }
}

// The hovered row's record box: from 24 above the row's line to 40 below it, over the
// status column up to the list window's right edge (the selection window's items
// begin there), its lines in the small font so that three-digit counts fit in it.
constexpr int32_t RECORD_ABOVE = 24, RECORD_BELOW = 40;
constexpr float RECORD_LEFT = 304.0f, RECORD_RIGHT = 496.0f;

void draw_record_box(Game_Scene& s, const _PLAYERSLOT_EX& e, int y) {
    const float top = static_cast<float>(y - RECORD_ABOVE);
    draw_window_frame(s, RECORD_LEFT, top, RECORD_RIGHT, static_cast<float>(y + RECORD_BELOW));
    char line[96];
    std::snprintf(line, sizeof line, KILLS_LINE, static_cast<int>(e.battle_totals[BATTLE_KILLS]),
                  static_cast<int>(e.battle_totals[BATTLE_DOWNS]));
    draw_text(s.font_small, line, 312, y - 16);
    std::snprintf(line, sizeof line, WINS_LINE, static_cast<int>(e.battle_totals[BATTLE_WINS]),
                  static_cast<int>(e.battle_totals[BATTLE_LOSSES]));
    draw_text(s.font_small, line, 312, y + 8);
}

} // namespace

Lobby_rows lobby_rows(int32_t screen_height) {
    Lobby_rows rows;
    const int32_t chat_top = screen_height - CHAT_LOG_RISE;
    if (chat_top >= LOBBY_LIST_BOTTOM) return rows;
    rows.compact = true;
    rows.window_bottom = chat_top;
    const int32_t room = chat_top - LIST_MARGIN - ROW_BAND_BELOW - rows.top;
    rows.step = std::clamp(room / (LOBBY_LIST_ROWS - 1), 1, LOBBY_ROW_STEP);
    return rows;
}

bool lobby_list_shows(const _PLAYERSLOT_EX& entry) {
    return entry.slot.state != CHARASELECT_STATE_PLAYER_WATCHING &&
           entry.slot.state != CHARASELECT_STATE_PLAYER_SPECTATING;
}

void draw_lobby_player_list(Game_Scene& s, uint32_t flags) {
    const Lobby_rows layout = lobby_rows(ui_centre(s).height);
    draw_window_frame(s, 32.0f, 64.0f, 496.0f, static_cast<float>(layout.window_bottom));
    // The network threads change the mirror: the rows are copied out under its lock
    // and drawn after it is released.
    Row rows[TABLE_ENTRIES];
    int count = 0;
    {
        Player_Manager& players = player_manager();
        std::lock_guard<std::recursive_mutex> hold(players.lock);
        for (const auto& [key, player] : players.players) {
            if (count == TABLE_ENTRIES) break;
            if (!player || !lobby_list_shows(player->entry)) continue;
            Row& r = rows[count++];
            r.entry = player->entry;
            const size_t length = strnlen(r.entry.slot.name, sizeof r.entry.slot.name);
            std::memcpy(r.name, r.entry.slot.name, length);
            r.name[length] = 0;
        }
    }
    qv::gfx::Device* device = ui_device(s);
    char name_line[sizeof(Row::name) + 16];
    const int hovered = s.menu_page >= 0 && s.menu_page < count ? s.menu_page : -1;
    const int hovered_y = layout.top + layout.step * hovered;
    for (int i = 0; i < count; ++i) {
        const _PLAYERSLOT_EX& e = rows[i].entry;
        const int y = layout.top + layout.step * i;
        const float fy = static_cast<float>(y);
        if (flags & LOBBY_LIST_TEAM_BARS)
            fill_rect(device, e.slot.team == 0 ? TEAM0_BAR : OTHER_TEAM_BAR, 112.0f, fy - 2.0f, 304.0f,
                      fy + static_cast<float>(ROW_BAND_BELOW));
        draw_machine(s, e.slot, flags, y, layout.compact);
        std::snprintf(name_line, sizeof name_line, "          %s", rows[i].name);
        draw_text(s.font_large, name_line, 42, y);
        // The record box stands over the status column: a status it would lie over
        // (its own row's, and on the compact list its neighbours') is left out.
        const bool under_box = hovered >= 0 && y + 16 > hovered_y - RECORD_ABOVE && y < hovered_y + RECORD_BELOW;
        if (!under_box) draw_status(s, e, y);
    }
    if (hovered >= 0) draw_record_box(s, rows[hovered].entry, hovered_y);
}
