#pragma once
// The lobby's participant list: one row per player who takes part or selects (the
// room mirror in player-id order, watchers and spectators left out), with the team
// colour, the machine and type, the name, readiness or ping, and the battle record of
// the row under the cursor (menu_page). Fixed pixels of the 640 x 480 layout.
#include <cstdint>

class Game_Scene;
struct _PLAYERSLOT_EX;

// Flags of draw_lobby_player_list.
enum : uint32_t {
    LOBBY_LIST_TEAM_BARS = 0x1,       // a red or blue bar behind each row
    LOBBY_LIST_HIDE_MACHINES = 0x10,  // "   ?" instead of the machine
};

// The rows' first line and their spacing (the update's pointer rows use the same).
inline constexpr int32_t LOBBY_ROW_TOP = 96;
inline constexpr int32_t LOBBY_ROW_STEP = 48;
// The list's window: its bottom where the screen is tall enough for it.
inline constexpr int32_t LOBBY_LIST_BOTTOM = 480;
// The rows a full room shows: the places of a match.
inline constexpr int32_t LOBBY_LIST_ROWS = 8;

// Where the rows stand on a screen of this height. Where the chat log's window
// (its top at height - CHAT_LOG_RISE) would lie over the list, the list ends above
// it and its rows close up so that a full room fits (the compact list: smaller
// machine icons inside each row's band).
struct Lobby_rows {
    int32_t top = LOBBY_ROW_TOP;
    int32_t step = LOBBY_ROW_STEP;
    int32_t window_bottom = LOBBY_LIST_BOTTOM;
    bool compact = false;
};
Lobby_rows lobby_rows(int32_t screen_height);

// True for an entry the list shows (neither watching nor spectating).
bool lobby_list_shows(const _PLAYERSLOT_EX& entry);

// The list of the room mirror (player_manager()), read under its lock.
void draw_lobby_player_list(Game_Scene& scene, uint32_t flags);
