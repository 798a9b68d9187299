/*
 * Appends single lines of a mesh, as text, to a string the caller owns: its group, a vertex, a
 * texture coordinate or a face. Vertex and texture coordinate lines first find their entry through
 * formatEntryLine. All four kinds end in appendLine, which makes room, lets a line primitive write
 * in place and cuts the string to what was written. An index out of range leaves the string as it
 * was and prints a message to standard output.
 */
#include "line_formatters.h"

#include <cassert>

#include "util/console.h"
#include "wavefront/line_primitives.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {
namespace {

// The formatted lines end as the text of a file written with the default options.
constexpr LineEnd formattedLineEnd = lineEndOf("\n");

// The sign is tested before the cast, which would turn -1 into a huge number. With size 3, index 2
// passes while 3 and -1 are refused; size 0 refuses every index.
bool validIndex(std::ptrdiff_t index, std::uint64_t size) {
    if (index >= 0 && static_cast<std::uint64_t>(index) < size) return true;
    writeStandardOutput("An error has occurred: invalid index");
    return false;
}

// The entry of mesh's vertex index (< vertexCount), found by walking its faces.
Entry entryOf(const MeshFile& file, const MeshObject& mesh, std::uint64_t index) {
    // The walk below has no end test of its own: a larger index would run on past the mesh's
    // faces.
    assert(index < mesh.vertexCount);
    const Face* face = file.faces.data() + mesh.firstFace;
    // What is left of index counts corners from the current face on. With faces of 4 and 3
    // corners, index 5 steps over the first and becomes 1, the second corner of the second face.
    for (; index >= cornerCount(face); ++face) index -= cornerCount(face);
    return file.entries[face->firstEntry + index];
}

// Formats one line with put into out, given the bytes it takes.
template <class Put>
void appendLine(std::string& out, std::size_t bytes, Put put) {
    // Kept as an offset because resize may move the text.
    const std::size_t size = out.size();
    out.resize(size + bytes + bufferSlack);
    char* end = put(out.data() + size);
    assert(static_cast<std::size_t>(end - out.data()) <= size + bytes);
    // Drops the slack and the unused part of the bound: 10 bytes before and a line of 25 leave 35,
    // whatever bytes was.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// The line of mesh's vertex index, put with putLine(line, entry), given the bytes it takes.
template <class PutLine>
void formatEntryLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                     std::size_t bytes, std::string& out, PutLine putLine) {
    if (!validIndex(index, mesh.vertexCount)) return;
    const Entry entry = entryOf(file, mesh, static_cast<std::uint64_t>(index));
    appendLine(out, bytes, [&entry, &putLine](char* line) { return putLine(line, entry); });
}

}  // namespace

void appendGroupLine(const MeshObject& mesh, std::string& out) {
    appendLine(out, groupLineBytes(mesh.name, formattedLineEnd),
               [&mesh](char* line) { return formatGroupLine(line, mesh.name, formattedLineEnd); });
}

void appendVertexLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                      std::string& out) {
    formatEntryLine(file, mesh, index, vertexLineBytes(formattedLineEnd), out,
                    [](char* line, const Entry& entry) {
                        return formatVertexLine(line, entry, formattedLineEnd);
                    });
}

void appendTexCoordLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                        std::string& out) {
    formatEntryLine(file, mesh, index, texCoordLineBytes(formattedLineEnd), out,
                    [](char* line, const Entry& entry) {
                        return formatTexCoordLine(line, entry, formattedLineEnd);
                    });
}

void appendFaceLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                    std::string& out) {
    // The index counts from the mesh's own first face, so firstFace is added to reach it in the
    // file's array.
    if (!validIndex(index, mesh.faceCount)) return;
    const Face* face = file.faces.data() + mesh.firstFace + static_cast<std::size_t>(index);
    const std::uint32_t count = cornerCount(face);
    const std::size_t bytes = elementBytes(count, 0, count, faceCornersBytes(1), formattedLineEnd);
    appendLine(out, bytes, [face, count](char* line) {
        return formatFaceLine(line, face, 0, count, formattedLineEnd);
    });
}

}  // namespace dump2obj
