// A machine's lock-on: the match targets it sees (within range, in line of sight
// through the stage for enemies), the list of them it keeps for the HUD, the best
// enemy in front of the view as the lock candidate, the lock button, the nearest other
// target for the manual switch, and the lock sounds.
#include "game/core/sound_output.h"
#include "game/player/line_of_sight.h"
#include "game/player/player_data.h"
#include "game/player/player_status.h"
#include "game/player/player_view.h"

#include <cstring>

namespace {

// Best distance before any entry is compared, and the nearest-target query's start.
constexpr float NO_BEST_DISTANCE = 9999.9f;
// The comparison is strict, so a target 9999 units away or farther is never picked.
constexpr float NEAREST_START = 9999.0f;
// A lockable entry's object number is above this (machines are 101 and up).
constexpr int32_t LOCKABLE_OBJECT_ABOVE = 100;
// Machines of this character index and above never lock.
constexpr uint8_t FIRST_LARGE_CHARACTER = 13;
// The guard state that hides a machine from enemies.
constexpr uint8_t GUARD_VANISH = 2;
// Close range grows by this share while the machine is airborne.
constexpr float CLOSE_RANGE_AIR_SHARE = 1.2f;
// The frames of a hold of the lock button after which the manual mode releases.
constexpr int32_t MANUAL_RELEASE_HOLD = 15;

// The id byte a lock keeps of an entry.
uint8_t id_byte(int32_t id) { return static_cast<uint8_t>(id & 0xFF); }

// A seen-list copy of a match target: its values, the node's own fields given.
_TARGET seen_copy(const _TARGET& target, bool in_cone, int32_t frames) {
    _TARGET copy = target;
    // A name that fills its array would have no end mark, so the last byte is given up for one.
    copy.name[sizeof copy.name - 1] = '\0';
    copy.padding0[0] = copy.padding0[1] = 0;
    copy.padding1 = 0;
    // Marks the entry as met in the current scan; without it prune_seen_targets would drop the
    // entry at the end of that same scan.
    copy.present = 1;
    copy.in_cone = in_cone ? 1 : 0;
    copy.seen_frames = frames;
    return copy;
}

// The best enemy in the cone this frame.
struct Best_entry {
    // Starting at 0 keeps out enemies at right angles to the view or behind it, even under manual
    // lock, where the cone test passes everything. A value still at 0 after the loop means no
    // enemy qualified.
    float cosine = 0.0f;
    float distance = NO_BEST_DISTANCE;
    int32_t id = -1;
    Vec3 position, velocity;
    float half_radius = 0.0f;
    uint8_t grounded = 0;
};

} // namespace

void _PLAYERDATA::add_seen_target(const _TARGET& target, bool in_cone) {
    targets.push_front(seen_copy(target, in_cone, 0));
}

// Drops the entries the scan did not refresh, then unmarks the rest so that the next scan has to
// find them again. The order matters: unmarking first would empty the list.
void _PLAYERDATA::prune_seen_targets() {
    targets.remove_if([](const _TARGET& t) { return t.present == 0; });
    targets.for_each([](_TARGET& t) { t.present = 0; });
}

