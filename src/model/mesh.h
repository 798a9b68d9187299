#pragma once
// Types shared by the reader, the assembly and the writers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/entry_store.h"
#include "util/segmented_list.h"

namespace dump2obj {

// One block of a dump, as one element of the output. A face's corners are
// always consecutive vertex numbers (1-based, counted across the whole output
// file), so a face is kept as its first number rather than as a list of
// numbers; its vertices are as many consecutive entries of the file's store.
// The faces of a file's list number their corners one after another, so each
// one's corner count is where the next one's numbers start, and the list ends
// in one more face that marks where the last one's end.
struct Face {
    std::uint64_t firstVertex;
    std::uint64_t firstEntry;
};

// The corner count of the face at face, which the list's next face bounds. The
// difference wraps as the numbers do, up to the largest there is.
inline std::uint32_t cornerCount(const Face* face) {
    return static_cast<std::uint32_t>(face[1].firstVertex - face[0].firstVertex);
}

// An object refers to its faces, which follow one another in the file's list:
// no lists of its own, so that a file of many small objects costs little more
// than its entries.
struct MeshObject {
    std::string name;  // already free of full stops
    std::uint32_t firstFace = 0;
    std::uint32_t faceCount = 0;
    std::uint64_t vertexCount = 0;  // its faces' vertices, in all
};

// The meshes of one file: the objects in order, their faces object by object
// (and the one that ends them), and the entries that the faces refer to, in
// input order.
struct MeshFile {
    SegmentedList<MeshObject> objects;
    std::vector<Face> faces;
    EntryStore entries;
};

// Returns text with every full stop replaced by an underscore.
std::string dotsToUnderscores(std::string_view text);
// The same rule applied to text itself, for a caller that reuses its buffer.
void dotsToUnderscoresInPlace(std::string& text);

}  // namespace dump2obj
