// Typed text into the dialogs' CP932 fields, the number scans of their values, and
// the battle-record lines.
#include "tests/client/dialog_test_util.h"
#include "client/dialogs/battle_record_dialog.h"
#include "tests/client/shell/shell_test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each case goes through both accept_typed and an Edit_text field, which must keep the same bytes.
// The limit counts CP932 bytes, not characters: fifteen kana take 30 of the 31 bytes, and the
// sixteenth would need 32, so it is dropped whole.
TEST(DialogText, TypedTextIsKeptInCp932WithinTheFieldsBytes) {
    const struct {
        const char* typed;
        size_t limit;
        const char* kept;   // CP932 bytes
    } cases[] = {
        {"127.0.0.1", 31, "127.0.0.1"},
        {"say \"hi\"", 31, "say hi"},                                             // '"' would end a quoted value
        {"パイロット", 31, "\x83\x70\x83\x43\x83\x8D\x83\x62\x83\x67"},
        {"ｱｲｳ", 31, "\xB1\xB2\xB3"},                                              // half-width katakana: one byte each
        {"a😀b한c", 31, "abc"},                                                    // no CP932 for these
        {"tab\there\n", 31, "tabhere"},                                           // control characters
        {"0123456789", 9, "012345678"},
        {"あいうえおかきくけこさしすせそた", 31, "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD"
                                              "\x82\xAF\x82\xB1\x82\xB3\x82\xB5\x82\xB7\x82\xB9\x82\xBB"},   // 15 of 16
        {"aあ", 2, "a"},                                                           // never half a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(accept_typed(c.typed, c.limit), c.kept);
        Edit_text field(c.limit);
        const bool unchanged = field.set_from_utf8(c.typed);
        // The return value tells whether the field reads back exactly as typed. A dropped
        // character makes it false, as does a cut at the limit: say "hi" comes back without its
        // quotes.
        EXPECT_EQ(unchanged, std::string(c.typed) == field.utf8());
        EXPECT_EQ(field.text, c.kept);
    }
    Edit_text name(31);
    EXPECT_TRUE(name.set_from_utf8("パイロット"));
    EXPECT_EQ(name.utf8(), "パイロット");
    EXPECT_FALSE(name.set_from_utf8("\"x"));
}

// Leading blanks and a sign are accepted, and the scan stops at the first character that is no
// digit, so 12abc gives 12. Without a digit, or beyond the int32 range, the scan fails.
TEST(DialogText, NumbersScanAsTheDialogsRead) {
    const struct {
        const char* text;
        bool scans;
        int32_t value;
    } cases[] = {
        {"15000", true, 15000}, {"  -5", true, -5},    {"+7", true, 7},       {"12abc", true, 12},
        {"abc", false, 0},      {"", false, 0},        {"-", false, 0},       {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},          {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(scan_decimal(c.text, v), c.scans) << c.text;
        if (c.scans) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    const struct {
        const char* text;
        bool scans;
        int32_t w, h;
    } sizes[] = {
        {"1024 x 768 ", true, 1024, 768}, {"800x600", true, 800, 600}, {" 640 x480", true, 640, 480},
        {"800 X 600", false, 0, 0},       {"1024 x", false, 0, 0},     {"x 600", false, 0, 0},
    };
    for (const auto& c : sizes) {
        // Both start at 1 so that a failed scan shows as 1 * 10000 + 1 = 10001. The "1024 x" case
        // has a readable width but no height, and even then the width must not be written.
        int32_t w = 1, h = 1;
        EXPECT_EQ(scan_size(c.text, w, h), c.scans) << c.text;
        // A text that does not scan leaves both as they were.
        EXPECT_EQ(w * 10000 + h, c.scans ? c.w * 10000 + c.h : 10001) << c.text;
    }
}

TEST(BattleRecordDialog, LinesShowEveryOtherEntryAndTotalsCannotOverflow) {
    Dialog_fixture f;
    // Entry 2 gets the counters 1 to 5 and appears as lines[1], while lines[0] stays at zero.
    for (int c = 0; c < 5; ++c) f.counter(2, c) = c + 1;     // machine 1's line
    f.counter(1, 1) = 500;                                    // not shown, but counted in the totals
    // The last entry of the record. Its 7 and the 5 of entry 2 make the 12 in the last column of
    // the totals, as 500 and 2 make 502.
    f.counter(39, 4) = 7;
    Battle_record_dialog d;
    d.open(f.record);
    EXPECT_EQ(d.lines[1], std::string(battle_record_machine_name(1)) +
                              "\t\tTypeA 使用回数   1   撃墜数     2   墜落数     3 勝敗数     4 勝     5 敗\n\n");
    EXPECT_EQ(d.lines[0], "MK-01\t\tTypeA 使用回数   0   撃墜数     0   墜落数     0 勝敗数     0 勝     0 敗\n\n");
    const std::string rule(102, '-');
    EXPECT_EQ(d.totals, rule +
                            "\n\n合計\t\t参戦数     1   撃墜数    502   墜落数     3 勝敗数     4 勝    12 敗");

    // Counters from an edited save file: the totals stop at the largest value.
    for (int e = 0; e < 40; ++e) f.counter(e, 1) = std::numeric_limits<int32_t>::max();
    // The texts are built from the record on opening, so the changed counters need a second open.
    // Forty times the int32 maximum has to come out as that maximum, not wrapped.
    d.open(f.record);
    EXPECT_NE(d.totals.find("撃墜数    2147483647"), std::string::npos) << d.totals;
    // The network tab sums the same record into its own, differently spaced text, and has to stop
    // at the same bound.
    f.dialog.select_tab(TAB_NETWORK);
    EXPECT_EQ(f.dialog.network.totals, "撃墜数   2147483647   墜落数    3   勝敗数    4 勝    12 敗");

    // Reset clears the caller's record itself and renews the totals text without another open.
    d.reset(f.record);
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // array type.
    EXPECT_EQ(f.record, (std::array<uint8_t, SAVE_BLOCK3_SIZE>{}));
    EXPECT_NE(d.totals.find("参戦数     0"), std::string::npos);
}

TEST(BattleRecordDialog, ANewPlayerHasNothingInTheTotals) {
    // No save file yet: the record as the client holds it after start-up.
    Headless_shell h("newplayer");
    ASSERT_TRUE(h.shell->start_up());
    Dialog_fixture f;
    // Replaces the fixture's own zeroed record with the one start-up left, so the zero totals
    // below test start-up and not the fixture.
    f.record = h.scene.battle_records;
    Battle_record_dialog d;
    d.open(f.record);
    const std::string rule(102, '-');
    EXPECT_EQ(d.totals, rule + "\n\n合計\t\t参戦数     0   撃墜数     0   墜落数     0 勝敗数     0 勝     0 敗");
    f.dialog.select_tab(TAB_NETWORK);
    EXPECT_EQ(f.dialog.network.totals, "撃墜数    0   墜落数    0   勝敗数    0 勝     0 敗");
    h.shell->shutdown(1);
}

} // namespace
