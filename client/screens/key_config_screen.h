#pragma once
// The key configuration screen: a modal sub-screen of the title and of the in-battle
// pause menu that rebinds the keyboard, mouse and gamepad controls of the live key
// configuration, sets the analog threshold, the view sensitivity and the view
// Y-inversion, restores the defaults and switches between the three input layouts.
// The live configuration is edited in place; a copy taken when the screen opens is
// put back when the player cancels.
//
// Screen state lives in the scene: menu_cursor is the sub-state (1 browse, 2 wait
// until nothing is held, 3 wait for a press, 5 closed), menu_item the selected item
// (0..26), menu_side the selected button of a value row (0 none, 1 "<<", 2 ">>").
#include "client/config/game_cfg.h"
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;
class Capture_input;

// Sub-states kept in menu_cursor.
inline constexpr int8_t KEY_SCREEN_BROWSE = 1;
inline constexpr int8_t KEY_SCREEN_WAIT_RELEASE = 2;
inline constexpr int8_t KEY_SCREEN_WAIT_PRESS = 3;
inline constexpr int8_t KEY_SCREEN_CLOSED = 5;

// Items of the screen.
inline constexpr int8_t KEY_ITEM_THRESHOLD = 8;
inline constexpr int8_t KEY_ITEM_SENSITIVITY = 9;
inline constexpr int8_t KEY_ITEM_INVERT = 10;
inline constexpr int8_t KEY_ITEM_DEFAULTS = 23;
inline constexpr int8_t KEY_ITEM_OK = 24;
inline constexpr int8_t KEY_ITEM_CANCEL = 25;
inline constexpr int8_t KEY_ITEM_PAGE = 26;

// Results of key_capture_step.
enum : uint8_t {
    KEY_SCREEN_STAY = 0,
    KEY_SCREEN_KEEP = 1,       // closed, changes kept (OK)
    KEY_SCREEN_RESTORE = 2,    // closed, the caller puts the backup back (Cancel, back)
    KEY_SCREEN_PAGE_PAD = 3,   // the page was switched with a gamepad attached (callers treat it as 0)
};

// The devices the screen polls while it waits for a control. Null (the default)
// reads the real input devices; tests install their own.
void set_key_capture_input(Capture_input* input);

// The field an item edits on a page (0 keyboard and mouse, 1 gamepad, 2 gamepad
// with mouse look), null when the item binds no control there.
uint8_t* key_item_field(_KEYCONFIG& keys, int page, int item);

// The defaults of one page: the keyboard codes (page 0) or the gamepad codes
// (pages 1 and 2); every page also resets sensitivity 100, inversion off and
// threshold 32.
void restore_key_page_defaults(_KEYCONFIG& keys, int page);

// Opens the screen: a fresh backup of the live configuration (an older one is
// dropped), the screen marked open, browsing, and the dialog byte set to
// dialog_kind_value (1 on the title, 3 in a battle) so that Escape reaches it.
// menu_item and menu_side keep what they hold. False (nothing opened) when the
// scene was given no live configuration.
bool open_key_config_screen(Game_Scene& scene, uint8_t dialog_kind_value);
// Closes after result 1 or 2: result 2 copies the backup back over the live
// configuration; the backup is freed and the screen marked closed.
void close_key_config_screen(Game_Scene& scene, uint8_t result);

// One update frame of the open screen (the caller has moved and clamped the pointer).
uint8_t key_capture_step(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy);
// Draws the screen for its sub-state; changes nothing.
void draw_key_config_screen(Game_Scene& scene, float cx, float cy);
