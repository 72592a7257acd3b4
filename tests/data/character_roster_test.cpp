// Loading a character's data files into the roster: variants that count, numbers
// checked against the slots, voices only where sound is on.
#include "data/chara/character_roster.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes a complete small character to disk, loads it into a roster and checks the lookups
// together with the console lines the load prints. The load returns the character number, or -1
// when nothing was taken in. The voice player passed in decides whether voices are registered: the
// null player and one with voices disabled leave them empty, the recording one notes each load and
// play. Variants A to D are looked up as 0 to 3.
class Roster : public data_test::Temp_folder_test {
protected:
    // Names are relative to the character folder, and writing a name again replaces its file.
    static void put(const std::string& name, const std::string& text) {
        data_test::write_file("trchara_d/" + name, text);
    }
    // A character with variants A, B and C listed; B's status file does not exist.
    static void put_character(int number, const char* definition = "def.txt") {
        // The number decides the slot the character goes to. B's missing status file costs one
        // console line in a load that reaches it, which the line counts in the tests include.
        put(definition, "def\n"
                        "Character_NO " + std::to_string(number) + "\n"
                        "Character_StatusA a st_a.txt\n"
                        "Character_StatusB b st_missing.txt\n"
                        "Character_StatusC c st_c.txt\n"
                        "Character_CVList l cv.txt\n"
                        "Character_CVA a cva.txt\n"
                        "Character_CVC c cvc.txt\n"
                        "CharactorTexterFileList 0 {\n x.png y.png\n}\n"
                        "CharactorTexterFileList 1 {\n x.png z.png\n}\n");
        put("st_a.txt", "st\nmax_hp 700\nmove_speed 5\nhit_weight 1\n");
        // C's status leaves out move_speed, so a value there can only have come from A.
        put("st_c.txt", "st\nmax_hp 900\nhit_weight 1\n");
        put("cv.txt", "cv\nCVID 1000 PackName trchara FileName a.ogg Buffer 2\n"
                      "CVID 1001 PackName trchara FileName b.ogg Buffer 1\n");
        put("cva.txt", "cfg\nvoice M_ATTACK1 0 2 1000 1001\n");
        // Id 1500 is missing from the voice list above, which makes a load with sound report it.
        // C's attack line names one id, so the voice played for it is certain, while A's names
        // two.
        put("cvc.txt", "cfg\nvoice M_ATTACK1 0 1 1001\nvoice M_WIN1_CV 0 1 1500\n");
    }
};

TEST_F(Roster, OnlyVariantsThatLoadedCountAndLaterOnesInherit) {
    put_character(3);
    Character_roster roster;
    Null_voice_player server;
    std::string out = data_test::console_of([&] { EXPECT_EQ(roster.load_character_files("def.txt", server), 3); });
    EXPECT_EQ(data_test::line_count(out), 1) << out;
    EXPECT_NE(out.find("variant B"), std::string::npos) << out;
    // The count is not an upper bound for the index: A and C give 2, yet C is found at index 2. A
    // loop running below the count would miss it.
    EXPECT_EQ(roster.variant_count(3), 2);
    EXPECT_EQ(roster.colour_count(3), 2);
    ASSERT_NE(roster.status(3, 0), nullptr);
    ASSERT_NE(roster.status(3, 2), nullptr);
    EXPECT_EQ(roster.status(3, 1), nullptr);
    EXPECT_EQ(roster.status(3, 3), nullptr);
    EXPECT_EQ(roster.status(3, 0)->max_hp, 700);
    EXPECT_EQ(roster.status(3, 2)->max_hp, 900);
    EXPECT_EQ(roster.status(3, 2)->move_speed, 5.0f);  // C inherits from A
    // Without sound no voice is loaded.
    EXPECT_TRUE(roster.voices(3, 0)->entries.empty());
}

