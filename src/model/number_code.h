#pragma once
// A number as the output needs it: its rounding to six significant digits.

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "model/powers_of_ten.h"

namespace dump2obj {

// The text of a number depends only on its rounding to six significant digits, so a value is
// kept as a 32-bit code of that rounding and written later by copying digits. The code holds
// the sign in bit 31 (so -0 keeps its minus), the decimal exponent plus numberCodeExponentBias in
// bits 20..30 and the six digits, 100000..999999 or 0 for zero, in bits 0..19. Two values with
// the same text have the same code.
inline constexpr int numberCodeExponentBias = 324;
inline constexpr int numberCodeExponentShift = 20;
inline constexpr std::uint32_t numberCodeDigitsMask = (1U << numberCodeExponentShift) - 1;
inline constexpr std::uint32_t numberCodeExponentMask = 0x7ff;
inline constexpr std::uint32_t numberCodeSignBit = 1U << 31;
// The decimal exponents of finite nonzero doubles, 4.94066e-324 to 1.79769e+308.
inline constexpr int minNumberCodeExponent = -324;
inline constexpr int maxNumberCodeExponent = 308;
static_assert(maxNumberCodeExponent + numberCodeExponentBias <= int{numberCodeExponentMask});
static_assert(minNumberCodeExponent + numberCodeExponentBias >= 0);

namespace detail {

// The fields of an IEEE 754 double.
inline constexpr int doubleFractionBits = 52;
inline constexpr int doubleExponentMask = 0x7ff;
inline constexpr int doubleExponentBias = 1023;

// (e * log10Of2Scaled) >> log10Of2Shift is floor(e * log10(2)): 78913 is log10(2) * 2^18
// rounded down, and what that leaves out, under 1e-6 per unit of e, first moves the floor at
// |e| = 1651, past the binary exponents of every double (-1023 for a subnormal).
inline constexpr int log10Of2Scaled = 78913;
inline constexpr int log10Of2Shift = 18;
inline constexpr int maxEstimatedBinaryExponent = 1650;

inline int floorLog10OfPowerOfTwo(int binaryExponent) {
    assert(binaryExponent >= -maxEstimatedBinaryExponent &&
           binaryExponent <= maxEstimatedBinaryExponent);
    return (binaryExponent * log10Of2Scaled) >> log10Of2Shift;
}

// v * 10^(5 - exponent) has six integer digits for v of that decimal exponent.
inline constexpr int leastSixDigitPower = 5;
// The estimated decimal exponents scaled without snprintf: k = 5 - exponent, and one less
// after a rescale, stay within the exact powers of ten.
inline constexpr int minFastExponent = leastSixDigitPower - maxExactPower;
inline constexpr int maxFastExponent = leastSixDigitPower - 1 + maxExactPower;

inline std::uint32_t makeCode(std::uint32_t sign, std::uint32_t digits, int exponent) {
    assert((sign & ~numberCodeSignBit) == 0);
    assert(digits == 0 || (digits >= 100000 && digits <= 999999));
    assert(exponent >= minNumberCodeExponent && exponent <= maxNumberCodeExponent);
    return sign |
           static_cast<std::uint32_t>(exponent + numberCodeExponentBias)
               << numberCodeExponentShift |
           digits;
}

// The code of six digits rounded to nearest, where rounding 999999 up gave 1000000: that is
// 100000 of the next exponent.
inline std::uint32_t codeOfRounding(std::uint32_t sign, std::uint32_t digits, int exponent) {
    if (digits == 1'000'000) {
        digits = 100'000;
        ++exponent;
    }
    return makeCode(sign, digits, exponent);
}

// The rare paths of encodeNumber: a value beyond the exact powers' reach (by wider arithmetic,
// and by snprintf where even that is in doubt), and a scaling that gives exactly n + 0.5.
std::uint32_t encodeBeyondExactPowers(std::uint32_t sign, double v);
std::uint32_t encodeWithSnprintf(std::uint32_t sign, double v);
int scalingErrorSign(double v, int k, double x);

}  // namespace detail

// The code of value rounded to six significant digits as C's "%Lg" rounds (long double)value.
// value must be finite. Inline: the reader encodes every number it reads.
inline std::uint32_t encodeNumber(double value) {
    assert(std::isfinite(value));
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint32_t sign = static_cast<std::uint32_t>(bits >> 63) << 31;
    const double v = std::fabs(value);
    if (v == 0) return sign;

    // The decimal exponent of v, or one less: v lies in [2^e, 2^(e+1)), whose logarithms
    // differ by log10(2) < 1.
    const int binaryExponent =
        static_cast<int>(bits >> detail::doubleFractionBits & detail::doubleExponentMask) -
        detail::doubleExponentBias;
    int exponent = detail::floorLog10OfPowerOfTwo(binaryExponent);
    // Subnormals too take the wider path.
    if (exponent < detail::minFastExponent || exponent > detail::maxFastExponent) {
        return detail::encodeBeyondExactPowers(sign, v);
    }

    // x = v * 10^k rounded once, aiming at six integer digits. The estimate puts x in
    // [1e5, 1e7); rescaling v itself keeps one rounding, and then x rounds to [1e5, 1e6]
    // because monotone rounding keeps the bounds of the exact product.
    int k = detail::leastSixDigitPower - exponent;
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
        const int side = detail::scalingErrorSign(v, k, x);
        digits += side > 0 || (side == 0 && (digits & 1));
    }
    return detail::codeOfRounding(sign, digits, exponent);
}

}  // namespace dump2obj
