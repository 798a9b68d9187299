#pragma once
// The number scan's vector path, inline so that a reading loop built for the same instructions
// takes it without a call. On x86-64 processors that have SSSE3, which all but the oldest have;
// the others, and other processors, take the word arithmetic of scanNumberCodePortably
// (util/vector_instructions.h).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "dump/number_scan.h"
#include "dump/whitespace.h"
#include "model/number_code.h"
#include "util/vector_instructions.h"

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
namespace dump2obj::detail {

// For the vector path: a short form is the 16 bytes at its first digit, holding its end.
inline constexpr std::ptrdiff_t vectorWindow = 16;

// Shuffles that take out the byte at a point's place p (row p), the later bytes moving one
// down; row 16 keeps every byte. Bytes shuffled in from past the window are zeros.
alignas(16) inline constexpr auto pointRemovals = [] {
    std::array<std::array<std::uint8_t, 16>, 17> rows{};
    for (int point = 0; point <= 16; ++point) {
        for (int lane = 0; lane < 16; ++lane) {
            const int from = lane < point ? lane : lane + 1;
            rows[point][lane] = static_cast<std::uint8_t>(from < 16 ? from : 0x80);
        }
    }
    return rows;
}();

// Shuffles that move the bytes down by row z, zeros coming in at the top.
alignas(16) inline constexpr auto shiftsDown = [] {
    std::array<std::array<std::uint8_t, 16>, 16> rows{};
    for (int shift = 0; shift < 16; ++shift) {
        for (int lane = 0; lane < 16; ++lane) {
            const int from = lane + shift;
            rows[shift][lane] = static_cast<std::uint8_t>(from < 16 ? from : 0x80);
        }
    }
    return rows;
}();

// How a short form may end: before any byte but an exponent's 'e', as scanNumberCode's forms
// do, or before whitespace only, where the number must make a whole word.
enum class ShortFormEnd { notExponent, space };

// The code of a short form at digits, where one is there, ends as ending asks, and is not exactly
// halfway between two six-digit roundings: the forms of at most maxShortFormDigits digits, no
// exponent, and an end within the window; else null. All sixteen bytes are looked at at once.
// The significant digits are gathered to the start of a vector, so that their first eight and
// the rest come out as two numbers by three multiply-adds.
template <ShortFormEnd ending>
[[gnu::target("ssse3"), gnu::always_inline]] inline const char* takeShortCodeWithVectors(
    const char* digits, bool negative, std::uint32_t& code) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
    // Digits become 0 to 9, every other byte something greater.
    const __m128i values = _mm_sub_epi8(text, _mm_set1_epi8('0'));
    const __m128i digitLanes = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    // Bits from 16 on stand for the bytes past the window, none of them a digit.
    const auto nonDigits = ~static_cast<std::uint32_t>(_mm_movemask_epi8(digitLanes));
    const int integerDigits = std::countr_zero(nonDigits);
    if (integerDigits > maxShortFormDigits) return nullptr;
    int end = integerDigits;
    const bool point = digits[integerDigits] == '.';
    if (point) end = std::countr_zero(nonDigits & (nonDigits - 1));
    const int mantissaDigits = end - point;
    // A number reaching the window's end may go on past it.
    if (end >= vectorWindow || mantissaDigits == 0 || mantissaDigits > maxShortFormDigits)
        return nullptr;
    if constexpr (ending == ShortFormEnd::space) {
        if (!reading::isSpace(digits[end])) return nullptr;
    } else {
        if ((digits[end] | 0x20) == 'e') return nullptr;
    }

    // The digits alone, from the first on, zeros after them.
    const __m128i beforeEnd =
        _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(end)),
                       _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const int removal = point ? integerDigits : 16;
    const __m128i mantissa = _mm_shuffle_epi8(
        _mm_and_si128(values, beforeEnd),
        _mm_load_si128(reinterpret_cast<const __m128i*>(pointRemovals[removal].data())));
    // Leading zeros, then the significant digits from the first lane on.
    const auto nonZeros = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(mantissa, _mm_setzero_si128())) ^ 0xffff);
    const std::uint32_t sign = std::uint32_t{negative} << 31;
    if (nonZeros == 0) {
        code = sign;
        return digits + end;
    }
    const int leadingZeros = std::countr_zero(nonZeros);
    const __m128i significant = _mm_shuffle_epi8(
        mantissa,
        _mm_load_si128(reinterpret_cast<const __m128i*>(shiftsDown[leadingZeros].data())));
    // Pairs, fours, then eights of digits, each the first times a power of ten plus the second.
    const __m128i pairs = _mm_maddubs_epi16(significant, _mm_set1_epi16(0x010a));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x0001'0064));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x0001'2710));
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    const auto firstEight = static_cast<std::uint32_t>(both);
    const std::uint32_t restNonzero = (both >> 32) != 0;

    // Six digits, then the two after them and whether any digit follows those, as one key:
    // 50 and none, exactly halfway, is 100.
    auto sixDigits = firstEight / 100;
    const std::uint32_t rest = firstEight % 100 * 2 + restNonzero;
    int exponent = integerDigits - 1 - leadingZeros;
    if (rest == 100) [[unlikely]]
        return codeOfSixDigitHalf(negative, sixDigits, exponent, code) ? digits + end : nullptr;
    sixDigits += rest > 100;
    if (sixDigits == 1'000'000) {
        sixDigits = 100'000;
        ++exponent;
    }
    code = detail::makeCode(sign, sixDigits, exponent);
    return digits + end;
}

// scanNumberCode on a processor where vectorInstructionsAvailable: the common forms by
// takeShortCodeWithVectors, the rest through the double. Where ending is space, the word must be
// exactly one number: the scan fails unless whitespace or last follows it.
template <ShortFormEnd ending>
[[gnu::target("ssse3"), gnu::always_inline]] inline ScanResult scanNumberCodeWithVectors(
    const char* first, const char* last, std::uint32_t& code) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    if (last - digits >= vectorWindow) {
        if (const char* next = takeShortCodeWithVectors<ending>(digits, negative, code))
            return {next, true};
    }
    const ScanResult scan = scanCodeOfAnyForm(digits, last, negative, code);
    if constexpr (ending == ShortFormEnd::space) return asWholeWord(scan, last);
    return scan;
}

}  // namespace dump2obj::detail
#endif
