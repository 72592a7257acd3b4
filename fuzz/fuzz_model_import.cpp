// Models are built from files anyone can edit. The input holds a text model, a
// skeleton file, a motion file and a motion index, separated by lines "--". A hostile
// set must never crash the builders or the poses, and what they build stays inside
// its own lists: blend indices name bones of the skeleton, mesh parts name materials
// of the document, object indices and visibility agree, floor links name triangles
// of the stage or none, and the indexed floor links equal the walk over every face.
#include "data/model/mix.h"
#include "data/model/mki.h"
#include "data/model/mkm.h"
#include "data/model/model_import.h"
#include "data/model/stage_import.h"
#include "fuzz/fuzz_common.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

constexpr size_t SECTIONS = 4;

// The reader keeps a face's material index as written: every mesh part the
// builders make must still name a material of the document.
void check_materials(const Model& model, const mqo& document) {
    for (const auto& [object, parts] : model.meshes)
        for (const auto& [material, part] : parts)
            if (material < 0 || static_cast<size_t>(material) >= document.materials.size()) __builtin_trap();
}

void check_model(const Model& model) {
    if (model.visibility.size() != model.object_indices.size()) __builtin_trap();
    for (const auto& [name, index] : model.object_indices)
        if (index >= model.visibility.size() || model.object_name(index) != name) __builtin_trap();
    for (const auto& [object, parts] : model.meshes)
        for (const auto& [material, part] : parts) {
            if (part.vertex_count != part.vertices.size() || part.vertices.size() % 3 != 0) __builtin_trap();
            for (const Skin_vertex& v : part.vertices)
                for (int k = 0; k < SKIN_MAX_WEIGHTS; ++k)
                    if (v.weights[k] != 0.0f && v.indices[k] >= 3 * std::max<uint32_t>(model.bone_count, 1))
                        __builtin_trap();
        }
    for (const auto& [group, g] : model.groups)
        for (const auto& [variant, index] : g.variants)
            if (index >= model.visibility.size()) __builtin_trap();
}

void pose(Model& model) {
    int played = 0;
    for (const auto& [name, motion] : model.motions.motions) {
        if (++played > 3) break;
        Motion_state state;
        model.start_motion(name, state);
        state.layers[1].frame = -3.0f;
        for (int frame = 0; frame < 12; ++frame) {
            if (frame % 4 == 0) model.compute_pose(state, frame % 8 == 0);
            if (frame % 4 == 1) model.compute_pose_layered(state, false, false);
            if (frame % 4 == 2) model.compute_pose_layered(state, true, true);
            if (frame % 4 == 3) model.compute_pose_without_keys(state, false);
            if (state.skinning.size() != model.bone_count || state.visibility.size() != model.visibility.size())
                __builtin_trap();
        }
    }
}

void check_stage(const mqo& document) {
    Model model;
    Map_data map;
    stage_build(model, document, map);
    check_model(model);
    check_materials(model, document);
    const auto count = static_cast<int32_t>(map.grid.triangles.size());
    for (const _FLOORTRIANGLE& t : map.grid.triangles)
        for (int32_t n : t.neighbours)
            if (n < -1 || n >= count) __builtin_trap();
    const auto bounds = document.objects.find("bounds");
    // Floor triangle i is face i of the floor object, whatever its faces hold.
    if (bounds != document.objects.end() && map.grid.triangles.size() != bounds->second.faces.size()) __builtin_trap();
    if (bounds != document.objects.end() && bounds->second.faces.size() <= 256) {
        std::vector<_FLOORTRIANGLE> indexed(bounds->second.faces.size()), naive(bounds->second.faces.size());
        stage_face_neighbours(bounds->second, indexed);
        stage_face_neighbours_naive(bounds->second, naive);
        for (size_t f = 0; f < indexed.size(); ++f)
            for (int k = 0; k < 3; ++k)
                if (indexed[f].neighbours[k] != naive[f].neighbours[k]) __builtin_trap();
    }
    for (const _SPAWNPOINT& p : map.spawn_points)
        if (p.group >= SPAWN_GROUP_COUNT || p.in_use != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view parts[SECTIONS];
    for (size_t i = 0; i < SECTIONS; ++i) {
        const size_t cut = i + 1 < SECTIONS ? text.find("\n--\n") : std::string_view::npos;
        parts[i] = text.substr(0, cut);
        text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 4);
    }
    Text_lines lines;
    mqo document;
    mki skin;
    if (lines.assign_text(parts[0], "fuzz")) mqo_parse_lines(lines, document);
    if (lines.assign_text(parts[1], "fuzz")) parse_lines(lines, skin);

    for (Model_variant variant : {Model_variant::client, Model_variant::server}) {
        Model model(variant);
        model_build_character(model, nullptr, document, skin);
        if (lines.assign_text(parts[2], "fuzz")) parse_lines(lines, model.motions);
        if (!parts[3].empty() && lines.assign_text(parts[3], "fuzz")) mix_parse_lines(lines, model.motion_index);
        check_model(model);
        check_materials(model, document);
        if (model.bone_count > MODEL_MAX_BONES) __builtin_trap();
        pose(model);
    }
    check_stage(document);
    return 0;
}
