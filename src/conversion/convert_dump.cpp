#include "conversion/convert_dump.h"

#include <cassert>
#include <cstddef>
#include <utility>

#include "dump/mesh_assembly.h"
#include "model/mesh.h"

namespace dump2obj {
namespace {

// A file whose entries take this much leaves enough in the heap to give back. That walks the
// heap and calls the kernel in a way every CPU feels: worth it after a large file, not after
// each of many small ones.
constexpr std::size_t entriesWorthGivingBack = (std::size_t{2} << 20) / sizeof(PackedEntry);

}  // namespace

bool convertDump(const std::string& path, std::string_view mtlName, const DumpInput& input,
                 const OutputSink& obj, const OutputSink& mtl,
                 const std::function<void(std::string_view)>& reportProblem,
                 const ConversionOptions& options) {
    assert(obj.open && obj.write && obj.close && mtl.open && mtl.write && mtl.close);
    DumpReadResult dump = readDump(input.read, options.read);
    if (input.finish) input.finish();
    if (dump.readFailed) {
        reportProblem(path + ": cannot read: " + input.readError());
        return false;
    }
    const bool clean = !dump.syntaxError;
    if (dump.syntaxError) reportProblem(path + ":" + describeSyntaxError(*dump.syntaxError));
    const bool giveBack =
        options.giveBackFreeHeap != nullptr && dump.entries.size() >= entriesWorthGivingBack;
    if (giveBack) options.giveBackFreeHeap();
    const MeshFile meshes = assembleMeshes(std::move(dump));
    if (giveBack) options.giveBackFreeHeap();
    if (!obj.open()) return false;
    writeObjFile(obj.write, mtlName, meshes, options.obj);
    if (!obj.close() || !mtl.open()) return false;
    writeMtlFile(mtl.write, meshes, options.mtl);
    return mtl.close() && clean;
}

}  // namespace dump2obj
