// Stage and object model import: unskinned mesh parts, and the map's markers.
#include "data/model/stage_import.h"

#include "data/math/angles.h"
#include "data/model/model_device.h"
#include "data/model/model_import.h"
#include "data/model/model_text_local.h"
#include "data/pack.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view BOUNDS = "bounds";
constexpr std::string_view STARTPOS = "startpos";
constexpr std::string_view CAMERAPOS = "camerapos";
constexpr float THIRD = 0.33333334f;

bool is_marker(std::string_view name) { return name == BOUNDS || name == STARTPOS || name == CAMERAPOS; }

// Corners 0, 1, 2 of a face in the program's axes; false for a face without exactly
// three corners inside the object.
bool marker_corners(const mqo::Object& object, const _MQOFACE& face, Vec3 (&p)[3]) {
    // The file's corner order is kept here, whereas mqo_mesh_triangle reverses it. On false, p may
    // be partly filled, so callers drop it.
    if (face.vertex_indices.size() != 3) return false;
    for (size_t k = 0; k < 3; ++k) {
        const int32_t v = face.vertex_indices[k];
        if (v < 0 || static_cast<size_t>(v) >= object.vertices.size()) return false;
        p[k] = mqo_to_program(object.vertices[static_cast<size_t>(v)]);
    }
    return true;
}

// Shares its test with the floor reader, so the faces that become placeholders are exactly the
// ones left out of the links.
bool is_triangle(const mqo::Object& object, const _MQOFACE& face) {
    Vec3 unused[3];
    return marker_corners(object, face, unused);
}

// How many of g's three indices equal v or w.
int shared_ends(const _MQOFACE& g, int32_t v, int32_t w) {
    // For the edge from 4 to 7, a face 7 4 9 gives 2 and a face 4 9 8 gives 1. A repeated index
    // counts each time, so 4 7 4 gives 3 and does not link.
    int count = 0;
    for (int32_t i : g.vertex_indices) count += i == v || i == w;
    return count;
}

// The link rule for edge k of face f: g shares the edge and no earlier edge took it.
bool takes(const _FLOORTRIANGLE& t, int k, const _MQOFACE& g, int32_t g_index, int32_t v, int32_t w) {
    if (shared_ends(g, v, w) != 2) return false;
    // Searches only the edges before k, the ones already decided for this face. For k = 0 the
    // range is empty and the face is free to take.
    return std::find(t.neighbours, t.neighbours + k, g_index) == t.neighbours + k;
}

void widen(Floor_grid& grid, Vec3 p) {
    // After Map_data::reset both limits are the origin, so the bounds keep the origin inside:
    // corners with x from 5 to 9 give a range of 0 to 9.
    grid.minimum = {std::min(grid.minimum.x, p.x), std::min(grid.minimum.y, p.y), std::min(grid.minimum.z, p.z)};
    grid.maximum = {std::max(grid.maximum.x, p.x), std::max(grid.maximum.y, p.y), std::max(grid.maximum.z, p.z)};
}

// Twice the signed x-z area: positive when the edge lines put the interior inside.
float inner_area(const Vec3 (&p)[3]) { return (p[1].z - p[0].z) * (p[2].x - p[0].x) - (p[1].x - p[0].x) * (p[2].z - p[0].z); }

