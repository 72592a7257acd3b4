// The scene's loader thread: started once per transition, it waits until the update
// has latched the fade state, frees what the state left behind held and builds what
// the target state needs, then ends. It owns only the match world, the AI vectors,
// the replay container and the preview and map textures while it runs; every field
// the update and the draw also use is reset by the main thread when it sees the
// loader end (Game_Scene::finish_transition). It makes no call into GL: the device
// layer keeps what it creates on the CPU side and uploads it on the drawing thread.
#include "client/scene/scene.h"

#include "client/event/event_scene.h"
#include "game/ai/ai_pad.h"
#include "game/ai/enemy_ai.h"
#include "game/replay/replay_match.h"
#include "client/scene/net_session.h"
#include "game/records/game_type.h"
#include "net/net_battle.h"
#include "client/scene/scene_records.h"
#include "game/match/stage_table.h"
#include "client/screens/free_rules.h"
#include "client/screens/replay_screens.h"
#include "data/chara/machine_names.h"
#include "data/pack.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "platform/os/message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The pack of the stages and of the machines.
constexpr const char* DATA_PACK = "trchara";
constexpr int32_t ENTRY_WORD = SLOT_VALUE_IN_PLAY;  // the slot value of every entry the client makes
constexpr int32_t CORE_MACHINE = 13;
constexpr int32_t DEFAULT_TEAM_COUNT = 2;
constexpr int32_t MUSIC_RANDOM = 13;
constexpr int32_t MUSIC_BY_MACHINE = 32;
constexpr int32_t REPLAY_MODE_NETWORK = 9;


// Progress bit of the records block that opens machine 6's third type.
constexpr uint32_t SAVE_FLAG_VARIANT_2 = 0x8000;

bool in_set(int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t s : set)
        if (s == v) return true;
    return false;
}

// The CPU level byte of an entry (the slot's byte at +64): 0 means 10.
uint8_t level_byte(uint8_t b) { return b == 0 ? 10 : b; }

// The lines the free-rule editor shows when its battle could not be built: that it
// could not start and, when a participant's machine is the reason, which one (its
// name, the machine's display name and variant).
std::string free_battle_refusal(const char* participant, int32_t machine, int32_t type) {
    std::string text;
    if (!qv::utf8_to_cp932("対戦を開始できませんでした。", text)) text.clear();
    if (!participant) return text;
    char variant[16];
    std::snprintf(variant, sizeof variant, " Type%c", static_cast<char>('A' + (type & 3)));
    std::string reason;
    if (!qv::utf8_to_cp932("は読み込まれていない機体です。", reason)) reason.clear();
    const std::string_view name(participant, strnlen(participant, sizeof(_PLAYERSLOT::name)));
    const char* machine_name = machine_display_name(machine);
    return text + "\n" + std::string(name) + "\x81\x46" + (machine_name[0] ? machine_name : "?") + variant + " " +
           reason;
}

// Whether the roster can build any machine at all (one variant of one playable machine).
bool any_playable_machine(const Character_roster& roster) {
    for (uint8_t variants : roster.playable_variants())
        if (variants != 0) return true;
    return false;
}

std::string join_path(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    return base.back() == '/' ? base + name : base + "/" + name;
}

} // namespace

void Game_Scene::scene_loader_thread() {
    // The state entered when the loader ends: the target unless a build sends the fade
    // elsewhere. The main thread takes it over when it sees the loader end.
    loader_target_ = target_state;
    if (loader_wait_for_latch()) {
        if (loader_work_observer) loader_work_observer();
        Random_source* source = host.random;
        if (source) {
            Simulation_random_scope scope(*source);
            loader_free(previous_state);
            loader_build(target_state);
        } else {
            loader_free(previous_state);
            loader_build(target_state);
        }
    }
    loader_done.store(true);
}

