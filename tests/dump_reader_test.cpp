#include "dump/dump_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dump/mesh_assembly.h"
#include "reference.h"

namespace dump2obj {
namespace {

using namespace std::string_literals;

// The reader's result in the reference's shape, values compared bit for bit.
reference::Dump asReference(const DumpReadResult& result) {
    reference::Dump dump;
    result.objects.forEach([&dump](const DumpObject& object) {
        reference::Object converted{object.name, {}};
        std::size_t next = 0;
        for (std::uint32_t size : object.partSizes) {
            std::vector<reference::Entry> part;
            for (std::uint32_t i = 0; i < size; ++i, ++next) {
                const Point3& p = object.positions[next];
                const TexCoord& t = object.texCoords[next];
                part.push_back({p.x, p.y, p.z, t.u, t.v});
            }
            converted.parts.push_back(part);
        }
        dump.objects.push_back(converted);
    });
    dump.failed = result.syntaxError.has_value();
    return dump;
}

std::string describe(const reference::Dump& dump) {
    std::string text = dump.failed ? "failed;" : "complete;";
    for (const auto& object : dump.objects) {
        text += " [" + object.name + ":";
        for (const auto& part : object.parts) {
            text += " (";
            for (const auto& e : part)
                for (double v : e) {
                    char bits[32];
                    std::snprintf(bits, sizeof bits, "%a,", v);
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
    return readDump([&](char* buffer, std::size_t size) {
        std::size_t n = std::min({size, dribble, text.size() - offset});
        std::memcpy(buffer, text.data() + offset, n);
        offset += n;
        return static_cast<std::ptrdiff_t>(n);
    });
}

void expectSameAsStreams(const std::string& text) {
    std::string expected = describe(reference::read(text));
    EXPECT_EQ(describe(asReference(readDump(text))), expected) << "input: " << text;
    for (std::size_t dribble : {1, 2, 7})
        EXPECT_EQ(describe(asReference(readInDribbles(text, dribble))), expected)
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
        "A 0 B -5 A 0",
        "A 1 1 2 3 4 5",           // last number directly followed by end of input
        "A 1 1 2 3 4 5\nB",        // last token a name
        "A 1 1 2 3 4 5\nB \n",
        "A 3 1 2 3 4 5 6 7",       // cut in the middle of a block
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
    };
    for (const std::string& text : cases) expectSameAsStreams(text);
}

// Random dumps from a small alphabet of plausible and broken tokens.
TEST(DumpReader, MatchesTheStreamsOnRandomDumps) {
    const char* tokens[] = {"A", "B.1", "B_1", "c", "0", "1", "2", "3", "-1", "+2", "0.5",
                            "-7.25e3", "1e", ".", "x", "1,5", "3.7", "99999999999", "\n",
                            "\r\n", "\t", "1e-400", "1e400", "0x1"};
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
        {"A 1 1 2 3 4 \"\x01\\", 1, Expected::number, "\"\\x22\\x01\\x5c\""},
        {"A 1 1 2 3 4 " + std::string(50, 'z'), 1, Expected::number,
         "\"" + std::string(40, 'z') + "\"..."},
    };
    for (const Case& c : cases) {
        DumpReadResult result = readDump(c.text);
        ASSERT_TRUE(result.syntaxError) << c.text;
        EXPECT_EQ(result.syntaxError->line, c.line) << c.text;
        EXPECT_EQ(result.syntaxError->expected, c.expected) << c.text;
        EXPECT_EQ(describeFound(*result.syntaxError), c.found) << c.text;
    }
}

TEST(DumpReader, ReportsAFailingSource) {
    int calls = 0;
    DumpReadResult result = readDump([&](char* buffer, std::size_t) -> std::ptrdiff_t {
        if (calls++ > 0) return -1;
        std::memcpy(buffer, "A 1 1 2", 7);
        return 7;
    });
    EXPECT_TRUE(result.readFailed);
}

// The source fails while a number is being read across several short reads.
TEST(DumpReader, ReportsASourceThatFailsInsideAToken) {
    const std::string text = "A 1 123456";
    std::size_t offset = 0;
    DumpReadResult result = readDump([&](char* buffer, std::size_t size) -> std::ptrdiff_t {
        if (offset == text.size()) return -1;
        std::size_t n = std::min<std::size_t>(size, 2);
        std::memcpy(buffer, text.data() + offset, n);
        offset += n;
        return static_cast<std::ptrdiff_t>(n);
    });
    EXPECT_TRUE(result.readFailed);
    EXPECT_EQ(offset, text.size());
}

// A default view has no data at all; the sanitizer build checks nothing reads through it.
TEST(DumpReader, ReadsAnEmptyViewAsAnEmptyDump) {
    DumpReadResult result = readDump(std::string_view{});
    EXPECT_TRUE(result.objects.empty());
    EXPECT_FALSE(result.syntaxError);
    EXPECT_FALSE(result.readFailed);
}

TEST(MeshAssembly, NumbersVerticesAcrossObjectsInObjectThenPartOrder) {
    // A has parts of 2 and 1 entries around B's 3; B's empty part moves nothing.
    SegmentedList<MeshObject> meshes = assembleMeshes(
        readDump("A 2 1 1 1 1 1 2 2 2 2 2 B 3 3 3 3 3 3 4 4 4 4 4 5 5 5 5 5 "
                 "A 1 6 6 6 6 6 B 0")
            .objects);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].name, "A");
    ASSERT_EQ(meshes[0].faces.size(), 2u);
    EXPECT_EQ(meshes[0].faces[0].firstVertex, 1u);
    EXPECT_EQ(meshes[0].faces[0].vertexCount, 2u);
    EXPECT_EQ(meshes[0].faces[1].firstVertex, 3u);
    EXPECT_EQ(meshes[0].faces[1].vertexCount, 1u);
    EXPECT_EQ(meshes[0].positions[2].x, 6.0);
    EXPECT_EQ(meshes[0].texCoords.size(), 3u);
    ASSERT_EQ(meshes[1].faces.size(), 2u);
    EXPECT_EQ(meshes[1].faces[0].firstVertex, 4u);
    EXPECT_EQ(meshes[1].faces[0].vertexCount, 3u);
    EXPECT_EQ(meshes[1].faces[1].firstVertex, 7u);
    EXPECT_EQ(meshes[1].faces[1].vertexCount, 0u);
}

}  // namespace
}  // namespace dump2obj
