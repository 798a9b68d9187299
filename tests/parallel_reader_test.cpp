// The reader on many workers against the reader on one: the same objects,
// parts and number codes, the same syntax error with its line and
// token, and the same read failure, whatever the workers and chunk sizes,
// with odd tokens and line ends falling at and near the chunks' ends.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "dump/dump_reader.h"

namespace dump2obj {
namespace {

using Random = std::mt19937_64;

int uniform(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Everything a caller sees of a result, values as their codes.
std::string describe(const DumpReadResult& result) {
    std::string text = result.readFailed ? "read failed;" : "read;";
    if (const auto& error = result.syntaxError) {
        text += " stopped at line " + std::to_string(error->line) +
                (error->expected == Expected::count ? " for a count" : " for a number") +
                ", found " + describeFound(*error) + ";";
    }
    result.objects.forEach([&text](const DumpObject& object) {
        text += " [";
        text += object.name;
        text += ']';
    });
    result.blocks.forEach([&text](const DumpBlock& block) {
        text += '\n';
        text += std::to_string(block.object);
        text += ": ";
        text += std::to_string(block.entryCount);
    });
    text += "\n" + std::to_string(result.entries.size()) + " entries:";
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        const Entry e = result.entries[i];
        char bits[64];
        std::snprintf(bits, sizeof bits, " %08x %08x %08x %08x %08x", e.position.x, e.position.y,
                      e.position.z, e.texCoord.u, e.texCoord.v);
        text += bits;
    }
    return text;
}

// The same as describe(a) == describe(b), and far quicker on long dumps.
bool sameResult(const DumpReadResult& a, const DumpReadResult& b) {
    if (a.readFailed != b.readFailed || a.syntaxError.has_value() != b.syntaxError.has_value() ||
        a.objects.size() != b.objects.size() || a.blocks.size() != b.blocks.size() ||
        a.entries.size() != b.entries.size())
        return false;
    if (a.syntaxError && (a.syntaxError->line != b.syntaxError->line ||
                          a.syntaxError->expected != b.syntaxError->expected ||
                          a.syntaxError->found != b.syntaxError->found))
        return false;
    for (std::size_t i = 0; i < a.objects.size(); ++i)
        if (a.objects[i].name != b.objects[i].name) return false;
    for (std::size_t i = 0; i < a.blocks.size(); ++i) {
        const DumpBlock &x = a.blocks[i], &y = b.blocks[i];
        if (x.object != y.object || x.entryCount != y.entryCount) return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const Entry &x = a.entries[i], &y = b.entries[i];
        const Point3 &p = x.position, &q = y.position;
        const TexCoord &t = x.texCoord, &u = y.texCoord;
        if (p.x != q.x || p.y != q.y || p.z != q.z || t.u != u.u || t.v != u.v) return false;
    }
    return true;
}

// The text from a source that gives it in pieces of random size and, if
// failAt is within it, fails there.
DumpReadResult readInPieces(const std::string& text, const ReadOptions& options, std::uint64_t seed,
                            std::size_t failAt = std::string::npos) {
    Random random(seed);
    std::size_t offset = 0;
    return readDump(
        [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
            std::size_t end = std::min(text.size(), failAt);
            if (offset == end) return offset == failAt ? -1 : 0;
            std::size_t n = std::min({size, end - offset, std::size_t(uniform(random, 1, 70'000))});
            std::memcpy(buffer, text.data() + offset, n);
            offset += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        options);
}

// One worker of the plain loops gives the exact reading; every other setting, in each build of
// the loops this processor runs, must give the same.
void expectSameOnAnyWorkers(const std::string& text, const std::vector<std::size_t>& chunkSizes,
                            const std::string& what, std::size_t failAt = std::string::npos) {
    const DumpReadResult expected = readInPieces(text, {.codePath = CodePath::plain}, 1, failAt);
    for (const CodePath path : runnableCodePaths()) {
        for (unsigned workers : {1u, 2u, 3u, maxReadingWorkers}) {
            if (workers == 1 && path == CodePath::plain) continue;
            for (std::size_t chunkSize : chunkSizes) {
                DumpReadResult ours = readInPieces(
                    text, {.workers = workers, .chunkSize = chunkSize, .codePath = path},
                    workers + chunkSize, failAt);
                ASSERT_TRUE(sameResult(ours, expected))
                    << what << ", " << workers << " workers, chunks of " << chunkSize
                    << (path == CodePath::plain ? ", plain loops" : ", vector loops")
                    << "\n ours:     " << describe(ours).substr(0, 300)
                    << "\n expected: " << describe(expected).substr(0, 300);
            }
        }
    }
}

std::string randomSpace(Random& random) {
    static const char* const spaces[] = {" ",  " ",  " ",  " ",  "\n",     "\n",   "\r\n",  "\r",
                                         "\t", "  ", "\v", "\f", "\r\r\n", "\n\r", " \r\n "};
    return spaces[uniform(random, 0, std::size(spaces) - 1)];
}

std::string randomNumber(Random& random) {
    static const char* const spellings[] = {
        "0",       "1",        "-1",          "+2",         "0.5",       "-7.25e3",
        "1E-05",   ".5",       "5.",          "+.5",        "-0",        "00012",
        "1e-400",  "4.9e-324", "1e300",       "123456.789", "-0.000001", "3.14159",
        "2.5E+10", "0.999999", "-100.000000", "42"};
    if (uniform(random, 0, 2) > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f",
                      std::uniform_real_distribution<double>(-100, 100)(random));
        return text;
    }
    return spellings[uniform(random, 0, std::size(spellings) - 1)];
}

// A count as some program might write it, always read as count.
std::string spellCount(Random& random, int count) {
    std::string digits = std::to_string(count);
    switch (uniform(random, 0, 6)) {
    case 0: return "+" + digits;
    case 1: return "00" + digits;
    default: return digits;
    }
}

std::string randomName(Random& random, int names) {
    static const char* const odd[] = {"42", "1e5", "-3", "Body.001", "0.5", "+8", "x.y.z"};
    int n = uniform(random, 0, names - 1);
    if (n < static_cast<int>(std::size(odd))) return odd[n];
    // Both spellings of one name, which may meet in one chunk.
    if (n % 3 == 0) return "obj" + std::to_string(n) + (uniform(random, 0, 1) ? ".001" : "_001");
    return "obj" + std::to_string(n);
}

// A glued spelling the stream takes as two numbers, which the workers split.
std::string gluedPair(Random& random) {
    static const char* const glued[] = {"1.5-2.5", "1e5+3", "1.2.3", "-1-1", "7.-8", "1e5-3"};
    return glued[uniform(random, 0, std::size(glued) - 1)];
}

// A number that the stream parts from a number before it in the same word: it starts with a sign.
std::string signedNumber(Random& random) {
    std::string number = randomNumber(random);
    if (number[0] != '-' && number[0] != '+') number.insert(0, uniform(random, 0, 1) ? "-" : "+");
    return number;
}

// One word that the stream reads as the given number of numbers.
std::string gluedNumbers(Random& random, int numbers) {
    if (numbers == 2 && uniform(random, 0, 1) == 0) return gluedPair(random);
    std::string word = randomNumber(random);
    for (int i = 1; i < numbers; ++i) word += signedNumber(random);
    return word;
}

// A name that is all numbers, glued to the word before it where a block ends.
std::string signedName(Random& random) {
    static const char* const names[] = {"-3", "+8", "-1e5", "-6-7", "+.5-1", "-0.25.5"};
    return names[uniform(random, 0, std::size(names) - 1)];
}

bool oneIn(Random& random, int chance) {
    return chance > 0 && uniform(random, 1, chance) == 1;
}

struct Shape {
    int blocks;
    int names;
    int largestCount;
};

// A valid dump, with odd tokens and line ends throughout. With one chance in gluedChance, a
// word holds several of a block's numbers, a count holds the first number, or a name that is all
// numbers is glued to the block before's last word; the dump stays valid.
std::string randomDump(Random& random, const Shape& shape, int gluedChance) {
    std::string text;
    std::size_t lastWordEnd = 0;
    for (int b = 0; b < shape.blocks; ++b) {
        if (b > 0 && oneIn(random, gluedChance)) {
            text.resize(lastWordEnd);
            text += signedName(random);
        } else {
            text += randomName(random, shape.names);
        }
        text += randomSpace(random);
        int count = uniform(random, 0, shape.largestCount);
        int left = 5 * count;
        text += spellCount(random, count);
        if (left > 0 && oneIn(random, gluedChance)) {
            text += signedNumber(random);
            --left;
        }
        lastWordEnd = text.size();
        text += randomSpace(random);
        while (left > 0) {
            const int numbers =
                oneIn(random, gluedChance) ? std::min(left, uniform(random, 2, 4)) : 1;
            text += gluedNumbers(random, numbers);
            left -= numbers;
            lastWordEnd = text.size();
            text += randomSpace(random);
        }
    }
    return text;
}

// A token that ends the reading, put in place of a number or count near the end.
std::string withBadTokenLate(Random& random, std::string text) {
    static const char* const bad[] = {"oops", "1,5", "3.0", "1e", "-", "nan", "0x1p3", "1e999"};
    std::size_t at = text.size() - std::min<std::size_t>(text.size(), uniform(random, 1, 400));
    while (at < text.size() && text[at] != ' ') ++at;
    text.insert(at, std::string(" ") + bad[uniform(random, 0, std::size(bad) - 1)]);
    return text;
}

TEST(ParallelReader, ReadsSmallDumpsAsOneWorkerDoesWithTinyChunks) {
    Random random(20261231);
    for (int round = 0; round < 200; ++round) {
        Shape shape{uniform(random, 0, 30), uniform(random, 1, 12), 6};
        const int gluedChance[] = {20, 0, 0, 3};
        std::string text = randomDump(random, shape, gluedChance[round % 4]);
        if (round % 4 == 1) text = withBadTokenLate(random, text);
        if (round % 5 == 2 && !text.empty()) text.resize(uniform(random, 0, text.size()));  // cut
        // Now and then the source fails somewhere instead of ending.
        std::size_t failAt = round % 6 == 5 ? uniform(random, 0, text.size()) : std::string::npos;
        expectSameOnAnyWorkers(text, {1, 2, 3, 7, 64}, "small dump " + std::to_string(round),
                               failAt);
        if (HasFailure()) return;
    }
}

TEST(ParallelReader, ReadsLongDumpsAsOneWorkerDoes) {
    Random random(7);
    struct Case {
        Shape shape;
        int gluedChance;
        bool badTokenLate;
    };
    const Case cases[] = {
        {{60'000, 100, 12}, 0, false},       // few names that recur throughout
        {{120'000, 50'000, 4}, 0, true},     // many objects of short blocks
        {{3'000, 20, 300}, 0, false},        // long blocks across many chunks
        {{60'000, 100, 12}, 200'000, true},  // a glued pair somewhere
        {{60'000, 100, 12}, 500, false},     // glued words throughout
        {{20'000, 100, 12}, 3, true},        // glued words in most blocks, of every kind
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string text = randomDump(random, cases[i].shape, cases[i].gluedChance);
        if (cases[i].badTokenLate) text = withBadTokenLate(random, text);
        EXPECT_GT(text.size(), std::size_t{3} << 20);
        expectSameOnAnyWorkers(text, {defaultReadChunkSize, 4093},
                               "long dump " + std::to_string(i));
    }
}

// A source that fails late: what was read before counts, and the failure is told.
TEST(ParallelReader, ReportsASourceThatFailsLateAsOneWorkerDoes) {
    Random random(11);
    std::string text = randomDump(random, {20'000, 30, 12}, 0);
    for (std::size_t failAt : {text.size() - 1, text.size() - 5000, text.size() / 2}) {
        expectSameOnAnyWorkers(text, {defaultReadChunkSize, 1000},
                               "failing at " + std::to_string(failAt), failAt);
    }
    EXPECT_TRUE(readInPieces(text, {4, 64}, 3, text.size() - 10).readFailed);
}

// Words that hold several extractions, faults inside them, and words too
// long for a chunk, each before and after blocks enough for the workers to
// read it, in chunks of every small size so that each word falls on a
// chunk's start and end.
TEST(ParallelReader, SplitsWordsOfSeveralExtractionsAsOneWorkerDoes) {
    const std::string cases[] = {
        "A 2 1 2 3 4 5 1.5-2.5 3 4 5 B 1 1 2 3 4 5",
        "A 2 1e5-3 2 3 4 5 6.632043-12.794287 -1-1 7.-8 B 1 1 2 3 4 5",
        "A 1 1 2 3 4 1.5Body 1 1 2 3 4 5",  // a number glued to the next name
        "A 1 1 2 3 4 5B.1 0",
        "A +8 1 2 3 4 5 A 008 1 2 3 4 5",
        "A 3.0 1 2 3 4",  // a count read in part: .0 is the first number
        "A 2 1 2 3 4 5 6 7 8 9 1,5 B 1 1 2 3 4 5",
        "A 1,5 1 2 3 4",
        "A 1 1.5-x 2 3 4 5",
        "A 1 1 2 1.5-2.5-x 4 5",              // all numbers but the tail
        "A 1 1 2 3 4.5-2.5Body 1 1 2 3 4 5",  // the block ends where the name begins
        "A 1 1 2 3 4 5-6 1 1 2 3 4 5",        // the block ends inside the word: -6 names the next
        "A 1 1 2 3 4-5-6 1 1 2 3 4 5",
        "A 2 1 2 3 4-5-6 7 8 9 10 B 1 1 2 3 4 5",  // a word across two entries
        "A 2 1-2-3-4-5-6-7-8-9-10 B 1 1 2 3 4 5",
        "A 2 1-2-3-4-5-6-7-8-9-10-11 1 1 2 3 4 5",
        "A 1-2 3 4 5 6 B 2-1 2 3 4 5 6 7 8 9 10",  // counts glued to the first number
        "A 0-3 1 1 2 3 4 5",                       // a count glued to the next name
        "A 1 1 2 3 4 5 1-2 1 1 2 3 4 5",           // a name that is all numbers
        "-1-1 2 1 2 3 4 5 6 7 8 9 10",
        "A 2 1 2 3 4 5 1.5-2.5oops 4 5",
        "A 1 1 2 3 4 5 B 9999999999 1 2 3 4 5",
        "A 1 1 2 3 4 5 B 2147483647 1 2 3 4 5",
        "A 1 1 2 3 4 5\r\nB 2\r1 2 3 4 5\r\n1 2 3 4 oops\n",
        "A 1 1 2 3 4 5\rB 2\r\r\n1 2 3 4 5 1 2\n",
        "A 1\r\n1 2\r3\n\r4-x 5",  // a fault inside a split word, lines ended three ways
        "A 1\r\n1 2\r\n3\r\n4 5B\r\n",
        "A 1 1 2 3 4 5 B",
        "A 1 1 2 3 4 5 B\n\n\n",
        "A 2 1 2 3 4 5 1-2",  // a glued word last, inside a block
        "A 1 1 2 3 4-5",
        "A 1 1 2 3 4 5 " + std::string(5000, 'n') + " 1 1 2 3 4 5 A 1 5 4 3 2 1",
        "A 1 1 2 3 4 5" + std::string(3000, '0') + "1e-3000 B 0",
        "A 2 1 2 3 4 0." + std::string(7000, '0') + "1-2 3 4 5 6 B 1 1 2 3 4 5",
        "A 1 1 2 3 4 " + std::string(7000, '7') + "x",
    };
    std::string blocks;
    for (int i = 0; i < 40; ++i) blocks += "P.1 1 1 2 3 4 5\n";
    std::vector<std::size_t> chunkSizes;
    for (std::size_t size = 1; size <= 24; ++size) chunkSizes.push_back(size);
    for (const std::string& text : cases) {
        expectSameOnAnyWorkers(blocks + text, chunkSizes, "after blocks: " + text.substr(0, 60));
        expectSameOnAnyWorkers(text + "\n" + blocks, chunkSizes,
                               "before blocks: " + text.substr(0, 60));
    }
}

}  // namespace
}  // namespace dump2obj
