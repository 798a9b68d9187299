#include "dump/dump_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "dump/mesh_assembly.h"
#include "dump/name_index.h"
#include "model/number_code.h"
#include "reference.h"

namespace dump2obj {
namespace {

using namespace std::string_literals;

// A dump as objects of parts of entries, each entry the codes of its five numbers.
using CodedEntry = EntryCodes;
struct CodedObject {
    std::string name;
    std::vector<std::vector<CodedEntry>> parts;
};
struct CodedDump {
    std::vector<CodedObject> objects;
    bool failed = false;
};

// The reader's blocks gathered by object, each block's entries taken from the store in turn.
CodedDump coded(const DumpReadResult& result) {
    CodedDump dump;
    result.objects.forEach([&dump](const DumpObject& object) {
        dump.objects.push_back({object.name, {}});
    });
    std::size_t next = 0;
    result.blocks.forEach([&](const DumpBlock& block) {
        std::vector<CodedEntry> part;
        for (std::uint32_t i = 0; i < block.entryCount && next < result.entries.size(); ++i) {
            const Entry& e = result.entries[next++];
            part.push_back(codesOf(e));
        }
        if (block.object < dump.objects.size()) {
            dump.objects[block.object].parts.push_back(part);
        } else {
            dump.objects.push_back({"(block of no object)", {part}});
        }
    });
    if (next != result.entries.size()) dump.objects.push_back({"(entries of no block)", {}});
    dump.failed = result.syntaxError.has_value();
    return dump;
}

// The streams' numbers as the reader keeps them: their codes.
CodedDump coded(const reference::Dump& reference) {
    CodedDump dump;
    for (const reference::Object& object : reference.objects) {
        CodedObject converted{object.name, {}};
        for (const auto& part : object.parts) {
            std::vector<CodedEntry> entries;
            for (const reference::Entry& e : part) {
                CodedEntry entry;
                for (std::size_t i = 0; i < e.size(); ++i) entry[i] = encodeNumber(e[i]);
                entries.push_back(entry);
            }
            // A part of no entries is no block of ours: only its object's name shows it.
            if (!entries.empty()) converted.parts.push_back(entries);
        }
        dump.objects.push_back(converted);
    }
    dump.failed = reference.failed;
    return dump;
}

std::string describe(const CodedDump& dump) {
    std::string text = dump.failed ? "failed;" : "complete;";
    for (const auto& object : dump.objects) {
        text += " [" + object.name + ":";
        for (const auto& part : object.parts) {
            text += " (";
            for (const auto& e : part)
                for (std::uint32_t code : e) {
                    char bits[16];
                    std::snprintf(bits, sizeof bits, "%08x,", code);
                    text += bits;
                }
            text += ")";
        }
        text += "]";
    }
    return text;
}

// Hands the text over a few bytes at a time, so that tokens straddle refills.
DumpReadResult readInDribbles(const std::string& text, std::size_t dribble) {
    std::size_t offset = 0;
    return readDump(
        [&](char* buffer, std::size_t size) {
            std::size_t n = std::min({size, dribble, text.size() - offset});
            std::memcpy(buffer, text.data() + offset, n);
            offset += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        {});
}

void expectSameAsStreams(const std::string& text) {
    std::string expected = describe(coded(reference::read(text)));
    EXPECT_EQ(describe(coded(readDump(text, {}))), expected) << "input: " << text;
    for (std::size_t dribble : {1, 2, 7})
        EXPECT_EQ(describe(coded(readInDribbles(text, dribble))), expected)
            << "input: " << text << " dribble " << dribble;
}

TEST(DumpReader, ReadsEveryTokenAsTheStreamsDo) {
    const std::string cases[] = {
        "",
        " \n\t\r\n ",
        "Body.001\n3\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\nWheel 4 0 0 1 0 0  1 0 1 1 0  1 1 1 1 1  "
        "0 1 1 0 1\nBody.001\n3\n1 1 0 1 1\n0 1 0 0 1\n1 0 0 1 0\n",
        "A 1 1 1 1 1 1 B 2 2 2 2 2 2 3 3 3 3 3 A 1 4 4 4 4 4",
        "Cube.001 1 1 2 3 4 5 Cube_001 1 6 7 8 9 10 cube 0 Cube 0",
        // Names past eight bytes, full stops about each eighth: one object for each spelling
        // that differs only in full stops against underscores.
        "Chassis.001 0 Chassis_001 0 Chassis.00 0 Chassis.0010 0 Chassis.002 0 Chassis_0.1 0",
        "Wheel.F.L.tyre.16 0 Wheel_F_L_tyre_16 0 Wheel.F.L.tyre.1 0 Wheel.F.L.tyre_16x 0",
        "Part1234.5678.9012 0 Part1234_5678_9012 0 Part12345.678.9012 0 Part1234.5678.901 0",
        "A 0 B -5 A 0",
        "A 1 1 2 3 4 5",     // last number directly followed by end of input
        "A 1 1 2 3 4 5\nB",  // last token a name
        "A 1 1 2 3 4 5\nB \n",
        "A 3 1 2 3 4 5 6 7",  // cut in the middle of a block
        "42 1 1 2 3 4 5",
        "A +3 1 2 3 4 5 1 2 3 4 5 1 2 3 4 5",
        "A 3.7 1 2 3 4",
        "A 0x10 1 2 3 4 5",
        "A 2147483648 1 2 3 4 5",
        "A -2147483649 1 2 3 4 5",
        "A 2147483647 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
        "A abc",
        "A -",
        "A 1 +1.5 .5 5. +.5 1E-05",
        "A 1 00012 1e-400 4.9e-324 -0 -1e-320",
        "A 1 1e 2 3 4 5",
        "A 1 1e+ 2 3 4 5",
        "A 1 1ex 2 3 4 5",
        "A 1 . 2 3 4 5",
        "A 1 inf 2 3 4 5",
        "A 1 nan 2 3 4 5",
        "A 1 0x1p3 2 3 4 5",
        "A 2 1,5 2 3 4 5",
        "A 2 1.5.3 2 3 4 5 6 7 8 9",
        "A 1 1e309 2 3 4 5",
        "A 1\r\n1\r2\t3\v4\f5\r\nB 0",
        "N\0ul.x 1 1 2 3 4 5"s,
        "\xc3\xa9t\xc3\xa9.\xff 1 1 2 3 4 5 \xc3\xa9t\xc3\xa9_\xff 0",
        "A 1 1 2 3 4 5" + std::string(3000, '0') + "1e-3000",
        "A 2 1.5-2.5 1e5-3 4 5 6 7 8 9",
        "A 1 1 2 3 4 1.5Body 1 6 7 8 9 10",
        "A 1 1 2 3 4 5B",
        "A 3.0 1 2 3 4",
        "A 1 1.5-x 2 3 4 5",
    };
    for (const std::string& text : cases) expectSameAsStreams(text);
}

// Random dumps from a small alphabet of plausible and broken tokens.
TEST(DumpReader, MatchesTheStreamsOnRandomDumps) {
    const char* tokens[] = {"A",   "B.1",         "B_1", "c",       "0",  "1",      "2",     "3",
                            "-1",  "+2",          "0.5", "-7.25e3", "1e", ".",      "x",     "1,5",
                            "3.7", "99999999999", "\n",  "\r\n",    "\t", "1e-400", "1e400", "0x1"};
    std::mt19937 random(20261231);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int length = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < length; ++i) {
            text += tokens[random() % std::size(tokens)];
            text += (random() % 4 == 0) ? "\n" : " ";
        }
        expectSameAsStreams(text);
        if (HasFailure()) return;
    }
}

TEST(DumpReader, TellsWhereAndWhyReadingStopped) {
    struct Case {
        std::string text;
        std::uint64_t line;
        Expected expected;
        std::string found;
    };
    const Case cases[] = {
        {"A 2\n1 2 3 4 5\n1 2\n\n", 3, Expected::number, "end of input"},
        {"A x", 1, Expected::count, "\"x\""},
        {"A\n", 1, Expected::count, "end of input"},
        {"A 1\n1 2 3\r\n4 oops 5\n", 3, Expected::number, "\"oops\""},
        {"A 1\r1\r2\r3\r4\r1e\r", 6, Expected::number, "\"1e\""},
        {"A 9999999999 1", 1, Expected::count, "\"9999999999\""},
        {"A 1,5", 1, Expected::number, "\",5\""},
        {"A 1\r\n1 2\r3\n\r4-x 5", 5, Expected::number, "\"-x\""},
        {"A 2\n1 2 3 4 5\r\n6 7 8 9 10B\n", 3, Expected::count, "end of input"},
        {"A 1 1.5-2.5oops" + std::string(50, 's'), 1, Expected::number,
         "\"oops" + std::string(36, 's') + "\"..."},
        {"A 1 1 2 3 4 \"\x01\\", 1, Expected::number, "\"\\x22\\x01\\x5c\""},
        {"A 1 1 2 3 4 " + std::string(50, 'z'), 1, Expected::number,
         "\"" + std::string(40, 'z') + "\"..."},
    };
    for (const Case& c : cases) {
        DumpReadResult result = readDump(c.text, {});
        ASSERT_TRUE(result.syntaxError) << c.text;
        EXPECT_EQ(result.syntaxError->line, c.line) << c.text;
        EXPECT_EQ(result.syntaxError->expected, c.expected) << c.text;
        EXPECT_EQ(describeFound(*result.syntaxError), c.found) << c.text;
    }
}

TEST(DumpReader, ReportsAFailingSource) {
    int calls = 0;
    DumpReadResult result = readDump(
        [&](char* buffer, std::size_t) -> std::ptrdiff_t {
            if (calls++ > 0) return -1;
            std::memcpy(buffer, "A 1 1 2", 7);
            return 7;
        },
        {});
    EXPECT_TRUE(result.readFailed);
}

// A fault read whole before the source failed is told; one that the failure
// cut short is not, as the source may have held more of it.
TEST(DumpReader, TellsAFaultReadBeforeTheSourceFailed) {
    struct Case {
        std::string text;  // then the source fails
        bool readFailed;
    };
    const Case cases[] = {
        {"A 1 1 2 oops 4 5", false}, {"A 1 1 2 3 4 oops ", false}, {"A 1 1 2 3 4 oops", true},
        {"A 1 1 2 3 4 1e", true},    {"A 1 1 2 3", true},
    };
    // Empty blocks ahead, enough for several workers to read in chunks of two bytes.
    std::string blocks;
    for (int i = 0; i < 20; ++i) blocks += "P 0 ";
    for (const Case& c : cases) {
        const std::string text = blocks + c.text;
        for (unsigned workers : {1u, 3u}) {
            std::size_t offset = 0;
            DumpReadResult result = readDump(
                [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
                    if (offset == text.size()) return -1;
                    std::size_t n = std::min(size, text.size() - offset);
                    std::memcpy(buffer, text.data() + offset, n);
                    offset += n;
                    return static_cast<std::ptrdiff_t>(n);
                },
                {workers, 2});
            EXPECT_EQ(result.readFailed, c.readFailed) << c.text << ", " << workers << " workers";
            EXPECT_TRUE(result.syntaxError) << c.text;
        }
    }
}

// The source fails while a number is being read across several short reads.
TEST(DumpReader, ReportsASourceThatFailsInsideAToken) {
    const std::string text = "A 1 123456";
    std::size_t offset = 0;
    DumpReadResult result = readDump(
        [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
            if (offset == text.size()) return -1;
            std::size_t n = std::min<std::size_t>(size, 2);
            std::memcpy(buffer, text.data() + offset, n);
            offset += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        {});
    EXPECT_TRUE(result.readFailed);
    EXPECT_EQ(offset, text.size());
}

// A default view has no data at all; the sanitizer build checks nothing reads through it.
TEST(DumpReader, ReadsAnEmptyViewAsAnEmptyDump) {
    DumpReadResult result = readDump(std::string_view{}, {});
    EXPECT_TRUE(result.objects.empty());
    EXPECT_FALSE(result.syntaxError);
    EXPECT_FALSE(result.readFailed);
}

// Under one hash, as names whose hashes collide are, only the text tells objects apart: the
// objects' table, and the workers' tables of a chunk's words as the input spells them.
TEST(NameIndex, TellsNamesApartByTheirTextUnderOneHash) {
    struct Case {
        std::string_view first, second;
        bool sameObject;
    };
    const Case cases[] = {
        {"Chassis.001", "Chassis_001", true},
        {"Chassis.001", "Chassis.001", true},
        {"Chassis.001", "Chassis.002", false},
        {"Chassis.001", "Chassis.0010", false},
        {"Chassis_001", "Chassis.00", false},
        {"a.b", "a_c", false},
        {"Wheel.F.L.tyre.16", "Wheel_F_L_tyre_16", true},
        {"Wheel.F.L.tyre.16", "Wheel_F_L_tyre_17", false},
        {"_.", "._", true},
        {"x_", "x", false},
    };
    for (const Case& c : cases) {
        DumpReadResult result;
        reading::NameIndex index;
        const std::uint32_t first = reading::objectNamed(result, index, c.first, 7);
        const std::uint32_t second = reading::objectNamed(result, index, c.second, 7);
        EXPECT_EQ(first == second, c.sameObject) << c.first << " and " << c.second;
        EXPECT_EQ(result.objects[first].name, dotsToUnderscores(c.first));
        EXPECT_EQ(reading::sameName(c.first, c.second), c.sameObject) << c.first << ", " << c.second;
        EXPECT_EQ(reading::sameName(c.second, c.first), c.sameObject) << c.second << ", " << c.first;
    }
}

TEST(MeshAssembly, NumbersVerticesAcrossObjectsInObjectThenPartOrder) {
    // A has parts of 2 and 1 entries around B's 3; B's empty part moves nothing and makes no
    // face, and C, of an empty part alone, has none.
    MeshFile file =
        assembleMeshes(readDump("A 2 1 1 1 1 1 2 2 2 2 2 B 3 3 3 3 3 3 4 4 4 4 4 5 5 5 5 5 "
                                "A 1 6 6 6 6 6 B 0 C 0",
                                {}));
    ASSERT_EQ(file.objects.size(), 3u);
    EXPECT_EQ(file.objects[0].name, "A");
    EXPECT_EQ(file.objects[1].name, "B");
    EXPECT_EQ(file.objects[2].name, "C");
    EXPECT_EQ(file.objects[0].vertexCount, 3u);
    EXPECT_EQ(file.objects[1].vertexCount, 3u);
    EXPECT_EQ(file.objects[2].vertexCount, 0u);
    ASSERT_EQ(file.objects[0].faceCount, 2u);
    ASSERT_EQ(file.objects[1].faceCount, 1u);
    ASSERT_EQ(file.objects[2].faceCount, 0u);
    ASSERT_EQ(file.faces.size(), 4u);  // and the one that ends them
    ASSERT_EQ(file.entries.size(), 6u);
    struct Expected {
        std::uint32_t face;
        std::uint64_t firstVertex;
        std::uint32_t vertexCount;
        double firstX;  // of its first entry in the store
    };
    const Expected expected[] = {{file.objects[0].firstFace, 1, 2, 1},
                                 {file.objects[0].firstFace + 1, 3, 1, 6},
                                 {file.objects[1].firstFace, 4, 3, 3}};
    for (const Expected& e : expected) {
        const Face& face = file.faces[e.face];
        EXPECT_EQ(face.firstVertex, e.firstVertex) << e.face;
        EXPECT_EQ(cornerCount(&face), e.vertexCount) << e.face;
        if (e.vertexCount > 0) {
            EXPECT_EQ(file.entries[face.firstEntry].position.x, encodeNumber(e.firstX)) << e.face;
        }
    }
    EXPECT_EQ(file.faces[3].firstVertex, 7u);  // past the last vertex
}

}  // namespace
}  // namespace dump2obj
