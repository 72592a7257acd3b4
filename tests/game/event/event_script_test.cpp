// Story event script files: a script read field by field, the writer's line form,
// and the table of files the reader refuses (each with its one-line reason).
#include "game/event/event_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds script text held in memory to read_event_script together with a player count, then checks
// either the decoded commands or the reason for refusal. bytes_of only borrows the characters, so
// the string must outlive the call that reads them. One test sends a command through
// event_script_line and back to show that writer and reader agree byte for byte. The refusal table
// runs its bad files against a match of three players, so the valid player indexes there are 0 to
// 2.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Event_script, ReadsEveryFieldOfAScript) {
    const std::string file =
        "# opening\r\n"
        "\n"
        "slot slot=3 who=0x21 arg=9 duration=20 uv=0,0,1,0.375 rect=-380,184,-188,256 colour=FFFFFFFF\n"
        "  talk duration=3 speaker=\"MK-01\" text=\"Hold\\nfast.\" rect=-170,160,380,280 colour=80FF0000\n"
        "camera arg=2 value_a=150.5 value_b=-10\n"
        "actor who=1 arg=17 value_a=999 flag=1 text=\"M_WIN1\" position=10,-2.5,300\n";
    std::vector<_EVENTCMD> script;
    std::string why;
    ASSERT_TRUE(read_event_script(bytes_of(file), 3, script, why)) << why;
    // The comment and the blank line yield no command, so six lines give four. This has to be a
    // fatal check because the indexing below relies on the count.
    ASSERT_EQ(script.size(), 4u);

    const _EVENTCMD& s = script[0];
    EXPECT_EQ(s.command, EVCMD_SLOT_SET);
    EXPECT_EQ(s.slot, 3);
    EXPECT_EQ(s.who, 0x21);
    EXPECT_EQ(s.arg, 9);
    EXPECT_EQ(s.duration, 20);
    EXPECT_FLOAT_EQ(s.uv[3], 0.375f);
    EXPECT_FLOAT_EQ(s.rect[0], -380.0f);
    EXPECT_FLOAT_EQ(s.rect[3], 256.0f);
    EXPECT_EQ(s.colour, 0xFFFFFFFFu);

    const _EVENTCMD& t = script[1];
    EXPECT_EQ(t.command, EVCMD_TALK);
    EXPECT_STREQ(t.speaker, "MK-01");
    EXPECT_STREQ(t.text, "Hold\\nfast.");   // the backslash stays for the window's line break
    // Colours are read as hexadecimal without a prefix, whereas who above needs its 0x.
    EXPECT_EQ(t.colour, 0x80FF0000u);

    EXPECT_EQ(script[2].command, EVCMD_CAMERA);
    EXPECT_EQ(script[2].arg, 2);
    EXPECT_FLOAT_EQ(script[2].value_a, 150.5f);
    EXPECT_FLOAT_EQ(script[2].value_b, -10.0f);

    const _EVENTCMD& a = script[3];
    EXPECT_EQ(a.command, EVCMD_ACTOR);
    EXPECT_EQ(a.who, 1);
    // With three players the targets 0 to 2 name machines; 17 lies outside that range and selects
    // the given position instead.
    EXPECT_EQ(a.arg, EVENT_TARGET_PLACE);
    EXPECT_EQ(a.flag, 1);
    EXPECT_STREQ(a.text, "M_WIN1");
    EXPECT_FLOAT_EQ(a.position[1], -2.5f);
    EXPECT_FLOAT_EQ(a.position[2], 300.0f);
}

TEST(Event_script, WritesTheFieldsItHoldsInOneLine) {
    _EVENTCMD cmd;
    // Clears padding and the unused tails of the text arrays too, since the round trip below
    // compares the whole struct with memcmp.
    std::memset(&cmd, 0, sizeof cmd);
    cmd.command = EVCMD_TALK2;
    cmd.duration = 4;
    cmd.rect[0] = -100.0f;
    cmd.rect[2] = 120.5f;
    std::strcpy(cmd.speaker, "MK-02");
    std::strcpy(cmd.text, "Go.");
    cmd.colour = 0xFF00FF00u;
    // Fields left at zero, such as slot and arg, are not written. An array with one nonzero
    // element is written whole, so the zeros inside rect stay in the line.
    EXPECT_EQ(event_script_line(cmd), "talk2 duration=4 rect=-100,0,120.5,0 speaker=\"MK-02\" text=\"Go.\" colour=FF00FF00");

    std::vector<_EVENTCMD> back;
    std::string why;
    // The writer returns the line without its newline, so lines must be ended by whoever joins
    // them into a file.
    const std::string line = event_script_line(cmd) + "\n";
    ASSERT_TRUE(read_event_script(bytes_of(line), 1, back, why)) << why;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(std::memcmp(&back[0], &cmd, sizeof cmd), 0);
}

struct Bad_case {
    const char* name;
    std::string file;
    const char* reason;   // a part of the line the reader gives
};

