#pragma once
// The four pages of the start-up dialog as models: what each page's controls hold,
// filled from the records when the page opens (open) and written back when it is
// committed (commit: a tab change, the start button, or the battle-record button).
// Trackbars write their values at once; so does a preset save.
#include "client/config/game_cfg.h"
#include "client/dialogs/dialog_text.h"
#include "data/save_file.h"
#include "net/messages.h"
#include "net/net_config.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What the dialogs edit, all owned by the shell (the battle record by the scene).
struct Settings_targets {
    _GAMECONFIG& settings;
    _NETCONFIG& connection;                                      // the current connection entry
    const std::vector<std::pair<int, int>>& display_modes;       // the full-screen sizes offered
    std::span<uint8_t, SAVE_BLOCK3_SIZE> battle_record;          // the network battle record, as saved
};

// A message box a dialog raises: caption and text (UTF-8); with a question, OK and
// Cancel, else OK alone.
struct Message_box {
    std::string caption;
    std::string text;
    bool question = false;
};

// Typed values that are out of range keep the old value and raise one of these.
// (The window sizes' range is game.cfg's: SCREEN_WIDTH_MIN and the others.)
inline constexpr int32_t PORT_MIN = 1, PORT_MAX = 65535;
// A network battle waits until the client is `delay` frames ahead and lets it run at
// most 19 ahead, so a larger delay would never let the battle advance.
inline constexpr int32_t DELAY_MIN = 0, DELAY_MAX = 19;

enum : int { TAB_DISPLAY = 0, TAB_SOUND, TAB_INPUT, TAB_NETWORK, TAB_COUNT };

class Display_page {
public:
    bool full_screen = false;                 // "全画面" selected, else "Window"
    uint8_t frame_rate = 1;                   // 1, 2 or 3: "60", "30", "20"
    uint8_t texture = 0;                      // 0 "綺麗", 1 "粗い"
    std::vector<std::string> resolutions;     // "%d x %d " per display mode (CP932 = ASCII)
    int resolution_selected = -1;
    Edit_text resolution{31};                 // the combo's text
    bool backstop = false;
    bool savelog = false;

    // The resolution combo lists the modes and selects the one of the settings' size;
    // a size no mode has is shown as the combo's text, nothing selected.
    void open(const _GAMECONFIG& settings, const std::vector<std::pair<int, int>>& modes);
    void choose_resolution(int index);
    void commit(_GAMECONFIG& settings, std::vector<Message_box>& messages) const;
};

class Sound_page {
public:
    enum : int { BGM = 0, SE, CV };
    int volume[3] = {};          // trackbar positions 0..100
    bool enabled[3] = {};        // "BGM再生", "SE再生", "CV再生"

    void open(const _GAMECONFIG& settings);
    // A trackbar moved: all three positions go into the settings at once.
    void move_trackbar(int which, int position, _GAMECONFIG& settings);
    void commit(_GAMECONFIG& settings) const;
};

class Input_page {
public:
    static constexpr int SENSITIVITY_MIN = 10, SENSITIVITY_MAX = 200;
    int sensitivity_position = 100;   // the trackbar
    int sensitivity_shown = 100;      // the value beside it
    bool invert_y = false;
    bool use_pad = false;             // layout 1 or 2
    bool mouse_look = false;          // layout 2

    void open(const _GAMECONFIG& settings);
    // The trackbar moved: the sensitivity is written at once.
    void move_trackbar(int position, _GAMECONFIG& settings);
    void commit(_GAMECONFIG& settings) const;
};

class Network_page {
public:
    // The password edit takes no more than a hello carries with its terminator, so a
    // password the server could never match is refused while it is typed.
    Edit_text address{31}, port{9}, password{HELLO_PASSWORD_MAX}, name{31}, delay{9};
    std::vector<std::string> preset_labels;   // eight, CP932
    int preset_selected = -1;
    Edit_text preset_text{31};                // the combo's text
    std::string totals;                       // the battle-record totals line (UTF-8)

    void open(const Settings_targets& targets);
    void choose_preset(int index);
    // The preset the combo's text names (its first three characters against "#n "), or -1.
    int named_preset() const;
    // "設定読込み": a used preset's values into the edits.
    void load_preset(const _GAMECONFIG& settings);
    // "設定保存": the edits into the named preset, which becomes used and is relabelled.
    void save_preset(_GAMECONFIG& settings, std::vector<Message_box>& messages);
    // The edits into the current connection entry (its used byte and key rate stay).
    void commit(_NETCONFIG& connection, std::vector<Message_box>& messages) const;

    static std::string preset_label(int index, const _NETCONFIG& preset);
};

// The version label of the start-up dialog (UTF-8).
std::string startup_version_label();
