// Measuring CP932 text and the text-entry context, without a window: the entry keeps
// its own record of whether the input method is open.
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"
#include "platform/os/cp932.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// CP932: あ (82 A0), 仮 (89 BC), 名 (96 BC), か (82 A9), な (82 C8).
const std::string A = "\x82\xA0", KA = "\x82\xA9", NA = "\x82\xC8", KARI = "\x89\xBC", MEI = "\x96\xBC";

TEST(TextWidth, FixedWidthsOfOneAndTwoByteCharacters) {
    struct Case {
        std::string text;
        int small, large, h24;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"abc", 21, 27, 39},
        {A, 13, 17, 25},
        {"a" + A + "b", 27, 35, 51},
        {A + KA + "1", 33, 43, 63},
        {"\xB1\xB2", 14, 18, 26},  // half-width katakana are single bytes
        {"a\x82", 14, 18, 26},     // a lone lead byte at the end counts as one single byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_width_small(c.text.c_str()), c.small) << c.text;
        EXPECT_EQ(text_width_large(c.text.c_str()), c.large) << c.text;
        EXPECT_EQ(text_width_for_font(c.text.c_str(), 12), c.small) << c.text;
        EXPECT_EQ(text_width_for_font(c.text.c_str(), 16), c.large) << c.text;
        EXPECT_EQ(text_width_for_font(c.text.c_str(), 24), c.h24) << c.text;
    }
    EXPECT_EQ(text_width_small(nullptr), 0);
}

TEST(TextWidth, FitStopsBeforeReachingTheWidthAndNeverSplitsACharacter) {
    struct Case {
        std::string text;
        int max;
        int width, bytes;
    };
    const Case cases[] = {
        {"abcdefghijk", 77, 70, 10},
        {"abcdefghijk", 78, 77, 11},
        {"abcdefghijk", 1000, 77, 11},
        {A + A, 20, 13, 2},
        {A + A, 26, 13, 2},
        {A + A, 27, 26, 4},
        {"a" + A + "b", 20, 7, 1},
        {"", 10, 0, 0},
        {"abc", 0, 0, 0},
    };
    for (const auto& c : cases) {
        int bytes = -1;
        EXPECT_EQ(text_fit_bytes(c.text.c_str(), bytes, c.max), c.width) << c.text << " " << c.max;
        EXPECT_EQ(bytes, c.bytes) << c.text << " " << c.max;
    }
}

// Cutting and wrapping at the large font's widths (9 and 17 pixels): whole
// characters only, a cut text marked with "..", line breaks kept, the lines bounded.
TEST(TextWidth, CutAndWrapKeepWholeCharactersInsideTheWidth) {
    EXPECT_EQ(text_cut_to_width("abcd", 37, 16), "abcd");  // 36 < 37: whole
    EXPECT_EQ(text_cut_to_width("abcde", 37, 16), "ab..");  // 45: below 37 - 18, "ab"
    EXPECT_EQ(text_cut_to_width(A + A + A + "x", 60, 16), A + A + "..");  // 34 + 18 = 52
    EXPECT_EQ(text_cut_to_width(A + A + A + "x", 52, 16), A + "..");
    struct Case {
        std::string text;
        int width;
        size_t max_lines;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abcdef", 28, 9, {"abc", "def"}},            // 27 < 28
        {"abcdef", 27, 9, {"ab", "cd", "ef"}},        // 27 reaches 27
        {A + "b" + KA + NA, 36, 9, {A + "b", KA + NA}},  // 26, then 34
        {"ab\ncd\n\nef", 99, 9, {"ab", "cd", "", "ef"}},
        {"abcdefgh", 28, 2, {"abc", "def"}},          // what follows two lines is left out
        {A, 10, 9, {A}},                              // a character wider than the line stands alone
        {"", 50, 9, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(text_wrap_lines(c.text, c.width, 16, c.max_lines), c.lines) << c.text;
}

TEST(TextColour, FloatsBecomeBytes) {
    EXPECT_EQ(colour_from_floats(1.0f, 0.0f, 0.5f, 1.0f), 0xFFFF0080u);
    EXPECT_EQ(colour_from_floats(2.0f, -1.0f, 0.25f, 0.75f), 0xBFFF0040u);
    EXPECT_EQ(colour_from_floats(0.6627451f, 0.5647059f, 0.24705882f, 0.7529412f), 0xC0A9903Fu);
}

class Text_entry_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(begin_text_entry(e, &window)); }

    int key(int vk) {
        qv::Win_message m;
        m.type = qv::Msg::keydown;
        m.vk = vk;
        return text_entry_message(m, e, &window);
    }
    int type(const std::string& chars) {
        int r = 1;
        for (char c : chars) {
            qv::Win_message m;
            m.type = qv::Msg::char_input;
            m.wparam = static_cast<uint8_t>(c);
            r = text_entry_message(m, e, &window);
        }
        return r;
    }
    int ime(qv::Msg type, uint32_t lparam = 0, const std::string& text = "") {
        qv::Win_message m;
        m.type = type;
        m.lparam = lparam;
        m.text = text;
        return text_entry_message(m, e, &window);
    }

    qv::gfx::Window window;   // never created: only the input method's state is kept
    _TEXTENTRY e{};
};

