#include "model/number_code.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dump2obj::detail {

// Sign of v * 10^k - x, exactly, for x = scaleByPowerOfTen(v, k): the rounding error of a
// product, fma(v, p, -x), and the remainder of a quotient, fma(-x, p, v), are exact doubles.
int scalingErrorSign(double v, int k, double x) {
    assert(k >= -maxExactPower && k <= maxExactPower);
    const double error =
        k >= 0 ? std::fma(v, exactPowersOfTen[k], -x) : std::fma(-x, exactPowersOfTen[-k], v);
    return (error > 0) - (error < 0);
}

// "%.5Le" rounds exactly as "%Lg" does, whose exponent is that of the "e" style.
std::uint32_t encodeWithSnprintf(std::uint32_t sign, double v) {
    char text[16];  // "9.99999e-324"
    [[maybe_unused]] const int length =
        std::snprintf(text, sizeof text, "%.5Le", static_cast<long double>(v));
    // "d.ddddde" and the exponent's sign and two or three digits: v is finite and not negative.
    assert(length >= 11 && length <= 12 && text[1] == '.' && text[7] == 'e');
    std::uint32_t digits = static_cast<std::uint32_t>(text[0] - '0');
    for (int i = 2; i < 7; ++i) digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return makeCode(sign, digits, std::atoi(text + 8));
}

}  // namespace dump2obj::detail
