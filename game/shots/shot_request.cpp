/*
 * Fills in shot requests, queues them and reads their owner slot back. Each setter ends in
 * set_with_params, which writes the whole record except the id; the kind 70 and target forms pass
 * through set_with_target, which then puts the caller's slot byte in place of the local default.
 * On the way out, shot_request_owner_slot turns that byte into a player index or -1.
 */
#include "game/shots/shot_request.h"

void _SHOTREQUEST::set(int32_t kind_value, int32_t owner, int32_t team_value, Vec3 pos, Vec3 vel, int32_t damage_value,
                       int32_t blow_value, float pitch_value, float yaw_value, float size_value, float scale_value,
                       uint8_t sound_value) {
    set_with_params(kind_value, owner, team_value, pos, vel, damage_value, blow_value, pitch_value, yaw_value,
                    size_value, scale_value, sound_value, 0, nullptr);
}

void _SHOTREQUEST::set_with_params(int32_t kind_value, int32_t owner, int32_t team_value, Vec3 pos, Vec3 vel,
                                   int32_t damage_value, int32_t blow_value, float pitch_value, float yaw_value,
                                   float size_value, float scale_value, uint8_t sound_value, int32_t target,
                                   const int32_t (*params)[2]) {
    kind = kind_value;
    owner_id = owner;
    team = team_value;
    owner_slot = SHOT_SLOT_LOCAL;
    // fields() includes the padding, so stale bytes here would make two otherwise equal requests
    // differ.
    owner_slot_padding[0] = owner_slot_padding[1] = owner_slot_padding[2] = 0;
    damage = damage_value;
    blow = blow_value;
    position = pos;
    velocity = vel;
    pitch = pitch_value;
    yaw = yaw_value;
    size = size_value;
    hit_scale = scale_value;
    sound = sound_value;
    sound_padding[0] = sound_padding[1] = sound_padding[2] = 0;
    target_id = target;
    // params points to a whole array of two, so it is dereferenced before indexing.
    param1 = params ? (*params)[0] : 0;
    param2 = params ? (*params)[1] : 0;
    next = 0;
}

void _SHOTREQUEST::set_kind70(uint8_t slot, int32_t owner, int32_t team_value, int32_t damage_value,
                              int32_t blow_value, Vec3 pos, Vec3 vel, float pitch_value, float yaw_value,
                              float size_value, float scale_value) {
    set_with_target(70, slot, owner, team_value, damage_value, blow_value, pos, vel, pitch_value, yaw_value,
                    size_value, scale_value, 0);
}

void _SHOTREQUEST::set_with_target(int32_t kind_value, uint8_t slot, int32_t owner, int32_t team_value,
                                   int32_t damage_value, int32_t blow_value, Vec3 pos, Vec3 vel, float pitch_value,
                                   float yaw_value, float size_value, float scale_value, int32_t target) {
    set_with_params(kind_value, owner, team_value, pos, vel, damage_value, blow_value, pitch_value, yaw_value,
                    size_value, scale_value, 0, target, nullptr);
    // Must follow set_with_params, which resets the slot to SHOT_SLOT_LOCAL; set earlier, it would
    // be lost.
    owner_slot = slot;
}

bool shot_request_push(Shot_request_queue& queue, const _SHOTREQUEST& request) { return queue.push(request); }

void shot_request_clear(Shot_request_queue& queue) { queue.clear(); }

int32_t shot_request_owner_slot(const _SHOTREQUEST& request, int32_t player_count) {
    // With 4 players, slots 0 to 3 pass and 4 gives -1; a count of 0 rejects every slot. The
    // separate test keeps 255 local even if the count exceeded 255.
    if (request.owner_slot == SHOT_SLOT_LOCAL || request.owner_slot >= player_count) return -1;
    return request.owner_slot;
}
