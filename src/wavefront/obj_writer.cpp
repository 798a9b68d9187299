#include "wavefront/obj_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

// Output is handed on in pieces of about this size.
constexpr std::size_t pieceSize = std::size_t{1} << 20;

// Long faces are written this many corners at a time, so that a face of any
// size fits the room a buffer keeps past its piece.
constexpr std::uint32_t cornersPerBatch = 64;

// Every write between two checks of the piece limit fits in this room: one
// vertex line, or "f ", a batch of corners and a line end.
constexpr std::size_t roomPastPiece = 2 + faceCornersRoom(cornersPerBatch) + 2 * lineEnd.size();

constexpr std::size_t vertexLineRoom = 2 + 3 * (1 + maxNumberText) + lineEnd.size();
constexpr std::size_t texCoordLineRoom = 2 + 2 * (1 + maxNumberText) + lineEnd.size();
static_assert(vertexLineRoom <= roomPastPiece && texCoordLineRoom <= roomPastPiece);

// Lines are formatted straight into one buffer, which goes to the sink each
// time it holds a full piece. The loops keep their write position in a local
// pointer and hand it to passOn and putText, which return the new one.
struct Output {
    const TextSink& sink;
    // Left uninitialised, so that a small file touches little of it.
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(pieceSize + roomPastPiece);
    char* const start = buffer.get();
    char* const limit = start + pieceSize;  // past this, the buffer is passed on
};

char* passOn(Output& output, char* end) {
    output.sink(std::string_view(output.start, static_cast<std::size_t>(end - output.start)));
    return output.start;
}

char* passOnIfFull(Output& output, char* end) {
    return end < output.limit ? end : passOn(output, end);
}

// Text of any length (an object's name may be long), passed on as it fills pieces.
char* putText(Output& output, char* out, std::string_view text) {
    for (;;) {
        std::size_t room = static_cast<std::size_t>(output.limit + roomPastPiece - out);
        std::size_t n = std::min(room, text.size());
        out = std::copy_n(text.data(), n, out);
        text.remove_prefix(n);
        if (text.empty()) return passOnIfFull(output, out);
        out = passOn(output, out);
    }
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

// A block's element: a face for three or more vertices, a line for two and a
// point for one, which is what readers take for those; an empty block has no
// element at all. A point names its vertex alone. Checks the piece limit
// before each batch of corners.
template <class MakeRoom>
char* putElementLine(char* out, const Face& face, MakeRoom makeRoom) {
    switch (face.vertexCount) {
    case 0:
        return out;
    case 1:
        out = putShortText(out, "p ");
        out = std::to_chars(out, out + 20, face.firstVertex).ptr;
        *out++ = ' ';
        return putShortText(out, lineEnd);
    case 2:
        out = putShortText(out, "l ");
        break;
    default:
        out = putShortText(out, "f ");
    }
    std::uint64_t first = face.firstVertex;
    for (std::uint32_t left = face.vertexCount; left > 0;) {
        out = makeRoom(out);
        std::uint32_t batch = std::min(left, cornersPerBatch);
        out = putFaceCorners(first, batch, out);
        first += batch;
        left -= batch;
    }
    return putShortText(out, lineEnd);
}

template <class T, class PutLine>
char* putLines(Output& output, char* out, const SegmentedList<T>& list, PutLine putLine) {
    list.forEach([&](const T& entry) {
        out = passOnIfFull(output, out);
        out = putLine(out, entry);
    });
    return out;
}

char* putFaceLines(Output& output, char* out, const std::vector<Face>& faces) {
    auto makeRoom = [&output](char* end) { return passOnIfFull(output, end); };
    for (const Face& face : faces) {
        out = passOnIfFull(output, out);
        out = putElementLine(out, face, makeRoom);
    }
    return out;
}

bool validIndex(std::ptrdiff_t index, std::size_t size) {
    if (index >= 0 && static_cast<std::size_t>(index) < size) return true;
    std::fputs("An error has occurred: invalid index", stdout);
    return false;
}

void appendLine(std::string& out, std::string_view head, std::string_view name) {
    out += head;
    out += name;
    out += lineEnd;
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

std::string_view formatMaterial(double grey, char* text) {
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

    char* out = putShortText(text, lineEnd);
    for (const char* colour : {"Ka", "Kd", "Ks"}) {
        std::memcpy(out, colour, 2);
        std::memcpy(out + 2, values, greyValuesCopy);
        out += 2 + valuesLength;
    }
    for (std::string_view line : {"Ns 0"sv, "map_Kd baseTex.tif"sv}) {
        out = putShortText(out, line);
        out = putShortText(out, lineEnd);
    }
    return std::string_view(text, static_cast<std::size_t>(out - text));
}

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
    appendLine(out, "g ", mesh.name);
}

void formatVertexLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.positions.size())) return;
    char line[vertexLineRoom];
    out.append(line, putVertexLine(line, mesh.positions[static_cast<std::size_t>(index)]));
}

void formatTexCoordLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.texCoords.size())) return;
    char line[texCoordLineRoom];
    out.append(line, putTexCoordLine(line, mesh.texCoords[static_cast<std::size_t>(index)]));
}

void formatFaceLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.faces.size())) return;
    char text[roomPastPiece];
    char* end = putElementLine(text, mesh.faces[static_cast<std::size_t>(index)], [&](char* last) {
        out.append(text, last);
        return text;
    });
    out.append(text, end);
}

void writeObjFile(const TextSink& sink, std::string_view mtlName,
                  const SegmentedList<MeshObject>& meshes) {
    Output output{sink};
    char* out = putText(output, output.start, "mtllib ");
    out = putText(output, out, mtlName);
    out = putText(output, out, lineEnd);
    meshes.forEach([&](const MeshObject& mesh) {
        for (std::string_view text : {"g "sv, std::string_view(mesh.name), lineEnd,
                                      "usemtl mat_"sv, std::string_view(mesh.name), lineEnd})
            out = putText(output, out, text);
        out = putLines(output, out, mesh.positions, putVertexLine);
        out = putLines(output, out, mesh.texCoords, putTexCoordLine);
        out = putFaceLines(output, out, mesh.faces);
        out = putText(output, out, lineEnd);
    });
    passOn(output, out);
}

void writeMtlFile(const TextSink& sink, const SegmentedList<MeshObject>& meshes) {
    Output output{sink};
    char* out = output.start;
    const double objectCount = static_cast<double>(meshes.size());
    std::size_t i = 0;
    meshes.forEach([&](const MeshObject& mesh) {
        out = putText(output, out, "newmtl mat_");
        out = putText(output, out, mesh.name);
        char text[materialRoom];
        out = putText(output, out, formatMaterial(static_cast<double>(i++) / objectCount, text));
    });
    passOn(output, out);
}

}  // namespace dump2obj
