// Polynomial kernels and argument reduction after the classic freely distributable
// fdlibm design (Sun Microsystems, 1993: "Permission to use, copy, modify, and
// distribute this software is freely granted, provided that this notice is
// preserved."). Coefficients are the published minimax ones; the reduction of huge
// arguments is our own multi-word fixed-point product with the bits of 2/pi.
#include "data/math/portable_libm.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

uint32_t high_word(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32); }
uint32_t low_word(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x)); }

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// sin on [-pi/4, pi/4]; x + y is the reduced argument (y the tail, 0 when unreduced).
double kernel_sin(double x, double y, bool has_tail) {
    constexpr double S1 = -1.66666666666666324348e-01;
    constexpr double S2 = 8.33333333332248946124e-03;
    constexpr double S3 = -1.98412698298579493134e-04;
    constexpr double S4 = 2.75573137070700676789e-06;
    constexpr double S5 = -2.50507602534068634195e-08;
    constexpr double S6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    if (!has_tail) return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos on [-pi/4, pi/4].
double kernel_cos(double x, double y) {
    constexpr double C1 = 4.16666666666666019037e-02;
    constexpr double C2 = -1.38888888888741095749e-03;
    constexpr double C3 = 2.48015872894767294178e-05;
    constexpr double C4 = -2.75573143513906633035e-07;
    constexpr double C5 = 2.08757232129817482790e-09;
    constexpr double C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// 2/pi = sum of TWO_OVER_PI[i] * 2^(-32 (i + 1)).
constexpr uint32_t TWO_OVER_PI[] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
    0xa9e39161, 0x5ee61b08, 0x6599855f, 0x14a06840,
};
constexpr int TWO_OVER_PI_WORDS = sizeof TWO_OVER_PI / sizeof TWO_OVER_PI[0];

constexpr double PIO2_HI = 1.57079632679489655800e+00;  // pi/2 rounded to double
constexpr double PIO2_LO = 6.12323399573676603587e-17;  // pi/2 - PIO2_HI

// Exact product a * b = p + e (Dekker's split; needs no fused multiply-add).
void two_product(double a, double b, double& p, double& e) {
    constexpr double SPLIT = 134217729.0;  // 2^27 + 1
    p = a * b;
    const double ca = SPLIT * a, cb = SPLIT * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// Reduction of |x| >= 2^20 * pi/2 (finite): x = n * pi/2 + (y0 + y1), |y0 + y1| <= pi/4.
// x * 2/pi is formed exactly enough in 32-bit limbs: the integer limb (mod 2^32) and six
// fraction limbs, which leaves over 100 significant bits after the worst cancellation.
int reduce_huge(double x, double& y0, double& y1) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    // x = m * 2^e; e + 32 = 32 q + r with q, r >= 0 because |x| >= 2^20.
    const int e_shifted = biased - 1075 + 32;
    const int q = e_shifted / 32;
    const int r = e_shifted % 32;
    // M = m << r in three limbs.
    const uint64_t m_lo = (m << r) & 0xffffffffu;
    const uint64_t m_mid = ((m << r) >> 32) & 0xffffffffu;
    const uint64_t m_hi = r == 0 ? 0 : (m >> (64 - r));
    const uint64_t limbs_m[3] = {m_lo, m_mid, m_hi};
    // acc[k] collects the weight 2^(-32 k); k = 0 is the integer limb.
    constexpr int FRACTION_LIMBS = 6;
    uint64_t acc[FRACTION_LIMBS + 2] = {};
    for (int i = 0; i < TWO_OVER_PI_WORDS; ++i) {
        for (int k = 0; k < 3; ++k) {
            const uint64_t p = limbs_m[k] * TWO_OVER_PI[i];
            // The low half has weight 2^(32 (q - i - 2 + k)), the high half 32 bits above.
            const int low_index = -(q - i - 2 + k);
            if (low_index >= 0 && low_index <= FRACTION_LIMBS + 1) acc[low_index] += p & 0xffffffffu;
            const int high_index = low_index - 1;
            if (high_index >= 0 && high_index <= FRACTION_LIMBS + 1) acc[high_index] += p >> 32;
        }
    }
    for (int k = FRACTION_LIMBS + 1; k > 0; --k) {
        acc[k - 1] += acc[k] >> 32;
        acc[k] &= 0xffffffffu;
    }
    int n = static_cast<int>(acc[0] & 3);
    // Fraction in [0, 1); round to the nearest quarter turn so it lies in [-1/2, 1/2).
    bool negative = false;
    if (acc[1] & 0x80000000u) {
        ++n;
        negative = true;
        // 1 - fraction: the 192-bit two's complement of the fraction limbs.
        uint64_t carry = 1;
        for (int k = FRACTION_LIMBS; k >= 1; --k) {
            const uint64_t v = (~acc[k] & 0xffffffffu) + carry;
            acc[k] = v & 0xffffffffu;
            carry = v >> 32;
        }
    }
    // Fraction = sum acc[k] 2^(-32 k); every limb is exact in double, so add from the
    // smallest limb up with error-free sums.
    double hi = 0.0, lo = 0.0;
    for (int k = FRACTION_LIMBS; k >= 1; --k) {
        const double term = std::ldexp(static_cast<double>(acc[k]), -32 * k);
        const double s = hi + term;
        const double bb = s - hi;
        const double err = (hi - (s - bb)) + (term - bb);
        hi = s;
        lo += err;
    }
    const double f_hi = hi + lo;
    const double f_lo = lo - (f_hi - hi);
    double p, e;
    two_product(f_hi, PIO2_HI, p, e);
    const double tail = e + (f_hi * PIO2_LO + f_lo * PIO2_HI);
    y0 = p + tail;
    y1 = tail - (y0 - p);
    if (negative) {
        y0 = -y0;
        y1 = -y1;
    }
    if (std::signbit(x)) {
        y0 = -y0;
        y1 = -y1;
        n = -n;
    }
    return n;
}

// x = n * pi/2 + (y0 + y1) with |y0 + y1| <= pi/4 (slightly above near the boundary).
int rem_pio2(double x, double& y0, double& y1) {
    const uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix >= 0x413921fb) return reduce_huge(x, y0, y1);  // |x| >= 2^20 * pi/2
    constexpr double INV_PIO2 = 6.36619772367581382433e-01;
    constexpr double PIO2_1 = 1.57079632673412561417e+00;   // first 33 bits of pi/2
    constexpr double PIO2_1T = 6.07710050650619224932e-11;  // pi/2 - PIO2_1
    constexpr double PIO2_2 = 6.07710050630396597660e-11;   // second 33 bits
    constexpr double PIO2_2T = 2.02226624879595063154e-21;
    constexpr double PIO2_3 = 2.02226624871116645580e-21;   // third 33 bits
    constexpr double PIO2_3T = 8.47842766036889956997e-32;
    constexpr double TO_INT = 1.5 / std::numeric_limits<double>::epsilon();
    // Round x * 2/pi to the nearest integer (|x * 2/pi| < 2^20, so the sum is exact).
    const double fn = (x * INV_PIO2 + TO_INT) - TO_INT;
    const int n = static_cast<int>(fn);
    double r = x - fn * PIO2_1;
    double w = fn * PIO2_1T;
    y0 = r - w;
    const int ex = static_cast<int>(ix >> 20);
    int ey = static_cast<int>((high_word(y0) >> 20) & 0x7ff);
    if (ex - ey > 16) {  // cancellation: take the next 33 bits of pi/2
        double t = r;
        w = fn * PIO2_2;
        r = t - w;
        w = fn * PIO2_2T - ((t - r) - w);
        y0 = r - w;
        ey = static_cast<int>((high_word(y0) >> 20) & 0x7ff);
        if (ex - ey > 49) {  // and the last 33 bits
            t = r;
            w = fn * PIO2_3;
            r = t - w;
            w = fn * PIO2_3T - ((t - r) - w);
            y0 = r - w;
        }
    }
    y1 = (r - y0) - w;
    return n;
}

