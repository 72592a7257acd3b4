// The status, goal and result boards through the draw-call recorder: a three-machine
// match of the starter data (no device), its players' counters set by hand, and the
// texts, icons and frames of each board checked against values worked out by hand
// for an 800 x 600 screen (centre 400, 300).
#include "ui_test_util.h"

#include "client/battle/battle_panels.h"
#include "client/shell/draw_recorder.h"
#include "client/shell/render_device.h"
#include "game/core/random_source.h"
#include "platform/gfx/video.h"
#include "tests/client/picture_compare.h"
#include "tests/client/starter_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Shadow colours of the text styles (ARGB).
constexpr uint32_t PLAIN = 0xC03FA990u;
// The numbers in brackets run red, green, blue, alpha, while the constant has alpha first: 0xA9 is
// the 169 at the end, then 0x90 = 144, 0xC0 = 192, 0x3F = 63.
constexpr uint32_t LIME = 0xA990C03Fu;    // (144, 192, 63, 169)
constexpr uint32_t OLIVE = 0xC0A9903Fu;   // (169, 144, 63, 192)
constexpr uint32_t RED = 0xFFE60000u;
constexpr uint32_t BLUE = 0xFF0000E6u;
// Not a shadow: the diffuse colour expected on the icon and badge of a wreck where the board dims
// it. WHITE below is likewise the undimmed sprite colour and the colour of the text itself.
constexpr uint32_t GREY = 0xFF404040u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

// One text as drawn: shadow colour, place and CP932 text (tests write it in UTF-8).
struct Line {
    uint32_t shadow;
    float x, y;
    std::string text;
    // Compares the floats exactly, which works because the expected places are whole pixels.
    bool operator==(const Line&) const = default;
};
// gtest finds this through the argument's namespace and prints a failed comparison with it, so it
// has to stay in the same namespace as Line.
std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "{" << std::hex << l.shadow << std::dec << ", " << l.x << ", " << l.y << ", \"" << l.text << "\"}";
}
// Needed for Japanese texts, which are recorded as CP932 bytes. ASCII texts have the same bytes in
// both encodings and are written as plain Line values.
Line line(uint32_t shadow, float x, float y, const char* utf8) { return {shadow, x, y, cp932(utf8)}; }

// One sprite of the icon sheet: anchor, corner offsets, texture rectangle, colour.
struct Icon {
    float x, y;
    std::array<float, 4> corners, uv;
    uint32_t diffuse;
    bool operator==(const Icon&) const = default;
};
// The corner offsets are not printed: two icons that differ in nothing else look alike in a
// failure message.
std::ostream& operator<<(std::ostream& out, const Icon& i) {
    return out << "{" << i.x << ", " << i.y << ", uv " << i.uv[0] << " " << i.uv[1] << " " << i.uv[2] << " " << i.uv[3]
               << ", " << std::hex << i.diffuse << std::dec << "}";
}
// A character's icon covers 48 x 48 pixels from its anchor.
Icon icon(float x, float y, std::array<float, 4> uv, uint32_t diffuse = WHITE) {
    return {x, y, {0.0f, 0.0f, 48.0f, 48.0f}, uv, diffuse};
}
// A type badge fills the lower half of a 48 x 48 box, so its picture starts 24 pixels below its
// anchor. With the anchor 10 right of and 10 below the icon's, an icon at (64, 124) has its
// badge's pixels from (74, 158) to (122, 182).
Icon badge(float x, float y, std::array<float, 4> uv, uint32_t diffuse = WHITE) {
    return {x, y, {0.0f, 24.0f, 48.0f, 48.0f}, uv, diffuse};
}

// The leading spaces belong to the drawn string and are compared too; the line itself starts at
// the same x as the total it replaces.
const std::string WIN = "                      Win";
const std::string LOSE = "                      Lose";
// `values` comes ready formatted: a one-digit score has a space before it, and the goal follows
// the slash and one space without padding, so 4 of 10 is " 4/ 10" and 0 of 6 is " 0/ 6".
std::string total(const char* values) { return std::string("TOTAL POINT           ") + values; }

