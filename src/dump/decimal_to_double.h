#pragma once
#include <cstdint>

namespace dump2obj {

// The digits of validated unsigned decimal text as the general scan reads them.
struct DecimalDigits {
    const char* first;       // the text: digits with at most one point, then perhaps an exponent
    const char* end;         // the end of the mantissa's digits, where an exponent would begin
    const char* last;        // the end of the text
    std::uint64_t mantissa;  // the value of all the mantissa's digits, modulo 2^64
    std::int64_t mantissaDigits;  // how many there are, leading zeros included
    std::int64_t exponent;        // the value is the digits' times 10^exponent
};

// The double nearest to the text, as strtod rounds it; false where that overflows, as the
// stream's reading fails there (underflow gives zero or a subnormal, as strtod's).
bool decimalToDouble(const DecimalDigits& decimal, double& value);

}  // namespace dump2obj
