/*
 * Registers the menu screens' draw functions as callbacks, three of them keyed by scene state; the
 * key configuration is handed over as a pair, its capture step together with its drawing.
 */
#include "client/screens/menu_screens.h"

#include "client/scene/scene.h"
#include "client/scene/scene_draw.h"
#include "client/screens/chara_select.h"
#include "client/screens/free_rules.h"
#include "client/screens/key_config_screen.h"
#include "client/screens/solo_menu.h"
#include "client/screens/title_screen.h"
#include "client/ui/ui_dialog.h"

void install_menu_screens() {
    set_title_screen_draw(draw_title_screen);
    set_key_config_screen({key_capture_step, draw_key_config_screen});
    set_scene_screen_draw(SCENE_SOLO_MENU, draw_solo_menu_screen);
    set_scene_screen_draw(SCENE_FREE_RULES, draw_free_rules_screen);
    set_scene_screen_draw(SCENE_CHARA_SELECT, draw_chara_select_screen);
}
