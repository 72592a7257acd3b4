// The capture dialog on the real input layer: a virtual game controller and pumped
// key events, read through the same devices the game opens.
#include "client/config/key_codes.h"
#include "client/dialogs/capture_dialog.h"
#include "platform/gfx/events.h"
#include "platform/input/input_devices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

void pump(qv::gfx::Event_pump& p) {
    std::vector<qv::Win_message> messages;
    p.pump(0, messages);
}

TEST(CaptureDialogInput, PadCaptureWaitsWithNothingPressedThenTakesTheButtonOverAxisAndHat) {
    ASSERT_TRUE(qv::input::create_direct_input());
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 32, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    qv::gfx::Event_pump events;
    pump(events);

    Input_layer_capture input;
    Capture_dialog dialog(Capture_kind::pad, input);
    std::vector<Message_box> messages;
    dialog.open(0, messages);
    ASSERT_TRUE(messages.empty());
    pump(events);
    dialog.tick(100);
    EXPECT_EQ(dialog.result(), Capture_dialog::WAITING);
    EXPECT_EQ(dialog.captured_code(), INPUT_NONE);   // nothing pressed

    // X pushed fully, button 3 held and the hat up: the button wins.
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    SDL_JoystickSetVirtualButton(pad, 3, 1);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_UP);
    pump(events);
    dialog.tick(101);
    EXPECT_EQ(dialog.result(), Capture_dialog::CAPTURED);
    EXPECT_EQ(dialog.captured_code(), 3);
    // The capture released the devices (and with them the controller).
    EXPECT_FALSE(qv::input::pad_present());
}

TEST(CaptureDialogInput, KeyCaptureTakesAKeyAndEscCancels) {
    qv::gfx::Event_pump events;
    auto press = [&](SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
        pump(events);
    };
    Input_layer_capture input;
    std::vector<Message_box> messages;
    Capture_dialog keys(Capture_kind::key, input);
    keys.open(0, messages);
    ASSERT_TRUE(messages.empty());
    press(SDL_SCANCODE_W);
    keys.tick(100);
    EXPECT_EQ(keys.result(), Capture_dialog::CAPTURED);
    EXPECT_EQ(keys.captured_code(), 0x11);

    Capture_dialog esc(Capture_kind::key, input);
    esc.open(0, messages);
    press(SDL_SCANCODE_ESCAPE);
    press(SDL_SCANCODE_Q);   // Esc is the lowest code held: the capture ends without a code
    esc.tick(100);
    EXPECT_EQ(esc.result(), Capture_dialog::CANCELLED);
    EXPECT_FALSE(qv::input::keyboard_present());   // the devices were released
}

} // namespace
