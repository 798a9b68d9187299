#pragma once

#include <cstdint>

namespace dump2obj {

// Longest text formatNumber writes, terminator not included: "-1.23457e+308".
inline constexpr int maxNumberText = 13;

// The text of a number depends only on its rounding to six significant digits, so a value can
// be kept as a 32-bit code of that rounding and written later by copying digits. The code holds
// the sign in bit 31 (so -0 keeps its minus), the decimal exponent plus numberCodeExponentBias in
// bits 20..30 and the six digits, 100000..999999 or 0 for zero, in bits 0..19. Two values with
// the same text have the same code.
inline constexpr int numberCodeExponentBias = 324;

// The code of value rounded to six significant digits as C's "%Lg" rounds (long double)value.
// value must be finite.
std::uint32_t encodeNumber(double value);

// Writes the text formatNumber gives for a value of this code into out and returns the end.
// out must have room for maxNumberText chars. No terminating NUL is written.
char* formatEncodedNumber(std::uint32_t code, char* out);

// Writes the text that C's "%Lg" gives for (long double)value into out and returns the end:
// formatEncodedNumber(encodeNumber(value), out) for finite values.
// out must have room for maxNumberText chars. No terminating NUL is written.
char* formatNumber(double value, char* out);

}  // namespace dump2obj
