#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/number_code.h"
#include "util/vector_instructions.h"

namespace dump2obj {

// Longest text formatNumber writes, terminator not included: "-1.23457e+308".
inline constexpr int maxNumberText = 13;

namespace number_text {

// Text is assembled in 64-bit words whose low byte comes first in memory.
static_assert(std::endian::native == std::endian::little);

// The three digit chars of every number below 1000 in the low bytes, and the count of its
// trailing zeros (3 for 0) in the high byte, so six digits and their length take two lookups.
inline constexpr auto digitTriples = [] {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t n = 0; n < 1000; ++n) {
        const std::uint32_t zeros = n == 0 ? 3 : n % 100 == 0 ? 2 : n % 10 == 0 ? 1 : 0;
        table[n] = ('0' + n / 100) | ('0' + n / 10 % 10) << 8 | ('0' + n % 10) << 16 | zeros << 24;
    }
    return table;
}();

inline constexpr std::uint64_t zeroChars = 0x3030'3030'3030'3030;

// The low count bytes of a word, 0 <= count <= 7: a shift by 64 would be undefined.
inline std::uint64_t lowBytes(std::uint64_t word, int count) {
    assert(count >= 0 && count <= 7);
    return word & ((std::uint64_t{1} << 8 * count) - 1);
}

inline void store(char* out, std::uint64_t word, int size) {
    std::memcpy(out, &word, size);
}

// Writes the first count (1..15) chars of the text held in lo, then hi, with a few
// overlapping stores of fixed size, and returns the end.
inline char* storeText(char* out, std::uint64_t lo, std::uint64_t hi, int count) {
    assert(count >= 1 && count <= 15);
    if (count >= 8) {
        const int shift = 8 * (count - 8);
        store(out, lo, 8);
        store(out + count - 8, shift == 0 ? lo : lo >> shift | hi << (64 - shift), 8);
    } else if (count >= 4) {
        store(out, lo, 4);
        store(out + count - 4, lo >> 8 * (count - 4), 4);
    } else {
        out[0] = static_cast<char>(lo);
        out[count / 2] = static_cast<char>(lo >> 8 * (count / 2));
        out[count - 1] = static_cast<char>(lo >> 8 * (count - 1));
    }
    return out + count;
}

// Writes the same text as storeText with two whole words, whatever its length: no branch on
// the length, where the space allows it.
inline char* storeWords(char* out, std::uint64_t lo, std::uint64_t hi, int count) {
    assert(count >= 1 && count <= 15);
    store(out, lo, 8);
    store(out + 8, hi, 8);
    return out + count;
}

template <bool wholeWords>
char* storeChars(char* out, std::uint64_t lo, std::uint64_t hi, int count) {
    if constexpr (wholeWords) {
        return storeWords(out, lo, hi, count);
    } else {
        return storeText(out, lo, hi, count);
    }
}

// The text of a code, stored by storeWords where wholeWords is set, else by storeText.
// Always inline: a call per number would cost more than the formatting saves.
// The exponents C writes in fixed notation for six significant digits.
inline constexpr int leastFixedExponent = -4;
inline constexpr int mostFixedExponent = 5;

inline int exponentOfCode(std::uint32_t code) {
    return static_cast<int>(code >> numberCodeExponentShift & numberCodeExponentMask) -
           numberCodeExponentBias;
}

// The six digit chars of digits (100000..999999) in the low bytes, then two zero bytes, and how
// many of them are left without the trailing zeros.
struct DigitChars {
    std::uint64_t text;
    int significant;
};

inline DigitChars digitCharsOf(std::uint32_t digits) {
    assert(digits >= 100000 && digits <= 999999);
    const std::uint32_t high = digitTriples[digits / 1000];
    const std::uint32_t low = digitTriples[digits % 1000];
    return {(high & 0xffffff) | std::uint64_t{low & 0xffffff} << 24,
            low >> 24 == 3 ? 3 - static_cast<int>(high >> 24) : 6 - static_cast<int>(low >> 24)};
}

// Writes the sign of code's text, and the whole text "0" where code is zero, for which it gives
// false.
[[gnu::always_inline]] inline bool startCodeText(std::uint32_t code, char*& out) {
    // Always written, then kept or overwritten: every text has at least one char.
    *out = '-';
    out += code >> 31;
    if ((code & numberCodeDigitsMask) != 0) return true;
    *out++ = '0';
    return false;
}

// The exponent of a code that is not zero; also kept within digitTriples' magnitudes.
[[gnu::always_inline]] inline int exponentOfNonZeroCode(std::uint32_t code) {
    const int exponent = exponentOfCode(code);
    assert(exponent >= minNumberCodeExponent && exponent <= maxNumberCodeExponent);
    return exponent;
}

template <bool wholeWords>
[[gnu::always_inline]] inline char* formatCode(std::uint32_t code, char* out) {
    if (!startCodeText(code, out)) return out;
    const int exponent = exponentOfNonZeroCode(code);
    const auto [text, significant] = digitCharsOf(code & numberCodeDigitsMask);

    if (exponent < leastFixedExponent || exponent > mostFixedExponent) {
        // "d.ddddd" without its trailing zeros, or "d", then "e", the sign and at least two
        // exponent digits, as C writes them.
        const std::uint64_t mantissa = lowBytes(text, 1) | '.' << 8 | (text & ~0xffULL) << 8;
        const int mantissaLength = significant > 1 ? significant + 1 : 1;
        const auto magnitude = static_cast<std::uint32_t>(std::abs(exponent));
        const std::uint64_t exponentDigits = digitTriples[magnitude] & 0xffffff;
        const int exponentLength = magnitude >= 100 ? 5 : 4;
        const std::uint64_t suffix = 'e' | (exponent < 0 ? '-' : '+') << 8 |
                                     (magnitude >= 100 ? exponentDigits : exponentDigits >> 8)
                                         << 16;
        const int shift = 8 * mantissaLength;
        return storeChars<wholeWords>(out, lowBytes(mantissa, mantissaLength) | suffix << shift,
                                      suffix >> (64 - shift), mantissaLength + exponentLength);
    }

    // Fixed notation: a negative exponent puts -exponent zeros before the digits, the first
    // of them the integer part; the point follows the integer part where fraction digits do.
    const int zeros = exponent < 0 ? -exponent : 0;
    const std::uint64_t paddedLo = lowBytes(zeroChars, zeros) | text << 8 * zeros;
    const std::uint64_t paddedHi = text >> 8 >> (56 - 8 * zeros);
    const int point = exponent + 1 + zeros;
    const int length = zeros + significant;
    const std::uint64_t lo = lowBytes(paddedLo, point) | std::uint64_t{'.'} << 8 * point |
                             (paddedLo & ~lowBytes(~0ULL, point)) << 8;
    const std::uint64_t hi = paddedHi << 8 | paddedLo >> 56;
    return storeChars<wholeWords>(out, lo, hi, length > point ? length + 1 : point);
}

}  // namespace number_text