void read_bounds(const mqo& document, const mqo::Object& object, Map_data& map, Stage_floor_notes& notes) {
    const size_t first = map.grid.triangles.size();
    for (const _MQOFACE& face : object.faces) {
        Vec3 p[3];
        if (!marker_corners(object, face, p)) {
            // Kept as a blocking placeholder so that triangle indices stay face indices.
            _FLOORTRIANGLE placeholder;
            placeholder.blocking = FLOOR_KIND_SOLID;
            map.grid.triangles.push_back(placeholder);
            ++notes.placeholder_faces;
            // Leaves before the bounds are widened: a placeholder has no corners of the map to
            // add.
            continue;
        }
        // A face without a usable material has a null name here, which floor_kind_of turns into
        // walkable ground.
        _FLOORTRIANGLE t = floor_triangle_make(p[0], p[1], p[2], floor_kind_of(face_material_name(document, face)));
        if (!(t.plane.b != 0.0f)) {
            // Upright (or without any plane): no height can be taken from it, so it must
            // never be a floor. A walkable kind becomes solid, which shots meet as they met
            // the walkable kind; the other kinds are never floors and keep their meaning.
            if (t.blocking <= FLOOR_KIND_GROUND) {
                t.blocking = FLOOR_KIND_SOLID;
                ++notes.vertical;
            }
        } else if (t.blocking <= 0 && inner_area(p) < 0.0f) {
            // Only counted; the triangle is stored as it is. In x-z, corners (0, 0), (1, 0), (0,
            // 1) give an inner_area of -1 and are counted, while swapping the last two gives 1.
            ++notes.wound_backwards;
        }
        for (const Vec3& corner : p) widen(map.grid, corner);
        map.grid.triangles.push_back(t);
    }
    // stage_face_neighbours pairs triangle i with face i, so it gets a copy holding just this
    // object's triangles, which is then written back over the same places.
    std::vector<_FLOORTRIANGLE> triangles(map.grid.triangles.begin() + static_cast<ptrdiff_t>(first),
                                          map.grid.triangles.end());
    stage_face_neighbours(object, triangles);
    std::copy(triangles.begin(), triangles.end(), map.grid.triangles.begin() + static_cast<ptrdiff_t>(first));
}

void read_startpos(const mqo& document, const mqo::Object& object, Map_data& map) {
    for (const _MQOFACE& face : object.faces) {
        Vec3 p[3];
        if (!marker_corners(object, face, p)) continue;
        _SPAWNPOINT point;
        point.group = spawn_group_of(face_material_name(document, face));
        // The centre of the triangle: corners (0, 0, 0), (3, 0, 0) and (0, 0, 3) give about (1, 0,
        // 1).
        point.position = (p[0] + p[1] + p[2]) * THIRD;
        float pitch = 0.0f;
        // The negated x and z lead from the spawn point back to the origin: a point at (10, 0, 5)
        // looks along (-10, 0, -5). Only the yaw is kept; the pitch is dropped.
        direction_to_angles({-point.position.x, point.position.y, -point.position.z}, point.yaw, pitch);
        map.spawn_points.push_back(point);
    }
}

void read_camerapos(const mqo::Object& object, Map_data& map) {
    for (const _MQOFACE& face : object.faces) {
        Vec3 p[3];
        // Each usable face overwrites the point, so the last one wins; with none, the earlier
        // value stays.
        if (marker_corners(object, face, p)) map.start_point = (p[0] + p[1] + p[2]) * THIRD;
    }
}

} // namespace

void Map_data::reset() {
    grid = Floor_grid{};
    start_point = {};
    spawn_points.clear();
}

// The result points into document.materials, so it must not be kept beyond the document. The index
// is checked here because the reader keeps one that names no material.
const std::string* face_material_name(const mqo& document, const _MQOFACE& face) {
    if (face.material_index < 0 || static_cast<size_t>(face.material_index) >= document.materials.size())
        return nullptr;
    return &document.materials[static_cast<size_t>(face.material_index)].name;
}

uint8_t spawn_group_of(const std::string* material_name) {
    // The place in this list is the group number: "pos_item" stands at 4, which is
    // SPAWN_GROUP_ITEM. A new group needs its name at the position of its enum value.
    static constexpr std::array<std::string_view, SPAWN_GROUP_COUNT> NAMES = {
        "pos_start", "pos_start_r", "pos_start_b", "pos_start_c", "pos_item", "pos_bom", "pos_core_r", "pos_core_b",
    };
    if (!material_name) return SPAWN_GROUP_ANY;
    for (size_t g = 0; g < NAMES.size(); ++g)
        if (*material_name == NAMES[g]) return static_cast<uint8_t>(g);
    return SPAWN_GROUP_ANY;
}

