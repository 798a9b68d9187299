#include <cassert>
#include <cstring>
#include <iterator>

#include "wavefront/line_primitives.h"
#include "wavefront/obj_writer.h"
#include "wavefront/slices.h"

namespace dump2obj {
namespace {

using namespace std::string_view_literals;

// A material: "newmtl mat_NAME", then in a flat grey the three colour lines "Ka g g g",
// "Kd g g g" and "Ks g g g", and the shininess and texture map lines.
constexpr std::string_view materialPrefix = "newmtl mat_";
constexpr std::string_view colourPrefixes[] = {"Ka"sv, "Kd"sv, "Ks"sv};
constexpr std::size_t colourPrefixSize = 2;
constexpr std::size_t greysPerColour = 3;
constexpr std::string_view shininessLine = "Ns 0";
constexpr std::string_view textureLine = "map_Kd baseTex.tif";

// With many objects the few short pieces after the name are much of the work, so the grey is
// formatted once and the pieces are put with copies of fixed size, each overwritten past its
// end by the next, rather than with a call per piece. Each copy has a source of its own: the
// ranges of a copy must not overlap.
constexpr std::size_t greyValueCopy = 16;   // " g"
constexpr std::size_t greyValuesCopy = 48;  // " g g g" and a line end of any length
static_assert(numberBytes <= greyValueCopy);
static_assert(greysPerColour * numberBytes + maxLineEnd <= greyValuesCopy);

std::size_t materialBytes(const MeshObject& mesh, const LineEnd& end) {
    return materialPrefix.size() + mesh.name.size() + end.size +
           std::size(colourPrefixes) * (colourPrefixSize + greyValuesCopy) + shininessLine.size() +
           end.size + textureLine.size() + end.size;
}

// The material after its name, from its line end on.
char* putMaterial(double grey, const LineEnd& end, char* out) {
    char value[greyValueCopy] = {};
    const auto valueLength =
        static_cast<std::size_t>(formatNumber(grey, putText(value, numberSeparator)) - value);
    char values[greyValuesCopy + greyValueCopy] = {};
    char* valuesEnd = values;
    for (std::size_t copy = 0; copy < greysPerColour; ++copy) {
        std::memcpy(valuesEnd, value, greyValueCopy);
        valuesEnd += valueLength;
    }
    valuesEnd = putLineEnd(valuesEnd, end);
    const auto valuesLength = static_cast<std::size_t>(valuesEnd - values);

    out = putLineEnd(out, end);
    for (std::string_view colour : colourPrefixes) {
        assert(colour.size() == colourPrefixSize);
        std::memcpy(out, colour.data(), colourPrefixSize);
        std::memcpy(out + colourPrefixSize, values, greyValuesCopy);
        out += colourPrefixSize + valuesLength;
    }
    out = putLineEnd(putText(out, shininessLine), end);
    return putLineEnd(putText(out, textureLine), end);
}

// The MTL in slices of whole materials: [begin, end) of the objects.
struct MtlSlice {
    std::size_t begin, end;
};

}  // namespace

void writeMtlFile(const TextSink& sink, const MeshFile& file, const WriteOptions& options) {
    const SegmentedList<MeshObject>& meshes = file.objects;
    const LineEnd end = lineEndOf(options.lineEnd);
    std::size_t bytes = 0;
    meshes.forEach([&](const MeshObject& mesh) { bytes += materialBytes(mesh, end); });
    const double objectCount = static_cast<double>(meshes.size());
    const SlicePlan plan = planSlices(bytes, options);
    const std::size_t budget = plan.sliceSize;
    std::size_t next = 0;
    auto cut = [&](MtlSlice& slice) {
        slice.begin = next;
        std::size_t sliceBytes = 0;
        for (; next < meshes.size(); ++next) {
            const std::size_t material = materialBytes(meshes[next], end);
            if (sliceBytes > 0 && sliceBytes + material > budget) break;
            sliceBytes += material;
        }
        slice.end = next;
        return sliceBytes;
    };
    auto format = [&](const MtlSlice& slice, char* out) {
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            out = putText(putText(out, materialPrefix), meshes[i].name);
            out = putMaterial(static_cast<double>(i) / objectCount, end, out);
        }
        return out;
    };
    writeSlices<MtlSlice>(sink, plan, bytes, options.progress, cut, format);
}

}  // namespace dump2obj
