/*
 * Turns pointer and direction input into the index of a radio phrase and draws the grid with the
 * chosen phrase lit. An index is column + 2 * row throughout, so the table order is also the
 * screen order. The step keeps no selection of its own: it reads the choice back from the pointer
 * position each frame, and a direction press works by moving the pointer.
 */
#include "client/ui/ui_radio.h"

#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"

namespace {

constexpr const char* PHRASES[RADIO_PHRASE_COUNT] = {
    "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD",  // こんにちは
    "\x82\xB3\x82\xE6\x82\xA4\x82\xC8\x82\xE7",  // さようなら
    "\x82\xCD\x82\xA2",                          // はい
    "\x82\xA2\x82\xA2\x82\xA6",                  // いいえ
    "\x8E\xF3\x91\xF8",                          // 受諾
    "\x8B\x91\x90\xE2",                          // 拒絶
    "\x82\xCD\x82\xAE\x82\xE7\x82\xA9\x82\xB7",  // はぐらかす
    "\x82\xAD\x82\xBE\x82\xE7\x82\xC8\x82\xA2",  // くだらない
    "\x8F\xCE\x82\xA2\x81i\x94\x92\x81j",        // 笑い（白）
    "\x8F\xCE\x82\xA2\x81i\x8D\x95\x81j",        // 笑い（黒）
    "\x93\xC1\x8E\xEA\x82P",                     // 特殊１
    "\x93\xC1\x8E\xEA\x82Q",                     // 特殊２
    "\x93\xC1\x8E\xEA\x82R",                     // 特殊３
    "\x83L\x83\x83\x83\x93\x83Z\x83\x8B",        // キャンセル
};

constexpr int ROWS = 7;

} // namespace

const char* radio_phrase(int index) {
    return index >= 0 && index < RADIO_PHRASE_COUNT ? PHRASES[index] : nullptr;
}

int32_t radio_menu_step(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy) {
    ui_cursor_clamp(scene, input.view_x, input.view_y);
    // Stays 0 when the pointer is over no cell, so a direction press then starts from the first
    // phrase: down gives row 1, index 2.
    int32_t result = 0;
    for (int i = 0; i < ROWS; ++i)
        for (int j = 0; j < 2; ++j) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            if (ui_pointer_in(scene, cx - 128.0f + 128.0f * fj, cy - 112.0f + 32.0f * fi, cx + 128.0f * fj,
                              cy - 80.0f + 32.0f * fi))
                result = j + 2 * i;
        }
    if (scene.direction_hold != 1) return result;

    int row = result / 2, column = result % 2;
    const uint8_t d = input.direction;
    if (d & INPUT_DIR_DOWN)
        row = row >= ROWS - 1 ? 0 : row + 1;
    else if (d & INPUT_DIR_UP)
        row = row <= 0 ? ROWS - 1 : row - 1;
    // Left and right run through the phrases in reading order and stop at the first and last one,
    // while up and down wrap. From index 3 (row 1, column 1) right gives row 2, column 0, index 4.
    if (d & INPUT_DIR_RIGHT) {
        if (column == 0)
            column = 1;
        else if (row < ROWS - 1)
            column = 0, ++row;
    } else if (d & INPUT_DIR_LEFT) {
        if (column == 1)
            column = 0;
        else if (row > 0)
            column = 1, --row;
    }
    // The centre of the new cell, so the next frame's hit test finds the same phrase. With cx 320,
    // cy 240, row 2 and column 1 it is (384, 208), in the cell from (320, 192) to (448, 224).
    scene.cursor_x = static_cast<int32_t>(128.0f * static_cast<float>(column) + (cx - 64.0f));
    scene.cursor_y = static_cast<int32_t>(32.0f * static_cast<float>(row) + (cy - 96.0f));
    return column + 2 * row;
}

void draw_radio_chat_window(const Game_Scene& scene, int8_t selection, float cx, float cy) {
    draw_window_frame(scene, cx - 160.0f, cy - 120.0f, cx + 160.0f, cy + 120.0f);
    const int icx = static_cast<int>(cx), icy = static_cast<int>(cy);
    for (int k = 0; k < RADIO_PHRASE_COUNT; ++k)
        draw_text(scene.font_large, PHRASES[k], (k % 2 == 0 ? icx - 128 : icx), icy - 108 + 32 * (k / 2));
    // The selection must be 0 to 13 for the bar to lie on a phrase. It is half-transparent and
    // drawn after the text, which shows through.
    const float x = cx - 128.0f + 128.0f * static_cast<float>(selection % 2);
    const float y = cy - 108.0f + 32.0f * static_cast<float>(selection / 2);
    fill_rect(ui_device(scene), UI_HIGHLIGHT, x, y, x + 120.0f, y + 24.0f);
}
