// The input poll fed through the event pump: events pushed as the window system
// would deliver them (a virtual game controller for the pad), pumped, polled into
// the input record by each layout, checked field by field step after step.
#include "client/shell/input_poll.h"
#include "client/config/key_codes.h"
#include "platform/gfx/events.h"
#include "platform/input/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Expect_button {
    int index;
    int16_t held, released, hold_length, release_length;
};

struct Step {
    const char* events;                 // see Input_test::inject
    uint8_t direction;
    int32_t view_x, view_y;
    std::vector<Expect_button> buttons;
    uint8_t radio = 0;
    bool tab = false, esc = false;
};

struct Case {
    const char* name;
    uint8_t layout;
    bool in_battle;
    uint8_t sensitivity;
    int32_t threshold;
    std::vector<Step> steps;
};

// The configuration of every case: the default keyboard entries (A D W S, mouse
// buttons for attack1/2, ok, cancel, autoaim) with the wheel on help, and pad
// entries that use every kind of code. The virtual controller has the layout of a
// game controller: sticks on axes 0-3, triggers resting at their low end on 4 and 5.
_KEYCONFIG test_keys(const Case& c) {
    _KEYCONFIG k;
    default_key_config(k);
    k.layout = c.layout;
    k.mouse_sensitivity = c.sensitivity;
    k.analog_threshold = c.threshold;
    k.key_help = INPUT_WHEEL_UP;
    k.pad_left = INPUT_AXIS_MINUS + 0;
    k.pad_right = INPUT_AXIS_PLUS + 0;
    k.pad_up = INPUT_POV_UP;
    k.pad_down = INPUT_POV_DOWN;
    k.pad_view_left = INPUT_AXIS_MINUS + 2;
    k.pad_view_right = INPUT_AXIS_PLUS + 2;
    k.pad_view_up = INPUT_AXIS_MINUS + 3;
    k.pad_view_down = INPUT_AXIS_PLUS + 3;
    k.pad_attack1 = c.layout == 2 ? INPUT_MOUSE_BUTTON : 4;
    k.pad_dash = INPUT_AXIS_PLUS + 1;
    k.pad_jump = INPUT_AXIS_PLUS + 4;   // the virtual controller's left trigger
    k.pad_attack3 = INPUT_POV_RIGHT;
    k.pad_help = INPUT_NONE;
    k.pad_tab = 8;
    k.pad_esc = 9;
    k.radio_messages[2] = 200;  // key 3: not a phrase
    return k;
}

