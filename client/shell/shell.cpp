#include "client/shell/shell.h"

#include "client/dialogs/startup_dialog_run.h"
#include "client/shell/input_poll.h"
#include "client/shell/missing_data.h"
#include "client/shell/screenshot.h"
#include "client/shell/text_draw.h"
#include "data/pack.h"
#include "data/save_file.h"
#include "game/records/game_type.h"
#include "platform/os/console.h"
#include "platform/os/message_box.h"
#include "platform/os/paths.h"
#include "platform/os/signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* ERROR_CAPTION = "エラー";

} // namespace

Client_shell::Client_shell(Game_Scene& s, qv::Clock& clock, Shell_options options)
    : scene(s), clock_(clock), options_(std::move(options)) {
    input.init();
    Game_cfg_item::set_defaults(settings);
    current_connection.set_defaults();
    default_key_config(rt.live_keys);
}

Client_shell::~Client_shell() = default;

int Client_shell::win_main() {
    if (!start_up()) return exit_code;
    run_loop();
    shutdown(1);
    return exit_code;
}

bool Client_shell::start_up() {
    // One running copy: a second one returns at once without a window. A lock file that
    // cannot be opened is an error, not another copy: without the lock two copies could
    // write game.cfg and the save file at once, so this copy ends too, with code 1.
    switch (instance_lock_.acquire("quorvane", options_.lock_dir)) {
    case qv::Instance_lock::ACQUIRED:
        break;
    case qv::Instance_lock::HELD_BY_ANOTHER:
        pack_registry_delete();
        qv::console_write("QUORVANE is already running: this copy ends.\n");
        exit_code = 0;
        return false;
    case qv::Instance_lock::CANNOT_OPEN:
        pack_registry_delete();
        qv::console_printf("QUORVANE cannot start: %s\n", instance_lock_.error().c_str());
        exit_code = 1;
        return false;
    }
    // From here on SIGINT and SIGTERM set the quit flag, so they end the program
    // through the shutdown sequence even when they arrive during start-up.
    qv::install_quit_signal_handlers();

    if (options_.open_window) {
        std::string why;
        if (!qv::gfx::video_init(why)) {
            qv::console_printf("QUORVANE cannot start: %s\n", why.c_str());
            exit_code = 1;
            return false;
        }
        qv::gfx::install_graphical_message_boxes();
        if (!window.create(QUORVANE_VERSION_TEXT, rt.screen_width, rt.screen_height, why)) {
            qv::console_printf("QUORVANE cannot open its window: %s\n", why.c_str());
            exit_code = 0;
            return false;
        }
        window.center_on_desktop();

        // Full-screen sizes: each accepted mode printed, each size listed once.
        auto filtered =
            qv::gfx::filter_display_modes(qv::gfx::query_display_modes(), SCREEN_WIDTH_MIN, SCREEN_HEIGHT_MIN);
        // The window's size is bounded by the display it opens on.
        int desktop_w = 0, desktop_h = 0;
        qv::gfx::desktop_size(desktop_w, desktop_h);
        screen_bound_ = screen_bound_of_display(desktop_w, desktop_h);
        for (const auto& m : filtered.accepted)
            qv::console_printf("%d %d %d %d %d\n", 32, m.width, m.height, static_cast<int>(m.flags), 60);
        display_modes = filtered.sizes;
        if (!options_.input_script.empty()) {
            std::string err;
            if (!pump.load_script_file(options_.input_script, err)) qv::console_printf("%s\n", err.c_str());
        }
    }

    if (options_.change_folder && !qv::chdir_to_program_folder())
        qv::console_write("Cannot enter the program's folder; data is read from the current folder.\n");

    make_rules_records();

    Game_cfg cfg;
    cfg.screen_bound = screen_bound_;
    cfg.load(settings, options_.config_path.c_str());
    settings_file_replaceable_ =
        cfg.file_state != Cfg_file_state::damaged_left && cfg.file_state != Cfg_file_state::not_regular;
    save_file_read(SAVE_VERSION, scene.save_records, scene.free_rule, scene.battle_records, scene.story_records,
                   &scene.save_file_writable, &scene.saved_rankings);

    // Sound: where no audio device opens, the game runs silent. A program without a
    // window (tests of the shell) has no sound either.
    rt.bgm_enabled = settings.bgm;
    sound_available = 0;
    if (options_.open_window) {
        sound = std::make_unique<qv::audio::Sound_system>();
        sound_available = sound->dsbase_init() ? 1 : 0;
        set_client_sound_system(sound.get());
        sound_output_ = std::make_unique<Client_sound_output>(*sound, scene, rt.bgm_enabled);
        set_sound_output(sound_output_.get());
    }

    // The settings dialog (on the window; QVN_AUTOSTART=1 skips it as if Start was
    // pressed). Its quit ends the program from shutdown step 5, which still writes the
    // save file and game.cfg.
    if (options_.open_window && !options_.autostart) {
        const Settings_targets targets{settings, current_connection, display_modes, scene.battle_records};
        // The script's shot lines are taken of the dialog's own frames while it is open.
        const auto shots = [this](std::vector<std::string> names) {
            queue_shots(std::move(names));
            save_pending_shots();
        };
        if (run_startup_dialog(window, pump, clock_, targets, options_.max_steps, shots) == STARTUP_QUIT) {
            shutdown(5);
            exit_code = 0;
            return false;
        }
    }
    // Start: game.cfg is written and the settings become the runtime values.
    save_settings_file();
    apply_settings();

    device = std::make_unique<Render_device>();
    device->full_screen = settings.screen_mode == 1 ? 1 : 0;
    device_lock_made = true;

    if (options_.open_window) {
        bool made;
        {
            std::lock_guard<std::recursive_mutex> lock(device_lock);
            made = device->create(window, rt.screen_width, rt.screen_height);
        }
        if (!made) {
            qv::show_message_box(ERROR_CAPTION, "Direct3Dの初期化に失敗しました");
            shutdown(3);
            exit_code = 1;
            return false;
        }
    }

    // The keyboard, the mouse and the first game controller (read from the window's events).
    if (options_.open_window) {
        if (!create_direct_input()) {
            qv::show_message_box(ERROR_CAPTION, "DirectInputの初期化に失敗しました");
            quit = true;
        } else {
            input_created = true;
            open_keyboard();
            open_gamepad();
        }
    }
    // Without a game controller the keyboard and mouse layout is used, for this run
    // only: the stored layout is put back at shutdown (see there).
    if (!qv::input::pad_present() && rt.live_keys.layout != 0) {
        stored_layout_ = rt.live_keys.layout;
        layout_forced_ = true;
        rt.live_keys.layout = 0;
    }

    // The digit font of the frame counters.
    load_texture_from_pack(digit_font, device->gfx(), "trchara", "000.png");
    hand_fonts_to_scene();

    if (device && device->gfx()) model_device = std::make_unique<Client_model_device>(device->gfx(), device_lock);
    voice_player = std::make_unique<Sound_output_voice_player>(rt.cv_enabled, rt.cv_volume);

    Scene_host host;
    host.device = device ? device->gfx() : nullptr;
    host.clock = &clock_;
    host.savelog = &rt.savelog;
    host.backstop = &rt.backstop;
    host.model_device = model_device.get();
    host.voices = voice_player.get();
    host.device_reset = &device_reset;
    host.draw_phase = &rt.draw_phase;
    host.frame_rate_mode = &rt.frame_rate_mode;
    host.live_keys = &rt.live_keys;
    host.screen_width = rt.screen_width;
    host.screen_height = rt.screen_height;
    host.se_enabled = &rt.se_enabled;
    host.se_volume = &rt.se_volume;
    host.window = window.exists() ? &window : nullptr;
    if (scene.start(host) != 1) {
        if (scene.missing_data.missing())
            stop_for_missing_data();
        else
            qv::show_message_box(ERROR_CAPTION, "ゲームの初期化に失敗しました");
        quit = true;
    }

    client_key = qv::make_guid();
    scene.store_network_settings(client_key, current_connection);

    active = options_.force_active || qv::gfx::video_headless();
    step_clock_.reset(clock_.now_ms());
    fps_sample_ms = net_fps_sample_ms = clock_.now_ms();
    started_loop_ = true;
    return true;
}

