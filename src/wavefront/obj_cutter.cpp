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

// How many lines of lineRoom fit in the budget after room, at least one in an empty slice.
std::size_t linesThatFit(std::size_t budget, std::size_t lineRoom, std::size_t room) {
    const std::size_t fit = room < budget ? (budget - room) / lineRoom : 0;
    return room == 0 ? std::max<std::size_t>(fit, 1) : fit;
}

// Each take moves place on through its part as far as the slice has room, adding the room of
// what it takes, and says whether it reached the part's end.

bool takeLine(const ObjCutter& cutter, std::size_t lineRoom, std::size_t& room, PartPlace& place) {
    if (room > 0 && room + lineRoom > cutter.budget) return false;
    room += lineRoom;
    place = {1, 0};
    return true;
}

// The lines of the faces' entries in turn, counting down the lines that fit.
bool takeEntryLines(const ObjCutter& cutter, const MeshObject& mesh, std::size_t lineRoom,
                    std::size_t& room, PartPlace& place) {
    std::size_t fit = linesThatFit(cutter.budget, lineRoom, room);
    for (; place.face < mesh.faceCount; ++place.face, place.corner = 0) {
        const std::size_t left = cornersOf(cutter, mesh, place.face) - place.corner;
        const std::size_t n = std::min(left, fit);
        fit -= n;
        room += n * lineRoom;
        if (n < left) {
            place.corner += static_cast<std::uint32_t>(n);
            return false;
        }
    }
    return true;
}

bool takeElements(const ObjCutter& cutter, const MeshObject& mesh, std::size_t& room,
                  PartPlace& place) {
    const ObjRooms& rooms = cutter.rooms;
    for (; place.face < mesh.faceCount; ++place.face, place.corner = 0) {
        const std::uint32_t count = cornersOf(cutter, mesh, place.face);
        const std::size_t rest =
            elementRoom(count, place.corner, count, rooms.corner, rooms.lineEnd);
        if (room + rest <= cutter.budget) {
            room += rest;
            continue;
        }
        if (room > 0 && rest <= cutter.budget) return false;  // it fits a slice of its own
        // Longer than a slice: as many corners as fit, at least one in an empty slice.
        const std::size_t opening = place.corner == 0 ? elementPrefixSize : 0;
        const std::size_t fit =
            cutter.budget > room + opening ? (cutter.budget - room - opening) / rooms.corner : 0;
        const std::uint32_t left = count - place.corner;
        const auto n = static_cast<std::uint32_t>(
            std::min<std::size_t>(room == 0 ? std::max<std::size_t>(fit, 1) : fit, left));
        if (n == left) {
            room += rest;
            continue;
        }
        if (n == 0) return false;
        room += elementRoom(count, place.corner, place.corner + n, rooms.corner, rooms.lineEnd);
        place.corner += n;
        return false;
    }
    return true;
}

bool takePart(const ObjCutter& cutter, const MeshObject& mesh, Part part, std::size_t& room,
              PartPlace& place) {
    const ObjRooms& rooms = cutter.rooms;
    switch (part) {
    case Part::group:
        return takeLine(cutter, groupLinesRoom(mesh.name, rooms.lineEnd), room, place);
    case Part::vertices: return takeEntryLines(cutter, mesh, rooms.vertexLine, room, place);
    case Part::texCoords: return takeEntryLines(cutter, mesh, rooms.texCoordLine, room, place);
    case Part::elements: return takeElements(cutter, mesh, room, place);
    case Part::close: return takeLine(cutter, closeLineRoom(rooms.lineEnd), room, place);
    }
    return false;
}

// Takes the parts of the cutter's object from its place on into pieces; true once the object
// is done.
bool takeParts(ObjCutter& cutter, std::vector<ObjPiece>& pieces, std::size_t& room) {
    const MeshObject& mesh = cutter.file.objects[cutter.object];
    for (;;) {
        const PartPlace first = cutter.place;
        const bool done = takePart(cutter, mesh, cutter.part, room, cutter.place);
        if (cutter.place != first)
            pieces.push_back({cutter.object, cutter.part, first, cutter.place});
        if (!done) return false;
        assert(cutter.place == partEnd(mesh, cutter.part));
        cutter.place = PartPlace{0, 0};  // the first corner of the next part
        if (cutter.part == Part::close) {
            cutter.part = Part::group;
            ++cutter.object;
            return true;
        }
        cutter.part = nextPart(cutter.part);
    }
}

std::size_t objectRoom(const MeshObject& mesh, const ObjRooms& rooms) {
    const std::size_t perVertex = rooms.vertexLine + rooms.texCoordLine + rooms.corner;
    // Each element's opening and line end, as an empty one has them.
    const std::size_t perElement = elementRoom(0, 0, 0, rooms.corner, rooms.lineEnd);
    return groupLinesRoom(mesh.name, rooms.lineEnd) + mesh.vertexCount * perVertex +
           mesh.faceCount * perElement + closeLineRoom(rooms.lineEnd);
}

}  // namespace

ObjRooms objRoomsFor(const MeshFile& file, const LineEnd& lineEnd) {
    std::uint64_t highest = 0;
    for (std::size_t face = 0; face + 1 < file.faces.size(); ++face) {
        const std::uint32_t count = cornerCount(&file.faces[face]);
        if (count > 0) highest = std::max(highest, file.faces[face].firstVertex + (count - 1));
    }
    return {lineEnd, vertexLineRoom(lineEnd), texCoordLineRoom(lineEnd), cornerRoom(highest)};
}

std::size_t objTextRoom(const MeshFile& file, std::string_view mtlName, const ObjRooms& rooms) {
    std::size_t room = mtllibLineRoom(mtlName, rooms.lineEnd);
    file.objects.forEach([&](const MeshObject& mesh) { room += objectRoom(mesh, rooms); });
    return room;
}

std::size_t cutObjSlice(ObjCutter& cutter, ObjSlice& slice) {
    const std::size_t objects = cutter.file.objects.size();
    std::size_t room = 0;
    slice.startsFile = cutter.atStart;
    if (cutter.atStart) {
        room = mtllibLineRoom(cutter.mtlName, cutter.rooms.lineEnd);
        cutter.atStart = false;
    }
    // An object whose group lines are taken is begun.
    const bool begun = cutter.part != Part::group;
    if (cutter.object < objects && begun && !takeParts(cutter, slice.head, room)) return room;
    slice.whole.first = cutter.object;
    for (; cutter.object < objects; ++cutter.object) {
        const std::size_t objectText = objectRoom(cutter.file.objects[cutter.object], cutter.rooms);
        if (room + objectText > cutter.budget) break;
        room += objectText;
    }
    slice.whole.last = cutter.object;
    if (cutter.object < objects) takeParts(cutter, slice.tail, room);
    return room;
}

}  // namespace dump2obj
