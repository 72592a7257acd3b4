// Enemy-AI scripts: what each line sets, and damaged lines and files refused one line
// at a time with the rest of the script kept.
#include "game/ai/enemy_ai.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Text that marks an error message in the console output. error_lines counts its occurrences, and
// TheMessageNamesFileAndLine pins it as the start of the whole message.
constexpr const char* ERROR_TEXT = "インポートエラー";
// Folder of the script fixtures, built from QV_SOURCE_DIR; TheMalformedFixture reads its script
// from here.
const std::string DATA = std::string(QV_SOURCE_DIR) + "/tests/game/ai/data/";

// What one parse leaves behind: the resulting configuration and the console text printed
// meanwhile. Both are copies, so they outlive the parser that made them.
struct Parsed {
    _AICONFIG config;
    std::string console;
};

Parsed parse(const std::string& body) {
    Text_lines lines;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a Parsed.
    EXPECT_TRUE(lines.assign_text("QUORVANE enemy AI script\n" + body, "test"));
    Enemy_AI_cfg parser;
    Parsed out;
    // Only what is printed while the lambda runs is captured. The path given to parse_text is the
    // name that appears in the messages, not the "test" given to assign_text.
    out.console = data_test::console_of([&] { parser.parse_text(lines, "story\\enemy\\test.txt"); });
    // A byte copy is valid only as long as _AICONFIG stays trivially copyable; a string or vector
    // member would need a real copy here.
    std::memcpy(&out.config, &parser.config, sizeof out.config);
    return out;
}

// Counts messages by their marker text, not by line breaks. The search resumes one byte after each
// hit, so it always advances and ends at npos.
int error_lines(const std::string& console) {
    int n = 0;
    for (size_t at = console.find(ERROR_TEXT); at != std::string::npos; at = console.find(ERROR_TEXT, at + 1)) ++n;
    return n;
}

// Compares all five fields of an action. The order differs from the script, where the move and
// attack words come first and the three closing numbers are weight, T1 and T2.
bool same_action(const _AIACTION& a, uint16_t weight, uint16_t move, uint16_t attack, uint16_t t1, uint16_t t2) {
    return a.weight == weight && a.move == move && a.attack == attack && a.t1 == t1 && a.t2 == t2;
}

TEST(EnemyAiScript, LinesSetTheirFields) {
    const Parsed p = parse("close_range 300\n"
                           "middle_range 1200\n"
                           "far_range 2600\n"
                           "AttackNode 2 {\n"
                           "\tChange CS_DIST 0 500\n"
                           "\tAction 0 AI_MOVE_CHASE AI_MOVE_DASH AI_ATTACK_MAIN_M AI_ATTACK_SUB_L 40 90 12\n"
                           "\tAction 7 30 0 0\n"
                           "\tAction 3 AI_MOVE_AROUND AI_MOVE_JAMP AI_MOVE_AWAY AI_ATTACK_CLOSE_C AI_ATTACK_CLOSE_M "
                           "AI_ATTACK_CLOSE_L 5 20 1\n"
                           "}\n"
                           "Eof\n");
    EXPECT_EQ(p.console, "");
    EXPECT_EQ(p.config.close_range, 300.0f);
    EXPECT_EQ(p.config.middle_range, 1200.0f);
    EXPECT_EQ(p.config.far_range, 2600.0f);
    const _AINODE& n = p.config.nodes[2];
    EXPECT_EQ(n.condition, CS_DIST);
    EXPECT_EQ(n.minimum, 0);
    EXPECT_EQ(n.maximum, 500);
    // Words are sorted into two sums by their prefix: CHASE 4 and DASH 16 go to move, MAIN_M 16
    // and SUB_L 512 to attack. The numbers 40 90 12 then become weight, T1 and T2.
    EXPECT_TRUE(same_action(n.actions[0], 40, 4 + 16, 16 + 512, 90, 12));
    // An action without any words is valid. Its written T1 of 0 replaces the initial 300, which
    // shows that 0 is not treated as "not given".
    EXPECT_TRUE(same_action(n.actions[7], 30, 0, 0, 0, 0));
    EXPECT_TRUE(same_action(n.actions[3], 5, 3 + 32 + 8, 4 + 64 + 1024, 20, 1));
    // Actions not named keep weight 0 and T1 300; the other nodes are as initialised.
    EXPECT_TRUE(same_action(n.actions[1], 0, 0, 0, 300, 0));
    for (int k : {0, 1, 3}) {
        EXPECT_EQ(p.config.nodes[k].condition, 0);
        for (const _AIACTION& a : p.config.nodes[k].actions) EXPECT_TRUE(same_action(a, 0, 0, 0, 300, 0));
    }
    // The script has no line that sets the wait, so it keeps its initial 0;
    // OtherLinesAndBlocksAreIgnored tries one.
    EXPECT_EQ(p.config.wait, 0);
}

