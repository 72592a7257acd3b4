#pragma once
// Hit volumes: one sphere, capsule, triangle or machine body with the hit it delivers
// and, after the collision pass, the hit it received; and the per-frame lists the
// collision pass reads them from.
#include "data/hit/hitbox_list.h"
#include "data/math/vector.h"

#include <cstdint>
#include <memory>

enum : uint8_t {
    HIT_SPHERE = 1,
    HIT_CAPSULE = 2,
    HIT_TRIANGLE = 4,
    HIT_BODY = 16,
};

// Class bits: what a volume is, as the collision pass and the damage intake read them.
enum : int32_t {
    HIT_CLASS_PUSH = 0x01,
    HIT_CLASS_SHOT = 0x02,
    HIT_CLASS_GUARD_BREAK = 0x08,
    HIT_CLASS_AREA = 0x10,            // beam and blast damage counts as a maximum
    HIT_CLASS_LONG_STIFFNESS = 0x20,
    HIT_CLASS_HEAL = 0x40,
    HIT_CLASS_ITEM = 0x80,            // item pick-up; the item code is in the owner id
    HIT_CLASS_FULL_REPAIR = 0x100,    // full repair for character 4
    HIT_CLASS_SPARK_A = 0x400,        // spark kinds whose damage counts as a maximum
    HIT_CLASS_SPARK_B = 0x800,
    HIT_CLASS_SLOW_ZONE = 0x1000,     // touches leave no hitter data
    HIT_CLASS_SPARK_C = 0x2000,
};

// Frees a body's box list with its boxes.
struct Hitbox_list_deleter {
    void operator()(_HITBOXLIST* list) const {
        hitbox_list_clear(*list);
        delete list;
    }
};

struct _HITDATA {
    uint8_t shape = 0;                // HIT_*
    int32_t owner_id = 0;             // owning machine's id; for item pick-ups the item code
    int32_t team = 0;
    int32_t group = 0;                // volumes of one group never meet
    int32_t hit_class = 0;            // HIT_CLASS_* bits
    int32_t damage = 0;               // delivered
    int32_t blow = 0;                 // knock strength delivered
    int32_t hit_by = 0;               // OR of the classes that touched this volume last pass
    uint8_t contact = 0;              // OR of the shape-test results (1 hit, 2 a "face" box)
    int32_t received_damage = 0;      // sum (maximum for the area and spark classes)
    int32_t received_blow = 0;
    float scale = 1.0f;               // force of the hit
    int32_t flag_word = 0;            // a body's player flag word (0x80 friendly fire); 0 for shots
    Vec3 point_a;                     // sphere centre, capsule start, body segment start
    Vec3 point_b;                     // capsule end, body segment end
    Vec3 edge;                        // capsule: A - B; triangle and body: B
    float radius = 0.0f;
    Vec3 v0, v1, v2;                  // triangle corners; a body's segment ends in v0, v1
    Vec3 reserved;
    Vec3 bound_centre;
    float bound_radius = 0.0f;
    // Received in the last collision pass:
    Vec3 hit_point;                   // contact point of the last counted touch
    Vec3 source_position;             // the hitter's point A
    Vec3 hit_direction;               // the hitter's edge
    Vec3 push_origin;                 // the hitter's bounding centre
    float push_radius = 0.0f;         // the hitter's radius
    float force = 0.0f;               // largest hitter scale of the pass
    int32_t attacker_team = 0;
    int32_t attacker_id = 0;          // hitter's owner id (item code for items)
    // A body's box list, owned by this record (null for every other shape).
    std::unique_ptr<_HITBOXLIST, Hitbox_list_deleter> shapes;
    _HITDATA* next = nullptr;         // link of the hit list it is in this frame

    _HITDATA() = default;
    _HITDATA(const _HITDATA&) = delete;
    _HITDATA& operator=(const _HITDATA&) = delete;

    // All fields 0, scale 1.0, no box list, no link.
    void construct();
    // The body form: shape HIT_BODY with the given values; bounding centre = A; every
    // delivered and received hit field and the link cleared; the box list emptied (its
    // boxes freed; the list itself is allocated only when there is none). False when
    // the list cannot be allocated (shapes is then null).
    bool init(uint8_t class_byte, int32_t owner, int32_t team_value, int32_t group_value, Vec3 a, Vec3 b,
              float bounding_radius, float scale_value, const Vec3 (&segment)[2], float radius_value);
    // Forget the delivered and received hit (class, damage, blow, hit-by flags, contact
    // code, received sums and every received field); scale back to 1.0. Shape, owner,
    // team, group, points and radius stay.
    void clear_hit();
    // Forget only what the last collision pass left (hit-by flags, contact code,
    // received damage and blow and every received field); the delivered hit stays.
    void clear_received();
    // A shot's volume: class, damage, blow, owner, team, group, points A and B, radius,
    // scale and shape written, the received hit forgotten, no link. Sphere and capsule:
    // bounding centre (A + B) / 2, edge A - B, bounding radius |A - B| / 2 + radius.
    // Triangle (corners v0..v2 written by the caller first): bounding centre their mean,
    // bounding radius the farthest corner from it, edge B.
    void setup(uint8_t shape_value, int32_t class_value, int32_t damage_value, int32_t blow_value, int32_t owner,
               int32_t team_value, int32_t group_value, Vec3 a, Vec3 b, float radius_value, float scale_value);
    void free_shapes() { shapes.reset(); }

    auto fields() const {
        return std::tie(shape, owner_id, team, group, hit_class, damage, blow, hit_by, contact, received_damage,
                        received_blow, scale, flag_word, point_a, point_b, edge, radius, v0, v1, v2, reserved,
                        bound_centre, bound_radius, hit_point, source_position, hit_direction, push_origin,
                        push_radius, force, attacker_team, attacker_id);
    }
};

// The volumes posted in one frame. The list does not own them (they belong to machines
// and shots); the match step empties it every frame without freeing.
struct _HITLIST {
    int32_t count = 0;
    _HITDATA* first = nullptr;
    _HITDATA* last = nullptr;
    _HITDATA* cursor = nullptr;

    // Empty (all fields 0).
    void init() { *this = {}; }
    // Link record as the last. The record's own link is nulled here, so a volume that
    // was in last frame's list can never drag its old successors into this one.
    void append(_HITDATA* record);
};
