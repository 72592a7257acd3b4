// Recording a headless match and playing it back: the records built again from the
// played world match the recorded ones frame for frame, through a file written and
// read; playback refuses what cannot make a match.
#include "game/replay/replay_match.h"
#include "tests/game/match/headless_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using match_test::entry;

class ReplayMatch : public match_test::Headless_match_test {
protected:
    ReplayMatch() : Headless_match_test(21) {}

    void TearDown() override {
        played_.destroy();
        Headless_match_test::TearDown();
    }

    _MATCH played_;
};

TEST_F(ReplayMatch, ARecordedMatchPlaysBackToTheSameRecordsEveryFrame) {
    _GAMERULE rule;
    rule.init();
    _PLAYERTABLE table;
    table.init();
    table.count = 4;
    for (int32_t i = 0; i < 4; ++i) table.entries[i] = entry(i % 2, static_cast<uint8_t>(i % 2));
    ASSERT_TRUE(match_.setup(0, table.entries, table.count, 0, rule, 0));

    Replay_recording recording;
    recording.start(rule, table, 0, REPLAY_DEFAULT_LEVEL);
    std::vector<_INPUTDATA_EX> inputs(4);
    for (_INPUTDATA_EX& in : inputs) in.init();
    std::vector<uint64_t> live;
    int32_t events = 0;
    // Through the intro and the ready phase into 300 frames of battle, every machine
    // firing its main weapon in bursts.
    for (int32_t frame = 0; frame < 800; ++frame) {
        for (_INPUTDATA_EX& in : inputs) update_button_state(in.input.buttons[BUTTON_ATTACK1], frame / 15 % 2 == 0);
        match_.step(inputs.data(), nullptr);
        Replay_frame_records records;
        replay_build_frame(match_, records);
        for (int32_t i = 0; i < records.count; ++i)
            events += records.snapshots[i].spawn_count + records.snapshots[i].end_count;
        ASSERT_TRUE(recording.record_frame(records));
        live.push_back(records.hash());
    }
    ASSERT_EQ(match_.phase, 2);
    ASSERT_GT(events, 50) << "the machines fired too little for the shot events to be tried";
    ASSERT_EQ(recording.frames(), 800);

    // Saved and read back, as a player's replay would be.
    std::vector<uint8_t> file;
    ASSERT_TRUE(replay_file_bytes(recording.replay(), file));
    _REPLAY replay;
    std::string why;
    ASSERT_EQ(replay_read_bytes(file, replay, &why), REPLAY_READ_OK) << why;

    match_test::construct_headless(played_);   // a second world for the playback
    Replay_playback playback;
    ASSERT_TRUE(playback.start(played_, replay, why)) << why;
    EXPECT_EQ(played_.local_player, -1);
    EXPECT_EQ(playback.frames(), 800);
    Replay_frame_records rebuilt;
    for (size_t f = 0; f < live.size(); ++f) {
        ASSERT_TRUE(playback.play_frame(&rebuilt)) << "frame " << f + 1;
        ASSERT_EQ(rebuilt.hash(), live[f]) << "frame " << f + 1;
    }
    EXPECT_FALSE(playback.play_frame(&rebuilt));
    EXPECT_EQ(played_.phase, 2);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(played_.player(i)->position.x, match_.player(i)->position.x) << i;
        EXPECT_EQ(played_.player(i)->hp, match_.player(i)->hp) << i;
    }
}

