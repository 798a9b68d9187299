#include "dump/number_scan.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dump/decimal_to_double.h"
#include "dump/digit_words.h"
#include "dump/short_form.h"
#include "model/number_code.h"
#include "model/powers_of_ten.h"

namespace dump2obj {
namespace {

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

using detail::skipSign;

using detail::leadingDigitCount;
using detail::leadingDigitsValue;
using detail::loadEightBytes;
using detail::powersOfTen;

// Takes a run of digits into `acc`; it wraps past 19 digits, which the caller detects by length.
// Eight bytes at a time while eight remain before `last`, then byte by byte. Inline: the general
// scan takes two runs for every number it reads.
[[gnu::always_inline]] inline const char* takeDigits(const char* p, const char* last,
                                                     std::uint64_t& acc) {
    while (last - p >= 8) {
        const std::uint64_t word = loadEightBytes(p);
        const int count = leadingDigitCount(word);
        if (count == 0) return p;
        // Wrapping modulo 2^64 here matches the byte loop's wrapping.
        acc = acc * powersOfTen[count] + leadingDigitsValue(word, count);
        p += count;
        if (count < 8) return p;
    }
    for (; p != last && isDigit(*p); ++p) acc = acc * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

constexpr std::uint64_t maxExactMantissa = std::uint64_t{1} << 53;
constexpr int maxFastDigits = 19;  // 10^19 - 1 still fits in a uint64

// The sign bit set without a branch: the sign of coordinates is as good as random.
double withSign(double magnitude, bool negative) {
    const std::uint64_t signBit = std::uint64_t{negative} << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | signBit);
}

// Reads any form the stream takes, digit runs of any length and an exponent, into `decimal`.
ScanResult takeDecimal(const char* digits, const char* last, DecimalDigits& decimal) {
    std::uint64_t mantissa = 0;
    const char* p = takeDigits(digits, last, mantissa);
    std::int64_t mantissaDigits = p - digits;
    std::int64_t exponent = 0;
    if (p != last && *p == '.') {
        const char* const fraction = p + 1;
        p = takeDigits(fraction, last, mantissa);
        mantissaDigits += p - fraction;
        exponent = -(p - fraction);
    }
    // The stream stops here and its strtod then rejects the text.
    if (mantissaDigits == 0) return {p, false};
    const char* const mantissaEnd = p;

    // The stream takes an 'e' only after a mantissa digit, and strtod then needs exponent digits.
    if (p != last && (*p == 'e' || *p == 'E')) {
        bool negativeExponent = false;
        const char* const exponentDigits = skipSign(p + 1, last, negativeExponent);
        int explicitExponent = 0;
        for (p = exponentDigits; p != last && isDigit(*p); ++p) {
            // Saturate: such an exponent is far beyond the fast path; the slow path rereads the
            // text.
            if (explicitExponent < 100'000'000)
                explicitExponent = explicitExponent * 10 + (*p - '0');
        }
        if (p == exponentDigits) return {p, false};
        exponent += negativeExponent ? -explicitExponent : explicitExponent;
    }
    decimal = {digits, mantissaEnd, p, mantissa, mantissaDigits, exponent};
    return {p, true};
}

// The value of a decimal that takeDecimal read.
[[gnu::noinline]] bool valueOfDecimal(const DecimalDigits& decimal, double& value) {
    // Both operands are exact, so one IEEE operation rounds correctly.
    if (decimal.mantissaDigits <= maxFastDigits && decimal.mantissa <= maxExactMantissa &&
        decimal.exponent >= -maxExactPower && decimal.exponent <= maxExactPower) {
        value = scaleByPowerOfTen(static_cast<double>(decimal.mantissa),
                                  static_cast<int>(decimal.exponent));
        return true;
    }
    return decimalToDouble(decimal, value);
}

// The code of a decimal of at most 14 significant digits whose value lies among the normal
// doubles, from its digits as the short forms' code comes: there the nearest double is within
// 2^-53 of the text, too close to cross a power of ten or a six-digit half that the text is not.
bool codeOfDecimal(const DecimalDigits& decimal, bool negative, std::uint32_t& code) {
    using detail::maxShortFormDigits;
    if (decimal.mantissaDigits > maxFastDigits ||
        decimal.mantissa >= powersOfTen[maxShortFormDigits]) {
        return false;
    }
    if (decimal.mantissa == 0) {
        code = std::uint32_t{negative} << 31;
        return true;
    }
    const int significant = detail::WordDigits::digitCount(decimal.mantissa);
    const std::int64_t exponent = significant - 1 + decimal.exponent;
    if (exponent < detail::smallestNormalExponent || exponent > detail::largestFiniteExponent)
        return false;
    return detail::codeOfSignificantDigits(
        negative, detail::WordDigits::significantDigitsOf(decimal.mantissa, significant, 0),
        static_cast<int>(exponent), code);
}

}  // namespace

// The double nearest to the text is one IEEE operation away for these: the exact error of that
// operation tells whether it lies above the text, below it or on it, and so whether it rounds
// up or down; on it, to even as glibc rounds. The text is a double itself, with no operation,
// where it is an odd number of 53 bits or fewer times a power of two, as "999999.5" is. The
// side is added without a branch: halfways fall on either at random.
bool detail::codeOfSixDigitHalf(bool negative, std::uint32_t sixDigits, int exponent,
                                std::uint32_t& code) {
    assert(sixDigits >= 100'000 && sixDigits <= 999'999);
    const int k = exponent - 6;
    if (k < -maxExactPower || k > maxExactPower) return false;
    // (sixDigits * 10 + 5) * 10^k is (sixDigits * 2 + 1) / 2 at k = -1, and
    // (sixDigits * 10 + 5) * 5^k * 2^k from k = 0 to 12, 5^12 being 244140625.
    constexpr int leastExactScale = -1;
    constexpr int mostExactScale = 12;
    static_assert(std::uint64_t{9'999'995} * 244'140'625 < std::uint64_t{1} << 53);
    const auto text = static_cast<double>(sixDigits * 10 + 5);
    const int textAboveNearest = k >= leastExactScale && k <= mostExactScale
                                     ? 0
                                     : scalingErrorSign(text, k, scaleByPowerOfTen(text, k));
    sixDigits += static_cast<std::uint32_t>(textAboveNearest < 0) |
                 (static_cast<std::uint32_t>(textAboveNearest == 0) & sixDigits & 1);
    code = codeOfRounding(std::uint32_t{negative} << 31, sixDigits, exponent);
    return true;
}

ScanResult detail::scanCodeThroughDouble(const char* first, const char* last, std::uint32_t& code) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    DecimalDigits decimal{};
    ScanResult scan = takeDecimal(digits, last, decimal);
    if (!scan.ok || codeOfDecimal(decimal, negative, code)) return scan;
    double value = 0;
    scan.ok = valueOfDecimal(decimal, value);
    if (scan.ok) code = encodeNumber(withSign(value, negative));
    return scan;
}

