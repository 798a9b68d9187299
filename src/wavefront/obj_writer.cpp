#include "wavefront/obj_writer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "util/pipeline.h"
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

// The text is cut into slices of at most this much room, which workers format into buffers of
// their own while the calling thread hands the finished ones to the sink in order. Each slice is
// one write of the output file: smaller ones cost more in the writes than they save.
constexpr std::size_t largestSliceSize = std::size_t{1} << 20;
constexpr std::size_t smallestSliceSize = std::size_t{64} << 10;

// Slices between the cutting and the sink: two per worker, so that no worker waits while the
// sink is behind (a third gave a large file no more speed, only more memory), but no more than
// a small share of the whole text, so that the buffers add little to the memory the objects
// take: a smaller text has fewer or smaller slices in flight.
constexpr std::size_t slicesInFlightPerWorker = 2;
constexpr std::size_t shareInFlight = 16;  // slices in flight hold about this share of the text
constexpr std::size_t fewestInFlight = 4;

// The writes of a slice may reach this far past the room it was given: putFaceCorners moves
// 20 chars at a time.
constexpr std::size_t bufferSlack = 32;

constexpr std::size_t vertexLineRoom = 2 + 3 * (1 + maxNumberText) + lineEnd.size();
constexpr std::size_t texCoordLineRoom = 2 + 2 * (1 + maxNumberText) + lineEnd.size();

// How a text of about room chars is cut and written.
struct SlicePlan {
    std::size_t sliceSize;
    std::size_t inFlight;
    unsigned workers;  // threads pay for themselves only on text of several slices
};

SlicePlan planSlices(std::size_t room, const WriteOptions& options) {
    assert(options.workers > 0);
    const std::size_t setSize = options.sliceSize;
    std::size_t size = setSize > 0 ? setSize : largestSliceSize;
    const std::size_t slices = room / size;
    const std::size_t cpus = std::min<std::size_t>(options.workers, slices);
    const std::size_t inFlight =
        std::min(slicesInFlightPerWorker * cpus, std::max(fewestInFlight, slices / shareInFlight));
    if (setSize == 0 && inFlight > 0)
        size = std::clamp(room / shareInFlight / inFlight, smallestSliceSize, largestSliceSize);
    // No more workers than slices in flight: the others would only wait.
    return {size, inFlight, static_cast<unsigned>(std::min(cpus, inFlight))};
}

char* putShortText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* putNumber(char* out, std::uint32_t code) {
    *out = ' ';
    return formatEncodedNumber(code, out + 1);
}

char* putVertexLine(char* out, const Entry& entry) {
    const Point3& p = entry.position;
    *out++ = 'v';
    out = putNumber(out, p.x);
    out = putNumber(out, p.y);
    out = putNumber(out, p.z);
    return putShortText(out, lineEnd);
}

char* putTexCoordLine(char* out, const Entry& entry) {
    const TexCoord& t = entry.texCoord;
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
    case 0: return out;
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

// Puts a line for each of the entries [from, to) of the store, visiting them as the runs of
// consecutive entries its segments hold.
template <class PutLine>
char* putLines(char* out, const SegmentedList<Entry>& entries, std::uint64_t from, std::uint64_t to,
               PutLine putLine) {
    constexpr std::size_t segment = SegmentedList<Entry>::segmentSize;
    while (from < to) {
        const std::uint64_t n = std::min<std::uint64_t>(to - from, segment - from % segment);
        const Entry* run = &entries[from];
        for (std::uint64_t i = 0; i < n; ++i) out = putLine(out, run[i]);
        from += n;
    }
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
    std::size_t room;
};

// Cuts the text with cut(Slice&) -> room (0 at the end), into slices of about plan.sliceSize,
// formats each slice with format(const Slice&, char*) -> end on the workers, and hands the text
// to the sink in order on the calling thread.
template <class Slice, class Cut, class Format>
void writeSlices(const TextSink& sink, const SlicePlan& plan, std::size_t room,
                 const WriteProgress& progress, Cut cut, Format format) {
    using Job = SliceJob<Slice>;
    const std::size_t bufferSize = plan.sliceSize + bufferSlack;
    std::vector<Buffer> spare;
    spare.reserve(plan.inFlight);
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
        return FormattedSlice{std::move(job.buffer), length, job.room};
    };
    std::uint64_t done = 0;
    auto consume = [&](FormattedSlice& text) {
        sink(std::string_view(text.buffer.data.get(), text.length));
        spare.push_back(std::move(text.buffer));
        done += text.room;
        if (progress) progress(done, room);
        return true;
    };
    runInOrder<Job>(plan.workers, plan.inFlight, produce, work, consume);
}

