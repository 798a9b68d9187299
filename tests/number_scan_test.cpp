#include "dump/number_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "dump/number_scan_vectors.h"
#include "model/number_code.h"
#include "util/vector_instructions.h"

namespace dump2obj {
namespace {

using namespace std::string_literals;

template <class T>
struct Extraction {
    bool ok = false;
    T value{};
    std::size_t consumed = 0;
};

template <class T>
Extraction<T> extractWithStream(const std::string& text) {
    std::istringstream in(text);
    Extraction<T> result;
    in >> result.value;
    result.ok = !in.fail();
    // Read what is left straight from the buffer: tellg is useless once failbit or eofbit is set.
    const auto left = std::distance(std::istreambuf_iterator<char>(in.rdbuf()), {});
    result.consumed = text.size() - static_cast<std::size_t>(left);
    return result;
}

template <class T, class Scan>
Extraction<T> extractWithScan(const std::string& text, Scan scan) {
    // An exactly sized heap copy lets AddressSanitizer catch any read past the end.
    const auto buffer = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), buffer.get());
    Extraction<T> result;
    const ScanResult scanned = scan(buffer.get(), buffer.get() + text.size(), result.value);
    result.ok = scanned.ok;
    result.consumed = static_cast<std::size_t>(scanned.next - buffer.get());
    return result;
}

std::string printable(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, 80)) {
        if (std::isprint(static_cast<unsigned char>(c))) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return text.size() > 80 ? out + "... (" + std::to_string(text.size()) + " bytes)" : out;
}

template <class T>
std::string describe(const Extraction<T>& e) {
    std::string value;
    if constexpr (std::is_same_v<T, double>) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g (%" PRIx64 ")", e.value,
                      std::bit_cast<std::uint64_t>(e.value));
        value = buffer;
    } else {
        value = std::to_string(e.value);
    }
    return "ok=" + std::to_string(e.ok) + " consumed=" + std::to_string(e.consumed) +
           (e.ok ? " value=" + value : "");
}

template <class T>
bool sameExtraction(const Extraction<T>& a, const Extraction<T>& b) {
    if (a.ok != b.ok || a.consumed != b.consumed) return false;
    if (!a.ok) return true;  // the value is unspecified after a failure
    if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
    else
        return a.value == b.value;
}

using Scan = ScanResult (*)(const char*, const char*, std::uint32_t&);

