#pragma once
// The short forms of a number, "-12.794287", "0.503911", "42", "9.999995e-05": at most
// maxShortFormDigits digits with or without a point, perhaps an exponent of at most three
// digits, and an end within the shortFormWindow bytes from the first digit. Their code comes from
// the digits only, by one algorithm of which only the leaf, the reading of the window's digits,
// is built three times: by word arithmetic (WordDigits, here), and by the shuffles of SSSE3 or of
// WebAssembly's vectors (dump/number_scan_vectors.h).
// Internal to the number scans.
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "dump/digit_words.h"
#include "dump/whitespace.h"
#include "model/number_code.h"

namespace dump2obj::detail {

// A short form is the 16 bytes at its first digit, holding its end.
inline constexpr std::ptrdiff_t shortFormWindow = 16;
// An end before the window's last byte leaves at most 14 digits beside the point: exact in a
// double, so that a text and its nearest double round alike (see takeShortCode).
inline constexpr int maxShortFormDigits = 14;
static_assert(powersOfTen[maxShortFormDigits] <= std::uint64_t{1} << 53);

// The decimal exponents of the first significant digit whose texts the short forms' code is
// exact for: 1e-307 and up are normal doubles, 9.99...e307 and below are finite.
inline constexpr int smallestNormalExponent = -307;
inline constexpr int largestFiniteExponent = 307;

// How a short form may end: before any byte the number does not take, as scanNumberCode's
// forms do, or before whitespace only, where the number must make a whole word.
enum class ShortFormEnd { anyByte, space };

// What a leaf reads of a short form's digits, its point left out.
struct SignificantDigits {
    std::uint32_t firstEight;  // from the first nonzero digit on, zeros after the last
    bool restNonzero;          // a nonzero digit follows those eight
    int leadingZeros;          // all of the digits for zero
};

// The leaf by word arithmetic. A leaf is made from the window's first byte, gives the window's
// bytes that are not digits as bits (bit i for byte i, and every bit from 16 on), and gathers
// the digits before end, leaving out a point at integerDigits if there is one.
struct WordDigits {
    std::uint64_t low;
    std::uint64_t high;

    explicit WordDigits(const char* digits)
        : low(loadEightBytes(digits)), high(loadEightBytes(digits + 8)) {}

    std::uint32_t nonDigits() const {
        return packedHighBits(nonDigitBits(low)) | packedHighBits(nonDigitBits(high)) << 8 |
               0xffff'0000U;
    }

    // The value of the digits [from, to) of the window, at most 14 of them.
    std::uint64_t value(int from, int to) const {
        assert(from <= to && to < shortFormWindow && to - from <= maxShortFormDigits);
        if (from >= 8) return leadingDigitsValue(high >> (8 * (from - 8)), to - from);
        if (to <= 8) return leadingDigitsValue(low >> (8 * from), to - from);
        return leadingDigitsValue(low >> (8 * from), 8 - from) * powersOfTen[to - 8] +
               leadingDigitsValue(high, to - 8);
    }

    // How many decimal digits m > 0 has: bit_width * 1233 / 4096 is log10(2^bit_width) or just
    // under it, which one comparison corrects.
    static int digitCount(std::uint64_t m) {
        assert(m > 0 && m < powersOfTen[maxShortFormDigits]);
        const int estimate = std::bit_width(m) * 1233 >> 12;
        return estimate + (m >= powersOfTen[estimate]);
    }

    SignificantDigits gather(int integerDigits, bool point, int end) const {
        const int fractionStart = integerDigits + point;
        const std::uint64_t mantissa =
            value(0, integerDigits) * powersOfTen[end - fractionStart] + value(fractionStart, end);
        const int mantissaDigits = end - point;
        if (mantissa == 0) return {0, false, mantissaDigits};
        const int significant = digitCount(mantissa);
        return significantDigitsOf(mantissa, significant, mantissaDigits - significant);
    }

