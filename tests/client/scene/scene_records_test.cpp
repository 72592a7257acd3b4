// The scene's small records: the strict pointer hit test, the kill log built from the
// machines destroyed in a frame, and the sorted list of saved replays.
#include "client/scene/scene_records.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// ---- point_in_rect ----------------------------------------------------------------------

TEST(PointInRect, StrictOnEverySide) {
    // Box (10, 20) - (110, 60).
    const struct {
        float x, y;
        bool inside;
    } cases[] = {
        {60.0f, 40.0f, true},    {10.5f, 20.5f, true},    {109.5f, 59.5f, true},
        {10.0f, 40.0f, false},   {110.0f, 40.0f, false},  {60.0f, 20.0f, false},  {60.0f, 60.0f, false},  // edges
        {10.0f, 20.0f, false},   {110.0f, 20.0f, false},  {10.0f, 60.0f, false},  {110.0f, 60.0f, false},  // corners
        {9.0f, 40.0f, false},    {111.0f, 40.0f, false},  {60.0f, 19.0f, false},  {60.0f, 61.0f, false},
        {-60.0f, -40.0f, false},
    };
    // The arguments are the point, then left, top, right and bottom. All four comparisons are
    // strict, so x = 10 is outside while 10.5 is inside.
    for (const auto& c : cases)
        EXPECT_EQ(point_in_rect(c.x, c.y, 10.0f, 20.0f, 110.0f, 60.0f), c.inside) << c.x << ", " << c.y;
}

TEST(PointInRect, AnEmptyOrTurnedBoxHoldsNothing) {
    EXPECT_FALSE(point_in_rect(5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f));
    // The corners are not swapped into order: with left 10 and right 0 no x can be greater than
    // the first and less than the second.
    EXPECT_FALSE(point_in_rect(5.0f, 5.0f, 10.0f, 10.0f, 0.0f, 0.0f));
    // Comparisons with NaN are false, so the test has to ask whether the point is inside; asking
    // whether it is outside and negating would let NaN through.
    EXPECT_FALSE(point_in_rect(std::nanf(""), 5.0f, 0.0f, 0.0f, 10.0f, 10.0f));
}

// ---- kill_log_add -----------------------------------------------------------------------

// A bare world of players with ids 1.., no resources: only what the kill log reads.
class KillLog : public ::testing::Test {
protected:
    // The id is the index plus one: the first player has id 1. player_table gets the raw pointer
    // before the move, since p is null afterwards; the object itself stays where it is when the
    // vector of owners grows. player_count is kept in step with both.
    _PLAYERDATA& add(const char* name, uint8_t team) {
        auto p = std::make_unique<_PLAYERDATA>();
        p->id = static_cast<int32_t>(match_.players.size()) + 1;
        std::strncpy(p->name, name, sizeof p->name - 1);
        p->match.team = team;
        match_.player_table.push_back(p.get());
        match_.players.push_back(std::move(p));
        match_.player_count = static_cast<int32_t>(match_.players.size());
        return *match_.players.back();
    }
    // Player index v destroyed this frame, last hit by the player of id killer_id and
    // before that by prev_id.
    void defeat(int v, uint8_t killer_id, uint8_t prev_id = NO_PLAYER) {
        // The victim is given by index but the attackers by id, so defeat(3, 3) means that player
        // 3 was destroyed by player 2.
        _PLAYERDATA& p = *match_.player(v);
        // Life state 1 together with age 1 marks the first frame as a wreck; the kill log takes a
        // player only when both hold.
        p.match.life_state = 1;
        p.age = 1;
        p.match.last_attacker = killer_id;
        p.match.prev_attacker = prev_id;
    }

    _MATCH match_;
    // Newest lines are at the front.
    std::list<_KILLLINE> log_;
};

// The expected fields that differ between cases. A missing killer or assist is an empty name with
// team 255.
struct Line {
    int32_t kind;
    const char* victim;
    uint8_t victim_team;
    const char* killer;
    uint8_t killer_team;
    const char* assist;
    uint8_t assist_team;
};

void expect_line(const _KILLLINE& got, const Line& want) {
    EXPECT_EQ(got.kind, want.kind);
    // A new line starts with life 150 whatever its kind.
    EXPECT_EQ(got.life, 150);
    EXPECT_STREQ(got.victim, want.victim);
    EXPECT_EQ(got.victim_team, want.victim_team);
    EXPECT_STREQ(got.killer, want.killer);
    EXPECT_EQ(got.killer_team, want.killer_team);
    EXPECT_STREQ(got.assist, want.assist);
    EXPECT_EQ(got.assist_team, want.assist_team);
    EXPECT_EQ(got.spare, 0);
}

