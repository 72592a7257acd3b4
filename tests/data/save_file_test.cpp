#include "data/save_file.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using data_test::console_of;
using data_test::line_count;
using data_test::read_file;
using data_test::write_file;

namespace {

struct Blocks {
    _SAVEDATA_A a{};
    std::array<uint8_t, SAVE_BLOCK2_SIZE> b2{};
    std::array<uint8_t, SAVE_BLOCK3_SIZE> b3{};
    std::array<uint8_t, SAVE_BLOCK4_SIZE> b4{};

    Blocks() {
        b2.fill(0xB2);
        b3.fill(0xB3);
        b4.fill(0xB4);
        a.reset(b4);
    }
    Saved_rankings saved;
    int read() { return save_file_read(SAVE_VERSION, a, b2, b3, b4); }
    int write() { return save_file_write(a, b2, b3, b4); }
    // As the client reads and writes it: remembering the rankings of the file.
    int read_remembering() { return save_file_read(SAVE_VERSION, a, b2, b3, b4, nullptr, &saved); }
    int write_merging() { return save_file_write(a, b2, b3, b4, &saved); }
};

std::vector<uint8_t> raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// A file as a program of version v would write it, each block filled with its mark.
std::vector<uint8_t> file_of_version(uint32_t v, uint32_t flags = 0) {
    Blocks src;
    src.a.version = v;
    src.a.save_flags = flags;
    std::memcpy(src.a.player_name, "saved", 6);
    src.a.ranking[0][0].score = 77;      // byte 476 of block 1
    src.a.ranking[4][9].score = 0x5151;  // byte 2044 of block 1
    src.b2.fill(0x22);
    src.b3.fill(0x33);
    src.b4.fill(0x44);
    std::vector<uint8_t> f = raw(&src.a, SAVE_BLOCK1_SIZE);
    if (v >= 103) f.insert(f.end(), src.b2.begin(), src.b2.end());
    if (v >= 106) f.insert(f.end(), src.b3.begin(), src.b3.end());
    if (v >= 110) f.insert(f.end(), src.b4.begin(), src.b4.end());
    return f;
}

_RANKENTRY entry(uint32_t score, const char* name = "e") {
    _RANKENTRY e;
    e.init();
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.score = score;
    return e;
}

class SaveFile : public data_test::Temp_folder_test {};

} // namespace

TEST(SaveData, DefaultsAndReset) {
    Blocks b;
    EXPECT_EQ(b.a.version, 0u);
    EXPECT_EQ(b.a.save_flags, 0u);
    EXPECT_STREQ(b.a.player_name, "player");
    for (const auto& table : b.a.ranking) {
        for (const auto& e : table) {
            EXPECT_EQ(e.name[0], '\0');
            EXPECT_EQ(e.score, 0u);
            EXPECT_EQ(e.play_time, 0u);
            EXPECT_EQ(e.stage, 1);
        }
    }
    // The resume record at the end of block 4 (from byte 2,056): only the listed fields
    // change; the records part of block 4 and all of block 3 (the battle record) stay.
    const size_t zeroed[] = {0, 1, 2, 4, 5, 6, 7, 8, 19, 20, 51, 52, 56, 75};
    for (size_t i : zeroed) EXPECT_EQ(b.b4[2056 + i], 0) << i;
    EXPECT_EQ(b.b4[2056 + 76], 10);
    for (size_t i : {size_t{3}, size_t{53}, size_t{55}, size_t{77}, size_t{79}}) EXPECT_EQ(b.b4[2056 + i], 0xB4) << i;
    for (size_t i : {size_t{0}, size_t{76}, size_t{2055}}) EXPECT_EQ(b.b4[i], 0xB4) << i;
    for (uint8_t byte : b.b3) ASSERT_EQ(byte, 0xB3);
}