TEST(EnemyAiScript, EveryConditionNameAndItsNumbers) {
    // Numbers left out after the condition stay 0 without a message: "CS_TIME 30" gives minimum 30
    // and maximum 0. Names are matched with their case, so cs_dist counts as another word.
    const struct {
        const char* line;
        int32_t condition, minimum, maximum;
    } cases[] = {
        {"Change CS_DEFALT", CS_DEFALT, 0, 0},
        {"Change CS_DIST 10 900", CS_DIST, 10, 900},
        {"Change CS_HP 0 80", CS_HP, 0, 80},
        {"Change CS_TIME 30", CS_TIME, 30, 0},
        {"Change CS_CHGFLG", CS_CHGFLG, 0, 0},
        // Another word leaves the type; its numbers still count.
        {"Change CS_NOTHING 4 5", 0, 4, 5},
        {"Change cs_dist 1 2", 0, 1, 2},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(std::string("AttackNode 1 {\n") + c.line + "\n}\n");
        EXPECT_EQ(p.config.nodes[1].condition, c.condition) << c.line;
        EXPECT_EQ(p.config.nodes[1].minimum, c.minimum) << c.line;
        EXPECT_EQ(p.config.nodes[1].maximum, c.maximum) << c.line;
        EXPECT_EQ(p.console, "") << c.line;
    }
}

