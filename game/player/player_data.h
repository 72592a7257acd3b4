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

// ==== Weapon trails: the records and their drawing state (game/player/player_trails) ====
// A motion-driven flame or ribbon trail between two bones. The record (bones, model,
// size, kind) comes from the status block at match setup; the drawing state (count,
// counter, size, ribbon history) changes only on the client's drawn frames.
constexpr int TRAIL_RIBBON_SAMPLES = 15;                       // samples a ribbon keeps
constexpr int TRAIL_RIBBON_SLOTS = 4 * TRAIL_RIBBON_SAMPLES;   // a sample and three curve points each
struct Weapon_trail {
    int32_t count = 0;                // flame: 1 while showing; ribbon: stored samples 0..15
    float max_zoom = 0;
    int32_t model1 = 0;
    int32_t model2 = 0;
    char point_bone[16] = {};
    char vector_bone[16] = {};
    int32_t flg = 0;                  // 1 flame, 2 ribbon; anything else shows nothing
    int32_t frame_counter = 0;        // flame: frames requested; ribbon: samples ever stored
    float size = 0;
    // Ribbon history, made on the first sample: four rings of TRAIL_RIBBON_SLOTS points
    // (base curve, tip curve, base tangents, tip tangents) and two rings of segment
    // lengths (base, tip).
    std::vector<Vec3> ribbon_points;
    std::vector<float> segment_lengths;

    // Only the record is simulation state. The drawing state enters the hash as the
    // zeros every program starts from, so a client that draws trails hashes its machines
    // as the server (which never draws them) does.
    auto fields() const {
        static constexpr int32_t no_count = 0;
        static constexpr float no_size = 0.0f;
        static const std::vector<Vec3> no_points;
        static const std::vector<float> no_lengths;
        return std::tie(no_count, max_zoom, model1, model2, point_bone, vector_bone, flg, no_count, no_size,
                        no_points, no_lengths);
    }
};
// ==== end of the weapon trails' records ==============================================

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

// A homing shot's warning to the machine it chases (set by the shot, cleared on respawn).
struct Lock_warning {
    uint8_t warned = 0;               // 1 while the warning stands
    uint8_t padding[3] = {};
    int32_t source = 0;               // what the shot noted about itself
    auto fields() const { return std::tie(warned, padding, source); }
};
constexpr int LOCK_WARNINGS = 8;

// Lock states: 0 none, 1 locked this frame, 2..31 held (31 goes on at 2), 254 the
// target was lost, 255 released; 254 and 255 run on to 0.
struct Player_lock_state {
    int32_t lock_state = 0;
    uint8_t lock_target = NO_PLAYER;
    Vec3 locked_position, locked_velocity;
    uint8_t has_candidate = 0;
    uint8_t candidate = 0;            // best candidate id, 255 none
    Vec3 candidate_position, candidate_velocity;
    uint8_t in_close = 0;             // 1 candidate within close range, 2 and both airborne
    uint8_t new_target = 0;           // the candidate changed this frame
    uint8_t locked_grounded = 0;
    float candidate_cosine = 0, candidate_distance = 0, candidate_half_radius = 0;
    uint8_t candidate_grounded = 0;
    Lock_warning warnings[LOCK_WARNINGS];

    auto fields() const {
        return std::tie(lock_state, lock_target, locked_position, locked_velocity, has_candidate, candidate,
                        candidate_position, candidate_velocity, in_close, new_target, locked_grounded,
                        candidate_cosine, candidate_distance, candidate_half_radius, candidate_grounded,
                        warnings);
    }
};

// The bend and facing of the body. The two animation layers, the bone turns and the
// bone matrices live in the machine's Motion_state (model_pose below).
struct Player_pose {
    float chest_pitch = 0, waist_pitch = 0, body_yaw = 0;