ScanResult scanWholeNumber(const char* first, const char* last, std::uint32_t& code) {
    return WholeNumberScan{}(first, last, code);
}

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
// The vector build is inlined into loops built for its instructions, as this call is.
[[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] ScanResult scanWholeNumberWithVectors(const char* first,
                                                                              const char* last,
                                                                              std::uint32_t& code) {
    return WholeNumberScanWithVectors{}(first, last, code);
}
#endif

// The reading loops' scan of a word that must be one number, in the build of path.
Scan wholeNumberScanOf(CodePath path) {
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (path == CodePath::vectors) return scanWholeNumberWithVectors;
#endif
    EXPECT_EQ(path, CodePath::plain);
    return scanWholeNumber;
}

// Empty when the scans behave as the stream does on `text`, else what differed.
std::optional<std::string> differenceFromStream(const std::string& text) {
    std::string report;
    const auto streamInt = extractWithStream<int>(text);
    const auto ourInt = extractWithScan<int>(text, scanInt32);  // int is std::int32_t here
    if (!sameExtraction(streamInt, ourInt))
        report +=
            "\n  int:    stream " + describe(streamInt) + "\n          scan   " + describe(ourInt);
    const auto streamDouble = extractWithStream<double>(text);
    const auto ourDouble = extractWithScan<double>(text, scanDouble);
    if (!sameExtraction(streamDouble, ourDouble))
        report += "\n  double: stream " + describe(streamDouble) + "\n          scan   " +
                  describe(ourDouble);
    // The code scan must stop where the stream does and give the code of the stream's value.
    Extraction<std::uint32_t> streamCode{streamDouble.ok, 0, streamDouble.consumed};
    if (streamDouble.ok) streamCode.value = encodeNumber(streamDouble.value);
    const auto ourCode = extractWithScan<std::uint32_t>(text, scanNumberCode);
    if (!sameExtraction(streamCode, ourCode))
        report += "\n  code:   stream " + describe(streamCode) + "\n          scan   " +
                  describe(ourCode);
    // Where the number is the whole word, the stream's code and end; else a failure, wherever
    // the scan stopped. In every build this processor runs.
    const bool wholeWord =
        streamDouble.ok && (streamDouble.consumed == text.size() ||
                            std::isspace(static_cast<unsigned char>(text[streamDouble.consumed])));
    for (const CodePath path : runnableCodePaths()) {
        auto whole = extractWithScan<std::uint32_t>(text, wholeNumberScanOf(path));
        if (!whole.ok) whole.consumed = streamCode.consumed;
        const Extraction<std::uint32_t> expected{wholeWord, streamCode.value, streamCode.consumed};
        if (!sameExtraction(expected, whole))
            report += "\n  whole:  stream " + describe(expected) + "\n          " +
                      (path == CodePath::plain ? "plain  " : "vector ") + describe(whole);
    }
    if (report.empty()) return std::nullopt;
    return "'" + printable(text) + "'" + report;
}

TEST(NumberScanTest, MatchesStreamOnTable) {
    const std::vector<std::string> cases = {
        // integers
        "0", "8", "+3", "-7", "-0", "+0", "0007", "-0007", "3.7", "0x10", "0X10", "1e5", "12abc",
        "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296", "-4294967296",
        "99999999999999999999999", "-99999999999999999999999", "000000000000000000002147483647",
        "abc", "-", "+", "+-5", "-+5", "--5", "", "-\t", "1 2", "1\n", "7,",
        // doubles: forms the stream accumulates
        "+1.5", ".5", "5.", "+.5", "-.5", "-5.", "1E-05", "1e+05", "1e5", "00012", "000.000",
        "5.e3", "0e5", "0e999", "0e-999", "1.5e3.2", "1e5e3", "1e5E3", "-73.123456", "0.482913",
        // doubles: forms that stop early or fail
        "1e", "1E", "1e+", "1e-", "1ex", "1e+-5", "1e-+5", ".", "-.", "+.", ".e5", "-e5", "e5",
        "inf", "-inf", "INF", "nan", "NaN", "infinity", "0x1p3", "0x", "1,5", "1.5.3", "1..5",
        "1.5f", "1d5", "1e5.", "--1.5", "+-1.5",
        // range limits
        "1e-400", "-1e-400", "4.9e-324", "-4.9e-324", "2.4703282292062328e-324",
        "2.4703282292062327e-324", "2.2250738585072011e-308", "2.2250738585072014e-308", "1e-320",
        "1e309", "-1e309", "1.7976931348623157e308", "1.7976931348623158e308",
        "1.7976931348623159e308", "-1.7976931348623159e308", "1e999999999999999999",
        "1e-999999999999999999", "0.0000000000000000000000000000001e31",
        "1" + std::string(308, '0'), "1" + std::string(309, '0'),
        "0." + std::string(330, '0') + "1",
        // the exact powers of ten and their neighbours
        "1e22", "1e23", "1e-22", "1e-23", "123456789e-22", "9007199254740992e22",
        "9007199254740993e22", "4.5e15", "0.1", "0.3", "3.14159265358979323846",
        // around 2^53
        "9007199254740991", "9007199254740992", "9007199254740993", "9007199254740994",
        "9007199254740995", "9007199254740993.0000001", "-9007199254740993", "18014398509481985",
        // 19 and 20 digit mantissas
        "1234567890123456789", "9999999999999999999", "12345678901234567890",
        "18446744073709551615", "18446744073709551616", "9223372036854775807",
        "0.1234567890123456789", "0.12345678901234567890", "1234567890.123456789",
        "00000000000000000001234567890123456789",
        // long digit strings
        "1" + std::string(9999, '3'), "0." + std::string(10000, '0') + "1",
        std::string(10000, '9') + "e-10000", "1." + std::string(10000, '0') + "1e5",
        // bytes outside ASCII and NUL
        "1\0"s + "5", "\0"s + "1", "1\x80", "\xff", "-\xe2\x88\x92"s + "1", "1.\xc2\xb5",
        // bytes above 0x7f, which carry into the next byte in the digit test, before and after
        // the point and at the end of a word
        "12\x8a.5", "1.5\x8a"s + "9", "1.\x8a", "12345.6\xff"s + "7", "1234567\xb9.5",
        "1234567.\xff", "\x8a"s + "1.5", "-1\x90.25", "0.1234567\xfa"s + "8",
        // around eight digits on either side of the point, where whole words of digits are read
        "12345678.12345678", "-12345678.12345678", "99999999.99999999", "123456789.5",
        "1.123456789", "12345678.123456789", "1234567.1234567", "00000000.00000001",
        "90071992.54740993", "90071992.54740992", "93452273.68004807", "-0.000000", "9999999",
        "99999999", "999999999", "0000000000002147483647", "-00000002147483648", "1.5.5", "1.5e5",
        "1.5E-5", "1.5e"};
    // What follows a number decides how many bytes the scan may read at once, so each case is
    // also tried with text after it, glued or apart.
    const std::vector<std::string> tails = {"",
                                            " -12.794287 6.632043\n",
                                            "-2.5 0.503911 42",
                                            ".5.5.5.5.5.5.5.5.5.5",
                                            "e+07 1 2 3 4 5 6 7 8 9",
                                            "12345678901234567890 1",
                                            "\xff\xfe\x80/:0123456789"};
    for (const std::string& number : cases) {
        for (const std::string& tail : tails) {
            const std::string text = number + tail;
            // The callers skip whitespace before scanning; the stream would skip it here.
            if (number.empty() && !tail.empty() &&
                std::isspace(static_cast<unsigned char>(tail[0])))
                continue;
            // Every prefix too: a number cut by the buffer end must stop exactly where the stream
            // does.
            const std::size_t prefixes = text.size() <= 64 ? text.size() : 0;
            for (std::size_t length = text.size() - prefixes; length <= text.size(); ++length) {
                if (const auto difference = differenceFromStream(text.substr(0, length)))
                    ADD_FAILURE() << *difference;
            }
        }
    }
}

class TokenGenerator {
public:
    // A token with what may follow it in a dump, cut short at times as a buffer's end cuts it.
    std::string nextInContext() {
        std::string text = next();
        switch (pick(4)) {
        case 0: break;
        case 1: text += next(); break;  // glued, e.g. "1.5-2.5"
        default: text += oneOf(" \n") + commonForm() + ' ' + commonForm() + '\n'; break;
        }
        if (pick(4) == 0) text.resize(pick(static_cast<unsigned>(text.size()) + 1));
        // The callers skip whitespace before scanning; the stream would skip it here.
        if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
            text.insert(text.begin(), '1');
        return text;
    }

private:
    std::string next() {
        std::string token;
        switch (pick(7)) {
        case 0: token = numberLike(); break;
        case 1: token = printedDouble(); break;
        case 2: token = printedInteger(); break;
        case 3: token = garbage(); break;
        case 4: token = nearHalfway(); break;
        case 5: token = commonForm(); break;
        default: token = numberLike() + garbage(); break;
        }
        return token;
    }

    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
    char digit() { return static_cast<char>('0' + pick(10)); }
    std::string digits(unsigned maxCount) {
        std::string out(pick(maxCount + 1), '0');
        for (char& c : out)
            c = pick(4) == 0 ? '0' : digit();  // extra zeros make leading/trailing zero runs
        return out;
    }
    char oneOf(const char* choices) {
        return choices[pick(static_cast<unsigned>(std::strlen(choices)))];
    }

    // Coordinates and counts as the dumps carry them, with runs of up to ten digits on either
    // side of the point: around the eight that one word holds.
    std::string commonForm() {
        std::string out;
        if (pick(2) == 0) out += oneOf("-+-");
        out += digits(10);
        if (pick(4) != 0) out += '.' + digits(10);
        return out;
    }

    // Fragments of the number grammar in random combinations, valid or not.
    std::string numberLike() {
        std::string out;
        if (pick(3) == 0) out += oneOf("+-");
        out += digits(pick(8) == 0 ? 40 : 22);
        if (pick(2) == 0) out += '.' + digits(pick(8) == 0 ? 40 : 22);
        if (pick(3) == 0) {
            out += oneOf("eE");
            if (pick(2) == 0) out += oneOf("+-");
            out += digits(pick(6) == 0 ? 6 : 3);
        }
        if (pick(2) == 0) out += oneOf(".eE+-x,; \n\t0a");
        return out;
    }

    std::string printedDouble() {
        double value = 0;
        do {
            value = std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>()(random_));
        } while (!std::isfinite(value));
        const char* formats[] = {"%.*g", "%.*e", "%.*E", "%.*f"};
        const int precision = pick(2) == 0 ? 17 : static_cast<int>(pick(25));
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, formats[pick(4)], precision, value);
        return buffer;
    }

    std::string printedInteger() {
        const std::int64_t edges[] = {0, std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min(), 1LL << 53};
        const std::int64_t value =
            pick(2) == 0 ? edges[pick(4)] + static_cast<std::int64_t>(pick(7)) - 3
                         : std::uniform_int_distribution<std::int64_t>()(random_) >> pick(63);
        return std::to_string(value);
    }

    std::string garbage() {
        std::string out(1 + pick(6), '\0');
        for (char& c : out) c = static_cast<char>(pick(256));
        return out;
    }

    // Exact decimal expansions of midpoints between neighbouring doubles, nudged either way:
    // the hardest inputs for correct rounding.
    std::string nearHalfway() {
        const double low = std::bit_cast<double>(
            std::uniform_int_distribution<std::uint64_t>(1, 0x7fefffffffffffff)(random_));
        const double high = std::nextafter(low, std::numeric_limits<double>::infinity());
        const long double midpoint =
            (static_cast<long double>(low) + high) / 2;  // exact in 64 bits
        char buffer[1200];
        std::snprintf(buffer, sizeof buffer, "%.1100Lg", midpoint);
        std::string out = buffer;
        const std::size_t mantissaEnd = std::min(out.find('e'), out.size());
        switch (pick(3)) {
        case 0: out.insert(mantissaEnd, "1"); break;   // just above the midpoint
        case 1: out.erase(mantissaEnd - 1, 1); break;  // below it
        default: break;
        }
        return out;
    }

    std::mt19937_64 random_{20240607};
};

