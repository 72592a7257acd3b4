// The scene's frame: the section chosen by the latched state, the screens plugged
// in per state, and the common tail's chat window and battle log laid out row by
// row (positions, colours and texts worked out by hand from the fixed text widths:
// 13 pixels a double-byte character, 7 a single byte).
#include "tests/client/ui_test_util.h"

#include "client/scene/scene_draw.h"
#include "client/scene/scene_draw_tail.h"
#include "client/scene/scene_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool same_colour(const Ui_rgba& a, const Ui_rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

_CHATDATA chat(const char* name, const std::string& text, uint8_t scope = 0) {
    _CHATDATA c{};
    std::memcpy(c.name, name, strnlen(name, sizeof c.name - 1));
    std::memcpy(c.text, text.data(), std::min(text.size(), sizeof c.text - 1));
    c.scope = scope;
    return c;
}

// ---- Sections ----------------------------------------------------------------

struct Section_calls {
    static inline std::vector<int32_t> seen;
};

bool record_lobby(Game_Scene&, float cx, float cy) {
    EXPECT_EQ(cx, 400.0f);
    EXPECT_EQ(cy, 300.0f);
    Section_calls::seen.push_back(SCENE_LOBBY);
    return false;
}
bool record_battle(Game_Scene&, float, float) {
    Section_calls::seen.push_back(SCENE_NET_BATTLE);
    return false;
}

TEST(SceneDraw, TheLatchedStateChoosesTheScreenNotTheLiveState) {
    Ui_scene s;
    ASSERT_TRUE(set_scene_screen_draw(SCENE_LOBBY, record_lobby));
    ASSERT_TRUE(set_scene_screen_draw(SCENE_NET_BATTLE, record_battle));
    Section_calls::seen.clear();

    s->state = SCENE_NET_BATTLE;
    s->latched_state = SCENE_LOBBY;
    draw_scene_frame(*s);
    EXPECT_EQ(Section_calls::seen, (std::vector<int32_t>{SCENE_LOBBY}));

    // Before the first update (0) and for values without a section: the tail only.
    for (int32_t latched : {0, 5, 130}) {
        Section_calls::seen.clear();
        s->latched_state = latched;
        draw_scene_frame(*s);
        EXPECT_TRUE(Section_calls::seen.empty()) << latched;
    }
    s->latched_state = SCENE_NET_BATTLE;
    Section_calls::seen.clear();
    draw_scene_frame(*s);
    EXPECT_EQ(Section_calls::seen, (std::vector<int32_t>{SCENE_NET_BATTLE}));

    set_scene_screen_draw(SCENE_LOBBY, nullptr);
    set_scene_screen_draw(SCENE_NET_BATTLE, nullptr);
}

TEST(SceneDraw, SectionsOfTheStateTable) {
    struct Case {
        int32_t state;
        Scene_section section;
        bool pluggable;
    };
    const Case cases[] = {
        {SCENE_BOOT, Scene_section::none, false},         {SCENE_NET_CONNECT, Scene_section::menu, true},
        {SCENE_TITLE, Scene_section::menu, false},        {SCENE_SOLO_MENU, Scene_section::menu, true},
        {SCENE_REPLAY_SELECT, Scene_section::menu, true}, {SCENE_FREE_RULES, Scene_section::menu, true},
        {SCENE_CHARA_SELECT, Scene_section::menu, true},  {SCENE_LOBBY, Scene_section::menu, true},
        {SCENE_SOLO_BATTLE, Scene_section::battle, true}, {SCENE_RETRY_PROMPT, Scene_section::battle, true},
        {SCENE_FREE_BATTLE, Scene_section::battle, true}, {SCENE_NET_BATTLE, Scene_section::battle, true},
        {SCENE_NET_BATTLE_END, Scene_section::battle, true}, {SCENE_REPLAY_PLAY, Scene_section::battle, true},
        {SCENE_DEMO_PLAY, Scene_section::battle, true},   {SCENE_FADE_LOAD, Scene_section::loading, false},
        {SCENE_NET_LOAD, Scene_section::loading, false},  {SCENE_DISCONNECT, Scene_section::disconnect, false},
        {31, Scene_section::none, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene_section(c.state), c.section) << c.state;
        EXPECT_EQ(set_scene_screen_draw(c.state, nullptr), c.pluggable) << c.state;
    }
}

// ---- Chat window --------------------------------------------------------------