// Rebuilds the seen list from the match targets, then settles the lock in steps that depend on
// their order: refresh the locked target and the candidate, declare losses, prune the list, choose
// or follow a candidate, and measure close range from the result.
void _PLAYERDATA::scan_lock_targets(const Target_list& match_targets, const Floor_grid& grid) {
    Best_entry best;
    bool any_seen = false, candidate_seen = false, locked_seen = false;

    // A machine in either state scans nothing, but the steps below the loop still run with nothing
    // seen.
    if (match.life_state != 0 || attack.down_state != 0) {
        clear_lock();
    } else {
        lock.new_target = 0;
        // Leaves before the pruning and the candidate steps, so for these machines the scan
        // changes nothing but new_target.
        if (character >= FIRST_LARGE_CHARACTER) return;
        for (const Record_node<_TARGET>* node = match_targets.first; node; node = node->newer) {
            const _TARGET& t = node->record;
            if (t.id == id || t.slot == id || t.kind <= LOCKABLE_OBJECT_ABOVE) continue;
            float distance = 0.0f;
            Vec3 unit;
            const float c = direction_cosine(t.eye, match.view_eye, match.view_dir, distance, unit);
            // Written as a negated less-than so that a distance that is not a number is refused
            // too.
            if (!(distance < status.lockon_length)) continue;
            const bool enemy = t.team != match.team;
            if (enemy) {
                // These two tests are for enemies alone: a team mate in range is listed even when
                // vanished or behind a wall, though it can never become the best entry.
                if (t.guard_state == GUARD_VANISH) continue;
                if (!line_of_sight(grid, match.view_eye, t.eye, unit, distance)) continue;
            }

            any_seen = true;
            const bool in_cone = c > LOCK_CONE_COSINE || voice.manual_lock == 1;
            _TARGET* known = nullptr;
            targets.for_each([&](_TARGET& s) {
                if (!known && s.id == t.id) known = &s;
            });
            // The whole entry is replaced to carry this frame's values, and just its count goes
            // on: 0 at the first sighting, 1 at the next scan. A target missed for one scan is
            // pruned and starts again at 0.
            if (known)
                *known = seen_copy(t, in_cone, known->seen_frames + 1);
            else
                add_seen_target(t, in_cone);

            // Stands before the cone test, so the locked target's position and velocity stay
            // current even when it is outside the cone.
            if (lock.lock_target != NO_PLAYER && id_byte(t.id) == lock.lock_target) {
                lock.locked_position = t.eye;
                lock.locked_velocity = t.velocity;
                lock.locked_grounded = t.grounded;
                locked_seen = true;
            }
            if (!in_cone) continue;
            // The stored cosine must be this frame's, because the choice after the loop weighs it
            // against the best entry.
            if (lock.has_candidate && id_byte(t.id) == lock.candidate) {
                lock.candidate_cosine = c;
                lock.candidate_distance = distance;
                lock.candidate_position = t.eye;
                lock.candidate_velocity = t.velocity;
                lock.candidate_half_radius = t.hit_range * 0.5f;
                lock.candidate_grounded = t.grounded;
                candidate_seen = true;
            }
            // The angle alone decides, not the distance; on equal cosines the entry met first
            // stays.
            if (c > best.cosine && enemy)
                best = {c, distance, t.id, t.eye, t.velocity, t.hit_range * 0.5f, t.grounded};
        }
    }

    // A candidate counts as seen only inside the cone. While a lock holds, the candidate follows
    // the locked target, so without manual lock a target that leaves the cone costs the lock.
    if (lock.has_candidate && !candidate_seen) {
        lock.has_candidate = 0;
        if (lock_holds(lock.lock_state)) lock.lock_state = LOCK_STATE_LOST;
    }
    if (lock_holds(lock.lock_state) && !locked_seen) lock.lock_state = LOCK_STATE_LOST;
    prune_seen_targets();

    if (!lock_holds(lock.lock_state)) {
        // The present candidate stays unless an enemy is strictly nearer the view's centre: at
        // 0.97 it yields to 0.99, but not to another 0.97. That also covers the candidate being
        // the best entry itself.
        if (best.cosine > 0.0f && !(lock.has_candidate && lock.candidate_cosine >= best.cosine)) {
            if (!lock.has_candidate || id_byte(best.id) != lock.candidate) lock.new_target = 1;
            lock.has_candidate = 1;
            lock.candidate = id_byte(best.id);
            lock.candidate_cosine = best.cosine;
            lock.candidate_distance = best.distance;
            lock.candidate_position = best.position;
            lock.candidate_velocity = best.velocity;
            lock.candidate_half_radius = best.half_radius;
            lock.candidate_grounded = best.grounded;
        }
    } else {
        // After a manual switch the candidate still names the old target, so the next scan that
        // holds the lock reports the new one here.
        if (!lock.has_candidate || lock.candidate != lock.lock_target) lock.new_target = 1;
        lock.candidate = lock.lock_target;
        lock.candidate_position = lock.locked_position;
        lock.candidate_velocity = lock.locked_velocity;
        lock.candidate_grounded = lock.locked_grounded;
        lock.has_candidate = 1;
    }

    lock.in_close = 0;
    if (lock.has_candidate) {
        // With a half radius of 5 and a close range of 40, the reach is 45 on the ground and 54 in
        // the air.
        const float reach =
            (lock.candidate_half_radius + status.close_l_range) * (grounded ? 1.0f : CLOSE_RANGE_AIR_SHARE);
        // 2 means both machines are airborne, 1 any other pairing within reach.
        if (vec3_length(match.eye - lock.candidate_position) < reach)
            lock.in_close = !grounded && !lock.candidate_grounded ? 2 : 1;
    }

    if (!any_seen) clear_lock();
}