    auto fields() const {
        return std::tie(chest_pitch, waist_pitch, body_yaw);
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

    auto fields() const {
        return std::tie(chat_state, camera_index, manual_lock, queued_voice, queued_voice_timer,
                        voice_cooldown, motion_voice_pending, aim_yaw_rate, aim_pitch_rate, world_matrix.m,
                        mid_hight, hit_head, hit_range, hit_weight);
    }
};

// ==== Movement and the per-frame update: their state =================================
struct Player_move_state {
    float move_angle = 0;             // pad direction from the yaw: 0 ahead, 90 right, 180 back
    uint8_t move_flag = 0;            // moving under control this frame
    int32_t status_ratio = 0;         // status_timer / status_time x 10000
    auto fields() const { return std::tie(move_angle, move_flag, status_ratio); }
};
// ==== end of the movement state ========================================================

// What the match step noted about one other player's threat to this one.
struct Threat_marker {
    uint8_t counter = 0;
    uint8_t kind = 0;
    float yaw = 0;
    auto fields() const { return std::tie(counter, kind, yaw); }
};


// ==== Motions, damage and attacks: state of the player logic ========================
struct Player_action_state {
    int32_t follow_up = 0;            // the attack queued to follow the running one, 0 none
    int32_t guard_ratio = 0;          // guard_points / guard_total x 10000 (the per-frame update keeps it)

    auto fields() const { return std::tie(follow_up, guard_ratio); }
};

struct Player_draw_args;              // the client's drawing of a machine (game/player/player_motion.h)
struct _INPUTDATA;
struct _DRAWLIST;
// ==== end of the player logic's state ================================================

class Sound_output;
struct Seen_target_info;              // game/player/player_view.h
struct Player_update_world;           // game/player/player_update.h
struct Player_update_view;
struct _INPUTDATA_EX;
struct _PLAYERSNAPSHOT;               // game/records/snapshot_records.h
struct Player_net_update_args;        // game/player/player_net_update.h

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

    // ==== Camera, view and lock-on (game/player/player_view, lock_on) =================
    // The camera of this frame from the view options byte (camera number in bits 0-3,
    // manual lock in bit 7), pulled in front of the stage's walls; the view direction
    // and the aim point.
    void update_camera(uint8_t view_options, const Floor_grid& grid);
    // The seen-target list, the lock candidate and the lock from the match target list.
    void scan_lock_targets(const Target_list& match_targets, const Floor_grid& grid);
    // The lock button (frames held; 1 pressed this frame).
    void handle_lock_button(int32_t frames_held);
    // The display state back to 0 (the player's own view) when the machine is alive,
    // up, not posing, below the end-of-round motions and not dashing at a close target.
    void free_display_state();
    // The view turned toward a locked target and by the input's view values.
    void track_lock_target(const _INPUTDATA& input);
    // The view a network client reported (mode 2: angles set; else changes added).
    void steer_view(uint8_t mode, float view_pitch, float view_yaw, float pitch_change, float yaw_change);
    // The lock sounds of the viewed machine (the client's effects at half volume).
    void play_lock_sounds(Sound_output& sound, float effect_volume) const;
    // The HUD's walk of the seen list: the first node for call 0, else the node after
    // the one given last; false at the end.
    bool next_seen_target(int32_t call, Seen_target_info& out);
    // Adds a copy of a match target at the front of the seen list.
    void add_seen_target(const _TARGET& target, bool in_cone);
    // Drops the nodes not refreshed this frame and clears the flag of the rest.
    void prune_seen_targets();

    // ==== Movement and knock-down (game/player/movement) ===============================
    // One frame of control on the floor, in the air, or of a knocked-down machine; the
    // motion code to request. A null input (knock-down) gets up at once.
    int32_t move_on_ground(const _INPUTDATA& input);
    int32_t move_in_air(const _INPUTDATA& input);
    int32_t update_knockdown(const _INPUTDATA* input);
    // Slides one frame toward a stop: the horizontal speed falls by move_dec.
    void slide_to_stop();
    // The fall's tumble: chest and waist turn 5 degrees a frame toward the angle the
    // machine will land at (face up or face down).
    void tumble_toward_landing();
    // The network client's carry-forward of received movement (no input).
    void move_on_ground_received();
    void move_in_air_received();
    // The id (8 bits) of the nearest seen entry of another team other than current_id,
    // with its position, velocity and grounded byte; current_id (outs untouched) when
    // none is nearer than 9999 units.
    uint8_t nearest_other_target(Vec3& out_position, Vec3& out_velocity, uint8_t& out_grounded,
                                 uint8_t current_id) const;