TEST(SceneChatLog, OneRowLinesFromTheNewestUpward) {
    const _CHATDATA lines[] = {chat("ann", "hi", 0), chat("bob", "yo", 3)};
    Chat_layout l;
    layout_chat_log(lines, 2, 600, l);
    ASSERT_EQ(l.count, 4);
    // Newest (bob, team 1) in the lowest slot, y = 600 - 136.
    EXPECT_STREQ(l.pieces[0].text, "bob");
    EXPECT_EQ(l.pieces[0].x, 40);
    EXPECT_EQ(l.pieces[0].y, 464);
    EXPECT_FALSE(l.pieces[0].plain);
    EXPECT_TRUE(same_colour(l.pieces[0].shadow, UI_OLIVE));
    EXPECT_STREQ(l.pieces[1].text, "yo");
    EXPECT_EQ(l.pieces[1].x, 44 + 21);
    EXPECT_TRUE(same_colour(l.pieces[1].shadow, UI_BLUE));
    // ann one slot higher; scope 0 is plain text.
    EXPECT_EQ(l.pieces[2].y, 452);
    EXPECT_STREQ(l.pieces[3].text, "hi");
    EXPECT_TRUE(l.pieces[3].plain);
}

TEST(SceneChatLog, ScopeColoursOfTheText) {
    struct Case {
        uint8_t scope;
        bool plain;
        Ui_rgba shadow;
    };
    for (Case c : {Case{0, true, {}}, Case{1, false, UI_GREEN}, Case{2, false, UI_RED}, Case{3, false, UI_BLUE},
                   Case{9, true, {}}}) {
        const _CHATDATA line = chat("a", "b", c.scope);
        Chat_layout l;
        layout_chat_log(&line, 1, 600, l);
        ASSERT_EQ(l.count, 2);
        EXPECT_EQ(l.pieces[1].plain, c.plain) << int(c.scope);
        if (!c.plain) {
            EXPECT_TRUE(same_colour(l.pieces[1].shadow, c.shadow)) << int(c.scope);
        }
    }
}

TEST(SceneChatLog, AWideLineTakesTwoRowsCutAtTheFittingWidth) {
    // name 21 px, text 60 x 7 = 420 px: 21 + 420 + 8 > 432. 426 - 21 = 405 px hold 57
    // characters (399 px; a 58th would reach 406).
    const _CHATDATA line = chat("bob", std::string(60, 'a'), 2);
    Chat_layout l;
    layout_chat_log(&line, 1, 600, l);
    ASSERT_EQ(l.count, 3);
    EXPECT_EQ(l.pieces[0].y, 452);  // slot 1
    EXPECT_EQ(l.pieces[1].y, 452);
    EXPECT_EQ(l.pieces[1].x, 65);
    EXPECT_EQ(std::string(l.pieces[1].text), std::string(57, 'a'));
    EXPECT_EQ(l.pieces[2].x, 40);
    EXPECT_EQ(l.pieces[2].y, 464);  // the row below
    EXPECT_STREQ(l.pieces[2].text, "aaa");
    EXPECT_TRUE(same_colour(l.pieces[2].shadow, UI_RED));
}

TEST(SceneChatLog, DoubleByteTextIsNeverCutInsideACharacter) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += cp932("あ");  // 80 bytes, 520 px
    const _CHATDATA line = chat("bob", text);
    Chat_layout l;
    layout_chat_log(&line, 1, 600, l);
    ASSERT_EQ(l.count, 3);
    // 405 px: 31 characters (403 px; a 32nd would reach 416).
    EXPECT_EQ(std::strlen(l.pieces[1].text), 62u);
    EXPECT_EQ(std::strlen(l.pieces[2].text), 18u);
}

TEST(SceneChatLog, ALineNeedingTheTenthAndEleventhSlotsEndsTheLog) {
    std::vector<_CHATDATA> lines;
    lines.push_back(chat("old", "x"));
    lines.push_back(chat("wide", std::string(100, 'w')));  // would take slots 9 and 10
    for (int i = 0; i < 9; ++i) lines.push_back(chat("n", "t"));
    Chat_layout l;
    layout_chat_log(lines.data(), lines.size(), 600, l);
    EXPECT_EQ(l.count, 18);  // nine one-row lines, then the log stops
    EXPECT_EQ(l.pieces[16].y, 600 - 136 - 12 * 8);

    // Ten one-row lines fill the window; an eleventh is not shown.
    lines.assign(11, chat("n", "t"));
    layout_chat_log(lines.data(), lines.size(), 600, l);
    EXPECT_EQ(l.count, 20);
}

TEST(SceneChatLog, UnterminatedFieldsAndALoneLeadByteStayInsideTheirBuffers) {
    // A line from the network with no terminators: the text ends in a lead byte.
    auto line = std::make_unique<_CHATDATA>();
    std::memset(line->name, 'n', sizeof line->name);
    line->zero = 'z';
    line->scope = 0;
    std::memset(line->text, 'a', sizeof line->text);
    line->text[sizeof line->text - 1] = '\x82';
    Chat_layout l;
    layout_chat_log(line.get(), 1, 600, l);
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(std::string(l.pieces[0].text), std::string(20, 'n'));
    // The whole text: 110 letters and the lone lead byte counted as one character.
    std::string all = l.pieces[1].text;
    all.append(l.pieces[2].text);
    all.append(l.pieces[3].text);
    std::string want(110, 'a');
    want.push_back('\x82');
    EXPECT_EQ(all, want);
}