TEST_F(Roster, LookupsRefuseNumbersOutsideTheTables) {
    put_character(3);
    Character_roster roster;
    Null_voice_player server;
    roster.load_character_files("def.txt", server);
    const struct {
        // The rows cover numbers below and beyond both tables, and characters 0 and 13, for which
        // nothing was loaded.
        int32_t character, variant;
    } cases[] = {{-1, 0}, {14, 0}, {255, 0}, {3, -1}, {3, 4}, {0, 0}, {13, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(roster.status(c.character, c.variant), nullptr) << c.character << "/" << c.variant;
        // Character 3 is loaded and would be found, so its rows, which test the variant, ask for
        // 99 here instead.
        EXPECT_EQ(roster.character(c.character == 3 ? 99 : c.character), nullptr);
    }
    EXPECT_EQ(roster.voices(3, 4), nullptr);
    EXPECT_EQ(roster.variant_count(14), 0);
}

TEST_F(Roster, CharacterNumberWithoutASlotIsSkipped) {
    put_character(20);
    Character_roster roster;
    Null_voice_player server;
    std::string out = data_test::console_of([&] { EXPECT_EQ(roster.load_character_files("def.txt", server), -1); });
    // One line only: going on to the status files would have added another for variant B.
    EXPECT_EQ(data_test::line_count(out), 1) << out;
    // Every slot is checked, so a number folded into the table, such as 20 - 14 = 6, would be
    // noticed.
    for (int c = 0; c < CHARACTER_SLOTS; ++c) EXPECT_EQ(roster.character(c), nullptr);
    // A definition that does not exist is skipped quietly.
    out = data_test::console_of([&] { EXPECT_EQ(roster.load_character_files("none.txt", server), -1); });
    EXPECT_TRUE(out.empty());
}

TEST_F(Roster, VoicesRegisterAndConfigurationsLoadWithSound) {
    put_character(1);
    Character_roster roster;
    Recording_voice_player sound;
    std::string out = data_test::console_of([&] { roster.load_character_files("def.txt", sound); });
    // Variant B's status and the id 1500 that the list does not register.
    EXPECT_EQ(data_test::line_count(out), 2) << out;
    EXPECT_NE(out.find("1500"), std::string::npos) << out;
    // Both entries of the voice list are loaded, in list order. ASSERT guards the index on the
    // next line.
    ASSERT_EQ(sound.loads.size(), 2u);
    EXPECT_EQ(sound.loads[1].file, "b.ogg");
    EXPECT_EQ(roster.voices(1, 0)->entries.size(), 1u);
    EXPECT_EQ(roster.voices(1, 1)->entries.size(), 0u);  // B lists no configuration
    // The line naming the unregistered id 1500 still counts as an entry.
    EXPECT_EQ(roster.voices(1, 2)->entries.size(), 2u);
    // Cleared so that the count below covers this one call alone.
    sound.plays.clear();
    roster.voices(1, 2)->play_motion_voice(0x103, {}, {}, {}, sound);
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0].id, 1001);

    // With the voice setting off nothing is registered.
    Character_roster quiet;
    Recording_voice_player off;
    // Must be set before the load, since that is when voices are registered.
    off.voices_enabled = false;
    data_test::console_of([&] { quiet.load_character_files("def.txt", off); });
    EXPECT_TRUE(off.loads.empty());
    EXPECT_TRUE(quiet.voices(1, 0)->entries.empty());
}

TEST_F(Roster, ALaterDefinitionOfTheSameNumberReplacesTheFirst) {
    put_character(2, "one.txt");
    put("two.txt", "def\nCharacter_NO 2\nCharacter_StatusD d st_c.txt\n");
    Character_roster roster;
    Null_voice_player server;
    // The output of this load is dropped, so out below holds the lines of the second load alone.
    data_test::console_of([&] { roster.load_character_files("one.txt", server); });
    const std::string out = data_test::console_of([&] { roster.load_character_files("two.txt", server); });
    EXPECT_EQ(data_test::line_count(out), 1) << out;
    EXPECT_EQ(roster.variant_count(2), 1);   // never more variants than a definition lists
    // Variant A came from the first definition. The new one takes the slot whole instead of being
    // merged into it.
    EXPECT_EQ(roster.status(2, 0), nullptr);
    ASSERT_NE(roster.status(2, 3), nullptr);
    EXPECT_EQ(roster.status(2, 3)->max_hp, 900);
}

TEST_F(Roster, ColourCountKeepsTheLowEightBits) {
    std::string text = "def\nCharacter_NO 0\n";
    // The remainder keeps the indices within 0 to 15 while the number of blocks runs to 300.
    for (int i = 0; i < 300; ++i) text += "CharactorTexterFileList " + std::to_string(i % 16) + " {\n}\n";
    put("def.txt", text);
    Character_roster roster;
    Null_voice_player server;
    // Here 0 is the character's number and means success; a refused load gives -1. Having no
    // variants does not make the load fail.
    ASSERT_EQ(roster.load_character_files("def.txt", server), 0);
    // 300 - 256 = 44.
    EXPECT_EQ(roster.colour_count(0), 44);
    EXPECT_EQ(roster.variant_count(0), 0);
}

} // namespace
