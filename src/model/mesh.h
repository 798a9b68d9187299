#pragma once
// Types shared by the reader and the writers.
#include <algorithm>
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

// A list that grows without moving what it holds. Its first segment grows as
// a vector does, up to segmentSize entries; after that it adds segments of
// exactly that size. So growing never copies many entries, and the list never
// holds more than one segment of unused room, at its peak as well.
template <class T>
struct SegmentedList {
    static constexpr std::size_t segmentShift = 16;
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
    // Calls visit on the n entries from first on, in order.
    template <class Visit>
    void forEach(std::size_t first, std::size_t n, Visit visit) const {
        while (n > 0) {
            const T* entry = segments[first >> segmentShift].data() + (first & (segmentSize - 1));
            std::size_t run = std::min(n, segmentSize - (first & (segmentSize - 1)));
            for (const T* end = entry + run; entry != end; ++entry) visit(*entry);
            first += run;
            n -= run;
        }
    }
};

// Every entry of a dump, in input order. Objects refer to runs of it, so a
// small object costs no vertex storage of its own.
struct VertexStore {
    SegmentedList<Point3> positions;
    SegmentedList<TexCoord> texCoords;  // always as long as positions
};

// One block of the dump: count consecutive entries of the store from first.
// It becomes one face, whose corners are consecutive vertex numbers.
struct Part {
    std::uint64_t first;
    std::uint32_t count;
};

struct MeshObject {
    std::string name;         // already free of full stops; never empty
    std::vector<Part> parts;  // every block that carried the name, in input order
};

// The objects in order of first appearance. Vertex numbers count from 1
// across all of them in this order, part by part.
struct Meshes {
    VertexStore vertices;
    std::vector<MeshObject> objects;
};

// Returns text with every full stop replaced by an underscore.
std::string dotsToUnderscores(std::string_view text);

}  // namespace dump2obj