void Client_shell::apply_settings() {
    // Values are checked before use (the file's reader checks them too); out of range
    // falls back to the defaults with one line each.
    validate_game_config(settings, screen_bound_);
    rt.bgm_enabled = settings.bgm;
    rt.bgm_volume = settings.bgm_volume > 100 ? 100.0f : static_cast<float>(settings.bgm_volume);
    scene.music_state.show_volume(rt.bgm_volume);
    if (sound && sound->music_loaded()) sound->bgm_apply_volume(scene.music_state);
    rt.se_enabled = settings.se;
    rt.se_volume = settings.se_volume > 100 ? 100.0f : static_cast<float>(settings.se_volume);
    rt.cv_enabled = settings.cv;
    rt.cv_volume = settings.cv_volume > 100 ? 100.0f : static_cast<float>(settings.cv_volume);
    rt.live_keys = settings.keyconfig;
    rt.backstop = settings.backstop;
    rt.savelog = settings.savelog;
    rt.screen_width = settings.screen_width;
    rt.screen_height = settings.screen_height;
    rt.frame_rate_mode = settings.screen_fps;
    if (window.exists()) {
        window.set_client_size(rt.screen_width, rt.screen_height);
        center_window();
    }
}

void Client_shell::save_settings_file() {
    if (!settings_file_replaceable_) return;  // said once, when the file was read
    Game_cfg cfg;
    // A read-only file is said once: the write at the end is not tried again.
    if (!cfg.save(settings, options_.config_path.c_str()) && cfg.read_only_refused) settings_file_replaceable_ = false;
}

