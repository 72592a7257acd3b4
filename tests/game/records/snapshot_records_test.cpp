// The match status and player snapshot records: golden bytes, the packed bytes, the
// status copy, reading from a buffer and the frame hash.
#include "game/records/snapshot_records.h"

#include "tests/game/record_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Pins down the byte layout of the match status and the player snapshot, and the helpers that work
// on them. The golden tests give fields recognisable values and compare the whole record with
// bytes written by hand, so a moved, widened or reordered field fails. The remaining tests cover
// the packing of two values into one byte, the partial status copy, the size check when reading
// from a buffer, and the hash over a status followed by its snapshots. That hash runs over raw
// bytes, so a change of layout changes it too.
TEST(SnapshotRecords, StatusGoldenBytes) {
    _MATCHSTATUS s{};
    s.phase = 2;
    s.frame_counter = 0x01020304;
    s.time_counter = 3600;
    s.team_count = 2;
    s.goal = 5;
    s.team_scores[0] = 7;
    s.team_scores[1] = -1;
    s.winner = -1;
    s.last_victim = 3;
    // Little-endian: 3600 is 0x0E10 and appears as 10 0E. The team count and the goal take one
    // byte each at 12 and 13, and two padding bytes bring the scores to offset 16.
    std::vector<uint8_t> expected = {
        0x02, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x10, 0x0e, 0x00, 0x00, 0x02, 0x05, 0x00, 0x00,
        0x07, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff,
    };
    // The scores run from 16 to 80, sixteen of four bytes.
    expected.resize(80, 0x00);   // scores 2 to 15
    // The winner of -1 is a single FF, then the last victim and two padding bytes: 84 in all.
    expected.insert(expected.end(), {0xff, 0x03, 0x00, 0x00});
    EXPECT_EQ(bytes_of(s), expected);
}

