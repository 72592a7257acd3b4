// Character definition files: every key into its field, colour blocks, the lines
// of the wrong shape, and a file that cannot be read.
#include "data/chara/chara_file.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds small definition texts through the parser and reads the filled record back field by field.
// load() first writes the text to disk, then parses it by its bare name, so every case goes
// through real file reading. The caller owns the record, and a load changes only what its file
// names, which lets one test stack two files. Tests that need independent cases therefore start
// each one with a new record.
class CharaFile : public data_test::Temp_folder_test {
protected:
    // Writes a definition into the loose folder of "trchara" and loads it.
    bool load(const std::string& text, _CHARFILE_DATA& out, const char* name = "filelist_00.txt") {
        data_test::write_file(std::string("trchara_d/") + name, text);
        return parser.load(name, out);
    }
    // Shared by the loads of one test; GoogleTest builds a new fixture, and so a new parser, for
    // each test.
    Chara_file parser;
};

TEST_F(CharaFile, EveryKeyLandsInItsField) {
    // Quoted and bare words are mixed on purpose: quotes let a label such as "Type A" hold a space
    // and are not stored. Status B is left out so that its slot can be seen to stay empty.
    const std::string text =
        "Character file\n"
        "Character_NO 3\n"
        "Character_Version 12\n"
        "Character_StatusA \"Type A\" \"st_a.txt\"\n"
        "Character_StatusC \"Type C\" \"st_c.txt\"\n"
        "Character_mki a \"m.mki\"\n"
        "Character_mix a m.mix\n"
        "Character_mkm a m.mkm\n"
        "Character_mqo a m.mqo\n"
        "Character_hit a hit.mqo\n"
        "Character_CVList a cv.txt\n"
        "Character_CVA a cva.txt\n"
        "Character_CVD a cvd.txt\n"
        "Character_m_mqo a mm.mqo\n"
        "Character_m_mki a mm.mki\n"
        "Character_s_mqo a sm.mqo\n"
        "Character_s_mki a sm.mki\n"
        "CharactorTexterFileList 1 {\n"
        "\t\"body.png\" \"body_red.png\"\n"
        "\tObjectSelecter \"head\" \"0|1\"\n"
        "\t\"arm.png\" \"arm_red.png\"\n"
        "}\n";
    _CHARFILE_DATA d;
    ASSERT_TRUE(load(text, d));
    EXPECT_EQ(d.character_no, 3);
    EXPECT_EQ(d.version, 12);
    // The letter at the end of the key picks the slot: A is 0 and C is 2, and the gap at B is not
    // closed up.
    EXPECT_EQ(d.has_status[0], 1);
    EXPECT_EQ(d.has_status[1], 0);
    EXPECT_EQ(d.has_status[2], 1);
    EXPECT_STREQ(d.status[0].label, "Type A");
    EXPECT_STREQ(d.status[2].file, "st_c.txt");
    // The CVA to CVD keys share the cv array by letter, so CVD lands in cv[3], while CVList has a
    // field of its own.
    const std::pair<const Chara_file_pair*, const char*> files[] = {
        {&d.mki, "m.mki"},   {&d.mix, "m.mix"},         {&d.mkm, "m.mkm"},     {&d.mqo, "m.mqo"},
        {&d.hit, "hit.mqo"}, {&d.cv_list, "cv.txt"},    {&d.cv[0], "cva.txt"}, {&d.cv[3], "cvd.txt"},
        {&d.m_mqo, "mm.mqo"}, {&d.m_mki, "mm.mki"},     {&d.s_mqo, "sm.mqo"},  {&d.s_mki, "sm.mki"},
    };
    for (const auto& [pair, file] : files) {
        EXPECT_STREQ(pair->file, file);
        EXPECT_STREQ(pair->label, "a");
    }
    EXPECT_EQ(d.cv[1].file[0], 0);
    // This counts blocks, not the highest index: the single block carries index 1 and the count is
    // still 1.
    EXPECT_EQ(d.colour_set_count, 1);
    const _COLORSET& set = d.colour_sets[1];
    // The selector line has three words and is not counted as a texture pair. ASSERT stops the
    // test here, before entries that were not filled are read.
    ASSERT_EQ(set.pair_count, 2);
    EXPECT_STREQ(set.textures[0].texture, "body.png");
    EXPECT_STREQ(set.textures[1].replacement, "arm_red.png");
    // The selector is found wherever it stands in the block.
    EXPECT_STREQ(set.selector_group, "head");
    // The variant text is kept as written; the parser does not split it at the bar.
    EXPECT_STREQ(set.selector_variant, "0|1");
    EXPECT_EQ(d.colour_sets[0].pair_count, 0);
}

