#pragma once

#include <cstdint>

#include "model/number_code.h"

namespace dump2obj {

// Longest text formatNumber writes, terminator not included: "-1.23457e+308".
inline constexpr int maxNumberText = 13;

// Writes the text formatNumber gives for a value of this code (see model/number_code.h) into
// out and returns the end. out must have room for maxNumberText chars. No terminating NUL is
// written.
char* formatEncodedNumber(std::uint32_t code, char* out);

// Writes the text that C's "%Lg" gives for (long double)value into out and returns the end:
// formatEncodedNumber(encodeNumber(value), out) for finite values.
// out must have room for maxNumberText chars. No terminating NUL is written.
char* formatNumber(double value, char* out);

}  // namespace dump2obj
