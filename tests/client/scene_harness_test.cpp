// The scene stepped headless through the harness: the way from start to the title,
// draw calls logged for chosen steps, typed text reaching the scene's entry, and
// pictures of the frame saved and compared.
#include "tests/client/scene_harness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool operator_eq(const Scene_trace_row& a, const Scene_trace_row& b) {
    return a.frame == b.frame && a.state == b.state && a.latched_state == b.latched_state &&
           a.target_state == b.target_state && a.frames_in_state == b.frames_in_state;
}

std::string show(const Scene_trace_row& r) {
    return "(" + std::to_string(r.frame) + ", " + std::to_string(r.state) + ", " + std::to_string(r.latched_state) +
           ", " + std::to_string(r.target_state) + ", " + std::to_string(r.frames_in_state) + ")";
}

TEST(SceneHarness, StartReachesTheTitleThroughOneFadeAndOneResourceLoad) {
    Scene_harness h("title_path");
    ASSERT_TRUE(h.started()) << h.error();
    // Started: the fade toward the title is set, nothing latched yet.
    EXPECT_EQ(h.scene().state, SCENE_FADE_LOAD);
    EXPECT_EQ(h.scene().target_state, SCENE_TITLE);
    EXPECT_EQ(h.scene().latched_state.load(), SCENE_BOOT);

    h.run(4);
    // (frame, state, latched state, target state, frames in state) after each update:
    // 1 latches the fade, and the loader runs; 2 finds it ended and enters the title,
    // whose frames count from the reset the title's build makes; 3 latches the title.
    const Scene_trace_row expected[] = {
        {1, SCENE_FADE_LOAD, SCENE_FADE_LOAD, SCENE_TITLE, 1},
        {2, SCENE_TITLE, SCENE_FADE_LOAD, SCENE_TITLE, 1},
        {3, SCENE_TITLE, SCENE_TITLE, SCENE_TITLE, 2},
        {4, SCENE_TITLE, SCENE_TITLE, SCENE_TITLE, 3},
    };
    ASSERT_EQ(h.trace.size(), std::size(expected));
    for (size_t i = 0; i < h.trace.size(); ++i)
        EXPECT_TRUE(operator_eq(h.trace[i], expected[i])) << "row " << i << ": " << show(h.trace[i]) << " expected "
                                                          << show(expected[i]);
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_TITLE}));
    EXPECT_EQ(h.scene().resource_loads.load(), 1);
    EXPECT_EQ(h.scene().menu_cursor, 1);
    EXPECT_EQ(h.scene().previous_state, SCENE_BOOT);
}

TEST(SceneHarness, AStateWithoutAWayFromTheTitleIsEnteredThroughAFadeWithItsLoader) {
    Scene_harness h("enter");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    h.trace.clear();
    ASSERT_TRUE(h.enter_state(SCENE_FREE_RULES));
    EXPECT_EQ(h.state_path(), (std::vector<int32_t>{SCENE_FADE_LOAD, SCENE_FREE_RULES}));
    ASSERT_EQ(h.trace.size(), 2u);
    // The update after the fade began latches it; the next one finds the loader ended.
    EXPECT_EQ(h.trace[0].latched_state, SCENE_FADE_LOAD);
    EXPECT_EQ(h.trace[0].target_state, SCENE_FREE_RULES);
    EXPECT_EQ(h.trace[1].state, SCENE_FREE_RULES);
    EXPECT_EQ(h.trace[1].frame, 5u);
    EXPECT_EQ(h.scene().previous_state, SCENE_TITLE);
    EXPECT_EQ(h.scene().resource_loads.load(), 1) << "the shared resources are loaded once";
}

TEST(SceneHarness, DrawCallsAreLoggedOnlyForTheStepsChosen) {
    Scene_harness h("recorded");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(2);
    EXPECT_TRUE(h.recorder.records.empty());
    h.record(true);
    h.step();
    h.record(false);
    h.run(2);
    // The frame counter of the first second shows 0, right-aligned on the top row.
    Draw_record counter;
    counter.kind = Draw_kind::digits;
    counter.texture = "000.png";
    counter.text = "0";
    counter.advance = 16.0f;
    counter.glyph_width = 16.0f;
    counter.glyph_height = 16.0f;
    counter.colour = 0xFFFFFFFFu;
    counter.x = 784.0f;
    counter.y = 0.0f;
    ASSERT_FALSE(h.recorder.records.empty());
    EXPECT_EQ(h.recorder.records.back(), counter);
    EXPECT_EQ(h.recorder.of_kind(Draw_kind::digits).size(), 1u) << "one step logged";
}

TEST(SceneHarness, TypedTextReachesTheOpenTextEntry) {
    Scene_harness h("typing");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    Game_Scene& s = h.scene();
    begin_text_entry(s.text_entry, s.host.window);  // text input on, as an entry opens it
    s.text_entry_mode = 2;
    h.type_text("Pilot");
    h.type_text("\xE3\x81\x82");  // あ
    h.press_enter();
    char name[17] = {};
    EXPECT_EQ(take_text_entry(s.text_entry, name, sizeof name), 1);
    EXPECT_STREQ(name, "Pilot\x82\xA0");
}

TEST(SceneHarness, PointerHelperMovesTheScenePointerToThePlaceAsked) {
    Scene_harness h("pointer");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(3);
    const int from_x = h.scene().cursor_x, from_y = h.scene().cursor_y;
    h.pointer_to(from_x + 100, from_y - 40);
    const _INPUTDATA r = h.input.next();
    EXPECT_EQ(r.view_x, 100);
    EXPECT_EQ(r.view_y, 40) << "up on screen is a positive vertical delta";
}

TEST(SceneHarness, TheTitleFrameMatchesItsReferenceAndAChangedPictureDoesNot) {
    Scene_harness h("title_picture");
    ASSERT_TRUE(h.started()) << h.error();
    h.run(10);
    EXPECT_TRUE(h.frame_matches_reference("title_start"));

    // The frame saved as a picture: read back, the same size and pixels.
    ASSERT_TRUE(h.screenshot("title_start")) << h.error();
    qv::Image_rgba saved;
    ASSERT_TRUE(read_picture(h.shots_folder() + "/title_start.png", saved));
    const qv::Image_rgba frame = h.frame();
    EXPECT_EQ(saved.width, 800);
    EXPECT_EQ(saved.height, 600);
    EXPECT_EQ(compare_pictures(saved, frame, 0).differing, 0u);

    // A square of 50 x 50 pixels painted red in the reference is found (2,500 of
    // 480,000 pixels, above the 0.2 % allowed) ...
    qv::Image_rgba changed = frame;
    for (int y = 100; y < 150; ++y)
        for (int x = 200; x < 250; ++x) {
            uint8_t* p = changed.pixels.data() + (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 4;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
    const testing::AssertionResult red = h.frame_matches(changed);
    EXPECT_FALSE(red);
    EXPECT_NE(std::string(red.message()).find("2500 of 480000 pixels differ"), std::string::npos) << red.message();
    // ... while every channel moved by 3 stays within the tolerance, and a picture of
    // another size never matches.
    qv::Image_rgba shifted = frame;
    for (uint8_t& c : shifted.pixels) c = static_cast<uint8_t>(c > 127 ? c - 3 : c + 3);
    EXPECT_TRUE(h.frame_matches(shifted));
    qv::Image_rgba smaller = frame;
    smaller.height = 599;
    smaller.pixels.resize(static_cast<size_t>(800) * 599 * 4);
    EXPECT_FALSE(h.frame_matches(smaller));
}

} // namespace
