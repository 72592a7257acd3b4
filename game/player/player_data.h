#pragma once
// One machine of a match. Its fields come in groups, in a fixed order; the player
// logic (weapons, damage, status, camera, lock-on, motions, attacks, movement, voices,
// trails) fills in and reads the groups it owns. Groups whose contents that logic
// has yet to spell out hold the named fields known so far.
#include "data/math/matrix.h"
#include "data/model/model.h"
#include "data/status/status_records.h"
#include "data/voice/cv_file.h"
#include "game/core/character.h"
#include "game/shots/shot_events.h"
#include "game/shots/shot_request.h"

#include <array>
#include <string>
#include <vector>

template <> struct State_raw_bytes<_CAMERASET> : std::true_type {};
template <> struct State_raw_bytes<_WEAPONDATA> : std::true_type {};
template <> struct State_raw_bytes<_ATTACKDATA> : std::true_type {};
template <> struct State_raw_bytes<_MOTIONSET> : std::true_type {};

constexpr uint8_t NO_PLAYER = 255;    // attacker and lock-target bytes: none
constexpr int PLAYER_INDEX_COUNT = 16;
constexpr int WEAPON_TRAILS = 8;

// Values copied from the status block at match setup.
struct Player_status_values {
    float angle_dy = 0, angle_dx = 0, lockon_length = 0, stop_wait = 0;
    float move_speed = 0, move_acc = 0, move_dec = 0, dash_speed = 0, dash_acc = 0, jump_acc = 0, jump_speed = 0;
    float f_move_speed = 0, f_move_acc = 0, f_move_dec = 0, f_dash_speed = 0, f_dash_acc = 0;
    int32_t dash_ok = 0, f_move_ok = 0, dash_energy_use = 0, f_move_use = 0;
    float close_l_range = 0, close_s_range = 0;
    uint8_t dash_se = 0, jump_se = 0, walk_se = 0, walk_se_time = 0;

    auto fields() const {
        return std::tie(angle_dy, angle_dx, lockon_length, stop_wait, move_speed, move_acc, move_dec, dash_speed,
                        dash_acc, jump_acc, jump_speed, f_move_speed, f_move_acc, f_move_dec, f_dash_speed,
                        f_dash_acc, dash_ok, f_move_ok, dash_energy_use, f_move_use, close_l_range, close_s_range,
                        dash_se, jump_se, walk_se, walk_se_time);
    }
};

// Match state of the machine: camera, team and scoring, damage, boost, guard, items.
struct Player_match_state {
    Vec3 camera_pos;
    Vec3 camera_view;
    uint8_t display_state = 0;
    float camera_pitch = 0;
    uint8_t camera_flag = 0;          // first byte of the current camera set
    uint8_t team = 0;
    uint8_t last_attacker = NO_PLAYER;
    uint8_t respawn_attacker = NO_PLAYER;
    uint8_t prev_attacker = NO_PLAYER;
    int32_t last_attacker_timer = 0;
    int32_t prev_attacker_timer = 0;
    uint8_t colour = 0;
    int32_t score = 0;
    uint8_t kill_count = 0, death_count = 0, log_count = 0;
    uint8_t assist_count = 0;         // the server's assists
    int32_t hp_gauge = 0, hp_gauge_hold = 0, hp_gauge_trail = 0;
    int32_t motion = 0;
    int32_t hits_taken = 0;
    int32_t flinch_timer = 0;
    int32_t blow_total = 0;
    int32_t requested_motion = 0;
    int32_t slot_value = 0;
    int32_t player_flags = 0;
    int32_t stiffness = 0;
    int32_t invulnerable = 0;
    uint8_t life_state = 0;           // 0 alive, 1 wreck, 2 out of play
    int32_t hit_flash = 0;
    int16_t damage_readout = 0;
    int16_t hit_combo = 0, hit_combo_timer = 0, kill_combo = 0, kill_combo_timer = 0;
    float hit_yaw = 0;
    Vec3 eye;
    Vec3 home_point;                  // (0, 0, 0) when none
    _CAMERASET camera_sets[3];
    Vec3 aim_point, aim_velocity;
    Vec3 camera_eye, camera_target;
    Vec3 view_eye, view_target, view_dir;
    uint8_t boosting = 0;
    int32_t boost_energy = 0, boost_max = 0, boost_pause = 0;
    uint8_t air_flag = 0;
    uint8_t guard_state = 0;
    int32_t guard_points = 0, guard_total = 0;
    int32_t status_bits = 0, status_timer = 0, status_time = 0;

