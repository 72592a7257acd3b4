// The length-reporting number readers that the fixed line forms of the model files
// are matched with, and the test that tells a non-finite number from no number.
#include "data/number_parse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

template <class T>
struct Scan_case {
    const char* text;
    bool ok;
    T value;       // 0 when refused: the output stays as it was
    size_t used;   // 0 when refused
};

template <class T, class Scan>
void expect_scans(const std::vector<Scan_case<T>>& cases, Scan scan) {
    for (const Scan_case<T>& c : cases) {
        T v = 0;
        size_t used = 99;
        EXPECT_EQ(scan(c.text, v, used), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

} // namespace

TEST(NumberScan, TakesTheLeadingNumberAndCountsItsBytes) {
    expect_scans<int32_t>({{"12 (", true, 12, 2},
                           {"  -7,", true, -7, 4},
                           {"\t+3x", true, 3, 3},
                           {"2147483648", false, 0, 0},
                           {"-2147483648", true, INT32_MIN, 11},
                           {"x1", false, 0, 0},
                           {"", false, 0, 0},
                           {"- 1", false, 0, 0}},
                          qv::scan_int32);
    expect_scans<float>({{"1.5,2", true, 1.5f, 3},
                         {" -0.25)", true, -0.25f, 6},
                         {"2e3 ", true, 2000.0f, 3},
                         {"1e39", false, 0, 0},
                         {"nan", false, 0, 0},
                         {".5x", true, 0.5f, 2},
                         {"1e-50", true, 0.0f, 5},
                         {"e5", false, 0, 0}},
                        qv::scan_float);
}

TEST(NumberScan, NonFiniteNumbersAreToldFromWords) {
    for (const char* text :
         {"nan", "-NaN", " inf", "+Infinity", "1e39", "-3.5e40", "99999999999999999999999999999999999999999"})
        EXPECT_TRUE(qv::is_non_finite_number(text)) << text;
    for (const char* text : {"1.5", "", "x", "in", "name", "1e-50", "-"})
        EXPECT_FALSE(qv::is_non_finite_number(text)) << text;
}