// A player row of the full tables: name, kills, downs, assists and score.
std::vector<Line> full_row(float x0, float y, const char* name, const char* kills, const char* downs,
                           const char* assists, const char* score) {
    // Five lines in the order they are drawn; ffa_rows_with_marks counts on that number. x0 is 0
    // for the left side and 400 for the right, so bravo's kills stand at 660. The ten spaces
    // before the name, 9 pixels each, move its first letter from x0 + 42 to x0 + 132, clear of the
    // icon and the badge, which ends at x0 + 122.
    return {{PLAIN, x0 + 42, y, std::string("          ") + name}, {BLUE, x0 + 260, y, kills},
            {RED, x0 + 284, y, downs},                            {PLAIN, x0 + 308, y, assists},
            {PLAIN, x0 + 256, y + 24, score}};
}
// A row of the status board: name, kills and downs.
std::vector<Line> short_row(float x0, float y, const char* name, const char* kills, const char* downs) {
    return {{PLAIN, x0 + 42, y, std::string("          ") + name}, {BLUE, x0 + 260, y, kills},
            {RED, x0 + 284, y, downs}};
}
// Keeps the order of the parts, which matters because the tests compare the texts in draw order.
std::vector<Line> joined(std::initializer_list<std::vector<Line>> parts) {
    std::vector<Line> out;
    for (const std::vector<Line>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
const std::vector<Line> TEAM_HEADS = {{RED, 48, 96, "RED TEAM"}, {BLUE, 448, 96, "BLUE TEAM"}};

// Each test changes a few fields of the same three-machine match, draws one board through record()
// and then reads the recorder through texts(), icons() and frames().
class Boards_test : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        // The simulation keeps a pointer to this member, so it is set before the match is built
        // and taken back in TearDown. The fixed seed gives each run the same numbers.
        set_simulation_random(&random_);
        ui_.name_textures();
        _GAMERULE rule;
        rule.init();
        ASSERT_TRUE(build_starter_match(m(), {match_test::entry(0, 0), match_test::entry(1, 1), match_test::entry(2, 0)}, rule));
        // set_player dereferences players 0 to 2, so a shorter match has to stop here. gtest then
        // skips the test body but still runs TearDown.
        ASSERT_EQ(m().player_count, 3);
        set_player(0, "alpha", 0, 1, 0, {3, 1, 2}, 1500, 0, 0, 0x10);      // won (watched: + 16)
        set_player(1, "bravo", 1, 2, 1, {1, 3, 0}, 300, 1, 0, 0x11);       // a wreck; lost
        // Out of play through the motion value alone; the life byte stays 0. The story board
        // leaves charlie out, the team and free-for-all tables list him, and survival does not
        // grey him. The eight-digit score fills the score column, in which 1500 gets four spaces
        // in front.
        set_player(2, "charlie", 2, 3, 0, {0, 0, 1}, 12345678, 0, 0x1000, 0x02);  // out of play
        m().game_type = 0;
        m().mode = 0;
        // Index 0 is red and index 1 blue, for the scores and the goals alike.
        m().team_scores = {4, 1};
        m().goals = {10, 10};
        m().winner = 0;
    }
    void TearDown() override {
        m().destroy();
        // random_ dies with the fixture, so the pointer must not outlast it; the match is
        // destroyed first, while the source is still in place.
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    _MATCH& m() { return ui_->match; }
    // Dereferences without a check, so i must name a player that exists: 0 to 2 here.
    _PLAYERDATA& p(int i) { return *m().player(i); }

    void set_player(int i, const char* name, uint8_t character, uint8_t type, uint8_t team,
                    std::array<uint8_t, 3> kills_downs_assists, int32_t score, uint8_t life, int32_t motion,
                    uint8_t result) {
        _PLAYERDATA& q = p(i);
        // Cuts a long name and always ends it with a zero. The test of a name without its
        // terminator therefore fills the field directly.
        std::snprintf(q.name, sizeof q.name, "%s", name);
        q.character = character;
        q.variant = type;
        q.match.team = team;
        q.match.kill_count = kills_downs_assists[0];
        q.match.death_count = kills_downs_assists[1];
        q.match.assist_count = kills_downs_assists[2];
        q.match.score = score;
        q.match.life_state = life;
        q.match.motion = motion;
        q.attack.result_pose = result;
    }

    template <class F>
    void record(F&& draw) {
        // Without this the calls of an earlier board would stay in front of the new ones, and
        // tests that draw several times would compare both.
        recorder_.clear();
        // Recording lasts until this object goes out of scope, so it covers the one draw call
        // below.
        Scoped_draw_recording on(recorder_);
        draw(*ui_);
    }

    // Checks the white text colour and the one-pixel shadow offset on the way, which is why Line
    // carries neither.
    std::vector<Line> texts() const {
        std::vector<Line> out;
        for (const Draw_record& r : recorder_.of_kind(Draw_kind::text)) {
            EXPECT_EQ(r.colour, WHITE) << r.text;
            EXPECT_EQ(r.shadow_offset, 1) << r.text;
            out.push_back({r.shadow, r.x, r.y, r.text});
        }
        return out;
    }
    std::vector<Icon> icons() const {
        std::vector<Icon> out;
        for (const Draw_record& r : recorder_.of_kind(Draw_kind::sprite)) {
            // Icons and badges share this sheet, so both end up in the list, in draw order; their
            // corners and texture rectangles tell them apart.
            if (r.texture != "system07.png") continue;
            EXPECT_EQ(r.flags, 0u);
            EXPECT_EQ(r.specular, WHITE);
            out.push_back({r.x, r.y, r.corners, r.uv, r.colour});
        }
        return out;
    }
    // Each window frame's outer rectangle: a frame's first tile binds its texture.
    std::vector<std::array<float, 4>> frames() const {
        std::vector<std::array<float, 4>> out;
        for (const Draw_record& r : recorder_.of_kind(Draw_kind::sprite)) {
            if (r.texture != "system05.png") continue;
            // A new entry starts as an empty rectangle at the tile's anchor. Later tiles only push
            // the right and bottom edges outwards, so a frame has to begin with its top left tile,
            // and the first tile recorded has to be one that binds.
            if (r.bound == 0) out.push_back({r.x, r.y, r.x, r.y});
            std::array<float, 4>& f = out.back();
            f[2] = std::max(f[2], r.x + r.corners[2]);
            f[3] = std::max(f[3], r.y + r.corners[3]);
        }
        return out;
    }

    Seeded_random random_{5};
    Ui_scene ui_;
    Draw_recorder recorder_;
};

// ---- the player tables --------------------------------------------------------------

struct Table_case {
    const char* what;
    int32_t game_type;
    // True draws the status board, which takes no result, so `result` and the winner then have no
    // part in the expected texts.
    bool status_board;
    int32_t result;
    // Signed, so that -1 can stand for no winner.
    int8_t winner;
    std::vector<std::array<float, 4>> frames;
    std::vector<Line> texts;
};

// The two frames are 336 wide and mirrored about the centre: 400 - 32 = 368 and 400 + 32 = 432.
const std::vector<std::array<float, 4>> TWO_FRAMES = {{32, 64, 368, 576}, {432, 64, 768, 576}};
// Reaches 32 pixels further right than the left team frame, past the marks at x = 356; it has the
// same width when no marks are drawn.
const std::vector<std::array<float, 4>> ONE_FRAME = {{32, 64, 400, 576}};

// Team rules: alpha and charlie on the red (left) side from row 1, bravo on the blue side.
const std::vector<Line> TEAM_ROWS = joined({full_row(0, 144, "alpha", " 3", "  1", "  2", "    1500"),
                                            full_row(400, 144, "bravo", " 1", "  3", "  0", "     300"),
                                            full_row(0, 192, "charlie", " 0", "  0", "  1", "12345678")});
// Free-for-all: everybody on the left from row 0.
const std::vector<Line> FFA_ROWS = joined({full_row(0, 96, "alpha", " 3", "  1", "  2", "    1500"),
                                           full_row(0, 144, "bravo", " 1", "  3", "  0", "     300"),
                                           full_row(0, 192, "charlie", " 0", "  0", "  1", "12345678")});

// The free-for-all rows with each player's mark drawn straight after the row. The marks follow the
// players' result_pose, not the match's winner: without the added 16, alpha's 0x10 is 0 and reads
// Win, bravo's 0x11 is 1 and reads Lose, and charlie's 0x02 reads Win.
std::vector<Line> ffa_rows_with_marks() {
    std::vector<Line> out;
    const std::vector<Line> marks = {{RED, 356, 96, "Win"}, {BLUE, 356, 144, "Lose"}, {RED, 356, 192, "Win"}};
    for (size_t r = 0; r < 3; ++r) {
        out.insert(out.end(), FFA_ROWS.begin() + static_cast<long>(5 * r), FFA_ROWS.begin() + static_cast<long>(5 * r + 5));
        out.push_back(marks[r]);
    }
    return out;
}

// Built from the tables above when the program starts. Objects in one source file are initialised
// in the order they are defined, so this array has to stay below the rows and frames it copies. A
// side's total or mark stands one row of 48 under its last player: red with two players has it at
// 144 + 2 * 48 = 240, blue with one at 192.
const Table_case TABLE_CASES[] = {
    {"team totals while the status key is held", 0, false, 0, 0, TWO_FRAMES,
     joined({TEAM_HEADS, TEAM_ROWS, {{PLAIN, 80, 240, total(" 4/ 10")}, {PLAIN, 480, 192, total(" 1/ 10")}}})},
    {"survival totals", 2, false, 0, 0, TWO_FRAMES,
     joined({TEAM_HEADS, TEAM_ROWS, {{PLAIN, 80, 240, total(" 4/ 10")}, {PLAIN, 480, 192, total(" 1/ 10")}}})},
    {"red won", 0, false, 1, 0, TWO_FRAMES,
     joined({TEAM_HEADS, TEAM_ROWS, {{RED, 80, 240, WIN}, {BLUE, 480, 192, LOSE}}})},
    {"blue won", 0, false, 1, 1, TWO_FRAMES,
     joined({TEAM_HEADS, TEAM_ROWS, {{BLUE, 80, 240, LOSE}, {RED, 480, 192, WIN}}})},
    {"no winner (time up): both sides lost", 0, false, 1, -1, TWO_FRAMES,
     joined({TEAM_HEADS, TEAM_ROWS, {{BLUE, 80, 240, LOSE}, {BLUE, 480, 192, LOSE}}})},
    {"a winner byte naming no team: both sides lost", 0, false, 1, 5, TWO_FRAMES,
     joined({TEAM_HEADS, TEAM_ROWS, {{BLUE, 80, 240, LOSE}, {BLUE, 480, 192, LOSE}}})},
    {"free-for-all result: a mark per player, no totals", 1, false, 1, 0, ONE_FRAME, ffa_rows_with_marks()},
    {"free-for-all while held: no marks", 1, false, 0, 0, ONE_FRAME, FFA_ROWS},
    {"status board, team rules", 0, true, 0, 0, TWO_FRAMES,
     joined({TEAM_HEADS, short_row(0, 144, "alpha", " 3", "  1"), short_row(400, 144, "bravo", " 1", "  3"),
             short_row(0, 192, "charlie", " 0", "  0"),
             {{PLAIN, 80, 240, total(" 4/ 10")}, {PLAIN, 480, 192, total(" 1/ 10")}}})},
    {"status board, free-for-all", 1, true, 0, 0, ONE_FRAME,
     joined({short_row(0, 96, "alpha", " 3", "  1"), short_row(0, 144, "bravo", " 1", "  3"),
             short_row(0, 192, "charlie", " 0", "  0")})},
};

TEST_F(Boards_test, PlayerTablesShowEachRuleAndResultAtTheirPlaces) {
    for (const Table_case& c : TABLE_CASES) {
        SCOPED_TRACE(c.what);
        // The cases share one match, so a case must set whatever an earlier one may have changed:
        // the game type and the winner.
        m().game_type = c.game_type;
        m().winner = c.winner;
        record([&](Game_Scene& s) {
            if (c.status_board) draw_team_status_board(s);
            else draw_team_result_board(s, c.result);
        });
        EXPECT_EQ(frames(), c.frames);
        EXPECT_EQ(texts(), c.texts);
    }
}

TEST_F(Boards_test, IconsAndBadgesGreyOnlyUnderSurvival) {
    // Characters index a sheet of 4 x 4 cells, each 0.25 wide: character 2 is column 2 of row 0,
    // so its rectangle starts at u = 0.5. Badges are half a cell high and lie in the sheet's lower
    // right: type 1 at (0.75, 0.75), type 2 at (0.5, 0.875), type 3 at (0.75, 0.875). An icon
    // stands 20 above its row's text line, so the row at 144 has it at 124.
    const std::vector<Icon> plain = {
        icon(64, 124, {0.0f, 0.0f, 0.25f, 0.25f}),   badge(74, 134, {0.75f, 0.75f, 1.0f, 0.875f}),
        icon(464, 124, {0.25f, 0.0f, 0.5f, 0.25f}),  badge(474, 134, {0.5f, 0.875f, 0.75f, 1.0f}),
        icon(64, 172, {0.5f, 0.0f, 0.75f, 0.25f}),   badge(74, 182, {0.75f, 0.875f, 1.0f, 1.0f})};
    record([](Game_Scene& s) { draw_team_result_board(s, 0); });
    EXPECT_EQ(icons(), plain);

    m().game_type = 2;   // survival: bravo's wreck is greyed
    std::vector<Icon> survival = plain;
    // Entries 2 and 3 are bravo's icon and badge, since each player adds a pair.
    survival[2].diffuse = survival[3].diffuse = GREY;
    record([](Game_Scene& s) { draw_team_status_board(s); });
    EXPECT_EQ(icons(), survival);
}

TEST_F(Boards_test, TargetCoresAreLeftOutOfAFreeBattleOnly) {
    p(2).character = 13;
    record([](Game_Scene& s) { draw_team_result_board(s, 0); });
    // Without charlie's row the red total moves up from 240 to 192.
    EXPECT_EQ(texts(), joined({TEAM_HEADS, full_row(0, 144, "alpha", " 3", "  1", "  2", "    1500"),
                               full_row(400, 144, "bravo", " 1", "  3", "  0", "     300"),
                               {{PLAIN, 80, 192, total(" 4/ 10")}, {PLAIN, 480, 192, total(" 1/ 10")}}}));

    // Numbers from 256 (0x100) up are stages, 0 is a free battle.
    m().mode = 0x101;   // a stage: the core has its row, its icon and no type badge
    record([](Game_Scene& s) { draw_team_result_board(s, 0); });
    EXPECT_EQ(texts(), joined({TEAM_HEADS, TEAM_ROWS,
                               {{PLAIN, 80, 240, total(" 4/ 10")}, {PLAIN, 480, 192, total(" 1/ 10")}}}));
    const std::vector<Icon> i = icons();
    // Three icons and two badges: charlie's type 3 has a cell on the sheet, but a core is drawn
    // without one.
    ASSERT_EQ(i.size(), 5u);
    // Character 13 = 3 * 4 + 1, so column 1 of row 3.
    EXPECT_EQ(i[4], icon(64, 172, {0.25f, 0.75f, 0.5f, 1.0f}));
}

// ---- values from the network or the data that point nowhere ------------------------

TEST_F(Boards_test, APlayerCountBeyondTheWorldsPlayersDrawsOnlyThePlayersThatExist) {
    record([](Game_Scene& s) { draw_team_result_board(s, 0); });
    const std::vector<Line> three = texts();
    // The count alone must not steer the loop over the players: the match still holds three, and 1
    // << 30 rows would lead far past them.
    for (int32_t count : {9, 50, 1 << 30}) {
        m().player_count = count;
        record([](Game_Scene& s) { draw_team_result_board(s, 0); });
        EXPECT_EQ(texts(), three) << count;
    }
    // No player at all: each side still gets its total at row 1.
    m().player_count = -3;
    // A negative count has to act like zero, so both totals move up to the first row at 144.
    record([](Game_Scene& s) { draw_team_status_board(s); });
    EXPECT_EQ(texts(), joined({TEAM_HEADS, {{PLAIN, 80, 144, total(" 4/ 10")}, {PLAIN, 480, 144, total(" 1/ 10")}}}));
}

TEST_F(Boards_test, ATeamByteOutsideTheTwoTeamsSitsOnTheRedSide) {
    // Bravo takes the second red row, in player order, and pushes charlie down to 240. Red's total
    // then follows three rows at 288, and blue's, with no rows, is at 144.
    p(1).match.team = 7;
    record([](Game_Scene& s) { draw_team_status_board(s); });
    EXPECT_EQ(texts(), joined({TEAM_HEADS, short_row(0, 144, "alpha", " 3", "  1"),
                               short_row(0, 192, "bravo", " 1", "  3"), short_row(0, 240, "charlie", " 0", "  0"),
                               {{PLAIN, 80, 288, total(" 4/ 10")}, {PLAIN, 480, 144, total(" 1/ 10")}}}));
}

// Every player on red, blue empty: the empty side never wins, whatever the winner byte;
// red wins only when the match names it.
TEST_F(Boards_test, AnEmptyTeamNeverWins) {
    p(1).match.team = 0;
    // Three red rows put red's mark at 144 + 3 * 48 = 288, and the empty blue side has its own at
    // 144.
    const std::vector<Line> rows = joined({full_row(0, 144, "alpha", " 3", "  1", "  2", "    1500"),
                                           full_row(0, 192, "bravo", " 1", "  3", "  0", "     300"),
                                           full_row(0, 240, "charlie", " 0", "  0", "  1", "12345678")});
    const struct {
        int8_t winner;
        Line red, blue;
    } cases[] = {
        {-1, {BLUE, 80, 288, LOSE}, {BLUE, 480, 144, LOSE}},
        {1, {BLUE, 80, 288, LOSE}, {BLUE, 480, 144, LOSE}},
        {0, {RED, 80, 288, WIN}, {BLUE, 480, 144, LOSE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.winner));
        m().winner = c.winner;
        record([](Game_Scene& s) { draw_team_result_board(s, 1); });
        EXPECT_EQ(texts(), joined({TEAM_HEADS, rows, {c.red, c.blue}}));
    }
}

TEST_F(Boards_test, MissingTeamCountersReadZero) {
    m().team_scores.clear();
    // One goal for two teams: red finds its 6, blue has no entry and reads 0, as both scores do.
    m().goals = {6};
    record([](Game_Scene& s) { draw_team_result_board(s, 0); });
    const std::vector<Line> t = texts();
    // Keeps t.size() - 2 from wrapping round, since the size is unsigned.
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], (Line{PLAIN, 80, 240, total(" 0/ 6")}));
    EXPECT_EQ(t.back(), (Line{PLAIN, 480, 192, total(" 0/ 0")}));
}

