// Typed text from the window system becomes the text-entry messages: a plain
// character, an input-method result in CP932, and a composition that starts, changes
// and ends.
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"

#include <SDL.h>

#include <gtest/gtest.h>

namespace {

TEST(TextEvents, TypedTextAndCompositionBecomeWindowMessages) {
    std::string why;
    ASSERT_TRUE(qv::gfx::video_init(why)) << why;
    std::vector<qv::gfx::Scripted_event> ev;
    ASSERT_TRUE(qv::gfx::parse_input_script("1 text h\n"
                                            "1 text あい\n"
                                            "2 edit かな\n"
                                            "3 edit かなx\n"
                                            "4 text 仮名\n"
                                            "5 edit か\n"
                                            "6 edit\n"
                                            "7 text a😀b\n"
                                            "7 key Backspace\n",
                                            ev, why))
        << why;
    qv::gfx::Event_pump pump;
    pump.set_script(ev);
    std::vector<qv::Win_message> out;
    // Text input starts off (no entry open): the script types as a keyboard does then,
    // nothing; the Backspace, a key, still arrives (down and up).
    pump.pump(7, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, qv::Msg::keydown);
    EXPECT_EQ(out[0].vk, qv::VK_BACK);
    EXPECT_EQ(out[1].type, qv::Msg::keyup);

    // With text input on, every line types.
    SDL_StartTextInput();
    pump.set_script(ev);
    out.clear();
    pump.pump(1, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, qv::Msg::char_input);
    EXPECT_EQ(out[0].wparam, static_cast<uint32_t>('h'));
    EXPECT_EQ(out[1].type, qv::Msg::ime_composition);
    EXPECT_EQ(out[1].lparam, qv::GCS_RESULTSTR);
    EXPECT_EQ(out[1].text, "\x82\xA0\x82\xA2");

    out.clear();
    pump.pump(3, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, qv::Msg::ime_start_composition);
    EXPECT_EQ(out[1].lparam, qv::GCS_COMPSTR);
    EXPECT_EQ(out[1].text, "\x82\xA9\x82\xC8");
    EXPECT_EQ(out[2].text, "\x82\xA9\x82\xC8x");  // one start per composition

    // The result ends the composition.
    out.clear();
    pump.pump(4, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].lparam, qv::GCS_RESULTSTR);
    EXPECT_EQ(out[0].text, "\x89\xBC\x96\xBC");
    EXPECT_EQ(out[1].type, qv::Msg::ime_end_composition);

    // A composition given up ends with an empty string.
    out.clear();
    pump.pump(6, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, qv::Msg::ime_start_composition);
    EXPECT_EQ(out[2].type, qv::Msg::ime_end_composition);

    // A character CP932 cannot hold is dropped; Backspace is its own key.
    out.clear();
    pump.pump(7, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].text, "ab");
    EXPECT_EQ(out[1].type, qv::Msg::keydown);
    EXPECT_EQ(out[1].vk, qv::VK_BACK);
    SDL_StopTextInput();
    qv::gfx::video_quit();
}

TEST(TextEvents, ScriptTextKeepsItsSpacesAndNeedsText) {
    std::vector<qv::gfx::Scripted_event> ev;
    std::string why;
    ASSERT_TRUE(qv::gfx::parse_input_script("1 text a b\n2 edit\n", ev, why)) << why;
    EXPECT_EQ(ev[0].key, "a b");
    EXPECT_EQ(ev[1].key, "");
    EXPECT_FALSE(qv::gfx::parse_input_script("1 text\n", ev, why));
    EXPECT_EQ(qv::gfx::typed_text_to_cp932("x\ty\x7Fz"), "xyz");
}

} // namespace