    // The significant digits of a mantissa of `significant` digits, at most 14. Widened to 14
    // digits, so that the digits past the eighth are always the lowest six and the division is
    // by a constant.
    static SignificantDigits significantDigitsOf(std::uint64_t mantissa, int significant,
                                                 int leadingZeros) {
        assert(significant <= maxShortFormDigits && mantissa >= powersOfTen[significant - 1]);
        const std::uint64_t widened = mantissa * powersOfTen[maxShortFormDigits - significant];
        constexpr std::uint64_t afterEight = powersOfTen[maxShortFormDigits - 8];
        return {static_cast<std::uint32_t>(widened / afterEight), widened % afterEight != 0,
                leadingZeros};
    }
};

// The code of the text (sixDigits + 1/2) * 10^(exponent - 5), exactly halfway between two
// six-digit roundings, which is that of its nearest double; false where one IEEE operation does
// not give that double. Out of line (dump/number_scan.cpp), for the rare halfway texts.
bool codeOfSixDigitHalf(bool negative, std::uint32_t sixDigits, int exponent, std::uint32_t& code);

// The code of significant digits whose first stands for 10^exponent, rounded to six digits:
// with at most 15 significant digits a text and its nearest double lie on the same side of
// every power of ten and of every point halfway between two six-digit roundings, so both round
// alike, where exponent lies from smallestNormalExponent to largestFiniteExponent. A text that is
// such a point itself takes its nearest double's side (codeOfSixDigitHalf), or gives false where
// that needs the path through the double.
[[gnu::always_inline]] inline bool codeOfSignificantDigits(bool negative,
                                                           const SignificantDigits& significant,
                                                           int exponent, std::uint32_t& code) {
    assert(exponent >= smallestNormalExponent && exponent <= largestFiniteExponent);
    // Six digits, then the two after them and whether any digit follows those, as one key:
    // 50 and none, exactly halfway, is 100.
    const std::uint32_t sixDigits = significant.firstEight / 100;
    const std::uint32_t rest = significant.firstEight % 100 * 2 + significant.restNonzero;
    if (rest == 100) [[unlikely]]
        return codeOfSixDigitHalf(negative, sixDigits, exponent, code);
    code = codeOfRounding(std::uint32_t{negative} << 31, sixDigits + (rest > 100), exponent);
    return true;
}

// A short form's exponent: its end in the window, its value in `exponent`.
struct ShortExponent {
    int end;
    int exponent;
};

// The exponent after a short form's mantissa ending at mantissaEnd: 'e' or 'E', a sign or none,
// then one to three digits ending within the window; an end of 0 where no such exponent
// follows, whose text the general scan then reads or rejects.
inline ShortExponent takeShortExponent(const char* digits, std::uint32_t nonDigits,
                                       int mantissaEnd) {
    assert(mantissaEnd > 0 && mantissaEnd < shortFormWindow);
    // The 'e', a digit and the byte after it.
    if ((digits[mantissaEnd] | 0x20) != 'e' || mantissaEnd > shortFormWindow - 3) return {0, 0};
    const char sign = digits[mantissaEnd + 1];
    const int first = mantissaEnd + 1 + (sign == '-' || sign == '+');
    const int end = first + std::countr_zero(nonDigits >> first);
    constexpr int maxExponentDigits = 3;
    if (end == first || end - first > maxExponentDigits || end >= shortFormWindow) return {0, 0};
    int exponent = 0;
    for (int i = first; i < end; ++i) exponent = exponent * 10 + (digits[i] - '0');
    return {end, sign == '-' ? -exponent : exponent};
}

// The code (model/number_code.h) of a short form at digits, where one is there and ends as
// ending asks; else null, as also for a value that may lie outside the normal doubles and for
// the rare halfway text whose side only the path through the double finds. Where the number ends
// follows from bit operations on the whole window rather than a branch per byte, whose loop exit is
// mispredicted whenever the numbers' lengths vary.
template <ShortFormEnd ending, class Leaf>
[[gnu::always_inline]] inline const char* takeShortCode(const char* digits, bool negative,
                                                        std::uint32_t& code) {
    const Leaf leaf(digits);
    const std::uint32_t nonDigits = leaf.nonDigits();
    const int integerDigits = std::countr_zero(nonDigits);
    if (integerDigits > maxShortFormDigits) return nullptr;
    const bool point = digits[integerDigits] == '.';
    const int mantissaEnd = point ? std::countr_zero(nonDigits & (nonDigits - 1)) : integerDigits;
    const int mantissaDigits = mantissaEnd - point;
    // A number reaching the window's end may go on past it.
    if (mantissaEnd >= shortFormWindow || mantissaDigits == 0 ||
        mantissaDigits > maxShortFormDigits)
        return nullptr;
    // Most numbers end with their mantissa, and take nothing more here.
    int end = mantissaEnd;
    int explicitExponent = 0;
    const char after = digits[mantissaEnd];
    if (ending == ShortFormEnd::space ? !reading::isSpace(after) : (after | 0x20) == 'e') {
        const ShortExponent exponent = takeShortExponent(digits, nonDigits, mantissaEnd);
        // The first significant digit stands at most this high, and lower by its leading zeros,
        // fewer than the mantissa's digits: a text that may lie beyond the normal doubles goes
        // to the general scan before its digits are gathered.
        const int highest = integerDigits - 1 + exponent.exponent;
        if (exponent.end == 0 || highest - mantissaDigits < smallestNormalExponent ||
            highest > largestFiniteExponent)
            return nullptr;
        if constexpr (ending == ShortFormEnd::space) {
            if (!reading::isSpace(digits[exponent.end])) return nullptr;
        }
        end = exponent.end;
        explicitExponent = exponent.exponent;
    }
    const SignificantDigits significant = leaf.gather(integerDigits, point, mantissaEnd);
    if (significant.leadingZeros == mantissaDigits) {
        code = std::uint32_t{negative} << 31;
        return digits + end;
    }
    const int exponent = integerDigits - 1 - significant.leadingZeros + explicitExponent;
    return codeOfSignificantDigits(negative, significant, exponent, code) ? digits + end : nullptr;
}

}  // namespace dump2obj::detail
