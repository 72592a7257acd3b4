// The replay container and file: naming, recording and in-order reads, the writer's
// bytes and its failures, and the reader against damaged files.
#include "game/replay/replay.h"
#include "tests/data/data_test_util.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void set_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Records whose bytes tell the frame apart: status n is filled with byte n, the
// snapshot of frame n with bytes n + 100 (trailing words 0 as recording leaves them).
_FRAMESTATUS status_of_frame(int32_t n) {
    _FRAMESTATUS s;
    std::memset(static_cast<void*>(&s.status), n, sizeof s.status);
    s.frame = n;
    s.zero = 0;
    s.link = 0;
    return s;
}

_SNAPSHOT snapshot_of_frame(int32_t n) {
    _SNAPSHOT s;
    s.init();
    s.frame = n;
    std::memset(static_cast<void*>(s.players), n + 100, sizeof s.players);
    return s;
}

// A two-machine free battle on map01 with frames frames recorded.
_REPLAY recording(int32_t frames) {
    _REPLAY r;
    r.mode = 0;
    r.level = 9;
    r.rule.game_win = 5;
    std::snprintf(r.rule.mapname, sizeof r.rule.mapname, "map01.mqo");
    r.table.count = 2;
    r.table.cpu_count = 1;
    r.table.entries[0].slot.character = 1;
    r.table.entries[1].slot.character = 3;
    r.table.entries[1].slot.team = 1;
    for (int32_t n = 1; n <= frames; ++n) {
        EXPECT_TRUE(replay_record_status(r.statuses, n, status_of_frame(n)));
        EXPECT_TRUE(replay_record_snapshot(r.snapshots, n, snapshot_of_frame(n)));
    }
    return r;
}

std::vector<uint8_t> file_of(const _REPLAY& r) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(replay_file_bytes(r, bytes));
    return bytes;
}

// Where the first chunk of a file starts: after the header and the settings block.
size_t first_chunk_at(const std::vector<uint8_t>& file) { return REPLAY_HEADER_SIZE + 8 + u32_at(file, 132); }

TEST(ReplayName, IsTheSaveTimeToTheSecond) {
    Replay_save_time t{2011, 6, 1, 20, 9, 5, 3, 250};
    EXPECT_EQ(replay_file_name(t), "110620090503.dgl");
    Replay_save_time y2k{2000, 1, 6, 1, 0, 0, 0, 0};
    EXPECT_EQ(replay_file_name(y2k), "000101000000.dgl");
}

TEST(ReplayContainer, InitGivesTheDefaults) {
    _REPLAY r = recording(2);
    r.init();
    EXPECT_EQ(r.status_count(), 0);
    EXPECT_EQ(r.snapshot_count(), 0);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.level, 10);
    EXPECT_EQ(r.table.count, 0);
    EXPECT_EQ(r.rule.game_win, 3);
    EXPECT_EQ(r.rule.game_player_num, 4);
    for (uint8_t b : r.reserved) ASSERT_EQ(b, 0);
}

TEST(ReplayChunks, ThreeFramesGiveThreeChunksEachNumberedFromOne) {
    _REPLAY r = recording(3);
    ASSERT_EQ(r.status_count(), 3);
    ASSERT_EQ(r.snapshot_count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.statuses.chunks[static_cast<size_t>(i)].frame, i + 1);
        EXPECT_EQ(r.snapshots.chunks[static_cast<size_t>(i)].frame, i + 1);
        EXPECT_EQ(r.statuses.chunks[static_cast<size_t>(i)].raw_size, 96u);
        EXPECT_EQ(r.snapshots.chunks[static_cast<size_t>(i)].raw_size, 10812u);
    }
    // Each record is compressed on its own: a snapshot of one repeated byte shrinks
    // far below its size.
    EXPECT_LT(r.snapshots.chunks[0].packed_size, 200u);
}

TEST(ReplayChunks, InOrderReadsGiveBackEachRecord) {
    _REPLAY r = recording(3);
    for (int32_t n = 1; n <= 3; ++n) {
        _FRAMESTATUS s;
        _SNAPSHOT p;
        ASSERT_TRUE(replay_read_status(n, r.statuses, s));
        ASSERT_TRUE(replay_read_snapshot(n, r.snapshots, p));
        const _FRAMESTATUS want_s = status_of_frame(n);
        const _SNAPSHOT want_p = snapshot_of_frame(n);
        EXPECT_EQ(std::memcmp(&s, &want_s, sizeof s), 0);
        EXPECT_EQ(std::memcmp(&p, &want_p, sizeof p), 0);
    }
    _FRAMESTATUS s;
    EXPECT_FALSE(replay_read_status(4, r.statuses, s));   // past the last frame
}

