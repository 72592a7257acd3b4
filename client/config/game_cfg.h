#pragma once
// The client's settings file "game.cfg": display, sound, the key configuration and
// eight connection presets.
#include "net/net_config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)

// One key configuration: 57 one-byte input codes, then the analog threshold.
struct _KEYCONFIG {
    uint8_t layout;                // 0 keyboard and mouse, 1 gamepad, 2 gamepad with mouse look
    uint8_t pad_left, pad_right, pad_up, pad_down;
    uint8_t pad_view_left, pad_view_right, pad_view_up, pad_view_down;
    uint8_t pad_attack1, pad_attack2, pad_jump, pad_dash, pad_autoaim, pad_ok, pad_cancel, pad_attack3,
        pad_radiochat, pad_help, pad_tab, pad_esc;
    uint8_t key_left, key_right, key_up, key_down;
    uint8_t key_attack1, key_attack2, key_jump, key_dash, key_autoaim, key_ok, key_cancel, key_attack3,
        key_radiochat, key_help;
    uint8_t radio_keys[10];        // radio-chat trigger keys (not stored in the file)
    uint8_t radio_messages[10];    // phrase number of each trigger key
    uint8_t mouse_sensitivity;     // percent
    uint8_t invert_y;
    int32_t analog_threshold;      // 0 to 128
};
// The phrases a trigger key can carry (1..13; 0 is a key with no phrase).
inline constexpr int RADIO_DIALOG_PHRASES = 13;
static_assert(offsetof(_KEYCONFIG, pad_esc) == 20);
static_assert(offsetof(_KEYCONFIG, key_left) == 21);
static_assert(offsetof(_KEYCONFIG, key_help) == 34);
static_assert(offsetof(_KEYCONFIG, radio_keys) == 35);
static_assert(offsetof(_KEYCONFIG, radio_messages) == 45);
static_assert(offsetof(_KEYCONFIG, mouse_sensitivity) == 55);
static_assert(offsetof(_KEYCONFIG, invert_y) == 56);
static_assert(sizeof(_KEYCONFIG) == 61);

struct _GAMECONFIG {
    uint8_t screen_mode;           // 1 full screen, 0 window
    uint8_t screen_size;           // kept and written back only
    uint8_t screen_fps;            // frame-rate mode 1-3
    uint8_t screen_textuer;        // character texture quality
    int32_t screen_width;
    int32_t screen_height;
    _NETCONFIG presets[8];
    uint8_t bgm, bgm_volume, se, se_volume, cv, cv_volume;
    _KEYCONFIG keyconfig;
    uint8_t savelog;
    uint8_t backstop;
};
static_assert(offsetof(_GAMECONFIG, presets) == 12);
static_assert(offsetof(_GAMECONFIG, keyconfig) == 12 + 8 * sizeof(_NETCONFIG) + 6);

#pragma pack(pop)

void default_key_config(_KEYCONFIG& keys);
void default_keyboard_keys(_KEYCONFIG& keys);   // entries 21-34 only
void default_pad_keys(_KEYCONFIG& keys);        // entries 1-20 only, view directions reversed

#include "data/text_block.h"

// What a settings parser did not know: a setting or block name, or the key or
// gamepad name given to a key, each as the line about them shows it. The setting
// concerned keeps the value it had.
using Cfg_unknown_names = std::vector<std::string>;

// Parser of a "keyconfig" block.
class Game_cfg_keycfg final : public ModelImportBase {
public:
    _KEYCONFIG keys{};
    Cfg_unknown_names unknown;
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// Parser of a "network#n" block. The one record is carried from block to block: a
// key a block leaves out keeps the value of the block read before it (the preset
// defaults for the first block).
class Game_cfg_network final : public ModelImportBase {
public:
    _NETCONFIG net{};
    Cfg_unknown_names unknown;
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// Parser of the "GameConfig" block: one settings record being filled.
class Game_cfg_item final : public ModelImportBase {
public:
    Game_cfg_item();
    // The defaults of a new settings record: all presets unused with the preset
    // defaults, the default key configuration.
    static void set_defaults(_GAMECONFIG& config);

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

