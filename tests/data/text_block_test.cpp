/*
 * Runs text through the block reader as an importer would and checks what reaches the handlers.
 * Text is split into a Text_lines, parse_lines walks it after the header line, and blocks and
 * plain lines go to a handler's open_block and read_line. The small handlers here log or count
 * what they get. A handler that accepts a block has to move the shared cursor past it, normally by
 * letting a child parse it; one handler breaks that rule on purpose. The tokenizer is also
 * compared with a plain second implementation on random lines.
 */
#include "data/text_block.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <set>

using data_test::console_of;
using data_test::line_count;
using data_test::write_file;

namespace {

// The bar shows where tokens end, so a blank kept inside quotes cannot be mistaken for a boundary
// between two tokens.
std::string joined(const Token_list& tokens) {
    std::string s;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i) s += '|';
        s += tokens[i];
    }
    return s;
}

// Records every handler call; accepts the blocks named in `accepted` with a child
// of its own kind (events of the child are marked with '>').
class Recorder : public ModelImportBase {
public:
    // The log is held by reference, so a child adds to its parent's list and the events stay in
    // text order. The prefix grows by one '>' per level.
    Recorder(std::vector<std::string>& log, std::set<std::string> accepted, std::string prefix = "")
        : log_(log), accepted_(std::move(accepted)), prefix_(std::move(prefix)) {}

    // After a refusal the parse loop skips the block to its matching brace. On acceptance the
    // child's parse moves the cursor, passed by reference, past the closing brace, so the parent
    // goes on with the line after the block.
    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override {
        const bool take = accepted_.count(std::string(tokens[0])) > 0;
        log_.push_back(prefix_ + "O:" + std::string(tokens[0]) + (take ? "+" : "-"));
        if (!take) return decline_block();
        Recorder child(log_, accepted_, prefix_ + ">");
        child.parse(cursor, end);
        return true;
    }
    bool read_line(const Token_list& tokens, Line_pos&, Line_pos) override {
        log_.push_back(prefix_ + "L:" + joined(tokens));
        return ignore_line();
    }

private:
    std::vector<std::string>& log_;
    std::set<std::string> accepted_;
    std::string prefix_;
};

// Only Object and Motion are accepted; a block of another name is logged as declined. Empty text
// is no error here: both calls still return true.
std::vector<std::string> events_of(const std::string& text) {
    Text_lines lines;
    EXPECT_TRUE(lines.assign_text(text, "case"));
    std::vector<std::string> log;
    Recorder r(log, {"Object", "Motion"});
    EXPECT_TRUE(parse_lines(lines, r));
    return log;
}

struct Grammar_case {
    const char* name;
    // The first line is the header and produces no event. Empty lines are dropped before that, so
    // H is still the header in a text that starts with line feeds.
    std::string text;
    std::vector<std::string> events;
};

} // namespace

