/*
 * Checks how data paths, written with backslashes and CP932 bytes, become host paths. The first
 * tests cover the text conversion alone, which touches no files. The later ones write files
 * through the Temp_folder_test fixture and look them up by relative name, expecting back the
 * spelling on disk rather than the one asked for.
 */
#include "data/file_path.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

using data_test::console_of;
using data_test::line_count;
using data_test::write_file;
using namespace std::string_literals;

TEST(DataPath, SeparatorsBecomeSlashes) {
    std::string host;
    ASSERT_TRUE(qv::data_path_to_host("map\\map00.mqo", host));
    EXPECT_EQ(host, "map/map00.mqo");
    ASSERT_TRUE(qv::data_path_to_host("story/enemy\\enemy00A.txt", host));
    EXPECT_EQ(host, "story/enemy/enemy00A.txt");
    // Leading and inner "." parts, the doubled backslash and the trailing one all vanish, leaving
    // only a and b.
    ASSERT_TRUE(qv::data_path_to_host(".\\a\\\\.\\b\\", host));
    EXPECT_EQ(host, "a/b");
}

TEST(DataPath, TrailByte5CIsNotASeparator) {
    std::string host;
    // 表 is 95 5C in CP932; 示 is 8E A6.
    ASSERT_TRUE(qv::data_path_to_host("\x95\x5C.txt", host));
    EXPECT_EQ(host, "表.txt");
    ASSERT_TRUE(qv::data_path_to_host("dir\\\x95\x5C\x8E\xA6\\x.txt", host));
    EXPECT_EQ(host, "dir/表示/x.txt");
}

TEST(DataPath, RefusedPathsPrintOneLine) {
    // The s suffix keeps the NUL inside "a\0b"; a plain literal would convert to just "a".
    // "a\\\x95" ends on a lead byte with no trail byte.
    const std::string refused[] = {
        "",           "\\abs.txt",   "/abs.txt", "C:\\x.txt", "c:x.txt",
        "a\\..\\b",   "..",          "../x",     "a\\\x95",   "a\0b"s,
        "bad\xFD.txt",
    };
    for (const std::string& path : refused) {
        std::string host = "unchanged";
        std::string out = console_of([&] { EXPECT_FALSE(qv::data_path_to_host(path, host)) << path; });
        EXPECT_EQ(line_count(out), 1) << path << ": " << out;
        EXPECT_EQ(host, "unchanged");
    }
}

class FindHostFile : public data_test::Temp_folder_test {};

TEST_F(FindHostFile, FindsFilesWhateverTheirCase) {
    write_file("Data/Sub/File.TXT", "x");
    std::string found;
    ASSERT_TRUE(qv::find_host_file("data/sub/file.txt", found));
    EXPECT_EQ(found, "Data/Sub/File.TXT");
    ASSERT_TRUE(qv::resolve_data_file("DATA\\SUB\\FILE.txt", found));
    EXPECT_EQ(found, "Data/Sub/File.TXT");
    EXPECT_FALSE(qv::find_host_file("data/sub/other.txt", found));
    EXPECT_FALSE(qv::find_host_file("data/sub", found));  // a folder is not a file
}

TEST_F(FindHostFile, ExactNameFirstThenByteOrder) {
    write_file("x/a.txt", "lower");
    write_file("x/A.txt", "upper");
    std::string found;
    ASSERT_TRUE(qv::find_host_file("x/a.txt", found));
    EXPECT_EQ(found, "x/a.txt");
    // Neither file matches A.TXT exactly, so byte order decides: 'A' (0x41) sorts before 'a'
    // (0x61). This needs a case-sensitive file system to hold both files.
    ASSERT_TRUE(qv::find_host_file("x/A.TXT", found));
    EXPECT_EQ(found, "x/A.txt");
}

TEST_F(FindHostFile, Cp932NamesFindUtf8Files) {
    write_file("表.txt", "hyou");
    std::string found;
    ASSERT_TRUE(qv::resolve_data_file("\x95\x5C.txt", found));
    EXPECT_EQ(found, "表.txt");
}