    _GAMECONFIG config{};
    Game_cfg_network network;
    Game_cfg_keycfg keycfg;
    // Every unknown name of the settings block and the blocks inside it, in file order.
    Cfg_unknown_names unknown;
};

// The window sizes the screens can use. Every screen keeps its controls and texts on
// the screen and clear of each other from 800 x 600 up (smaller, the solo menu's
// banner, the lobby's full list and the key configuration's buttons leave the
// screen). Above, the display bounds the size; without a display known, the largest
// size kept is 8192 x 8192.
inline constexpr int32_t SCREEN_WIDTH_MIN = 800, SCREEN_WIDTH_MAX = 8192;
inline constexpr int32_t SCREEN_HEIGHT_MIN = 600, SCREEN_HEIGHT_MAX = 8192;
struct Screen_bound {
    int32_t width = SCREEN_WIDTH_MAX, height = SCREEN_HEIGHT_MAX;
};
// The display's size as the bound of the window sizes: never below the smallest
// usable size (a small display gets that one) nor above the largest.
Screen_bound screen_bound_of_display(int32_t width, int32_t height);
// True when the screens can use w x h under the bound.
bool screen_size_usable(int32_t width, int32_t height, Screen_bound bound);
// The usable size nearest to w x h: each side brought into its range.
void nearest_usable_screen_size(int32_t& width, int32_t& height, Screen_bound bound);

// Bring every value of a settings record into its range: a value out of range takes
// its default, with one line printed naming the key; a window size the screens cannot
// use takes the nearest one they can (under `bound`), with one line. Returns the
// number of values fixed.
int validate_game_config(_GAMECONFIG& config, Screen_bound bound = {});

// What the last load found.
enum class Cfg_file_state : uint8_t {
    missing,        // no file: the defaults, without a word; the next write makes one
    read,           // a whole settings block was read
    damaged_kept,   // not usable as settings, or holding names the reader does not know:
                    // said in one line, and a copy kept beside it
    damaged_left,   // as damaged_kept, but no copy could be made: it must not be replaced
    not_regular,    // a pipe, a folder or a device: said in one line, never read, kept or written
};

// The largest settings file read; a settings file is a few kilobytes.
constexpr size_t GAME_CFG_MAX_SIZE = 1u << 20;

// Reading and writing "game.cfg" in the working folder (tests pass another path).
class Game_cfg final : public ModelImportBase {
public:
    // True when the file was read; the whole record parsed (defaults for what the
    // file leaves out) is then copied to settings. False leaves settings untouched.
    // A file that is there but is not usable as settings (empty, garbage, cut short,
    // too large or unreadable) is said in one line and kept as a copy (see
    // keep_file_beside) before anything can replace it; file_state tells which case.
    // A file holding names the reader does not know (a mistyped setting, key or block
    // name) is read, those settings keeping their values, and kept in the same way,
    // with one line naming them.
    bool load(_GAMECONFIG& settings, const char* path = "game.cfg");
    // The largest window size a loaded file may keep (the display's, where known).
    Screen_bound screen_bound;
    // Write the whole file beside the old one, flush it to the disk and rename it over
    // the old one (through a symbolic link, the file it names); false, with one line
    // giving the reason, when it cannot be written (the old file then stays). A file
    // made read-only (no write permission, or none for this user) or one that is not a
    // regular file is never written: read_only_refused is then set.
    bool save(const _GAMECONFIG& settings, const char* path = "game.cfg");
    // Parse settings text as the file holds it (lines of at most 1023 bytes); the
    // unknown names are said in one line.
    void parse_text(std::string_view text);

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list&, Line_pos&, Line_pos) override { return ignore_line(); }

    Game_cfg_item item;
    Cfg_file_state file_state = Cfg_file_state::missing;
    bool read_only_refused = false;

private:
    void parse_lines_of(std::string_view text);
    // For a file that is not usable as settings (what, outcome) and for the unknown
    // names it holds: one copy of it kept beside it, and one line for each.
    void keep_damaged_file(const char* path, const char* what, const char* outcome);

    bool settings_block_seen_ = false;
    bool settings_block_closed_ = false;
};
