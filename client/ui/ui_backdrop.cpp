/*
 * Steps the menu backdrop and draws its four quarter-turned copies, each with one corner on the
 * moving pivot.
 */
#include "client/ui/ui_backdrop.h"

#include "client/scene/scene.h"
#include "client/ui/ui_common.h"

#include <cmath>

uint32_t backdrop_counter = 0;

// Over 2880 steps x swings twice, y once and the angle reaches 360, so the wrap to 0 shows no
// jump. Step 720 gives pivot (-112, 812) and angle 90.
Backdrop_pose backdrop_pose(uint32_t step) {
    const double n = static_cast<double>(step);
    Backdrop_pose p;
    p.pivot_x = static_cast<float>(512.0 * std::cos(n * 0.25 * 0.01745328) + 400.0);
    p.pivot_y = static_cast<float>(512.0 * std::sin(n * 0.125 * 0.01745328) + 300.0);
    p.angle = static_cast<float>(n * 0.125);
    return p;
}

uint32_t backdrop_advance(uint32_t step, bool stopped) {
    if (stopped) return step;
    ++step;
    return step >= BACKDROP_PERIOD ? 0 : step;
}

void draw_backdrop(const Game_Scene& scene) {
    backdrop_counter = backdrop_advance(backdrop_counter, ui_backstop(scene));
    const Backdrop_pose p = backdrop_pose(backdrop_counter);
    for (int k = 0; k < 4; ++k)
        ui_sprite(scene, SYSTEX_BACKDROP, p.pivot_x, p.pivot_y, -1024.0f, -1024.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                  p.angle + 90.0f * static_cast<float>(k), 0, UI_OPAQUE, k > 0);
}
