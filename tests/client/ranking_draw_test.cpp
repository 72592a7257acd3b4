// The ranking tables call by call: the rows of a records block with entries, the
// score lines of the three formats, the rank that blinks by the clock, and the
// tables the solo menu shows beside its difficulty list and name entry.
#include "client/battle/battle_panels.h"
#include "client/shell/draw_recorder.h"
#include "client/screens/ranking_tables.h"
#include "client/screens/solo_menu.h"
#include "client/shell/text_draw.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Centre of an 800 x 600 screen: the window's corner is (32, 40), 24 above its centred
// place so that its 560 pixels end on the screen's bottom edge.
constexpr float CX = 400, CY = 300;
constexpr int TOP = 40;

constexpr uint32_t ROW_SHADOW = 0xC03FA990u;   // (0.247, 0.663, 0.565, 0.753)
constexpr uint32_t BLINK_SHADOW = 0xC0A93F90u; // (0.663, 0.247, 0.565, 0.753)
constexpr uint32_t BLINK_TEXT = 0xFFED4747u;   // (0.929, 0.278, 0.278, 1)

_RANKENTRY entry(const char* name, uint8_t machine, uint8_t type, uint32_t score, uint32_t frames, uint16_t stage) {
    _RANKENTRY e;
    e.init();
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.machine = machine;
    e.type = type;
    e.score = score;
    e.play_time = frames;
    e.stage = stage;
    return e;
}

std::vector<Draw_record> texts_of(const Draw_recorder& log) { return log.of_kind(Draw_kind::text); }

std::vector<Draw_record> sprites_of(const Draw_recorder& log, const char* texture) {
    std::vector<Draw_record> out;
    for (const Draw_record& r : log.of_kind(Draw_kind::sprite))
        if (r.texture == texture) out.push_back(r);
    return out;
}

class Ranking_draw_test : public ::testing::Test {
protected:
    Ui_scene ui;
    Draw_recorder log;

    void SetUp() override {
        ui.name_textures();
        // Normal (difficulty 1): two real entries on top of the defaults.
        ui->save_records.ranking[1][0] = entry("ACE", 2, 1, 1234567, 2 * 3600 + 60 + 5, 7);
        ui->save_records.ranking[1][1] = entry("BEE", 12, 3, 4000000000u, 59 * 60, 12);
    }

    void trial(int32_t difficulty, int32_t clock, int32_t rank, int32_t result_view) {
        log.clear();
        Scoped_draw_recording on(log);
        draw_trial_ranking(*ui, difficulty, clock, rank, result_view, CX, CY);
    }
};

