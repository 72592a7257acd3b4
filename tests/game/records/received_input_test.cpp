// Input from outside brought into range, and the counters of received buttons rebuilt.
#include "game/records/received_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Checks how an input record from outside is made usable, first through sanitize_input and then
// through Received_input. The test records start from neutral(), an initialised record, and the
// tests then alter the fields they are about. sanitize_input corrects a record in place and
// returns true when there was nothing to correct. Received_input keeps state between calls: accept
// counts the buttons from the frames it has already taken, so the accept calls on one object stand
// for consecutive frames and their order decides the expected numbers.
_INPUTDATA_EX neutral() {
    _INPUTDATA_EX r;
    r.init();
    return r;
}

TEST(SanitizeInput, EveryFieldTheUpdateRelyOnIsBroughtIntoRange) {
    struct Case {
        const char* what;
        // Plain function pointers, so the lambdas in the table cannot capture anything; whatever a
        // case needs has to come through the record.
        void (*spoil)(_INPUTDATA_EX&);
        void (*check)(const _INPUTDATA_EX&);
        // The expected return value of sanitize_input: true when the record was already in range
        // and is left as it was.
        bool unchanged;
    };
    const Case cases[] = {
        {"a good record", [](_INPUTDATA_EX& r) { r.input.view_options = 2 | VIEW_OPTIONS_MANUAL_LOCK; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.input.view_options, 2 | VIEW_OPTIONS_MANUAL_LOCK); }, true},
        {"camera 15", [](_INPUTDATA_EX& r) { r.input.view_options = 15 | VIEW_OPTIONS_MANUAL_LOCK; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.input.view_options, 1 | VIEW_OPTIONS_MANUAL_LOCK); }, false},
        {"unused option bits", [](_INPUTDATA_EX& r) { r.input.view_options = 0x70; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.input.view_options, 0); }, false},
        {"radio 50", [](_INPUTDATA_EX& r) { r.input.radio_phrase = 50; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.input.radio_phrase, 0); }, false},
        {"radio 15", [](_INPUTDATA_EX& r) { r.input.radio_phrase = 15; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.input.radio_phrase, 0); }, false},
        {"radio 14 and 16 stay", [](_INPUTDATA_EX& r) { r.input.radio_phrase = 14; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.input.radio_phrase, 14); }, true},
        {"view reset 1", [](_INPUTDATA_EX& r) { r.view_reset = 1; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.view_reset, 0); }, false},
        {"NaN yaw", [](_INPUTDATA_EX& r) { r.view_reset = 2, r.view_pitch = 10, r.view_yaw = std::numeric_limits<float>::quiet_NaN(); },
         [](const _INPUTDATA_EX& r) {
             // One NaN discards the whole view: the pitch of 10 would be in range by itself, yet
             // it goes to 0 together with the yaw and the reset.
             EXPECT_EQ(r.view_reset, 0);
             EXPECT_EQ(r.view_pitch, 0.0f);
             EXPECT_EQ(r.view_yaw, 0.0f);
         },
         false},
        {"infinite change", [](_INPUTDATA_EX& r) { r.yaw_change = -std::numeric_limits<float>::infinity(); },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.yaw_change, 0.0f); }, false},
        {"1e30 yaw", [](_INPUTDATA_EX& r) { r.view_yaw = 1e30f; },
         [](const _INPUTDATA_EX& r) {
             // Neighbouring floats near 1e30 lie much further apart than 360, so no exact wrapped
             // angle is worth expecting; the range is what matters.
             EXPECT_GE(r.view_yaw, -180.0f);
             EXPECT_LE(r.view_yaw, 180.0f);
         },
         false},
        {"yaw one turn beyond", [](_INPUTDATA_EX& r) { r.view_yaw = 190.0f; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.view_yaw, -170.0f); }, false},
        {"pitch below the limit", [](_INPUTDATA_EX& r) { r.view_pitch = -90.0f; },
         [](const _INPUTDATA_EX& r) { EXPECT_EQ(r.view_pitch, -75.0f); }, false},
        {"huge changes", [](_INPUTDATA_EX& r) { r.pitch_change = 1e20f, r.yaw_change = -5000.0f; },
         [](const _INPUTDATA_EX& r) {
             // Changes are clamped, not wrapped like the yaw: -5000 wrapped by whole turns would
             // be 40, but -360 is expected.
             EXPECT_EQ(r.pitch_change, 360.0f);
             EXPECT_EQ(r.yaw_change, -360.0f);
         },
         false},
        {"trailer 0: no control at all",
         [](_INPUTDATA_EX& r) {
             r.input.trailer = 0;
             r.input.direction = INPUT_DIR_UP;
             r.input.buttons[BUTTON_ATTACK1].frames_held = 1;
         },
         [](const _INPUTDATA_EX& r) {
             const _INPUTDATA_EX none = neutral();
             EXPECT_EQ(std::memcmp(&r, &none, sizeof r), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _INPUTDATA_EX r = neutral();
        c.spoil(r);
        // Must run before check, which looks at the record this call corrects in place.
        EXPECT_EQ(sanitize_input(r), c.unchanged);
        c.check(r);
    }
}

TEST(ReceivedInput, ButtonCountersAreRebuiltFromTheDownStateAlone) {
    Received_input received;
    std::string why;
    _INPUTDATA_EX r = neutral();
    // A peer claiming a fresh press every frame: the counters still count up.
    r.input.buttons[BUTTON_ATTACK1] = {1, 0, 0, 0};
    for (int16_t frame = 1; frame <= 3; ++frame) {
        EXPECT_TRUE(received.accept(r, why));
        EXPECT_EQ(received.current().input.buttons[BUTTON_ATTACK1].frames_held, frame);
    }
    // Claiming 500 frames held at the first frame down.
    r.input.buttons[BUTTON_ATTACK2] = {500, 0, 0, 0};
    // ATTACK1 is still down in r, so this call is also its fourth held frame.
    received.accept(r, why);
    EXPECT_EQ(received.current().input.buttons[BUTTON_ATTACK2].frames_held, 1);
    // Released: the hold that ended is told on its first released frame.
    r.input.buttons[BUTTON_ATTACK1] = {0, 9, 77, 0};
    received.accept(r, why);
    const _BUTTONSTATE& b = received.current().input.buttons[BUTTON_ATTACK1];
    EXPECT_EQ(b.frames_held, 0);
    EXPECT_EQ(b.frames_released, 1);
    // Three frames from the loop and one from the ATTACK2 step make 4.
    EXPECT_EQ(b.hold_length, 4);
}

TEST(ReceivedInput, ARefusedRecordIsAFrameWithEveryButtonReleased) {
    Received_input received;
    std::string why;
    _INPUTDATA_EX r = neutral();
    r.input.buttons[BUTTON_JUMP] = {1, 0, 0, 0};
    // The button has to be down in an accepted frame first, so that the refused frame after it is
    // the first released one.
    received.accept(r, why);
    // The jump button stays down in r; the release seen below therefore comes from the refusal and
    // not from the record's buttons.
    r.input.trailer = 0;
    EXPECT_FALSE(received.accept(r, why));
    EXPECT_NE(why.find("refused"), std::string::npos);
    EXPECT_EQ(received.current().input.buttons[BUTTON_JUMP].frames_held, 0);
    EXPECT_EQ(received.current().input.buttons[BUTTON_JUMP].frames_released, 1);
    // Bytes of the wrong length are refused the same way.
    const uint8_t short_bytes[10] = {};
    EXPECT_FALSE(received.accept(short_bytes, sizeof short_bytes, why));
    // A good record again.
    r = neutral();
    EXPECT_TRUE(received.accept(reinterpret_cast<const uint8_t*>(&r), sizeof r, why));
    // The same string was passed to the refused calls, so success has to clear the old reason.
    EXPECT_TRUE(why.empty());
}

} // namespace
