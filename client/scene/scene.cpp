#include "client/scene/scene.h"

#include "client/battle/battle_update.h"
#include "client/battle/match_view.h"
#include "client/shell/client_sound.h"
#include "client/sound/sound_system.h"
#include "client/config/game_cfg.h"
#include "client/scene/net_session.h"
#include "client/scene/scene_draw.h"
#include "client/scene/scene_records.h"
#include "client/screens/free_rules.h"
#include "client/screens/connect_screen.h"
#include "client/screens/lobby_screen.h"
#include "client/screens/menu_screens.h"
#include "client/screens/replay_screens.h"
#include "client/screens/solo_menu.h"
#include "client/screens/title_screen.h"
#include "client/ui/ui_common.h"
#include "data/pack.h"
#include "net/lobby_identity.h"
#include "net/net_battle.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <chrono>
#include <cstring>
#include <thread>

uint8_t dialog_kind = 0;

namespace {

// Texture files of the system slots and the player icons, in slot order ("" = left empty).
constexpr const char* SYSTEM_TEXTURE_FILES[13] = {
    "system00.png", "system01.png", "system02.png", "system03.png", "system04.png", "system05.png", "system06.png",
    "system07.png", "system08.png", "system09.png", "system10.png", "system12.png", "",
};
constexpr const char* PLAYER_ICON_FILES[10] = {
    "sys_player00c0.png", "sys_player01c0.png", "sys_player02c0.png", "sys_player03c0.png", "sys_player04c0.png",
    "sys_player05c0.png", "sys_player06c0.png", "sys_player07c0.png", "sys_player08c0.png", "sys_player06c1.png",
};
constexpr const char* SYSTEM_PACK = "trchara";

// The input's direction bits: left, right, up, down.
constexpr uint8_t ANY_DIRECTION = INPUT_DIR_LEFT | INPUT_DIR_RIGHT | INPUT_DIR_UP | INPUT_DIR_DOWN;

// Stops the music and frees its track (nothing without sound).
void release_music(qv::audio::Music_block& block) {
    if (qv::audio::Sound_system* sound = client_sound_system()) sound->bgm_release(block);
}

bool load_into(Texture_holder& holder, qv::gfx::Device* d, const char* file) {
    if (load_texture_from_pack(holder, d, SYSTEM_PACK, file)) return true;
    qv::console_printf("System texture \"%s\" could not be loaded; its slot stays empty.\n", file);
    return false;
}

} // namespace

Game_Scene::Game_Scene() {
    // A new player: the records block's defaults, the battle records zero, the story
    // block reset (its records part and its resume record), the free battle's rules
    // the default rules.
    save_records.set_defaults();
    battle_records.fill(0);
    _SAVEDATA_A story;
    std::memcpy(&story, story_records.data(), sizeof story);
    story.reset(story_records);
    std::memcpy(story_records.data(), &story, sizeof story);
    _GAMERULE rule;
    rule.set_defaults();
    std::memcpy(free_rule.data(), &rule, free_rule.size());
    slot_edit.armour_tenths = ARMOUR_TENTHS_UNCHANGED;
    net_input.init();
    lobby_rule.set_defaults();
    stage_record.init();
    net_rule.set_defaults();
}

Game_Scene::~Game_Scene() {
    shutdown();
    battle_flow_stop(*this);
    release_textures();
}

void Game_Scene::release_textures() {
    for (Texture_holder& h : system_textures) h.release();
    for (Texture_holder& h : player_icons) h.release();
    tag_texture.release();
    map_preview.release();
    map_preview_loaded = 0;
    release_render_target(preview_target);
}

void Game_Scene::shutdown() {
    if (loader_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(loader_mutex_);
            loader_cancel.store(true);
        }
        loader_wake_.notify_all();
        loader_thread.join();
        loader_cancel.store(false);
    }
    // A replay the player said yes to that no freeing of its battle has written yet
    // (the window closed, a signal, the last step run) is written on the way out.
    save_asked_replay();
    // A connection still open ends here, its network threads joined, before the
    // program releases what they use (the message pool, the room, the sound).
    net_battle.reset();
    net.reset();
}

