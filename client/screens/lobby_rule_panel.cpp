// PLACEHOLDER (replaced by the rule panel's own file): closes at once, draws nothing.
#include "client/screens/lobby_rule_panel.h"

#include "client/scene.h"

int lobby_rule_panel_update(Game_Scene& scene, const _INPUTDATA&, _GAMERULE&, int32_t, int32_t) {
    scene.menu_cursor = 0;
    return RULE_PANEL_CLOSED;
}

void draw_net_rule_screen(Game_Scene&, const _GAMERULE&, float, float) {}
