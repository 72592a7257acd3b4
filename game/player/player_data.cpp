/*
 * Sets up and tears down a machine's record, switches its display state and condenses its
 * simulation state into one hash. The hash takes the base record, then the groups listed by
 * fields(), then the queues and animation state that fields() leaves out. A new state member
 * counts only once it joins one of these.
 */
#include "game/player/player_data.h"

#include <cstring>

Player_match_state::Player_match_state() {
    for (_CAMERASET& set : camera_sets) set = default_camera_set();
}

_PLAYERDATA::_PLAYERDATA() {
    // The member's own {} initializer runs before this body, so these values are not overwritten
    // by it.
    active_attack.shot_size = 1.0f;
    active_attack.shot_weight = 1.0f;
    active_attack.shot_speed = 1.0f;
}

_PLAYERDATA::~_PLAYERDATA() {
    // The records own nothing beyond their members; the active attack's names are
    // emptied as the record goes, so no stale bone name outlives the machine.
    std::memset(active_attack.bone1, 0, sizeof active_attack.bone1);
    std::memset(active_attack.bone2, 0, sizeof active_attack.bone2);
    std::memset(active_attack.bonev1, 0, sizeof active_attack.bonev1);
    std::memset(active_attack.bonev2, 0, sizeof active_attack.bonev2);
}

void _PLAYERDATA::set_display_state(uint8_t display) {
    match.display_state = display;
    if (match.guard_state == 3) match.guard_state = 0;
}

void _PLAYERDATA::set_result_state(bool is_watched, uint8_t code) {
    match.guard_state = 0;
    match.boosting = 0;
    cancel_attack();
    pose.body_yaw = yaw;
    pose.chest_pitch = 0.0f;
    pose.waist_pitch = 0.0f;
    // Code 3 is stored as 19 for the watched player and as 3 otherwise; codes must stay below 16
    // to keep the two ranges apart.
    attack.result_pose = static_cast<uint8_t>(code + (is_watched ? 16 : 0));
    match.display_state = 4;
}

// The shot requests are a separate queue and stay as they are.
void player_event_queues_clear(_PLAYERDATA& player) {
    shot_spawn_queue_clear(player.attack.spawn_events);
    shot_end_queue_clear(player.attack.end_events);
}

uint64_t player_state_hash(const _PLAYERDATA& player) {
    State_hasher hasher;
    character_hash_state(hasher, player);
    hasher.add(player);
    // The count goes in ahead of the records, so an empty queue still contributes to the hash.
    auto queue = [&hasher](const auto& q) {
        hasher.add(q.count);
        q.for_each([&hasher](const auto& record) { hasher.add(record); });
    };
    queue(player.attack.spawn_events);
    queue(player.attack.end_events);
    queue(player.requests);
    // The animation state: what the next pose starts from (the bone matrices follow
    // from it).
    const Motion_state& pose = player.model_pose;
    // The fixed 64-bit width keeps the hashed size independent of the platform's size_t.
    hasher.add(static_cast<uint64_t>(pose.layers.size()));
    for (const Motion_layer& layer : pose.layers) hasher.add(layer.frame).add(layer.motion);
    hasher.add(pose.sampled).add(pose.root_position);
    hasher.add(static_cast<uint64_t>(pose.overrides.size()));
    for (const Bone_override& turn : pose.overrides) hasher.add(turn.enabled).add(turn.rotation);
    return hasher.value();
}
