#pragma once
// The match world: game type and phase, clocks, camera, the map with its floor grid
// and spawn points, the players with their hit and shot lists, team scores, the target
// list, the draw lists, and the resources that stay loaded across matches (characters,
// shot models, overlay textures, sound effects).
//
// One world serves both programs. The client builds it with a model device (meshes,
// textures, voices, sounds); the match server and the headless tools build it without
// one and keep only what the simulation reads (skeletons, motions, motion indexes, hit
// models, status blocks). The few steps that differ (colours, voices) look at
// `server_build`; everything else is the same code.
#include "data/chara/character_roster.h"
#include "data/hit/hitbox_list.h"
#include "data/model/model_manager.h"
#include "data/model/stage_import.h"
#include "game/core/random_source.h"
#include "game/core/target.h"
#include "game/draw/draw_list.h"
#include "game/hit/hit_volume.h"
#include "game/player/player_data.h"
#include "game/records/input_record.h"
#include "game/player/player_motion.h"
#include "game/records/rule_records.h"
#include "game/records/snapshot_records.h"
#include "game/shots/shot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Sound_output;
class Voice_player;
struct _VIEWANGLES;

// The participants of a match: players and the computer players that fill up.
constexpr int MATCH_MAX_PLAYERS = 8;
// The machines a match world holds: its participants and, on the two core maps, the
// CORE beside a full table.
constexpr int MATCH_MAX_MACHINES = MATCH_MAX_PLAYERS + 1;
constexpr int OVERLAY_TEXTURES = 15;
constexpr int SOUND_EFFECT_IDS = 100;          // "se000.ogg" .. "se099.ogg"
constexpr int32_t SOUND_EFFECT_COMPLETE = 198;
constexpr int32_t SOUND_EFFECT_FAILED = 199;
constexpr uint8_t MUSIC_LOSE = 251, MUSIC_WIN = 252, MUSIC_STOP = 255;
constexpr int32_t OBJECT_NUMBER_FIRST_PLAYER = 101;   // a machine's object number: 101 + slot
constexpr uint64_t MATCH_CAMERA_SEED = 0x63616d657261ull;  // the camera's cosmetic random source

// What the loading job and the world need from the program around them. The client
// hands its device, its voice player and its sound output; the server and the tools
// leave the defaults (no device: the headless resources).
struct Match_services {
    Model_device* device = nullptr;            // null: headless (no meshes, textures, device objects)
    Voice_player* voices = nullptr;            // null: silent
    Sound_output* sound = nullptr;             // null: no sound effects
    bool sound_effects_on = false;             // the "se" setting
    uint32_t map_load_wait_ms = 1000;          // pause before a map import (0 in tests and tools)
};

// What only the client hands the step: whether this frame is drawn and its lock sounds.
struct Match_step_view {
    bool drawn_frame = false;
    Sound_output* lock_sound = nullptr;
    float effect_volume = 100.0f;
};

// The resources of every match: loaded once, kept until the world is destroyed.
struct Match_resources {
    std::unique_ptr<Model_manager> models;     // character, shot and stage model slots; texture caches
    Character_roster roster;                   // definitions, status blocks, variant and colour counts, voices
    _HITBOXLIST hit_models[MODEL_CHARACTER_SLOTS];
    Device_texture* overlays[OVERLAY_TEXTURES] = {};
    // Read and written by the client's game flow only.
    uint8_t game_flow_player = 0;
    char game_flow_text[64] = {};
};

