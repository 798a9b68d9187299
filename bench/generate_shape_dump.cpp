// Writes a mesh dump of about BYTES bytes in one of the shapes whose cost is compared with a
// plain dump's of the same size:
//
//     generate_shape_dump OUTPUT SHAPE BYTES
//
// plain              W1's: blocks of 8 entries, 100 names recurring, "%.6f" numbers
// far-exponents      "%.6e" of values from 1e-300 to 1e300, and now and then "1.2e-250"
// subnormals         "7.152e-320" and 17-digit subnormals, half and half
// float32-mix        a fifth of the numbers float32 noise as "%g" writes it ("-1.4013e-45")
// near-exponents     "%.6e" of values from 1e-20 to 1e20
// halfways           seven digits ending in 5, exactly halfway between two six-digit roundings
// round-ups          values that round up to the next power of ten ("999999.5", "9.999995e-05")
// glued              every other number glued to the one before by its minus ("1.5-2.5")
// glued-entries      every entry one word of five numbers glued so ("1.5-2.5-3.5-4.5-5.5")
// one-entry-blocks   blocks of a single entry
// empty-blocks       blocks of no entries
// distinct-names     blocks of one entry, each named anew
//
// Every dump is valid, and the same arguments always give the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

std::mt19937_64 random(2027);

int between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string plainNumber() {
    return printed("%.6f", uniform(-100, 100));
}

// A random mantissa times 10 to a random power in [low, high].
double scaled(int low, int high) {
    return uniform(-10, 10) * std::pow(10.0, between(low, high));
}

std::string farExponent() {
    return between(0, 19) == 0 ? "1.2e-250" : printed("%.6e", scaled(-300, 300));
}

std::string subnormal() {
    const double value =
        std::ldexp(static_cast<double>(between(1, 1 << 30)), -1074 + between(0, 21));
    return printed(between(0, 1) == 0 ? "%.3e" : "%.16e", between(0, 1) ? value : -value);
}

std::string float32Mix() {
    if (between(0, 4) != 0) return plainNumber();
    const float noise = std::ldexp(static_cast<float>(between(1, 1 << 20)), between(-149, -120));
    return printed("%g", between(0, 1) ? noise : -noise);
}

std::string nearExponent() {
    return printed("%.6e", scaled(-20, 20));
}

std::string halfway() {
    std::string digits = std::to_string(between(100'000, 999'999)) + "5";
    digits.insert(static_cast<std::size_t>(between(1, 6)), ".");
    return (between(0, 1) ? "-" : "") + digits;
}

std::string roundUp() {
    static const char* const forms[] = {"999999.5", "9.999995e-05", "99.99995",  "0.9999995",
                                        "9999995",  "9.999995e+12", "-999999.5", "-9.999995e-05"};
    return forms[between(0, 7)];
}

struct Shape {
    const char* name;
    std::function<std::string()> number;
    int entriesPerBlock = 8;
    bool distinctNames = false;
    int gluedNumbers = 0;  // in each glued word: the second to the last glued to the one before
};

const Shape shapes[] = {
    {"plain", plainNumber},
    {"far-exponents", farExponent},
    {"subnormals", subnormal},
    {"float32-mix", float32Mix},
    {"near-exponents", nearExponent},
    {"halfways", halfway},
    {"round-ups", roundUp},
    {"glued", plainNumber, 8, false, 2},
    {"glued-entries", plainNumber, 8, false, 5},
    {"one-entry-blocks", plainNumber, 1},
    {"empty-blocks", plainNumber, 0},
    {"distinct-names", plainNumber, 1, true},
};

void putEntry(std::string& text, const Shape& shape) {
    for (int i = 0; i < 5; ++i) {
        std::string number = shape.number();
        // Glued: each number after a glued word's first parts from the one before where its
        // minus begins.
        if (shape.gluedNumbers > 0 && i % shape.gluedNumbers != 0) {
            if (number[0] != '-') number.insert(number.begin(), '-');
            text.back() = '-';
            number.erase(0, 1);
        }
        text += number;
        text += i < 4 ? ' ' : '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Shape* shape = nullptr;
    for (const Shape& s : shapes)
        if (argc == 4 && std::strcmp(argv[2], s.name) == 0) shape = &s;
    char* end = nullptr;
    const unsigned long long bytes = argc == 4 ? std::strtoull(argv[3], &end, 10) : 0;
    if (!shape || *end != '\0' || bytes == 0) {
        std::fputs("usage: generate_shape_dump OUTPUT SHAPE BYTES\n", stderr);
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::string text;
    unsigned long long written = 0;
    for (std::uint64_t block = 0; written + text.size() < bytes; ++block) {
        const std::uint64_t name = shape->distinctNames ? block : block % 100;
        text +=
            "Part." + std::to_string(name) + " " + std::to_string(shape->entriesPerBlock) + "\n";
        for (int entry = 0; entry < shape->entriesPerBlock; ++entry) putEntry(text, *shape);
        if (text.size() >= (1 << 20)) {
            written += std::fwrite(text.data(), 1, text.size(), file);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), file);
    if (std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
