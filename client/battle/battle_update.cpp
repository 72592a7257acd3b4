// The offline battle states of the scene: the solo stage battle, the free battle and
// the retry prompt between free battles (see battle_update.h).
#include "client/battle/battle_update.h"

#include "client/shell/client_sound.h"
#include "client/config/game_cfg.h"
#include "client/event/event_scene.h"
#include "client/scene/scene.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_radio.h"
#include "client/ui/ui_replay_prompt.h"
#include "data/model/model.h"
#include "game/core/sound_output.h"
#include "game/match/match_snapshot.h"
#include "game/player/player_motion.h"
#include "game/player/player_update.h"
#include "game/replay/replay.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int32_t PHASE_INTRO = 0;
constexpr int32_t PHASE_SCORE = 16;          // the run's final score, waiting for a key
constexpr int32_t PHASE_SHORT_CLEAR = 18;    // the clear screen of a run that ends
constexpr int32_t PHASE_ENDING = 19;         // the ending scene of a run that ends
constexpr int8_t TRACK_SCORE = -1;
constexpr int8_t TRACK_ENDING = -2;
constexpr int32_t ENDING_MACHINE = 6;        // the machine the ending scene shows
constexpr int32_t HELD_POSE = 0x9FF;         // a motion the motion switch never leaves
constexpr const char* ENDING_ANIMATION = "arcade_ed";
constexpr const char* VICTORY_POSE = "win";  // the machine's held victory pose
constexpr uint16_t STORY_STAGE_FIRST = 256;  // stage numbers from here on are story stages
// A solo run's stages end at this number: a run that goes on past it (VeryHard and
// Nightmare never end) plays its last stage again, so that its next stage never counts
// as a story stage (rivals without their computer players, the story's ranking, a
// resume record on quitting).
constexpr uint16_t SOLO_STAGE_LAST = STORY_STAGE_FIRST - 1;

// Stops the music and frees its track (nothing without sound).
void stop_music(Game_Scene& scene) {
    if (qv::audio::Sound_system* sound = client_sound_system()) sound->bgm_release(scene.music_state);
}

// The sound a shot asks for at its birth, heard from the camera. The scene whose
// settings decide whether and how loud (null: none) is kept here because the hook is
// a plain function.
const Game_Scene* sound_scene = nullptr;

void play_shot_sound(uint8_t sound, Vec3 position, Vec3 view_position, Vec3 view_target) {
    const Game_Scene* scene = sound_scene;
    if (!scene || !scene->host.se_enabled || !*scene->host.se_enabled) return;
    const float volume = scene->host.se_volume ? *scene->host.se_volume : 100.0f;
    const Vec3 direction{view_target.x - view_position.x, view_target.y - view_position.y,
                         view_target.z - view_position.z};
    sound_output().play_effect_3d(sound, volume, position, direction, view_position);
}


// Music: the track the match asks for, from its first phase on.
void battle_music(Game_Scene& scene) {
    if (scene.match.phase != PHASE_INTRO) sound_output().bgm_select_track(battle_music_track(scene.match));
}

// One step of the match with this frame's inputs; the step's result.
int32_t step_match(Game_Scene& scene, const _INPUTDATA& in, bool cpu_opponents) {
    std::vector<_INPUTDATA_EX> inputs;
    battle_inputs(scene, in, cpu_opponents, inputs);
    if (!inputs.empty()) battle_radio_chat(scene, in, inputs[0].input);
    const Match_step_view view = battle_step_view(scene);
    return scene.match.step(inputs.empty() ? nullptr : inputs.data(), &view);
}

void record_status(Game_Scene& scene) {
    if (!ui_recording(scene)) return;
    _FRAMESTATUS record{};
    scene.match.get_status(record.status);
    record.frame = static_cast<int32_t>(scene.replay_frame);
    replay_record_status(scene.replay->statuses, record.frame, record);
}

_PLAYERDATA* local_player(Game_Scene& scene) { return scene.match.player(0); }

// The local player's score into the run's slot; the score.
int32_t keep_local_score(Game_Scene& scene, int64_t add = 0) {
    _PLAYERDATA* p = local_player(scene);
    if (!p) return scene.own_slot.score;
    p->match.score = saturated_score(int64_t{p->match.score} + add);
    scene.own_slot.score = p->match.score;
    return p->match.score;
}