TEST_F(Boards_test, KindsAndTypesWithNoCellOnTheSheetShowNoIconOrBadge) {
    // The cells are numbered 0 to 15, so 16 is the first without one. Alpha's type 1 does have a
    // badge, but it is not drawn when the icon is missing.
    p(0).character = 16;   // past the 4 x 4 sheet
    p(1).variant = 4;      // past the four badges
    // The largest value the byte can hold.
    p(2).variant = 255;
    record([](Game_Scene& s) { draw_team_result_board(s, 0); });
    EXPECT_EQ(icons(), (std::vector<Icon>{icon(464, 124, {0.25f, 0.0f, 0.5f, 0.25f}),
                                          icon(64, 172, {0.5f, 0.0f, 0.75f, 0.25f})}));
    // Two headings, three rows of five lines and two totals: 2 + 15 + 2 = 19.
    EXPECT_EQ(texts().size(), 19u) << "every row still has its texts";
}

TEST_F(Boards_test, ANameFillingItsWholeFieldIsReadOnlyWithinIt) {
    std::memset(p(0).name, 'x', sizeof p(0).name);   // no terminator, as a bad snapshot may send
    record([](Game_Scene& s) { draw_team_status_board(s); });
    // Read within the field, and kept before the kills column: two lines of 13
    // letters (117 of the 122 pixels from x 132), what is left over left out.
    std::string expected(10, ' ');
    expected.append(13, 'x');
    // Texts 0 and 1 are the team headings, so alpha's name begins at 2.
    EXPECT_EQ(texts()[2], (Line{PLAIN, 42, 144, expected}));
    // The second line starts right at the letters' column, x = 42 + 10 * 9 = 132, without the
    // spaces, and 16 pixels lower.
    EXPECT_EQ(texts()[3], (Line{PLAIN, 132, 160, std::string(13, 'x')}));
}

