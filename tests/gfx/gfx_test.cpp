/*
 * Checks the filter over display modes, the parser of input scripts and the pump that replays a
 * script as window messages. A script has one event per line, led by a step number;
 * parse_input_script() turns it into records, set_script() hands them to an Event_pump, and pump()
 * delivers those due by the given step. The pump tests start the video layer first and shut it
 * down last.
 */
#include "platform/gfx/display_modes.h"
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"

#include <gtest/gtest.h>

namespace {

using qv::gfx::Display_mode_info;

TEST(DisplayModes, KeepsFourByteSixtyHertzModesOfTheSmallestSizeUpOnce) {
    std::vector<Display_mode_info> modes = {
        {1024, 768, 4, 60, 0}, {1024, 768, 4, 60, 1},  // same size twice: listed once
        {1024, 768, 4, 75, 0},                         // 75 Hz
        {1280, 1024, 2, 60, 0},                        // 16 bits
        {800, 599, 4, 60, 0},                          // too short
        {799, 1024, 4, 60, 0},                         // too narrow
        {800, 600, 4, 0, 0},                           // refresh unknown (headless): accepted
        {1920, 1080, 4, 60, 0},
    };
    auto r = qv::gfx::filter_display_modes(modes, 800, 600);
    std::vector<std::pair<int, int>> expected = {{1024, 768}, {800, 600}, {1920, 1080}};
    EXPECT_EQ(r.sizes, expected);
    // Both 1024 x 768 entries at 60 Hz are accepted, so four modes stand behind three sizes. The
    // sizes keep the order of first appearance and are not sorted.
    EXPECT_EQ(r.accepted.size(), 4u);
}

TEST(InputScript, ParsesVerbsModifiersAndRefusesBadLines) {
    std::vector<qv::gfx::Scripted_event> ev;
    std::string why;
    ASSERT_TRUE(qv::gfx::parse_input_script("# comment\n1 keydown F2\n3 key Shift+Return\n3 close\n", ev, why)) << why;
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].step, 1u);
    EXPECT_EQ(ev[0].key, "F2");
    EXPECT_TRUE(ev[1].shift);
    EXPECT_EQ(ev[1].key, "Return");
    EXPECT_EQ(ev[2].verb, "close");
    // In turn: a step that is not a number, an unknown verb, a missing key, steps running
    // backwards and an unknown key name. Equal steps are allowed, as the two 3s above show.
    for (const char* bad : {"x keydown F2\n", "1 jump\n", "1 keydown\n", "2 close\n1 close\n", "1 keydown NoSuchKey\n"}) {
        EXPECT_FALSE(qv::gfx::parse_input_script(bad, ev, why)) << bad;
        EXPECT_NE(why.find("input script line"), std::string::npos);
    }
}

TEST(EventPump, ScriptedEventsBecomeWindowMessagesAtTheirStep) {
    std::string why;
    ASSERT_TRUE(qv::gfx::video_init(why)) << why;
    std::vector<qv::gfx::Scripted_event> ev;
    ASSERT_TRUE(qv::gfx::parse_input_script("2 key F7\n2 keydown Shift+Return\n4 keydown Alt+F4\n4 keydown F10\n5 close\n5 blur\n",
                                            ev, why));
    qv::gfx::Event_pump pump;
    pump.set_script(ev);
    std::vector<qv::Win_message> out;
    pump.pump(1, out);
    EXPECT_TRUE(out.empty());
    pump.pump(2, out);
    // The verb key gives a press and a release, keydown just the press, so two script lines make
    // three messages.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, qv::Msg::keydown);
    EXPECT_EQ(out[0].vk, qv::VK_F7);
    EXPECT_EQ(out[1].type, qv::Msg::keyup);
    EXPECT_EQ(out[2].vk, qv::VK_RETURN);
    EXPECT_TRUE(out[2].shift);
    out.clear();
    // Jumping from step 2 to 10 still delivers the events of steps 4 and 5, in script order.
    pump.pump(10, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].type, qv::Msg::syskeydown);
    EXPECT_EQ(out[0].vk, qv::VK_F4);
    EXPECT_EQ(out[1].type, qv::Msg::syskeydown);  // F10 comes as a system key
    EXPECT_EQ(out[2].type, qv::Msg::close);
    EXPECT_EQ(out[3].type, qv::Msg::activate);
    EXPECT_EQ(out[3].wparam, 0u);
    EXPECT_TRUE(pump.script_done());
    qv::gfx::video_quit();
}

TEST(EventPump, APointerLineIsOneMessageInItsPlaceAmongTheStepsEvents) {
    std::string why;
    ASSERT_TRUE(qv::gfx::video_init(why)) << why;
    std::vector<qv::gfx::Scripted_event> ev;
    ASSERT_TRUE(qv::gfx::parse_input_script("3 key F7\n3 pointer 400 396\n3 keydown F8\n4 pointer -5 20\n", ev, why)) << why;
    for (const char* bad : {"1 pointer 5\n", "1 pointer x 5\n"})
        EXPECT_FALSE(qv::gfx::parse_input_script(bad, ev, why)) << bad;
    // Parsed afresh because the refused scripts above were given the same vector.
    ASSERT_TRUE(qv::gfx::parse_input_script("3 key F7\n3 pointer 400 396\n3 keydown F8\n4 pointer -5 20\n", ev, why)) << why;
    qv::gfx::Event_pump pump;
    pump.set_script(ev);
    std::vector<qv::Win_message> out;
    pump.pump(3, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].vk, qv::VK_F7);
    EXPECT_EQ(out[1].vk, qv::VK_F7);
    EXPECT_EQ(out[2].type, qv::Msg::place_pointer);
    EXPECT_EQ(out[2].wparam, 400u);
    EXPECT_EQ(out[2].lparam, 396u);
    EXPECT_EQ(out[3].vk, qv::VK_F8);
    out.clear();
    pump.pump(4, out);
    ASSERT_EQ(out.size(), 1u);
    // wparam is unsigned, so a negative column arrives wrapped round and needs the cast back to a
    // signed value.
    EXPECT_EQ(static_cast<int32_t>(out[0].wparam), -5);  // the shell keeps it inside the screen
    qv::gfx::video_quit();
}

} // namespace