class Input_test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv::input::create_direct_input());
        virtual_index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 32, 1);
        ASSERT_GE(virtual_index_, 0) << SDL_GetError();
        qv::input::open_keyboard();
        qv::input::open_gamepad();
        ASSERT_TRUE(qv::input::pad_present());
        pad_ = SDL_JoystickOpen(virtual_index_);
        ASSERT_NE(pad_, nullptr);
    }
    void TearDown() override {
        if (pad_) SDL_JoystickClose(pad_);
        if (virtual_index_ >= 0) SDL_JoystickDetachVirtual(virtual_index_);
        qv::input::release_input_devices();
    }

    void push(SDL_Event e) { SDL_PushEvent(&e); }

    // Events of one step, space-separated: kd:NAME / ku:NAME (key by name), mm:DX,DY
    // or mm:DX,DY@X,Y (mouse motion, optionally with the pointer's position), md:N / mu:N (mouse button 1 left, 2 middle, 3 right), wh:N (wheel),
    // ax:N,V (pad axis raw value), hat:NAME (up, rightup, right, left, centered),
    // bd:N / bu:N (pad button), unacq / acq (window activation).
    void inject(const std::string& events) {
        std::istringstream in(events);
        std::string word;
        while (in >> word) {
            const auto colon = word.find(':');
            const std::string verb = word.substr(0, colon);
            const std::string arg = colon == std::string::npos ? "" : word.substr(colon + 1);
            SDL_Event e{};
            if (verb == "kd" || verb == "ku") {
                e.type = verb == "kd" ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.keysym.scancode = SDL_GetScancodeFromName(arg.c_str());
                ASSERT_NE(e.key.keysym.scancode, SDL_SCANCODE_UNKNOWN) << arg;
                push(e);
            } else if (verb == "mm") {
                e.type = SDL_MOUSEMOTION;
                const int n = std::sscanf(arg.c_str(), "%d,%d@%d,%d", &e.motion.xrel, &e.motion.yrel, &e.motion.x,
                                          &e.motion.y);
                ASSERT_TRUE(n == 2 || n == 4) << word;
                push(e);
            } else if (verb == "md" || verb == "mu") {
                e.type = verb == "md" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.button = static_cast<Uint8>(std::stoi(arg));
                push(e);
            } else if (verb == "wh") {
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = std::stoi(arg);
                push(e);
            } else if (verb == "ax") {
                int axis = 0, value = 0;
                ASSERT_EQ(std::sscanf(arg.c_str(), "%d,%d", &axis, &value), 2);
                SDL_JoystickSetVirtualAxis(pad_, axis, static_cast<Sint16>(value));
            } else if (verb == "hat") {
                const Uint8 v = arg == "up" ? SDL_HAT_UP : arg == "rightup" ? SDL_HAT_RIGHTUP
                              : arg == "right" ? SDL_HAT_RIGHT : arg == "left" ? SDL_HAT_LEFT : SDL_HAT_CENTERED;
                SDL_JoystickSetVirtualHat(pad_, 0, v);
            } else if (verb == "bd" || verb == "bu") {
                SDL_JoystickSetVirtualButton(pad_, std::stoi(arg), verb == "bd" ? 1 : 0);
            } else if (verb == "unacq") {
                qv::input::unacquire_input_devices();
            } else if (verb == "acq") {
                qv::input::acquire_input_devices();
            } else {
                FAIL() << "unknown event " << word;
            }
        }
        std::vector<qv::Win_message> messages;
        pump_.pump(0, messages);
    }

    qv::gfx::Event_pump pump_;
    SDL_Joystick* pad_ = nullptr;
    int virtual_index_ = -1;
};

std::string button_text(const _BUTTONSTATE& b) {
    return std::to_string(b.frames_held) + "/" + std::to_string(b.frames_released) + "/" +
           std::to_string(b.hold_length) + "/" + std::to_string(b.release_length);
}

} // namespace