// ---- the story board ----------------------------------------------------------------

TEST_F(Boards_test, StoryBoardListsPlayersInPlayAndTheMission) {
    // Read by hex digits: 2 is the chapter before the dash, the last digit 3 comes after it, and
    // the 1 between them gives the letter a.
    m().mode = 0x213;
    m().game_type = 0;
    ui_->difficulty = 2;
    ui_->frame_counter = 3660;   // 61 seconds
    record([](Game_Scene& s) { draw_story_board(s, 400.0f, 300.0f); });
    EXPECT_EQ(frames(), (std::vector<std::array<float, 4>>{{32, 64, 368, 576}, {432, 64, 768, 576}, {440, 428, 760, 556}}));
    // The columns differ from the other tables: kills stand at x0 + 284 in the plain style and
    // downs at x0 + 308, with no totals. Bravo's wreck keeps its row, while charlie, out of play,
    // has none.
    EXPECT_EQ(texts(), (std::vector<Line>{{RED, 48, 96, "Player"},
                                          {BLUE, 448, 96, "Enemy"},
                                          {PLAIN, 42, 144, "          alpha"},
                                          {PLAIN, 284, 144, " 3"},
                                          {RED, 308, 144, "  1"},
                                          {PLAIN, 442, 144, "          bravo"},
                                          {PLAIN, 684, 144, " 1"},
                                          {RED, 708, 144, "  3"},
                                          {LIME, 456, 444, "Story Mode"},
                                          {LIME, 456, 468, "Level Hard"},
                                          {PLAIN, 456, 492, "MISSION 2-3a"},
                                          {PLAIN, 456, 520, "Play Time   1:01"}}));
    // The wreck is greyed on the story board whatever the rule.
    EXPECT_EQ(icons(), (std::vector<Icon>{icon(64, 124, {0.0f, 0.0f, 0.25f, 0.25f}),
                                          badge(74, 134, {0.75f, 0.75f, 1.0f, 0.875f}),
                                          icon(464, 124, {0.25f, 0.0f, 0.5f, 0.25f}, GREY),
                                          badge(474, 134, {0.5f, 0.875f, 0.75f, 1.0f}, GREY)}));
}

