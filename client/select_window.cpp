/*
 * Puts a window record into its starting state, setting mode and slot state in pairs: roster with
 * a selecting player, menu with a watching one.
 */
#include "client/select_window.h"

void select_window_open(_SELECTWINDOW& window, const Texture_holder* system_textures,
                        const Texture_holder* machine_icons, int32_t solo, int32_t previous_state) {
    window.system_textures = system_textures;
    window.machine_icons = machine_icons;
    window.count = 0;
    window.solo = solo;
    window.cursor = 0;
    // Any non-zero solo opens the roster, whatever previous_state says.
    if (solo != 0 || previous_state == CHARASELECT_STATE_PLAYER_SELECTED) {
        window.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
        window.mode = SELECTWIN_ROSTER;
    } else {
        window.mode = SELECTWIN_MENU;
        window.slot.state = CHARASELECT_STATE_PLAYER_WATCHING;
    }
}
