#pragma once
// Stage and object model import: unskinned models from one text model each.
//
// The object import (shot and menu models) builds textured mesh parts. The stage
// import builds the same from a map file and also reads its marker objects, which
// are not drawn: "bounds" gives the floor triangles of the floor grid, "startpos" the
// spawn points grouped by material name, "camerapos" the map's start point.
#include "data/floor/floor_grid.h"
#include "data/model/model.h"
#include "data/model/mqo.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// One place a machine or an item can appear, read from the map's "startpos" marker.
struct _SPAWNPOINT {
    uint8_t group = 0;             // SPAWN_GROUP_*
    uint8_t padding0[3] = {};
    Vec3 position;
    float yaw = 0.0f;              // degrees, facing the map's origin
    uint8_t in_use = 0;
    uint8_t padding1[3] = {};
};
static_assert(sizeof(_SPAWNPOINT) == 24);
static_assert(offsetof(_SPAWNPOINT, position) == 4 && offsetof(_SPAWNPOINT, yaw) == 16);
static_assert(offsetof(_SPAWNPOINT, in_use) == 20);

// Spawn groups by the material name of a "startpos" triangle.
enum : uint8_t {
    SPAWN_GROUP_ANY = 0,           // "pos_start", and any other name or no material
    SPAWN_GROUP_TEAM_RED = 1,      // "pos_start_r"
    SPAWN_GROUP_TEAM_BLUE = 2,     // "pos_start_b"
    SPAWN_GROUP_CENTRE = 3,        // "pos_start_c"
    SPAWN_GROUP_ITEM = 4,          // "pos_item"
    SPAWN_GROUP_BOMB = 5,          // "pos_bom"
    SPAWN_GROUP_CORE_RED = 6,      // "pos_core_r"
    SPAWN_GROUP_CORE_BLUE = 7,     // "pos_core_b"
};
constexpr int SPAWN_GROUP_COUNT = 8;

// Floor kinds (the blocking byte of a floor triangle) by the material name of a
// "bounds" triangle.
enum : int8_t {
    FLOOR_KIND_GROUND = 0,         // no material, or "b_ground": walkable
    FLOOR_KIND_SOLID = 1,          // any other name
    FLOOR_KIND_REGION = 2,         // "b_regions"
    FLOOR_KIND_DEAD = 3,           // "b_dead"
};

// The map of a match as the stage import fills it.
struct Map_data {
    Floor_grid grid;               // bounds and triangles from the import; cells by grid.build()
    Vec3 start_point;              // the "camerapos" marker
    std::vector<_SPAWNPOINT> spawn_points;

    // No cells, no triangles, bounds (0, 0, 0), start point (0, 0, 0), no spawn points.
    void reset();
};

// A material's name, or null for no material (-1) or an index outside the list.
const std::string* face_material_name(const mqo& document, const _MQOFACE& face);
uint8_t spawn_group_of(const std::string* material_name);
int8_t floor_kind_of(const std::string* material_name);

// The edge neighbours of a marker object's triangles, face i being triangle i. Edge
// k of face f runs from its vertex index k to index (k + 1) mod 3; its neighbour is
// the first other three-cornered face in face order that holds exactly two indices
// equal to either end, unless an earlier edge of f already took that face; -1 when
// none does. Faces with other than three corners link nothing and are linked by
// nothing. Indexed by vertex, so a stage costs its faces times their fan size.
void stage_face_neighbours(const mqo::Object& object, std::vector<_FLOORTRIANGLE>& triangles);
// The same links by walking every face for every edge (the reference for tests and
// the benchmark baseline).
void stage_face_neighbours_naive(const mqo::Object& object, std::vector<_FLOORTRIANGLE>& triangles);

// What a stage build counted while reading the "bounds" marker.
struct Stage_floor_notes {
    size_t placeholder_faces = 0;  // faces without three usable corners: kept as blocking placeholders
    size_t vertical = 0;           // walkable triangles without a floor plane: made solid
    size_t wound_backwards = 0;    // walkable triangles no point can lie inside
};

// The markers and the drawable objects of a parsed map file (no textures, no device
// objects). Floor triangles are appended with their neighbours and widen the grid's
// bounds; marker faces use their corners 0, 1, 2. A marker face without three
// usable corners (a face the reader refused has none) gives no spawn point or start
// point, and in "bounds" a solid placeholder triangle that is never a floor, so that
// floor triangle i stays face i. An upright "bounds" triangle keeps the kind of its
// material name unless that kind is walkable: it is then made solid.
Stage_floor_notes stage_build(Model& model, const mqo& document, Map_data& map);

// The drawable objects of a parsed document as unskinned mesh parts (every object but
// the helpers; with skip_markers the stage markers too). With a device its lock is
// held around storing each object.
void build_static_objects(Model& model, Model_device* lock_device, const mqo& document, bool skip_markers);

// An object model from a pack: mesh parts and textures from the same pack (device
// objects are made later with the other models). False, quietly, when the file
// cannot be read.
bool import_object_model(Model& model, Model_device* device, Texture_cache& cache, std::string_view pack,
                         std::string_view file);
// The stage: stage_build, the material textures (stage cache), the stage's device
// objects inside the device lock, then every archive closed. Widens map's bounds and
// appends to its lists: reset it first. False, with one line, when the file cannot
// be read (the stage is then empty).
bool import_stage_model(Model_device* device, Texture_cache& cache, Model& model, std::string_view pack,
                        std::string_view file, Map_data& map);