// Each field written with a value of its own, read back at the offsets of the layout.
TEST(SnapshotRecords, SnapshotGoldenBytes) {
    _PLAYERSNAPSHOT p{};
    // Larger than 255, so that a field stored in one byte would lose the upper 01.
    p.player_index = 0x105;
    p.score = -2;
    p.kill_count = 3;
    p.death_count = 4;
    p.requested_motion = 0x905;
    p.position = {1.0f, 2.0f, -1.0f};
    p.velocity = {0.5f, 0.0f, 0.0f};
    p.grounded = 1;
    p.pitch = 45.0f;
    p.yaw = -90.0f;
    p.aim_pitch_rate = 0.25f;
    p.aim_yaw_rate = 8.0f;
    p.boosting = 1;
    p.air_flag = 2;
    p.move_flag = 1;
    p.stiffness = 60;
    p.attack_flags = 0xA0;
    p.move_angle = 180.0f;
    p.hp = 300;
    p.boost_energy = -3;
    p.main_shots = 1;
    p.sub_shots = 2;
    p.close_shots = 3;
    p.main_energy = 0x1234;
    p.sub_energy = 5;
    p.close_energy = 6;
    p.display_state = 7;
    p.chat_state = 20;
    p.camera_index = 2;
    p.lock_state = 254;
    p.lock_target = 3;
    p.attackers = 0x34;
    p.respawn_attacker = 0x21;
    p.attack = 8;
    p.life_state = 1;
    p.hit_flash = 0x41;
    p.down_state = 0x13;
    p.protection = 180;
    p.attack_phase = 2;
    p.hit_yaw = 1.0f;
    p.mode = 0x22;
    p.guard_ratio = 10000;
    p.status_ratio = 9999;
    p.spawn_count = 1;
    p.spawns[0].shot_id = 0x11223344;
    p.spawns[0].kind = 9;
    p.end_count = 8;
    // The last element of the array is used on purpose: its place depends on the array's start and
    // on the size of the elements before it.
    p.ends[7].marker = 1;
    p.ends[7].shot_id = 77;

    std::vector<uint8_t> expected(1080, 0x00);
    // Overwrites bytes in place and does not grow the vector. The offset is a copy that advances
    // with the bytes, so a call can list several adjacent fields, padding included.
    auto put = [&expected](size_t offset, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) expected[offset++] = b;
    };
    put(0, {0x05, 0x01});
    put(4, {0xfe, 0xff, 0xff, 0xff});
    put(8, {3, 4});
    put(12, {0x05, 0x09});
    // Floats are IEEE single precision, low byte first: 1.0 is 00 00 80 3F, and -1.0 differs in
    // the sign bit, which turns 3F into BF.
    put(16, {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xbf});
    put(28, {0x00, 0x00, 0x00, 0x3f});
    put(40, {1});
    put(44, {0x00, 0x00, 0x34, 0x42, 0x00, 0x00, 0xb4, 0xc2, 0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x00, 0x41});
    put(60, {1, 2, 1, 60, 0xa0});
    put(68, {0x00, 0x00, 0x34, 0x43});
    // Eight 16-bit values from 72 to 87: 300 is 2C 01 and -3 is FD FF.
    put(72, {0x2c, 0x01, 0xfd, 0xff, 1, 0, 2, 0, 3, 0, 0x34, 0x12, 5, 0, 6, 0});
    put(88, {7, 20, 2, 254, 3, 0x34, 0x21, 8, 1, 0x41, 0x13});
    put(100, {180, 0, 2});
    put(104, {0x00, 0x00, 0x80, 0x3f});
    put(108, {0x22});
    // 10000 is 0x2710 and 9999 is 0x270F; both need 16 bits.
    put(110, {0x10, 0x27, 0x0f, 0x27});
    put(114, {1});
    put(116 + 8, {0x44, 0x33, 0x22, 0x11});   // first creation record: its shot id
    put(116 + 12, {9});                        // and its kind
    put(692, {8});
    // End records are 48 bytes long, so the eighth starts at 696 + 336 = 1032 and ends at 1080,
    // the size of the snapshot.
    put(696 + 7 * 48, {1});                     // last end record: marker
    put(696 + 7 * 48 + 4, {77});                // and shot id
    EXPECT_EQ(bytes_of(p), expected);
}

// Two player numbers share a byte, the last attacker in the low four bits and the previous one in
// the high four. Each is stored plus one, so that 0 can mean none, which the callers see as 255.
// Players 0 and 7 give 1 and 8, hence 0x81. Four bits leave room for player numbers up to 14.
struct Attackers_case {
    uint8_t last, prev, byte;
};

TEST(SnapshotRecords, AttackersByte) {
    const Attackers_case cases[] = {
        {3, 255, 0x04},      // last attacker 3, no previous
        {255, 2, 0x30},      // no last attacker, previous 2
        {255, 255, 0x00},    // none at all
        {0, 7, 0x81},
    };
    for (const Attackers_case& c : cases) {
        EXPECT_EQ(snapshot_attackers(c.last, c.prev), c.byte) << int{c.last} << " " << int{c.prev};
        // Unpacking has to return the original numbers, with a stored 0 turned back into 255.
        EXPECT_EQ(snapshot_last_attacker(c.byte), c.last);
        EXPECT_EQ(snapshot_prev_attacker(c.byte), c.prev);
    }
}

TEST(SnapshotRecords, ModeByte) {
    EXPECT_EQ(snapshot_mode(0x20, 2), 0x22);
    // Flags sit in the upper bits and the number in the lower ones: 0x80 + 0x40 + 5 = 0xC5.
    EXPECT_EQ(snapshot_mode(0x80 | 0x40, 5), 0xC5);
    EXPECT_EQ(snapshot_mode(0, 0), 0x00);
}