TEST(ReplayChunks, ReadingFrameTwoFirstFailsAndKeepsTheCursor) {
    _REPLAY r = recording(3);
    _FRAMESTATUS s;
    EXPECT_FALSE(replay_read_status(2, r.statuses, s));
    EXPECT_EQ(r.statuses.cursor, Replay_chunk_list::NO_CURSOR);
    ASSERT_TRUE(replay_read_status(1, r.statuses, s));
    EXPECT_FALSE(replay_read_status(3, r.statuses, s));
    EXPECT_EQ(r.statuses.cursor, 1u);
    EXPECT_TRUE(replay_read_status(2, r.statuses, s));
    EXPECT_EQ(s.frame, 2);
}

TEST(ReplayChunks, SeekJumpsToAFrameAndReadingGoesOnFromThere) {
    _REPLAY r = recording(4);
    _FRAMESTATUS s;
    ASSERT_TRUE(replay_seek_status(3, r.statuses, s));
    EXPECT_EQ(s.frame, 3);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&s.status)[0], 3);
    ASSERT_TRUE(replay_read_status(4, r.statuses, s));
    EXPECT_EQ(s.frame, 4);
    EXPECT_FALSE(replay_seek_status(9, r.statuses, s));
    EXPECT_EQ(r.statuses.cursor, Replay_chunk_list::NO_CURSOR);
}

TEST(ReplayChunks, AChunkThatDoesNotInflateFailsItsReadWithItsMessage) {
    _REPLAY r = recording(2);
    r.statuses.packed[r.statuses.chunks[0].offset + 2] ^= 0xFF;
    r.snapshots.packed[r.snapshots.chunks[0].offset + 3] ^= 0xFF;
    _FRAMESTATUS s;
    _SNAPSHOT p;
    EXPECT_EQ(data_test::console_of([&] { EXPECT_FALSE(replay_read_status(1, r.statuses, s)); }),
              "伸長にしっぱいした 2\n");
    EXPECT_EQ(data_test::console_of([&] { EXPECT_FALSE(replay_read_snapshot(1, r.snapshots, p)); }),
              "伸長にしっぱいした 3\n");
    EXPECT_EQ(r.statuses.cursor, 0u);   // the failed chunk stays the next one
}

TEST(ReplayChunks, ClearFreesEveryChunk) {
    _REPLAY r = recording(2);
    _FRAMESTATUS s;
    ASSERT_TRUE(replay_read_status(1, r.statuses, s));
    chunk_list_clear(r.statuses);
    EXPECT_EQ(r.statuses.count(), 0);
    EXPECT_TRUE(r.statuses.packed.empty());
    EXPECT_EQ(r.statuses.cursor, Replay_chunk_list::NO_CURSOR);
}

TEST(ReplayFile, HeaderBytesAndLayout) {
    const std::vector<uint8_t> f = file_of(recording(3));
    ASSERT_GT(f.size(), 200u);
    const std::vector<uint8_t> magic{'O', 'X', 'E', 'V'};
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 4), magic);
    const std::vector<uint8_t> baba{'B', 'A', 'B', 'A', 0x1C, 0xDD, 0x32, 0x01};   // then 20110620
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 32, f.begin() + 40), baba);
    for (size_t i = 4; i < 32; ++i) ASSERT_EQ(f[i], 0) << i;
    for (size_t i = 40; i < 120; ++i) ASSERT_EQ(f[i], 0) << i;
    EXPECT_EQ(u32_at(f, 120), 3u);
    EXPECT_EQ(u32_at(f, 124), 3u);
    EXPECT_EQ(u32_at(f, 128), 2524u);
    // The chunks: three of 96 bytes numbered 1 to 3, then three of 10,812 bytes.
    size_t at = first_chunk_at(f);
    for (uint32_t list = 0; list < 2; ++list)
        for (uint32_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(u32_at(f, at), list == 0 ? 96u : 10812u);
            EXPECT_EQ(u32_at(f, at + 8), n);
            at += 12 + u32_at(f, at + 4);
        }
    EXPECT_EQ(at, f.size());
}

TEST(ReplayFile, TheHeaderCountsAreTheChunksWritten) {
    _REPLAY r = recording(3);
    // A status that went missing (a record that did not compress): the file says 2
    // status chunks, not the 3 frames the recording ran.
    r.statuses.chunks.pop_back();
    const std::vector<uint8_t> f = file_of(r);
    EXPECT_EQ(u32_at(f, 120), 2u);
    EXPECT_EQ(u32_at(f, 124), 3u);
}

class ReplayFiles : public data_test::Temp_folder_test {};

