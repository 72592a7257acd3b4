// Our sine, cosine, arc tangent and arc cosine: within one unit in the last place of
// the C library everywhere, and the same bits on every build (golden table).
#include "data/math/portable_libm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// Distance in representable doubles between a and b.
uint64_t ulp_distance(double a, double b) {
    if (a == b) return 0;
    auto ordered = [](double x) {
        const auto i = std::bit_cast<int64_t>(x);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    const int64_t d = ordered(a) - ordered(b);
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

struct Golden {
    double x;
    uint64_t sin_bits, cos_bits, atan_bits;
};

// Produced by this implementation; identical at -O0, -O2 and -O3 with gcc and clang.
constexpr Golden GOLDEN[] = {
    {0x1p-1, 0x3fdeaee8744b05f0ull, 0x3fec1528065b7d50ull, 0x3fddac670561bb4full},
    {0x1p+0, 0x3feaed548f090ceeull, 0x3fe14a280fb5068cull, 0x3fe921fb54442d18ull},
    {-0x1.4p+1, 0xbfe326af0dcfcab0ull, 0xbfe9a2f7ef858b7dull, 0xbff30b6d796a4da8ull},
    {0x1.921fb54442d11p+1, 0x3ced1a62633145c0ull, 0xbff0000000000000ull, 0x3ff433b8a322ddd1ull},
    {0x1.9p+6, 0xbfe03425b78c4db8ull, 0x3feb981dbf665fdfull, 0x3ff8f905eb2def22ull},
    {0x1.e848p+19, 0xbfd6664b2568d867ull, 0x3fedf9df9906d32cull, 0x3ff921fa47d4b30dull},
    {0x1.0f0cf064dd592p+73, 0xbfeb453ab76bf397ull, 0x3fe0be2cef01c8f4ull, 0x3ff921fb54442d18ull},
    {-0x1.9c1d62a9f2p+52, 0xbfed505e2682b990ull, 0x3fd9aaa3e6dd2a52ull, 0xbff921fb54442d18ull},
    {0x1.1df45bf34b04cp-6, 0x3f91df0a4874cb26ull, 0x3feffec098156544ull, 0x3f91deced6ce6b37ull},
};

TEST(PortableLibm, GoldenBits) {
    for (const Golden& g : GOLDEN) {
        SCOPED_TRACE(g.x);
        EXPECT_EQ(std::bit_cast<uint64_t>(portable_sin(g.x)), g.sin_bits);
        EXPECT_EQ(std::bit_cast<uint64_t>(portable_cos(g.x)), g.cos_bits);
        EXPECT_EQ(std::bit_cast<uint64_t>(portable_atan(g.x)), g.atan_bits);
    }
    const std::pair<double, uint64_t> acos_golden[] = {
        {-0x1.fae147ae147aep-1, 0x4008001be1bc011bull}, {-0x1p-1, 0x4000c152382d7366ull},
        {0x1.999999999999ap-4, 0x3ff787b22ce3f590ull},  {0x1.8p-1, 0x3fe720a392c1d955ull},
        {0x1.ff7ced916872bp-1, 0x3fa6e634e566a29eull},
    };
    for (auto [x, bits] : acos_golden) EXPECT_EQ(std::bit_cast<uint64_t>(portable_acos(x)), bits) << x;
}

// Random arguments over every scale the game can produce and far beyond (huge
// arguments take the multi-word reduction): never more than 1 ulp from the C library.
TEST(PortableLibm, WithinOneUlpOfTheCLibrary) {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 1020);
    std::uniform_real_distribution<double> small(-20.0, 20.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    uint64_t worst[4] = {};
    for (int i = 0; i < 200000; ++i) {
        const double x = (i % 2) ? small(rng) : std::ldexp(mantissa(rng), exponent(rng));
        worst[0] = std::max(worst[0], ulp_distance(portable_sin(x), std::sin(x)));
        worst[1] = std::max(worst[1], ulp_distance(portable_cos(x), std::cos(x)));
        worst[2] = std::max(worst[2], ulp_distance(portable_atan(x), std::atan(x)));
        const double c = unit(rng);
        worst[3] = std::max(worst[3], ulp_distance(portable_acos(c), std::acos(c)));
    }
    EXPECT_LE(worst[0], 1u);
    EXPECT_LE(worst[1], 1u);
    EXPECT_LE(worst[2], 1u);
    EXPECT_LE(worst[3], 1u);
}

TEST(PortableLibm, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(portable_sin(inf)));
    EXPECT_TRUE(std::isnan(portable_cos(-inf)));
    EXPECT_TRUE(std::isnan(portable_sin(nan)));
    EXPECT_TRUE(std::isnan(portable_atan(nan)));
    EXPECT_TRUE(std::isnan(portable_acos(1.5)));
    EXPECT_TRUE(std::isnan(portable_acos(nan)));
    EXPECT_EQ(portable_atan(inf), 0x1.921fb54442d18p+0);
    EXPECT_EQ(portable_atan(-inf), -0x1.921fb54442d18p+0);
    EXPECT_EQ(portable_acos(1.0), 0.0);
    EXPECT_EQ(portable_acos(-1.0), 0x1.921fb54442d18p+1);
    EXPECT_TRUE(std::signbit(portable_sin(-0.0)));
    EXPECT_EQ(portable_cos(0.0), 1.0);
    // Float wrappers round the double result once.
    EXPECT_EQ(portable_sinf(0.5f), static_cast<float>(portable_sin(0.5)));
    EXPECT_EQ(portable_cosf(2.0f), static_cast<float>(portable_cos(2.0)));
}

}  // namespace