void Game_Scene::loader_free(int32_t previous) {
    const bool savelog = loader_savelog_;
    switch (previous) {
    case SCENE_BOOT:
        // The first run: every resource shared by all matches, once.
        load_all_resources(match);
        resource_loads.fetch_add(1);
        // No machine to play is a game that cannot be played: where the data is there
        // (a folder without any data still starts), the start ends. The main thread
        // reads this once it has joined the loader.
        if (!any_playable_machine(match.resources.roster) && pack_data_present(DATA_PACK))
            missing_data = {DATA_PACK, CHARACTER_DEFINITION_FILES[0]};
        break;
    case SCENE_SOLO_BATTLE:
    case SCENE_FREE_BATTLE:
    case SCENE_REPLAY_PLAY:
    case SCENE_DEMO_PLAY:
        event_players.reset();
        // A replay the player said yes to is written whatever the setting is now (F5
        // may have turned saving off since the answer).
        save_asked_replay();
        replay.reset();
        replay_save_state = 0;
        cpu_ais.clear();
        enemy_ais.clear();
        match.teardown();
        break;
    case SCENE_CHARA_SELECT:
    case SCENE_LOBBY:
        map_preview.release();
        map_preview_loaded = 0;
        break;
    case SCENE_NET_BATTLE:
    case SCENE_NET_LOAD:
        save_asked_replay();
        if (savelog) replay_save_state = 0;
        // A watcher records with saving off: the container goes whatever the setting.
        replay.reset();
        view_state.reset();
        sent_frame_clear(sent_frames);
        // The battle's core drops the frame channels and tears the world down.
        if (net_battle) net_battle->abandon();
        net_battle.reset();
        match.teardown();
        ++net_match_count;
        break;
    default:
        break;
    }
}

int32_t Game_Scene::fallback_state() const {
    if (loader_target_ == SCENE_NET_BATTLE) return SCENE_LOBBY;
    if (in_set(previous_state, {SCENE_NET_CONNECT, SCENE_TITLE, SCENE_SOLO_MENU, SCENE_REPLAY_SELECT,
                                SCENE_FREE_RULES, SCENE_CHARA_SELECT, SCENE_LOBBY}))
        return previous_state;
    return SCENE_TITLE;
}

void Game_Scene::loader_build(int32_t target) {
    bool built = true;
    switch (target) {
    case SCENE_SOLO_BATTLE: built = build_solo_stage(); break;
    case SCENE_FREE_BATTLE: built = build_free_battle(); break;
    case SCENE_CHARA_SELECT:
        load_preview_model(0, "stand_A");
        break;
    case SCENE_NET_BATTLE: built = build_net_battle(); break;
    case SCENE_REPLAY_SELECT:
        // The list is filled whenever the screen is entered (the main thread does not
        // read it during the fade).
        // The screen lists so many: the newest when there are more.
        list_replay_files(replay_files, replay_folder_under(host.base_folder), REPLAY_LIST_MAX);
        break;
    case SCENE_REPLAY_PLAY: built = build_playback(false); break;
    case SCENE_DEMO_PLAY: built = build_playback(true); break;
    case SCENE_LOBBY:
        load_preview_model(0, "stand_A");
        break;
    default:
        break;
    }
    if (built) return;
    // Nothing half-built is entered: the match is cleared and the fade goes back.
    cpu_ais.clear();
    enemy_ais.clear();
    replay.reset();
    match.teardown();
    loader_target_ = fallback_state();
    loader_failed.store(true);
    if (loader_target_ == SCENE_CHARA_SELECT || loader_target_ == SCENE_LOBBY) loader_build(loader_target_);
}

void Game_Scene::save_asked_replay() {
    if (!replay || replay_save_state != 2) return;
    // Written once: the answer is used up by this save.
    replay_save_state = 0;
    if (replay_save(*replay, host.base_folder) == 0) replay_save_failed.store(true);
}

void Game_Scene::build_replay(const _GAMERULE& rule, const _LOBBYENTRY* entries, int32_t count, int32_t cpu_count,
                              int32_t stage, int32_t mode) {
    replay = std::make_unique<_REPLAY>();
    std::memcpy(&replay->rule, &rule, REPLAY_RULE_BYTES);
    replay->table.count = count;
    replay->table.cpu_count = cpu_count;
    for (int32_t i = 0; i < count && i < TABLE_ENTRIES; ++i) replay->table.entries[i] = entries[i];
    replay->mode = stage;
    replay->level = mode;
    // A new container's frames count from 1 (playback reads frame 1 first).
    replay_frame = 1;
}

// --- Solo stage --------------------------------------------------------------------------