TEST_F(ReplayFiles, WriteThenReadGivesTheSameContainer) {
    _REPLAY r = recording(5);
    r.save_time = Replay_save_time{2011, 6, 1, 20, 9, 5, 3, 7};
    r.reserved[17] = 0x5A;
    ASSERT_EQ(replay_write_file("a.dgl", r), 1);
    _REPLAY back;
    ASSERT_EQ(replay_read_file("a.dgl", back), REPLAY_READ_OK);
    EXPECT_EQ(back.format_date, 20110620u);
    EXPECT_EQ(back.level, 9);
    EXPECT_EQ(back.reserved[17], 0x5A);
    EXPECT_EQ(back.save_time.second, 3);
    EXPECT_EQ(back.table.entries[1].slot.character, 3);
    EXPECT_STREQ(back.rule.mapname, "map01.mqo");
    EXPECT_EQ(back.status_count(), 5);
    EXPECT_EQ(back.snapshot_count(), 5);
    for (int32_t n = 1; n <= 5; ++n) {
        _SNAPSHOT p;
        ASSERT_TRUE(replay_read_snapshot(n, back.snapshots, p));
        EXPECT_EQ(p.frame, n);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(p.players)[500], n + 100);
    }
    // Written again it is the same file, byte for byte.
    EXPECT_EQ(file_of(back), data_test::read_file("a.dgl"));
}

TEST_F(ReplayFiles, DateTwentyTenJanuaryThirtyFirstIsTheOldestRead) {
    std::vector<uint8_t> f = file_of(recording(1));
    _REPLAY r;
    set_u32(f, 36, 20100131);
    EXPECT_EQ(replay_read_bytes(f, r), REPLAY_READ_OK);
    set_u32(f, 36, 20100130);
    std::string why;
    EXPECT_EQ(replay_read_bytes(f, r, &why), REPLAY_READ_TOO_OLD);
    EXPECT_NE(why.find("20100130"), std::string::npos) << why;
}

// One damaged file: the change made to a sound 2-frame file, the code it is refused
// with and a word of the reason.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int code;
    const char* reason;
};

// Rebuilds the file from a changed container (settings the reader must refuse).
std::function<void(std::vector<uint8_t>&)> with(std::function<void(_REPLAY&)> change) {
    return [change](std::vector<uint8_t>& f) {
        _REPLAY r = recording(2);
        change(r);
        f = file_of(r);
    };
}