void enter_match_phase(_MATCH& match, int32_t phase) {
    match.phase = phase;
    match.frame_counter = 0;
    match.end_reported = false;
}

// The run's ranking entry into the table of its difficulty.
void insert_ranking(Game_Scene& scene) {
    if (scene.difficulty >= RANK_DIFFICULTIES) {
        qv::console_printf("Difficulty %d has no ranking table; the run's score is not entered.\n",
                           scene.difficulty);
        scene.last_rank = 0;
        return;
    }
    _RANKENTRY name_source;
    name_source.init();
    qv::cp932_copy_field(name_source.name, sizeof name_source.name,
                         std::string_view(scene.own_slot.name, strnlen(scene.own_slot.name, sizeof scene.own_slot.name)));
    _RANKENTRY entry;
    entry.set(name_source, static_cast<uint8_t>(scene.own_slot.character), static_cast<uint8_t>(scene.own_slot.type),
              static_cast<uint32_t>(scene.own_slot.score), scene.frame_counter, scene.stage_number);
    scene.last_rank = static_cast<uint8_t>(insert_high_score(entry, scene.save_records.ranking[scene.difficulty]));
    // A new ranking is written at once (the file is replaced whole), so that it is not
    // lost when the client ends without its orderly shutdown.
    if (scene.last_rank != 0 && scene.save_file_writable)
        save_file_write(scene.save_records, scene.free_rule, scene.battle_records, scene.story_records,
                        &scene.saved_rankings);
}

void run_over(Game_Scene& scene) {
    if (scene.match.mode != 0) {
        keep_local_score(scene);
        insert_ranking(scene);
    }
    stop_music(scene);
    scene.match.current_music = static_cast<uint8_t>(TRACK_SCORE);
    enter_match_phase(scene.match, PHASE_SCORE);
    scene.match_over = 1;
}

// The current stage is the last of its run: its clear played the ending.
bool run_cleared(const Game_Scene& scene) {
    return scene.stage_number < STORY_STAGE_FIRST &&
           stage_clear_outcome(scene.difficulty, scene.stage_number).ending != 0;
}

void next_stage(Game_Scene& scene) {
    if (scene.stage_number < SOLO_STAGE_LAST) ++scene.stage_number;
    if (scene.fade_to(SCENE_SOLO_BATTLE)) scene.start_loader();
    scene.match_over = 1;
}

// The ending scene: one machine stays, at the origin, in its ending pose; every other
// leaves play. That machine is the ending machine when the match holds it; a roster
// without it (its data was not loaded, so no player is that machine) shows the
// player's own machine instead, so the ending is never an empty stage.
// The pose is the ending animation where the machine's model has it, else its
// victory pose.
void start_ending(Game_Scene& scene) {
    _MATCH& m = scene.match;
    m.current_music = static_cast<uint8_t>(TRACK_ENDING);
    bool ending_machine_present = false;
    for (int32_t i = 0; i < m.player_count; ++i) {
        const _PLAYERDATA* p = m.player(i);
        if (p && p->character == ENDING_MACHINE) ending_machine_present = true;
    }
    const _PLAYERDATA* own = local_player(scene);
    for (int32_t i = 0; i < m.player_count; ++i) {
        _PLAYERDATA* p = m.player(i);
        if (!p) continue;
        if (ending_machine_present ? p->character != ENDING_MACHINE : p != own) {
            p->force_motion(MOTION_OUT_OF_PLAY);
            continue;
        }
        p->respawn(false, false, Vec3{0.0f, 0.0f, 0.0f}, 0.0f, m.map.grid);
        const bool has_ending = p->model && p->model->motions.find(ENDING_ANIMATION);
        p->set_motion_by_name(HELD_POSE, has_ending ? ENDING_ANIMATION : VICTORY_POSE, 0, 0.0f);
    }
    stop_music(scene);
    enter_match_phase(m, PHASE_ENDING);
}

