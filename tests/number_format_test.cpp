#include "wavefront/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace dump2obj {
namespace {

std::string reference(double v) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%Lg", static_cast<long double>(v));
    return std::string(text, static_cast<std::size_t>(length));
}

// A heap buffer of exactly maxNumberText chars, so AddressSanitizer sees any overrun.
std::string formatted(double v) {
    const auto buffer = std::make_unique<char[]>(maxNumberText);
    const char* begin = buffer.get();
    const char* end = formatNumber(v, buffer.get());
    return std::string(begin, end);
}

std::string formattedFromCode(std::uint32_t code) {
    const auto buffer = std::make_unique<char[]>(maxNumberText);
    const char* begin = buffer.get();
    const char* end = formatEncodedNumber(code, buffer.get());
    return std::string(begin, end);
}

// strtod, unlike stod, accepts results that underflow to subnormals.
double parse(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::string hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// What is wrong with v's text, directly or through its code, or "" if nothing. The code must
// depend only on the text: the double nearest to the text, mostly another value with that
// text (not always among the sparse subnormals), must have the same code.
std::string fault(double v) {
    const std::string expected = reference(v);
    const std::string direct = formatted(v);
    if (direct != expected) return "got \"" + direct + "\", snprintf gives \"" + expected + "\"";
    if (!std::isfinite(v)) return "";
    const std::uint32_t code = encodeNumber(v);
    const std::string fromCode = formattedFromCode(code);
    if (fromCode != expected) return "code gives \"" + fromCode + "\", not \"" + expected + "\"";
    const double sameText = parse(expected);
    if (reference(sameText) == expected && encodeNumber(sameText) != code) {
        return "code differs from that of " + hex(sameText) + ", of the same text";
    }
    return "";
}

// Checks every value; reports the first few faults with their bits.
void expectAllMatch(const std::vector<double>& values) {
    int faults = 0;
    for (const double v : values) {
        const std::string found = fault(v);
        if (!found.empty() && ++faults <= 10) ADD_FAILURE() << hex(v) << ": " << found;
    }
    EXPECT_EQ(faults, 0) << "of " << values.size() << " values";
}

double withNeighbours(std::vector<double>& values, double v) {
    values.push_back(v);
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, std::numeric_limits<double>::infinity()));
    return v;
}

// An exact value whose seventh significant digit is the final 5: n + 1/2 with
// n in [1e5, 1e6), times 10^shift. 2n + 1 = odd * 5^fives keeps it a binary fraction.
double sixDigitTie(std::uint64_t odd, int fives, int shift) {
    return std::ldexp(static_cast<double>(odd) * std::pow(5.0, fives + shift), shift - 1);
}

TEST(FormatNumber, KnownTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.5, "0.5"},
        {-2.0, "-2"},
        {1.23456789, "1.23457"},
        {123456.5, "123456"},
        {123457.5, "123458"},
        {999999.5, "1e+06"},
        {1234567.0, "1.23457e+06"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {0.001953125, "0.00195312"},
        {1e-310, "1e-310"},
        {-1e-100, "-1e-100"},
        {4.9e-324, "4.94066e-324"},
        {DBL_MAX, "1.79769e+308"},
        {-DBL_MAX, "-1.79769e+308"},
        {-0.000123456789, "-0.000123457"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatted(c.value), c.text) << hex(c.value);
}

TEST(FormatNumber, CodesHoldSignDigitsAndExponent) {
    const struct {
        double value;
        bool negative;
        std::uint32_t digits;
        int exponent;
    } cases[] = {
        {1.0, false, 100000, 0},         {-2.5e-7, true, 250000, -7},
        {999999.5, false, 100000, 6},    {123456.5, false, 123456, 5},
        {4.9e-324, false, 494066, -324}, {-DBL_MAX, true, 179769, 308},
    };
    for (const auto& c : cases) {
        const std::uint32_t expected = std::uint32_t{c.negative} << 31 |
                                       std::uint32_t(c.exponent + numberCodeExponentBias) << 20 |
                                       c.digits;
        EXPECT_EQ(encodeNumber(c.value), expected) << hex(c.value);
    }
    EXPECT_EQ(encodeNumber(0.0), 0U);
    EXPECT_EQ(encodeNumber(-0.0), 1U << 31);
}

TEST(FormatNumber, LongestTextFillsTheBound) {
    EXPECT_EQ(formatted(-1.2345678e-100).size(), static_cast<std::size_t>(maxNumberText));
}

TEST(FormatNumber, BoundaryValuesMatchSnprintf) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -2.0,
                                  1.23456789,
                                  0.1234567,
                                  1234567.0,
                                  1e-5,
                                  0.0001,
                                  0.00009999995,
                                  123456.5,
                                  999999.5,
                                  999999.4999,
                                  9.999995,
                                  99999.95,
                                  0.99999949999,
                                  1e-310,
                                  4.9e-324,
                                  DBL_MIN,
                                  DBL_MAX,
                                  DBL_EPSILON,
                                  -DBL_MAX,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    for (const double v : {4.9e-324, DBL_MIN, DBL_MAX, 999999.5, 9.999995, 99999.95}) {
        withNeighbours(values, v);
    }
    for (int e = -324; e <= 308; ++e) {
        const double power = withNeighbours(values, parse("1e" + std::to_string(e)));
        values.push_back(-power);
        // Rounding 9.999995 * 10^e up carries into the next decade.
        withNeighbours(values, parse("9.999995e" + std::to_string(e)));
        withNeighbours(values, parse("9.999994999e" + std::to_string(e)));
    }
    for (int e = -1074; e <= 1023; ++e) withNeighbours(values, std::ldexp(1.0, e));
    // 0.5^k has the digits of 5^k, so some of them are ties at the sixth digit.
    for (int k = 1; k <= 60; ++k) {
        for (const double scale : {1.0, 3.0, 7.0, 1e3, 1e6, 1e-3}) {
            withNeighbours(values, std::ldexp(scale, -k));
        }
    }
    expectAllMatch(values);
}

