#pragma once
// Where the start-up dialog's controls lie. Sizes are given in dialog units, as
// Windows dialogs measure them: a quarter of the font's average character width
// across and an eighth of its height down, both 1.625 pixels with the 13-pixel
// dialog font. Page controls are placed relative to the page's corner.
#include "platform/ui/ui.h"

namespace layout {

inline constexpr float DLU = qv::ui::FONT_PIXELS / 8.0f;

constexpr qv::ui::Rect dlu(float x, float y, float w, float h) { return {x * DLU, y * DLU, w * DLU, h * DLU}; }

// The start-up dialog's client area.
inline constexpr float STARTUP_W = 247 * DLU, STARTUP_H = 302 * DLU;
// The tabs, one after another, and the page area below them.
inline constexpr qv::ui::Rect TABS[4] = {dlu(7, 7, 44, 14), dlu(51, 7, 60, 14), dlu(111, 7, 44, 14),
                                         dlu(155, 7, 78, 14)};
inline constexpr qv::ui::Rect PAGE = dlu(7, 21, 233, 204);
inline constexpr float VERSION_X = 10 * DLU, VERSION_Y = 231 * DLU;
inline constexpr qv::ui::Rect START = dlu(130, 280, 52, 14), QUIT = dlu(188, 280, 52, 14);

// A page control's rect within the dialog's client area.
constexpr qv::ui::Rect on_page(const qv::ui::Rect& r) { return {PAGE.x + r.x, PAGE.y + r.y, r.w, r.h}; }

// Display page.
inline constexpr qv::ui::Rect FULL_SCREEN = dlu(14, 18, 60, 10), WINDOW = dlu(80, 18, 60, 10);
inline constexpr qv::ui::Rect FPS[3] = {dlu(14, 48, 30, 10), dlu(54, 48, 30, 10), dlu(94, 48, 30, 10)};
inline constexpr float FPS_NOTE_Y = 60 * DLU;
inline constexpr qv::ui::Rect TEXTURE_FINE = dlu(14, 88, 60, 10), TEXTURE_COARSE = dlu(80, 88, 60, 10);
inline constexpr qv::ui::Rect RESOLUTION = dlu(14, 118, 110, 12);
inline constexpr qv::ui::Rect BACKSTOP = dlu(7, 144, 150, 10), SAVELOG = dlu(7, 160, 150, 10);

// Sound page: per trackbar (BGM, SE, CV) its label, bar, value and check box rows.
inline constexpr float VOLUME_ROWS[3] = {20 * DLU, 82 * DLU, 120 * DLU};
inline constexpr float VOLUME_LABEL_X = 14 * DLU, VOLUME_BAR_X = 56 * DLU, VOLUME_BAR_W = 120 * DLU;
inline constexpr float VOLUME_VALUE_X = 182 * DLU, VOLUME_CHECK_DY = 15 * DLU;
// The check box under trackbar i (its box at the left).
constexpr qv::ui::Rect volume_check(int i) {
    return {VOLUME_LABEL_X, VOLUME_ROWS[i] + VOLUME_CHECK_DY, 60 * DLU, qv::ui::TITLE_BAR_PIXELS};
}

// Input page.
inline constexpr qv::ui::Rect SENSITIVITY_BAR = dlu(56, 18, 120, 10);
inline constexpr qv::ui::Rect INVERT_Y = dlu(14, 34, 100, 10);
inline constexpr qv::ui::Rect KEYBOARD_KEYS = dlu(14, 74, 80, 14), RADIO_KEYS = dlu(119, 74, 80, 14);
inline constexpr qv::ui::Rect USE_PAD = dlu(14, 112, 150, 10), MOUSE_LOOK = dlu(14, 126, 150, 10);
inline constexpr qv::ui::Rect PAD_KEYS = dlu(14, 162, 80, 14);

// Network page: the five edits in their order (address, port, password, name, delay).
inline constexpr qv::ui::Rect NET_EDITS[5] = {dlu(78, 20, 110, 12), dlu(78, 36, 50, 12), dlu(78, 52, 110, 12),
                                              dlu(78, 68, 110, 12), dlu(78, 84, 50, 12)};
inline constexpr qv::ui::Rect PRESETS = dlu(14, 104, 100, 12);
inline constexpr qv::ui::Rect LOAD_PRESET = dlu(118, 103, 46, 14), SAVE_PRESET = dlu(166, 103, 46, 14);
inline constexpr qv::ui::Rect RECORD_DETAIL = dlu(166, 178, 46, 14);

// Battle-record dialog: its given size, widened where its widest line (the rule of
// 102 hyphens, in the monospaced dialog font) would not fit between the margins, so
// that no line wraps; never wider than the display.
inline constexpr float RECORD_W = 349 * DLU, RECORD_H = 351 * DLU, RECORD_MARGIN = 7 * DLU;
constexpr float battle_record_width(float widest_line, float display_w) {
    const float fitting = widest_line + 2 * RECORD_MARGIN;
    const float width = fitting > RECORD_W ? fitting : RECORD_W;
    return width < display_w ? width : display_w;
}

// A point inside r (its middle, or a little in from its left for check boxes and radio
// buttons, whose box is at the left), in back-buffer pixels, for a start-up dialog
// centred on a display of display_w x display_h.
struct Point {
    int x, y;
};
inline Point screen_point(const qv::ui::Rect& client, float display_w, float display_h, bool box_at_left = false) {
    const float left = (display_w - STARTUP_W) * 0.5f;
    const float top = (display_h - (STARTUP_H + qv::ui::TITLE_BAR_PIXELS)) * 0.5f + qv::ui::TITLE_BAR_PIXELS;
    const float x = box_at_left ? client.x + 8.0f : client.x + client.w * 0.5f;
    return {static_cast<int>(left + x), static_cast<int>(top + client.y + client.h * 0.5f)};
}

} // namespace layout