void stage_cleared(Game_Scene& scene) {
    keep_local_score(scene);
    const Stage_clear_outcome outcome = stage_clear_outcome(scene.difficulty, scene.stage_number);
    uint32_t& flags = scene.save_records.save_flags;
    flags |= outcome.flag;
    if (outcome.ending == 0) {
        next_stage(scene);
        return;
    }
    const bool no_continue = scene.match.continue_byte == 0;
    keep_local_score(scene, int64_t{CLEAR_BONUS} + (no_continue ? NO_CONTINUE_BONUS : 0));
    scene.match_over = 1;
    if (flags & (SAVE_FLAG_EASY_CLEARED | SAVE_FLAG_NORMAL_CLEARED | SAVE_FLAG_HARD_CLEARED))
        flags |= SAVE_FLAG_EXTRA_MACHINE;
    if (outcome.ending == 1)
        enter_match_phase(scene.match, PHASE_SHORT_CLEAR);
    else
        start_ending(scene);
}

void continue_run(Game_Scene& scene) {
    keep_local_score(scene, 1);
    scene.match.start_round(0);
    scene.match.place_players(false);
    ++scene.match.continue_byte;
    scene.renew_replay(scene.stage_number, scene.difficulty);
    scene.state = SCENE_SOLO_BATTLE;
}

// The resume record of a story run left from the pause menu (last bytes of the story
// block): spare, difficulty, padding, start stage, continues + 1, a status byte of
// the match, play time and the player's slot.
void keep_resume_record(Game_Scene& scene) {
    ++scene.own_slot.score;
    uint8_t* r = scene.story_records.data() + SAVE_RESUME_OFFSET;
    std::memset(r, 0, 12);
    r[1] = scene.difficulty;
    std::memcpy(r + 4, &scene.start_stage, sizeof scene.start_stage);
    r[6] = static_cast<uint8_t>(scene.match.continue_byte + 1);
    r[7] = scene.match.loop_flag;
    std::memcpy(r + 8, &scene.frame_counter, sizeof scene.frame_counter);
    std::memcpy(r + 12, &scene.own_slot, sizeof scene.own_slot);
}

// The pause dialog of a battle. True while it holds the frame (open, or answered in
// it); quit runs when its quit question is answered yes.
template <typename Quit>
bool pause_dialog(Game_Scene& scene, const _INPUTDATA& in, Quit quit) {
    if (dialog_kind == DIALOG_KIND_NONE) return false;
    const Ui_centre c = ui_centre(scene);
    const uint8_t r = ui_dialog_step(dialog_kind, scene, in, c.cx, c.cy);
    if (r == DIALOG_YES) {
        dialog_kind = DIALOG_KIND_NONE;
        quit();
    } else if (r == DIALOG_NO) {
        dialog_kind = DIALOG_KIND_NONE;
    }
    return r != DIALOG_NONE;
}

// The replay-save question (asked only of a battle that is being recorded).
bool replay_prompt(Game_Scene& scene, const _INPUTDATA& in) {
    const Ui_centre c = ui_centre(scene);
    return replay_save_prompt_step(scene, in, c.cx, c.cy) != 0;
}

} // namespace

Stage_clear_outcome stage_clear_outcome(uint8_t difficulty, uint16_t stage) {
    switch (difficulty) {
    case 0: return stage == 8 ? Stage_clear_outcome{SAVE_FLAG_EASY_CLEARED, 1} : Stage_clear_outcome{};
    case 1: return stage == 10 ? Stage_clear_outcome{SAVE_FLAG_NORMAL_CLEARED, 2} : Stage_clear_outcome{};
    case 2: return stage == 12 ? Stage_clear_outcome{SAVE_FLAG_HARD_CLEARED, 2} : Stage_clear_outcome{};
    case 3: return stage >= 15 ? Stage_clear_outcome{SAVE_FLAG_VERYHARD_REACHED, 0} : Stage_clear_outcome{};
    case 4: return stage >= 17 ? Stage_clear_outcome{SAVE_FLAG_NIGHTMARE_REACHED, 0} : Stage_clear_outcome{};
    default: return {};
    }
}

int32_t battle_music_track(const _MATCH& match) { return static_cast<int8_t>(match.current_music); }

