#pragma once
// The client's scene object: the whole state of the client between frames. It runs
// the state machine of screens and battles (fades with a one-shot loader thread,
// the per-step update with its dispatch over the scene states), holds every
// screen's cursors, the save-file images, the network identity, the system
// textures and fonts, the replay state, the network-battle pacing counters and the
// match world by value. The shell starts it once, steps it 60 times a second and
// draws it every drawn frame.
#include "client/shell/render_device.h"
#include "client/scene/scene_records.h"
#include "client/scene/select_window.h"
#include "client/sound/music_block.h"
#include "client/shell/text_entry.h"
#include "data/save_file.h"
#include "game/ai/cpu_ai.h"
#include "game/ai/enemy_ai.h"
#include "game/match/match.h"
#include "game/match/stage_table.h"
#include "game/player/player_view.h"
#include "game/records/input_record.h"
#include "game/records/rule_records.h"
#include "game/replay/replay.h"
#include "net/match_wait.h"
#include "net/messages.h"
#include "net/net_config.h"
#include "net/sent_frame.h"
#include "net/server_list.h"
#include "platform/os/guid.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _KEYCONFIG;
struct _NETIDENTITY;
struct Event_Player;
struct Net_session;
class Net_battle;
struct Net_battle_frame;
class Random_source;
class Voice_player;
namespace qv {
class Clock;
}
namespace qv::gfx {
class Device;
class Font;
}

// Scene states. `state`, `target_state`, `previous_state` and `latched_state` hold these.
enum Scene_state : int32_t {
    SCENE_BOOT = 0,               // before the first transition
    SCENE_NET_CONNECT = 8,        // connect screen: address form, server list, join handshake
    SCENE_TITLE = 16,             // logo and title menu, key-configuration sub-screen
    SCENE_SOLO_MENU = 17,         // name entry and difficulty list of a solo run
    SCENE_REPLAY_SELECT = 18,     // replay file list and playback prompt
    SCENE_FREE_RULES = 19,        // rule editor of the free battle
    SCENE_SOLO_BATTLE = 32,       // solo stage battle
    SCENE_RETRY_PROMPT = 33,      // again prompt after a free battle
    SCENE_FREE_BATTLE = 34,       // offline battle with the free rules
    SCENE_CHARA_SELECT = 48,      // character selection before a solo run
    SCENE_NET_BATTLE = 64,        // network battle
    SCENE_NET_BATTLE_END = 65,    // result boards and replay-save prompt
    SCENE_REPLAY_PLAY = 66,       // playback of a chosen replay
    SCENE_DEMO_PLAY = 67,         // playback of the saved replays in turn
    SCENE_LOBBY = 80,             // network lobby
    SCENE_FADE_LOAD = 128,        // fade: wait for the loader, then enter target_state
    SCENE_NET_LOAD = 129,         // network-battle load and ready handshake
    SCENE_DISCONNECT = 4096,      // waiting for the server to confirm leaving
};

// One entry of the network battle record: times used, kills, times shot down, wins, losses.
struct Battle_record_entry {
    int32_t used, kills, downed, wins, losses;
};

// What the shell lends the scene: the display-switch flag it must honour, the draw
// phase of the current step, the live key configuration and the services the match
// world and the loader use. The clock and the random source are injectable (tests).
struct Scene_host {
    const bool* device_reset = nullptr;   // set while the display is being switched
    qv::gfx::Device* device = nullptr;    // the rendering device (null: headless)
    const uint8_t* draw_phase = nullptr;
    _KEYCONFIG* live_keys = nullptr;
    int32_t screen_width = 800;
    int32_t screen_height = 600;
    const uint8_t* se_enabled = nullptr;  // the runtime sound-effect setting and volume
    const float* se_volume = nullptr;
    const uint8_t* savelog = nullptr;     // replay saving on (null: off)
    // --- interface kit ---
    const uint8_t* backstop = nullptr;    // backdrop animation stopped (null: it runs)
    // --- end interface kit ---
    Model_device* model_device = nullptr; // models and textures of the match world (null: headless)
    Voice_player* voices = nullptr;       // character voices (null: silent)
    qv::Clock* clock = nullptr;           // null: the real clock
    Random_source* random = nullptr;      // null: the simulation's installed source
    const uint8_t* frame_rate_mode = nullptr; // 1 every step drawn, 2 every second, 3 every third (null: 1)
    uint32_t map_load_wait_ms = 1000;     // pause before a map import (0 in tests)
    std::string base_folder;              // folder of "log" and the data (empty: working folder)
    qv::gfx::Window* window = nullptr;    // the window whose input method text entry opens (null: none)
};