// The match world's values that belong to one match: phase and clocks, camera, music,
// the table's counts, team scores and goals, the latest kill, the shot ids. Setup
// assigns a whole fresh set before it builds a match (every field as initialised
// here), so no value of an earlier match (a larger table's last victim, a watched
// machine, a result) reaches the next one: the same match gives the same frames on a
// fresh world and on one that has played before. A field added here is reset with the
// rest; what the world keeps across matches on purpose is in _MATCH itself.
struct Match_values {
    int32_t game_type = 0;
    int32_t phase = 0;
    int16_t result_kind = 0;
    // The phase of the last status received while this side holds a result phase of
    // its own decision (-1: none, the world's phase is the status's). get_status
    // reports it, so a client's records are the server's.
    int32_t received_phase = -1;
    uint32_t frame_counter = 0;
    int32_t time_counter = 0;                  // battle frames left
    int32_t time_limit = 0;                    // seconds
    uint16_t mode = 0;                         // 0 free and network battles; 1..255 a stage of the
                                               // trial course; 256 and above a story stage
    // The reinforcement step of a story stage (1 to 4): which held-back machines the
    // death pass lets in. Setup leaves it at 0 and nothing in the game advances it, so
    // a story reinforcement stays out; only the tests set it.
    uint8_t step_number = 0;
    Vec3 camera_target;
    Vec3 camera_position;
    int32_t watched_player = -1;
    uint8_t camera_byte = 0;
    float orbit_pitch = 0, orbit_yaw = 0;
    float camera_distance = 0;
    uint8_t spectator_mode = 0;
    // ==== The camera's own random source: its framings are cosmetic and drawn here,
    // never from the simulation's source (the server has no camera, and every program
    // must draw the same simulation sequence). Restarted with each round.
    Seeded_random camera_random{MATCH_CAMERA_SEED};
    // ==== end of the camera's random source ==============================================
    uint8_t current_music = 0, chosen_music = 0;
    int32_t local_player = 0;
    int32_t player_count = 0;
    int32_t setup_value = 0;                   // the setup's count minus its extra count: the human players
    std::vector<int32_t> team_members;
    int8_t winner = -1;
    uint8_t lives = 0;
    std::vector<int32_t> team_scores;
    std::vector<int32_t> goals;
    uint8_t team_count = 0;
    uint8_t goal = 0;
    // The latest kill's victim and killer (player indices); a match without a kill yet
    // names player 0, which every table has.
    uint8_t last_victim = 0, last_killer = 0;
    // Seconds between timed item drops (0: none); the program sets it after setup.
    uint16_t item_interval = 0;
    int32_t next_shot_id = 1;
    // Ids of the shots that exist on this side only: -1, -2, ... and round again, never
    // meeting the server's ids, which are positive.
    int32_t next_local_shot_id = -1;
    // Event records the server's queues dropped at their backlog bound this match; the
    // first drop of a match says so in one line.
    uint32_t events_dropped = 0;
    // True while a battle can run: players made and the map loaded.
    bool battle_ready = false;
    // The current end phase has reported its event.
    bool end_reported = false;
};

struct _MATCH : Match_values {
    _MATCH();
    ~_MATCH();
    _MATCH(const _MATCH&) = delete;
    _MATCH& operator=(const _MATCH&) = delete;

    // Every member empty, resources unloaded; a device and services may be given now
    // or before load_all_resources.
    void construct(const Match_services& services);
    // Teardown, then every resource freed.
    void destroy();

    // --- Setup and teardown ---------------------------------------------------------
    // Builds a match from a start table and a rule; extra_count of the table's players,
    // the last ones, are computer players. A table or rule that cannot make a match
    // (see match_check_start, or an extra count outside 0 to count) is refused with one
    // line and leaves the world without players or battle. A map that cannot be loaded
    // shows "マップロードエラー" and leaves the world with its players but no battle;
    // stepping such a world does nothing, and teardown clears it. True when the round
    // started.
    bool setup(int32_t local_player, const _LOBBYENTRY* entries, int32_t count, uint16_t mode, const _GAMERULE& rule,
               int32_t extra_count);
    void create_players(const _LOBBYENTRY* entries, int32_t count, int32_t rule_bits);
    void apply_rules(const _GAMERULE& rule);
    // 1 loaded, 0 failed (message shown, map empty).
    int load_map(std::string_view map_path, std::string_view map_file);
    int start_round(int32_t start_phase);
    // The intro's end: slot values with 0x1000 or 0x8000 enter play, the others wait.
    int place_players(bool start_voice);
    void teardown();

    // --- Phases ---------------------------------------------------------------------
    // Advances the phase by one frame; confirm and skip are the local player's ok and
    // cancel buttons pressed this frame (the server has none). Returns the event code.
    int update_phase(bool confirm, bool skip);
    // Decides the round's result and poses every machine. A world that steps the match
    // without a device (the server) also rewards the winners; one driven by received
    // records (from_status) leaves every score to the records.
    void set_result_states(bool free_battle, bool from_status = false);
    // The reduced bookkeeping of a match driven from received data.
    void tick_timers();

    // --- Deaths ---------------------------------------------------------------------
    // The pass at the end of a step: hit bonuses, kills, returns to play. inputs holds
    // one record per player (the server's respawn requests); null for none. 0 or 2.
    int update_deaths(const _INPUTDATA_EX* inputs);
    void respawn_player(int32_t index);
    // Adds player index and its lockable shots to the match target list.
    void build_targets(int32_t index);
    // The watched player's reaction to a machine destroyed.
    void kill_voice(int32_t victim_index);
    _PLAYERDATA* player_by_id(int32_t id) const;