TEST(Event_script, RefusesBadFilesWithOneReason) {
    const std::string long_text(512, 'a');
    const std::string long_speaker(33, 'b');
    std::string many;
    // The <= makes one line more than the limit: 4097 commands against a bound of 4096.
    for (size_t i = 0; i <= EVENT_MAX_COMMANDS; ++i) many += "nop\n";
    const std::vector<Bad_case> cases = {
        {"empty", "# nothing\n\n", "no commands"},
        {"unknown command", "jump arg=1\n", "line 1: unknown command \"jump\""},
        {"unknown field", "nop colour=FF speed=3\n", "line 1: unknown field \"speed\""},
        {"field twice", "wait duration=3 duration=4\n", "given twice"},
        {"no value", "wait duration\n", "expected key=value"},
        {"number with tail", "wait duration=12x\n", "bad value for duration"},
        {"duration too big", "wait duration=65536\n", "bad value for duration"},
        {"negative duration", "wait duration=-1\n", "bad value for duration"},
        {"float not finite", "camera arg=0 value_a=nan\n", "bad value for value_a"},
        {"three floats for four", "slot slot=1 who=1 rect=1,2,3\n", "bad value for rect"},
        {"five floats for four", "slot slot=1 who=1 uv=1,2,3,4,5\n", "bad value for uv"},
        {"colour too long", "slot slot=1 who=1 colour=1FFFFFFFF\n", "bad value for colour"},
        {"slot past the eight", "nop\nslot slot=8 who=1\n", "line 2: slot 8 is not one of the 8"},
        {"slot kind 8", "slot_skip3 slot=0 who=8\n", "slot kind 8"},
        {"slide flag 0x30", "slot slot=0 who=0x31\n", "slot kind 49"},
        {"picture past a byte", "slot slot=0 who=1 arg=256\n", "picture 256"},
        {"actor past the players", "actor who=3 arg=16\n", "player 3 is not one of the match's 3"},
        {"actor target past the players", "actor who=0 arg=5\n", "actor target 5"},
        {"actor target negative", "actor who=0 arg=-1\n", "actor target -1"},
        {"removed player past the players", "remove who=7\n", "player 7"},
        {"camera on no player", "camera arg=3\n", "watched player 3"},
        {"music past a byte", "bgm arg=300\n", "music track 300"},
        {"text too long", "open1 rect=0,0,100,10 text=\"" + long_text + "\"\n", "text is 512 bytes"},
        {"speaker too long", "talk rect=0,0,100,10 speaker=\"" + long_speaker + "\"\n", "speaker is 33 bytes"},
        {"text unclosed", "talk rect=0,0,100,10 text=\"open\n", "needs a text in double quotes"},
        {"control byte in text", "talk rect=0,0,100,10 text=\"a\x01\"\n", "control byte"},
        {"window narrower than a character", "talk rect=0,0,11,10 text=\"x\"\n", "narrower than one character"},
        {"window turned round", "open2 rect=100,0,0,10\n", "narrower than one character"},
        {"line too long", "nop " + std::string(EVENT_LINE_MAX_BYTES, ' ') + "\n", "longer than"},
        {"too many commands", many, "more than 4096 commands"},
    };
    for (const Bad_case& c : cases) {
        // Starts with one command in the vector, so finding it empty afterwards proves that a
        // refusal clears the output.
        std::vector<_EVENTCMD> script(1);
        std::string why;
        EXPECT_FALSE(read_event_script(bytes_of(c.file), 3, script, why)) << c.name;
        EXPECT_TRUE(script.empty()) << c.name;
        // Non-fatal checks let the remaining cases run after a failure; the case name in the
        // message tells which one it was.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.name;
    }
}

TEST(Event_script, RefusesAFileOverTheSizeBound) {
    // The content is a single comment with no commands, so matching the size reason shows that the
    // bound is applied before the file is found to be empty.
    const std::string file(EVENT_FILE_MAX_BYTES + 1, '#');
    std::vector<_EVENTCMD> script;
    std::string why;
    EXPECT_FALSE(read_event_script(bytes_of(file), 2, script, why));
    EXPECT_NE(why.find("more than 1048576"), std::string::npos) << why;
}

TEST(Event_script, AcceptsTheSpecialTargetsAndTheLastPlayer) {
    std::vector<_EVENTCMD> script;
    std::string why;
    // The accepting side of the table's limits: who=2 and arg=2 are the last player of three,
    // while 16 and 17 are targets that name no player. The temporary string lives until the end of
    // the full expression, long enough for the borrowed bytes.
    EXPECT_TRUE(read_event_script(bytes_of("actor who=2 arg=16\nactor who=2 arg=17\nactor who=0 arg=2\n"), 3,
                                  script, why))
        << why;
    EXPECT_EQ(script.size(), 3u);
    // A player count of 0 is refused even for a nop, which refers to no player at all.
    EXPECT_FALSE(read_event_script(bytes_of("nop\n"), 0, script, why));
}

} // namespace
