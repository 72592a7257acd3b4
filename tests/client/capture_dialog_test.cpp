// The capture dialog's model over test devices: which devices each kind opens and
// polls, the first poll 100 ms after opening seeing only what is held, later polls
// seeing quick presses, Esc, and the failures that cancel at once.
#include "tests/client/dialog_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int count(const std::vector<std::string>& calls, const std::string& what) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), what));
}

TEST(CaptureDialog, EachKindOpensAndPollsItsDevices) {
    const struct {
        Capture_kind kind;
        int held_key, held_mouse;
        uint8_t held_pad;
        uint8_t captured;
        std::vector<std::string> opened;
    } cases[] = {
        {Capture_kind::pad, 0x11, 241, 3, 3, {"create", "open_gamepad"}},
        {Capture_kind::pad, 0x11, 241, INPUT_NONE, INPUT_NONE, {"create", "open_gamepad"}},   // no mouse here
        {Capture_kind::key, 0x11, 241, 3, 0x11, {"create", "open_keyboard"}},
        {Capture_kind::key, -1, 241, 3, 241, {"create", "open_keyboard"}},                     // the mouse after the keys
        {Capture_kind::pad_mouse, 0x11, 241, 40, 40, {"create", "open_gamepad", "open_mouse"}},
        {Capture_kind::pad_mouse, 0x11, 242, INPUT_NONE, 242, {"create", "open_gamepad", "open_mouse"}},
    };
    for (const auto& c : cases) {
        Fake_capture_input in;
        in.held_key = c.held_key;
        in.held_mouse = c.held_mouse;
        in.held_pad = c.held_pad;
        Capture_dialog d(c.kind, in);
        std::vector<Message_box> messages;
        d.open(5000, messages);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(std::vector<std::string>(in.calls.begin(), in.calls.begin() + static_cast<long>(c.opened.size())),
                  c.opened);
        d.tick(5100);
        EXPECT_EQ(d.captured_code(), c.captured);
        const bool found = c.captured != INPUT_NONE;
        EXPECT_EQ(d.result(), found ? Capture_dialog::CAPTURED : Capture_dialog::WAITING);
        // The devices are released as soon as something is found.
        EXPECT_EQ(count(in.calls, "release"), found ? 1 : 0);
    }
}

TEST(CaptureDialog, FirstPollComesAfter100MsAndSeesOnlyWhatIsHeld) {
    Fake_capture_input in;
    Capture_dialog d(Capture_kind::pad, in);
    std::vector<Message_box> messages;
    d.open(1000, messages);
    in.tapped_pad = 5;   // pressed and let go before the first poll
    d.tick(1099);
    EXPECT_EQ(count(in.calls, "poll_pad"), 0);
    d.tick(1100);
    EXPECT_EQ(d.result(), Capture_dialog::WAITING);
    EXPECT_EQ(d.captured_code(), INPUT_NONE);
    // After the first poll every tick polls, and a quick press between two is seen.
    in.tapped_pad = 6;
    d.tick(1101);
    EXPECT_EQ(d.result(), Capture_dialog::CAPTURED);
    EXPECT_EQ(d.captured_code(), 6);

    // A button pressed in the first 100 ms and still held is not missed.
    Fake_capture_input held;
    Capture_dialog e(Capture_kind::pad, held);
    e.open(1000, messages);
    held.held_pad = 9;
    e.tick(1100);
    EXPECT_EQ(e.captured_code(), 9);
}

TEST(CaptureDialog, EscCancelsAndIsNeverCaptured) {
    // Esc held when the keys are polled cancels, even with a later key held too.
    Fake_capture_input in;
    Capture_dialog d(Capture_kind::key, in);
    std::vector<Message_box> messages;
    d.open(0, messages);
    in.held_key = Capture_dialog::KEY_ESCAPE;
    in.held_mouse = 240;
    d.tick(100);
    EXPECT_EQ(d.result(), Capture_dialog::CANCELLED);
    EXPECT_EQ(count(in.calls, "release"), 1);

    // Esc tapped between two polls cancels too.
    Fake_capture_input tap;
    Capture_dialog e(Capture_kind::key, tap);
    e.open(0, messages);
    e.tick(100);
    tap.tapped_key = Capture_dialog::KEY_ESCAPE;
    e.tick(117);
    EXPECT_EQ(e.result(), Capture_dialog::CANCELLED);

    // The Esc message of the window cancels any kind, before its first poll too.
    Fake_capture_input pad;
    Capture_dialog f(Capture_kind::pad, pad);
    f.open(0, messages);
    f.cancel();
    EXPECT_EQ(f.result(), Capture_dialog::CANCELLED);
    EXPECT_EQ(count(pad.calls, "release"), 1);
    pad.held_pad = 2;
    f.tick(500);
    EXPECT_EQ(f.result(), Capture_dialog::CANCELLED);
}

TEST(CaptureDialog, FailuresShowTheirBoxesAndCancel) {
    const struct {
        Capture_kind kind;
        bool can_create, pad;
        std::vector<std::string> captions;
    } cases[] = {
        {Capture_kind::pad, true, false, {"Error"}},
        {Capture_kind::pad_mouse, true, false, {"Error"}},
        {Capture_kind::pad, false, false, {"エラー", "Error"}},
        {Capture_kind::key, false, false, {"エラー"}},
        {Capture_kind::key, true, false, {}},   // the keyboard capture does not need a gamepad
    };
    for (const auto& c : cases) {
        Fake_capture_input in;
        in.can_create = c.can_create;
        in.pad = c.pad;
        Capture_dialog d(c.kind, in);
        std::vector<Message_box> messages;
        d.open(0, messages);
        std::vector<std::string> captions;
        for (const auto& m : messages) captions.push_back(m.caption);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(d.result(), c.captions.empty() ? Capture_dialog::WAITING : Capture_dialog::CANCELLED);
        if (!c.can_create) {
            EXPECT_EQ(count(in.calls, "open_keyboard") + count(in.calls, "open_gamepad"), 0);
        }
        for (const auto& m : messages) {
            EXPECT_FALSE(m.question);
            EXPECT_TRUE(m.text == "DirectInputの初期化に失敗しました" || m.text == "ゲームパッドが接続されていません");
        }
    }
}

TEST(CaptureDialog, FocusAcquiresAndLetsGoOfTheDevices) {
    Fake_capture_input in;
    Capture_dialog d(Capture_kind::key, in);
    std::vector<Message_box> messages;
    d.open(0, messages);
    d.activate(false);
    d.activate(true);
    EXPECT_EQ(count(in.calls, "unacquire"), 1);
    EXPECT_EQ(count(in.calls, "acquire"), 1);
    d.cancel();
    d.activate(true);   // released: nothing left to acquire
    EXPECT_EQ(count(in.calls, "acquire"), 1);
}

} // namespace