// Each damaged line inside a node next to a good one: the good line always counts.
TEST(EnemyAiScript, DamagedNodeLinesAreRefusedOneByOne) {
    // Two kinds of damage are told apart. A bad action number or a missing or unreadable value
    // refuses the line, leaving its action as initialised (T1 300). A readable number out of range
    // is cut and the line still counts: weight to 0 to 255, T1 and T2 to 0 to 65535. Each cut
    // number has its own message, so three oversized ones give 3 errors.
    const struct {
        const char* line;
        int errors;
        int action;                 // the action the line would set, -1 none
        _AIACTION expected;         // that action afterwards
    } cases[] = {
        {"Action 8 AI_MOVE_CHASE 50 60 0", 1, -1, {}},
        {"Action -1 AI_MOVE_CHASE 50 60 0", 1, -1, {}},
        {"Action 99999999999999 AI_MOVE_CHASE 50 60 0", 1, -1, {}},
        {"Action 2 50 60", 1, 2, {0, 0, 0, 300, 0}},
        {"Action", 1, -1, {}},
        {"Action x 50 60 0", 1, -1, {}},
        {"Action 2 AI_MOVE_CHASE fifty 60 0", 1, 2, {0, 0, 0, 300, 0}},
        {"Action 2 AI_MOVE_CHASE 50 60 soon", 1, 2, {0, 0, 0, 300, 0}},
        // Numbers beyond their field are cut to it, with a line each.
        {"Action 2 AI_MOVE_CHASE 300 60 0", 1, 2, {255, 4, 0, 60, 0}},
        {"Action 2 AI_MOVE_CHASE -5 60 0", 1, 2, {0, 4, 0, 60, 0}},
        {"Action 2 AI_MOVE_CHASE 50 70000 0", 1, 2, {50, 4, 0, 65535, 0}},
        {"Action 2 AI_MOVE_CHASE 50 60 -1", 1, 2, {50, 4, 0, 60, 0}},
        {"Action 2 AI_MOVE_CHASE 999999999999999999999 99999999999 99999999999", 3, 2, {255, 4, 0, 65535, 65535}},
        // An unknown word adds nothing; repeated words add up, stopping at 16 bits.
        {"Action 2 AI_MOVE_RUN AI_ATTACK_MAIN_C 50 60 0", 0, 2, {50, 0, 1, 60, 0}},
        {"Action 2 AI_ATTACK_CLOSE_L AI_ATTACK_CLOSE_L 50 60 0", 0, 2, {50, 0, 2048, 60, 0}},
        {"Change CS_DIST many 5", 1, -1, {}},
    };
    for (const auto& c : cases) {
        // The tested line stands between two good ones, so the checks on actions 5 and 6 prove
        // that reading neither stopped nor slipped. The table must not use 5 or 6 for its own
        // lines.
        const Parsed p = parse(std::string("AttackNode 0 {\n\tAction 5 AI_MOVE_DASH 10 20 3\n\t") + c.line +
                               "\n\tAction 6 AI_MOVE_AWAY 11 21 4\n}\n");
        EXPECT_EQ(error_lines(p.console), c.errors) << c.line << "\n" << p.console;
        EXPECT_TRUE(same_action(p.config.nodes[0].actions[5], 10, 16, 0, 20, 3)) << c.line;
        EXPECT_TRUE(same_action(p.config.nodes[0].actions[6], 11, 8, 0, 21, 4)) << c.line;
        // Lines that name no usable action have no slot to check; for them the message count and
        // the two neighbours are the whole test.
        if (c.action >= 0) {
            const _AIACTION& a = p.config.nodes[0].actions[c.action];
            EXPECT_TRUE(same_action(a, c.expected.weight, c.expected.move, c.expected.attack, c.expected.t1,
                                    c.expected.t2))
                << c.line << ": " << a.weight << " " << a.move << " " << a.attack << " " << a.t1 << " " << a.t2;
        }
    }
}

TEST(EnemyAiScript, RepeatedFlagsStopAtSixteenBits) {
    std::string words;
    // 70 x 1024 = 71680, beyond 16 bits. A sum that wrapped would end at 6144, so 65535 can only
    // come from stopping at the limit.
    for (int i = 0; i < 70; ++i) words += "AI_ATTACK_CLOSE_L ";
    const Parsed p = parse("AttackNode 0 {\n\tAction 1 " + words + "50 60 0\n}\n");
    EXPECT_EQ(p.config.nodes[0].actions[1].attack, 65535);
}

TEST(EnemyAiScript, NodeNumbersOutsideTheTableSkipTheirBlock) {
    // Nodes run from 0 to 3, so 4 is the first number past the table. The others are a negative,
    // one more than a signed 32-bit integer holds, a missing number and a word.
    for (const char* opening : {"AttackNode 4 {", "AttackNode -1 {", "AttackNode 2147483648 {", "AttackNode {",
                                "AttackNode one {"}) {
        const Parsed p = parse(std::string(opening) +
                               "\n\tAction 0 AI_MOVE_CHASE 90 60 0\n}\n"
                               "AttackNode 3 {\n\tChange CS_DEFALT\n\tAction 1 AI_MOVE_AWAY 20 30 0\n}\n");
        // One message for the whole block: the Action inside a refused block is skipped silently
        // and must not add a second.
        EXPECT_EQ(error_lines(p.console), 1) << opening << "\n" << p.console;
        // Nothing of the refused block reached any node; the next block is read.
        for (int k = 0; k < AI_NODES; ++k) EXPECT_EQ(p.config.nodes[k].actions[0].weight, 0) << opening;
        // The good block uses action 1 and the refused one action 0, so a leak into node 3 would
        // show in the loop above and not be hidden by this block.
        EXPECT_EQ(p.config.nodes[3].condition, CS_DEFALT) << opening;
        EXPECT_TRUE(same_action(p.config.nodes[3].actions[1], 20, 8, 0, 30, 0)) << opening;
    }
}

