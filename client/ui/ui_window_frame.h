#pragma once
// Window frames: 16 x 16 tiles from one texture, the two top corners in its upper
// half, the fill in its lower right quarter; the bottom corners are the top ones
// flipped vertically and the edges use the fill. A size that is not a multiple of
// 16 is cut down to whole tiles; less than one tile either way draws nothing.
class Game_Scene;

struct Ui_uv {
    float u_left, v_top, u_right, v_bottom;
    bool operator==(const Ui_uv&) const = default;
};

// Whole tiles across a length (truncated length / 16).
int frame_tile_count(float length);
// The texture rectangle of tile (row, column) in a frame of rows x columns tiles.
Ui_uv frame_tile_uv(int row, int column, int rows, int columns);

// Style A (system texture 5) and style B (system texture 11).
void draw_window_frame(const Game_Scene& scene, float left, float top, float right, float bottom);
void draw_window_frame_b(const Game_Scene& scene, float left, float top, float right, float bottom);