double acos_ratio(double z) {
    constexpr double pS0 = 1.66666666666666657415e-01;
    constexpr double pS1 = -3.25565818622400915405e-01;
    constexpr double pS2 = 2.01212532134862925881e-01;
    constexpr double pS3 = -4.00555345006794114027e-02;
    constexpr double pS4 = 7.91534994289814532176e-04;
    constexpr double pS5 = 3.47933107596021167570e-05;
    constexpr double qS1 = -2.40339491173441421878e+00;
    constexpr double qS2 = 2.02094576023350569471e+00;
    constexpr double qS3 = -6.88283971605453293030e-01;
    constexpr double qS4 = 7.70381505559019352791e-02;
    const double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const double q = 1.0 + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    return p / q;
}

}  // namespace

double portable_sin(double x) {
    const uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {                 // |x| <= pi/4
        if (ix < 0x3e500000) return x;      // |x| < 2^-26: sin x rounds to x
        return kernel_sin(x, 0.0, false);
    }
    if (ix >= 0x7ff00000) return NaN;       // NaN or infinity
    double y0, y1;
    switch (rem_pio2(x, y0, y1) & 3) {
    case 0: return kernel_sin(y0, y1, true);
    case 1: return kernel_cos(y0, y1);
    case 2: return -kernel_sin(y0, y1, true);
    default: return -kernel_cos(y0, y1);
    }
}

