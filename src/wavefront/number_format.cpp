#include "wavefront/number_format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/powers_of_ten.h"

namespace dump2obj {
namespace {

constexpr std::uint32_t signBit = 1U << 31;
constexpr int exponentShift = 20;
constexpr std::uint32_t digitsMask = (1U << exponentShift) - 1;

// The three digits of every number below 1000, each followed by the count of its trailing
// zeros (3 for 0), so six digits and their significant length come from two lookups.
constexpr auto digitTriples = [] {
    std::array<std::array<char, 4>, 1000> table{};
    for (int n = 0; n < 1000; ++n) {
        table[n] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                    static_cast<char>('0' + n % 10),
                    static_cast<char>(n == 0 ? 3 : n % 100 == 0 ? 2 : n % 10 == 0 ? 1 : 0)};
    }
    return table;
}();

std::uint32_t makeCode(std::uint32_t sign, std::uint32_t digits, int exponent) {
    return sign | static_cast<std::uint32_t>(exponent + numberCodeExponentBias) << exponentShift |
           digits;
}

// Sign of v * 10^k - x, exactly, for x = scaleByPowerOfTen(v, k): the rounding error of a
// product, fma(v, p, -x), and the remainder of a quotient, fma(-x, p, v), are exact doubles.
int scalingErrorSign(double v, int k, double x) {
    const double error =
        k >= 0 ? std::fma(v, exactPowersOfTen[k], -x) : std::fma(-x, exactPowersOfTen[-k], v);
    return (error > 0) - (error < 0);
}

// "%.5Le" rounds exactly as "%Lg" does, whose exponent is that of the "e" style.
std::uint32_t encodeWithSnprintf(std::uint32_t sign, double v) {
    char text[16];  // "9.99999e-324"
    std::snprintf(text, sizeof text, "%.5Le", static_cast<long double>(v));
    std::uint32_t digits = static_cast<std::uint32_t>(text[0] - '0');
    for (int i = 2; i < 7; ++i) digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return makeCode(sign, digits, std::atoi(text + 8));
}

inline std::uint32_t encode(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint32_t sign = static_cast<std::uint32_t>(bits >> 63) << 31;
    const double v = std::fabs(value);
    if (v == 0) return sign;

    // floor(binaryExponent * log10(2)): the decimal exponent of v, or one less.
    const int binaryExponent = static_cast<int>(bits >> 52 & 0x7ff) - 1023;
    int exponent = (binaryExponent * 78913) >> 18;
    // Both scalings below must stay within the exact powers; this also sends subnormals
    // to snprintf.
    if (exponent < 5 - maxExactPower || exponent > 4 + maxExactPower) {
        return encodeWithSnprintf(sign, v);
    }

    // x = v * 10^k rounded once, aiming at six integer digits. The estimate puts x in
    // [1e5, 1e7); rescaling v itself keeps one rounding, and then x rounds to [1e5, 1e6]
    // because monotone rounding keeps the bounds of the exact product.
    int k = 5 - exponent;
    double x = scaleByPowerOfTen(v, k);
    if (x >= 1e6) {
        ++exponent;
        --k;
        x = scaleByPowerOfTen(v, k);
    }

    // Rounding is monotone and every n + 0.5 below 2^20 is a double, so x rounds to the same
    // integer as the exact v * 10^k unless x is exactly such a half; then the sign of the
    // scaling error decides, and an exact tie goes to even as in glibc.
    auto digits = static_cast<std::uint32_t>(x);
    const double fraction = x - digits;
    if (fraction != 0.5) {
        digits += fraction > 0.5;
    } else {
        const int side = scalingErrorSign(v, k, x);
        digits += side > 0 || (side == 0 && (digits & 1));
    }
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }
    return makeCode(sign, digits, exponent);
}

char* appendDigits(char* out, const char* digits, int count) {
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
}

inline char* format(std::uint32_t code, char* out) {
    if (code & signBit) *out++ = '-';
    const std::uint32_t digits = code & digitsMask;
    if (digits == 0) {
        *out++ = '0';
        return out;
    }
    const int exponent =
        static_cast<int>(code >> exponentShift & 0x7ff) - numberCodeExponentBias;

    const auto& high = digitTriples[digits / 1000];
    const auto& low = digitTriples[digits % 1000];
    char text[6];
    std::memcpy(text, high.data(), 3);
    std::memcpy(text + 3, low.data(), 3);
    const int significant = low[3] == 3 ? 3 - high[3] : 6 - low[3];

    if (exponent < -4 || exponent >= 6) {
        *out++ = text[0];
        if (significant > 1) {
            *out++ = '.';
            out = appendDigits(out, text + 1, significant - 1);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        // At least two exponent digits, as C writes them.
        const int magnitude = std::abs(exponent);
        return magnitude >= 100 ? appendDigits(out, digitTriples[magnitude].data(), 3)
                                : appendDigits(out, digitTriples[magnitude].data() + 1, 2);
    }
    if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        out = appendDigits(out, text, integerDigits);
        if (significant > integerDigits) {
            *out++ = '.';
            out = appendDigits(out, text + integerDigits, significant - integerDigits);
        }
        return out;
    }
    // "0." and then -exponent - 1 zeros.
    out = appendDigits(out, "0.000", 1 - exponent);
    return appendDigits(out, text, significant);
}

}  // namespace

std::uint32_t encodeNumber(double value) { return encode(value); }

char* formatEncodedNumber(std::uint32_t code, char* out) { return format(code, out); }

char* formatNumber(double value, char* out) {
    if (!std::isfinite(value)) {
        char text[maxNumberText + 1];
        const int length = std::snprintf(text, sizeof text, "%Lg", static_cast<long double>(value));
        return appendDigits(out, text, length);
    }
    return format(encode(value), out);
}

}  // namespace dump2obj
