// The server's side of the per-frame records: the match status, one snapshot per
// player carrying up to 8 of each of its shot events, and the checks every received
// record passes before a client or a replay uses it.
#include "game/match/match_snapshot.h"

#include "data/model/model.h"
#include "game/match/match.h"
#include "game/player/player_motion.h"
#include "game/player/player_view.h"
#include "platform/os/console.h"

#include <cmath>
#include <cstdio>

namespace {

// 40000 becomes 32767 and -40000 becomes -32768; a bare cast would turn 40000 into -25536.
int16_t saturated16(int32_t v) {
    return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}
uint16_t saturated_u16(int32_t v) { return static_cast<uint16_t>(v > UINT16_MAX ? UINT16_MAX : v < 0 ? 0 : v); }

// Takes up to SNAPSHOT_EVENTS records from the front of a queue into slots; the count.
template <class T>
uint8_t take_events(Record_queue<T>& queue, T (&slots)[SNAPSHOT_EVENTS]) {
    uint8_t taken = 0;
    // The count is tested before the pop, so a record that finds no free slot stays queued. With
    // 11 waiting, this snapshot takes 8 and the next one the other 3.
    while (taken < SNAPSHOT_EVENTS && queue.pop(slots[taken])) {
        // Cleared so that whatever the queue left in these two fields doesn't travel with the
        // record.
        slots[taken].older = slots[taken].newer = 0;
        ++taken;
    }
    return taken;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A motion code a server sends: an entry of the motion table, a held pose, or out of play.
bool motion_code_known(int32_t code) {
    if (code == MOTION_HELD_POSE1 || code == MOTION_HELD_POSE2 || code == MOTION_OUT_OF_PLAY) return true;
    // The bits above the low byte are the group and the low byte the entry: 0x0203 is group 2,
    // entry 3. The sign test is needed, since -256 would give group -1, entry 0 and pass both
    // upper bounds.
    return code >= 0 && (code >> 8) < MOTION_GROUPS && (code & 255) < MOTION_GROUP_ENTRIES;
}

// The phase table's last phase (the closing screen).
constexpr int32_t LAST_PHASE = 26;

// Returns false so that a check can record its reason and leave in one statement. A check that
// passes never touches why.
bool fail(std::string& why, const char* what, long long value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %lld out of range", what, value);
    why = text;
    return false;
}

// The owner here is the player the snapshot describes, whose skeleton bounds the bone parameters;
// the record's own owner_slot is looked up separately.
bool spawn_record_usable(const _MATCH& match, const _PLAYERDATA& owner, const _SHOTSPAWN& s, std::string& why) {
    if (!shot_kind_valid(s.kind)) return fail(why, "shot kind", s.kind);
    if (s.shot_id <= 0) return fail(why, "shot id", s.shot_id);
    if (s.owner_slot != 0 && !match.player_by_id(s.owner_slot)) return fail(why, "shot owner", s.owner_slot);
    // The kind parameters of a machine's shots are bone indices of its skeleton, -1
    // for a bone the model lacks; every other shot carries 0.
    const int32_t bones = owner.model ? static_cast<int32_t>(owner.model->bone_count) : 1;
    // With 20 bones, -1 to 19 pass. Without a model, or with one of no bones, the limit is 1, so
    // just -1 and 0 pass.
    for (const int16_t param : {s.param1, s.param2})
        if (param < -1 || param >= (bones > 0 ? bones : 1)) return fail(why, "shot bone parameter", param);
    if (!finite(s.position) || !finite(s.velocity) || !std::isfinite(s.pitch) || !std::isfinite(s.yaw) ||
        !std::isfinite(s.size) || !std::isfinite(s.hit_scale))
        return fail(why, "shot creation float of shot", s.shot_id);
    return true;
}

// Looks at the record alone: whether a shot with this id exists is not asked. Id 0 passes here,
// though a creation record needs an id above 0.
bool end_record_usable(const _SHOTEND& e, std::string& why) {
    if (e.marker != 1) return fail(why, "shot end marker", e.marker);
    if (e.shot_id < 0) return fail(why, "shot end id", e.shot_id);
    if (!finite(e.position) || !finite(e.velocity) || !std::isfinite(e.pitch) || !std::isfinite(e.yaw))
        return fail(why, "shot end float of shot", e.shot_id);
    return true;
}

} // namespace

void _MATCH::get_status(_MATCHSTATUS& out) const {
    out = {};
    // A phase received from elsewhere, 0 or higher, takes precedence over the match's own.
    out.phase = received_phase >= 0 ? received_phase : phase;
    out.frame_counter = frame_counter;
    out.time_counter = time_counter;
    out.team_count = team_count < MATCH_STATUS_TEAMS ? team_count : MATCH_STATUS_TEAMS;
    out.goal = goal;
    out.winner = winner;
    out.last_victim = last_victim;
    // Bounded by the vector as well as by the count, as team_scores may hold fewer entries than
    // there are teams; scores not copied keep the value from the reset above.
    for (size_t t = 0; t < out.team_count && t < team_scores.size(); ++t) out.team_scores[t] = team_scores[t];
}

// Not a plain read: the shot events it copies leave the player's queues, so a second call in the
// same frame would miss them. Returns how many events were taken; an index with no player gives 0
// and a reset record.
int32_t _MATCH::snapshot_player(int32_t index, _PLAYERSNAPSHOT& out) {
    out = {};
    _PLAYERDATA* found = player(index);
    if (!found) return 0;
    _PLAYERDATA& p = *found;
    out.player_index = index;
    out.score = p.match.score;
    out.kill_count = p.match.kill_count;
    out.death_count = p.match.death_count;
    out.requested_motion = p.match.requested_motion;
    out.position = p.position;
    out.velocity = p.velocity;
    out.grounded = p.grounded;
    out.pitch = p.pitch;
    out.yaw = p.yaw;
    out.aim_pitch_rate = p.voice.aim_pitch_rate;
    out.aim_yaw_rate = p.voice.aim_yaw_rate;
    out.boosting = p.match.boosting;
    out.air_flag = p.match.air_flag;
    out.move_flag = p.movement.move_flag;
    out.stiffness = static_cast<uint8_t>(p.match.stiffness);
    out.attack_flags = static_cast<uint8_t>(p.attack.attack_flg2);
    out.move_angle = p.movement.move_angle;
    // Armour below 0 travels as 0 (what a receiver makes of it in any case).
    out.hp = saturated16(p.hp > 0 ? p.hp : 0);
    // These counters are wider than their 16-bit fields, so they stop at the limits instead of
    // wrapping round.
    out.boost_energy = saturated16(p.match.boost_energy);
    out.main_shots = saturated16(p.attack.main_weapon.shots);
    out.sub_shots = saturated16(p.attack.sub_weapon.shots);
    out.close_shots = saturated16(p.attack.close_weapon.shots);
    out.main_energy = saturated16(p.attack.main_weapon.energy);
    out.sub_energy = saturated16(p.attack.sub_weapon.energy);
    out.close_energy = saturated16(p.attack.close_weapon.energy);
    out.display_state = p.match.display_state;
    out.chat_state = p.voice.chat_state;
    // A machine that has not chosen a camera yet (255 until its first update) has the
    // camera any other number stands for.
    out.camera_index = camera_number_of(p.voice.camera_index);
    out.lock_state = static_cast<uint8_t>(p.lock.lock_state);
    out.lock_target = p.lock.lock_target;
    out.attackers = snapshot_attackers(p.match.last_attacker, p.match.prev_attacker);
    out.respawn_attacker = p.match.respawn_attacker;
    out.attack = static_cast<uint8_t>(p.attack.attack);
    out.life_state = p.match.life_state;
    out.hit_flash = static_cast<uint8_t>(p.match.hit_flash);
    out.down_state = static_cast<uint8_t>(p.attack.down_state);
    out.protection = static_cast<uint16_t>(p.attack.protection);
    out.attack_phase = static_cast<uint8_t>(p.attack.attack_phase);
    out.hit_yaw = p.match.hit_yaw;
    // The low four bits carry the guard state, which is how player_snapshot_check reads it back.
    out.mode = snapshot_mode(p.match.status_bits, p.match.guard_state);
    // The ratios travel unsigned: -1 is sent as 0 and 70000 as 65535.
    out.guard_ratio = saturated_u16(p.action.guard_ratio);
    out.status_ratio = saturated_u16(p.movement.status_ratio);
    out.spawn_count = take_events(p.attack.spawn_events, out.spawns);
    out.end_count = take_events(p.attack.end_events, out.ends);
    return out.spawn_count + out.end_count;
}

// Called by walk_shots and make_shots when a bounded push reports a loss. Each call counts, but
// the line is printed just for the first one. The counter belongs to the match, so a later loss by
// another player prints nothing.
void _MATCH::note_events_dropped(int32_t index) {
    if (events_dropped++ == 0)
        qv::console_printf("shot events of player %d passed the backlog of %d: the oldest are dropped\n",
                           static_cast<int>(index), static_cast<int>(SHOT_EVENT_BACKLOG));
}

bool match_status_check(const _MATCH& match, const _MATCHSTATUS& s, std::string& why) {
    // The phase table runs from 0 (intro) to 26 (closing screen); no other phase exists.
    if (s.phase < 0 || s.phase > LAST_PHASE) return fail(why, "phase", s.phase);
    // Equality with the match is not enough: the count must also fit the record's score slots.
    if (s.team_count != match.team_count || s.team_count > MATCH_STATUS_TEAMS)
        return fail(why, "team count", s.team_count);
    if (s.last_victim >= match.player_count) return fail(why, "last victim", s.last_victim);
    // Relies on the team count having passed just above. With two teams, -1, 0 and 1 are accepted.
    if (s.winner < -1 || s.winner >= s.team_count) return fail(why, "winner", s.winner);
    return true;
}

// One bad event record refuses the whole snapshot. The tests run in order and stop at the first
// failure, so why names a single field.
bool player_snapshot_check(const _MATCH& match, const _PLAYERSNAPSHOT& s, std::string& why) {
    // The bits above the low byte are ignored: 0x0102 is player 2. Code that uses an accepted
    // snapshot has to mask the index the same way.
    const int32_t index = s.player_index & 0xFF;
    const _PLAYERDATA* owner = match.player(index);
    if (!owner || index >= match.player_count) return fail(why, "player index", index);
    // Both counts must be checked before the loops at the end, which index the fixed arrays with
    // them.
    if (s.spawn_count > SNAPSHOT_EVENTS) return fail(why, "shot creation count", s.spawn_count);
    if (s.end_count > SNAPSHOT_EVENTS) return fail(why, "shot end count", s.end_count);
    if (!motion_code_known(s.requested_motion)) return fail(why, "motion", s.requested_motion);
    if (s.camera_index >= CAMERA_SETS) return fail(why, "camera", s.camera_index);
    // Just the low four bits are tested: a mode of 0x25 has guard state 5 and passes, 0x26 has 6
    // and is refused.
    if ((s.mode & 15) > 5) return fail(why, "guard state", s.mode & 15);
    if (s.attack > ATTACK_RECORDS) return fail(why, "attack", s.attack);
    if (s.life_state > 2) return fail(why, "life state", s.life_state);
    // Tested explicitly because a NaN makes ordinary comparisons false and would slip through
    // range tests.
    if (!finite(s.position) || !finite(s.velocity) || !std::isfinite(s.pitch) || !std::isfinite(s.yaw) ||
        !std::isfinite(s.aim_pitch_rate) || !std::isfinite(s.aim_yaw_rate) || !std::isfinite(s.move_angle) ||
        !std::isfinite(s.hit_yaw))
        return fail(why, "float of player", index);
    // Slots past the count are not looked at, so their contents can't refuse a snapshot.
    for (int k = 0; k < s.spawn_count; ++k)
        if (!spawn_record_usable(match, *owner, s.spawns[k], why)) return false;
    for (int k = 0; k < s.end_count; ++k)
        if (!end_record_usable(s.ends[k], why)) return false;
    return true;
}

// Run it once per step, after the step: building the snapshots takes events out of the queues. The
// result is capped at MATCH_MAX_MACHINES, the room the caller provides.
int32_t match_build_frame_records(_MATCH& match, _MATCHSTATUS& status, _PLAYERSNAPSHOT* snapshots) {
    match.get_status(status);
    const int32_t count = match.player_count < MATCH_MAX_MACHINES ? match.player_count : MATCH_MAX_MACHINES;
    for (int32_t i = 0; i < count; ++i) match.snapshot_player(i, snapshots[i]);
    return count;
}

// Queued events are discarded unsent; a snapshot taken right afterwards carries none.
void match_player_queues_clear(_MATCH& match, int32_t index) {
    if (_PLAYERDATA* p = match.player(index)) player_event_queues_clear(*p);
}