TEST(SnapshotRecords, StatusCopyTakesTheFirstTeamCountScores) {
    _MATCHSTATUS from{};
    from.phase = 4;
    from.frame_counter = 9;
    from.time_counter = -1;
    from.team_count = 2;
    from.goal = 3;
    from.winner = 1;
    from.last_victim = 6;
    for (int t = 0; t < MATCH_STATUS_TEAMS; ++t) from.team_scores[t] = 100 + t;
    _MATCHSTATUS out{};
    // A value the source does not contain, so a score that was not copied can be told from one
    // that was.
    for (int t = 0; t < MATCH_STATUS_TEAMS; ++t) out.team_scores[t] = -5;
    from.copy(out);
    EXPECT_EQ(out.phase, 4);
    EXPECT_EQ(out.frame_counter, 9u);
    EXPECT_EQ(out.time_counter, -1);
    EXPECT_EQ(out.team_count, 2);
    EXPECT_EQ(out.goal, 3);
    EXPECT_EQ(out.winner, 1);
    EXPECT_EQ(out.last_victim, 6);
    EXPECT_EQ(out.team_scores[0], 100);
    EXPECT_EQ(out.team_scores[1], 101);
    // With two teams, slot 2 is outside the copy and keeps what the destination held.
    EXPECT_EQ(out.team_scores[2], -5);

    // A count above the sixteen slots copies the sixteen.
    from.team_count = 200;
    from.copy(out);
    EXPECT_EQ(out.team_scores[15], 115);
}

TEST(SnapshotRecords, FromBytesNeedsTheExactSize) {
    // One byte more than a snapshot, so that the size of 1081 passed below describes memory that
    // exists.
    std::vector<uint8_t> bytes(1081, 0xAB);
    _PLAYERSNAPSHOT p{};
    EXPECT_FALSE(player_snapshot_from_bytes(bytes.data(), 1079, p));
    EXPECT_FALSE(player_snapshot_from_bytes(bytes.data(), 1081, p));
    // The size is right here, so the refusal is due to the null pointer.
    EXPECT_FALSE(player_snapshot_from_bytes(nullptr, 1080, p));
    EXPECT_EQ(p.player_index, 0);   // untouched
    EXPECT_TRUE(player_snapshot_from_bytes(bytes.data(), 1080, p));
    // With the top bit set the value is negative as an int32_t; the cast keeps both sides of the
    // comparison signed.
    EXPECT_EQ(p.player_index, static_cast<int32_t>(0xABABABABu));

    _MATCHSTATUS s{};
    EXPECT_FALSE(match_status_from_bytes(bytes.data(), 83, s));
    // The buffer is longer than 84 bytes; the size passed in is what gets checked.
    EXPECT_TRUE(match_status_from_bytes(bytes.data(), 84, s));
    EXPECT_EQ(s.phase, static_cast<int32_t>(0xABABABABu));
}

TEST(SnapshotRecords, FrameHashIsFnv1aOverTheRecordBytes) {
    // FNV-1a 64 of the 84 zero bytes of a status alone: each zero byte only multiplies.
    uint64_t expected = 0xcbf29ce484222325ull;
    // Unsigned arithmetic wraps modulo 2^64, which is what the 64-bit hash calls for.
    for (int i = 0; i < 84; ++i) expected *= 0x100000001b3ull;
    _MATCHSTATUS s{};
    // With a count of 0 there are no snapshots to read, so the null pointer is allowed.
    EXPECT_EQ(frame_records_hash(s, nullptr, 0), expected);

    // One byte changed anywhere in a snapshot changes the hash; so does the order.
    _PLAYERSNAPSHOT two[2]{};
    // The change lies in the last end record of the second snapshot, so a hash that stops early
    // would miss it.
    two[1].ends[7].yaw = 1.0f;
    const uint64_t a = frame_records_hash(s, two, 2);
    std::swap(two[0], two[1]);
    EXPECT_NE(frame_records_hash(s, two, 2), a);
    // After the swap the altered snapshot is at index 0 and the zero one at index 1. Hashed one at
    // a time they must differ as well.
    EXPECT_NE(frame_records_hash(s, two, 1), frame_records_hash(s, two + 1, 1));
}

} // namespace
