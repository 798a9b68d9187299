#pragma once
// Types shared by the reader, the assembly and the writers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A list that grows without moving what it holds. Its first segment grows as
// a vector does, up to segmentSize entries; after that it adds segments of
// exactly that size. So growing never copies many entries, and no list holds
// more than one segment of unused room: vertex data of any size costs little
// beyond itself, at its peak as well.
template <class T>
struct SegmentedList {
    static constexpr std::size_t segmentShift = 10;
    static constexpr std::size_t segmentSize = std::size_t{1} << segmentShift;

    std::vector<std::vector<T>> segments;  // all full but the last
    std::size_t count = 0;

    std::size_t size() const { return count; }
    const T& operator[](std::size_t i) const {
        return segments[i >> segmentShift][i & (segmentSize - 1)];
    }
    void push_back(const T& value) {
        if (segments.empty() || segments.back().size() == segmentSize) {
            segments.emplace_back();
            if (segments.size() > 1) segments.back().reserve(segmentSize);
        }
        segments.back().push_back(value);
        ++count;
    }
};

struct MeshObject {
    std::string name;                    // already free of full stops
    SegmentedList<Point3> positions;
    SegmentedList<TexCoord> texCoords;  // always as long as positions
    std::vector<Face> faces;
};

// Returns text with every full stop replaced by an underscore.
std::string dotsToUnderscores(std::string_view text);

}  // namespace dump2obj
