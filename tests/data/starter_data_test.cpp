// The build puts the generated starter data beside the programs.
#include "data/pack.h"
#include "data/text_block.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using data_test::read_file;

namespace {

// Checks the generated starter data in two ways. The fixture tests load entries by name through
// the pack registry and look at where each came from, how it was packed and what its text holds.
// The generator test runs the program itself twice into separate folders and compares the files
// byte for byte.
class StarterData : public data_test::Bin_folder_test {};

class Name_reader : public ModelImportBase {
public:
    std::string name;
    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override {
        if (tokens[0] != "Starter") return decline_block();
        // Parsing the block's range with this same reader brings its lines to read_line, which
        // fills name.
        parse(cursor, end);
        return true;
    }
    bool read_line(const Token_list& tokens, Line_pos&, Line_pos) override {
        return read_key_string(tokens, "name", name);
    }
};

} // namespace

TEST_F(StarterData, ArchiveHoldsBothMethodsAndTheFolderItsOwnFile) {
    const struct {
        const char* entry;
        uint32_t method;
    } entries[] = {{"starter.txt", PACK_METHOD_ZLIB},
                   {"readme.txt", PACK_METHOD_STORED},
                   {"pattern.bin", PACK_METHOD_ZLIB},
                   {"noise.bin", PACK_METHOD_STORED}};
    for (const auto& e : entries) {
        Pack_data h;
        ASSERT_TRUE(pack_registry().load("trchara", e.entry, h)) << e.entry;
        ASSERT_NE(h.entry(), nullptr) << e.entry;
        EXPECT_EQ(h.entry()->method, e.method) << e.entry;
        EXPECT_GT(h.size, 0u);
    }
    Pack_data loose;
    ASSERT_TRUE(pack_registry().load("trchara", "loose_only.txt", loose));
    EXPECT_EQ(loose.entry(), nullptr);
    // A successful load alone would not tell archive from folder, so the archive's own list must
    // lack the name as well.
    for (const Pack_entry& e : pack_registry().find("trchara")->entries()) EXPECT_NE(e.name_view(), "loose_only.txt");
}

TEST_F(StarterData, TextParsesWithItsCp932Name) {
    Text_lines lines;
    ASSERT_TRUE(load_text_lines(lines, "trchara", "starter.txt"));
    Name_reader r;
    parse_lines(lines, r);
    // Spelled as byte escapes, the expected name does not depend on this source's encoding.
    EXPECT_EQ(r.name, "\x83\x58\x83\x5E\x81\x5B\x83\x5E\x81\x5B");
}

TEST(StarterDataGenerator, SameBytesEveryRun) {
    // The process id keeps test programs running at once out of each other's folders.
    const auto base = std::filesystem::temp_directory_path() / ("qv_starter_" + std::to_string(getpid()));
    for (const char* run : {"a", "b"}) {
        std::filesystem::create_directories(base / run);
        const std::string command = std::string(QV_BIN_DIR "/make_starter_data ") + (base / run).string();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    for (const char* file : {"trchara", "trchara_d/loose_only.txt", "map/map00", "map/map01"}) {
        const auto a = read_file((base / "a" / file).string());
        // Two empty results would compare equal below.
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_EQ(a, read_file((base / "b" / file).string())) << file;
        // The build's own copy must match too, so stale output fails.
        EXPECT_EQ(a, read_file(std::string(QV_BIN_DIR "/") + file)) << file;
    }
    std::filesystem::remove_all(base);
}
