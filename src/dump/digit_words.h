#pragma once
// Eight bytes of digits at once in one 64-bit word, SWAR ("SIMD within a register"), as in
// D. Lemire, "Number Parsing at a Gigabyte per Second" (2021) and the fast_float library.
// Internal to the number scans.
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace dump2obj::detail {

inline constexpr std::uint64_t everyByte = 0x0101'0101'0101'0101;
inline constexpr std::uint64_t highBits = everyByte * 0x80;
inline constexpr std::uint64_t powersOfTen[] = {1,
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

inline std::uint64_t loadEightBytes(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of the word's bytes that are not digits, each exact up to the first byte above
// 0x7f, which may carry into the next byte and mark it too: the callers look no further than
// the first non-digit, or the first after a point.
inline std::uint64_t nonDigitBits(std::uint64_t word) {
    // Digits become 0 to 9, the only bytes that stay below 0x80 with 0x76 added; any other
    // ASCII byte reaches 0x80 without a carry, and one above 0x7f has its high bit already.
    const std::uint64_t offsets = word ^ (everyByte * '0');
    return ((offsets + everyByte * (0x80 - 10)) | offsets) & highBits;
}

// How many of the word's bytes, from the lowest, are digits (0 to 8).
inline int leadingDigitCount(std::uint64_t word) {
    return std::countr_zero(nonDigitBits(word)) / 8;
}

// The value of the word's lowest `count` bytes read as decimal digits, the lowest the most
// significant; 0 for none.
inline std::uint64_t leadingDigitsValue(std::uint64_t word, int count) {
    assert(count >= 0 && count <= 8);
    if (count == 0) return 0;
    // Shifting the digits to the top leaves zeros in front of them and drops the bytes after them;
    // a non-digit's borrow only reaches the bytes above it, which the shift drops too.
    std::uint64_t digits = (word - everyByte * '0') << (8 * (8 - count));
    // Pairs of digits, then all eight at once: each multiplication adds the scaled parts into the
    // upper half of the word.
    digits = digits * 10 + (digits >> 8);
    constexpr std::uint64_t pairMask = 0x0000'00FF'0000'00FF;
    constexpr std::uint64_t outerScales = 100 + (std::uint64_t{1'000'000} << 32);
    constexpr std::uint64_t innerScales = 1 + (std::uint64_t{10'000} << 32);
    return ((digits & pairMask) * outerScales + ((digits >> 16) & pairMask) * innerScales) >> 32;
}

// The bytes' high bits, bit i for byte i: one multiplication gathers them into the top byte.
inline std::uint32_t packedHighBits(std::uint64_t bits) {
    assert((bits & ~highBits) == 0);
    return static_cast<std::uint32_t>(((bits >> 7) * 0x0102'0408'1020'4080) >> 56);
}

}  // namespace dump2obj::detail
