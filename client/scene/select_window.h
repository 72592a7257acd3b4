#pragma once
// The character-selection window record the scene holds: the local player's slot,
// the window's mode, cursor and counters, the texture tables it draws from and the
// description text of the machine under the cursor. The scene's transitions open it
// for the single-player selection and for the lobby; the window's own update and
// drawing work on it.
//
// The window serves two screens: the single-player selection (roster, confirm, a
// three-second countdown, then the battle) and the network lobby (an entry menu of
// join / watch / leave, the roster, a team choice in team games, confirm, countdown,
// ready). Positions are offsets from the screen centre (cx, cy), integers.
#include "game/records/input_record.h"
#include "game/records/rule_records.h"

#include <cstdint>
#include <functional>

struct Texture_holder;
struct _SPRITEPARAM;
class Game_Scene;
namespace qv::gfx {
class Device;
}

// Window modes (fixed values; 2, 3 and 7 to 9 are not used).
enum : int32_t {
    SELECTWIN_MENU = 0,
    SELECTWIN_ROSTER = 1,
    SELECTWIN_TEAM = 4,
    SELECTWIN_CONFIRM = 5,
    SELECTWIN_WATCH = 6,
    SELECTWIN_COUNTDOWN = 10,
    SELECTWIN_READY = 11,
};

constexpr int SELECTWIN_TEXT_SIZE = 512;
// Roster cells at most (the last one of a roster is the random cell).
constexpr int32_t SELECT_ROSTER_CELLS = 10;
// Machines a roster names (0..8); 9 stands for a random choice.
constexpr int32_t SELECT_MACHINES = 9;
constexpr int32_t SELECT_MACHINE_RANDOM = 9;
// What choosing the random cell stores as type and colour.
constexpr int32_t SELECT_RANDOM_TYPE = 3;
constexpr int32_t SELECT_RANDOM_COLOUR = 4;
// Frames of the countdown between the confirmation and the start.
constexpr int32_t SELECT_COUNTDOWN_FRAMES = 180;
// The voice key a machine says when it is confirmed.
constexpr int32_t SELECT_VOICE_KEY = 0x1001;

// Progress bits of the records block that lengthen the roster (the highest set wins).
constexpr uint32_t SELECT_FLAG_ROSTER_8 = 0x1000;
constexpr uint32_t SELECT_FLAG_ROSTER_9 = 0x2000;
constexpr uint32_t SELECT_FLAG_ROSTER_10 = 0x4000;

struct _SELECTWINDOW {
    _PLAYERSLOT slot{};                        // the local player's slot as the window edits it
    int32_t solo = 0;                          // 1 single-player selection, 0 network lobby
    int32_t mode = SELECTWIN_MENU;
    int32_t cursor = 0;
    int32_t count = 0;                         // frames since the last cursor or mode change
    uint8_t back_hover = 0;
    uint8_t match_running = 0;                 // the server reports a running match
    const Texture_holder* system_textures = nullptr;  // the scene's 13 system textures
    const Texture_holder* machine_icons = nullptr;    // the scene's 10 player icons
    char description[SELECTWIN_TEXT_SIZE] = {};       // CP932
    // A move of the back button from its place (the lobby's layout beside its info
    // panel sets it each update; opening the window clears it).
    int32_t back_shift_x = 0, back_shift_y = 0;
};

// Opens the window: the two texture tables stored, count 0, the first machine's
// description, solo stored, cursor 0. In single-player, or when the slot was already
// selected, the player selects (roster); otherwise the window starts on its menu and
// the player watches.
void select_window_open(_SELECTWINDOW& window, const Texture_holder* system_textures,
                        const Texture_holder* machine_icons, int32_t solo, int32_t previous_state);

// The machine's description (display name, prose, type and weapons; CP932) into the
// window; machines without one (6, 7, random, anything else) give the empty text.
void select_window_set_description(_SELECTWINDOW& window, int32_t machine);

// Roster cells: 7, or 8, 9, 10 by the progress bits (the highest set wins).
int32_t select_roster_length(uint32_t save_flags);
// The machine of cell k in a roster of n cells: the last cell is random (9); -1 for
// a cell outside the roster.
int32_t select_cell_machine(int32_t cell, int32_t roster_length);

// What the window's callers hand it besides the input.
struct Select_context {
    uint32_t save_flags = 0;              // progress flags of the records block
    const uint8_t* usechara = nullptr;    // the rule's game_usechara bytes (9); null: none set
    uint8_t team_game = 0;                // the lobby's rule has teams
    // Per machine 0..8 the number of its variants loaded (null: every machine counts
    // as loaded). A machine with none cannot be pointed at or chosen: a battle with it
    // could not be built.
    const uint8_t* variant_counts = nullptr;
    int32_t cx = 0, cy = 0;
    // Plays an interface effect: id, and a fixed volume (negative: the effect volume).
    std::function<void(int32_t id, float fixed_volume)> effect;
};

