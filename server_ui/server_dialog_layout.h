#pragma once
// Where the server's settings dialog and status window place their controls, in
// dialog units (1.625 pixels with the 13-pixel dialog font, as the client's dialogs
// measure them). Page controls are relative to the page's corner.
#include "platform/ui/ui.h"

namespace server_layout {

inline constexpr float DLU = qv::ui::FONT_PIXELS / 8.0f;
constexpr qv::ui::Rect dlu(float x, float y, float w, float h) { return {x * DLU, y * DLU, w * DLU, h * DLU}; }

// The settings frame.
inline constexpr float FRAME_W = 300 * DLU, FRAME_H = 296 * DLU;
inline constexpr qv::ui::Rect TABS[3] = {dlu(7, 7, 56, 14), dlu(63, 7, 60, 14), dlu(123, 7, 110, 14)};
inline constexpr qv::ui::Rect PAGE = dlu(7, 21, 286, 228);
inline constexpr float VERSION_X = 10 * DLU, VERSION_Y = 252 * DLU;
inline constexpr qv::ui::Rect OPEN = dlu(7, 276, 46, 14), SAVE_AS = dlu(57, 276, 80, 14);
inline constexpr qv::ui::Rect START = dlu(186, 276, 52, 14), EXIT = dlu(241, 276, 52, 14);

constexpr qv::ui::Rect on_page(const qv::ui::Rect& r) { return {PAGE.x + r.x, PAGE.y + r.y, r.w, r.h}; }

// Server page.
inline constexpr qv::ui::Rect PORT = dlu(120, 6, 50, 12), PASSWORD = dlu(120, 22, 110, 12);
inline constexpr qv::ui::Rect MAX_PLAYER = dlu(120, 50, 40, 12), DELAY = dlu(120, 66, 40, 12);
inline constexpr qv::ui::Rect RATES[3] = {dlu(14, 96, 50, 10), dlu(74, 96, 50, 10), dlu(134, 96, 40, 10)};
inline constexpr qv::ui::Rect MAX_SKIP = dlu(236, 94, 40, 12);
inline constexpr qv::ui::Rect NAME = dlu(60, 110, 216, 12), COMMENT = dlu(60, 126, 216, 12);
inline constexpr qv::ui::Rect REGIST = dlu(7, 142, 150, 10), LOG = dlu(7, 196, 150, 10), CHAT = dlu(7, 210, 150, 10);

// Rule page.
inline constexpr qv::ui::Rect GAME_TYPE = dlu(80, 6, 120, 12);
// time, goal, participants, armour, boost, ammunition; then the computer level.
inline constexpr qv::ui::Rect RULE_NUMBERS[6] = {dlu(110, 22, 50, 12), dlu(110, 36, 50, 12), dlu(110, 50, 50, 12),
                                                 dlu(110, 64, 50, 12), dlu(110, 78, 50, 12), dlu(110, 92, 50, 12)};
inline constexpr qv::ui::Rect CPU_LEVEL = dlu(110, 180, 50, 12);
inline constexpr qv::ui::Rect MACHINE_GROUP = dlu(176, 20, 104, 106);
constexpr qv::ui::Rect machine_check(int m) { return dlu(184, 32 + 10.0f * m, 90, 10); }
inline constexpr qv::ui::Rect TEAM_GROUP = dlu(7, 110, 165, 64);
inline constexpr qv::ui::Rect TEAM_CHECKS[4] = {dlu(14, 122, 150, 10), dlu(14, 134, 150, 10), dlu(14, 146, 150, 10),
                                                dlu(14, 158, 150, 10)};
inline constexpr qv::ui::Rect FRIENDLY_FIRE = dlu(7, 198, 200, 10), SELF_DESTRUCT = dlu(7, 212, 270, 10);

// Item, music and map page.
inline constexpr qv::ui::Rect DROP_ON_KILL = dlu(14, 14, 200, 10), TIMED_ITEMS = dlu(14, 26, 200, 10);
inline constexpr qv::ui::Rect INTERVAL = dlu(100, 38, 40, 12);
inline constexpr qv::ui::Rect MUSIC[4] = {dlu(14, 70, 70, 10), dlu(90, 70, 70, 10), dlu(166, 70, 70, 10),
                                          dlu(14, 84, 150, 10)};
inline constexpr qv::ui::Rect MAP_RANDOM = dlu(14, 112, 150, 10);
inline constexpr qv::ui::Rect ROTATION = dlu(14, 136, 100, 84), AVAILABLE = dlu(172, 136, 100, 84);
inline constexpr qv::ui::Rect ADD_MAP = dlu(120, 138, 46, 14), DELETE_MAP = dlu(120, 156, 46, 14);
inline constexpr qv::ui::Rect ALL_MAPS = dlu(120, 174, 46, 14), NO_MAPS = dlu(120, 192, 46, 14);

// The file-name chooser and the status window.
inline constexpr float CHOOSER_W = 240 * DLU, CHOOSER_H = 60 * DLU;
inline constexpr qv::ui::Rect CHOOSER_NAME = dlu(7, 20, 226, 12);
inline constexpr qv::ui::Rect CHOOSER_OK = dlu(126, 40, 50, 14), CHOOSER_CANCEL = dlu(183, 40, 50, 14);
inline constexpr float STATUS_W = 300 * DLU, STATUS_H = 200 * DLU;
inline constexpr qv::ui::Rect STATUS_QUIT = dlu(241, 180, 52, 14);

// A point inside r (its middle, or a little in from its left for boxes at the left) in
// back-buffer pixels, for a window of window_w x window_h client pixels centred on a
// display of display_w x display_h.
struct Point {
    int x, y;
};
inline Point screen_point(const qv::ui::Rect& client, float window_w, float window_h, float display_w,
                          float display_h, bool box_at_left = false) {
    const float left = (display_w - window_w) * 0.5f;
    const float top = (display_h - (window_h + qv::ui::TITLE_BAR_PIXELS)) * 0.5f + qv::ui::TITLE_BAR_PIXELS;
    const float x = box_at_left ? client.x + 8.0f : client.x + client.w * 0.5f;
    return {static_cast<int>(left + x), static_cast<int>(top + client.y + client.h * 0.5f)};
}

} // namespace server_layout
