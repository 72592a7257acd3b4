#pragma once
// Generated floors: a rolling terrain of square cells, each split into two triangles,
// optionally with a flat deck floating above part of it. The stage generator, the
// floor tests and the floor benchmark build their floors with it.
#include "data/floor/floor_grid.h"

#include <array>
#include <cstdint>
#include <vector>

struct Floor_terrain_params {
    int32_t columns = 100;            // cells along x
    int32_t rows = 100;               // cells along z
    float cell = 100.0f;              // cell edge length
    float amplitude = 150.0f;         // terrain heights lie within +-amplitude
    Vec3 origin;                      // corner of the terrain with the lowest x and z
    // Deck: deck_columns x deck_rows cells of the same size at height deck_height,
    // starting deck_offset cells into the terrain in x and z; none when 0.
    int32_t deck_columns = 0;
    int32_t deck_rows = 0;
    int32_t deck_offset = 0;
    float deck_height = 350.0f;
};

// The floor the grid benchmark queries: 100 x 96 terrain cells (19,200 triangles)
// plus a 20 x 20 deck (800), 20,000 triangles. The floor tests check the grid's
// answers on this same floor, so the benchmark's figures compare equal answers.
Floor_terrain_params floor_benchmark_params();

// Terrain height at (x, z) before triangulation (the vertices sit on it).
float floor_terrain_height(const Floor_terrain_params& params, float x, float z);

// Fill the grid's triangles (terrain first, then the deck) with linked neighbours and
// its bounds; the caller runs build(). Terrain triangles are walkable (kind 0).
void make_floor_terrain(const Floor_terrain_params& params, Floor_grid& grid);

// Neighbour links of triangles made from faces of one vertex array, face i being
// triangle i: edge k of a face (its vertex indices k and k + 1) links to the first
// other face, in face order, that uses both indices and is not already linked by an
// earlier edge of the same face; -1 when no face shares it.
void floor_link_neighbours(const std::vector<std::array<int32_t, 3>>& faces, std::vector<_FLOORTRIANGLE>& triangles);

// Deterministic points over the terrain's area for checks and benchmarks: x and z
// uniform over the terrain, y from 50 below to 500 above the terrain height.
std::vector<Vec3> floor_terrain_probe_points(const Floor_terrain_params& params, size_t count, uint32_t seed);