TEST(FormatNumber, RandomBitPatternsMatchSnprintf) {
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    while (values.size() < 1'000'000) {
        const double v = std::bit_cast<double>(random());
        if (std::isfinite(v)) values.push_back(v);
    }
    expectAllMatch(values);
}

TEST(FormatNumber, RandomSubnormalsMatchSnprintf) {
    std::mt19937_64 random(3);
    std::vector<double> values;
    for (int i = 0; i < 100'000; ++i) {
        values.push_back(std::bit_cast<double>(random() & 0x800f'ffff'ffff'ffffULL));
    }
    expectAllMatch(values);
}

TEST(FormatNumber, HalvesBelowAMillionMatchSnprintf) {
    // n + 0.5 is an exact tie; near a million rounding up carries into the next decade.
    std::vector<double> values;
    for (int n = 999'000; n < 1'000'000; ++n) values.push_back(-withNeighbours(values, n + 0.5));
    for (int n = 100'000; n < 101'000; ++n) withNeighbours(values, n + 0.5);
    expectAllMatch(values);
}

TEST(FormatNumber, RandomBitPatternsOfModerateMagnitudeMatchSnprintf) {
    // Binary exponents -70..100 cover every value scaled without snprintf, plus a margin.
    std::mt19937_64 random(7341);
    std::uniform_int_distribution<std::uint64_t> exponent(1023 - 70, 1023 + 100);
    std::vector<double> values;
    for (int i = 0; i < 1'000'000; ++i) {
        const std::uint64_t bits = (random() & 0x800f'ffff'ffff'ffffULL) | exponent(random) << 52;
        values.push_back(std::bit_cast<double>(bits));
    }
    expectAllMatch(values);
}

TEST(FormatNumber, TypicalCoordinatesMatchSnprintf) {
    std::mt19937_64 random(99);
    // Parsing "%.6f" text rounds m / 10^6 once, as this division does.
    std::uniform_int_distribution<std::int64_t> micros(-100'000'000, 100'000'000);
    std::uniform_int_distribution<std::int64_t> unitMicros(0, 1'000'000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<std::int64_t> integers(-2'000'000'000, 2'000'000'000);
    std::vector<double> values;
    for (int i = 0; i < 300'000; ++i) {
        values.push_back(static_cast<double>(micros(random)) / 1e6);
        values.push_back(static_cast<double>(unitMicros(random)) / 1e6);
        values.push_back(unit(random));
        values.push_back(static_cast<double>(integers(random)));
    }
    expectAllMatch(values);
}

TEST(FormatNumber, ExactTiesAndTheirNeighboursMatchSnprintf) {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> fivesDistribution(0, 8);
    std::vector<double> values;
    int notTies = 0;
    for (int i = 0; i < 100'000; ++i) {
        const int fives = fivesDistribution(random);
        const auto power = static_cast<std::uint64_t>(std::pow(5.0, fives));
        // odd * 5^fives must be an odd number in [200001, 2e6).
        std::uniform_int_distribution<std::uint64_t> halfOdd((200'001 / power + 1) / 2,
                                                             (2'000'000 / power - 1) / 2);
        const std::uint64_t odd = 2 * halfOdd(random) + 1;
        // Powers of ten that keep odd * 5^(fives + shift) within 53 bits.
        std::uniform_int_distribution<int> shiftDistribution(-fives, 12);
        const double tie = sixDigitTie(odd, fives, shiftDistribution(random));
        withNeighbours(values, tie);
        // A tie has exactly seven significant digits, the last one 5.
        char digits[32];
        const int length = std::snprintf(digits, sizeof digits, "%.6e", tie);
        const std::string text(digits, static_cast<std::size_t>(length));
        if (parse(text) != tie || text[text.find('e') - 1] != '5') ++notTies;
    }
    EXPECT_EQ(notTies, 0);
    expectAllMatch(values);
}

TEST(FormatNumber, NearestDoublesToDecimalTiesMatchSnprintf) {
    // Mostly not exact ties, so the scaled value often lands exactly on a half and the sign
    // of the scaling error has to decide, for products and for quotients.
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> sixDigits(100'000, 999'999);
    std::uniform_int_distribution<int> exponent(-30, 40);
    std::vector<double> values;
    for (int i = 0; i < 150'000; ++i) {
        withNeighbours(values, parse(std::to_string(sixDigits(random)) + "5e" +
                                     std::to_string(exponent(random))));
    }
    expectAllMatch(values);
}

}  // namespace
}  // namespace dump2obj