TEST(ReplayReader, RefusesEveryDamagedFileWithItsCode) {
    const auto at_chunk = [](const std::vector<uint8_t>& f, int index) {
        size_t at = first_chunk_at(f);
        for (int i = 0; i < index; ++i) at += 12 + u32_at(f, at + 4);
        return at;
    };
    const std::vector<Damage> cases = {
        {"empty file", [](auto& f) { f.clear(); }, REPLAY_READ_NO_MAGIC, "OXEV"},
        {"bad magic", [](auto& f) { f[3] = 'W'; }, REPLAY_READ_NO_MAGIC, "OXEV"},
        {"no signature", [](auto& f) { f[33] = 'X'; }, REPLAY_READ_NO_SIGNATURE, "BABA"},
        {"date zero", [](auto& f) { set_u32(f, 36, 0); }, REPLAY_READ_TOO_OLD, "older"},
        {"header cut", [](auto& f) { f.resize(100); }, REPLAY_READ_FAILED, "header"},
        {"no settings", [](auto& f) { f.resize(130); }, REPLAY_READ_FAILED, "settings"},
        {"settings raw size short", [](auto& f) { set_u32(f, 128, 2523); }, REPLAY_READ_FAILED, "2523"},
        {"settings raw size huge", [](auto& f) { set_u32(f, 128, 0xFFFFFFFF); }, REPLAY_READ_FAILED, "4294967295"},
        {"settings packed size huge", [](auto& f) { set_u32(f, 132, 0x7FFFFFFF); }, REPLAY_READ_FAILED,
         "more than the file has left"},
        {"settings stream broken", [](auto& f) { f[140] ^= 0x55; f[141] ^= 0xAA; }, REPLAY_READ_FAILED,
         "伸長にしっぱいした 4"},
        {"status count huge", [](auto& f) { set_u32(f, 120, 0xFFFFFFFF); }, REPLAY_READ_FAILED, "chunks, more"},
        {"snapshot count huge", [](auto& f) { set_u32(f, 124, 0x40000000); }, REPLAY_READ_FAILED, "chunks, more"},
        {"counts just beyond the bytes left",
         [](auto& f) { set_u32(f, 124, static_cast<uint32_t>((f.size() - first_chunk_at(f)) / 20 - 1)); },
         REPLAY_READ_FAILED, "chunks, more"},
        {"one snapshot chunk more than written", [](auto& f) { set_u32(f, 124, 3); }, REPLAY_READ_FAILED,
         "ends inside snapshot chunk 3"},
        {"status chunk raw size 95", [&](auto& f) { set_u32(f, at_chunk(f, 0), 95); }, REPLAY_READ_FAILED,
         "status chunk 1 holds 95 bytes"},
        {"snapshot chunk raw size of a status", [&](auto& f) { set_u32(f, at_chunk(f, 3), 96); },
         REPLAY_READ_FAILED, "snapshot chunk 2 holds 96 bytes"},
        {"chunk packed size huge", [&](auto& f) { set_u32(f, at_chunk(f, 1) + 4, 0xFFFFFFF0); },
         REPLAY_READ_FAILED, "status chunk 2 announces"},
        {"chunk packed size zero", [&](auto& f) { set_u32(f, at_chunk(f, 0) + 4, 0); }, REPLAY_READ_FAILED,
         "0 packed bytes, too few"},
        {"chunk packed size below a stream", [&](auto& f) { set_u32(f, at_chunk(f, 2) + 4, 7); }, REPLAY_READ_FAILED,
         "snapshot chunk 1 has 7 packed bytes"},
        {"cut inside the last chunk", [](auto& f) { f.resize(f.size() - 5); }, REPLAY_READ_FAILED,
         "snapshot chunk 2 announces"},
        {"cut between chunks", [&](auto& f) { f.resize(at_chunk(f, 3)); }, REPLAY_READ_FAILED,
         "ends inside snapshot chunk 2"},
        {"status frames 1, 3 with two snapshot frames", [&](auto& f) { set_u32(f, at_chunk(f, 1) + 8, 3); },
         REPLAY_READ_FAILED, "status chunk 2 has frame number 3, beyond the 2 snapshot frames"},
        {"status frames 2, 2", [&](auto& f) { set_u32(f, at_chunk(f, 0) + 8, 2); }, REPLAY_READ_FAILED,
         "status chunk 2 has frame number 2, not after 2"},
        {"status frames from 0", [&](auto& f) { set_u32(f, at_chunk(f, 0) + 8, 0); }, REPLAY_READ_FAILED,
         "status chunk 1 has frame number 0, not after 0"},
        {"snapshot frames from 0", [&](auto& f) { set_u32(f, at_chunk(f, 2) + 8, 0); }, REPLAY_READ_FAILED,
         "frame number 0, not 1"},
        {"no players", with([](_REPLAY& r) { r.table.count = 0; }), REPLAY_READ_FAILED, "1 to 9 players"},
        {"eleven players", with([](_REPLAY& r) { r.table.count = 11; }), REPLAY_READ_FAILED, "1 to 9 players"},
        {"machine beyond the roster", with([](_REPLAY& r) { r.table.entries[1].slot.character = 200; }),
         REPLAY_READ_FAILED, "machine 200"},
        {"variant beyond four", with([](_REPLAY& r) { r.table.entries[0].slot.type = -1; }), REPLAY_READ_FAILED,
         "variant -1"},
        {"team beyond the team count", with([](_REPLAY& r) { r.table.entries[0].slot.team = 7; }),
         REPLAY_READ_FAILED, "team 7"},
        {"goal zero", with([](_REPLAY& r) { r.rule.game_win = 0; }), REPLAY_READ_FAILED, "goal 0"},
        {"map outside its folder",
         with([](_REPLAY& r) { std::snprintf(r.rule.mapname, sizeof r.rule.mapname, "..\\..\\x.mqo"); }),
         REPLAY_READ_FAILED, "map name"},
        {"mode beyond 16 bits", with([](_REPLAY& r) { r.mode = 70000; }), REPLAY_READ_FAILED, "mode 70000"},
        {"level eleven", with([](_REPLAY& r) { r.level = 11; }), REPLAY_READ_FAILED, "level 11"},
        {"level below zero", with([](_REPLAY& r) { r.level = -1; }), REPLAY_READ_FAILED, "level -1"},
        {"more computer players than players", with([](_REPLAY& r) { r.table.cpu_count = r.table.count + 1; }),
         REPLAY_READ_FAILED, "computer players"},
        {"computer players below zero", with([](_REPLAY& r) { r.table.cpu_count = -1; }), REPLAY_READ_FAILED,
         "-1 computer players"},
    };
    const std::vector<uint8_t> sound = file_of(recording(2));
    for (const Damage& c : cases) {
        std::vector<uint8_t> f = sound;
        c.damage(f);
        _REPLAY r = recording(1);
        std::string why;
        EXPECT_EQ(replay_read_bytes(f, r, &why), c.code) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        // A refused file leaves an empty container.
        EXPECT_EQ(r.status_count() + r.snapshot_count(), 0) << c.name;
        EXPECT_EQ(r.table.count, 0) << c.name;
    }
    _REPLAY r;
    EXPECT_EQ(replay_read_bytes(sound, r), REPLAY_READ_OK);
}