    Player_match_state();
    auto fields() const {
        return std::tie(camera_pos, camera_view, display_state, camera_pitch, camera_flag, team, last_attacker, respawn_attacker,
                        prev_attacker, last_attacker_timer, prev_attacker_timer, colour, score, kill_count, assist_count,
                        death_count, log_count, hp_gauge, hp_gauge_hold, hp_gauge_trail, motion, hits_taken,
                        flinch_timer, blow_total, requested_motion, slot_value, player_flags, stiffness,
                        invulnerable, life_state, hit_flash, damage_readout, hit_combo, hit_combo_timer, kill_combo,
                        kill_combo_timer, hit_yaw, eye, home_point, camera_sets, aim_point, aim_velocity,
                        camera_eye, camera_target, view_eye, view_target, view_dir, boosting, boost_energy,
                        boost_max, boost_pause, air_flag, guard_state, guard_points, guard_total, status_bits,
                        status_timer, status_time);
    }
};

// A motion-driven flame or ribbon trail between two bones (drawn by the client only;
// the server keeps the records but never fills the ribbon history).
struct Weapon_trail {
    int32_t count = 0;                // flame: 1 while showing; ribbon: stored samples 0..15
    float max_zoom = 0;
    int32_t model1 = 0;
    int32_t model2 = 0;
    char point_bone[16] = {};
    char vector_bone[16] = {};
    int32_t flg = 0;                  // 1 flame, 2 ribbon
    int32_t frame_counter = 0;
    float size = 0;
    std::vector<Vec3> ribbon_points;  // four rings of 60, allocated by the trail code
    std::vector<float> segment_lengths;  // two rings of 60

    auto fields() const {
        return std::tie(count, max_zoom, model1, model2, point_bone, vector_bone, flg, frame_counter, size,
                        ribbon_points, segment_lengths);
    }
};

struct Player_attack_state {
    int32_t attack = 0;
    uint32_t attack_flg2 = 0;
    uint32_t motion_value_a = 0, motion_value_b = 0;
    int32_t down_state = 0;
    uint8_t result_pose = 0;          // pose code + 16 for the watched player
    int16_t protection = 0;
    int32_t provocation_time = 0;
    int32_t weapon_attack[3] = {};    // attack number each weapon starts: main, sub, close
    int32_t attack_phase = 0;
    int32_t attack_frame = 0;
    Shot_spawn_queue spawn_events;    // shot-creation events for the snapshot
    Shot_end_queue end_events;        // shot-end events
    int32_t handicap = 100;
    _WEAPONDATA main_weapon{}, sub_weapon{}, close_weapon{};
    _WEAPONDATA* active_weapon = nullptr;
    uint8_t active_weapon_role = 0;

    auto fields() const {
        return std::tie(attack, attack_flg2, motion_value_a, motion_value_b, down_state, result_pose, protection,
                        provocation_time, weapon_attack, attack_phase, attack_frame, handicap, main_weapon,
                        sub_weapon, close_weapon, active_weapon_role);
    }
};

struct Player_lock_state {
    int32_t lock_state = 0;
    uint8_t lock_target = NO_PLAYER;
    Vec3 locked_position, locked_velocity;
    uint8_t has_candidate = 0;
    uint8_t candidate = 0;            // best candidate id, 255 none
    Vec3 candidate_position, candidate_velocity;
    uint8_t in_close = 0;
    uint8_t new_target = 0;

    auto fields() const {
        return std::tie(lock_state, lock_target, locked_position, locked_velocity, has_candidate, candidate,
                        candidate_position, candidate_velocity, in_close, new_target);
    }
};

struct Animation_layer {
    float time = 0;
    char name[16] = {};
    auto fields() const { return std::tie(time, name); }
};

struct Player_pose {
    std::array<Animation_layer, 2> animation_layers{};
    float chest_pitch = 0, waist_pitch = 0, body_yaw = 0;

    auto fields() const {
        return std::tie(animation_layers, chest_pitch, waist_pitch, body_yaw);
    }
};

struct Player_voice_view {
    uint8_t chat_state = 0;
    uint8_t camera_index = 255;
    uint8_t manual_lock = 0;
    const cv_cfg* voice_set = nullptr;  // the character's voices for its variant; none on the server
    int32_t queued_voice = 0;
    int32_t queued_voice_timer = 0;
    int32_t voice_cooldown = 0;
    uint8_t motion_voice_pending = 0;
    float aim_yaw_rate = 0, aim_pitch_rate = 0;
    Matrix4 world_matrix;
    float mid_hight = 0, hit_head = 0, hit_range = 0, hit_weight = 0;
    uint8_t radio = 0;                // radio call of this frame: phrase number, 20 and above a help call