    // --- The step -------------------------------------------------------------------
    // One frame: one input record per player (null: neutral input for all); view is the
    // client's camera, drawing and lock sounds (null on the server and headless).
    // Returns the phase machine's event when it has one, else the death pass's; 0, with
    // nothing advanced, in a world without a battle (setup refused or map failed).
    int step(const _INPUTDATA_EX* inputs, const Match_step_view* view);
    // Every pair of volumes of different lists that meet exchanges its hit.
    void collision_pass();
    // Player index's shots updated in order; an ended shot whose creation was reported
    // (owner slot index) leaves a shot-end record.
    void walk_shots(int32_t index, const Shot_update_args& args);
    // The requests of a queue become shots in player index's list with the next shot
    // ids; own requests (and shot-made ones of that slot) leave a creation record.
    void make_shots(int32_t index, Shot_request_queue& queue, bool own_requests, const Shot_update_args& args);
    // The timed item drop at a free item point (player 0, battle phase).
    void drop_item();
    // The watched player's markers of team-mates calling for help and of machines
    // whose lock is on it (the client's display only).
    void update_threat_markers();

    // ==== The match camera (game/match/match_camera) ====================================
    // Where the client sees the match from this frame: the intro's pan, the watched
    // machine's own camera, an orbit or pair framing started by its display state, the
    // spectator cameras and the free camera, kept out of walls; handed to both draw
    // lists. local_input is the local player's controls of this frame. False in the
    // intro (the step goes no further), true otherwise.
    bool update_camera(const _INPUTDATA& local_input);
    // Turns the local view angles by the input at the watched machine's sensitivities;
    // without a watched machine the angles only stay in range. Null: nothing.
    void update_view(_VIEWANGLES* view, const _INPUTDATA& input) const;
    // ==== end of the match camera =======================================================

    // ==== Status and snapshots (game/match/match_snapshot, match_remote) ================
    // The server's side, after each step: the status, and one snapshot per player that
    // takes up to 8 of each of the player's shot events from the front of its queues
    // (the rest wait for the next frame); the number of event records taken.
    void get_status(_MATCHSTATUS& out) const;
    int32_t snapshot_player(int32_t index, _PLAYERSNAPSHOT& out);
    // The client's side, a frame of received records (also the replay's playback). Every
    // record is checked before use (see match_snapshot.h): a bad one is dropped with one
    // line and the result is false. A status of the result phases decides the result
    // from this side once, on the transition (a network client shows its own win or
    // loss, music and poses); decide_result false (a replay played back) takes the
    // received phase as it is. Either way the records built from the world again
    // (get_status) carry the phase the status gave, so they hash as the sender's do.
    bool apply_status(const _MATCHSTATUS& status, bool decide_result = true);
    // Queues a snapshot's shot events on player index (nothing without one).
    void apply_player_events(const _PLAYERSNAPSHOT* snapshot, int32_t index);
    // One player's received frame: the snapshot (null, or dropped as bad: the machine
    // is carried forward one frame) through the network update; view carries the
    // client's drawing and lock sounds, angles its local view (both null headless).
    // The event code for the local view when index is the watched player, else 0.
    int32_t apply_player_snapshot(int32_t index, const _PLAYERSNAPSHOT* snapshot, const Match_step_view* view,
                                  const _VIEWANGLES* angles);
    // Every player's shots advanced from the received events; shots they request
    // themselves live on this side only, with ids of their own (negative). The player count.
    int32_t update_remote_shots(bool visuals);
    // Threat markers, the target list, kill voices and, with spectator, the spectator
    // switch; 1 when a machine became a wreck this frame.
    int32_t update_remote(bool spectator);
    void note_events_dropped(int32_t index);
    // ==== end of status and snapshots ===================================================

    // --- Resources ------------------------------------------------------------------
    void release_device_objects();

    _PLAYERDATA* player(int32_t index) const;

    // ==== What the world keeps across matches ========================================
    // The loading job's progress and its end: the resources stay loaded for every match.
    uint16_t loading_progress = 0;
    uint8_t resources_loaded = 0;
    // The match's map, its players with their hit and shot lists and the frame's target
    // list are built by setup (create_players, load_map) and freed by teardown; a new
    // setup frees what an earlier match left of them first.
    Map_data map;                              // floor grid, start point, spawn points
    std::vector<std::unique_ptr<_PLAYERDATA>> players;
    std::vector<_PLAYERDATA*> player_table;   // the same players as plain pointers, slot order
    std::vector<_HITLIST> hit_lists;           // player count + 1
    std::unique_ptr<Shot_list[]> shot_lists;   // one per player
    Target_list targets;
    // The drawing's lists: emptied by every frame's phase step and put back to sorted
    // mode by each setup; what they hold is never the simulation's.
    _DRAWLIST model_draws, effect_draws;
    Match_resources resources;
    // Continues used in this run (0: none; the clear bonus and the tally read it). A
    // solo run's stages are matches of their own and the count runs across them: the
    // game flow zeroes it when a run begins.
    uint8_t continue_byte = 0;
    // ==== Set by the client's game flow before each setup, for the match it builds: 1
    // when a lost stage offers the continue prompt (the solo stage runs), 0 when a loss
    // is game over at once.
    uint8_t continue_offered = 0;
    // 1 while a solo run is in its first loop of
    // stages; 1 while the client only watches (replays, watching a network battle).
    uint8_t loop_flag = 1;
    uint8_t watching = 0;
    // ==== end of the game flow's flags ===================================================

