// The scene tests' input builder: records as the input poll makes them, step by step.
#include "tests/client/scene_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Frame {
    uint8_t direction;
    int16_t left_held, left_released;
    int16_t ok_held, ok_released;
};

TEST(SceneInput, DirectionsAndButtonsCountTheirFramesStepByStep) {
    Scene_input in;
    std::vector<_INPUTDATA> steps;
    in.hold(INPUT_DIR_LEFT | INPUT_DIR_DOWN);
    steps.push_back(in.next());                      // 1: left and down go down
    in.decide();
    steps.push_back(in.next());                      // 2: decide pressed for this step only
    in.release(INPUT_DIR_DOWN);
    steps.push_back(in.next());                      // 3: down let go, left still held
    in.release(INPUT_DIR_LEFT).press(INPUT_DIR_UP);
    steps.push_back(in.next());                      // 4: up for one step
    steps.push_back(in.next());                      // 5: nothing

    const Frame expected[] = {
        {INPUT_DIR_LEFT | INPUT_DIR_DOWN, 1, 0, 0, 1},
        {INPUT_DIR_LEFT | INPUT_DIR_DOWN, 2, 0, 1, 0},
        {INPUT_DIR_LEFT, 3, 0, 0, 1},
        {INPUT_DIR_UP, 0, 1, 0, 2},
        {0, 0, 2, 0, 3},
    };
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); ++i) {
        const _INPUTDATA& r = steps[i];
        const Frame& f = expected[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_EQ(r.direction, f.direction);
        EXPECT_EQ(r.buttons[BUTTON_LEFT].frames_held, f.left_held);
        EXPECT_EQ(r.buttons[BUTTON_LEFT].frames_released, f.left_released);
        EXPECT_EQ(r.buttons[BUTTON_OK].frames_held, f.ok_held);
        EXPECT_EQ(r.buttons[BUTTON_OK].frames_released, f.ok_released);
        EXPECT_EQ(r.trailer, 0xAA);
    }
    // The hold that ended on step 4 lasted three frames; down's ended on step 3 after two.
    EXPECT_EQ(steps[3].buttons[BUTTON_LEFT].hold_length, 3);
    EXPECT_EQ(steps[2].buttons[BUTTON_DOWN].hold_length, 2);
    EXPECT_EQ(steps[3].buttons[BUTTON_UP].frames_held, 1);
    EXPECT_EQ(steps[4].buttons[BUTTON_UP].frames_held, 0);
}

TEST(SceneInput, PointerMotionTravelsAsViewDeltasWithTheVerticalOneTurned) {
    Scene_input in;
    in.pointer_to(400, 300, 416, 290).move_pointer(2, 3);  // right 18, up 7 on screen in all
    const _INPUTDATA r = in.next();
    EXPECT_EQ(r.view_x, 18);
    EXPECT_EQ(r.view_y, 7);
    const _INPUTDATA after = in.next();
    EXPECT_EQ(after.view_x, 0) << "motion is spent by one step";
    EXPECT_EQ(after.view_y, 0);
}

TEST(SceneInput, CancelAndValueButtonsAndIndicesOutOfRangeAreIgnored) {
    Scene_input in;
    in.cancel().hold_button(BUTTON_RIGHT).press_button(-1).press_button(BUTTON_COUNT);
    const _INPUTDATA r = in.next();
    EXPECT_EQ(r.buttons[BUTTON_CANCEL].frames_held, 1);
    EXPECT_EQ(r.buttons[BUTTON_RIGHT].frames_held, 1);
    EXPECT_EQ(r.direction, INPUT_DIR_RIGHT) << "the right button is the right direction";
    EXPECT_EQ(r.buttons[BUTTON_OK].frames_held, 0);
}

} // namespace
