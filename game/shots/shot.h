#pragma once
// Shots: every projectile, blast, beam, pick-up and piece of debris of a match is a
// _PLSHOT of one of 77 kinds, made from a _SHOTREQUEST by create_shot and kept in its
// owner's shot list until an update returns true.
#include "game/core/character.h"
#include "game/player/player_data.h"
#include "game/shots/shot_request.h"

#include <array>
#include <cstdint>
#include <memory>

constexpr int SHOT_KIND_COUNT = 77;              // kinds 0..76
constexpr int SHOT_EFFECT_FIRST = 100;           // effect sub-kinds carried by kind 0
constexpr int SHOT_EFFECT_LAST = 124;

struct _DRAWLIST;  // the sorted effect and model draw lists (client only)
class Model;       // a loaded model of the match's model table

// Arguments of one shot update. The match server and the network client leave the
// pointers they have no use for null.
struct Shot_update_args {
    const Floor_grid* floor = nullptr;           // stage triangles: map trace, floor following
    Vec3 view_position;                          // camera
    _HITLIST* owner_hits = nullptr;              // the shot owner's list of the collision pass
    _HITLIST* shared_hits = nullptr;             // the extra list after the players' lists
    Model* const* models = nullptr;              // the match's model table (bone lookups)
    int32_t player_count = 0;
    _PLAYERDATA* const* players = nullptr;       // player array, player_count entries
    Shot_request_queue* requests = nullptr;      // requests queued here become shots after the walk
    _DRAWLIST* effect_draws = nullptr;           // client only
    _DRAWLIST* model_draws = nullptr;            // client only
    uint8_t spawn_visuals = 0;                   // client only: 1 in the match step
    uint8_t removed_by_server = 0;               // network client: the server announced this shot's end
};

// What the last collision pass left on a shot's volume, taken at the start of each
// update (the volume itself is then cleared, so a kind that skips posting for a while
// never reads an old pass again).
struct Shot_received {
    int32_t hit_by = 0;               // classes that touched the shot, cut to 12 bits from 4096 on
    uint8_t contact = 0;
    int32_t damage = 0;
    int32_t blow = 0;
    Vec3 hit_point;                   // contact point of the last counted touch
    Vec3 hit_direction;               // the hitter's edge
    int32_t attacker_team = 0;
    int32_t attacker_id = 0;

    auto fields() const {
        return std::tie(hit_by, contact, damage, blow, hit_point, hit_direction, attacker_team, attacker_id);
    }
};

// Any shot still alive after this many updates is ended by the kind table with one
// line. The longest life of a kind is a sticky mine's: up to 1800 frames of flight
// and 1800 frames stuck, about 3600; the cap lies well above it.
constexpr uint32_t SHOT_LIFE_CAP = 7200;

struct _PLSHOT : _CHARACTER {
    _PLSHOT();
    // Frees the trail buffers and the sub-objects; the template volume goes with it.
    ~_PLSHOT() override;

    // Fill hit_template and allocate what the kind needs; true asks init to look up the
    // floor triangle under the shot. Default: nothing, false.
    virtual bool setup_hit();
    // One frame; true when the shot is finished (the match step unlinks and frees it).
    // Default: true at once.
    virtual bool update(const Shot_update_args& args);

    // Start the shot from a request: angles, slot, id, team, position, owner, kind;
    // velocity with its direction; kind parameters, size, damage, blow, scale, target;
    // the target list emptied and the hit cleared; setup_hit, and the floor under the
    // shot when it asks; prev_position := position, not grounded. Always true.
    // A request with a sound byte plays it through the installed shot sound hook (none
    // on the server).
    bool init(int32_t slot, int32_t shot_id, const Floor_grid* floor, Vec3 view_position, Vec3 view_target,
              const _SHOTREQUEST& request);

    // Trace the segment from position - velocity to position against the stage
    // triangles (bounce 0: triangles of blocking flag 0 and 1 stop the shot; bounce 1:
    // flag 1 only, and the shot is reflected). On a hit the shot moves to the nearest
    // contact point, normal receives the triangle's plane normal and the result is
    // 1 + the triangle's flag; 0 when nothing is hit (no grid, no movement).
    int trace_map(const Floor_grid* grid, Vec3& normal, int bounce);