// A run of up to 18 digits with its point, if any, at every place, ended by each kind of byte
// at every place of the 16 bytes the short forms look at once, the digits next to the ends
// ('0', '9') and the bytes either side of them ('/', ':', above 0x7f) included.
// Every run of pattern's first digits from leastLength on, with its point at every place and
// without one.
std::vector<std::string> mantissasOf(const std::string& pattern, std::size_t leastLength) {
    std::vector<std::string> mantissas;
    for (std::size_t length = leastLength; length <= pattern.size(); ++length) {
        for (std::size_t point = 0; point <= length + 1; ++point) {
            std::string number = pattern.substr(0, length);
            if (point <= length) number = number.substr(0, point) + "." + number.substr(point);
            mantissas.push_back(number);
        }
    }
    return mantissas;
}

TEST(NumberScanTest, MatchesStreamWithEveryEndWithinTheWindow) {
    const std::string digitPatterns[] = {"123456789098765432", "987654321001234567",
                                         "000000000000000000", "999999999999999999"};
    const std::string ends[] = {"/", ":", "\x80", "\xff", "\x7f", ".", "e", "E5", " ", "\0"s};
    for (const std::string& pattern : digitPatterns) {
        for (const std::string& number : mantissasOf(pattern, 0)) {
            for (const std::string& end : ends) {
                for (const char* sign : {"", "-"}) {
                    const std::string text = sign + number + end + "25 1";
                    // The callers skip whitespace before scanning; the stream would skip it.
                    if (std::isspace(static_cast<unsigned char>(text[0]))) continue;
                    if (const auto difference = differenceFromStream(text))
                        ADD_FAILURE() << *difference;
                }
            }
        }
    }
}