TEST_F(Boards_test, StoryBoardMissionAndLevelTexts) {
    struct Case {
        uint16_t mode;
        uint8_t difficulty;
        const char* mission;
        const char* level;   // null: no level line
    };
    // The middle hex digit gives a for 1 and b for 2; 0 and 3 give no letter. The number before
    // the dash comes from the low four bits of the high byte, so 0x1F0F shows 15, not 31. Levels 0
    // to 4 have names; 5 and 255 leave the line out.
    const Case cases[] = {{0x213, 0, "MISSION 2-3a", "Level Easy"},      {0x223, 1, "MISSION 2-3b", "Level Normal"},
                          {0x203, 3, "MISSION 2-3", "Level VeryHard"},   {0x233, 4, "MISSION 2-3", "Level Nightmare"},
                          {0x806, 5, "MISSION 8-6", nullptr},            {0x1F0F, 255, "MISSION 15-15", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        m().mode = c.mode;
        ui_->difficulty = c.difficulty;
        record([](Game_Scene& s) { draw_story_board(s, 400.0f, 300.0f); });
        std::vector<Line> box;
        // x = 456 picks out the mission box, as no text of the player tables starts there.
        for (const Line& l : texts())
            if (l.x == 456) box.push_back(l);
        std::vector<Line> expected = {{LIME, 456, 444, "Story Mode"}};
        // A missing level leaves its place empty: the mission stays at 492 and does not move up.
        if (c.level) expected.push_back({LIME, 456, 468, c.level});
        expected.push_back({PLAIN, 456, 492, c.mission});
        expected.push_back({PLAIN, 456, 520, "Play Time   0:00"});
        EXPECT_EQ(box, expected);
    }
}

// ---- the goal panel, the play time and the selection's name box ---------------------

TEST_F(Boards_test, GoalPanelTextByMatchType) {
    struct Case {
        int32_t type;
        const char* goal;   // UTF-8; null: no goal text
    };
    // Types 0, 1 and 4 put the goal number into the text, 2, 3 and 6 ask for a wipe-out without a
    // number, and the rest leave just the label.
    const Case cases[] = {{0, "敵を5体倒せ！"},          {1, "敵を5体倒せ！"},          {2, "敵を殲滅せよ！"},
                          {3, "敵を殲滅せよ！"},         {4, "ターゲットを5体倒せ！"}, {5, nullptr},
                          {6, "ターゲットを殲滅せよ！"}, {7, nullptr},                  {-1, nullptr}};
    // The match's single goal, the 5 in the texts below, not the per-team goals the tables show.
    m().goal = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m().game_type = c.type;
        // With 0 as the second argument the panel has neither a stage line nor a play time; the
        // next test passes 1 and gets both.
        record([](Game_Scene& s) { draw_trial_goal_panel(s, 0, 80.0f, 428.0f); });
        std::vector<Line> expected = {{LIME, 96, 444, "Trial Mode"}, line(OLIVE, 96, 492, "勝利条件")};
        if (c.goal) expected.push_back(line(PLAIN, 168, 492, c.goal));
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(frames(), (std::vector<std::array<float, 4>>{{80, 428, 400, 556}}));
    }
}