    _PLSHOT* prev = nullptr;                     // links of the owner's shot list
    _PLSHOT* next = nullptr;
    int32_t owner_slot = 0;                      // -1 for a local effect
    int32_t owner_id = 0;
    int32_t team = 0;
    _HITDATA hit_template;                       // filled once by setup_hit, copied into hit each frame
    uint8_t model_started = 0;
    int32_t param1 = 0, param2 = 0;              // kind parameters from the request
    float size = 1.0f;
    void* sub_objects = nullptr;                 // client draw sub-objects (owned by the kind)
    int32_t trail_capacity = 0;
    Vec3* trail_points = nullptr;                // trail buffers (client only), new[]-allocated
    Vec3* trail_vertices = nullptr;
    // ---- simulation storage shared by the kinds ----
    Shot_received received;                      // taken from hit at the start of each update
    Vec3 tail_point;                             // kinds 11, 23 and 41: the beam's tail (23: the cannons' midpoint, 41: its start point)
    uint32_t updates = 0;                        // update calls, for the life cap
    // ---- bone-mounted weapons: their own simulation state ----
    Vec3 mount_ends[2];                          // kind 02: last frame's blade ends; kind 72: last frame's beam tip and root
    uint8_t mount_bound = 0;                     // 1 once the shot has taken its owner's attack as its own
    int32_t mount_attack = 0;                    // that attack's number
    uint32_t mount_attack_start = 0;             // and its frame counter less the shot's frames (modulo 2^32)
    // ---- end of the bone-mounted weapons' state ----
    // ---- mesh shots ----
    std::array<Vec3, 10> path_points{};          // kind 71: its last ten positions, newest first
    // ---- ground crawlers (kinds 09, 20, 59, 61) ----
    uint32_t fade_base = 0;                      // whirlwinds: their fading counts from this age
    // Kind 09 on the client: the walking copy's model instance (visual only).
    std::unique_ptr<Motion_state> walker_pose;
    // ---- end of the ground crawlers ----
    // ---- visual only (client): never read by the simulation, not part of the state ----
    int32_t trail_entries = 0;                   // trail entries written so far

    // The trail buffers are visual only: a client and the server hash alike.
    auto fields() const {
        return std::tie(owner_slot, owner_id, team, hit_template, model_started, param1, param2, size, received,
                        tail_point, updates, mount_ends, mount_bound, mount_attack, mount_attack_start, path_points,
                        fade_base);
    }
};

// Plays a shot's sound effect at position, heard from the view (client sound layer).
using Shot_sound_hook = void (*)(uint8_t sound, Vec3 position, Vec3 view_position, Vec3 view_target);
// Install the hook (nullptr: shots play no sound, as on the server).
void set_shot_sound_hook(Shot_sound_hook hook);

// The shot list of one player: creation order, first to last.
struct Shot_list {
    int32_t count = 0;
    _PLSHOT* first = nullptr;
    _PLSHOT* last = nullptr;
    _PLSHOT* cursor = nullptr;
    // Every kind made into this list since it was built: bit k % 64 of word k / 64 for
    // kind k (0..127; the factory makes no other). Kept through shot_list_clear, so a
    // run can tell afterwards which kinds its machines and shots ever fired.
    uint64_t kinds_made[2] = {0, 0};

    Shot_list() = default;
    Shot_list(const Shot_list&) = delete;
    Shot_list& operator=(const Shot_list&) = delete;
    ~Shot_list();
};

// True for the kinds the factory makes: 0..76 and the effect sub-kinds 100..124.
bool shot_kind_valid(int32_t kind);

// Make a shot of the request's kind (kinds 1..76 their own class, 0 and the effect
// sub-kinds 100..124 kind 0's class), start it with _PLSHOT::init and append it at the
// tail of list. Returns the shot, or nullptr with the list unchanged when the kind is
// none of those (a request read from a peer or a file can hold anything; one line
// names it) or memory runs out.
_PLSHOT* create_shot(Shot_list& list, int32_t owner_slot, int32_t shot_id, const Floor_grid* floor,
                     Vec3 view_position, Vec3 view_target, const _SHOTREQUEST& request);

// Unlink shot from list and free it.
void shot_list_remove(Shot_list& list, _PLSHOT* shot);
// Free every shot from the first; count 0, first and last null.
void shot_list_clear(Shot_list& list);

// Hash of a shot's state: the base record and the shot's own fields.
uint64_t shot_state_hash(const _PLSHOT& shot);
