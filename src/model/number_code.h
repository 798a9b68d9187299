#pragma once
// A number as the output needs it: its rounding to six significant digits.

#include <cstdint>

namespace dump2obj {

// The text of a number depends only on its rounding to six significant digits, so a value is
// kept as a 32-bit code of that rounding and written later by copying digits. The code holds
// the sign in bit 31 (so -0 keeps its minus), the decimal exponent plus numberCodeExponentBias in
// bits 20..30 and the six digits, 100000..999999 or 0 for zero, in bits 0..19. Two values with
// the same text have the same code.
inline constexpr int numberCodeExponentBias = 324;
inline constexpr int numberCodeExponentShift = 20;
inline constexpr std::uint32_t numberCodeDigitsMask = (1U << numberCodeExponentShift) - 1;

// The code of value rounded to six significant digits as C's "%Lg" rounds (long double)value.
// value must be finite.
std::uint32_t encodeNumber(double value);

}  // namespace dump2obj
