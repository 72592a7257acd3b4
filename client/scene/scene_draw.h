#pragma once
// The drawing of one frame of the scene: the screen of the latched state (never
// the live state, so a change made by an update shows from the next update on),
// then the common tail of every state. Positions follow the layout rule: offsets
// from the screen centre (integer halves of the screen size, used as floats), a few
// fixed pixels, and the bottom and right edges.
//
// Screens built by their own modules are plugged in per state: a screen draws its
// part and says whether the pointer goes on top. Until a screen is installed a menu
// state shows the backdrop and the pointer, a battle state only the tail.
#include "client/ui/ui_common.h"

#include <cstdint>

class Game_Scene;

// A state's own screen; returns true when the pointer is drawn after it.
using Scene_screen_draw = bool (*)(Game_Scene& scene, float cx, float cy);

// Installs (or, with null, removes) the screen of a state; false for a state that has
// no screen section (0, or a value outside the state table) or that is drawn here
// whole (the loading and disconnect screens).
bool set_scene_screen_draw(int32_t state, Scene_screen_draw draw);

// The title's logo and menu, shown while its key configuration is closed.
void set_title_screen_draw(void (*draw)(Game_Scene& scene));

// What the frame paints for a latched state.
enum class Scene_section : uint8_t {
    none,     // tail only
    menu,     // backdrop, the screen, the pointer
    battle,   // the screen (it draws its own layers)
    loading,  // backdrop and the turning loading mark
    disconnect,
};
Scene_section scene_section(int32_t latched_state);

// One frame: the latched state's section, then the tail. Inside the device lock.
void draw_scene_frame(Game_Scene& scene);