TEST_F(Input_test, EventSequencesGiveTheRecordOfEachLayout) {
    const Case cases[] = {
        {"key held three steps after two released",
         0, false, 100, 32,
         {{"", 0, 0, 0, {{BUTTON_UP, 0, 1, 0, 0}}},
          {"", 0, 0, 0, {{BUTTON_UP, 0, 2, 0, 0}}},
          {"kd:W", INPUT_DIR_UP, 0, 0, {{BUTTON_UP, 1, 0, 0, 2}}},
          {"", INPUT_DIR_UP, 0, 0, {{BUTTON_UP, 2, 0, 0, 0}}},
          {"kd:D", INPUT_DIR_UP | INPUT_DIR_RIGHT, 0, 0, {{BUTTON_UP, 3, 0, 0, 0}, {BUTTON_RIGHT, 1, 0, 0, 4}}},
          {"ku:W", INPUT_DIR_RIGHT, 0, 0, {{BUTTON_UP, 0, 1, 3, 0}}},
          {"", INPUT_DIR_RIGHT, 0, 0, {{BUTTON_UP, 0, 2, 0, 0}}}}},
        {"one-step press after a one-step release",
         0, false, 100, 32,
         {{"kd:A", INPUT_DIR_LEFT, 0, 0, {{BUTTON_LEFT, 1, 0, 0, 0}}},
          {"", INPUT_DIR_LEFT, 0, 0, {{BUTTON_LEFT, 2, 0, 0, 0}}},
          {"ku:A", 0, 0, 0, {{BUTTON_LEFT, 0, 1, 2, 0}}},
          {"kd:A", INPUT_DIR_LEFT, 0, 0, {{BUTTON_LEFT, 1, 0, 2, 1}}},
          {"ku:A", 0, 0, 0, {{BUTTON_LEFT, 0, 1, 1, 1}}}}},  // the release length stays
        {"a key pressed and let go within one step counts once",
         0, false, 100, 32,
         {{"kd:Space ku:Space", 0, 0, 0, {{BUTTON_JUMP, 1, 0, 0, 0}}},
          {"", 0, 0, 0, {{BUTTON_JUMP, 0, 1, 1, 0}}}}},
        {"mouse out of battle: raw movement, view buttons beyond 16",
         0, false, 50, 32,
         {{"mm:3,0", 0, 3, 0, {{BUTTON_VIEW_RIGHT, 0, 1, 0, 0}}},
          {"mm:17,-17", 0, 17, 17, {{BUTTON_VIEW_RIGHT, 1, 0, 0, 1}, {BUTTON_VIEW_UP, 1, 0, 0, 1}}},
          {"mm:16,0", 0, 16, 0, {{BUTTON_VIEW_RIGHT, 0, 1, 1, 1}, {BUTTON_VIEW_UP, 0, 1, 1, 1}}},
          {"mm:-10,8 mm:-10,9", 0, -20, -17, {{BUTTON_VIEW_LEFT, 1, 0, 0, 3}, {BUTTON_VIEW_DOWN, 1, 0, 0, 3}}}}},
        {"mouse look past the window edge: the relative motion counts, not the pointer's position",
         0, false, 100, 32,
         {{"mm:40,0@799,300", 0, 40, 0, {{BUTTON_VIEW_RIGHT, 1, 0, 0, 0}}},
          {"mm:40,0@799,300 mm:25,-30@799,0", 0, 65, 30, {{BUTTON_VIEW_RIGHT, 2, 0, 0, 0}, {BUTTON_VIEW_UP, 1, 0, 0, 1}}},
          {"mm:-5,0@799,0", 0, -5, 0, {{BUTTON_VIEW_RIGHT, 0, 1, 2, 0}}}}},
        {"mouse in battle: sensitivity, truncated towards zero",
         0, true, 50, 32,
         {{"mm:3,-3", 0, 1, 1, {}},
          {"mm:-3,3", 0, -1, -1, {}},
          {"", 0, 0, 0, {}}}},
        {"mouse buttons and the wheel",
         0, false, 100, 32,
         {{"md:1", 0, 0, 0, {{BUTTON_ATTACK1, 1, 0, 0, 0}, {BUTTON_OK, 1, 0, 0, 0}, {BUTTON_ATTACK2, 0, 1, 0, 0}}},
          {"mu:1 md:3 wh:1", 0, 0, 0, {{BUTTON_ATTACK1, 0, 1, 1, 0}, {BUTTON_CANCEL, 1, 0, 0, 1}, {BUTTON_HELP, 1, 0, 0, 1}}},
          {"", 0, 0, 0, {{BUTTON_HELP, 0, 1, 1, 1}, {BUTTON_CANCEL, 2, 0, 0, 0}}},
          {"wh:-1", 0, 0, 0, {{BUTTON_HELP, 0, 2, 0, 1}}}}},  // down is not up
        {"radio keys: the first held key's phrase; a bad phrase number sends nothing",
         0, false, 100, 32,
         {{"kd:2", 0, 0, 0, {}, 2},
          {"kd:5", 0, 0, 0, {}, 2},
          {"ku:2", 0, 0, 0, {}, 5},
          {"ku:5 kd:3", 0, 0, 0, {}, 0}}},
        {"a window that loses the input lets every key go",
         0, false, 100, 32,
         {{"kd:W md:1", INPUT_DIR_UP, 0, 0, {{BUTTON_UP, 1, 0, 0, 0}, {BUTTON_ATTACK1, 1, 0, 0, 0}}},
          {"unacq", 0, 0, 0, {{BUTTON_UP, 0, 1, 1, 0}, {BUTTON_ATTACK1, 0, 1, 1, 0}}},
          {"kd:S", 0, 0, 0, {{BUTTON_DOWN, 0, 3, 0, 0}, {BUTTON_UP, 0, 2, 0, 0}}},  // not seen meanwhile
          {"acq", 0, 0, 0, {{BUTTON_DOWN, 0, 4, 0, 0}}}}},
        {"pad: axis directions, hat, buttons, Tab and Esc, a trigger",
         1, false, 100, 32,
         {{"ax:0,-20000", INPUT_DIR_LEFT, 0, 0, {{BUTTON_LEFT, 1, 0, 0, 0}}},
          {"ax:0,-14000", 0, 0, 0, {{BUTTON_LEFT, 0, 1, 1, 0}}},        // -55: an action, not a move
          {"ax:0,0 hat:rightup", INPUT_DIR_UP, 0, 0, {{BUTTON_UP, 1, 0, 0, 2}, {BUTTON_ATTACK3, 1, 0, 0, 2}}},
          {"hat:left", 0, 0, 0, {{BUTTON_UP, 0, 1, 1, 2}, {BUTTON_ATTACK3, 0, 1, 1, 2}}},
          {"hat:centered bd:4 bd:8", 0, 0, 0, {{BUTTON_ATTACK1, 1, 0, 0, 4}, {BUTTON_LEFT, 0, 4, 0, 0}}, 0, true, false},
          {"bu:8 bd:9", 0, 0, 0, {{BUTTON_ATTACK1, 2, 0, 0, 0}}, 0, false, true},
          {"ax:1,12800", 0, 0, 0, {{BUTTON_DASH, 1, 0, 0, 6}}, 0, false, true},     // 50: above 33
          // Axis 4 is a trigger resting at its low end: calibrated, it reads 0 at rest.
          {"ax:4,32767", 0, 0, 0, {{BUTTON_JUMP, 1, 0, 0, 7}}, 0, false, true},
          {"ax:4,-32768", 0, 0, 0, {{BUTTON_JUMP, 0, 1, 1, 7}}, 0, false, true}}},
        {"pad: view axes give one unit per 16",
         1, false, 100, 10,
         {{"ax:2,5120", 0, 1, 0, {{BUTTON_VIEW_RIGHT, 1, 0, 0, 0}}},      // 20: one unit
          {"ax:2,32767 ax:3,32767", 0, 8, -8, {{BUTTON_VIEW_RIGHT, 2, 0, 0, 0}, {BUTTON_VIEW_DOWN, 1, 0, 0, 1}}}}},
        {"pad: view axes scaled by the sensitivity in battle",
         1, true, 50, 32,
         {{"ax:2,32767", 0, 4, 0, {{BUTTON_VIEW_RIGHT, 1, 0, 0, 0}}},
          {"ax:2,-32768 ax:3,-32768", 0, -4, 4, {{BUTTON_VIEW_RIGHT, 0, 1, 1, 0}, {BUTTON_VIEW_LEFT, 1, 0, 0, 1}}},
          {"ax:2,0 ax:3,0", 0, 0, 0, {{BUTTON_VIEW_LEFT, 0, 1, 1, 1}, {BUTTON_VIEW_UP, 0, 1, 1, 1}}}}},
        {"pad: a threshold of 70 ignores an axis at 66",
         1, false, 100, 70,
         {{"ax:0,16896 ax:1,16896", 0, 0, 0, {{BUTTON_RIGHT, 0, 1, 0, 0}, {BUTTON_DASH, 0, 1, 0, 0}}}}},
        {"pad with mouse look: view from the mouse, a mouse-bound action advanced once",
         2, false, 100, 32,
         {{"md:1 mm:20,0 ax:0,30000", INPUT_DIR_RIGHT, 20, 0,
           {{BUTTON_ATTACK1, 1, 0, 0, 0}, {BUTTON_VIEW_RIGHT, 1, 0, 0, 0}, {BUTTON_RIGHT, 1, 0, 0, 0},
            {BUTTON_HELP, 0, 1, 0, 0}}},
          // help's pad entry is 255 (no control): never a mouse button nor the wheel.
          {"wh:1 md:2", INPUT_DIR_RIGHT, 0, 0,
           {{BUTTON_ATTACK1, 2, 0, 0, 0}, {BUTTON_VIEW_RIGHT, 0, 1, 1, 0}, {BUTTON_HELP, 0, 2, 0, 0}}},
          {"mu:1 mu:2 bd:9", INPUT_DIR_RIGHT, 0, 0, {{BUTTON_ATTACK1, 0, 1, 2, 0}, {BUTTON_HELP, 0, 3, 0, 0}}, 0,
           false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const _KEYCONFIG keys = test_keys(c);
        _INPUTDATA input;
        input.init();
        input.view_options = 0x71;  // camera 1 with stray high bits
        bool tab = false, esc = false;
        for (size_t s = 0; s < c.steps.size(); ++s) {
            const Step& step = c.steps[s];
            SCOPED_TRACE("step " + std::to_string(s) + " \"" + step.events + "\"");
            inject(step.events);
            poll_input(input, keys, c.in_battle, tab, esc);
            EXPECT_EQ(input.direction, step.direction);
            EXPECT_EQ(input.view_x, step.view_x);
            EXPECT_EQ(input.view_y, step.view_y);
            for (const Expect_button& b : step.buttons) {
                const _BUTTONSTATE want{b.held, b.released, b.hold_length, b.release_length};
                EXPECT_EQ(button_text(input.buttons[b.index]), button_text(want)) << "button " << b.index;
            }
            EXPECT_EQ(input.radio_phrase, step.radio);
            EXPECT_EQ(tab, step.tab);
            EXPECT_EQ(esc, step.esc);
            EXPECT_EQ(input.mouse_flag, c.layout == 1 ? 0 : 1);
            EXPECT_EQ(input.trailer, INPUT_TRAILER);
            EXPECT_EQ(input.reserved0, 0);
            EXPECT_EQ(input.reserved1, 0);
            EXPECT_EQ(input.reserved_byte, 0);
        }
        // Layout 1 sets the manual lock-on bit, layout 2 clears bits 4-7, layout 0 leaves them.
        const uint8_t options[3] = {0x71, 0xF1, 0x01};
        EXPECT_EQ(input.view_options, options[c.layout]);
    }
}

// While a text entry is open, a key that types only types: the movement letters, a
// digit of the radio phrases and a letter bound to decide count for nothing, the arrow
// keys stand for the directions, and a decide key that types nothing (Return) still
// decides. With the entry closed the same keys act as the configuration says.
TEST_F(Input_test, KeysThatTypeOnlyTypeWhileATextEntryIsOpen) {
    _KEYCONFIG keys = test_keys({"", 0, false, 100, 32, {}});
    keys.key_ok = 0x2C;       // Z
    keys.key_cancel = 0x1C;   // Return
    _INPUTDATA input;
    input.init();
    bool tab = false, esc = false;
    inject("kd:W kd:A kd:Z kd:1");
    poll_input(input, keys, false, tab, esc, true);
    EXPECT_EQ(input.direction, 0);
    EXPECT_EQ(input.buttons[BUTTON_UP].frames_held, 0);
    EXPECT_EQ(input.buttons[BUTTON_OK].frames_held, 0);
    EXPECT_EQ(input.radio_phrase, 0);
    inject("kd:Down kd:Return");
    poll_input(input, keys, false, tab, esc, true);
    EXPECT_EQ(input.direction, INPUT_DIR_DOWN);
    EXPECT_EQ(input.buttons[BUTTON_DOWN].frames_held, 1);
    EXPECT_EQ(input.buttons[BUTTON_CANCEL].frames_held, 1);
    EXPECT_EQ(input.buttons[BUTTON_OK].frames_held, 0);
    // The entry closed, the keys still held: they act again, the arrows do not.
    poll_input(input, keys, false, tab, esc, false);
    EXPECT_EQ(input.direction, INPUT_DIR_UP | INPUT_DIR_LEFT);
    EXPECT_EQ(input.buttons[BUTTON_OK].frames_held, 1);
    EXPECT_EQ(input.radio_phrase, 1);
}

TEST(Key_codes, TheKeysThatTypeAreTheLettersDigitsPunctuationSpaceAndBackspace) {
    for (uint8_t code : {0x1E, 0x2C, 0x11, 0x1F, 0x02, 0x0B, 0x0C, 0x0E, 0x27, 0x35, 0x39, 0x4F, 0x53, 0x37, 0xB5, 0x7D})
        EXPECT_TRUE(key_code_types(code)) << int(code);
    for (uint8_t code : {0x00, 0x01, 0x0F, 0x1C, 0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x3B, 0x45, 0x9C, 0xC8, 0xCB, 0xCD, 0xD0,
                         0xD3, 0xF0, 0xFF})
        EXPECT_FALSE(key_code_types(code)) << int(code);
}

TEST_F(Input_test, ControllerLayoutsWithoutAControllerLetEverythingGo) {
    _KEYCONFIG keys = test_keys({"", 1, false, 100, 32, {}});
    _INPUTDATA input;
    input.init();
    bool tab = false, esc = false;
    inject("ax:0,30000 bd:4 bd:8");
    poll_input(input, keys, false, tab, esc);
    EXPECT_EQ(input.direction, INPUT_DIR_RIGHT);
    EXPECT_TRUE(tab);
    // The controller goes away: the next poll lets its buttons go.
    SDL_JoystickClose(pad_);
    pad_ = nullptr;
    SDL_JoystickDetachVirtual(virtual_index_);
    virtual_index_ = -1;
    inject("");
    poll_input(input, keys, false, tab, esc);
    EXPECT_EQ(input.direction, 0);
    EXPECT_EQ(button_text(input.buttons[BUTTON_RIGHT]), "0/1/1/0");
    EXPECT_EQ(button_text(input.buttons[BUTTON_ATTACK1]), "0/1/1/0");
    EXPECT_FALSE(tab);
    EXPECT_EQ(first_pressed_key(), -1);
}

TEST_F(Input_test, CapturePollsReportTheFirstControl) {
    uint8_t code = 0;
    // The triggers rest at -32768: calibrated on open, they do not count as pressed.
    EXPECT_EQ(first_pressed_pad_control(code), INPUT_NONE);
    EXPECT_EQ(code, INPUT_NONE);
    const struct {
        const char* events;
        int pad_code;
    } pad_cases[] = {
        {"ax:0,16640", INPUT_AXIS_PLUS + 0},     // X at +65
        {"ax:0,0 ax:1,-20000", INPUT_AXIS_MINUS + 1},
        // Every + direction is tested before every - one: X at -100 beats Y at +100.
        {"ax:0,-25600 ax:1,25600", INPUT_AXIS_MINUS + 0},
        {"ax:0,25600 ax:1,-25600", INPUT_AXIS_MINUS + 1},
        {"ax:0,0 ax:1,0 hat:right", INPUT_POV_RIGHT},
        {"hat:rightup", INPUT_NONE},             // only the four exact directions
        {"hat:up ax:0,16640 bd:3", 3},           // a button beats an axis, an axis beats the hat
        {"bu:3", INPUT_AXIS_PLUS + 0},           // the button let go: the axis beats the held hat
        {"bd:7", 7},                             // the highest button held wins
    };
    for (const auto& c : pad_cases) {
        inject(c.events);
        EXPECT_EQ(first_pressed_pad_control(code), c.pad_code) << c.events;
        EXPECT_EQ(code, c.pad_code) << c.events;
    }
    EXPECT_EQ(first_pressed_key(), -1);
    inject("kd:Z kd:X");
    EXPECT_EQ(first_pressed_key(), 0x2C);  // Z is 0x2C, X 0x2D: the lowest wins
    EXPECT_EQ(first_pressed_mouse_button(), -1);
    inject("md:3");
    EXPECT_EQ(first_pressed_mouse_button(), INPUT_MOUSE_BUTTON + 1);
    qv::input::unacquire_input_devices();
    EXPECT_EQ(first_pressed_key(), -4);
    qv::input::release_input_devices();
    EXPECT_EQ(first_pressed_key(), -5);
}

TEST(Pad_code, TestValuesOfHatAndAxes) {
    qv::input::Pad_state p{};
    p.axes[0] = 50;
    p.axes[1] = -66;
    p.buttons[3] = 0x80;
    const struct {
        uint32_t pov;
        int32_t threshold;
        uint8_t code;
        int32_t value;
    } cases[] = {
        {4500, 32, INPUT_POV_UP, 128},      {4500, 32, INPUT_POV_RIGHT, 128},
        {4500, 32, INPUT_POV_LEFT, 0},      {4500, 32, INPUT_POV_DOWN, 0},
        {27000, 32, INPUT_POV_LEFT, 128},   {27000, 32, INPUT_POV_UP, 0},
        {27000, 32, INPUT_POV_DOWN, 0},     {0, 32, INPUT_POV_UP, 128},
        {0, 32, INPUT_POV_RIGHT, 0},        {18000, 32, INPUT_POV_DOWN, 128},
        {qv::input::POV_CENTRED, 32, INPUT_POV_UP, 0}, {0xFFFF, 32, INPUT_POV_UP, 0},
        {qv::input::POV_CENTRED, 32, INPUT_POV_LEFT, 0},
        {qv::input::POV_CENTRED, 32, INPUT_AXIS_PLUS + 0, 50}, {qv::input::POV_CENTRED, 50, INPUT_AXIS_PLUS + 0, 0},
        {qv::input::POV_CENTRED, 32, INPUT_AXIS_MINUS + 1, 66}, {qv::input::POV_CENTRED, 70, INPUT_AXIS_MINUS + 1, 0},
        {qv::input::POV_CENTRED, 32, INPUT_AXIS_MINUS + 0, 0}, {qv::input::POV_CENTRED, 32, 3, 128},
        {qv::input::POV_CENTRED, 32, 4, 0}, {qv::input::POV_CENTRED, 32, INPUT_MOUSE_BUTTON, 0},
        {qv::input::POV_CENTRED, 32, INPUT_NONE, 0}, {qv::input::POV_CENTRED, 32, 39, 0},
    };
    for (const auto& c : cases) {
        p.pov[0] = c.pov;
        EXPECT_EQ(test_pad_code(c.threshold, c.code, p), c.value) << c.pov << " code " << int(c.code);
    }
}

TEST(Pad_axis, ScaledAndCalibratedAgainstTheRestOnOpen) {
    const struct {
        int16_t raw, rest;
        int32_t value;
    } cases[] = {
        {0, 0, 0}, {32767, 0, 128}, {-32768, 0, -128}, {16384, 0, 64}, {-16384, 0, -64}, {255, 0, 1},
        {0, -20000, 0},                          // a stick off centre is not a trigger
        {-32768, -32768, 0}, {0, -32768, 64}, {32767, -32768, 128},  // a trigger resting low
        {32767, 32767, 0}, {-32768, 32767, 128},                     // a trigger resting high
        {-32768, -30000, 0},                     // past its rest: still 0
    };
    for (const auto& c : cases) EXPECT_EQ(qv::input::scale_pad_axis(c.raw, c.rest), c.value) << c.raw << " " << c.rest;
}

TEST(Scan_codes, KeysMapToTheCodesTheSettingsFileStores) {
    const struct {
        SDL_Scancode sdl;
        uint8_t code;
    } cases[] = {{SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B},
                 {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RCTRL, 0x9D},
                 {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
                 {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_UNKNOWN, 0}};
    for (const auto& c : cases) EXPECT_EQ(qv::input::scan_code_of(c.sdl), c.code) << c.sdl;
    // Every named key of the settings file can be typed.
    for (int code = 1; code < 240; ++code) {
        char name[32];
        key_code_to_name(name, static_cast<uint8_t>(code));
        if (name[0] == '-') continue;
        bool found = false;
        for (int s = 0; s < SDL_NUM_SCANCODES && !found; ++s) found = qv::input::scan_code_of(s) == code;
        EXPECT_TRUE(found) << name;
    }
}
