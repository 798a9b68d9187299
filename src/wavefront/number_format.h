#pragma once

namespace dump2obj {

// Longest text formatNumber writes, terminator not included: "-1.23457e+308".
inline constexpr int maxNumberText = 13;

// Writes the text that C's "%Lg" gives for (long double)value into out and returns the end.
// out must have room for maxNumberText chars. No terminating NUL is written.
char* formatNumber(double value, char* out);

}  // namespace dump2obj
