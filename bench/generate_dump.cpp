// Writes a large mesh dump for the workload benchmarks:
//
//     generate_dump OUTPUT VERTICES BLOCK NAMES [GLUED]
//
// VERTICES entries in blocks of BLOCK (the last one may be shorter), the
// blocks named Part.0 .. Part.<NAMES-1> in turn so that every name recurs
// through the file. Positions are "%.6f" text in -100..100, texture
// coordinates in 0..1. With GLUED, every GLUED-th entry has its first two
// numbers in one word, the second made negative so that reading parts them
// where its minus begins: "6.632043-12.794287". The same arguments always give
// the same bytes, and GLUED changes no other number.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Appends k / 10^6 as "%.6f" writes it; formatting the integer directly is far
// faster than snprintf, which matters for a gigabyte of text.
void putMicros(std::string& out, std::int64_t k) {
    if (k < 0) {
        out += '-';
        k = -k;
    }
    out += std::to_string(k / 1000000);
    char fraction[] = ".000000";
    for (int digit = 6, rest = static_cast<int>(k % 1000000); rest != 0; --digit, rest /= 10)
        fraction[digit] = static_cast<char>('0' + rest % 10);
    out += fraction;
}

bool parseCount(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t vertices = 0, block = 0, names = 0, gluedEvery = 0;
    if (argc < 5 || argc > 6 || !parseCount(argv[2], vertices) || !parseCount(argv[3], block) ||
        !parseCount(argv[4], names) || block == 0 || names == 0 ||
        (argc == 6 && (!parseCount(argv[5], gluedEvery) || gluedEvery == 0))) {
        std::fputs("usage: generate_dump OUTPUT VERTICES BLOCK NAMES [GLUED]\n", stderr);
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937_64 random(vertices * 31 + block * 7 + names);
    std::uniform_int_distribution<std::int64_t> position(-100'000'000, 100'000'000);
    std::uniform_int_distribution<std::int64_t> texture(0, 1'000'000);
    std::string text;
    std::uint64_t blockNumber = 0;
    for (std::uint64_t done = 0; done < vertices; ++blockNumber) {
        std::uint64_t count = std::min(block, vertices - done);
        text += "Part." + std::to_string(blockNumber % names) + " " + std::to_string(count) + "\n";
        for (std::uint64_t i = 0; i < count; ++i) {
            const bool glued = gluedEvery != 0 && (done + i + 1) % gluedEvery == 0;
            for (int axis = 0; axis < 3; ++axis) {
                std::int64_t micros = position(random);
                if (glued && axis == 1) {
                    text.back() = '-';  // in place of the space after the first number
                    micros = std::abs(micros);
                }
                putMicros(text, micros);
                text += ' ';
            }
            putMicros(text, texture(random));
            text += ' ';
            putMicros(text, texture(random));
            text += '\n';
        }
        done += count;
        if (text.size() >= (1 << 20)) {
            std::fwrite(text.data(), 1, text.size(), file);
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
