#pragma once
// What every screen of the client shares: the screen centre the layout is measured
// from, the text colours, the system images by slot, the interface sounds, the
// first-frame tests of the decide and cancel buttons, the pointer hit test and the
// blinking markers of a selected item.
//
// A system image whose file was missing stays an empty holder; every image drawn
// through ui_sprite, ui_image or ui_banner is then skipped, so a missing file shows
// nothing rather than an untextured quad.
#include "game/records/input_record.h"

#include <cstdint>

class Game_Scene;
struct Texture_holder;
namespace qv::gfx {
class Device;
}

// The centre of the screen: integer halves of its size, used as floats.
struct Ui_centre {
    float cx = 0, cy = 0;
    int32_t width = 0, height = 0;  // W and H of the layout
};
Ui_centre ui_centre(int32_t width, int32_t height);
Ui_centre ui_centre(const Game_Scene& scene);

// A panel keeps its place while it fits the screen and otherwise moves the least that
// brings it in: the move (0 or negative, left or up) that keeps an edge lying `far`
// pixels past the screen centre inside a screen reaching `half` past it.
inline int32_t ui_fit_move(int32_t far, int32_t half) { return half < far ? half - far : 0; }

// The left edge of the OK / back button pair (256 wide, drawn from cx + 208) of the
// connect screen and the rule pages: moved left the least that keeps it on the screen.
inline float ui_button_pair_x(float cx) {
    return cx + 208 + static_cast<float>(ui_fit_move(464, static_cast<int32_t>(cx)));
}

// Float colours for the text calls that take them (shadow first, then text).
struct Ui_rgba {
    float r, g, b, a;
};
inline constexpr Ui_rgba UI_OLIVE{0.662745f, 0.564706f, 0.247059f, 0.752941f};
inline constexpr Ui_rgba UI_TEAL{0.247059f, 0.564706f, 0.662745f, 0.752941f};
inline constexpr Ui_rgba UI_LIME{0.564706f, 0.752941f, 0.247059f, 0.662745f};
inline constexpr Ui_rgba UI_RED{0.901961f, 0.0f, 0.0f, 1.0f};
inline constexpr Ui_rgba UI_BLUE{0.0f, 0.0f, 0.901961f, 1.0f};
inline constexpr Ui_rgba UI_GREEN{0.0f, 0.901961f, 0.0f, 1.0f};
inline constexpr Ui_rgba UI_WHITE{1.0f, 1.0f, 1.0f, 1.0f};

inline constexpr uint32_t UI_HIGHLIGHT = 0x80ff0000u;  // half-transparent red bar over a chosen line
inline constexpr uint32_t UI_DIM = 0x80000000u;        // half-transparent black over the whole screen
inline constexpr uint32_t UI_GREY = 0xff404040u;       // an unselected button
inline constexpr uint32_t UI_GREY_FLAGS = 0x100u;
inline constexpr uint32_t UI_OPAQUE = 0xffffffffu;

// System image slots.
enum : int {
    SYSTEX_TITLE = 0,
    SYSTEX_BACKDROP = 1,
    SYSTEX_POINTER = 2,
    SYSTEX_BANNER_B = 3,
    SYSTEX_BUTTONS = 4,
    SYSTEX_FRAME_A = 5,
    SYSTEX_BANNER_A = 9,
    SYSTEX_LOADING = 10,
    SYSTEX_FRAME_B = 11,
};

// Interface sound ids.
enum : int32_t {
    UI_SOUND_MOVE = 0,       // the pointer went to another item
    UI_SOUND_KEYCONFIG = 1,  // the key configuration opens
    UI_SOUND_DECIDE = 2,
    UI_SOUND_BACK = 4,       // back, or no
};

// The replay-saving and backdrop-stop settings as the shell lent them (off when not lent).
bool ui_savelog(const Game_Scene& scene);
// True while the running battle's frames go into a replay: saving is on and the
// battle has a container (a battle begun with saving off has none, whatever the
// setting says later). The replay-save question is asked only then.
bool ui_recording(const Game_Scene& scene);
bool ui_backstop(const Game_Scene& scene);

// Plays an interface sound at the effect volume when effects are on.
void ui_sound(const Game_Scene& scene, int32_t id);

// Decide (ok) and cancel count on the first frame of their press only.
inline bool ui_decide_pressed(const _INPUTDATA& in) { return in.buttons[BUTTON_OK].frames_held == 1; }
inline bool ui_cancel_pressed(const _INPUTDATA& in) { return in.buttons[BUTTON_CANCEL].frames_held == 1; }

// The pointer strictly inside the box given by float bounds (each truncated toward zero).
bool ui_pointer_in(const Game_Scene& scene, float left, float top, float right, float bottom);
// The device the scene draws with (null when none).
qv::gfx::Device* ui_device(const Game_Scene& scene);
const Texture_holder& ui_texture(const Game_Scene& scene, int slot);
// A holder that was never filled (its file was missing or could not be read).
bool ui_holder_empty(const Texture_holder& holder);

// One sprite of a system texture: corner offsets around the anchor (x, y), turned
// by angle degrees. Nothing when the slot holds no image.
void ui_sprite(const Game_Scene& scene, int slot, float x, float y, float left, float top, float right, float bottom,
               float u_left, float v_top, float u_right, float v_bottom, float angle, uint32_t flags, uint32_t diffuse,
               bool keep);
// A w x h image of a system texture with its top-left at (x, y); keep reuses the
// texture bound by the previous sprite. Nothing when the slot holds no image.
void ui_image(const Game_Scene& scene, int slot, float x, float y, float w, float h, float u_left, float v_top,
              float u_right, float v_bottom, uint32_t flags = 0, uint32_t diffuse = UI_OPAQUE, bool keep = false);
// Row r of a 512 x 64 banner sheet (slot SYSTEX_BANNER_A or SYSTEX_BANNER_B).
void ui_banner(const Game_Scene& scene, int sheet, int row, float x, float y, uint32_t flags = 0);

// Which of the three markers show at this frame count (bit k for marker k).
uint8_t ui_marker_mask(uint32_t frames_in_state);
// The markers of an item whose left edge is x and top edge y.
void draw_markers(const Game_Scene& scene, float x, float y);
