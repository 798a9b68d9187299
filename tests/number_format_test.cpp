#include "wavefront/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/powers_of_five.h"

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

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
// The vector formatter is inlined into loops built for its instructions, as this call is.
[[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] char* formatWithVectors(std::uint32_t code, char* out) {
    return formatEncodedNumberWithVectors(code, out);
}
#endif

// Every way of storing a code's text, the vector one where this processor has it; where they
// differ, a text that no value has.
std::string formattedFromCode(std::uint32_t code) {
    const auto buffer = std::make_unique<char[]>(maxNumberText);
    const std::string text(buffer.get(), formatEncodedNumber(code, buffer.get()));
    const auto words = std::make_unique<char[]>(numberStoreBytes);
    const std::string inWords(words.get(), formatEncodedNumberInWords(code, words.get()));
    if (inWords != text) return "stored in words as \"" + inWords + "\" for \"" + text + "\"";
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (processorCodePath() == CodePath::vectors) {
        const auto vector = std::make_unique<char[]>(numberStoreBytes);
        const std::string withVectors(vector.get(), formatWithVectors(code, vector.get()));
        if (withVectors != text)
            return "stored with vectors as \"" + withVectors + "\" for \"" + text + "\"";
    }
#endif
    return text;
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

// Each exponent's text with one to six significant digits, both signs: the vector formatter
// picks its shuffle by the style, the exponent and the count of digits.
TEST(FormatNumber, EveryExponentWithEachCountOfSignificantDigitsMatchesSnprintf) {
    std::vector<double> values;
    // Below 1e-307 six digits need not survive the subnormals' fewer bits.
    for (int e = -307; e <= 308; ++e) {
        for (const char* digits : {"1", "1.2", "1.23", "1.234", "1.2345", "1.23456"}) {
            const double v = parse(std::string(digits) + "e" + std::to_string(e));
            values.push_back(v);
            values.push_back(-v);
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

// The doubles nearest to random texts of six digits and a 5 times 10^exponent, exponent in
// [low, high], with the neighbours of each.
std::vector<double> nearestDoublesToDecimalTies(std::uint64_t seed, int low, int high) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> sixDigits(100'000, 999'999);
    std::uniform_int_distribution<int> exponent(low, high);
    std::vector<double> values;
    for (int i = 0; i < 150'000; ++i) {
        withNeighbours(values, parse(std::to_string(sixDigits(random)) + "5e" +
                                     std::to_string(exponent(random))));
    }
    return values;
}

TEST(FormatNumber, NearestDoublesToDecimalTiesMatchSnprintf) {
    // Mostly not exact ties, so the scaled value often lands exactly on a half and the sign
    // of the scaling error has to decide, for products and for quotients.
    expectAllMatch(nearestDoublesToDecimalTies(11, -30, 40));
}

TEST(FormatNumber, NearestDoublesToDecimalTiesOfEveryExponentMatchSnprintf) {
    // Beyond the exact powers of ten, where 128-bit products with powers of five round, down
    // among the subnormals and up to the largest doubles.
    expectAllMatch(nearestDoublesToDecimalTies(12, -330, 301));
}

// The table those products take their powers of five from, against long double's: the
// exponent that goes with each entry, and the entry's leading 64 bits.
TEST(FormatNumber, ThePowersOfFiveAreThoseOfLongDouble) {
    const long double log2Of5 = std::log2(5.0L);
    for (int q = smallestPowerOfFive; q <= largestPowerOfFive; ++q) {
        ASSERT_EQ(floorLog2OfPowerOfFive(q), static_cast<int>(std::floor(q * log2Of5)))
            << "5^" << q;
        const Unsigned128 entry = powerOfFive(q);
        const long double value =
            std::ldexp(static_cast<long double>(entry.high), floorLog2OfPowerOfFive(q) - 63);
        EXPECT_NEAR(value / std::pow(5.0L, q), 1.0L, 1e-17L) << "5^" << q;
    }
}

TEST(FormatNumber, TheExponentEstimateIsTheFloorOfItsLogarithm) {
    const long double log10Of2 = std::log10(2.0L);
    for (int e = -detail::maxEstimatedBinaryExponent; e <= detail::maxEstimatedBinaryExponent;
         ++e) {
        ASSERT_EQ(detail::floorLog10OfPowerOfTwo(e), static_cast<int>(std::floor(e * log10Of2)))
            << "2^" << e;
    }
}

// What went wrong in a sweep: the first few faults in full, and how many there were. Kept
// apart from gtest, so that a sweep can run on a thread of its own.
struct Faults {
    long checked = 0;
    long count = 0;
    std::vector<std::string> first;

    void add(std::string fault) {
        if (++count <= 10) first.push_back(std::move(fault));
    }

    void check(double v, const std::string& text, std::uint32_t code) {
        ++checked;
        // formatNumber's text through the code, so that a value encoded by snprintf costs
        // that once.
        const std::uint32_t gotCode = encodeNumber(v);
        const std::string got = formattedFromCode(gotCode);
        if (got == text && gotCode == code) return;
        add(hex(v) + ": got \"" + got + "\" and code " + std::to_string(gotCode) +
            ", snprintf gives \"" + text + "\", of code " + std::to_string(code));
    }

    void merge(const Faults& other) {
        checked += other.checked;
        for (const std::string& fault : other.first) add(fault);
        count += other.count - static_cast<long>(other.first.size());
    }
};

// The double nearest to digits * 10^power, as the standard library reads its text, which it
// rounds correctly; nothing if out of range.
std::optional<double> nearestTo(std::uint64_t digits, int power) {
    char text[32];  // "10000005e-330"
    char* end = std::to_chars(text, text + 16, digits).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, power).ptr;
    double value = 0;
    if (std::from_chars(text, end, value).ec != std::errc{}) return std::nullopt;
    return value;
}

// The code of digits * 10^(exponent - 5) for six digits, or for 10^6 the next decade's.
std::uint32_t sixDigitCode(std::uint32_t digits, int exponent) {
    if (digits == 1'000'000) return sixDigitCode(100'000, exponent + 1);
    return static_cast<std::uint32_t>(exponent + numberCodeExponentBias)
               << numberCodeExponentShift |
           digits;
}

// The sanitizers look for faults of memory and threads, not of arithmetic, and under them the
// sweeps below take many times as long: there they take every seventh mantissa (seven is
// prime to ten, so every last digit and every length of text still occurs). The release
// build takes every one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint32_t mantissaStep = 7;
#elif defined(__has_feature)
constexpr std::uint32_t mantissaStep =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ? 7 : 1;
#else
constexpr std::uint32_t mantissaStep = 1;
#endif

// The six-digit values m * 10^(exponent - 5) for m in first..last, and the midpoints after
// them. Doubles are far denser than six-digit values wherever this runs, so of the doubles
// either side of a midpoint's nearest, the one below rounds to m and the one above to m + 1:
// only the nearest itself needs snprintf to say which.
Faults sweepSixDigits(int exponent, std::uint32_t first, std::uint32_t last) {
    const int power = exponent - 5;
    Faults faults;
    struct Value {
        double value;
        std::string text;  // snprintf's
    };
    auto read = [&](std::uint64_t digits, int at) {
        const std::optional<double> value = nearestTo(digits, at);
        if (!value)
            faults.add(std::to_string(digits) + "e" + std::to_string(at) + " is out of range");
        return value.value_or(0);
    };
    auto sixDigitValue = [&](std::uint32_t m) {
        const double value = read(m, power);
        return Value{value, reference(value)};
    };
    Value current = sixDigitValue(first);
    for (std::uint32_t m = first; m <= last; m += mantissaStep) {
        const Value next = sixDigitValue(m + 1);
        const std::uint32_t code = sixDigitCode(m, exponent);
        const std::uint32_t nextCode = sixDigitCode(m + 1, exponent);
        faults.check(current.value, current.text, code);
        const double midpoint = read(10 * std::uint64_t{m} + 5, power - 1);
        faults.check(std::nextafter(midpoint, 0.0), current.text, code);
        faults.check(std::nextafter(midpoint, HUGE_VAL), next.text, nextCode);
        const std::string midpointText = reference(midpoint);
        if (midpointText != current.text && midpointText != next.text) {
            faults.add(hex(midpoint) + ": snprintf gives \"" + midpointText + "\", neither \"" +
                       current.text + "\" nor \"" + next.text + "\"");
        }
        faults.check(midpoint, midpointText, midpointText == current.text ? code : nextCode);
        if (mantissaStep == 1) {
            current = next;
        } else if (m + mantissaStep <= last) {
            current = sixDigitValue(m + mantissaStep);
        }
    }
    return faults;
}

struct SixDigitDecade {
    int exponent;  // decimal, as "%e" writes it
    std::uint32_t lastDigits = 999'999;
};

void PrintTo(const SixDigitDecade& decade, std::ostream* out) {
    *out << "100000.." << decade.lastDigits << " e" << decade.exponent - 5;
}

// Every six-digit value of a decade and every midpoint between two of them, where rounding
// goes wrong if anywhere. snprintf, the reference, takes most of the time: the decade is
// shared out among threads.
class EverySixDigitValue : public testing::TestWithParam<SixDigitDecade> {};

TEST_P(EverySixDigitValue, AndEachMidpointMatchSnprintf) {
    const auto [exponent, lastDigits] = GetParam();
    const std::uint32_t threads = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
    const std::uint32_t share = (lastDigits - 100'000) / threads + 1;
    std::vector<std::future<Faults>> parts;
    for (std::uint32_t first = 100'000; first <= lastDigits; first += share) {
        parts.push_back(std::async(std::launch::async, sweepSixDigits, exponent, first,
                                   std::min(first + share - 1, lastDigits)));
    }
    Faults faults;
    for (std::future<Faults>& part : parts) faults.merge(part.get());
    for (const std::string& fault : faults.first) ADD_FAILURE() << fault;
    EXPECT_EQ(faults.count, 0) << "of " << faults.checked << " values";
}

std::string exponentName(const testing::TestParamInfo<SixDigitDecade>& info) {
    const int e = info.param.exponent;
    return (e < 0 ? "Exponent_minus" : "Exponent_") + std::to_string(std::abs(e));
}

// Either side of the switches between "%f" and "%e" notation.
INSTANTIATE_TEST_SUITE_P(FormatChanges, EverySixDigitValue,
                         testing::Values(SixDigitDecade{-5}, SixDigitDecade{-4}, SixDigitDecade{5},
                                         SixDigitDecade{6}),
                         exponentName);

// The decades whose estimated exponent is in turn within and beyond the scaling by exact
// powers of ten: past them snprintf encodes.
INSTANTIATE_TEST_SUITE_P(FastPathEnds, EverySixDigitValue,
                         testing::Values(SixDigitDecade{detail::minFastExponent - 1},
                                         SixDigitDecade{detail::minFastExponent},
                                         SixDigitDecade{detail::maxFastExponent + 1},
                                         SixDigitDecade{detail::maxFastExponent + 2}),
                         exponentName);

// Decades far beyond the exact powers of ten, where 128-bit products with powers of five round.
INSTANTIATE_TEST_SUITE_P(WiderArithmetic, EverySixDigitValue,
                         testing::Values(SixDigitDecade{-250}, SixDigitDecade{-100},
                                         SixDigitDecade{200}),
                         exponentName);

// DBL_MIN, 2.22507e-308, with subnormals below it, and up to DBL_MAX, 1.79769e+308, whose
// midpoint with the next six-digit value would overflow.
INSTANTIATE_TEST_SUITE_P(RangeEnds, EverySixDigitValue,
                         testing::Values(SixDigitDecade{-308}, SixDigitDecade{308, 179'768}),
                         exponentName);

// Where the six-digit sweeps stop: the subnormals sparser than six digits, every one of them,
// and the largest doubles.
TEST(FormatNumber, TheSmallestSubnormalsAndTheLargestDoublesMatchSnprintf) {
    std::vector<double> values;
    for (double v = std::numeric_limits<double>::denorm_min(); v < 1e-320;
         v = std::nextafter(v, 1.0)) {
        values.push_back(v);
    }
    for (double v = DBL_MAX; values.size() < 4'000; v = std::nextafter(v, 0.0)) values.push_back(v);
    expectAllMatch(values);
}

}  // namespace
}  // namespace dump2obj