void Client_shell::center_window() {
    if (window.exists()) window.center_on_desktop();
}

void Client_shell::run_loop() {
    while (!quit) loop_pass();
}

bool Client_shell::loop_pass() {
    // 1. Messages. A quit from the window system or a signal runs the full shutdown.
    messages_.clear();
    if (options_.open_window) {
        pump.pump(steps, messages_);
        queue_shots(pump.take_shots());
    }
    for (const auto& m : messages_) window_proc(m);
    if (qv::quit_signal_received()) quit = true;
    if (quit) return false;

    // 2. While active, the pointer stays hidden and inside the window (set once).
    if (options_.open_window) window.set_pointer_captured(active);

    if (device_lost) {
        service_lost_device();
        return false;
    }

    // 3. The step clock: sleep until the next step is due, never spin. The network
    // battle steps on the match's tick (the client waits for the server's frames there).
    step_clock_.step_ms = scene.state == SCENE_NET_BATTLE ? options_.net_battle_step_ms : STEP_MS;
    if (options_.net_slow_step_ms > 0.0 && (scene.state == SCENE_NET_LOAD || scene.state == SCENE_NET_BATTLE))
        step_clock_.step_ms = options_.net_slow_step_ms;
    uint64_t now = clock_.now_ms();
    if (!step_clock_.due(now)) {
        clock_.sleep_until_ms(step_clock_.next_due_ms());
        now = clock_.now_ms();
        if (!step_clock_.due(now)) return false;
    }
    step_clock_.advance(now);

    // 4. Drawn or not, from the mode, the state before the update and the frame skip.
    rt.draw_phase = next_draw_phase(rt.frame_rate_mode, scene.state == SCENE_NET_BATTLE, scene.net_key_rate,
                                    rt.draw_phase);

    // 5. Input polling into the current record (a shell without a window keeps neutral input).
    if (input_created) {
        const bool in_battle =
            scene.state == SCENE_SOLO_BATTLE || scene.state == SCENE_FREE_BATTLE || scene.state == SCENE_NET_BATTLE;
        // While a text entry is open, the keys that type into it only type.
        poll_input(input, rt.live_keys, in_battle, pad_tab, pad_esc, scene.text_entry_mode != 0);
    }

    // 6. Gamepad Tab and Esc act like the keys, on their edges.
    if (pad_tab && !prev_pad_tab) window_proc({qv::Msg::keydown, qv::VK_TAB});
    if (!pad_tab && prev_pad_tab) window_proc({qv::Msg::keyup, qv::VK_TAB});
    if (pad_esc && !prev_pad_esc) window_proc({qv::Msg::keydown, qv::VK_ESCAPE});
    prev_pad_tab = pad_tab;
    prev_pad_esc = pad_esc;

    // 7. The camera mode travels in the low bits of the view options.
    input.view_options = static_cast<uint8_t>((input.view_options & 0xF0) + rt.camera_mode);

    // 8. The scene's step. Where steps wait for loads (tests), a screen's load takes the
    // same steps on any machine: the step waits for the loader the fade has let go, so
    // the update sees it done. Otherwise the steps run on while it loads. A network
    // battle's load is never waited for: its wait for the server goes on meanwhile.
    // On the real clock the wait is a stall the step clock does not catch up.
    if (options_.steps_wait_for_loads && scene.state == SCENE_FADE_LOAD) scene.wait_while_loading();
    ++steps;
    if (scene.update(input) == 1) {
        quit = true;
        if (scene.missing_data.missing()) stop_for_missing_data();
    }

    // 9. Draw; the shots asked for are taken of the frame just drawn.
    if (!quit && rt.draw_phase == 1) {
        render_frame();
        save_pending_shots();
    }

    if (options_.max_steps && steps >= *options_.max_steps) quit = true;
    return true;
}