bool Game_Scene::build_solo_stage() {
    _LOBBYENTRY entries[RULE_SLOTS];
    for (auto& e : entries) e.init();
    match.item_interval = 0;

    if (stage_number == 1) {
        // A new run.
        own_slot = select_window.slot;
        std::memcpy(own_slot.name, save_records.player_name, sizeof save_records.player_name);
        own_slot.name[sizeof save_records.player_name - 1] = 0;
        new_run_started_ = true;
        last_rank = 0;
        select_window.slot.score = 0;
        own_slot.score = 0;
        stage_number = start_stage;
        match.continue_byte = 0;
    }

    char file[32];
    std::snprintf(file, sizeof file, "easy_st%d.dop", stage_number & 7);
    _STAGEDATA stage;
    if (!load_stage_data(stage, DATA_PACK, file)) {
        qv::show_message_box("!", "Stage Data Load Err");
        return false;
    }
    stage_record = stage;
    // A lost stage of a solo run offers a continue; the counter of continues used is
    // kept apart (continue_byte), so a run's first loss is not game over at once.
    match.continue_offered = 1;
    const bool past_first_loop = stage_number > 8;
    match.loop_flag = past_first_loop ? 0 : 1;

    _LOBBYENTRY player;
    player.init();
    player.set(own_slot);
    player.slot.state = stage_player_state(difficulty);
    player.extra = SLOT_VALUE_IN_PLAY;
    Stage_table table;
    build_stage_table(stage, player, stage_number, table);
    const int32_t count = table.count;
    std::copy(table.entries, table.entries + count, entries);
    if (solo_autopilot_level >= 0 && count > 0) {
        // The local machine driven by the computer player at the chosen level (a test
        // aid); it thinks first, as the player's input is read first.
        const Ai_slot_identity who = ai_slot_identity(0, entries[0].slot.character, true);
        auto pilot = std::make_unique<_CPUAI>();
        pilot->init(who.own_id, who.enabled, who.slot,
                    _CPUAI::level_preset(entries[0].slot.character, solo_autopilot_level));
        cpu_ais.push_back(std::move(pilot));
    }
    for (int32_t i = 1; i < count; ++i) {
        const _PLAYERSLOT& e = entries[i].slot;
        qv::console_printf("%dP %d %d %d \n", i, e.character, e.type, e.colour);
        const Ai_slot_identity who = ai_slot_identity(i, e.character, true);
        auto ai = std::make_unique<_CPUAI>();
        ai->init(who.own_id, who.enabled, who.slot, table.presets[i]);
        cpu_ais.push_back(std::move(ai));
    }

    _GAMERULE rule;
    rule.set_defaults();
    rule.from_stage(stage);
    if (rule.game_bgm == 0) rule.game_bgm = character_bgm_track(count > 1 ? entries[1].slot.character : 9);
    if (loader_savelog_) build_replay(rule, entries, count, count - 1, stage_number, difficulty);

    frame_done = 1;
    match_over = 0;
    match.watching = 0;
    built_entries.assign(entries, entries + count);
    built_rule = rule;
    const bool ready = match.setup(0, entries, count, stage_number, rule, count - 1);
    // ---- story event: the stage's script, when its pack holds one ----
    if (ready) event_players = load_stage_event(match, DATA_PACK, file);
    // ---- end of the story event ----
    return ready;
}

// --- Free battle ---------------------------------------------------------------------------

