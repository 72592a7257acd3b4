/*
 * Checks the text-to-number readers against tables of texts with the expected result and value.
 * Some readers take the number at the start of a text and ignore what follows; others refuse a
 * text with anything before or after the number. Each reports through its return value and writes
 * the number to an output argument. Where refusals are tested, that argument is preset to a
 * marker, and a marker still in place shows that nothing was written. The tests share no state and
 * can run in any order.
 */
#include "data/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

// Leading blanks and one sign are accepted, and reading stops at the first character that is not a
// decimal digit, so "0x10" gives 0. A number outside 32 bits is refused and not cut to fit.
TEST(NumberParse, IntTakesTheLeadingNumber) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"42", true, 42},          {"-7", true, -7},
        {"+9", true, 9},           {"  12", true, 12},
        {"12abc", true, 12},       {"0x10", true, 0},
        {"007", true, 7},          {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},  {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"abc", false, 0},         {"", false, 0},
        {"-", false, 0},           {"+-5", false, 0},
        {"\"5\"", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 1234, so finding it afterwards proves that the reader did not write.
        int32_t out = 1234;
        EXPECT_EQ(parse_int32(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 1234) << c.text;
    }
}

TEST(NumberParse, UintRefusesNegativeAndOverflow) {
    uint32_t out = 5;
    EXPECT_TRUE(parse_uint32("4294967295", out));
    EXPECT_EQ(out, 4294967295u);
    // The call above left 4294967295 here. With 5 put back, the single check after the two
    // refusals covers both.
    out = 5;
    EXPECT_FALSE(parse_uint32("4294967296", out));
    // A minus sign is refused; wrapping would turn -1 into 4294967295, a value that looks valid.
    EXPECT_FALSE(parse_uint32("-1", out));
    EXPECT_EQ(out, 5u);
    EXPECT_TRUE(parse_uint32("17;", out));
    EXPECT_EQ(out, 17u);
}

// Unlike parse_int32, a number out of range counts as read: the nearer bound is stored and clamped
// is set. With bounds 0 and 255, "300" gives 255 with the flag, while "255" gives the same value
// without it. Only a text with no number fails.
TEST(NumberParse, ClampedIntStopsAtItsBounds) {
    struct Case {
        const char* text;
        int64_t low, high;
        bool ok;
        int64_t value;
        bool clamped;
    };
    // The 64-bit rows test the edges of the reader's own arithmetic. 18446744073709551616 is 2 to
    // the power 64 and would wrap to 0, and the size of INT64_MIN is one more than INT64_MAX, so
    // it cannot be built as a positive int64_t and then negated.
    const Case cases[] = {
        {"300", 0, 255, true, 255, true},
        {"255", 0, 255, true, 255, false},
        {"-1", 0, 255, true, 0, true},
        {"  70x", 0, 100, true, 70, false},
        {"+65536", 0, 65535, true, 65535, true},
        {"99999999999999999999999", INT32_MIN, INT32_MAX, true, INT32_MAX, true},
        {"-99999999999999999999999", INT32_MIN, INT32_MAX, true, INT32_MIN, true},
        {"9223372036854775807", INT64_MIN, INT64_MAX, true, INT64_MAX, false},
        {"-9223372036854775807", INT64_MIN, INT64_MAX, true, -INT64_MAX, false},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, true, INT64_MIN, false},
        {"18446744073709551616", INT64_MIN, INT64_MAX, true, INT64_MAX, true},
        {"abc", 0, 10, false, 0, false},
        {"-", 0, 10, false, 0, false},
        {"", 0, 10, false, 0, false},
    };
    for (const Case& c : cases) {
        int64_t out = 1234;
        bool clamped = false;
        EXPECT_EQ(parse_int_clamped(c.text, c.low, c.high, out, clamped), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 1234) << c.text;
        EXPECT_EQ(clamped, c.clamped) << c.text;
    }
}

// An exponent without digits is left out, so "1e" reads as 1, and hexadecimal is not known, so
// "0x1p3" stops at the x with 0. The two ends of the range differ: "1e39" is too large and
// refused, while "1e-50" is too small and reads as 0.
TEST(NumberParse, FloatReadsAsPercentF) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5f},         {"-0.25", true, -0.25f},
        {"+3", true, 3.0f},          {"1.", true, 1.0f},
        {".5", true, 0.5f},          {"1e3", true, 1000.0f},
        {"1e", true, 1.0f},          {"1.5e+2x", true, 150.0f},
        {"2.5f", true, 2.5f},        {"0x1p3", true, 0.0f},
        {"0.1", true, 0.1f},         {"3.4028235e38", true, 3.4028235e38f},
        {"1e-50", true, 0.0f},       {"1e-40", true, 1e-40f},
        {"1e39", false, 0},          {"inf", false, 0},
        {"nan", false, 0},           {".", false, 0},
        {"", false, 0},              {"-", false, 0},
        {"e5", false, 0},
    };
    for (const Case& c : cases) {
        float out = 77.0f;
        EXPECT_EQ(parse_float(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        } else {
            EXPECT_EQ(out, 77.0f) << c.text;
        }
    }
    // Negative zero compares equal to zero, so only signbit can show that the sign survived the
    // underflow.
    float neg = 1.0f;
    ASSERT_TRUE(parse_float("-1e-60", neg));
    EXPECT_TRUE(std::signbit(neg));
}

