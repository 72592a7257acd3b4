#pragma once
// The modal dialogs of the battles and the back button of the menus.
//
// dialog_kind (declared with the scene) says which dialog is open: 0 none, 1 the
// pause menu, 2 the quit question, 3 the key configuration opened from the pause
// menu. The yes/no question of other screens is kind 4, passed by its caller. Each
// step takes one frame's input; the drawing reads the same fields.
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;

// Results of ui_dialog_step.
enum : uint8_t {
    DIALOG_NONE = 0,  // not a dialog kind
    DIALOG_YES = 1,   // the first answer (yes, or quit)
    DIALOG_NO = 2,    // the second answer, or the dialog was left
    DIALOG_OPEN = 3,  // the dialog stays open
};

enum : uint8_t {
    DIALOG_KIND_NONE = 0,
    DIALOG_KIND_PAUSE = 1,
    DIALOG_KIND_QUIT = 2,
    DIALOG_KIND_KEYCONFIG = 3,
    DIALOG_KIND_QUESTION = 4,
};

// The key-configuration screen, supplied by its own module: one update frame
// (0 stay, 1 close keeping the changes, 2 close restoring the backup, 3 as 0) and
// its drawing. Until a screen is installed the page stays open and draws nothing;
// Escape still leaves it.
struct Key_config_screen {
    uint8_t (*step)(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy) = nullptr;
    void (*draw)(Game_Scene& scene, float cx, float cy) = nullptr;
};
void set_key_config_screen(const Key_config_screen& screen);
const Key_config_screen& key_config_screen();

// One frame of dialog kind 1..4; DIALOG_NONE for any other kind.
uint8_t ui_dialog_step(uint8_t kind, Game_Scene& scene, const _INPUTDATA& input, float cx, float cy);

// The back button of a screen, box x in (cx + 148, cx + 368), y in (cy + 240, cy + 304),
// tested with the pointer (x, y): inside, the hover flag is set and decide fires it;
// outside, the flag is cleared and cancel fires it. Firing plays the decide sound.
bool ui_button_hit(Game_Scene& scene, const _INPUTDATA& input, int32_t x, int32_t y, float cx, float cy);

// The yes/no buttons with the chosen one lit and marked.
void draw_dialog_box(const Game_Scene& scene, float cx, float cy);
// The page of the open dialog (dialog_kind): pause menu, quit question or key
// configuration; nothing for other values.
void draw_menu_dialog(Game_Scene& scene, float cx, float cy);