TEST_F(Text_entry_test, OpensTheInputMethodAndStartsEmpty) {
    EXPECT_TRUE(window.ime_open());
    EXPECT_STREQ(e.entered, "");
    EXPECT_STREQ(e.display, "");
    EXPECT_EQ(e.done, 0);
}

TEST_F(Text_entry_test, TypedCharactersAreAppendedAndShown) {
    EXPECT_EQ(type("ab c~"), 1);
    EXPECT_STREQ(e.entered, "ab c~");
    EXPECT_STREQ(e.display, "ab c~");
    qv::Win_message control;
    control.type = qv::Msg::char_input;
    control.wparam = 9;  // outside 32..126: not entered
    text_entry_message(control, e, &window);
    EXPECT_STREQ(e.entered, "ab c~");
    EXPECT_EQ(key(qv::VK_F2), 1);  // other keys go on to the window
}

TEST_F(Text_entry_test, BackspaceRemovesWholeCharacters) {
    set_text_entry(("a" + A + "b" + KA).c_str(), e, 64);
    const std::string steps[] = {"a" + A + "b", "a" + A, "a", "", ""};
    for (const auto& want : steps) {
        EXPECT_EQ(key(qv::VK_BACK), 1);
        EXPECT_EQ(std::string(e.entered), want);
        EXPECT_EQ(std::string(e.display), want);
    }
}

TEST_F(Text_entry_test, TypedTextStopsAt110Bytes) {
    type(std::string(109, 'x'));
    type("yz");
    EXPECT_EQ(std::strlen(e.entered), 110u);
    EXPECT_EQ(e.entered[109], 'y');
}

TEST_F(Text_entry_test, InputMethodResultsAreCutAt110BytesOnACharacterBoundary) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += KARI;
    struct Case {
        size_t typed;
        std::string result;
        size_t kept;
    };
    const Case cases[] = {
        {100, twenty, 110},                 // five characters fit exactly
        {101, twenty, 109},                 // the sixth would be cut in half: left out
        {0, std::string(2000, 'q'), 110},   // longer than every buffer
        {50, "\x89", 50},                   // a lone lead byte is not kept, nothing is read past it
    };
    for (const auto& c : cases) {
        begin_text_entry(e, &window);
        type(std::string(c.typed, 'x'));
        EXPECT_EQ(ime(qv::Msg::ime_composition, qv::GCS_RESULTSTR, c.result), 0);
        EXPECT_EQ(std::strlen(e.entered), c.kept) << c.typed;
        EXPECT_STREQ(e.display, e.entered);
        // The cut text still walks to its end in whole characters.
        EXPECT_EQ(text_width_small(e.entered) > 0, c.kept > 0);
    }
}

