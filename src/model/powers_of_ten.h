#pragma once
// Scaling by a power of ten with one rounding: the fast paths of both reading
// and writing numbers rest on it.

#include <cassert>
#include <iterator>

namespace dump2obj {

// Every power of ten up to 10^22 is exact in a double: 5^22 still fits in 53 bits.
inline constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int maxExactPower = 22;
static_assert(std::size(exactPowersOfTen) == maxExactPower + 1);

// v * 10^k with a single rounding; |k| <= maxExactPower.
inline double scaleByPowerOfTen(double v, int k) {
    assert(k >= -maxExactPower && k <= maxExactPower);
    return k >= 0 ? v * exactPowersOfTen[k] : v / exactPowersOfTen[-k];
}

}  // namespace dump2obj
