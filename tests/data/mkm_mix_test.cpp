// The motion and motion-index readers.
#include "data/model/mix.h"
#include "data/model/mkm.h"

#include "data_test_util.h"
#include "model_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using data_test::console_of;
using data_test::line_count;
using model_test::parse_text;

namespace {

// The opening line here is "motions", where the skeleton reader's tests use "skeleton"; the bodies
// then begin at their Motion blocks.
mkm parsed(const std::string& body) {
    mkm m;
    parse_text(m, "motions\n" + body);
    return m;
}

std::string motion(const char* name, const std::string& inside) {
    return std::string("Motion {\n\tname = \"") + name + "\"\n" + inside + "}\n";
}

} // namespace

TEST(Mkm, TracksAsWrittenWithZNegated) {
    // The text mixes its spacing on purpose: a tab before one parenthesis, a space before frame
    // 12, one event text in quotes and one without. The reader has to take them all alike.
    const mkm m = parsed(motion("walk", "\tendframe = 40\n\tloop = 1\n"
                                        "\tVector {\n\t\tname = \"root\"\n\t\t0 (1 2 3)\n\t\t20\t(4.5 5 -6)\n\t}\n"
                                        "\tVector {\n\t\tname = \"second\"\n\t\t5 (0 0 1)\n\t}\n"
                                        "\tQuaternion {\n\t\tname = \"leg\"\n\t\tclass = \"bone\"\n"
                                        "\t\t0 (0.1 0.2 0.3 0.9)\n\t\t-10 (0 0 0 1)\n\t}\n"
                                        "\tString {\n\t\tname = \"weapon\"\n\t\tclass = \"group\"\n"
                                        "\t\tmember = \"visible\"\n\t\t0 \"gun\"\n\t\t 12 blade\n\t}\n"));
    const mkm::MOTION* w = m.find("walk");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->endframe, 40u);
    EXPECT_EQ(w->loop, 1u);
    ASSERT_EQ(w->vectors.size(), 2u);
    // Vector tracks form a list in file order, reached by position. Quaternion and String tracks
    // are reached by name instead.
    EXPECT_EQ(w->vectors[0].name, "root");
    ASSERT_EQ(w->vectors[0].keys.size(), 2u);
    EXPECT_EQ(w->vectors[0].keys[0].z, -3.0f);
    EXPECT_EQ(w->vectors[0].keys[1].frame, 20);
    EXPECT_EQ(w->vectors[0].keys[1].x, 4.5f);
    // The sign changes both ways: 3 became -3 in the first key, and -6 becomes 6 here.
    EXPECT_EQ(w->vectors[0].keys[1].z, 6.0f);
    const mkm::QUATERNION& q = w->quaternions.at("leg");
    EXPECT_EQ(q.class_name, "bone");
    ASSERT_EQ(q.keys.size(), 2u);
    EXPECT_EQ(q.keys[0].x, 0.1f);
    EXPECT_EQ(q.keys[0].y, 0.2f);
    // As with a bone's srot, only z is negated in a rotation key.
    EXPECT_EQ(q.keys[0].z, -0.3f);
    EXPECT_EQ(q.keys[0].w, 0.9f);
    // Keys stay in file order and a negative frame is accepted: -10 remains after 0, so nothing
    // may take the keys to be sorted.
    EXPECT_EQ(q.keys[1].frame, -10);
    const mkm::STRING& s = w->strings.at("weapon");
    EXPECT_EQ(s.member, "visible");
    ASSERT_EQ(s.events.size(), 2u);
    // The quotes are not part of the stored text; "blade" below was written without them and is
    // read the same way.
    EXPECT_EQ(s.events[0].text, "gun");
    EXPECT_EQ(s.events[1].frame, 12);
    EXPECT_EQ(s.events[1].text, "blade");
    EXPECT_EQ(m.find("run"), nullptr);
}

