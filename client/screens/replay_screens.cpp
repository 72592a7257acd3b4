#include "client/screens/replay_screens.h"

#include "client/battle/battle_update.h"
#include "client/scene/scene.h"
#include "client/scene/scene_draw.h"
#include "client/scene/scene_records.h"
#include "client/screens/menu_input.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"
#include "game/core/sound_output.h"
#include "game/match/match_snapshot.h"
#include "game/replay/replay.h"
#include "game/replay/replay_match.h"
#include "platform/os/console.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t PHASE_INTRO = 0;
constexpr uint8_t LEVEL_NETWORK = 9;          // a network battle's replay: kill-log lines
constexpr uint32_t DEMO_LOCK_PERIOD = 1200;   // the demo's watched machine changes every 20 s
constexpr uint32_t DEMO_LOCK_FRAME = 599;
constexpr size_t NAME_DRAW_MAX = 255;         // bytes of a file name drawn

// 再生するファイルを選択してください
constexpr char TEXT_CHOOSE[] =
    "\x8d\xc4\x90\xb6\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x91\x49\x91\xf0\x82\xb5\x82\xc4\x82\xad"
    "\x82\xbe\x82\xb3\x82\xa2";
// ファイルを再生しますか？
constexpr char TEXT_PLAY[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xc4\x90\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9"
                             "\x81\x48";
// ファイルが開けません
constexpr char TEXT_CANNOT_OPEN[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1";
// リプレイファイルではありません
constexpr char TEXT_NOT_A_REPLAY[] = "\x83\x8a\x83\x76\x83\x8c\x83\x43\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd"
                                     "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// ゲームバージョンが一致しません
constexpr char TEXT_OTHER_VERSION[] = "\x83\x51\x81\x5b\x83\x80\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xaa\x88\xea"
                                      "\x92\x76\x82\xb5\x82\xdc\x82\xb9\x82\xf1";

// The buttons whose hold ends the demo.
constexpr int DEMO_LEAVE_BUTTONS[] = {BUTTON_ATTACK1, BUTTON_ATTACK2, BUTTON_JUMP,    BUTTON_DASH,      BUTTON_AUTOAIM,
                                     BUTTON_OK,      BUTTON_CANCEL,  BUTTON_ATTACK3, BUTTON_RADIOCHAT};

// The list page's window reaches cy + 304: on a screen too low for it the page moves
// up the least that keeps it on the screen (0 or negative).
float list_page_dy(float cy) { return static_cast<float>(ui_fit_move(304, static_cast<int32_t>(cy))); }

// The box of list entry i: column i div 18, row i mod 18.
Menu_box file_box(int i, float cx, float cy) {
    const float left = cx - 312 + 160 * static_cast<float>(i / REPLAY_LIST_ROWS);
    const float top = cy - 176 + list_page_dy(cy) + 24 * static_cast<float>(i % REPLAY_LIST_ROWS);
    return {left, top, left + 160, top + 16};
}

int listed_count(const Game_Scene& s) {
    return static_cast<int>(std::min<size_t>(s.replay_files.size(), REPLAY_LIST_MAX));
}

// A name as it is drawn: cut to the text buffers' length.
std::string drawn_name(const std::string& name) { return name.substr(0, std::min(name.size(), NAME_DRAW_MAX)); }

void start_fade(Game_Scene& s, int32_t target) {
    if (s.fade_to(target)) s.start_loader();
}

// The battle music once the match is past its opening.
void playback_music(const Game_Scene& s) {
    if (s.match.phase != PHASE_INTRO) sound_output().bgm_select_track(battle_music_track(s.match));
}

void list_page(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    if (ui_button_hit(s, in, s.cursor_x, s.cursor_y, cx, cy)) {
        s.menu_cursor = 1;
        s.replay_files.clear();
        s.state = SCENE_TITLE;
        start_fade(s, SCENE_TITLE);
        return;
    }
    const int n = listed_count(s);
    int hovered = -1;
    for (int i = 0; i < n; ++i) {
        if (!menu_pointer_in(s, file_box(i, cx, cy))) continue;
        hovered = i;
        if (s.menu_cursor != i) {
            s.menu_cursor = static_cast<int8_t>(i);
            ui_sound(s, 0);
        }
        break;
    }
    if (const int step = menu_key_step(s, in); step != 0 && n > 0) {
        s.menu_cursor = static_cast<int8_t>(std::clamp(s.menu_cursor + step, 0, n - 1));
        menu_pointer_to(s, file_box(s.menu_cursor, cx, cy));
    }
    if (!ui_decide_pressed(in)) return;
    if (hovered < 0) {
        ui_sound(s, 2);
        return;
    }
    s.replay_file_name = s.replay_files[static_cast<size_t>(hovered)];
    ui_sound(s, 1);
    s.menu_item = REPLAY_ITEM_QUESTION;
}

// Yes on the question: the file is read and checked whole before any match is built
// from it; a refused file is one line on the console and its message on the list.
void play_chosen_file(Game_Scene& s) {
    s.replay = std::make_unique<_REPLAY>();
    const std::string path = replay_folder_under(s.host.base_folder) + "/" + s.replay_file_name;
    std::string why;
    int8_t item = replay_refusal_item(replay_read_file(path, *s.replay, &why));
    if (item == REPLAY_ITEM_QUESTION && !replay_machines_present(s.match, *s.replay, why))
        item = REPLAY_ITEM_OTHER_VERSION;
    if (item == REPLAY_ITEM_QUESTION) {
        start_fade(s, SCENE_REPLAY_PLAY);
        return;
    }
    qv::console_printf("Replay \"%s\" cannot be played: %s\n", s.replay_file_name.c_str(), why.c_str());
    s.replay.reset();
    s.menu_item = item;
}

void question_page(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    const uint8_t r = ui_dialog_step(DIALOG_KIND_QUESTION, s, in, cx, cy);
    if (r == DIALOG_YES) {
        play_chosen_file(s);
    } else if (r == DIALOG_NO) {
        s.menu_item = REPLAY_ITEM_LIST;
        ui_sound(s, 2);
    }
}

bool demo_leave_held(const _INPUTDATA& in) {
    for (int b : DEMO_LEAVE_BUTTONS)
        if (in.buttons[b].frames_held != 0) return true;
    return false;
}

} // namespace

int8_t replay_refusal_item(int read_result) {
    switch (read_result) {
    case REPLAY_READ_OK: return REPLAY_ITEM_QUESTION;
    case REPLAY_READ_CANNOT_OPEN: return REPLAY_ITEM_CANNOT_OPEN;
    case REPLAY_READ_NO_MAGIC: return REPLAY_ITEM_NOT_A_REPLAY;
    case REPLAY_READ_NO_SIGNATURE: return REPLAY_ITEM_NOT_A_REPLAY_2;
    case REPLAY_READ_TOO_OLD: return REPLAY_ITEM_OTHER_VERSION;
    // A damaged file (counts, sizes, records or a match that cannot be played) is no
    // replay this program can show; it is never offered again as a question.
    default: return REPLAY_ITEM_NOT_A_REPLAY;
    }
}

bool replay_machines_present(const _MATCH& match, const _REPLAY& replay, std::string& why) {
    const int32_t count = std::clamp(replay.table.count, 0, TABLE_ENTRIES);
    for (int32_t i = 0; i < count; ++i) {
        const _PLAYERSLOT& slot = replay.table.entries[i].slot;
        if (slot.character == CHARACTER_RANDOM) continue;
        if (!match.resources.roster.status(slot.character, slot.type)) {
            why = "player " + std::to_string(i) + ": machine " + std::to_string(slot.character) + " variant " +
                  std::to_string(slot.type) + " is not loaded";
            return false;
        }
    }
    return true;
}

bool play_replay_frame(Game_Scene& s, const _INPUTDATA& camera_input) {
    _MATCH& m = s.match;
    // The camera runs whether or not it is still in the opening's pan.
    m.update_camera(camera_input);
    if (!s.replay || !m.battle_ready || s.replay_frame > static_cast<uint32_t>(INT32_MAX)) return false;
    const int32_t n = static_cast<int32_t>(s.replay_frame);
    _REPLAY& r = *s.replay;
    if (!replay_chunk_due(r.snapshots, n)) return false;
    _FRAMESTATUS status;
    const bool has_status = replay_chunk_due(r.statuses, n) && replay_read_status(n, r.statuses, status);
    _SNAPSHOT snapshot;
    if (!replay_read_snapshot(n, r.snapshots, snapshot)) return false;
    // A frame that contradicts the match its table made ends the playback (one line).
    std::string why;
    if (!replay_frame_check(m, has_status ? &status : nullptr, snapshot, why)) {
        qv::console_printf("Replay \"%s\" refused: frame %d: %s\n", s.replay_file_name.c_str(), static_cast<int>(n),
                           why.c_str());
        return false;
    }
    const Match_step_view view = battle_step_view(s);
    match_apply_remote_frame(m, has_status ? &status.status : nullptr, snapshot.players,
                             std::min<int32_t>(m.player_count, REPLAY_SNAPSHOT_SLOTS), false, &view, nullptr);
    match_finish_remote_frame(m);
    if (s.difficulty == LEVEL_NETWORK) kill_log_add(s.kill_log, m);
    s.frame_applied = 1;
    ++s.replay_frame;
    return true;
}

// --- The scene's states ------------------------------------------------------------------

bool Game_Scene::update_replay_select(const _INPUTDATA& in) {
    sound_output().bgm_select_track(0);
    // The question moves the pointer itself.
    if (menu_item != REPLAY_ITEM_QUESTION) ui_cursor_clamp(*this, in.view_x, in.view_y);
    const Ui_centre c = ui_centre(*this);
    switch (menu_item) {
    case REPLAY_ITEM_LIST: list_page(*this, in, c.cx, c.cy); break;
    case REPLAY_ITEM_QUESTION: question_page(*this, in, c.cx, c.cy); break;
    case REPLAY_ITEM_CANNOT_OPEN:
    case REPLAY_ITEM_NOT_A_REPLAY:
    case REPLAY_ITEM_NOT_A_REPLAY_2:
    case REPLAY_ITEM_OTHER_VERSION:
        if (ui_decide_pressed(in) || ui_cancel_pressed(in)) {
            menu_item = REPLAY_ITEM_LIST;
            ui_sound(*this, 2);
        }
        break;
    default: break;
    }
    return true;
}

bool Game_Scene::update_replay_play(const _INPUTDATA& in) {
    playback_music(*this);
    if (dialog_kind != 0) {
        // Escape opened the question whether to leave the playback.
        const Ui_centre c = ui_centre(*this);
        const uint8_t r = ui_dialog_step(DIALOG_KIND_QUESTION, *this, in, c.cx, c.cy);
        if (r == DIALOG_YES) {
            dialog_kind = 0;
            start_fade(*this, SCENE_REPLAY_SELECT);
        } else if (r == DIALOG_NO) {
            dialog_kind = 0;
        }
        return true;
    }
    if (!play_replay_frame(*this, in)) start_fade(*this, SCENE_REPLAY_SELECT);
    return true;
}

bool Game_Scene::update_demo_play(const _INPUTDATA& in) {
    playback_music(*this);
    if (demo_leave_held(in)) {
        dialog_kind = 0;
        start_fade(*this, SCENE_TITLE);
        return true;
    }
    // Nobody plays: the camera gets an idle input whose lock button moves the view to
    // another machine now and then.
    _INPUTDATA camera;
    camera.init();
    if (frames_in_state % DEMO_LOCK_PERIOD == DEMO_LOCK_FRAME) camera.buttons[BUTTON_AUTOAIM].frames_held = 1;
    // At the end the loader takes the next saved replay.
    if (!play_replay_frame(*this, camera)) start_fade(*this, SCENE_DEMO_PLAY);
    return true;
}

// --- Drawing -------------------------------------------------------------------------------

bool draw_replay_select_screen(Game_Scene& s, float cx, float cy) {
    const int icx = static_cast<int>(cx), icy = static_cast<int>(cy);
    ui_banner(s, SYSTEX_BANNER_A, 1, cx - 256, 32);
    const char* message = nullptr;
    switch (s.menu_item) {
    case REPLAY_ITEM_LIST: {
        const float dy = list_page_dy(cy);
        draw_window_frame(s, cx - 320, cy - 240 + dy, cx + 320, cy + 304 + dy);
        draw_text(s.font_large, TEXT_CHOOSE, icx - 312, icy - 232 + static_cast<int>(dy));
        const int n = static_cast<int>(s.replay_files.size());
        for (int k = 0; k < n; ++k) {
            const Menu_box b = file_box(k, cx, cy);
            draw_text(s.font_large, drawn_name(s.replay_files[static_cast<size_t>(k)]).c_str(),
                      static_cast<int>(b.left), static_cast<int>(b.top));
            const int cursor = s.menu_cursor;
            if (cursor / REPLAY_LIST_ROWS == k / REPLAY_LIST_ROWS && cursor % REPLAY_LIST_ROWS == k % REPLAY_LIST_ROWS &&
                s.button_hover == 0)
                fill_rect(ui_device(s), UI_HIGHLIGHT, b.left, b.top, b.left + 160, b.top + 16);
        }
        return true;
    }
    case REPLAY_ITEM_QUESTION:
        draw_window_frame(s, cx - 128, cy - 128, cx + 128, cy - 64);
        draw_text(s.font_large, drawn_name(s.replay_file_name).c_str(), icx - 120, icy - 120);
        draw_text(s.font_large, TEXT_PLAY, icx - 120, icy - 104);
        draw_dialog_box(s, cx, cy);
        return true;
    case REPLAY_ITEM_CANNOT_OPEN: message = TEXT_CANNOT_OPEN; break;
    case REPLAY_ITEM_NOT_A_REPLAY:
    case REPLAY_ITEM_NOT_A_REPLAY_2: message = TEXT_NOT_A_REPLAY; break;
    case REPLAY_ITEM_OTHER_VERSION: message = TEXT_OTHER_VERSION; break;
    default: return true;
    }
    draw_window_frame(s, cx - 128, cy - 128, cx + 128, cy - 64);
    draw_text(s.font_large, message, icx - 120, icy - 120);
    return true;
}

void install_replay_screens() { set_scene_screen_draw(SCENE_REPLAY_SELECT, draw_replay_select_screen); }