    // ==== The per-frame update (game/player/player_update) =============================
    // One frame of the machine from one input record; always 0. See player_update.h.
    int32_t update(const _INPUTDATA_EX& input, const Player_update_world& world, const Player_update_view* view);
    // The radio phrase 1..14 as a voice at the machine's position heard from the camera.
    void say_chat(int32_t phrase, Vec3 camera_eye, Vec3 look_at) const;
    // The radio-blocked flag: set while the machine is out of action (a wreck, removed,
    // or out of play), when the only phrase it may send is the withdrawal (16). Read
    // from the machine's own state, so a network client's copy holds it too.
    bool radio_blocked() const;
    // ==== end of camera, movement and update =============================================

    // ==== The network client's update (game/player/player_net_update) ==================
    // One frame of the machine from the server's snapshot of it (null: carried forward
    // one frame), then bend, voices, motion, pose, camera, lock-on and drawing. The
    // snapshot must have passed the match's checks. The event code for the local view
    // (0 to 3; 0 for every machine but the viewed one).
    int32_t update_from_net(const _PLAYERSNAPSHOT* snapshot, const Player_net_update_args& args);
    // One frame of movement and landing without input, as the server would move it.
    void move_received(const Floor_grid& grid);
    // The upper body's aim, or the tumble of a falling machine.
    void bend_body_received();
    // ==== end of the network client's update =============================================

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
    // the blocking flag of the last wall touched. An upright wall puts the body back on
    // the side of it where the body was at `from` (the start of the move just made);
    // without `from`, the previous position.
    int collide_with_map(const Floor_grid& grid);
    int collide_with_map(const Floor_grid& grid, Vec3 from);
    // Keeps the machine on the walkable floor.
    void follow_floor(const Floor_grid& grid);

    // ==== Motions, bones and body volume (game/player/player_motion, body_volumes) =====
    // Switches the animation layers to the motion table's entry of requested_motion when
    // it differs from motion; never away from the held poses 0x9FE and 0x9FF. A code
    // outside the table becomes the motion without any layer switched. True when a
    // motion voice may play now.
    bool apply_motion();
    // requested_motion := motion := code, the switch, result_pose := pose, body_yaw and
    // yaw := facing yaw, and both layers play the animation from frame 0.
    bool set_motion_by_name(int32_t code, const char* animation, uint8_t result_pose_code, float facing_yaw);
    // Chest ("mune") and waist ("kosi") bent by chest_pitch and waist_pitch; machines
    // of character 13 and above stay straight.
    void twist_bones();
    // Rest position of a bone in model space; false (out zero) when the model lacks it.
    bool bone_pivot(const char* bone, Vec3& out) const;
    // The posed matrix of a bone (row-vector form, model space); false (identity) when
    // the model lacks it or the index is not below the bone count.
    bool bone_matrix(const char* bone, Matrix4& out) const;
    bool bone_matrix_at(int32_t index, Matrix4& out) const;
    // The posed position of a bone in the world: its rest position moved by the bone's
    // matrix and the world matrix, plus the position (the position alone when the
    // model lacks the bone).
    Vec3 bone_point(const char* bone) const;
    // The body's turn: about the vertical by body_yaw - 180 degrees, no translation.
    void body_yaw_matrix(Matrix4& out) const;
    // The body volume rebuilt from the character's hit model and the current pose and
    // appended at the tail of hits.
    void build_body_hits(const _HITBOXLIST* hit_model, _HITLIST& hits);
    // Writes the world matrix to out; with a draw list (the client's drawn frames) the
    // machine's model item is added to it.
    void draw(Matrix4& out, _DRAWLIST* list, bool viewed, int32_t camera_mode, float camera_distance) const;
    // What every machine does every frame in every program once its motion is settled:
    // bones twisted, skeleton posed, eye and world matrix set, drawn when asked (null:
    // nothing drawn; a drawn machine also queues its trails and shield), body volume
    // rebuilt into hits.
    void pose_body(const _HITBOXLIST* hit_model, _HITLIST& hits, const Player_draw_args* drawing);

