#pragma once
// The OBJ text cut into slices of about a budget's bytes, each a list of the runs of lines it
// holds, so that a slice can be formatted on its own.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/mesh.h"
#include "wavefront/line_primitives.h"

namespace dump2obj {

// The parts of an object's text, in order: its group lines, its vertex lines, its texture
// coordinate lines, its elements and the empty line that closes it.
enum class Part : std::uint8_t { group, vertices, texCoords, elements, close };

// A position in a part: a corner of one of the object's faces, whose vertex line, texture
// coordinate line or corner of the element comes next. The group and the close are one line
// each, counted as one face of one corner; the end of a part is its first face past the last.
struct PartPosition {
    std::uint32_t face = 0;
    std::uint32_t corner = 0;
    friend auto operator<=>(const PartPosition&, const PartPosition&) = default;
};

inline PartPosition partEnd(const MeshObject& mesh, Part part) {
    const bool oneLine = part == Part::group || part == Part::close;
    return {oneLine ? 1 : mesh.faceCount, 0};
}

// The lines of one part of one object from first up to last, last not included.
struct ObjPiece {
    std::size_t object;
    Part part;
    PartPosition first, last;
};

// The objects [first, last), all their lines.
struct WholeObjects {
    std::size_t first = 0, last = 0;
};

// What a slice writes, in order: the mtllib line where it starts the file, the rest of the
// object it begins in, whole objects, and the start of the object it ends in.
struct ObjSlice {
    bool startsFile = false;
    std::vector<ObjPiece> head;
    WholeObjects whole;
    std::vector<ObjPiece> tail;
};

// The bytes each kind of line of a file's OBJ text takes at most.
struct ObjLineBytes {
    LineEnd lineEnd;
    std::size_t vertexLine;
    std::size_t texCoordLine;
    std::size_t corner;  // "n/n " for the highest vertex number any face names
};

ObjLineBytes objLineBytesFor(const MeshFile& file, const LineEnd& lineEnd);

// The bytes of the whole text: the sum of the bytes of all its slices.
std::size_t objTextBytes(const MeshFile& file, std::string_view mtlName,
                         const ObjLineBytes& lineBytes);

// What one file's text is cut by, and where its next slice begins.
struct ObjCutter {
    const MeshFile& file;
    std::string_view mtlName;
    ObjLineBytes lineBytes;
    std::size_t budget;   // the bytes a slice is cut to
    bool atStart = true;  // the mtllib line is still to come
    std::size_t object = 0;
    Part part = Part::group;
    PartPosition position;
};

// Cuts the next slice into slice and returns its bytes, 0 once the text is all cut. A slice
// takes at least one line, so a line longer than the budget makes a slice of its own; a face
// longer than the budget is cut between its corners, in its element and in its vertex and
// texture coordinate lines.
std::size_t cutObjSlice(ObjCutter& cutter, ObjSlice& slice);

}  // namespace dump2obj