TEST(EnemyAiScript, TheMessageNamesFileAndLine) {
    const Parsed p = parse("close_range 300\nAttackNode 0 {\n\tAction 9 AI_MOVE_CHASE 50 60 0\n}\n");
    EXPECT_EQ(p.console,
              "インポートエラー: story\\enemy\\test.txt line 4: Action 9 is outside 0 to 7; the line is ignored\n");
}

TEST(EnemyAiScript, ANodeCutShortIsKeptAndReported) {
    // The text ends before the closing brace. Lines already read have taken effect by then, so the
    // node keeps its condition and action, and only the missing brace is reported.
    const Parsed p = parse("AttackNode 1 {\n\tChange CS_HP 0 90\n\tAction 4 AI_MOVE_CHASE 60 50 5\n");
    EXPECT_EQ(error_lines(p.console), 1) << p.console;
    EXPECT_NE(p.console.find("no closing"), std::string::npos);
    EXPECT_EQ(p.config.nodes[1].condition, CS_HP);
    EXPECT_TRUE(same_action(p.config.nodes[1].actions[4], 60, 4, 0, 50, 5));
}

TEST(EnemyAiScript, ANodeBlockStartsFresh) {
    // The second block of node 0 replaces the first whole: its action 1 and the
    // condition are gone.
    const Parsed p = parse("AttackNode 0 {\n\tChange CS_HP 1 2\n\tAction 1 AI_MOVE_CHASE 60 50 5\n}\n"
                           "AttackNode 0 {\n\tAction 2 AI_MOVE_AWAY 10 40 0\n}\n");
    // Naming a node twice is not an error; the later block wins without a message.
    EXPECT_EQ(p.console, "");
    EXPECT_EQ(p.config.nodes[0].condition, 0);
    EXPECT_TRUE(same_action(p.config.nodes[0].actions[1], 0, 0, 0, 300, 0));
    EXPECT_TRUE(same_action(p.config.nodes[0].actions[2], 10, 8, 0, 40, 0));
}

TEST(EnemyAiScript, RangeLines) {
    // Range values are read as integers and stored as floats, so 12.9 gives 12 and a negative
    // passes unchanged. 99999999999 is cut to the largest 32-bit integer with one message. Without
    // a readable number the range stays 0, and a keyword in the wrong case is an unknown line,
    // ignored without a message.
    const struct {
        const char* text;
        float close;
        int errors;
    } cases[] = {
        {"close_range 450", 450.0f, 0},
        {"close_range -20", -20.0f, 0},
        {"close_range 12.9", 12.0f, 0},           // an integer is read
        {"close_range 99999999999", 2147483647.0f, 1},
        {"close_range far", 0.0f, 1},
        {"close_range", 0.0f, 1},
        {"Close_Range 300", 0.0f, 0},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(std::string(c.text) + "\n");
        EXPECT_EQ(p.config.close_range, c.close) << c.text;
        EXPECT_EQ(error_lines(p.console), c.errors) << c.text;
    }
}

TEST(EnemyAiScript, OtherLinesAndBlocksAreIgnored) {
    // The same Action stands once in an unknown block and once in a block nested inside a node.
    // Had either been taken, a weight of 50 would show in the loop below.
    const Parsed p = parse("; a comment\nwait 99\nUnknownBlock {\n\tAction 0 AI_MOVE_CHASE 50 60 0\n}\n"
                           "AttackNode 0 {\n\tInner {\n\t\tAction 0 AI_MOVE_CHASE 50 60 0\n\t}\n\tJump 3\n}\n");
    EXPECT_EQ(p.console, "");
    EXPECT_EQ(p.config.wait, 0);
    for (const _AINODE& n : p.config.nodes)
        for (const _AIACTION& a : n.actions) EXPECT_EQ(a.weight, 0);
}