TEST_F(Ranking_draw_test, TrialTableOfARecordsBlockWithEntries) {
    trial(1, 0, 0, 0);
    const std::vector<Draw_record> texts = texts_of(log);
    ASSERT_EQ(texts.size(), 21u) << "title and two lines per rank";
    EXPECT_EQ(texts[0].text, "Normal Mode Ranking");
    EXPECT_EQ(texts[0].x, 74);
    EXPECT_EQ(texts[0].y, TOP + 32);
    // Rank 1: "% 2d          %s" then "% 10d  Stage % 2d".
    EXPECT_EQ(texts[1].text, " 1          ACE");
    EXPECT_EQ(texts[1].x, 54);
    EXPECT_EQ(texts[1].y, TOP + 80);
    EXPECT_EQ(texts[1].shadow, ROW_SHADOW);
    EXPECT_EQ(texts[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(texts[2].text, "   1234567  Stage  7");
    EXPECT_EQ(texts[2].x, 252);
    EXPECT_EQ(texts[2].y, TOP + 80);
    // A score past the signed range still prints as the unsigned number it is.
    EXPECT_EQ(texts[4].text, " 4000000000  Stage  12");
    EXPECT_EQ(texts[4].y, TOP + 128);
    // The default entries: name "0"... as the records block made them.
    EXPECT_EQ(texts[19].text.substr(0, 13), " 10          ") << "the space flag keeps a sign place";
    EXPECT_EQ(texts[19].y, TOP + 80 + 48 * 9);

    // Machine icons 48 x 48 at (L + 64, T + 48r + 12); a badge for machines below 13.
    const std::vector<Draw_record> icons = sprites_of(log, "system07.png");
    ASSERT_GE(icons.size(), 3u);
    EXPECT_EQ(icons[0].corners, (std::array<float, 4>{0, 0, 48, 48}));
    EXPECT_EQ(icons[0].uv, (std::array<float, 4>{0.5f, 0, 0.75f, 0.25f})) << "machine 2";
    EXPECT_EQ(icons[0].x, 96);
    EXPECT_EQ(icons[0].y, TOP + 48 + 12);
    EXPECT_EQ(icons[1].corners, (std::array<float, 4>{0, 0, 48, 24}));
    EXPECT_EQ(icons[1].uv, (std::array<float, 4>{0.75f, 0.75f, 1.0f, 0.875f})) << "type 1";
    EXPECT_EQ(icons[1].x, 106);
    EXPECT_EQ(icons[1].y, TOP + 48 + 46);
    // Rank 2 is machine 12: its icon, and a badge of type 3.
    EXPECT_EQ(icons[2].uv, (std::array<float, 4>{0, 0.75f, 0.25f, 1.0f}));
    EXPECT_EQ(icons[3].uv, (std::array<float, 4>{0.75f, 0.875f, 1.0f, 1.0f}));
}

TEST_F(Ranking_draw_test, ResultViewAddsThePlayTimeAndWidensTheWindow) {
    trial(1, 0, 0, 1);
    const std::vector<Draw_record> texts = texts_of(log);
    // 2 minutes, 1 second and 5 frames: minutes in three places, seconds in two digits.
    EXPECT_EQ(texts[2].text, "   1234567  Stage  7  Play Time   2:01");
    EXPECT_EQ(texts[4].text, " 4000000000  Stage  12  Play Time   0:59");
    // The frame's right edge: its top-right corner tile ends at L + 608.
    float right = 0;
    for (const Draw_record& r : sprites_of(log, "system05.png")) right = std::max(right, r.x + r.corners[2]);
    EXPECT_EQ(right, 32 + 608);
    trial(1, 0, 0, 0);
    right = 0;
    for (const Draw_record& r : sprites_of(log, "system05.png")) right = std::max(right, r.x + r.corners[2]);
    EXPECT_EQ(right, 32 + 432);
}

TEST_F(Ranking_draw_test, TheHighlightedRankBlinksByTheClock) {
    struct Case {
        int32_t clock, rank;
        bool red;  // whether rank 2's row is drawn red
    };
    const Case cases[] = {
        {0, 2, true}, {29, 2, true}, {30, 2, false}, {59, 2, false}, {60, 2, true}, {89, 2, true},
        {0, 0, false},   // nothing inserted
        {0, 11, false},  // a rank outside the table
        {0, -1, false},
    };
    for (const Case& c : cases) {
        trial(1, c.clock, c.rank, 1);
        const std::vector<Draw_record> texts = texts_of(log);
        ASSERT_EQ(texts.size(), 21u);
        for (size_t i = 1; i < texts.size(); ++i) {
            const bool row_two = i == 3 || i == 4;
            const bool red = row_two && c.red;
            EXPECT_EQ(texts[i].shadow, red ? BLINK_SHADOW : ROW_SHADOW) << "clock " << c.clock << " rank " << c.rank
                                                                        << " text " << i;
            EXPECT_EQ(texts[i].colour, red ? BLINK_TEXT : 0xFFFFFFFFu) << "clock " << c.clock << " text " << i;
        }
    }
}

TEST_F(Ranking_draw_test, TheBackItemShowsOnlyTheEmptyFrame) {
    trial(SOLO_BACK_ITEM, 0, 0, 0);
    EXPECT_TRUE(texts_of(log).empty());
    EXPECT_TRUE(sprites_of(log, "system07.png").empty());
    EXPECT_FALSE(sprites_of(log, "system05.png").empty());
}

TEST_F(Ranking_draw_test, AMachineByteOffTheIconSheetDrawsNoIcon) {
    ui->save_records.ranking[0][0] = entry("ODD", 16, 0, 5, 0, 1);
    ui->save_records.ranking[0][1] = entry("TYPE", 1, 7, 5, 0, 1);
    trial(0, 0, 0, 0);
    const std::vector<Draw_record> icons = sprites_of(log, "system07.png");
    // Row 1 draws nothing; row 2 its icon but no badge (type 7); rows 3..10 the
    // default entries' icon and badge.
    ASSERT_EQ(icons.size(), 1u + 2u * 8u);
    EXPECT_EQ(icons[0].y, TOP + 96 + 12);
    EXPECT_EQ(icons[1].y, TOP + 144 + 12);
    EXPECT_EQ(texts_of(log)[1].text, " 1          ODD") << "the row's texts are still drawn";
}

TEST_F(Ranking_draw_test, StoryTableShowsTheProgressOfEachRun) {
    // The story block keeps its tables where the records block keeps its own.
    const _RANKENTRY rows[] = {
        entry("ONE", 0, 0, 900, 3 * 3600 + 7 * 60, 0x0312),
        entry("TWO", 1, 0, 800, 0, 0x706),
        entry("THREE", 2, 0, 700, 0, 0x806),
        entry("FOUR", 3, 0, 600, 0, 1),
        entry("FIVE", 4, 0, 500, 0, 0x0425),
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        std::memcpy(ui->story_records.data() + offsetof(_SAVEDATA_A, ranking) + sizeof(_RANKENTRY) * (20 + i),
                    &rows[i], sizeof(_RANKENTRY));
    log.clear();
    {
        Scoped_draw_recording on(log);
        draw_story_ranking(*ui, 2, 10, 1, CX, CY);
    }
    const std::vector<Draw_record> texts = texts_of(log);
    ASSERT_EQ(texts.size(), 21u);
    EXPECT_EQ(texts[0].text, "StoryMode Hard Ranking");
    EXPECT_EQ(texts[1].text, " 1          ONE");
    EXPECT_EQ(texts[1].colour, BLINK_TEXT);
    EXPECT_EQ(texts[2].text, "       900  3-2a  PlayTime   3:07");
    EXPECT_EQ(texts[4].text, "       800  7-E   PlayTime   0:00");
    EXPECT_EQ(texts[6].text, "       700  ALL   PlayTime   0:00");
    EXPECT_EQ(texts[8].text, "       600  1-1   PlayTime   0:00");
    EXPECT_EQ(texts[10].text, "       500  4-5b  PlayTime   0:00");
    // No type badges in the story table: one icon per row.
    EXPECT_EQ(sprites_of(log, "system07.png").size(), 10u);
}

TEST(StoryProgress, TextsOfTheStageWord) {
    struct Case {
        uint16_t stage;
        const char* text;
    };
    const Case cases[] = {{0x706, "7-E "}, {0x806, "ALL "}, {1, "1-1 "},  {0x0312, "3-2a"},
                          {0x0425, "4-5b"}, {0x0203, "2-3"}, {0x0233, "2-3"}, {0xF30F, "3-15"}};
    for (const Case& c : cases) {
        char out[256];
        story_progress_text(c.stage, out, sizeof out);
        EXPECT_STREQ(out, c.text) << std::hex << c.stage;
    }
}

TEST_F(Ranking_draw_test, SoloMenuShowsTheTableOfTheDifficultyChosen) {
    // The difficulty page shows the table under the cursor; the name page the one chosen.
    struct Case {
        int8_t page, cursor;
        uint8_t difficulty;
        const char* title;
    };
    const Case cases[] = {{0, 1, 0, "Normal Mode Ranking"}, {0, 2, 1, "Hard Mode Ranking"},
                          {1, 0, 1, "Normal Mode Ranking"}, {1, 1, 0, "Easy Mode Ranking"}};
    for (const Case& c : cases) {
        ui->menu_page = c.page;
        ui->menu_cursor = c.cursor;
        ui->difficulty = c.difficulty;
        log.clear();
        {
            Scoped_draw_recording on(log);
            draw_solo_menu_screen(*ui, CX, CY);
        }
        bool found = false;
        for (const Draw_record& r : texts_of(log)) found = found || r.text == c.title;
        EXPECT_TRUE(found) << c.title;
    }
    // On the back item only the table's frame.
    ui->menu_page = 0;
    ui->menu_cursor = SOLO_BACK_ITEM;
    log.clear();
    {
        Scoped_draw_recording on(log);
        draw_solo_menu_screen(*ui, CX, CY);
    }
    EXPECT_TRUE(texts_of(log).empty());
}

} // namespace
