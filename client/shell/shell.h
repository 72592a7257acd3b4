#pragma once
// The client program's spine: start-up, the window's messages and hot keys, the
// fixed 60-step main loop with its drawing cadence, the frame renderer with its
// frame counter and device-loss recovery, and the orderly shutdown.
#include "client/shell/client_sound.h"
#include "client/shell/draw_cadence.h"
#include "client/shell/model_device.h"
#include "client/shell/render_device.h"
#include "client/config/game_cfg.h"
#include "client/scene/scene.h"
#include "game/core/voice_output.h"
#include "game/records/input_record.h"
#include "game/records/rule_records.h"
#include "net/net_config.h"
#include "platform/gfx/events.h"
#include "platform/gfx/messages.h"
#include "platform/gfx/video.h"
#include "platform/os/clock.h"
#include "platform/os/guid.h"
#include "platform/os/instance_lock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* QUORVANE_VERSION_TEXT = "QUORVANE Skarvel Trial Ver 1.23";

// The runtime settings the rest of the client reads (copied from the settings
// record after the start-up dialog).
struct Runtime_settings {
    uint8_t frame_rate_mode = FRAME_RATE_60;
    uint8_t draw_phase = 1;
    int32_t screen_width = 800;
    int32_t screen_height = 600;
    uint8_t se_enabled = 1, cv_enabled = 1, bgm_enabled = 1;
    float se_volume = 100.0f, cv_volume = 100.0f, bgm_volume = 50.0f;
    uint8_t camera_mode = 1;
    // The live key configuration, its invert-Y byte included: the in-game key
    // configuration changes it and shutdown writes it back.
    _KEYCONFIG live_keys{};
    uint8_t backstop = 0;
    uint8_t savelog = 1;
};

// Around a device reset the scene's device objects are released, then restored
// (recorded in order, the latest few kept, for tests).
enum class Scene_device_event : uint8_t { released, restored };

// How a run is steered (tests and scripts); filled from the QVN_ variables by main.
struct Shell_options {
    bool autostart = true;                 // no settings dialog: start as if its Start was pressed
    std::optional<uint64_t> max_steps;
    std::string input_script;
    std::string lock_dir;
    bool force_active = false;
    bool open_window = true;               // false: run the loop without a window (tests)
    std::string config_path = "game.cfg";
    bool change_folder = true;             // make the program's folder the working folder
    std::string screenshot_dir;            // where the input script's shots are saved (none: not saved)
    double net_battle_step_ms = STEP_MS;   // the step while the network battle runs (tests shorten it)
    double net_slow_step_ms = 0.0;         // >0: the step while a network battle loads and runs (tests: a slow machine)
    bool steps_wait_for_loads = false;     // a step waits for a screen's load in progress (tests: a script's
                                           // steps meet the same screens however long the machine takes to load)
};

class Client_shell {
public:
    Client_shell(Game_Scene& scene, qv::Clock& clock, Shell_options options);
    ~Client_shell();

    // The whole program: start-up, main loop, shutdown. Returns the exit code.
    int win_main();

    // Start-up from the window to the main loop. False when the program must end
    // at once with exit_code (second instance, no display).
    bool start_up();
    // Main loop passes until the quit flag is set.
    void run_loop();
    // One pass: messages, then one step when it is due (sleeping until then).
    // Returns true when a step ran.
    bool loop_pass();
    // The orderly shutdown from the given step (1 normal, 3 after a failed device, 5 after the dialog's quit).
    void shutdown(int from_step);

    // Window messages, as the window procedure handles them; returns its result.
    int window_proc(const qv::Win_message& msg);
    void render_frame();
    void toggle_fullscreen();

    // A data file the game cannot do without was not read (the scene names it): the
    // message box (one console line without a display) and one line on standard error
    // say which; the program then ends through its shutdown with code 1.
    void stop_for_missing_data();

    // Start-up step 7 and shutdown step 9.
    void make_rules_records();
    void free_rules_records();