// One row of the per-update trace (tests record it).
struct Scene_trace_row {
    uint32_t frame;
    int32_t state;
    int32_t latched_state;
    int32_t target_state;
    uint32_t frames_in_state;
};

// The open in-battle dialog: 0 none, 1 pause menu, 2 quit question, 3 key
// configuration. Process-wide.
extern uint8_t dialog_kind;


// '接続が切断されました': a connection lost while joining, or ended by the server in a
// room or a match.
inline constexpr char CONNECTION_CUT_TEXT[] =
    "\x90\xDA\x91\xB1\x82\xAA\x90\xD8\x92" "f\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD";
// '接続がタイムアウトしました': the join, or a match's frames, waited past their bound.
inline constexpr char CONNECTION_TIMED_OUT_TEXT[] =
    "\x90\xDA\x91\xB1\x82\xAA\x83^\x83" "C\x83\x80\x83" "A\x83" "E\x83g\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// 'サーバに接続できませんでした': nothing answered at the server's address.
inline constexpr char CONNECT_FAILED_TEXT[] =
    "\x83\x54\x81\x5B\x83\x6F\x82\xC9\x90\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// '試合が始まりませんでした': the server never began a match the client had loaded.
inline constexpr char MATCH_NOT_BEGUN_TEXT[] =
    "\x8E\x8E\x8D\x87\x82\xAA\x8E\x6E\x82\xDC\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";

// A data file the game cannot do without that could not be read: the archive asked
// and the entry (empty entry: every one was read).
struct Missing_data {
    std::string archive;
    std::string entry;
    bool missing() const { return !entry.empty(); }
};

class Game_Scene {
public:
    Game_Scene();
    ~Game_Scene();
    Game_Scene(const Game_Scene&) = delete;
    Game_Scene& operator=(const Game_Scene&) = delete;

    // Start the scene: fonts stored, system textures loaded, state 0, then the first
    // fade toward the title with the loader (which loads every shared resource),
    // pointer at the screen centre, key capture cleared. Returns 1; 0 when a system
    // texture the menus are drawn from could not be read while the game's data is
    // there (missing_data names it; no loader was started).
    int start(const Scene_host& host);
    // One 60 Hz step; 1 when the program must quit.
    uint8_t update(_INPUTDATA input);
    // Draw the state latched by the last update (inside the device lock).
    void draw();
    // Ends a running loader (its wait is cancelled) and joins it, writes a replay the
    // player asked to save that no battle's end wrote yet, then closes a connection
    // still open. The shell calls it first at shutdown; the destructor too.
    void shutdown();

    // Gives back every texture the scene holds and its render target (before the
    // device goes).
    void release_textures();

    // Undo an unfinished key capture: restore the saved key configuration.
    void cancel_key_capture();
    // Begin capturing keys: keep a copy of the live configuration to restore on cancel.
    void begin_key_capture();

    // The replay-saving notice: drawn in the frames of the next this many updates
    // after the setting was switched (one second at 60 updates a second, whatever
    // the frame rate).
    static constexpr int32_t REPLAY_NOTICE_UPDATES = 60;
    void show_replay_save_notice() { replay_notice_timer = REPLAY_NOTICE_UPDATES; }
    bool replay_save_notice_shown() const { return replay_notice_timer >= 0; }

    // The system textures and player icons from pack "trchara" (each missing file one
    // line), then the preview render target. Returns 1, or 0 when a system texture
    // (the menus' and the interface's sheets) could not be read from data that is
    // there: missing_data then names the first one.
    int load_system_textures(qv::gfx::Device* d);

    // The data file the game could not do without, when one stopped the start: set by
    // the start (the interface's textures) or by the first loader run (no machine could
    // be loaded), whose update then asks to quit. Read by the main thread only once
    // the loader has been joined.
    Missing_data missing_data;

    // Transitions. A handler starts at most one per update: a second fade_to or
    // fade_to_net_battle in the same update is refused (false).
    bool fade_to(int32_t target);
    bool fade_to_net_battle();
    // Starts the one-shot loader; false (one line) while a loader is still held.
    bool start_loader();
    // True when no loader is held or the held one has ended (it is then joined).
    bool loader_finished();
    // Waits until a loader at work has ended (the shell calls it before it releases
    // the match world's device objects for a display switch).
    void wait_while_loading();
    // Test-only way into any state: fade_to(target) followed by start_loader.
    void debug_enter(int32_t target);

