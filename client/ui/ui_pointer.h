#pragma once
// The mouse pointer of the menus: moved by the input's view motion, kept on the
// screen, drawn as a 32 x 32 image with its top-left at the pointer.
#include <cstdint>

class Game_Scene;

// x += view_x, y -= view_y, then each kept within 0..size (both ends included).
void ui_cursor_clamp(int32_t& x, int32_t& y, int32_t view_x, int32_t view_y, int32_t width, int32_t height);
// The scene's pointer moved by the view motion and kept on its screen.
void ui_cursor_clamp(Game_Scene& scene, int32_t view_x, int32_t view_y);

void draw_cursor(const Game_Scene& scene, float x, float y);