TEST_F(CharaFile, LinesOfTheWrongShapeAndOddValues) {
    // Character_NO keeps one byte, so 258 = 256 + 2 reads 2 and -1 reads 255.
    const struct {
        const char* line;
        int32_t character_no;
        int32_t version;
        const char* mki_file;
    } cases[] = {
        {"Character_mki \"m.mki\"", 0, 0, ""},        // a file without its label: ignored
        {"Character_mki a b c", 0, 0, ""},            // four tokens: ignored
        {"Character_NO 258", 2, 0, ""},               // low 8 bits
        {"Character_NO -1", 255, 0, ""},
        {"Character_NO x", 0, 0, ""},                 // not a number reads 0
        {"Character_NO 3 4", 0, 0, ""},               // three tokens: no number line
        {"Character_Version 99999999999", 0, 0, ""},  // beyond 32 bits reads 0
        {"character_no 4", 0, 0, ""},                 // keys are compared exactly
    };
    for (const auto& c : cases) {
        // A new parser and record for every row, because a load keeps the fields its file does not
        // name and an ignored line would otherwise show the value of an earlier row.
        Chara_file fresh;
        _CHARFILE_DATA d;
        data_test::write_file("trchara_d/case.txt", std::string("head\n") + c.line + "\n");
        // A line of the wrong shape does not fail the load; it only leaves its field alone.
        ASSERT_TRUE(fresh.load("case.txt", d)) << c.line;
        EXPECT_EQ(d.character_no, c.character_no) << c.line;
        EXPECT_EQ(d.version, c.version) << c.line;
        EXPECT_STREQ(d.mki.file, c.mki_file) << c.line;
    }
}

TEST_F(CharaFile, ColourBlocksCountEveryBlockAndKeepTheLastOfAnIndex) {
    std::string text = "head\n"
                       "CharactorTexterFileList 2 {\n a.png first.png\n}\n"
                       "CharactorTexterFileList 2 {\n a.png second.png\n}\n"
                       "CharactorTexterFileList 16 {\n a.png dropped.png\n}\n"
                       "CharactorTexterFileList 258 {\n a.png wrapped.png\n}\n"
                       "CharactorTexterFileList {\n a.png zero.png\n}\n"
                       "OtherBlock 0 {\n Character_NO 9\n}\n"
                       "CharactorTexterFileList 5 {\n";
    // Eighteen pairs, two more than a block holds. The lines of one and of four words added after
    // them are no pairs either.
    for (int i = 0; i < 18; ++i) text += " t" + std::to_string(i) + ".png r" + std::to_string(i) + ".png\n";
    text += " one_token\n a b c d\n}\n";
    _CHARFILE_DATA d;
    ASSERT_TRUE(load(text, d));
    // The six are index 2 twice, 16, 258, the block without an index, and 5. OtherBlock has
    // another key and does not count.
    EXPECT_EQ(d.colour_set_count, 6);   // dropped blocks count too
    EXPECT_STREQ(d.colour_sets[2].textures[0].replacement, "wrapped.png");  // 258 is index 2, read last
    EXPECT_STREQ(d.colour_sets[0].textures[0].replacement, "zero.png");     // no index reads 0
    EXPECT_EQ(d.character_no, 0);       // a declined block's lines are not read
    EXPECT_EQ(d.colour_sets[5].pair_count, 16);  // the seventeenth pair on is ignored
    EXPECT_STREQ(d.colour_sets[5].textures[15].texture, "t15.png");
}

TEST_F(CharaFile, LongTextsAreCutAndTerminated) {
    // With its extension the file name has 44 characters. Both fields keep 31, so the extension is
    // lost as well. Building a std::string from the field relies on the terminator being there.
    const std::string long_name(40, 'n');
    _CHARFILE_DATA d;
    ASSERT_TRUE(load("head\nCharacter_mqo \"" + long_name + "\" \"" + long_name + ".mqo\"\n", d));
    EXPECT_EQ(std::string(d.mqo.label), std::string(31, 'n'));
    EXPECT_EQ(std::string(d.mqo.file), std::string(31, 'n'));
}

TEST_F(CharaFile, MissingFileLeavesTheRecordAndASecondFileInherits) {
    _CHARFILE_DATA d;
    // The pattern makes any write by the failed load visible: an untouched 32-bit field reads
    // 0x3C3C3C3C. The cast to void* keeps the compiler from warning about memset on a class type.
    std::memset(static_cast<void*>(&d), 0x3C, sizeof d);
    EXPECT_FALSE(parser.load("nothing.txt", d));
    EXPECT_EQ(d.character_no, 0x3C3C3C3C);
    ASSERT_TRUE(load("head\nCharacter_NO 4\nCharacter_mqo a one.mqo\n", d, "one.txt"));
    // The second file has no Character_NO, so the 4 of the first stays while the mqo entry is
    // replaced.
    ASSERT_TRUE(load("head\nCharacter_mqo a two.mqo\n", d, "two.txt"));
    EXPECT_EQ(d.character_no, 4);
    EXPECT_STREQ(d.mqo.file, "two.mqo");
}

} // namespace
