#include "wavefront/obj_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "model/parallel.h"
#include "wavefront/number_format.h"

namespace dump2obj {
namespace {

using namespace std::string_view_literals;

// Both files carry the platform's text line end.
#ifdef _WIN32
constexpr std::string_view lineEnd = "\r\n";
#else
constexpr std::string_view lineEnd = "\n";
#endif

// The text is cut into slices of about this much room, which workers format into buffers of
// their own while the calling thread hands the finished ones to the sink in order. Each slice is
// one write of the output file: smaller ones cost more in the writes than they save.
constexpr std::size_t defaultSliceSize = std::size_t{1} << 20;

// Slices between the cutting and the sink: a few per worker, so that no worker waits while the
// sink is behind, but no more than a small share of the whole text, so that the buffers add
// little to the memory the objects take.
constexpr std::size_t slicesInFlightPerWorker = 3;
constexpr std::size_t shareInFlight = 16;  // at most one slice in this many, beyond the fewest
constexpr std::size_t fewestInFlight = 4;

// The writes of a slice may reach this far past the room it was given: putFaceCorners moves
// 20 chars at a time.
constexpr std::size_t bufferSlack = 32;

constexpr std::size_t vertexLineRoom = 2 + 3 * (1 + maxNumberText) + lineEnd.size();
constexpr std::size_t texCoordLineRoom = 2 + 2 * (1 + maxNumberText) + lineEnd.size();

std::size_t sliceSize() {
    const std::size_t size = parallelSettings().writeSliceSize;
    return size > 0 ? size : defaultSliceSize;
}

char* putShortText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* putNumber(char* out, double value) {
    *out = ' ';
    return formatNumber(value, out + 1);
}

char* putVertexLine(char* out, const Point3& p) {
    *out++ = 'v';
    out = putNumber(out, p.x);
    out = putNumber(out, p.y);
    out = putNumber(out, p.z);
    return putShortText(out, lineEnd);
}

char* putTexCoordLine(char* out, const TexCoord& t) {
    out = putShortText(out, "vt");
    out = putNumber(out, t.u);
    out = putNumber(out, t.v);
    return putShortText(out, lineEnd);
}

char* putNameLine(char* out, std::string_view head, std::string_view name) {
    out = putShortText(out, head);
    out = putShortText(out, name);
    return putShortText(out, lineEnd);
}

char* putGroupLine(char* out, std::string_view name) {
    return putNameLine(out, "g ", name);
}

// An object's group and the material it uses.
char* putGroupLines(char* out, std::string_view name) {
    return putNameLine(putGroupLine(out, name), "usemtl mat_", name);
}

std::size_t groupLinesRoom(std::string_view name) {
    return 2 + 11 + 2 * name.size() + 2 * lineEnd.size();
}

// Corners [from, to) of a block's element: a face for three or more vertices, a line for two
// and a point for one, which is what readers take for those; an empty block has no element at
// all. A point names its vertex alone. The first part starts the line and the last one ends it,
// so that a long face may be cut between slices.
char* putElementPart(char* out, const Face& face, std::uint32_t from, std::uint32_t to) {
    switch (face.vertexCount) {
    case 0:
        return out;
    case 1:
        out = putShortText(out, "p ");
        out = std::to_chars(out, out + 20, face.firstVertex).ptr;
        *out++ = ' ';
        return putShortText(out, lineEnd);
    default:
        if (from == 0) out = putShortText(out, face.vertexCount == 2 ? "l "sv : "f "sv);
        out = putFaceCorners(face.firstVertex + from, to - from, out);
        return to == face.vertexCount ? putShortText(out, lineEnd) : out;
    }
}

std::size_t digitCount(std::uint64_t value) {
    std::size_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

// Visits the entries [from, to) of a list as the runs of consecutive entries its segments hold.
template <class T, class Visit>
void forEachRun(const SegmentedList<T>& list, std::size_t from, std::size_t to, Visit visit) {
    constexpr std::size_t segment = SegmentedList<T>::segmentSize;
    while (from < to) {
        const std::size_t n = std::min(to - from, segment - from % segment);
        visit(&list[from], n);
        from += n;
    }
}

template <class T, class PutLine>
char* putLines(char* out, const SegmentedList<T>& list, std::size_t from, std::size_t to,
               PutLine putLine) {
    forEachRun(list, from, to, [&](const T* entries, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out = putLine(out, entries[i]);
    });
    return out;
}

// A slice's buffer, handed from slice to slice so that its pages are touched once.
struct Buffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

template <class Slice>
struct SliceJob {
    Slice slice;
    std::size_t room;  // the most text the slice can take
    Buffer buffer;
};

struct FormattedSlice {
    Buffer buffer;
    std::size_t length;
};

// Cuts the text with cut(Slice&) -> room (0 at the end), formats each slice with
// format(const Slice&, char*) -> end on the workers, and hands the text to the sink in order on
// the calling thread. room is about the room of the whole text: threads pay for themselves
// only on text of several slices.
template <class Slice, class Cut, class Format>
void writeSlices(const TextSink& sink, std::size_t room, Cut cut, Format format) {
    using Job = SliceJob<Slice>;
    const std::size_t slices = room / sliceSize();
    const std::size_t cpus = std::min<std::size_t>(workerCount(), slices);
    const std::size_t inFlight = std::min(slicesInFlightPerWorker * cpus,
                                          std::max(fewestInFlight, slices / shareInFlight));
    // No more workers than slices in flight: the others would only wait.
    const auto workers = static_cast<unsigned>(std::min(cpus, inFlight));
    const std::size_t bufferSize = sliceSize() + bufferSlack;
    std::vector<Buffer> spare;
    spare.reserve(inFlight);
    auto produce = [&]() -> std::optional<Job> {
        Job job{};
        job.room = cut(job.slice);
        if (job.room == 0) return std::nullopt;
        if (!spare.empty()) {
            job.buffer = std::move(spare.back());
            spare.pop_back();
        }
        return job;
    };
    auto work = [&format, bufferSize](Job& job) {
        if (job.buffer.size < job.room + bufferSlack) {
            // Left uninitialised, so that a small file touches little of it.
            const std::size_t size = std::max(bufferSize, job.room + bufferSlack);
            job.buffer = {std::make_unique_for_overwrite<char[]>(size), size};
        }
        char* start = job.buffer.data.get();
        const auto length = static_cast<std::size_t>(format(job.slice, start) - start);
        return FormattedSlice{std::move(job.buffer), length};
    };
    auto consume = [&](FormattedSlice& text) {
        sink(std::string_view(text.buffer.data.get(), text.length));
        spare.push_back(std::move(text.buffer));
        return true;
    };
    runInOrder<Job>(workers, inFlight, produce, work, consume);
}

// A place in the OBJ text: an object, a part of it, an entry of that part and, in the
// elements, a corner of that entry.
enum class Part : std::uint8_t { group, vertices, texCoords, elements, close };

struct ObjPlace {
    std::size_t mesh = 0;
    Part part = Part::group;
    std::size_t index = 0;
    std::uint32_t corner = 0;
};

struct ObjSlice {
    ObjPlace begin, end;
    bool first = false;  // begins with the mtllib line
};

std::size_t partSize(const MeshObject& mesh, Part part) {
    switch (part) {
    case Part::vertices:
        return mesh.positions.size();
    case Part::texCoords:
        return mesh.texCoords.size();
    case Part::elements:
        return mesh.faces.size();
    default:
        return 1;
    }
}

Part nextPart(Part part) {
    return static_cast<Part>(static_cast<int>(part) + 1);
}

struct ObjText {
    const SegmentedList<MeshObject>& meshes;
    std::string_view mtlName;
    std::size_t cornerRoom;  // "n/n " for the highest vertex number

    // Puts the entries [from.index, to.index) of a part of mesh; for the elements, from the
    // corner from.corner of the first, and then the corners [0, to.corner) of the entry to.index.
    char* putPart(char* out, const MeshObject& mesh, Part part, const ObjPlace& from,
                  const ObjPlace& to) const {
        switch (part) {
        case Part::group:
            return from.index < to.index ? putGroupLines(out, mesh.name) : out;
        case Part::vertices:
            return putLines(out, mesh.positions, from.index, to.index, putVertexLine);
        case Part::texCoords:
            return putLines(out, mesh.texCoords, from.index, to.index, putTexCoordLine);
        case Part::elements: {
            std::uint32_t corner = from.corner;
            for (std::size_t i = from.index; i < to.index; ++i, corner = 0)
                out = putElementPart(out, mesh.faces[i], corner, mesh.faces[i].vertexCount);
            if (to.corner > 0) out = putElementPart(out, mesh.faces[to.index], corner, to.corner);
            return out;
        }
        case Part::close:
            return from.index < to.index ? putShortText(out, lineEnd) : out;
        }
        return out;
    }

    char* format(const ObjSlice& slice, char* out) const {
        if (slice.first) {
            for (std::string_view text : {"mtllib "sv, mtlName, lineEnd})
                out = putShortText(out, text);
        }
        const ObjPlace& begin = slice.begin;
        const ObjPlace& end = slice.end;
        for (std::size_t m = begin.mesh; m <= end.mesh && m < meshes.size(); ++m) {
            const MeshObject& mesh = meshes[m];
            const Part firstPart = m == begin.mesh ? begin.part : Part::group;
            const Part lastPart = m == end.mesh ? end.part : Part::close;
            for (Part part = firstPart; part <= lastPart; part = nextPart(part)) {
                ObjPlace from = m == begin.mesh && part == begin.part ? begin : ObjPlace{};
                ObjPlace to = m == end.mesh && part == end.part
                                  ? end
                                  : ObjPlace{m, part, partSize(mesh, part), 0};
                out = putPart(out, mesh, part, from, to);
            }
        }
        return out;
    }
};

// Cuts the OBJ text into slices of about sliceSize() room: ranges of an object's lines of one
// part, or many whole small objects. A face longer than a slice is cut between its corners.
struct ObjCutter {
    explicit ObjCutter(const ObjText& objText) : text(objText) {}

    const ObjText& text;
    const std::size_t budget = sliceSize();
    ObjPlace at;
    bool first = true;

    // How many of the left lines of lineRoom each fit, at least one in an empty slice.
    std::size_t linesThatFit(std::size_t left, std::size_t lineRoom, std::size_t room) const {
        const std::size_t fit = room < budget ? (budget - room) / lineRoom : 0;
        return std::min(left, room == 0 ? std::max<std::size_t>(fit, 1) : fit);
    }

    // Takes what fits of the current part into a slice that has room so far; false when the
    // slice is full.
    bool take(const MeshObject& mesh, std::size_t& room) {
        const std::size_t left = partSize(mesh, at.part) - at.index;
        switch (at.part) {
        case Part::group:
        case Part::close: {
            const std::size_t lineRoom =
                at.part == Part::group ? groupLinesRoom(mesh.name) : lineEnd.size();
            if (room > 0 && room + lineRoom > budget) return false;
            room += lineRoom;
            at.index = 1;
            return true;
        }
        case Part::vertices:
        case Part::texCoords: {
            const std::size_t lineRoom =
                at.part == Part::vertices ? vertexLineRoom : texCoordLineRoom;
            const std::size_t n = linesThatFit(left, lineRoom, room);
            at.index += n;
            room += n * lineRoom;
            return n == left;
        }
        case Part::elements:
            return takeElements(mesh, room);
        }
        return false;
    }

    bool takeElements(const MeshObject& mesh, std::size_t& room) {
        for (; at.index < mesh.faces.size(); ++at.index, at.corner = 0) {
            const std::uint32_t corners = mesh.faces[at.index].vertexCount - at.corner;
            const std::size_t whole = 2 + corners * text.cornerRoom + lineEnd.size();
            if (room + whole <= budget) {
                room += whole;
                continue;
            }
            if (room > 0 && whole <= budget) return false;  // it fits a slice of its own
            // Longer than a slice: as many corners as fit, at least one.
            const std::size_t fit = (budget > room + 2 + lineEnd.size())
                                        ? (budget - room - 2 - lineEnd.size()) / text.cornerRoom
                                        : 0;
            const auto n = static_cast<std::uint32_t>(std::max<std::size_t>(fit, 1));
            if (n >= corners) {
                room += whole;
                continue;
            }
            room += 2 + n * text.cornerRoom;
            at.corner += n;
            return false;
        }
        return true;
    }

    std::size_t cut(ObjSlice& slice) {
        slice.begin = at;
        slice.first = first;
        std::size_t room = 0;
        if (first) {
            room = 7 + text.mtlName.size() + lineEnd.size();
            first = false;
        }
        while (at.mesh < text.meshes.size()) {
            if (!take(text.meshes[at.mesh], room)) break;
            if (at.part == Part::close) {
                at = ObjPlace{at.mesh + 1};
            } else {
                at = ObjPlace{at.mesh, nextPart(at.part)};
            }
        }
        slice.end = at;
        return room;
    }
};

bool validIndex(std::ptrdiff_t index, std::size_t size) {
    if (index >= 0 && static_cast<std::size_t>(index) < size) return true;
    std::fputs("An error has occurred: invalid index", stdout);
    return false;
}

// Formats one line with put into out, given room for it.
template <class Put>
void appendLine(std::string& out, std::size_t room, Put put) {
    const std::size_t size = out.size();
    out.resize(size + room + bufferSlack);
    out.resize(static_cast<std::size_t>(put(out.data() + size) - out.data()));
}

// A material after its name, in a flat grey: the name's line end, the three
// colour lines, Ns and the texture map. With many objects these few short
// pieces are much of the work, so the grey is formatted once and the pieces
// are put with copies of fixed size, each overwritten past its end by the
// next, rather than with a call per piece. Each copy has a source of its own:
// the ranges of a copy must not overlap.
constexpr std::size_t greyValuesCopy = 48;  // " g g g" and a line end fit
static_assert(3 * (1 + maxNumberText) + lineEnd.size() <= greyValuesCopy);
constexpr std::size_t materialRoom = lineEnd.size() + 3 * (2 + greyValuesCopy) + sizeof "Ns 0" +
                                     sizeof "map_Kd baseTex.tif" + 2 * lineEnd.size();

char* putMaterial(double grey, char* out) {
    char value[16] = {' '};  // " g", copied whole
    static_assert(1 + maxNumberText <= sizeof value);
    const auto valueLength = static_cast<std::size_t>(formatNumber(grey, value + 1) - value);
    char values[greyValuesCopy + sizeof value] = {};
    char* end = values;
    for (int copy = 0; copy < 3; ++copy) {
        std::memcpy(end, value, sizeof value);
        end += valueLength;
    }
    end = putShortText(end, lineEnd);
    const std::size_t valuesLength = static_cast<std::size_t>(end - values);

    out = putShortText(out, lineEnd);
    for (const char* colour : {"Ka", "Kd", "Ks"}) {
        std::memcpy(out, colour, 2);
        std::memcpy(out + 2, values, greyValuesCopy);
        out += 2 + valuesLength;
    }
    for (std::string_view line : {"Ns 0"sv, "map_Kd baseTex.tif"sv}) {
        out = putShortText(out, line);
        out = putShortText(out, lineEnd);
    }
    return out;
}

std::size_t materialRoomFor(const MeshObject& mesh) {
    return 11 + mesh.name.size() + materialRoom;
}

// The MTL in slices of whole materials: [begin, end) of the objects.
struct MtlSlice {
    std::size_t begin, end;
};

}  // namespace

char* putFaceCorners(std::uint64_t first, std::uint32_t count, char* out) {
    // Each copy of the digits moves all 20 places a number can take, a
    // fixed-size move whatever its length; the corner's next chars overwrite
    // the excess. The last digit is kept apart and stored over its place, so
    // that the digits in memory change only on a carry: storing into them and
    // at once loading them whole would stall.
    char digits[21] = {};
    std::size_t length =
        static_cast<std::size_t>(std::to_chars(digits, digits + 20, first).ptr - digits);
    char last = digits[length - 1];
    for (std::uint32_t corner = 0; corner < count; ++corner) {
        if (corner > 0 && last++ == '9') {
            last = '0';
            std::size_t digit = length - 1;
            while (digit > 0 && digits[digit - 1] == '9') digits[--digit] = '0';
            if (digit > 0) {
                ++digits[digit - 1];
            } else {  // all nines: one digit more
                digits[length - 1] = '0';
                digits[0] = '1';
                ++length;
            }
        }
        std::memcpy(out, digits, 20);
        out += length;
        out[-1] = last;
        *out++ = '/';
        std::memcpy(out, digits, 20);
        out += length;
        out[-1] = last;
        *out++ = ' ';
    }
    return out;
}

void formatGroupLine(const MeshObject& mesh, std::string& out) {
    appendLine(out, groupLinesRoom(mesh.name),
               [&mesh](char* line) { return putGroupLine(line, mesh.name); });
}

void formatVertexLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.positions.size())) return;
    appendLine(out, vertexLineRoom, [&](char* line) {
        return putVertexLine(line, mesh.positions[static_cast<std::size_t>(index)]);
    });
}

void formatTexCoordLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.texCoords.size())) return;
    appendLine(out, texCoordLineRoom, [&](char* line) {
        return putTexCoordLine(line, mesh.texCoords[static_cast<std::size_t>(index)]);
    });
}

void formatFaceLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.faces.size())) return;
    const Face& face = mesh.faces[static_cast<std::size_t>(index)];
    appendLine(out, 2 + faceCornersRoom(face.vertexCount) + lineEnd.size(), [&face](char* line) {
        return putElementPart(line, face, 0, face.vertexCount);
    });
}

void writeObjFile(const TextSink& sink, std::string_view mtlName,
                  const SegmentedList<MeshObject>& meshes) {
    // The room of a corner comes from the highest vertex number any face names.
    std::uint64_t highest = 0;
    std::size_t corners = 0;
    std::size_t room = 0;
    meshes.forEach([&](const MeshObject& mesh) {
        for (const Face& face : mesh.faces) {
            if (face.vertexCount > 0)
                highest = std::max(highest, face.firstVertex + (face.vertexCount - 1));
            corners += face.vertexCount;
        }
        room += groupLinesRoom(mesh.name) + mesh.faces.size() * (2 + lineEnd.size()) +
                mesh.positions.size() * (vertexLineRoom + texCoordLineRoom);
    });
    const ObjText text{meshes, mtlName, 2 * digitCount(highest) + 2};
    room += corners * text.cornerRoom;
    ObjCutter cutter(text);
    writeSlices<ObjSlice>(
        sink, room, [&cutter](ObjSlice& slice) { return cutter.cut(slice); },
        [&text](const ObjSlice& slice, char* out) { return text.format(slice, out); });
}

void writeMtlFile(const TextSink& sink, const SegmentedList<MeshObject>& meshes) {
    std::size_t room = 0;
    meshes.forEach([&room](const MeshObject& mesh) { room += materialRoomFor(mesh); });
    const double objectCount = static_cast<double>(meshes.size());
    const std::size_t budget = sliceSize();
    std::size_t next = 0;
    auto cut = [&](MtlSlice& slice) {
        slice.begin = next;
        std::size_t sliceRoom = 0;
        for (; next < meshes.size(); ++next) {
            const std::size_t r = materialRoomFor(meshes[next]);
            if (sliceRoom > 0 && sliceRoom + r > budget) break;
            sliceRoom += r;
        }
        slice.end = next;
        return sliceRoom;
    };
    auto format = [&](const MtlSlice& slice, char* out) {
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            out = putShortText(out, "newmtl mat_");
            out = putShortText(out, meshes[i].name);
            out = putMaterial(static_cast<double>(i) / objectCount, out);
        }
        return out;
    };
    writeSlices<MtlSlice>(sink, room, cut, format);
}

}  // namespace dump2obj
