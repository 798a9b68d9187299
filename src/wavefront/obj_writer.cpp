#include "wavefront/obj_writer.h"

#include <algorithm>
#include <cassert>

#include "wavefront/line_primitives.h"
#include "wavefront/obj_cutter.h"
#include "wavefront/slices.h"

namespace dump2obj {
namespace {

struct ObjText;

// Puts the corners [from, to) of the face at face in one part, as putFacePart below does.
using PutFacePart = char* (*)(const ObjText&, Part, const Face*, std::uint32_t, std::uint32_t,
                              char*);

struct ObjText {
    const MeshFile& file;
    std::string_view mtlName;
    LineEnd lineEnd;
    PutFacePart putFacePart;  // the build the writing runs
};

// Puts the corners [from, to) of the face at face in one part: its vertex or texture coordinate
// lines, their numbers put by numbers, or its element.
template <class Numbers>
[[gnu::always_inline]] inline char* putFacePartWith(const ObjText& text, Part part,
                                                    const Face* face, std::uint32_t from,
                                                    std::uint32_t to, char* out, Numbers numbers) {
    assert(from <= to && to <= cornerCount(face));
    const LineEnd& end = text.lineEnd;
    const std::uint64_t first = face->firstEntry + from;
    const std::uint64_t last = face->firstEntry + to;
    switch (part) {
    case Part::vertices:
        return putLines(
            out, text.file.entries, first, last,
            [&end, numbers ](char* line, const Entry& entry) __attribute__((always_inline)) {
                return formatVertexLine(line, entry, end, numbers);
            });
    case Part::texCoords:
        return putLines(
            out, text.file.entries, first, last,
            [&end, numbers ](char* line, const Entry& entry) __attribute__((always_inline)) {
                return formatTexCoordLine(line, entry, end, numbers);
            });
    default: assert(part == Part::elements); return formatFaceLine(out, face, from, to, end);
    }
}

char* putFacePart(const ObjText& text, Part part, const Face* face, std::uint32_t from,
                  std::uint32_t to, char* out) {
    return putFacePartWith(text, part, face, from, to, out, PlainNumbers{});
}

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
struct VectorNumbers {
    [[gnu::target(DUMP2OBJ_VECTOR_TARGET)]] char* operator()(std::uint32_t code, char* out) const {
        return formatEncodedNumberWithVectors(code, out);
    }
};

// putFacePart built for the vector instructions, with everything it calls here inlined.
[[gnu::target(DUMP2OBJ_VECTOR_TARGET), gnu::flatten]] char* putFacePartWithVectors(
    const ObjText& text, Part part, const Face* face, std::uint32_t from, std::uint32_t to,
    char* out) {
    return putFacePartWith(text, part, face, from, to, out, VectorNumbers{});
}
#endif

// The putFacePart of the writing's code path.
PutFacePart facePartPutter([[maybe_unused]] CodePath path) {
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (path == CodePath::vectors) return putFacePartWithVectors;
#endif
    assert(path == CodePath::plain);
    return putFacePart;
}

// An object's faces lie among those of every other object, so that each face's entries are far
// from the last one's: asking for them a few faces ahead hides the wait for memory and for the
// page tables. Only a face's first entries are asked for; the hardware follows a longer run of
// entries by itself.
constexpr std::uint32_t prefetchFacesAhead = 4;
constexpr std::uint32_t prefetchEntriesPerFace = 8;
constexpr std::size_t cacheLineSize = 64;

// Inlined always: GCC drops a call to a function that does nothing but prefetch.
[[gnu::always_inline]] inline void prefetchEntries(const EntryStore& entries, const Face* face) {
#if defined(__GNUC__)
    // Entries are asked for by index, less than a line apart, and the last one by its last byte:
    // so every line they lie on is asked for, whatever the size of an entry.
    constexpr std::uint32_t step = std::max<std::uint32_t>(1, cacheLineSize / sizeof(PackedEntry));
    const std::uint32_t count = std::min(cornerCount(face), prefetchEntriesPerFace);
    if (count == 0) return;
    for (std::uint32_t i = 0; i < count; i += step)
        __builtin_prefetch(&entries.packed[face->firstEntry + i]);
    const auto* last = reinterpret_cast<const char*>(&entries.packed[face->firstEntry + count - 1]);
    __builtin_prefetch(last + sizeof(PackedEntry) - 1);
#else
    (void)entries;
    (void)face;
#endif
}

char* putPiece(const ObjText& text, const ObjPiece& piece, char* out) {
    const MeshObject& mesh = text.file.objects[piece.object];
    assert(piece.first <= piece.last && piece.last <= partEnd(mesh, piece.part));
    switch (piece.part) {
    case Part::group: return putGroupLines(out, mesh.name, text.lineEnd);
    case Part::close: return putLineEnd(out, text.lineEnd);
    default: break;
    }
    const Face* faces = text.file.faces.data() + mesh.firstFace;
    std::uint32_t corner = piece.first.corner;
    const bool gathers = piece.part == Part::vertices || piece.part == Part::texCoords;
    for (std::uint32_t face = piece.first.face; face < piece.last.face; ++face, corner = 0) {
        if (gathers && prefetchFacesAhead < mesh.faceCount - face)
            prefetchEntries(text.file.entries, faces + face + prefetchFacesAhead);
        out = text.putFacePart(text, piece.part, faces + face, corner, cornerCount(faces + face),
                               out);
    }
    if (piece.last.corner > 0)
        out = text.putFacePart(text, piece.part, faces + piece.last.face, corner, piece.last.corner,
                               out);
    return out;
}

char* putPieces(const ObjText& text, const std::vector<ObjPiece>& pieces, char* out) {
    for (const ObjPiece& piece : pieces) out = putPiece(text, piece, out);
    return out;
}

char* putWholeObjects(const ObjText& text, const WholeObjects& whole, char* out) {
    for (std::size_t object = whole.first; object < whole.last; ++object) {
        const MeshObject& mesh = text.file.objects[object];
        for (Part part :
             {Part::group, Part::vertices, Part::texCoords, Part::elements, Part::close})
            out = putPiece(text, {object, part, PartPosition{0, 0}, partEnd(mesh, part)}, out);
    }
    return out;
}

char* putSlice(const ObjText& text, const ObjSlice& slice, char* out) {
    if (slice.startsFile) out = putMtllibLine(out, text.mtlName, text.lineEnd);
    out = putPieces(text, slice.head, out);
    out = putWholeObjects(text, slice.whole, out);
    return putPieces(text, slice.tail, out);
}

}  // namespace

void writeObjFile(const TextSink& sink, std::string_view mtlName, const MeshFile& file,
                  const WriteOptions& options) {
    const ObjText text{file, mtlName, lineEndOf(options.lineEnd), facePartPutter(options.codePath)};
    const ObjLineBytes lineBytes = objLineBytesFor(file, text.lineEnd);
    const std::size_t bytes = objTextBytes(file, mtlName, lineBytes);
    const SlicePlan plan = planSlices(bytes, options);
    // At the start of the file, before the first object's group lines.
    ObjCutter cutter{file, mtlName, lineBytes,   plan.sliceSize,
                     true, 0,       Part::group, PartPosition{0, 0}};
    writeSlices<ObjSlice>(
        sink, plan, bytes, options.progress,
        [&cutter](ObjSlice& slice) { return cutObjSlice(cutter, slice); },
        [&text](const ObjSlice& slice, char* out) { return putSlice(text, slice, out); });
}

}  // namespace dump2obj
