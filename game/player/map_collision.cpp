// Holding a machine inside the stage: floor following on the match's floor grid.
#include "game/player/player_data.h"

void _PLAYERDATA::follow_floor(const Floor_grid& grid) {
    Vec3 settled = position;
    if (grid.follow_floor(settled, grounded, position, floor_cache[0]) == 1) position = settled;
}
