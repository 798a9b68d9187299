#include "wavefront/obj_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "line_formatters.h"
#include "model/number_code.h"
#include "reference.h"
#include "wavefront/obj_cutter.h"

namespace dump2obj {
namespace {

std::string objText(const MeshFile& file, std::string_view mtlName,
                    const WriteOptions& options = {}) {
    std::string text;
    writeObjFile([&](std::string_view piece) { text += piece; }, mtlName, file, options);
    return text;
}

std::string mtlText(const MeshFile& file, const WriteOptions& options = {}) {
    std::string text;
    writeMtlFile([&](std::string_view piece) { text += piece; }, file, options);
    return text;
}

Point3 point(double x, double y, double z) {
    return {encodeNumber(x), encodeNumber(y), encodeNumber(z)};
}

TexCoord coord(double u, double v) {
    return {encodeNumber(u), encodeNumber(v)};
}

MeshObject named(std::string name) {
    return MeshObject{std::move(name)};
}

// A file of one object whose faces, of the given corner counts, number their vertices on from
// firstVertex and take the entries of the store in turn; entries at the end that are not given
// are zeros.
MeshFile oneObject(std::string name, const std::vector<Entry>& entries, std::uint64_t firstVertex,
                   const std::vector<std::uint32_t>& counts) {
    MeshFile file;
    std::uint64_t next = 0;
    for (const std::uint32_t count : counts) {
        file.faces.push_back({firstVertex + next, next});
        next += count;
    }
    file.faces.push_back({firstVertex + next, next});  // where the last one ends
    for (std::uint64_t i = 0; i < next; ++i)
        file.entries.push_back(i < entries.size() ? entries[i] : Entry{});
    file.objects.push_back({std::move(name), 0, static_cast<std::uint32_t>(counts.size()), next});
    return file;
}

// The numbers formatting has to get right: entries of every form, and faces whose numbers grow
// by a digit or reach the largest there is (the numbers wrap past it).
MeshFile bodyOfEveryLine(std::uint64_t firstVertex, const std::vector<std::uint32_t>& counts) {
    return oneObject("Body_001",
                     {{point(0.1234567, 0.00001, -2), coord(0.5, 1)},
                      {point(1234567, -0.0, 1e-310), coord(999999.5, 123456.5)}},
                     firstVertex, counts);
}

constexpr std::uint64_t largestNumber = 18446744073709551615u;

TEST(ObjWriter, FormatsEachKindOfLine) {
    const MeshFile fromOne = bodyOfEveryLine(1, {3, 0, 1});
    const MeshFile growing = bodyOfEveryLine(999998, {4});
    const MeshFile atTheEnd = bodyOfEveryLine(largestNumber - 5, {2, 3, 1});
    struct Case {
        const MeshFile& file;
        void (*format)(const MeshFile&, const MeshObject&, std::ptrdiff_t, std::string&);
        std::ptrdiff_t index;
        std::string line;
    };
    const Case cases[] = {
        {fromOne, appendVertexLine, 0, "v 0.123457 1e-05 -2\n"},
        {fromOne, appendVertexLine, 1, "v 1.23457e+06 -0 1e-310\n"},
        {fromOne, appendTexCoordLine, 0, "vt 0.5 1\n"},
        {fromOne, appendTexCoordLine, 1, "vt 1e+06 123456\n"},
        {fromOne, appendVertexLine, 3, "v 0 0 0\n"},
        {fromOne, appendTexCoordLine, 3, "vt 0 0\n"},
        {fromOne, appendFaceLine, 0, "f 1/1 2/2 3/3 \n"},
        {fromOne, appendFaceLine, 1, ""},
        {fromOne, appendFaceLine, 2, "p 4 \n"},
        {growing, appendFaceLine, 0,
         "f 999998/999998 999999/999999 1000000/1000000 1000001/1000001 \n"},
        {atTheEnd, appendFaceLine, 0,
         "l 18446744073709551610/18446744073709551610 "
         "18446744073709551611/18446744073709551611 \n"},
        {atTheEnd, appendFaceLine, 1,
         "f 18446744073709551612/18446744073709551612 18446744073709551613/18446744073709551613 "
         "18446744073709551614/18446744073709551614 \n"},
        {atTheEnd, appendFaceLine, 2, "p 18446744073709551615 \n"},
    };
    for (const Case& c : cases) {
        std::string out = "before ";
        c.format(c.file, c.file.objects[0], c.index, out);
        EXPECT_EQ(out, "before " + c.line);
    }
    std::string group;
    appendGroupLine(fromOne.objects[0], group);
    EXPECT_EQ(group, "g Body_001\n");
}

TEST(ObjWriter, RefusesAnInvalidIndex) {
    const MeshFile file = oneObject("A", {}, 1, {1});
    for (auto format : {appendVertexLine, appendTexCoordLine, appendFaceLine}) {
        for (std::ptrdiff_t index :
             {std::ptrdiff_t{-1}, std::ptrdiff_t{1}, std::ptrdiff_t{1} << 40}) {
            std::string out = "kept";
            testing::internal::CaptureStdout();
            format(file, file.objects[0], index, out);
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      "An error has occurred: invalid index");
            EXPECT_EQ(out, "kept");
        }
    }
}

TEST(ObjWriter, WritesTheMaterialPathAsItStands) {
    EXPECT_EQ(objText({}, "my scans_txt.mtl"), "mtllib my scans_txt.mtl\n");
    EXPECT_EQ(mtlText({}), "");
}

TEST(ObjWriter, ClosesEveryObjectWithAnEmptyLine) {
    // A has an empty face, B none at all.
    MeshFile file = oneObject("A", {}, 1, {0});
    file.objects.push_back({"B", 1, 0, 0});
    EXPECT_EQ(objText(file, "m.mtl"), "mtllib m.mtl\ng A\nusemtl mat_A\n\ng B\nusemtl mat_B\n\n");
}

TEST(ObjWriter, WritesEachBlockAsTheElementItsVerticesMake) {
    std::vector<Entry> entries;
    for (int i = 0; i < 6; ++i) entries.push_back({point(i, 0, 0), coord(0, i)});
    // Blocks of 2, 0, 1 and 3 entries, in that order.
    const MeshFile file = oneObject("A", entries, 1, {2, 0, 1, 3});
    EXPECT_EQ(objText(file, "m.mtl"),
              "mtllib m.mtl\ng A\nusemtl mat_A\n"
              "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\n"
              "vt 0 0\nvt 0 1\nvt 0 2\nvt 0 3\nvt 0 4\nvt 0 5\n"
              "l 1/1 2/2 \np 3 \nf 4/4 5/5 6/6 \n\n");
}

TEST(MtlWriter, StepsTheGreyFromBlackOncePerObject) {
    struct Case {
        std::size_t objects;
        std::vector<std::string> greys;
    };
    const Case cases[] = {
        {1, {"0"}},
        {3, {"0", "0.333333", "0.666667"}},
        {4, {"0", "0.25", "0.5", "0.75"}},
    };
    for (const Case& c : cases) {
        MeshFile file;
        std::string expected;
        for (std::size_t i = 0; i < c.objects; ++i) {
            file.objects.push_back(named("o" + std::to_string(i)));
            const std::string& g = c.greys[i];
            std::string rgb = g + " " + g + " " + g + "\n";
            expected += "newmtl mat_o" + std::to_string(i) + "\nKa " + rgb + "Kd " + rgb + "Ks " +
                        rgb + "Ns 0\nmap_Kd baseTex.tif\n";
        }
        EXPECT_EQ(mtlText(file), expected);
    }
}

// The writers' text must not depend on how many workers format it nor on how it is cut.
struct WriterSettings {
    unsigned workers;
    std::size_t sliceSize;
};

// Slices of one line each on small shapes; of a few lines on large ones, to keep them quick.
const WriterSettings tinySlices[] = {
    {1, 0}, {1, 1}, {2, 1}, {2, 100}, {maxWritingWorkers, 1}, {maxWritingWorkers, 100},
    {maxWritingWorkers, 4096}, {3, 0}, {maxWritingWorkers, 0},
};
const WriterSettings smallSlices[] = {
    {1, 0}, {1, 300}, {2, 300}, {maxWritingWorkers, 300}, {maxWritingWorkers, 4096}, {2, 0},
    {maxWritingWorkers, 0},
};

WriteOptions optionsFor(const WriterSettings& settings) {
    WriteOptions options;
    options.workers = settings.workers;
    options.sliceSize = settings.sliceSize;
    return options;
}

using Random = std::mt19937_64;

// Finite values of every size and sign, with the roundings and zeros formatting has to get right.
double randomValue(Random& random) {
    switch (random() % 8) {
    case 0: return 0.0 * ((random() % 2) ? -1 : 1);
    case 1: return static_cast<double>(random() % 2'000'001) / 2 - 500'000;  // ties at six digits
    case 2:
        // Finite: the reader gives no other values, and codes hold no other.
        return std::ldexp(static_cast<double>(random() >> 11),
                          static_cast<int>(random() % 2070) - 1100);
    default: return std::uniform_real_distribution<double>(-1000, 1000)(random);
    }
}

struct MeshShape {
    std::size_t objects;
    std::size_t blocks;      // per object, at most
    std::size_t entries;     // per block, at most
    std::size_t nameLength;  // at most
};

// A file's meshes as the assembly makes them, and the same objects for the reference writer.
struct Meshes {
    MeshFile file;
    reference::Dump dump;
};

Meshes randomMeshes(Random& random, const MeshShape& shape) {
    Meshes made;
    std::vector<std::vector<Entry>> faceEntries;
    std::uint64_t next = 1;
    for (std::size_t i = 0; i < shape.objects; ++i) {
        std::string name = "o" + std::to_string(i) + "_";
        name.resize(name.size() + random() % (shape.nameLength + 1), 'x');
        MeshObject mesh{name, static_cast<std::uint32_t>(made.file.faces.size())};
        reference::Object object{name, {}};
        const std::size_t blocks = 1 + random() % shape.blocks;
        for (std::size_t b = 0; b < blocks; ++b) {
            const auto count = static_cast<std::uint32_t>(random() % (shape.entries + 1));
            made.file.faces.push_back({next, 0});
            next += count;
            ++mesh.faceCount;
            mesh.vertexCount += count;
            std::vector<reference::Entry> part;
            std::vector<Entry> entries;
            for (std::uint32_t e = 0; e < count; ++e) {
                reference::Entry entry;
                for (double& value : entry) value = randomValue(random);
                entries.push_back({point(entry[0], entry[1], entry[2]), coord(entry[3], entry[4])});
                part.push_back(entry);
            }
            faceEntries.push_back(std::move(entries));
            object.parts.push_back(part);
        }
        made.file.objects.push_back(std::move(mesh));
        made.dump.objects.push_back(std::move(object));
    }
    made.file.faces.push_back({next, 0});  // where the last one ends
    // The store holds the faces' entries in an order of their own, as a dump's blocks of
    // several objects interleave.
    std::vector<std::size_t> order(faceEntries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t f : order) {
        made.file.faces[f].firstEntry = made.file.entries.size();
        for (const Entry& entry : faceEntries[f]) made.file.entries.push_back(entry);
    }
    return made;
}

// Where two long texts part, with a little of each.
std::string difference(const std::string& ours, const std::string& expected) {
    std::size_t at = 0;
    while (at < ours.size() && at < expected.size() && ours[at] == expected[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "first difference at byte " + std::to_string(at) + " of " + std::to_string(ours.size()) +
           " (expected " + std::to_string(expected.size()) +
           "):\n  ours:     " + ours.substr(from, 80) +
           "\n  expected: " + expected.substr(from, 80);
}

template <class Settings>
void expectSameTextWithAnySettings(const Meshes& made, const std::string& what,
                                   const Settings& settingsList) {
    const std::string expectedObj = reference::objText(made.dump, "m.mtl");
    const std::string expectedMtl = reference::mtlText(made.dump);
    // Each build of the hot loops that this processor runs, the plain one on any.
    for (const CodePath path : runnableCodePaths()) {
        for (const WriterSettings& settings : settingsList) {
            WriteOptions options = optionsFor(settings);
            options.codePath = path;
            const std::string obj = objText(made.file, "m.mtl", options);
            const std::string mtl = mtlText(made.file, options);
            const std::string run = what + ", " + std::to_string(settings.workers) +
                                    " workers, slices of " + std::to_string(settings.sliceSize) +
                                    (path == CodePath::plain ? ", plain loops" : ", vector loops");
            EXPECT_TRUE(obj == expectedObj) << run << ", OBJ " << difference(obj, expectedObj);
            EXPECT_TRUE(mtl == expectedMtl) << run << ", MTL " << difference(mtl, expectedMtl);
        }
    }
}

TEST(ParallelWriter, WritesTheReferenceTextOnEdgeShapes) {
    Random random(9);
    struct Case {
        const char* what;
        MeshShape shape;
    };
    const Case cases[] = {
        {"no objects", {0, 1, 1, 0}},
        {"empty objects", {50, 3, 0, 4}},
        // Faces ahead of the one being written, empty ones too, up to the end of the store.
        {"faces of one entry or none", {30, 20, 1, 2}},
        {"one object of few entries", {1, 1, 3, 0}},
        {"one huge object", {1, 4'000, 8, 0}},
        {"very many tiny objects", {5'000, 1, 2, 3}},
        {"faces longer than a slice", {3, 2, 6'000, 2}},
        {"long names", {40, 2, 3, 300'000}},
    };
    for (const Case& c : cases) {
        expectSameTextWithAnySettings(randomMeshes(random, c.shape), c.what, tinySlices);
        if (HasFailure()) return;
    }
}

// Several MB of text, past many default slices; faces longer than one.
TEST(ParallelWriter, WritesTheReferenceTextOnLargeRandomMeshes) {
    Random random(2027);
    const MeshShape shapes[] = {{300, 100, 12, 20}, {3'000, 8, 12, 200}, {2, 2, 60'000, 2}};
    for (const MeshShape& shape : shapes) {
        Meshes made = randomMeshes(random, shape);
        const std::string obj = objText(made.file, "m.mtl");
        EXPECT_GT(obj.size(), std::size_t{4} << 20);
        expectSameTextWithAnySettings(made, std::to_string(shape.objects) + " objects",
                                      smallSlices);
    }
}

// The text of bodyOfEveryLine(firstVertex, counts), written out here line by line.
std::string bodyText(std::uint64_t firstVertex, const std::vector<std::uint32_t>& counts) {
    const char* const vertexLines[] = {"v 0.123457 1e-05 -2\n", "v 1.23457e+06 -0 1e-310\n"};
    const char* const texCoordLines[] = {"vt 0.5 1\n", "vt 1e+06 123456\n"};
    std::uint64_t entries = 0;
    for (const std::uint32_t count : counts) entries += count;
    std::string text = "mtllib m.mtl\ng Body_001\nusemtl mat_Body_001\n";
    for (std::uint64_t i = 0; i < entries; ++i) text += i < 2 ? vertexLines[i] : "v 0 0 0\n";
    for (std::uint64_t i = 0; i < entries; ++i) text += i < 2 ? texCoordLines[i] : "vt 0 0\n";
    std::uint64_t vertex = firstVertex;
    for (const std::uint32_t count : counts) {
        if (count == 0) continue;
        text += count >= 3 ? "f" : count == 2 ? "l" : "p";
        for (std::uint32_t corner = 0; corner < count; ++corner, ++vertex) {
            const std::string number = std::to_string(vertex);
            text += " " + (count == 1 ? number : number + "/" + number);
        }
        text += " \n";
    }
    return text + "\n";
}

// The file's lines, whatever the numbers its faces name: where they grow by a digit, and up to
// the largest there is.
TEST(ParallelWriter, WritesEveryLineWhateverTheNumbersItsFacesName) {
    struct Case {
        std::uint64_t firstVertex;
        std::vector<std::uint32_t> counts;
    };
    const Case cases[] = {
        {1, {3, 0, 1, 2, 40}},
        {999998, {4, 40}},
        {9'999'999'980, {40, 1}},
        {largestNumber - 45, {40, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        const MeshFile file = bodyOfEveryLine(c.firstVertex, c.counts);
        const std::string expected = bodyText(c.firstVertex, c.counts);
        for (const WriterSettings& settings : tinySlices) {
            EXPECT_EQ(objText(file, "m.mtl", optionsFor(settings)), expected)
                << settings.workers << " workers, slices of " << settings.sliceSize << ", from "
                << c.firstVertex;
        }
    }
}

// What a sink throws (a failed write, exhausted memory) ends the writing with it.
TEST(ParallelWriter, PassesOnWhatTheSinkThrows) {
    Random random(4);
    Meshes made = randomMeshes(random, {200, 20, 10, 5});
    for (const WriterSettings& settings :
         {WriterSettings{1, 100}, {2, 100}, {maxWritingWorkers, 100}}) {
        const WriteOptions options = optionsFor(settings);
        std::size_t pieces = 0;
        auto sink = [&pieces](std::string_view) {
            if (++pieces == 3) throw std::bad_alloc();
        };
        EXPECT_THROW(writeObjFile(sink, "m.mtl", made.file, options), std::bad_alloc);
        EXPECT_EQ(pieces, 3u);
        pieces = 0;
        EXPECT_THROW(writeMtlFile(sink, made.file, options), std::bad_alloc);
        EXPECT_EQ(pieces, 3u);
    }
}

std::string withCrLf(const std::string& text) {
    std::string crLf;
    for (char c : text) crLf += c == '\n' ? "\r\n" : std::string(1, c);
    return crLf;
}

// CR LF ends every line, also where a slice cuts a face and where a material's fixed-size
// copies hold the line end.
TEST(ParallelWriter, EndsEveryLineWithTheLineEndGiven) {
    Random random(11);
    const MeshShape shapes[] = {{20, 4, 6, 3}, {2, 2, 3'000, 2}};
    for (const MeshShape& shape : shapes) {
        const Meshes made = randomMeshes(random, shape);
        const std::string expectedObj = withCrLf(objText(made.file, "m.mtl"));
        const std::string expectedMtl = withCrLf(mtlText(made.file));
        for (const WriterSettings& settings : tinySlices) {
            WriteOptions options = optionsFor(settings);
            options.lineEnd = "\r\n";
            const std::string obj = objText(made.file, "m.mtl", options);
            const std::string mtl = mtlText(made.file, options);
            const std::string run = std::to_string(settings.workers) + " workers, slices of " +
                                    std::to_string(settings.sliceSize);
            EXPECT_TRUE(obj == expectedObj) << run << ", OBJ " << difference(obj, expectedObj);
            EXPECT_TRUE(mtl == expectedMtl) << run << ", MTL " << difference(mtl, expectedMtl);
        }
    }
}

// Progress is told once a piece, rising to the total with the last one.
TEST(ParallelWriter, ToldProgressReachesTheTotalWithTheLastPiece) {
    Random random(5);
    const Meshes made = randomMeshes(random, {300, 6, 40, 10});
    for (const WriterSettings& settings : smallSlices) {
        for (bool obj : {true, false}) {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
            std::size_t pieces = 0;
            WriteOptions options = optionsFor(settings);
            options.progress = [&told](std::uint64_t done, std::uint64_t total) {
                told.emplace_back(done, total);
            };
            auto sink = [&pieces](std::string_view) { ++pieces; };
            if (obj) {
                writeObjFile(sink, "m.mtl", made.file, options);
            } else {
                writeMtlFile(sink, made.file, options);
            }
            const std::string run = std::string(obj ? "OBJ, " : "MTL, ") +
                                    std::to_string(settings.workers) + " workers, slices of " +
                                    std::to_string(settings.sliceSize);
            ASSERT_EQ(told.size(), pieces) << run;
            ASSERT_FALSE(told.empty()) << run;
            for (std::size_t i = 1; i < told.size(); ++i) {
                EXPECT_EQ(told[i].second, told[0].second) << run;
                EXPECT_GT(told[i].first, told[i - 1].first) << run;
            }
            EXPECT_EQ(told.back().first, told.back().second) << run;
        }
    }
}

// A position is the start of a face or one of its corners, or the part's end.
bool isPositionIn(const MeshFile& file, const MeshObject& mesh, Part part, PartPosition position) {
    if (position == PartPosition{0, 0} || position == partEnd(mesh, part)) return true;
    if (part == Part::group || part == Part::close || position.face >= mesh.faceCount) return false;
    return position.corner == 0 ||
           position.corner < cornerCount(file.faces.data() + mesh.firstFace + position.face);
}

// The pieces of the slices, with their whole objects as the pieces of their parts.
void addPieces(const MeshFile& file, const ObjSlice& slice, std::vector<ObjPiece>& pieces) {
    pieces.insert(pieces.end(), slice.head.begin(), slice.head.end());
    for (std::size_t object = slice.whole.first; object < slice.whole.last; ++object) {
        for (Part part :
             {Part::group, Part::vertices, Part::texCoords, Part::elements, Part::close})
            pieces.push_back(
                {object, part, PartPosition{0, 0}, partEnd(file.objects[object], part)});
    }
    pieces.insert(pieces.end(), slice.tail.begin(), slice.tail.end());
}

// The text's longest line, by its bytes: past the budget, a slice takes at most one more.
std::size_t longestLineBytes(const MeshFile& file, std::string_view mtlName,
                             const ObjLineBytes& lineBytes) {
    std::size_t longest = std::max({mtllibLineBytes(mtlName, lineBytes.lineEnd),
                                    lineBytes.vertexLine, lineBytes.texCoordLine,
                                    elementBytes(1, 0, 1, lineBytes.corner, lineBytes.lineEnd)});
    file.objects.forEach([&](const MeshObject& mesh) {
        longest = std::max(longest, groupLinesBytes(mesh.name, lineBytes.lineEnd));
    });
    return longest;
}

// The slices' pieces follow one another from the text's start to its end, each part of each
// object once, and the slices' bytes add up to the text's, each near the budget.
TEST(ObjCutter, CutsTheTextIntoPiecesThatCoverItOnce) {
    Random random(21);
    const MeshShape shapes[] = {
        {0, 1, 1, 0}, {30, 3, 0, 4}, {40, 4, 7, 3}, {3, 2, 500, 2}, {5, 2, 3, 600},
    };
    for (const MeshShape& shape : shapes) {
        const MeshFile file = randomMeshes(random, shape).file;
        for (std::string_view lineEnd : {"\n", "\r\n"}) {
            const ObjLineBytes lineBytes = objLineBytesFor(file, lineEndOf(lineEnd));
            for (std::size_t budget : {1, 9, 40, 333, 5'000, 1 << 20}) {
                const std::string run =
                    std::to_string(shape.objects) + " objects, budget " + std::to_string(budget);
                ObjCutter cutter{file, "m.mtl", lineBytes, budget, true, 0, Part::group, {0, 0}};
                std::vector<ObjPiece> pieces;
                std::size_t total = 0;
                bool first = true;
                for (ObjSlice slice; std::size_t bytes = cutObjSlice(cutter, slice);
                     slice = {}, first = false) {
                    EXPECT_EQ(slice.startsFile, first) << run;
                    EXPECT_LE(bytes, budget + longestLineBytes(file, "m.mtl", lineBytes)) << run;
                    total += bytes;
                    addPieces(file, slice, pieces);
                }
                EXPECT_EQ(total, objTextBytes(file, "m.mtl", lineBytes)) << run;

                std::size_t object = 0;
                Part part = Part::group;
                PartPosition at{0, 0};
                for (const ObjPiece& piece : pieces) {
                    ASSERT_LT(object, file.objects.size()) << run;
                    const MeshObject& mesh = file.objects[object];
                    ASSERT_EQ(piece.object, object) << run;
                    ASSERT_EQ(piece.part, part) << run << ", object " << object;
                    ASSERT_EQ(piece.first, at) << run << ", object " << object;
                    ASSERT_LE(piece.first, piece.last) << run << ", object " << object;
                    ASSERT_TRUE(isPositionIn(file, mesh, part, piece.last))
                        << run << ", object " << object;
                    at = piece.last;
                    if (at != partEnd(mesh, part)) continue;
                    at = {0, 0};
                    if (part != Part::close) {
                        part = static_cast<Part>(static_cast<int>(part) + 1);
                    } else {
                        part = Part::group;
                        ++object;
                    }
                }
                EXPECT_EQ(object, file.objects.size()) << run;
                EXPECT_EQ(part, Part::group) << run;
            }
        }
    }
}

}  // namespace
}  // namespace dump2obj