TEST_F(KillLog, OneLinePerCase) {
    // Players: 0 "RED1" (id 1, team 0), 1 "BLUE1" (id 2, team 1), 2 "RED2" (id 3, team 0).
    const struct {
        const char* what;
        // Ids, not indices. The victim has id 2, so a killer id of 2 is a self-destruct.
        uint8_t killer_id, prev_id;
        uint8_t killers_last_attacker;   // of player 0 (id 1), the killer in most cases
        // Kind 1 is a defeat, 2 a self-destruct and 3 a revenge, which needs the killer's own last
        // attacker to be the victim (id 2). With 3 there, the line stays kind 1.
        Line line;
        // The player named as assist gets one point, even when that is the victim or the killer,
        // and also when the killer's id matches nobody. A self-destruct credits no one.
        uint8_t assists_after[3];
    } cases[] = {
        {"self-destruct", 2, NO_PLAYER, NO_PLAYER, {2, "BLUE1", 1, "", 255, "", 255}, {0, 0, 0}},
        {"self-destruct ignores an earlier attacker", 2, 1, NO_PLAYER, {2, "BLUE1", 1, "", 255, "", 255}, {0, 0, 0}},
        {"no player has the killer's id", 9, 1, NO_PLAYER, {1, "BLUE1", 1, "", 255, "RED1", 0}, {1, 0, 0}},
        {"neither killer nor assist is a player", 9, 7, NO_PLAYER, {1, "BLUE1", 1, "", 255, "", 255}, {0, 0, 0}},
        {"kill without assist", 1, NO_PLAYER, NO_PLAYER, {1, "BLUE1", 1, "RED1", 0, "", 255}, {0, 0, 0}},
        {"kill with assist", 1, 3, NO_PLAYER, {1, "BLUE1", 1, "RED1", 0, "RED2", 0}, {0, 0, 1}},
        {"revenge", 1, NO_PLAYER, 2, {3, "BLUE1", 1, "RED1", 0, "", 255}, {0, 0, 0}},
        {"revenge with assist", 1, 3, 2, {3, "BLUE1", 1, "RED1", 0, "RED2", 0}, {0, 0, 1}},
        {"the killer hit by someone else last", 1, NO_PLAYER, 3, {1, "BLUE1", 1, "RED1", 0, "", 255}, {0, 0, 0}},
        {"the assist is the victim itself", 1, 2, NO_PLAYER, {1, "BLUE1", 1, "RED1", 0, "BLUE1", 1}, {0, 1, 0}},
        {"the assist is the killer", 1, 1, NO_PLAYER, {1, "BLUE1", 1, "RED1", 0, "RED1", 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The world is rebuilt for each case, so that ids start at 1 again and no assist count
        // carries over from the case before.
        match_.teardown();
        add("RED1", 0);
        add("BLUE1", 1);
        add("RED2", 0);
        log_.clear();
        match_.player(0)->match.last_attacker = c.killers_last_attacker;
        // Player 1 (id 2) is the victim; a killer id of 2 is itself.
        defeat(1, c.killer_id, c.prev_id);
        kill_log_add(log_, match_);
        // Stops here if the log is empty, because front() on an empty list is undefined.
        ASSERT_EQ(log_.size(), 1u);
        expect_line(log_.front(), c.line);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(match_.player(i)->match.assist_count, c.assists_after[i]) << i;
    }
}

TEST_F(KillLog, OnlyMachinesInTheirFirstWreckFrame) {
    add("A", 0);
    add("B", 1);
    add("C", 1);
    add("D", 0);
    // Each victim is first made a valid defeat and then has one condition broken, so an empty log
    // shows that every condition is needed by itself.
    defeat(1, 1);
    match_.player(1)->age = 2;                    // destroyed a frame ago
    defeat(2, 1);
    match_.player(2)->match.life_state = 0;       // alive
    defeat(3, 2);
    match_.player(3)->match.life_state = 2;       // out of play
    kill_log_add(log_, match_);
    EXPECT_TRUE(log_.empty());
}

TEST_F(KillLog, TwoDefeatsInAFrameGiveTheLaterPlayersLineFirst) {
    add("A", 0);
    add("B", 1);
    add("C", 0);
    add("D", 1);
    // An older line stays behind the new ones.
    _KILLLINE old{};
    // A line with part of its life used up, to tell it apart from the new ones at 150.
    old.kind = 1;
    old.life = 20;
    log_.push_front(old);
    defeat(1, 1);   // B by A
    defeat(3, 3);   // D by C
    // Players are taken in index order and each line goes to the front, so the one of player 3
    // ends up before the one of player 1.
    kill_log_add(log_, match_);
    ASSERT_EQ(log_.size(), 3u);
    auto it = log_.begin();
    expect_line(*it++, {1, "D", 1, "C", 0, "", 255});
    expect_line(*it++, {1, "B", 1, "A", 0, "", 255});
    // Adding lines does not age, change or drop the older ones.
    EXPECT_EQ(it->life, 20);
}

TEST_F(KillLog, NamesAreCutToTheLineWithoutSplittingACharacter) {
    // 32-byte names in the machine; 16 bytes and a terminator in the line.
    add("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0);                    // cut to 16 single bytes
    // Fifteen letters and a two-byte character make 17 bytes. Cutting at 16 would leave a lone
    // lead byte, so the name ends after the letters.
    add("ABCDEFGHIJKLMNO\x83\x41\x83\x42", 1);               // the character at 15-16 would be split
    // The second bytes (0x41 and on) are also ASCII letters, so a byte by itself does not tell
    // where a character starts; the cut has to be found by walking from the beginning. Eight
    // characters fill the 16 bytes exactly.
    add("\x83\x41\x83\x42\x83\x43\x83\x44\x83\x45\x83\x46\x83\x47\x83\x48\x83\x49", 0);  // nine, eight fit
    // Killer, victim and assist are the three players, so one line checks all three names.
    defeat(1, 1, 3);
    kill_log_add(log_, match_);
    ASSERT_EQ(log_.size(), 1u);
    expect_line(log_.front(), {1, "ABCDEFGHIJKLMNO", 1, "ABCDEFGHIJKLMNOP", 0,
                               "\x83\x41\x83\x42\x83\x43\x83\x44\x83\x45\x83\x46\x83\x47\x83\x48", 0});
}

TEST_F(KillLog, TheAssistCountStopsAtItsLimit) {
    add("A", 0);
    add("B", 1);
    add("C", 0);
    // One below the limit: the first round takes the count to 255, and the second must leave it
    // there instead of wrapping to 0.
    match_.player(2)->match.assist_count = 254;
    for (int round = 0; round < 2; ++round) {
        defeat(1, 1, 3);
        kill_log_add(log_, match_);
    }
    // The limit holds back the count only; the second defeat still gets its line.
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(match_.player(2)->match.assist_count, 255);
}

// ---- list_replay_files ------------------------------------------------------------------

class ReplayList : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters, so it needs a writable string
        // that ends in them.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_replays_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Kept so that the tests can check that listing a folder leaves the process in the
        // directory it started from.
        cwd_ = std::filesystem::current_path();
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // next call.
    void touch(const std::string& name) { std::ofstream(folder_ / name) << "x"; }

    std::filesystem::path folder_;
    std::filesystem::path cwd_;
};

TEST_F(ReplayList, ReplaysSortedByNameOthersLeftOut) {
    // Only the ending counts, in either case: OLD.DGL is listed, while a bare "dgl", a longer
    // ending and a further suffix are not.
    for (const char* name : {"260102093000.dgl", "251231235959.dgl", "260102092959.dgl", "notes.txt", "a.dgl.bak",
                             "dgl", "OLD.DGL", "260101000000.dglx"})
        touch(name);
    std::filesystem::create_directory(folder_ / "260103000000.dgl");   // a folder is no replay
    // The old entry must be gone afterwards: the list is replaced, not appended to.
    std::vector<std::string> out = {"stale.dgl"};
    EXPECT_TRUE(list_replay_files(out, folder_.string()));
    const std::vector<std::string> want = {"251231235959.dgl", "260102092959.dgl", "260102093000.dgl", "OLD.DGL"};
    EXPECT_EQ(out, want);
    EXPECT_EQ(std::filesystem::current_path(), cwd_);
}

// Names by the order of their saves: numbers by value, so that the saves of one
// second past the 99th ("_100" on) follow it.
TEST(ReplayNameOrder, NumbersGoByTheirValue) {
    // Where no numbers differ, the bytes decide: '.' comes before '_', so the plain name precedes
    // its numbered followers, and capitals come before small letters. The time stamp is compared
    // before the suffix, so _9999 still precedes the next second. x02 and x2 have equal values but
    // are still put in a fixed order.
    const struct {
        const char* first;
        const char* second;
    } before[] = {
        {"110620090503.dgl", "110620090503_02.dgl"},   {"110620090503_02.dgl", "110620090503_10.dgl"},
        {"110620090503_99.dgl", "110620090503_100.dgl"}, {"110620090503_100.dgl", "110620090503_101.dgl"},
        {"110620090503_999.dgl", "110620090503_1000.dgl"}, {"110620090503_9999.dgl", "110620090504.dgl"},
        {"251231235959.dgl", "260101000000.dgl"},       {"OLD.DGL", "a.dgl"},
        {"a.dgl", "b.dgl"},                             {"x02.dgl", "x2.dgl"},
    };
    // Both directions are checked, because a sort needs an order in which two names are never each
    // before the other.
    for (const auto& c : before) {
        EXPECT_TRUE(replay_name_before(c.first, c.second)) << c.first << " " << c.second;
        EXPECT_FALSE(replay_name_before(c.second, c.first)) << c.first << " " << c.second;
    }
    // A name is not before itself, which a sort requires as well.
    EXPECT_FALSE(replay_name_before("110620090503.dgl", "110620090503.dgl"));
}

// A folder with more replays than asked for lists the newest: the last ones saved.
TEST_F(ReplayList, MoreThanAskedForListsTheNewest) {
    touch("260102092959.dgl");
    touch("260102093000.dgl");
    // Makes 129 files; with the two before and the one after, 132. The format pads to two digits
    // only, so 100 and up have three.
    for (int n = 2; n <= 130; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "260102093000_%02d.dgl", n);
        touch(name);
    }
    touch("260102093001.dgl");
    std::vector<std::string> out;
    ASSERT_TRUE(list_replay_files(out, folder_.string()));
    ASSERT_EQ(out.size(), 132u);
    EXPECT_EQ(out[0], "260102092959.dgl");
    EXPECT_EQ(out[1], "260102093000.dgl");
    // From _02 on, the index equals the suffix, and _100 follows _99 although plain text order
    // would put it before _11.
    EXPECT_EQ(out[99], "260102093000_99.dgl");
    EXPECT_EQ(out[100], "260102093000_100.dgl");
    EXPECT_EQ(out[131], "260102093001.dgl");
    const std::vector<std::string> all = out;
    ASSERT_TRUE(list_replay_files(out, folder_.string(), 127));
    // 132 - 127 = 5 names are dropped from the old end, and the rest stays in ascending order.
    EXPECT_EQ(out, std::vector<std::string>(all.begin() + 5, all.end()));
    // A limit equal to the number of files drops none.
    ASSERT_TRUE(list_replay_files(out, folder_.string(), 132));
    EXPECT_EQ(out, all);
}

TEST_F(ReplayList, NoReplayOrNoFolderIsFalseAndAnEmptyList) {
    // Serves twice: as a folder content that is no replay, and below as a path that is a file and
    // not a folder.
    touch("readme.txt");
    const struct {
        std::string folder;
    } cases[] = {{folder_.string()}, {(folder_ / "missing").string()}, {(folder_ / "readme.txt").string()}};
    for (const auto& c : cases) {
        // The stale entry shows that the list is emptied on failure too.
        std::vector<std::string> out = {"stale.dgl"};
        EXPECT_FALSE(list_replay_files(out, c.folder)) << c.folder;
        EXPECT_TRUE(out.empty()) << c.folder;
        EXPECT_EQ(std::filesystem::current_path(), cwd_);
    }
}

TEST(ReplayListDefault, IsTheLogFolderBesideTheProgram) {
    const std::string folder = default_replay_folder();
    // Guards the substr below, whose start would wrap around for a shorter string.
    ASSERT_GE(folder.size(), 4u);
    EXPECT_EQ(folder.substr(folder.size() - 4), "/log");
    // On Linux /proc/self/exe links to the running program, and canonical resolves it. The folder
    // therefore depends on where the program is, not on the working directory.
    EXPECT_EQ(std::filesystem::path(folder).parent_path(),
              std::filesystem::canonical("/proc/self/exe").parent_path());
}

} // namespace