double portable_cos(double x) {
    const uint32_t ix = high_word(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {
        if (ix < 0x3e46a09e) return 1.0;    // |x| < 2^-27 * sqrt(2): cos x rounds to 1
        return kernel_cos(x, 0.0);
    }
    if (ix >= 0x7ff00000) return NaN;
    double y0, y1;
    switch (rem_pio2(x, y0, y1) & 3) {
    case 0: return kernel_cos(y0, y1);
    case 1: return -kernel_sin(y0, y1, true);
    case 2: return -kernel_cos(y0, y1);
    default: return kernel_sin(y0, y1, true);
    }
}

double portable_atan(double x) {
    constexpr double ATAN_HI[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                  9.82793723247329054082e-01, 1.57079632679489655800e+00};
    constexpr double ATAN_LO[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                  1.39033110312309984516e-17, 6.12323399573676603587e-17};
    constexpr double AT[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01,
                             1.42857142725034663711e-01,  -1.11111104054623557880e-01,
                             9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                             6.66107313738753120669e-02,  -5.83357013379057348645e-02,
                             4.97687799461593236017e-02,  -3.65315727442169155270e-02,
                             1.62858201153657823623e-02};
    const uint32_t hx = high_word(x);
    const uint32_t ix = hx & 0x7fffffff;
    const bool negative = (hx >> 31) != 0;
    if (ix >= 0x44100000) {  // |x| >= 2^66, or NaN
        if (ix > 0x7ff00000 || (ix == 0x7ff00000 && low_word(x) != 0)) return NaN;
        const double z = ATAN_HI[3] + ATAN_LO[3];
        return negative ? -z : z;
    }
    int id;
    if (ix < 0x3fdc0000) {                  // |x| < 0.4375
        if (ix < 0x3e400000) return x;      // |x| < 2^-27
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3ff30000) {              // |x| < 1.1875
            if (ix < 0x3fe60000) {          // 7/16 <= |x| < 11/16
                id = 0;
                x = (2.0 * x - 1.0) / (2.0 + x);
            } else {                        // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        } else if (ix < 0x40038000) {       // |x| < 2.4375
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        } else {                            // 2.4375 <= |x| < 2^66
            id = 3;
            x = -1.0 / x;
        }
    }
    const double z = x * x;
    const double w = z * z;
    const double s1 = z * (AT[0] + w * (AT[2] + w * (AT[4] + w * (AT[6] + w * (AT[8] + w * AT[10])))));
    const double s2 = w * (AT[1] + w * (AT[3] + w * (AT[5] + w * (AT[7] + w * AT[9]))));
    if (id < 0) return x - x * (s1 + s2);
    const double r = ATAN_HI[id] - ((x * (s1 + s2) - ATAN_LO[id]) - x);
    return negative ? -r : r;
}

double portable_acos(double x) {
    const uint32_t hx = high_word(x);
    const uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) {  // |x| >= 1 or NaN
        if (((ix - 0x3ff00000) | low_word(x)) == 0) return (hx >> 31) ? 2.0 * PIO2_HI : 0.0;
        return NaN;
    }
    if (ix < 0x3fe00000) {  // |x| < 0.5
        if (ix <= 0x3c600000) return PIO2_HI;  // |x| < 2^-57
        return PIO2_HI - (x - (PIO2_LO - x * acos_ratio(x * x)));
    }
    if (hx >> 31) {  // -1 < x <= -0.5
        const double z = (1.0 + x) * 0.5;
        const double s = std::sqrt(z);  // IEEE square root: correctly rounded everywhere
        const double w = acos_ratio(z) * s - PIO2_LO;
        return 2.0 * (PIO2_HI - (s + w));
    }
    // 0.5 <= x < 1
    const double z = (1.0 - x) * 0.5;
    const double s = std::sqrt(z);
    const double df = std::bit_cast<double>(std::bit_cast<uint64_t>(s) & 0xffffffff00000000ull);
    const double c = (z - df * df) / (s + df);
    const double w = acos_ratio(z) * s + c;
    return 2.0 * (df + w);
}

float portable_sinf(float x) { return static_cast<float>(portable_sin(static_cast<double>(x))); }
float portable_cosf(float x) { return static_cast<float>(portable_cos(static_cast<double>(x))); }
float portable_acosf(float x) { return static_cast<float>(portable_acos(static_cast<double>(x))); }
