// A machine made ready and reset: its status block copied in at match setup, scaled
// by handicaps, put into its slot at each battle start, and fully reset whenever it
// enters play at a spawn point. Also the small shared operations: forcing a motion,
// saying a voice, placing at a point, and the direction cosine.
#include "game/player/player_status.h"

#include "data/chara/chara_file.h"
#include "data/math/angles.h"
#include "data/voice/cv_file.h"
#include "data/voice/voice_player.h"
#include "game/player/player_data.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// value x percent / 100 in 64 bits, saturated to the 32-bit range.
int32_t scaled_percent(int32_t value, int32_t percent) {
    // Multiplying before dividing keeps the precision, and the division drops the fraction: 1005
    // at 90 percent is 90450 / 100 = 904.
    const int64_t product = int64_t{value} * percent / 100;
    // A value of 2,000,000,000 at 200 percent would be 4,000,000,000, which the clamp holds at
    // 2,147,483,647 instead of letting the cast wrap to a negative number.
    return static_cast<int32_t>(std::clamp<int64_t>(product, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Loads one trail's settings from its status record. The zero count means that no flame is showing
// and that a ribbon has no samples to draw until update_trails builds some up.
void copy_weapon_trail(Weapon_trail& trail, const _BOOSTDATA& boost) {
    trail.count = 0;
    trail.max_zoom = boost.max_zoom;
    trail.model1 = boost.model1;
    trail.model2 = boost.model2;
    std::memcpy(trail.point_bone, boost.point_bone, sizeof trail.point_bone);
    // The bone names are later looked up as text, so the last byte is forced to zero. A name that
    // fills the whole array loses its final character but still ends inside it.
    trail.point_bone[sizeof trail.point_bone - 1] = 0;
    std::memcpy(trail.vector_bone, boost.vector_bone, sizeof trail.vector_bone);
    trail.vector_bone[sizeof trail.vector_bone - 1] = 0;
    // update_trails picks the drawing by this value: 1 is a flame, 2 a ribbon, and other values
    // keep the trail cleared.
    trail.flg = boost.flg;
}

// The five 16-bit words from the damage readout on: readout, hit combo and kill combo
// with their timers.
void clear_damage_words(_PLAYERDATA& p) {
    p.match.damage_readout = 0;
    p.match.hit_combo = 0;
    p.match.hit_combo_timer = 0;
    p.match.kill_combo = 0;
    p.match.kill_combo_timer = 0;
}

// Indexed by the machine's variant, so the order must follow the variant numbers.
constexpr const char* STAND_MOTIONS[STATUS_VARIANTS] = {"stand_A", "stand_B", "stand_C", "stand_D"};

} // namespace

int32_t hp_gauge_of(int32_t hp, int32_t max_hp) {
    if (max_hp <= 0) return 0;
    // The 64-bit product matters from 8,421,505 hp up, where hp x 255 no longer fits 32 bits. The
    // result is not clamped and rounds toward zero: 500 of 1000 gives 127, and 1 of 1000 gives 0
    // although the machine still has hp.
    return static_cast<int32_t>(int64_t{hp} * 255 / max_hp);
}

float direction_cosine(Vec3 a, Vec3 b, Vec3 direction, float& distance, Vec3& unit) {
    const Vec3 v = {a.x - b.x, a.y - b.y, a.z - b.z};
    distance = vec3_length(v);
    // Written as a negated test so that a distance that is not a number also ends here. unit is
    // left untouched on this path, so a caller must not read it without checking the distance.
    if (!(distance > 0.0f)) return 0.0f;
    unit = {v.x / distance, v.y / distance, v.z / distance};
    const float d_length = vec3_length(direction);
    // distance and unit are already filled in by now, so they stay usable even when the direction
    // has no length.
    if (!(d_length > 0.0f)) return 0.0f;
    // Dividing by both lengths means the direction need not be normalised. With A - B = (3, 0, 4)
    // and direction (0, 0, 2), the dot product 8 / 5 / 2 gives 0.8.
    const float c = vec3_dot(direction, v) / distance / d_length;
    return round_to_1e4(c);
}

// Overwrites max_hp and boost_max from the block, so it has to run before apply_handicap, whose
// scaling it would otherwise discard. It leaves hp alone: init_slot and respawn fill that from the
// finished max_hp.
void _PLAYERDATA::apply_status(int32_t character_index, int32_t variant_index, const _PLAYERSTATUS& block,
                               uint8_t team, uint8_t armour_tenths, int32_t slot_value, int32_t flags) {
    max_hp = block.max_hp;
    match.boost_max = block.dash_energy;
    voice.mid_hight = block.mid_hight;
    voice.hit_head = block.hit_head;
    voice.hit_range = block.hit_range;
    voice.hit_weight = block.hit_weight;

    Player_status_values& s = status;
    s.angle_dy = block.angle_dy;
    s.angle_dx = block.angle_dx;
    s.lockon_length = block.lockon_length;
    s.stop_wait = block.stop_wait;
    s.move_speed = block.move_speed;
    s.move_acc = block.move_acc;
    s.move_dec = block.move_dec;
    s.dash_speed = block.dash_speed;
    s.dash_acc = block.dash_acc;
    s.jump_acc = block.jump_acc;
    s.jump_speed = block.jump_speed;
    s.f_move_speed = block.f_move_speed;
    s.f_move_acc = block.f_move_acc;
    s.f_move_dec = block.f_move_dec;
    s.f_dash_speed = block.f_dash_speed;
    s.f_dash_acc = block.f_dash_acc;
    s.dash_ok = block.dash_ok;
    s.f_move_ok = block.f_move_ok;
    s.dash_energy_use = block.dash_energy_use;
    s.f_move_use = block.f_move_use;
    s.close_l_range = block.close_l_range;
    s.close_s_range = block.close_s_range;
    s.dash_se = block.dash_se;
    s.jump_se = block.jump_se;
    s.walk_se = block.walk_se;
    s.walk_se_time = block.walk_se_time;

    for (int i = 0; i < CAMERA_SETS; ++i) match.camera_sets[i] = block.cameras[i];
    // Set 0 is the one in use at the start; all the sets are kept in camera_sets.
    const _CAMERASET& current = block.cameras[0];
    match.camera_pos = {current.camera_pos[0], current.camera_pos[1], current.camera_pos[2]};
    match.camera_view = {current.camera_view[0], current.camera_view[1], current.camera_view[2]};
    match.camera_flag = current.set;
    float camera_yaw = 0.0f, camera_pitch = 0.0f;
    // Only the pitch from camera position to view point is kept; the yaw is computed because the
    // call returns both.
    direction_to_angles({match.camera_view.x - match.camera_pos.x, match.camera_view.y - match.camera_pos.y,
                         match.camera_view.z - match.camera_pos.z},
                        camera_yaw, camera_pitch);
    match.camera_pitch = camera_pitch;

    attack.main_weapon = block.main_weapon;
    attack.sub_weapon = block.sub_weapon;
    attack.close_weapon = block.close_weapon;
    attack.weapon_attack[0] = block.main_weapon.motion;
    attack.weapon_attack[1] = block.sub_weapon.motion;
    attack.weapon_attack[2] = block.close_weapon.motion;
    for (int i = 0; i < ATTACK_RECORDS; ++i) attacks[i] = block.attacks[i];
    // Bounded by both array sizes, so neither the records nor the trails are overrun if one count
    // changes.
    for (int i = 0; i < BOOST_RECORDS && i < WEAPON_TRAILS; ++i) copy_weapon_trail(weapon_trails[i], block.boosts[i]);
    std::memcpy(motion_table, block.motion_groups, sizeof motion_table);

    character = static_cast<uint8_t>(character_index);
    variant = static_cast<uint8_t>(variant_index);
    match.team = team;
    match.slot_value = slot_value;
    match.player_flags = flags;
    // Tenths become a percentage: 15 is 150 percent, so 1000 becomes 1500. Zero means no scaling,
    // not zero armour.
    if (armour_tenths != 0) max_hp = scaled_percent(max_hp, int32_t{armour_tenths} * 10);
    if (max_hp < 1) max_hp = 1;
    match.motion = 0;
}

// Each percentage of 0 leaves its value as it is. The armour percentage works on what apply_status
// left, so the two compound: 1000 scaled to 1500 there and by 80 percent here ends at 1200.
void _PLAYERDATA::apply_handicap(int32_t armour_percent, int32_t weapon_percent, int32_t boost_percent) {
    if (armour_percent != 0) max_hp = scaled_percent(max_hp, armour_percent);
    if (max_hp < 1) max_hp = 1;   // gauges divide by it
    if (boost_percent != 0) match.boost_max = scaled_percent(match.boost_max, boost_percent);
    if (weapon_percent != 0) {
        for (_WEAPONDATA* w : {&attack.main_weapon, &attack.sub_weapon, &attack.close_weapon})
            w->max_energy = scaled_percent(w->max_energy, weapon_percent);
    }
    attack.handicap = 100;
}

// Prepares the machine for a battle without placing it. max_hp must be final, since hp is copied
// from it. The kill and death counts are cleared here and not in respawn, so they last through the
// battle.
bool _PLAYERDATA::init_slot(int32_t new_id, int32_t object_number, const cv_cfg* voices_of_variant) {
    id = new_id;
    kind = object_number;
    match.last_attacker = NO_PLAYER;
    match.respawn_attacker = NO_PLAYER;
    match.prev_attacker = NO_PLAYER;
    voice.camera_index = 255;
    hp = max_hp;
    // The machine stays in state 2 until respawn sets 0.
    match.life_state = 2;
    // The pointer is kept, not the voices, so the set must outlive its use here. Null is accepted:
    // say and respawn test for it and stay silent.
    voice.voice_set = voices_of_variant;
    match.hp_gauge = 255;
    match.hp_gauge_trail = 255;
    match.kill_count = 0;
    match.death_count = 0;
    match.hits_taken = 0;
    match.hit_flash = 0;
    match.invulnerable = 0;
    match.log_count = 0;
    match.boost_pause = 0;
    match.prev_attacker_timer = 0;
    match.last_attacker_timer = 0;
    lock.new_target = 0;
    voice.queued_voice = 0;
    voice.queued_voice_timer = 0;
    voice.voice_cooldown = 0;
    match.guard_state = 0;
    clear_damage_words(*this);
    blast_knocked = 0;
    voice.motion_voice_pending = 0;
    return true;
}

// Puts the machine into play at the point with full hp and boost. It relies on values set earlier:
// max_hp, boost_max, the eye height, the variant and the voice set.
void _PLAYERDATA::respawn(bool start_voice, bool alternate_voice, Vec3 point, float facing_yaw,
                          const Floor_grid& grid) {
    position = point;
    prev_position = point;
    match.eye = {point.x, point.y + voice.mid_hight, point.z};

    match.camera_eye = point;
    match.camera_target = point;
    velocity = {0, 0, 0};
    match.view_dir = {0, 0, 0};   // the normalised difference of two equal points
    match.view_eye = point;
    match.view_target = point;

    voice.queued_voice = 0;
    voice.queued_voice_timer = 0;
    voice.voice_cooldown = 180;
    voice.motion_voice_pending = 0;
    hp = max_hp;
    match.hp_gauge_hold = 0;
    attack.attack_frame = 0;
    match.hp_gauge = 255;
    match.hp_gauge_trail = 255;

    attack.main_weapon.refill();
    attack.sub_weapon.refill();
    attack.close_weapon.refill();

    target_list_clear(targets);
    // A variant outside the table falls back to stand_A. The motion is set before the attack and
    // motion values are zeroed below, so those zeros hold whatever this call writes.
    set_motion_by_name(0, STAND_MOTIONS[variant < STATUS_VARIANTS ? variant : 0], 0, facing_yaw);

    voice.chat_state = 0;
    lock.has_candidate = 0;
    lock.candidate = NO_PLAYER;
    lock.lock_state = 0;
    lock.lock_target = NO_PLAYER;
    for (Lock_warning& warning : lock.warnings) warning = {};
    // These bits ask for the weapon trails, one bit per trail; at zero, flames shrink and ribbons
    // fade out.
    attack.motion_value_a = 0;
    attack.motion_value_b = 0;

    // A negative result means no floor was found, and -1 keeps a floor from the machine's former
    // position from lingering in the cache.
    if (grid.find_floor(floor_cache[0], point) < 0) floor_cache[0] = -1;
    hit.clear_hit();
    blast_knocked = 0;

    // Played directly rather than through say, so the motion code cannot silence it. The key
    // depends on the death count, which respawn leaves unchanged.
    if (start_voice && voice.voice_set && voices)
        voice.voice_set->play_key_voice(start_voice_key(match.death_count, alternate_voice), *voices);

    match.respawn_attacker = match.last_attacker;
    match.boost_energy = match.boost_max;
    match.boosting = 0;
    match.air_flag = 0;
    attack.attack = 0;
    attack.attack_flg2 = 0;
    grounded = 0;
    voice.aim_yaw_rate = 0;
    voice.aim_pitch_rate = 0;
    match.hit_yaw = 0;
    pose.chest_pitch = 0;
    pose.waist_pitch = 0;
    match.stiffness = 0;
    match.life_state = 0;
    match.hit_flash = 0;
    match.blow_total = 0;
    match.flinch_timer = 0;
    match.display_state = 0;
    attack.down_state = 0;
    attack.result_pose = 0;
    attack.protection = 0;
    attack.attack_phase = 0;
    // Also takes down the frontal shield, which is drawn in guard state 4.
    match.guard_state = 0;
    match.guard_points = 0;
    match.guard_total = 0;
    match.status_bits = 0;
    match.status_timer = 0;
    match.status_time = 0;
    clear_damage_words(*this);
    attack.provocation_time = 0;
    for (Threat_marker& marker : threat_markers) marker.counter = 0;
}

void _PLAYERDATA::force_motion(int32_t code) {
    // Both codes must be written before apply_motion runs, or it would find a difference and treat
    // it as a change.
    match.requested_motion = code;
    match.motion = code;
    apply_motion();   // finds both codes equal: the layers stay as they are
}

int32_t start_voice_key(int32_t death_count, bool alternate_voice) {
    if (death_count == 0) return VOICE_KEY_CHARASTART1;
    if (death_count >= 5) return VOICE_KEY_CHARASTART2;
    // Reached for one to four deaths; the alternate flag has no effect outside that range.
    return alternate_voice ? VOICE_KEY_CHARAVOICE5 : VOICE_KEY_CHARASTART3;
}

void _PLAYERDATA::say(int32_t voice_key) {
    // Motion codes from 0x100 up keep the machine silent, as does a missing voice set or player.
    if (match.motion >= 0x100 || !voice.voice_set || !voices) return;
    voice.voice_set->play_key_voice(voice_key, *voices);
}

void _PLAYERDATA::place_at(Vec3 point, const Floor_grid& grid) {
    position = point;
    // Starting 100 units above makes the last step a straight drop onto the point, with no
    // sideways movement left from the old position.
    prev_position = {point.x, point.y + 100.0f, point.z};
    // The cache is settled for the new point before follow_floor runs, so that call does not start
    // from the old place's floor.
    if (grid.find_floor(floor_cache[0], point) < 0) floor_cache[0] = -1;
    follow_floor(grid);
}