int8_t floor_kind_of(const std::string* material_name) {
    // The null test has to come first, since the comparisons below read through the pointer.
    if (!material_name || *material_name == "b_ground") return FLOOR_KIND_GROUND;
    if (*material_name == "b_regions") return FLOOR_KIND_REGION;
    if (*material_name == "b_dead") return FLOOR_KIND_DEAD;
    return FLOOR_KIND_SOLID;
}

// ---- neighbours --------------------------------------------------------------------

namespace {

// Links every edge of every three-cornered face: candidates(v, w, visit) offers, in
// face order, the faces that may share the edge from v to w, until visit takes one.
template <class Candidates>
void link_faces(const mqo::Object& object, std::vector<_FLOORTRIANGLE>& triangles, Candidates&& candidates) {
    const auto count = static_cast<int32_t>(std::min(object.faces.size(), triangles.size()));
    for (int32_t f = 0; f < count; ++f) {
        _FLOORTRIANGLE& t = triangles[static_cast<size_t>(f)];
        // Cleared before the corner test, so that a placeholder also ends up with no neighbours.
        std::fill(t.neighbours, t.neighbours + 3, -1);
        const _MQOFACE& face = object.faces[static_cast<size_t>(f)];
        if (!is_triangle(object, face)) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t v = face.vertex_indices[static_cast<size_t>(k)];
            const int32_t w = face.vertex_indices[static_cast<size_t>((k + 1) % 3)];
            // False asks for the next candidate and true ends the search for this edge. The face
            // holds both ends of its own edge, so it has to be ruled out by its number.
            candidates(v, w, [&](int32_t g) {
                if (g == f || !takes(t, k, object.faces[static_cast<size_t>(g)], g, v, w)) return false;
                t.neighbours[k] = g;
                return true;
            });
        }
    }
}

} // namespace

void stage_face_neighbours_naive(const mqo::Object& object, std::vector<_FLOORTRIANGLE>& triangles) {
    link_faces(object, triangles, [&](int32_t, int32_t, auto&& visit) {
        for (size_t g = 0; g < object.faces.size(); ++g)
            if (is_triangle(object, object.faces[g]) && visit(static_cast<int32_t>(g))) return;
    });
}

void stage_face_neighbours(const mqo::Object& object, std::vector<_FLOORTRIANGLE>& triangles) {
    // Faces holding each vertex, ascending, each face once: any face sharing an edge's
    // two ends holds at least one of them.
    std::vector<std::vector<int32_t>> faces_at(object.vertices.size());
    for (size_t g = 0; g < object.faces.size(); ++g) {
        const _MQOFACE& face = object.faces[g];
        if (!is_triangle(object, face)) continue;
        for (int32_t v : face.vertex_indices) {
            auto& list = faces_at[static_cast<size_t>(v)];
            // Faces come in ascending order, so comparing with the last entry is enough to drop
            // repeats: a face 4 4 7 enters the list of vertex 4 once.
            if (list.empty() || list.back() != static_cast<int32_t>(g)) list.push_back(static_cast<int32_t>(g));
        }
    }
    // The lists are united, not intersected: a face holding one end twice also reaches two in
    // shared_ends but stands in only one list. Taking the common faces alone would give other
    // links than the naive walk.
    link_faces(object, triangles, [&](int32_t v, int32_t w, auto&& visit) {
        // Both lists merged in face order.
        const auto& a = faces_at[static_cast<size_t>(v)];
        const auto& b = faces_at[static_cast<size_t>(w)];
        size_t i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            int32_t g;
            // Lists 0 2 5 and 2 3 are visited as 0, 2, 3, 5. The 2 comes from the first list, and
            // the second list then steps past its own copy.
            if (j == b.size() || (i < a.size() && a[i] <= b[j])) {
                g = a[i++];
                if (j < b.size() && b[j] == g) ++j;
            } else {
                g = b[j++];
            }
            if (visit(g)) return;
        }
    });
}

