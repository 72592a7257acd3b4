/*
 * Offers to save the replay once a recorded battle has reached a result phase. The step moves
 * replay_save_state from 0 to 1 on decide, and the answer takes it to 2 or back to 0; the drawing
 * follows the same state and phase. While asking, input goes to the shared yes/no dialog, so
 * scene.dialog_cursor and the pointer are in use.
 */
#include "client/ui/ui_replay_prompt.h"

#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_dialog.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"

namespace {

// リプレイファイルを保存しますか？
constexpr char ASK[] = "\x83\x8A\x83v\x83\x8C\x83\x43\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x95\xDB\x91\xB6\x82\xB5\x82\xDC"
                       "\x82\xB7\x82\xA9\x81H";
// リプレイファイルを保存します
constexpr char WILL_SAVE[] = "\x83\x8A\x83v\x83\x8C\x83\x43\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x95\xDB\x91\xB6\x82\xB5"
                             "\x82\xDC\x82\xB7";
// リプレイファイルを保存する場合は
constexpr char HINT_1[] = "\x83\x8A\x83v\x83\x8C\x83\x43\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x95\xDB\x91\xB6\x82\xB7\x82"
                          "\xE9\x8F\xEA\x8D\x87\x82\xCD";
// 決定ボタンを押してください
constexpr char HINT_2[] = "\x8C\x88\x92\xE8\x83{\x83^\x83\x93\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82"
                          "\xA2";

} // namespace

bool replay_prompt_phase(int32_t phase) {
    return phase == 3 || phase == 4 || phase == 5 || phase == 9 || phase == 17;
}

uint8_t replay_save_prompt_step(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy) {
    if (!ui_recording(scene)) return 0;
    if (scene.replay_save_state == 1) {
        const uint8_t r = ui_dialog_step(DIALOG_KIND_QUESTION, scene, input, cx, cy);
        if (r == DIALOG_YES) scene.replay_save_state = 2;
        if (r == DIALOG_NO) scene.replay_save_state = 0;
        // The frame counts as used even when the answer has just closed the question, so the
        // caller can keep that press from acting elsewhere.
        return 1;
    }
    // After a no the state is 0 again and decide can reopen the question; after a yes it is 2 and
    // the question stays closed.
    if (scene.replay_save_state == 0 && replay_prompt_phase(scene.match.phase) && ui_decide_pressed(input)) {
        scene.replay_save_state = 1;
        return 1;
    }
    return 0;
}

bool draw_replay_save_prompt(const Game_Scene& scene, float cx, float cy) {
    if (!ui_recording(scene)) return false;
    const int icx = static_cast<int>(cx), icy = static_cast<int>(cy);
    const float h = static_cast<float>(scene.host.screen_height);
    const int ih = scene.host.screen_height;
    // Tested before the phase, as in the step, so an open question stays on screen even if the
    // phase changes.
    if (scene.replay_save_state == 1) {
        draw_window_frame(scene, cx - 160.0f, cy - 192.0f, cx + 160.0f, cy - 128.0f);
        draw_text(scene.font_large, ASK, icx - 148, icy - 186);
        draw_dialog_box(scene, cx, cy);
        draw_cursor(scene, static_cast<float>(scene.cursor_x), static_cast<float>(scene.cursor_y));
        return true;
    }
    if (!replay_prompt_phase(scene.match.phase)) return false;
    // The hint hangs from the bottom edge, not from the centre: on a screen 480 high it covers y
    // 384 to 448, with its text at 396 and 412.
    draw_window_frame(scene, cx - 160.0f, h - 96.0f, cx + 160.0f, h - 32.0f);
    if (scene.replay_save_state == 2) {
        draw_text(scene.font_large, WILL_SAVE, icx - 144, ih - 84);
    } else {
        draw_text(scene.font_large, HINT_1, icx - 144, ih - 84);
        draw_text(scene.font_large, HINT_2, icx - 144, ih - 68);
    }
    // The hint does not take over the screen, so it reports false like drawing nothing.
    return false;
}
