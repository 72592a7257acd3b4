#pragma once
// The lobby's rule panel: four pages editing the room's rule before it is sent to the
// server, and their drawing.
#include <cstdint>

class Game_Scene;
struct _GAMERULE;
struct _INPUTDATA;

// lobby_rule_panel_update results.
enum : int {
    RULE_PANEL_EDITING = 0,  // keep editing
    RULE_PANEL_CLOSED = 1,   // closed from page 1 without sending
    RULE_PANEL_SEND = 2,     // page 4 confirmed: the caller sends the rule; the panel is closed
};

// One frame of the panel (menu_cursor 1..4 is its page) editing rule, centred at (x, y).
int lobby_rule_panel_update(Game_Scene& scene, const _INPUTDATA& input, _GAMERULE& rule, int32_t x, int32_t y);
// The network rule pages (menu_cursor 1..4) showing rule, centred at (cx, cy).
void draw_net_rule_screen(Game_Scene& scene, const _GAMERULE& rule, float cx, float cy);