// A line opens a block when its last token is exactly {, and closes one when its first is exactly
// }. Opening wins, so "} x {" opens a block named }. The CP932 character 83 7B does not count,
// although its second byte equals {, because the whole token is compared.
TEST(TextBlock, GrammarCases) {
    // A line whose first token is a lone ; is delivered as a plain line even if it ends in {. Its
    // brace is not counted while a declined block is skipped either; otherwise "after" would be
    // swallowed in that case. A line starting with Eof is the last one delivered, but has no
    // effect as the header.
    const Grammar_case cases[] = {
        {"header only", "Header line\n", {}},
        {"empty text", "", {}},
        {"Eof first does not stop", "Eof\nkey 1\n", {"L:key|1"}},
        {"later Eof stops and is handed over", "H\na 1\nEofXYZ more\nb 2\n", {"L:a|1", "L:EofXYZ|more"}},
        {"brace against a word opens nothing", "H\nname a{\n", {"L:name|a{"}},
        {"closing first and opening last opens", "H\n} x {\n y\n}\nz\n", {"O:}-", "L:z"}},
        {"closing first with more tokens closes", "H\nObject {\n a\n} trailing words\nb\n",
         {"O:Object+", ">L:a", "L:b"}},
        {"comment ending in a brace is a line", "H\n; comment {\na 1\n", {"L:;|comment|{", "L:a|1"}},
        {"comment first token only when exact", "H\n;x 1\n", {"L:;x|1"}},
        {"comment braces inside a declined block", "H\nUnknown {\n ; x {\n}\nafter\n", {"O:Unknown-", "L:after"}},
        {"declined block skipped to its own end", "H\nUnknown {\n inner {\n  deep {\n  }\n }\n}\nafter 1\n",
         {"O:Unknown-", "L:after|1"}},
        {"nested accepted blocks", "H\nObject {\n Motion {\n  k 1\n }\n x\n}\n",
         {"O:Object+", ">O:Motion+", ">>L:k|1", ">L:x"}},
        {"quoted part keeps spaces", "H\ntex(\"my file).png\") x\n", {"L:tex(\"my file).png\")|x"}},
        {"quoted text then a word", "H\n\"a b\" c\n", {"L:\"a b\"|c"}},
        {"unclosed quote runs to the end", "H\nname \"a b c\n", {"L:name|\"a b c"}},
        {"tab and CR have no tokens", "H\n\t\r\nk\n", {"L:k"}},
        {"blank and whitespace lines", "H\n\n   \n\t\v\f\nk 2\n", {"L:k|2"}},
        {"CR stays but is not a token", "H\r\nkey 1\r\n", {"L:key|1"}},
        {"text after CR is ignored", "H\nkey 1\rtail\n", {"L:key|1"}},
        {"stray closing ends the file", "H\na\n}\nb\n", {"L:a"}},
        {"missing closing runs to the end", "H\nObject {\n a\n", {"O:Object+", ">L:a"}},
        {"keyword alone then a brace line", "H\nObject\n{\n a\n}\nz\n", {"L:Object", "O:{-", "L:z"}},
        {"leading and repeated line feeds", "\n\nH\n\n\nk\n", {"L:k"}},
        {"last line without a line feed", "H\nk 3", {"L:k|3"}},
        {"CP932 text survives", "H\nname = \"\x95\x5C\x8E\xA6\"\n", {"L:name|=|\"\x95\x5C\x8E\xA6\""}},
        {"CP932 trail bytes like braces", "H\n\x83\x7B \x83\x7D\n", {"L:\x83\x7B|\x83\x7D"}},
    };
    for (const Grammar_case& c : cases) {
        EXPECT_EQ(events_of(c.text), c.events) << c.name;
    }
}

TEST(TextBlock, Cp932ValueReadsWhole) {
    Text_lines lines;
    // The last character ends in byte 5C, the ASCII backslash, right before the closing quote. A
    // reader that honoured backslash escapes would take that quote for part of the value.
    ASSERT_TRUE(lines.assign_text("H\r\nname = \"\x95\x5C\x8E\xA6 \x83\x5C\"\r\n", "case"));
    Token_list tokens;
    tokenize_line(lines[1], tokens);
    std::string value;
    ASSERT_TRUE(read_key_string(tokens, "name", value));
    EXPECT_EQ(value, "\x95\x5C\x8E\xA6 \x83\x5C");
}

TEST(TextBlock, TokenizerDetails) {
    Token_list t;
    tokenize_line("  a\tb\v c\fd ", t);
    EXPECT_EQ(joined(t), "a|b|c|d");
    tokenize_line("x\"q r\"y z", t);
    EXPECT_EQ(joined(t), "x\"q r\"y|z");
    tokenize_line("\"\"", t);
    EXPECT_EQ(joined(t), "\"\"");
    tokenize_line("a \"b\nc d", t);
    EXPECT_EQ(joined(t), "a|\"b");
    // The length is passed because a plain literal would end at its NUL. Of the five bytes, a, NUL
    // and b form the first token and c the second.
    tokenize_line(std::string_view("a\0b c", 5), t);  // a NUL byte is an ordinary byte
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].size(), 3u);
    tokenize_line("", t);
    EXPECT_TRUE(t.empty());
}

