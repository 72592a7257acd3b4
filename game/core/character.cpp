/*
 * Motion shared by machines and shots: a velocity becomes position, speed and unit direction, and
 * the floor snap corrects position through the triangle kept in floor_cache[0].
 */
#include "game/core/character.h"

#include <algorithm>

// -1 cannot index a triangle, so a new object starts with no remembered floor.
_CHARACTER::_CHARACTER() { std::fill(std::begin(floor_cache), std::end(floor_cache), -1); }

_CHARACTER::~_CHARACTER() = default;

bool _CHARACTER::default_handler(int32_t) { return true; }

bool _CHARACTER::default_handler_ex(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return true; }

void _CHARACTER::set_velocity_and_move(Vec3 v) {
    velocity = v;
    move();
}

void _CHARACTER::move() {
    prev_position = position;
    position += velocity;
    speed = vec3_length(velocity);
    // Velocity (3, 0, 4) gives speed 5 and direction (0.6, 0, 0.8); the zero test avoids dividing
    // by zero.
    direction = speed == 0.0f ? Vec3{} : Vec3{velocity.x / speed, velocity.y / speed, velocity.z / speed};
}

int32_t _CHARACTER::default_zero() { return 0; }

void _CHARACTER::set_velocity_direction(Vec3 v) {
    velocity = v;
    speed = vec3_length(v);
    // At rest this still gives a unit vector, unlike move().
    direction = speed == 0.0f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{v.x / speed, v.y / speed, v.z / speed};
}

int _CHARACTER::snap_to_floor(const Floor_grid& grid, Vec3& normal) {
    Vec3 on_floor = position;
    // Works on a copy, so position stays put unless the result is 1.
    const int result = grid.follow_floor(on_floor, grounded, position, floor_cache[0]);
    if (result == 1) {
        position = on_floor;
        floor_triangle_normal(grid.triangles, normal, floor_cache[0]);
    }
    return result;
}

void character_hash_state(State_hasher& hasher, const _CHARACTER& object) { character_walk_state(hasher, object); }

uint64_t character_state_hash(const _CHARACTER& object) {
    State_hasher hasher;
    character_hash_state(hasher, object);
    return hasher.value();
}
