#include "wavefront/number_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace dump2obj {
namespace {

// Every power of ten up to 10^22 is exact in a double, so scaling by one rounds once.
constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int maxExactPower = 22;

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// v * 10^k with a single rounding; |k| <= maxExactPower.
double scaleByPowerOfTen(double v, int k) {
    return k >= 0 ? v * powersOfTen[k] : v / powersOfTen[-k];
}

// Exact sign of v * 10^k - t, where x = scaleByPowerOfTen(v, k) and t is a multiple of 0.5
// next to x. x - t is exact (Sterbenz). For a product the rounding error fma(v, p, -x) is
// exact, for a quotient the remainder fma(-x, p, v) is; the final rounding keeps the sign.
int compareScaled(double v, int k, double x, double t) {
    double difference;
    if (k >= 0) {
        difference = (x - t) + std::fma(v, powersOfTen[k], -x);
    } else {
        const double p = powersOfTen[-k];
        difference = std::fma(x - t, p, std::fma(-x, p, v));
    }
    return (difference > 0) - (difference < 0);
}

char* formatWithSnprintf(double v, char* out) {
    char text[maxNumberText + 1];
    const int length = std::snprintf(text, sizeof text, "%Lg", static_cast<long double>(v));
    std::memcpy(out, text, static_cast<std::size_t>(length));
    return out + length;
}

char* appendDigits(char* out, const char* digits, int count) {
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
}

}  // namespace

char* formatNumber(double value, char* out) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits >> 63) *out++ = '-';
    const double v = std::fabs(value);
    if (v == 0) {
        *out++ = '0';
        return out;
    }

    // floor(binaryExponent * log10(2)): the decimal exponent of v, or one less.
    const int binaryExponent = static_cast<int>(bits >> 52 & 0x7ff) - 1023;
    int exponent = (binaryExponent * 78913) >> 18;
    // Both scalings below must stay within the exact powers; this also sends subnormals,
    // infinities and NaNs to snprintf.
    if (exponent < 5 - maxExactPower || exponent > 4 + maxExactPower) {
        return formatWithSnprintf(v, out);
    }

    // x approximates v scaled to six integer digits: [1e5, 1e7) first, then [1e5, 1e6].
    int k = 5 - exponent;
    double x = scaleByPowerOfTen(v, k);
    if (x >= 1e6) {
        ++exponent;
        --k;
        x = scaleByPowerOfTen(v, k);
    }

    // x < 2^20 was rounded once, so it is within 2^-34 of the exact v * 10^k; a fraction
    // further than 1e-9 from one half rounds like the exact value. Closer ones are decided
    // exactly, ties to even like glibc.
    auto digits = static_cast<std::uint32_t>(x);
    const double fraction = x - digits;
    if (std::fabs(fraction - 0.5) > 1e-9) {
        digits += fraction > 0.5;
    } else {
        const int side = compareScaled(v, k, x, digits + 0.5);
        digits += side > 0 || (side == 0 && (digits & 1));
    }
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }

    char text[6];
    std::memcpy(text, digitPairs + 2 * (digits / 10000), 2);
    std::memcpy(text + 2, digitPairs + 2 * (digits / 100 % 100), 2);
    std::memcpy(text + 4, digitPairs + 2 * (digits % 100), 2);
    int significant = 6;
    while (text[significant - 1] == '0') --significant;

    if (exponent < -4 || exponent >= 6) {
        *out++ = text[0];
        if (significant > 1) {
            *out++ = '.';
            out = appendDigits(out, text + 1, significant - 1);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        // Here |exponent| <= 28, so two digits suffice.
        return appendDigits(out, digitPairs + 2 * std::abs(exponent), 2);
    }
    if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        out = appendDigits(out, text, integerDigits);
        if (significant > integerDigits) {
            *out++ = '.';
            out = appendDigits(out, text + integerDigits, significant - integerDigits);
        }
        return out;
    }
    // "0." and then -exponent - 1 zeros.
    out = appendDigits(out, "0.000", 1 - exponent);
    return appendDigits(out, text, significant);
}

}  // namespace dump2obj