TEST(TextBlock, QuotedReaders) {
    EXPECT_EQ(quoted_text("tex(\"a b.png\")"), "a b.png");
    EXPECT_EQ(quoted_text("\"open only"), "open only");
    EXPECT_EQ(quoted_text("plain"), "plain");
    EXPECT_EQ(text_between("tex(\"a.png\")", "(", ")"), "\"a.png\"");
    EXPECT_EQ(text_between("no marks", "(", ")"), "");
    EXPECT_EQ(text_between("open (only", "(", ")"), "");
    EXPECT_EQ(quoted_segments("\"ab\"\"cd\""), "abcd");
    EXPECT_EQ(quoted_segments("x\"ab\"y\"cd\"z"), "abcd");
    // A second segment with no text, closed as here or left open as on the next line, empties the
    // whole result, ab included. An unclosed one that has text costs only itself.
    EXPECT_EQ(quoted_segments("\"ab\"\"\""), "");
    EXPECT_EQ(quoted_segments("\"ab\"\""), "");
    EXPECT_EQ(quoted_segments("\"ab\"\"cd"), "ab");
    EXPECT_EQ(quoted_segments("plain"), "");
}

TEST(TextBlock, KeyReaders) {
    auto tokens_of = [](const char* line) {
        Token_list t;
        tokenize_line(line, t);
        return t;
    };
    std::string s = "unchanged";
    EXPECT_TRUE(read_key_string(tokens_of("name = \"abc\""), "name", s));
    EXPECT_EQ(s, "abc");
    EXPECT_TRUE(read_key_string(tokens_of("name = \"\""), "name", s));
    EXPECT_EQ(s, "");
    s = "x";
    // An unquoted value still counts as a match and empties s. A wrong key, a missing = or another
    // sign returns false and leaves s as it was.
    EXPECT_TRUE(read_key_string(tokens_of("name = abc"), "name", s));
    EXPECT_EQ(s, "");
    s = "unchanged";
    EXPECT_FALSE(read_key_string(tokens_of("name \"abc\""), "name", s));
    EXPECT_FALSE(read_key_string(tokens_of("Name = \"abc\""), "name", s));
    EXPECT_FALSE(read_key_string(tokens_of("name : \"abc\""), "name", s));
    EXPECT_EQ(s, "unchanged");

    float f3[3] = {9, 9, 9};
    EXPECT_TRUE(read_three_floats(tokens_of("1 2.5 -3"), f3));
    EXPECT_EQ(f3[0], 1.0f);
    EXPECT_EQ(f3[1], 2.5f);
    EXPECT_EQ(f3[2], -3.0f);
    // A false result does not mean untouched: 4 and 6 are stored, and only the middle value keeps
    // its 2.5.
    EXPECT_FALSE(read_three_floats(tokens_of("4 x 6"), f3));
    EXPECT_EQ(f3[0], 4.0f);
    EXPECT_EQ(f3[1], 2.5f);
    EXPECT_EQ(f3[2], 6.0f);
    EXPECT_FALSE(read_three_floats(tokens_of("1 2"), f3));
    EXPECT_TRUE(read_key_three_floats(tokens_of("pos 7 8 9"), "pos", f3));
    EXPECT_EQ(f3[2], 9.0f);
    EXPECT_FALSE(read_key_three_floats(tokens_of("pos 7 8"), "pos", f3));

    uint32_t u = 5;
    // The middle token has to be there, but even ? will do, while read_key_string insists on =.
    // The signed, bool and float readers below take just key and value.
    EXPECT_TRUE(read_key_uint(tokens_of("count ? 12"), "count", u));
    EXPECT_EQ(u, 12u);
    EXPECT_FALSE(read_key_uint(tokens_of("count 12"), "count", u));
    EXPECT_FALSE(read_key_uint(tokens_of("count = -1"), "count", u));
    EXPECT_EQ(u, 12u);

    int32_t i = 5;
    EXPECT_TRUE(read_key_int(tokens_of("level -3"), "level", i));
    EXPECT_EQ(i, -3);
    EXPECT_FALSE(read_key_int(tokens_of("level 99999999999"), "level", i));
    EXPECT_FALSE(read_key_int(tokens_of("level 1 2"), "level", i));
    EXPECT_EQ(i, -3);

    bool b = false;
    EXPECT_TRUE(read_key_bool(tokens_of("on 1"), "on", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(read_key_bool(tokens_of("on 2"), "on", b));
    EXPECT_TRUE(b);

    float f = 0;
    EXPECT_TRUE(read_key_float(tokens_of("scale 0.5"), "scale", f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_FALSE(read_key_float(tokens_of("scale nan"), "scale", f));
    EXPECT_EQ(f, 0.5f);
}

TEST(TextBlock, HostileCountsAreRefused) {
    Text_lines lines;
    ASSERT_TRUE(lines.assign_text("H\nvertex 3 {\n1\n2\n3\n}\n", "case"));
    Line_pos opening = lines.begin() + 1;
    uint32_t n = 0;
    EXPECT_TRUE(read_block_count("3", opening, lines.end(), n));
    EXPECT_EQ(n, 3u);
    n = 7;
    // 4000000000 still fits in a uint32_t, so the refusal comes from the number of lines left.
    // Four lines follow the opening one, so 5 is refused as well, and n keeps its 7 both times.
    std::string out = console_of([&] { EXPECT_FALSE(read_block_count("4000000000", opening, lines.end(), n)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_FALSE(read_block_count("5", opening, lines.end(), n));
    EXPECT_EQ(n, 7u);
}

TEST(TextBlock, OverlongLineRefusesTheFile) {
    Text_lines lines;
    // One byte over the limit refuses the whole text instead of cutting the line. A line of
    // exactly TEXT_MAX_LINE bytes passes.
    std::string text = "H\n" + std::string(TEXT_MAX_LINE + 1, 'x') + "\nk 1\n";
    std::string out = console_of([&] { EXPECT_FALSE(lines.assign_text(text, "big")); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(lines.assign_text("H\n" + std::string(TEXT_MAX_LINE, 'x') + "\n", "edge"));
    EXPECT_EQ(lines.size(), 2u);
}

namespace {

// Accepts every block with a child of its own kind: nesting is only bounded by
// the framework.
class Greedy : public ModelImportBase {
public:
    int lines = 0;
    bool open_block(const Token_list&, Line_pos& cursor, Line_pos end) override {
        Greedy child;
        child.parse(cursor, end);
        lines += child.lines;
        return true;
    }
    bool read_line(const Token_list&, Line_pos&, Line_pos) override {
        ++lines;
        return true;
    }
};

// Claims every block without reading it.
class Liar : public ModelImportBase {
public:
    std::vector<std::string> seen;
    // Reports the block as taken but leaves the cursor on its opening line. A loop that relied on
    // the return value alone would meet the same line again without end.
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return true; }
    bool read_line(const Token_list& tokens, Line_pos&, Line_pos) override {
        seen.emplace_back(tokens[0]);
        return true;
    }
};

} // namespace

TEST(TextBlock, DeepNestingIsCutWithOneLine) {
    std::string text = "H\n";
    // Each accepted level puts another open_block and parse call on the stack, so without a limit
    // the text would decide how deep the recursion goes. The block at the limit is skipped to its
    // own closing brace, which keeps the remaining braces paired and lets "after" be read at the
    // top level.
    for (int i = 0; i < 10000; ++i) text += "b {\n";
    text += "x\n";
    for (int i = 0; i < 10000; ++i) text += "}\n";
    text += "after\n";
    Text_lines lines;
    ASSERT_TRUE(lines.assign_text(text, "deep"));
    Greedy g;
    std::string out = console_of([&] { EXPECT_TRUE(parse_lines(lines, g)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(g.lines, 1);  // "after"; the too-deep "x" was skipped with its block
}

TEST(TextBlock, HandlerThatDoesNotMoveIsSkipped) {
    Text_lines lines;
    ASSERT_TRUE(lines.assign_text("H\nblock {\n inner\n}\nafter\n", "liar"));
    Liar l;
    std::string out = console_of([&] { parse_lines(lines, l); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(l.seen, std::vector<std::string>{"after"});
}

// A suite name of its own is needed, because GoogleTest does not allow TEST and TEST_F in one
// suite.
class TextFiles : public data_test::Temp_folder_test {};

TEST_F(TextFiles, LoadThroughTheRegistry) {
    write_file("tx_d/a.txt", "Header\r\nkey 1\r\n\r\nEof\r\nnot read\r\n");
    write_file("tx_d/empty.txt", "");
    Text_lines lines;
    ASSERT_TRUE(load_text_lines(lines, "tx", "a.txt"));
    ASSERT_EQ(lines.size(), 4u);  // the "\r" of the empty line is a line of its own
    EXPECT_EQ(lines[0], "Header\r");
    EXPECT_EQ(lines[2], "\r");
    // The Eof line itself is kept as the last one; the text after it is not stored.
    EXPECT_EQ(lines[3], "Eof\r");
    // An empty file is a failure, although assign_text accepts empty text, and the lines of the
    // earlier load are cleared.
    EXPECT_FALSE(load_text_lines(lines, "tx", "empty.txt"));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(load_text_lines(lines, "tx", "missing.txt"));
}

TEST(TextBlock, PushedLinesKeepTheirLineFeeds) {
    Text_lines lines;
    lines.push_back("Header\n");
    // push_back keeps the line feed in the stored string; the tokenizer stops there, so it does
    // not end up in a token.
    for (int i = 0; i < 1000; ++i) lines.push_back("key " + std::to_string(i) + "\n");
    std::vector<std::string> log;
    Recorder r(log, {});
    parse_lines(lines, r);
    ASSERT_EQ(log.size(), 1000u);
    EXPECT_EQ(log[999], "L:key|999");
    EXPECT_EQ(lines[1], "key 0\n");
}

namespace {

// The tokenizer rules read literally, one byte at a time.
std::vector<std::string> reference_tokens(const std::string& line) {
    std::vector<std::string> out;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    bool inside = false, quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r' || c == '\n') break;
        if (!inside) {
            if (space(c)) continue;
            inside = true;
            start = i;
            // A token may open with a quote, so the state is set from its first byte and flipped
            // by each later quote. While it is set, blanks do not end the token.
            quoted = c == '"';
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (space(c) && !quoted) {
            out.push_back(line.substr(start, i - start));
            inside = false;
        }
    }
    if (inside) {
        size_t end = line.find_first_of("\r\n", start);
        out.push_back(line.substr(start, (end == std::string::npos ? line.size() : end) - start));
    }
    return out;
}

// Records the tokens of every line the parse loop hands over.
class Token_recorder : public ModelImportBase {
public:
    std::vector<std::vector<std::string>> lines;
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos&, Line_pos) override {
        lines.emplace_back(tokens.begin(), tokens.end());
        return true;
    }
};

} // namespace

TEST(TextBlock, TokenizerMatchesTheByteRulesOnRandomLines) {
    const char alphabet[] = {'a', 'b', ' ', '\t', '\v', '\f', '"', '\r', '{', '}', ';', 'x', '\x95', '\x5C', '\0', '9'};
    // The fixed seed gives the same lines on each run, so a failure can be reproduced from its
    // line number.
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    Text_lines stored;
    stored.push_back("header");
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < 3000; ++i) {
        const size_t length = next() % 150;
        std::string line;
        const bool quotes = next() % 4 == 0;
        for (size_t j = 0; j < length; ++j) {
            char c = alphabet[next() % sizeof alphabet];
            // Quotes stay in about a quarter of the lines, since an open one swallows the
            // separators after it. A CR is kept one time in eight, as it hides the rest of the
            // line.
            if (!quotes && c == '"') c = 'q';
            if (c == '\r' && next() % 8 != 0) c = 'r';
            line += c;
        }
        Token_list tokens;
        tokenize_line(line, tokens);
        const auto want = reference_tokens(line);
        ASSERT_EQ(std::vector<std::string>(tokens.begin(), tokens.end()), want) << "line " << i;
        // The same line inside a Text_lines takes the padded path of the parse loop
        // (lines that open or close blocks are left out of that list).
        if (!want.empty() && want.front() != "}" && want.back() != "{") {
            // Lines without tokens are left out too, because the loop does not hand them over. No
            // line can start with Eof and end the parse early, as the alphabet has no E.
            stored.push_back(line);
            expected.push_back(want);
        }
    }
    Token_recorder r;
    parse_lines(stored, r);
    EXPECT_EQ(r.lines, expected);
}
