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

// True for an entry the list shows (neither watching nor spectating).
bool lobby_list_shows(const _PLAYERSLOT_EX& entry);

// The list of the room mirror (player_manager()), read under its lock.
void draw_lobby_player_list(Game_Scene& scene, uint32_t flags);