ScanResult scanInt32(const char* first, const char* last, std::int32_t& value) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    // Up to seven digits fit any int whatever their leading zeros; counts are that short.
    if (last - digits >= 8) {
        const std::uint64_t word = loadEightBytes(digits);
        if (const int count = leadingDigitCount(word); count != 0 && count < 8) {
            const auto magnitude = static_cast<std::int32_t>(leadingDigitsValue(word, count));
            value = negative ? -magnitude : magnitude;
            return {digits + count, true};
        }
    }
    const char* p = digits;
    while (p != last && *p == '0') ++p;
    // Past its leading zeros the magnitude has at most 10 digits, so wrapping beyond 19 cannot hide
    // an overflow; the stream takes every digit even past the range, so the loop does too.
    const char* const significant = p;
    std::uint64_t magnitude = 0;
    p = takeDigits(p, last, magnitude);
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (p == digits || p - significant > 10 || magnitude > limit) return {p, false};
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
    return {p, true};
}

ScanResult scanDouble(const char* first, const char* last, double& value) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    DecimalDigits decimal{};
    ScanResult scan = takeDecimal(digits, last, decimal);
    if (scan.ok) {
        scan.ok = valueOfDecimal(decimal, value);
        value = withSign(value, negative);
    }
    return scan;
}

ScanResult scanNumberCode(const char* first, const char* last, std::uint32_t& code) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    if (last - digits >= detail::shortFormWindow) {
        if (const char* next =
                detail::takeShortCode<detail::ShortFormEnd::anyByte, detail::WordDigits>(
                    digits, negative, code))
            return {next, true};
    }
    return detail::scanCodeThroughDouble(first, last, code);
}

}  // namespace dump2obj