    // The connection settings and client key into the network identity fields.
    void store_network_settings(qv::Guid key, const _NETCONFIG& entry);
    // The network identity fields as the lobby client takes them.
    _NETIDENTITY network_identity() const;
    // Milliseconds on the host's clock (the process's monotonic clock without one).
    uint64_t clock_ms() const;

    // Copies of the network battle record (save block) as 40 entries.
    Battle_record_entry* battle_record_entries() {
        return reinterpret_cast<Battle_record_entry*>(battle_records.data());
    }

    // --- Device, text entry and state machine ---------------------------------------
    qv::gfx::Device* device = nullptr;
    _TEXTENTRY text_entry{};
    int32_t previous_state = SCENE_BOOT;
    int32_t state = SCENE_BOOT;
    int32_t target_state = SCENE_BOOT;
    std::atomic<int32_t> latched_state{SCENE_BOOT};
    uint32_t frames_in_state = 0;
    uint32_t frame_counter = 0;
    int8_t menu_cursor = 0;
    int8_t menu_page = 0;
    int8_t menu_item = 0;
    int8_t menu_side = 0;
    uint8_t direction_hold = 0;
    int32_t own_player_id = 0;

    // --- Save-file images (read before start, written at shutdown) ------------------
    _SAVEDATA_A save_records{};
    alignas(4) std::array<uint8_t, SAVE_BLOCK3_SIZE> battle_records{};
    alignas(4) std::array<uint8_t, SAVE_BLOCK4_SIZE> story_records{};
    alignas(4) std::array<uint8_t, SAVE_BLOCK2_SIZE> free_rule{};

    // --- Screens, textures and fonts ------------------------------------------------
    _PLAYERSLOT slot_edit{};
    uint8_t key_capture_mode = 0;
    std::unique_ptr<_KEYCONFIG> key_config_backup;
    qv::gfx::Font* font_large = nullptr;
    qv::gfx::Font* font_small = nullptr;
    qv::gfx::Font* font_title = nullptr;
    std::array<Texture_holder, 10> player_icons{};
    Texture_holder map_preview{};
    uint8_t map_preview_loaded = 0;
    // --- free-rule editor ---
    // What the roster can build (taken when the editor is entered), and why the last
    // free battle could not start (CP932 lines under the page; written by the loader
    // while the editor is faded out, cleared when the next battle is asked for).
    Machine_variants free_rule_machines{};
    std::string free_rules_message;
    // --- end free-rule editor ---
    _SELECTWINDOW select_window{};
    std::unique_ptr<_PLAYERTABLE> start_table;
    Render_target_set preview_target{};
    // --- character preview ---
    std::unique_ptr<Motion_state> preview_motion;  // the preview model's animation; none before the first load
    int32_t preview_slot = 0;                      // character model slot the preview shows
    // --- end character preview ---
    std::array<float, 3> preview_camera{-10.0f, 150.0f, 150.0f};
    uint8_t button_hover = 0;
    std::shared_ptr<Event_Player> event_players;   // never created by a state; freed when present
    uint8_t match_over = 0;
    uint8_t network_ready = 0;

    // --- Network identity and connection ---------------------------------------------
    char server_host[64] = {};
    uint16_t server_port = 15000;
    uint8_t join_step = 0;
    int32_t join_frames = 0;
    std::string refusal_text;
    uint8_t refusal_shown = 0;
    char server_password[17] = {};
    char player_name_net[17] = {};
    qv::Guid client_key{};
    int32_t input_delay = 3;
    uint8_t key_rate = 0;
    uint8_t pending_radio = 0;
    std::vector<_SERVERLISTENTRY> server_list;
    int32_t ping_ms = 0;
    // --- connect screen ---
    // The connection while online (transport, lobby client, list fetch, host lookup);
    // made by the connect screen, gone after the client is back on the title.
    std::unique_ptr<Net_session> net;
    // One line under the address form: why the last attempt ended, or a refused port;
    // the title shows it too after the server dropped the connection.
    std::string connect_message;
    // --- end connect screen ---

