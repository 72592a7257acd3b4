#pragma once
// The network lobby: the machine selection, the participant list, the rule panel,
// chat and pings until the server starts a match.
#include "client/scene/select_window.h"
#include "game/records/rule_records.h"

#include <cstdint>

class Game_Scene;

// Updates between the lobby's pings (frame_counter multiples).
inline constexpr uint32_t LOBBY_PING_FRAMES = 600;
// Milliseconds after which the participant-list branch pings again.
inline constexpr uint64_t LOBBY_PING_INTERVAL_MS = 10000;
// The participant rows the pointer chooses among: x from 42 to 480, 48 pixels high.
inline constexpr int32_t LOBBY_ROW_LEFT = 42;
inline constexpr int32_t LOBBY_ROW_RIGHT = 480;

// The flags the lobby hands the participant list: team bars unless the global stage
// record is free-for-all or draws random teams; hidden machines under the received
// rule's secret selection.
uint32_t lobby_list_flags(const Game_Scene& scene);

// The machine a random choice becomes when the countdown ends: one of machines 0..4
// and 8 that the rule allows (game_usechara) and that is loaded, drawn with the
// scene's random source; the plain draw over the six when none is.
int32_t lobby_random_machine(const Game_Scene& scene, const uint8_t* variant_counts);

// The rule notice beside the participant list: 256 x 136 with its top-left corner
// at (W - 320, H - 240). Where it would cover items the selection window shows (on
// small screens the entry menu's leave item, the roster's last row), it moves down by
// the least that clears them: its top on the lowest bottom of the items it met. Over
// the back button of the roster and the team choice it rises to end above the
// button, as far as the items above let it.
inline constexpr float LOBBY_NOTICE_WIDTH = 256.0f;
inline constexpr float LOBBY_NOTICE_HEIGHT = 136.0f;
float lobby_notice_top(const Game_Scene& scene, float cx, float cy, float screen_height);

// The selection's info panel in the lobby (the machine's name plate, its description
// or turning preview): drawn wherever the screen has room for it beside the
// participant list and the selection window's items. Where the selection screen's own
// places are clear of the list, the title bar, the chat windows, the window's items
// and the notice, there; else in a 256-pixel column right of the list, under whatever
// of the window's items stands in that column, the name plate under the description,
// with the notice and the back button standing in a column of their own at the right
// edge when they would be in its way; else (800 x 600) it is left out.
struct Lobby_panel {
    bool shown = false;
    Select_info_place place;
    int32_t back_shift_x = 0, back_shift_y = 0;  // the back button's move (0 where it stays)
    bool notice_moved = false;
    float notice_x = 0, notice_y = 0;
};
Lobby_panel lobby_panel(const Game_Scene& scene, int32_t width, int32_t height);

// Registers the lobby's draw section.
void install_lobby_screens();
// The lobby's draw section; true (the pointer is drawn after it).
bool draw_lobby_screen(Game_Scene& scene, float cx, float cy);
