#include "dump/decimal_to_double.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "model/powers_of_five.h"

namespace dump2obj {
namespace {

constexpr int kFractionBits = 52;
constexpr int kExponentBias = 1023;
constexpr int kInfiniteExponent = 0x7ff;
constexpr int kLargestFinitePowerOfTen = 308;
// 19 digits always fit a uint64.
constexpr int kMaxExactDigits = 19;
// Exponents and counts of digits from here on, met only in texts of megabytes, go to strtod.
constexpr std::int64_t kLargestUsualExponent = 10'000'000;

// Correctly rounded conversion of the whole text by the C library, for what the arithmetic below
// cannot decide.
bool convertSlowly(const char* first, const char* last, double& value) {
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc::result_out_of_range) return ec == std::errc{};
    // from_chars reports underflow to zero and overflow alike and leaves `value` alone;
    // the stream accepts the former, so let strtod (C locale: the program never sets one) tell them
    // apart.
    value = std::strtod(std::string(first, last).c_str(), nullptr);
    return !std::isinf(value);
}

double fromFields(std::uint64_t fraction, int biasedExponent) {
    return std::bit_cast<double>(fraction | std::uint64_t(biasedExponent) << kFractionBits);
}

// w * 10^q correctly rounded, by the Eisel-Lemire algorithm (Lemire, "Number Parsing at a
// Gigabyte per Second", 2021): the product of w with 5^q's 128 leading bits holds the 54 bits
// that round unless those below them are all ones, where the product is not known closely
// enough; then it gives nothing and the caller asks the C library.
std::optional<double> eiselLemire(std::uint64_t w, std::int64_t q) {
    assert(w != 0);
    if (q < smallestPowerOfFive) return 0.0;
    if (q > kLargestFinitePowerOfTen) return std::numeric_limits<double>::infinity();
    const int power = static_cast<int>(q);
    const int leadingZeros = std::countl_zero(w);
    w <<= leadingZeros;

    // The 55 leading bits of the product, one beyond those needed for rounding and the highest
    // possibly zero; the second word of the power only where the first leaves them in doubt.
    const Unsigned128 five = powerOfFive(power);
    Unsigned128 product = multiplyFull(w, five.high);
    constexpr std::uint64_t belowRounding = ~std::uint64_t{0} >> 55;
    if ((product.high & belowRounding) == belowRounding) {
        const Unsigned128 second = multiplyFull(w, five.low);
        product.low += second.high;
        product.high += product.low < second.high;
        // Within those powers the table is exact, so the product is too.
        const bool exactPower = power >= -27 && power <= 55;
        if (product.low == ~std::uint64_t{0} && !exactPower) return std::nullopt;
    }

    const int upperBit = static_cast<int>(product.high >> 63);
    std::uint64_t mantissa = product.high >> (upperBit + 64 - kFractionBits - 3);
    int biasedExponent =
        floorLog2OfPowerOfFive(power) + power + 63 + upperBit - leadingZeros + kExponentBias;

    if (biasedExponent <= 0) {
        // A subnormal, or zero: shift to the subnormals' scale and round. No exact tie lies
        // this low for 19 digits' worth of w.
        if (-biasedExponent + 1 >= 64) return 0.0;
        mantissa >>= -biasedExponent + 1;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        // Rounding up may have reached the smallest normal.
        const int exponentField = mantissa < (std::uint64_t{1} << kFractionBits) ? 0 : 1;
        return fromFields(mantissa & ((std::uint64_t{1} << kFractionBits) - 1), exponentField);
    }

    // An exact tie between two doubles, only possible for these small powers, goes to even.
    if (product.low <= 1 && power >= -4 && power <= 23 && (mantissa & 3) == 1 &&
        (mantissa << (upperBit + 64 - kFractionBits - 3)) == product.high) {
        mantissa &= ~std::uint64_t{1};
    }
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (std::uint64_t{2} << kFractionBits)) {
        mantissa = std::uint64_t{1} << kFractionBits;
        ++biasedExponent;
    }
    if (biasedExponent >= kInfiniteExponent) return std::numeric_limits<double>::infinity();
    return fromFields(mantissa & ((std::uint64_t{1} << kFractionBits) - 1), biasedExponent);
}

// The first 19 significant digits of a long mantissa, the power of ten that scales them, and
// whether any digit past them is not zero.
struct LeadingDigits {
    std::uint64_t value = 0;
    std::int64_t exponent = 0;
    bool truncated = false;
};

LeadingDigits leadingDigits(const DecimalDigits& decimal) {
    LeadingDigits leading;
    int taken = 0;
    std::int64_t dropped = 0;
    for (const char* p = decimal.first; p != decimal.end; ++p) {
        if (*p == '.') continue;
        const auto digit = static_cast<unsigned>(*p - '0');
        if (taken == 0 && digit == 0) continue;
        if (taken < kMaxExactDigits) {
            leading.value = leading.value * 10 + digit;
            ++taken;
        } else {
            ++dropped;
            leading.truncated |= digit != 0;
        }
    }
    leading.exponent = decimal.exponent + dropped;
    return leading;
}

std::optional<double> valueOfDigits(const DecimalDigits& decimal) {
    if (decimal.mantissaDigits <= kMaxExactDigits) {
        if (decimal.mantissa == 0) return 0.0;
        return eiselLemire(decimal.mantissa, decimal.exponent);
    }
    const LeadingDigits leading = leadingDigits(decimal);
    if (leading.value == 0) return 0.0;
    const std::optional<double> below = eiselLemire(leading.value, leading.exponent);
    if (!leading.truncated) return below;
    // The digits dropped put the value strictly between those of the leading digits and of the
    // next 19-digit number; where both round alike so does every value between.
    const std::optional<double> above = eiselLemire(leading.value + 1, leading.exponent);
    if (below && above && *below == *above) return below;
    return std::nullopt;
}

}  // namespace

bool decimalToDouble(const DecimalDigits& decimal, double& value) {
    assert(decimal.first <= decimal.end && decimal.end <= decimal.last);
    // The scan saturates a huge explicit exponent, which only such a bound keeps from meeting a
    // mantissa's count of digits that would offset it.
    if (decimal.exponent > -kLargestUsualExponent && decimal.exponent < kLargestUsualExponent &&
        decimal.mantissaDigits < kLargestUsualExponent) {
        if (const std::optional<double> nearest = valueOfDigits(decimal)) {
            value = *nearest;
            return !std::isinf(value);
        }
    }
    return convertSlowly(decimal.first, decimal.last, value);
}

}  // namespace dump2obj