void battle_inputs(Game_Scene& scene, const _INPUTDATA& in, bool cpu_opponents, std::vector<_INPUTDATA_EX>& out) {
    _MATCH& m = scene.match;
    const int32_t count = m.player_count > 0 ? m.player_count : 0;
    out.assign(static_cast<size_t>(count), _INPUTDATA_EX{});
    for (_INPUTDATA_EX& r : out) r.init();
    if (count == 0) return;
    if (event_playing(scene)) {
        // A story event holds the stage: every machine stands idle while it runs.
        scene.step_event(in);
        return;
    }
    _INPUTDATA local = in;
    if (scene.host.live_keys && scene.host.live_keys->invert_y) local.view_y = -local.view_y;
    out[0].input = local;
    // The viewed machine got up in the last step: its view turns behind the match
    // camera. The client reports the turn with its input (view reset 2), as a network
    // client does, so the simulation never reads the camera.
    const _PLAYERDATA* own = m.player(0);
    if (own && m.watched_player == 0 && own->age == 0 &&
        (own->match.requested_motion == M_STANDUP_FRONT || own->match.requested_motion == M_STANDUP_BACK)) {
        out[0].view_reset = 2;
        match_view_behind_camera(m, out[0].view_pitch, out[0].view_yaw);
    }
    auto slot_ok = [&](int32_t slot, const char* kind) {
        if (slot >= 0 && slot < count) return true;
        qv::console_printf("A %s computer player drives player %d of a match of %d; it is left out.\n", kind, slot,
                           count);
        return false;
    };
    if (cpu_opponents) {
        for (auto& ai : scene.cpu_ais)
            if (ai && slot_ok(ai->slot, "versus")) ai->think(m.targets, out[static_cast<size_t>(ai->slot)].input);
    } else {
        for (auto& ai : scene.enemy_ais)
            if (ai && slot_ok(ai->slot, "scripted"))
                ai->think(m.targets, m.time_counter, out[static_cast<size_t>(ai->slot)].input);
    }
}

void battle_radio_chat(Game_Scene& scene, const _INPUTDATA& in, _INPUTDATA& local) {
    const _PLAYERDATA* p = scene.match.player(scene.match.local_player);
    if (!p || p->voice.chat_state != CHAT_WINDOW_OPEN) return;
    // The machine stands still while the window is open; a phrase key pressed now
    // (1 to 0, their phrases as the key configuration gives them) chooses as the
    // window's own cells do.
    local.init();
    local.radio_phrase = in.radio_phrase;
    const Ui_centre c = ui_centre(scene);
    const int32_t chosen = radio_menu_step(scene, in, c.cx, c.cy);
    scene.menu_side = static_cast<int8_t>(chosen);
    if (ui_decide_pressed(in))
        local.radio_phrase = static_cast<uint8_t>(chosen < RADIO_PHRASE_COUNT - 1 ? chosen + 1 : RADIO_PHRASE_WITHDRAW);
    else if (ui_cancel_pressed(in))
        local.radio_phrase = RADIO_PHRASE_WITHDRAW;
    if (p->radio_blocked()) local.radio_phrase = RADIO_PHRASE_WITHDRAW;
}

void solo_battle_result(Game_Scene& scene, int32_t result) {
    switch (result) {
    case BATTLE_RESULT_ROUND_OVER:
        scene.state = SCENE_RETRY_PROMPT;
        scene.menu_page = 1;
        break;
    case BATTLE_RESULT_STATUS: record_status(scene); break;
    case BATTLE_RESULT_RUN_OVER: run_over(scene); break;
    case BATTLE_RESULT_STAGE_CLEAR: stage_cleared(scene); break;
    case BATTLE_RESULT_CONTINUE: continue_run(scene); break;
    case BATTLE_RESULT_RUN_LOST:
        if (scene.fade_to(SCENE_TITLE)) scene.start_loader();
        scene.match_over = 1;
        break;
    case BATTLE_RESULT_NEXT_STAGE:
        // The end of the ending: a run its last stage ended is scored as a lost run
        // is (its entry, with the clear bonuses, in the difficulty's ranking), and the
        // score phase leads to the title; any other run goes on to its next stage.
        if (run_cleared(scene))
            run_over(scene);
        else
            next_stage(scene);
        break;
    case BATTLE_RESULT_END: scene.match_over = 1; break;
    default: break;
    }
}

void battle_record_frame(Game_Scene& scene) {
    _MATCH& m = scene.match;
    if (!ui_recording(scene) || scene.match_over) {
        for (int32_t i = 0; i < m.player_count; ++i)
            if (_PLAYERDATA* p = m.player(i)) {
                shot_spawn_queue_clear(p->attack.spawn_events);
                shot_end_queue_clear(p->attack.end_events);
            }
        return;
    }
    _SNAPSHOT snapshot;
    snapshot.init();
    snapshot.frame = static_cast<int32_t>(scene.replay_frame);
    for (int32_t i = 0; i < m.player_count && i < REPLAY_SNAPSHOT_SLOTS; ++i)
        m.snapshot_player(i, snapshot.players[i]);
    replay_record_snapshot(scene.replay->snapshots, snapshot.frame, snapshot);
    ++scene.replay_frame;
}