    // The program's differences: the server keeps no colours and plays no voices.
    uint8_t server_build = 0;
    // Shots make their visual-only children (rings, sparks) when set: the client's
    // step; the server's step leaves it 0. Every program stepping the same match must
    // use the same value.
    uint8_t spawn_visuals = 0;
    Match_services services;
    // ==== end of what the world keeps across matches ===================================

private:
    // Frees the match's players with their shot and hit lists, the target list and the
    // map; the draw lists back to sorted mode.
    void free_match_objects();
    bool goal_reached(int32_t team) const;
    void enter_phase(int32_t next);
    int battle_phase();
    void go_to_decision();
    void credit_bonuses(bool no_miss_bonus);
    uint8_t result_pose_code(const _PLAYERDATA& p) const;
    void score_kill(_PLAYERDATA& victim, int32_t victim_index, _PLAYERDATA& killer);
    void leave_play(_PLAYERDATA& p);
    // Back in play at its home point, facing the map's origin.
    void respawn_at_home(_PLAYERDATA& p);
    bool local_player_on_team(uint8_t team) const;
    void lose_story_match();
};

// A score raised past the 32-bit range stays at its bound.
inline int32_t saturated_score(int64_t value) {
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
}

// Music track of a machine: characters 1 to 8 give 2, 3, 4, 5, 6, 8, 12, 11; others 1.
int32_t character_bgm_track(int32_t character);

// Spawn points.
void spawn_points_release_all(std::vector<_SPAWNPOINT>& points);
// Index 0 to 7: the index-th point of the group, in use or not. Any other index: one
// draw among the group's free points. 1 with the point copied to out and marked in
// use; 0 when the group has no such point (out untouched).
int spawn_points_take(std::vector<_SPAWNPOINT>& points, _SPAWNPOINT& out, int32_t index, uint8_t group);

// The map folder of a rule: "map\" + the map file name cut at its first '.'. A stem
// that is empty or holds anything but letters, digits and '_' is rebuilt from the
// rule's map number ("map%02d") when that is 0 to 99; false (why says so) otherwise.
bool match_map_path(const _GAMERULE& rule, std::string& path, std::string& file, std::string& why);

// The checks of a start table and rule that need no loaded resources: count 1 to 9,
// each machine a machine number with a variant (or CHARACTER_RANDOM), team in range,
// goal 1 to 255, a time limit whose frame count fits, a usable map name. False with
// the reason in why. Replay files are held to it when they are read.
bool match_check_rule_and_table(const _LOBBYENTRY* entries, int32_t count, const _GAMERULE& rule, std::string& why);

// Checks a start table and rule where they enter the world: count 1 to 9, each
// machine loaded with that variant, team in range, goal 1 to 255, a time limit whose
// frame count fits, a usable map name. A random machine (CHARACTER_RANDOM) is resolved
// to a loaded one by the simulation's random source first, in `resolved`.
bool match_check_start(const _MATCH& match, const _LOBBYENTRY* entries, int32_t count, const _GAMERULE& rule,
                       std::vector<_LOBBYENTRY>& resolved, std::string& why);

// --- The resource loading job ---------------------------------------------------------
// Loads every character of the roster, the shot models, the overlay textures and the
// sound effects, then binds the device objects. The progress counter grows by one
// per step. Headless (no device) it loads skeletons, motions, motion indexes, hit
// models and status blocks only. Returns 1.
int load_all_resources(_MATCH& match);
// One character from its definition file: 1 loaded, 0 when the definition cannot be
// read or names no slot (nothing of the match changes).
int load_character(_MATCH& match, std::string_view definition_file);
int load_shot_models(std::string_view first_pack, _MATCH& match, std::string_view second_pack);
void resources_bind_device(_MATCH& match);
// The 600-byte stage record of an entry (a shorter entry's tail is zero): 1 read, 0 not found.
int load_stage_data(_STAGEDATA& out, std::string_view pack, std::string_view entry);
