/*
 * Translates SDL keyboard, mouse and joystick events into the codes of input_devices.h and owns
 * the one open joystick. Each pumped event enters through feed_input_event, which maps its codes
 * with the helpers and passes it to the device layer's intake functions. Joystick events count
 * only while their instance id matches the open pad. sdl_input_start has to run before
 * sdl_open_first_pad, which finds nothing without the joystick subsystem; sdl_input_stop undoes
 * both.
 */
#include "platform/input/sdl_input.h"

#include "platform/input/input_devices.h"

#include <SDL.h>

namespace qv::input {

namespace {

// Owned here and closed by sdl_close_pad; null while no pad is open.
SDL_Joystick* g_pad = nullptr;
// SDL's instance id of g_pad, the id its events carry; -1 while no pad is open.
SDL_JoystickID g_pad_id = -1;
// This flag and the next record which subsystems were started here, so that sdl_input_stop quits
// just those; SDL counts each start and expects one matching quit.
bool g_joystick_subsystem = false;
bool g_events_subsystem = false;

// PC scan codes of the window system's scancodes (which follow the USB key usages).
struct Scan_pair {
    uint16_t sdl;
    uint8_t code;
};
// Two SDL keys may share a PC code, as BACKSLASH and NONUSHASH do with 0x2B. Keys of the extended
// set carry their base code plus 0x80: the left control key is 0x1D and the right one 0x9D.
constexpr Scan_pair SCAN_TABLE[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_RGUI, 0xDC},
};

// Mouse buttons in the order the configuration counts them: left, right, middle, sides.
int mouse_button_index(uint8_t sdl_button) {
    // SDL numbers the middle button 2 and the right one 3, so these two swap places here.
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    // Buttons 6 to 8 become 5 to 7; 0 and anything above 8 give -1, for no button.
    default: return sdl_button <= 8 ? sdl_button - 1 : -1;
    }
}

// A hat position in hundredths of a degree, clockwise from up.
uint32_t pov_of_hat(uint8_t hat) {
    // SDL reports a hat as direction bits, a diagonal being two of them joined. The centred value
    // 0 and impossible pairs such as up with down fall to the default.
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return POV_CENTRED;
    }
}

} // namespace

// Searches the table from the top; the first match wins.
uint8_t scan_code_of(int sdl_scancode) {
    for (const Scan_pair& p : SCAN_TABLE)
        if (p.sdl == sdl_scancode) return p.code;
    return 0;
}

void feed_input_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // SDL repeats SDL_KEYDOWN while a key is held, and the repeats are passed on too. A key
        // without a table entry goes on as code 0.
        key_event(scan_code_of(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        mouse_motion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse_button_event(mouse_button_index(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL:
        // With a flipped wheel SDL reports the opposite sign, so it is turned back: a y of 1 goes
        // on as -1.
        mouse_wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        break;
    case SDL_JOYAXISMOTION:
        // The id check drops events still queued from a pad that was closed or replaced, which
        // would otherwise move the axes of the current one.
        if (g_pad && e.jaxis.which == g_pad_id) pad_axis_event(e.jaxis.axis, e.jaxis.value);
        break;
    case SDL_JOYHATMOTION:
        if (g_pad && e.jhat.which == g_pad_id) pad_hat_event(e.jhat.hat, pov_of_hat(e.jhat.value));
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (g_pad && e.jbutton.which == g_pad_id) pad_button_event(e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
        break;
    case SDL_JOYDEVICEREMOVED:
        // For a removal, which is an instance id and can be compared directly. The handle is not
        // closed in this function.
        if (g_pad && e.jdevice.which == g_pad_id) pad_removed();
        break;
    default:
        break;
    }
}

// May be called again: a running subsystem is not started twice, and a joystick subsystem that
// failed is tried anew. Only a failure of the event subsystem makes it return false.
bool sdl_input_start() {
    if (!g_events_subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
        g_events_subsystem = true;
    }
    // Without controller support the keyboard and mouse still work.
    if (!g_joystick_subsystem) g_joystick_subsystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return true;
}

void sdl_input_stop() {
    // The pad has to be closed while the joystick subsystem that its handle belongs to is still
    // running.
    sdl_close_pad();
    if (g_joystick_subsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    if (g_events_subsystem) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // With the flags cleared, a second stop quits nothing and a later start sets everything up
    // again.
    g_joystick_subsystem = g_events_subsystem = false;
}

// Closes the pad that was open before it looks for a new one, so a false result leaves none open.
// rest is written only on success and must have room for PAD_AXES values.
bool sdl_open_first_pad(int16_t rest[8]) {
    sdl_close_pad();
    if (!g_joystick_subsystem) return false;
    SDL_JoystickUpdate();
    // A device that fails to open is passed over: if device 0 fails and device 1 opens, device 1
    // becomes the pad.
    for (int i = 0; i < SDL_NumJoysticks() && !g_pad; ++i) g_pad = SDL_JoystickOpen(i);
    if (!g_pad) return false;
    // The loop index is only a position in SDL's current device list; events name the pad by this
    // id instead.
    g_pad_id = SDL_JoystickInstanceID(g_pad);
    const int axes = SDL_JoystickNumAxes(g_pad);
    for (int a = 0; a < PAD_AXES; ++a) {
        Sint16 v = 0;
        // The initial state is preferred because the axis may have moved since. If SDL has none
        // yet, the current value stands in. Axes the pad lacks rest at 0: with six axes, rest[6]
        // and rest[7] are 0.
        if (a < axes && !SDL_JoystickGetAxisInitialState(g_pad, a, &v)) v = SDL_JoystickGetAxis(g_pad, a);
        rest[a] = v;
    }
    return true;
}

// Clearing both values makes feed_input_event ignore joystick events until a pad is opened again.
void sdl_close_pad() {
    if (g_pad) SDL_JoystickClose(g_pad);
    g_pad = nullptr;
    g_pad_id = -1;
}

} // namespace qv::input