// held counts the frames the button has been down, so the tests for exactly 1 and exactly 15 each
// act once per hold.
void _PLAYERDATA::handle_lock_button(int32_t held) {
    const bool scope_without_manual = match.guard_state == 3 && voice.manual_lock != 1;
    if (lock.lock_state == 0) {
        if (held == 1 && lock.has_candidate && !scope_without_manual) {
            lock.lock_target = lock.candidate;
            lock.locked_position = lock.candidate_position;
            lock.locked_velocity = lock.candidate_velocity;
            lock.locked_grounded = lock.candidate_grounded;
            lock.lock_state = 1;
        }
        return;
    }
    // Goes straight to 0 instead of LOCK_STATE_RELEASED, the state play_lock_sounds answers with
    // the release sound.
    if (scope_without_manual) {
        lock.lock_state = 0;
        lock.lock_target = NO_PLAYER;
        return;
    }
    if (held == 1) {
        if (voice.manual_lock != 1) {
            lock.lock_state = LOCK_STATE_RELEASED;
            lock.lock_target = NO_PLAYER;
        } else {
            // With no other enemy in the seen list, the current target and its stored values come
            // back unchanged, and the state still restarts at 1.
            lock.lock_target = nearest_other_target(lock.locked_position, lock.locked_velocity, lock.locked_grounded,
                                                    lock.lock_target);
            lock.lock_state = 1;
        }
        return;
    }
    // The press that began this hold has already switched the target at frame 1; holding on to
    // frame 15 then gives the lock up.
    if (held == MANUAL_RELEASE_HOLD && voice.manual_lock == 1) {
        lock.lock_state = LOCK_STATE_RELEASED;
        lock.lock_target = NO_PLAYER;
        return;
    }
    lock.lock_state = lock_count_on(lock.lock_state);
}

// Searches the list left by the last scan, so range and sight are already settled. Distance runs
// from this machine's position to the target's eye, and the outputs are written only when a nearer
// enemy is found.
uint8_t _PLAYERDATA::nearest_other_target(Vec3& out_position, Vec3& out_velocity, uint8_t& out_grounded,
                                          uint8_t current_id) const {
    float best = NEAREST_START;
    uint8_t result = current_id;
    targets.for_each([&](const _TARGET& t) {
        if (t.team == match.team || id_byte(t.id) == current_id) return;
        const float d = vec3_length(t.eye - position);
        if (d < best) {
            best = d;
            out_position = t.eye;
            out_velocity = t.velocity;
            out_grounded = t.grounded;
            result = id_byte(t.id);
        }
    });
    return result;
}

void _PLAYERDATA::play_lock_sounds(Sound_output& sound, float effect_volume) const {
    if (!sound.available() || match.display_state != 0) return;
    if (lock.new_target == 1) sound.play_effect_ui(LOCK_SOUND_NEW_TARGET, effect_volume);
    if (lock.lock_state == 1) sound.play_effect_ui(LOCK_SOUND_LOCKED, effect_volume);
    if (lock.lock_state == LOCK_STATE_RELEASED) sound.play_effect_ui(LOCK_SOUND_RELEASED, effect_volume);
    // One sound covers the frame however many warnings are set.
    for (const Lock_warning& w : lock.warnings) {
        if (w.warned == 1) {
            sound.play_effect_ui(LOCK_SOUND_WARNING, effect_volume);
            break;
        }
    }
}

// Call 0 restarts the walk and any other number steps on by one entry; the number is not an index.
// At the end it returns false, leaves out untouched, and keeps doing so until the next call 0.
bool _PLAYERDATA::next_seen_target(int32_t call, Seen_target_info& out) {
    targets.cursor = call == 0 ? targets.first : (targets.cursor ? targets.cursor->newer : nullptr);
    if (!targets.cursor) return false;
    const _TARGET& t = targets.cursor->record;
    out.x = t.eye.x;
    out.z = t.eye.z;
    out.y = t.eye.y;
    // The length is that of out.name, so the entry's name array must be at least as long.
    std::memcpy(out.name, t.name, sizeof out.name);
    out.name[sizeof out.name - 1] = '\0';
    out.armour = t.armour;
    out.armour_trail = t.armour_trail;
    out.frames = t.seen_frames;
    out.id = t.id;
    out.team = t.team;
    out.flag_word = t.flag_word;
    out.hit_head = t.hit_head;
    out.in_cone = t.in_cone;
    out.radio = t.radio;
    return true;
}
