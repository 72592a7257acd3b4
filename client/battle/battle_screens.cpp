// The battle states of the scene draw, one section per state, each in a fixed order:
// the match view and its phase overlay, the opening (versus splash and goal panel),
// the Tab boards, the story mission panel and ending, the rankings, the story event,
// the radio menu, the music notice, the replay-save question and the pause layer.
// The frame then paints the common tail; a section returns true when the pointer
// goes on top.
#include "client/battle/battle_panels.h"
#include "client/battle/match_view.h"
#include "client/event/event_scene.h"

#include "client/shell/client_sound.h"
#include "client/scene/scene.h"
#include "client/scene/scene_draw.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_radio.h"
#include "client/ui/ui_replay_prompt.h"
#include "client/ui/ui_window_frame.h"
#include "game/match/match.h"
#include "game/player/player_update.h"
#include "game/records/game_type.h"

#include <cstring>

namespace {

constexpr size_t MISSION_SLICE = 28;   // bytes of mission text per line

struct Battle_frame {
    Game_Scene& scene;
    float cx, cy, W, H;

    _MATCH& match() const { return scene.match; }
    bool free_for_all() const { return game_type_free_for_all(scene.match.game_type); }
};

Battle_frame frame_of(Game_Scene& scene, float cx, float cy) {
    return {scene, cx, cy, static_cast<float>(scene.host.screen_width), static_cast<float>(scene.host.screen_height)};
}

void overlay(const Battle_frame& b) {
    if (!b.match().battle_ready) return;
    draw_match_overlay(b.match(), ui_device(b.scene), battle_hud_screen(b.scene));
}

// The match view (its score hidden only in the retry prompt), then the overlay.
void battle_view(const Battle_frame& b) {
    draw_battle_view(b.scene);
    overlay(b);
}

// The opening of a team match: the versus splash and the goal panel. False when the
// match is past its opening or is a free-for-all.
bool opening(const Battle_frame& b) {
    if (b.match().phase != 0 || b.free_for_all()) return false;
    draw_versus_splash(b.scene, b.cx, b.cy);
    draw_trial_goal_panel(b.scene, 0, b.cx - 320.0f, b.cy + 128.0f);
    return true;
}

void pointer(const Battle_frame& b) {
    draw_cursor(b.scene, static_cast<float>(b.scene.cursor_x), static_cast<float>(b.scene.cursor_y));
}

// The phrase window while the local machine has it open, with the pointer when no
// dialog is.
void radio_menu(const Battle_frame& b) {
    const _PLAYERDATA* own = b.match().player(b.match().local_player);
    if (!own || own->voice.chat_state != CHAT_WINDOW_OPEN) return;
    draw_radio_chat_window(b.scene, b.scene.menu_side, b.cx, b.cy);
    if (dialog_kind == 0) pointer(b);
}

void music_notice(const Battle_frame& b) {
    draw_bgm_notice(b.scene, b.match().phase == 1, static_cast<int32_t>(b.cx), b.scene.host.screen_height);
}

void dim(const Battle_frame& b) { fill_rect(ui_device(b.scene), UI_DIM, -10.0f, -10.0f, b.W + 10.0f, b.H + 10.0f); }

// The open dialog over the dimmed battle, the quit question under its banner (row
// `row` of `sheet`). Returns whether the pointer goes on top.
bool pause_layer(const Battle_frame& b, int sheet, int row) {
    if (dialog_kind == 0) return false;
    dim(b);
    if (dialog_kind == DIALOG_KIND_QUIT) ui_banner(b.scene, sheet, row, b.cx - 256.0f, b.cy - 128.0f, UI_GREY_FLAGS);
    draw_menu_dialog(b.scene, b.cx, b.cy);
    return true;
}

// A yes/no question over the dimmed battle under row `row` of banner sheet A; the
// pointer goes on top.
bool question_layer(const Battle_frame& b, int row) {
    dim(b);
    ui_banner(b.scene, SYSTEX_BANNER_A, row, b.cx - 256.0f, b.cy - 128.0f, UI_GREY_FLAGS);
    draw_dialog_box(b.scene, b.cx, b.cy);
    return true;
}

// ---- the solo battle's own pieces ------------------------------------------------------

// The stage's mission: a text box under a picture of the opponent the stage names.
void mission_panel(const Battle_frame& b, float ox, float oy) {
    Game_Scene& s = b.scene;
    const float x = b.cx + ox, y = b.cy + oy;
    draw_window_frame(s, x - 128.0f, y + 80.0f, x + 128.0f, y + 160.0f);
    draw_window_frame(s, x - 128.0f, y - 192.0f, x + 128.0f, y + 64.0f);
    const char* text = s.match.resources.game_flow_text;
    const size_t length = strnlen(text, sizeof s.match.resources.game_flow_text);
    if (length > 0) {
        const size_t slices = (length - 1) / MISSION_SLICE + 1;
        for (size_t i = 0; i < slices; ++i) {
            // A slice may end inside a double-byte character; the text drawing copes
            // with a lone lead byte at the end.
            char line[MISSION_SLICE + 1] = {};
            const size_t from = i * MISSION_SLICE;
            std::memcpy(line, text + from, std::min(MISSION_SLICE, length - from));
            draw_text_rgba(s.font_large, line, static_cast<int>(x - 112.0f), static_cast<int>(y + 96.0f) + 16 * static_cast<int>(i),
                           UI_LIME.r, UI_LIME.g, UI_LIME.b, UI_LIME.a, 1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    // The opponent the stage names (player 0 is the local machine). A stage record
    // naming a machine the match does not have shows no picture.
    const _PLAYERDATA* rival = s.match.player(int32_t{s.match.resources.game_flow_player} + 1);
    if (!rival) return;
    draw_preview_model(s, rival->match.colour);
    Texture_holder target;
    target.texture = s.preview_target.texture;
    target.name = "preview";
    const float l = x - 128.0f, t = y - 192.0f, r = x + 128.0f, bt = y + 64.0f;
    const qv::gfx::Tl_vertex quad[4] = {
        {l, t, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 0.0f},
        {l, bt, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 1.0f},
        {r, bt, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 1.0f},
        {r, t, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 0.0f},
    };
    draw_textured_quad(ui_device(s), target, quad);
}

// The story ending: the closing picture, faded in and out in a 390-frame cycle up to
// frame 1560, then shown once more and, from frame 2000, without the fade-out.
void story_ending(const Battle_frame& b) {
    const uint32_t t = b.match().frame_counter;
    const uint32_t s = t < 1560 ? t % 390 : t - 1560;
    draw_preview_model_screen_aspect(b.scene, ((s >= 120 && s <= 300) || s >= 390) ? 1 : 0);
    qv::gfx::Device* device = ui_device(b.scene);
    const auto black = [&](uint32_t alpha) {
        fill_rect(device, alpha << 24, -10.0f, -10.0f, b.W + 10.0f, b.H + 10.0f);
    };
    if (s < 60) black(255 - s * 255 / 60);
    if (t < 2000) {
        if (s > 360)
            black(255);
        else if (s > 300)
            black((s - 300) * 255 / 60);
    }
}

bool shows_run_ranking(const _MATCH& m) {
    return m.phase == 16 || m.phase == 26 || (m.phase == 25 && m.frame_counter > 3400);
}

// ---- sections ---------------------------------------------------------------------------

bool solo_battle(Game_Scene& scene, float cx, float cy) {
    const Battle_frame b = frame_of(scene, cx, cy);
    _MATCH& m = b.match();
    if (m.phase == 25) {
        story_ending(b);
    } else {
        draw_battle_view(scene);
        float ox = 0.0f, oy = 0.0f;
        bool panel = false;
        if (!opening(b) && scene.tab_held) {
            if (m.mode >= 256) {
                if (!scene.event_players) {
                    draw_story_board(scene, cx, cy);
                    ox = b.W * 0.25f;
                    oy = -64.0f;
                    panel = true;
                }
            } else {
                draw_team_status_board(scene);
                draw_trial_goal_panel(scene, 1, b.W - 320.0f, b.H - 240.0f);
            }
        }
        if (m.phase == 12 || m.phase == 13 || panel) mission_panel(b, ox, oy);
    }
    overlay(b);
    if (shows_run_ranking(m)) {
        if (m.mode >= 256)
            draw_story_ranking(scene, scene.difficulty, static_cast<int32_t>(scene.frames_in_state), scene.last_rank,
                               cx, cy);
        else
            draw_trial_ranking(scene, scene.difficulty, static_cast<int32_t>(scene.frames_in_state), scene.last_rank,
                               1, cx, cy);
    }
    if (event_playing(scene)) scene.draw_event(cx, cy);
    radio_menu(b);
    music_notice(b);
    if (scene.stage_number < 256 && draw_replay_save_prompt(scene, cx, cy)) return false;
    return pause_layer(b, SYSTEX_BANNER_B, 6);
}

bool retry_prompt(Game_Scene& scene, float cx, float cy) {
    const Battle_frame b = frame_of(scene, cx, cy);
    draw_battle_view(scene);   // score hidden, no overlay
    return question_layer(b, 3);
}

bool free_battle(Game_Scene& scene, float cx, float cy) {
    const Battle_frame b = frame_of(scene, cx, cy);
    battle_view(b);
    if (!opening(b) && scene.tab_held) {
        draw_team_result_board(scene, 0);
        draw_trial_goal_panel(scene, 1, b.W - 320.0f, b.H - 240.0f);
    }
    radio_menu(b);
    music_notice(b);
    if (draw_replay_save_prompt(scene, cx, cy)) return false;
    return pause_layer(b, SYSTEX_BANNER_A, 4);
}

bool net_battle(Game_Scene& scene, float cx, float cy) {
    if (scene.frame_applied != 1) return false;   // nothing of the match until its first frame
    const Battle_frame b = frame_of(scene, cx, cy);
    _MATCH& m = b.match();
    battle_view(b);
    if (m.phase == 0) {
        if (!b.free_for_all()) draw_versus_splash(scene, cx, cy);
        draw_match_in_progress_notice(scene, 1, cx - 320.0f, cy + 128.0f);
    } else if ((m.phase == 4 || m.phase == 5) && m.frame_counter > 180) {
        draw_team_result_board(scene, 1);
        draw_match_in_progress_notice(scene, 1, b.W - 320.0f, b.H - 240.0f);
    } else if (scene.tab_held) {
        draw_team_result_board(scene, 0);
        draw_match_in_progress_notice(scene, 1, b.W - 320.0f, b.H - 240.0f);
    }
    if (m.local_player >= 0) radio_menu(b);   // a watching client has no machine to talk with
    music_notice(b);
    return pause_layer(b, SYSTEX_BANNER_B, 7);
}

bool net_battle_end(Game_Scene& scene, float cx, float cy) {
    draw_battle_view(scene);
    draw_replay_save_prompt(scene, cx, cy);
    return true;
}

bool replay_play(Game_Scene& scene, float cx, float cy) {
    const Battle_frame b = frame_of(scene, cx, cy);
    battle_view(b);
    if (!opening(b) && scene.tab_held) {
        if (scene.difficulty > 2)
            draw_team_result_board(scene, 0);
        else
            draw_team_status_board(scene);
        draw_trial_goal_panel(scene, 1, b.W - 320.0f, b.H - 240.0f);
    }
    music_notice(b);
    if (dialog_kind == 0) return false;
    return question_layer(b, 6);
}

bool demo_play(Game_Scene& scene, float cx, float cy) {
    const Battle_frame b = frame_of(scene, cx, cy);
    battle_view(b);
    opening(b);
    music_notice(b);
    ui_banner(scene, SYSTEX_BANNER_A, 5, cx - 256.0f, b.H - 80.0f, 0);
    return false;
}

} // namespace

void install_battle_screens() {
    set_scene_screen_draw(SCENE_SOLO_BATTLE, solo_battle);
    set_scene_screen_draw(SCENE_RETRY_PROMPT, retry_prompt);
    set_scene_screen_draw(SCENE_FREE_BATTLE, free_battle);
    set_scene_screen_draw(SCENE_NET_BATTLE, net_battle);
    set_scene_screen_draw(SCENE_NET_BATTLE_END, net_battle_end);
    set_scene_screen_draw(SCENE_REPLAY_PLAY, replay_play);
    set_scene_screen_draw(SCENE_DEMO_PLAY, demo_play);
}