    // ==== Weapons, boost and damage (game/player/weapons, damage) ======================
    // Once per frame while moving: boost regenerates after its pause.
    void regen_boost();
    // Spends boost; false when it ran out (then 0). Free under the free-boost item and
    // player flag 2.
    bool use_boost(int32_t cost);
    // One received hit: 0 ignored, 1 taken, 2 absorbed (guard or invulnerable item).
    int take_damage(const _HITDATA& received);
    void note_attacker(int32_t attacker_id);
    // Attacker memory and combo windows, once per frame.
    void tick_timers();
    // The reaction to this frame's received hit; the motion to take now (0 none). A push
    // that shoves the body aside moves it against the stage's walls when a grid is given.
    int32_t react_to_hit(const Floor_grid* grid = nullptr);
    // Starts a knock-down from a knock yaw; returns 0x905 ("M_DROP").
    int32_t start_knockdown(float knock_yaw);
    // At hp 0 or below: the wreck or the fall; the motion to take (0 none).
    int32_t check_death();
    // The seen-target list emptied and the lock-on released.
    void clear_lock();

    // ==== Attacks (game/player/attacks) =================================================
    // Makes attack n (1 to 8) active with a weapon (null: none); its motion code, or 0
    // when refused.
    int32_t start_attack(int32_t n, _WEAPONDATA* weapon);
    // One frame of the active attack with the frames held of attack1, attack2 and
    // attack3; the active attack's motion code (0 when it ended).
    int32_t step_attack(int32_t main_held, int32_t close_held, int32_t sub_held);
    // The volleys of this frame into the request queue; false only when the attack
    // has no volley interval (shot_time 0).
    bool fire_attack(const _INPUTDATA& input);
    // A running attack ends: its number, phase, frame, flags, volley count and weapon 0.
    void cancel_attack();
    // 0x100 x attack for attacks 1 to 8, else 0.
    int32_t attack_motion() const;

    // ==== Wreck and state effects (game/player/wreck) ===================================
    void emit_wreck_explosions();
    void advance_wreck();
    void emit_state_effects(bool was_boosting);

    // ==== Weapon trails and the guard shield (game/player/player_trails) ================
    // The client's drawn frames, right after draw(): the flames and ribbons of the trail
    // records the current motion asks for, and the shield in front of a machine in
    // guard state 4, queued into the effect list. Changes only the trails' drawing state.
    void update_trails(_DRAWLIST& effects, Vec3 camera_eye);
    // ==== end of the player logic's operations ===========================================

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
    Player_action_state action;       // queued follow-up, guard share
    Player_move_state movement;

    // Its character's main model (null until a model is loaded) and the voice player
    // its voices go through (null: silent) belong to the program, not the state.
    Model* model = nullptr;
    Voice_player* voices = nullptr;
    // The animation state: both layers, bone turns, sampled rotations and the bone
    // matrices that the body volume and the attacks read. Simulation state (hashed by
    // player_state_hash); drawing only reads it.
    Motion_state model_pose;

    auto fields() const {
        return std::tie(status, motion_table, match, weapon_trails, attack, attacks, active_attack, lock, pose,
                        voice, threat_markers, action, movement);
    }
};

// Hash of a machine's state: the base record, every group, its target list and its
// request and event queues.
uint64_t player_state_hash(const _PLAYERDATA& player);

// Both event queues of one machine emptied.
void player_event_queues_clear(_PLAYERDATA& player);
