/*
 * Exercises archive loading from end to end: the helpers build an archive image in memory with the
 * project's own writer, the tests put it in a temporary folder as a file, and loads go through the
 * registry. A load looks in the archive first and then in a folder named after it with "_d" added,
 * so most tests control which of the two exists. Damage is made by patching a finished image, and
 * the console output counts as part of the result. The registry keeps archives open between loads,
 * so the order of writing, loading and closing matters. The last two tests compare writer and
 * loader with fixture files.
 */
#include "data/pack.h"

#include "data/pack_write.h"
#include "data_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using data_test::bytes_of;
using data_test::console_of;
using data_test::line_count;
using data_test::read_file;
using data_test::write_file;

namespace {

// Copies the characters without a terminator, so sizes compare directly with the string's length.
std::vector<uint8_t> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A linear congruential generator: the same seed gives the same bytes in each run. The unsigned
// arithmetic wraps at 32 bits by definition, and the top byte is taken because the low bits of
// such a generator repeat after short periods.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

// Gives 4,890 bytes of repetitive text, which deflate shrinks well. The tabs and CR LF pairs must
// come back unchanged, so any newline translation would show.
std::string long_text() {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\tvertex " + std::to_string(i) + " 1.0 2.0 3.0\r\n";
    return s;
}

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
// After a failed build the caller goes on with whatever the image holds.
std::vector<uint8_t> archive_of(const std::vector<qv::Pack_source>& sources) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(qv::build_pack_archive(sources, image, error)) << error;
    return image;
}

// Copied out with memcpy, as a record inside the byte vector has no guaranteed alignment. The
// index is not checked: i must be below the number of entries in the image.
Pack_directory_record record(const std::vector<uint8_t>& image, size_t i) {
    Pack_directory_record r;
    std::memcpy(&r, image.data() + PACK_HEADER_SIZE + i * PACK_RECORD_SIZE, sizeof r);
    return r;
}

void set_record(std::vector<uint8_t>& image, size_t i, const Pack_directory_record& r) {
    std::memcpy(image.data() + PACK_HEADER_SIZE + i * PACK_RECORD_SIZE, &r, sizeof r);
}

class Pack : public data_test::Temp_folder_test {
protected:
    // "pk" with a stored text, a zlib text and incompressible noise.
    std::vector<qv::Pack_source> sources() {
        // The order is part of the contract: tests address these entries by directory index, 0 for
        // plain.txt, 1 for packed.txt and 2 for noise.bin.
        return {
            {"plain.txt", text_bytes(long_text()), qv::Pack_method::stored, ""},
            {"packed.txt", text_bytes(long_text()), qv::Pack_method::zlib, ""},
            {"noise.bin", noise(3000, 7), qv::Pack_method::automatic, ""},
        };
    }

    // The archive of sources() with directory record i changed.
    template <class F>
    std::vector<uint8_t> with_record(size_t i, F change) {
        // Only the directory record changes; the entry data and the file's length stay as built,
        // so the record contradicts otherwise good contents.
        auto image = archive_of(sources());
        auto r = record(image, i);
        change(r);
        set_record(image, i, r);
        return image;
    }

    // Loads archive:entry and expects false and exactly one console line.
    void expect_refused(const char* archive, const char* entry) {
        // Call this before a loose copy of the entry exists, since the load would then succeed,
        // and only once for the same damage, since a repeated report is silent.
        Pack_data h;
        std::string out = console_of([&] { EXPECT_FALSE(pack_registry().load(archive, entry, h)); });
        EXPECT_EQ(line_count(out), 1) << out;
        EXPECT_FALSE(h.loaded());
    }
};

} // namespace

TEST_F(Pack, BothMethodsLoadByteIdenticalToTheLooseFiles) {
    const auto src = sources();
    write_file("pk", archive_of(src));
    for (const auto& s : src) write_file("pk_d/" + s.name, s.bytes);

    // The noise entry asks for the automatic method and is expected to end up stored, as deflate
    // gains nothing on it.
    const uint32_t methods[] = {PACK_METHOD_STORED, PACK_METHOD_ZLIB, PACK_METHOD_STORED};
    for (size_t i = 0; i < src.size(); ++i) {
        Pack_data packed, loose;
        ASSERT_TRUE(pack_registry().load("pk", src[i].name, packed));
        ASSERT_TRUE(load_loose_file("pk", src[i].name, loose));
        ASSERT_NE(packed.entry(), nullptr);
        EXPECT_EQ(packed.entry()->method, methods[i]) << src[i].name;
        // A loose file has no directory entry, so a null entry() tells which of the two sources
        // served a load.
        EXPECT_EQ(loose.entry(), nullptr);
        EXPECT_EQ(packed.position, 0u);
        EXPECT_EQ(bytes_of(packed), bytes_of(loose)) << src[i].name;
        EXPECT_EQ(bytes_of(packed), src[i].bytes) << src[i].name;
    }
}

