#pragma once
// The number scan's vector path, inline so that a reading loop built for the same instructions
// takes it without a call. For x86-64 processors that have SSSE3, which all but the oldest have,
// and the web page's module with WebAssembly's vectors; the plain loops take the word arithmetic
// of scanNumberCode (util/vector_instructions.h).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "dump/number_scan.h"
#include "dump/short_form.h"
#include "dump/whitespace.h"
#include "model/number_code.h"
#include "util/vector_instructions.h"

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
namespace dump2obj::detail {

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

#if defined(__x86_64__)
// The short form's leaf (dump/short_form.h) by SSSE3: all sixteen bytes are looked at at once,
// and the significant digits are gathered to the start of a vector by two shuffles (pshufb, as
// simdjson gathers bytes), so that their first eight and the rest come out as two numbers by
// three multiply-adds.
struct VectorDigits {
    __m128i values;  // the window's bytes less '0': digits become 0 to 9, others more
    std::uint32_t nonDigitLanes;

    [[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] explicit VectorDigits(const char* digits)
        : values(_mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)),
                              _mm_set1_epi8('0'))) {
        const __m128i digitLanes = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
        // Bits from 16 on stand for the bytes past the window, none of them a digit.
        nonDigitLanes = ~static_cast<std::uint32_t>(_mm_movemask_epi8(digitLanes));
    }

    std::uint32_t nonDigits() const { return nonDigitLanes; }

    [[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] SignificantDigits gather(int integerDigits, bool point,
                                                                     int end) const {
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
        if (nonZeros == 0) return {0, false, end - point};
        const int leadingZeros = std::countr_zero(nonZeros);
        const __m128i significant = _mm_shuffle_epi8(
            mantissa,
            _mm_load_si128(reinterpret_cast<const __m128i*>(shiftsDown[leadingZeros].data())));
        // Pairs, fours, then eights of digits, each the first times a power of ten plus the
        // second.
        const __m128i pairs = _mm_maddubs_epi16(significant, _mm_set1_epi16(0x010a));
        const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x0001'0064));
        const __m128i eights =
            _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x0001'2710));
        const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
        return {static_cast<std::uint32_t>(both), (both >> 32) != 0, leadingZeros};
    }
};

#elif defined(__wasm_simd128__)
// The same leaf by WebAssembly's vectors: i8x16.swizzle gathers as pshufb does, a lane of 0x80
// giving zero as any lane past 15 does. WebAssembly has no multiply-add of bytes, so the pairs
// of digits come from a multiply and a shift of 16-bit lanes, then two dot products as above.
struct VectorDigits {
    v128_t values;  // the window's bytes less '0': digits become 0 to 9, others more
    std::uint32_t nonDigitLanes;

    [[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] explicit VectorDigits(const char* digits)
        : values(wasm_i8x16_sub(wasm_v128_load(digits), wasm_i8x16_splat('0'))),
          // Bits from 16 on stand for the bytes past the window, none of them a digit.
          nonDigitLanes(~static_cast<std::uint32_t>(
              wasm_i8x16_bitmask(wasm_u8x16_le(values, wasm_i8x16_splat(9))))) {}

    std::uint32_t nonDigits() const { return nonDigitLanes; }

    [[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] SignificantDigits gather(int integerDigits, bool point,
                                                                     int end) const {
        const v128_t beforeEnd =
            wasm_i8x16_gt(wasm_i8x16_splat(static_cast<std::int8_t>(end)),
                          wasm_i8x16_make(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        const int removal = point ? integerDigits : 16;
        const v128_t mantissa = wasm_i8x16_swizzle(wasm_v128_and(values, beforeEnd),
                                                   wasm_v128_load(pointRemovals[removal].data()));
        const auto nonZeros = static_cast<std::uint32_t>(
            wasm_i8x16_bitmask(wasm_i8x16_ne(mantissa, wasm_i8x16_splat(0))));
        if (nonZeros == 0) return {0, false, end - point};
        const int leadingZeros = std::countr_zero(nonZeros);
        const v128_t significant =
            wasm_i8x16_swizzle(mantissa, wasm_v128_load(shiftsDown[leadingZeros].data()));
        // A 16-bit lane holds a pair's first digit in its low byte.
        const v128_t pairs =
            wasm_i16x8_add(wasm_i16x8_mul(wasm_v128_and(significant, wasm_i16x8_splat(0x00ff)),
                                          wasm_i16x8_splat(10)),
                           wasm_u16x8_shr(significant, 8));
        const v128_t fours = wasm_i32x4_dot_i16x8(pairs, wasm_i32x4_splat(0x0001'0064));
        const v128_t eights = wasm_i32x4_dot_i16x8(wasm_i16x8_narrow_i32x4(fours, fours),
                                                   wasm_i32x4_splat(0x0001'2710));
        const auto both = static_cast<std::uint64_t>(wasm_i64x2_extract_lane(eights, 0));
        return {static_cast<std::uint32_t>(both), (both >> 32) != 0, leadingZeros};
    }
};
#endif

// WholeNumberScan's vector build: the short forms by the vector leaf, the rest
// through the double.
[[gnu::target(DUMP2OBJ_VECTOR_TARGET), gnu::always_inline]] inline ScanResult
scanWholeNumberWithVectors(const char* first, const char* last, std::uint32_t& code) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    if (last - digits >= shortFormWindow) {
        if (const char* next =
                takeShortCode<ShortFormEnd::space, VectorDigits>(digits, negative, code))
            return {next, true};
    }
    return asWholeWord(scanCodeThroughDouble(first, last, code), last);
}

}  // namespace dump2obj::detail

namespace dump2obj {

// The loops built for the vector instructions inline it by flattening.
struct WholeNumberScanWithVectors {
    [[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] ScanResult operator()(const char* first,
                                                                  const char* last,
                                                                  std::uint32_t& code) const {
        return detail::scanWholeNumberWithVectors(first, last, code);
    }
};

}  // namespace dump2obj
#endif
