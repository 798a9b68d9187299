#pragma once
// The pieces the lines of both files are put from, each beside the bytes it takes. Every put
// writes at out and returns the end of its text; it may store up to bufferSlack chars past that
// end, which the next put overwrites.
#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "model/mesh.h"
#include "wavefront/face_corners.h"
#include "wavefront/number_format.h"

namespace dump2obj {

// The longest line end, CR LF: it is stored whole whatever its length, so that a line end
// costs one fixed-size copy.
inline constexpr std::size_t maxLineEnd = 2;

// How far past its text a put may store: putFaceCorners moves maxVertexDigits chars at a time,
// a number's text whole words (numberStoreBytes), a line end maxLineEnd.
inline constexpr std::size_t bufferSlack = 32;
static_assert(bufferSlack >= maxVertexDigits && bufferSlack >= numberStoreBytes &&
              bufferSlack >= maxLineEnd);

// The line end every line of a file ends with.
struct LineEnd {
    char text[maxLineEnd] = {};
    std::size_t size = 0;
};

constexpr LineEnd lineEndOf(std::string_view text) {
    assert(!text.empty() && text.size() <= maxLineEnd);
    LineEnd end;
    std::copy(text.begin(), text.end(), end.text);
    end.size = text.size();
    return end;
}

inline char* putText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

inline char* putLineEnd(char* out, const LineEnd& end) {
    std::memcpy(out, end.text, maxLineEnd);
    return out + end.size;
}

// A coordinate after its separating space.
inline constexpr std::string_view numberSeparator = " ";
inline constexpr std::size_t numberBytes = numberSeparator.size() + maxNumberText;

// Puts a number's text as formatEncodedNumberInWords does: a line's numbers are put by such a
// function object, so that a loop built for other instructions can put them its own way.
struct PlainNumbers {
    char* operator()(std::uint32_t code, char* out) const {
        return formatEncodedNumberInWords(code, out);
    }
};

template <class Numbers = PlainNumbers>
[[gnu::always_inline]] inline char* putNumber(char* out, std::uint32_t code, Numbers numbers = {}) {
    return numbers(code, putText(out, numberSeparator));
}

// "mtllib NAME": the OBJ file's first line.
inline constexpr std::string_view mtllibPrefix = "mtllib ";

inline std::size_t mtllibLineBytes(std::string_view mtlName, const LineEnd& end) {
    return mtllibPrefix.size() + mtlName.size() + end.size;
}

inline char* putMtllibLine(char* out, std::string_view mtlName, const LineEnd& end) {
    return putLineEnd(putText(putText(out, mtllibPrefix), mtlName), end);
}

// "g NAME" and "usemtl mat_NAME": an object's group and the material it uses.
inline constexpr std::string_view groupPrefix = "g ";
inline constexpr std::string_view usemtlPrefix = "usemtl mat_";

inline std::size_t groupLineBytes(std::string_view name, const LineEnd& end) {
    return groupPrefix.size() + name.size() + end.size;
}

inline std::size_t groupLinesBytes(std::string_view name, const LineEnd& end) {
    return groupLineBytes(name, end) + usemtlPrefix.size() + name.size() + end.size;
}

inline char* formatGroupLine(char* out, std::string_view name, const LineEnd& end) {
    return putLineEnd(putText(putText(out, groupPrefix), name), end);
}

inline char* putGroupLines(char* out, std::string_view name, const LineEnd& end) {
    out = formatGroupLine(out, name, end);
    return putLineEnd(putText(putText(out, usemtlPrefix), name), end);
}

// A line of coordinates after its prefix: "v X Y Z" and "vt U V".
inline std::size_t coordinateLineBytes(std::string_view prefix, std::size_t numbers,
                                       const LineEnd& end) {
    return prefix.size() + numbers * numberBytes + end.size;
}

template <class Numbers, class... Codes>
[[gnu::always_inline]] inline char* putCoordinateLine(char* out, std::string_view prefix,
                                                      const LineEnd& end, Numbers numbers,
                                                      Codes... codes) {
    out = putText(out, prefix);
    ((out = putNumber(out, codes, numbers)), ...);
    return putLineEnd(out, end);
}

inline constexpr std::string_view vertexPrefix = "v";
inline constexpr std::string_view texCoordPrefix = "vt";

inline std::size_t vertexLineBytes(const LineEnd& end) {
    return coordinateLineBytes(vertexPrefix, 3, end);
}

inline std::size_t texCoordLineBytes(const LineEnd& end) {
    return coordinateLineBytes(texCoordPrefix, 2, end);
}

template <class Numbers = PlainNumbers>
[[gnu::always_inline]] inline char* formatVertexLine(char* out, const Entry& entry,
                                                     const LineEnd& end, Numbers numbers = {}) {
    const Point3& p = entry.position;
    return putCoordinateLine(out, vertexPrefix, end, numbers, p.x, p.y, p.z);
}

template <class Numbers = PlainNumbers>
[[gnu::always_inline]] inline char* formatTexCoordLine(char* out, const Entry& entry,
                                                       const LineEnd& end, Numbers numbers = {}) {
    const TexCoord& t = entry.texCoord;
    return putCoordinateLine(out, texCoordPrefix, end, numbers, t.u, t.v);
}

// A block's element: a face "f n/n n/n n/n " for three or more vertices, a line "l n/n n/n "
// for two and a point "p n " for one, which is what readers take for those; an empty block has
// no element at all.
inline constexpr std::string_view facePrefix = "f ";
inline constexpr std::string_view linePrefix = "l ";
inline constexpr std::string_view pointPrefix = "p ";
inline constexpr std::string_view pointEnd = " ";
static_assert(facePrefix.size() == linePrefix.size() && linePrefix.size() == pointPrefix.size());
inline constexpr std::size_t elementPrefixSize = facePrefix.size();
// A point's "n " takes no more than a corner "n/n ".
static_assert(pointEnd.size() <= cornerSeparators);

// Bytes of the corners [from, to) of an element of vertexCount corners: the first part starts
// the line and the last one ends it, so that a long face may be cut between slices.
inline std::size_t elementBytes(std::uint32_t vertexCount, std::uint32_t from, std::uint32_t to,
                                std::size_t perCorner, const LineEnd& end) {
    assert(from <= to && to <= vertexCount);
    return (from == 0 ? elementPrefixSize : 0) + (to - from) * perCorner +
           (to == vertexCount ? end.size : 0);
}

// The corners [from, to) of the element of the face at face (in its file's list). A point names
// its vertex alone and is never cut.
inline char* formatFaceLine(char* out, const Face* face, std::uint32_t from, std::uint32_t to,
                            const LineEnd& end) {
    const std::uint32_t count = cornerCount(face);
    assert(from <= to && to <= count);
    switch (count) {
    case 0: return out;
    case 1:
        assert(from == 0 && to == 1);
        out = putText(out, pointPrefix);
        out = std::to_chars(out, out + maxVertexDigits, face->firstVertex).ptr;
        return putLineEnd(putText(out, pointEnd), end);
    default:
        if (from == 0) out = putText(out, count == 2 ? linePrefix : facePrefix);
        out = putFaceCorners(face->firstVertex + from, to - from, out);
        return to == count ? putLineEnd(out, end) : out;
    }
}

// The empty line that closes an object.
inline std::size_t closeLineBytes(const LineEnd& end) {
    return end.size;
}

// Puts a line for each of the entries [from, to) of the store, visiting them as the runs of
// consecutive slots its segments hold.
template <class PutLine>
[[gnu::always_inline]] inline char* putLines(char* out, const EntryStore& entries,
                                             std::uint64_t from, std::uint64_t to,
                                             PutLine putLine) {
    constexpr std::size_t segment = SegmentedList<PackedEntry>::segmentSize;
    while (from < to) {
        const std::uint64_t n = std::min<std::uint64_t>(to - from, segment - from % segment);
        const PackedEntry* run = &entries.packed[from];
        for (std::uint64_t i = 0; i < n; ++i) out = putLine(out, entries.unpack(run[i]));
        from += n;
    }
    return out;
}

}  // namespace dump2obj
