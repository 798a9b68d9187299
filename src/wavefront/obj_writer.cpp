#include "wavefront/obj_writer.h"

#include <charconv>
#include <cstdio>

#include "wavefront/number_format.h"

namespace dump2obj {
namespace {

// Both files carry the platform's text line end.
#ifdef _WIN32
constexpr std::string_view lineEnd = "\r\n";
#else
constexpr std::string_view lineEnd = "\n";
#endif

// Output is handed on in pieces of about this size.
constexpr std::size_t pieceSize = std::size_t{1} << 20;

bool validIndex(std::ptrdiff_t index, std::size_t size) {
    if (index >= 0 && static_cast<std::size_t>(index) < size) return true;
    std::fputs("An error has occurred: invalid index", stdout);
    return false;
}

char* putText(char* out, std::string_view text) {
    for (char c : text) *out++ = c;
    return out;
}

char* putNumbers(char* out, std::initializer_list<double> values) {
    for (double value : values) {
        *out++ = ' ';
        out = formatNumber(value, out);
    }
    return putText(out, lineEnd);
}

// Hands the buffer to the sink once it holds a full piece.
void passOnIfFull(std::string& buffer, const TextSink& sink) {
    if (buffer.size() < pieceSize) return;
    sink(buffer);
    buffer.clear();
}

void appendLine(std::string& out, std::string_view head, std::string_view name) {
    out += head;
    out += name;
    out += lineEnd;
}

// Adds one to the decimal digits [first, last), one digit longer on a full carry.
void incrementDecimal(char* first, char*& last) {
    for (char* digit = last; digit != first;) {
        if (*--digit != '9') {
            ++*digit;
            return;
        }
        *digit = '0';
    }
    *first = '1';
    *last++ = '0';
}

}  // namespace

void formatGroupLine(const MeshObject& mesh, std::string& out) {
    appendLine(out, "g ", mesh.name);
}

void formatVertexLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.positions.size())) return;
    const Point3& p = mesh.positions[static_cast<std::size_t>(index)];
    char line[2 + 3 * (1 + maxNumberText) + lineEnd.size()] = {'v'};
    char* end = putNumbers(line + 1, {p.x, p.y, p.z});
    out.append(line, end);
}

void formatTexCoordLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.texCoords.size())) return;
    const TexCoord& t = mesh.texCoords[static_cast<std::size_t>(index)];
    char line[2 + 2 * (1 + maxNumberText) + lineEnd.size()] = {'v', 't'};
    char* end = putNumbers(line + 2, {t.u, t.v});
    out.append(line, end);
}

// A face's vertex numbers are consecutive, so each corner's digits are the
// previous corner's plus one, counted up in place.
void formatFaceLine(const MeshObject& mesh, std::ptrdiff_t index, std::string& out) {
    if (!validIndex(index, mesh.faces.size())) return;
    const Face& face = mesh.faces[static_cast<std::size_t>(index)];
    out += "f ";
    char digits[24];
    char* last = std::to_chars(digits, digits + 20, face.firstVertex).ptr;
    for (std::uint32_t corner = 0; corner < face.vertexCount; ++corner) {
        if (corner > 0) incrementDecimal(digits, last);
        char text[2 * sizeof digits + 2];
        char* end = std::copy(digits, last, text);
        *end++ = '/';
        end = std::copy(digits, last, end);
        *end++ = ' ';
        out.append(text, end);
    }
    out += lineEnd;
}

void writeObjFile(const TextSink& sink, std::string_view mtlName,
                  const std::vector<MeshObject>& meshes) {
    std::string buffer;
    buffer.reserve(pieceSize + 4096);
    appendLine(buffer, "mtllib ", mtlName);
    for (const MeshObject& mesh : meshes) {
        formatGroupLine(mesh, buffer);
        appendLine(buffer, "usemtl mat_", mesh.name);
        auto count = [](const auto& list) { return static_cast<std::ptrdiff_t>(list.size()); };
        for (std::ptrdiff_t i = 0; i < count(mesh.positions); ++i) {
            formatVertexLine(mesh, i, buffer);
            passOnIfFull(buffer, sink);
        }
        for (std::ptrdiff_t i = 0; i < count(mesh.texCoords); ++i) {
            formatTexCoordLine(mesh, i, buffer);
            passOnIfFull(buffer, sink);
        }
        for (std::ptrdiff_t i = 0; i < count(mesh.faces); ++i) {
            formatFaceLine(mesh, i, buffer);
            passOnIfFull(buffer, sink);
        }
        buffer += lineEnd;
    }
    sink(buffer);
}

void writeMtlFile(const TextSink& sink, const std::vector<MeshObject>& meshes) {
    std::string buffer;
    const double objectCount = static_cast<double>(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        appendLine(buffer, "newmtl mat_", meshes[i].name);
        char grey[maxNumberText];
        std::string_view g(grey, static_cast<std::size_t>(
                                     formatNumber(static_cast<double>(i) / objectCount, grey) - grey));
        for (std::string_view colour : {"Ka ", "Kd ", "Ks "}) {
            buffer += colour;
            for (int k = 0; k < 3; ++k) {
                if (k > 0) buffer += ' ';
                buffer += g;
            }
            buffer += lineEnd;
        }
        appendLine(buffer, "Ns 0", "");
        appendLine(buffer, "map_Kd baseTex.tif", "");
        passOnIfFull(buffer, sink);
    }
    sink(buffer);
}

}  // namespace dump2obj
