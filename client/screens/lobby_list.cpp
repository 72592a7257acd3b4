#include "client/screens/lobby_list.h"

#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"
#include "net/player_manager.h"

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

// One row as drawn: the mirror's fields copied out under the lock, the name
// terminated inside its field whatever the server sent.
struct Row {
    _PLAYERSLOT_EX entry;
    char name[sizeof(_PLAYERSLOT::name) + 1];
};

void draw_machine(Game_Scene& s, const _PLAYERSLOT& slot, uint32_t flags, int y) {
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
    ui_sprite(s, ICON_SHEET, 64.0f, fy - 20.0f, -24.0f, -24.0f, 24.0f, 24.0f, u, v, u + 0.25f, v + 0.25f, 0.0f, 0,
              UI_OPAQUE, false);
    if (slot.character >= TYPED_MACHINES || slot.type < 0 || slot.type >= SHEET_TYPES) return;
    const float tu = 0.5f + 0.25f * static_cast<float>(slot.type % 2);
    const float tv = 0.75f + 0.125f * static_cast<float>(slot.type / 2);
    ui_sprite(s, ICON_SHEET, 74.0f, fy - 10.0f, 0.0f, 0.0f, 24.0f, 12.0f, tu, tv, tu + 0.25f, tv + 0.125f, 0.0f, 0,
              UI_OPAQUE, true);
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

void draw_record_box(Game_Scene& s, const _PLAYERSLOT_EX& e, int row, int y) {
    const float top = 72.0f + 48.0f * static_cast<float>(row);
    draw_window_frame(s, 304.0f, top, 544.0f, top + 64.0f);
    char line[96];
    std::snprintf(line, sizeof line, KILLS_LINE, static_cast<int>(e.battle_totals[BATTLE_KILLS]),
                  static_cast<int>(e.battle_totals[BATTLE_DOWNS]));
    draw_text(s.font_large, line, 312, y - 16);
    std::snprintf(line, sizeof line, WINS_LINE, static_cast<int>(e.battle_totals[BATTLE_WINS]),
                  static_cast<int>(e.battle_totals[BATTLE_LOSSES]));
    draw_text(s.font_large, line, 312, y + 8);
}

} // namespace

bool lobby_list_shows(const _PLAYERSLOT_EX& entry) {
    return entry.slot.state != CHARASELECT_STATE_PLAYER_WATCHING &&
           entry.slot.state != CHARASELECT_STATE_PLAYER_SPECTATING;
}

void draw_lobby_player_list(Game_Scene& s, uint32_t flags) {
    draw_window_frame(s, 32.0f, 64.0f, 496.0f, 480.0f);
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
    for (int i = 0; i < count; ++i) {
        const _PLAYERSLOT_EX& e = rows[i].entry;
        const int y = LOBBY_ROW_TOP + LOBBY_ROW_STEP * i;
        const float fy = static_cast<float>(y);
        if (flags & LOBBY_LIST_TEAM_BARS)
            fill_rect(device, e.slot.team == 0 ? TEAM0_BAR : OTHER_TEAM_BAR, 112.0f, fy - 2.0f, 304.0f, fy + 26.0f);
        draw_machine(s, e.slot, flags, y);
        std::snprintf(name_line, sizeof name_line, "          %s", rows[i].name);
        draw_text(s.font_large, name_line, 42, y);
        draw_status(s, e, y);
        if (s.menu_page == i) draw_record_box(s, e, i, y);
    }
}
