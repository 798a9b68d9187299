#include "dump/number_scan.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "dump/digit_words.h"
#include "dump/short_form.h"
#include "model/number_code.h"
#include "model/powers_of_ten.h"

namespace dump2obj {
namespace {

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

using detail::skipSign;

using detail::leadingDigitCount;
using detail::leadingDigitsValue;
using detail::loadEightBytes;
using detail::powersOfTen;

// Takes a run of digits into `acc`; it wraps past 19 digits, which the caller detects by length.
// Eight bytes at a time while eight remain before `last`, then byte by byte.
const char* takeDigits(const char* p, const char* last, std::uint64_t& acc) {
    while (last - p >= 8) {
        const std::uint64_t word = loadEightBytes(p);
        const int count = leadingDigitCount(word);
        if (count == 0) return p;
        // Wrapping modulo 2^64 here matches the byte loop's wrapping.
        acc = acc * powersOfTen[count] + leadingDigitsValue(word, count);
        p += count;
        if (count < 8) return p;
    }
    for (; p != last && isDigit(*p); ++p) acc = acc * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

constexpr std::uint64_t maxExactMantissa = std::uint64_t{1} << 53;
constexpr int maxFastDigits = 19;  // 10^19 - 1 still fits in a uint64

// Correctly rounded conversion of validated unsigned decimal text, as the stream's strtod.
bool convertSlowly(const char* first, const char* last, double& value) {
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc::result_out_of_range) return ec == std::errc{};
    // from_chars reports underflow to zero and overflow alike and leaves `value` alone;
    // the stream accepts the former, so let strtod (C locale: the program never sets one) tell them
    // apart.
    value = std::strtod(std::string(first, last).c_str(), nullptr);
    return !std::isinf(value);
}

// The sign bit set without a branch: the sign of coordinates is as good as random.
double withSign(double magnitude, bool negative) {
    const std::uint64_t signBit = std::uint64_t{negative} << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | signBit);
}

// Any form the stream takes: digit runs of any length, an exponent, and the exact conversion
// where one IEEE operation cannot round correctly.
ScanResult scanAnyForm(const char* digits, const char* last, bool negative, double& value) {
    std::uint64_t mantissa = 0;
    const char* p = takeDigits(digits, last, mantissa);
    std::int64_t mantissaDigits = p - digits;
    std::int64_t exponent = 0;
    if (p != last && *p == '.') {
        const char* const fraction = p + 1;
        p = takeDigits(fraction, last, mantissa);
        mantissaDigits += p - fraction;
        exponent = -(p - fraction);
    }
    // The stream stops here and its strtod then rejects the text.
    if (mantissaDigits == 0) return {p, false};

    // The stream takes an 'e' only after a mantissa digit, and strtod then needs exponent digits.
    if (p != last && (*p == 'e' || *p == 'E')) {
        bool negativeExponent = false;
        const char* const exponentDigits = skipSign(p + 1, last, negativeExponent);
        int explicitExponent = 0;
        for (p = exponentDigits; p != last && isDigit(*p); ++p) {
            // Saturate: such an exponent is far beyond the fast path; the slow path rereads the
            // text.
            if (explicitExponent < 100'000'000)
                explicitExponent = explicitExponent * 10 + (*p - '0');
        }
        if (p == exponentDigits) return {p, false};
        exponent += negativeExponent ? -explicitExponent : explicitExponent;
    }

    // Both operands are exact, so one IEEE operation rounds correctly.
    if (mantissaDigits <= maxFastDigits && mantissa <= maxExactMantissa &&
        exponent >= -maxExactPower && exponent <= maxExactPower) {
        value = scaleByPowerOfTen(static_cast<double>(mantissa), static_cast<int>(exponent));
    } else if (!convertSlowly(digits, p, value)) {
        return {p, false};
    }
    value = withSign(value, negative);
    return {p, true};
}

}  // namespace

ScanResult detail::scanCodeThroughDouble(const char* first, const char* last, std::uint32_t& code) {
    double value = 0;
    const ScanResult scan = scanDouble(first, last, value);
    if (scan.ok) code = encodeNumber(value);
    return scan;
}

ScanResult scanInt32(const char* first, const char* last, std::int32_t& value) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    // Up to seven digits fit any int whatever their leading zeros; counts are that short.
    if (last - digits >= 8) {
        const std::uint64_t word = loadEightBytes(digits);
        if (const int count = leadingDigitCount(word); count != 0 && count < 8) {
            const auto magnitude = static_cast<std::int32_t>(leadingDigitsValue(word, count));
            value = negative ? -magnitude : magnitude;
            return {digits + count, true};
        }
    }
    const char* p = digits;
    while (p != last && *p == '0') ++p;
    // Past its leading zeros the magnitude has at most 10 digits, so wrapping beyond 19 cannot hide
    // an overflow; the stream takes every digit even past the range, so the loop does too.
    const char* const significant = p;
    std::uint64_t magnitude = 0;
    p = takeDigits(p, last, magnitude);
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (p == digits || p - significant > 10 || magnitude > limit) return {p, false};
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
    return {p, true};
}

ScanResult scanDouble(const char* first, const char* last, double& value) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    return scanAnyForm(digits, last, negative, value);
}

ScanResult scanNumberCode(const char* first, const char* last, std::uint32_t& code) {
    bool negative = false;
    const char* const digits = skipSign(first, last, negative);
    if (last - digits >= detail::shortFormWindow) {
        if (const char* next =
                detail::takeShortCode<detail::ShortFormEnd::notExponent, detail::WordDigits>(
                    digits, negative, code))
            return {next, true};
    }
    return detail::scanCodeThroughDouble(first, last, code);
}

}  // namespace dump2obj
