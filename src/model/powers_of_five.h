#pragma once
// Powers of five to 128 bits and the products with them: the exact conversions of numbers
// beyond the exact powers of ten, both from decimal text and to six digits, rest on them.

#include <cassert>
#include <cstdint>
#include <iterator>

#include "model/powers_of_five_table.h"

namespace dump2obj {

static_assert(std::size(powersOfFive) == largestPowerOfFive - smallestPowerOfFive + 1);

// The 128-bit integer of GCC and Clang, the compilers of every build; __extension__ tells
// -Wpedantic it is meant.
__extension__ typedef unsigned __int128 WideUnsigned;

struct Unsigned128 {
    std::uint64_t high;
    std::uint64_t low;
};

inline Unsigned128 multiplyFull(std::uint64_t a, std::uint64_t b) {
    const WideUnsigned product = static_cast<WideUnsigned>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}

// 5^q * 2^-s in [2^127, 2^128), within one unit of its last bit, for
// s = floorLog2OfPowerOfFive(q) - 127.
inline Unsigned128 powerOfFive(int q) {
    assert(q >= smallestPowerOfFive && q <= largestPowerOfFive);
    const std::uint64_t* entry = powersOfFive[q - smallestPowerOfFive];
    return {entry[0], entry[1]};
}

// floor(q * log2(5)): 152170 / 2^16 is log2(5) rounded down closely enough for every q of the
// table.
inline int floorLog2OfPowerOfFive(int q) {
    assert(q >= smallestPowerOfFive && q <= largestPowerOfFive);
    return (q * 152170) >> 16;
}

}  // namespace dump2obj
