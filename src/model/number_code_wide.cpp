#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "model/number_code.h"
#include "model/powers_of_five.h"

namespace dump2obj::detail {
namespace {

constexpr int kSubnormalExponent = 1 - doubleExponentBias - doubleFractionBits;  // -1074

// v * 10^k for v = mantissa * 2^binaryExponent, as an integer part and a fraction of
// `fractionBits` bits, from the product with 5^k's 128 leading bits. The 64 lowest bits of the
// 192-bit product are dropped; with the power's own error the fraction is within two units of
// the exact one.
struct ScaledValue {
    WideUnsigned bits;
    int fractionBits;
};

ScaledValue scaleByPowerOfTenWide(std::uint64_t mantissa, int binaryExponent, int k) {
    const Unsigned128 five = powerOfFive(k);
    const Unsigned128 high = multiplyFull(mantissa, five.high);
    const Unsigned128 low = multiplyFull(mantissa, five.low);
    const WideUnsigned bits = (static_cast<WideUnsigned>(high.high) << 64 | high.low) + low.high;
    // 10^k = 5^k * 2^k, and the table's entry is 5^k * 2^(127 - floor(log2(5^k))).
    const int scale = floorLog2OfPowerOfFive(k) - 127 + k + binaryExponent + 64;
    assert(scale < 0 && scale > -128);
    return {bits, -scale};
}

}  // namespace

// Six-digit rounding of any finite positive double by fixed-precision arithmetic: v * 10^k to
// 128 bits is enough to tell which side of a half it lies on, except within the product's few
// units of error of one, where snprintf decides. Exact halves lie only among the values whose
// scaling by exact powers of ten encodeNumber does itself.
std::uint32_t encodeBeyondExactPowers(std::uint32_t sign, double v) {
    assert(v > 0 && std::isfinite(v));
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const int exponentField = static_cast<int>(bits >> doubleFractionBits) & doubleExponentMask;
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << doubleFractionBits) - 1);
    int binaryExponent = kSubnormalExponent;
    if (exponentField != 0) {
        mantissa |= std::uint64_t{1} << doubleFractionBits;
        binaryExponent += exponentField - 1;
    }
    // floor(log2(v)), whose decimal logarithm's floor is exponent or one more.
    const int log2 = binaryExponent + std::bit_width(mantissa) - 1;
    int exponent = floorLog10OfPowerOfTwo(log2);
    ScaledValue scaled =
        scaleByPowerOfTenWide(mantissa, binaryExponent, leastSixDigitPower - exponent);
    if (scaled.bits >> scaled.fractionBits >= 1'000'000) {
        ++exponent;
        scaled = scaleByPowerOfTenWide(mantissa, binaryExponent, leastSixDigitPower - exponent);
    }
    auto digits = static_cast<std::uint32_t>(scaled.bits >> scaled.fractionBits);
    const WideUnsigned fraction = scaled.bits & ((WideUnsigned{1} << scaled.fractionBits) - 1);
    const WideUnsigned half = WideUnsigned{1} << (scaled.fractionBits - 1);
    constexpr unsigned errorUnits = 2;
    if (fraction + errorUnits >= half && fraction <= half + errorUnits) [[unlikely]]
        return encodeWithSnprintf(sign, v);
    digits += fraction > half;
    if (digits == 1'000'000) {
        digits = 100'000;
        ++exponent;
    }
    return makeCode(sign, digits, exponent);
}

}  // namespace dump2obj::detail