    // Chat entry of the scene, to everyone or to the own team; the text entry uses the
    // input method of the window given.
    static void begin_chat_all(Game_Scene& scene, uint8_t chat_off, qv::gfx::Window* window = nullptr);
    static void begin_chat_team(Game_Scene& scene, uint8_t chat_off, qv::gfx::Window* window = nullptr);

    // State, public so tests and the scene can read it.
    Game_Scene& scene;
    Runtime_settings rt;
    _GAMECONFIG settings{};
    _NETCONFIG current_connection{};
    _INPUTDATA input{};
    bool quit = false;
    bool device_reset = false;
    bool active = false;
    bool prev_pad_tab = false, prev_pad_esc = false;
    bool pad_tab = false, pad_esc = false;          // this step's gamepad Tab and Esc
    qv::Guid client_key{};
    int32_t sound_available = 0;
    std::unique_ptr<qv::audio::Sound_system> sound;     // made at start-up step 10 (with a window)
    std::unique_ptr<Client_sound_output> sound_output_; // game code's view of it
    bool input_created = false;                         // the input devices exist (with a window)
    // The two rules records, made at start-up and freed at shutdown: the stage rules
    // (_GAMERULE::init) and the match rules (_GAMERULE::set_defaults with its item,
    // log and map-number fields 0). Chat keys read the match rules' chat byte.
    std::unique_ptr<_STAGEDATA> stage_rules;
    std::unique_ptr<_GAMERULE> game_rules;
    std::vector<std::pair<int, int>> display_modes;
    std::unique_ptr<Render_device> device;
    std::unique_ptr<Client_model_device> model_device;   // the match world's models and textures
    std::unique_ptr<Sound_output_voice_player> voice_player;
    std::recursive_mutex& device_lock = shared_device_lock();  // re-entered by the reset inside render_frame
    Texture_holder digit_font;                      // "000.png": the glyphs of the frame counters
    std::vector<Scene_device_event> scene_device_events;
    bool device_lock_made = false;
    uint64_t steps = 0;
    uint64_t drawn_frames = 0;
    int exit_code = 0;

    // Frame counter (frames per second shown top right) and network frame counter.
    uint32_t fps_count = 0;
    int32_t fps_shown = 0;
    uint64_t fps_sample_ms = 0;
    int32_t net_fps_shown = 0;
    uint64_t net_fps_sample_ms = 0;

    // A lost device: the loop pumps messages and checks every 10 ms, bounded.
    bool device_lost = false;
    uint32_t device_lost_checks = 0;
    static constexpr uint32_t DEVICE_LOST_CHECK_LIMIT = 1000;  // 10 s of 10 ms checks

    qv::gfx::Window window;
    qv::gfx::Event_pump pump;

private:
    void apply_settings();
    void center_window();
    void reset_device_in_place();
    void service_lost_device();
    void release_scene_device_objects();
    void restore_scene_device_objects();
    void note_scene_device_event(Scene_device_event e);
    // The device record's fonts into the scene's font fields (the 16-pixel font twice).
    void hand_fonts_to_scene();
    // A counter value right-aligned at the top-right corner, row y.
    void draw_counter(int32_t value, float y);
    void adjust_volume(int delta);
    // Shot names from the input script: kept for the next drawn frame, or, with no
    // folder to save them in, each refused with one line.
    void queue_shots(std::vector<std::string> names);
    // Saves the frame just drawn once for every shot kept, one line for each failure.
    void save_pending_shots();
    // Writes game.cfg from the settings, unless the file found at start-up was not
    // usable and no copy of it could be kept: that file is never replaced.
    void save_settings_file();

    qv::Clock& clock_;
    Shell_options options_;
    qv::Instance_lock instance_lock_;
    Step_clock step_clock_;
    bool started_loop_ = false;
    bool settings_file_replaceable_ = true;
    // The largest window size: the display's once the window system is up.
    Screen_bound screen_bound_;
    // Start-up found no gamepad and played this run on the keyboard and mouse layout:
    // the layout the settings held, written back at shutdown.
    bool layout_forced_ = false;
    uint8_t stored_layout_ = 0;
    std::vector<qv::Win_message> messages_;
    std::vector<std::string> pending_shots_;
};