void Client_shell::render_frame() {
    if (!device) return;
    {
        std::lock_guard<std::recursive_mutex> lock(device_lock);
        // Mesh buffers the loader thread gave back are deleted here, on the drawing thread.
        if (model_device) model_device->collect_released();
        if (window.exists()) window.clear(0xFF000000u, 1.0f);
        scene.draw();
    }
    ++drawn_frames;

    // Frames per second, sampled once a second.
    uint64_t now = clock_.now_ms();
    ++fps_count;
    if (now - fps_sample_ms >= 1000) {
        fps_shown = static_cast<int32_t>(fps_count);
        fps_count = 0;
        fps_sample_ms = now;
    }
    if (scene.state == SCENE_NET_BATTLE && now - net_fps_sample_ms >= 1000) {
        net_fps_shown = scene.fps_counters[2];
        scene.fps_counters[2] = 0;
        net_fps_sample_ms = now;
    }
    draw_counter(fps_shown, 0.0f);
    if (scene.state == SCENE_NET_BATTLE) draw_counter(net_fps_shown, 16.0f);

    bool reset_now = false;
    {
        std::lock_guard<std::recursive_mutex> lock(device_lock);
        if (!window.exists()) return;
        if (window.present() == qv::gfx::Present_result::ok) return;
        qv::gfx::Present_result level = window.test_cooperative_level();
        if (level == qv::gfx::Present_result::device_lost) {
            qv::console_write("D3DERR_DEVICELOST\n");
            // Wait for the device outside the lock, with messages still pumped.
            device_lost = true;
            device_lost_checks = 0;
        } else if (level == qv::gfx::Present_result::device_not_reset) {
            qv::console_write("D3DERR_DEVICENOTRESET _ccc\n");
            reset_now = true;
        }
    }
    if (!reset_now) return;
    // The loader may be building the match world (taking the device lock around its
    // loads): its objects are released once it has ended.
    scene.wait_while_loading();
    std::lock_guard<std::recursive_mutex> lock(device_lock);
    reset_device_in_place();
}

void Client_shell::queue_shots(std::vector<std::string> names) {
    for (std::string& name : names) {
        if (options_.screenshot_dir.empty()) {
            qv::console_printf("shot %s: QVN_SCREENSHOTS is not set, nothing saved\n", name.c_str());
            continue;
        }
        pending_shots_.push_back(std::move(name));
    }
}