TEST_F(ReplayFiles, AMissingFileCannotBeOpened) {
    _REPLAY r;
    std::string why;
    EXPECT_EQ(replay_read_file("log/none.dgl", r, &why), REPLAY_READ_CANNOT_OPEN);
    EXPECT_NE(why.find("log/none.dgl"), std::string::npos);
}

TEST_F(ReplayFiles, ARefusalWithoutACallerForTheReasonIsOneLine) {
    std::vector<uint8_t> f = file_of(recording(1));
    f[0] = 'X';
    _REPLAY r;
    EXPECT_EQ(data_test::console_of([&] { EXPECT_EQ(replay_read_bytes(f, r), REPLAY_READ_NO_MAGIC); }),
              "replay: refused: the file does not start with \"OXEV\"\n");
    f = file_of(recording(1));
    f[140] ^= 0x55;
    f[141] ^= 0xAA;
    EXPECT_EQ(data_test::console_of([&] { EXPECT_EQ(replay_read_bytes(f, r), REPLAY_READ_FAILED); }),
              "伸長にしっぱいした 4\n");
}

TEST_F(ReplayFiles, SaveNamesTheFileInTheLogFolder) {
    _REPLAY r = recording(2);
    std::string path;
    ASSERT_EQ(replay_save_at(r, ".", Replay_save_time{2011, 6, 1, 20, 9, 5, 3, 0}, &path), 1);
    EXPECT_EQ(path, "./log/110620090503.dgl");
    EXPECT_TRUE(std::filesystem::is_regular_file("log/110620090503.dgl"));
    EXPECT_EQ(r.save_time.minute, 5);
    // The working folder is where it was.
    EXPECT_EQ(std::filesystem::current_path(), folder_);
    _REPLAY back;
    EXPECT_EQ(replay_read_file(path, back), REPLAY_READ_OK);
    EXPECT_EQ(back.save_time.hour, 9);
}

// A save in log/ removes the leftovers of replay saves that were killed (of any second)
// and nothing else: a file of the temporary files' shape that is no replay's stays.
TEST_F(ReplayFiles, ASaveRemovesOnlyLeftoversOfReplaySaves) {
    std::filesystem::create_directories("log");
    const std::string foreign[] = {"log/notes.1-0123456789abcdef.tmp",
                                   "log/" + qv::temporary_file_name("110620090503.dgl.old", 999999, 1),
                                   "log/" + qv::temporary_file_name("my110620090503.dgl", 999999, 2),
                                   "log/" + qv::temporary_file_name("110620090503_2.dgl", 999999, 3)};
    for (const std::string& f : foreign) data_test::write_file(f, "the player's");
    const std::string own[] = {"log/" + qv::temporary_file_name("110620090503.dgl", 999999, 4),
                               "log/" + qv::temporary_file_name("100101000000_17.dgl", 999999, 5)};
    for (const std::string& f : own) data_test::write_file(f, "left by a killed save");
    _REPLAY r = recording(1);
    ASSERT_EQ(replay_save_at(r, ".", Replay_save_time{2011, 6, 1, 20, 9, 5, 3, 0}, nullptr), 1);
    for (const std::string& f : foreign) EXPECT_EQ(data_test::read_file(f), std::vector<uint8_t>(
                                                       {'t', 'h', 'e', ' ', 'p', 'l', 'a', 'y', 'e', 'r', '\'', 's'}))
                                             << f;
    for (const std::string& f : own) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST_F(ReplayFiles, SavesInTheSameSecondGetDistinctNamesInSaveOrder) {
    const Replay_save_time t{2011, 6, 1, 20, 9, 5, 3, 0};
    _REPLAY first = recording(6);
    _REPLAY second = recording(1);
    _REPLAY third = recording(2);
    std::string p1, p2, p3;
    ASSERT_EQ(replay_save_at(first, ".", t, &p1), 1);
    ASSERT_EQ(replay_save_at(second, ".", t, &p2), 1);
    ASSERT_EQ(replay_save_at(third, ".", t, &p3), 1);
    EXPECT_EQ(p1, "./log/110620090503.dgl");
    EXPECT_EQ(p2, "./log/110620090503_02.dgl");
    EXPECT_EQ(p3, "./log/110620090503_03.dgl");
    // Each file holds its own replay whole: none was written over.
    EXPECT_EQ(data_test::read_file(p1), file_of(first));
    EXPECT_EQ(data_test::read_file(p2), file_of(second));
    EXPECT_EQ(data_test::read_file(p3), file_of(third));
}

// Two programs sharing the folder save in the same second at once: each keeps its
// replay whole under a name of its own, however the two saves interleave.
TEST_F(ReplayFiles, SavesAtOnceInTheSameSecondKeepEveryReplay) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const Replay_save_time t{2011, 6, 1, 20, 9, 5, static_cast<uint16_t>(round), 0};
        _REPLAY first = recording(400), second = recording(3);
        std::string p1, p2;
        std::barrier start(2);
        std::thread a([&] {
            start.arrive_and_wait();
            EXPECT_EQ(replay_save_at(first, ".", t, &p1), 1);
        });
        std::thread b([&] {
            start.arrive_and_wait();
            EXPECT_EQ(replay_save_at(second, ".", t, &p2), 1);
        });
        a.join();
        b.join();
        EXPECT_NE(p1, p2);
        const std::set<std::string> names{p1, p2};
        char own[64], next[64];
        std::snprintf(own, sizeof own, "./log/1106200905%02d.dgl", round);
        std::snprintf(next, sizeof next, "./log/1106200905%02d_02.dgl", round);
        EXPECT_EQ(names, (std::set<std::string>{own, next}));
        EXPECT_EQ(data_test::read_file(p1), file_of(first));
        EXPECT_EQ(data_test::read_file(p2), file_of(second));
    }
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator("log")) {
        EXPECT_EQ(e.path().extension(), ".dgl") << e.path();
        ++files;
    }
    EXPECT_EQ(files, 16u);
}