// Exponents with and without a sign, of one to four digits and values either side of the
// normal doubles' range, after mantissas that put them at every place of the 16 bytes the short
// forms look at once, ended by each kind of byte, and followed by enough bytes that those 16
// are there to look at.
TEST(NumberScanTest, MatchesStreamWithEveryExponentWithinTheWindow) {
    const std::string digitPatterns[] = {"99999950000000", "12345678901234", "00000000000000"};
    const std::string signs[] = {"e", "E+", "e-"};
    const std::string exponents[] = {"", "7", "05", "000", "299", "307", "308", "325", "0012"};
    const std::string ends[] = {" ", "\t", "x", ".", "e1", "-5", "\0"s};
    for (const std::string& pattern : digitPatterns) {
        for (const std::string& number : mantissasOf(pattern, 1)) {
            for (const std::string& sign : signs) {
                for (const std::string& exponent : exponents) {
                    for (const std::string& end : ends) {
                        const std::string text = number + sign + exponent + end + " 1.5 2.5 3.5";
                        if (const auto difference = differenceFromStream(text))
                            ADD_FAILURE() << *difference;
                    }
                }
            }
        }
    }
}

// Texts exactly halfway between two six-digit roundings, and one unit of their last digit
// either side, with the point at every place a short form allows: the code comes from the text
// only where the text is not such a point, and the double decides where it is.
TEST(NumberScanTest, MatchesStreamAroundSixDigitHalfways) {
    std::mt19937_64 random{20261231};
    for (int length = 7; length <= 14; ++length) {
        for (int point = 0; point <= length; ++point) {
            for (int trial = 0; trial < 200; ++trial) {
                // Six leading digits, 999999 now and then for the carry into a seventh, then a
                // 5 and zeros.
                const std::uint64_t leading =
                    trial % 10 == 0 ? 999'999
                                    : std::uniform_int_distribution<std::uint64_t>(
                                          trial % 3 == 0 ? 0 : 100'000, 999'999)(random);
                std::uint64_t halfway = leading * 10 + 5;
                for (int i = 7; i < length; ++i) halfway *= 10;
                for (const std::uint64_t digits : {halfway - 1, halfway, halfway + 1}) {
                    std::string text = std::to_string(digits);
                    text = std::string(static_cast<std::size_t>(length) - text.size(), '0') + text;
                    const auto integerPart = static_cast<std::size_t>(point);
                    if (point < length)
                        text = text.substr(0, integerPart) + '.' + text.substr(integerPart);
                    for (const char* sign : {"", "-"}) {
                        const std::string number = sign + text + " 1.5 2.5";
                        if (const auto difference = differenceFromStream(number))
                            ADD_FAILURE() << *difference;
                    }
                }
            }
        }
    }
}

