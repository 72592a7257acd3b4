/*
 * Builds a window frame of any size by laying 16-pixel tiles row by row, each with the part of the
 * texture its place calls for. Both styles share one routine and differ only in the texture slot.
 */
#include "client/ui/ui_window_frame.h"

#include "client/ui/ui_common.h"

namespace {

void draw_frame_from(const Game_Scene& scene, int slot, float left, float top, float right, float bottom) {
    const int rows = frame_tile_count(bottom - top);
    const int columns = frame_tile_count(right - left);
    if (rows <= 0 || columns <= 0) return;
    // The first tile binds the texture and the rest reuse it, so no other texture may be bound
    // within the loop.
    bool bound = false;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const Ui_uv uv = frame_tile_uv(i, j, rows, columns);
            ui_image(scene, slot, left + 16.0f * static_cast<float>(j), top + 16.0f * static_cast<float>(i), 16.0f,
                     16.0f, uv.u_left, uv.v_top, uv.u_right, uv.v_bottom, 0, UI_OPAQUE, bound);
            bound = true;
        }
    }
}

} // namespace

int frame_tile_count(float length) {
    // A length of 40 gives 2.5 and so 2 tiles. The negated test below also turns NaN into 0.
    const float tiles = length * 0.0625f;
    // Negative or absurd sizes draw nothing rather than wrapping.
    if (!(tiles >= 1.0f)) return 0;
    if (tiles > 4096.0f) return 4096;
    return static_cast<int>(tiles);
}

Ui_uv frame_tile_uv(int row, int column, int rows, int columns) {
    const bool top = row == 0, bottom = row == rows - 1;
    const bool first = column == 0, last = column == columns - 1;
    // The first match wins, so a frame one tile high shows only top corners and one a single tile
    // wide only left ones.
    if (top && first) return {0.0f, 0.0f, 0.5f, 0.5f};
    if (top && last) return {0.5f, 0.0f, 1.0f, 0.5f};
    if (bottom && first) return {0.0f, 0.5f, 0.5f, 0.0f};
    if (bottom && last) return {0.5f, 0.5f, 1.0f, 0.0f};
    return {0.5f, 0.5f, 1.0f, 1.0f};
}

void draw_window_frame(const Game_Scene& scene, float left, float top, float right, float bottom) {
    draw_frame_from(scene, SYSTEX_FRAME_A, left, top, right, bottom);
}

void draw_window_frame_b(const Game_Scene& scene, float left, float top, float right, float bottom) {
    draw_frame_from(scene, SYSTEX_FRAME_B, left, top, right, bottom);
}