// Writes the text formatNumber gives for a value of this code (see model/number_code.h) into
// out and returns the end. out must have space for maxNumberText chars. No terminating NUL is
// written. Inline: the writer puts every coordinate through it.
inline char* formatEncodedNumber(std::uint32_t code, char* out) {
    return number_text::formatCode<false>(code, out);
}

// How far from out formatEncodedNumberInWords may store: a sign, then two words.
inline constexpr int numberStoreBytes = 1 + 16;
static_assert(numberStoreBytes >= maxNumberText);

// formatEncodedNumber's text for a code, stored as whole words: out must have space for
// numberStoreBytes chars, of which those past the text's end are left undefined.
inline char* formatEncodedNumberInWords(std::uint32_t code, char* out) {
    return number_text::formatCode<true>(code, out);
}

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
namespace number_text {

// Every text of a nonzero code is one shuffle of sixteen chars: its six digits, then '0' and
// '.', then the "e" style's suffix. The shuffle depends on the text's layout, one of the fixed
// notation's exponents or the "e" style with two or three exponent digits, and on how many
// digits are significant; a table of them takes the place of a branch between the two styles,
// which numbers of either style in turn mispredict.
inline constexpr int fixedLayoutCount = mostFixedExponent - leastFixedExponent + 1;
inline constexpr int twoDigitExponentLayout = fixedLayoutCount;
inline constexpr int threeDigitExponentLayout = fixedLayoutCount + 1;
inline constexpr int layoutCount = fixedLayoutCount + 2;
// A layout's shuffles for 1..6 significant digits, at layout * layoutStride + significant.
inline constexpr int layoutStride = 8;

// The lanes of the '0' and '.' beside the six digits, and of the suffix after them.
inline constexpr std::uint8_t zeroLane = 6;
inline constexpr std::uint8_t pointLane = 7;
inline constexpr std::uint8_t suffixLane = 8;
inline constexpr std::uint64_t zeroAndPoint = std::uint64_t{'0'} << 48 | std::uint64_t{'.'} << 56;

// For each exponent from minNumberCodeExponent: "e", the sign and two or three digits as the
// "e" style writes them, and in the top byte the exponent's layout. One load gives both, and
// the top byte is never shuffled into a text.
inline constexpr auto exponentSuffixes = [] {
    std::array<std::uint64_t, maxNumberCodeExponent - minNumberCodeExponent + 1> suffixes{};
    for (int exponent = minNumberCodeExponent; exponent <= maxNumberCodeExponent; ++exponent) {
        const auto magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
        const std::uint64_t digits = digitTriples[magnitude] & 0xffffff;
        const bool threeDigits = magnitude >= 100;
        const int layout = exponent >= leastFixedExponent && exponent <= mostFixedExponent
                               ? exponent - leastFixedExponent
                           : threeDigits ? threeDigitExponentLayout
                                         : twoDigitExponentLayout;
        suffixes[static_cast<std::size_t>(exponent - minNumberCodeExponent)] =
            'e' | static_cast<std::uint64_t>(exponent < 0 ? '-' : '+') << 8 |
            (threeDigits ? digits : digits >> 8) << 16 | static_cast<std::uint64_t>(layout) << 56;
    }
    return suffixes;
}();

struct TextLayout {
    std::array<std::uint8_t, 16> shuffle;  // lanes of 0x80 give zero bytes, past the text
};

// The shuffle of a layout's text with `significant` digits, and that text's length.
constexpr TextLayout layoutShuffle(int layout, int significant, int& length) {
    TextLayout text{};
    text.shuffle.fill(0x80);
    int at = 0;
    const auto put = [&](int lane) {
        text.shuffle[static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(lane);
    };
    if (layout >= fixedLayoutCount) {
        // "d.ddddd" without its trailing zeros, or "d", then the suffix.
        put(0);
        if (significant > 1) put(pointLane);
        for (int digit = 1; digit < significant; ++digit) put(digit);
        const int exponentDigits = layout == threeDigitExponentLayout ? 3 : 2;
        for (int lane = 0; lane < 2 + exponentDigits; ++lane) put(suffixLane + lane);
        length = at;
        return text;
    }
    const int exponent = layout + leastFixedExponent;
    if (exponent >= 0) {
        // "ddd.ddd": the point after exponent + 1 digits, where fraction digits follow it; all
        // six digits are put, those past the text's end then left out by its length.
        for (int digit = 0; digit < 6; ++digit) {
            if (digit == exponent + 1) put(pointLane);
            put(digit);
        }
        length = significant > exponent + 1 ? significant + 1 : exponent + 1;
    } else {
        // "0.000dddddd": "0.", then -exponent - 1 zeros, then the digits.
        put(zeroLane);
        put(pointLane);
        for (int zero = 1; zero < -exponent; ++zero) put(zeroLane);
        for (int digit = 0; digit < 6; ++digit) put(digit);
        length = 1 - exponent + significant;
    }
    return text;
}

alignas(16) inline constexpr auto textLayouts = [] {
    std::array<TextLayout, layoutCount * layoutStride> layouts{};
    for (int layout = 0; layout < layoutCount; ++layout) {
        for (int significant = 1; significant <= 6; ++significant) {
            int length = 0;
            layouts[static_cast<std::size_t>(layout * layoutStride + significant)] =
                layoutShuffle(layout, significant, length);
        }
    }
    return layouts;
}();

inline constexpr auto textLengths = [] {
    std::array<std::uint8_t, layoutCount * layoutStride> lengths{};
    for (int layout = 0; layout < layoutCount; ++layout) {
        for (int significant = 1; significant <= 6; ++significant) {
            int length = 0;
            layoutShuffle(layout, significant, length);
            lengths[static_cast<std::size_t>(layout * layoutStride + significant)] =
                static_cast<std::uint8_t>(length);
        }
    }
    return lengths;
}();

// formatCode<true>'s text, put by one shuffle whatever its style.
[[gnu::target(DUMP2OBJ_VECTOR_TARGET), gnu::always_inline]] inline char* formatCodeWithVectors(
    std::uint32_t code, char* out) {
    if (!startCodeText(code, out)) return out;
    const int exponent = exponentOfNonZeroCode(code);
    const auto [text, significant] = digitCharsOf(code & numberCodeDigitsMask);
    const std::uint64_t suffix =
        exponentSuffixes[static_cast<std::size_t>(exponent - minNumberCodeExponent)];
    const auto layout = static_cast<std::size_t>(suffix >> 56) * layoutStride +
                        static_cast<std::size_t>(significant);
#if defined(__x86_64__)
    const __m128i chars =
        _mm_set_epi64x(static_cast<long long>(suffix), static_cast<long long>(text | zeroAndPoint));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(chars, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                 textLayouts[layout].shuffle.data()))));
#else
    // i8x16.swizzle gives zero for a lane of 0x80, as pshufb does.
    const v128_t chars = wasm_i64x2_make(static_cast<std::int64_t>(text | zeroAndPoint),
                                         static_cast<std::int64_t>(suffix));
    wasm_v128_store(out,
                    wasm_i8x16_swizzle(chars, wasm_v128_load(textLayouts[layout].shuffle.data())));
#endif
    return out + textLengths[layout];
}

}  // namespace number_text

// formatEncodedNumberInWords for the vector build of the hot loops: the same text,
// stored as 16 bytes.
[[gnu::target(DUMP2OBJ_VECTOR_TARGET), gnu::always_inline]] inline char*
formatEncodedNumberWithVectors(std::uint32_t code, char* out) {
    return number_text::formatCodeWithVectors(code, out);
}
#endif

// Writes the text that C's "%Lg" gives for (long double)value into out and returns the end:
// formatEncodedNumber(encodeNumber(value), out) for finite values.
// out must have space for maxNumberText chars. No terminating NUL is written.
char* formatNumber(double value, char* out);

}  // namespace dump2obj
