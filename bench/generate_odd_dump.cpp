// Writes a mesh dump of at least BYTES bytes that is odd but valid up to one
// bad token near its end, for comparing dump2obj with the plain reference
// converter byte for byte:
//
//     generate_odd_dump OUTPUT BYTES
//
// Every number is one stream extraction, but the words do not follow them:
// numbers are glued where the C locale's extraction still parts them
// (1.5-2.5, 0.25.5, a count glued to its first value as 3.0, a name glued to
// the number before it), with signs, exponents and leading zeros; counts such
// as +8 or 008, blocks of no, one, two or a negative number of entries; names
// that look like numbers or become equal once their dots are underscores;
// every whitespace byte, and LF, CR LF and CR-only line ends mixed. The bad
// token, a decimal comma, lies inside an entry at nine tenths of the file, so
// that the valid text after it must be left out. The same arguments always
// give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::mt19937_64 random(2026);

// True with probability `percent` / 100.
bool chance(int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
}

int between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

template <class T>
const T& pick(const std::vector<T>& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

std::string digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + between(0, 9));
    return text;
}

std::string sign() {
    return chance(20) ? "-" : chance(10) ? "+" : "";
}

// One number as a dump may write it; each is exactly one extraction.
std::string value() {
    static const std::vector<std::string> edges = {
        "999999.5", "-999999.5", "0.0000015", "1.0000005", "123456.5", "9.9999995",
        "-0",       "-0.0",      "+0",        "1e-5",      "0.0001",   "1e+06",
        "100000",   "1000000",   "0.00001",   "5e-05",     "-1E6",     "0.1"};
    switch (between(0, 9)) {
    case 0: return sign() + digits(between(1, 3));  // 007, -12
    case 1:
        return sign() + digits(between(1, 4)) + "." + digits(between(0, 9)) +
               (chance(50) ? "e" : "E") + sign() + std::to_string(between(0, 30));
    case 2: return sign() + "." + digits(between(1, 7));     // .5
    case 3: return sign() + digits(between(1, 4)) + ".";     // 5.
    case 4: return sign() + "0." + digits(between(18, 30));  // long mantissa
    case 5: return pick(edges);
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f",
                      std::uniform_real_distribution<double>(-100, 100)(random));
        return text;
    }
    }
}

std::string count(int n) {
    if (n == 0) return pick(std::vector<std::string>{"0", "-0", "+0", "000"});
    if (n < 0 || chance(80)) return std::to_string(n);
    return pick(std::vector<std::string>{"+", "00", "+00", "0"}) + std::to_string(n);
}

std::vector<std::string> makeNames() {
    std::vector<std::string> names = {"12",    "-3.5", "1e5",   "+0",   "007",   "0.5",  ".5",
                                      "1.2.3", "-",    "+",     ".",    "..",    "1,5",  "inf",
                                      "nan",   "0x1F", "Wheel", "Seat", "Seat.", "Seat_"};
    for (int i = 0; i < 150; ++i) {
        names.push_back("Body." + std::to_string(i));
        names.push_back("Body_" + std::to_string(i));  // the same object as Body.i
    }
    return names;
}

enum class Kind { name, count, value };

// Appends words, gluing a word to the one before wherever extraction still
// parts them, else separating them with whitespace of every kind.
struct Writer {
    std::string text;
    bool atLineStart = true;
    Kind last = Kind::name;
    bool lastHasPoint = false;  // the last number has a decimal point and no exponent

    bool mayGlue(Kind kind, const std::string& word) const {
        if (last == Kind::name) return false;
        const char first = word[0];
        if (kind == Kind::name) return first == 'B' || first == 'W' || first == 'S';
        if (first == '-' || first == '+') return true;
        return first == '.' && (last == Kind::count || lastHasPoint);
    }

    void separate() {
        static const std::vector<std::string> spaces = {" ",  " ",    " ",  "  ",
                                                        "\t", " \t ", "\v", "\f"};
        text += pick(spaces);
    }

    void put(Kind kind, const std::string& word) {
        const bool joined = atLineStart ? chance(90) : mayGlue(kind, word) && chance(30);
        if (!joined) separate();
        text += word;
        atLineStart = false;
        last = kind;
        lastHasPoint =
            word.find('.') != std::string::npos && word.find_first_of("eE") == std::string::npos;
    }

    void endLine() {
        static const std::vector<std::string> ends = {"\n", "\n",   "\n",       "\r\n", "\r\n",
                                                      "\r", "\n\r", "\r\n\r\n", " \n"};
        text += pick(ends);
        atLineStart = true;
    }
};

int entriesOfBlock() {
    const int roll = between(0, 99);
    if (roll < 10) return 0;
    if (roll < 15) return 1;
    if (roll < 20) return 2;
    if (roll < 23) return -between(1, 5);
    return between(3, 12);
}

// Returns whether the bad token was written: a block of no entries has no place for it.
bool putBlock(Writer& out, const std::vector<std::string>& names, bool withBadToken) {
    out.put(Kind::name, pick(names));
    const int n = entriesOfBlock();
    out.put(Kind::count, count(n));
    if (chance(70)) out.endLine();
    for (int entry = 0; entry < n; ++entry) {
        for (int i = 0; i < 5; ++i) {
            out.put(Kind::value, withBadToken && entry == n / 2 && i == 2 ? "1,5" : value());
        }
        if (chance(85)) out.endLine();
    }
    return withBadToken && n > 0;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long long bytes = argc == 3 ? std::strtoull(argv[2], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || bytes == 0) {
        std::fputs("usage: generate_odd_dump OUTPUT BYTES\n", stderr);
        return 1;
    }
    const std::vector<std::string> names = makeNames();
    Writer out;
    bool badTokenWritten = false;
    while (out.text.size() < bytes) {
        const bool bad = !badTokenWritten && out.text.size() >= bytes / 10 * 9;
        badTokenWritten = putBlock(out, names, bad) || badTokenWritten;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.text.data(), 1, out.text.size(), file) != out.text.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
