#include "data/hit/hitbox_list.h"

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