void Client_shell::save_pending_shots() {
    if (pending_shots_.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(device_lock);
    for (const std::string& name : pending_shots_) {
        std::string why;
        if (!save_screenshot(window, options_.screenshot_dir, name, why)) qv::console_printf("%s\n", why.c_str());
    }
    pending_shots_.clear();
}

void Client_shell::draw_counter(int32_t value, float y) {
    // Values of 1000 and more are not shown.
    if (value >= 1000 || !device) return;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    std::lock_guard<std::recursive_mutex> lock(device_lock);
    draw_digits(device->gfx(), 0, digit_font, text, 16.0f, 16.0f, 16.0f, 0xFFFFFFFFu,
                static_cast<float>(rt.screen_width - 16 * n), y);
}

void Client_shell::service_lost_device() {
    clock_.sleep_until_ms(clock_.now_ms() + 10);
    ++device_lost_checks;
    bool still_lost = window.test_cooperative_level() == qv::gfx::Present_result::device_lost;
    if (still_lost && device_lost_checks < DEVICE_LOST_CHECK_LIMIT) return;
    device_lost = false;
    if (still_lost) qv::console_write("D3DERR_DEVICELOST: the device did not come back; trying a reset\n");
    scene.wait_while_loading();
    {
        std::lock_guard<std::recursive_mutex> lock(device_lock);
        reset_device_in_place();
    }
    // The stall is over: no burst of steps to catch up.
    step_clock_.reset(clock_.now_ms());
}

void Client_shell::reset_device_in_place() {
    std::lock_guard<std::recursive_mutex> lock(device_lock);
    release_scene_device_objects();
    if (!(device ? device->reset() : window.reset_device())) {
        qv::console_write("D3DERR_DEVICELOST _ccc\n");
        qv::show_message_box(ERROR_CAPTION, "Direct3Dの初期化に失敗しました");
        quit = true;
        return;
    }
    restore_scene_device_objects();
    hand_fonts_to_scene();
}

void Client_shell::note_scene_device_event(Scene_device_event e) {
    constexpr size_t KEPT = 16;
    if (scene_device_events.size() >= KEPT) scene_device_events.erase(scene_device_events.begin());
    scene_device_events.push_back(e);
}

void Client_shell::release_scene_device_objects() {
    scene.match.release_device_objects();
    release_render_target(scene.preview_target);
    note_scene_device_event(Scene_device_event::released);
}

void Client_shell::restore_scene_device_objects() {
    create_render_target(scene.preview_target, device ? device->gfx() : nullptr);
    resources_bind_device(scene.match);
    note_scene_device_event(Scene_device_event::restored);
}

void Client_shell::hand_fonts_to_scene() {
    if (!device) return;
    scene.font_large = device->font(FONT_16_BOLD);
    scene.hud_font = device->font(FONT_16_BOLD);
    scene.font_small = device->font(FONT_12_BOLD);
    scene.font_title = device->font(FONT_24);
}

void Client_shell::toggle_fullscreen() {
    scene.wait_while_loading();
    device_reset = true;
    {
        std::lock_guard<std::recursive_mutex> lock(device_lock);
        release_scene_device_objects();
        if (device) device->toggle_fullscreen();
        restore_scene_device_objects();
        hand_fonts_to_scene();
    }
    device_reset = false;
    if (device && !device->full_screen) center_window();
}

void Client_shell::adjust_volume(int delta) {
    float v = rt.bgm_volume + static_cast<float>(delta);
    if (v < 0.0f) v = 0.0f;
    if (v > 100.0f) v = 100.0f;
    rt.bgm_volume = v;
    scene.music_state.show_volume(v);
    if (sound && sound->music_loaded()) sound->bgm_apply_volume(scene.music_state);
}

void Client_shell::begin_chat_all(Game_Scene& s, uint8_t chat_off, qv::gfx::Window* window) {
    if (s.text_entry_mode) return;
    if (s.state != SCENE_NET_BATTLE && s.state != SCENE_LOBBY) return;
    if (chat_off) return;
    s.text_entry_mode = 1;
    s.chat_scope = 0;
    begin_text_entry(s.text_entry, window);
}

void Client_shell::begin_chat_team(Game_Scene& s, uint8_t chat_off, qv::gfx::Window* window) {
    if (s.text_entry_mode) return;
    if (s.state != SCENE_NET_BATTLE || chat_off) return;
    if (game_type_free_for_all(s.match.game_type)) return;
    const _PLAYERDATA* own = s.match.player(s.own_slot_index);
    if (!own) return;
    s.text_entry_mode = 1;
    s.chat_scope = static_cast<uint8_t>(own->match.team + 2);
    begin_text_entry(s.text_entry, window);
}

int Client_shell::window_proc(const qv::Win_message& msg) {
    using qv::Msg;
    qv::gfx::Window* own_window = window.exists() ? &window : nullptr;
    // An open text entry sees every message first and may use it up.
    if (scene.text_entry_mode && text_entry_message(msg, scene.text_entry, own_window) == 0) return 0;
    switch (msg.type) {
    case Msg::create:
    case Msg::move:
        return 0;
    case Msg::close:
    case Msg::destroy:
    case Msg::quit:
        quit = true;
        return 0;
    case Msg::activate:
        active = (msg.wparam & 0xFFFF) != 0 || options_.force_active;
        // The input devices follow the window in window mode (full screen keeps them).
        if (device && !device->full_screen && input_created) {
            if (active)
                acquire_input_devices();
            else
                unacquire_input_devices();
        }
        return 0;
    case Msg::keydown:
        switch (msg.vk) {
        case qv::VK_TAB:
            scene.tab_held = 1;
            return 0;
        case qv::VK_RETURN:
            // The room's chat switch is the one of the rule the server sent.
            if (game_rules) {
                if (msg.shift) begin_chat_team(scene, scene.net_rule.chat, own_window);
                begin_chat_all(scene, scene.net_rule.chat, own_window);
            }
            return 0;
        case qv::VK_ESCAPE:
            if (dialog_kind == 0) {
                dialog_kind = 1;
                scene.cursor_x = rt.screen_width / 2;
                scene.cursor_y = rt.screen_height / 2 + 96;
            } else {
                dialog_kind = 0;
                scene.cancel_key_capture();
            }
            return 0;
        case qv::VK_LWIN:
            if (device && device->full_screen) toggle_fullscreen();
            return 1;
        case qv::VK_F1:
            toggle_fullscreen();
            return 1;
        case qv::VK_F2:
            rt.frame_rate_mode = rt.frame_rate_mode >= FRAME_RATE_20 ? FRAME_RATE_60 : rt.frame_rate_mode + 1;
            rt.draw_phase = 1;
            return 0;
        case qv::VK_F4:
            rt.camera_mode = rt.camera_mode >= 2 ? 0 : rt.camera_mode + 1;
            return 0;
        case qv::VK_F5:
            // Replay saving on or off from here on, with a notice saying which; a
            // battle already running records only when it began with saving on.
            rt.savelog = rt.savelog ? 0 : 1;
            scene.show_replay_save_notice();
            return 0;
        case qv::VK_F6:
            rt.backstop = rt.backstop ? 0 : 1;
            return 0;
        case qv::VK_F7:
            adjust_volume(-5);
            return 0;
        case qv::VK_F8:
            adjust_volume(5);
            return 0;
        default:
            return 0;
        }
    case Msg::keyup:
        if (msg.vk == qv::VK_TAB) scene.tab_held = 0;
        return 0;
    case Msg::syskeydown:
        if (msg.vk == qv::VK_F10) return 1;
        // Alt+F4 closes the program as it does everywhere else.
        if (msg.vk == qv::VK_F4) {
            quit = true;
            return 1;
        }
        if (device && device->full_screen) toggle_fullscreen();
        return 1;
    case Msg::place_pointer:
        // An input script's absolute pointer position, kept inside the screen.
        // (wparam and lparam carry the script's signed values).
        scene.cursor_x = std::clamp(static_cast<int32_t>(msg.wparam), 0, std::max(rt.screen_width, 0));
        scene.cursor_y = std::clamp(static_cast<int32_t>(msg.lparam), 0, std::max(rt.screen_height, 0));
        return 0;
    case Msg::char_input:
    case Msg::ime_start_composition:
    case Msg::ime_composition:
    case Msg::ime_end_composition:
        return 0;
    }
    return 0;
}

void Client_shell::stop_for_missing_data() {
    const std::string text = missing_data_text(scene.missing_data.archive, scene.missing_data.entry);
    qv::show_message_box(ERROR_CAPTION, text);
    std::fprintf(stderr, "QUORVANE cannot start: %s\n", text.c_str());
    std::fflush(stderr);
    exit_code = 1;
    quit = true;
}

void Client_shell::make_rules_records() {
    stage_rules = std::make_unique<_STAGEDATA>();
    stage_rules->init();
    game_rules = std::make_unique<_GAMERULE>();
    game_rules->set_defaults();
    game_rules->item_flg = 0;
    game_rules->item_time = 0;
    game_rules->log_enable = 0;
    game_rules->map_number = 0;
}

void Client_shell::free_rules_records() {
    stage_rules.reset();
    game_rules.reset();
}

void Client_shell::shutdown(int from_step) {
    // The scene's loader is ended and joined before anything it uses goes (outside the
    // device lock, which the loader takes around its texture loads).
    scene.shutdown();
    if (from_step <= 1) {
        qv::console_write("終了シーケンス開始\n");
        release_texture_holder(digit_font);
    }
    if (from_step <= 2) {
        if (device && device->full_screen) device->toggle_fullscreen();
        if (input_created) release_input_devices();
        input_created = false;
    }
    if (from_step <= 3) {
        if (device) {
            std::lock_guard<std::recursive_mutex> lock(device_lock);
            // No device object may outlive the device: the match world's models and
            // textures, the scene's textures and its render target go first.
            scene.match.destroy();
            scene.release_textures();
            if (model_device) model_device->collect_released();
            model_device.reset();
            release_render_target(scene.preview_target);
            device->release();
            device.reset();
        }
        qv::console_write("クリティカルセッションを削除\n");
        device_lock_made = false;
    }
    if (from_step <= 4) {
        settings.keyconfig = rt.live_keys;
        // A run without a gamepad keeps the stored gamepad layout: it was set aside only
        // because no pad was there, and it stays unless the player chose another.
        if (layout_forced_ && rt.live_keys.layout == 0) settings.keyconfig.layout = stored_layout_;
        settings.backstop = rt.backstop;
        settings.savelog = rt.savelog;
        // The frame-rate mode that F2 changes is the stored screen_fps, and the music
        // volume that F7 and F8 change is the stored bgm_volume: both are kept.
        settings.screen_fps = rt.frame_rate_mode;
        settings.bgm_volume = static_cast<uint8_t>(std::lround(std::clamp(rt.bgm_volume, 0.0f, 100.0f)));
    }
    if (from_step <= 5 && scene.save_file_writable)
        save_file_write(scene.save_records, scene.free_rule, scene.battle_records, scene.story_records,
                        &scene.saved_rankings);
    // 6. Music: the streaming thread is ended and joined, the track freed.
    if (sound) {
        qv::audio::Music_player& music = sound->music();
        if (music.stream_state) music.bgm_stop_thread();
        music.bgm_free_buffer();
        music.stream_state = qv::audio::STREAM_NONE;
    }
    // 7. Sound: game code falls back to the silent output first.
    set_sound_output(nullptr);
    set_client_sound_system(nullptr);
    sound_output_.reset();
    if (sound) sound->shutdown_sound();
    sound.reset();
    sound_available = 0;
    qv::console_write("サウンドを削除\n");
    // 8. game.cfg.
    save_settings_file();
    // 9. Rules records.
    free_rules_records();
    qv::console_write("全部開放？\n");
    pack_registry_delete();
    if (options_.open_window) {
        window.destroy();
        qv::gfx::video_quit();
    }
    instance_lock_.release();
}
