#pragma once
// The character-selection window record the scene holds: the local player's slot,
// the window's mode, cursor and counters, the texture tables it draws from and the
// description text of the machine under the cursor. The scene's transitions open it
// for the single-player selection and for the lobby; the window's own update and
// drawing work on it.
#include "game/records/rule_records.h"

#include <cstdint>

struct Texture_holder;

// Window modes (fixed values; 2, 3 and 7 to 9 are not used).
enum : int32_t {
    SELECTWIN_MENU = 0,
    SELECTWIN_ROSTER = 1,
    SELECTWIN_TEAM = 4,
    SELECTWIN_CONFIRM = 5,
    SELECTWIN_WATCH = 6,
    SELECTWIN_COUNTDOWN = 10,
    SELECTWIN_READY = 11,
};

constexpr int SELECTWIN_TEXT_SIZE = 512;

struct _SELECTWINDOW {
    _PLAYERSLOT slot{};                        // the local player's slot as the window edits it
    int32_t solo = 0;                          // 1 single-player selection, 0 network lobby
    int32_t mode = SELECTWIN_MENU;
    int32_t cursor = 0;
    int32_t count = 0;                         // frames since the last cursor or mode change
    uint8_t back_hover = 0;
    uint8_t match_running = 0;                 // the server reports a running match
    const Texture_holder* system_textures = nullptr;  // the scene's 13 system textures
    const Texture_holder* machine_icons = nullptr;    // the scene's 10 player icons
    char description[SELECTWIN_TEXT_SIZE] = {};       // CP932
};

// Opens the window: the two texture tables stored, count 0, the first machine's
// description, solo stored, cursor 0. In single-player, or when the slot was already
// selected, the player selects (roster); otherwise the window starts on its menu and
// the player watches.
void select_window_open(_SELECTWINDOW& window, const Texture_holder* system_textures,
                        const Texture_holder* machine_icons, int32_t solo, int32_t previous_state);
