#pragma once
// The menus' backdrop: four copies of one 1024 x 1024 image around a pivot that
// swings about (400, 300), together a 2048-pixel square turning once every 2880
// drawn frames. The animation step advances with each draw unless the backdrop is
// stopped (the backstop setting), and then resumes from where it stood.
#include <cstdint>

class Game_Scene;

inline constexpr uint32_t BACKDROP_PERIOD = 2880;

// The animation step, 0..2879 (process-wide, starts at 0).
extern uint32_t backdrop_counter;

struct Backdrop_pose {
    float pivot_x, pivot_y;
    float angle;  // degrees, of the first copy; the others add 90, 180 and 270
};
Backdrop_pose backdrop_pose(uint32_t step);
// The step after this one (wrapping at the period), or the same step when stopped.
uint32_t backdrop_advance(uint32_t step, bool stopped);

void draw_backdrop(const Game_Scene& scene);
