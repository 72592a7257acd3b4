#pragma once
// Character model import: a text model, its skeleton and skin and its motions become
// one Model. Triangles are sorted into mesh parts per object and material with their
// skin weights; objects get visibility and indices; "select:" and "V|G" objects make
// the switchable groups.
//
// Meshes in the program's axes: positions (x, y, -z), corners taken 2, 1, 0. Faces
// are front when counter-clockwise on screen (model drawing culls clockwise ones), so
// a vertex normal is the face's outward normal (p2 - p0) x (p1 - p0), normalised.
#include "data/model/model.h"
#include "data/model/mqo.h"

#include <cstdint>
#include <string_view>
#include <vector>

class mki;

// The skin pairs of one mesh object, per vertex: the pairs the skeleton file gives the
// object's vertices (its polygon named like the object without its "|group" part, a
// leading "bdef:" and anything from its first "-"), every Character's polygon of that
// name in turn, in file order, resolved to bone indices once. Pairs naming a bone the
// model lacks are skipped; a vertex keeps its first SKIN_MAX_WEIGHTS pairs. Built in
// one pass over the skin, so a model's import costs the size of its files, not their
// product.
class Skin_weight_index {
public:
    struct Pair {
        uint32_t bone;
        float weight;
    };
    Skin_weight_index(const mki& skin, const Model& model, std::string_view object_name, size_t vertex_count);

    // The pairs of a vertex (none for a vertex outside the object).
    const Pair* begin(int32_t vertex) const;
    const Pair* end(int32_t vertex) const;
    size_t count(int32_t vertex) const { return static_cast<size_t>(end(vertex) - begin(vertex)); }
    // Pairs skipped because they name a bone the model lacks.
    size_t skipped() const { return skipped_; }

private:
    std::vector<Pair> pairs_;
    std::vector<uint32_t> first_;      // per vertex, then one past the last vertex
    size_t skipped_ = 0;
};

// The skin polygon name of a mesh object (what the skin lookup searches for).
std::string skin_polygon_name(std::string_view object_name);

// One triangle corner as a Skin_vertex: position, normal, texture coordinate (the
// face's pair for that corner when the face has exactly three, else 0, 0), colour (the
// material's, or with vertex colours the face's corner colour with red and blue
// exchanged, white without one). Weights and indices zero.
Skin_vertex mesh_vertex(const _MQOFACE& face, const _MQOMATERIAL& material, const Mqo_corner& corner, Vec3 normal);
// The outward normal of an imported triangle (unit length; zero when degenerate).
Vec3 mesh_triangle_normal(const Mqo_corner (&corners)[3]);
// A material's colour packed 0xAARRGGBB: each channel times 255, truncated toward
// zero, low 8 bits (a value too large for 32 bits gives 0).
uint32_t material_colour(const _MQOMATERIAL& material);

// The drawable triangles of one object into per-material vertex lists. Faces with other than three corners, a vertex outside
// the object or a material outside the list or -1 are dropped; with a skin index each
// vertex gets its pairs (a vertex without any gets weight 1 on bone 0). Returns the
// number of faces dropped for a bad index.
size_t build_object_vertices(const mqo& document, const mqo::Object& object, const Skin_weight_index* skin,
                             Material_vertex_lists& lists);

// True for the helper objects no model draws: names beginning "bone:" or "anchor".
bool is_helper_object(std::string_view name);

// The character import from parsed files: skeleton, mesh objects (device lock held
// around storing each object's lists), groups. False when the skeleton is refused
// (the model then has no bones and no objects).
bool model_build_character(Model& model, Model_device* device, const mqo& document, const mki& skin);

// Reads the three files through the archive registry and builds the model. A file
// that cannot be read leaves its part of the model empty, prints one line and makes
// the result false; the rest is still built.
bool import_model_file(Model& model, Model_device* device, std::string_view mqo_pack, std::string_view mqo_file,
                       std::string_view mki_pack, std::string_view mki_file, std::string_view mkm_pack,
                       std::string_view mkm_file);
// The same without motions. False, quietly, when the text model cannot be read; a skin
// file that cannot be read prints one line and the model is kept unskinned (true).
bool import_model_file_no_motion(Model& model, Model_device* device, std::string_view mqo_pack,
                                 std::string_view mqo_file, std::string_view mki_pack, std::string_view mki_file);