TEST_F(Boards_test, GoalPanelStageLineAndPlayTimeFormat) {
    struct Case {
        uint16_t mode;
        uint32_t frames;
        const char* time;
    };
    // 60 frames make a second and a part of one is dropped: 3599 frames are still 0:59, 3600 are
    // 1:00. Minutes never turn into hours; they are padded to two places and simply grow longer
    // beyond that, as 61:00 and 1000:01 show.
    const Case cases[] = {{0, 0, "Play Time   0:00"},        {3, 59 * 60, "Play Time   0:59"},
                          {12, 3599, "Play Time   0:59"},      {1, 3600, "Play Time   1:00"},
                          {300, 61 * 3600, "Play Time  61:00"}, {7, 1000 * 3600 + 60, "Play Time  1000:01"}};
    m().game_type = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        m().mode = c.mode;
        ui_->frame_counter = c.frames;
        record([](Game_Scene& s) { draw_trial_goal_panel(s, 1, 480.0f, 360.0f); });
        std::vector<Line> expected = {{LIME, 496, 376, "Trial Mode"}};
        // Mode 0 has no stage line, and the lines below keep their places. The number is shown
        // whole and in decimal, unlike the story board's mission.
        if (c.mode != 0) expected.push_back({PLAIN, 496, 400, "STAGE " + std::to_string(c.mode)});
        expected.push_back(line(OLIVE, 496, 424, "勝利条件"));
        expected.push_back(line(PLAIN, 568, 424, "敵を殲滅せよ！"));
        expected.push_back({PLAIN, 496, 452, c.time});
        EXPECT_EQ(texts(), expected);
    }
}