// The malformed script of the fixtures: every damage of it is refused on its own line,
// and what it says correctly is kept.
TEST(EnemyAiScript, TheMalformedFixture) {
    Text_lines lines;
    const std::vector<uint8_t> bytes = data_test::read_file(DATA + "enemy_malformed.txt");
    // Stops here if the fixture could not be read, since the checks below would then fail for a
    // reason that has nothing to do with the parser.
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(lines.assign_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, "fixture"));
    Enemy_AI_cfg parser;
    const std::string console = data_test::console_of([&] { parser.parse_text(lines, "enemy_malformed.txt"); });
    // The total over the whole script. Adding or mending a damaged line in the fixture changes
    // this number.
    EXPECT_EQ(error_lines(console), 7) << console;
    const _AICONFIG& c = parser.config;
    EXPECT_EQ(c.close_range, 250.0f);
    EXPECT_EQ(c.middle_range, 0.0f);
    // The largest 32-bit integer, the same limit RangeLines expects for an oversized number. As a
    // float both sides round alike, so the exact comparison holds.
    EXPECT_EQ(c.far_range, 2147483647.0f);
    EXPECT_EQ(c.nodes[0].condition, CS_DEFALT);
    EXPECT_TRUE(same_action(c.nodes[0].actions[0], 60, 4 + 16, 16 + 256, 90, 10));
    EXPECT_TRUE(same_action(c.nodes[0].actions[1], 255, 3, 4, 40, 0));
    // T1 300 with everything else 0 is the initialised state, so no line for action 2 took effect.
    EXPECT_TRUE(same_action(c.nodes[0].actions[2], 0, 0, 0, 300, 0));
    EXPECT_EQ(c.nodes[1].condition, CS_DIST);
    EXPECT_EQ(c.nodes[1].maximum, 400);
    EXPECT_TRUE(same_action(c.nodes[1].actions[0], 40, 4, 4, 65535, 2));
    for (int k : {2, 3}) EXPECT_EQ(c.nodes[k].condition, 0);
}

// The files of the path layer: a script in an archive's loose folder is found; a
// missing one leaves the configuration alone.
class EnemyAiScriptFiles : public data_test::Temp_folder_test {};

TEST_F(EnemyAiScriptFiles, FoundThroughTheLooseFolder) {
    // The script has CR LF line ends, unlike the other scripts written out in these tests, so
    // keywords, numbers and braces must be read correctly with them too.
    data_test::write_file("story/enemy_d/enemy02B.txt",
                          "QUORVANE enemy AI script\r\nfar_range 2000\r\nAttackNode 0 {\r\n"
                          "\tChange CS_DEFALT\r\n\tAction 0 AI_MOVE_CHASE 100 60 0\r\n}\r\nEof\r\n");
    Enemy_AI_cfg parser;
    // The name built for enemy 2, variant 1 is enemy02B.txt, the file written above.
    ASSERT_TRUE(parser.load(ENEMY_AI_FOLDER, enemy_ai_file_name(2, 1)));
    EXPECT_EQ(parser.config.far_range, 2000.0f);
    EXPECT_EQ(parser.config.nodes[0].actions[0].weight, 100);

    // A marker value: a failed load that reset or partly filled the configuration would lose the
    // 77.
    parser.config.close_range = 77.0f;
    EXPECT_FALSE(parser.load(ENEMY_AI_FOLDER, "enemy03A.txt"));
    EXPECT_EQ(parser.config.close_range, 77.0f);
}

TEST(EnemyAiScript, FileNames) {
    // The first number is padded to two digits and the second picks a letter, 0 to 3 for A to D: 3
    // and 1 give enemy03B.txt.
    EXPECT_EQ(enemy_ai_file_name(0, 0), "enemy00A.txt");
    EXPECT_EQ(enemy_ai_file_name(3, 1), "enemy03B.txt");
    EXPECT_EQ(enemy_ai_file_name(12, 3), "enemy12D.txt");
    // Numbers that do not fit the pattern give an empty name: 100 needs a third digit, -1 is
    // negative and 4 lies past the letter D.
    EXPECT_EQ(enemy_ai_file_name(100, 0), "");
    EXPECT_EQ(enemy_ai_file_name(-1, 0), "");
    EXPECT_EQ(enemy_ai_file_name(1, 4), "");
}

} // namespace
