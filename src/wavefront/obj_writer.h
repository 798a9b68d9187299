#pragma once
// The text of the OBJ geometry file and of its MTL material library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/mesh.h"

namespace dump2obj {

// Receives the text of one output file, piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

// Each formatter appends one line to out. The per-element ones check index
// against their list; an invalid one prints "An error has occurred: invalid
// index" on standard output and appends nothing. formatFaceLine gives the
// block's element: an "f" line for three or more vertices, an "l" line for
// two, a "p" line for one, and nothing for an empty block.
void formatGroupLine(const MeshObject& mesh, std::string& out);
void formatVertexLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out);
void formatTexCoordLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out);
void formatFaceLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out);

// Room that putFaceCorners needs for count corners: at most 2 * 20 + 2 chars
// each. It may store a few chars past the end of its text, but within this.
constexpr std::size_t faceCornersRoom(std::uint32_t count) {
    return 42 * std::size_t{count};
}

// Writes the face corners "n/n " of the count consecutive vertex numbers from
// first into out and returns the end of the text. The numbers' digits are
// counted up in place instead of being converted one by one.
char* putFaceCorners(std::uint64_t first, std::uint32_t count, char* out);

// Both writers format their text on the process's workers (see model/parallel.h) and call the
// sink on the calling thread alone, in order; what the sink throws ends the writing with it.
// mtlName is written as it stands on the mtllib line.
void writeObjFile(const TextSink& sink, std::string_view mtlName,
                  const SegmentedList<MeshObject>& meshes);
void writeMtlFile(const TextSink& sink, const SegmentedList<MeshObject>& meshes);

}  // namespace dump2obj