TEST_F(Boards_test, TrialNameLineShowsTheNameAndTheChosenMachine) {
    std::snprintf(ui_->save_records.player_name, sizeof ui_->save_records.player_name, "%s", "pilot");
    const std::vector<Line> head = {{LIME, 96, 60, "Trial Mode"}, line(LIME, 96, 84, "名前:pilot")};
    struct Case {
        int32_t machine, type;
        bool random;
        std::vector<Icon> icons;
    };
    // Machine 9 shows the word "random" instead of an icon. Machine 13 has an icon but no badge,
    // whatever the type. The numbers -1 and 40 have no cell on the sheet, so the name lines stand
    // alone.
    const Case cases[] = {
        {9, 0, true, {}},
        {2, 1, false, {icon(136, 106, {0.5f, 0.0f, 0.75f, 0.25f}), badge(146, 116, {0.75f, 0.75f, 1.0f, 0.875f})}},
        {7, 2, false, {icon(136, 106, {0.75f, 0.25f, 1.0f, 0.5f}), badge(146, 116, {0.5f, 0.875f, 0.75f, 1.0f})}},
        {13, 0, false, {icon(136, 106, {0.25f, 0.75f, 0.5f, 1.0f})}},
        {-1, 0, false, {}},
        {40, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        record([&](Game_Scene& s) { draw_trial_name_line(s, c.machine, c.type, 80.0f, 44.0f); });
        std::vector<Line> expected = head;
        if (c.random) expected.push_back({LIME, 136, 116, "random"});
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(icons(), c.icons);
        EXPECT_EQ(frames(), (std::vector<std::array<float, 4>>{{80, 44, 320, 172}}));
    }
    // A name that fills its field is read only within it.
    std::memset(ui_->save_records.player_name, 'n', sizeof ui_->save_records.player_name);
    record([](Game_Scene& s) { draw_trial_name_line(s, 9, 0, 80.0f, 44.0f); });
    // The 17 letters must come out and nothing of the bytes behind the field. The prefix alone
    // needs converting, as the letters are ASCII.
    EXPECT_EQ(texts()[1].text, cp932("名前:") + std::string(17, 'n'));
}

// ---- the network notice -------------------------------------------------------------

TEST_F(Boards_test, ARunningMatchShowsOnlyTheTwoWaitingLines) {
    ui_->select_window.match_running = 1;
    // Ten seconds are on the counter and the second argument asks for the time, yet a running
    // match shows no time line.
    ui_->frame_counter = 600;
    record([](Game_Scene& s) { draw_match_in_progress_notice(s, 1, 480.0f, 360.0f); });
    EXPECT_EQ(texts(), (std::vector<Line>{line(OLIVE, 496, 384, "現在対戦中です"),
                                          line(OLIVE, 496, 408, "しばらくお待ちください")}));
    EXPECT_EQ(frames(), (std::vector<std::array<float, 4>>{{480, 360, 736, 488}}));
}

TEST_F(Boards_test, TheNoticeNamesTheReceivedRuleAndItsGoal) {
    struct Case {
        int32_t type;
        const char* name;   // null: the rule has no name of its own
        const char* goal;
    };
    // Types 0 and 2 share a name, as do 1 and 3; what sets them apart is the goal, a number of
    // kills or a wipe-out. Type 4, which the goal panel knows, has neither text here, and the two
    // labels are still drawn.
    const Case cases[] = {{0, "チームデスマッチ", "敵を8体倒せ！"}, {1, "デスマッチ", "敵を8体倒せ！"},
                          {2, "チームデスマッチ", "敵を殲滅せよ！"}, {3, "デスマッチ", "敵を殲滅せよ！"},
                          {4, nullptr, nullptr},                     {-7, nullptr, nullptr}};
    // The notice reads the received rule, not the match, so the 8 must come from here.
    ui_->net_rule.game_win = 8;
    // 125 seconds, shown as 2:05.
    ui_->frame_counter = 125 * 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ui_->net_rule.game_type = c.type;
        record([](Game_Scene& s) { draw_match_in_progress_notice(s, 1, 80.0f, 428.0f); });
        std::vector<Line> expected = {line(OLIVE, 96, 440, "ルール")};
        if (c.name) expected.push_back(line(PLAIN, 168, 440, c.name));
        expected.push_back(line(OLIVE, 96, 464, "勝利条件"));
        if (c.goal) expected.push_back(line(PLAIN, 168, 464, c.goal));
        expected.push_back({PLAIN, 96, 508, "Play Time   2:05"});
        EXPECT_EQ(texts(), expected);
    }
}