int Game_Scene::load_system_textures(qv::gfx::Device* d) {
    device = d;
    // Without a device (a shell run without a window) no texture can be made.
    if (!d) return 1;
    // The sheets every screen is drawn from: without one of them the menus cannot be
    // shown, so where the data is there (a folder without any data still starts) a
    // sheet that cannot be read stops the start.
    const bool data_present = pack_data_present(SYSTEM_PACK);
    missing_data = {};
    for (size_t i = 0; i < system_textures.size(); ++i) {
        const char* file = SYSTEM_TEXTURE_FILES[i];
        if (file[0] && !load_into(system_textures[i], d, file) && data_present && !missing_data.missing())
            missing_data = {SYSTEM_PACK, file};
    }
    for (size_t i = 0; i < player_icons.size(); ++i) load_into(player_icons[i], d, PLAYER_ICON_FILES[i]);
    load_into(tag_texture, d, "tag1.png");
    if (!create_render_target(preview_target, d))
        qv::console_write("The preview render target could not be made.\n");
    return missing_data.missing() ? 0 : 1;
}

int Game_Scene::start(const Scene_host& lent) {
    host = lent;
    hud_font = font_large;  // the match world's font is the large font
    frames_in_state = 0;
    Match_services services;
    services.device = host.model_device;
    services.voices = host.voices;
    services.sound = &sound_output();
    services.sound_effects_on = host.se_enabled && *host.se_enabled;
    services.map_load_wait_ms = host.map_load_wait_ms;
    match.construct(services);
    battle_flow_start(*this);
    // The interface's sheets unreadable: nothing is started; the shell ends the start.
    if (load_system_textures(host.device) == 0) return 0;
    install_menu_screens();
    install_battle_screens();
    install_replay_screens();
    install_connect_screens();
    install_lobby_screens();  // lobby
    state = SCENE_BOOT;
    fade_to(SCENE_TITLE);
    start_loader();
    cursor_x = host.screen_width / 2;
    cursor_y = host.screen_height / 2;
    key_capture_mode = 0;
    transition_started_ = false;
    return 1;
}

// --- Transitions -------------------------------------------------------------------------

bool Game_Scene::fade_to(int32_t target) { return begin_transition(SCENE_FADE_LOAD, 0, target); }

bool Game_Scene::fade_to_net_battle() {
    if (!begin_transition(SCENE_NET_LOAD, -1, SCENE_NET_BATTLE)) return false;
    frames_in_state = 0;
    net_match_start_ms = clock_ms();
    qv::console_write("The match starts: loading it.\n");
    return true;
}

bool Game_Scene::begin_transition(int32_t fade_state, int32_t kind, int32_t target) {
    // One transition per update: the first one started stands. None starts while a
    // loader is held: it works from the running transition's states.
    if (transition_started_ || loader_thread.joinable()) return false;
    transition_started_ = true;
    release_music(music_state);
    previous_state = state;
    // The loader acts only once an update has latched the fade. The latch may still
    // hold a fade of the last transition when this one is started outside an update
    // (the update that ended that fade latched it at its start), so it is set back to
    // the state being left: the loader then waits for the next update.
    {
        std::lock_guard<std::mutex> lock(loader_mutex_);
        latched_state.store(state);
    }
    state = fade_state;
    transition_kind = kind;
    target_state = target;
    return true;
}

bool Game_Scene::start_loader() {
    release_music(music_state);
    if (loader_thread.joinable()) {
        // A loader is still held (it was not yet seen to end): a second one would share
        // its resources, so none is started.
        qv::console_write("A loader is still running; no second loader is started.\n");
        return false;
    }
    loader_done.store(false);
    loader_failed.store(false);
    loader_cancel.store(false);
    loader_ran_ = true;
    // The loader reads the setting as it was when it started (the hot key may change it).
    loader_savelog_ = host.savelog && *host.savelog;
    loader_thread = std::thread([this] { scene_loader_thread(); });
    return true;
}

