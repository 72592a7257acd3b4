/*
 * Moves the menu pointer by the frame's view motion, keeps it within the screen bounds and draws
 * it.
 */
#include "client/ui/ui_pointer.h"

#include "client/scene/scene.h"
#include "client/ui/ui_common.h"

#include <algorithm>

void ui_cursor_clamp(int32_t& x, int32_t& y, int32_t view_x, int32_t view_y, int32_t width, int32_t height) {
    // 64-bit sums: a wild motion value cannot overflow before the clamp.
    const int64_t nx = static_cast<int64_t>(x) + view_x;
    const int64_t ny = static_cast<int64_t>(y) - view_y;
    // A negative size is treated as 0, because std::clamp needs a lower bound no greater than the
    // upper one. The clamped result fits 32 bits again.
    x = static_cast<int32_t>(std::clamp<int64_t>(nx, 0, std::max(width, 0)));
    y = static_cast<int32_t>(std::clamp<int64_t>(ny, 0, std::max(height, 0)));
}

void ui_cursor_clamp(Game_Scene& scene, int32_t view_x, int32_t view_y) {
    ui_cursor_clamp(scene.cursor_x, scene.cursor_y, view_x, view_y, scene.host.screen_width, scene.host.screen_height);
}

void draw_cursor(const Game_Scene& scene, float x, float y) {
    ui_image(scene, SYSTEX_POINTER, x, y, 32.0f, 32.0f, 0.0f, 0.0f, 0.5f, 0.5f);
}
