// Arbitrary bytes through the whole in-memory conversion: reader (on several
// workers), assembly and both writers, checking what must hold for any input,
// that both files are those of the tests' plain converter on the standard
// streams and snprintf, every number's text included, and that reading
// stopped where and why the streams stop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dump/dump_reader.h"
#include "dump/mesh_assembly.h"
#include "fuzz_check.h"
#include "reference.h"
#include "stream_stop.h"
#include "wavefront/obj_writer.h"

namespace {

using namespace dump2obj;

void checkDump(const DumpReadResult& dump, std::string_view text) {
    FUZZ_CHECK(!dump.readFailed);
    std::unordered_set<std::string> names;
    dump.objects.forEach([&names](const DumpObject& object) {
        FUZZ_CHECK(!object.name.empty());
        FUZZ_CHECK(object.name.find('.') == std::string::npos);
        FUZZ_CHECK(names.insert(object.name).second);
    });
    // The blocks, each of some entries, name objects and hold the store's entries. An object
    // named by empty blocks alone has none, and may come before those that do.
    std::uint64_t entries = 0;
    dump.blocks.forEach([&](const DumpBlock& block) {
        FUZZ_CHECK(block.object < dump.objects.size() && block.entryCount > 0);
        entries += block.entryCount;
    });
    FUZZ_CHECK(dump.entries.size() == entries);
    // Where and why reading stopped, as the streams tell it.
    const std::optional<DumpSyntaxError> stop = fuzz::streamStop(std::string(text));
    FUZZ_CHECK(dump.syntaxError.has_value() == stop.has_value());
    if (dump.syntaxError) {
        FUZZ_CHECK(dump.syntaxError->line == stop->line);
        FUZZ_CHECK(dump.syntaxError->expected == stop->expected);
        FUZZ_CHECK(dump.syntaxError->found == stop->found);
        FUZZ_CHECK(describeFound(*dump.syntaxError).size() <= 2 + 4 * 40 + 3);
    }
}

// Counts the lines of text by their first bytes.
struct LineCounts {
    std::size_t total = 0, v = 0, vt = 0, f = 0, l = 0, p = 0, g = 0;
};

LineCounts countLines(std::string_view text) {
    LineCounts counts;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        FUZZ_CHECK(end != std::string_view::npos);  // every line is ended
        std::string_view line = text.substr(start, end - start);
        ++counts.total;
        counts.v += line.starts_with("v ");
        counts.vt += line.starts_with("vt ");
        counts.f += line.starts_with("f ");
        counts.l += line.starts_with("l ");
        counts.p += line.starts_with("p ");
        counts.g += line.starts_with("g ");
        start = end + 1;
    }
    return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Several workers, in chunks few enough for them to start on an input of a kilobyte.
    const ReadOptions reading{static_cast<unsigned>(2 + size % 3),
                              std::clamp<std::size_t>(size / 40, 17, 4096) + size % 7};
    DumpReadResult dump = readDump(text, reading);
    checkDump(dump, text);

    const std::size_t blocks = dump.blocks.size();
    const MeshFile meshes = assembleMeshes(std::move(dump));
    FUZZ_CHECK(meshes.faces.size() == blocks + 1);  // and the one that ends them
    std::uint64_t next = 1;
    std::uint32_t nextFace = 0;
    std::size_t vertices = 0, faces = 0, lines = 0, points = 0;
    std::vector<bool> entryUsed(meshes.entries.size());
    meshes.objects.forEach([&](const MeshObject& mesh) {
        FUZZ_CHECK(mesh.firstFace == nextFace);
        nextFace += mesh.faceCount;
        std::uint64_t inMesh = 0;
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& face = meshes.faces[mesh.firstFace + f];
            const std::uint32_t corners = cornerCount(&face);
            FUZZ_CHECK(face.firstVertex == next && corners > 0);  // numbering runs on without gaps
            // Each entry of the store belongs to one face.
            FUZZ_CHECK(face.firstEntry + corners <= meshes.entries.size());
            for (std::uint64_t e = face.firstEntry; e < face.firstEntry + corners; ++e) {
                FUZZ_CHECK(!entryUsed[e]);
                entryUsed[e] = true;
            }
            next += corners;
            inMesh += corners;
            faces += corners >= 3;
            lines += corners == 2;
            points += corners == 1;
        }
        FUZZ_CHECK(inMesh == mesh.vertexCount);
        vertices += mesh.vertexCount;
    });
    FUZZ_CHECK(nextFace + 1 == meshes.faces.size() && vertices == meshes.entries.size());
    FUZZ_CHECK(meshes.faces.back().firstVertex == next);

    // One worker, then several on slices of a few lines (their size taken from the input):
    // the text must not change.
    std::string obj, mtl;
    writeObjFile([&obj](std::string_view piece) { obj += piece; }, "fuzz.mtl", meshes, {});
    writeMtlFile([&mtl](std::string_view piece) { mtl += piece; }, meshes, {});
    WriteOptions parallel;
    parallel.workers = 4;
    parallel.sliceSize = 1 + size % 200;
    std::string parallelObj, parallelMtl;
    writeObjFile([&parallelObj](std::string_view piece) { parallelObj += piece; }, "fuzz.mtl",
                 meshes, parallel);
    writeMtlFile([&parallelMtl](std::string_view piece) { parallelMtl += piece; }, meshes,
                 parallel);
    FUZZ_CHECK(parallelObj == obj && parallelMtl == mtl);
    FUZZ_CHECK(obj.starts_with("mtllib fuzz.mtl\n"));
    LineCounts objLines = countLines(obj);
    FUZZ_CHECK(objLines.v == vertices && objLines.vt == vertices && objLines.f == faces);
    FUZZ_CHECK(objLines.l == lines && objLines.p == points);
    FUZZ_CHECK(objLines.g == meshes.objects.size());
    // mtllib, then per object g, usemtl, its v, vt and element lines and an empty line;
    // an empty block has no element line.
    FUZZ_CHECK(objLines.total ==
               1 + 3 * meshes.objects.size() + 2 * vertices + faces + lines + points);
    LineCounts mtlLines = countLines(mtl);
    FUZZ_CHECK(mtlLines.total == 6 * meshes.objects.size());
    const reference::Dump expected = reference::read(std::string(text));
    FUZZ_CHECK(obj == reference::objText(expected, "fuzz.mtl"));
    FUZZ_CHECK(mtl == reference::mtlText(expected));
    return 0;
}