bool Game_Scene::build_free_battle() {
    _LOBBYENTRY entries[TABLE_ENTRIES];
    for (auto& e : entries) e.init();
    _GAMERULE rule;
    rule.set_defaults();
    std::memcpy(&rule, free_rule.data(), free_rule.size());
    const uint8_t item_interval = free_rule[FREE_RULE_ITEM_INTERVAL];
    const uint8_t item_flags = free_rule[FREE_RULE_ITEM_FLAGS];
    int32_t map = free_rule[FREE_RULE_MAP];

    if (rule.game_bgm == MUSIC_RANDOM) rule.game_bgm = 1 + random_below(12);
    if (map_count < 1) map_count = 32;
    if (map == map_count) map = random_below(map_count);
    if (map > map_count) {
        qv::console_printf("The free battle's map %d is not one of the %d maps.\n", map, map_count);
        return false;
    }
    rule.map_number = map;
    std::snprintf(rule.mapname, sizeof rule.mapname, "map%02d.mqo", map);

    int32_t players = rule.game_player_num;
    if (players > RULE_SLOTS) {
        qv::console_printf("The free battle names %d players; %d take part.\n", players, RULE_SLOTS);
        players = RULE_SLOTS;
    }
    const uint32_t flags = save_records.save_flags;
    const int32_t random_over = free_rule_machine_count(flags);
    const bool free_for_all = game_type_free_for_all(rule.game_type);
    // Random machines and types are drawn among what the roster can build.
    const Machine_variants loaded = match.resources.roster.playable_variants();
    std::string refusal;   // why a participant's machine cannot be built
    int32_t count = 0, team0 = 0, others = 0;
    for (int32_t i = 0; i < players; ++i) {
        const _PLAYERSLOT& s = rule.slots[i];
        _LOBBYENTRY& e = entries[count++];
        e.set(s);
        e.extra = ENTRY_WORD;
        e.slot.state = s.state | ((item_flags & 4) ? 4 : 0);
        int32_t machine = s.character > 8 ? free_rule_draw_machine(random_over, s.type, loaded)
                                          : machine_of_menu_index(s.character);
        if (machine < 0) machine = random_machine(random_over);   // nothing to build: refused below
        e.slot.character = machine;
        if (e.slot.type > 2) {
            const int32_t type = free_rule_draw_type(machine, loaded);
            e.slot.type = type >= 0 ? type : random_below(3);
        }
        if (machine == 6 && e.slot.type == 2 && !(flags & SAVE_FLAG_VARIANT_2)) e.slot.type = 0;
        if (refusal.empty() && !match.resources.roster.status(machine, e.slot.type)) {
            refusal = free_battle_refusal(s.name, machine, e.slot.type);
            qv::console_printf("The free battle's participant %d names machine %d variant %d, which is not loaded.\n",
                               i, machine, e.slot.type);
        }
        if (e.slot.colour > 3) e.slot.colour = random_below(4);
        if (free_for_all)
            e.slot.team = static_cast<uint8_t>(i);
        else if (s.team >= rule.game_team)
            e.slot.team = static_cast<uint8_t>(random_below(DEFAULT_TEAM_COUNT));
        e.slot.armour_tenths = level_byte(s.armour_tenths);
        e.boost_handicap = rule.game_dash;
        e.weapon_handicap = rule.game_shot;
        e.armour_handicap = rule.game_hp;
        (e.slot.team == 0 ? team0 : others) += 1;
    }
    const bool core_red = std::strncmp(rule.mapname, "map20", 5) == 0;
    const bool core_blue = std::strncmp(rule.mapname, "map22", 5) == 0;
    if (core_red || core_blue) {
        _LOBBYENTRY& core = entries[count];
        core.init();
        std::snprintf(core.slot.name, sizeof core.slot.name, "CORE");
        core.slot.character = CORE_MACHINE;
        core.slot.team = core_red ? 0 : 1;
        core.extra = ENTRY_WORD;
        core.boost_handicap = rule.game_dash;
        core.weapon_handicap = rule.game_shot;
        core.armour_handicap = rule.game_hp;
        core.slot.state = count < RULE_SLOTS ? rule.slots[count].state : 0;
        const int32_t basis = game_type_survival(rule.game_type) ? rule.game_win : free_for_all ? players : core_red ? others : team0;
        core.slot.armour_tenths = static_cast<uint8_t>(std::clamp<int32_t>(5 * basis, 0, 255));
        ++count;
    }
    // One scripted AI per slot after the player's: the slot's computer level (its low
    // byte) and its machine's script; a slot of level 0 gets an idle one.
    for (int32_t i = 1; i < count; ++i) {
        const _PLAYERSLOT& e = entries[i].slot;
        const int32_t level_field = i < RULE_SLOTS ? rule.slots[i].slot : 0;
        const Ai_slot_identity who = ai_slot_identity(i, e.character, level_field != 0);
        auto ai = std::make_unique<_ENEMYAI>();
        if (level_field != 0)
            ai->create(who.own_id, who.enabled, who.slot, enemy_ai_file_name(e.character, e.type & 3),
                       ENEMY_AI_FOLDER, level_field & 0xFF);
        else
            ai->create(who.own_id, who.enabled, who.slot, "", "", 0);
        enemy_ais.push_back(std::move(ai));
    }
    match.watching = 0;
    built_entries.assign(entries, entries + count);
    built_rule = rule;
    if (!refusal.empty()) {
        free_rules_message = refusal;
        return false;
    }
    const bool ok = match.setup(0, entries, count, 0, rule, count - 1);
    if (!ok) free_rules_message = free_battle_refusal(nullptr, 0, 0);
    match.item_interval = (item_flags & 1) ? item_interval : 0;
    qv::console_write("st end \n");
    if (loader_savelog_) build_replay(rule, entries, count, count - 1, 0, difficulty);
    frame_done = 1;
    return ok;
}