TEST(SceneChatLog, ANameWiderThanTheRowPutsTheRestBelowInRowsOfTheWindow) {
    // A 19-letter name (133 px) leaves 293 px for the first part; the rest of the
    // 110 letters goes below in rows that keep inside the window (from x 40, below
    // 426 px: 60 letters), the last rows lowest.
    const _CHATDATA line = chat("nnnnnnnnnnnnnnnnnnn", std::string(110, 'w'));
    Chat_layout l;
    layout_chat_log(&line, 1, 600, l);
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(std::strlen(l.pieces[1].text), 41u);  // 41 x 7 = 287; 42 would reach 294
    EXPECT_EQ(std::strlen(l.pieces[2].text), 60u);  // 60 x 7 = 420; 61 would reach 427
    EXPECT_EQ(std::strlen(l.pieces[3].text), 9u);
    EXPECT_EQ(l.pieces[0].y, 600 - 136 - 24);
    EXPECT_EQ(l.pieces[2].y, 600 - 136 - 12);
    EXPECT_EQ(l.pieces[3].y, 600 - 136);
}

// ---- Battle log ---------------------------------------------------------------

_KILLLINE kill(int32_t kind, const char* victim, uint8_t vteam, const char* killer = "", uint8_t kteam = 255,
               const char* assist = "", uint8_t ateam = 255) {
    _KILLLINE k{};
    k.kind = kind;
    k.life = 150;
    std::strncpy(k.victim, victim, 16);
    k.victim_team = vteam;
    std::strncpy(k.killer, killer, 16);
    k.killer_team = kteam;
    std::strncpy(k.assist, assist, 16);
    k.assist_team = ateam;
    return k;
}

struct Piece {
    std::string text;
    int x;
    bool plain;
    Ui_rgba shadow;
};

void expect_pieces(const Kill_line_layout& l, const std::vector<Piece>& want, int y) {
    ASSERT_EQ(l.count, static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const Tail_text& p = l.pieces[i];
        EXPECT_EQ(std::string(p.text), want[i].text) << i;
        EXPECT_EQ(p.x, want[i].x) << i;
        EXPECT_EQ(p.y, y) << i;
        EXPECT_EQ(p.plain, want[i].plain) << i;
        if (!want[i].plain) {
            EXPECT_TRUE(same_colour(p.shadow, want[i].shadow)) << i;
        }
    }
}

TEST(SceneKillLog, DefeatWithoutAssistEndsAfterTheVerb) {
    Kill_line_layout l;
    layout_kill_line(kill(1, "vic", 1, "killer", 0), false, 204, l);
    // killer 6 x 7 = 42; " が " 7 + 13 + 7 = 27; vic 21.
    expect_pieces(l,
                  {{"killer", 40, false, UI_RED},
                   {cp932(" が "), 82, true, {}},
                   {"vic", 109, false, UI_BLUE},
                   {cp932(" を撃破！ "), 130, true, {}}},
                  204);
}

TEST(SceneKillLog, RevengeWithAssistInFreeForAll) {
    Kill_line_layout l;
    layout_kill_line(kill(3, "v", 1, "k", 1, "as", 1), true, 216, l);
    // k 7; " が " 27; v 7; " にリベンジ！ " 7 + 6 x 13 + 7 = 92; " ( " 21; as 14.
    expect_pieces(l,
                  {{"k", 40, false, UI_RED},  // the first name of the line is red in free-for-all
                   {cp932(" が "), 47, true, {}},
                   {"v", 74, false, UI_TEAL},  // the victim is teal
                   {cp932(" にリベンジ！ "), 81, true, {}},
                   {" ( ", 173, true, {}},
                   {"as", 194, false, UI_BLUE},  // the assist keeps its team
                   {cp932(" がアシスト )"), 208, true, {}}},
                  216);
}

TEST(SceneKillLog, SelfDestructAndUnknownKinds) {
    Kill_line_layout l;
    layout_kill_line(kill(2, "me", 1), true, 204, l);
    expect_pieces(l, {{"me", 40, false, UI_RED}, {cp932(" が自爆！"), 54, true, {}}}, 204);
    layout_kill_line(kill(2, "me", 1), false, 204, l);
    expect_pieces(l, {{"me", 40, false, UI_BLUE}, {cp932(" が自爆！"), 54, true, {}}}, 204);
    for (int32_t kind : {0, 4, -1}) {
        layout_kill_line(kill(kind, "me", 1, "you", 0), false, 204, l);
        EXPECT_EQ(l.count, 0) << kind;
    }
}

TEST(SceneKillLog, NamesWithoutTerminatorAreCutAtTheirField) {
    _KILLLINE k = kill(1, "v", 0, "k", 0);
    std::memset(k.killer, 'K', sizeof k.killer);
    Kill_line_layout l;
    layout_kill_line(k, false, 204, l);
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(std::string(l.pieces[0].text), std::string(17, 'K'));
    EXPECT_EQ(l.pieces[1].x, 40 + 17 * 7);
}

} // namespace
