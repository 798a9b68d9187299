#include "dump/number_scan.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dump/decimal_to_double.h"
#include "dump/number_scan_vectors.h"
#include "model/number_code.h"
#include "model/powers_of_ten.h"

namespace dump2obj {
namespace {

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

using detail::skipSign;

constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101;
constexpr std::uint64_t kHighBits = kEveryByte * 0x80;
constexpr std::uint64_t kPowersOfTen[] = {1,
                                          10,
                                          100,
                                          1'000,
                                          10'000,
                                          100'000,
                                          1'000'000,
                                          10'000'000,
                                          100'000'000,
                                          1'000'000'000,
                                          10'000'000'000,
                                          100'000'000'000,
                                          1'000'000'000'000,
                                          10'000'000'000'000,
                                          100'000'000'000'000};

// The digit tricks below take a word's first byte as its lowest.
static_assert(std::endian::native == std::endian::little);

std::uint64_t loadEightBytes(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of the word's bytes that are not digits, each exact up to the first byte above
// 0x7f, which may carry into the next byte and mark it too: the callers look no further than
// the first non-digit, or the first after a point.
std::uint64_t nonDigitBits(std::uint64_t word) {
    // Digits become 0 to 9, the only bytes that stay below 0x80 with 0x76 added; any other
    // ASCII byte reaches 0x80 without a carry, and one above 0x7f has its high bit already.
    const std::uint64_t offsets = word ^ (kEveryByte * '0');
    return ((offsets + kEveryByte * (0x80 - 10)) | offsets) & kHighBits;
}

// How many of the word's bytes, from the lowest, are digits (0 to 8).
int leadingDigitCount(std::uint64_t word) {
    return std::countr_zero(nonDigitBits(word)) / 8;
}

// The value of the word's lowest `count` bytes read as decimal digits, the lowest the most
// significant; 0 for none.
std::uint64_t leadingDigitsValue(std::uint64_t word, int count) {
    assert(count >= 0 && count <= 8);
    if (count == 0) return 0;
    // Shifting the digits to the top leaves zeros in front of them and drops the bytes after them;
    // a non-digit's borrow only reaches the bytes above it, which the shift drops too.
    std::uint64_t digits = (word - kEveryByte * '0') << (8 * (8 - count));
    // Pairs of digits, then all eight at once: each multiplication adds the scaled parts into the
    // upper half of the word.
    digits = digits * 10 + (digits >> 8);
    constexpr std::uint64_t pairMask = 0x0000'00FF'0000'00FF;
    constexpr std::uint64_t outerScales = 100 + (std::uint64_t{1'000'000} << 32);
    constexpr std::uint64_t innerScales = 1 + (std::uint64_t{10'000} << 32);
    return ((digits & pairMask) * outerScales + ((digits >> 16) & pairMask) * innerScales) >> 32;
}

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
        acc = acc * kPowersOfTen[count] + leadingDigitsValue(word, count);
        p += count;
        if (count < 8) return p;
    }
    for (; p != last && isDigit(*p); ++p) acc = acc * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
constexpr int kMaxFastDigits = 19;  // 10^19 - 1 still fits in a uint64

// The sign bit set without a branch: the sign of coordinates is as good as random.
double withSign(double magnitude, bool negative) {
    const std::uint64_t signBit = std::uint64_t{negative} << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | signBit);
}

// The common forms ("-12.794287", "0.503911", "42"): no exponent, at most eight digits on either
// side of the point, and an end within the first two words after the sign. The fraction's word
// starts at most nine bytes in, so this many bytes must be readable.
constexpr std::ptrdiff_t kShortFormWindow = 17;
// An end before the 16th byte leaves at most 14 digits beside the point: exact in a double.
using detail::maxShortFormDigits;
static_assert(kPowersOfTen[maxShortFormDigits] <= kMaxExactMantissa);

// How many decimal digits m > 0 has: bit_width * 1233 / 4096 is log10(2^bit_width) or just
// under it, which one comparison corrects.
int decimalDigitCount(std::uint64_t m) {
    assert(m > 0 && m < kPowersOfTen[maxShortFormDigits]);
    const int estimate = std::bit_width(m) * 1233 >> 12;
    return estimate + (m >= kPowersOfTen[estimate]);
}

// A short form's digits without the point, and how many of them follow it.
struct ShortForm {
    std::uint64_t mantissa;
    int significantDigits;  // the mantissa's digits past its leading zeros: 0 for zero
    int fractionDigits;
    const char* next;
};

// Reads a short form at `digits` if one is there. Where it ends follows from bit operations on
// two words rather than a branch per byte, whose loop exit is mispredicted whenever the numbers'
// lengths vary.
[[gnu::always_inline]] inline bool takeShortForm(const char* digits, ShortForm& form) {
    const std::uint64_t lowWord = loadEightBytes(digits);
    const std::uint64_t lowNonDigits = nonDigitBits(lowWord);
    const std::uint64_t highNonDigits = nonDigitBits(loadEightBytes(digits + 8));
    const int integerDigits = lowNonDigits != 0 ? std::countr_zero(lowNonDigits) / 8
                                                : 8 + std::countr_zero(highNonDigits) / 8;
    if (integerDigits > 8) return false;
    int end = integerDigits;
    int fractionDigits = 0;
    if (digits[integerDigits] == '.') {
        // The point is the first non-digit; the fraction ends at the next one.
        const std::uint64_t lowAfterPoint = lowNonDigits & (lowNonDigits - 1);
        const std::uint64_t highAfterPoint =
            lowNonDigits != 0 ? highNonDigits : highNonDigits & (highNonDigits - 1);
        end = lowAfterPoint != 0 ? std::countr_zero(lowAfterPoint) / 8
                                 : 8 + std::countr_zero(highAfterPoint) / 8;
        fractionDigits = end - integerDigits - 1;
    }
    // A number reaching the second word's end may go on past it.
    if (end >= 16 || fractionDigits > 8 || integerDigits + fractionDigits == 0) return false;
    if (digits[end] == 'e' || digits[end] == 'E') return false;
    const int mantissaDigits = integerDigits + fractionDigits;
    if (mantissaDigits <= 8) {
        // One word of digits without the point: the bytes before it from this word, the rest
        // from the word one byte on.
        const std::uint64_t before =
            integerDigits < 8 ? (std::uint64_t{1} << (8 * integerDigits)) - 1 : ~std::uint64_t{0};
        const std::uint64_t joined = (lowWord & before) | (loadEightBytes(digits + 1) & ~before);
        form.mantissa = leadingDigitsValue(joined, mantissaDigits);
        // Read off the bytes beside the value's computation rather than after it; the bytes
        // past the digits may be zeros too.
        const int leadingZeros = std::countr_zero(joined ^ kEveryByte * '0') / 8;
        form.significantDigits = mantissaDigits - std::min(leadingZeros, mantissaDigits);
    } else {
        const std::uint64_t fractionWord = loadEightBytes(digits + integerDigits + 1);
        form.mantissa = leadingDigitsValue(lowWord, integerDigits) * kPowersOfTen[fractionDigits] +
                        leadingDigitsValue(fractionWord, fractionDigits);
        form.significantDigits = form.mantissa == 0 ? 0 : decimalDigitCount(form.mantissa);
    }
    // The point and the end both lie within two words.
    assert(mantissaDigits <= maxShortFormDigits);
    form.fractionDigits = fractionDigits;
    form.next = digits + end;
    return true;
}

// The code (model/number_code.h) of a short form's value straight from its digits: with at most
// 15 significant digits a text and its nearest double lie on the same side of every power of
// ten and of every point halfway between two six-digit roundings, so both round alike. A text
// that is such a point itself takes its nearest double's side, from codeOfSixDigitHalf, or
// gives false where that needs the path through the double. Only that rare branch makes a call.
bool codeOfShortForm(const ShortForm& form, bool negative, std::uint32_t& code) {
    const std::uint32_t sign = std::uint32_t{negative} << 31;
    if (form.significantDigits == 0) {
        code = sign;
        return true;
    }
    // Widened to 14 digits, so that the digits past the sixth are always the lowest eight and
    // the division is by a constant.
    const int digitCount = form.significantDigits;
    assert(digitCount == decimalDigitCount(form.mantissa));
    const std::uint64_t widened = form.mantissa * kPowersOfTen[maxShortFormDigits - digitCount];
    constexpr std::uint64_t dropped = kPowersOfTen[maxShortFormDigits - 6];
    const std::uint64_t rest = widened % dropped;
    auto digits = static_cast<std::uint32_t>(widened / dropped);
    int exponent = digitCount - 1 - form.fractionDigits;
    if (rest == dropped / 2) [[unlikely]]
        return detail::codeOfSixDigitHalf(negative, digits, exponent, code);
    digits += rest > dropped / 2;
    if (digits == 1'000'000) {
        digits = 100'000;
        ++exponent;
    }
    code = detail::makeCode(sign, digits, exponent);
    return true;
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
    if (decimal.mantissaDigits <= kMaxFastDigits && decimal.mantissa <= kMaxExactMantissa &&
        decimal.exponent >= -maxExactPower && decimal.exponent <= maxExactPower) {
        value = scaleByPowerOfTen(static_cast<double>(decimal.mantissa),
                                  static_cast<int>(decimal.exponent));
        return true;
    }
    return decimalToDouble(decimal, value);
}

// Any form the stream takes, and the exact conversion where one IEEE operation cannot round
// correctly. Out of line, so that the short forms' path saves no registers for it.
[[gnu::noinline]] ScanResult scanAnyForm(const char* digits, const char* last, bool negative,
                                         double& value) {
    DecimalDigits decimal{};
    ScanResult scan = takeDecimal(digits, last, decimal);
    if (scan.ok) {
        scan.ok = valueOfDecimal(decimal, value);
        value = withSign(value, negative);
    }
    return scan;
}

// The code of a decimal of at most 14 significant digits whose value lies among the normal
// doubles, from its digits as codeOfShortForm finds it: there the nearest double is within
// 2^-53 of the text, too close to cross a power of ten or a six-digit half that the text is not.
bool codeOfDecimal(const DecimalDigits& decimal, bool negative, std::uint32_t& code) {
    if (decimal.mantissaDigits > kMaxFastDigits ||
        decimal.mantissa >= kPowersOfTen[maxShortFormDigits]) {
        return false;
    }
    // 1e-307 and up are normal; 9.99...e307 and below are finite.
    constexpr int kSmallestNormalExponent = -307;
    constexpr int kLargestFiniteExponent = 307;
    ShortForm form{decimal.mantissa, 0, 0, decimal.last};
    if (form.mantissa != 0) {
        form.significantDigits = decimalDigitCount(form.mantissa);
        const std::int64_t exponent = form.significantDigits - 1 + decimal.exponent;
        if (exponent < kSmallestNormalExponent || exponent > kLargestFiniteExponent) return false;
    }
    form.fractionDigits = static_cast<int>(-decimal.exponent);
    return codeOfShortForm(form, negative, code);
}

}  // namespace

// The double nearest to the text is one IEEE operation away for these: the exact error of that
// operation tells whether it lies above the text, below it or on it, and so whether it rounds
// up or down; on it, to even as glibc rounds.
bool detail::codeOfSixDigitHalf(bool negative, std::uint32_t sixDigits, int exponent,
                                std::uint32_t& code) {
    assert(sixDigits >= 100'000 && sixDigits <= 999'999);
    const int k = exponent - 6;
    if (k < -maxExactPower || k > maxExactPower) return false;
    const auto text = static_cast<double>(sixDigits * 10 + 5);
    const int textAboveNearest = scalingErrorSign(text, k, scaleByPowerOfTen(text, k));
    sixDigits += textAboveNearest < 0 || (textAboveNearest == 0 && (sixDigits & 1) != 0);
    if (sixDigits == 1'000'000) {
        sixDigits = 100'000;
        ++exponent;
    }
    code = makeCode(std::uint32_t{negative} << 31, sixDigits, exponent);
    return true;
}

ScanResult detail::scanCodeOfAnyForm(const char* digits, const char* last, bool negative,
                                     std::uint32_t& code) {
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
    if (ShortForm form; last - digits >= kShortFormWindow && takeShortForm(digits, form)) {
        // An exact mantissa and an exact power: one IEEE operation rounds correctly.
        const double magnitude =
            scaleByPowerOfTen(static_cast<double>(form.mantissa), -form.fractionDigits);
        value = withSign(magnitude, negative);
        return {form.next, true};
    }
    return scanAnyForm(digits, last, negative, value);
}

ScanResult scanNumberCodePortably(const char* first, const char* last, std::uint32_t& code) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    if (ShortForm form; last - digits >= kShortFormWindow && takeShortForm(digits, form) &&
                        codeOfShortForm(form, negative, code)) {
        return {form.next, true};
    }
    return detail::scanCodeOfAnyForm(digits, last, negative, code);
}

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
namespace {
[[gnu::target("ssse3")]] ScanResult scanNumberCodeWithVectorsOutOfLine(const char* first,
                                                                       const char* last,
                                                                       std::uint32_t& code) {
    return detail::scanNumberCodeWithVectors<detail::ShortFormEnd::notExponent>(first, last, code);
}
}  // namespace
#endif

ScanResult scanNumberCode(const char* first, const char* last, std::uint32_t& code) {
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (vectorInstructionsAvailable) return scanNumberCodeWithVectorsOutOfLine(first, last, code);
#endif
    return scanNumberCodePortably(first, last, code);
}

}  // namespace dump2obj
