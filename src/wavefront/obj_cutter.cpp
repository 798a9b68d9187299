#include "wavefront/obj_cutter.h"

#include <algorithm>
#include <cassert>

namespace dump2obj {
namespace {

Part nextPart(Part part) {
    assert(part != Part::close);
    return static_cast<Part>(static_cast<int>(part) + 1);
}

std::uint32_t cornersOf(const ObjCutter& cutter, const MeshObject& mesh, std::uint32_t face) {
    assert(face < mesh.faceCount);
    return cornerCount(cutter.file.faces.data() + mesh.firstFace + face);
}

// How many lines of bytesPerLine fit in the budget after bytes, at least one in an empty slice.
std::size_t linesThatFit(std::size_t budget, std::size_t bytesPerLine, std::size_t bytes) {
    const std::size_t fit = bytes < budget ? (budget - bytes) / bytesPerLine : 0;
    return bytes == 0 ? std::max<std::size_t>(fit, 1) : fit;
}

// Each take moves position on through its part as far as the slice has space, adding the bytes of
// what it takes, and says whether it reached the part's end.

bool takeLine(const ObjCutter& cutter, std::size_t bytesPerLine, std::size_t& bytes,
              PartPosition& position) {
    if (bytes > 0 && bytes + bytesPerLine > cutter.budget) return false;
    bytes += bytesPerLine;
    position = {1, 0};
    return true;
}

// The lines of the faces' entries in turn, counting down the lines that fit.
bool takeEntryLines(const ObjCutter& cutter, const MeshObject& mesh, std::size_t bytesPerLine,
                    std::size_t& bytes, PartPosition& position) {
    std::size_t fit = linesThatFit(cutter.budget, bytesPerLine, bytes);
    for (; position.face < mesh.faceCount; ++position.face, position.corner = 0) {
        const std::size_t left = cornersOf(cutter, mesh, position.face) - position.corner;
        const std::size_t n = std::min(left, fit);
        fit -= n;
        bytes += n * bytesPerLine;
        if (n < left) {
            position.corner += static_cast<std::uint32_t>(n);
            return false;
        }
    }
    return true;
}

bool takeElements(const ObjCutter& cutter, const MeshObject& mesh, std::size_t& bytes,
                  PartPosition& position) {
    const ObjLineBytes& lineBytes = cutter.lineBytes;
    for (; position.face < mesh.faceCount; ++position.face, position.corner = 0) {
        const std::uint32_t count = cornersOf(cutter, mesh, position.face);
        const std::size_t rest =
            elementBytes(count, position.corner, count, lineBytes.corner, lineBytes.lineEnd);
        if (bytes + rest <= cutter.budget) {
            bytes += rest;
            continue;
        }
        if (bytes > 0 && rest <= cutter.budget) return false;  // it fits a slice of its own
        // Longer than a slice: as many corners as fit, at least one in an empty slice.
        const std::size_t opening = position.corner == 0 ? elementPrefixSize : 0;
        const std::size_t fit = cutter.budget > bytes + opening
                                    ? (cutter.budget - bytes - opening) / lineBytes.corner
                                    : 0;
        const std::uint32_t left = count - position.corner;
        const auto n = static_cast<std::uint32_t>(
            std::min<std::size_t>(bytes == 0 ? std::max<std::size_t>(fit, 1) : fit, left));
        if (n == left) {
            bytes += rest;
            continue;
        }
        if (n == 0) return false;
        bytes += elementBytes(count, position.corner, position.corner + n, lineBytes.corner,
                              lineBytes.lineEnd);
        position.corner += n;
        return false;
    }
    return true;
}

bool takePart(const ObjCutter& cutter, const MeshObject& mesh, Part part, std::size_t& bytes,
              PartPosition& position) {
    const ObjLineBytes& lineBytes = cutter.lineBytes;
    switch (part) {
    case Part::group:
        return takeLine(cutter, groupLinesBytes(mesh.name, lineBytes.lineEnd), bytes, position);
    case Part::vertices: return takeEntryLines(cutter, mesh, lineBytes.vertexLine, bytes, position);
    case Part::texCoords:
        return takeEntryLines(cutter, mesh, lineBytes.texCoordLine, bytes, position);
    case Part::elements: return takeElements(cutter, mesh, bytes, position);
    case Part::close: return takeLine(cutter, closeLineBytes(lineBytes.lineEnd), bytes, position);
    }
    return false;
}

// Takes the parts of the cutter's object from its position on into pieces; true once the object
// is done.
bool takeParts(ObjCutter& cutter, std::vector<ObjPiece>& pieces, std::size_t& bytes) {
    const MeshObject& mesh = cutter.file.objects[cutter.object];
    for (;;) {
        const PartPosition first = cutter.position;
        const bool done = takePart(cutter, mesh, cutter.part, bytes, cutter.position);
        if (cutter.position != first)
            pieces.push_back({cutter.object, cutter.part, first, cutter.position});
        if (!done) return false;
        assert(cutter.position == partEnd(mesh, cutter.part));
        cutter.position = PartPosition{0, 0};  // the first corner of the next part
        if (cutter.part == Part::close) {
            cutter.part = Part::group;
            ++cutter.object;
            return true;
        }
        cutter.part = nextPart(cutter.part);
    }
}

std::size_t objectBytes(const MeshObject& mesh, const ObjLineBytes& lineBytes) {
    const std::size_t perVertex = lineBytes.vertexLine + lineBytes.texCoordLine + lineBytes.corner;
    // Each element's opening and line end, as an empty one has them.
    const std::size_t perElement = elementBytes(0, 0, 0, lineBytes.corner, lineBytes.lineEnd);
    return groupLinesBytes(mesh.name, lineBytes.lineEnd) + mesh.vertexCount * perVertex +
           mesh.faceCount * perElement + closeLineBytes(lineBytes.lineEnd);
}

}  // namespace

ObjLineBytes objLineBytesFor(const MeshFile& file, const LineEnd& lineEnd) {
    std::uint64_t highest = 0;
    for (std::size_t face = 0; face + 1 < file.faces.size(); ++face) {
        const std::uint32_t count = cornerCount(&file.faces[face]);
        if (count > 0) highest = std::max(highest, file.faces[face].firstVertex + (count - 1));
    }
    return {lineEnd, vertexLineBytes(lineEnd), texCoordLineBytes(lineEnd), cornerBytes(highest)};
}

std::size_t objTextBytes(const MeshFile& file, std::string_view mtlName,
                         const ObjLineBytes& lineBytes) {
    std::size_t bytes = mtllibLineBytes(mtlName, lineBytes.lineEnd);
    file.objects.forEach([&](const MeshObject& mesh) { bytes += objectBytes(mesh, lineBytes); });
    return bytes;
}

std::size_t cutObjSlice(ObjCutter& cutter, ObjSlice& slice) {
    const std::size_t objects = cutter.file.objects.size();
    std::size_t bytes = 0;
    slice.startsFile = cutter.atStart;
    if (cutter.atStart) {
        bytes = mtllibLineBytes(cutter.mtlName, cutter.lineBytes.lineEnd);
        cutter.atStart = false;
    }
    // An object whose group lines are taken is begun.
    const bool begun = cutter.part != Part::group;
    if (cutter.object < objects && begun && !takeParts(cutter, slice.head, bytes)) return bytes;
    slice.whole.first = cutter.object;
    for (; cutter.object < objects; ++cutter.object) {
        const std::size_t objectText =
            objectBytes(cutter.file.objects[cutter.object], cutter.lineBytes);
        if (bytes + objectText > cutter.budget) break;
        bytes += objectText;
    }
    slice.whole.last = cutter.object;
    if (cutter.object < objects) takeParts(cutter, slice.tail, bytes);
    return bytes;
}

}  // namespace dump2obj
