// The whole output of the reader and the writers, run in process, against
// the plain reference converter on random dumps: many objects, recurring
// names, numbers of every magnitude in many spellings, and dumps long enough
// to cross the reader's chunks, the lists' segments and the writer's pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "reference.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {
namespace {

using Random = std::mt19937_64;

int uniform(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// A number spelt as some program might have printed it.
std::string randomNumber(Random& random) {
    static const char* const formats[] = {"%.6f",  "%.6f", "%.6f", "%g",   "%.7g", "%.8g",
                                          "%.17g", "%e",   "%.3E", "%.0f", "%.10f"};
    // The magnitude, and the sign last. Mostly everyday magnitudes, now and
    // then anything a double can hold.
    int exponent = uniform(random, 0, 9) == 0 ? uniform(random, -330, 307) : uniform(random, -8, 8);
    double value = std::uniform_real_distribution<double>(1, 10)(random) * std::pow(10.0, exponent);
    switch (uniform(random, 0, 40)) {
    case 0: value = 0; break;
    case 1: value = std::round(value); break;
    // Halfway at the seventh significant digit, where rounding to six is decided.
    case 2:
        value = (std::round(value * 1e5 / std::pow(10.0, exponent)) + 0.5) *
                std::pow(10.0, exponent) / 1e5;
        break;
    default: break;
    }
    if (!std::isfinite(value)) value = 1;  // the halfway scaling overflowed: no dump's number
    char text[400];
    std::snprintf(text, sizeof text, formats[uniform(random, 0, std::size(formats) - 1)], value);
    std::string digits = text;
    switch (uniform(random, 0, 30)) {
    case 0: digits = "000" + digits; break;
    case 1:
        if (digits.compare(0, 2, "0.") == 0) digits.erase(0, 1);
        break;
    default: break;
    }
    int sign = uniform(random, 0, 20);
    return (sign == 0 ? "+" : sign <= 8 ? "-" : "") + digits;
}

std::string randomSpace(Random& random) {
    static const char* const spaces[] = {" ",    " ",  " ",  "\n", "\n", "\t",
                                         "\r\n", "  ", "\v", "\f", "\r", " \n\n "};
    return spaces[uniform(random, 0, std::size(spaces) - 1)];
}

std::string randomName(Random& random, int longest) {
    static const char letters[] = "abcXYZ019._-";
    std::string name;
    for (int i = uniform(random, 1, longest); i > 0; --i) name += letters[uniform(random, 0, 11)];
    return name;
}

struct Shape {
    int blocks;
    int names;
    int longestName;
    int largestCount;
    int largeFaceChance;  // one block in this many has up to 300 entries; 0: never
};

// A dump of the given shape; damaged ones end in a cut entry or a bad token.
std::string randomDump(Random& random, const Shape& shape, bool damaged) {
    std::vector<std::string> names;
    for (int i = 0; i < shape.names; ++i) names.push_back(randomName(random, shape.longestName));
    std::string text;
    for (int block = 0; block < shape.blocks; ++block) {
        int count = uniform(random, -1, shape.largestCount);
        if (shape.largeFaceChance && uniform(random, 1, shape.largeFaceChance) == 1)
            count = uniform(random, 60, 300);
        text += names[uniform(random, 0, shape.names - 1)] + randomSpace(random) +
                std::to_string(count) + randomSpace(random);
        for (int entry = 0; entry < count; ++entry)
            for (int k = 0; k < 5; ++k) text += randomNumber(random) + randomSpace(random);
    }
    if (damaged) {
        static const char* const endings[] = {
            "Cut 2 1 2 3 4 5 6 7", "Bad 1 1 2 x 4 5",    "Bad x", "Cut",
            "Bad 1 1e 2 3 4 5",    "Bad 1 1 2 3 4 1e999"};
        text += endings[uniform(random, 0, std::size(endings) - 1)];
    }
    return text;
}

// Where two long texts part, with a little of each.
std::string difference(const std::string& ours, const std::string& expected) {
    std::size_t at = 0;
    while (at < ours.size() && at < expected.size() && ours[at] == expected[at]) ++at;
    std::size_t from = at < 40 ? 0 : at - 40;
    return "first difference at byte " + std::to_string(at) + " of " + std::to_string(ours.size()) +
           " (expected " + std::to_string(expected.size()) +
           "):\n  ours:     " + ours.substr(from, 80) +
           "\n  expected: " + expected.substr(from, 80);
}

// One worker, and several on chunks small enough for a dump of this size; a long dump also in
// a large input's chunks, fewer of which are read ahead of the workers than are in flight.
const ReadOptions smallDumpReaders[] = {{1, defaultReadChunkSize}, {2, 7}, {5, 3}};
const ReadOptions longDumpReaders[] = {
    {1, defaultReadChunkSize}, {2, defaultReadChunkSize}, {maxReadingWorkers, 4099}, {14, largeReadChunkSize}};

// Compares everything, read with each of the reader settings, and returns
// the number of entries of the largest object.
template <std::size_t n>
std::size_t expectSameAsReference(const std::string& dump, bool damaged, const std::string& what,
                                  const ReadOptions (&readers)[n]) {
    reference::Dump expected = reference::read(dump);
    EXPECT_EQ(expected.failed, damaged) << what << ": the dump is not as it was made";
    const std::string expectedObj = reference::objText(expected, "dump_txt.mtl");
    const std::string expectedMtl = reference::mtlText(expected);
    std::size_t largest = 0;
    for (const ReadOptions& reader : readers) {
        const std::string how = what + ", " + std::to_string(reader.workers) +
                                " workers, chunks of " + std::to_string(reader.chunkSize);
        DumpReadResult result = readDump(dump, reader);
        EXPECT_EQ(result.syntaxError.has_value(), expected.failed) << how;
        const MeshFile meshes = assembleMeshes(std::move(result));
        std::string obj, mtl;
        writeObjFile([&](std::string_view text) { obj += text; }, "dump_txt.mtl", meshes, {});
        writeMtlFile([&](std::string_view text) { mtl += text; }, meshes, {});
        EXPECT_TRUE(obj == expectedObj) << how << ", OBJ " << difference(obj, expectedObj);
        EXPECT_TRUE(mtl == expectedMtl) << how << ", MTL " << difference(mtl, expectedMtl);
        meshes.objects.forEach([&largest](const MeshObject& mesh) {
            largest = std::max<std::size_t>(largest, mesh.vertexCount);
        });
    }
    return largest;
}

constexpr std::size_t segmentSize = SegmentedList<Point3>::segmentSize;

TEST(Conversion, MatchesTheReferenceOnManySmallDumps) {
    Random random(20261231);
    for (int round = 0; round < 400; ++round) {
        Shape shape{uniform(random, 0, 40), uniform(random, 1, 12), 12, 12, 0};
        bool damaged = round % 4 == 3;
        expectSameAsReference(randomDump(random, shape, damaged), damaged,
                              "small dump " + std::to_string(round), smallDumpReaders);
        if (HasFailure()) return;
    }
}

// Several MiB each: past the reader's chunks and the writer's pieces, with
// tens of thousands of vertex numbers whose digits are counted up across
// carries, and objects across many segments of their lists.
TEST(Conversion, MatchesTheReferenceOnLongDumps) {
    Random random(7);
    struct Case {
        Shape shape;
        std::size_t largestObject;  // at least
    };
    const Case cases[] = {
        {{8'000, 2'000, 30, 12, 40}, 0},            // many objects, names of any length
        {{14'000, 20, 8, 12, 0}, 3 * segmentSize},  // few names that recur throughout
        {{800, 50, 20, 12, 2}, segmentSize},        // mostly faces longer than a batch
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string dump = randomDump(random, cases[i].shape, i == 1);
        EXPECT_GT(dump.size(), std::size_t{3} << 20);
        EXPECT_GT(
            expectSameAsReference(dump, i == 1, "long dump " + std::to_string(i), longDumpReaders),
            cases[i].largestObject);
    }
}

// One face and one name each larger than a piece of output, the face also
// across many segments of its object's lists.
TEST(Conversion, MatchesTheReferenceOnAFaceAndANameLargerThanAPiece) {
    const std::string name(3 << 19, 'n');
    std::string dump = "a 3 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n" + name + " 100000\n";
    for (int entry = 0; entry < 100'000; ++entry) dump += std::to_string(entry) + " 1 2 3 4\n";
    dump += "a 1 1 1 1 1 1 " + name + " 1 2 2 2 2 2";
    EXPECT_EQ(expectSameAsReference(dump, false, "one large face", longDumpReaders), 100'001u);
}

// Entries whose numbers lie far apart in magnitude, which the store keeps whole beside the
// packed ones, among ordinary ones: across segments of both, and read on workers too.
TEST(Conversion, MatchesTheReferenceWhereAnEntrySpansFarMagnitudes) {
    const char* const wide[] = {"1e-30 1e30 -0 0.5 2", "4.94066e-324 -1.79769e+308 0 0 -0",
                                "123.456 7 8 0.000001 0.5", "-1e-129 0 0 0 0", "1e134 0 -0 0 0"};
    std::string dump;
    std::size_t wideEntries = 0;
    for (int block = 0; block < 700; ++block) {
        dump += (block % 3 ? "near 5\n" : "far 5\n");
        for (int entry = 0; entry < 5; ++entry) {
            if ((block + entry) % 3 == 0) {
                dump += wide[(block + entry) % std::size(wide)];
                ++wideEntries;
            } else {
                dump += std::to_string(block) + ".25 -" + std::to_string(entry) + " 1.5 0.5 0.75";
            }
            dump += '\n';
        }
    }
    EXPECT_EQ(readDump(dump, {}).entries.wideEntries.size(), wideEntries);
    EXPECT_GT(wideEntries, SegmentedList<Entry>::segmentSize);
    expectSameAsReference(dump, false, "far magnitudes", longDumpReaders);
}

TEST(FaceCorners, CountsUpAsConvertingEachNumberWould) {
    const std::uint64_t firsts[] = {1,
                                    7,
                                    9,
                                    10,
                                    95,
                                    99,
                                    999'999,
                                    1'234'567'890,
                                    9'999'999'999'999'999'999u,
                                    18'446'744'073'709'551'550u};
    for (std::uint64_t first : firsts) {
        for (std::uint32_t count : {1u, 2u, 11u, 64u}) {
            std::string expected;
            for (std::uint64_t n = first; n < first + count; ++n) {
                char digits[24];
                std::string number(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
                expected += number + "/" + number + " ";
            }
            std::vector<char> text(faceCornersBytes(count));
            char* end = putFaceCorners(first, count, text.data());
            EXPECT_EQ(std::string(text.data(), end), expected) << first << " + " << count;
        }
    }
}

}  // namespace
}  // namespace dump2obj