TEST(NumberParse, FloatRoundsOnceToSinglePrecision) {
    // Halfway between two floats: a double-then-float conversion would round twice.
    float out = 0;
    // The text lies just above 1 + 2^-24, the midpoint between 1 and the next float, so it must
    // round up. A double cannot hold the last digits and would keep the exact midpoint, which then
    // rounds to the even neighbour, 1.
    ASSERT_TRUE(parse_float("1.00000005960464477539062500000000001", out));
    EXPECT_EQ(out, 1.00000011920928955078125f);
    // 2^24 + 1 is an exact tie between 16777216 and 16777218 and goes to the even one.
    ASSERT_TRUE(parse_float("16777217", out));
    EXPECT_EQ(out, 16777216.0f);
}

TEST(NumberParse, Bool01) {
    bool out = false;
    EXPECT_TRUE(parse_bool01("1", out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(parse_bool01("0", out));
    EXPECT_FALSE(out);
    // The "0" above left false here, so true is set to reveal a reader that stores false when it
    // refuses.
    out = true;
    EXPECT_FALSE(parse_bool01("2", out));
    EXPECT_FALSE(parse_bool01("yes", out));
    EXPECT_TRUE(out);
}

// A value that must be one whole number: decimal or hexadecimal after "0x", with a sign,
// and nothing before or after it. Every other shape a hand-edited number takes is no
// number (the output untouched), and one past 64 bits is too large.
TEST(NumberParse, WholeNumberTakesTheWholeTextOnly) {
    using qv::Whole_number;
    // Rows that are not ok carry 1 as their value, the number out is preset to in the loop.
    // "0x8000000000000000" is too large because hexadecimal is read as a signed quantity, not as a
    // bit pattern that would give INT64_MIN.
    const struct {
        const char* text;
        Whole_number result;
        int64_t value;
    } cases[] = {
        {"0", Whole_number::ok, 0},
        {"300", Whole_number::ok, 300},
        {"010", Whole_number::ok, 10},  // decimal, not octal
        {"+7", Whole_number::ok, 7},
        {"-7", Whole_number::ok, -7},
        {"0x4000", Whole_number::ok, 0x4000},
        {"0X4000", Whole_number::ok, 0x4000},
        {"0xffFF", Whole_number::ok, 0xFFFF},
        {"0x00", Whole_number::ok, 0},
        {"-0x10", Whole_number::ok, -16},
        {"+0x10", Whole_number::ok, 16},
        {"9223372036854775807", Whole_number::ok, INT64_MAX},
        {"-9223372036854775808", Whole_number::ok, INT64_MIN},
        {"0x7fffffffffffffff", Whole_number::ok, INT64_MAX},
        {"9223372036854775808", Whole_number::too_large, 1},
        {"-9223372036854775809", Whole_number::too_large, 1},
        {"99999999999999999999", Whole_number::too_large, 1},
        {"0x10000000000000000", Whole_number::too_large, 1},
        {"0x8000000000000000", Whole_number::too_large, 1},
        {"", Whole_number::not_a_number, 1},
        {"-", Whole_number::not_a_number, 1},
        {"+", Whole_number::not_a_number, 1},
        {"+-5", Whole_number::not_a_number, 1},
        {"--5", Whole_number::not_a_number, 1},
        {"0x", Whole_number::not_a_number, 1},
        {"-0x", Whole_number::not_a_number, 1},
        {"0x-5", Whole_number::not_a_number, 1},
        {"0xg", Whole_number::not_a_number, 1},
        {"x10", Whole_number::not_a_number, 1},
        {"10h", Whole_number::not_a_number, 1},
        {"1e3", Whole_number::not_a_number, 1},
        {"3,600", Whole_number::not_a_number, 1},
        {"10.5", Whole_number::not_a_number, 1},
        {"60s", Whole_number::not_a_number, 1},
        {"20603x", Whole_number::not_a_number, 1},
        {"2O6O3", Whole_number::not_a_number, 1},
        {" 5", Whole_number::not_a_number, 1},
        {"5 ", Whole_number::not_a_number, 1},
        {"5\t", Whole_number::not_a_number, 1},
        {"\"5\"", Whole_number::not_a_number, 1},
        {"\xEF\xBC\x95", Whole_number::not_a_number, 1},  // a full-width 5
        {"0b101", Whole_number::not_a_number, 1},
    };
    for (const auto& c : cases) {
        // No ok row expects 1, so a number that was read cannot be mistaken for the preset.
        int64_t out = 1;
        EXPECT_EQ(qv::parse_whole_number(c.text, out), c.result) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

// Stricter than parse_float, which accepts "1e" as 1 and passes over trailing text; here both are
// refused, as are blanks on either side. Refused rows list 9, the preset of out.
TEST(NumberParse, WholeFloatTakesTheWholeTextOnly) {
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5", true, 1.5f}, {"-2", true, -2.0f}, {"1e3", true, 1000.0f}, {"+.5", true, 0.5f},
        {"1.5x", false, 9}, {"0x10", false, 9}, {" 1", false, 9},  {"1 ", false, 9},
        {"", false, 9},     {"3,5", false, 9},  {"inf", false, 9}, {"1e", false, 9},
    };
    for (const auto& c : cases) {
        float out = 9;
        EXPECT_EQ(qv::parse_whole_float(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}