TEST(Mkm, ReaderRules) {
    struct Rule {
        const char* name;
        std::string body;
        std::function<void(const mkm&)> check;
    };
    // These rows are legal input or quietly ignored input. The quoted text "two words" ends at the
    // space, which leaves "two", and 255 bytes is the longest event word kept; the next test shows
    // 256 refused.
    const Rule rules[] = {
        {"a vector key without ( is ignored",
         motion("m", "Vector {\n 0 1 2 3\n 1 (1 2 3)\n}\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->vectors[0].keys.size(), 1u); }},
        {"a key needs all its values", motion("m", "Quaternion {\n name = \"b\"\n 0 (1 2 3)\n}\n"),
         [](const mkm& m) { EXPECT_TRUE(m.find("m")->quaternions.at("b").keys.empty()); }},
        {"two motions of one name: the later is found",
         motion("m", "endframe = 1\n") + motion("m", "endframe = 2\n"),
         [](const mkm& m) {
             // The second motion takes the place of the first, so one entry is left, with endframe
             // 2.
             EXPECT_EQ(m.motions.size(), 1u);
             EXPECT_EQ(m.find("m")->endframe, 2u);
         }},
        {"an event text stops at a space",
         motion("m", "String {\n name = \"g\"\n 3 \"two words\"\n}\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->strings.at("g").events[0].text, "two"); }},
        {"an event word of 255 bytes is kept",
         motion("m", "String {\n name = \"g\"\n 3 " + std::string(255, 'w') + "\n}\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->strings.at("g").events[0].text.size(), 255u); }},
        {"an unnamed track is stored under the empty name",
         motion("m", "Quaternion {\n 0 (0 0 0 1)\n}\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->quaternions.count(""), 1u); }},
        {"another block inside a motion is skipped",
         motion("m", "Extra {\n endframe = 9\n}\nendframe = 3\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->endframe, 3u); }},
        {"a negative endframe is not read", motion("m", "endframe = 5\nendframe = -1\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->endframe, 5u); }},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.name);
        const std::string out = console_of([&] { r.check(parsed(r.body)); });
        // Skipping a line, a block or a value in these rows must not reach the console.
        EXPECT_EQ(out, "");
    }
}

TEST(Mkm, HostileFilesAreRefusedWithOneLine) {
    struct Hostile {
        const char* name;
        std::string body;
        std::function<void(const mkm&)> check;
    };
    // Each fault costs just its own key or event. After the word of 60,000 bytes the event "4 ok"
    // is still read, and after the key with a NaN the key at frame 1 is kept. The frame
    // 99999999999 is above 2147483647, the largest signed 32-bit number, and its key is dropped
    // rather than cut to fit.
    const Hostile cases[] = {
        {"an event word of 256 bytes", motion("m", "String {\n name = \"g\"\n 3 " + std::string(256, 'w') + "\n}\n"),
         [](const mkm& m) { EXPECT_TRUE(m.find("m")->strings.at("g").events.empty()); }},
        {"an event word of 60,000 bytes",
         motion("m", "String {\n name = \"g\"\n 3 \"" + std::string(60000, 'w') + "\"\n 4 ok\n}\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->strings.at("g").events.size(), 1u); }},
        {"a NaN in a vector key", motion("m", "Vector {\n 0 (1 nan 3)\n 1 (1 2 3)\n}\n"),
         [](const mkm& m) { EXPECT_EQ(m.find("m")->vectors[0].keys.size(), 1u); }},
        {"an infinity in a rotation key", motion("m", "Quaternion {\n name = \"b\"\n 0 (0 0 0 INF)\n}\n"),
         [](const mkm& m) { EXPECT_TRUE(m.find("m")->quaternions.at("b").keys.empty()); }},
        {"a frame beyond 32 bits", motion("m", "Vector {\n 99999999999 (1 2 3)\n}\n"),
         [](const mkm& m) { EXPECT_TRUE(m.find("m")->vectors[0].keys.empty()); }},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        const std::string out = console_of([&] { h.check(parsed(h.body)); });
        EXPECT_EQ(line_count(out), 1) << out;
    }
}

TEST(Mix, EntriesLinesAndLayers) {
    mix m;
    // An index that was never loaded answers layer 0, so callers can ask before any file is read.
    EXPECT_EQ(m.layer_of("arm", 2), 0);
    Text_lines lines;
    ASSERT_TRUE(lines.assign_text("index\nMotionIndex {\n arm 1\n leg 0\n three tokens here\n ; note\n arm 1\n"
                                  " far 2\n word x\n}\n",
                                  "test"));
    mix_parse_lines(lines, m);
    EXPECT_EQ(m.loaded, 1);
    // The seven lines are arm, leg, three, ";", arm, far and word. They make six entries, because
    // the second arm falls on the first.
    EXPECT_EQ(m.index.line_count, 7);  // ";" lines and repeats count
    EXPECT_EQ(m.index.entries.size(), 6u);
    // The second token, "tokens", is not a number, so the entry is stored with 0. A ";" starts no
    // comment in this format: it becomes a name of its own, also with 0.
    EXPECT_EQ(m.index.entries.at("three"), 0);
    EXPECT_EQ(m.index.entries.at(";"), 0);
    EXPECT_EQ(m.index.entries.at("word"), 0);
    EXPECT_EQ(m.index.entries.at("far"), 2);
    EXPECT_EQ(m.layer_of("arm", 2), 1);
    EXPECT_EQ(m.layer_of("leg", 2), 0);
    // With two layers the valid ones are 0 and 1. A stored 2 falls back to 0 and is not pulled
    // down to 1; with three layers the same entry gives 2.
    EXPECT_EQ(m.layer_of("far", 2), 0);  // no third layer
    EXPECT_EQ(m.layer_of("far", 3), 2);
    EXPECT_EQ(m.layer_of("absent", 2), 0);
}

// Damaged index lines: what "arm" follows, how many entry lines count, and how many
// lines the reader says (one for a value that can never be a layer).
TEST(Mix, MalformedLinesKeepTheIndexUsable) {
    struct Case {
        const char* name;
        const char* block;
        int32_t arm;            // the stored value
        int32_t lines;          // entry lines counted
        int said;
    };
    // Values beyond 32 bits are stored as 0 with one line said, while -1 is stored as it is, also
    // with one line. "1x" gives 1 in silence. In the row with a nested block, the inner "arm 1" is
    // neither stored nor counted, so arm is 0 and the count is 1.
    const Case cases[] = {
        {"a negative layer is kept but never chosen", "MotionIndex {\n arm -1\n}\n", -1, 1, 1},
        {"a layer beyond 32 bits", "MotionIndex {\n arm 99999999999\n}\n", 0, 1, 1},
        {"a negative layer beyond 32 bits", "MotionIndex {\n arm -99999999999\n}\n", 0, 1, 1},
        {"a number with a tail reads its leading digits", "MotionIndex {\n arm 1x\n}\n", 1, 1, 0},
        {"a lone name", "MotionIndex {\n arm\n}\n", 0, 1, 0},
        {"a block inside the index is skipped", "MotionIndex {\n sub {\n arm 1\n }\n arm 0\n}\n", 0, 1, 0},
        {"no closing brace reads to the end", "MotionIndex {\n leg 1\n arm 1\n", 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mix m;
        Text_lines lines;
        ASSERT_TRUE(lines.assign_text(std::string("index\n") + c.block, "test"));
        const std::string out = console_of([&] { mix_parse_lines(lines, m); });
        EXPECT_EQ(line_count(out), c.said) << out;
        // Stops here if the entry is absent, since at() in the next lines would throw.
        ASSERT_EQ(m.index.entries.count("arm"), 1u);
        EXPECT_EQ(m.index.entries.at("arm"), c.arm);
        EXPECT_EQ(m.index.line_count, c.lines);
        // Of the stored values in the table only 1 is a layer above 0 that exists when there are
        // two; -1 and 0 both answer 0.
        EXPECT_EQ(m.layer_of("arm", 2), c.arm == 1 ? 1 : 0);
    }
}

class MixLoad : public data_test::Temp_folder_test {};

TEST_F(MixLoad, AFileThatCannotBeReadLeavesItNotLoaded) {
    mix m;
    // The same mix is used for the failure and then for the good file, so a failed load must leave
    // it fit for another try.
    EXPECT_FALSE(load_mix(m, "pack", "none.mix"));
    EXPECT_EQ(m.loaded, 0);
    // The pack is called "pack" in the calls, and its loose files lie in the folder "pack_d".
    data_test::write_file("pack_d/a.mix", "index\nMotionIndex {\n arm 1\n}\n");
    EXPECT_TRUE(load_mix(m, "pack", "a.mix"));
    EXPECT_EQ(m.loaded, 1);
    EXPECT_EQ(m.layer_of("arm", 2), 1);
}