// The same texts in exponent form, "d.ddddd5e+12", at every power the exact powers of ten
// reach: among them the texts that are doubles themselves, and those just past, whose nearest
// double lies off the text.
TEST(NumberScanTest, MatchesStreamAroundSixDigitHalfwaysOfEveryExactPower) {
    std::mt19937_64 random{20270102};
    for (int exponent = -18; exponent <= 30; ++exponent) {
        for (int trial = 0; trial < 100; ++trial) {
            // The high six-digit runs half the time: their texts leave 53 bits soonest.
            const std::uint64_t leading = std::uniform_int_distribution<std::uint64_t>(
                trial % 2 == 0 ? 700'000 : 100'000, 999'999)(random);
            for (const std::uint64_t digits :
                 {leading * 10 + 4, leading * 10 + 5, leading * 10 + 6}) {
                std::string text = std::to_string(digits);
                text.insert(1, ".");
                for (const char* sign : {"", "-"}) {
                    const std::string number =
                        sign + text + "e" + std::to_string(exponent) + " 1.5 2.5";
                    if (const auto difference = differenceFromStream(number))
                        ADD_FAILURE() << *difference;
                }
            }
        }
    }
}

// Halfway texts that are doubles themselves, m / 2^j for odd m, written as the seven digits of
// m * 5^j times 10^-j: exact ties, which go to the even six digits.
TEST(NumberScanTest, MatchesStreamOnSixDigitHalfwaysThatAreDoubles) {
    for (int j = 1; j <= 9; ++j) {
        std::uint64_t power = 1;
        for (int i = 0; i < j; ++i) power *= 5;
        const std::uint64_t first = (1'000'000 + power - 1) / power | 1;
        for (std::uint64_t m = first; m * power < 10'000'000; m += 2 * (1 + m % 997)) {
            const std::string number =
                std::to_string(m * power) + "e-" + std::to_string(j) + " 1.5 2.5";
            if (const auto difference = differenceFromStream(number)) ADD_FAILURE() << *difference;
        }
    }
}

// The forms beyond the short ones, each at random over every exponent a double has and past
// its ends: the conversions of 128-bit products with powers of five decide nearly all of them,
// the C library the few they leave in doubt.
TEST(NumberScanTest, MatchesStreamOnTheRareFormsOfEveryExponent) {
    std::mt19937_64 random{20270101};
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto digits = [&](int count) {
        std::string out(static_cast<std::size_t>(count), '0');
        for (char& c : out) c = static_cast<char>('0' + pick(0, 9));
        return out;
    };
    auto exponent = [&](int low, int high) { return "e" + std::to_string(pick(low, high)); };
    auto printed = [&](const char* format, double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, pick(0, 19), value);
        return std::string(buffer);
    };
    auto anyBits = [&](std::uint64_t mask) {
        return std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>()(random) & mask);
    };
    struct Shape {
        const char* name;
        std::function<std::string()> make;
    };
    const Shape shapes[] = {
        // 1 to 25 digits with the point anywhere, times any power of ten
        {"exponent form",
         [&] {
             std::string mantissa = digits(pick(1, 25));
             mantissa.insert(static_cast<std::size_t>(pick(0, static_cast<int>(mantissa.size()))),
                             ".");
             return mantissa + exponent(-345, 312);
         }},
        // "%.6e" and the like of any double, normal or subnormal
        {"printed", [&] { return printed("%.*e", anyBits(~std::uint64_t{0} >> 1)); }},
        {"printed subnormal", [&] { return printed("%.*e", anyBits(0x000f'ffff'ffff'ffff)); }},
        // d.ddddd5 times a power of ten, and a unit of the last digit either side
        {"six-digit half",
         [&] {
             const std::string text = digits(1) + "." + digits(4) + std::to_string(pick(0, 9)) +
                                      "5" + std::string(static_cast<std::size_t>(pick(0, 8)), '0');
             std::string nudged = text;
             const int way = pick(0, 2);
             if (way == 1)
                 nudged.back() = static_cast<char>(nudged.back() == '0' ? '1' : nudged.back() + 1);
             if (way == 2) nudged += "0001";
             return nudged + exponent(-330, 310);
         }},
        // values that round up to the next power of ten, "9.999995e-05", "999999.5"
        {"round-up",
         [&] {
             std::string nines = "9999995";
             nines.insert(static_cast<std::size_t>(pick(1, 7)), ".");
             return (pick(0, 1) == 0 ? nines
                                     : "0.000" + nines.substr(0, nines.find('.')) +
                                           nines.substr(nines.find('.') + 1)) +
                    exponent(-320, 300);
         }},
        // leading zeros before the first significant digit, with or without an exponent
        {"leading zeros",
         [&] {
             return std::string(static_cast<std::size_t>(pick(0, 3)), '0') + "." +
                    std::string(static_cast<std::size_t>(pick(0, 40)), '0') + digits(pick(1, 22)) +
                    (pick(0, 1) == 0 ? "" : exponent(-300, 300));
         }},
        // more digits than 19, where the leading ones and the next number of as many decide
        {"long mantissa",
         [&] {
             return digits(1) + "." + digits(pick(18, 60)) +
                    (pick(0, 3) == 0
                         ? std::string(static_cast<std::size_t>(pick(1, 30)), '0') + digits(1)
                         : "") +
                    exponent(-340, 308);
         }},
    };
    for (const Shape& shape : shapes) {
        int differences = 0;
        for (int i = 0; i < 20'000; ++i) {
            const std::string sign = pick(0, 1) == 0 ? "" : "-";
            if (const auto difference = differenceFromStream(sign + shape.make() + " 1.5");
                difference && ++differences <= 10)
                ADD_FAILURE() << shape.name << ": " << *difference;
        }
        EXPECT_EQ(differences, 0) << shape.name;
    }
}

TEST(NumberScanTest, MatchesStreamOnRandomTokens) {
    constexpr int tokenCount = 300'000;
    constexpr int mostReported = 20;
    TokenGenerator generator;
    int differences = 0;
    for (int i = 0; i < tokenCount; ++i) {
        const std::string token = generator.nextInContext();
        if (const auto difference = differenceFromStream(token);
            difference && ++differences <= mostReported)
            ADD_FAILURE() << *difference;
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace dump2obj
