// The one-frame button rule shared by the input layer and the AIs.
#include "game/records/input_record.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ButtonRule, CountsLengthsAndStopsAtTheTop) {
    const struct {
        _BUTTONSTATE before;
        bool pressed;
        _BUTTONSTATE after;
    } cases[] = {
        {{0, 0, 0, 0}, true, {1, 0, 0, 0}},
        {{0, 4, 9, 0}, true, {1, 0, 9, 4}},           // first pressed frame: the release that ended
        {{1, 0, 9, 4}, true, {2, 0, 9, 0}},           // later frames: 0; the hold length stays
        {{3, 0, 9, 0}, false, {0, 1, 3, 0}},          // first released frame: the hold that ended
        {{0, 1, 3, 7}, false, {0, 2, 0, 7}},          // the release length stays
        {{0, INT16_MAX, 0, 0}, false, {0, INT16_MAX, 0, 0}},  // no wrap to a false first frame
        {{INT16_MAX, 0, 0, 0}, true, {INT16_MAX, 0, 0, 0}},
        {{0, INT16_MAX, 0, 0}, true, {1, 0, 0, INT16_MAX}},
    };
    for (const auto& c : cases) {
        _BUTTONSTATE b = c.before;
        update_button_state(b, c.pressed);
        // Packed fields are compared by value.
        EXPECT_EQ(int{b.frames_held}, int{c.after.frames_held});
        EXPECT_EQ(int{b.frames_released}, int{c.after.frames_released});
        EXPECT_EQ(int{b.hold_length}, int{c.after.hold_length});
        EXPECT_EQ(int{b.release_length}, int{c.after.release_length});
    }
}
