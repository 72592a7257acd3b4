// A machine's body hit volume, rebuilt every frame: the character's hit boxes, each
// carried by the bone it is named after, placed by the current pose, the body's turn
// and its position. The collision pass reads it from the player's hit list.
#include "data/model/model.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Links a box at the tail of a list (the box's own link is reset).
void link_box(_HITBOXLIST& list, _HITBOX* box) {
    box->next = nullptr;
    if (list.tail)
        list.tail->next = box;
    else
        list.head = box;
    list.tail = box;
    ++list.count;
}

void free_boxes(_HITBOX* box) {
    while (box) {
        _HITBOX* next = box->next;
        delete box;
        box = next;
    }
}

} // namespace

void _PLAYERDATA::build_body_hits(const _HITBOXLIST* hit_model, _HITLIST& hits) {
    // Last frame's boxes are taken off the list and rewritten in place, so a body of
    // an unchanged hit model allocates nothing from one frame to the next.
    _HITBOX* spare = nullptr;
    if (hit.shapes) {
        spare = hit.shapes->head;
        *hit.shapes = {};
    }
    const Vec3 head = {match.eye.x, match.eye.y + voice.hit_head, match.eye.z};
    const Vec3 segment[2] = {position, head};
    // A living body pushes (class 1); its group is its own id, which only its own shots share.
    if (!hit.init(match.life_state == 0 ? 1 : 0, id, match.team, id, match.eye, velocity, voice.hit_range,
                  voice.hit_weight, segment, voice.hit_range)) {
        free_boxes(spare);
        hits.append(&hit);
        return;
    }
    hit.flag_word = match.player_flags;

    float reach = std::max(voice.hit_range, voice.mid_hight);
    _HITBOXLIST& boxes = *hit.shapes;
    const bool posed = model && model_pose.skinning.size() == model->bone_count;
    int32_t left = hit_model ? hit_model->count : 0;
    for (const _HITBOX* source = hit_model ? hit_model->head : nullptr; source && left > 0;
         source = source->next, --left) {
        // A box whose bone the model lacks (or a machine without a posed model) is
        // left out of the body: it has nothing to follow.
        uint32_t bone = 0;
        if (posed) {
            const auto it = model->bones.find(source->name);
            bone = it == model->bones.end() ? model->bone_count : it->second.index;
        }
        if (!posed || bone >= model->bone_count) {
            player_local::report_missing_bone(model, source->name);
            continue;
        }
        const Matrix4 m = matrix_multiply(matrix_transpose(model_pose.skinning[bone]), voice.world_matrix);
        _HITBOX* box = spare;
        if (box)
            spare = box->next;
        else if (!(box = new (std::nothrow) _HITBOX))
            break;
        box->kind = source->kind;
        box->name = source->name;
        std::memcpy(box->triangles, source->triangles, sizeof box->triangles);
        Vec3 sum;
        for (int k = 0; k < HITBOX_CORNERS; ++k) {
            const Vec4 p = vec3_transform(source->corners[k], m);
            box->corners[k] = {p.x + position.x, p.y + position.y, p.z + position.z};
            sum = sum + box->corners[k];
        }
        box->centre = sum * 0.125f;
        float radius = 0.0f;
        for (const Vec3& p : box->corners) {
            radius = std::max(radius, vec3_length(p - box->centre));
            reach = std::max(reach, vec3_length(p - match.eye));
        }
        box->radius = radius;
        link_box(boxes, box);
    }
    free_boxes(spare);
    hit.bound_radius = reach;
    hits.append(&hit);
}