Match_step_view battle_step_view(const Game_Scene& scene) {
    Match_step_view view;
    view.drawn_frame = scene.host.draw_phase && *scene.host.draw_phase != 0;
    const bool effects_on = scene.host.se_enabled && *scene.host.se_enabled;
    view.lock_sound = effects_on ? &sound_output() : nullptr;
    view.effect_volume = scene.host.se_volume ? *scene.host.se_volume : 100.0f;
    return view;
}

void battle_flow_start(Game_Scene& scene) {
    scene.match.spawn_visuals = scene.match.server_build ? 0 : 1;
    sound_scene = &scene;
    set_shot_sound_hook(&play_shot_sound);
}

void battle_flow_stop(const Game_Scene& scene) {
    if (sound_scene != &scene) return;
    sound_scene = nullptr;
    set_shot_sound_hook(nullptr);
}

// --- The scene's states ----------------------------------------------------------------

void Game_Scene::renew_replay(int32_t stage, int32_t mode) {
    // The finished round's replay is written when it was asked for, also when saving
    // was turned off since.
    save_asked_replay();
    if (!ui_savelog(*this)) return;
    build_replay(built_rule, built_entries.data(), static_cast<int32_t>(built_entries.size()),
                 static_cast<int32_t>(built_entries.size()) - 1, stage, mode);
    replay_frame = 1;
    match_over = 0;
    replay_save_state = 0;
}

bool Game_Scene::update_solo_battle(const _INPUTDATA& in) {
    battle_music(*this);
    const bool held = pause_dialog(*this, in, [this] {
        if (stage_number >= STORY_STAGE_FIRST) keep_resume_record(*this);
        if (fade_to(SCENE_TITLE)) start_loader();
    });
    if (held) return true;
    if (stage_number < STORY_STAGE_FIRST && replay_prompt(*this, in)) return false;
    const bool event_was_playing = event_playing(*this);
    int32_t r = step_match(*this, in, stage_number < STORY_STAGE_FIRST);
    // The event's place in the round changes the phase as the step does, and is
    // recorded as its changes are.
    if (event_round_step(*this, event_was_playing) != 0 && r == BATTLE_RESULT_NONE) r = BATTLE_RESULT_STATUS;
    solo_battle_result(*this, r);
    battle_record_frame(*this);
    return true;
}

bool Game_Scene::update_free_battle(const _INPUTDATA& in) {
    battle_music(*this);
    const bool held = pause_dialog(*this, in, [this] {
        menu_cursor = 0;
        if (fade_to(SCENE_FREE_RULES)) start_loader();
    });
    if (held) return true;
    if (replay_prompt(*this, in)) return false;
    const int32_t r = step_match(*this, in, false);
    if (r == BATTLE_RESULT_STATUS) {
        record_status(*this);
    } else if (r != BATTLE_RESULT_NONE) {
        state = SCENE_RETRY_PROMPT;
        menu_page = 1;
        match_over = 1;
    }
    battle_record_frame(*this);
    return true;
}

bool Game_Scene::update_retry_prompt(const _INPUTDATA& in) {
    const Ui_centre c = ui_centre(*this);
    const uint8_t r = ui_dialog_step(DIALOG_KIND_QUESTION, *this, in, c.cx, c.cy);
    if (r == DIALOG_YES) {
        const int32_t stage = replay ? replay->mode : 0;
        const int32_t mode = replay ? replay->level : difficulty;
        renew_replay(stage, mode);
        replay_frame = 1;
        replay_save_state = 0;
        match_over = 0;
        match.start_round(1);
        match.place_players(true);
        state = SCENE_FREE_BATTLE;
    } else if (r == DIALOG_NO) {
        // The fade frees by the battle's state, so the loader tears the battle down.
        menu_cursor = 0;
        state = SCENE_FREE_BATTLE;
        if (fade_to(SCENE_FREE_RULES)) start_loader();
    }
    return true;
}