// A recording longer than a file may hold is saved with its frames from the first up to
// the last that fits whole, each frame's status with its snapshots, and the reader
// takes that file; a file over the bound is refused before anything is read.
TEST_F(ReplayFiles, ARecordingLongerThanAFileHoldsKeepsTheFramesThatFitAndReadsBack) {
    // The statuses of a server's match log: only some frames have one.
    _REPLAY sparse = recording(0);
    for (int32_t n = 1; n <= 10; ++n) {
        if (n == 1 || n == 4 || n == 9) {
            ASSERT_TRUE(replay_record_status(sparse.statuses, n, status_of_frame(n)));
        }
        ASSERT_TRUE(replay_record_snapshot(sparse.snapshots, n, snapshot_of_frame(n)));
    }
    const struct {
        const char* what;
        _REPLAY whole;
        size_t kept_statuses;
    } cases[] = {{"every frame's status", recording(10), 6}, {"some frames' statuses", std::move(sparse), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bound: the file of the first six frames, and a few bytes more than that.
        _REPLAY six;
        six.table = c.whole.table;
        six.rule = c.whole.rule;
        six.level = c.whole.level;
        for (size_t i = 0; i < c.kept_statuses; ++i) {
            const Replay_chunk& k = c.whole.statuses.chunks[i];
            ASSERT_TRUE(chunk_list_append(six.statuses, k.frame, k.packed_size, k.raw_size, c.whole.statuses.bytes_of(k)));
        }
        for (size_t i = 0; i < 6; ++i) {
            const Replay_chunk& k = c.whole.snapshots.chunks[i];
            ASSERT_TRUE(chunk_list_append(six.snapshots, k.frame, k.packed_size, k.raw_size, c.whole.snapshots.bytes_of(k)));
        }
        const std::vector<uint8_t> expected = file_of(six);
        const uint64_t bound = expected.size() + 20;
        std::vector<uint8_t> cut;
        const std::string said = data_test::console_of([&] { ASSERT_TRUE(replay_file_bytes(c.whole, cut, bound)); });
        EXPECT_EQ(said, "replay: the match is longer than a replay file holds (" + std::to_string(bound) +
                            " bytes): its first 6 of 10 frames are kept\n");
        EXPECT_EQ(cut, expected);
        data_test::write_file("cut.dgl", cut);
        _REPLAY back;
        std::string why;
        ASSERT_EQ(replay_read_file("cut.dgl", back, &why, bound), REPLAY_READ_OK) << why;
        EXPECT_EQ(back.snapshot_count(), 6);
        EXPECT_EQ(back.status_count(), static_cast<int32_t>(c.kept_statuses));
        // The whole recording, over the bound, is refused by name.
        data_test::write_file("whole.dgl", file_of(c.whole));
        EXPECT_EQ(replay_read_file("whole.dgl", back, &why, bound), REPLAY_READ_FAILED);
        EXPECT_EQ(why, "whole.dgl is larger than " + std::to_string(bound) + " bytes");
        // Within the bound nothing is cut, and nothing is said.
        EXPECT_EQ(data_test::console_of([&] { ASSERT_TRUE(replay_file_bytes(c.whole, cut)); }), "");
        EXPECT_EQ(cut, file_of(c.whole));
    }
    // The real bound holds the longest match the server allows, by the recording's own
    // measure of about 160 MB an hour of eight machines; a file above it is refused
    // without being read (a file with holes: nothing is written to the disk).
    EXPECT_GE(REPLAY_FILE_MAX_SIZE, uint64_t{86400} / 3600 * 160'000'000);
    {
        std::ofstream("huge.dgl");
    }
    ASSERT_EQ(truncate("huge.dgl", static_cast<off_t>(REPLAY_FILE_MAX_SIZE + 1)), 0);
    _REPLAY back;
    std::string why;
    EXPECT_EQ(replay_read_file("huge.dgl", back, &why), REPLAY_READ_FAILED);
    EXPECT_EQ(why, "huge.dgl is larger than " + std::to_string(REPLAY_FILE_MAX_SIZE) + " bytes");
}

// Three recorded frames, then 397 snapshot chunks of packed bytes that do not compress
// (about 4.3 MB; the chunk of frame 200 alone 2.5 MB), which the writer and the reader
// carry as they are (no inflating here).
_REPLAY large_recording() {
    _REPLAY r = recording(3);
    std::vector<uint8_t> noise(size_t{3} << 20);
    uint32_t x = 12345;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    size_t at = 0;
    for (int32_t n = 4; n <= 400; ++n) {
        const uint32_t size = n == 200 ? (uint32_t{5} << 19) : 8 + static_cast<uint32_t>(n * 37 % 9000);
        EXPECT_TRUE(chunk_list_append(r.snapshots, n, size, sizeof(_SNAPSHOT), noise.data() + at));
        at = (at + size) % (noise.size() - (size_t{5} << 19));
    }
    return r;
}

// The hundredth save of one second and those after it take "_100", "_101" ...: no
// replay is lost for its name; only a second whose every name is taken saves nothing.
TEST_F(ReplayFiles, TheHundredthSaveOfASecondIsKeptAndOnlyEveryNameTakenSavesNothing) {
    const Replay_save_time t{2011, 6, 1, 20, 9, 5, 3, 0};
    std::filesystem::create_directories("log");
    auto take = [](int n) {
        char name[64];
        if (n == 1)
            std::snprintf(name, sizeof name, "log/110620090503.dgl");
        else
            std::snprintf(name, sizeof name, "log/110620090503_%02d.dgl", n);
        std::ofstream(name) << "old";
    };
    for (int n = 1; n <= 99; ++n) take(n);
    _REPLAY hundredth = recording(1), next = recording(2);
    std::string p1, p2;
    ASSERT_EQ(replay_save_at(hundredth, ".", t, &p1), 1);
    ASSERT_EQ(replay_save_at(next, ".", t, &p2), 1);
    EXPECT_EQ(p1, "./log/110620090503_100.dgl");
    EXPECT_EQ(p2, "./log/110620090503_101.dgl");
    EXPECT_EQ(data_test::read_file(p1), file_of(hundredth));
    _REPLAY back;
    EXPECT_EQ(replay_read_file(p2, back), REPLAY_READ_OK);

    for (int n = 102; n <= REPLAY_NAMES_PER_SECOND; ++n) take(n);
    _REPLAY r = recording(1);
    const std::string printed = data_test::console_of([&] { EXPECT_EQ(replay_save_at(r, ".", t), 0); });
    EXPECT_NE(printed.find("taken"), std::string::npos) << printed;
    EXPECT_EQ(data_test::read_file("log/110620090503.dgl"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(data_test::read_file(p1), file_of(hundredth));
}

// A recording of several mebibytes, its chunks of every size (one larger than the
// pieces the writer hands on), is written byte for byte as the file format lays it
// out, by each writer, and read back whole.
TEST_F(ReplayFiles, ALargeRecordingIsWrittenByteForByteAndReadsBack) {
    _REPLAY r = large_recording();
    // The time the save below stores in the settings.
    const Replay_save_time t{2011, 6, 1, 20, 9, 5, 3, 0};
    r.save_time = t;
    // The format by hand: the header and settings block as the writer packs them,
    // then every chunk's raw size, packed size, frame number and packed bytes.
    const std::vector<uint8_t> bytes = file_of(r);
    const size_t head = first_chunk_at(bytes);
    ASSERT_EQ(std::memcmp(bytes.data(), "OXEV", 4), 0);
    EXPECT_EQ(u32_at(bytes, 120), 3u);
    EXPECT_EQ(u32_at(bytes, 124), 400u);
    EXPECT_EQ(u32_at(bytes, 128), sizeof(Replay_settings));
    std::vector<uint8_t> want(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
    for (const Replay_chunk_list* list : {&r.statuses, &r.snapshots})
        for (const Replay_chunk& c : list->chunks) {
            for (uint32_t v : {c.raw_size, c.packed_size, static_cast<uint32_t>(c.frame)})
                for (int i = 0; i < 4; ++i) want.push_back(static_cast<uint8_t>(v >> (8 * i)));
            want.insert(want.end(), list->bytes_of(c), list->bytes_of(c) + c.packed_size);
        }
    ASSERT_GT(want.size(), size_t{3} << 20);
    EXPECT_TRUE(bytes == want);

    std::string saved;
    ASSERT_EQ(replay_save_at(r, ".", t, &saved), 1);
    ASSERT_EQ(replay_write_file("written.dgl", r), 1);
    for (const std::string& path : {saved, std::string("written.dgl")}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(data_test::read_file(path) == want);
        _REPLAY back;
        std::string why;
        ASSERT_EQ(replay_read_file(path, back, &why), REPLAY_READ_OK) << why;
        ASSERT_EQ(back.snapshot_count(), 400);
        EXPECT_TRUE(back.snapshots.packed == r.snapshots.packed);
        EXPECT_TRUE(back.statuses.packed == r.statuses.packed);
    }
}

// A file another program cuts or writes to between the reader's opening and its reads
// is refused with one line saying so, never a fault: cut inside its header, inside its
// settings, inside its chunks (a file larger than the reader's window), to nothing, or
// grown by bytes appended.
namespace cut_while_read {
off_t new_size = 0;
bool append = false;
void hook(const std::string& name) {
    if (append) {
        std::ofstream(name, std::ios::app) << "more";
        return;
    }
    ASSERT_EQ(truncate(name.c_str(), new_size), 0);
}
} // namespace cut_while_read

TEST_F(ReplayFiles, AFileChangedWhileItIsReadIsRefusedWithItsLine) {
    const std::vector<uint8_t> whole = file_of(large_recording());
    ASSERT_GT(whole.size(), size_t{1} << 20);
    const struct {
        const char* what;
        off_t size;
        bool append;
    } cases[] = {
        {"to nothing", 0, false},
        {"inside the header", 64, false},
        {"inside the settings", static_cast<off_t>(REPLAY_HEADER_SIZE + 20), false},
        {"inside the chunks", static_cast<off_t>(whole.size() / 2), false},
        {"by its last byte", static_cast<off_t>(whole.size() - 1), false},
        {"grown", 0, true},
    };
    struct Reset {
        ~Reset() { set_replay_read_hook(nullptr); }
    } reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data_test::write_file("r.dgl", whole);
        cut_while_read::new_size = c.size;
        cut_while_read::append = c.append;
        set_replay_read_hook(&cut_while_read::hook);
        _REPLAY back;
        std::string why;
        EXPECT_EQ(replay_read_file("r.dgl", back, &why), REPLAY_READ_FAILED);
        EXPECT_NE(why.find("r.dgl changed while it was read"), std::string::npos) << why;
        EXPECT_EQ(back.snapshot_count(), 0);
        // Without a caller for the reason: one line on the console.
        data_test::write_file("r.dgl", whole);
        const std::string printed =
            data_test::console_of([&] { EXPECT_EQ(replay_read_file("r.dgl", back), REPLAY_READ_FAILED); });
        EXPECT_EQ(printed.rfind("replay: refused: r.dgl changed while it was read", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        // Left alone, the same file reads whole.
        set_replay_read_hook(nullptr);
        data_test::write_file("r.dgl", whole);
        EXPECT_EQ(replay_read_file("r.dgl", back, &why), REPLAY_READ_OK) << why;
        EXPECT_EQ(back.snapshot_count(), 400);
    }
}

TEST_F(ReplayFiles, AFolderThatCannotBeMadeWritesNothing) {
    const std::string occupant = "a file where the folder should be";
    data_test::write_file("log", occupant);
    _REPLAY r = recording(2);
    std::string printed = data_test::console_of(
        [&] { EXPECT_EQ(replay_save_at(r, ".", Replay_save_time{2011, 6, 1, 20, 9, 5, 3, 0}), 0); });
    EXPECT_NE(printed.find("log"), std::string::npos) << printed;
    EXPECT_EQ(data_test::read_file("log"), std::vector<uint8_t>(occupant.begin(), occupant.end()));
}

TEST_F(ReplayFiles, AFailedWriteLeavesNothingBehind) {
    _REPLAY r = recording(2);
    // Into a folder that does not exist: nothing at all is left.
    data_test::console_of([&] { EXPECT_EQ(replay_write_file("missing/a.dgl", r), 0); });
    EXPECT_FALSE(std::filesystem::exists("missing"));
    // Over a name taken by a folder: the temporary file is removed again and the
    // folder is untouched.
    std::filesystem::create_directories("taken.dgl/inside");
    data_test::console_of([&] { EXPECT_EQ(replay_write_file("taken.dgl", r), 0); });
    EXPECT_TRUE(data_test::temporary_files_in(".").empty());
    EXPECT_TRUE(std::filesystem::is_directory("taken.dgl/inside"));
}

} // namespace