    auto fields() const {
        return std::tie(chat_state, camera_index, manual_lock, queued_voice, queued_voice_timer,
                        voice_cooldown, motion_voice_pending, aim_yaw_rate, aim_pitch_rate, world_matrix.m,
                        mid_hight, hit_head, hit_range, hit_weight);
    }
};

// What the match step noted about one other player's threat to this one.
struct Threat_marker {
    uint8_t counter = 0;
    uint8_t kind = 0;
    float yaw = 0;
    auto fields() const { return std::tie(counter, kind, yaw); }
};


// Voice keys a machine says when it enters play.
enum : int32_t {
    VOICE_KEY_CHARASTART2 = 0x1003,
    VOICE_KEY_CHARASTART3 = 0x1004,
    VOICE_KEY_CHARAVOICE5 = 0x1009,
};

struct _PLAYERDATA : _CHARACTER {
    _PLAYERDATA();
    ~_PLAYERDATA() override;

    // display_state := state; a guard_state of 3 ends.
    void set_display_state(uint8_t display);
    // End-of-round pose: guard and boost end, a running attack is dropped, the body
    // faces its yaw, result_pose := code + 16 for the watched player, display_state 4.
    void set_result_state(bool is_watched, uint8_t code);

    // --- Status, slot and respawn -----------------------------------------------------
    // Copies the status block of its machine and variant into the player, with the
    // armour factor in tenths (0 leaves max_hp). The current motion becomes 0.
    void apply_status(int32_t character_index, int32_t variant_index, const _PLAYERSTATUS& block, uint8_t team,
                      uint8_t armour_tenths, int32_t slot_value, int32_t flags);
    // Each non-zero percentage scales its values (value x percent / 100): max_hp by
    // the armour, boost_max by the boost, every weapon's max_energy by the weapon
    // percentage. max_hp stays at least 1; results saturate at the 32-bit range.
    void apply_handicap(int32_t armour_percent, int32_t weapon_percent, int32_t boost_percent);
    // Ready for a battle: out of play (life_state 2), full armour, counters cleared.
    bool init_slot(int32_t new_id, int32_t object_number, const cv_cfg* voices);
    // The full reset at a spawn point: alive, full armour, energy and weapons, stand
    // motion, floor looked up; with start_voice the start voice is said.
    void respawn(bool start_voice, bool alternate_voice, Vec3 point, float facing_yaw, const Floor_grid& grid);
    // requested_motion := motion := code at once.
    void force_motion(int32_t code);
    // Plays the voice key while the machine stands or moves (motion below 0x100).
    void say(int32_t voice_key);
    // Moves the machine to a point and settles it on the floor there.
    void place_at(Vec3 point, const Floor_grid& grid);

    // --- Map collision ----------------------------------------------------------------
    // Pushes the machine out of the stage's walls and bounces its velocity off them:
    // 0 nothing touched (or only the grid bounds enforced), 3 a kill zone, otherwise
    // the blocking flag of the last wall touched.
    int collide_with_map(const Floor_grid& grid);
    // Keeps the machine on the walkable floor.
    void follow_floor(const Floor_grid& grid);

    void cancel_attack();

    Player_status_values status;
    _MOTIONSET motion_table[MOTION_GROUPS][MOTION_GROUP_ENTRIES]{};
    Player_match_state match;
    Weapon_trail weapon_trails[WEAPON_TRAILS];
    Player_attack_state attack;
    _ATTACKDATA attacks[ATTACK_RECORDS]{};
    _ATTACKDATA active_attack{};      // copy of the running attack record
    Player_lock_state lock;
    Player_pose pose;
    Player_voice_view voice;
    Shot_request_queue requests;      // this machine's own shot requests
    Threat_marker threat_markers[PLAYER_INDEX_COUNT];

    // The program's side of the machine, never part of the simulation state: its
    // character's main model (null headless until a model is loaded), the animation
    // state posed from it, and the voice player its voices go through (null: silent).
    Model* model = nullptr;
    Motion_state model_pose;
    Voice_player* voices = nullptr;

    auto fields() const {
        return std::tie(status, motion_table, match, weapon_trails, attack, attacks, active_attack, lock, pose,
                        voice, threat_markers);
    }
};

// Hash of a machine's state: the base record, every group, its target list and its
// request and event queues.
uint64_t player_state_hash(const _PLAYERDATA& player);

// Both event queues of one machine emptied.
void player_event_queues_clear(_PLAYERDATA& player);
