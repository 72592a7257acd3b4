// Scripted controls: the text read into per-frame records with the input layer's
// button counters, and the lines refused with their reason.
#include "game/records/input_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Frame numbers count from the start of the script, and an event already shows in the record of
// its own frame. Frames without a line, such as 4, still give a record in which held buttons go on
// counting.
TEST(InputScript, ButtonsDirectionsViewAndOptionsFollowTheEvents) {
    Input_script s;
    std::string why;
    ASSERT_TRUE(s.parse("# walk, then jump while turning\n"
                        "0 down up\n"
                        "1 down right   # up and right\n"
                        "2 tap jump\n"
                        "2 view 5 -3\n"
                        "2 radio 7\n"
                        "3 up up\n"
                        "3 camera 0\n"
                        "3 manual on\n"
                        "\n"
                        "5 end\n",
                        why))
        << why;
    // The end frame is included: 0 to 5 makes six records.
    EXPECT_EQ(s.frame_count(), 6u);
    std::vector<_INPUTDATA> f(6);
    for (_INPUTDATA& r : f) s.next(r);

    EXPECT_EQ(f[0].direction, INPUT_DIR_UP);
    EXPECT_EQ(f[0].buttons[BUTTON_UP].frames_held, 1);
    EXPECT_EQ(f[1].direction, INPUT_DIR_UP | INPUT_DIR_RIGHT);
    EXPECT_EQ(f[1].buttons[BUTTON_UP].frames_held, 2);
    EXPECT_EQ(f[2].buttons[BUTTON_JUMP].frames_held, 1);
    EXPECT_EQ(f[2].view_x, 5);
    EXPECT_EQ(f[2].view_y, -3);
    EXPECT_EQ(f[2].radio_phrase, 7);
    EXPECT_EQ(f[2].view_options, 1) << "camera 1 until changed";
    EXPECT_EQ(f[3].buttons[BUTTON_JUMP].frames_held, 0);
    EXPECT_EQ(f[3].buttons[BUTTON_JUMP].hold_length, 1) << "the tap's hold told on its first released frame";
    EXPECT_EQ(f[3].radio_phrase, 0) << "a phrase lasts one frame";
    EXPECT_EQ(f[3].view_x, 5) << "the view values last";
    EXPECT_EQ(f[3].direction, INPUT_DIR_RIGHT);
    // Up was held on frames 0, 1 and 2, so its release on frame 3 reports a hold of 3.
    EXPECT_EQ(f[3].buttons[BUTTON_UP].hold_length, 3);
    EXPECT_EQ(f[3].view_options, VIEW_OPTIONS_MANUAL_LOCK);
    // Right went down on frame 1 and is never released: frames 1 to 5 make five.
    EXPECT_EQ(f[5].buttons[BUTTON_RIGHT].frames_held, 5);
    for (const _INPUTDATA& r : f) EXPECT_EQ(r.trailer, INPUT_TRAILER);

    // Rewinding has to reset the button counters along with the position, or up would not read as
    // pressed for its first frame again.
    s.rewind();
    _INPUTDATA again;
    s.next(again);
    EXPECT_EQ(again.buttons[BUTTON_UP].frames_held, 1);
}

TEST(InputScript, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"0 down up\nx down up\n", "line 2: a line starts with its frame number"},
        {"5 down up\n4 up up\n", "line 2: frames never go back"},
        {"0 down thumb\n", "line 1: unknown button"},
        {"0 jump\n", "line 1: unknown verb"},
        {"0 camera 3\n", "line 1: camera takes 0, 1 or 2"},
        {"0 radio 15\n", "line 1: radio takes 1 to 14 or 16"},
        {"0 view 1\n", "line 1: view takes two integers"},
        {"0 down up left\n", "line 1: too many words"},
        {"0 end\n1 down up\n", "line 2: an event after the end"},
        {"-1 down up\n", "line 1: frame out of range"},
        {"0\n", "line 1: an event needs a verb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new script for each case, so the frame count checked below cannot come from an earlier
        // text.
        Input_script s;
        std::string why;
        EXPECT_FALSE(s.parse(c.text, why));
        // Searched for within the message, which may hold more than the reason.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // A refused script reports one frame, even where the text had reached frame 5 before its
        // bad line.
        EXPECT_EQ(s.frame_count(), 1u);
    }
}

} // namespace
