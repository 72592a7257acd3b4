#pragma once
// The title: a logo that fades in and out on black, then the title art and the
// six-item title menu fading in from black. Menu items: 1 solo run, 2 and 4 without
// action, 3 network connection, 5 key configuration, 6 quit. The key configuration
// opens as a sub-screen over the title.
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;

// Frames of the logo: up to and including this count the logo shows.
inline constexpr uint32_t TITLE_LOGO_FRAMES = 600;
// Where a decide press during the logo, or during the menu's fade-in before this
// frame, jumps to (the menu, nearly faded in); the menu answers from here on.
inline constexpr uint32_t TITLE_SKIP_TO = 720;

// The menu item boxes: item k (0..7) has its top-left at (cx + 16, cy - 28 + 32k),
// 256 x 32, the pointer answering on the whole row as it is drawn.
inline constexpr int TITLE_ITEM_LEFT = 16;
inline constexpr int TITLE_ITEM_TOP = -28;
inline constexpr int TITLE_ITEM_WIDTH = 256;
inline constexpr int TITLE_ITEM_HEIGHT = 32;
// The line that says why the last connection ended: its frame's top, below the menu's
// first item and left of it, and the widest it is drawn.
inline constexpr int TITLE_NOTE_TOP = 36;
inline constexpr int TITLE_NOTE_WIDTH = 264;

// The logo's brightness at frame f (0..255) and the alpha of the black fade over
// the menu (0 once it is gone).
uint8_t title_logo_brightness(uint32_t f);
uint8_t title_fade_alpha(uint32_t f);

// One update of the title state; 1 when the program must quit.
uint8_t title_update(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy);

// Paints the logo or the title and its menu (the frame adds backdrop and pointer).
void draw_title_screen(Game_Scene& scene);