void Game_Scene::wait_while_loading() {
    // A loader still waiting for the fade to be latched has touched nothing, and only
    // the update (this thread) latches: it cannot start meanwhile.
    if (!loader_thread.joinable()) return;
    const int32_t latched = latched_state.load();
    if (latched != SCENE_FADE_LOAD && latched != SCENE_NET_LOAD) return;
    while (!loader_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool Game_Scene::loader_finished() {
    if (!loader_thread.joinable()) return true;
    if (!loader_done.load()) return false;
    loader_thread.join();
    return true;
}

void Game_Scene::debug_enter(int32_t target) {
    transition_started_ = false;
    fade_to(target);
    start_loader();
    transition_started_ = false;
}

bool Game_Scene::loader_wait_for_latch() {
    std::unique_lock<std::mutex> lock(loader_mutex_);
    for (;;) {
        if (loader_cancel.load()) return false;
        const int32_t latched = latched_state.load();
        if (latched == SCENE_FADE_LOAD || latched == SCENE_NET_LOAD) return true;
        loader_wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void Game_Scene::finish_transition() {
    // What the loader would have reset on screens the main thread also uses is reset
    // here, once the loader has ended: the kill log, the open dialog and the target
    // screen's cursors.
    if (!loader_ran_) return;
    loader_ran_ = false;
    target_state = loader_target_;
    kill_log.clear();
    dialog_kind = 0;
    switch (target_state) {
    case SCENE_TITLE:
        menu_cursor = 1;
        menu_page = 0;
        direction_hold = 0;
        // The loader's reset happened during the fade, before this update's count;
        // done here after it, the count stands where that reset would have left it.
        // A title that says why the client was sent home skips its logo: the line
        // stands from the first frame, over the menu fading in.
        frames_in_state = connect_message.empty() ? 1 : TITLE_LOGO_FRAMES + 1;
        break;
    case SCENE_SOLO_BATTLE:
        if (new_run_started_) frame_counter = 0;
        break;
    case SCENE_FREE_RULES:
        // The rules come from the save file: the maps present are counted and the
        // rules kept within them and the eight slots.
        free_rules_enter(*this);
        break;
    case SCENE_CHARA_SELECT:
        menu_cursor = menu_page = menu_item = menu_side = 0;
        net_key_rate = 0;
        select_window.solo = 1;
        select_window.system_textures = system_textures.data();
        select_window.machine_icons = player_icons.data();
        select_window.mode = SELECTWIN_ROSTER;
        select_window.cursor = 0;
        select_window.count = 0;
        select_window.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
        select_window_set_description(select_window, 0);
        break;
    case SCENE_LOBBY:
        menu_cursor = 0;
        menu_page = -1;
        menu_item = 0;
        menu_side = 0;
        select_window_open(select_window, system_textures.data(), player_icons.data(), 0, select_window.slot.state);
        count_scene_maps(*this);
        join_frames = 0;
        join_step = network_ready ? 14 : 12;
        refusal_shown = 0;
        break;
    case SCENE_REPLAY_SELECT:
        // Entered afresh (not back from a playback, which keeps the question of the
        // file it played): the list's first file. A playback whose match could not be
        // built comes back to the list with the version message.
        if (loader_failed.load()) {
            menu_item = REPLAY_ITEM_OTHER_VERSION;
        } else if (previous_state != SCENE_REPLAY_PLAY) {
            menu_item = REPLAY_ITEM_LIST;
            menu_cursor = 0;
        }
        break;
    case SCENE_REPLAY_PLAY:
    case SCENE_DEMO_PLAY:
        // The draw pacing follows the replay's key rate (the shell reads it every step).
        if (replay) net_key_rate = replay->rule.key_rate;
        break;
    case SCENE_NET_BATTLE:
        // ... and the network battle's, as the room's rule gave it.
        if (net) net_key_rate = net->lobby.net_key_rate;
        break;
    default:
        break;
    }
    new_run_started_ = false;
}

// --- Update --------------------------------------------------------------------------------

uint8_t Game_Scene::update(_INPUTDATA input) {
    transition_started_ = false;
    ++frames_in_state;
    ++frame_counter;
    if (latched_state.load() != state) {
        {
            std::lock_guard<std::mutex> lock(loader_mutex_);
            latched_state.store(state);
        }
        loader_wake_.notify_all();
    }
    quit_ = 0;
    if (host.device_reset && *host.device_reset) {
        note_trace();
        return 0;
    }
    // The replay-saving notice ages here, before any handler can end the update.
    if (replay_notice_timer >= 0) --replay_notice_timer;
    // A replay save that failed is shown once the screen after the save is up (not
    // during the fade, whose loader may have been the one that tried).
    if (replay_failed_timer >= 0) --replay_failed_timer;
    if (state != SCENE_FADE_LOAD && state != SCENE_NET_LOAD && replay_save_failed.exchange(false))
        replay_failed_timer = REPLAY_FAILED_UPDATES;
    direction_hold = (input.direction & ANY_DIRECTION) ? static_cast<uint8_t>(direction_hold == 255 ? 255 : direction_hold + 1)
                                                       : 0;
    // Escape's dialog byte is read only by the battles, the playbacks and the title's
    // key configuration: the program ends through the title's quit item alone.
    if (!dispatch(input)) {
        transition_started_ = false;
        note_trace();
        return 0;
    }
    // The tail: the kill log ages (a line shows for its life plus the frame it reaches
    // 0), the chat window counts down.
    for (auto it = kill_log.begin(); it != kill_log.end();) {
        if (it->life > 0) {
            --it->life;
            ++it;
        } else {
            it = kill_log.erase(it);
        }
    }
    if (chat_timer > 0) --chat_timer;
    transition_started_ = false;
    note_trace();
    return quit_;
}

void Game_Scene::note_trace() {
    if (!trace) return;
    trace(Scene_trace_row{frame_counter, state, latched_state.load(), target_state, frames_in_state});
}

bool Game_Scene::dispatch(const _INPUTDATA& in) {
    struct Handler_row {
        int32_t state;
        bool (Game_Scene::*handler)(const _INPUTDATA&);
    };
    static constexpr Handler_row HANDLERS[] = {
        {SCENE_BOOT, &Game_Scene::update_boot},
        {SCENE_NET_CONNECT, &Game_Scene::update_net_connect},
        {SCENE_TITLE, &Game_Scene::update_title},
        {SCENE_SOLO_MENU, &Game_Scene::update_solo_menu},
        {SCENE_REPLAY_SELECT, &Game_Scene::update_replay_select},
        {SCENE_FREE_RULES, &Game_Scene::update_free_rules},
        {SCENE_SOLO_BATTLE, &Game_Scene::update_solo_battle},
        {SCENE_RETRY_PROMPT, &Game_Scene::update_retry_prompt},
        {SCENE_FREE_BATTLE, &Game_Scene::update_free_battle},
        {SCENE_CHARA_SELECT, &Game_Scene::update_chara_select},
        {SCENE_NET_BATTLE, &Game_Scene::update_net_battle},
        {SCENE_NET_BATTLE_END, &Game_Scene::update_net_battle_end},
        {SCENE_REPLAY_PLAY, &Game_Scene::update_replay_play},
        {SCENE_DEMO_PLAY, &Game_Scene::update_demo_play},
        {SCENE_LOBBY, &Game_Scene::update_lobby},
        {SCENE_FADE_LOAD, &Game_Scene::update_fade},
        {SCENE_NET_LOAD, &Game_Scene::update_net_load},
        {SCENE_DISCONNECT, &Game_Scene::update_disconnect},
    };
    for (const Handler_row& row : HANDLERS)
        if (row.state == state) return (this->*row.handler)(in);
    return true;  // a state outside the table runs no handler
}

// --- State handlers ----------------------------------------------------------------------
// Each returns false when the update must end at once, without the tail.

bool Game_Scene::update_boot(const _INPUTDATA&) {
    // Only seen before start has faded toward the title.
    return true;
}

bool Game_Scene::update_fade(const _INPUTDATA&) {
    if (!loader_finished()) return true;
    // The first load found no machine to play: the program ends (the shell says why).
    if (missing_data.missing()) {
        quit_ = 1;
        return true;
    }
    // A failed build has said why in its one line and set the screen to go back to.
    finish_transition();
    state = target_state;
    return true;
}

bool Game_Scene::update_title(const _INPUTDATA& in) {
    // Menu music, as the menus after the title play it (the same id again does nothing).
    sound_output().bgm_select_track(0);
    // The title decides alone whether the program ends (its quit item).
    const Ui_centre c = ui_centre(*this);
    quit_ = title_update(*this, in, c.cx, c.cy);
    return true;
}

bool Game_Scene::update_solo_menu(const _INPUTDATA& in) {
    const Ui_centre c = ui_centre(*this);
    solo_menu_update(*this, in, c.cx, c.cy);
    return true;
}

// --- Drawing, key capture, network identity --------------------------------------------

void Game_Scene::draw() { draw_scene_frame(*this); }

void Game_Scene::begin_key_capture() {
    if (!host.live_keys) return;
    key_config_backup = std::make_unique<_KEYCONFIG>(*host.live_keys);
    key_capture_mode = 1;
}

void Game_Scene::cancel_key_capture() {
    if (!key_config_backup) return;
    if (host.live_keys) std::memcpy(host.live_keys, key_config_backup.get(), sizeof(_KEYCONFIG));
    key_config_backup.reset();
    key_capture_mode = 0;
    // Back on the title's menu as the sub-screen's own close leaves it, the menu shown
    // and answering at once (no logo stands before it here).
    if (state == SCENE_TITLE) {
        menu_cursor = 5;
        frames_in_state = TITLE_SKIP_TO;
    }
}

void Game_Scene::sent_home(std::string line) {
    qv::console_write_cp932("The title says: " + line + "\n");
    forget_chat();
    connect_message = std::move(line);
}

void Game_Scene::store_network_settings(qv::Guid key, const _NETCONFIG& entry) {
    _NETIDENTITY id{};
    lobby_store_settings(id, key, entry);
    std::memcpy(server_host, id.server_address, sizeof id.server_address);
    server_host[sizeof server_host - 1] = 0;
    server_port = id.port;
    std::memcpy(server_password, id.password, sizeof server_password);
    std::memcpy(player_name_net, id.player_name, sizeof player_name_net);
    client_key = id.client_key;
    input_delay = id.delay;
    key_rate = id.key_rate;
    network_ready = 1;
}

uint64_t Game_Scene::clock_ms() const { return host.clock ? host.clock->now_ms() : qv::monotonic_ms(); }

_NETIDENTITY Game_Scene::network_identity() const {
    _NETIDENTITY id{};
    // The lobby's address field is shorter than the host text: cut, always terminated.
    std::memcpy(id.server_address, server_host, sizeof id.server_address - 1);
    id.server_address[sizeof id.server_address - 1] = 0;
    id.port = server_port;
    std::memcpy(id.password, server_password, sizeof id.password);
    std::memcpy(id.player_name, player_name_net, sizeof id.player_name);
    id.password[sizeof id.password - 1] = 0;
    id.player_name[sizeof id.player_name - 1] = 0;
    id.delay = input_delay;
    id.key_rate = key_rate;
    id.client_key = client_key;
    id.set = network_ready;
    return id;
}