// A place in the OBJ text: an object, a part of it and, in the vertex, texture coordinate and
// element lines, a face of the object and a corner of that face.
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
    return part == Part::group || part == Part::close ? 1 : mesh.faceCount;
}

Part nextPart(Part part) {
    return static_cast<Part>(static_cast<int>(part) + 1);
}

struct ObjText {
    const MeshFile& file;
    std::string_view mtlName;
    std::size_t cornerRoom;  // "n/n " for the highest vertex number

    // Puts the corners [from, to) of a face in one part: its vertex or texture coordinate
    // lines or its element.
    char* putFacePart(char* out, Part part, const Face& face, std::uint32_t from,
                      std::uint32_t to) const {
        switch (part) {
        case Part::vertices:
            return putLines(out, file.entries, face.firstEntry + from, face.firstEntry + to,
                            putVertexLine);
        case Part::texCoords:
            return putLines(out, file.entries, face.firstEntry + from, face.firstEntry + to,
                            putTexCoordLine);
        default: return putElementPart(out, face, from, to);
        }
    }

    // Puts a part of mesh: for the group and the close, the line if from.index < to.index;
    // else the faces [from.index, to.index), from the corner from.corner of the first, and then
    // the corners [0, to.corner) of the face to.index.
    char* putPart(char* out, const MeshObject& mesh, Part part, const ObjPlace& from,
                  const ObjPlace& to) const {
        switch (part) {
        case Part::group: return from.index < to.index ? putGroupLines(out, mesh.name) : out;
        case Part::vertices:
        case Part::texCoords:
        case Part::elements: {
            const Face* faces = file.faces.data() + mesh.firstFace;
            std::uint32_t corner = from.corner;
            for (std::size_t i = from.index; i < to.index; ++i, corner = 0)
                out = putFacePart(out, part, faces[i], corner, faces[i].vertexCount);
            if (to.corner > 0) out = putFacePart(out, part, faces[to.index], corner, to.corner);
            return out;
        }
        case Part::close: return from.index < to.index ? putShortText(out, lineEnd) : out;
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
        for (std::size_t m = begin.mesh; m <= end.mesh && m < file.objects.size(); ++m) {
            const MeshObject& mesh = file.objects[m];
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

// Cuts the OBJ text into slices of about budget room: ranges of an object's lines of one
// part, or many whole small objects. A face longer than a slice is cut between its corners, in
// its element and in its vertex and texture coordinate lines.
struct ObjCutter {
    ObjCutter(const ObjText& objText, std::size_t sliceBudget)
        : text(objText), budget(sliceBudget) {}

    const ObjText& text;
    const std::size_t budget;
    ObjPlace at;
    bool first = true;

    // How many lines of lineRoom each fit, at least one in an empty slice.
    std::size_t linesThatFit(std::size_t lineRoom, std::size_t room) const {
        const std::size_t fit = room < budget ? (budget - room) / lineRoom : 0;
        return room == 0 ? std::max<std::size_t>(fit, 1) : fit;
    }

    // Takes what fits of the current part into a slice that has room so far; false when the
    // slice is full.
    bool take(const MeshObject& mesh, std::size_t& room) {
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
        case Part::vertices: return takeLines(mesh, vertexLineRoom, room);
        case Part::texCoords: return takeLines(mesh, texCoordLineRoom, room);
        case Part::elements: return takeElements(mesh, room);
        }
        return false;
    }

    const Face& face(const MeshObject& mesh) const {
        return text.file.faces[mesh.firstFace + at.index];
    }

    // Takes the lines of the faces in turn, counting down the lines that fit.
    bool takeLines(const MeshObject& mesh, std::size_t lineRoom, std::size_t& room) {
        std::size_t fit = linesThatFit(lineRoom, room);
        for (; at.index < mesh.faceCount; ++at.index, at.corner = 0) {
            const std::size_t left = face(mesh).vertexCount - at.corner;
            const std::size_t n = std::min(left, fit);
            fit -= n;
            room += n * lineRoom;
            if (n < left) {
                at.corner += static_cast<std::uint32_t>(n);
                return false;
            }
        }
        return true;
    }

    bool takeElements(const MeshObject& mesh, std::size_t& room) {
        for (; at.index < mesh.faceCount; ++at.index, at.corner = 0) {
            const std::uint32_t corners = face(mesh).vertexCount - at.corner;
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
        while (at.mesh < text.file.objects.size()) {
            if (!take(text.file.objects[at.mesh], room)) break;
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

bool validIndex(std::ptrdiff_t index, std::uint64_t size) {
    if (index >= 0 && static_cast<std::uint64_t>(index) < size) return true;
    std::fputs("An error has occurred: invalid index", stdout);
    return false;
}

// The entry of mesh's vertex index (< vertexCount), found by walking its faces.
const Entry& entryOf(const MeshFile& file, const MeshObject& mesh, std::uint64_t index) {
    const Face* face = file.faces.data() + mesh.firstFace;
    for (; index >= face->vertexCount; ++face) index -= face->vertexCount;
    return file.entries[face->firstEntry + index];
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

void formatVertexLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                      std::string& out) {
    if (!validIndex(index, mesh.vertexCount)) return;
    const Entry& entry = entryOf(file, mesh, static_cast<std::uint64_t>(index));
    appendLine(out, vertexLineRoom, [&entry](char* line) { return putVertexLine(line, entry); });
}

void formatTexCoordLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                        std::string& out) {
    if (!validIndex(index, mesh.vertexCount)) return;
    const Entry& entry = entryOf(file, mesh, static_cast<std::uint64_t>(index));
    appendLine(out, texCoordLineRoom,
               [&entry](char* line) { return putTexCoordLine(line, entry); });
}

void formatFaceLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                    std::string& out) {
    if (!validIndex(index, mesh.faceCount)) return;
    const Face& face = file.faces[mesh.firstFace + static_cast<std::size_t>(index)];
    appendLine(out, 2 + faceCornersRoom(face.vertexCount) + lineEnd.size(),
               [&face](char* line) { return putElementPart(line, face, 0, face.vertexCount); });
}

void writeObjFile(const TextSink& sink, std::string_view mtlName, const MeshFile& file,
                  const WriteOptions& options) {
    // The room of a corner comes from the highest vertex number any face names.
    std::uint64_t highest = 0;
    std::size_t corners = 0;
    for (const Face& face : file.faces) {
        if (face.vertexCount > 0)
            highest = std::max(highest, face.firstVertex + (face.vertexCount - 1));
        corners += face.vertexCount;
    }
    std::size_t room = 0;
    file.objects.forEach([&room](const MeshObject& mesh) {
        room += groupLinesRoom(mesh.name) + mesh.faceCount * (2 + lineEnd.size()) +
                mesh.vertexCount * (vertexLineRoom + texCoordLineRoom);
    });
    const ObjText text{file, mtlName, 2 * digitCount(highest) + 2};
    room += corners * text.cornerRoom;
    const SlicePlan plan = planSlices(room, options);
    ObjCutter cutter(text, plan.sliceSize);
    writeSlices<ObjSlice>(
        sink, plan, room, options.progress,
        [&cutter](ObjSlice& slice) { return cutter.cut(slice); },
        [&text](const ObjSlice& slice, char* out) { return text.format(slice, out); });
}

void writeMtlFile(const TextSink& sink, const MeshFile& file, const WriteOptions& options) {
    const SegmentedList<MeshObject>& meshes = file.objects;
    std::size_t room = 0;
    meshes.forEach([&room](const MeshObject& mesh) { room += materialRoomFor(mesh); });
    const double objectCount = static_cast<double>(meshes.size());
    const SlicePlan plan = planSlices(room, options);
    const std::size_t budget = plan.sliceSize;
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
    writeSlices<MtlSlice>(sink, plan, room, options.progress, cut, format);
}

}  // namespace dump2obj
