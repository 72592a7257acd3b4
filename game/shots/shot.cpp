/*
 * Builds shots from requests, keeps them in a doubly linked list per owner, and gives them the
 * shared start-up and stage-collision steps. create_shot picks a maker from a compile-time table,
 * runs init, which calls the kind's own setup_hit, and only then links the shot at the tail. The
 * list owns its shots: removal, clearing and the list's destructor delete them. One sound hook
 * serves all lists.
 */
#include "game/shots/shot.h"

#include "game/shots/shot_kinds.h"
#include "game/shots/shot_trace.h"
#include "platform/os/console.h"

#include "data/math/angles.h"

#include <array>
#include <new>
#include <utility>

namespace {

Shot_sound_hook sound_hook = nullptr;

using Shot_maker = _PLSHOT* (*)();

template <int Kind>
_PLSHOT* make_kind() {
    return new (std::nothrow) Shot_kind<Kind>();
}

// Entry k makes Shot_kind<k>, so a kind number indexes the table directly; the sequence runs from
// 0 to SHOT_KIND_COUNT - 1.
template <int... Kinds>
constexpr std::array<Shot_maker, sizeof...(Kinds)> maker_table(std::integer_sequence<int, Kinds...>) {
    return {&make_kind<Kinds>...};
}

constexpr auto SHOT_MAKERS = maker_table(std::make_integer_sequence<int, SHOT_KIND_COUNT>{});

}  // namespace

void set_shot_sound_hook(Shot_sound_hook hook) { sound_hook = hook; }

_PLSHOT::_PLSHOT() = default;

_PLSHOT::~_PLSHOT() {
    delete[] trail_points;
    delete[] trail_vertices;
    trail_points = trail_vertices = nullptr;
}

bool _PLSHOT::setup_hit() { return false; }

bool _PLSHOT::update(const Shot_update_args&) { return true; }

bool _PLSHOT::init(int32_t slot, int32_t shot_id, const Floor_grid* floor, Vec3 view_position, Vec3 view_target,
                   const _SHOTREQUEST& request) {
    pitch = request.pitch;
    owner_slot = slot;
    id = shot_id;
    yaw = request.yaw;
    team = request.team;
    position = request.position;
    owner_id = request.owner_id;
    kind = request.kind;
    set_velocity_direction(request.velocity);
    param1 = request.param1;
    param2 = request.param2;
    size = request.size;
    age = 0;
    state = 0;
    damage = request.damage;
    blow = request.blow;
    scale = request.hit_scale;
    target_id = request.target_id;
    targets.clear();
    hit.clear_hit();
    if (request.sound != 0 && sound_hook) sound_hook(request.sound, position, view_position, view_target);
    // setup_hit stands first in the condition so that it runs even when there is no floor grid.
    if (setup_hit() && floor) floor->find_floor(floor_cache[0], position);
    prev_position = position;
    grounded = 0;
    return true;
}

int _PLSHOT::trace_map(const Floor_grid* grid, Vec3& normal, int bounce) {
    if (!grid) return 0;
    // The segment's start is rebuilt from velocity, not read from prev_position, so velocity must
    // still hold the step being tested.
    const Map_trace_hit found = map_trace(*grid, position - velocity, position, hit_template.radius, direction, bounce);
    if (found.result == 0) return 0;
    const _FLOORTRIANGLE& triangle = grid->triangles[static_cast<size_t>(found.triangle)];
    const Vec3 n{triangle.plane.a, triangle.plane.b, triangle.plane.c};
    if (bounce != 0) {
        const Vec3 d = direction;
        // Mirror reflection, g = -2(d·n): falling straight down, d = (0,-1,0), onto n = (0,1,0)
        // gives g = 2 and a new direction of (0,1,0). Speed is kept only if n has unit length.
        const float g = 2.0f * ((-d.x) * n.x + (-d.z) * n.z + (-d.y) * n.y);
        direction = d + n * g;
        direction_to_angles(direction, yaw, pitch);
        velocity = direction * speed;
    }
    position = found.contact;
    normal = n;
    return found.result;
}

Shot_list::~Shot_list() { shot_list_clear(*this); }

bool shot_kind_valid(int32_t kind) {
    return (kind >= 0 && kind < SHOT_KIND_COUNT) || (kind >= SHOT_EFFECT_FIRST && kind <= SHOT_EFFECT_LAST);
}

static_assert(SHOT_EFFECT_LAST < 128, "Shot_list::kinds_made holds kinds 0..127");

_PLSHOT* create_shot(Shot_list& list, int32_t owner_slot, int32_t shot_id, const Floor_grid* floor,
                     Vec3 view_position, Vec3 view_target, const _SHOTREQUEST& request) {
    // This check must precede the table lookup and the kinds_made shift, which both rely on a kind
    // within range.
    if (!shot_kind_valid(request.kind)) {
        qv::console_printf("shot request of unknown kind %d refused\n", static_cast<int>(request.kind));
        return nullptr;
    }
    // Effect sub-kinds are carried by kind 0's class; every other valid kind is its own.
    const int32_t class_number = request.kind < SHOT_KIND_COUNT ? request.kind : 0;
    _PLSHOT* shot = SHOT_MAKERS[static_cast<size_t>(class_number)]();
    if (!shot) return nullptr;
    // init copies the requested kind, so an effect shot built by maker 0 still carries its own
    // number, such as 105.
    shot->init(owner_slot, shot_id, floor, view_position, view_target, request);
    shot->prev = list.last;
    shot->next = nullptr;
    if (list.last) list.last->next = shot;
    else list.first = shot;
    list.last = shot;
    ++list.count;
    // Kind 105 sets bit 41 of word 1.
    list.kinds_made[request.kind / 64] |= uint64_t{1} << (request.kind % 64);
    return shot;
}

// The shot must belong to this list, since the ends and the count are adjusted without a check;
// its pointer is dead afterwards.
void shot_list_remove(Shot_list& list, _PLSHOT* shot) {
    if (!shot) return;
    if (shot->prev) shot->prev->next = shot->next;
    else list.first = shot->next;
    if (shot->next) shot->next->prev = shot->prev;
    else list.last = shot->prev;
    if (list.cursor == shot) list.cursor = nullptr;
    --list.count;
    delete shot;
}

void shot_list_clear(Shot_list& list) {
    for (_PLSHOT* shot = list.first; shot;) {
        // The link is read before the delete frees the node holding it.
        _PLSHOT* next = shot->next;
        delete shot;
        shot = next;
    }
    list.count = 0;
    list.first = list.last = list.cursor = nullptr;
}

uint64_t shot_state_hash(const _PLSHOT& shot) {
    State_hasher hasher;
    character_hash_state(hasher, shot);
    hasher.add(shot);
    return hasher.value();
}
