// The length-reporting number readers that the fixed line forms of the model files
// are matched with, and the test that tells a non-finite number from no number.
#include "data/number_parse.h"

#include <gtest/gtest.h>

TEST(NumberScan, TakesTheLeadingNumberAndCountsItsBytes) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
        size_t used;
    } ints[] = {
        {"12 (", true, 12, 2},       {"  -7,", true, -7, 4},          {"\t+3x", true, 3, 3},
        {"2147483648", false, 0, 0}, {"-2147483648", true, INT32_MIN, 11}, {"x1", false, 0, 0},
        {"", false, 0, 0},           {"- 1", false, 0, 0},
    };
    for (const auto& c : ints) {
        int32_t v = 0;
        size_t used = 99;
        EXPECT_EQ(qv::scan_int32(c.text, v, used), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    const struct {
        const char* text;
        bool ok;
        float value;
        size_t used;
    } floats[] = {
        {"1.5,2", true, 1.5f, 3}, {" -0.25)", true, -0.25f, 6}, {"2e3 ", true, 2000.0f, 3},
        {"1e39", false, 0, 0},    {"nan", false, 0, 0},         {".5x", true, 0.5f, 2},
        {"1e-50", true, 0.0f, 5}, {"e5", false, 0, 0},
    };
    for (const auto& c : floats) {
        float v = 0;
        size_t used = 99;
        EXPECT_EQ(qv::scan_float(c.text, v, used), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST(NumberScan, NonFiniteNumbersAreToldFromWords) {
    for (const char* text :
         {"nan", "-NaN", " inf", "+Infinity", "1e39", "-3.5e40", "99999999999999999999999999999999999999999"})
        EXPECT_TRUE(qv::is_non_finite_number(text)) << text;
    for (const char* text : {"1.5", "", "x", "in", "name", "1e-50", "-"})
        EXPECT_FALSE(qv::is_non_finite_number(text)) << text;
}