TEST_F(Boards_test, TheLobbyNoticeShowsTheMapPreviewOnlyWhenOneWasLoaded) {
    ui_->net_rule.game_type = 1;
    ui_->net_rule.game_win = 3;
    const auto previews = [&] {
        std::vector<Draw_record> out;
        for (const Draw_record& r : recorder_.of_kind(Draw_kind::sprite))
            if (r.texture == "map_preview.png") out.push_back(r);
        return out;
    };
    // Loaded flag set but nothing in the holder (the load failed): no preview.
    ui_->map_preview_loaded = 1;
    record([](Game_Scene& s) { draw_match_in_progress_notice(s, 0, 480.0f, 360.0f); });
    // The frame is 256 x 128 pixels, which is 16 by 8 tiles of 16 pixels; one sprite more would be
    // a preview.
    EXPECT_EQ(recorder_.of_kind(Draw_kind::sprite).size(), 8u * 16u) << "the frame's tiles only";

    ui_->map_preview.name = "map_preview.png";
    // The opposite half of the check: a texture is in the holder but the flag is off. The preview
    // needs both.
    ui_->map_preview_loaded = 0;
    record([](Game_Scene& s) { draw_match_in_progress_notice(s, 0, 480.0f, 360.0f); });
    EXPECT_TRUE(previews().empty());

    ui_->map_preview_loaded = 1;
    record([](Game_Scene& s) { draw_match_in_progress_notice(s, 0, 480.0f, 360.0f); });
    const std::vector<Draw_record> shown = previews();
    ASSERT_EQ(shown.size(), 1u);
    // 32 right of and 64 below the panel's corner at (480, 360).
    EXPECT_EQ(shown[0].x, 512.0f);
    EXPECT_EQ(shown[0].y, 424.0f);
    EXPECT_EQ(shown[0].corners, (std::array<float, 4>{0, 0, 96, 48}));
    EXPECT_EQ(shown[0].uv, (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(shown[0].colour, WHITE);
    // Show time 0: no play time line.
    EXPECT_EQ(texts(), (std::vector<Line>{line(OLIVE, 496, 372, "ルール"), line(PLAIN, 568, 372, "デスマッチ"),
                                          line(OLIVE, 496, 396, "勝利条件"), line(PLAIN, 568, 396, "敵を3体倒せ！")}));
}

// ---- a result board on the offscreen device -------------------------------------------

// The same match drawn with the starter data's system textures and the 16-pixel font,
// compared with its reference picture (QV_WRITE_REFERENCE=1 writes it anew).
class Boards_picture_test : public Boards_test {
protected:
    void SetUp() override {
        Boards_test::SetUp();
        // An ASSERT in the base's SetUp returns from that function alone, so without this line the
        // set-up would go on with a match that was never built.
        if (HasFatalFailure()) return;
        std::string why;
        ASSERT_TRUE(qv::gfx::video_init(why)) << why;
        // Set once video_init has succeeded, so that TearDown pairs video_quit with it and skips
        // the call after an earlier failure.
        video_ = true;
        window_ = std::make_unique<qv::gfx::Window>();
        ASSERT_TRUE(window_->create("result board", 800, 600, why)) << why;
        record_ = std::make_unique<Render_device>();
        ASSERT_TRUE(record_->create(*window_, 800, 600));
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        data_test::console_of([&] { ui_->load_system_textures(record_->gfx()); });
        // The font belongs to record_; the scene just borrows it, and TearDown clears the pointer
        // before record_ goes.
        ui_->font_large = record_->font(FONT_16_BOLD);
    }
    void TearDown() override {
        {
            std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
            // Taken down in reverse order: the textures go while their device still exists, then
            // the scene's borrowed pointers, the device record, the window and the video system,
            // and the match last.
            ui_->release_textures();
            ui_->device = nullptr;
            ui_->font_large = nullptr;
        }
        record_.reset();
        window_.reset();
        if (video_) qv::gfx::video_quit();
        Boards_test::TearDown();
    }

    bool video_ = false;
    std::unique_ptr<qv::gfx::Window> window_;
    std::unique_ptr<Render_device> record_;
};

TEST_F(Boards_picture_test, ATeamResultBoardMatchesItsReference) {
    m().game_type = 2;   // survival: the wreck's icon is greyed
    // Blue wins, so the picture has Lose under red's two rows and Win under bravo's.
    m().winner = 1;
    qv::Image_rgba actual;
    {
        // Held from the clear to the read-back, so nothing else that takes the shared device's
        // lock can draw in between.
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        window_->clear(0xFF203040u, 1.0f);
        draw_team_result_board(*ui_, 1);
        actual.width = 800;
        actual.height = 600;
        window_->read_pixels(actual.pixels);
    }
    EXPECT_TRUE(matches_reference_picture(*window_, actual, "result_board", Picture_tolerance{12, 0.01}));
}

} // namespace
