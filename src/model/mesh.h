#pragma once
// Types shared by the reader, the assembly and the writers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/segmented_list.h"

namespace dump2obj {

struct Point3 {
    double x, y, z;
};

struct TexCoord {
    double u, v;
};

// A face's corners are always consecutive vertex numbers (1-based, counted
// across the whole output file), so a face is kept as its first number and
// its corner count rather than as a list of numbers.
struct Face {
    std::uint64_t firstVertex;
    std::uint32_t vertexCount;
};

struct MeshObject {
    std::string name;                    // already free of full stops
    SegmentedList<Point3> positions;
    SegmentedList<TexCoord> texCoords;  // always as long as positions
    std::vector<Face> faces;
};

// Returns text with every full stop replaced by an underscore.
std::string dotsToUnderscores(std::string_view text);
// The same rule applied to text itself, for a caller that reuses its buffer.
void dotsToUnderscoresInPlace(std::string& text);

}  // namespace dump2obj