    // --- Solo progress and chat -----------------------------------------------------
    uint16_t stage_number = 0;
    _PLAYERSLOT own_slot{};
    uint8_t difficulty = 0;
    uint8_t last_rank = 0;
    uint16_t start_stage = 0;
    // False when "qvn.dat" must not be written (read-only or not a file, said once
    // when it was read).
    bool save_file_writable = true;
    // The rankings as "qvn.dat" held them when last read or written: a save takes in
    // the entries another client sharing the folder has put in since.
    Saved_rankings saved_rankings;
    // Test aids, set by the program from its environment: the stage a solo run starts
    // at (0: the first), and the computer level that drives the local machine in solo
    // battles (-1: the player drives it).
    uint16_t solo_first_stage = 0;
    int32_t solo_autopilot_level = -1;
    uint8_t tab_held = 0;
    uint8_t text_entry_mode = 0;          // 0 none, 1 chat entry, 2 a name or form field
    uint8_t chat_scope = 0;               // 0 all, 2 team 0, 3 team 1
    std::vector<_CHATDATA> chat_log;
    int32_t chat_timer = 0;
    // The room's lines and their display time dropped: the room has been left.
    void forget_chat() {
        chat_log.clear();
        chat_timer = 0;
    }
    // The client was sent home from a room or a match: the room is left and the title
    // says why in one line (the connect form's, shown there as well until the next
    // attempt), from its first frame (said on the console too).
    void sent_home(std::string line);
    // The server ended the connection.
    void dropped_by_server() { sent_home(CONNECTION_CUT_TEXT); }
    // Updates the replay-saving notice stays up after the current one (-1: none).
    int32_t replay_notice_timer = -1;
    // A replay the player asked to save could not be written: set by the save (the
    // loader's or the main thread's); the next screen's update takes it and shows the
    // failure for REPLAY_FAILED_UPDATES updates (replay_failed_timer, -1: none).
    static constexpr int32_t REPLAY_FAILED_UPDATES = 300;
    std::atomic<bool> replay_save_failed{false};
    int32_t replay_failed_timer = -1;
    std::list<_KILLLINE> kill_log;
    int32_t cursor_x = 0, cursor_y = 0;
    _MATCH match;

    // --- After the match world -------------------------------------------------------
    uint32_t net_match_count = 0;
    std::vector<std::unique_ptr<_CPUAI>> cpu_ais;
    std::vector<std::unique_ptr<_ENEMYAI>> enemy_ais;
    uint8_t frame_applied = 0;
    _GAMERULE lobby_rule{};
    uint8_t net_key_rate = 0;
    std::unique_ptr<_VIEWANGLES> view_state;
    std::array<Texture_holder, 13> system_textures{};
    Texture_holder tag_texture{};
    int8_t own_slot_index = 0;
    uint8_t input_skip = 0;
    int32_t transition_kind = 0;
    Sent_frame_queue sent_frames;
    std::thread loader_thread;
    int8_t dialog_cursor = 0;
    std::unique_ptr<_REPLAY> replay;
    uint32_t demo_counter = 0;
    uint8_t replay_save_state = 0;
    uint32_t replay_frame = 0;
    std::vector<std::string> replay_files;
    std::string replay_file_name;
    int32_t map_count = 32;
    qv::audio::Music_block music_state{};
    std::array<int32_t, 4> fps_counters{};
    _INPUTDATA net_input{};
    int32_t next_send_frame = 0;
    int32_t applied_frame = 0;
    int32_t receive_channel = 0;
    uint8_t frame_done = 0;

    // ==== Network battle (client/battle/net_battle_update.cpp) ==========================
    // The battle's lockstep core over the match world; made by the loader's build.
    std::unique_ptr<Net_battle> net_battle;
    // The drawing and lock sounds of the frames the battle applies (set every update).
    Match_step_view net_step_view{};
    // When the last frame was applied (or the server's ready message came).
    uint64_t net_last_frame_ms = 0;
    // Runs for every frame the battle applied (tests record it).
    std::function<void(const Net_battle_frame&)> net_frame_observer;
    // When the server's match start came (the network load began), and how long after
    // it a client that has loaded waits for the match to begin (past the server's own
    // bound on the slowest player's load; tests shorten both alike).
    uint64_t net_match_start_ms = 0;
    uint32_t net_begin_wait_ms = match_begin_wait_ms();
    // When the ready message last went out in the load.
    uint64_t net_ready_sent_ms = 0;
    // The percent of their length the battle's waits for the server's frames last (tests
    // shorten them with the server's).
    uint32_t net_cut_time_percent = 100;
    // ==== end of network battle =========================================================

