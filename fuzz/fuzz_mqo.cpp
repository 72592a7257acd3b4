// Text models come from archives and loose folders: a hostile document must never
// crash the reader, size a list on a declared count, or leave a face that names a
// vertex outside its object; the hit boxes built from it keep their corner and
// triangle indices inside their arrays. A face's material index is kept as written
// (the mesh and stage builders check it, see fuzz_model_import).
#include "data/hit/hitbox_list.h"
#include "data/model/mqo.h"
#include "fuzz/fuzz_common.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!fuzz_lines(data, size, lines)) return 0;
    mqo model;
    mqo_parse_lines(lines, model);
    if (model.objects.size() > lines.size()) __builtin_trap();
    for (const auto& [name, object] : model.objects) {
        if (object.vertices.size() > lines.size() || object.faces.size() > lines.size()) __builtin_trap();
        for (const _MQOFACE& face : object.faces) {
            for (int32_t v : face.vertex_indices)
                if (v < 0 || static_cast<size_t>(v) >= object.vertices.size()) __builtin_trap();
            Mqo_corner corners[3];
            if (mqo_mesh_triangle(object, face, corners))
                for (const Mqo_corner& c : corners)
                    if (c.position.z != -object.vertices[static_cast<size_t>(c.vertex_index)].z) __builtin_trap();
        }
    }
    _HITBOXLIST boxes;
    append_hitboxes(model, "fuzz", boxes);
    for (const _HITBOX* b = boxes.head; b; b = b->next) {
        for (int i = 0; i < HITBOX_TRIANGLES; ++i) {
            Vec3 corners[3];
            Plane plane;
            if (!hitbox_triangle(*b, i, corners, plane)) __builtin_trap();
        }
    }
    hitbox_list_clear(boxes);
    return 0;
}
