#include "data/hit/hitbox_list.h"

#include "data/model/mqo.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <new>

void hitbox_list_clear(_HITBOXLIST& list) {
    for (_HITBOX* box = list.head; box;) {
        _HITBOX* next = box->next;
        delete box;
        box = next;
    }
    list = {};
}

bool hitbox_list_append(_HITBOXLIST& list, const _HITBOX& box) {
    _HITBOX* node = new (std::nothrow) _HITBOX(box);
    if (!node) return false;
    node->next = nullptr;
    if (list.tail) list.tail->next = node;
    else list.head = node;
    list.tail = node;
    ++list.count;
    return true;
}

void hitbox_copy_construct(_HITBOX& destination, const _HITBOX& source) { destination = source; }

namespace {

// Fills a box from one model object; false (with one line) when it does not fit.
bool box_from_object(std::string_view label, const std::string& name, const mqo::Object& object, _HITBOX& box) {
    const char* why = nullptr;
    if (object.vertices.size() > HITBOX_CORNERS) why = "more than 8 vertices";
    else if (object.faces.size() > HITBOX_TRIANGLES) why = "more than 12 faces";
    // A face without any corner is one the text model reader refused: its triangle
    // stays unfilled, and later faces keep their triangle numbers.
    for (const _MQOFACE& face : object.faces)
        if (!why && !face.vertex_indices.empty() && face.vertex_indices.size() < 3)
            why = "a face of fewer than three corners";
    if (why) {
        qv::console_printf("hit model %s: object %s has %s: no box made\n", qv::cp932_to_utf8(label).c_str(),
                           qv::cp932_to_utf8(name).c_str(), why);
        return false;
    }
    box = _HITBOX{};
    box.name = name;
    for (size_t k = 0; k < object.vertices.size(); ++k) {
        box.corners[k] = mqo_to_program(object.vertices[k]);
    }
    // The text model reader leaves no index outside the object's own vertices, so
    // every index here lies in 0 to 7.
    for (size_t j = 0; j < object.faces.size(); ++j) {
        const std::vector<int32_t>& v = object.faces[j].vertex_indices;
        if (v.empty()) continue;
        for (int c = 0; c < 3; ++c) box.triangles[j][c] = v[static_cast<size_t>(c)];
    }
    return true;
}

} // namespace

void append_hitboxes(const mqo& model, std::string_view label, _HITBOXLIST& list) {
    for (const mqo::Object_entry* entry : model.objects_in_file_order()) {
        _HITBOX box;
        if (box_from_object(label, entry->first, entry->second, box)) hitbox_list_append(list, box);
    }
}

bool load_hitboxes(std::string_view archive, std::string_view file, _HITBOXLIST& list) {
    const std::string label = std::string(archive) + ":" + std::string(file);
    mqo model;
    if (!load_mqo(model, archive, file)) {
        // The list stays as it was; the caller goes on without new boxes.
        qv::console_printf("hit model %s could not be read: no hit boxes\n", qv::cp932_to_utf8(label).c_str());
        return true;
    }
    append_hitboxes(model, label, list);
    return true;
}

bool hitbox_triangle(const _HITBOX& box, int i, Vec3 (&corners)[3], Plane& plane) {
    if (i < 0 || i >= HITBOX_TRIANGLES) return false;
    const int32_t* t = box.triangles[i];
    for (int c = 0; c < 3; ++c)
        if (t[c] < 0 || t[c] >= HITBOX_CORNERS) return false;
    for (int c = 0; c < 3; ++c) corners[c] = box.corners[t[c]];
    plane = plane_from_points(corners[0], corners[1], corners[2]);
    return true;
}