TEST_F(SaveFile, MissingFileKeepsDefaultsAndTakesTheCurrentVersion) {
    Blocks b;
    std::string out = console_of([&] { EXPECT_EQ(b.read(), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(b.a.version, SAVE_VERSION);
    EXPECT_STREQ(b.a.player_name, "player");
}

TEST_F(SaveFile, WriteThenReadBackEqual) {
    Blocks b;
    b.read();
    std::memcpy(b.a.player_name, "\x83\x70\x83\x43\x83\x8D\x83\x62\x83\x67", 11);  // パイロット in CP932
    b.a.save_flags = 0x1003;
    b.a.ranking[2][0] = entry(12345, "ace");
    for (size_t i = 0; i < b.b2.size(); ++i) b.b2[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < b.b4.size(); ++i) b.b4[i] = static_cast<uint8_t>(i * 3);
    b.b4[2107] = 0;  // the resume record's text ends within its 32 bytes
    b.b3[100] = 7;
    ASSERT_EQ(b.write(), 1);
    EXPECT_EQ(std::filesystem::file_size(SAVE_FILE_NAME), 5628u);
    EXPECT_TRUE(data_test::temporary_files_in(".").empty());

    Blocks r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(raw(&r.a, sizeof r.a), raw(&b.a, sizeof b.a));
    EXPECT_EQ(r.b2, b.b2);
    EXPECT_EQ(r.b3, b.b3);
    EXPECT_EQ(r.b4, b.b4);
}

TEST_F(SaveFile, OlderVersionsReadTheirBlocks) {
    // 104: blocks 1 and 2; the next write stores version 123 and all four blocks.
    write_file(SAVE_FILE_NAME, file_of_version(104));
    Blocks b;
    ASSERT_EQ(b.read(), 1);
    EXPECT_STREQ(b.a.player_name, "saved");
    EXPECT_EQ(b.b2[0], 0x22);
    EXPECT_EQ(b.b3[100], 0xB3);
    EXPECT_EQ(b.b4[0], 0xB4);
    EXPECT_EQ(b.a.version, SAVE_VERSION);
    ASSERT_EQ(b.write(), 1);
    EXPECT_EQ(std::filesystem::file_size(SAVE_FILE_NAME), 5628u);

    // 110 holds four blocks but only 1 and 2 are read.
    write_file(SAVE_FILE_NAME, file_of_version(110));
    Blocks c;
    ASSERT_EQ(c.read(), 1);
    EXPECT_EQ(c.b2[0], 0x22);
    EXPECT_EQ(c.b3[100], 0xB3);
    EXPECT_EQ(c.b4[0], 0xB4);

    // 106 and 111 read block 3, 111 also block 4.
    write_file(SAVE_FILE_NAME, file_of_version(106));
    Blocks d;
    ASSERT_EQ(d.read(), 1);
    EXPECT_EQ(d.b3[100], 0x33);
    EXPECT_EQ(d.b4[0], 0xB4);
    write_file(SAVE_FILE_NAME, file_of_version(111));
    Blocks e;
    ASSERT_EQ(e.read(), 1);
    EXPECT_EQ(e.b3[100], 0x33);
    EXPECT_EQ(e.b4[0], 0x44);
}

TEST_F(SaveFile, FlagsOnLoad) {
    const struct {
        uint32_t stored, loaded;
    } cases[] = {{0x2, 0x1002}, {0x6000, 0}, {0x1000, 0x1000}, {0xFFFFFFFF, 0x1FFF}, {0x8, 0x8}};
    for (const auto& c : cases) {
        write_file(SAVE_FILE_NAME, file_of_version(SAVE_VERSION, c.stored));
        Blocks b;
        ASSERT_EQ(b.read(), 1);
        EXPECT_EQ(b.a.save_flags, c.loaded) << std::hex << c.stored;
    }
}

TEST_F(SaveFile, ShortFilesFillTheBlocksAsFarAsTheyReach) {
    // Block 1 is 2,056 bytes, block 2 ends at 2,692, block 3 at 3,492, block 4 at 5,628.
    const struct {
        size_t size;
        const char* name;
        uint32_t first_score, last_score;  // ranking[0][0] at byte 476, ranking[4][9] at byte 2044
        uint8_t b2_first, b3_last;
        size_t b4_taken;                   // bytes of block 4 taken from the file
    } cases[] = {
        {5627, "saved", 77, 0x5151, 0x22, 0x33, 2135},
        {5000, "saved", 77, 0x5151, 0x22, 0x33, 1508},
        {3000, "saved", 77, 0x5151, 0x22, 0xB3, 0},
        {2000, "saved", 77, 0, 0xB2, 0xB3, 0},
        {0, "player", 0, 0, 0xB2, 0xB3, 0},
    };
    const auto full = file_of_version(SAVE_VERSION);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        write_file(SAVE_FILE_NAME, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<ptrdiff_t>(c.size)));
        Blocks b;
        std::string out = console_of([&] { EXPECT_EQ(b.read(), 1); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(b.a.version, SAVE_VERSION);
        EXPECT_STREQ(b.a.player_name, c.name);
        EXPECT_EQ(b.a.ranking[0][0].score, c.first_score);
        EXPECT_EQ(b.a.ranking[4][9].score, c.last_score);
        EXPECT_EQ(b.b2[0], c.b2_first);
        EXPECT_EQ(b.b3[799], c.b3_last);
        if (c.b4_taken) {
            EXPECT_EQ(b.b4[c.b4_taken - 1], 0x44);
        }
        EXPECT_EQ(b.b4[c.b4_taken], 0xB4);
    }
}

TEST_F(SaveFile, AShortFileKeepsItsNameThroughALoadAndASave) {
    // 5,000 bytes of version 123 holding the name "KEEPME", written by hand.
    std::vector<uint8_t> file(5000, 0);
    file[0] = 123;
    std::memcpy(file.data() + 8, "KEEPME", 7);
    write_file(SAVE_FILE_NAME, file);
    Blocks b;
    ASSERT_EQ(b.read(), 1);
    ASSERT_EQ(b.write(), 1);
    const auto saved = read_file(SAVE_FILE_NAME);
    ASSERT_EQ(saved.size(), 5628u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()) + 8), "KEEPME");
    EXPECT_EQ(saved[0], 123);
    EXPECT_FALSE(std::filesystem::exists(std::string(SAVE_FILE_NAME) + ".bad"));
}

TEST_F(SaveFile, BytesBeyondWhatTheVersionWritesAreNotRead) {
    // One byte long: every block read, the extra byte ignored.
    auto longer = file_of_version(SAVE_VERSION);
    longer.push_back(0x99);
    write_file(SAVE_FILE_NAME, longer);
    Blocks b;
    ASSERT_EQ(b.read(), 1);
    EXPECT_EQ(b.b4[2135], 0x44);
    // Version 104 in a file of 5,628 bytes: blocks 1 and 2 only, as for version 104.
    auto v104_as_full = file_of_version(SAVE_VERSION);
    const uint32_t v104 = 104;
    std::memcpy(v104_as_full.data(), &v104, 4);
    write_file(SAVE_FILE_NAME, v104_as_full);
    Blocks c;
    ASSERT_EQ(c.read(), 1);
    EXPECT_EQ(c.b2[0], 0x22);
    EXPECT_EQ(c.b3[100], 0xB3);
    EXPECT_EQ(c.b4[0], 0xB4);
}

TEST_F(SaveFile, ANewerFileKeepsTheDefaultsAndIsKeptWholeBeforeTheFirstWrite) {
    // A version-124 file, longer than this version writes, holding "KEEPME".
    std::vector<uint8_t> newer(6000);
    for (size_t i = 0; i < newer.size(); ++i) newer[i] = static_cast<uint8_t>(i * 7);
    const uint32_t v124 = 124;
    std::memcpy(newer.data(), &v124, 4);
    std::memcpy(newer.data() + 8, "KEEPME", 7);
    write_file(SAVE_FILE_NAME, newer);

    Blocks b;
    std::string out = console_of([&] { EXPECT_EQ(b.read(), 0); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_NE(out.find("version 124 is newer than 123"), std::string::npos) << out;
    Blocks fresh;
    fresh.a.version = SAVE_VERSION;
    EXPECT_EQ(raw(&b.a, sizeof b.a), raw(&fresh.a, sizeof fresh.a));
    EXPECT_EQ(b.b2, fresh.b2);
    EXPECT_EQ(b.b3, fresh.b3);
    EXPECT_EQ(b.b4, fresh.b4);
    // Reading alone leaves the file as it is.
    EXPECT_EQ(read_file(SAVE_FILE_NAME), newer);
    EXPECT_FALSE(std::filesystem::exists("qvn.dat.bad"));

    out = console_of([&] { EXPECT_EQ(b.write(), 1); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_NE(out.find("qvn.dat.bad"), std::string::npos) << out;
    EXPECT_EQ(read_file("qvn.dat.bad"), newer);
    const auto saved = read_file(SAVE_FILE_NAME);
    ASSERT_EQ(saved.size(), 5628u);
    EXPECT_EQ(saved[0], 123);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()) + 8), "player");

    // The file now on disk is this version's own: the next write keeps nothing.
    out = console_of([&] { EXPECT_EQ(b.write(), 1); });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(std::filesystem::exists("qvn.dat.bad.2"));
    EXPECT_EQ(read_file("qvn.dat.bad"), newer);
}

TEST_F(SaveFile, AnEarlierCopyIsNeverReplaced) {
    const auto newer = file_of_version(SAVE_VERSION + 1);
    write_file(SAVE_FILE_NAME, newer);
    write_file("qvn.dat.bad", "an earlier copy");
    Blocks b;
    console_of([&] { EXPECT_EQ(b.read(), 0); });
    std::string out = console_of([&] { EXPECT_EQ(b.write(), 1); });
    EXPECT_NE(out.find("kept as qvn.dat.bad.2"), std::string::npos) << out;
    EXPECT_EQ(read_file("qvn.dat.bad.2"), newer);
    EXPECT_EQ(read_file("qvn.dat.bad"), std::vector<uint8_t>({'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ',
                                                               'c', 'o', 'p', 'y'}));

    // With every name taken nothing is written and the file stays.
    write_file(SAVE_FILE_NAME, newer);
    for (int n = 3; n <= 99; ++n) write_file("qvn.dat.bad." + std::to_string(n), "taken");
    out = console_of([&] { EXPECT_EQ(b.write(), 0); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_NE(out.find("not saved"), std::string::npos) << out;
    EXPECT_EQ(read_file(SAVE_FILE_NAME), newer);
    EXPECT_FALSE(std::filesystem::exists("qvn.dat.bad.100"));
}

TEST_F(SaveFile, APipeAFolderOrADeviceInItsPlaceIsNeverOpenedKeptOrReplaced) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        void (*make)();
        bool (*still_there)();
    } cases[] = {
        {"pipe", [] { ASSERT_EQ(mkfifo(SAVE_FILE_NAME, 0644), 0); }, [] { return fs::is_fifo(SAVE_FILE_NAME); }},
        {"folder", [] { fs::create_directory(SAVE_FILE_NAME); }, [] { return fs::is_directory(SAVE_FILE_NAME); }},
        {"link to a device", [] { fs::create_symlink("/dev/null", SAVE_FILE_NAME); },
         [] { return fs::is_symlink(SAVE_FILE_NAME) && fs::is_character_file(SAVE_FILE_NAME); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Blocks b;
        bool writable = true;
        // A pipe with no writer is not waited on: the read returns at once.
        std::string out = console_of([&] {
            EXPECT_EQ(save_file_read(SAVE_VERSION, b.a, b.b2, b.b3, b.b4, &writable), 0);
        });
        EXPECT_EQ(out, "qvn.dat is not a regular file: the defaults are used, and it is not written\n");
        EXPECT_FALSE(writable);
        EXPECT_STREQ(b.a.player_name, "player");
        EXPECT_EQ(b.a.version, SAVE_VERSION);
        // A write that is tried all the same is refused, and nothing is kept under a
        // second name.
        out = console_of([&] { EXPECT_EQ(b.write(), 0); });
        EXPECT_EQ(out, "qvn.dat not saved: it is not a regular file\n");
        EXPECT_TRUE(c.still_there());
        EXPECT_FALSE(fs::exists("qvn.dat.bad"));
        EXPECT_TRUE(data_test::temporary_files_in(".").empty());
        fs::remove(SAVE_FILE_NAME);
    }
}

TEST_F(SaveFile, AReadOnlyFileIsReadButNeverWritten) {
    namespace fs = std::filesystem;
    auto file = file_of_version(SAVE_VERSION);
    write_file(SAVE_FILE_NAME, file);
    // No write permission for anyone: refused by its mode, whoever runs the program
    // (the process test runs the client as an unprivileged user).
    fs::permissions(SAVE_FILE_NAME, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Blocks b;
    bool writable = true;
    std::string out = console_of([&] { EXPECT_EQ(save_file_read(SAVE_VERSION, b.a, b.b2, b.b3, b.b4, &writable), 1); });
    EXPECT_EQ(out, "qvn.dat is read-only: it is not written, and the progress of this run is not saved\n");
    EXPECT_FALSE(writable);
    EXPECT_STREQ(b.a.player_name, "saved");
    b.a.ranking[0][0] = entry(999999, "new");
    out = console_of([&] { EXPECT_EQ(b.write(), 0); });
    EXPECT_EQ(out, "qvn.dat not saved: it is read-only\n");
    EXPECT_EQ(read_file(SAVE_FILE_NAME), file);
    EXPECT_EQ(fs::status(SAVE_FILE_NAME).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(data_test::temporary_files_in(".").empty());

    // A read-only file this version cannot take is said once, and not kept or written.
    fs::permissions(SAVE_FILE_NAME, fs::perms::owner_write, fs::perm_options::add);
    const auto newer = file_of_version(SAVE_VERSION + 1);
    write_file(SAVE_FILE_NAME, newer);
    fs::permissions(SAVE_FILE_NAME, fs::perms::owner_write, fs::perm_options::remove);
    Blocks fresh;
    out = console_of([&] { EXPECT_EQ(save_file_read(SAVE_VERSION, fresh.a, fresh.b2, fresh.b3, fresh.b4, &writable), 0); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_NE(out.find("is newer than"), std::string::npos) << out;
    EXPECT_NE(out.find("read-only"), std::string::npos) << out;
    EXPECT_FALSE(writable);
    EXPECT_STREQ(fresh.a.player_name, "player");
    EXPECT_EQ(read_file(SAVE_FILE_NAME), newer);
    EXPECT_FALSE(fs::exists("qvn.dat.bad"));
}

TEST_F(SaveFile, ALinkedFileIsWrittenThroughItsLink) {
    namespace fs = std::filesystem;
    fs::create_directories("saves/deeper");
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it names
        std::string target;      // the file written, seen from the working folder
        bool target_before;      // the target holds a save before the run
    } cases[] = {
        {"relative link", {{SAVE_FILE_NAME, "saves/real.dat"}}, "saves/real.dat", true},
        {"absolute link", {{SAVE_FILE_NAME, (fs::current_path() / "saves/real.dat").string()}}, "saves/real.dat", true},
        // A link to a link, the second one relative to its own folder.
        {"link to a link", {{SAVE_FILE_NAME, "saves/hop"}, {"saves/hop", "deeper/real.dat"}}, "saves/deeper/real.dat",
         true},
        // A dangling link: the file it names is made, as writing to it does.
        {"dangling link", {{SAVE_FILE_NAME, "saves/new.dat"}}, "saves/new.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, names] : c.links) fs::create_symlink(names, name);
        if (c.target_before) write_file(c.target, file_of_version(SAVE_VERSION));
        Blocks b;
        bool writable = false;
        std::string out = console_of([&] {
            EXPECT_EQ(save_file_read(SAVE_VERSION, b.a, b.b2, b.b3, b.b4, &writable), c.target_before ? 1 : 0);
        });
        EXPECT_EQ(out, "");
        EXPECT_TRUE(writable);
        EXPECT_STREQ(b.a.player_name, c.target_before ? "saved" : "player");
        b.a.ranking[1][0] = entry(4242, "linked");
        out = console_of([&] { EXPECT_EQ(b.write(), 1); });
        EXPECT_EQ(out, "");
        for (const auto& [name, names] : c.links) {
            EXPECT_TRUE(fs::is_symlink(name)) << name;
            EXPECT_EQ(fs::read_symlink(name).string(), names);
        }
        const auto saved = read_file(c.target);
        ASSERT_EQ(saved.size(), 5628u);
        EXPECT_EQ(saved, read_file(SAVE_FILE_NAME));
        _RANKENTRY first;
        std::memcpy(&first, saved.data() + 456 + 10 * 32, sizeof first);  // table 1, place 1
        EXPECT_EQ(first.score, 4242u);
        EXPECT_TRUE(data_test::temporary_files_in(std::filesystem::path(c.target).parent_path()).empty());
        EXPECT_TRUE(data_test::temporary_files_in(".").empty());
        for (const auto& [name, names] : c.links) fs::remove(name);
        fs::remove(c.target);
    }

    // Links that go round are refused with one line, and nothing is made.
    fs::create_symlink("loop.b", SAVE_FILE_NAME);
    fs::create_symlink(SAVE_FILE_NAME, "loop.b");
    Blocks b;
    console_of([&] { b.read(); });
    const std::string out = console_of([&] { EXPECT_EQ(b.write(), 0); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_NE(out.find("qvn.dat not saved"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(SAVE_FILE_NAME));
    EXPECT_TRUE(fs::is_symlink("loop.b"));
}

TEST_F(SaveFile, TextsWithoutTerminatorAreCut) {
    auto file = file_of_version(SAVE_VERSION);
    auto* a = reinterpret_cast<_SAVEDATA_A*>(file.data());
    std::memset(a->player_name, 'n', sizeof a->player_name);
    std::memset(a->ranking[4][9].name, 'r', sizeof a->ranking[4][9].name);
    write_file(SAVE_FILE_NAME, file);
    Blocks b;
    ASSERT_EQ(b.read(), 1);
    EXPECT_EQ(std::strlen(b.a.player_name), 16u);
    EXPECT_EQ(std::strlen(b.a.ranking[4][9].name), 16u);
    // The resume record's text (block 4, bytes 2,076 to 2,107) is cut at its last byte;
    // block 3 holds only battle counters, which keep every byte.
    EXPECT_EQ(b.b4[2107], 0);
    EXPECT_EQ(b.b4[2106], 0x44);
    EXPECT_EQ(b.b4[2108], 0x44);
    for (uint8_t byte : b.b3) ASSERT_EQ(byte, 0x33);
}

TEST_F(SaveFile, FailedWriteIsReportedAndTheOldFileStays) {
    Blocks b;
    b.read();
    ASSERT_EQ(b.write(), 1);
    const auto before = read_file(SAVE_FILE_NAME);
    // Every name the temporary file may take is taken: the write fails.
    const data_test::Temporary_names_taken taken(SAVE_FILE_NAME);
    b.a.save_flags = 0x10;
    std::string out = console_of([&] { EXPECT_EQ(b.write(), 0); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_EQ(read_file(SAVE_FILE_NAME), before);
}

// The scores of one table of the file on disk, from the top.
std::vector<uint32_t> scores_on_disk(int table) {
    Blocks b;
    EXPECT_EQ(b.read(), 1);
    std::vector<uint32_t> scores;
    for (const _RANKENTRY& e : b.a.ranking[table]) scores.push_back(e.score);
    return scores;
}

int no_locks(int, int) {
    errno = ENOLCK;
    return -1;
}

// Two clients sharing one folder, each saving what it read at start with its own new
// entries: every save takes in the entries the other put in since, in the tables' own
// order (an equal score below), ten to a table; an entry both had stays once, and two
// equal runs stay two. The same where the file system takes no locks.
TEST_F(SaveFile, TwoClientsInOneFolderKeepEachOthersNewRankings) {
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "with locks" : "without locks");
        qv::set_file_lock(locks ? nullptr : no_locks);
        std::filesystem::remove(SAVE_FILE_NAME);
        {
            Blocks start;
            start.read();
            for (uint32_t score : {900u, 500u, 100u}) insert_high_score(entry(score, "old"), start.a.ranking[0]);
            for (uint32_t score = 10; score <= 100; score += 10) insert_high_score(entry(score, "old"), start.a.ranking[4]);
            ASSERT_EQ(start.write(), 1);
        }
        Blocks a, b;
        ASSERT_EQ(a.read_remembering(), 1);
        ASSERT_EQ(b.read_remembering(), 1);
        insert_high_score(entry(700, "A"), a.a.ranking[0]);
        insert_high_score(entry(500, "A"), a.a.ranking[0]);
        insert_high_score(entry(55, "A"), a.a.ranking[4]);
        ASSERT_EQ(a.write_merging(), 1);
        insert_high_score(entry(300, "B"), b.a.ranking[0]);
        insert_high_score(entry(65, "B"), b.a.ranking[4]);
        insert_high_score(entry(12, "same"), b.a.ranking[2]);
        ASSERT_EQ(b.write_merging(), 1);
        EXPECT_EQ(scores_on_disk(0), (std::vector<uint32_t>{900, 700, 500, 500, 300, 100, 0, 0, 0, 0}));
        EXPECT_EQ(scores_on_disk(4), (std::vector<uint32_t>{100, 90, 80, 70, 65, 60, 55, 50, 40, 30}));
        // The client that saved second holds both in memory; the equal 500s keep their order.
        EXPECT_STREQ(b.a.ranking[0][1].name, "A");
        EXPECT_STREQ(b.a.ranking[0][2].name, "old");
        EXPECT_STREQ(b.a.ranking[0][3].name, "A");
        // The first saves again at its exit: nothing is lost and nothing doubled.
        insert_high_score(entry(12, "same"), a.a.ranking[2]);
        ASSERT_EQ(a.write_merging(), 1);
        EXPECT_EQ(scores_on_disk(0), (std::vector<uint32_t>{900, 700, 500, 500, 300, 100, 0, 0, 0, 0}));
        EXPECT_EQ(scores_on_disk(4), (std::vector<uint32_t>{100, 90, 80, 70, 65, 60, 55, 50, 40, 30}));
        EXPECT_EQ(scores_on_disk(2), (std::vector<uint32_t>{12, 12, 0, 0, 0, 0, 0, 0, 0, 0}));
        ASSERT_EQ(b.write_merging(), 1);
        EXPECT_EQ(scores_on_disk(2), (std::vector<uint32_t>{12, 12, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(data_test::temporary_files_in("").empty());
    }
    qv::set_file_lock(nullptr);
}

// A file on disk this program cannot take (a newer version) gives nothing to merge: it
// is kept beside itself as before, and the tables written are this program's own.
TEST_F(SaveFile, ANewerFileOnDiskIsKeptNotMerged) {
    Blocks a;
    a.read_remembering();
    insert_high_score(entry(40, "A"), a.a.ranking[1]);
    const auto newer = file_of_version(SAVE_VERSION + 1);
    write_file(SAVE_FILE_NAME, newer);
    console_of([&] { EXPECT_EQ(a.write_merging(), 1); });
    EXPECT_EQ(read_file("qvn.dat.bad"), newer);
    EXPECT_EQ(scores_on_disk(0), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(scores_on_disk(1)[0], 40u);
}

// The copy kept of a file this program cannot take has its mode (a private file stays
// private); a file of the temporary files' shape that is not qvn.dat's survives the
// save beside it, while qvn.dat's own leftover goes.
TEST_F(SaveFile, AKeptCopyHasTheFilesModeAndOnlyItsOwnLeftoversGo) {
    const mode_t old_umask = umask(022);
    for (const mode_t mode : {0600u, 0640u}) {
        SCOPED_TRACE(mode);
        for (const char* name : {"qvn.dat", "qvn.dat.bad"}) std::filesystem::remove(name);
        write_file(SAVE_FILE_NAME, file_of_version(SAVE_VERSION + 1));
        ASSERT_EQ(chmod(SAVE_FILE_NAME, mode), 0);
        const std::string foreign[] = {"notes.1-0123456789abcdef.tmp",
                                       qv::temporary_file_name("qvn.dat.old", 999999, 1),
                                       qv::temporary_file_name("game.cfg", 999999, 2)};
        for (const std::string& f : foreign) write_file(f, "the user's");
        const std::string own = qv::temporary_file_name(SAVE_FILE_NAME, 999999, 3);
        write_file(own, "left by a killed save");
        Blocks b;
        console_of([&] { EXPECT_EQ(b.write(), 1); });
        struct stat st {};
        ASSERT_EQ(stat("qvn.dat.bad", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        for (const std::string& f : foreign) EXPECT_TRUE(std::filesystem::exists(f)) << f;
        EXPECT_FALSE(std::filesystem::exists(own));
        for (const std::string& f : foreign) std::filesystem::remove(f);
    }
    umask(old_umask);
}

// Clients saving at the same moment each find the others' entries: the file is read
// and replaced under one lock.
TEST_F(SaveFile, ClientsSavingAtOnceLoseNoEntry) {
    {
        Blocks start;
        start.read();
        ASSERT_EQ(start.write(), 1);
    }
    constexpr int CLIENTS = 4;
    std::vector<pid_t> children;
    for (int c = 0; c < CLIENTS; ++c) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Blocks mine;
            if (mine.read_remembering() != 1) _exit(2);
            insert_high_score(entry(1000 + static_cast<uint32_t>(c), "C"), mine.a.ranking[3]);
            _exit(mine.write_merging() == 1 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<uint32_t> scores = scores_on_disk(3);
    for (int c = 0; c < CLIENTS; ++c)
        EXPECT_NE(std::find(scores.begin(), scores.end(), 1000u + static_cast<uint32_t>(c)), scores.end()) << c;
}

TEST(HighScore, InsertTopMiddleBottomAndFull) {
    _RANKENTRY table[RANK_ENTRIES];
    for (auto& e : table) e.init();

    // The example: 900, 500, 100, then zeros; 500 goes below the equal score.
    table[0] = entry(900, "a");
    table[1] = entry(500, "b");
    table[2] = entry(100, "c");
    EXPECT_EQ(insert_high_score(entry(500, "new"), table), 3);
    EXPECT_STREQ(table[2].name, "new");
    EXPECT_EQ(table[3].score, 100u);
    EXPECT_STREQ(table[3].name, "c");

    // Top.
    EXPECT_EQ(insert_high_score(entry(1000, "top"), table), 1);
    EXPECT_STREQ(table[0].name, "top");
    EXPECT_STREQ(table[1].name, "a");

    // Fill the table, then the bottom place.
    for (int i = 0; i < 5; ++i) insert_high_score(entry(50 - i), table);
    EXPECT_EQ(table[9].score, 46u);
    EXPECT_EQ(insert_high_score(entry(47, "bottom"), table), 10);
    EXPECT_STREQ(table[9].name, "bottom");
    EXPECT_EQ(table[8].score, 47u);
    EXPECT_STREQ(table[8].name, "e");

    // Full: a score no higher than the last does not get in.
    _RANKENTRY before[RANK_ENTRIES];
    std::memcpy(before, table, sizeof table);
    EXPECT_EQ(insert_high_score(entry(47), table), 0);
    EXPECT_EQ(insert_high_score(entry(1), table), 0);
    EXPECT_EQ(std::memcmp(before, table, sizeof table), 0);

    // Scores compare unsigned.
    EXPECT_EQ(insert_high_score(entry(0x80000000u, "big"), table), 1);
}

TEST(HighScore, ZeroIntoZerosDoesNotGetIn) {
    _RANKENTRY table[RANK_ENTRIES];
    for (auto& e : table) e.init();
    EXPECT_EQ(insert_high_score(entry(0), table), 0);
}

// A fresh entry: empty name, machine and type 0, score and time 0, stage 1, padding 0.
TEST(RankEntry, InitGivesTheDefaultBytes) {
    _RANKENTRY e;
    std::memset(&e, 0x5A, sizeof e);
    e.init();
    uint8_t want[32] = {};
    want[28] = 1;
    EXPECT_EQ(std::memcmp(&e, want, sizeof want), 0);
}

// set: the name from another entry, the rest from the arguments, as the bytes of the
// stored record (little-endian score +20, time +24, stage +28).
TEST(RankEntry, SetCopiesTheNameAndTheFields) {
    _RANKENTRY source = entry(7, "ACE");
    _RANKENTRY e;
    std::memset(&e, 0x5A, sizeof e);
    e.set(source, 4, 2, 0x01020304u, 3600u, 0x0105u);
    const uint8_t want[32] = {'A', 'C', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 2, 0,
                              0x04, 0x03, 0x02, 0x01, 0x10, 0x0E, 0, 0, 0x05, 0x01, 0, 0};
    EXPECT_EQ(std::memcmp(&e, want, sizeof want), 0);
}

// A source name that fills all 17 bytes (a damaged file) is cut so that the entry stays
// terminated, never through a double-byte character; an entry may take its own name.
TEST(RankEntry, SetKeepsTheNameTerminated) {
    const struct {
        const char* name17;  // exactly 17 bytes, no terminator in the record
        const char* kept;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},
        {"ABCDEFGHIJKLMNO\x82\xA0", "ABCDEFGHIJKLMNO"},     // the character at 15-16 would be split
        {"ABCDEFGHIJKLMN\x82\xA0Q", "ABCDEFGHIJKLMN\x82\xA0"},
    };
    for (const auto& c : cases) {
        _RANKENTRY source;
        source.init();
        std::memcpy(source.name, c.name17, 17);
        _RANKENTRY e;
        e.init();
        e.set(source, 0, 0, 0, 0, 1);
        EXPECT_STREQ(e.name, c.kept);
        source.set(source, 1, 1, 1, 1, 1);
        EXPECT_STREQ(source.name, c.kept);
    }
}