// ---- builds ----------------------------------------------------------------------------

void build_static_objects(Model& model, Model_device* lock_device, const mqo& document, bool skip_markers) {
    Material_vertex_lists lists;
    for (const auto& [name, object] : document.objects) {
        if (is_helper_object(name) || (skip_markers && is_marker(name))) continue;
        if (model.keeps_meshes()) {
            if (const size_t dropped = build_object_vertices(document, object, nullptr, lists))
                model_text::report("model", "object %s: %zu faces name a vertex or material it lacks: dropped",
                                   model_text::shown(name).c_str(), dropped);
        }
        // Done even when no meshes are kept, so that the model still has the object's name and
        // visibility. The lists stored below are then empty.
        model.add_object(name, object.visible != 0);
        // Taken after the vertices are built, so the lock spans the storing and not the building;
        // it ends with each round of the loop.
        Model_device_lock lock(model.keeps_meshes() ? lock_device : nullptr);
        model.store_object_vertices(name, lists);
        // The lists are reused, so without this the next object would start with these vertices.
        lists.clear();
    }
}

Stage_floor_notes stage_build(Model& model, const mqo& document, Map_data& map) {
    Stage_floor_notes notes;
    for (const auto& [name, object] : document.objects) {
        if (name == BOUNDS) {
            read_bounds(document, object, map, notes);
        } else if (name == STARTPOS) {
            read_startpos(document, object, map);
        } else if (name == CAMERAPOS) {
            read_camerapos(object, map);
        }
    }
    // No device is passed: import_stage_model makes the device objects later, under a lock of its
    // own. The last argument keeps the markers read above out of the drawn parts.
    build_static_objects(model, nullptr, document, true);
    if (notes.placeholder_faces)
        model_text::report("stage", "%zu \"bounds\" faces without three usable corners: kept as blocking triangles",
                           notes.placeholder_faces);
    if (notes.vertical)
        model_text::report("stage", "%zu walkable \"bounds\" triangles stand upright: made solid", notes.vertical);
    if (notes.wound_backwards)
        model_text::report("stage", "%zu walkable \"bounds\" triangles are wound the other way: nothing stands on them",
                           notes.wound_backwards);
    return notes;
}

bool import_object_model(Model& model, Model_device* device, Texture_cache& cache, std::string_view pack,
                         std::string_view file) {
    mqo document;
    if (!load_mqo(document, pack, file)) return false;
    // The label set inside load_mqo ended with the parse, so it is set again for what the build
    // reports.
    model_text::Label_scope label(std::string(pack) + ":" + std::string(file));
    // Markers are not skipped: in an object model, a part named "bounds" is stored like the other
    // parts.
    build_static_objects(model, device, document, false);
    model.load_material_textures(device, cache, pack, document.materials);
    return true;
}

bool import_stage_model(Model_device* device, Texture_cache& cache, Model& model, std::string_view pack,
                        std::string_view file, Map_data& map) {
    mqo document;
    const bool read = load_mqo(document, pack, file);
    if (!read) {
        // No label from this import is alive here, so the message names the file itself, converted
        // from CP932 for the terminal.
        qv::console_printf("stage: %s:%s could not be read: no floor, no spawn points\n",
                           qv::cp932_to_utf8(pack).c_str(), qv::cp932_to_utf8(file).c_str());
    } else {
        model_text::Label_scope label(std::string(pack) + ":" + std::string(file));
        stage_build(model, document, map);
        model.load_material_textures(device, cache, pack, document.materials);
        // A refused buffer is reported but does not fail the import: the floor and the spawn
        // points are already in the map.
        if (device && model.keeps_meshes()) {
            Model_device_lock lock(device);
            if (!model.create_device_objects(device))
                model_text::report("stage", "the device refused a vertex buffer of the stage");
        }
    }
    // Reached whether or not the file was read, and placed after the texture loading, which is
    // still given the pack's name.
    pack_registry_delete();
    return read;
}
