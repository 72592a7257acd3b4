#pragma once
// One frame of one player's controls. The same record is written by the input
// layer and both AIs, read by the player update, copied whole into the network
// input message and into replays, so its layout is a wire format.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One button's state, advanced one frame at a time by update_button_state.
struct _BUTTONSTATE {
    int16_t frames_held;      // consecutive frames down; 1 on the frame of the press
    int16_t frames_released;  // consecutive frames up; 0 while down
    int16_t hold_length;      // on the first frame after a release: the hold that ended
    int16_t release_length;   // on the first frame of a press: the release that ended
};
static_assert(sizeof(_BUTTONSTATE) == 8);

// Button indices of _INPUTDATA::buttons.
enum Input_button : int {
    BUTTON_LEFT = 0,
    BUTTON_RIGHT = 1,
    BUTTON_UP = 2,
    BUTTON_DOWN = 3,
    BUTTON_VIEW_LEFT = 4,
    BUTTON_VIEW_RIGHT = 5,
    BUTTON_VIEW_UP = 6,
    BUTTON_VIEW_DOWN = 7,
    BUTTON_ATTACK1 = 8,
    BUTTON_ATTACK2 = 9,
    BUTTON_JUMP = 10,
    BUTTON_DASH = 11,
    BUTTON_AUTOAIM = 12,
    BUTTON_OK = 13,
    BUTTON_CANCEL = 14,
    BUTTON_ATTACK3 = 15,
    BUTTON_RADIOCHAT = 16,
    BUTTON_HELP = 17,
    BUTTON_COUNT = 18,
};

// Direction bits of _INPUTDATA::direction.
enum : uint8_t {
    INPUT_DIR_LEFT = 1,
    INPUT_DIR_RIGHT = 2,
    INPUT_DIR_UP = 16,
    INPUT_DIR_DOWN = 32,
};

constexpr uint8_t INPUT_TRAILER = 0xAA;
constexpr uint8_t VIEW_OPTIONS_MANUAL_LOCK = 0x80;
constexpr uint8_t RADIO_PHRASE_WITHDRAW = 16;

struct _INPUTDATA {
    uint8_t mouse_flag;            // 1 once the input layer read the mouse into this record
    uint8_t direction;             // INPUT_DIR_* bits
    uint8_t padding[2];            // not written by producers; carried as it is
    int32_t reserved0;             // always 0
    int32_t reserved1;             // always 0
    int32_t view_x;                // horizontal view input of this frame
    int32_t view_y;                // vertical view input (positive is up)
    _BUTTONSTATE buttons[BUTTON_COUNT];
    uint8_t reserved_byte;         // always 0; never copied by set()
    uint8_t view_options;          // bits 0-3 camera number, bit 7 manual lock-on
    uint8_t radio_phrase;          // 0 none, 1-14 a phrase, 16 withdraw
    uint8_t trailer;               // always INPUT_TRAILER

    // The neutral record: every byte 0, camera 1, trailer 0xAA.
    void init();
    // Drop the controls while a menu or chat holds the keyboard: clears bytes 0-19 and
    // puts the ten action buttons into their first released frame.
    void release_buttons();
    // Copy every field of source but the reserved byte at offset 164; trailer 0xAA.
    void set(_INPUTDATA source);
};
static_assert(sizeof(_INPUTDATA) == 168);
static_assert(offsetof(_INPUTDATA, mouse_flag) == 0);
static_assert(offsetof(_INPUTDATA, direction) == 1);
static_assert(offsetof(_INPUTDATA, reserved0) == 4);
static_assert(offsetof(_INPUTDATA, reserved1) == 8);
static_assert(offsetof(_INPUTDATA, view_x) == 12);
static_assert(offsetof(_INPUTDATA, view_y) == 16);
static_assert(offsetof(_INPUTDATA, buttons) == 20);
static_assert(offsetof(_INPUTDATA, buttons) + 8 * BUTTON_HELP == 156);
static_assert(offsetof(_INPUTDATA, reserved_byte) == 164);
static_assert(offsetof(_INPUTDATA, view_options) == 165);
static_assert(offsetof(_INPUTDATA, radio_phrase) == 166);
static_assert(offsetof(_INPUTDATA, trailer) == 167);

// What a network client sends for each frame: its input and its current view.
struct _INPUTDATA_EX {
    _INPUTDATA input;
    uint8_t view_reset;            // 2 when the game set the view angles this frame, else 0
    uint8_t padding[3];            // not written; carried as it is
    float view_pitch;              // degrees, -75 to 65
    float view_yaw;                // degrees, -180 to 180
    float pitch_change;            // pitch step applied this frame
    float yaw_change;              // yaw step applied this frame

    void init();
    void set(_INPUTDATA source, uint8_t reset, float pitch, float yaw, float pitch_step, float yaw_step);
};
static_assert(sizeof(_INPUTDATA_EX) == 188);
static_assert(offsetof(_INPUTDATA_EX, input) == 0);
static_assert(offsetof(_INPUTDATA_EX, view_reset) == 168);
static_assert(offsetof(_INPUTDATA_EX, view_pitch) == 172);
static_assert(offsetof(_INPUTDATA_EX, view_yaw) == 176);
static_assert(offsetof(_INPUTDATA_EX, pitch_change) == 180);
static_assert(offsetof(_INPUTDATA_EX, yaw_change) == 184);

#pragma pack(pop)

// The record travels as raw little-endian bytes; this build assumes a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "wire records are little-endian");

// Advance one button by one frame. Pressed: frames held + 1, and on the first
// pressed frame the release length becomes the release that just ended (0 on later
// frames); frames released = 0. Released: the same with the roles swapped. The
// counts stop at 32767 instead of wrapping, so a button left alone for hours never
// shows a false first frame. Every producer of input records uses this rule.
void update_button_state(_BUTTONSTATE& button, bool pressed);

// Read a record received from a file or a peer. False when the buffer is not exactly
// one record long or its trailer is not 0xAA; out is then left as it was.
bool read_input_record(const uint8_t* data, size_t size, _INPUTDATA& out);
bool read_input_record_ex(const uint8_t* data, size_t size, _INPUTDATA_EX& out);