// --- Network battle ------------------------------------------------------------------------

bool Game_Scene::build_net_battle() {
    _GAMERULE rule;
    rule.from_received(net_rule);
    if (!start_table) {
        qv::console_write("No start table was received: the network battle is not entered.\n");
        return false;
    }
    if (!net) {
        qv::console_write("No connection: the network battle is not entered.\n");
        return false;
    }
    const _PLAYERTABLE& table = *start_table;
    // The room says whether this client watches (its selection window when it holds no entry).
    _PLAYERSLOT_EX own{};
    const int32_t own_state =
        lobby_own_entry(net->lobby, own) ? own.slot.state : select_window.slot.state;
    const bool watching = own_state == CHARASELECT_STATE_PLAYER_WATCHING;
    if (rule.game_bgm == MUSIC_RANDOM)
        rule.game_bgm = 1 + random_below(12);
    else if (rule.game_bgm != 0 && rule.game_bgm != MUSIC_BY_MACHINE)
        rule.game_bgm = static_cast<int32_t>(net_match_count % 12) + 1;
    match.watching = watching ? 1 : 0;
    // The key rate the shell paces drawing by is set on the main thread when the load
    // has ended (the shell reads it every step); the battle takes it from here.
    const uint8_t key_rate = net->lobby.net_key_rate;
    Random_source& random = host.random ? *host.random : simulation_random();
    net_battle = std::make_unique<Net_battle>(match, net->network.queues(), random);
    std::string why;
    if (!net_battle->setup(table, rule, watching ? -1 : net->lobby.own_player_id, net->lobby.input_delay,
                           key_rate, why)) {
        qv::console_printf("The network battle cannot be set up: %s\n", why.c_str());
        net_battle.reset();
        return false;
    }
    own_slot_index = static_cast<int8_t>(net_battle->own_slot());
    frame_applied = 0;
    input_skip = 0;
    pending_radio = 0;
    view_state = std::make_unique<_VIEWANGLES>();
    view_state->init();
    net_input.init();
    net_battle_client_setup();
    if (loader_savelog_ || watching)
        build_replay(rule, table.entries, table.count, table.cpu_count, 0, REPLAY_MODE_NETWORK);
    replay_frame = 1;
    match_over = 0;
    return true;
}

// --- Replay and demo -------------------------------------------------------------------

bool Game_Scene::build_playback(bool next_demo) {
    if (next_demo) {
        const bool listed = list_replay_files(replay_files, replay_folder_under(host.base_folder));
        if (!listed || replay_files.empty()) {
            loader_target_ = SCENE_TITLE;
            return true;
        }
        replay_file_name = replay_files[demo_counter % replay_files.size()];
        ++demo_counter;
        replay = std::make_unique<_REPLAY>();
        std::string why;
        if (replay_read_file(join_path(replay_folder_under(host.base_folder), replay_file_name), *replay, &why) !=
            REPLAY_READ_OK) {
            qv::console_printf("Replay \"%s\" cannot be played: %s\n", replay_file_name.c_str(), why.c_str());
            replay.reset();
            loader_target_ = SCENE_TITLE;
            return true;
        }
    } else if (!replay) {
        qv::console_write("No replay was chosen.\n");
        return false;
    }
    stage_number = static_cast<uint16_t>(replay->mode);
    difficulty = static_cast<uint8_t>(replay->level);
    const _GAMERULE rule = replay->playback_rule();
    if (!match.setup(-1, replay->table.entries, replay->table.count, stage_number, rule, replay->table.cpu_count))
        return false;
    std::string why;
    if (!replay_first_frame_check(match, *replay, why)) {
        qv::console_printf("Replay \"%s\" cannot be played: %s\n", replay_file_name.c_str(), why.c_str());
        return false;
    }
    frame_applied = 0;
    replay_frame = 1;
    match.watching = 1;
    input_skip = 0;
    return true;
}