    // --- Beside the table -------------------------------------------------------------
    // The match world's HUD font (the 16-pixel font, handed again after a display switch).
    qv::gfx::Font* hud_font = nullptr;
    // The global stage record and the received network rule the builds read.
    _STAGEDATA stage_record{};
    _GAMERULE net_rule{};
    // The start entries and rule the last solo or free build handed to the match.
    std::vector<_LOBBYENTRY> built_entries;
    _GAMERULE built_rule{};
    // The loader's end, its cancel request and its wake-up.
    std::atomic<bool> loader_done{false};
    std::atomic<bool> loader_cancel{false};
    // Set by the loader when a build failed (missing stage record, match setup refused):
    // the fade then goes back to the screen it came from.
    std::atomic<bool> loader_failed{false};
    // Runs after every update (tests record the trace).
    std::function<void(const Scene_trace_row&)> trace;
    // Runs on the loader's thread as its work begins (tests hold a load there, as a slow
    // machine's would last).
    std::function<void()> loader_work_observer;
    // Number of times the shared resources were loaded (1 after the first loader run).
    std::atomic<int32_t> resource_loads{0};

    // What the shell lent at start.
    Scene_host host{};

    // The running story event: one step with this frame's input (true when the event
    // is over and the slot was cleared), and its drawing around the screen centre.
    bool step_event(const _INPUTDATA& in);
    void draw_event(float cx, float cy);

    // The character preview: a new animation state for the model of a character slot,
    // playing the named motion from frame 0 (the previous state is deleted). A slot
    // without a model or a motion the model lacks leaves no state (one line).
    void load_preview_model(int32_t slot, const char* motion);

    // ==== Offline battles (client/battle/battle_update.cpp) =============================
    // A restarted round (continue, retry) records into a fresh container with the rule
    // and entries of the last build: the old one is saved first when its save was asked
    // for. Nothing while replay saving is off.
    void renew_replay(int32_t stage, int32_t mode);
    // ==== end of offline battles ========================================================

    // Writes the recorded replay the player asked to save (replay_save_state 2) into
    // "log", once (the state goes back to 0); a save that fails is said on the next
    // screen as well as on the console. Nothing without a container or when no save
    // was asked for. Called wherever a battle ends: the loader freeing it, a restarted
    // round, and the program's shutdown.
    void save_asked_replay();

private:
    // The loader thread's body and its steps.
    void scene_loader_thread();
    bool loader_wait_for_latch();
    void loader_free(int32_t previous);
    void loader_build(int32_t target);
    bool build_solo_stage();
    bool build_free_battle();
    bool build_net_battle();
    // The battle's drawing, camera and local view handed to its core (network battle).
    void net_battle_client_setup();
    bool build_playback(bool next_demo);
    void build_replay(const _GAMERULE& rule, const _LOBBYENTRY* entries, int32_t count, int32_t cpu_count,
                      int32_t stage, int32_t mode);
    // The fade state entered, the transition kind and the target; false when a
    // transition was already started in this update.
    bool begin_transition(int32_t fade_state, int32_t kind, int32_t target);
    // Where a failed build goes back to.
    int32_t fallback_state() const;
    // Main-thread end of a transition whose loader ran.
    void finish_transition();

    bool dispatch(const _INPUTDATA& in);
    void note_trace();
    bool update_boot(const _INPUTDATA& in);
    bool update_net_connect(const _INPUTDATA& in);
    bool update_title(const _INPUTDATA& in);
    bool update_solo_menu(const _INPUTDATA& in);
    bool update_replay_select(const _INPUTDATA& in);
    bool update_free_rules(const _INPUTDATA& in);
    bool update_solo_battle(const _INPUTDATA& in);
    bool update_retry_prompt(const _INPUTDATA& in);
    bool update_free_battle(const _INPUTDATA& in);
    bool update_chara_select(const _INPUTDATA& in);
    bool update_net_battle(const _INPUTDATA& in);
    bool update_net_battle_end(const _INPUTDATA& in);
    bool update_replay_play(const _INPUTDATA& in);
    bool update_demo_play(const _INPUTDATA& in);
    bool update_lobby(const _INPUTDATA& in);
    bool update_fade(const _INPUTDATA& in);
    bool update_net_load(const _INPUTDATA& in);
    bool update_disconnect(const _INPUTDATA& in);

    std::mutex loader_mutex_;
    std::condition_variable loader_wake_;
    uint8_t quit_ = 0;
    bool transition_started_ = false;   // a fade was started in this update
    bool loader_ran_ = false;           // the running transition has a loader
    bool new_run_started_ = false;      // the solo build began a new run
    bool loader_savelog_ = false;       // replay saving as the running loader saw it
    int32_t loader_target_ = SCENE_BOOT; // written by the loader, read after it was joined
};