// A cell's availability: 0 cannot be pointed at or chosen, 2 the random cell, else
// the rule's byte of that cell (with 1 added in the single-player selection).
uint8_t select_cell_availability(const _SELECTWINDOW& window, int32_t cell, const Select_context& context);

// Where the window's panels stand on a screen centred on (cx, cy), as moves from
// their centred places: each panel keeps its place while it fits the screen
// (2cx x 2cy) and otherwise moves left or up by the least that brings it in. Every
// hit rectangle, pointer place and drawn item of a panel moves with it.
//   entry menu   256 x 192 from (cx + 128, cy - 80)
//   roster       the cells' plates, to cx + 432 (the right column's hit rectangles)
//   choice       the team, confirm and watch panel, 256 wide from cx + 208
//   back button  256 x 64 from (cx + 148, cy + 240)
//   name plate   the info panel's 256 x 64 plate from (cx - 240, cy + 240)
struct Select_layout {
    int32_t menu_dx = 0, menu_dy = 0;
    int32_t roster_dx = 0;
    int32_t choice_dx = 0;
    int32_t back_dx = 0, back_dy = 0;
    int32_t name_plate_dy = 0;
};
Select_layout select_layout(int32_t cx, int32_t cy);

// Hit rectangle of roster cell k (strict bounds) and where the pointer goes for it.
struct Select_rect {
    int32_t left, top, right, bottom;
};
Select_rect select_cell_rect(int32_t cell, int32_t cx, int32_t cy);
// Hit rectangle of the back button (roster and team choice), the window's move of it
// included.
Select_rect select_back_rect(const _SELECTWINDOW& window, int32_t cx, int32_t cy);

// back_hover := the pointer lies strictly inside the back button. True (after effect
// 2) when OK is pressed with the pointer on it or cancel with the pointer elsewhere.
bool select_back_button_hit(_SELECTWINDOW& window, const _INPUTDATA& input, int32_t x, int32_t y,
                            const Select_context& context);

// One update of the window. first_press is 1 only on the first frame a direction is
// held. The pointer may be moved onto the current item. Results: 0 nothing, 1 a
// choice changed the slot, 2 the single-player countdown ended, 3 the hovered team
// changed, 4 confirmed, -1 back out.
int8_t select_window_update(_SELECTWINDOW& window, const _INPUTDATA& input, int32_t& pointer_x, int32_t& pointer_y,
                            bool first_press, const Select_context& context);

// Puts the pointer on the current item (the lobby calls it when the focus comes back
// to the window).
void select_window_place_pointer(uint32_t save_flags, int32_t& pointer_x, int32_t& pointer_y,
                                 const _SELECTWINDOW& window, int32_t cx, int32_t cy);

// Sprite values with depth 0, angle 0, specular -1; the first with an opaque white
// diffuse colour, the second with the given one.
void make_sprite_params_flagged(_SPRITEPARAM& out, uint32_t flags, float x, float y, float left, float top, float right,
                                float bottom, float u_left, float v_top, float u_right, float v_bottom);
void make_sprite_params_tinted(_SPRITEPARAM& out, uint32_t flags, float x, float y, float left, float top, float right,
                               float bottom, float u_left, float v_top, float u_right, float v_bottom, uint32_t diffuse);

// The portrait shown for the window's state: 0..8, or -1 for none.
int32_t select_portrait_machine(const _SELECTWINDOW& window);

// The preview's turn angle for the next drawn frame: in the countdown it closes on
// exactly one whole turn (30 a frame while more than 45 is left, then 10, never past
// 360); in the other modes it is the frames in the state mod 360.
float select_preview_turn(float angle, int32_t mode, uint32_t frames_in_state);

// Where the info panel's details stand: the name plate's top-left, the description's
// window, and the preview's square window (its top-left and side).
struct Select_info_place {
    float plate_x = 0, plate_y = 0;
    float text_left = 0, text_top = 0, text_right = 0, text_bottom = 0;
    float preview_x = 0, preview_y = 0, preview_side = 256;
};
// The places of the selection screen: the plate at (cx - 240, cy + 240) (moved up on a
// short screen), the description's window (cx - 288, cy - 64)-(cx - 32, cy + 256), the
// preview's (cx - 288, cy)-(cx - 32, cy + 256).
Select_info_place select_info_place(float cx, float cy);

// The left half of the screen: title bar, portrait and name plate of the machine under
// the cursor or chosen, then either the turning preview of the chosen machine in a
// frame or the description text. Without `with_details` only the title bar and the
// portrait: the lobby's participant list and chat stand where the rest would.
void draw_select_info_panel(Game_Scene& scene, float cx, float cy, bool with_details = true);
// The details alone (name plate, then the preview or the description) at the given
// places: the lobby draws them where its screen has room for them.
void draw_select_info_details(Game_Scene& scene, const Select_info_place& place);
// The right half: the mode's items with the current one lit and its blinking markers
// (blink phase 0..5), and the back button.
void draw_select_window(const _SELECTWINDOW& window, qv::gfx::Device* device, int32_t blink_phase,
                        int32_t roster_length, float cx, float cy);
