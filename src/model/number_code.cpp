#include "model/number_code.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/powers_of_ten.h"

namespace dump2obj {
namespace {

std::uint32_t makeCode(std::uint32_t sign, std::uint32_t digits, int exponent) {
    return sign | static_cast<std::uint32_t>(exponent + numberCodeExponentBias) << numberCodeExponentShift |
           digits;
}

// Sign of v * 10^k - x, exactly, for x = scaleByPowerOfTen(v, k): the rounding error of a
// product, fma(v, p, -x), and the remainder of a quotient, fma(-x, p, v), are exact doubles.
int scalingErrorSign(double v, int k, double x) {
    const double error =
        k >= 0 ? std::fma(v, exactPowersOfTen[k], -x) : std::fma(-x, exactPowersOfTen[-k], v);
    return (error > 0) - (error < 0);
}

// "%.5Le" rounds exactly as "%Lg" does, whose exponent is that of the "e" style.
std::uint32_t encodeWithSnprintf(std::uint32_t sign, double v) {
    char text[16];  // "9.99999e-324"
    std::snprintf(text, sizeof text, "%.5Le", static_cast<long double>(v));
    std::uint32_t digits = static_cast<std::uint32_t>(text[0] - '0');
    for (int i = 2; i < 7; ++i) digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return makeCode(sign, digits, std::atoi(text + 8));
}

}  // namespace

std::uint32_t encodeNumber(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint32_t sign = static_cast<std::uint32_t>(bits >> 63) << 31;
    const double v = std::fabs(value);
    if (v == 0) return sign;

    // floor(binaryExponent * log10(2)): the decimal exponent of v, or one less.
    const int binaryExponent = static_cast<int>(bits >> 52 & 0x7ff) - 1023;
    int exponent = (binaryExponent * 78913) >> 18;
    // Both scalings below must stay within the exact powers; this also sends subnormals
    // to snprintf.
    if (exponent < 5 - maxExactPower || exponent > 4 + maxExactPower) {
        return encodeWithSnprintf(sign, v);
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
    return makeCode(sign, digits, exponent);
}

}  // namespace dump2obj