// A field that keeps fewer bytes than an entry takes (a 16-byte name) stops taking
// letters where it stops keeping them: typed one by one, as an input method's results,
// or shown while composing, the entry never holds or shows more than the field keeps,
// and never half a double-byte character.
TEST_F(Text_entry_test, AnEntryLimitedToItsFieldTakesNoMoreThanTheFieldKeeps) {
    struct Case {
        const char* what;
        std::string typed;        // one by one
        std::string result;       // then as one input-method result
        std::string kept;
    };
    std::string eight, seven_and_a;
    for (int i = 0; i < 8; ++i) eight += KA;
    for (int i = 0; i < 7; ++i) seven_and_a += KA;
    seven_and_a += "a";
    const Case cases[] = {
        {"letters one by one", std::string(20, 'w'), "", std::string(16, 'w')},
        {"a result past the end", std::string(14, 'w'), "xyz", std::string(14, 'w') + "xy"},
        {"double-byte letters fill it", "", eight + KA, eight},
        {"a double-byte letter that would be split", "", seven_and_a + KA + "b", seven_and_a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin_text_entry(e, &window);
        set_text_entry_limit(e, 16);
        type(c.typed);
        if (!c.result.empty()) ime(qv::Msg::ime_composition, qv::GCS_RESULTSTR, c.result);
        EXPECT_EQ(std::string(e.entered), c.kept);
        EXPECT_EQ(std::string(e.display), c.kept);
        char out[17];
        e.done = 1;
        EXPECT_EQ(take_text_entry(e, out, static_cast<int8_t>(sizeof out)), 1);
        EXPECT_EQ(std::string(out), c.kept) << "what was shown is what is taken";
    }
    // Composing at the limit shows only what would be kept.
    begin_text_entry(e, &window);
    set_text_entry_limit(e, 16);
    type(std::string(13, 'w'));
    ime(qv::Msg::ime_start_composition);
    ime(qv::Msg::ime_composition, qv::GCS_COMPSTR, KA + NA);
    EXPECT_EQ(std::string(e.display), std::string(13, 'w') + KA);
    // A text put in is cut to the limit too; a new entry takes 110 bytes again.
    set_text_entry(std::string(40, 'q').c_str(), e, 40);
    EXPECT_EQ(std::string(e.entered), std::string(16, 'q'));
    begin_text_entry(e, &window);
    type(std::string(120, 'z'));
    EXPECT_EQ(std::strlen(e.entered), static_cast<size_t>(TEXT_ENTRY_MAX_TYPED));
}

TEST_F(Text_entry_test, CompositionIsShownThenCommitted) {
    type("ab");
    EXPECT_EQ(ime(qv::Msg::ime_start_composition), 0);
    EXPECT_EQ(ime(qv::Msg::ime_composition, qv::GCS_COMPSTR, KA + NA), 0);
    EXPECT_EQ(std::string(e.entered), "ab");
    EXPECT_EQ(std::string(e.display), "ab" + KA + NA);
    EXPECT_EQ(ime(qv::Msg::ime_composition, qv::GCS_RESULTSTR, KARI + MEI), 0);
    EXPECT_EQ(ime(qv::Msg::ime_end_composition), 0);
    EXPECT_EQ(std::string(e.entered), "ab" + KARI + MEI);
    EXPECT_EQ(std::string(e.display), "ab" + KARI + MEI);
    // A composition dropped without a result leaves the entered text.
    ime(qv::Msg::ime_composition, qv::GCS_COMPSTR, A);
    ime(qv::Msg::ime_end_composition);
    EXPECT_EQ(std::string(e.display), "ab" + KARI + MEI);
    // A composition that would overrun the display buffer is shown only as far as the
    // entry would keep it (110 bytes in all).
    ime(qv::Msg::ime_composition, qv::GCS_COMPSTR, std::string(3000, 'k'));
    EXPECT_EQ(std::strlen(e.display), static_cast<size_t>(TEXT_ENTRY_MAX_TYPED));
}

// Letters CP932 lacks, typed as the window system gives them (UTF-8), are refused where
// they are typed: the entry keeps the rest and holds a note until the next character is
// typed or removed. "pässwörd" gives "psswrd" and the note, not "psswrd" without a word.
TEST_F(Text_entry_test, LettersCP932LacksAreRefusedWithANote) {
    qv::Win_message m;
    m.type = qv::Msg::ime_composition;
    m.lparam = qv::GCS_RESULTSTR;
    m.text = qv::gfx::typed_text_to_cp932("p\xC3\xA4ssw\xC3\xB6rd", &m.refused);
    EXPECT_EQ(m.text, "psswrd");
    EXPECT_EQ(m.refused, "\xC3\xA4\xC3\xB6");
    EXPECT_EQ(text_entry_message(m, e, &window), 0);
    EXPECT_STREQ(e.entered, "psswrd");
    EXPECT_EQ(qv::cp932_to_utf8(e.note), "CP932にない文字は入力できません");
    type("x");
    EXPECT_STREQ(e.note, "");
    // Letters it has leave no note.
    m.refused.clear();
    m.text = qv::gfx::typed_text_to_cp932("\xE3\x81\x82", &m.refused);
    EXPECT_EQ(m.refused, "");
    text_entry_message(m, e, &window);
    EXPECT_STREQ(e.note, "");
}

TEST_F(Text_entry_test, EnterFinishesTheEntry) {
    EXPECT_EQ(key(qv::VK_RETURN), 0);
    EXPECT_EQ(e.done, 2);
    EXPECT_EQ(e.enter_seen, 1);
    EXPECT_FALSE(window.ime_open());  // empty text closes the input method

    begin_text_entry(e, &window);
    type("hi");
    EXPECT_EQ(key(qv::VK_RETURN), 0);
    EXPECT_EQ(e.done, 1);
    EXPECT_TRUE(window.ime_open());
    close_ime(e);
    EXPECT_FALSE(window.ime_open());
}

TEST_F(Text_entry_test, TakeCopiesWholeCharactersAndEmptiesAFinishedEntry) {
    set_text_entry((A + KA + NA).c_str(), e, 6);
    char out[16];
    std::memset(out, 'z', sizeof out);
    // Still editing: the text is copied, the entry stays.
    EXPECT_EQ(take_text_entry(e, out, 5), 0);
    EXPECT_EQ(std::string(out), A + KA);
    EXPECT_EQ(std::string(e.entered), A + KA + NA);
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(take_text_entry(e, out, 0), 0);
    EXPECT_EQ(out[0], 'z');  // no room: nothing written
    EXPECT_EQ(take_text_entry(e, out, -3), 0);
    EXPECT_EQ(out[0], 'z');

    key(qv::VK_RETURN);
    EXPECT_EQ(take_text_entry(e, out, 16), 1);
    EXPECT_EQ(std::string(out), A + KA + NA);
    EXPECT_STREQ(e.entered, "");
    EXPECT_STREQ(e.display, "");
    EXPECT_EQ(e.done, 0);
    EXPECT_EQ(take_text_entry(e, out, 16), 0);
}

// A field one line wide shows the end of a long entry: whole characters dropped from
// the front of both texts until the display is narrower than the field; a short
// entry is shown as it is.
TEST_F(Text_entry_test, TheTailOfALongEntryFitsItsField) {
    set_text_entry("abcdefghij", e, 10);
    _TEXTENTRY view = text_entry_tail(e, 46, 16);  // below 46: five letters
    EXPECT_STREQ(view.display, "fghij");
    EXPECT_STREQ(view.entered, "fghij");
    view = text_entry_tail(e, 200, 16);
    EXPECT_STREQ(view.display, "abcdefghij");
    // A composition after the entered text: the display keeps its end, the entered
    // part what is left of it in view.
    set_text_entry((A + A + "x").c_str(), e, 5);
    std::strcpy(e.display, (A + A + "x" + KA + NA).c_str());
    view = text_entry_tail(e, 60, 16);  // 17 + 17 + 9 + 17 + 17 = 77; without the first two 43
    EXPECT_EQ(std::string(view.display), "x" + KA + NA);
    EXPECT_STREQ(view.entered, "x");
}

TEST_F(Text_entry_test, SetKeepsWholeCharacters) {
    // Cut inside the second character, and a text ending in a lone lead byte.
    set_text_entry((A + KA).c_str(), e, 3);
    EXPECT_EQ(std::string(e.entered), A);
    set_text_entry("ab\x82", e, 10);
    EXPECT_STREQ(e.entered, "ab");
    type("c");
    EXPECT_STREQ(e.display, "abc");
    set_text_entry(nullptr, e, 10);
    EXPECT_STREQ(e.entered, "");
}

} // namespace