TEST_F(Pack, MissingEntryAndMissingArchiveUseTheLooseFolder) {
    write_file("pk", archive_of(sources()));
    write_file("pk_d/only.txt", "loose");
    write_file("gone_d/x.txt", "no archive");
    Pack_data h;
    std::string out = console_of([&] { ASSERT_TRUE(pack_registry().load("pk", "only.txt", h)); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(bytes_of(h), text_bytes("loose"));
    EXPECT_EQ(h.entry(), nullptr);
    // The handle still holds the previous file here; loading into it again must replace those
    // bytes.
    out = console_of([&] { ASSERT_TRUE(pack_registry().load("gone", "x.txt", h)); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(bytes_of(h), text_bytes("no archive"));
    // An entry found in neither place is an ordinary miss: false, but no console line, unlike
    // damage.
    out = console_of([&] { EXPECT_FALSE(pack_registry().load("pk", "nothing.txt", h)); });
    EXPECT_EQ(out, "");
}

TEST_F(Pack, ArchiveEntryWinsOverTheLooseFile) {
    write_file("pk", archive_of(sources()));
    write_file("pk_d/plain.txt", "the loose copy");
    Pack_data h;
    ASSERT_TRUE(pack_registry().load("pk", "plain.txt", h));
    EXPECT_EQ(bytes_of(h), text_bytes(long_text()));
}

TEST_F(Pack, NamesInFoldersAndAnyCase) {
    write_file("Map/Map00", archive_of({{"map00.mqo", text_bytes("stage"), qv::Pack_method::automatic, ""}}));
    write_file("Map/Map00_D/Sky.PNG", "sky");
    Pack_data h;
    // The archive is asked for with a backslash and in lower case, yet has to be found as
    // Map/Map00. The loose folder and the file in it are matched the same way below.
    ASSERT_TRUE(pack_registry().load("map\\map00", "map00.mqo", h));
    EXPECT_EQ(bytes_of(h), text_bytes("stage"));
    ASSERT_TRUE(pack_registry().load("map\\map00", "sky.png", h));
    EXPECT_EQ(bytes_of(h), text_bytes("sky"));
    // Entry names inside the archive stay case-sensitive.
    EXPECT_FALSE(pack_registry().load("map\\map00", "MAP00.MQO", h));
}

TEST_F(Pack, LooseNamesThatClimbOutAreRefused) {
    write_file("secret.txt", "outside");
    write_file("pk_d/in.txt", "inside");
    Pack_data h;
    // From pk_d this name leads to secret.txt, which does exist, so the false result cannot come
    // from a missing file.
    std::string out = console_of([&] { EXPECT_FALSE(pack_registry().load("pk", "..\\secret.txt", h)); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_FALSE(load_loose_file("pk", "..\\..\\etc\\passwd", h));
}

TEST_F(Pack, BadMagicIsNeverUsedAndTriedAgain) {
    auto image = archive_of(sources());
    // The last of the eight magic bytes, so a comparison that stops early would accept the file.
    image[7] = 'X';
    write_file("pk", image);
    expect_refused("pk", "plain.txt");
    write_file("pk_d/plain.txt", "folder");
    Pack_data h;
    std::string out = console_of([&] { ASSERT_TRUE(pack_registry().load("pk", "plain.txt", h)); });
    EXPECT_EQ(out, "");  // the archive is tried again (quietly: said once), then the folder serves
    EXPECT_EQ(bytes_of(h), text_bytes("folder"));
    EXPECT_EQ(pack_registry().find("pk"), nullptr);
}

TEST_F(Pack, ADamagedArchiveSaysSoOncePerRun) {
    auto bad_magic = archive_of(sources());
    bad_magic[0] = 'W';
    write_file("bad", bad_magic);
    // Entry 1 inflates to fewer bytes than it declares; entry 0 has an unknown method.
    auto bad_entries = with_record(1, [](auto& r) { r.stored_size /= 2; });
    auto r0 = record(bad_entries, 0);
    r0.method = 7;
    set_record(bad_entries, 0, r0);
    write_file("pk", bad_entries);
    // Four loads meet three damages: the wrong magic, the cut zlib data and the unknown method.
    // noise.bin is intact and must load in each round although its neighbours are damaged.
    const char* const loads[][2] = {{"bad", "plain.txt"}, {"pk", "packed.txt"}, {"pk", "plain.txt"}, {"pk", "noise.bin"}};
    // Every load tries the files again (the registry is closed in between, as after a
    // stage import); only the first round says anything: one line per damage.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string out = console_of([&] {
            for (const auto& l : loads) {
                Pack_data h;
                EXPECT_EQ(pack_registry().load(l[0], l[1], h), std::string(l[1]) == "noise.bin") << l[0] << l[1];
            }
        });
        EXPECT_EQ(line_count(out), round == 0 ? 3 : 0) << out;
        if (round == 0) {
            EXPECT_NE(out.find("pack bad: not a VEXOPACK archive"), std::string::npos) << out;
            EXPECT_NE(out.find("Z FAIL"), std::string::npos) << out;
            EXPECT_NE(out.find("pack pk: entry plain.txt: unknown method"), std::string::npos) << out;
        }
        // Closes the open archives, but what has already been reported must outlive this, or the
        // later rounds would print again.
        pack_registry_delete();
    }
    // A file put in the damaged one's place is a new file: its damage is said again.
    bad_magic.push_back(0);
    // The magic is still wrong; the added byte makes the file differ in length from the one
    // already reported.
    write_file("bad", bad_magic);
    expect_refused("bad", "plain.txt");
}

TEST_F(Pack, CountPastTheFileIsRefused) {
    auto image = archive_of(sources());
    const uint32_t count = 1000000;
    // The entry count sits right after the eight magic bytes. A directory of a million records
    // would reach far beyond this small file.
    std::memcpy(image.data() + 8, &count, 4);
    write_file("pk", image);
    expect_refused("pk", "plain.txt");
    write_file("short", std::vector<uint8_t>(PACK_MAGIC, PACK_MAGIC + 8));  // no count at all
    expect_refused("short", "plain.txt");
}

TEST_F(Pack, OffsetPastTheEndIsRefused) {
    const size_t size = archive_of(sources()).size();
    // The smallest possible overrun: in a file of 1,000 bytes with 100 stored, the offset becomes
    // 901 and the entry ends at 1,001.
    write_file("pk", with_record(0, [size](auto& r) { r.offset = static_cast<uint32_t>(size - r.stored_size + 1); }));
    expect_refused("pk", "plain.txt");
    // The other entries of the archive stay usable.
    Pack_data h;
    EXPECT_TRUE(pack_registry().load("pk", "packed.txt", h));
}

TEST_F(Pack, TruncatedZlibIsRefused) {
    // The shortened range still lies inside the file, so a bounds check passes and only inflating
    // reveals the damage.
    write_file("pk", with_record(1, [](auto& r) { r.stored_size /= 2; }));
    expect_refused("pk", "packed.txt");
}

TEST_F(Pack, OversizeFullSizeIsRefused) {
    write_file("pk", with_record(1, [](auto& r) { r.full_size = 0xFFFFFFF0u; }));
    expect_refused("pk", "packed.txt");
    // Below the global cap but beyond what deflate can expand to.
    write_file("pk2", with_record(1, [](auto& r) {
                   // Exceeds stored_size * PACK_MAX_ZLIB_RATIO + PACK_ZLIB_SLACK by exactly
                   // stored_size. A second archive name keeps this case apart from the one already
                   // opened and reported.
                   r.full_size = r.stored_size * (PACK_MAX_ZLIB_RATIO + 1) + PACK_ZLIB_SLACK;
               }));
    expect_refused("pk2", "packed.txt");
}

TEST_F(Pack, StoredEntryWhoseSizesDifferIsRefused) {
    // Stored data is a plain copy, so its two sizes must agree; even one byte of difference is
    // refused.
    write_file("pk", with_record(0, [](auto& r) { r.full_size = r.stored_size + 1; }));
    expect_refused("pk", "plain.txt");
}

TEST_F(Pack, UnknownMethodFallsBackToTheLooseFile) {
    write_file("pk", with_record(0, [](auto& r) { r.method = 2; }));
    expect_refused("pk", "plain.txt");
    // Written only after the refusal was checked, because from here on the load succeeds.
    write_file("pk_d/plain.txt", "loose");
    Pack_data h;
    console_of([&] { ASSERT_TRUE(pack_registry().load("pk", "plain.txt", h)); });
    EXPECT_EQ(bytes_of(h), text_bytes("loose"));
}

TEST_F(Pack, FileShrinkingUnderAnOpenArchiveIsAShortRead) {
    auto image = archive_of(sources());
    write_file("pk", image);
    Pack_data h;
    ASSERT_TRUE(pack_registry().load("pk", "packed.txt", h));  // opens the archive
    // Leaves ten bytes of noise.bin. The archive is already open with its directory read, so the
    // record still looks valid and only the read itself comes up short.
    std::filesystem::resize_file("pk", record(image, 2).offset + 10);
    expect_refused("pk", "noise.bin");
}

TEST_F(Pack, FirstOfTwoEqualNamesWins) {
    write_file("pk", archive_of({{"same", text_bytes("first"), qv::Pack_method::automatic, ""},
                                 {"same", text_bytes("second"), qv::Pack_method::automatic, ""}}));
    Pack_data h;
    // The writer accepts duplicate names; the lookup has to settle on the lower directory index.
    ASSERT_TRUE(pack_registry().load("pk", "same", h));
    EXPECT_EQ(bytes_of(h), text_bytes("first"));
}

TEST_F(Pack, EmptyEntriesLoadWithSizeZero) {
    write_file("pk", archive_of({{"empty_stored", {}, qv::Pack_method::stored, ""},
                                 {"empty_zlib", {}, qv::Pack_method::zlib, ""}}));
    write_file("pk_d/empty_loose", "");
    for (const char* name : {"empty_stored", "empty_zlib", "empty_loose"}) {
        Pack_data h;
        // An empty entry is a success with size 0, so the return value, not the size, tells it
        // from a missing one.
        ASSERT_TRUE(pack_registry().load("pk", name, h)) << name;
        EXPECT_EQ(h.size, 0u) << name;
    }
}

TEST_F(Pack, LoadsShareOneBufferUntilTheLastRelease) {
    write_file("pk", archive_of(sources()));
    Pack_data a, b;
    ASSERT_TRUE(pack_registry().load("pk", "packed.txt", a));
    ASSERT_TRUE(pack_registry().load("pk", "packed.txt", b));
    EXPECT_EQ(a.data, b.data);
    ASSERT_NE(a.entry(), nullptr);
    EXPECT_EQ(a.entry()->handle_count, 2);
    const Pack_file* file = pack_registry().find("pk");
    ASSERT_NE(file, nullptr);
    // Two loads, one read: the second handle shares the cached buffer and only raises the count.
    EXPECT_EQ(file->read_count(), 1u);
    a.release();
    EXPECT_FALSE(a.loaded());
    a.release();  // a cleared handle: nothing happens
    EXPECT_EQ(b.entry()->handle_count, 1);
    b.release();
    // Zero although a was released twice: a cleared handle no longer counts, so the second call
    // took nothing away from b.
    EXPECT_EQ(file->entries()[1].handle_count, 0);
    EXPECT_EQ(file->entries()[1].cached, nullptr);
    Pack_data c;
    ASSERT_TRUE(pack_registry().load("pk", "packed.txt", c));
    EXPECT_EQ(file->read_count(), 2u);  // read from the file again
}

TEST_F(Pack, CloseAllKeepsTheDataOfALiveHandle) {
    write_file("pk", archive_of(sources()));
    Pack_data music;
    ASSERT_TRUE(pack_registry().load("pk", "packed.txt", music));
    std::string out = console_of([] { pack_registry_delete(); });
    EXPECT_EQ(out, "packed.txt::参照カウントが1ですがデータを消しときますよ\n");
    // The file is still on disk, so this shows that find reports open archives only and does not
    // open one.
    EXPECT_EQ(pack_registry().find("pk"), nullptr);
    // The handle still reads its bytes (ASan would see a freed buffer here).
    EXPECT_EQ(bytes_of(music), text_bytes(long_text()));
    EXPECT_EQ(music.entry(), nullptr);
    // A new load reopens the archive and reads afresh.
    Pack_data again;
    ASSERT_TRUE(pack_registry().load("pk", "packed.txt", again));
    // The old buffer is still alive, so the fresh one must have another address; releasing the old
    // handle next must leave the new data alone.
    EXPECT_NE(again.data, music.data);
    music.release();
    EXPECT_EQ(bytes_of(again), text_bytes(long_text()));
}

TEST_F(Pack, HandlesMoveAndReleaseOnDestruction) {
    write_file("pk", archive_of(sources()));
    {
        Pack_data a;
        ASSERT_TRUE(pack_registry().load("pk", "plain.txt", a));
        Pack_data b = std::move(a);
        EXPECT_FALSE(a.loaded());
        EXPECT_TRUE(b.loaded());
        // Moving hands the reference over without adding one, so the count stays at 1.
        EXPECT_EQ(b.entry()->handle_count, 1);
    }
    // Both handles are destroyed by now. Had the moved-from one released as well, the count would
    // have gone below zero.
    EXPECT_EQ(pack_registry().find("pk")->entries()[0].handle_count, 0);
}

TEST_F(Pack, TwoThreadsLoadAndReleaseTogether) {
    write_file("pk", archive_of(sources()));
    write_file("pk_d/loose.txt", "loose");
    auto work = [] {
        for (int i = 0; i < 200; ++i) {
            Pack_data a, b;
            EXPECT_TRUE(pack_registry().load("pk", "packed.txt", a));
            EXPECT_TRUE(pack_registry().load("pk", "loose.txt", b));
            EXPECT_EQ(a.size, long_text().size());
            // Closes in rounds 0, 50, 100 and 150 while this thread's own handles are still loaded
            // and the other thread may be in the middle of a load.
            if (i % 50 == 0) pack_registry().close_all();
        }
    };
    std::string out = console_of([&] {
        std::thread t(work);
        work();
        t.join();
    });
    (void)out;  // close_all may report a handle the other thread holds
    // Every handle was given back: no entry still counts one (one more load and
    // release first, as the last close_all may have closed the archive).
    {
        Pack_data again;
        ASSERT_TRUE(pack_registry().load("pk", "packed.txt", again));
    }
    ASSERT_NE(pack_registry().find("pk"), nullptr);
    for (const auto& e : pack_registry().find("pk")->entries()) EXPECT_EQ(e.handle_count, 0);
}

TEST(PackWrite, GoldenBytesOfTheFixtureFolder) {
    const std::string folder = QV_SOURCE_DIR "/tests/data/fixtures/pack_src";
    std::vector<qv::Pack_source> src;
    std::string error;
    ASSERT_TRUE(qv::collect_pack_folder(folder, src, error)) << error;
    std::vector<std::string> names;
    for (const auto& s : src) names.push_back(s.name);
    // Ascending byte order with bytes taken as unsigned, which puts 0x95 last. In that name the
    // second byte has the value of a backslash but belongs to a double-byte character, so it must
    // not be taken for a folder separator as in sub\gamma.txt.
    const std::vector<std::string> expected = {"alpha.txt", "beta.bin", "empty.dat", "sub\\gamma.txt", "tiny.txt",
                                               "\x95\x5C.txt"};
    EXPECT_EQ(names, expected);
    std::vector<uint8_t> image;
    ASSERT_TRUE(qv::build_pack_archive(src, image, error)) << error;
    // Compares the whole image, compressed data included, so a zlib that compresses differently
    // fails here even if the archive loads well.
    EXPECT_EQ(image, read_file(QV_SOURCE_DIR "/tests/data/fixtures/pack_src.vxp"));
}

class PackFixture : public data_test::Temp_folder_test {};

TEST_F(PackFixture, GoldenArchiveLoadsLikeItsFolder) {
    const std::string src = QV_SOURCE_DIR "/tests/data/fixtures/pack_src";
    // The fixture pair is copied under the names fx and fx_d, so that the archive and its loose
    // folder match the naming the loader expects.
    std::filesystem::copy_file(QV_SOURCE_DIR "/tests/data/fixtures/pack_src.vxp", "fx");
    std::filesystem::copy(src, "fx_d", std::filesystem::copy_options::recursive);
    const struct {
        const char* entry;
        uint32_t method;
    } entries[] = {{"alpha.txt", PACK_METHOD_ZLIB}, {"beta.bin", PACK_METHOD_STORED},
                   {"empty.dat", PACK_METHOD_STORED}, {"sub\\gamma.txt", PACK_METHOD_ZLIB},
                   {"tiny.txt", PACK_METHOD_STORED}, {"\x95\x5C.txt", PACK_METHOD_ZLIB}};
    for (const auto& e : entries) {
        Pack_data packed, loose;
        ASSERT_TRUE(pack_registry().load("fx", e.entry, packed)) << e.entry;
        ASSERT_TRUE(load_loose_file("fx", e.entry, loose)) << e.entry;
        ASSERT_NE(packed.entry(), nullptr);
        EXPECT_EQ(packed.entry()->method, e.method) << e.entry;
        EXPECT_EQ(bytes_of(packed), bytes_of(loose)) << e.entry;
    }
}