TEST_F(ReplayMatch, RecordingNumbersFramesAndLeavesUnusedSlotsEmpty) {
    Replay_recording recording;
    _GAMERULE rule;
    rule.init();
    _PLAYERTABLE table;
    table.init();
    table.count = 2;
    recording.start(rule, table, 3, 9);
    EXPECT_EQ(recording.replay().mode, 3);
    EXPECT_EQ(recording.replay().level, 9);
    Replay_frame_records records;
    records.count = 2;
    records.status.phase = 2;
    std::memset(static_cast<void*>(records.snapshots), 0x7E, sizeof records.snapshots);
    ASSERT_TRUE(recording.record_frame(records));
    ASSERT_TRUE(recording.record_frame(records));
    EXPECT_EQ(recording.frames(), 2);

    _REPLAY& r = recording.replay();
    _FRAMESTATUS status;
    _SNAPSHOT snapshot;
    ASSERT_TRUE(replay_read_status(1, r.statuses, status));
    ASSERT_TRUE(replay_read_status(2, r.statuses, status));
    EXPECT_EQ(status.frame, 2);
    EXPECT_EQ(status.status.phase, 2);
    EXPECT_EQ(status.zero, 0u);
    EXPECT_EQ(status.link, 0u);
    ASSERT_TRUE(replay_read_snapshot(1, r.snapshots, snapshot));
    EXPECT_EQ(snapshot.frame, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(snapshot.players);
    EXPECT_EQ(bytes[0], 0x7E);
    EXPECT_EQ(bytes[2 * sizeof(_PLAYERSNAPSHOT) - 1], 0x7E);
    for (size_t b = 2 * sizeof(_PLAYERSNAPSHOT); b < sizeof snapshot.players; ++b) ASSERT_EQ(bytes[b], 0) << b;
    EXPECT_EQ(snapshot.zero, 0u);
    EXPECT_EQ(snapshot.link, 0u);
}

TEST_F(ReplayMatch, PlaybackRefusesWhatCannotMakeAMatch) {
    _REPLAY replay;
    replay.table.count = 2;
    replay.table.entries[0] = entry(0, 0);
    replay.table.entries[1] = entry(13, 1);   // no such machine in the starter data
    Replay_playback playback;
    std::string why;
    EXPECT_FALSE(playback.start(match_, replay, why));
    EXPECT_NE(why.find("machine 13"), std::string::npos) << why;
    EXPECT_FALSE(match_.battle_ready);
    EXPECT_FALSE(playback.play_frame());

    replay.table.entries[1] = entry(1, 1);
    replay.mode = -1;
    EXPECT_FALSE(playback.start(match_, replay, why));
    EXPECT_NE(why.find("mode -1"), std::string::npos) << why;

    // A replay without frames sets its match up and has nothing to play.
    replay.mode = 0;
    ASSERT_TRUE(playback.start(match_, replay, why)) << why;
    EXPECT_EQ(playback.frames(), 0);
    EXPECT_FALSE(playback.play_frame());
}

// A replay whose records do not belong to its rule and table is not played past them:
// the frame before plays, that frame is refused with the reason. Frame 2 holds a status
// of four teams under a team deathmatch's two, or a snapshot in slot 1 that names
// player 0.
TEST_F(ReplayMatch, PlaybackStopsAtARecordItsRuleContradicts) {
    struct Case {
        const char* what;
        void (*damage)(Replay_frame_records&);
        const char* reason;
    };
    const Case cases[] = {
        {"four teams", [](Replay_frame_records& r) { r.status.team_count = 4; }, "frame 2: status: team count 4"},
        {"slot 1 names player 0", [](Replay_frame_records& r) { r.snapshots[1].player_index = 0; },
         "frame 2: snapshot 1 names player 0, not 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _GAMERULE rule;
        rule.init();
        _PLAYERTABLE table;
        table.init();
        table.count = 2;
        table.entries[0] = entry(0, 0);
        table.entries[1] = entry(1, 1);
        Replay_recording recording;
        recording.start(rule, table, 0, REPLAY_DEFAULT_LEVEL);
        Replay_frame_records records;
        records.count = 2;
        records.status.team_count = 2;
        records.status.goal = 3;
        records.status.winner = -1;
        records.snapshots[1].player_index = 1;
        ASSERT_TRUE(recording.record_frame(records));
        c.damage(records);
        ASSERT_TRUE(recording.record_frame(records));

        Replay_playback playback;
        std::string why;
        ASSERT_TRUE(playback.start(match_, recording.replay(), why)) << why;
        EXPECT_TRUE(playback.play_frame());
        EXPECT_TRUE(playback.refusal().empty());
        EXPECT_FALSE(playback.play_frame());
        EXPECT_EQ(playback.next_frame(), 2);
        EXPECT_NE(playback.refusal().find(c.reason), std::string::npos) << playback.refusal();
    }
}

// A replay of four machines whose table's count was raised to six (the fixture: a
// 30-frame recording of qv_match with that one value changed) is refused before
// anything is played, since slot k of its records must name player k: the table
// cannot name more players than the records hold. Put back to four it plays.
TEST_F(ReplayMatch, AReplayWhoseTableNamesMorePlayersThanItRecordedIsRefused) {
    const std::filesystem::path fixture =
        std::filesystem::path(QV_SOURCE_DIR) / "tests" / "game" / "replay" / "data" / "table_of_six.dgl";
    const std::vector<uint8_t> bytes = data_test::read_file(fixture.string());
    ASSERT_FALSE(bytes.empty());
    _REPLAY replay;
    std::string why;
    ASSERT_EQ(replay_read_bytes(bytes, replay, &why), REPLAY_READ_OK) << "the table alone is sound: " << why;
    ASSERT_EQ(replay.table.count, 6);
    _SNAPSHOT first;
    ASSERT_TRUE(replay_read_snapshot(1, replay.snapshots, first));
    for (int32_t k = 0; k < REPLAY_SNAPSHOT_SLOTS; ++k)
        EXPECT_EQ(first.players[k].player_index, k < 4 ? k : 0) << "the records hold four players, slot " << k;

    // Refused from the replay alone (before a match is made, as qv_match does) and by
    // the playback's start.
    EXPECT_FALSE(replay_table_matches_records(replay, why));
    EXPECT_NE(why.find("frame 1: snapshot 4 names player 0, not 4"), std::string::npos) << why;
    why.clear();
    Replay_playback playback;
    EXPECT_FALSE(playback.start(match_, replay, why));
    EXPECT_NE(why.find("frame 1: snapshot 4 names player 0, not 4"), std::string::npos) << why;
    EXPECT_FALSE(match_.battle_ready);
    EXPECT_FALSE(playback.play_frame());

    replay.table.count = 4;
    EXPECT_TRUE(replay_table_matches_records(replay, why)) << why;
    match_test::construct_headless(played_);
    ASSERT_TRUE(playback.start(played_, replay, why)) << why;
    int32_t played = 0;
    while (playback.play_frame()) ++played;
    EXPECT_EQ(played, replay.snapshot_count());
    EXPECT_TRUE(playback.refusal().empty()) << playback.refusal();
}

} // namespace
