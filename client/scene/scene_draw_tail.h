#pragma once
// The part of every drawn frame that follows the state's own screen: the
// replay-saving notice, the chat entry, the chat window and the battle log. The chat window and
// the battle log are laid out into text pieces first (pure, so their rows, widths
// and colours can be checked without a device), then drawn with the small font.
#include "client/ui/ui_common.h"
#include "net/messages.h"

#include <array>
#include <cstddef>
#include <cstdint>

class Game_Scene;
struct _KILLLINE;

// One text of the tail: drawn white, with the fixed shadow (plain) or a shadow of
// the given colour.
struct Tail_text {
    char text[128] = {};
    int x = 0, y = 0;
    bool plain = true;
    Ui_rgba shadow{0, 0, 0, 0};
};

inline constexpr int CHAT_SLOTS = 10;
inline constexpr int CHAT_WRAP_WIDTH = 432;
// The chat window's top edge stands this far above the screen's bottom.
inline constexpr int CHAT_LOG_RISE = 256;

// Where the chat windows (the log, the entry and the lobby's chat hint) stand across
// the screen: from left to right, their texts 8 pixels in.
struct Chat_columns {
    int left = 32, right = 480;
    int wrap_width() const { return right - left - 16; }
};
// The chat windows' columns in this frame: on the left, except on the lobby's rule
// pages where the page's window would lie under them (screens less than 736 pixels
// high, or narrow): there they stand right of the page, as wide as the screen leaves.
Chat_columns chat_columns(const Game_Scene& scene, const Ui_centre& c);

// The chat window's texts: up to ten rows counted upward from y = H - 136, newest
// line lowest. A line too wide for one row takes two: name and the part of the text
// that fits in 426 - name width pixels (the wrap width less 6), and below it the rest.
struct Chat_layout {
    std::array<Tail_text, 3 * CHAT_SLOTS> pieces{};
    int count = 0;
};
// lines[0] is the oldest; names and texts are read only within their fields.
void layout_chat_log(const _CHATDATA* lines, size_t line_count, int32_t screen_height, Chat_layout& out,
                     const Chat_columns& columns = {});

// One battle-log line's texts from x = 40 at height y: names white with a team
// shadow, joining words plain. An unknown kind gives no texts.
struct Kill_line_layout {
    std::array<Tail_text, 7> pieces{};
    int count = 0;
};
void layout_kill_line(const _KILLLINE& line, bool free_for_all, int y, Kill_line_layout& out);

// While the scene's replay-saving notice counts down: "REPLAY SAVE ON" or
// "REPLAY SAVE OFF" (the setting as it is now) with the large font, centred in a
// small window frame at the screen centre, so it reads over any screen.
void draw_replay_save_notice(Game_Scene& scene, float cx, float cy);

// While a failed replay save is being reported (the scene's failure timer): "the
// replay could not be saved" in the frame at the bottom of the screen where the battle
// said it would be saved.
void draw_replay_failed_notice(Game_Scene& scene, const Ui_centre& c);

void draw_scene_tail(Game_Scene& scene, const Ui_centre& c);
