#pragma once
// The single-player character selection (scene state SCENE_CHARA_SELECT): the
// selection window run with the scene's pointer and records block, the preview reloaded
// as the choice changes, and the solo battle started when the countdown ends.
#include "client/scene/select_window.h"

#include <cstdint>

class Game_Scene;

// The motion the preview plays for a machine type: "stand_A", "stand_B", "stand_C";
// a type outside 0..2 stands as type 0.
const char* preview_stand_motion(int32_t type);

// What the window is handed in the single-player selection: the records block's
// progress flags, the received rule's machine bytes, the number of loaded variants of
// each machine (written into variant_counts, SELECT_MACHINES bytes), the centre, and
// the scene's interface sounds.
Select_context chara_select_context(Game_Scene& scene, uint8_t* variant_counts);

// A random choice made concrete before anything looks it up: one of the machines 0..4
// that are loaded (any of the five when none is), with type, colour and team 0.
void resolve_random_machine(_PLAYERSLOT& slot, const uint8_t* variant_counts);

// The two halves of the selection both screens show (single-player and lobby): the
// info panel and the window, its markers blinking with the frames in the state. The
// lobby leaves out the panel's plate, description and preview (`with_details`).
void draw_selection_panels(Game_Scene& scene, float cx, float cy, bool with_details = true);

// The selection screen over the backdrop: info panel, window, the chosen machine's
// name line and the music notice; true (the pointer goes on top).
bool draw_chara_select_screen(Game_Scene& scene, float cx, float cy);
