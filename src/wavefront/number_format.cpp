#include "wavefront/number_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "model/powers_of_ten.h"

namespace dump2obj {
namespace {

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Sign of v * 10^k - x, exactly, for x = scaleByPowerOfTen(v, k): the rounding error of a
// product, fma(v, p, -x), and the remainder of a quotient, fma(-x, p, v), are exact doubles.
int scalingErrorSign(double v, int k, double x) {
    const double error =
        k >= 0 ? std::fma(v, exactPowersOfTen[k], -x) : std::fma(-x, exactPowersOfTen[-k], v);
    return (error > 0) - (error < 0);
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

    // x = v * 10^k rounded once, aiming at six integer digits. The estimate puts x in
    // [1e5, 1e7); rescaling v itself keeps one rounding, and then x rounds to [1e5, 1e6]
    // because monotone rounding keeps the bounds of the exact product.
    int k = 5 - exponent;
    double x = scaleByPowerOfTen(v, k);
    if (x >= 1e6) {
        ++exponent;
        --k;
        x = scaleByPowerOfTen(v, k);
    }

    // Rounding is monotone and every n + 0.5 below 2^20 is a double, so x rounds to the same
    // integer as the exact v * 10^k unless x is exactly such a half; then the sign of the
    // scaling error decides, and an exact tie goes to even as in glibc.
    auto digits = static_cast<std::uint32_t>(x);
    const double fraction = x - digits;
    if (fraction != 0.5) {
        digits += fraction > 0.5;
    } else {
        const int side = scalingErrorSign(v, k, x);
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
